// Display.h: the one internal interface between the interface kit and the
// thing that shows windows (kit-private).
//
// A Display keeps the list of windows with their frames, visibility and
// stacking order, gives each window a cairo image surface to draw into, and
// routes input events to windows as messages. The part that depends on the
// kind of display (where surfaces come from, how they reach a screen, where
// input comes from) is the handful of virtual calls of DisplayBase
// (kits/interface/display/DisplayBase.h). The backends are siblings in
// kits/interface/display/: headless/ keeps the pictures in memory and gets
// its input injected (DisplayControl.h); x11/ shows the same surfaces in
// real X windows and feeds the server's input to the same Inject calls.
// Display::Default() picks one per process (display/DisplayChoice.cpp,
// BEKITS_DISPLAY).
//
// Stacking: windows of B_FLOATING_ALL_WINDOW_FEEL (menus) lie above modal
// windows, which lie above normal ones; within a layer the most recently
// raised is on top. WindowAt() finds the topmost shown window whose frame
// holds the point.
//
// Input routing, for every display:
// - A press goes to the window holding the event grab, if any, else to the
//   topmost window under the pointer; moves and the release that follow go
//   to the same window until every button is up (an implicit grab, so a
//   view that holds B_POINTER_EVENTS keeps getting them outside its
//   window). Events outside every window with no grab are dropped.
// - A press of the same button within get_click_speed() and kClickSlop
//   pixels of the previous press counts as the next click ("clicks" 2, 3...).
// - A press activates the window under it unless it has B_AVOID_FOCUS. Key
//   events go to the grabbing window, else to the window the screen gave
//   the key to (a real display), else to the active window.
// - Messages carry "when", "where" (screen), "buttons", "modifiers", and for
//   presses "clicks"; the window adds "be:view_where" for the target view.
//
// Display is an interface: the displays live in the drawing library
// (DrawingBackend.h; their common part is DisplayBase there), and libbe
// reaches them only through Default() and these virtual calls.
//
// Threads: every call may be made from any thread. One mutex guards the
// window list; each window's surface has a lock of its own, held while the
// window's thread paints and while a picture is copied out. Messages are
// posted through messengers outside every lock, so a window that quits
// meanwhile only makes the post fail.
#ifndef _DISPLAY_H
#define _DISPLAY_H

#include <Messenger.h>
#include <Rect.h>
#include <String.h>
#include <Window.h>

#include <cairo.h>

#include <condition_variable>
#include <memory>
#include <string>
#include <mutex>
#include <vector>

namespace BPrivate {

// Private message codes between the display and its windows.
enum {
	// Redraw what is invalid (posted by Invalidate).
	kMsgWindowUpdate = '_UPD',
	// Settle: handle everything queued before, redraw, then report "id".
	kMsgWindowSync = '_SYN',
	// The screen moved or resized the window (a window manager did):
	// "frame" (rect, content area in screen coordinates). The window takes
	// it as its own frame, as MoveTo/ResizeTo would.
	kMsgWindowServerFrame = '_SFR',
};

// Pixels the pointer may move between presses of one multiple click.
static const float kClickSlop = 4.0f;

// A window as the display knows it. Shared, so that a thread that found it
// may finish using its surface while the window goes away.
struct DisplayWindow {
			int32			id;
			BWindow*		window;			// valid only while listed
			BMessenger		messenger;
			BString			title;
			BRect			frame;			// content area, screen coordinates
			window_look		look;
			window_feel		feel;
			uint32			flags;
			bool			shown;
			bool			running;		// its thread was started
			int32			layer;			// 0 normal, 1 modal, 2 floating all
			int64			raiseStamp;

			// The picture; guarded by surfaceLock.
			std::mutex		surfaceLock;
			cairo_surface_t* surface;		// owned
			// Drawn into since it was made (white until then).
			bool			painted = false;

			// The window's thread while it is blocked in a modal wait, and
			// the sync requests it should answer meanwhile; guarded by the
			// display's list mutex.
			bool			blockedInModal;
			std::vector<int32> pendingSyncs;
			// Messages the window handled (display events, updates);
			// guarded by the list mutex. Settle compares them between
			// rounds.
			int64			workCount;
};

// A copy of a window's state for a backend (DisplayBase::GetWindowState).
struct DisplayWindowState {
			int32			id;
			BString			title;
			BRect			frame;
			window_look		look;
			window_feel		feel;
			uint32			flags;
			bool			shown;
			bool			gone;			// removed
			int32			layer;
			int64			raiseStamp;
};

// What DisplayControl lists.
struct DisplayWindowInfo {
			int32			id;
			BString			title;
			BRect			frame;
			bool			shown;
			bool			active;
			window_look		look;
			window_feel		feel;
};

class Display {
public:
	// The process's display, made on first use by the drawing library
	// (loaded then), as BEKITS_DISPLAY says (DisplayChoice.cpp). Never
	// deleted.
	static	Display*		Default();

	virtual					~Display();

	// "headless" or "x11".
	virtual	const char*		Name() const = 0;

	// The main screen (the primary output), in screen coordinates.
	virtual	BRect			ScreenFrame() = 0;
	// Every output's frame, the main one first.
	virtual	void			GetOutputs(std::vector<BRect>* frames) = 0;
	// The output holding the point, else the one nearest to it.
	virtual	BRect			OutputFrameAt(BPoint where) = 0;

