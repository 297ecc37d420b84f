// InterfacePrivate.h: what the interface kit's own classes (menus, alerts,
// controls) use of the windows and the display beyond the public API.
// Not for programs.
#ifndef _INTERFACE_PRIVATE_H
#define _INTERFACE_PRIVATE_H

#include <Window.h>

namespace BPrivate {

// Pointer grab: while a window holds it, every pointer event of the
// display, wherever the pointer is, goes to that window (a menu tracks the
// pointer this way, also with no button held). Within the window the event
// goes, as always, to the view that holds a B_POINTER_EVENTS mask
// (SetEventMask or SetMouseEventMask), else the view under the pointer;
// an event outside the window with no such view goes to the window's first
// top-level view, its "be:view_where" then lying outside that view's
// bounds. A press outside the grabbing window is delivered too; the window
// decides what it means (a menu closes).
//
// set_pointer_grab(window) takes the grab (replacing any other holder);
// set_pointer_grab(NULL) or release by the holder gives it up; hiding or
// quitting the holder releases it. Any thread; the window need not be
// locked. B_BAD_VALUE for a window that is not shown.
status_t set_pointer_grab(BWindow* window);
status_t release_pointer_grab(BWindow* window);
BWindow* pointer_grab();

// True when the calling thread is the thread of a shown window, which then
// goes to *window. A caller that blocks on such a thread (BAlert::Go(),
// BPopUpMenu::Go() with async false) calls window->UpdateIfNeeded() while
// it waits, without unlocking it, so the window keeps being painted.
bool is_window_thread(BWindow** window);

// A one-shot rendezvous for modal calls. Wait() blocks the calling thread
// until Done() is called (from any thread) or the timeout passes; when the
// caller is a window's thread, that window is repainted meanwhile
// (UpdateIfNeeded) so it does not freeze. Done() before Wait() is kept:
// Wait() then returns at once. B_OK and the result given to Done(), or
// B_TIMED_OUT.
class ModalWaiter {
public:
							ModalWaiter();
							~ModalWaiter();

			void			Done(int32 result);
			status_t		Wait(int32* result,
								bigtime_t timeout = B_INFINITE_TIMEOUT);

private:
							ModalWaiter(const ModalWaiter&);
			ModalWaiter&	operator=(const ModalWaiter&);

			class Impl;
			Impl*			fImpl;		// owned
};

} // namespace BPrivate

#endif // _INTERFACE_PRIVATE_H
