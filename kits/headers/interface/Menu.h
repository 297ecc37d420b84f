// Menu.h: BMenu, a list of items shown in a menu window, and the base of
// BPopUpMenu.
//
// A menu owns its items (and through them its submenus) and deletes them in
// its destructor. A menu is a BView: while it shows, it lives in a window of
// its own (no border, above all other windows) that the kits open and
// close; all its calls then need that window's lock, which the kits take
// for the calls they make. Changing the items of a menu while it shows is
// allowed with that lock held; the menu is laid out again.
//
// Only B_ITEMS_IN_COLUMN is laid out as such; the other layouts are laid
// out as a column too (nothing here uses menu bars).
//
// Look: the menu background colour, a light top and left edge and a
// shaded bottom and right edge; the selected item on the selection colour;
// a check mark left of a marked item's label, an arrow right of an item
// that opens a submenu, the shortcut right of the label.
#ifndef _MENU_H
#define _MENU_H

#include <InterfaceDefs.h>
#include <Messenger.h>
#include <View.h>

class BMenuItem;
class BMessage;
class BWindow;

namespace BPrivate {
class MenuItemList;
class MenuTracker;
class MenuWindow;
}

enum menu_layout {
	B_ITEMS_IN_ROW = 0,
	B_ITEMS_IN_COLUMN = 1,
	B_ITEMS_IN_MATRIX = 2,
};

struct menu_info {
			float			font_size;
			font_family		f_family;
			font_style		f_style;
			rgb_color		background_color;
			int32			separator;
			bool			click_to_open;
			bool			triggers_always_shown;
};

status_t get_menu_info(menu_info* info);

class BMenu : public BView {
public:
	// An empty menu; name is its label as a submenu.
							BMenu(const char* name,
								menu_layout layout = B_ITEMS_IN_COLUMN);
							BMenu(const char* name, float width,
								float height);
							BMenu(BMessage* archive);
	// Deletes every item (and so every submenu).
	virtual					~BMenu();

	static	BArchivable*	Instantiate(BMessage* archive);
	virtual	status_t		Archive(BMessage* archive,
								bool deep = true) const;

	// Appends (or inserts at index) an item; the menu owns it from now on.
	// false, and the item stays the caller's, when it belongs to a menu
	// already or index is out of range.
			bool			AddItem(BMenuItem* item);
			bool			AddItem(BMenuItem* item, int32 index);
	// Appends an item labelled with submenu's name that opens it; the menu
	// owns the submenu from now on.
			bool			AddItem(BMenu* submenu);
			bool			AddItem(BMenu* submenu, int32 index);
			bool			AddSeparatorItem();
	// Removes without deleting: the caller owns what comes back.
			bool			RemoveItem(BMenuItem* item);
			BMenuItem*		RemoveItem(int32 index);
			bool			RemoveItems(int32 index, int32 count,
								bool deleteItems = false);
			bool			RemoveItem(BMenu* submenu);

			BMenuItem*		ItemAt(int32 index) const;
			BMenu*			SubmenuAt(int32 index) const;
			int32			CountItems() const;
			int32			IndexOf(BMenuItem* item) const;
			int32			IndexOf(BMenu* submenu) const;
	// The item with the label (or the message code), searched through
	// submenus too; NULL when none.
			BMenuItem*		FindItem(const char* label) const;
			BMenuItem*		FindItem(uint32 command) const;
	// The marked item, or NULL.
			BMenuItem*		FindMarked();

	// Sets the target of every item (not of submenus' items).
	virtual	status_t		SetTargetForItems(BHandler* target);
	virtual	status_t		SetTargetForItems(BMessenger messenger);
	virtual	void			SetEnabled(bool enabled);
			bool			IsEnabled() const;
	// In radio mode marking one item unmarks the others, and choosing an
	// item marks it.
	virtual	void			SetRadioMode(bool on);
			bool			IsRadioMode() const;
	// The item that opens this menu shows the marked item's label.
	virtual	void			SetLabelFromMarked(bool on);
			bool			IsLabelFromMarked();
			void			SetTriggersEnabled(bool enable);
			bool			AreTriggersEnabled() const;
			void			SetMaxContentWidth(float maxWidth);
			float			MaxContentWidth() const;

	// The item that opens this menu, or NULL; the menu that holds that
	// item, or NULL.
			BMenuItem*		Superitem() const;
			BMenu*			Supermenu() const;

	virtual	void			AttachedToWindow();
	virtual	void			DetachedFromWindow();
	virtual	void			Draw(BRect updateRect);
	virtual	void			MouseDown(BPoint where);
	virtual	void			MouseUp(BPoint where);
	virtual	void			MouseMoved(BPoint where, uint32 transit,
								const BMessage* dragMessage);
	virtual	void			KeyDown(const char* bytes, int32 numBytes);
	virtual	void			MessageReceived(BMessage* message);
	virtual	void			GetPreferredSize(float* width, float* height);
	virtual	void			ResizeToPreferred();

protected:
							BMenu(BRect frame, const char* name,
								uint32 resizingMode, uint32 flags,
								menu_layout layout, bool resizeToFit);

			menu_layout		Layout() const;
			BMenuItem*		CurrentSelection() const;

private:
	friend class BMenuItem;
	friend class BPopUpMenu;
	friend class BPrivate::MenuTracker;
	friend class BPrivate::MenuWindow;

			// Places the items (their Frame()) and the menu's size from the
			// font; called whenever the items change and before showing.
			void			_Layout();
			void			_InvalidateLayout();
	// The choosable or selectable item at the point (menu coordinates),
	// separators excluded; NULL when none.
			BMenuItem*		_ItemAt(BPoint where) const;
	// Highlights item (NULL: none) and redraws what changed; the menu's
	// window must be locked when it shows.
			void			_Select(BMenuItem* item);
	// Called by items when their look or size changed.
			void			_ItemChanged(BMenuItem* item, bool sizeChanged);
	// Radio mode: unmarks every item but item.
			void			_UnmarkOthers(BMenuItem* item);

			// The items in order, each owned; kits/interface/menu/Menu.cpp.
			BPrivate::MenuItemList* fItems;
			BMenuItem*		fSuperitem;		// not owned
			BMenuItem*		fSelected;		// not owned
			float			fMaxContentWidth;
			float			fWidth;			// laid-out size (Width() value)
			float			fHeight;		// laid-out size (Height() value)
			menu_layout		fLayout;
			bool			fEnabled;
			bool			fRadioMode;
			bool			fLabelFromMarked;
			bool			fTriggersEnabled;
			bool			fLayoutValid;
};

#endif // _MENU_H
