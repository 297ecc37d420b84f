// DisplayBase.cpp: the part of every display that does not depend on what it
// shows windows on: the window list, stacking, surfaces' locks, input
// routing, click counting, the event grab and settling.
#include "DisplayBase.h"

#include "CairoLock.h"

#include <InterfaceDefs.h>
#include <Message.h>
#include <OS.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <chrono>


namespace BPrivate {

namespace {

// Gives the stacking layer for a feel. stacked_below compares layers before raise stamps, so
// raising a layer 0 window never lifts it over a shown one in layer 1 or 2.
int32
layer_for(window_feel feel)
{
	switch (feel) {
		case B_FLOATING_ALL_WINDOW_FEEL:
			return 2;
		case B_MODAL_APP_WINDOW_FEEL:
		case B_MODAL_SUBSET_WINDOW_FEEL:
		case B_MODAL_ALL_WINDOW_FEEL:
		case B_FLOATING_APP_WINDOW_FEEL:
		case B_FLOATING_SUBSET_WINDOW_FEEL:
			return 1;
		default:
			return 0;
	}
}


// Orders two windows back to front. Stamps come from the counter fNextStamp under fLock, so two
// windows of one layer do not tie and the front window is well defined.
bool
stacked_below(const std::shared_ptr<DisplayWindow>& a,
	const std::shared_ptr<DisplayWindow>& b)
{
	if (a->layer != b->layer)
		return a->layer < b->layer;
	return a->raiseStamp < b->raiseStamp;
}


// Turns a frame's width or height into a count of pixels. Frames include their right and bottom
// edges, so a width of 99 spans 100 pixels: floor(99.5) is 99, plus 1.
int32
surface_side(float length)
{
	// Written as a negated test so that a NaN length lands here too, along with the negative width
	// of an invalid rectangle; the result stays at least one pixel.
	if (!(length >= 0))
		return 1;
	// Caps the side at 16384, which also keeps the conversion to int32 below in range.
	if (length > 16383)
		return 16384;
	return (int32)floorf(length + 0.5f) + 1;
}

} // namespace


// IDs start at 1, which leaves -1 free to mean no window in fActive, fCapture and the other ID
// fields. fLastPressButtons starts at 0, a value InjectMouseDown replaces before comparing, so the
// first press cannot count as a repeat.
DisplayBase::DisplayBase()
	:
	fNextID(1),
	fNextStamp(1),
	fActive(-1),
	fCapture(-1),
	fMouse(0, 0),
	fButtons(0),
	fModifiers(0),
	fLastWindowUnderMouse(-1),
	fLastPressTime(0),
	fLastPressOnServerClock(false),
	fForcedClicks(0),
	fReportedGrab(-1),
	fLastPressWhere(-1000, -1000),
	fLastPressButtons(0),
	fClicks(0),
	fNextSync(1)
{
}


DisplayBase::~DisplayBase()
{
}


void
DisplayBase::GetOutputs(std::vector<BRect>* frames)
{
	frames->push_back(ScreenFrame());
}


// Measures the point against the frames from GetOutputs in one pass, keeping the smallest frame
// that holds it and the nearest one that does not. With no outputs the whole screen is the answer.
BRect
DisplayBase::OutputFrameAt(BPoint where)
{
	std::vector<BRect> frames;
	GetOutputs(&frames);
	if (frames.empty())
		return ScreenFrame();
	// Of the outputs holding the point the smallest (monitors made up
	// inside a larger one are what the user means), else the nearest.
	BRect holding;
	BRect nearest = frames[0];
	float best = -1;
	for (const BRect& frame : frames) {
		// The edge pixel belongs to the output: with right at 1919, x = 1919.5 is still inside and
		// 1920 is not, so a neighbour starting at 1920 shares no point with it.
		if (where.x >= frame.left && where.x < frame.right + 1
			&& where.y >= frame.top && where.y < frame.bottom + 1) {
			// An invalid holding means none was found yet. The comparison is strict, so of two
			// outputs with the same area the first listed wins.
			if (!holding.IsValid() || frame.Width() * frame.Height()
					< holding.Width() * holding.Height())
				holding = frame;
			continue;
		}
		float dx = std::max(0.0f, std::max(frame.left - where.x,
			where.x - frame.right));
		float dy = std::max(0.0f, std::max(frame.top - where.y,
			where.y - frame.bottom));
		// The squared distance is enough, since it is compared with other squares and not
		// reported. A point level with the frame on one axis adds 0 for that axis.
		float distance = dx * dx + dy * dy;
		if (best < 0 || distance < best) {
			best = distance;
			nearest = frame;
		}
	}
	return holding.IsValid() ? holding : nearest;
}


// Hooks that do nothing unless a backend overrides them. This class calls them with fLock
// released, so an override may use methods that take it.
void DisplayBase::ActivationRequested(int32 id) {}
void DisplayBase::GrabChanged(int32 holder) {}
void DisplayBase::SyncScreen() {}


// Copies the record's fields under one hold of fLock, so they belong to the same moment. An
// unknown ID gives false and leaves state untouched.
bool
DisplayBase::GetWindowState(int32 id, DisplayWindowState* state)
{
	std::lock_guard<std::mutex> guard(fLock);
	std::shared_ptr<DisplayWindow> record = _Find(id);
	if (record == NULL)
		return false;
	state->id = record->id;
	state->title = record->title;
	state->frame = record->frame;
	state->look = record->look;
	state->feel = record->feel;
	state->flags = record->flags;
	state->shown = record->shown;
	state->gone = record->window == NULL;
	state->layer = record->layer;
	state->raiseStamp = record->raiseStamp;
	return true;
}


// Looks the window up and lets go of fLock before sending, because _Post takes that same
// non-recursive mutex itself.
void
DisplayBase::PostToWindow(int32 id, BMessage* message)
{
	std::shared_ptr<DisplayWindow> record;
	{
		std::lock_guard<std::mutex> guard(fLock);
		record = _Find(id);
	}
	if (record != NULL)
		_Post(record, message);
}


// Not a pure read: _Grabber drops grabs of hidden or removed windows on the way to its answer.
int32
DisplayBase::GrabberID()
{
	std::lock_guard<std::mutex> guard(fLock);
	std::shared_ptr<DisplayWindow> window = _Grabber();
	return window != NULL ? window->id : -1;
}


// The value lasts for one press. InjectMouseDown uses it when its caller gives no click count, and
// clears it either way.
void
DisplayBase::ForceNextClicks(int32 clicks)
{
	std::lock_guard<std::mutex> guard(fLock);
	fForcedClicks = clicks;
}


// Makes a white picture that the caller owns and must destroy. The cairo lock is held throughout.
cairo_surface_t*
DisplayBase::NewPicture(int32 width, int32 height)
{
	CairoLocker locker(cairo_lock());
	cairo_surface_t* surface = cairo_image_surface_create(
		CAIRO_FORMAT_ARGB32, width, height);
	// cairo reports a failed creation through the surface's status, not with a NULL pointer, so
	// the status has to be asked. The failed surface still needs its destroy call.
	if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
		// Too large for memory: a one-pixel picture keeps the window
		// usable without one.
		cairo_surface_destroy(surface);
		surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
	}
	// A new window is white until it paints.
	cairo_t* cr = cairo_create(surface);
	cairo_set_source_rgb(cr, 1, 1, 1);
	cairo_paint(cr);
	cairo_destroy(cr);
	return surface;
}


