// Deskbar.h: BDeskbar, a handle on the running Deskbar and its tray.
//
// The tray holds replicant views: AddItem archives a view deeply and sends
// the archive to the Deskbar, which loads the image registered for the
// archive's "add_on" signature, rebuilds the view there through its class's
// Instantiate() and shows it in the tray, where its hooks run on the tray
// window's thread. The Deskbar keeps the archives of its items, so they come
// back when the Deskbar is started again, until RemoveItem drops them.
//
// Every call asks the Deskbar and waits for its answer, but never without a
// limit: when the Deskbar is not running, the calls fail at once (queries
// answer false or 0), and when it does not answer in time they fail with
// B_TIMED_OUT. Any thread may use a BDeskbar; one object is used by one
// thread at a time.
#ifndef _DESKBAR_H
#define _DESKBAR_H

#include <SupportDefs.h>

class BMessage;
class BMessenger;
class BView;

class BDeskbar {
public:
							BDeskbar();
							~BDeskbar();

	// True while a Deskbar runs in the session.
			bool			IsRunning() const;

	// Whether the tray holds an item with the id, or one whose view bears
	// the name. False also when the Deskbar cannot be asked.
			bool			HasItem(int32 id) const;
			bool			HasItem(const char* name) const;
	// The number of items in the tray; 0 when the Deskbar cannot be asked.
			uint32			CountItems() const;

	// The name of the item with the id, in a string allocated with
	// malloc() that the caller releases with free(); or the id of the
	// first item with the name. B_NAME_NOT_FOUND when there is none.
			status_t		GetItemInfo(int32 id, const char** name) const;
			status_t		GetItemInfo(const char* name, int32* id) const;

	// Archives the view deeply and asks the Deskbar to add the replicant it
	// rebuilds from the archive; the view itself is neither taken over nor
	// changed: the caller keeps it. On B_OK, *id (when id is not NULL) is
	// the new item's id. Errors: B_BAD_VALUE for a NULL view, the view's
	// own error when it cannot be archived, B_BAD_TEAM_ID when the Deskbar
	// is not running, B_NAME_IN_USE when the tray holds an item of that
	// name already, and the Deskbar's reason when it cannot rebuild the
	// view (B_LAUNCH_FAILED_APP_NOT_FOUND: no image is registered for the
	// "add_on" signature; B_MISSING_LIBRARY: the image does not load;
	// B_MISSING_SYMBOL: it has no such class; B_BAD_VALUE: the archive is
	// not one of a view).
			status_t		AddItem(BView* archivableView, int32* id = NULL);

	// Removes the item (and forgets its archive), deleting its view in the
	// Deskbar. B_NAME_NOT_FOUND when the tray has no such item.
			status_t		RemoveItem(int32 id);
			status_t		RemoveItem(const char* name);

private:
							BDeskbar(const BDeskbar&);
			BDeskbar&		operator=(const BDeskbar&);

			// Sends request and waits for the reply; the reply's "error"
			// field, or the reason it could not be had.
			status_t		_Ask(BMessage* request, BMessage* reply,
								bigtime_t replyTimeout) const;

			// The Deskbar application; found again when it was not running
			// or has gone. Owned.
			BMessenger*		fMessenger;
};

#endif // _DESKBAR_H
