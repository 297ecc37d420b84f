// X11Display.h: the display on an X server (private to display/x11/).
//
// Each kit window is one X window of the same frame. The window's thread
// paints into the window's image surface as on every display; the painted
// rectangle is then copied to the X window through a cairo-xcb surface on
// that thread (SurfaceChanged), and Expose events are answered from the
// image surface on the event thread, so a window whose thread is busy
// still shows its last picture.
//
// One thread reads the server's events and feeds them to the display's
// routing (InjectMouse*, InjectKey): input from the server takes the same
// path as injected input. Keys are read with xkbcommon, the screen's
// layout comes from RandR, and the `display` tool's input is made by the
// server itself through XTEST.
//
// Locks: fXLock guards the X side of the windows (fWindows, fByXID); it is
// taken after a window's surface lock and before the cairo lock, never
// while calling into the display's routing or posting to a window.
#ifndef _X11_DISPLAY_H
#define _X11_DISPLAY_H

#include "DisplayBase.h"

#include <xcb/xcb.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace BPrivate {

class X11Display : public DisplayBase {
public:
	static	X11Display*		Open(const char* name, BString* error);

	virtual	const char*		Name() const;
	virtual	BRect			ScreenFrame();
	virtual	void			GetOutputs(std::vector<BRect>* frames);

	virtual	std::shared_ptr<DisplayWindow> LockSurface(int32 id);
	virtual	cairo_surface_t* CopyWindowPicture(int32 id);
	virtual	cairo_surface_t* CopyScreenPicture();

	virtual	status_t		SendMouseMove(BPoint where);
	virtual	status_t		SendMouseButton(BPoint where, uint32 buttons,
								bool down, int32 clicks);
	virtual	status_t		SendKey(const char* bytes, uint32 modifiers);

protected:
	virtual	cairo_surface_t* CreateSurface(int32 width, int32 height);
	virtual	void			SurfaceChanged(DisplayWindow* window, BRect rect);
	virtual	void			WindowChanged(DisplayWindow* window);
	virtual	void			ActivationRequested(int32 id);
	virtual	void			GrabChanged(int32 holder);
	virtual	void			SyncScreen();

private:
	// An X window of a kit window; guarded by fXLock.
	struct XWindow {
		int32				id = -1;
		xcb_window_t		xid = XCB_NONE;
		cairo_surface_t*	target = NULL;	// cairo-xcb surface on xid
		BRect				frame;		// as last asked for or reported
		std::deque<BRect>	pending;	// asked for, not yet reported
		BString				title;
		window_look			look = B_TITLED_WINDOW_LOOK;
		window_feel			feel = B_NORMAL_WINDOW_FEEL;
		uint32				flags = 0;
		int64				raiseStamp = 0;
		bool				mapped = false;		// asked to be shown
		bool				viewable = false;	// the server shows it
		bool				focusOnMap = false;
		// The server copies out of the shared picture until it has
		// answered this marker request, sent after the copy.
		bool				copyPending = false;
		unsigned int		copyMarker = 0;
		xcb_window_t		parent = XCB_NONE;
	};

							X11Display(xcb_connection_t* connection,
								int screenNumber, const char* name);
	virtual					~X11Display();
			bool			_Init(BString* error);

	// X11Display.cpp: windows and pictures.
			cairo_surface_t* _CreateSharedPicture(int32 width, int32 height);
			void			_CreateXWindow(XWindow* window,
								const DisplayWindowState& state);
			void			_SetProperties(XWindow* window,
								const DisplayWindowState& state);
			void			_SetFocus(XWindow* window);
			struct GrabCheck;
			void			_SendGrab(xcb_window_t xid, bool pointer,
								bool keyboard, GrabCheck* check);
			void			_CheckGrabs();
			bool			_HasWindowManager();
			void			_Repaint(int32 id, BRect rect);
			cairo_surface_t* _ReadPixels(xcb_drawable_t drawable, int x,
								int y, int width, int height);
			xcb_atom_t		_Atom(const char* name);
			bool			_Lost();

	// X11Input.cpp: the event thread, keys, XTEST.
			void			_EventLoop();
			void			_HandleEvent(xcb_generic_event_t* event);
			void			_HandleKey(xcb_key_press_event_t* event);
			void			_HandleConfigure(xcb_configure_notify_event_t* e);
			void			_ServerLost();
			bool			_LoadKeymap();
			int32			_IDFor(xcb_window_t xid);
			status_t		_WaitForEvents();
			bool			_KeycodeFor(uint32 keysym, uint8* keycode,
								bool* shifted);
			void			_FakeKey(uint8 keycode, bool down);

			xcb_connection_t* fConnection;
			xcb_screen_t*	fScreen;
			xcb_visualtype_t* fVisual;
			BString			fName;
			xcb_window_t	fHelper;		// unmapped; gets sync markers
			xcb_gcontext_t	fGC;
			bool			fHasShm;		// pictures in shared memory
			// What the windows' pictures are made like when they cannot
			// be shared (the cairo lock).
			cairo_surface_t* fImageSource;
			bool			fHasRandR15;
			bool			fHasRandR;
			bool			fHasXTest;

			std::mutex		fXLock;
			std::map<int32, XWindow> fWindows;
			std::map<xcb_window_t, int32> fByXID;
			std::mutex		fAtomLock;		// taken last, also under fXLock
			std::map<std::string, xcb_atom_t> fAtoms;

			// The keyboard; used by the event thread and, for XTEST, by
			// the senders, under fKeyLock.
			std::mutex		fKeyLock;
			xkb_context*	fKeyContext;
			xkb_keymap*		fKeymap;
			xkb_state*		fKeyState;
			int32			fKeyboardDevice;

			// Expose rectangles gathered until the last of a series;
			// event thread only.
			std::map<int32, BRect> fExposed;

			// Sync markers: SendEvent to fHelper, counted when the event
			// thread reaches them.
			std::mutex		fMarkerLock;
			std::condition_variable fMarkerSeen;
			uint32			fMarkersSent;
			uint32			fMarkersSeen;
			std::mutex		fSendLock;		// one sender at a time

			// The window the X grab is on (an open menu); guarded by
			// fXLock. Each change of the holder counts one up.
			xcb_window_t	fGrabWindow;
			uint32			fGrabChanges;

			// Grabs sent and not yet answered, for the grab thread to
			// read the server's answers and try again what did not hold
			// (fGrabCheckLock, taken after fXLock).
			struct GrabCheck {
				xcb_window_t	xid;
				uint32			change;		// fGrabChanges when sent
				xcb_grab_pointer_cookie_t pointer;
				xcb_grab_keyboard_cookie_t keyboard;
			};
			std::mutex		fGrabCheckLock;
			std::condition_variable fGrabCheckAdded;
			std::deque<GrabCheck> fGrabChecks;
			bool			fGrabThreadStarted;
			bool			fLost;			// guarded by fXLock
			std::thread		fEventThread;
};

} // namespace BPrivate

#endif // _X11_DISPLAY_H