// Tells the backend when the window holding the grab changed; called
// outside the list lock after anything that may change it.
void
DisplayBase::_GrabMaybeChanged()
{
	// The comparison with fReportedGrab and its update happen under one hold of the lock, so two
	// threads that notice the same change report it once. -1 stands for no grab.
	int32 holder;
	{
		std::lock_guard<std::mutex> guard(fLock);
		std::shared_ptr<DisplayWindow> window = _Grabber();
		holder = window != NULL ? window->id : -1;
		if (holder == fReportedGrab)
			return;
		fReportedGrab = holder;
	}
	GrabChanged(holder);
}


// The caller must hold fLock. The shared pointer keeps the record alive after the lock is
// released, even if RemoveWindow takes it off the list meanwhile. An ID of -1 matches nothing and
// gives NULL.
std::shared_ptr<DisplayWindow>
DisplayBase::_Find(int32 id)
{
	for (const auto& window : fWindows) {
		if (window->id == id)
			return window;
	}
	return NULL;
}


// Registers a window as hidden and not running; ShowWindow and SetWindowRunning change that later.
// The ID comes from a counter, so a removed window's ID is not handed out again.
int32
DisplayBase::AddWindow(BWindow* window, const char* title, BRect frame,
	window_look look, window_feel feel, uint32 flags)
{
	auto record = std::make_shared<DisplayWindow>();
	record->window = window;
	record->messenger = BMessenger(window, window);
	record->title = title != NULL ? title : "";
	record->frame = frame;
	record->look = look;
	record->feel = feel;
	record->flags = flags;
	record->shown = false;
	record->running = false;
	record->layer = layer_for(feel);
	record->blockedInModal = false;
	record->workCount = 0;
	record->surface = CreateSurface(surface_side(frame.Width()),
		surface_side(frame.Height()));

	// The record is filled in before this point and joins the list last, so other threads cannot
	// find it half made. CreateSurface runs without fLock.
	std::lock_guard<std::mutex> guard(fLock);
	record->id = fNextID++;
	record->raiseStamp = fNextStamp++;
	fWindows.push_back(record);
	return record->id;
}


// Takes the window apart in a fixed order: off the list and out of the input state under fLock,
// then waiters and backend are told, and the surface goes last. Records may outlive this call in
// the hands of other threads, so the fields cleared here tell them the window is gone.
void
DisplayBase::RemoveWindow(int32 id)
{
	std::shared_ptr<DisplayWindow> record;
	{
		std::lock_guard<std::mutex> guard(fLock);
		record = _Find(id);
		if (record == NULL)
			return;
		fWindows.erase(std::remove(fWindows.begin(), fWindows.end(), record),
			fWindows.end());
		fGrabs.erase(std::remove(fGrabs.begin(), fGrabs.end(), id),
			fGrabs.end());
		if (fActive == id)
			fActive = -1;
		if (fCapture == id)
			fCapture = -1;
		if (fLastWindowUnderMouse == id)
			fLastWindowUnderMouse = -1;
		// _Post tests this pointer under fLock and drops messages for a window that has been
		// removed.
		record->window = NULL;
		record->shown = false;
		// Sync requests the window will never answer count as answered.
		for (int32 sync : record->pendingSyncs) {
			fSyncsWaiting.erase(std::remove(fSyncsWaiting.begin(),
				fSyncsWaiting.end(), sync), fSyncsWaiting.end());
		}
		record->pendingSyncs.clear();
	}
	// Wakes Settle, which would otherwise sleep on although the syncs it waited for were just
	// withdrawn.
	fSyncDone.notify_all();
	_GrabMaybeChanged();
	WindowChanged(record.get());
	// Waits for a thread between LockSurface and UnlockSurface to finish. One that found the
	// record earlier but gets its lock later sees the NULL surface and gives up.
	std::lock_guard<std::mutex> surfaceGuard(record->surfaceLock);
	if (record->surface != NULL) {
		CairoLocker locker(cairo_lock());
		cairo_surface_destroy(record->surface);
		record->surface = NULL;
	}
}


