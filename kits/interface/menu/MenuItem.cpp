// MenuItem.cpp: BMenuItem and BSeparatorItem.
#include <MenuItem.h>

#include <Application.h>
#include <Menu.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <Window.h>

#include "MenuLayout.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

using namespace BPrivate;


// Holds an item's label, message, shortcut and mark, draws the item into the menu that contains
// it, and sends its message when invoked. An item has no view of its own: it draws with the menu's
// font, colours and pen, inside the fBounds that BMenu::_Layout() assigned, and so needs fSuper to
// be set. Setters change the field and then tell the menu through _ItemChanged(), passing true if
// the width may differ and false if a redraw is enough. BSeparatorItem reuses this with a fixed
// height, an engraved line and a permanently disabled state.
BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut,
	uint32 modifiers)
	:
	BInvoker(message, NULL),
	fLabel(label != NULL ? strdup(label) : NULL),
	fSubmenu(NULL),
	fSuper(NULL),
	fBounds(),
	fModifiers(modifiers),
	fShortcutChar(shortcut),
	fTrigger(0),
	fMark(false),
	fEnabled(true),
	fSelected(false)
{
}


BMenuItem::BMenuItem(BMenu* menu, BMessage* message)
	:
	BInvoker(message, NULL),
	fLabel(NULL),
	fSubmenu(menu),
	fSuper(NULL),
	fBounds(),
	fModifiers(0),
	fShortcutChar(0),
	fTrigger(0),
	fMark(false),
	fEnabled(true),
	fSelected(false)
{
	if (fSubmenu != NULL) {
		// The label is a copy of the menu's name at this moment; renaming the submenu later does
		// not change it.
		if (fSubmenu->Name() != NULL)
			fLabel = strdup(fSubmenu->Name());
		fSubmenu->fSuperitem = this;
	}
}


BMenuItem::BMenuItem(BMessage* archive)
	:
	BArchivable(archive),
	BInvoker(),
	fLabel(NULL),
	fSubmenu(NULL),
	fSuper(NULL),
	fBounds(),
	fModifiers(0),
	fShortcutChar(0),
	fTrigger(0),
	fMark(false),
	fEnabled(true),
	fSelected(false)
{
	if (archive == NULL)
		return;

	const char* label;
	// The string belongs to the archive, while fLabel is released with free(), so the item needs
	// its own copy.
	if (archive->FindString("_label", &label) == B_OK)
		fLabel = strdup(label);

	BMessage* message = new BMessage();
	// SetMessage() hands the message to the invoker, which then owns it. If none was archived, the
	// empty message has to be deleted here.
	if (archive->FindMessage("_msg", message) == B_OK)
		SetMessage(message);
	else
		delete message;

	int32 shortcut;
	int32 modifiers;
	// Both fields must be present, as Archive() writes them together; otherwise the item keeps no
	// shortcut.
	if (archive->FindInt32("_shortcut", &shortcut) == B_OK
		&& archive->FindInt32("_mods", &modifiers) == B_OK) {
		fShortcutChar = (char)shortcut;
		fModifiers = (uint32)modifiers;
	}

	bool flag;
	if (archive->FindBool("_mark", &flag) == B_OK)
		fMark = flag;
	if (archive->FindBool("_disable", &flag) == B_OK)
		fEnabled = !flag;

	BMessage submenuArchive;
	if (archive->FindMessage("_submenu", &submenuArchive) == B_OK) {
		BArchivable* object = BMenu::Instantiate(&submenuArchive);
		BMenu* submenu = dynamic_cast<BMenu*>(object);
		if (submenu != NULL) {
			fSubmenu = submenu;
			fSubmenu->fSuperitem = this;
		} else
			delete object;
	}
}


BMenuItem::~BMenuItem()
{
	// The menu that holds the item forgets it first, so that deleting an
	// item that still belongs to a menu leaves no dangling entry.
	if (fSuper != NULL)
		fSuper->RemoveItem(this);
	// The item owns its submenu, so this deletes the whole tree below it. Code that wants to keep
	// the submenu clears fSubmenu first, as BMenu::RemoveItem(BMenu*) does.
	delete fSubmenu;
	free(fLabel);
}


