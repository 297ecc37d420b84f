// Display.h: the one internal interface between the interface kit and the
// thing that shows windows (kit-private).
//
// A Display keeps the list of windows with their frames, visibility and
// stacking order, gives each window a cairo image surface to draw into, and
// routes input events to windows as messages. The part that depends on the
// kind of display (where surfaces come from, how they reach a screen, where
// input comes from) is the handful of virtual calls at the end: the
// headless display (HeadlessDisplay.cpp) keeps the pictures in memory and
// gets its input injected (DisplayControl.h); an X11 display would show the
// same surfaces in real windows and feed real input to the same Inject
// calls.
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
// The displays live in the drawing library (DrawingBackend.h); libbe reaches
// them only through Default() and virtual calls, so every public call here
// is virtual.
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
	// (loaded then): the headless one. Never deleted.
	static	Display*		Default();

	virtual					~Display();

	// The screen, in screen coordinates.
	virtual	BRect			ScreenFrame() const = 0;

	// Windows. AddWindow registers a hidden window and makes its surface;
	// it returns the window's id (> 0). RemoveWindow forgets it (called
	// from ~BWindow or Quit); its grab and focus go too.
	virtual	int32			AddWindow(BWindow* window, const char* title,
								BRect frame, window_look look,
								window_feel feel, uint32 flags);
	virtual	void			RemoveWindow(int32 id);
	virtual	void			ShowWindow(int32 id, bool show);
	// The window's thread runs: Settle waits for it from now on.
	virtual	void			SetWindowRunning(int32 id);
	// A new size makes a new, cleared surface; the window repaints.
	virtual	void			SetWindowFrame(int32 id, BRect frame);
	virtual	void			SetWindowTitle(int32 id, const char* title);
	virtual	void			SetWindowLookFeel(int32 id, window_look look,
								window_feel feel, uint32 flags);
	virtual	void			RaiseWindow(int32 id);
	virtual	void			ActivateWindow(int32 id, bool active);
	virtual	int32			ActiveWindow();
	virtual	bool			IsFront(int32 id);
	// The BWindow of an id, or NULL (unguarded; see DisplayControl.h).
	virtual	BWindow*		WindowFor(int32 id);
	// The topmost shown window containing the point; -1 when none.
	virtual	int32			WindowAt(BPoint where);

	// The window's record with its surface locked (record->surface is
	// then not NULL); NULL when the window is gone. Every record returned
	// is handed back to UnlockSurface with the rectangle painted (window
	// coordinates; invalid when nothing), also when the window was removed
	// meanwhile (removal waits for the surface lock).
	virtual	std::shared_ptr<DisplayWindow> LockSurface(int32 id);
	virtual	void			UnlockSurface(
								const std::shared_ptr<DisplayWindow>& record,
								BRect painted);

	// The window's thread tells the display that it blocks in a modal wait
	// (true) or goes on (false), and drains the sync requests it should
	// answer meanwhile.
	virtual	void			SetBlockedInModal(int32 id, bool blocked);
	virtual	void			TakePendingSyncs(int32 id,
								std::vector<int32>* syncs);
	virtual	void			CountWork(int32 id);
	virtual	void			SyncDone(int32 syncID);

	// Input. buttons: the buttons pressed or released (B_PRIMARY_...).
	// clicks > 0 forces the click count (the `display click --clicks`
	// tool); 0 counts as described above.
	virtual	void			InjectMouseMove(BPoint where);
	virtual	void			InjectMouseDown(BPoint where, uint32 buttons,
								int32 clicks = 0);
	virtual	void			InjectMouseUp(BPoint where, uint32 buttons);
	// UTF-8 bytes of one key (B_ENTER ...), the key code (0: none) and
	// the modifiers held.
	virtual	void			InjectKey(const char* bytes, int32 key,
								uint32 modifiers);
	virtual	void			GetMouse(BPoint* where, uint32* buttons);
	virtual	uint32			Modifiers();

	// The event grab (InterfacePrivate.h). Grabs stack; the newest holder
	// gets the events.
	virtual	status_t		GrabEvents(BWindow* window);
	virtual	void			ReleaseEvents(BWindow* window);
	virtual	BWindow*		Grabber();

	// Waits until every window has handled what was queued for it and
	// redrawn, over as many rounds as it takes for no window to get new
	// work, or until the timeout. B_OK or B_TIMED_OUT.
	virtual	status_t		Settle(bigtime_t timeout);

	virtual	void			ListWindows(std::vector<DisplayWindowInfo>* list);
	// Copies a window's picture, or the whole screen composed (desktop
	// colour, then every shown window bottom to top), into a new image
	// surface the caller destroys; NULL when there is no such window.
	virtual	cairo_surface_t* CopyWindowPicture(int32 id);
	virtual	cairo_surface_t* CopyScreenPicture();

	// The colour of one pixel of a window's picture (window coordinates);
	// B_BAD_VALUE outside the picture or for an unknown window.
	virtual	status_t		GetPixel(int32 id, BPoint where,
								rgb_color* color);
	// The PNG file of a window's picture (the composed screen for id < 0),
	// written to path or returned as bytes.
	virtual	status_t		WritePicture(int32 id, const char* path);
	virtual	status_t		PictureData(int32 id, std::string* png);

protected:
							Display();

	// The display-specific part.
	virtual	cairo_surface_t* CreateSurface(int32 width, int32 height) = 0;
	// A window's picture changed in rect (window coordinates); a real
	// display copies it to the screen.
	virtual	void			SurfaceChanged(DisplayWindow* window,
								BRect rect) = 0;
	// A window was shown, hidden, moved, resized or restacked.
	virtual	void			WindowChanged(DisplayWindow* window) = 0;

private:
			std::shared_ptr<DisplayWindow> _Find(int32 id);
			std::shared_ptr<DisplayWindow> _TopmostAt(BPoint where);
			std::shared_ptr<DisplayWindow> _Grabber();
			void			_PostMouse(uint32 what, BPoint where,
								uint32 buttons, int32 clicks);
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
			BPoint			fLastPressWhere;
			uint32			fLastPressButtons;
			int32			fClicks;

			std::condition_variable fSyncDone;
			std::vector<int32> fSyncsWaiting;	// guarded by fLock
			int32			fNextSync;
};

} // namespace BPrivate

#endif // _DISPLAY_H
