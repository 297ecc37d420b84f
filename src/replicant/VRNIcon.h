// VRNIcon.h: Vrennel's tray icon, the replicant view that sits in the
// Deskbar's tray and gives the user the account menu and the check.
//
// The icon is a 16 by 16 view that draws the application's mini icon over
// its view colour: the darkened panel colour while idle, pure red while a
// check cycle runs. A press of the secondary button opens the account menu
// (VRNMenu) at once; a press of another button held still for 0.3 seconds
// opens it too; a double click asks the property looper to check now.
//
// Ownership: the icon owns its bitmap, its pending press-and-hold timer and
// the property looper. Each constructor creates and starts a VRNProperty and
// makes the icon its notifier; the destructor locks the looper and quits it,
// so the looper never outlives the handler it notifies.
//
// Threads: every hook runs on the thread of the window that holds the icon
// (the Deskbar's tray window). The property looper runs on its own thread;
// the two meet only through messages and through the locking read accessors
// the menu uses. OpenMenu() blocks the window's thread until the menu has
// closed; messages for the icon wait in the window's queue meanwhile.
//
// The host finds the class by name: the Deskbar loads the image named by the
// archive's "add_on" field and looks up VRNIcon::Instantiate(BMessage*) by
// its C++ name, so the class is exported from the image (_EXPORT).
#ifndef _VRN_ICON_H
#define _VRN_ICON_H

#include <Point.h>
#include <SupportDefs.h>
#include <View.h>

class BBitmap;
class BMessage;
class BMessageRunner;
class VRNProperty;

class _EXPORT VRNIcon : public BView {
public:
	// The installer's icon: frame (0, 0, 15, 15), named by the application
	// signature, with the running application's mini icon (its file's
	// resources). When the application has no such icon the bitmap stays
	// as created, all of it palette index 0.
							VRNIcon();
	// The Deskbar's icon, rebuilt from Archive(). An archive without "icon"
	// gives a bitmap built from an empty message (one that is not valid and
	// draws nothing).
							VRNIcon(BMessage* archive);
	// Deletes the bitmap, locks the property looper and quits it (waiting
	// for the message it is handling, a whole check cycle included), then
	// drops a pending menu trigger.
	virtual					~VRNIcon();

	// A new icon from the archive, or NULL (building nothing) when the
	// archive is not one of a VRNIcon. The caller owns the result.
	static	BArchivable*	Instantiate(BMessage* archive);
	// Adds "add_on" (the application signature), then, when deep, "icon"
	// (the bitmap's own deep archive), then the view's fields. Always B_OK.
	virtual	status_t		Archive(BMessage* archive,
								bool deep = true) const;

	// MSG_OPEN_MENU, MSG_CHECK_BEGAN and MSG_CHECK_ENDED; everything else
	// goes to BView::MessageReceived().
	virtual	void			MessageReceived(BMessage* message);
	// Draws the bitmap at the view's origin over the view colour.
	virtual	void			Draw(BRect updateRect);
	virtual	void			MouseDown(BPoint where);
	virtual	void			MouseUp(BPoint where);
	virtual	void			MouseMoved(BPoint where, uint32 transit,
								const BMessage* dragMessage);

	// Builds a VRNMenu from the store and shows it with its corner at the
	// point (view coordinates); returns when the menu has closed and the
	// chosen item's message has gone to the property looper. Window thread
	// only.
			void			OpenMenu(BPoint where);
	// The property looper; owned by the icon, valid for the icon's life.
			VRNProperty*	Property() const;
	// Deletes the pending press-and-hold timer, if any.
			void			ResetMenuTrigger();
	// Rebuilds the bitmap from the archive's "icon" field. Called by the
	// archive constructor.
			void			Unarchive(BMessage* archive);

private:
							VRNIcon(const VRNIcon&);
			VRNIcon&		operator=(const VRNIcon&);

			// The picture drawn by Draw(); owned.
			BBitmap*		fBitmap;
			// Created and started by the constructors, quit by the
			// destructor; owned.
			VRNProperty*	fProperty;
			// The pending one-shot MSG_OPEN_MENU timer, or NULL; owned.
			BMessageRunner*	fMenuTrigger;
			// Where the last single press without the secondary button
			// went down, in view coordinates. Set only by such a press.
			BPoint			fPressPoint;
};

#endif // _VRN_ICON_H
