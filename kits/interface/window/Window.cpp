// Window.cpp: BWindow: a looper with a view tree, painted by its own thread
// into its display surface, turning display events into view hooks.
#include <Window.h>

#include <Application.h>
#include <Button.h>
#include <Message.h>
#include <MessageRunner.h>
#include <Messenger.h>
#include <Screen.h>
#include <View.h>

#include <ctype.h>
#include <math.h>
#include <string.h>

#include <algorithm>

#include "Display.h"
#include "DisplayControl.h"
#include "DrawingBackend.h"
#include "LooperState.h"
#include "ViewPrivate.h"


using BPrivate::Display;
using BPrivate::ViewData;
using BPrivate::WindowData;


namespace BPrivate {

// Keeps a window's state and view tree, paints the tree into the display's surface and turns
// display messages into view hooks. Changes gather in one invalid rectangle, for which
// Invalidate() posts a single update message; DispatchMessage() then has Update() paint it on the
// window's thread. Hooks may change the view tree at any moment, so the walks compare
// treeGeneration after calling them and stop once it differs. Show() starts the thread when
// needed, and both Quit() and the destructor take the window off the display before its views are
// deleted.
WindowData::WindowData(BWindow* window, BRect frame, const char* title,
	window_look look, window_feel feel, uint32 flags, uint32 workspaces)
	:
	window(window),
	frame(frame),
	title(title != NULL ? title : ""),
	type(B_UNTYPED_WINDOW),
	look(look),
	feel(feel),
	flags(flags),
	workspaces(workspaces),
	displayID(-1),
	hideCount(1),
	active(false),
	running(false),
	quitting(false),
	focus(NULL),
	lastMouseView(NULL),
	mouseCapture(NULL),
	defaultButton(NULL),
	buttons(0),
	lastMouse(-1, -1),
	updatePosted(false),
	updatesDisabled(0),
	treeGeneration(0),
	pulseRate(500000),
	pulseRunner(NULL),
	minWidth(0),
	maxWidth(32768),
	minHeight(0),
	maxHeight(32768)
{
}


WindowData::~WindowData()
{
	delete pulseRunner;
	// The window owns the messages of its shortcuts, from AddShortcut() until they are removed or
	// the window goes.
	for (Shortcut& shortcut : shortcuts)
		delete shortcut.message;
}


// Adds a rectangle, in window coordinates, to what must be painted. Only one bounding rectangle is
// kept: (0, 0, 10, 10) and then (90, 90, 100, 100) make (0, 0, 100, 100). Until the window runs
// nothing is posted, and Run() makes up for it.
void
WindowData::Invalidate(BRect rect)
{
	BRect bounds(0, 0, frame.Width(), frame.Height());
	rect = rect & bounds;
	if (!rect.IsValid())
		return;
	invalid = invalid.IsValid() ? (invalid | rect) : rect;
	if (!updatePosted && running && !quitting) {
		// The window's own thread never waits on its own queue; when it is
		// full, the update runs after the message being handled instead.
		if (window->PostMessage(kMsgWindowUpdate) == B_OK)
			updatePosted = true;
	}
}


namespace {

// Paints one view and its subtree. false when a hook changed the view tree
// under the pass, which must then stop without touching any view again.
// Each view starts from window coordinates: its origin is set from its
// absolute offset, and the clip, which only ever narrows, is its visible
// part.
bool
DrawTree(BView* view, BPrivate::Canvas* canvas, BRect rect,
	WindowData* windowData, uint64 generation, bool whole = false)
{
	ViewData* data = ViewData::Of(view);
	if (data->hideCount > 0)
		return true;
	// whole: the view's own frame, not what of it its parents show.
	BRect visible = (whole ? rect : data->VisibleInWindow()) & rect;
	if (!visible.IsValid())
		return true;

	BPoint offset = data->OffsetToWindow();
	canvas->Save();
	// The visible part is in window coordinates, so it must be clipped with the origin at zero;
	// the view's own origin is set after that.
	canvas->SetViewOrigin(BPoint(0, 0));
	canvas->ClipToPixels(visible);
	canvas->SetViewOrigin(offset);
	if (data->viewColor != B_TRANSPARENT_COLOR)
		canvas->FillOpaque(view->Bounds(), data->viewColor);
	// The hook gets its update rectangle in view coordinates: a visible part of (30, 40, 60, 70)
	// in a view at (20, 30) becomes (10, 10, 40, 40).
	BRect update = visible.OffsetByCopy(-offset.x, -offset.y);
	bool willDraw = (data->flags & B_WILL_DRAW) != 0;
	bool complete = true;
	if (willDraw) {
		// The view holds the canvas only while its hook runs, since Update() deletes the canvas
		// after the pass.
		data->context = canvas;
		view->Draw(update);
		// Once the tree has changed, this view may be deleted, so its data is not even touched to
		// clear the context; Update() does that for the window's direct children.
		if (windowData->treeGeneration != generation)
			complete = false;
		else
			data->context = NULL;
	}
	if (complete) {
		// A copy, as a hook further down may change the list while it is being walked.
		std::vector<BView*> children = data->children;
		for (BView* child : children) {
			if (!DrawTree(child, canvas, rect, windowData, generation)) {
				complete = false;
				break;
			}
		}
	}
	if (complete && willDraw && (data->flags & B_DRAW_ON_CHILDREN) != 0) {
		// The children moved the origin; this view's own comes back.
		canvas->SetViewOrigin(offset);
		data->context = canvas;
		view->DrawAfterChildren(update);
		if (windowData->treeGeneration != generation)
			complete = false;
		else
			data->context = NULL;
	}
	// Runs for a stopped pass too, so that each Save() has its Restore().
	canvas->Restore();
	return complete;
}


// Whether one of the window's own views fills all of the rectangle with
// its view colour before anything else of the pass draws there: a shown
// view, opaque, its frame on whole pixels and holding the rectangle. What
// is under it is painted over pixel for pixel, so it need not be cleared.
bool
FilledByViewColor(const std::vector<BView*>& views, BRect rect)
{
	for (BView* view : views) {
		const ViewData* data = ViewData::Of(view);
		// With a fractional edge, say a left of 10.5, the fill may cover a pixel column only in
		// part and what lies under it would show through.
		BRect frame = data->frame;
		if (data->hideCount == 0 && data->viewColor != B_TRANSPARENT_COLOR
			&& frame.left == floorf(frame.left)
			&& frame.top == floorf(frame.top)
			&& frame.right == floorf(frame.right)
			&& frame.bottom == floorf(frame.bottom)
			&& frame.Contains(rect))
			return true;
	}
	return false;
}

} // namespace


// Paints the invalid rectangle now, if the window is on the display, shown and not held by
// DisableUpdates(). Otherwise the rectangle stays, to be painted later.
void
WindowData::Update()
{
	if (displayID < 0 || hideCount > 0 || updatesDisabled > 0
		|| !invalid.IsValid())
		return;
	BRect rect = invalid;
	// Emptied before any hook runs, so that what a Draw() invalidates is kept for the next pass
	// instead of being wiped at the end of this one.
	invalid = BRect();
	Display* display = Display::Default();
	std::shared_ptr<BPrivate::DisplayWindow> record
		= display->LockSurface(displayID);
	if (record == NULL)
		return;
	BPrivate::Canvas* canvas
		= BPrivate::drawing_backend()->CreateCanvas(record.get());
	canvas->ClipToPixels(rect);
	// What no view covers shows white, like an empty BeOS window.
	if (!FilledByViewColor(children, rect))
		canvas->Clear(make_color(255, 255, 255));

	// DrawTree() compares against this value after each hook; a difference means that the view
	// pointers it holds may be stale.
	uint64 generation = treeGeneration;
	bool complete = true;
	std::vector<BView*> copy = children;
	for (BView* child : copy) {
		if (!DrawTree(child, canvas, rect, this, generation)) {
			complete = false;
			break;
		}
	}
	// The canvas paints into the locked surface, so it must be gone before the surface is
	// unlocked.
	delete canvas;
	display->UnlockSurface(record, rect);
	if (!complete) {
		// A hook removed views during the pass: the canvas handed out is
		// gone with it, and the whole window is painted again.
		for (BView* child : children)
			child->fData->context = NULL;
		// This asks for another pass through the queue and does not paint from here, so a hook
		// that keeps changing the tree cannot recurse without end.
		Invalidate(BRect(0, 0, frame.Width(), frame.Height()));
	}
}


static bool
wants_pulse(BView* view)
{
	if ((view->Flags() & B_PULSE_NEEDED) != 0)
		return true;
	for (int32 i = 0; i < view->CountChildren(); i++) {
		if (wants_pulse(view->ChildAt(i)))
			return true;
	}
	return false;
}


// Brings the pulse runner in line with the state: it exists only while the window runs, the rate
// is above zero and some view has B_PULSE_NEEDED. To be called after a change to one of these;
// calling it again without a change only sets the same interval.
void
WindowData::UpdatePulse()
{
	bool wanted = false;
	if (running && !quitting && pulseRate > 0) {
		for (BView* child : children) {
			if (wants_pulse(child)) {
				wanted = true;
				break;
			}
		}
	}
	if (wanted && pulseRunner == NULL) {
		BMessage pulse(B_PULSE);
		// The runner sends B_PULSE to the window itself, so the Pulse() hooks run on the window's
		// thread through DispatchMessage().
		pulseRunner = new BMessageRunner(BMessenger(window, window), &pulse,
			pulseRate);
	} else if (!wanted && pulseRunner != NULL) {
		delete pulseRunner;
		pulseRunner = NULL;
	} else if (wanted)
		pulseRunner->SetInterval(pulseRate);
}


// Pulses a view and then its subtree. A hidden view's own hook is skipped, but the walk still goes
// down to its children.
static void
call_pulse(BView* view, WindowData* data, uint64 generation)
{
	if ((view->Flags() & B_PULSE_NEEDED) != 0 && !view->IsHidden()) {
		view->Pulse();
		// The hook may have deleted this very view, so its children must not be asked for any
		// more.
		if (data->treeGeneration != generation)
			return;
	}
	std::vector<BView*> children;
	for (int32 i = 0; i < view->CountChildren(); i++)
		children.push_back(view->ChildAt(i));
	for (BView* child : children) {
		if (data->treeGeneration != generation)
			return;
		call_pulse(child, data, generation);
	}
}


// Forgets a view that leaves the window. Without this, the next key or mouse message would reach
// the view through a stale pointer.
void
WindowData::ViewDetached(BView* view)
{
	if (focus == view)
		focus = NULL;
	if (lastMouseView == view)
		lastMouseView = NULL;
	if (mouseCapture == view)
		mouseCapture = NULL;
	if (defaultButton != NULL && (BView*)defaultButton == view)
		defaultButton = NULL;
}


// Finds the deepest shown view at a point in window coordinates. A hidden view, or one whose
// visible part misses the point, rules out its whole subtree.
static BView*
view_at(BView* view, BPoint where)
{
	ViewData* data = ViewData::Of(view);
	if (data->hideCount > 0 || !data->VisibleInWindow().Contains(where))
		return NULL;
	// Children are painted first to last, so the last one lies on top and is asked first.
	for (auto it = data->children.rbegin(); it != data->children.rend(); ++it) {
		BView* found = view_at(*it, where);
		if (found != NULL)
			return found;
	}
	return view;
}


BView*
WindowData::ViewAt(BPoint where) const
{
	// Backwards, as in view_at(): where two views overlap, the one painted later gets the mouse.
	for (auto it = children.rbegin(); it != children.rend(); ++it) {
		BView* found = view_at(*it, where);
		if (found != NULL)
			return found;
	}
	return NULL;
}


// Finds the first view in the subtree that asked for pointer events, a parent before its children
// and the children in list order. Neither the pointer's position nor hiding plays a part.
static BView*
pointer_mask_view(BView* view)
{
	if ((ViewData::Of(view)->eventMask & B_POINTER_EVENTS) != 0)
		return view;
	for (BView* child : ViewData::Of(view)->children) {
		BView* found = pointer_mask_view(child);
		if (found != NULL)
			return found;
	}
	return NULL;
}


BView*
WindowData::PointerMaskView() const
{
	for (BView* child : children) {
		BView* found = pointer_mask_view(child);
		if (found != NULL)
			return found;
	}
	return NULL;
}


// Paints a view and its subtree into the caller's picture instead of the window's surface. It
// returns false without a window or a picture, and also when a hook changed the tree halfway, in
// which case the picture is only partly painted.
bool
render_view(BView* view, cairo_surface_t* picture)
{
	BWindow* window = view != NULL ? view->Window() : NULL;
	if (window == NULL || picture == NULL)
		return false;
	WindowData* windowData = WindowData::Of(window);
	BPoint offset = ViewData::Of(view)->OffsetToWindow();
	BRect bounds = view->Bounds();
	// DrawTree() works in window coordinates, so the view's bounds are placed at its offset. This
	// serves as both update area and frame, so the view is painted in full even where its parents
	// cut it off; its children are still limited to their visible parts.
	BRect inWindow(offset.x, offset.y, offset.x + bounds.Width(),
		offset.y + bounds.Height());

	// A record of its own around the caller's picture: the canvas paints
	// into whatever surface the record holds.
	DisplayWindow record;
	record.surface = picture;
	BPrivate::Canvas* canvas
		= BPrivate::drawing_backend()->CreateCanvas(&record);
	uint64 generation = windowData->treeGeneration;
	bool complete = DrawTree(view, canvas, inWindow, windowData, generation,
		true);
	delete canvas;
	// The picture stays the caller's; the record lets go of it before it goes out of scope.
	record.surface = NULL;
	return complete;
}

} // namespace BPrivate


