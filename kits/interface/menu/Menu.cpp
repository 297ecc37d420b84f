// Menu.cpp: BMenu, a list of items.
#include <Menu.h>

#include <MenuItem.h>
#include <Message.h>
#include <Messenger.h>
#include <Window.h>

#include "MenuLayout.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

namespace BPrivate {

// Keeps a menu's items in an owned vector, stacks them in rows, and draws them inside a raised
// edge. Additions and removals pass through the indexed AddItem() and RemoveItem(), which keep the
// item's fSuper pointer in step with the vector and drop the layout. Without a window the layout
// is lazy: _Layout() runs on attachment, on drawing, or when the preferred size is asked for. With
// a window it runs again at once. Items report their own changes through _ItemChanged(), while an
// item and the submenu it opens are tied by fSubmenu one way and fSuperitem the other, so both
// must change together.
class MenuItemList {
public:
			// Raw pointers: erasing an entry does not delete the item, which lets RemoveItem()
			// hand it back to the caller. ~BMenu() deletes whatever is left.
			std::vector<BMenuItem*> items;	// owned
};

}	// namespace BPrivate

using namespace BPrivate;


status_t
get_menu_info(menu_info* info)
{
	if (info == NULL)
		return B_BAD_VALUE;
	// Cleared first, so that any field not set below reads as zero and the font name buffers start
	// out as empty strings.
	memset(info, 0, sizeof(*info));
	info->font_size = be_plain_font->Size();
	be_plain_font->GetFamilyAndStyle(&info->f_family, &info->f_style);
	info->background_color = ui_color(B_MENU_BACKGROUND_COLOR);
	info->separator = 0;
	info->click_to_open = true;
	info->triggers_always_shown = false;
	return B_OK;
}


BMenu::BMenu(const char* name, menu_layout layout)
	:
	BView(BRect(0, 0, 0, 0), name, B_FOLLOW_NONE, B_WILL_DRAW),
	fItems(new MenuItemList),
	fSuperitem(NULL),
	fSelected(NULL),
	fMaxContentWidth(0.0f),
	fWidth(0.0f),
	fHeight(0.0f),
	fLayout(layout),
	fEnabled(true),
	fRadioMode(false),
	fLabelFromMarked(false),
	fTriggersEnabled(true),
	fLayoutValid(false)
{
	SetViewColor(ui_color(B_MENU_BACKGROUND_COLOR));
	SetLowColor(ui_color(B_MENU_BACKGROUND_COLOR));
}


BMenu::BMenu(const char* name, float width, float height)
	:
	BView(BRect(0, 0, width, height), name, B_FOLLOW_NONE, B_WILL_DRAW),
	fItems(new MenuItemList),
	fSuperitem(NULL),
	fSelected(NULL),
	fMaxContentWidth(0.0f),
	fWidth(width),
	fHeight(height),
	fLayout(B_ITEMS_IN_MATRIX),
	fEnabled(true),
	fRadioMode(false),
	fLabelFromMarked(false),
	fTriggersEnabled(true),
	fLayoutValid(false)
{
	SetViewColor(ui_color(B_MENU_BACKGROUND_COLOR));
	SetLowColor(ui_color(B_MENU_BACKGROUND_COLOR));
}


// The width and height taken from the frame are starting values: fLayoutValid is false, so the
// first _Layout() replaces them with the size the items need. B_WILL_DRAW is added whatever flags
// the caller passes, since without it the view would get no Draw() calls.
BMenu::BMenu(BRect frame, const char* name, uint32 resizingMode,
	uint32 flags, menu_layout layout, bool resizeToFit)
	:
	BView(frame, name, resizingMode, flags | B_WILL_DRAW),
	fItems(new MenuItemList),
	fSuperitem(NULL),
	fSelected(NULL),
	fMaxContentWidth(0.0f),
	fWidth(frame.Width()),
	fHeight(frame.Height()),
	fLayout(layout),
	fEnabled(true),
	fRadioMode(false),
	fLabelFromMarked(false),
	fTriggersEnabled(true),
	fLayoutValid(false)
{
	SetViewColor(ui_color(B_MENU_BACKGROUND_COLOR));
	SetLowColor(ui_color(B_MENU_BACKGROUND_COLOR));
}


