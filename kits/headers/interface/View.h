// View.h: BView, a rectangle of a window that draws itself and takes input.
//
// Views form a tree under a window. A view's frame is in its parent's
// coordinates (the window's content area for a top-level view); its bounds
// are its own coordinate system, (0, 0) at its left-top corner unless
// scrolled. Geometry may be set before the view is attached; once attached,
// every call on a view must be made with its window locked (the window's
// own thread holds the lock while it runs hooks).
//
// Drawing: the window calls Draw() on its own thread when part of a view
// needs painting (after Invalidate(), a move, a resize, Show()). Drawing
// calls made inside Draw() paint into the window's picture, clipped to the
// view; drawing calls made at other times with the window locked paint at
// once, clipped the same way. Before Draw(), the window fills the area with
// the view colour unless it is B_TRANSPARENT_COLOR. A view without
// B_WILL_DRAW gets the fill but no Draw() call.
//
// Input: mouse and key messages reach views through the window's
// DispatchMessage(); the message being handled is the window's
// CurrentMessage(). Mouse messages carry "when" (int64), "where" (point,
// screen coordinates), "be:view_where" (point, the view's coordinates),
// "buttons" (int32, the buttons held; for B_MOUSE_UP those still held),
// "modifiers" (int32) and, for B_MOUSE_DOWN, "clicks" (int32: 1, or 2, 3 ...
// for presses of the same button within get_click_speed() and 4 pixels of
// the previous press); B_MOUSE_MOVED adds "be:transit" (int32).
// SetMouseEventMask(B_POINTER_EVENTS) in MouseDown() makes the view get
// every move and the release, wherever the pointer goes, until the buttons
// are up.
//
// Ownership: a parent owns its children and deletes them in its
// destructor; RemoveChild() hands the child back to the caller. A view may
// remove or delete itself only from a hook of another view or after
// returning; a view removed during its own hook is detached at once and
// the window stops delivering to it (no further hooks are called on it).
#ifndef _VIEW_H
#define _VIEW_H

#include <Font.h>
#include <GraphicsDefs.h>
#include <Handler.h>
#include <InterfaceDefs.h>
#include <Rect.h>

class BBitmap;
class BMessage;
class BWindow;

namespace BPrivate {
class ViewData;
class WindowData;
}

// View flags; the upper bits of the flags argument.
enum {
	B_FULL_UPDATE_ON_RESIZE = 0x80000000UL,	// redraw all after a resize
	_B_RESERVED1_ = 0x40000000UL,
	B_WILL_DRAW = 0x20000000UL,				// Draw() is called
	B_PULSE_NEEDED = 0x10000000UL,			// Pulse() is called
	B_NAVIGABLE_JUMP = 0x08000000UL,
	B_FRAME_EVENTS = 0x04000000UL,			// FrameMoved/FrameResized
	B_NAVIGABLE = 0x02000000UL,				// Tab moves the focus here
	B_SUBPIXEL_PRECISE = 0x01000000UL,
	B_DRAW_ON_CHILDREN = 0x00800000UL,
	B_INPUT_METHOD_AWARE = 0x00400000UL,
	_B_RESERVED7_ = 0x00200000UL,
	B_SUPPORTS_LAYOUT = 0x00100000UL,
	B_INVALIDATE_AFTER_LAYOUT = 0x00080000UL,
};

#define _RESIZE_MASK_ (0xffff)

// Resizing modes: how a view follows its parent's resizing. Each of the
// four nibbles names which parent edge one of the view's edges follows:
// bits 12-15 the top edge, 8-11 the left, 4-7 the bottom, 0-3 the right.
enum {
	_VIEW_TOP_ = 1,
	_VIEW_LEFT_ = 2,
	_VIEW_BOTTOM_ = 3,
	_VIEW_RIGHT_ = 4,
	_VIEW_CENTER_ = 5,
};

#define _rule_(top, left, bottom, right) \
	(((top) << 12) | ((left) << 8) | ((bottom) << 4) | (right))

#define B_FOLLOW_NONE 0
#define B_FOLLOW_ALL_SIDES \
	_rule_(_VIEW_TOP_, _VIEW_LEFT_, _VIEW_BOTTOM_, _VIEW_RIGHT_)