// #pragma mark - BWindow


namespace {

// Holds a window's lock for one public call. The BeOS calls that change a
// window (Show, MoveTo, ...) may be made without the lock; they take it
// themselves so that they never race the window's own thread.
class WindowLocker {
public:
	WindowLocker(BWindow* window)
		:
		fWindow(window),
		fLocked(window->Lock())
	{
	}

	~WindowLocker()
	{
		// Lock() can fail, and a lock that was not obtained must not be given back.
		if (fLocked)
			fWindow->Unlock();
	}

private:
	BWindow*	fWindow;
	bool		fLocked;
};

} // namespace


// Splits the older combined window type into a look and a feel. Types without a case of their own,
// such as B_TITLED_WINDOW, get the titled look and the normal feel.
static void
look_and_feel_for(window_type type, window_look* look, window_feel* feel)
{
	*feel = B_NORMAL_WINDOW_FEEL;
	switch (type) {
		case B_MODAL_WINDOW:
			*look = B_MODAL_WINDOW_LOOK;
			*feel = B_MODAL_APP_WINDOW_FEEL;
			break;
		case B_DOCUMENT_WINDOW:
			*look = B_DOCUMENT_WINDOW_LOOK;
			break;
		case B_BORDERED_WINDOW:
			*look = B_BORDERED_WINDOW_LOOK;
			break;
		case B_FLOATING_WINDOW:
			*look = B_FLOATING_WINDOW_LOOK;
			*feel = B_FLOATING_APP_WINDOW_FEEL;
			break;
		default:
			*look = B_TITLED_WINDOW_LOOK;
			break;
	}
}


