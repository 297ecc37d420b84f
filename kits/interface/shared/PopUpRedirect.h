// PopUpRedirect.h: showing a popup menu somewhere else than in the kit's own
// menu window (kit-private).
//
// A host that shows a replicant's menu on the desktop's panel (the Deskbar's
// tray bridge) arms a redirect on the thread that is about to run the
// replicant's hook, for the length of that one hook. The next synchronous
// BPopUpMenu::Go on that thread hands its menu to the redirect instead of
// opening a window; the redirect either shows the menu itself and says which
// item was chosen, or only moves the point where the kit's own window opens.
// The code that called Go cannot tell the difference: it gets the chosen
// item (NULL when none), whose message Go has sent when asked to deliver it.
//
// A redirect serves one Go: Go disarms it before calling it, so a menu
// opened from inside the redirect's own work (or a second menu of the same
// hook) opens as usual. Asynchronous Go is never redirected.
#ifndef _POP_UP_REDIRECT_H
#define _POP_UP_REDIRECT_H

#include <Point.h>

class BMenuItem;
class BPopUpMenu;

namespace BPrivate {

class PopUpRedirect {
public:
	virtual					~PopUpRedirect();

	// Called on the thread of Go, with the menu complete and not shown.
	// Returns true when the menu was dealt with, *chosen then being an item
	// of the menu's tree (or NULL); false to open the kit's own window at
	// *where (screen coordinates), which the redirect may have changed.
	// The menu and its items stay the caller's; *chosen must be one of the
	// items of that very menu tree, looked up while the call lasts.
	virtual	bool			Redirect(BPopUpMenu* menu, BPoint* where,
								BMenuItem** chosen) = 0;
};

// Arms redirect for the next synchronous Go on the calling thread (NULL
// disarms); returns what was armed before. The redirect is not owned and
// must outlive the armed span.
PopUpRedirect*	set_popup_redirect(PopUpRedirect* redirect);

} // namespace BPrivate

#endif // _POP_UP_REDIRECT_H