BMenu::BMenu(BMessage* archive)
	:
	BView(archive),
	fItems(new MenuItemList),
	fSuperitem(NULL),
	fSelected(NULL),
	fMaxContentWidth(0.0f),
	fWidth(0.0f),
	fHeight(0.0f),
	fLayout(B_ITEMS_IN_COLUMN),
	fEnabled(true),
	fRadioMode(false),
	fLabelFromMarked(false),
	fTriggersEnabled(true),
	fLayoutValid(false)
{
	if (archive == NULL)
		return;

	int32 layout;
	if (archive->FindInt32("_layout", &layout) == B_OK)
		fLayout = (menu_layout)layout;
	bool flag;
	// The mode has to be known before the items are read below. AddItem() then enforces it as they
	// arrive, so if an archive holds two marked items in radio mode, the later one keeps its mark.
	if (archive->FindBool("_rmode", &flag) == B_OK)
		fRadioMode = flag;
	if (archive->FindBool("_dyn_label", &flag) == B_OK)
		fLabelFromMarked = flag;
	// The archive stores the exception, not the state: "_disable" is written for a disabled menu,
	// and its absence leaves the default of enabled.
	if (archive->FindBool("_disable", &flag) == B_OK)
		fEnabled = !flag;

	BMessage itemArchive;
	for (int32 i = 0; archive->FindMessage("_items", i, &itemArchive) == B_OK;
			i++) {
		const char* className = NULL;
		itemArchive.FindString("class", &className);
		// Separators need their own class back, because _Layout() and _ItemAt() recognise them by
		// dynamic_cast.
		BArchivable* object = className != NULL
				&& strcmp(className, "BSeparatorItem") == 0
			? BSeparatorItem::Instantiate(&itemArchive)
			: BMenuItem::Instantiate(&itemArchive);
		BMenuItem* item = dynamic_cast<BMenuItem*>(object);
		// AddItem() takes ownership when it succeeds. Otherwise the object is still ours to
		// delete, and deleting NULL is harmless if nothing was instantiated.
		if (item == NULL || !AddItem(item))
			delete object;
	}
}


BMenu::~BMenu()
{
	// Items are cut loose before they are deleted, so their destructors
	// do not come back into a list that is going away.
	for (BMenuItem* item : fItems->items) {
		// With fSuper cleared, ~BMenuItem() skips its RemoveItem() call, which would erase from
		// the vector while this loop walks it.
		item->fSuper = NULL;
		delete item;
	}
	delete fItems;
}


BArchivable*
BMenu::Instantiate(BMessage* archive)
{
	if (!validate_instantiation(archive, "BMenu"))
		return NULL;
	return new BMenu(archive);
}


// Flags are written when they differ from the constructor's defaults, so a missing field means the
// default. The first error stops further writing and is returned; the archive may by then hold
// part of the menu.
status_t
BMenu::Archive(BMessage* archive, bool deep) const
{
	status_t status = BView::Archive(archive, deep);
	if (status == B_OK)
		status = archive->AddInt32("_layout", fLayout);
	if (status == B_OK && fRadioMode)
		status = archive->AddBool("_rmode", true);
	if (status == B_OK && fLabelFromMarked)
		status = archive->AddBool("_dyn_label", true);
	if (status == B_OK && !fEnabled)
		status = archive->AddBool("_disable", true);
	if (deep) {
		// Item order in the archive is menu order, since the fields are added under one name and
		// read back by rising index.
		for (BMenuItem* item : fItems->items) {
			if (status != B_OK)
				break;
			BMessage itemArchive;
			status = item->Archive(&itemArchive, deep);
			if (status == B_OK)
				status = archive->AddMessage("_items", &itemArchive);
		}
	}
	return status;
}


bool
BMenu::AddItem(BMenuItem* item)
{
	return AddItem(item, CountItems());
}