	// Windows. AddWindow registers a hidden window and makes its surface;
	// it returns the window's id (> 0). RemoveWindow forgets it (called
	// from ~BWindow or Quit); its grab and focus go too.
	virtual	int32			AddWindow(BWindow* window, const char* title,
								BRect frame, window_look look,
								window_feel feel, uint32 flags) = 0;
	virtual	void			RemoveWindow(int32 id) = 0;
	virtual	void			ShowWindow(int32 id, bool show) = 0;
	// The window's thread runs: Settle waits for it from now on.
	virtual	void			SetWindowRunning(int32 id) = 0;
	// A new size makes a new, cleared surface; the window repaints.
	virtual	void			SetWindowFrame(int32 id, BRect frame) = 0;
	virtual	void			SetWindowTitle(int32 id, const char* title) = 0;
	virtual	void			SetWindowLookFeel(int32 id, window_look look,
								window_feel feel, uint32 flags) = 0;
	virtual	void			RaiseWindow(int32 id) = 0;
	virtual	void			ActivateWindow(int32 id, bool active) = 0;
	virtual	int32			ActiveWindow() = 0;
	virtual	bool			IsFront(int32 id) = 0;
	// The BWindow of an id, or NULL (unguarded; see DisplayControl.h).
	virtual	BWindow*		WindowFor(int32 id) = 0;
	// The topmost shown window containing the point; -1 when none.
	virtual	int32			WindowAt(BPoint where) = 0;

	// The window's record with its surface locked (record->surface is
	// then not NULL); NULL when the window is gone. Every record returned
	// is handed back to UnlockSurface with the rectangle painted (window
	// coordinates; invalid when nothing), also when the window was removed
	// meanwhile (removal waits for the surface lock).
	virtual	std::shared_ptr<DisplayWindow> LockSurface(int32 id) = 0;
	virtual	void			UnlockSurface(
								const std::shared_ptr<DisplayWindow>& record,
								BRect painted) = 0;

	// The window's thread tells the display that it blocks in a modal wait
	// (true) or goes on (false), and drains the sync requests it should
	// answer meanwhile.
	virtual	void			SetBlockedInModal(int32 id, bool blocked) = 0;
	virtual	void			TakePendingSyncs(int32 id,
								std::vector<int32>* syncs) = 0;
	virtual	void			CountWork(int32 id) = 0;
	virtual	void			SyncDone(int32 syncID) = 0;

	// Input. buttons: the buttons pressed or released (B_PRIMARY_...).
	// clicks > 0 forces the click count (the `display click --clicks`
	// tool); 0 counts as described above. A backend that knows which of
	// its windows the pointer is in passes it as under (-1: found from the
	// frames and stacking); serverTime (microseconds of the server's
	// clock, -1: none) is what multiple clicks are then counted on.
	virtual	void			InjectMouseMove(BPoint where,
								int32 under = -1) = 0;
	virtual	void			InjectMouseDown(BPoint where, uint32 buttons,
								int32 clicks = 0, bigtime_t serverTime = -1,
								int32 under = -1) = 0;
	virtual	void			InjectMouseUp(BPoint where, uint32 buttons,
								int32 under = -1) = 0;
	// A wheel turned by (dx, dy) steps: B_MOUSE_WHEEL_CHANGED with
	// "be:wheel_delta_x" and "be:wheel_delta_y" to the window that gets
	// pointer events there.
	virtual	void			InjectWheel(BPoint where, float dx, float dy,
								int32 under = -1) = 0;
	// UTF-8 bytes of one key (B_ENTER ...), the key code (0: none) and
	// the modifiers held; focus is the window the screen gave the key to
	// (-1: none).
	virtual	void			InjectKey(const char* bytes, int32 key,
								uint32 modifiers, int32 focus = -1) = 0;
	virtual	void			GetMouse(BPoint* where, uint32* buttons) = 0;
	virtual	uint32			Modifiers() = 0;

	// The event grab (InterfacePrivate.h). Grabs stack; the newest holder
	// gets the events.
	virtual	status_t		GrabEvents(BWindow* window) = 0;
	virtual	void			ReleaseEvents(BWindow* window) = 0;
	virtual	BWindow*		Grabber() = 0;

	// Waits until every window has handled what was queued for it and
	// redrawn, over as many rounds as it takes for no window to get new
	// work, or until the timeout. B_OK or B_TIMED_OUT.
	virtual	status_t		Settle(bigtime_t timeout) = 0;

	virtual	void			ListWindows(
								std::vector<DisplayWindowInfo>* list) = 0;
	// Copies a window's picture, or the whole screen, into a new image
	// surface the caller destroys; NULL when there is no such window.
	// The headless display composes the screen (desktop colour, then every
	// shown window bottom to top); a real display reads its pixels back
	// from the screen.
	virtual	cairo_surface_t* CopyWindowPicture(int32 id) = 0;
	virtual	cairo_surface_t* CopyScreenPicture() = 0;

	// The colour of one pixel of a window's picture (window coordinates);
	// B_BAD_VALUE outside the picture or for an unknown window.
	virtual	status_t		GetPixel(int32 id, BPoint where,
								rgb_color* color) = 0;
	// The PNG file of a window's picture (the composed screen for id < 0),
	// written to path or returned as bytes.
	virtual	status_t		WritePicture(int32 id, const char* path) = 0;
	virtual	status_t		PictureData(int32 id, std::string* png) = 0;

	// Input as a user makes it, for the `display` tool: the headless
	// display injects it; a real display has the server make it (XTEST),
	// so it arrives as the server's own events. Each returns once the
	// events have been routed. clicks > 0 forces the press's count.
	virtual	status_t		SendMouseMove(BPoint where) = 0;
	virtual	status_t		SendMouseButton(BPoint where, uint32 buttons,
								bool down, int32 clicks) = 0;
	virtual	status_t		SendKey(const char* bytes, uint32 modifiers) = 0;

protected:
							Display() {}
};

} // namespace BPrivate

#endif // _DISPLAY_H