#define B_FOLLOW_ALL B_FOLLOW_ALL_SIDES
#define B_FOLLOW_LEFT _rule_(0, _VIEW_LEFT_, 0, _VIEW_LEFT_)
#define B_FOLLOW_RIGHT _rule_(0, _VIEW_RIGHT_, 0, _VIEW_RIGHT_)
#define B_FOLLOW_LEFT_RIGHT _rule_(0, _VIEW_LEFT_, 0, _VIEW_RIGHT_)
#define B_FOLLOW_H_CENTER _rule_(0, _VIEW_CENTER_, 0, _VIEW_CENTER_)
#define B_FOLLOW_TOP _rule_(_VIEW_TOP_, 0, _VIEW_TOP_, 0)
#define B_FOLLOW_BOTTOM _rule_(_VIEW_BOTTOM_, 0, _VIEW_BOTTOM_, 0)
#define B_FOLLOW_TOP_BOTTOM _rule_(_VIEW_TOP_, 0, _VIEW_BOTTOM_, 0)
#define B_FOLLOW_V_CENTER _rule_(_VIEW_CENTER_, 0, _VIEW_CENTER_, 0)

class BView : public BHandler {
public:
	// frame in the parent's coordinates; name may be NULL. resizingMode is
	// the low 16 bits (a B_FOLLOW_ value), flags the high bits; both are
	// kept as given.
							BView(BRect frame, const char* name,
								uint32 resizingMode, uint32 flags);
	// Rebuilds a view from Archive(): "_frame", "_name", "_resize_mode",
	// "_flags", "_view_color", "_high_color", "_low_color", "_dmode"
	// (drawing mode), "_fname"/"_fsize" (font family and style, size), and,
	// each rebuilt through instantiate_object(), the children in "_views".
	// Missing fields keep the defaults of the other constructor.
							BView(BMessage* archive);
	// Deletes the children. The view must have been removed from its
	// window (deleting an attached view removes it first).
	virtual					~BView();

	static	BArchivable*	Instantiate(BMessage* archive);
	// Adds the fields above; "_views" (one archive per child, in order)
	// only when deep.
	virtual	status_t		Archive(BMessage* archive,
								bool deep = true) const;

	// Hooks, all called on the window's thread with the window locked.
	virtual	void			AttachedToWindow();
	virtual	void			AllAttached();
	virtual	void			DetachedFromWindow();
	virtual	void			AllDetached();

	virtual	void			MessageReceived(BMessage* message);

	virtual	void			Draw(BRect updateRect);
	virtual	void			DrawAfterChildren(BRect updateRect);
	virtual	void			MouseDown(BPoint where);
	virtual	void			MouseUp(BPoint where);
	virtual	void			MouseMoved(BPoint where, uint32 transit,
								const BMessage* dragMessage);
	virtual	void			KeyDown(const char* bytes, int32 numBytes);
	virtual	void			KeyUp(const char* bytes, int32 numBytes);
	virtual	void			Pulse();
	virtual	void			FrameMoved(BPoint newPosition);
	virtual	void			FrameResized(float newWidth, float newHeight);
	virtual	void			WindowActivated(bool active);
	virtual	void			TargetedByScrollView(class BScrollView* scroller);

	// The tree. AddChild appends child (or inserts it before `before`, a
	// child of this view); the child must not have a parent. Ownership
	// passes to this view.
			void			AddChild(BView* child, BView* before = NULL);
	// Hands the child back to the caller; false when it is not a child.
			bool			RemoveChild(BView* child);
	// Removes this view from its parent or window; false when it has none.
			bool			RemoveSelf();
			int32			CountChildren() const;
			BView*			ChildAt(int32 index) const;
			BView*			NextSibling() const;
			BView*			PreviousSibling() const;
	// This view's descendant (or itself) of the name; NULL when none.
			BView*			FindView(const char* name) const;
			BView*			Parent() const;
			BWindow*		Window() const;

	// Geometry.
			BRect			Bounds() const;
			BRect			Frame() const;
			void			ConvertToScreen(BPoint* point) const;
			BPoint			ConvertToScreen(BPoint point) const;
			void			ConvertFromScreen(BPoint* point) const;
			BPoint			ConvertFromScreen(BPoint point) const;
			void			ConvertToScreen(BRect* rect) const;
			BRect			ConvertToScreen(BRect rect) const;
			void			ConvertFromScreen(BRect* rect) const;
			BRect			ConvertFromScreen(BRect rect) const;
			void			ConvertToParent(BPoint* point) const;
			BPoint			ConvertToParent(BPoint point) const;
			void			ConvertFromParent(BPoint* point) const;
			BPoint			ConvertFromParent(BPoint point) const;
			void			ConvertToParent(BRect* rect) const;
			BRect			ConvertToParent(BRect rect) const;
			void			ConvertFromParent(BRect* rect) const;
			BRect			ConvertFromParent(BRect rect) const;
	// The left-top corner of the bounds (the scrolling offset).
			BPoint			LeftTop() const;