bool
BMenu::AddItem(BMenuItem* item, int32 index)
{
	// An item belongs to one menu at a time, so it must be removed from its old menu before it can
	// be added here. An index equal to the count is valid and appends. On false nothing has
	// changed and the caller still owns the item.
	if (item == NULL || item->fSuper != NULL || index < 0
		|| index > CountItems())
		return false;

	fItems->items.insert(fItems->items.begin() + index, item);
	item->fSuper = this;
	if (item->fSubmenu != NULL)
		item->fSubmenu->fSuperitem = item;
	// A marked newcomer wins over the mark already in a radio menu.
	if (fRadioMode && item->IsMarked())
		_UnmarkOthers(item);
	_InvalidateLayout();
	return true;
}


bool
BMenu::AddItem(BMenu* submenu)
{
	return AddItem(submenu, CountItems());
}


bool
BMenu::AddItem(BMenu* submenu, int32 index)
{
	// A submenu that already has a superitem is refused, because two items would both delete it.
	if (submenu == NULL || submenu->fSuperitem != NULL || index < 0
		|| index > CountItems())
		return false;

	BMenuItem* item = new BMenuItem(submenu);
	if (!AddItem(item, index)) {
		// The item must not take the submenu with it: the caller keeps it.
		item->fSubmenu = NULL;
		// The BMenuItem constructor pointed fSuperitem at the new item, so this link has to be
		// undone before the item is deleted.
		submenu->fSuperitem = NULL;
		delete item;
		return false;
	}
	return true;
}


bool
BMenu::AddSeparatorItem()
{
	return AddItem(new BSeparatorItem());
}


bool
BMenu::RemoveItem(BMenuItem* item)
{
	int32 index = IndexOf(item);
	if (index < 0)
		return false;
	return RemoveItem(index) != NULL;
}


// Takes the item out without deleting it; ownership passes to the caller. Any submenu stays
// attached to the item. ~BMenuItem() also arrives here, through the overload that takes an item,
// so the code must work on an item that is being destroyed.
BMenuItem*
BMenu::RemoveItem(int32 index)
{
	if (index < 0 || index >= CountItems())
		return NULL;

	BMenuItem* item = fItems->items[index];
	fItems->items.erase(fItems->items.begin() + index);
	// A removed item must not stay behind as the selection, or a later _Select() would write to an
	// item that may have been deleted.
	if (fSelected == item) {
		fSelected = NULL;
		item->fSelected = false;
	}
	item->fSuper = NULL;
	_InvalidateLayout();
	return item;
}


bool
BMenu::RemoveItems(int32 index, int32 count, bool deleteItems)
{
	if (index < 0 || count < 0 || index + count > CountItems())
		return false;
	for (int32 i = 0; i < count; i++) {
		// The index stays put because the rest moves down after each removal: removing 2 items at
		// index 1 from A, B, C, D takes B, then C, which has moved to index 1. Without deleteItems
		// the caller must already hold pointers to the items, as none are returned.
		BMenuItem* item = RemoveItem(index);
		if (deleteItems)
			delete item;
	}
	return true;
}


bool
BMenu::RemoveItem(BMenu* submenu)
{
	int32 index = IndexOf(submenu);
	if (index < 0)
		return false;

	// The item goes; the submenu goes back to the caller.
	BMenuItem* item = RemoveItem(index);
	// Cleared before the delete, since ~BMenuItem() deletes the submenu it still points to.
	item->fSubmenu = NULL;
	submenu->fSuperitem = NULL;
	delete item;
	return true;
}


BMenuItem*
BMenu::ItemAt(int32 index) const
{
	if (index < 0 || index >= CountItems())
		return NULL;
	return fItems->items[index];
}


BMenu*
BMenu::SubmenuAt(int32 index) const
{
	BMenuItem* item = ItemAt(index);
	return item != NULL ? item->Submenu() : NULL;
}


int32
BMenu::CountItems() const
{
	return (int32)fItems->items.size();
}


