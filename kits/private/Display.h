// Display.h: the one internal interface between the interface kit and the
// thing that shows windows (kit-private).
//
// A Display keeps the list of windows with their frames, visibility and
// stacking order, gives each window a cairo image surface to draw into, and
// routes input events to windows as messages. The part that depends on the
// kind of display (where surfaces come from, how they reach a screen, where
// input comes from) is the handful of virtual calls marked below. The
// backends are siblings in kits/interface/display/: headless/ keeps the
// pictures in memory and gets its input injected (DisplayControl.h); x11/
// shows the same surfaces in real X windows and feeds the server's input to
// the same Inject calls. Display::Default() picks one per process
// (display/DisplayChoice.cpp, BEKITS_DISPLAY).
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
//   events go to the grabbing window, else to the active window.
// - Messages carry "when", "where" (screen), "buttons", "modifiers", and for
//   presses "clicks"; the window adds "be:view_where" for the target view.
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

// A copy of a window's state for a backend (GetWindowState).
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
	// The process's display, made on first use as BEKITS_DISPLAY says
	// (DisplayChoice.cpp). Never deleted.
	static	Display*		Default();

	virtual					~Display();

	// "headless" or "x11".
	virtual	const char*		Name() const = 0;

	// The main screen (the primary output), in screen coordinates.
	virtual	BRect			ScreenFrame() = 0;
	// Every output's frame, the main one first.
	virtual	void			GetOutputs(std::vector<BRect>* frames);
	// The output holding the point, else the one nearest to it.
			BRect			OutputFrameAt(BPoint where);

	// Windows. AddWindow registers a hidden window and makes its surface;
	// it returns the window's id (> 0). RemoveWindow forgets it (called
	// from ~BWindow or Quit); its grab and focus go too.
			int32			AddWindow(BWindow* window, const char* title,
								BRect frame, window_look look,
								window_feel feel, uint32 flags);
			void			RemoveWindow(int32 id);
			void			ShowWindow(int32 id, bool show);
	// The window's thread runs: Settle waits for it from now on.
			void			SetWindowRunning(int32 id);
	// A new size makes a new, cleared surface; the window repaints.
			void			SetWindowFrame(int32 id, BRect frame);
			void			SetWindowTitle(int32 id, const char* title);
			void			SetWindowLookFeel(int32 id, window_look look,
								window_feel feel, uint32 flags);
			void			RaiseWindow(int32 id);
			void			ActivateWindow(int32 id, bool active);
			int32			ActiveWindow();
			bool			IsFront(int32 id);
	// The BWindow of an id, or NULL (unguarded; see DisplayControl.h).
			BWindow*		WindowFor(int32 id);
	// The topmost shown window containing the point; -1 when none.
			int32			WindowAt(BPoint where);

	// The window's record with its surface locked (record->surface is
	// then not NULL); NULL when the window is gone. Every record returned
	// is handed back to UnlockSurface with the rectangle painted (window
	// coordinates; invalid when nothing), also when the window was removed
	// meanwhile (removal waits for the surface lock).
			std::shared_ptr<DisplayWindow> LockSurface(int32 id);
			void			UnlockSurface(
								const std::shared_ptr<DisplayWindow>& record,
								BRect painted);

	// The window's thread tells the display that it blocks in a modal wait
	// (true) or goes on (false), and drains the sync requests it should
	// answer meanwhile.
			void			SetBlockedInModal(int32 id, bool blocked);
			void			TakePendingSyncs(int32 id,
								std::vector<int32>* syncs);
			void			CountWork(int32 id);
			void			SyncDone(int32 syncID);

	// Input. buttons: the buttons pressed or released (B_PRIMARY_...).
	// clicks > 0 forces the click count (the `display click --clicks`
	// tool); 0 counts as described above.
	// A backend that knows which of its windows the pointer is in passes
	// it as under (-1: found from the frames and stacking); serverTime
	// (microseconds of the server's clock, -1: none) is what multiple
	// clicks are counted on.
			void			InjectMouseMove(BPoint where, int32 under = -1);
			void			InjectMouseDown(BPoint where, uint32 buttons,
								int32 clicks = 0, bigtime_t serverTime = -1,
								int32 under = -1);
			void			InjectMouseUp(BPoint where, uint32 buttons,
								int32 under = -1);
	// A wheel turned by (dx, dy) steps: B_MOUSE_WHEEL_CHANGED to the
	// window that gets pointer events there.
			void			InjectWheel(BPoint where, float dx, float dy,
								int32 under = -1);
	// UTF-8 bytes of one key (B_ENTER ...), the key code (0: none) and
	// the modifiers held. Keys go to the window holding the grab, else to
	// focus (a backend's window that the screen gave the key to), else to
	// the active window.
			void			InjectKey(const char* bytes, int32 key,
								uint32 modifiers, int32 focus = -1);
			void			GetMouse(BPoint* where, uint32* buttons);
			uint32			Modifiers();

	// The event grab (InterfacePrivate.h). Grabs stack; the newest holder
	// gets the events.
			status_t		GrabEvents(BWindow* window);
			void			ReleaseEvents(BWindow* window);
			BWindow*		Grabber();

	// Waits until every window has handled what was queued for it and
	// redrawn, over as many rounds as it takes for no window to get new
	// work, or until the timeout. B_OK or B_TIMED_OUT.
			status_t		Settle(bigtime_t timeout);

			void			ListWindows(std::vector<DisplayWindowInfo>* list);
	// Copies a window's picture, or the whole screen, into a new image
	// surface the caller destroys; NULL when there is no such window.
	// The headless display composes the screen (desktop colour, then every
	// shown window bottom to top); a real display reads its pixels back.
	virtual	cairo_surface_t* CopyWindowPicture(int32 id);
	virtual	cairo_surface_t* CopyScreenPicture();
	// The surface's own picture, whatever the display shows.
			cairo_surface_t* CopySurfacePicture(int32 id);

	// Input as a user makes it, for the `display` tool: the headless
	// display injects it; a real display has the server make it (XTEST),
	// so it arrives as the server's own events. Each returns once the
	// events have been routed. clicks > 0 forces the press's count.
	virtual	status_t		SendMouseMove(BPoint where);
	virtual	status_t		SendMouseButton(BPoint where, uint32 buttons,
								bool down, int32 clicks);
	virtual	status_t		SendKey(const char* bytes, uint32 modifiers);