// The type must be turned into a look and a feel before WindowData can be built, so fData starts
// out as NULL and is filled in the body.
BWindow::BWindow(BRect frame, const char* title, window_type type,
	uint32 flags, uint32 workspace)
	:
	BLooper(title, B_DISPLAY_PRIORITY),
	fData(NULL)
{
	window_look look;
	window_feel feel;
	look_and_feel_for(type, &look, &feel);
	fData = new WindowData(this, frame, title, look, feel, flags, workspace);
	fData->type = type;
	fData->displayID = Display::Default()->AddWindow(this, title, frame, look,
		feel, flags);
	BPrivate::set_looper_is_window(this, this);
}


// With look and feel given outright, Type() stays B_UNTYPED_WINDOW until SetType() is called.
BWindow::BWindow(BRect frame, const char* title, window_look look,
	window_feel feel, uint32 flags, uint32 workspace)
	:
	BLooper(title, B_DISPLAY_PRIORITY),
	fData(new WindowData(this, frame, title, look, feel, flags, workspace))
{
	fData->displayID = Display::Default()->AddWindow(this, title, frame, look,
		feel, flags);
	BPrivate::set_looper_is_window(this, this);
}


// Tears down whatever Quit() has not already: after Quit() the display ID is -1 and the child list
// is empty, so neither is handled twice.
BWindow::~BWindow()
{
	BPrivate::set_looper_is_window(this, NULL);
	if (fData->displayID >= 0) {
		// Taken off the display first, so that it no longer knows a window whose views are being
		// deleted.
		Display::Default()->RemoveWindow(fData->displayID);
		fData->displayID = -1;
	}
	// From here Invalidate() posts no more messages and AddChild() takes no more views, whatever
	// the views' destructors call.
	fData->quitting = true;
	std::vector<BView*> children;
	// Emptying the list first keeps a view's destructor from finding itself, or an already deleted
	// sibling, among the window's children.
	children.swap(fData->children);
	for (BView* child : children) {
		child->fData->Detach();
		child->fData->parent = NULL;
		delete child;
	}
	delete fData;
}


