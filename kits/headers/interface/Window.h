// Window.h: BWindow, a looper with its own thread that shows a tree of views
// on the display.
//
// Threads: a window's thread starts with the first Show() and handles the
// window's messages one at a time with the window locked, as any looper
// does. Display events (pointer, keys) arrive as messages and are turned
// into view hooks by DispatchMessage(); redrawing happens on the same
// thread, after the message that asked for it, once the queue is empty or
// at UpdateIfNeeded(). Other threads lock the window (Lock()/Unlock())
// before touching it or its views.
//
// Geometry: Frame() is the content area in screen coordinates (decoration,
// if any, lies outside it); Bounds() is the content area in the window's own
// coordinates, (0, 0) at its left-top corner. Both edges belong to a frame,
// so BRect(0, 0, 299, 99) is 300 by 100 pixels.
//
// Life: a window is created hidden. Quit() (with the window locked, from any
// thread, or on its own thread) hides it, detaches and deletes its views,
// ends the thread and deletes the window; QuitRequested() is asked first
// only for B_QUIT_REQUESTED messages. A window that is never shown is
// deleted at once by Quit().
//
// Every window is drawn by the display behind kits/interface/shared/Display.h: the
// headless display keeps each window's picture in memory, and events are
// injected (kits/interface/shared/DisplayControl.h, the `display` tool).
#ifndef _WINDOW_H
#define _WINDOW_H

#include <InterfaceDefs.h>
#include <Looper.h>
#include <Rect.h>

class BButton;
class BMessage;
class BView;

namespace BPrivate {
class ViewData;
class WindowData;
}

enum window_type {
	B_UNTYPED_WINDOW = 0,
	B_TITLED_WINDOW = 1,		// a title tab and a border
	B_MODAL_WINDOW = 3,			// a border; blocks the other windows of the
								// application from the user
	B_DOCUMENT_WINDOW = 11,		// titled with a resize corner
	B_BORDERED_WINDOW = 20,		// a plain border
	B_FLOATING_WINDOW = 21,		// a small tab; floats above the
								// application's other windows
};

enum window_look {
	B_BORDERED_WINDOW_LOOK = 20,
	B_NO_BORDER_WINDOW_LOOK = 19,	// nothing but the content (menus)
	B_TITLED_WINDOW_LOOK = 1,
	B_DOCUMENT_WINDOW_LOOK = 11,
	B_MODAL_WINDOW_LOOK = 3,
	B_FLOATING_WINDOW_LOOK = 7,
};

enum window_feel {
	B_NORMAL_WINDOW_FEEL = 0,
	B_MODAL_SUBSET_WINDOW_FEEL = 2,
	B_MODAL_APP_WINDOW_FEEL = 1,
	B_MODAL_ALL_WINDOW_FEEL = 3,
	B_FLOATING_SUBSET_WINDOW_FEEL = 5,
	B_FLOATING_APP_WINDOW_FEEL = 4,
	B_FLOATING_ALL_WINDOW_FEEL = 6,	// above every other window (menus)
};

enum window_alignment {
	B_BYTE_ALIGNMENT = 0,
	B_PIXEL_ALIGNMENT = 1,
};

// Window flags.
enum {
	B_NOT_MOVABLE = 0x00000001,
	B_NOT_CLOSABLE = 0x00000020,
	B_NOT_ZOOMABLE = 0x00000040,
	B_NOT_MINIMIZABLE = 0x00004000,
	B_NOT_RESIZABLE = 0x00000002,
	B_NOT_H_RESIZABLE = 0x00000004,
	B_NOT_V_RESIZABLE = 0x00000008,
	B_AVOID_FRONT = 0x00000080,
	B_AVOID_FOCUS = 0x00002000,		// never becomes the active window
	B_WILL_ACCEPT_FIRST_CLICK = 0x00000010,
	B_OUTLINE_RESIZE = 0x00001000,
	B_NO_WORKSPACE_ACTIVATION = 0x00000100,
	B_NOT_ANCHORED_ON_ACTIVATE = 0x00020000,
	B_ASYNCHRONOUS_CONTROLS = 0x00080000,
	B_QUIT_ON_WINDOW_CLOSE = 0x00100000,
	B_SAME_POSITION_IN_ALL_WORKSPACES = 0x00200000,
	B_AUTO_UPDATE_SIZE_LIMITS = 0x00400000,
	B_CLOSE_ON_ESCAPE = 0x00800000,
	B_NO_SERVER_SIDE_WINDOW_MODIFIERS = 0x00000200,
};

class BWindow : public BLooper {
public:
	// frame: the content area in screen coordinates. The window starts
	// hidden, with no views. The type sets the look and feel:
	// B_MODAL_WINDOW is B_MODAL_WINDOW_LOOK with B_MODAL_APP_WINDOW_FEEL,
	// B_FLOATING_WINDOW floats, the others are normal windows.
							BWindow(BRect frame, const char* title,
								window_type type, uint32 flags,
								uint32 workspace = B_CURRENT_WORKSPACE);
							BWindow(BRect frame, const char* title,
								window_look look, window_feel feel,
								uint32 flags,
								uint32 workspace = B_CURRENT_WORKSPACE);
	// Called by Quit(); do not delete a window that was shown.
	virtual					~BWindow();

	// Hides the window, deletes its views and ends it (see above). Must be
	// called with the window locked (or on its thread).
	virtual	void			Quit();
	virtual	bool			QuitRequested();

	// Show() on a window that never ran starts its thread. Show and Hide
	// nest: a window hidden twice needs two Show() calls.
	virtual	void			Show();
	virtual	void			Hide();
			bool			IsHidden() const;
	virtual	void			Minimize(bool minimize);
			bool			IsMinimized() const;
	// Brings the window to the front of its feel and gives it the focus
	// (unless B_AVOID_FOCUS); Activate(false) gives the focus up.
			void			Activate(bool active = true);
			bool			IsActive() const;
			bool			IsFront() const;