protected:
							Display();

	// A copy of the window's state; false when the id was never listed.
			bool			GetWindowState(int32 id, DisplayWindowState* state);
	// Posts to the window's looper, outside every lock.
			void			PostToWindow(int32 id, BMessage* message);
	// The screen gave or took the focus: the window's active state
	// follows without asking the screen again.
			void			SetActiveFromServer(int32 id, bool active);
	// The window holding the event grab, or -1.
			int32			GrabberID();
	// Makes the next press count as clicks (SendMouseButton).
			void			ForceNextClicks(int32 clicks);
	// A new white image surface of the size (a one-pixel one when that
	// is too large for memory).
	static	cairo_surface_t* NewPicture(int32 width, int32 height);

	// The display-specific part.
	virtual	cairo_surface_t* CreateSurface(int32 width, int32 height) = 0;
	// A window's picture changed in rect (window coordinates); a real
	// display copies it to the screen.
	virtual	void			SurfaceChanged(DisplayWindow* window,
								BRect rect) = 0;
	// A window was shown, hidden, moved, resized, restacked, retitled or
	// removed (GetWindowState tells which).
	virtual	void			WindowChanged(DisplayWindow* window) = 0;
	// The application asked for the window to be active (it was not);
	// a real display gives it the keyboard focus.
	virtual	void			ActivationRequested(int32 id);
	// The event grab moved to the window holder (-1: nobody holds it).
	virtual	void			GrabChanged(int32 holder);
	// Settle's last step: what was sent has reached the screen.
	virtual	void			SyncScreen();

private:
			std::shared_ptr<DisplayWindow> _Find(int32 id);
			std::shared_ptr<DisplayWindow> _TopmostAt(BPoint where);
			std::shared_ptr<DisplayWindow> _Grabber();
			void			_PostMouse(uint32 what, BPoint where,
								uint32 buttons, int32 clicks, int32 under,
								float dx = 0, float dy = 0);
			void			_GrabMaybeChanged();
			bool			_Activate(int32 id, bool active, bool ask);
			void			_Post(const std::shared_ptr<DisplayWindow>& w,
								BMessage* message);

			std::mutex		fLock;
			// Guarded by fLock.
			std::vector<std::shared_ptr<DisplayWindow>> fWindows;
			int32			fNextID;
			int64			fNextStamp;
			int32			fActive;
			std::vector<int32> fGrabs;
			int32			fCapture;		// window holding the implicit grab
			BPoint			fMouse;
			uint32			fButtons;
			uint32			fModifiers;
			int32			fLastWindowUnderMouse;
			bigtime_t		fLastPressTime;
			bool			fLastPressOnServerClock;
			int32			fForcedClicks;
			int32			fReportedGrab;
			BPoint			fLastPressWhere;
			uint32			fLastPressButtons;
			int32			fClicks;

			std::condition_variable fSyncDone;
			std::vector<int32> fSyncsWaiting;	// guarded by fLock
			int32			fNextSync;
};

} // namespace BPrivate

#endif // _DISPLAY_H