// Does the teardown while the object is still a whole BWindow, so that detach hooks overridden in
// a subclass still run; in the destructor the subclass part would be gone.
void
BWindow::Quit()
{
	if (!fData->quitting) {
		fData->quitting = true;
		delete fData->pulseRunner;
		fData->pulseRunner = NULL;
		if (fData->displayID >= 0) {
			Display::Default()->RemoveWindow(fData->displayID);
			fData->displayID = -1;
		}
		std::vector<BView*> children;
		children.swap(fData->children);
		for (BView* child : children) {
			child->fData->Detach();
			child->fData->parent = NULL;
			delete child;
		}
	}
	// Must come last: the looper is deleted in there, so no member may be used afterwards.
	BLooper::Quit();
}


bool
BWindow::QuitRequested()
{
	return BLooper::QuitRequested();
}


thread_id
BWindow::Run()
{
	// The new thread waits for the lock held here, so it starts only once
	// the window's state says it runs.
	WindowLocker locker(this);
	fData->running = true;
	Display::Default()->SetWindowRunning(fData->displayID);
	fData->UpdatePulse();
	// What was invalidated before the window ran had no message posted for it, so the first update
	// is queued here.
	if (fData->invalid.IsValid() && !fData->updatePosted
		&& PostMessage(BPrivate::kMsgWindowUpdate) == B_OK)
		fData->updatePosted = true;
	return BLooper::Run();
}


// Counts down the hide count, which starts at 1, so the first Show() reaches 0 and puts the window
// on the display. After two calls of Hide(), only the second Show() does so.
void
BWindow::Show()
{
	WindowLocker locker(this);
	fData->hideCount--;
	// A Show() on a shown window goes to -1 and changes nothing on the display; the next Hide()
	// then only returns to 0 and the window stays visible.
	if (fData->hideCount != 0)
		return;
	// A window that is shown again after Hide() already has its thread.
	if (!fData->running)
		Run();
	// An application's display answers the `display` tool, which reaches
	// it through the application; a process without one needs no control.
	if (be_app != NULL)
		BPrivate::start_display_control();
	Display::Default()->ShowWindow(fData->displayID, true);
	fData->Invalidate(Bounds());
	if ((fData->flags & B_AVOID_FOCUS) == 0)
		Activate(true);
}


void
BWindow::Hide()
{
	WindowLocker locker(this);
	fData->hideCount++;
	// Only the step from 0 to 1 takes the window off the display; further calls just deepen the
	// count.
	if (fData->hideCount == 1)
		Display::Default()->ShowWindow(fData->displayID, false);
}


bool
BWindow::IsHidden() const
{
	return fData->hideCount > 0;
}


// Works through the hide count, so it nests with Hide() and Show(): minimizing a window that is
// already hidden takes two steps back to show it.
void
BWindow::Minimize(bool minimize)
{
	if (minimize)
		Hide();
	else
		Show();
}


bool
BWindow::IsMinimized() const
{
	return false;
}


// Asks the display to change the active window. fData->active does not change here but when
// B_WINDOW_ACTIVATED arrives and _SetActive() handles it.
void
BWindow::Activate(bool active)
{
	WindowLocker locker(this);
	if (active && (fData->flags & B_AVOID_FOCUS) == 0)
		Display::Default()->RaiseWindow(fData->displayID);
	Display::Default()->ActivateWindow(fData->displayID, active);
}


bool
BWindow::IsActive() const
{
	return fData->active;
}


bool
BWindow::IsFront() const
{
	return Display::Default()->IsFront(fData->displayID);
}


void
BWindow::MoveBy(float dx, float dy)
{
	MoveTo(fData->frame.left + dx, fData->frame.top + dy);
}


void
BWindow::MoveTo(BPoint point)
{
	MoveTo(point.x, point.y);
}


// Moves the window and queues B_WINDOW_MOVED, so that FrameMoved() runs on the window's thread
// whichever thread called.
void
BWindow::MoveTo(float x, float y)
{
	WindowLocker locker(this);
	// This also ends the round trip when the window manager reports a frame the window already
	// has: no new request and no notice follow.
	if (x == fData->frame.left && y == fData->frame.top)
		return;
	fData->frame.OffsetTo(x, y);
	Display::Default()->SetWindowFrame(fData->displayID, fData->frame);
	if (fData->running) {
		BMessage moved(B_WINDOW_MOVED);
		moved.AddPoint("where", fData->frame.LeftTop());
		PostMessage(&moved);
	}
}


void
BWindow::ResizeBy(float dx, float dy)
{
	ResizeTo(fData->frame.Width() + dx, fData->frame.Height() + dy);
}


// Resizes the window within its limits and lets each direct child follow by its resizing mode.
// FrameResized() comes later, through a queued message.
void
BWindow::ResizeTo(float width, float height)
{
	WindowLocker locker(this);
	// The maximum is applied last and so wins over a larger minimum: limits of 200 to 100 give
	// 100. A negative result becomes 0.
	width = std::max(0.0f, std::min(std::max(width, fData->minWidth),
		fData->maxWidth));
	height = std::max(0.0f, std::min(std::max(height, fData->minHeight),
		fData->maxHeight));
	float dx = width - fData->frame.Width();
	float dy = height - fData->frame.Height();
	if (dx == 0 && dy == 0)
		return;
	fData->frame.right = fData->frame.left + width;
	fData->frame.bottom = fData->frame.top + height;
	Display::Default()->SetWindowFrame(fData->displayID, fData->frame);
	std::vector<BView*> children = fData->children;
	for (BView* child : children) {
		// The mode packs one rule for each edge in four bits: right in bits 0 to 3, bottom in 4 to
		// 7, left in 8 to 11 and top in 12 to 15.
		uint32 mode = child->ResizingMode() & _RESIZE_MASK_;
		if (mode == B_FOLLOW_NONE)
			continue;
		BRect frame = child->Frame();
		// Moves one edge by its rule. With the window 20 wider, a view from 10 to 90 that follows
		// left and right becomes 10 to 110; following only the right it becomes 30 to 110, and
		// centred 20 to 100.
		auto edge = [](uint32 rule, float delta, float value) {
			if (rule == _VIEW_RIGHT_ || rule == _VIEW_BOTTOM_)
				return value + delta;
			if (rule == _VIEW_CENTER_)
				return value + delta / 2;
			return value;
		};
		float left = edge((mode >> 8) & 0xf, dx, frame.left);
		float right = edge(mode & 0xf, dx, frame.right);
		float top = edge((mode >> 12) & 0xf, dy, frame.top);
		float bottom = edge((mode >> 4) & 0xf, dy, frame.bottom);
		child->MoveTo(left, top);
		child->ResizeTo(right - left, bottom - top);
	}
	fData->Invalidate(Bounds());
	if (fData->running) {
		BMessage resized(B_WINDOW_RESIZED);
		resized.AddInt32("width", (int32)width);
		resized.AddInt32("height", (int32)height);
		PostMessage(&resized);
	}
}


