// MenuWindow.cpp: the windows that menus show in, and the tracking of an
// open popup menu (MenuPrivate.h).
#include "MenuPrivate.h"

#include <Message.h>
#include <Screen.h>

#include "Display.h"
#include "InterfacePrivate.h"
#include "MenuLayout.h"

#include <algorithm>

namespace BPrivate {


// Each open menu gets a borderless window of its own, and the root window owns a tracker that
// turns mouse and key events in screen coordinates into a highlight, open submenus and at most one
// choice. The tracker keeps the open menus as a stack of levels, root first, and finds what the
// pointer is on from the frame and scroll offset stored with each level. Start() must fill level 0
// before events have any effect. _Finish() does its work once: it either hands the choice to a
// waiting synchronous call or delivers it itself.
MenuWindow::MenuWindow(BMenu* menu, MenuTracker* tracker)
	:
	BWindow(BRect(0, 0, 10, 10),
		menu->Name() != NULL && menu->Name()[0] != '\0' ? menu->Name()
			: "menu",
		B_NO_BORDER_WINDOW_LOOK, B_FLOATING_ALL_WINDOW_FEEL,
		B_NOT_MOVABLE | B_NOT_CLOSABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE
			| B_NOT_RESIZABLE | B_AVOID_FOCUS),
	fMenu(menu),
	fTracker(tracker)
{
	float width;
	float height;
	// The 10 by 10 frame is only a start: whoever opens the window moves and resizes it to the
	// placed frame before showing it.
	menu->GetPreferredSize(&width, &height);
	menu->MoveTo(0, 0);
	menu->ResizeTo(width, height);
	AddChild(menu);
}


MenuWindow::~MenuWindow()
{
	delete fTracker;
}


void
MenuWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	switch (message->what) {
		case B_MOUSE_DOWN:
		case B_MOUSE_MOVED:
		case B_MOUSE_UP:
		{
			// The root window tracks for every open menu, in screen
			// coordinates; a submenu's window only shows its menu.
			if (fTracker == NULL || fTracker->IsFinished())
				return;
			BPoint where;
			int32 buttons = 0;
			if (message->FindPoint("where", &where) != B_OK)
				return;
			// A missing "buttons" field counts as no buttons held, while an event without "where"
			// is dropped.
			message->FindInt32("buttons", &buttons);
			if (message->what == B_MOUSE_DOWN)
				fTracker->MouseDown(where, (uint32)buttons);
			else if (message->what == B_MOUSE_UP)
				fTracker->MouseUp(where, (uint32)buttons);
			else
				fTracker->MouseMoved(where, (uint32)buttons);
			return;
		}

		case B_KEY_DOWN:
		{
			if (fTracker == NULL || fTracker->IsFinished())
				return;
			const char* bytes;
			if (message->FindString("bytes", &bytes) == B_OK)
				fTracker->KeyDown(bytes);
			return;
		}

		case B_KEY_UP:
			return;
	}
	BWindow::DispatchMessage(message, handler);
}


void
MenuWindow::Quit()
{
	// The menu goes back to its owner before the window deletes its views;
	// a root window that quits while it still tracks ends the tracking
	// without a choice.
	bool tracking = fTracker != NULL && !fTracker->IsFinished();
	// When _Finish() is what quits the window, fFinished is already set, so tracking is false and
	// the tracker is not entered again.
	DetachMenu();
	if (tracking)
		fTracker->RootQuitting();
	BWindow::Quit();
}


// May be called twice, as by _Finish() and then Quit(): clearing fMenu makes the second call do
// nothing. The scroll offset is reset so that the menu starts at its top the next time it opens.
void
MenuWindow::DetachMenu()
{
	if (fMenu == NULL)
		return;
	BMenu* menu = fMenu;
	fMenu = NULL;
	menu->_Select(NULL);
	RemoveChild(menu);
	menu->ScrollTo(0, 0);
	if (fTracker != NULL) {
		BPopUpMenu* popUp = dynamic_cast<BPopUpMenu*>(menu);
		if (popUp != NULL && popUp->fWindow == this)
			popUp->fWindow = NULL;
	}
}


// #pragma mark - MenuTracker