int32
BMenu::IndexOf(BMenuItem* item) const
{
	const std::vector<BMenuItem*>& items = fItems->items;
	auto found = std::find(items.begin(), items.end(), item);
	return found != items.end() ? (int32)(found - items.begin()) : -1;
}


int32
BMenu::IndexOf(BMenu* submenu) const
{
	if (submenu == NULL)
		return -1;
	for (int32 i = 0; i < CountItems(); i++) {
		if (fItems->items[i]->Submenu() == submenu)
			return i;
	}
	return -1;
}


// Searches depth first: an item is compared before the contents of its submenu, and that submenu
// is searched before the next sibling. With duplicate labels the first in that order is returned.
BMenuItem*
BMenu::FindItem(const char* label) const
{
	if (label == NULL)
		return NULL;
	for (BMenuItem* item : fItems->items) {
		if (item->Label() != NULL && strcmp(item->Label(), label) == 0)
			return item;
		if (item->Submenu() != NULL) {
			BMenuItem* found = item->Submenu()->FindItem(label);
			if (found != NULL)
				return found;
		}
	}
	return NULL;
}


BMenuItem*
BMenu::FindItem(uint32 command) const
{
	for (BMenuItem* item : fItems->items) {
		// The message is tested first, so that an item without one is not taken for a match when
		// the caller looks for command 0.
		if (item->Message() != NULL && item->Command() == command)
			return item;
		if (item->Submenu() != NULL) {
			BMenuItem* found = item->Submenu()->FindItem(command);
			if (found != NULL)
				return found;
		}
	}
	return NULL;
}


BMenuItem*
BMenu::FindMarked()
{
	for (BMenuItem* item : fItems->items) {
		if (item->IsMarked())
			return item;
	}
	return NULL;
}


// An error does not stop the loop: the remaining items still get the target, and the last error is
// returned. If items 1 and 3 fail, the result is that of item 3. Items inside submenus are not
// touched.
status_t
BMenu::SetTargetForItems(BHandler* target)
{
	status_t result = B_OK;
	for (BMenuItem* item : fItems->items) {
		status_t status = item->SetTarget(target);
		if (status != B_OK)
			result = status;
	}
	return result;
}


status_t
BMenu::SetTargetForItems(BMessenger messenger)
{
	status_t result = B_OK;
	for (BMenuItem* item : fItems->items) {
		status_t status = item->SetTarget(messenger);
		if (status != B_OK)
			result = status;
	}
	return result;
}


void
BMenu::SetEnabled(bool enabled)
{
	if (enabled == fEnabled)
		return;
	fEnabled = enabled;
	if (Window() != NULL)
		Invalidate();
	// The item that opens this menu counts as disabled while the menu is, see
	// BMenuItem::IsEnabled(), so it has to be redrawn in its own menu as well.
	if (fSuperitem != NULL && fSuperitem->Menu() != NULL)
		fSuperitem->Menu()->_ItemChanged(fSuperitem, false);
}


bool
BMenu::IsEnabled() const
{
	return fEnabled;
}


void
BMenu::SetRadioMode(bool on)
{
	fRadioMode = on;
	if (on) {
		// When several items are marked on entry, the first one in menu order keeps its mark.
		// Turning the mode off leaves the marks as they are.
		BMenuItem* marked = FindMarked();
		if (marked != NULL)
			_UnmarkOthers(marked);
	}
}


bool
BMenu::IsRadioMode() const
{
	return fRadioMode;
}


// Turning this on forces radio mode, as the label must come from a single marked item. Turning it
// off does not end radio mode. The superitem's label changes at the next SetMarked() that newly
// marks an item, not here.
void
BMenu::SetLabelFromMarked(bool on)
{
	fLabelFromMarked = on;
	if (on)
		SetRadioMode(true);
}


bool
BMenu::IsLabelFromMarked()
{
	return fLabelFromMarked;
}


void
BMenu::SetTriggersEnabled(bool enable)
{
	fTriggersEnabled = enable;
}


bool
BMenu::AreTriggersEnabled() const
{
	return fTriggersEnabled;
}


