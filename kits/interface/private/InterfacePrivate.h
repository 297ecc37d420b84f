// InterfacePrivate.h: what the interface kit's own classes (menus, alerts,
// controls) use of the windows and the display beyond the public API.
// Not for programs.
#ifndef _INTERFACE_PRIVATE_H
#define _INTERFACE_PRIVATE_H

#include <Window.h>

namespace BPrivate {

// Event grab (for menus): while a window holds it, every pointer event of
// the display (B_MOUSE_DOWN, B_MOUSE_MOVED, B_MOUSE_UP, wherever the pointer
// is, inside any window or none) and every key event is posted to that
// window only, with "where" in screen coordinates and the other fields as
// usual. A window that holds the grab takes these messages in its own
// DispatchMessage(); passed on to BWindow::DispatchMessage they go to the
// view holding a B_POINTER_EVENTS mask, else the view under the pointer,
// else nowhere.
//
// Grabs stack: the newest holder gets the events; releasing gives them back
// to the one before. grab_events() on a window already in the stack moves
// it to the top. A window that hides or quits drops its grab. Any thread;
// the window need not be locked. B_BAD_VALUE for a window that is not
// shown.
status_t grab_events(BWindow* window);
void release_events(BWindow* window);
// The window that gets the events now, or NULL.
BWindow* events_grabber();

// Hands the heap that is free back to the system. The allocator (glibc's)
// keeps what a closed menu or alert freed, in the arena of the window's
// thread that is gone, and the process would hold it for good; called once
// such a window's thread has ended.
void give_back_free_memory();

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