MenuTracker::MenuTracker(BPopUpMenu* menu, bool deliversMessage,
	bool buttonsHeld, const BRect* clickToOpen,
	std::shared_ptr<MenuGoResult> result)
	:
	fMenu(menu),
	fResult(result),
	fClickToOpen(clickToOpen != NULL ? *clickToOpen : BRect()),
	fHasClickToOpen(clickToOpen != NULL && clickToOpen->IsValid()),
	fDeliversMessage(deliversMessage),
	fOpeningPress(buttonsHeld),
	fFinished(false)
{
}


MenuTracker::~MenuTracker()
{
}


void
MenuTracker::Start(MenuWindow* root, BRect rootFrame)
{
	// The frame must be where the window really stands, because hit tests use this copy and do not
	// ask the window.
	fLevels.clear();
	fLevels.push_back(Level{fMenu, root, rootFrame, 0.0f});
}


void
MenuTracker::MouseDown(BPoint screenWhere, uint32 buttons)
{
	if (fFinished || fLevels.empty())
		return;
	if (_LevelAt(screenWhere) < 0) {
		// A click beside the menu closes it; the click itself is spent.
		_Finish(NULL, false);
		return;
	}
	// A press inside only highlights or opens a submenu, as a move does; the choice falls on
	// release.
	MouseMoved(screenWhere, buttons);
}


void
MenuTracker::MouseMoved(BPoint screenWhere, uint32 buttons)
{
	if (fFinished || fLevels.empty())
		return;

	int32 level = _LevelAt(screenWhere);
	if (level < 0) {
		// Off every menu: the innermost loses its highlight, the outer
		// ones keep the path to it.
		_Select((int32)fLevels.size() - 1, NULL);
		return;
	}

	BMenuItem* item = _ItemAt(level, screenWhere);
	if (item != NULL && !item->IsEnabled())
		item = NULL;

	// With levels 0, 1 and 2 open, the pointer on the item of level 0 that opened level 1 closes
	// only level 2; on another item of level 0 it closes both.
	if (level + 1 < (int32)fLevels.size()) {
		if (item != NULL && item->Submenu() == fLevels[level + 1].menu) {
			// Back on the item whose submenu is open: it stays open, its
			// own highlight goes.
			_CloseLevelsAbove(level + 1);
			_Select(level + 1, NULL);
		} else
			_CloseLevelsAbove(level);
	}

	_Select(level, item);
	if (item != NULL && item->Submenu() != NULL
		&& level + 1 == (int32)fLevels.size())
		_OpenSubmenu(level, item);
}


void
MenuTracker::MouseUp(BPoint screenWhere, uint32 buttons)
{
	if (fFinished || fLevels.empty())
		return;

	bool opening = fOpeningPress;
	// Only the first release can belong to the press that opened the menu, so the flag is spent
	// here whatever the release does.
	fOpeningPress = false;

	if (opening && fHasClickToOpen && fClickToOpen.Contains(screenWhere)) {
		// A click that opened the menu leaves it open for a second click.
		return;
	}

	int32 level = _LevelAt(screenWhere);
	if (level >= 0) {
		BMenuItem* item = _ItemAt(level, screenWhere);
		if (item != NULL && item->IsEnabled() && item->Submenu() == NULL)
			_Finish(item, false);
		// A release on a disabled item, a submenu's item or the border leaves the menu open.
		return;
	}

	if (opening)
		_Finish(NULL, false);
}


void
MenuTracker::KeyDown(const char* bytes)
{
	if (fFinished || fLevels.empty() || bytes == NULL)
		return;

	// Keys act on the innermost open menu only.
	int32 last = (int32)fLevels.size() - 1;
	BMenuItem* selected = fLevels[last].menu->fSelected;

	switch (bytes[0]) {
		case B_ESCAPE:
			_Finish(NULL, false);
			break;

		case B_ENTER:
		case B_SPACE:
			if (selected == NULL || !selected->IsEnabled())
				break;
			if (selected->Submenu() == NULL) {
				_Finish(selected, false);
				break;
			}
			_OpenSubmenu(last, selected);
			// The submenu just opened is now the innermost level, so this highlights its first
			// usable item.
			_MoveSelection(1, true);
			break;

		case B_UP_ARROW:
			_MoveSelection(-1, false);
			break;
		case B_DOWN_ARROW:
			_MoveSelection(1, false);
			break;
		case B_HOME:
		case B_PAGE_UP:
			_MoveSelection(1, true);
			break;
		case B_END:
		case B_PAGE_DOWN:
			_MoveSelection(-1, true);
			break;

		case B_RIGHT_ARROW:
			if (selected != NULL && selected->IsEnabled()
				&& selected->Submenu() != NULL) {
				_OpenSubmenu(last, selected);
				_MoveSelection(1, true);
			}
			break;

		case B_LEFT_ARROW:
			if (last > 0)
				_CloseLevelsAbove(last - 1);
			break;
	}
}