	// Moves the frame's left-top corner, in the parent's coordinates.
			void			MoveBy(float dx, float dy);
			void			MoveTo(BPoint where);
			void			MoveTo(float x, float y);
	// Sizes are Width()/Height() values (right - left). A negative size
	// is kept and makes an empty view that draws nothing and gets no mouse
	// events.
			void			ResizeBy(float dx, float dy);
			void			ResizeTo(float width, float height);
			void			ScrollBy(float dx, float dy);
			void			ScrollTo(BPoint where);
			void			ScrollTo(float x, float y);

	// The size the view would like, as Width()/Height() values. The base
	// answers the current size.
	virtual	void			GetPreferredSize(float* width, float* height);
	// ResizeTo(GetPreferredSize()).
	virtual	void			ResizeToPreferred();

			uint32			ResizingMode() const;
	virtual	void			SetResizingMode(uint32 mode);
			uint32			Flags() const;
	virtual	void			SetFlags(uint32 flags);

			void			Hide();
			void			Show();
	// True when this view or an ancestor (or the window) is hidden.
			bool			IsHidden() const;
			bool			IsHidden(const BView* looking_from) const;

	// Focus: the window's focus view gets key events. MakeFocus(true) takes
	// the focus from the view that had it (calling its MakeFocus(false)
	// hook). A view that is not attached to a window ignores the call.
	virtual	void			MakeFocus(bool focus = true);
			bool			IsFocus() const;

	// Pointer and key events beyond the view's own (InterfaceDefs.h).
	// SetMouseEventMask lasts until the buttons are released; SetEventMask
	// until changed.
			status_t		SetEventMask(uint32 mask, uint32 options = 0);
			uint32			EventMask();
			status_t		SetMouseEventMask(uint32 mask,
								uint32 options = 0);

	// The pointer in the view's coordinates and the buttons held, as of
	// the last event the window handled.
			void			GetMouse(BPoint* location, uint32* buttons,
								bool checkMessageQueue = true);

	// Redrawing. Invalidate marks the rectangle (all of the bounds when
	// none is given) and returns; the window calls Draw() for it soon after
	// on its own thread, once the caller has unlocked the window.
			void			Invalidate(BRect invalRect);
			void			Invalidate();

	// Drawing state. Colours and modes may be set before the view is
	// attached.
	virtual	void			SetViewColor(rgb_color color);
			void			SetViewColor(uint8 r, uint8 g, uint8 b,
								uint8 a = 255);
			rgb_color		ViewColor() const;
	virtual	void			SetHighColor(rgb_color color);
			void			SetHighColor(uint8 r, uint8 g, uint8 b,
								uint8 a = 255);
			rgb_color		HighColor() const;
	virtual	void			SetLowColor(rgb_color color);
			void			SetLowColor(uint8 r, uint8 g, uint8 b,
								uint8 a = 255);
			rgb_color		LowColor() const;
	virtual	void			SetDrawingMode(drawing_mode mode);
			drawing_mode	DrawingMode() const;
			void			SetBlendingMode(source_alpha srcAlpha,
								alpha_function alphaFunc);
			void			GetBlendingMode(source_alpha* srcAlpha,
								alpha_function* alphaFunc) const;
	virtual	void			SetPenSize(float size);
			float			PenSize() const;
			void			SetOrigin(BPoint pt);
			void			SetOrigin(float x, float y);
			BPoint			Origin() const;
			void			PushState();
			void			PopState();

	// Takes over the parts of font that mask names (B_FONT_ALL: all).
	virtual	void			SetFont(const BFont* font,
								uint32 mask = B_FONT_ALL);
			void			GetFont(BFont* font) const;
			void			SetFontSize(float size);
			void			GetFontHeight(font_height* height) const;
			float			StringWidth(const char* string) const;
			float			StringWidth(const char* string,
								int32 length) const;

	// The pen: where DrawString and DrawBitmap without a point start.
			void			MovePenTo(BPoint pt);
			void			MovePenTo(float x, float y);
			void			MovePenBy(float x, float y);
			BPoint			PenLocation() const;