BArchivable*
BMenuItem::Instantiate(BMessage* archive)
{
	if (!validate_instantiation(archive, "BMenuItem"))
		return NULL;
	return new BMenuItem(archive);
}


status_t
BMenuItem::Archive(BMessage* archive, bool deep) const
{
	status_t status = BArchivable::Archive(archive, deep);
	if (status == B_OK && fLabel != NULL)
		status = archive->AddString("_label", fLabel);
	if (status == B_OK && Message() != NULL)
		status = archive->AddMessage("_msg", Message());
	if (status == B_OK && fShortcutChar != 0) {
		status = archive->AddInt32("_shortcut", fShortcutChar);
		if (status == B_OK)
			status = archive->AddInt32("_mods", (int32)fModifiers);
	}
	if (status == B_OK && fMark)
		status = archive->AddBool("_mark", true);
	if (status == B_OK && !fEnabled)
		status = archive->AddBool("_disable", true);
	// A shallow archive leaves out the submenu but keeps the label, so the restored item becomes a
	// plain one.
	if (status == B_OK && deep && fSubmenu != NULL) {
		BMessage submenuArchive;
		status = fSubmenu->Archive(&submenuArchive, deep);
		if (status == B_OK)
			status = archive->AddMessage("_submenu", &submenuArchive);
	}
	return status;
}


void
BMenuItem::SetLabel(const char* label)
{
	if (label == fLabel)
		return;
	// Copied before the old label is freed, because the argument may point into it.
	// SetLabel(Label() + 1) on "Open" thus gives "pen" instead of reading freed memory.
	char* copy = label != NULL ? strdup(label) : NULL;
	free(fLabel);
	fLabel = copy;
	if (fSuper != NULL)
		fSuper->_ItemChanged(this, true);
}


const char*
BMenuItem::Label() const
{
	return fLabel;
}


void
BMenuItem::SetEnabled(bool enabled)
{
	if (enabled == fEnabled)
		return;
	fEnabled = enabled;
	if (fSuper != NULL)
		fSuper->_ItemChanged(this, false);
}


bool
BMenuItem::IsEnabled() const
{
	// An item that opens a disabled menu is as disabled as the menu.
	if (fSubmenu != NULL && !fSubmenu->IsEnabled())
		return false;
	return fEnabled;
}


void
BMenuItem::SetMarked(bool marked)
{
	// Done before the early return, so marking an already marked item still clears stray marks on
	// its siblings.
	if (marked && fSuper != NULL && fSuper->IsRadioMode())
		fSuper->_UnmarkOthers(this);
	if (marked == fMark)
		return;
	fMark = marked;
	if (fSuper != NULL) {
		fSuper->_ItemChanged(this, false);
		BMenuItem* superitem = fSuper->Superitem();
		// If A is marked and B gets SetMarked(true), A loses its mark, B gains one and the
		// superitem takes B's label. Unmarking B afterwards leaves that label in place.
		if (marked && fSuper->IsLabelFromMarked() && superitem != NULL)
			superitem->SetLabel(fLabel);
	}
}


bool
BMenuItem::IsMarked() const
{
	return fMark;
}


void
BMenuItem::SetTrigger(char trigger)
{
	fTrigger = trigger;
}


char
BMenuItem::Trigger() const
{
	return fTrigger;
}


void
BMenuItem::SetShortcut(char shortcut, uint32 modifiers)
{
	fShortcutChar = shortcut;
	fModifiers = modifiers;
	if (fSuper != NULL)
		fSuper->_ItemChanged(this, true);
}


char
BMenuItem::Shortcut(uint32* modifiers) const
{
	if (modifiers != NULL)
		*modifiers = fModifiers;
	return fShortcutChar;
}