void
BWindow::CenterOnScreen()
{
	// The screen is the one that holds the window's middle now, so a window on a second monitor is
	// centred there.
	BScreen screen(this);
	CenterIn(screen.Frame());
}


// Halves the spare room on both sides: a window 400 wide in a rectangle from 0 to 1000 goes to
// 300. If the window is larger than the rectangle, it sticks out evenly on both sides.
void
BWindow::CenterIn(const BRect& rect)
{
	MoveTo(rect.left + (rect.Width() - fData->frame.Width()) / 2,
		rect.top + (rect.Height() - fData->frame.Height()) / 2);
}


BRect
BWindow::Frame() const
{
	return fData->frame;
}


BRect
BWindow::Bounds() const
{
	return BRect(0, 0, fData->frame.Width(), fData->frame.Height());
}


const char*
BWindow::Title() const
{
	return fData->title.c_str();
}


void
BWindow::SetTitle(const char* title)
{
	WindowLocker locker(this);
	// A NULL title becomes an empty one; the looper's name and the display are then set from this
	// copy and not from the caller's pointer.
	fData->title = title != NULL ? title : "";
	SetName(fData->title.c_str());
	Display::Default()->SetWindowTitle(fData->displayID, fData->title.c_str());
}


window_type
BWindow::Type() const
{
	return fData->type;
}


// Sets look and feel from the type, replacing whatever SetLook() or SetFeel() chose before.
status_t
BWindow::SetType(window_type type)
{
	fData->type = type;
	look_and_feel_for(type, &fData->look, &fData->feel);
	Display::Default()->SetWindowLookFeel(fData->displayID, fData->look,
		fData->feel, fData->flags);
	return B_OK;
}


window_look
BWindow::Look() const
{
	return fData->look;
}


// Changes the look alone; Type() goes on returning the earlier type even if the two no longer
// match.
status_t
BWindow::SetLook(window_look look)
{
	fData->look = look;
	Display::Default()->SetWindowLookFeel(fData->displayID, fData->look,
		fData->feel, fData->flags);
	return B_OK;
}


window_feel
BWindow::Feel() const
{
	return fData->feel;
}


status_t
BWindow::SetFeel(window_feel feel)
{
	fData->feel = feel;
	Display::Default()->SetWindowLookFeel(fData->displayID, fData->look,
		fData->feel, fData->flags);
	return B_OK;
}


uint32
BWindow::Flags() const
{
	return fData->flags;
}


status_t
BWindow::SetFlags(uint32 flags)
{
	fData->flags = flags;
	Display::Default()->SetWindowLookFeel(fData->displayID, fData->look,
		fData->feel, fData->flags);
	return B_OK;
}


uint32
BWindow::Workspaces() const
{
	return fData->workspaces;
}


void
BWindow::SetWorkspaces(uint32 workspaces)
{
	fData->workspaces = workspaces;
}


// Stores the limits for later calls of ResizeTo(). The current size is left as it is, even when it
// lies outside them.
void
BWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight,
	float maxHeight)
{
	fData->minWidth = minWidth;
	fData->maxWidth = maxWidth;
	fData->minHeight = minHeight;
	fData->maxHeight = maxHeight;
}


void
BWindow::GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight,
	float* maxHeight)
{
	if (minWidth != NULL)
		*minWidth = fData->minWidth;
	if (maxWidth != NULL)
		*maxWidth = fData->maxWidth;
	if (minHeight != NULL)
		*minHeight = fData->minHeight;
	if (maxHeight != NULL)
		*maxHeight = fData->maxHeight;
}


// #pragma mark - views


void
BWindow::AddChild(BView* child, BView* before)
{
	// A view can have only one place in one tree, so one that already has a parent or a window is
	// ignored, as is any view once the window is quitting.
	if (child == NULL || child->fData->parent != NULL
		|| child->fData->window != NULL || fData->quitting)
		return;
	auto position = fData->children.end();
	if (before != NULL) {
		// If before is not a child of this window, find() returns the end and the new view is
		// appended, as with NULL.
		position = std::find(fData->children.begin(), fData->children.end(),
			before);
	}
	fData->children.insert(position, child);
	child->fData->Attach(this);
	// Attaching runs hooks, and one of them may take the view out again; each further step
	// therefore checks that it still belongs here.
	if (child->fData->window == this)
		child->fData->CallAllAttached();
	if (child->fData->window == this)
		child->Invalidate(child->Bounds());
	// The new subtree may hold the first view that needs a pulse.
	fData->UpdatePulse();
}


// Takes out a direct child only; a view deeper in the tree has a parent and is refused. The view
// is not deleted and belongs to the caller afterwards.
bool
BWindow::RemoveChild(BView* child)
{
	if (child == NULL || child->fData->parent != NULL
		|| child->fData->window != this)
		return false;
	auto found = std::find(fData->children.begin(), fData->children.end(),
		child);
	if (found == fData->children.end())
		return false;
	// Read before the view is detached, as its visible part depends on its place in the window.
	BRect visible = child->fData->VisibleInWindow();
	fData->children.erase(found);
	child->fData->Detach();
	if (visible.IsValid())
		fData->Invalidate(visible);
	return true;
}