// Showing gives a fresh stamp, which puts the window at the front of its layer. A call that
// changes nothing returns early, so showing a shown window does not raise it.
void
DisplayBase::ShowWindow(int32 id, bool show)
{
	std::shared_ptr<DisplayWindow> record;
	{
		std::lock_guard<std::mutex> guard(fLock);
		record = _Find(id);
		if (record == NULL || record->shown == show)
			return;
		record->shown = show;
		if (show)
			record->raiseStamp = fNextStamp++;
		else {
			// A hidden window must not go on receiving the mouse, so its grab and its capture end
			// with it.
			fGrabs.erase(std::remove(fGrabs.begin(), fGrabs.end(), id),
				fGrabs.end());
			if (fCapture == id)
				fCapture = -1;
		}
	}
	WindowChanged(record.get());
	if (!show) {
		_GrabMaybeChanged();
		// Takes the focus away if this window had it and does nothing otherwise. It must run after
		// fLock is released, because _Activate locks it again.
		ActivateWindow(id, false);
	}
}


// Settle asks for answers from windows marked here and skips the others, whose loop could not
// reply.
void
DisplayBase::SetWindowRunning(int32 id)
{
	std::lock_guard<std::mutex> guard(fLock);
	std::shared_ptr<DisplayWindow> record = _Find(id);
	if (record != NULL)
		record->running = true;
}


void
DisplayBase::SetWindowFrame(int32 id, BRect frame)
{
	std::shared_ptr<DisplayWindow> record;
	bool resized;
	{
		std::lock_guard<std::mutex> guard(fLock);
		record = _Find(id);
		if (record == NULL)
			return;
		// Compares sizes, not positions: going from (0, 0, 99, 99) to (10, 10, 109, 109) is a move
		// and keeps the surface with its contents.
		resized = record->frame.Width() != frame.Width()
			|| record->frame.Height() != frame.Height();
		record->frame = frame;
	}
	if (resized) {
		cairo_surface_t* surface = CreateSurface(surface_side(frame.Width()),
			surface_side(frame.Height()));
		// The swap waits until nobody holds the old surface. The old contents are not copied over,
		// so painted stays false until UnlockSurface reports a valid rectangle.
		std::lock_guard<std::mutex> surfaceGuard(record->surfaceLock);
		if (record->surface != NULL) {
			CairoLocker locker(cairo_lock());
			cairo_surface_destroy(record->surface);
		}
		record->surface = surface;
		record->painted = false;
	}
	WindowChanged(record.get());
}


void
DisplayBase::SetWindowTitle(int32 id, const char* title)
{
	std::shared_ptr<DisplayWindow> record;
	{
		std::lock_guard<std::mutex> guard(fLock);
		record = _Find(id);
		if (record == NULL)
			return;
		record->title = title != NULL ? title : "";
	}
	WindowChanged(record.get());
}


// Works out the layer again from the new feel but keeps the raise stamp, so the window takes its
// place in the new layer by when it was last raised.
void
DisplayBase::SetWindowLookFeel(int32 id, window_look look, window_feel feel,
	uint32 flags)
{
	std::shared_ptr<DisplayWindow> record;
	{
		std::lock_guard<std::mutex> guard(fLock);
		record = _Find(id);
		if (record == NULL)
			return;
		record->look = look;
		record->feel = feel;
		record->flags = flags;
		record->layer = layer_for(feel);
	}
	WindowChanged(record.get());
}


// The new stamp is higher than those handed out before, so the window comes to the front of its
// own layer; higher layers stay above it.
void
DisplayBase::RaiseWindow(int32 id)
{
	std::shared_ptr<DisplayWindow> record;
	{
		std::lock_guard<std::mutex> guard(fLock);
		record = _Find(id);
		if (record == NULL)
			return;
		record->raiseStamp = fNextStamp++;
	}
	WindowChanged(record.get());
}


// The way in for requests from this side: after the bookkeeping the backend is asked to move the
// real focus.
void
DisplayBase::ActivateWindow(int32 id, bool active)
{
	if (_Activate(id, active, true) && active)
		ActivationRequested(id);
}


// The way in for focus changes the server reports. It does not call ActivationRequested, which
// would send the news back as a new request.
void
DisplayBase::SetActiveFromServer(int32 id, bool active)
{
	_Activate(id, active, false);
}


// Moves fActive under the lock, then tells the window losing the focus before the one gaining it.
// A window that is unknown, hidden or avoids the focus is refused and fActive stays as it was.
bool
DisplayBase::_Activate(int32 id, bool active, bool ask)
{
	std::shared_ptr<DisplayWindow> oldWindow;
	std::shared_ptr<DisplayWindow> newWindow;
	{
		std::lock_guard<std::mutex> guard(fLock);
		if (active) {
			newWindow = _Find(id);
			if (newWindow == NULL || !newWindow->shown
				|| (newWindow->flags & B_AVOID_FOCUS) != 0)
				return false;
			// Already active here, so no messages go out. Returning ask still lets ActivateWindow
			// repeat its request to the backend.
			if (fActive == id)
				return ask;
			oldWindow = _Find(fActive);
			fActive = id;
		} else {
			// A late notice that some other window lost the focus must not clear the current one.
			if (fActive != id)
				return false;
			oldWindow = _Find(id);
			fActive = -1;
		}
	}
	if (oldWindow != NULL) {
		BMessage message(B_WINDOW_ACTIVATED);
		message.AddBool("active", false);
		message.AddInt64("when", system_time());
		_Post(oldWindow, &message);
	}
	if (newWindow != NULL) {
		BMessage message(B_WINDOW_ACTIVATED);
		message.AddBool("active", true);
		message.AddInt64("when", system_time());
		_Post(newWindow, &message);
	}
	return true;
}