void
MenuTracker::RootQuitting()
{
	_Finish(NULL, true);
}


BRect
MenuTracker::PlaceMenu(BMenu* menu, BPoint where)
{
	float width;
	float height;
	menu->GetPreferredSize(&width, &height);
	// Inside the output (monitor) that holds the point.
	BRect screen = Display::Default()->OutputFrameAt(where);
	width = std::min(width, screen.Width());
	height = std::min(height, screen.Height());

	// On a screen from 0 to 1919, a menu 200 wide asked for at x 1800 gets left 1719 and ends at
	// 1919.
	float left = std::max(screen.left, std::min(where.x,
		screen.right - width));
	float top = std::max(screen.top, std::min(where.y,
		screen.bottom - height));
	return BRect(left, top, left + width, top + height);
}


BRect
MenuTracker::PlaceSubmenu(BMenu* submenu, BRect parentFrame,
	BRect itemFrame)
{
	float width;
	float height;
	submenu->GetPreferredSize(&width, &height);
	BRect screen = Display::Default()->OutputFrameAt(itemFrame.LeftTop());
	width = std::min(width, screen.Width());
	height = std::min(height, screen.Height());

	// Right of the parent, overlapping its edge, with the first item level
	// with the item that opens it; left of the parent when the screen ends
	// first.
	float left = parentFrame.right - 1;
	// With a parent from 1600 to 1800, a submenu 200 wide and a screen ending at 1919, left starts
	// at 1799; 1999 is too far, so it becomes 1401 and overlaps the parent's left edge by 1.
	if (left + width > screen.right)
		left = std::max(screen.left, parentFrame.left + 1 - width);
	float top = itemFrame.top - kMenuBorder - kMenuVerticalInset;
	top = std::max(screen.top, std::min(top, screen.bottom - height));
	return BRect(left, top, left + width, top + height);
}


void
MenuTracker::InvokeChoice(BMenuItem* item)
{
	BMenu* menu = item->Menu();
	// Marked before Invoke(), so that whoever handles the message finds the mark already set.
	if (menu != NULL && menu->IsRadioMode())
		item->SetMarked(true);
	item->Invoke();
}


int32
MenuTracker::_LevelAt(BPoint screenWhere) const
{
	// Submenus lie on top of their parents where they overlap.
	for (int32 i = (int32)fLevels.size() - 1; i >= 0; i--) {
		if (fLevels[i].frame.Contains(screenWhere))
			return i;
	}
	return -1;
}


BMenuItem*
MenuTracker::_ItemAt(int32 level, BPoint screenWhere) const
{
	const Level& entry = fLevels[level];
	// From screen to menu coordinates: with the frame's top at 100 and a scroll of 40, screen y
	// 130 is menu y 70.
	BPoint where(screenWhere.x - entry.frame.left,
		screenWhere.y - entry.frame.top + entry.scroll);
	return entry.menu->_ItemAt(where);
}


void
MenuTracker::_Select(int32 level, BMenuItem* item)
{
	Level& entry = fLevels[level];
	if (entry.menu->fSelected == item)
		return;
	if (entry.window->Lock()) {
		entry.menu->_Select(item);
		entry.window->Unlock();
	}
}


void
MenuTracker::_OpenSubmenu(int32 level, BMenuItem* item)
{
	BMenu* submenu = item->Submenu();
	// A submenu that already sits in a window cannot be added to a second one.
	if (submenu == NULL || !item->IsEnabled() || submenu->Window() != NULL)
		return;
	_CloseLevelsAbove(level);

	const Level& parent = fLevels[level];
	// The reverse of the conversion in _ItemAt(): the frame's corner is added and the scroll taken
	// off.
	BRect itemFrame = item->Frame().OffsetByCopy(parent.frame.left,
		parent.frame.top - parent.scroll);
	submenu->_Layout();
	BRect frame = PlaceSubmenu(submenu, parent.frame, itemFrame);

	// No tracker: the root's tracker handles events for this level too.
	MenuWindow* window = new MenuWindow(submenu, NULL);
	window->MoveTo(frame.LeftTop());
	window->ResizeTo(frame.Width(), frame.Height());
	fLevels.push_back(Level{submenu, window, frame, 0.0f});
	window->Show();
}


