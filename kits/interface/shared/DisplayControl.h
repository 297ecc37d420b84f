// DisplayControl.h: driving the display from inside the process (kit-private;
// for tests and for the `display` tool's handler).
//
// Everything acts on the process's display (Display::Default()) and may be
// called from any thread that holds no window lock (injecting while holding
// a window's lock is allowed but Settle would then wait for that window in
// vain). Injected events are handled asynchronously by the windows' threads:
// call settle_display() before looking at the result.
#ifndef _DISPLAY_CONTROL_H
#define _DISPLAY_CONTROL_H

#include <InterfaceDefs.h>
#include <Rect.h>

#include <string>
#include <vector>

#include "Display.h"

namespace BPrivate {

// Pointer events at screen coordinates.
void inject_mouse_move(BPoint where);
void inject_mouse_down(BPoint where,
	uint32 buttons = B_PRIMARY_MOUSE_BUTTON, int32 clicks = 0);
void inject_mouse_up(BPoint where, uint32 buttons = B_PRIMARY_MOUSE_BUTTON);
// Move, press and release at the point; clicks 0 counts as the display
// does, clicks > 0 forces the count.
void inject_click(BPoint where, uint32 buttons = B_PRIMARY_MOUSE_BUTTON,
	int32 clicks = 0);

// One key: its UTF-8 bytes (B_ENTER is "\n"), modifiers held.
void inject_key(const char* bytes, uint32 modifiers = 0);
// Every UTF-8 character of text as one key.
void inject_text(const char* text);

// Waits until every window has handled its queued events and redrawn; see
// Display::Settle. B_OK or B_TIMED_OUT.
status_t settle_display(bigtime_t timeout = 5000000);

// The windows, bottom to top.
void list_windows(std::vector<DisplayWindowInfo>* windows);
// The id of the topmost window with the title, or of the index-th window
// of the list when which is a decimal number; -1 when none.
int32 find_window(const char* which);

// The BWindow behind a display id, or NULL when it is gone. The pointer is
// not guarded: lock the window (LockWithTimeout) before use; a window that
// quits meanwhile is the caller's risk (tests only).
BWindow* window_for_id(int32 id);

// The colour of one pixel of a window's picture (window coordinates);
// B_BAD_VALUE outside the picture or for an unknown window.
status_t get_window_pixel(int32 id, BPoint where, rgb_color* color);
// PNG files of a window's picture or of the composed screen.
status_t save_window_png(int32 id, const char* path);
status_t save_screen_png(const char* path);

// The PNG file of a window's picture (or the screen's, id < 0) as bytes.
status_t window_png_data(int32 id, std::string* png);


// #pragma mark - from other processes
//
// Each process with a display runs a looper named kDisplayLooperName that
// answers these messages, so that the `display` tool can drive an
// application's display from a shell. They reach it through the
// application's ("Looper", kDisplayLooperName) scripting specifier. Every
// reply is B_REPLY with "error" (int32, B_OK or why not). Commands that
// inject input settle the display before they answer (up to "timeout",
// int64 microseconds, default 5 s), so a shell script sees their effect.
#define kDisplayLooperName "_display"

enum {
	// Reply: per window, bottom to top: "id" (int32), "title" (string),
	// "frame" (rect), "shown" (bool), "active" (bool), "feel" (int32).
	kMsgDisplayWindows = 'dWIN',
	// "where" (point, screen coordinates).
	kMsgDisplayMove = 'dMOV',
	// "where", "buttons" (int32), "clicks" (int32, 0: counted).
	kMsgDisplayPress = 'dDWN',
	// "where", "buttons".
	kMsgDisplayRelease = 'dUP_',
	// "where", "buttons", "clicks": move, press and release.
	kMsgDisplayClick = 'dCLK',
	// "bytes" (string, one key), "modifiers" (int32).
	kMsgDisplayKey = 'dKEY',
	// "text" (string): each character as a key.
	kMsgDisplayType = 'dTXT',
	// "window" (string: a title or an index of the windows list). Reply:
	// "png" (B_RAW_TYPE), the PNG file's bytes.
	kMsgDisplayShot = 'dSHT',
	// Reply: "png", the whole screen.
	kMsgDisplayScreen = 'dSCR',
	// Waits until the display settles.
	kMsgDisplaySettle = 'dSET',
	// "window" (string, as for kMsgDisplayShot). Reply, per view in tree
	// order: "name" (string, empty for none), "class" (string), "depth"
	// (int32, 0 for top-level views), "frame" (rect, screen coordinates),
	// "hidden" (bool). B_TIMED_OUT when the window stays locked.
	kMsgDisplayViews = 'dVWS',
};

// Starts the display looper of this process (once; later calls do
// nothing). BWindow::Show() calls it when the process has a BApplication:
// the tool reaches a display only through its application, and a process
// without one keeps no extra thread.
void start_display_control();

} // namespace BPrivate

#endif // _DISPLAY_CONTROL_H