int32
DisplayBase::ActiveWindow()
{
	std::lock_guard<std::mutex> guard(fLock);
	return fActive;
}


// Hidden windows do not count, so a hidden window is not the front one whatever its stamp.
bool
DisplayBase::IsFront(int32 id)
{
	std::lock_guard<std::mutex> guard(fLock);
	std::shared_ptr<DisplayWindow> top;
	for (const auto& window : fWindows) {
		if (window->shown && (top == NULL || stacked_below(top, window)))
			top = window;
	}
	return top != NULL && top->id == id;
}


BWindow*
DisplayBase::WindowFor(int32 id)
{
	std::lock_guard<std::mutex> guard(fLock);
	std::shared_ptr<DisplayWindow> record = _Find(id);
	return record != NULL ? record->window : NULL;
}


// The caller must hold fLock. One pass keeps the highest window so far by stacked_below; the list
// itself is in the order of adding, not of stacking.
std::shared_ptr<DisplayWindow>
DisplayBase::_TopmostAt(BPoint where)
{
	std::shared_ptr<DisplayWindow> top;
	for (const auto& window : fWindows) {
		if (!window->shown)
			continue;
		// The frame's right and bottom edges are pixels of the window.
		BRect frame = window->frame;
		if (where.x < frame.left || where.y < frame.top
			|| where.x >= frame.right + 1 || where.y >= frame.bottom + 1)
			continue;
		if (top == NULL || stacked_below(top, window))
			top = window;
	}
	return top;
}


int32
DisplayBase::WindowAt(BPoint where)
{
	std::lock_guard<std::mutex> guard(fLock);
	std::shared_ptr<DisplayWindow> window = _TopmostAt(where);
	return window != NULL ? window->id : -1;
}


// On success returns with surfaceLock held, and the caller must hand the record to UnlockSurface.
// fLock is released before waiting, so a long paint does not block the window list.
std::shared_ptr<DisplayWindow>
DisplayBase::LockSurface(int32 id)
{
	std::shared_ptr<DisplayWindow> record;
	{
		std::lock_guard<std::mutex> guard(fLock);
		record = _Find(id);
	}
	if (record == NULL)
		return NULL;
	record->surfaceLock.lock();
	// RemoveWindow may have destroyed the surface between the lookup and the lock.
	if (record->surface == NULL) {
		record->surfaceLock.unlock();
		return NULL;
	}
	return record;
}


// Ends what LockSurface began. A valid rectangle says what was painted; an invalid one, such as
// BRect(), marks a visit that only read.
void
DisplayBase::UnlockSurface(const std::shared_ptr<DisplayWindow>& record,
	BRect painted)
{
	if (record == NULL)
		return;
	{
		CairoLocker locker(cairo_lock());
		cairo_surface_flush(record->surface);
	}
	if (painted.IsValid()) {
		record->painted = true;
		// The surface is still locked here, so the hook sees a finished picture and must not lock
		// the same surface again.
		SurfaceChanged(record.get(), painted);
	}
	record->surfaceLock.unlock();
}


void
DisplayBase::SetBlockedInModal(int32 id, bool blocked)
{
	std::lock_guard<std::mutex> guard(fLock);
	std::shared_ptr<DisplayWindow> record = _Find(id);
	if (record != NULL)
		record->blockedInModal = blocked;
}


// Appends the window's open sync requests to syncs. Taking them is not answering: they stay in
// fSyncsWaiting until SyncDone is called for each.
void
DisplayBase::TakePendingSyncs(int32 id, std::vector<int32>* syncs)
{
	std::lock_guard<std::mutex> guard(fLock);
	std::shared_ptr<DisplayWindow> record = _Find(id);
	if (record != NULL) {
		syncs->insert(syncs->end(), record->pendingSyncs.begin(),
			record->pendingSyncs.end());
		record->pendingSyncs.clear();
	}
}


// Settle compares these counters between rounds to see whether a window did something in between.
void
DisplayBase::CountWork(int32 id)
{
	std::lock_guard<std::mutex> guard(fLock);
	std::shared_ptr<DisplayWindow> record = _Find(id);
	if (record != NULL)
		record->workCount++;
}


// Marks one request as answered in both places that track it, so a request answered from the queue
// is not offered again by TakePendingSyncs. A second answer to the same request finds nothing and
// does no harm.
void
DisplayBase::SyncDone(int32 syncID)
{
	{
		std::lock_guard<std::mutex> guard(fLock);
		fSyncsWaiting.erase(std::remove(fSyncsWaiting.begin(),
			fSyncsWaiting.end(), syncID), fSyncsWaiting.end());
		for (const auto& window : fWindows) {
			window->pendingSyncs.erase(std::remove(
				window->pendingSyncs.begin(), window->pendingSyncs.end(),
				syncID), window->pendingSyncs.end());
		}
	}
	fSyncDone.notify_all();
}


// Copies the messenger under fLock and sends without it, because sending may block for up to two
// seconds and the window may need the lock to empty its queue.
void
DisplayBase::_Post(const std::shared_ptr<DisplayWindow>& window,
	BMessage* message)
{
	BMessenger messenger;
	{
		std::lock_guard<std::mutex> guard(fLock);
		if (window->window == NULL)
			return;
		messenger = window->messenger;
	}
	// A full queue holds events back for a while rather than dropping
	// them; a window that stays stuck that long loses the event.
	messenger.SendMessage(message, (BHandler*)NULL, 2000000);
}


// The caller must hold fLock. fGrabs works as a stack with the latest grab at the back; entries of
// hidden or removed windows are popped for good, and the grab beneath takes over.
std::shared_ptr<DisplayWindow>
DisplayBase::_Grabber()
{
	while (!fGrabs.empty()) {
		std::shared_ptr<DisplayWindow> window = _Find(fGrabs.back());
		if (window != NULL && window->shown)
			return window;
		fGrabs.pop_back();
	}
	return NULL;
}


