// DisplayBase.h: the part of every display that does not depend on what it
// shows windows on (the drawing library's; Display.h is the interface):
// the window list, stacking, surfaces and their locks, input routing,
// click counting, the event grab, settling and pictures. A display derives
// from it and supplies its screen, its surfaces and what to do when a
// picture or a window changed.
#ifndef _DISPLAY_BASE_H
#define _DISPLAY_BASE_H

#include "Display.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace BPrivate {

class DisplayBase : public Display {
public:
	virtual					~DisplayBase();
	// Display (every call as Display.h describes it).
	virtual	void			GetOutputs(std::vector<BRect>* frames);
	virtual	BRect			OutputFrameAt(BPoint where);
	virtual	int32			AddWindow(BWindow* window, const char* title,
								BRect frame, window_look look,
								window_feel feel, uint32 flags);
	virtual	void			RemoveWindow(int32 id);
	virtual	void			ShowWindow(int32 id, bool show);
	virtual	void			SetWindowRunning(int32 id);
	virtual	void			SetWindowFrame(int32 id, BRect frame);
	virtual	void			SetWindowTitle(int32 id, const char* title);
	virtual	void			SetWindowLookFeel(int32 id, window_look look,
								window_feel feel, uint32 flags);
	virtual	void			RaiseWindow(int32 id);
	virtual	void			ActivateWindow(int32 id, bool active);
	virtual	int32			ActiveWindow();
	virtual	bool			IsFront(int32 id);
	virtual	BWindow*		WindowFor(int32 id);
	virtual	int32			WindowAt(BPoint where);
	virtual	std::shared_ptr<DisplayWindow> LockSurface(int32 id);
	virtual	void			UnlockSurface(
								const std::shared_ptr<DisplayWindow>& record,
								BRect painted);
	virtual	void			SetBlockedInModal(int32 id, bool blocked);
	virtual	void			TakePendingSyncs(int32 id,
								std::vector<int32>* syncs);
	virtual	void			CountWork(int32 id);
	virtual	void			SyncDone(int32 syncID);
	virtual	void			InjectMouseMove(BPoint where, int32 under = -1);
	virtual	void			InjectMouseDown(BPoint where, uint32 buttons,
								int32 clicks = 0, bigtime_t serverTime = -1,
								int32 under = -1);
	virtual	void			InjectMouseUp(BPoint where, uint32 buttons,
								int32 under = -1);
	virtual	void			InjectWheel(BPoint where, float dx, float dy,
								int32 under = -1);
	virtual	void			InjectKey(const char* bytes, int32 key,
								uint32 modifiers, int32 focus = -1);
	virtual	void			GetMouse(BPoint* where, uint32* buttons);
	virtual	uint32			Modifiers();
	virtual	status_t		GrabEvents(BWindow* window);
	virtual	void			ReleaseEvents(BWindow* window);
	virtual	BWindow*		Grabber();
	virtual	status_t		Settle(bigtime_t timeout);
	virtual	void			ListWindows(std::vector<DisplayWindowInfo>* list);
	virtual	cairo_surface_t* CopyWindowPicture(int32 id);
	virtual	cairo_surface_t* CopyScreenPicture();
	virtual	status_t		GetPixel(int32 id, BPoint where,
								rgb_color* color);
	virtual	status_t		WritePicture(int32 id, const char* path);
	virtual	status_t		PictureData(int32 id, std::string* png);
	virtual	status_t		SendMouseMove(BPoint where);
	virtual	status_t		SendMouseButton(BPoint where, uint32 buttons,
								bool down, int32 clicks);
	virtual	status_t		SendKey(const char* bytes, uint32 modifiers);

	// The surface's own picture, whatever the display shows.
			cairo_surface_t* CopySurfacePicture(int32 id);

protected:
							DisplayBase();

	// A copy of the window's state; false when the id is not listed.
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
	// The application asked for the window to be active; a real display
	// gives it the keyboard focus.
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

#endif // _DISPLAY_BASE_H
