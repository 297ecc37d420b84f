// VRNMenu.h: the tray icon's popup menu.
//
// A VRNMenu lives for one opening: the tray icon builds it from the property
// store, shows it with Go() and deletes it when Go() returns, so the menu
// always shows the store as it was when the menu opened. It lists the
// accounts (the active one marked), the account and preference commands,
// the mail schedule as submenus with the current values marked, and "Check
// Now". Every item that does something carries a command message
// (VRNConstants.h) targeted at the property looper; the menu itself changes
// nothing, neither in the store nor in its own marks.
//
// Threads: built on the thread of the icon's window. Each read of the store
// takes the looper's lock for that one read, so a menu asked for during a
// check cycle is built when the cycle has ended.
//
// Ownership: the menu owns its items, their messages and its submenus (the
// base class deletes them). It keeps no reference to the icon or the
// looper once the constructor has returned.
#ifndef _VRN_MENU_H
#define _VRN_MENU_H

#include <PopUpMenu.h>

class VRNIcon;

class VRNMenu : public BPopUpMenu {
public:
	// Builds the whole menu from icon->Property(); icon must be valid for
	// the call only.
							VRNMenu(VRNIcon* icon);
	virtual					~VRNMenu();

private:
							VRNMenu(const VRNMenu&);
			VRNMenu&		operator=(const VRNMenu&);
};

#endif // _VRN_MENU_H
