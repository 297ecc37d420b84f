// ViewPrivate.h: the inside of BView and BWindow (kit-private; shared by
// View.cpp and Window.cpp).
#ifndef _VIEW_PRIVATE_H
#define _VIEW_PRIVATE_H

#include <Bitmap.h>
#include <View.h>
#include <Window.h>

#include <memory>
#include <string>
#include <vector>

class BButton;
class BMessageRunner;

namespace BPrivate {

class Canvas;

struct ViewDrawState {
			rgb_color		high;
			rgb_color		low;
			drawing_mode	mode;
			source_alpha	sourceAlpha;
			alpha_function	alphaFunction;
			float			penSize;
			BPoint			pen;
			BPoint			origin;
			BFont			font;
};

class ViewData {
public:
							ViewData(BView* view, BRect frame,
								uint32 resizingMode, uint32 flags);

	static	ViewData*		Of(const BView* view) { return view->fData; }

	// The offset from this view's coordinates to its window's.
			BPoint			OffsetToWindow() const;
	// The part of the window this view shows, in window coordinates,
	// clipped by every ancestor; invalid when nothing shows.
			BRect			VisibleInWindow() const;

	// Attaching and detaching the subtree rooted at this view. Detach runs
	// CallDetached, CallAllDetached and Unlink in that order.
			void			Attach(BWindow* window);
			void			CallAllAttached();
			void			Detach();
			void			CallDetached();
			void			CallAllDetached();
			void			Unlink();

			BView*			view;
			BRect			frame;			// in the parent's coordinates
			BPoint			scroll;			// left-top of the bounds
			uint32			resizingMode;
			uint32			flags;
			BView*			parent;			// not owned
			std::vector<BView*> children;	// owned
			BWindow*		window;			// not owned
			int32			hideCount;
			rgb_color		viewColor;
			ViewDrawState	state;
			std::vector<ViewDrawState> stateStack;
			uint32			eventMask;
			uint32			eventOptions;
			bool			mouseInside;
			// The canvas of the running update pass, NULL outside it;
			// owned by the window's update. Drawing calls outside Draw()
			// make a canvas of their own (DrawContext in View.cpp).
			Canvas*			context;
};

class WindowData {
public:
							WindowData(BWindow* window, BRect frame,
								const char* title, window_look look,
								window_feel feel, uint32 flags,
								uint32 workspaces);
							~WindowData();

	static	WindowData*		Of(const BWindow* window)
								{ return window->fData; }

	// Adds rect (window coordinates) to what needs painting and makes
	// sure an update follows.
			void			Invalidate(BRect rect);
	// Paints what is invalid; on the window's thread (or with the lock).
			void			Update();

	// Starts the B_PULSE runner once the window runs and a view of its
	// tree wants pulses (B_PULSE_NEEDED); stops it otherwise.
			void			UpdatePulse();
	// Called from ViewData::Detach: forgets every pointer to view.
			void			ViewDetached(BView* view);

			BView*			ViewAt(BPoint where) const;
			BView*			PointerMaskView() const;

			BWindow*		window;
			BRect			frame;
			std::string		title;
			window_type		type;
			window_look		look;
			window_feel		feel;
			uint32			flags;
			uint32			workspaces;
			int32			displayID;
			int32			hideCount;
			bool			active;
			bool			running;
			bool			quitting;
			std::vector<BView*> children;	// owned
			BView*			focus;
			BView*			lastMouseView;
			BView*			mouseCapture;	// SetMouseEventMask holder
			BButton*		defaultButton;
			uint32			buttons;		// as of the last mouse message
			BPoint			lastMouse;		// window coordinates
			BRect			invalid;		// window coordinates
			bool			updatePosted;
			int32			updatesDisabled;
			// Grows whenever the view tree changes, so that a pass that
			// calls hooks notices a view removed under it.
			uint64			treeGeneration;
			bigtime_t		pulseRate;
			BMessageRunner*	pulseRunner;	// owned
			float			minWidth, maxWidth, minHeight, maxHeight;

			struct Shortcut {
				uint32		key;
				uint32		modifiers;
				BMessage*	message;	// owned
				BHandler*	target;		// not owned
			};
			std::vector<Shortcut> shortcuts;
};

// Rebuilds a view from an archive by its "class" field: BView itself, or a
// class whose static Instantiate the process can find; NULL otherwise.
BView* instantiate_view(BMessage* archive);

// Draws view and its subtree, exactly as its window paints them, into
// picture (an image surface at least as large as the window, the caller's),
// at the view's place in window coordinates, whether the window shows or
// not. A host that shows a view's picture elsewhere (the Deskbar's tray on
// a desktop panel) crops it from there. On the window's thread, or with
// the window locked; false when the view is in no window or a hook changed
// the view tree while it drew.
typedef struct _cairo_surface cairo_surface_t;
bool render_view(BView* view, cairo_surface_t* picture);

} // namespace BPrivate

#endif // _VIEW_PRIVATE_H