void
BMenu::SetMaxContentWidth(float maxWidth)
{
	fMaxContentWidth = maxWidth;
	_InvalidateLayout();
}


float
BMenu::MaxContentWidth() const
{
	return fMaxContentWidth;
}


BMenuItem*
BMenu::Superitem() const
{
	return fSuperitem;
}


BMenu*
BMenu::Supermenu() const
{
	return fSuperitem != NULL ? fSuperitem->Menu() : NULL;
}


void
BMenu::AttachedToWindow()
{
	_Layout();
	BView::AttachedToWindow();
}


void
BMenu::DetachedFromWindow()
{
	BView::DetachedFromWindow();
}


void
BMenu::Draw(BRect updateRect)
{
	if (!fLayoutValid)
		_Layout();

	for (BMenuItem* item : fItems->items) {
		if (item->fBounds.Intersects(updateRect))
			item->Draw();
	}

	// The edge: light along the top and left, shaded along the bottom and
	// right, like a panel raised above what lies beneath. It is drawn in
	// the menu's own coordinates of the visible part, so a scrolled menu
	// keeps its edge.
	BRect bounds = Bounds();
	rgb_color background = ui_color(B_MENU_BACKGROUND_COLOR);
	SetHighColor(tint_color(background, B_LIGHTEN_2_TINT));
	StrokeLine(bounds.LeftBottom(), bounds.LeftTop());
	StrokeLine(bounds.LeftTop(), bounds.RightTop());
	SetHighColor(tint_color(background, B_DARKEN_3_TINT));
	// Starts one pixel in, and the last line stops one pixel short of the top, so the shaded
	// strokes do not paint over the ends of the light ones.
	StrokeLine(BPoint(bounds.left + 1, bounds.bottom), bounds.RightBottom());
	StrokeLine(bounds.RightBottom(), BPoint(bounds.right, bounds.top + 1));
}


void
BMenu::MouseDown(BPoint where)
{
	// Open menus are tracked by their window (MenuPrivate.h).
	BView::MouseDown(where);
}


void
BMenu::MouseUp(BPoint where)
{
	BView::MouseUp(where);
}


void
BMenu::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage)
{
	BView::MouseMoved(where, transit, dragMessage);
}


void
BMenu::KeyDown(const char* bytes, int32 numBytes)
{
	BView::KeyDown(bytes, numBytes);
}


void
BMenu::MessageReceived(BMessage* message)
{
	BView::MessageReceived(message);
}


// May run _Layout(), so the item frames can change too. Either pointer may be NULL.
// ResizeToPreferred() applies the result; _Layout() itself does not resize the view.
void
BMenu::GetPreferredSize(float* width, float* height)
{
	if (!fLayoutValid)
		_Layout();
	if (width != NULL)
		*width = fWidth;
	if (height != NULL)
		*height = fHeight;
}


void
BMenu::ResizeToPreferred()
{
	float width;
	float height;
	GetPreferredSize(&width, &height);
	ResizeTo(width, height);
}


menu_layout
BMenu::Layout() const
{
	return fLayout;
}


BMenuItem*
BMenu::CurrentSelection() const
{
	return fSelected;
}


