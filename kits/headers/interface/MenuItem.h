// MenuItem.h: BMenuItem, one entry of a menu, and BSeparatorItem.
//
// An item is a BInvoker: choosing it sends a copy of its message (with
// "when" (int64), "source" (pointer, the item) and "index" (int32, its
// index in its menu) added) to its target. With no target set, the
// message goes to the window that holds the top-level menu; for a
// BPopUpMenu shown with Go() that is nothing, so the item's message then
// goes to be_app (and nowhere when there is no be_app). A target that is
// gone takes nothing: Invoke() fails with the messenger's error.
// An item that opens a submenu sends nothing itself. Items are changed on
// the thread that owns the menu, or with the menu's window locked while
// it shows.
#ifndef _MENU_ITEM_H
#define _MENU_ITEM_H

#include <Archivable.h>
#include <Invoker.h>
#include <Rect.h>

class BMenu;
class BMessage;

namespace BPrivate {
class MenuTracker;
}

class BMenuItem : public BArchivable, public BInvoker {
public:
	// label is copied; message is owned from now on and may be NULL.
	// shortcut is a character shown beside the label (0: none).
							BMenuItem(const char* label, BMessage* message,
								char shortcut = 0, uint32 modifiers = 0);
	// An item labelled with the submenu's name that opens it; the item
	// owns the submenu from now on.
							BMenuItem(BMenu* menu, BMessage* message = NULL);
							BMenuItem(BMessage* archive);
	// Deletes the submenu, if any, and the message.
	virtual					~BMenuItem();

	static	BArchivable*	Instantiate(BMessage* archive);
	virtual	status_t		Archive(BMessage* archive,
								bool deep = true) const;

	virtual	void			SetLabel(const char* label);
			const char*		Label() const;
	// A disabled item is drawn dimmed and cannot be chosen.
	virtual	void			SetEnabled(bool enabled);
			bool			IsEnabled() const;
	// A marked item shows a check mark.
	virtual	void			SetMarked(bool marked);
			bool			IsMarked() const;
	virtual	void			SetTrigger(char trigger);
			char			Trigger() const;
	virtual	void			SetShortcut(char shortcut, uint32 modifiers);
			char			Shortcut(uint32* modifiers = NULL) const;

	// The submenu this item opens, or NULL; owned by the item.
			BMenu*			Submenu() const;
	// The menu that holds this item, or NULL.
			BMenu*			Menu() const;
	// The item's rectangle in its menu's coordinates while the menu shows.
			BRect			Frame() const;

	virtual	status_t		Invoke(BMessage* message = NULL);

protected:
	virtual	void			GetContentSize(float* width, float* height);
	virtual	void			DrawContent();
	virtual	void			Draw();
	virtual	void			Highlight(bool on);
			bool			IsSelected() const;
			BPoint			ContentLocation() const;

private:
	friend class BMenu;
	friend class BPopUpMenu;
	friend class BPrivate::MenuTracker;

			char*			fLabel;			// owned
			BMenu*			fSubmenu;		// owned
			BMenu*			fSuper;			// the menu holding the item
			BRect			fBounds;
			uint32			fModifiers;
			char			fShortcutChar;
			char			fTrigger;
			bool			fMark;
			bool			fEnabled;
			bool			fSelected;
};

// A line between groups of items; never chosen.
class BSeparatorItem : public BMenuItem {
public:
							BSeparatorItem();
							BSeparatorItem(BMessage* archive);
	virtual					~BSeparatorItem();

	static	BArchivable*	Instantiate(BMessage* archive);
	virtual	status_t		Archive(BMessage* archive,
								bool deep = true) const;

	virtual	void			SetEnabled(bool enabled);

protected:
	virtual	void			GetContentSize(float* width, float* height);
	virtual	void			Draw();
};

#endif // _MENU_ITEM_H