// Chooses the receivers under fLock, then raises, activates and sends without it. The event goes
// to the grabbing window, else the one that captured the press, else the one under the pointer.
void
DisplayBase::_PostMouse(uint32 what, BPoint where, uint32 buttons, int32 clicks,
	int32 underID, float dx, float dy)
{
	std::vector<std::pair<std::shared_ptr<DisplayWindow>, uint32>> targets;
	uint32 modifiers;
	int32 activate = -1;
	{
		std::lock_guard<std::mutex> guard(fLock);
		modifiers = fModifiers;
		std::shared_ptr<DisplayWindow> target = _Grabber();
		if (target == NULL && fCapture >= 0)
			target = _Find(fCapture);
		std::shared_ptr<DisplayWindow> under;
		// A caller that knows the window under the pointer names it, and that overrides the search
		// by position. A hidden or unknown one counts as none.
		if (underID >= 0) {
			under = _Find(underID);
			if (under != NULL && !under->shown)
				under = NULL;
		} else
			under = _TopmostAt(where);
		if (target == NULL)
			target = under;

		// _Grabber has already popped stale entries, so an empty list means no live grab. During a
		// grab a press neither captures nor raises a window.
		if (what == B_MOUSE_DOWN && target != NULL && fGrabs.empty()) {
			fCapture = target->id;
			// A press brings its window forward and gives it the focus,
			// as a click does on every desktop; menus and other windows
			// that avoid the focus stay as they are.
			if ((target->flags & B_AVOID_FOCUS) == 0)
				activate = target->id;
		}
		// InjectMouseUp has already updated fButtons, so the capture ends with the last button
		// held. The target was chosen above, so this final release still reaches the captured
		// window.
		if (what == B_MOUSE_UP && fButtons == 0)
			fCapture = -1;

		// The window the pointer left hears of it, so its view can see
		// the pointer exit.
		if (what == B_MOUSE_MOVED) {
			int32 underID = under != NULL ? under->id : -1;
			// The extra message is skipped when the window left is also the target, which gets the
			// move anyway. With window 3 capturing, a drag from 5 to the bare desktop sends the
			// move to 3 and once to 5.
			if (fLastWindowUnderMouse != underID
				&& fLastWindowUnderMouse >= 0
				&& (target == NULL || target->id != fLastWindowUnderMouse)) {
				std::shared_ptr<DisplayWindow> left
					= _Find(fLastWindowUnderMouse);
				if (left != NULL)
					targets.push_back(std::make_pair(left, B_MOUSE_MOVED));
			}
			fLastWindowUnderMouse = underID;
		}
		if (target != NULL)
			targets.push_back(std::make_pair(target, what));
	}
	// Done before the event is posted, so the window is sent its activation ahead of the press.
	if (activate >= 0) {
		RaiseWindow(activate);
		ActivateWindow(activate, true);
	}

	for (auto& entry : targets) {
		BMessage message(entry.second);
		message.AddInt64("when", system_time());
		message.AddPoint("where", where);
		if (entry.second == B_MOUSE_WHEEL_CHANGED) {
			message.AddFloat("be:wheel_delta_x", dx);
			message.AddFloat("be:wheel_delta_y", dy);
		} else
			message.AddInt32("buttons", (int32)buttons);
		message.AddInt32("modifiers", (int32)modifiers);
		if (entry.second == B_MOUSE_DOWN)
			message.AddInt32("clicks", clicks);
		_Post(entry.first, &message);
	}
}


// fMouse changes before the event is sent, so a window that asks GetMouse while handling the move
// does not find the earlier position.
void
DisplayBase::InjectMouseMove(BPoint where, int32 under)
{
	uint32 buttons;
	{
		std::lock_guard<std::mutex> guard(fLock);
		fMouse = where;
		buttons = fButtons;
	}
	_PostMouse(B_MOUSE_MOVED, where, buttons, 0, under);
}


void
DisplayBase::InjectWheel(BPoint where, float dx, float dy, int32 under)
{
	uint32 buttons;
	{
		std::lock_guard<std::mutex> guard(fLock);
		buttons = fButtons;
	}
	_PostMouse(B_MOUSE_WHEEL_CHANGED, where, buttons, 0, under, dx, dy);
}


// Updates the pointer, buttons and click count under one lock, then posts the move, if there was
// one, and the press. No buttons given means the primary one.
void
DisplayBase::InjectMouseDown(BPoint where, uint32 buttons, int32 clicks,
	bigtime_t serverTime, int32 under)
{
	if (buttons == 0)
		buttons = B_PRIMARY_MOUSE_BUTTON;
	uint32 held;
	int32 count;
	bool moved;
	{
		std::lock_guard<std::mutex> guard(fLock);
		moved = fMouse != where;
		fMouse = where;
		// Presses are counted on one clock: the server's when it gives
		// one, else this process's.
		bool serverClock = serverTime >= 0;
		bigtime_t now = serverClock ? serverTime : system_time();
		bigtime_t speed;
		get_click_speed(&speed);
		// A repeat needs the same buttons on the same clock, close enough in time and place. With
		// a click speed of 500000, presses at 1000000, 1300000 and 1700000 count 1, 2, 3, as each
		// is measured from the one before. Times from different clocks cannot be compared.
		bool again = buttons == fLastPressButtons
			&& serverClock == fLastPressOnServerClock
			&& now >= fLastPressTime
			&& now - fLastPressTime <= speed
			&& fabsf(where.x - fLastPressWhere.x) <= kClickSlop
			&& fabsf(where.y - fLastPressWhere.y) <= kClickSlop;
		fClicks = again ? fClicks + 1 : 1;
		// A count from the caller wins over the forced one.
		if (clicks <= 0 && fForcedClicks > 0)
			clicks = fForcedClicks;
		fForcedClicks = 0;
		// The given count is stored, so counting goes on from it: after a press set to 2, a quick
		// repeat counts 3.
		if (clicks > 0)
			fClicks = clicks;
		count = fClicks;
		fLastPressTime = now;
		fLastPressOnServerClock = serverClock;
		fLastPressWhere = where;
		fLastPressButtons = buttons;
		fButtons |= buttons;
		held = fButtons;
	}
	// The window first sees the pointer arrive, with the new button still up, so that the press
	// does not come from a place it knows nothing of.
	if (moved)
		_PostMouse(B_MOUSE_MOVED, where, held & ~buttons, 0, under);
	_PostMouse(B_MOUSE_DOWN, where, held, count, under);
}