// Measures the columns first, then assigns every item its frame, and finally records the total
// size. Item frames are meaningful only after this has run, and it must be repeated when the
// items, a label, a shortcut or the width limit change.
void
BMenu::_Layout()
{
	BFont font;
	GetFont(&font);
	font_height fontHeight;
	font.GetHeight(&fontHeight);
	float lineHeight = ceilf(fontHeight.ascent + fontHeight.descent
		+ fontHeight.leading);

	// The widest label and the widest right-hand column decide the width;
	// every item then spans the whole width so the highlight does too.
	float labelWidth = 0.0f;
	float rightWidth = 0.0f;
	for (BMenuItem* item : fItems->items) {
		float width = 0.0f;
		item->GetContentSize(&width, NULL);
		labelWidth = std::max(labelWidth, width);
		// The submenu arrow takes precedence over a shortcut, matching BMenuItem::Draw(), which
		// draws one or the other in this column.
		if (item->Submenu() != NULL)
			rightWidth = std::max(rightWidth, kMenuArrowColumn);
		else if (item->fShortcutChar != 0) {
			char shortcut[32];
			menu_shortcut_label(item->fShortcutChar, item->fModifiers,
				shortcut, sizeof(shortcut));
			rightWidth = std::max(rightWidth,
				ceilf(font.StringWidth(shortcut)) + kMenuRightPadding);
		}
	}
	// The limit applies to the label column alone, before borders, padding and the right column
	// are added. Zero or less means no limit.
	if (fMaxContentWidth > 0 && labelWidth > fMaxContentWidth)
		labelWidth = fMaxContentWidth;

	float width = kMenuBorder + kMenuLabelLeft + labelWidth
		+ kMenuRightPadding + rightWidth + kMenuBorder;
	width = std::max(ceilf(width), kMenuMinimumWidth);

	float top = kMenuBorder + kMenuVerticalInset;
	for (BMenuItem* item : fItems->items) {
		float height = lineHeight + 2 * kMenuItemVerticalPadding;
		if (dynamic_cast<BSeparatorItem*>(item) != NULL)
			height = kMenuSeparatorHeight;
		// A BRect includes both its edges, hence the - 1. If a row starts at 3 and is 18 high, it
		// covers 3 to 20 and the next starts at 21. The same reasoning gives the - 1 in fHeight.
		item->fBounds.Set(kMenuBorder, top, width - kMenuBorder,
			top + height - 1);
		top += height;
	}

	fWidth = width;
	fHeight = top + kMenuVerticalInset + kMenuBorder - 1;
	fLayoutValid = true;
}


// With a window the layout is redone on every call, so adding many items to an attached menu
// measures the whole list each time. Without one the work waits until a size or a drawing is
// needed.
void
BMenu::_InvalidateLayout()
{
	fLayoutValid = false;
	if (Window() != NULL) {
		_Layout();
		Invalidate();
	}
}


BMenuItem*
BMenu::_ItemAt(BPoint where) const
{
	// Items are laid out top to bottom, so a binary search finds the row;
	// menus of a thousand items are tracked at every pointer move.
	const std::vector<BMenuItem*>& items = fItems->items;
	// Finds the first row whose bottom is not above the point, which relies on the vector order
	// matching the rows from _Layout(). With rows 3 to 20 and 21 to 38, y = 25 gives the second
	// row. At y = 20.5 it gives the second too, but Contains() rejects it and the result is NULL.
	auto found = std::lower_bound(items.begin(), items.end(), where.y,
		[](const BMenuItem* item, float y) { return item->fBounds.bottom < y; });
	if (found == items.end() || !(*found)->fBounds.Contains(where))
		return NULL;
	if (dynamic_cast<BSeparatorItem*>(*found) != NULL)
		return NULL;
	return *found;
}


// Passing NULL clears the selection. The flag is set before Highlight(), which merely requests a
// redraw; Draw() later picks the colours from the flag.
void
BMenu::_Select(BMenuItem* item)
{
	if (item == fSelected)
		return;

	BMenuItem* old = fSelected;
	fSelected = item;
	if (old != NULL) {
		old->fSelected = false;
		old->Highlight(false);
	}
	if (item != NULL) {
		item->fSelected = true;
		item->Highlight(true);
	}
}


void
BMenu::_ItemChanged(BMenuItem* item, bool sizeChanged)
{
	if (sizeChanged) {
		_InvalidateLayout();
		return;
	}
	if (Window() != NULL)
		Invalidate(item->fBounds);
}


void
BMenu::_UnmarkOthers(BMenuItem* marked)
{
	for (BMenuItem* item : fItems->items) {
		if (item != marked && item->fMark) {
			// Written directly rather than through SetMarked(), which calls this method in radio
			// mode and would also handle the superitem's label.
			item->fMark = false;
			_ItemChanged(item, false);
		}
	}
}
