// MenuPrivate.h: the windows menus show in and the tracking of an open
// popup menu. Kit-internal; programs use BPopUpMenu::Go().
//
// Threads: an open popup menu has one root MenuWindow, which holds the
// display's event grab, so every pointer event and key reaches its thread. Its MenuTracker runs there, with the root
// window locked, and is the only code that opens, changes and closes the
// submenu windows (each a MenuWindow without a tracker, locked by the
// tracker around every change). The thread that called Go() only waits
// (synchronous Go) or has gone on (asynchronous Go).
#ifndef _MENU_PRIVATE_H
#define _MENU_PRIVATE_H

#include <Menu.h>
#include <MenuItem.h>
#include <PopUpMenu.h>
#include <Window.h>

#include "InterfacePrivate.h"

#include <memory>
#include <vector>

namespace BPrivate {

class MenuTracker;

// How the tracking ended, for a synchronous Go(): filled by the tracker
// before it calls waiter.Done(), read by the waiting thread after Wait().
struct MenuGoResult {
			ModalWaiter		waiter;
			BMenuItem*		chosen = NULL;
	// True when the root window quit by itself (it is gone; the waiting
	// thread must not touch it).
			bool			windowGone = false;
};

// A borderless window that floats above all others and shows one menu.
// The menu view is not owned: Quit() detaches it before the window deletes
// its views, so the menu goes back to whoever owns it.
class MenuWindow : public BWindow {
public:
	// tracker: the tracking of the popup this window is the root of
	// (owned from now on), or NULL for a submenu's window.
							MenuWindow(BMenu* menu, MenuTracker* tracker);
	virtual					~MenuWindow();

	virtual	void			DispatchMessage(BMessage* message,
								BHandler* handler);
	virtual	void			Quit();

			BMenu*			Menu() const { return fMenu; }
			MenuTracker*	Tracker() const { return fTracker; }
	// Takes the menu view out of the window (window locked).
			void			DetachMenu();

private:
			BMenu*			fMenu;		// not owned
			MenuTracker*	fTracker;	// owned; NULL for submenus
};

// The state of one opening of a popup menu: which menus are open, which
// item is highlighted in each, and the click-to-open rules (PopUpMenu.h).
// Lives on the root window's thread, with that window locked.
class MenuTracker {
public:
	// result is NULL for an asynchronous Go(); it is shared with the
	// waiting thread, since either side may let go of it last.
							MenuTracker(BPopUpMenu* menu,
								bool deliversMessage, bool buttonsHeld,
								const BRect* clickToOpen,
								std::shared_ptr<MenuGoResult> result);
							~MenuTracker();

	// Called once the root window shows (with it locked).
			void			Start(MenuWindow* root, BRect rootFrame);

			void			MouseDown(BPoint screenWhere, uint32 buttons);
			void			MouseMoved(BPoint screenWhere, uint32 buttons);
			void			MouseUp(BPoint screenWhere, uint32 buttons);
			void			KeyDown(const char* bytes);

	// The root window is quitting for a reason of its own (the menu was
	// deleted, the application quits): tracking ends without a choice.
			void			RootQuitting();

			bool			IsFinished() const { return fFinished; }

	// The frame of a menu shown with its left-top at where, in screen
	// coordinates, kept on the screen (a menu taller than the screen gets
	// the screen's height and scrolls).
	static	BRect			PlaceMenu(BMenu* menu, BPoint where);
	// The frame of a submenu opened from the item at itemFrame (screen
	// coordinates) of a menu at parentFrame.
	static	BRect			PlaceSubmenu(BMenu* submenu, BRect parentFrame,
								BRect itemFrame);

	// Sends the chosen item's message as a choice does (radio mode marks
	// it first).
	static	void			InvokeChoice(BMenuItem* item);

private:
	struct Level {
			BMenu*			menu;
			MenuWindow*		window;
			BRect			frame;		// screen coordinates
			float			scroll;		// the menu's vertical scrolling
	};

			int32			_LevelAt(BPoint screenWhere) const;
			BMenuItem*		_ItemAt(int32 level, BPoint screenWhere) const;
			void			_Select(int32 level, BMenuItem* item);
			void			_OpenSubmenu(int32 level, BMenuItem* item);
			void			_CloseLevelsAbove(int32 level);
			void			_MoveSelection(int32 step, bool toEnd);
			void			_ScrollToItem(int32 level, BMenuItem* item);
			void			_Finish(BMenuItem* chosen, bool rootQuitting);

			BPopUpMenu*		fMenu;
			std::vector<Level> fLevels;
			std::shared_ptr<MenuGoResult> fResult;	// NULL when async
			BRect			fClickToOpen;
			bool			fHasClickToOpen;
			bool			fDeliversMessage;
			// The press that opened the menu is still held: its release
			// decides whether the menu stays open.
			bool			fOpeningPress;
			bool			fFinished;
};

} // namespace BPrivate

#endif // _MENU_PRIVATE_H