int32
BWindow::CountChildren() const
{
	return (int32)fData->children.size();
}


BView*
BWindow::ChildAt(int32 index) const
{
	if (index < 0 || index >= (int32)fData->children.size())
		return NULL;
	return fData->children[index];
}


BView*
BWindow::FindView(const char* viewName) const
{
	for (BView* child : fData->children) {
		BView* found = child->FindView(viewName);
		if (found != NULL)
			return found;
	}
	return NULL;
}


BView*
BWindow::FindView(BPoint point) const
{
	return fData->ViewAt(point);
}


BView*
BWindow::CurrentFocus() const
{
	return fData->focus;
}


BView*
BWindow::LastMouseMovedView() const
{
	return fData->lastMouseView;
}


void
BWindow::SetDefaultButton(BButton* button)
{
	BButton* old = fData->defaultButton;
	// The new button is set before either one is invalidated, so that both find the right
	// DefaultButton() when they repaint: the old one without its mark, the new one with it.
	fData->defaultButton = button;
	if (old != NULL)
		((BView*)old)->Invalidate();
	if (button != NULL)
		((BView*)button)->Invalidate();
}


BButton*
BWindow::DefaultButton() const
{
	return fData->defaultButton;
}


// Window coordinates start at the frame's left top: with the window at (100, 50), the point (10,
// 10) is (110, 60) on the screen. ConvertFromScreen() subtracts the same offset.
void
BWindow::ConvertToScreen(BPoint* point) const
{
	if (point != NULL)
		*point += fData->frame.LeftTop();
}


BPoint
BWindow::ConvertToScreen(BPoint point) const
{
	return point + fData->frame.LeftTop();
}


void
BWindow::ConvertFromScreen(BPoint* point) const
{
	if (point != NULL)
		*point -= fData->frame.LeftTop();
}


BPoint
BWindow::ConvertFromScreen(BPoint point) const
{
	return point - fData->frame.LeftTop();
}


void
BWindow::ConvertToScreen(BRect* rect) const
{
	if (rect != NULL)
		rect->OffsetBy(fData->frame.LeftTop());
}


BRect
BWindow::ConvertToScreen(BRect rect) const
{
	return rect.OffsetByCopy(fData->frame.LeftTop());
}


void
BWindow::ConvertFromScreen(BRect* rect) const
{
	if (rect != NULL)
		rect->OffsetBy(-fData->frame.left, -fData->frame.top);
}


BRect
BWindow::ConvertFromScreen(BRect rect) const
{
	return rect.OffsetByCopy(-fData->frame.left, -fData->frame.top);
}


// #pragma mark - updates


void
BWindow::UpdateIfNeeded()
{
	// Painting belongs to the window's own thread; a call from another thread does nothing and
	// leaves the area for the queued update.
	if (find_thread(NULL) != Thread())
		return;
	fData->Update();
}


bool
BWindow::NeedsUpdate() const
{
	return fData->invalid.IsValid();
}


// Calls nest: each needs its own EnableUpdates() before painting resumes. Invalid areas go on
// gathering meanwhile.
void
BWindow::DisableUpdates()
{
	fData->updatesDisabled++;
}


void
BWindow::EnableUpdates()
{
	if (fData->updatesDisabled > 0)
		fData->updatesDisabled--;
	// Update messages handled while updates were off painted nothing, so the gathered area is
	// invalidated again just to have a new message posted.
	if (fData->updatesDisabled == 0 && fData->invalid.IsValid())
		fData->Invalidate(fData->invalid);
}


void
BWindow::BeginViewTransaction()
{
}


void
BWindow::EndViewTransaction()
{
}


void
BWindow::Flush() const
{
}


void
BWindow::Sync() const
{
}


// A rate of zero or less stops the pulse, and a later positive one starts it again.
void
BWindow::SetPulseRate(bigtime_t rate)
{
	fData->pulseRate = rate;
	fData->UpdatePulse();
}


bigtime_t
BWindow::PulseRate() const
{
	return fData->pulseRate;
}


void
BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message)
{
	AddShortcut(key, modifiers, message, NULL);
}


// Takes over the message, which is deleted when the shortcut is replaced or removed. B_COMMAND_KEY
// is always added to the modifiers and the key is stored in lower case, so 'S' and 's' are the
// same shortcut. Without a target the message goes to the window.
void
BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message,
	BHandler* target)
{
	if (message == NULL)
		return;
	// Replaces an equal shortcut, so that there is at most one for each key and set of modifiers.
	RemoveShortcut(key, modifiers);
	WindowData::Shortcut shortcut = {(uint32)tolower((int)key),
		modifiers | B_COMMAND_KEY, message, target};
	fData->shortcuts.push_back(shortcut);
}


void
BWindow::RemoveShortcut(uint32 key, uint32 modifiers)
{
	key = (uint32)tolower((int)key);
	modifiers |= B_COMMAND_KEY;
	for (auto it = fData->shortcuts.begin(); it != fData->shortcuts.end();
			++it) {
		if (it->key == key && it->modifiers == modifiers) {
			delete it->message;
			fData->shortcuts.erase(it);
			// Leaves at once: erasing has invalidated the iterator, and there is no second match
			// to look for.
			return;
		}
	}
}


bool
BWindow::HasShortcut(uint32 key, uint32 modifiers)
{
	key = (uint32)tolower((int)key);
	modifiers |= B_COMMAND_KEY;
	for (const WindowData::Shortcut& shortcut : fData->shortcuts) {
		if (shortcut.key == key && shortcut.modifiers == modifiers)
			return true;
	}
	return false;
}


// #pragma mark - dispatching