void
MenuTracker::_CloseLevelsAbove(int32 level)
{
	// Closes from the innermost outwards and keeps the given level, so 0 leaves just the root.
	// Quit() is called with the window locked and gives the submenu back to its owner.
	while ((int32)fLevels.size() > level + 1) {
		Level entry = fLevels.back();
		fLevels.pop_back();
		if (entry.window->Lock())
			entry.window->Quit();
	}
}


void
MenuTracker::_MoveSelection(int32 step, bool toEnd)
{
	int32 last = (int32)fLevels.size() - 1;
	BMenu* menu = fLevels[last].menu;
	int32 count = menu->CountItems();
	if (count == 0)
		return;

	// The search starts one step outside the range it walks: for 5 items, going to the end with
	// step -1 starts at 5 and tries 4 first. Without a selection, up starts at the last item and
	// down at the first. There is no wrapping, so past the last usable item the selection stays.
	int32 index = toEnd ? (step > 0 ? -1 : count)
		: menu->IndexOf(menu->fSelected);
	if (index < 0 && !toEnd && step < 0)
		index = count;
	for (int32 i = index + step; i >= 0 && i < count; i += step) {
		BMenuItem* item = menu->ItemAt(i);
		if (item->IsEnabled() && dynamic_cast<BSeparatorItem*>(item) == NULL) {
			_Select(last, item);
			_ScrollToItem(last, item);
			return;
		}
	}
}


void
MenuTracker::_ScrollToItem(int32 level, BMenuItem* item)
{
	Level& entry = fLevels[level];
	float visible = entry.frame.Height();
	float width;
	float height;
	entry.menu->GetPreferredSize(&width, &height);
	if (height <= visible)
		return;

	BRect frame = item->Frame();
	// Scrolls just far enough to show the item with its margin. If border and inset add up to 5,
	// an item ending at 420 in a frame 300 high gives a scroll of 125, within the limit of height
	// less visible.
	float scroll = entry.scroll;
	if (frame.top < scroll + kMenuBorder + kMenuVerticalInset)
		scroll = frame.top - kMenuBorder - kMenuVerticalInset;
	else if (frame.bottom > scroll + visible - kMenuBorder
			- kMenuVerticalInset)
		scroll = frame.bottom - visible + kMenuBorder + kMenuVerticalInset;
	scroll = std::max(0.0f, std::min(scroll, height - visible));
	if (scroll == entry.scroll)
		return;

	// Must stay in step with the view's real offset, since _ItemAt() and _OpenSubmenu() calculate
	// with it.
	entry.scroll = scroll;
	if (entry.window->Lock()) {
		entry.menu->ScrollTo(0, scroll);
		entry.window->Unlock();
	}
}


void
MenuTracker::_Finish(BMenuItem* chosen, bool rootQuitting)
{
	if (fFinished || fLevels.empty())
		return;
	// Set before anything closes, because Quit() on the root checks it to decide whether tracking
	// has still to be ended.
	fFinished = true;

	MenuWindow* root = fLevels[0].window;
	release_events(root);
	_CloseLevelsAbove(0);
	if (root->Menu() != NULL)
		root->Menu()->_Select(NULL);

	if (fResult != NULL) {
		// Go() waits on another thread; it closes the window and invokes
		// the item itself once it wakes.
		fResult->chosen = chosen;
		// Both fields must be written before Done(), as the waiting thread reads them once it
		// wakes; windowGone keeps it from locking a window that is quitting.
		fResult->windowGone = rootQuitting;
		if (!rootQuitting)
			root->Hide();
		fResult->waiter.Done(0);
		return;
	}

	// Asynchronous: nobody waits, so this thread delivers the choice and
	// closes the window.
	BPopUpMenu* menu = fMenu;
	if (!rootQuitting)
		root->DetachMenu();
	// Cleared before the menu can be deleted, as its destructor quits the window this points to.
	// The item is invoked before that deletion too, while it still exists.
	menu->fWindow = NULL;
	if (chosen != NULL && fDeliversMessage)
		InvokeChoice(chosen);
	if (menu->fAutoDestruct)
		delete menu;
	// Comes last: quitting destroys the window, and with it this tracker.
	if (!rootQuitting)
		root->Quit();
}

} // namespace BPrivate
