// PopUpMenu.h: BPopUpMenu, a menu that opens at a point on the screen.
//
// Go() opens the menu in a window of its own and tracks the pointer until
// the user chooses an item or closes the menu. While it tracks, the menu
// window holds the display's event grab, so it sees every pointer event
// wherever the pointer is and every key; its own thread does the tracking, so the calling thread (often
// another window's thread) may block in Go().
//
// Tracking rules:
// - Moving over an enabled item highlights it; over an enabled item with a
//   submenu, the submenu opens at once to the right of the item (to the
//   left when there is no room on the right). Moving back over another
//   item of an outer menu closes the deeper submenus.
// - A release over an enabled item without a submenu chooses it.
// - The release of the press that opened the menu, when it happens inside
//   clickToOpen, or over the menu but not on a choosable item, leaves the
//   menu open ("sticky"); a later click chooses. That release anywhere
//   else (outside every open menu) closes the menu without a choice.
// - While the menu is sticky, a press outside every open menu closes it
//   without a choice (the press goes to no window); releases over
//   anything but a choosable item do nothing.
// - Escape closes without a choice; Enter chooses the highlighted item;
//   the up and down arrows (Home, End) move the highlight in the innermost
//   open menu, scrolling a menu taller than the screen; the right arrow
//   opens the highlighted submenu, the left arrow closes the innermost.
// Disabled items and separators are never chosen.
#ifndef _POP_UP_MENU_H
#define _POP_UP_MENU_H

#include <Menu.h>

namespace BPrivate {
class MenuTracker;
class MenuWindow;
}

class BPopUpMenu : public BMenu {
public:
	// radioMode: choosing an item marks it (and unmarks the others).
	// autoRename: as the field menu of a BMenuField, the field shows the
	// chosen item's label.
							BPopUpMenu(const char* name,
								bool radioMode = true,
								bool autoRename = true,
								menu_layout layout = B_ITEMS_IN_COLUMN);
							BPopUpMenu(BMessage* archive);
	virtual					~BPopUpMenu();

	static	BArchivable*	Instantiate(BMessage* archive);
	virtual	status_t		Archive(BMessage* archive,
								bool deep = true) const;

	// Opens the menu with its left-top corner at where (screen
	// coordinates), moved inside the screen when it would not fit.
	// deliversMessage: the chosen item is invoked (its message sent to its
	// target) before Go returns or, asynchronously, when chosen.
	// openAnyway: open even when no mouse button is held (otherwise a menu
	// asked for after the button went up closes at once). clickToOpen
	// (screen coordinates): a release of the opening press inside it leaves
	// the menu open, so that a click opens it and a second click chooses.
	// async false: blocks until the menu has closed and returns the chosen
	// item (NULL when none); the menu object must then outlive the call.
	// async true: returns NULL at once; the item is invoked when chosen
	// (deliversMessage); the menu deletes itself when it closes if
	// SetAsyncAutoDestruct(true) was called, else the caller keeps it and
	// may delete it later (deleting a menu that still shows closes it
	// first). Call Go from any thread but the menu window's own; a menu
	// that shows already is not opened again (NULL).
			BMenuItem*		Go(BPoint where, bool deliversMessage = false,
								bool openAnyway = false, bool async = false);
			BMenuItem*		Go(BPoint where, bool deliversMessage,
								bool openAnyway, BRect clickToOpen,
								bool async = false);

			void			SetAsyncAutoDestruct(bool state);
			bool			AsyncAutoDestruct() const;

	virtual	void			MessageReceived(BMessage* message);
	virtual	void			MouseDown(BPoint where);
	virtual	void			MouseUp(BPoint where);
	virtual	void			MouseMoved(BPoint where, uint32 transit,
								const BMessage* dragMessage);
	virtual	void			AttachedToWindow();
	virtual	void			DetachedFromWindow();

private:
	friend class BPrivate::MenuTracker;
	friend class BPrivate::MenuWindow;

			BMenuItem*		_Go(BPoint where, bool deliversMessage,
								bool openAnyway, BRect* clickToOpen,
								bool async);

			bool			fAutoRename;
			bool			fAutoDestruct;
			bool			fUseWhere;
			BPoint			fWhere;
			// The window the menu shows in while Go() tracks; NULL when
			// closed. Written by Go() and by the tracker on the window's
			// thread, both under the window's lock.
			BPrivate::MenuWindow* fWindow;
};

#endif // _POP_UP_MENU_H
