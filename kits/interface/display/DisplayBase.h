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
	virtual	void			InjectMouseMove(BPoint where);
	virtual	void			InjectMouseDown(BPoint where, uint32 buttons,
								int32 clicks = 0);
	virtual	void			InjectMouseUp(BPoint where, uint32 buttons);
	virtual	void			InjectKey(const char* bytes, int32 key,
								uint32 modifiers);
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

protected:
							DisplayBase();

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

#endif // _DISPLAY_BASE_H