void
DisplayBase::InjectMouseUp(BPoint where, uint32 buttons, int32 under)
{
	if (buttons == 0)
		buttons = B_PRIMARY_MOUSE_BUTTON;
	uint32 held;
	bool moved;
	{
		std::lock_guard<std::mutex> guard(fLock);
		moved = fMouse != where;
		fMouse = where;
		fButtons &= ~buttons;
		held = fButtons;
	}
	// fButtons has lost the button already, so it is added back here: the pointer travelled with
	// it still down. The capture is still in force, so this move goes to the captured window.
	if (moved)
		_PostMouse(B_MOUSE_MOVED, where, held | buttons, 0, under);
	_PostMouse(B_MOUSE_UP, where, held, 0, under);
}


// Sends a key down and a key up for one key press. The receiver is the grabbing window, else the
// one named by focus, else the active one; with none, nothing is sent.
void
DisplayBase::InjectKey(const char* bytes, int32 key, uint32 modifiers,
	int32 focus)
{
	if (bytes == NULL || bytes[0] == '\0')
		return;
	std::shared_ptr<DisplayWindow> target;
	{
		std::lock_guard<std::mutex> guard(fLock);
		fModifiers = modifiers;
		target = _Grabber();
		if (target == NULL && focus >= 0)
			target = _Find(focus);
		if (target == NULL)
			target = _Find(fActive);
	}
	if (target == NULL)
		return;
	for (uint32 what : {(uint32)B_KEY_DOWN, (uint32)B_KEY_UP}) {
		BMessage message(what);
		message.AddInt64("when", system_time());
		message.AddString("bytes", bytes);
		// Adds one entry per byte, so a two-byte UTF-8 character gives two "byte" entries, while
		// raw_char below holds just the first byte.
		for (const char* b = bytes; *b != '\0'; b++)
			message.AddInt8("byte", (int8)*b);
		message.AddInt32("key", key);
		message.AddInt32("raw_char", (int32)(uint8)bytes[0]);
		message.AddInt32("modifiers", (int32)modifiers);
		_Post(target, &message);
	}
	// The modifiers last as long as the two messages take to send; clearing them keeps them out of
	// later mouse events.
	std::lock_guard<std::mutex> guard(fLock);
	fModifiers = 0;
}


// Either pointer may be NULL when the caller wants one value.
void
DisplayBase::GetMouse(BPoint* where, uint32* buttons)
{
	std::lock_guard<std::mutex> guard(fLock);
	if (where != NULL)
		*where = fMouse;
	if (buttons != NULL)
		*buttons = fButtons;
}


uint32
DisplayBase::Modifiers()
{
	std::lock_guard<std::mutex> guard(fLock);
	return fModifiers;
}


// Puts the window on top of the grab stack. A NULL, unknown or hidden window gets B_BAD_VALUE;
// _Grabber would discard a hidden one anyway.
status_t
DisplayBase::GrabEvents(BWindow* window)
{
	status_t status = B_BAD_VALUE;
	{
		std::lock_guard<std::mutex> guard(fLock);
		for (const auto& record : fWindows) {
			if (record->window == window && window != NULL) {
				if (!record->shown)
					return B_BAD_VALUE;
				// Removing an earlier entry first keeps a window on the stack once, so grabs do
				// not nest and one ReleaseEvents ends them however often it grabbed.
				fGrabs.erase(std::remove(fGrabs.begin(), fGrabs.end(),
					record->id), fGrabs.end());
				fGrabs.push_back(record->id);
				// Forgets the window that took the last press, so the mouse does not return to it
				// when the grab ends.
				fCapture = -1;
				status = B_OK;
				break;
			}
		}
	}
	if (status == B_OK)
		_GrabMaybeChanged();
	return status;
}


// Removes the window wherever it sits in the stack. If it was on top, the grab below becomes
// current again and the backend hears of the new holder.
void
DisplayBase::ReleaseEvents(BWindow* window)
{
	{
		std::lock_guard<std::mutex> guard(fLock);
		for (const auto& record : fWindows) {
			if (record->window == window && window != NULL) {
				fGrabs.erase(std::remove(fGrabs.begin(), fGrabs.end(),
					record->id), fGrabs.end());
				break;
			}
		}
	}
	_GrabMaybeChanged();
}


BWindow*
DisplayBase::Grabber()
{
	std::lock_guard<std::mutex> guard(fLock);
	std::shared_ptr<DisplayWindow> window = _Grabber();
	return window != NULL ? window->window : NULL;
}