			void			MoveBy(float dx, float dy);
			void			MoveTo(BPoint point);
			void			MoveTo(float x, float y);
	// Sizes are Width()/Height() values; at least 0.
			void			ResizeBy(float dx, float dy);
			void			ResizeTo(float width, float height);
	// Centres the window on the main screen (or in rect).
			void			CenterOnScreen();
			void			CenterIn(const BRect& rect);

			BRect			Frame() const;
			BRect			Bounds() const;
			const char*		Title() const;
			void			SetTitle(const char* title);
			window_type		Type() const;
			status_t		SetType(window_type type);
			window_look		Look() const;
			status_t		SetLook(window_look look);
			window_feel		Feel() const;
			status_t		SetFeel(window_feel feel);
			uint32			Flags() const;
			status_t		SetFlags(uint32 flags);
			uint32			Workspaces() const;
			void			SetWorkspaces(uint32 workspaces);
			void			SetSizeLimits(float minWidth, float maxWidth,
								float minHeight, float maxHeight);
			void			GetSizeLimits(float* minWidth, float* maxWidth,
								float* minHeight, float* maxHeight);

	// The view tree. The window owns its top-level views; RemoveChild
	// hands one back. See BView::AddChild.
			void			AddChild(BView* child, BView* before = NULL);
			bool			RemoveChild(BView* child);
			int32			CountChildren() const;
			BView*			ChildAt(int32 index) const;
	// The view of the name anywhere in the tree, or NULL.
			BView*			FindView(const char* viewName) const;
	// The deepest visible view under the point (window coordinates).
			BView*			FindView(BPoint point) const;
	// The view that gets key events, or NULL.
			BView*			CurrentFocus() const;
			BView*			LastMouseMovedView() const;

	// The button that Enter invokes when the focus view does not use the
	// key. Not owned.
			void			SetDefaultButton(BButton* button);
			BButton*		DefaultButton() const;

			void			ConvertToScreen(BPoint* point) const;
			BPoint			ConvertToScreen(BPoint point) const;
			void			ConvertFromScreen(BPoint* point) const;
			BPoint			ConvertFromScreen(BPoint point) const;
			void			ConvertToScreen(BRect* rect) const;
			BRect			ConvertToScreen(BRect rect) const;
			void			ConvertFromScreen(BRect* rect) const;
			BRect			ConvertFromScreen(BRect rect) const;

	// Redraws what is invalid now, on the calling thread, which must be the
	// window's own (a thread that blocks in a hook, such as a modal alert's
	// caller, calls this to keep its window painted). Elsewhere it does
	// nothing.
			void			UpdateIfNeeded();
			bool			NeedsUpdate() const;
			void			DisableUpdates();
			void			EnableUpdates();
			void			BeginViewTransaction();
			void			EndViewTransaction();
			void			Flush() const;
			void			Sync() const;

			void			SetPulseRate(bigtime_t rate);
			bigtime_t		PulseRate() const;

	// Keyboard shortcuts: Command+key sends the message (owned by the
	// window from then on) to target, or to the window when NULL.
			void			AddShortcut(uint32 key, uint32 modifiers,
								BMessage* message);
			void			AddShortcut(uint32 key, uint32 modifiers,
								BMessage* message, BHandler* target);
			void			RemoveShortcut(uint32 key, uint32 modifiers);
			bool			HasShortcut(uint32 key, uint32 modifiers);

	// Hands display messages (B_MOUSE_DOWN, B_MOUSE_UP, B_MOUSE_MOVED,
	// B_KEY_DOWN, B_KEY_UP, B_WINDOW_ACTIVATED, ...) to the right view's
	// hooks: a mouse message goes to the view under the pointer, or to the
	// view that holds B_POINTER_EVENTS; a key message to the focus view.
	// Everything else goes to BLooper::DispatchMessage.
	virtual	void			DispatchMessage(BMessage* message,
								BHandler* handler);
	virtual	void			MessageReceived(BMessage* message);
	virtual	void			FrameMoved(BPoint newPosition);
	virtual	void			FrameResized(float newWidth, float newHeight);
	virtual	void			WindowActivated(bool active);
	virtual	void			WorkspacesChanged(uint32 oldWorkspaces,
								uint32 newWorkspaces);
	virtual	void			Zoom();
	virtual	void			MenusBeginning();
	virtual	void			MenusEnded();

	virtual	BHandler*		ResolveSpecifier(BMessage* message, int32 index,
								BMessage* specifier, int32 what,
								const char* property);
	virtual	status_t		GetSupportedSuites(BMessage* data);

	// Show() starts the thread; calling Run() directly does the same.
	virtual	thread_id		Run();

private:
	friend class BView;
	friend class BPrivate::ViewData;
	friend class BPrivate::WindowData;

							BWindow(const BWindow&);
			BWindow&		operator=(const BWindow&);

			// The steps of DispatchMessage, on the window's thread.
			void			_DispatchMouse(BMessage* message);
			void			_MouseMovedTracked(BMessage* message,
								BView* target, BPoint where, BPoint local);
			void			_MouseMovedOver(BMessage* message,
								BView* target, BPoint where, BPoint local);
			void			_DispatchKey(BMessage* message);
			bool			_PostShortcut(char byte, uint32 modifiers);
			void			_SetActive(bool active);
			void			_Pulse();

			// The view tree, the display surface and the update state;
			// owned. Implementation in kits/interface/window/Window.cpp.
			BPrivate::WindowData* fData;
};

#endif // _WINDOW_H
