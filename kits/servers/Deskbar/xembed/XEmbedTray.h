// XEmbedTray.h: the Deskbar's tray items in the XEmbed system tray of the
// X server (freedesktop's System Tray protocol), for panels without a
// StatusNotifierWatcher: older panels, trayer, i3bar (docs/deskbar.md).
//
// Each item gets a small window of its own that the tray docks (the
// SYSTEM_TRAY_REQUEST_DOCK message to the owner of _NET_SYSTEM_TRAY_S<n>)
// and embeds at the size it chooses; the item's picture (the replicant's
// own drawing, as for StatusNotifierItem) is shown in it at the largest
// size that fits, centred. What the user does in that window goes straight
// to the replicant: presses, moves and releases at the same point of the
// view, with the menu a press opens placed at the pointer. A tray that
// starts later or again announces itself with MANAGER on the root window,
// and the items dock again; a tray that goes takes nothing with it.
//
// Threads: one thread of its own with its own connection to the server,
// which only it uses; other threads queue work for it.
#ifndef _XEMBED_TRAY_H
#define _XEMBED_TRAY_H

#include <SupportDefs.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "../TrayInput.h"
#include "../sni/IconPixmap.h"
#include "../TrayWindow.h"

typedef struct xcb_connection_t xcb_connection_t;

namespace BPrivate {

class XEmbedTray : public TrayHost {
public:
	// input: how presses reach the tray window (not owned).
							XEmbedTray(TrayInput& input);
	virtual					~XEmbedTray();

	// Connects to the X server of $DISPLAY and starts the thread; an
	// error when there is none.
			status_t		Start();
	// Takes the items out of the tray and ends the thread.
			void			Stop();

	// Any thread; the latest call wins.
			void			SetItems(const std::vector<TrayItemInfo>& items);
	// Whether the items should dock (not while a StatusNotifierItem panel
	// shows them).
			void			SetWanted(bool wanted);

	// Called on the thread whenever the items start or stop being docked.
	// Set before Start().
			std::function<void(bool docked)> fDockChanged;

	// TrayHost, window thread.
	virtual	void			IconDrawn(BView* view, cairo_surface_t* picture);

	struct Item;

private:
			void			_Push(std::function<void()> work);
			void			_Run();
			void			_HandleEvent(void* event);
			void			_FindTray();
			void			_TrayGone();
			void			_DockAll();
			void			_Dock(Item* item);
			void			_Undock(Item* item);
			void			_Paint(Item* item);
			void			_Input(Item* item, int kind, int detail,
								int x, int y, int rootX, int rootY);
			void			_ApplyItems(const std::vector<TrayItemInfo>& items);
			void			_SetDocked(bool docked);
			Item*			_ItemOfWindow(uint32 window);

			TrayInput&		fInput;
			std::thread		fThread;
			int				fWakeFD;
			bool			fRunning;

			std::mutex		fQueueLock;
			std::vector<std::function<void()>> fQueue;	// guarded
			bool			fQuit;						// guarded

			// The thread's own.
			xcb_connection_t* fConnection;
			uint32			fRoot;
			uint32			fRootVisual;
			uint8			fRootDepth;
			uint32			fSelection;		// _NET_SYSTEM_TRAY_S<n>
			uint32			fOpcode;		// _NET_SYSTEM_TRAY_OPCODE
			uint32			fManager;		// MANAGER
			uint32			fXEmbedInfo;	// _XEMBED_INFO
			uint32			fOwner;			// the tray's window; 0: none
			bool			fWanted;
			bool			fDocked;
			bool			fKnown;			// fDocked was told once
			std::map<int32, Item*> fItems;
			std::map<BView*, std::shared_ptr<std::vector<IconPixmap>>>
							fPixmaps;

			IconCache		fIcons;
};

} // namespace BPrivate

#endif // _XEMBED_TRAY_H