BMenu*
BMenuItem::Submenu() const
{
	return fSubmenu;
}


BMenu*
BMenuItem::Menu() const
{
	return fSuper;
}


BRect
BMenuItem::Frame() const
{
	return fBounds;
}


status_t
BMenuItem::Invoke(BMessage* message)
{
	// An item that opens a submenu does not send its own message; it can be invoked only with one
	// passed explicitly.
	if (fSubmenu != NULL && message == NULL)
		return B_BAD_VALUE;

	BMessage* source = message != NULL ? message : Message();
	if (source == NULL)
		return B_BAD_VALUE;

	// The fields are added to a copy, so neither the item's message nor the caller's collects
	// another "when", "source" and "index" with each invocation. The index is -1 for an item
	// outside a menu. "source" is a bare pointer, valid for the receiver only as long as the item
	// exists.
	BMessage copy(*source);
	copy.AddInt64("when", system_time());
	copy.AddPointer("source", this);
	copy.AddInt32("index", fSuper != NULL ? fSuper->IndexOf(this) : -1);

	// A default BMessenger has no target, so being equal to it means that no target is set.
	if (Messenger() != BMessenger())
		return BInvoker::Invoke(&copy);

	// No target was ever set: the window that shows the top-level menu
	// would get it, and for a popup menu that window is gone once a choice
	// is made, so the application takes the message instead.
	if (be_app == NULL)
		return B_BAD_HANDLER;
	return BMessenger(be_app).SendMessage(&copy, HandlerForReply(),
		Timeout());
}


// Measures with the menu's font, or the plain font if the item is in no menu. The width covers the
// label alone; BMenu::_Layout() adds the mark, shortcut and arrow space. Either pointer may be
// NULL.
void
BMenuItem::GetContentSize(float* width, float* height)
{
	BFont font(be_plain_font);
	if (fSuper != NULL)
		fSuper->GetFont(&font);
	font_height fontHeight;
	font.GetHeight(&fontHeight);
	if (width != NULL)
		*width = fLabel != NULL ? ceilf(font.StringWidth(fLabel)) : 0.0f;
	if (height != NULL) {
		*height = ceilf(fontHeight.ascent + fontHeight.descent
			+ fontHeight.leading);
	}
}


void
BMenuItem::DrawContent()
{
	if (fSuper == NULL || fLabel == NULL)
		return;
	font_height fontHeight;
	fSuper->GetFontHeight(&fontHeight);
	BPoint where = ContentLocation();
	where.y += ceilf(fontHeight.leading / 2 + fontHeight.ascent);
	fSuper->DrawString(fLabel, where);
}


void
BMenuItem::Draw()
{
	if (fSuper == NULL)
		return;

	BMenu* menu = fSuper;
	rgb_color background = ui_color(B_MENU_BACKGROUND_COLOR);
	bool enabled = IsEnabled();
	// A disabled item can be the menu's selection, but it is not drawn highlighted.
	bool selected = IsSelected() && enabled;

	rgb_color ground = selected
		? ui_color(B_MENU_SELECTION_BACKGROUND_COLOR) : background;
	rgb_color text = selected ? ui_color(B_MENU_SELECTED_ITEM_TEXT_COLOR)
		: ui_color(B_MENU_ITEM_TEXT_COLOR);
	if (!enabled)
		text = tint_color(background, B_DISABLED_LABEL_TINT);

	menu->SetHighColor(ground);
	menu->FillRect(fBounds);
	// Text is smoothed against the low colour, so it has to match the ground just filled. The
	// menu's view state is shared by its items, which is why the low colour is put back at the end
	// and the pen size after the tick.
	menu->SetLowColor(ground);
	menu->SetHighColor(text);
	DrawContent();

	// Rounded down to a whole pixel: a frame from 21 to 38 gives 29.5, hence 29, and the tick runs
	// through y = 29, 32 and 25.
	float middle = floorf((fBounds.top + fBounds.bottom) / 2);

	if (fMark) {
		// A tick in the column left of the label.
		float x = fBounds.left + kMenuMarkLeft;
		menu->SetPenSize(2.0f);
		menu->StrokeLine(BPoint(x, middle), BPoint(x + 3, middle + 3));
		menu->StrokeLine(BPoint(x + 3, middle + 3),
			BPoint(x + 9, middle - 4));
		menu->SetPenSize(1.0f);
	}

	if (fSubmenu != NULL) {
		// An arrow pointing to where the submenu opens.
		float x = fBounds.right - kMenuArrowRight;
		menu->FillTriangle(BPoint(x - 4, middle - 4),
			BPoint(x - 4, middle + 4), BPoint(x, middle));
	} else if (fShortcutChar != 0) {
		char shortcut[32];
		menu_shortcut_label(fShortcutChar, fModifiers, shortcut,
			sizeof(shortcut));
		font_height fontHeight;
		menu->GetFontHeight(&fontHeight);
		float width = menu->StringWidth(shortcut);
		// Right-aligned: the text starts its own width to the left of the padding, on the same
		// baseline as the label.
		menu->DrawString(shortcut, BPoint(fBounds.right - kMenuRightPadding
			- width, ContentLocation().y
			+ ceilf(fontHeight.leading / 2 + fontHeight.ascent)));
	}

	menu->SetLowColor(background);
}