// Waits until the windows are idle. Each round sends a sync request to the running windows, waits
// for the answers and reads their work counters; two rounds with equal counts mean nothing
// happened in between. Totals of 4, 6 and 6 end after the third round, so success takes at least
// two.
status_t
DisplayBase::Settle(bigtime_t timeout)
{
	bigtime_t deadline = system_time() + timeout;
	std::vector<std::pair<int32, int64>> lastCounts;
	// The cap ends the wait for windows that keep making work, such as an animation, even when the
	// deadline is far off.
	for (int round = 0; round < 100; round++) {
		std::vector<std::pair<std::shared_ptr<DisplayWindow>, int32>> asked;
		std::vector<std::pair<int32, int64>> counts;
		{
			std::lock_guard<std::mutex> guard(fLock);
			for (const auto& window : fWindows) {
				// A window whose thread never started has nobody to answer.
				if (window->window == NULL || !window->running)
					continue;
				int32 sync = fNextSync++;
				fSyncsWaiting.push_back(sync);
				// A window blocked in a modal wait answers from there.
				window->pendingSyncs.push_back(sync);
				asked.push_back(std::make_pair(window, sync));
			}
		}
		// Sent without fLock, since a full queue can hold up each send for a second and the
		// windows need the lock to answer.
		for (auto& entry : asked) {
			BMessenger messenger;
			{
				std::lock_guard<std::mutex> guard(fLock);
				messenger = entry.first->messenger;
			}
			BMessage sync(kMsgWindowSync);
			sync.AddInt32("id", entry.second);
			if (messenger.SendMessage(&sync, (BHandler*)NULL, 1000000)
					!= B_OK) {
				// A window that never ran or is gone has nothing queued.
				SyncDone(entry.second);
			}
		}
		{
			std::unique_lock<std::mutex> lock(fLock);
			// Loops because a wakeup may concern another request or none at all. The wait gives up
			// fLock while asleep, which lets SyncDone get in, and lasts 50 milliseconds at most
			// before looking again.
			for (;;) {
				bool pending = false;
				for (auto& entry : asked) {
					if (std::find(fSyncsWaiting.begin(), fSyncsWaiting.end(),
							entry.second) != fSyncsWaiting.end())
						pending = true;
				}
				if (!pending)
					break;
				bigtime_t now = system_time();
				if (now >= deadline) {
					// Withdraws this round's requests from both lists, so unanswered ones do not
					// pile up and a late answer finds nothing to do.
					for (auto& entry : asked) {
						fSyncsWaiting.erase(std::remove(fSyncsWaiting.begin(),
							fSyncsWaiting.end(), entry.second),
							fSyncsWaiting.end());
						auto& syncs = entry.first->pendingSyncs;
						syncs.erase(std::remove(syncs.begin(), syncs.end(),
							entry.second), syncs.end());
					}
					return B_TIMED_OUT;
				}
				fSyncDone.wait_for(lock,
					std::chrono::microseconds(std::min<bigtime_t>(
						deadline - now, 50000)));
			}
			// The pairs carry the window IDs in list order, so a window added or removed between
			// rounds also counts as a change.
			for (const auto& window : fWindows)
				counts.push_back(std::make_pair(window->id, window->workCount));
		}
		if (round > 0 && counts == lastCounts) {
			SyncScreen();
			return B_OK;
		}
		lastCounts = counts;
	}
	return B_TIMED_OUT;
}


// Appends the windows from back to front, hidden ones included. Sorting a copy leaves fWindows in
// its own order.
void
DisplayBase::ListWindows(std::vector<DisplayWindowInfo>* list)
{
	std::lock_guard<std::mutex> guard(fLock);
	std::vector<std::shared_ptr<DisplayWindow>> sorted = fWindows;
	std::stable_sort(sorted.begin(), sorted.end(), stacked_below);
	for (const auto& window : sorted) {
		DisplayWindowInfo info;
		info.id = window->id;
		info.title = window->title;
		info.frame = window->frame;
		info.shown = window->shown;
		info.active = window->id == fActive;
		info.look = window->look;
		info.feel = window->feel;
		list->push_back(info);
	}
}


cairo_surface_t*
DisplayBase::CopyWindowPicture(int32 id)
{
	return CopySurfacePicture(id);
}


// Returns a copy the caller must destroy, or NULL when the window is unknown or its surface is
// gone.
cairo_surface_t*
DisplayBase::CopySurfacePicture(int32 id)
{
	std::shared_ptr<DisplayWindow> record = LockSurface(id);
	if (record == NULL)
		return NULL;
	cairo_surface_t* surface = record->surface;
	CairoLocker locker(cairo_lock());
	int width = cairo_image_surface_get_width(surface);
	int height = cairo_image_surface_get_height(surface);
	cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
		width, height);
	cairo_t* cr = cairo_create(copy);
	cairo_set_source_surface(cr, surface, 0, 0);
	// SOURCE replaces the pixels with their alpha, so the copy is exact and not a blend.
	cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
	cairo_paint(cr);
	cairo_destroy(cr);
	cairo_surface_flush(copy);
	UnlockSurface(record, BRect());
	return copy;
}