static void
set_point(BMessage* message, const char* name, BPoint point)
{
	if (message->ReplacePoint(name, point) != B_OK) {
		// Replacing fails when the field is missing or has another type; clearing the name first
		// covers both, so the message ends up with exactly one value under it.
		message->RemoveName(name);
		message->AddPoint(name, point);
	}
}


static void
set_int32(BMessage* message, const char* name, int32 value)
{
	if (message->ReplaceInt32(name, value) != B_OK) {
		message->RemoveName(name);
		message->AddInt32(name, value);
	}
}


// Tells a view and then its subtree. The children are copied after the view's own hook has run,
// and one that is no longer its child when its turn comes is passed over.
static void
call_window_activated(BView* view, bool active)
{
	view->WindowActivated(active);
	std::vector<BView*> children;
	for (int32 i = 0; i < view->CountChildren(); i++)
		children.push_back(view->ChildAt(i));
	for (BView* child : children) {
		if (child->Parent() == view)
			call_window_activated(child, active);
	}
}


void
BWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (message == NULL)
		return;
	Display* display = Display::Default();
	int32 id = fData->displayID;
	// Every message but a sync request counts as the window's work.
	if (message->what != BPrivate::kMsgWindowSync)
		display->CountWork(id);

	switch (message->what) {
		case B_MOUSE_DOWN:
		case B_MOUSE_UP:
		case B_MOUSE_MOVED:
			_DispatchMouse(message);
			break;

		case B_KEY_DOWN:
		case B_KEY_UP:
			_DispatchKey(message);
			break;

		case BPrivate::kMsgWindowUpdate:
			// Cleared before painting, so that a Draw() hook which invalidates something can post
			// the next update.
			fData->updatePosted = false;
			fData->Update();
			break;

		case BPrivate::kMsgWindowSync:
			// Paints first, so that whoever waits for the sync finds the window up to date when
			// SyncDone() is called.
			fData->Update();
			display->SyncDone(message->GetInt32("id", -1));
			break;

		case B_WINDOW_ACTIVATED:
			_SetActive(message->GetBool("active", false));
			break;

		case B_PULSE:
			_Pulse();
			break;

		case BPrivate::kMsgWindowServerFrame:
		{
			// The window manager moved or resized the window: it takes
			// the frame as if asked to, with the same notices.
			BRect frame;
			if (message->FindRect("frame", &frame) == B_OK
				&& frame.IsValid()) {
				MoveTo(frame.left, frame.top);
				// The size limits apply here too, so a frame from the window manager that is too
				// small is answered with the smallest size allowed.
				ResizeTo(frame.Width(), frame.Height());
			}
			break;
		}

		case B_WINDOW_MOVED:
			// Reports the frame as it is now and not the point in the message, so after several
			// quick moves each notice gives the latest position.
			FrameMoved(fData->frame.LeftTop());
			break;

		case B_WINDOW_RESIZED:
			FrameResized(fData->frame.Width(), fData->frame.Height());
			break;

		default:
			BLooper::DispatchMessage(message, handler);
			break;
	}

	// Paint after the last of a burst of messages rather than after each.
	if (!fData->quitting && fData->invalid.IsValid() && !IsMessageWaiting())
		fData->Update();
}


// A mouse message goes to the view that captured the mouse, else to the
// view under a pointer mask, else to the view under the pointer. Each view
// gets the point in its own coordinates as "be:view_where".
void
BWindow::_DispatchMouse(BMessage* message)
{
	BPoint where;
	if (message->FindPoint("where", &where) != B_OK)
		return;
	BPoint local = ConvertFromScreen(where);
	int32 buttons = message->GetInt32("buttons", 0);
	fData->buttons = (uint32)buttons;
	fData->lastMouse = local;

	BView* target = fData->mouseCapture;
	if (target == NULL)
		target = fData->PointerMaskView();
	// A target found so far was chosen whatever the pointer's position, so it may lie elsewhere;
	// moves then need the inside or outside reckoning of _MouseMovedTracked().
	bool tracking = target != NULL;
	if (target == NULL)
		target = fData->ViewAt(local);

	if (message->what == B_MOUSE_DOWN) {
		if (target != NULL) {
			BPoint viewWhere = target->ConvertFromScreen(where);
			set_point(message, "be:view_where", viewWhere);
			target->MouseDown(viewWhere);
		}
	} else if (message->what == B_MOUSE_UP) {
		if (target != NULL) {
			BPoint viewWhere = target->ConvertFromScreen(where);
			set_point(message, "be:view_where", viewWhere);
			target->MouseUp(viewWhere);
		}
		// The capture ends with the last button; the hook may have
		// removed the view, which then cleared it already.
		if (buttons == 0)
			fData->mouseCapture = NULL;
	} else if (tracking)
		_MouseMovedTracked(message, target, where, local);
	else
		_MouseMovedOver(message, target, where, local);
}


// A move while a view tracks the mouse: the tracking view hears of it,
// inside or out.
void
BWindow::_MouseMovedTracked(BMessage* message, BView* target, BPoint where,
	BPoint local)
{
	ViewData* data = target->fData;
	BPoint viewWhere = target->ConvertFromScreen(where);
	// Compares where the pointer is with where it was at the last move: coming in gives
	// B_ENTERED_VIEW, the next move within B_INSIDE_VIEW, going out B_EXITED_VIEW, and moves after
	// that B_OUTSIDE_VIEW.
	bool inside = data->VisibleInWindow().Contains(local);
	uint32 transit;
	if (inside)
		transit = data->mouseInside ? B_INSIDE_VIEW : B_ENTERED_VIEW;
	else
		transit = data->mouseInside ? B_EXITED_VIEW : B_OUTSIDE_VIEW;
	// Stored before the hook is called, as the hook may delete the view.
	data->mouseInside = inside;
	set_point(message, "be:view_where", viewWhere);
	set_int32(message, "be:transit", (int32)transit);
	target->MouseMoved(viewWhere, transit, NULL);
}