// Asks for a redraw in both cases and ignores the argument, as Draw() reads the state from
// fSelected. The caller must have updated that flag, as BMenu::_Select() does.
void
BMenuItem::Highlight(bool on)
{
	if (fSuper != NULL && fSuper->Window() != NULL)
		fSuper->Invalidate(fBounds);
}


bool
BMenuItem::IsSelected() const
{
	return fSelected;
}


BPoint
BMenuItem::ContentLocation() const
{
	return BPoint(fBounds.left + kMenuLabelLeft,
		fBounds.top + kMenuItemVerticalPadding);
}


// #pragma mark - BSeparatorItem


BSeparatorItem::BSeparatorItem()
	:
	BMenuItem("", NULL)
{
	// Calls the base version by name, since the override in this class does nothing and would
	// leave the item enabled.
	BMenuItem::SetEnabled(false);
}


BSeparatorItem::BSeparatorItem(BMessage* archive)
	:
	BMenuItem(archive)
{
	BMenuItem::SetEnabled(false);
}


BSeparatorItem::~BSeparatorItem()
{
}


BArchivable*
BSeparatorItem::Instantiate(BMessage* archive)
{
	if (!validate_instantiation(archive, "BSeparatorItem"))
		return NULL;
	return new BSeparatorItem(archive);
}


status_t
BSeparatorItem::Archive(BMessage* archive, bool deep) const
{
	return BMenuItem::Archive(archive, deep);
}


void
BSeparatorItem::SetEnabled(bool enabled)
{
	// A separator is never chosen, so it stays disabled.
}


// Reports no width, so a separator does not widen the label column in BMenu::_Layout().
void
BSeparatorItem::GetContentSize(float* width, float* height)
{
	if (width != NULL)
		*width = 0.0f;
	if (height != NULL)
		*height = kMenuSeparatorHeight;
}


void
BSeparatorItem::Draw()
{
	BMenu* menu = Menu();
	if (menu == NULL)
		return;
	BRect frame = Frame();
	rgb_color background = ui_color(B_MENU_BACKGROUND_COLOR);
	menu->SetHighColor(background);
	menu->FillRect(frame);

	// An engraved line: a shaded line over a light one.
	float y = floorf((frame.top + frame.bottom) / 2);
	menu->SetHighColor(tint_color(background, B_DARKEN_2_TINT));
	menu->StrokeLine(BPoint(frame.left + 1, y), BPoint(frame.right - 1, y));
	menu->SetHighColor(tint_color(background, B_LIGHTEN_2_TINT));
	menu->StrokeLine(BPoint(frame.left + 1, y + 1),
		BPoint(frame.right - 1, y + 1));
}