	// Drawing, in the view's coordinates. Lines and outlines are centred on
	// pixel centres; fills cover whole pixels from left/top to right/bottom
	// inclusive, as in BeOS. The pattern picks high and low colours.
			void			StrokeLine(BPoint toPt,
								::pattern p = B_SOLID_HIGH);
			void			StrokeLine(BPoint pt0, BPoint pt1,
								::pattern p = B_SOLID_HIGH);
			void			StrokeRect(BRect r, ::pattern p = B_SOLID_HIGH);
			void			FillRect(BRect r, ::pattern p = B_SOLID_HIGH);
			void			StrokeRoundRect(BRect r, float xRadius,
								float yRadius, ::pattern p = B_SOLID_HIGH);
			void			FillRoundRect(BRect r, float xRadius,
								float yRadius, ::pattern p = B_SOLID_HIGH);
			void			StrokeEllipse(BPoint center, float xRadius,
								float yRadius, ::pattern p = B_SOLID_HIGH);
			void			StrokeEllipse(BRect r,
								::pattern p = B_SOLID_HIGH);
			void			FillEllipse(BPoint center, float xRadius,
								float yRadius, ::pattern p = B_SOLID_HIGH);
			void			FillEllipse(BRect r, ::pattern p = B_SOLID_HIGH);
			void			StrokeArc(BRect r, float startAngle,
								float arcAngle, ::pattern p = B_SOLID_HIGH);
			void			FillArc(BRect r, float startAngle,
								float arcAngle, ::pattern p = B_SOLID_HIGH);
			void			StrokeTriangle(BPoint pt1, BPoint pt2,
								BPoint pt3, ::pattern p = B_SOLID_HIGH);
			void			FillTriangle(BPoint pt1, BPoint pt2, BPoint pt3,
								::pattern p = B_SOLID_HIGH);
			void			StrokePolygon(const BPoint* ptArray,
								int32 numPts, bool closed = true,
								::pattern p = B_SOLID_HIGH);
			void			FillPolygon(const BPoint* ptArray, int32 numPts,
								::pattern p = B_SOLID_HIGH);

	// Draws text with the baseline's left end at the point (or the pen),
	// in the high colour, and moves the pen to the end. The low colour is
	// what the text is drawn over (only B_OP_COPY uses it, for
	// anti-aliasing; the kits blend over the destination in every mode).
			void			DrawString(const char* string,
								BPoint location);
			void			DrawString(const char* string);
			void			DrawString(const char* string, int32 length,
								BPoint location);
			void			DrawString(const char* string, int32 length);

	// Draws the bitmap with its left-top corner at the point (or the pen),
	// or scaled from srcRect to dstRect. In B_OP_COPY every pixel is
	// copied (a transparent B_CMAP8 pixel as B_TRANSPARENT_COLOR's colour,
	// made opaque); in B_OP_OVER transparent pixels
	// (B_TRANSPARENT_MAGIC_CMAP8, B_TRANSPARENT_32_BIT) leave what is there;
	// in B_OP_ALPHA the bitmap's alpha blends it. NULL or an invalid bitmap
	// draws nothing.
			void			DrawBitmap(const BBitmap* aBitmap,
								BPoint where);
			void			DrawBitmap(const BBitmap* aBitmap);
			void			DrawBitmap(const BBitmap* aBitmap,
								BRect dstRect);
			void			DrawBitmap(const BBitmap* aBitmap,
								BRect srcRect, BRect dstRect);
			void			DrawBitmapAsync(const BBitmap* aBitmap,
								BPoint where);
			void			DrawBitmapAsync(const BBitmap* aBitmap);

	// Drawing is immediate on this display; these only keep the BeOS
	// contract (everything drawn so far is in the window's picture).
			void			Sync() const;
			void			Flush() const;

	virtual	BHandler*		ResolveSpecifier(BMessage* message, int32 index,
								BMessage* specifier, int32 what,
								const char* property);
	virtual	status_t		GetSupportedSuites(BMessage* data);

private:
	friend class BWindow;
	friend class BPrivate::ViewData;
	friend class BPrivate::WindowData;

							BView(const BView&);
			BView&			operator=(const BView&);

			// Geometry, tree, drawing state and the window link; owned.
			// Implementation in kits/interface/view/View.cpp.
			BPrivate::ViewData* fData;
};

#endif // _VIEW_H