// Builds the screen from the desktop colour and the shown windows' surfaces, painted back to
// front. The caller owns the result.
cairo_surface_t*
DisplayBase::CopyScreenPicture()
{
	BRect screen = ScreenFrame();
	cairo_surface_t* picture;
	cairo_t* cr;
	{
		CairoLocker locker(cairo_lock());
		picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
			surface_side(screen.Width()), surface_side(screen.Height()));
		cr = cairo_create(picture);
		rgb_color desktop = ui_color(B_DESKTOP_COLOR);
		cairo_set_source_rgb(cr, desktop.red / 255.0, desktop.green / 255.0,
			desktop.blue / 255.0);
		cairo_paint(cr);
	}

	// IDs and frames are copied out first because LockSurface takes fLock itself. A window removed
	// after that is skipped in the loop below.
	std::vector<std::pair<int32, BRect>> shown;
	{
		std::lock_guard<std::mutex> guard(fLock);
		std::vector<std::shared_ptr<DisplayWindow>> sorted = fWindows;
		std::stable_sort(sorted.begin(), sorted.end(), stacked_below);
		for (const auto& window : sorted) {
			if (window->shown)
				shown.push_back(std::make_pair(window->id, window->frame));
		}
	}
	for (auto& entry : shown) {
		std::shared_ptr<DisplayWindow> record = LockSurface(entry.first);
		if (record == NULL)
			continue;
		{
			// The cairo lock is taken after the surface's lock, as in UnlockSurface and
			// RemoveWindow, and released between windows. Holding it while waiting for a surface
			// could deadlock with a painter that needs it to finish.
			CairoLocker locker(cairo_lock());
			// Shifts from screen coordinates to the picture's: a window at x = 150 on a screen
			// starting at 100 is painted at 50.
			cairo_set_source_surface(cr, record->surface,
				entry.second.left - screen.left,
				entry.second.top - screen.top);
			cairo_paint(cr);
		}
		UnlockSurface(record, BRect());
	}
	CairoLocker locker(cairo_lock());
	cairo_destroy(cr);
	cairo_surface_flush(picture);
	return picture;
}



// B_OK says the event was injected, not that a window received it.
status_t
DisplayBase::SendMouseMove(BPoint where)
{
	InjectMouseMove(where);
	return B_OK;
}


status_t
DisplayBase::SendMouseButton(BPoint where, uint32 buttons, bool down,
	int32 clicks)
{
	if (down)
		InjectMouseDown(where, buttons, clicks);
	else
		InjectMouseUp(where, buttons);
	return B_OK;
}


status_t
DisplayBase::SendKey(const char* bytes, uint32 modifiers)
{
	InjectKey(bytes, 0, modifiers);
	return B_OK;
}


// Reads one pixel, with where counted from the top left of the window's picture. A point outside
// gives B_BAD_VALUE and leaves color untouched.
status_t
DisplayBase::GetPixel(int32 id, BPoint where, rgb_color* color)
{
	std::shared_ptr<DisplayWindow> record = LockSurface(id);
	if (record == NULL)
		return B_BAD_VALUE;
	cairo_surface_t* surface = record->surface;
	CairoLocker locker(cairo_lock());
	int x = (int)where.x;
	int y = (int)where.y;
	status_t status = B_BAD_VALUE;
	// Tests the float values for the lower bound, because truncation would turn -0.5 into 0 and
	// let it pass.
	if (where.x >= 0 && where.y >= 0
		&& x < cairo_image_surface_get_width(surface)
		&& y < cairo_image_surface_get_height(surface)) {
		const uint8* data = cairo_image_surface_get_data(surface);
		int stride = cairo_image_surface_get_stride(surface);
		// ARGB32 pixels are 32-bit words in the machine's byte order, so the shifts below work on
		// either endianness. The stride is in bytes, hence the byte pointer.
		uint32 pixel = *(const uint32*)(data + y * stride + x * 4);
		uint8 alpha = (uint8)(pixel >> 24);
		// Unpremultiply; the pictures are opaque in practice.
		auto channel = [alpha](uint32 value) {
			// A fully transparent pixel has no colour to recover, and dividing by its alpha is not
			// possible.
			if (alpha == 0)
				return (uint8)0;
			// Adding half of alpha rounds to the nearest value: 64 at alpha 128 gives (16320 + 64)
			// / 128 = 128.
			return (uint8)((value * 255 + alpha / 2) / alpha);
		};
		color->red = channel((pixel >> 16) & 0xff);
		color->green = channel((pixel >> 8) & 0xff);
		color->blue = channel(pixel & 0xff);
		color->alpha = alpha;
		status = B_OK;
	}
	UnlockSurface(record, BRect());
	return status;
}


// Takes over the picture and destroys it whether or not the writing worked, so callers can pass a
// fresh copy straight in.
static status_t
write_png(cairo_surface_t* picture, const char* path)
{
	if (picture == NULL)
		return B_BAD_VALUE;
	CairoLocker locker(cairo_lock());
	cairo_status_t written = cairo_surface_write_to_png(picture, path);
	cairo_surface_destroy(picture);
	if (written == CAIRO_STATUS_WRITE_ERROR)
		return B_IO_ERROR;
	return written == CAIRO_STATUS_SUCCESS ? B_OK : B_ERROR;
}


// A negative ID means the whole screen. The path is checked before the copy is made, so no picture
// is left without an owner.
status_t
DisplayBase::WritePicture(int32 id, const char* path)
{
	if (path == NULL)
		return B_BAD_VALUE;
	return write_png(id < 0 ? CopyScreenPicture() : CopyWindowPicture(id),
		path);
}


// cairo calls this with one piece of the PNG after another; closure is the string that PictureData
// passed.
static cairo_status_t
append_png(void* closure, const unsigned char* data, unsigned int length)
{
	((std::string*)closure)->append((const char*)data, length);
	return CAIRO_STATUS_SUCCESS;
}


// Like WritePicture, but into memory. The string is cleared once there is a picture, so an unknown
// window leaves its old contents alone.
status_t
DisplayBase::PictureData(int32 id, std::string* png)
{
	if (png == NULL)
		return B_BAD_VALUE;
	cairo_surface_t* picture = id < 0
		? CopyScreenPicture() : CopyWindowPicture(id);
	if (picture == NULL)
		return B_BAD_VALUE;
	png->clear();
	CairoLocker locker(cairo_lock());
	cairo_status_t status = cairo_surface_write_to_png_stream(picture,
		append_png, png);
	cairo_surface_destroy(picture);
	return status == CAIRO_STATUS_SUCCESS ? B_OK : B_ERROR;
}

} // namespace BPrivate
