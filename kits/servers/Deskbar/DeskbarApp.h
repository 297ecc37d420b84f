// DeskbarApp.h: the Deskbar service (application/x-vnd.Be-TSKB): the tray
// window and its items, the answers to BDeskbar (DeskbarProtocol.h), and the
// items' archives kept across restarts (TraySettings.h).
//
// Threads: the application's thread answers every request and keeps the
// table of items; the tray window's thread holds the items' views and runs
// their hooks. The two meet only through kMsgTrayUpdate messages, so a
// replicant that holds its window (an open menu) never stalls an answer.
//
// Messages with the "Looper" specifier are handed to the looper of that
// name in this process by BApplication, like in every application: that is
// how commands reach loopers that replicants started here.
#ifndef _DESKBAR_APP_H
#define _DESKBAR_APP_H

#include <Application.h>
#include <Message.h>
#include <Point.h>

#include <memory>
#include <string>
#include <vector>

#include "ReplicantLoader.h"
#include "TraySettings.h"

class BView;

namespace BPrivate {

class TrayBridge;
class TrayInput;
class XEmbedTray;
class TrayWindow;

class DeskbarApp : public BApplication {
public:
	// settingsPath: the tray settings file; empty for the default.
							DeskbarApp(const std::string& settingsPath
								= std::string());
	virtual					~DeskbarApp();

	// Builds the window and rebuilds the stored items.
	virtual	void			ReadyToRun();
	virtual	void			MessageReceived(BMessage* message);
	// Lets the window take in the views still on their way to it, so that
	// quitting it deletes them, then quits as every application does.
	virtual	bool			QuitRequested();

private:
	struct Item {
			int32			id;
			std::string		name;
			// What the item was built from, and what is stored.
			BMessage		archive;
			// The rebuilt view, owned by the window once handed over; NULL
			// for a stored archive that could not be rebuilt, which stays
			// stored (and hidden) until an item of its name replaces it or
			// RemoveItem drops it.
			BView*			view;
			BPoint			size;
	};

			void			_AddItem(BMessage* request, BMessage* reply);
			void			_RemoveItem(BMessage* request, BMessage* reply);
			void			_HasItem(BMessage* request, BMessage* reply);
			void			_ItemInfo(BMessage* request, BMessage* reply);
			void			_List(BMessage* reply);

	// The shown item the request names by "id" or "name"; -1 when none.
			int32			_FindShown(BMessage* request) const;
	// Any item of the name, shown or not; -1 when none.
			int32			_FindNamed(const std::string& name) const;
			int32			_CountShown() const;

	// Builds the view of an archive. B_OK and *item filled.
			status_t		_Build(BMessage* archive, Item* item);
	// Hands the change and the new layout to the window; an error when the
	// window is gone (add then still belongs to the caller).
			status_t		_UpdateWindow(BView* add, BView* remove);
			void			_Layout(BMessage* update, BRect* window) const;
			void			_Save();
	// Tells the bridges the items and where they are now.
			void			_UpdateBridge();
	// A bridge found or lost its panel (kMsgTrayPath).
			void			_PathChanged(BMessage* message);

			ReplicantLoader	fLoader;
			TraySettings	fSettings;
			std::vector<Item> fItems;
			TrayWindow*		fWindow;
			// The items on the desktop's panel; NULL without a session bus.
			std::unique_ptr<TrayBridge> fBridge;
			// How the panels' presses reach the tray window.
			std::unique_ptr<TrayInput> fInput;
			// The items in the X server's system tray; NULL off X11.
			std::unique_ptr<XEmbedTray> fXEmbed;
			bool			fOnStatusNotifier;
			bool			fInXEmbed;
			bool			fXEmbedAnswered;
			bool			fOwnWindowSaid;
			int32			fNextID;
};

}	// namespace BPrivate

#endif // _DESKBAR_APP_H