// A move of a free pointer: the view it left hears B_EXITED_VIEW, the view
// now under it B_ENTERED_VIEW or B_INSIDE_VIEW.
void
BWindow::_MouseMovedOver(BMessage* message, BView* target, BPoint where,
	BPoint local)
{
	BView* last = fData->lastMouseView;
	if (last != NULL && last != target) {
		BPoint viewWhere = last->ConvertFromScreen(where);
		last->fData->mouseInside = false;
		set_point(message, "be:view_where", viewWhere);
		set_int32(message, "be:transit", B_EXITED_VIEW);
		// Cleared before the hook, so the view hears of its exit only once even if the hook leads
		// to further mouse handling.
		fData->lastMouseView = NULL;
		uint64 generation = fData->treeGeneration;
		last->MouseMoved(viewWhere, B_EXITED_VIEW, NULL);
		// The hook may have changed the tree; look again.
		if (generation != fData->treeGeneration)
			target = fData->ViewAt(local);
	}
	if (target != NULL) {
		BPoint viewWhere = target->ConvertFromScreen(where);
		// The flag can already be set though the pointer was not over this view in a free move
		// before: a capture that ended with the pointer inside leaves it so, and the view then
		// hears B_INSIDE_VIEW.
		uint32 transit = target->fData->mouseInside
			? B_INSIDE_VIEW : B_ENTERED_VIEW;
		target->fData->mouseInside = true;
		// Set before the hook is called; if the hook removes the view, ViewDetached() can clear
		// the pointer, whereas storing it afterwards would keep a stale one.
		fData->lastMouseView = target;
		set_point(message, "be:view_where", viewWhere);
		set_int32(message, "be:transit", (int32)transit);
		target->MouseMoved(viewWhere, transit, NULL);
	}
}


// A key goes to a shortcut first (command key held), else to the focus
// view; without one, Enter presses the default button and Escape closes a
// window that asks for it.
void
BWindow::_DispatchKey(BMessage* message)
{
	const char* bytes;
	if (message->FindString("bytes", &bytes) != B_OK || bytes[0] == '\0')
		return;
	// One key can give several bytes, as with a UTF-8 character outside ASCII, and the hooks get
	// them all. Shortcuts, Enter and Escape look at the first byte only.
	int32 numBytes = (int32)strlen(bytes);
	uint32 held = (uint32)message->GetInt32("modifiers", 0);
	// A command key without a matching shortcut is not swallowed but goes on to the focus view
	// like other keys.
	if (message->what == B_KEY_DOWN && (held & B_COMMAND_KEY) != 0
		&& _PostShortcut(bytes[0], held))
		return;
	BView* target = fData->focus;
	// A key release goes to the focus view or nowhere; shortcuts, the default button and Escape
	// act on the press alone.
	if (message->what == B_KEY_UP) {
		if (target != NULL)
			target->KeyUp(bytes, numBytes);
		return;
	}
	if (target != NULL)
		target->KeyDown(bytes, numBytes);
	else if (bytes[0] == B_ENTER && fData->defaultButton != NULL)
		((BView*)fData->defaultButton)->KeyDown(bytes, numBytes);
	else if (bytes[0] == B_ESCAPE && (fData->flags & B_CLOSE_ON_ESCAPE) != 0)
		PostMessage(B_QUIT_REQUESTED);
}


// Posts the message of the shortcut for byte with the modifiers held;
// false when there is none.
bool
BWindow::_PostShortcut(char byte, uint32 held)
{
	uint32 key = (uint32)tolower((unsigned char)byte);
	for (const WindowData::Shortcut& shortcut : fData->shortcuts) {
		// Bits 8 to 15 of the held modifiers are ignored and the rest must match exactly:
		// B_COMMAND_KEY with bit 8 set still matches a plain command shortcut, but with
		// B_SHIFT_KEY added it does not.
		if (shortcut.key == key
			&& (held & ~(uint32)0xff00) == shortcut.modifiers) {
			PostMessage(shortcut.message, shortcut.target != NULL
				? shortcut.target : this);
			return true;
		}
	}
	return false;
}


void
BWindow::_SetActive(bool active)
{
	// Views hear only of real changes; a repeated notice of the same state ends here.
	if (active == fData->active)
		return;
	// Set before the hooks run, so that IsActive() called from one gives the new state.
	fData->active = active;
	WindowActivated(active);
	std::vector<BView*> children = fData->children;
	for (BView* child : children) {
		if (child->Window() == this)
			call_window_activated(child, active);
	}
}


void
BWindow::_Pulse()
{
	// A pulse hook may remove views; the walk stops when it does.
	uint64 generation = fData->treeGeneration;
	// The copy keeps the loop valid if a hook changes the list, and the generation check keeps it
	// from using a view that has gone.
	std::vector<BView*> children = fData->children;
	for (BView* child : children) {
		if (fData->treeGeneration != generation)
			break;
		call_pulse(child, fData, generation);
	}
}


void
BWindow::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}


// Hooks for subclasses, empty here. DispatchMessage() calls FrameMoved() and FrameResized(), and
// _SetActive() calls WindowActivated() before the views hear of the change.
void BWindow::FrameMoved(BPoint newPosition) {}
void BWindow::FrameResized(float newWidth, float newHeight) {}
void BWindow::WindowActivated(bool active) {}
void BWindow::WorkspacesChanged(uint32 oldWorkspaces, uint32 newWorkspaces) {}
void BWindow::Zoom() {}
void BWindow::MenusBeginning() {}
void BWindow::MenusEnded() {}


BHandler*
BWindow::ResolveSpecifier(BMessage* message, int32 index,
	BMessage* specifier, int32 what, const char* property)
{
	return BLooper::ResolveSpecifier(message, index, specifier, what,
		property);
}


status_t
BWindow::GetSupportedSuites(BMessage* data)
{
	return BLooper::GetSupportedSuites(data);
}
