// PopUpMenu.h: BPopUpMenu, a menu that opens at a point on the screen.
//
// Go() opens the menu in a window of its own and tracks the pointer until
// the user chooses an item or closes the menu (a click outside it, a
// release outside it after the press that opened it, Escape). While it
// tracks, the display keeps delivering events to the menu window even when
// the calling thread (often another window's thread) is blocked in Go().
#ifndef _POP_UP_MENU_H
#define _POP_UP_MENU_H

#include <Menu.h>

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
	// async true: returns NULL at once; the menu deletes itself when it
	// closes. Call Go from any thread but the menu's own.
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
			BMenuItem*		_Go(BPoint where, bool deliversMessage,
								bool openAnyway, BRect* clickToOpen,
								bool async);

			bool			fAutoRename;
			bool			fAutoDestruct;
			bool			fUseWhere;
			BPoint			fWhere;
};

#endif // _POP_UP_MENU_H
