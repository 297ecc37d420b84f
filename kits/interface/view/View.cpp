// View.cpp: BView: the view tree, geometry, focus and events, archiving.
// The drawing state and calls are in ViewDrawing.cpp.
#include <View.h>

#include <Bitmap.h>
#include <Button.h>
#include <Looper.h>
#include <Message.h>
#include <Window.h>

#include <dlfcn.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <string>

#include "Display.h"
#include "InstantiationSymbol.h"
#include "ViewPrivate.h"


using BPrivate::ViewData;
using BPrivate::WindowData;


namespace BPrivate {

// Implements the view tree and what depends on it: coordinates, clipping, focus, hiding, redraw
// requests and archiving. The state of a BView sits in its ViewData, whose parent, children and
// window pointers form the tree. A view's place in the window is not stored but found by walking
// up the parents, so moving or scrolling a view carries its subtree along. AddChild links a child
// before running the attach hooks, and RemoveSelf runs the detach hooks before breaking the links.
// MoveTo and ResizeTo measure the visible area before the change, so that both the old and the new
// area are redrawn.
ViewData::ViewData(BView* view, BRect frame, uint32 resizingMode,
	uint32 flags)
	:
	view(view),
	frame(frame),
	scroll(0, 0),
	resizingMode(resizingMode),
	flags(flags),
	parent(NULL),
	window(NULL),
	hideCount(0),
	eventMask(0),
	eventOptions(0),
	mouseInside(false),
	context(NULL)
{
	viewColor = make_color(255, 255, 255);
	state.high = make_color(0, 0, 0);
	state.low = make_color(255, 255, 255);
	state.mode = B_OP_COPY;
	state.sourceAlpha = B_PIXEL_ALPHA;
	state.alphaFunction = B_ALPHA_OVERLAY;
	state.penSize = 1.0f;
	state.pen = BPoint(0, 0);
	state.origin = BPoint(0, 0);
	state.font = *be_plain_font;
}


// Returns what must be added to a point in this view's coordinates to get window coordinates. A
// view at left 10 inside a top-level view at left 20 scrolled by 5 has the x offset 10 + (20 - 5)
// = 25.
BPoint
ViewData::OffsetToWindow() const
{
	BPoint offset(0, 0);
	for (const ViewData* data = this; data != NULL;
			data = data->parent != NULL ? data->parent->fData : NULL) {
		offset.x += data->frame.left - data->scroll.x;
		offset.y += data->frame.top - data->scroll.y;
	}
	return offset;
}


// Clips the view's frame against the frames of its ancestors, in window coordinates. A hidden view
// on the way up, or an empty intersection, gives the invalid default rectangle, so callers must
// test IsValid() before using the result.
BRect
ViewData::VisibleInWindow() const
{
	BRect visible;
	bool first = true;
	for (const ViewData* data = this; data != NULL;
			data = data->parent != NULL ? data->parent->fData : NULL) {
		if (data->hideCount > 0)
			return BRect();
		// A frame is expressed in the parent's coordinates, so it is the parent's offset,
		// including the parent's scroll, that moves it into the window. A top-level frame needs no
		// offset.
		BPoint parentOffset(0, 0);
		if (data->parent != NULL)
			parentOffset = data->parent->fData->OffsetToWindow();
		BRect rect = data->frame.OffsetByCopy(parentOffset);
		// The first frame is taken as it is, because intersecting it with the invalid initial
		// rectangle would leave nothing.
		visible = first ? rect : (visible & rect);
		first = false;
		if (!visible.IsValid())
			return BRect();
	}
	return visible;
}


// The window pointer and the handler registration come before the hook, so AttachedToWindow() can
// already use Window(). A parent's hook runs before those of its children.
void
ViewData::Attach(BWindow* newWindow)
{
	window = newWindow;
	newWindow->AddHandler(view);
	newWindow->fData->treeGeneration++;
	view->AttachedToWindow();
	// The hook may have removed the view again.
	if (window != newWindow)
		return;
	std::vector<BView*> copy = children;
	for (BView* child : copy) {
		if (child->fData->parent == view)
			child->fData->Attach(newWindow);
	}
}


void
ViewData::CallAllAttached()
{
	// Hooks can change the child list, which would invalidate iterators into it, so the loop runs
	// over a copy. The test skips children that have since moved to another parent or window.
	std::vector<BView*> copy = children;
	for (BView* child : copy) {
		if (child->fData->parent == view && child->fData->window == window)
			child->fData->CallAllAttached();
	}
	// Called after the children, so a view's AllAttached() follows those of its descendants. The
	// window is tested again because their hooks may have detached this view.
	if (window != NULL)
		view->AllAttached();
}


void
ViewData::CallDetached()
{
	if (window == NULL)
		return;
	// Remembered before the hook runs, so that the loop can recognise the children still belonging
	// to the window being left.
	BWindow* oldWindow = window;
	view->DetachedFromWindow();
	std::vector<BView*> copy = children;
	for (BView* child : copy) {
		if (child->fData->parent == view && child->fData->window == oldWindow)
			child->fData->CallDetached();
	}
}


void
ViewData::CallAllDetached()
{
	if (window == NULL)
		return;
	BWindow* oldWindow = window;
	std::vector<BView*> copy = children;
	for (BView* child : copy) {
		if (child->fData->parent == view && child->fData->window == oldWindow)
			child->fData->CallAllDetached();
	}
	// Reached after the children have been handled, which gives the bottom-up order. A view whose
	// window changed meanwhile gets no call.
	if (window == oldWindow)
		view->AllDetached();
}


void
ViewData::Unlink()
{
	if (window == NULL)
		return;
	BWindow* oldWindow = window;
	// The descendants leave first. No view hook is called in this walk, so it uses the child list
	// directly instead of a copy.
	for (BView* child : children)
		child->fData->Unlink();
	// The window's records and handler list are updated while the view still points to the window;
	// the pointer is cleared last.
	WindowData::Of(oldWindow)->ViewDetached(view);
	oldWindow->RemoveHandler(view);
	WindowData::Of(oldWindow)->treeGeneration++;
	window = NULL;
	context = NULL;
}


void
ViewData::Detach()
{
	// The hooks see the window: DetachedFromWindow from the top down, then
	// AllDetached from the bottom up, as attaching runs them the other way;
	// only then does the subtree leave the window.
	CallDetached();
	CallAllDetached();
	Unlink();
}


namespace {

// Finds a class's static Instantiate by its name, as BeOS finds add-on
// classes (InstantiationSymbol.h).
instantiation_func
FindInstantiationFunc(const char* className)
{
	std::string symbol;
	if (!instantiation_symbol(className, &symbol))
		return NULL;
	// RTLD_DEFAULT searches the program and the libraries already loaded globally. No library is
	// loaded here, and a missing symbol gives NULL.
	return (instantiation_func)dlsym(RTLD_DEFAULT, symbol.c_str());
}

} // namespace


// Rebuilds one view from its archive, with its class chosen by the "class" string. The caller owns
// the result; NULL means there was no class name, no instantiation function, or no view produced.
BView*
instantiate_view(BMessage* archive)
{
	const char* className;
	if (archive == NULL || archive->FindString("class", &className) != B_OK)
		return NULL;
	if (strcmp(className, "BView") == 0)
		return new(std::nothrow) BView(archive);
	instantiation_func function = FindInstantiationFunc(className);
	if (function == NULL)
		return NULL;
	// The function promises just a BArchivable, so the cast checks that it really is a view. An
	// object of another kind is deleted here, as nobody else would own it.
	BArchivable* object = function(archive);
	BView* view = dynamic_cast<BView*>(object);
	if (view == NULL)
		delete object;
	return view;
}

} // namespace BPrivate


// #pragma mark - BView


BView::BView(BRect frame, const char* name, uint32 resizingMode,
	uint32 flags)
	:
	BHandler(name),
	fData(new ViewData(this, frame, resizingMode, flags))
{
}


// Restores the fields that Archive() writes. Each is optional: when one is missing, the ViewData
// default set above stays in force, starting with an empty frame and no resizing rule.
BView::BView(BMessage* archive)
	:
	BHandler(archive),
	fData(new ViewData(this, BRect(0, 0, -1, -1), B_FOLLOW_NONE, 0))
{
	if (archive == NULL)
		return;
	BRect frame;
	if (archive->FindRect("_frame", &frame) == B_OK)
		fData->frame = frame;
	const char* name;
	if (archive->FindString("_name", &name) == B_OK)
		SetName(name);
	int32 value;
	if (archive->FindInt32("_resize_mode", &value) == B_OK)
		fData->resizingMode = (uint32)value;
	if (archive->FindInt32("_flags", &value) == B_OK)
		fData->flags = (uint32)value;
	// The range test keeps a number outside the drawing modes from being cast into the
	// enumeration.
	if (archive->FindInt32("_dmode", &value) == B_OK
		&& value >= B_OP_COPY && value <= B_OP_ALPHA)
		fData->state.mode = (drawing_mode)value;
	const void* data;
	ssize_t size;
	// The size is checked before copying, because the item's length comes from the archive and may
	// differ from an rgb_color.
	if (archive->FindData("_view_color", B_RGB_COLOR_TYPE, &data, &size)
			== B_OK && size == sizeof(rgb_color))
		memcpy(&fData->viewColor, data, sizeof(rgb_color));
	if (archive->FindData("_high_color", B_RGB_COLOR_TYPE, &data, &size)
			== B_OK && size == sizeof(rgb_color))
		memcpy(&fData->state.high, data, sizeof(rgb_color));
	if (archive->FindData("_low_color", B_RGB_COLOR_TYPE, &data, &size)
			== B_OK && size == sizeof(rgb_color))
		memcpy(&fData->state.low, data, sizeof(rgb_color));
	const char* family;
	const char* style;
	// The family is item 0 and the style item 1 of the same field, in the order Archive() adds
	// them. Both must be present for the font to change.
	if (archive->FindString("_fname", 0, &family) == B_OK
		&& archive->FindString("_fname", 1, &style) == B_OK) {
		font_family familyName;
		font_style styleName;
		// strncpy() leaves a string unterminated when the source fills the buffer, so the last
		// byte is set by hand and longer names are cut.
		strncpy(familyName, family, sizeof(familyName) - 1);
		familyName[sizeof(familyName) - 1] = '\0';
		strncpy(styleName, style, sizeof(styleName) - 1);
		styleName[sizeof(styleName) - 1] = '\0';
		fData->state.font.SetFamilyAndStyle(familyName, styleName);
	}
	float fontSize;
	if (archive->FindFloat("_fsize", &fontSize) == B_OK)
		fData->state.font.SetSize(fontSize);

	BMessage childArchive;
	// Runs until the first index without an archived child. A child that cannot be instantiated is
	// passed over, and the rest keep their order.
	for (int32 i = 0; archive->FindMessage("_views", i, &childArchive) == B_OK;
			i++) {
		BView* child = BPrivate::instantiate_view(&childArchive);
		if (child != NULL)
			AddChild(child);
	}
}


BView::~BView()
{
	// Leaves the tree while fData is still alive. The derived part of this object is already gone,
	// so hooks called on it from here reach BView's own versions, not the overrides.
	if (fData->window != NULL || fData->parent != NULL)
		RemoveSelf();
	std::vector<BView*> children;
	// The list is emptied and the parent pointers are cleared before deletion, so that a child's
	// destructor does not call RemoveSelf() and edit the list being walked.
	children.swap(fData->children);
	for (BView* child : children) {
		child->fData->parent = NULL;
		delete child;
	}
	delete fData;
}


BArchivable*
BView::Instantiate(BMessage* archive)
{
	if (!validate_instantiation(archive, "BView"))
		return NULL;
	return new(std::nothrow) BView(archive);
}


// Writes the names that the archive constructor reads, so the two must change together. The status
// is carried from step to step, and after a failure the remaining items are not added.
status_t
BView::Archive(BMessage* archive, bool deep) const
{
	if (archive == NULL)
		return B_BAD_VALUE;
	status_t status = BHandler::Archive(archive, deep);
	if (status == B_OK)
		status = archive->AddRect("_frame", fData->frame);
	if (status == B_OK && Name() != NULL)
		status = archive->AddString("_name", Name());
	if (status == B_OK)
		status = archive->AddInt32("_resize_mode",
			(int32)fData->resizingMode);
	if (status == B_OK)
		status = archive->AddInt32("_flags", (int32)fData->flags);
	if (status == B_OK)
		status = archive->AddInt32("_dmode", (int32)fData->state.mode);
	if (status == B_OK)
		status = archive->AddData("_view_color", B_RGB_COLOR_TYPE,
			&fData->viewColor, sizeof(rgb_color));
	if (status == B_OK)
		status = archive->AddData("_high_color", B_RGB_COLOR_TYPE,
			&fData->state.high, sizeof(rgb_color));
	if (status == B_OK)
		status = archive->AddData("_low_color", B_RGB_COLOR_TYPE,
			&fData->state.low, sizeof(rgb_color));
	if (status == B_OK) {
		font_family family;
		font_style style;
		fData->state.font.GetFamilyAndStyle(&family, &style);
		// Two strings go under one name, family first; the constructor tells them apart by index.
		status = archive->AddString("_fname", family);
		if (status == B_OK)
			status = archive->AddString("_fname", style);
		if (status == B_OK)
			status = archive->AddFloat("_fsize", fData->state.font.Size());
	}
	if (status == B_OK && deep) {
		// Children are stored in list order, which restores their sibling order. A child whose own
		// Archive() fails is left out without changing the status, whereas a failed AddMessage()
		// ends the loop.
		for (BView* child : fData->children) {
			BMessage childArchive;
			if (child->Archive(&childArchive, true) == B_OK)
				status = archive->AddMessage("_views", &childArchive);
			if (status != B_OK)
				break;
		}
	}
	return status;
}


// Empty defaults, so that a subclass overrides just the hooks it needs. KeyDown() is not among
// them because it has default behaviour, defined below.
void BView::AttachedToWindow() {}
void BView::AllAttached() {}
void BView::DetachedFromWindow() {}
void BView::AllDetached() {}
void BView::Draw(BRect updateRect) {}
void BView::DrawAfterChildren(BRect updateRect) {}
void BView::MouseDown(BPoint where) {}
void BView::MouseUp(BPoint where) {}
void BView::MouseMoved(BPoint where, uint32 transit, const BMessage* drag) {}
void BView::KeyUp(const char* bytes, int32 numBytes) {}
void BView::Pulse() {}
void BView::FrameMoved(BPoint newPosition) {}
void BView::FrameResized(float newWidth, float newHeight) {}
void BView::WindowActivated(bool active) {}
void BView::TargetedByScrollView(BScrollView* scroller) {}


void
BView::MessageReceived(BMessage* message)
{
	BHandler::MessageReceived(message);
}


// Collects the navigable views of the subtree in tree order.
static void
collect_navigable(BView* view, std::vector<BView*>* list)
{
	// Returning here drops the whole subtree, since the descendants of a hidden view are hidden
	// too.
	if (view->IsHidden())
		return;
	if ((view->Flags() & B_NAVIGABLE) != 0)
		list->push_back(view);
	for (int32 i = 0; i < view->CountChildren(); i++)
		collect_navigable(view->ChildAt(i), list);
}


// Default keyboard handling: Tab moves the focus through the window's navigable views, and Enter
// is passed to the default button. Other keys are ignored. An override that wants this behaviour
// must call it.
void
BView::KeyDown(const char* bytes, int32 numBytes)
{
	if (fData->window == NULL || bytes == NULL || numBytes < 1)
		return;
	BWindow* window = fData->window;
	if (bytes[0] == B_TAB) {
		std::vector<BView*> navigable;
		for (int32 i = 0; i < window->CountChildren(); i++)
			collect_navigable(window->ChildAt(i), &navigable);
		if (navigable.empty())
			return;
		// The live keyboard state is just a fallback. The modifiers recorded in the current
		// message take precedence, as Shift may have been released since the key was pressed.
		bool backwards = (modifiers() & B_SHIFT_KEY) != 0;
		BMessage* current = window->CurrentMessage();
		int32 heldModifiers;
		if (current != NULL && current->FindInt32("modifiers", &heldModifiers)
				== B_OK)
			backwards = (heldModifiers & B_SHIFT_KEY) != 0;
		auto found = std::find(navigable.begin(), navigable.end(), this);
		size_t index = 0;
		if (found != navigable.end()) {
			size_t at = found - navigable.begin();
			// Wraps at both ends. Adding size - 1 steps back without taking an unsigned index
			// below zero: with three views, going back from 0 gives (0 + 2) % 3 = 2, and going
			// forward from 2 gives 0.
			index = backwards ? (at + navigable.size() - 1) % navigable.size()
				: (at + 1) % navigable.size();
		} else if (backwards)
			index = navigable.size() - 1;
		navigable[index]->MakeFocus(true);
		return;
	}
	if (bytes[0] == B_ENTER) {
		BButton* button = window->DefaultButton();
		// The comparison stops the default button from passing Enter to itself without end.
		if (button != NULL && (BView*)button != this)
			((BView*)button)->KeyDown(bytes, numBytes);
	}
}


// #pragma mark - tree


void
BView::AddChild(BView* child, BView* before)
{
	// A child that already has a parent or a window is refused silently; it must be removed from
	// there first.
	if (child == NULL || child == this || child->fData->parent != NULL
		|| child->fData->window != NULL)
		return;
	// A view may not become its own descendant.
	for (BView* ancestor = this; ancestor != NULL;
			ancestor = ancestor->fData->parent) {
		if (ancestor == child)
			return;
	}
	// When before is NULL or not a child of this view, the position is the end of the list and the
	// child is appended.
	auto position = fData->children.end();
	if (before != NULL) {
		position = std::find(fData->children.begin(), fData->children.end(),
			before);
	}
	fData->children.insert(position, child);
	// The parent link is set before attaching, so hooks already see correct coordinates and
	// ancestors.
	child->fData->parent = this;
	if (fData->window != NULL) {
		// Kept in a local because the hooks may detach the child or this view; the tests below
		// check what still holds after them.
		BWindow* window = fData->window;
		child->fData->Attach(window);
		if (child->fData->window == window)
			child->fData->CallAllAttached();
		if (child->fData->parent == this)
			child->Invalidate(child->Bounds());
		WindowData::Of(window)->UpdatePulse();
	}
}


// Refuses a view that is not a direct child. The removed view is not deleted, so the caller
// becomes responsible for it.
bool
BView::RemoveChild(BView* child)
{
	if (child == NULL || child->fData->parent != this)
		return false;
	return child->RemoveSelf();
}


bool
BView::RemoveSelf()
{
	BWindow* window = fData->window;
	// Without a parent the view is either top-level, in which case the window's own list must be
	// updated, or not in a tree at all.
	if (fData->parent == NULL) {
		if (window == NULL)
			return false;
		return window->RemoveChild(this);
	}
	// Must be measured before detaching, as the path to the window is lost afterwards and the
	// vacated area could no longer be invalidated.
	BRect visible = fData->VisibleInWindow();
	if (window != NULL)
		fData->Detach();
	// The hooks may have moved the view already.
	if (fData->parent != NULL) {
		std::vector<BView*>& siblings = fData->parent->fData->children;
		siblings.erase(std::remove(siblings.begin(), siblings.end(), this),
			siblings.end());
		fData->parent = NULL;
	}
	if (window != NULL && visible.IsValid())
		window->fData->Invalidate(visible);
	return true;
}


int32
BView::CountChildren() const
{
	return (int32)fData->children.size();
}


BView*
BView::ChildAt(int32 index) const
{
	if (index < 0 || index >= (int32)fData->children.size())
		return NULL;
	return fData->children[index];
}


// A top-level view has no parent, so its siblings are looked up in the window's list. The last
// sibling, and a view outside a tree, give NULL.
BView*
BView::NextSibling() const
{
	const std::vector<BView*>* siblings = NULL;
	if (fData->parent != NULL)
		siblings = &fData->parent->fData->children;
	else if (fData->window != NULL)
		siblings = &fData->window->fData->children;
	if (siblings == NULL)
		return NULL;
	auto found = std::find(siblings->begin(), siblings->end(), this);
	if (found == siblings->end() || found + 1 == siblings->end())
		return NULL;
	return *(found + 1);
}


BView*
BView::PreviousSibling() const
{
	const std::vector<BView*>* siblings = NULL;
	if (fData->parent != NULL)
		siblings = &fData->parent->fData->children;
	else if (fData->window != NULL)
		siblings = &fData->window->fData->children;
	if (siblings == NULL)
		return NULL;
	auto found = std::find(siblings->begin(), siblings->end(), this);
	if (found == siblings->end() || found == siblings->begin())
		return NULL;
	return *(found - 1);
}


// Searches depth first, beginning with this view itself. If several views share the name, the
// first in tree order is returned; unnamed views do not match.
BView*
BView::FindView(const char* name) const
{
	if (name == NULL)
		return NULL;
	if (Name() != NULL && strcmp(Name(), name) == 0)
		return const_cast<BView*>(this);
	for (BView* child : fData->children) {
		BView* found = child->FindView(name);
		if (found != NULL)
			return found;
	}
	return NULL;
}


BView*
BView::Parent() const
{
	return fData->parent;
}


BWindow*
BView::Window() const
{
	return fData->window;
}


// #pragma mark - geometry


BRect
BView::Bounds() const
{
	// The view's own coordinates start at its scroll position. A frame of (10, 10, 110, 60)
	// scrolled to (0, 20) has the bounds (0, 20, 100, 70).
	return BRect(fData->scroll.x, fData->scroll.y,
		fData->scroll.x + fData->frame.Width(),
		fData->scroll.y + fData->frame.Height());
}


BRect
BView::Frame() const
{
	return fData->frame;
}


static BPoint
window_origin(const BWindow* window)
{
	// With no window the origin is zero, so conversions on an unattached tree stop at the space
	// holding its topmost view.
	if (window == NULL)
		return BPoint(0, 0);
	return window->Frame().LeftTop();
}


void
BView::ConvertToScreen(BPoint* point) const
{
	if (point != NULL)
		*point += fData->OffsetToWindow() + window_origin(fData->window);
}


BPoint
BView::ConvertToScreen(BPoint point) const
{
	ConvertToScreen(&point);
	return point;
}


void
BView::ConvertFromScreen(BPoint* point) const
{
	if (point != NULL)
		*point -= fData->OffsetToWindow() + window_origin(fData->window);
}


BPoint
BView::ConvertFromScreen(BPoint point) const
{
	ConvertFromScreen(&point);
	return point;
}


void
BView::ConvertToScreen(BRect* rect) const
{
	if (rect != NULL)
		rect->OffsetBy(fData->OffsetToWindow() + window_origin(fData->window));
}


BRect
BView::ConvertToScreen(BRect rect) const
{
	ConvertToScreen(&rect);
	return rect;
}


void
BView::ConvertFromScreen(BRect* rect) const
{
	if (rect != NULL) {
		// The exact negative of the offset used in ConvertToScreen(), so the two directions undo
		// each other apart from float rounding.
		rect->OffsetBy(-(fData->OffsetToWindow()
			+ window_origin(fData->window)));
	}
}


BRect
BView::ConvertFromScreen(BRect rect) const
{
	ConvertFromScreen(&rect);
	return rect;
}


// Crosses one level of the tree. With the frame at left 10 and a scroll of 30, x = 35 becomes 35 +
// (10 - 30) = 15 in the parent.
void
BView::ConvertToParent(BPoint* point) const
{
	if (point != NULL)
		*point += fData->frame.LeftTop() - fData->scroll;
}


BPoint
BView::ConvertToParent(BPoint point) const
{
	ConvertToParent(&point);
	return point;
}


void
BView::ConvertFromParent(BPoint* point) const
{
	if (point != NULL)
		*point -= fData->frame.LeftTop() - fData->scroll;
}


BPoint
BView::ConvertFromParent(BPoint point) const
{
	ConvertFromParent(&point);
	return point;
}


void
BView::ConvertToParent(BRect* rect) const
{
	if (rect != NULL)
		rect->OffsetBy(fData->frame.LeftTop() - fData->scroll);
}


BRect
BView::ConvertToParent(BRect rect) const
{
	ConvertToParent(&rect);
	return rect;
}


void
BView::ConvertFromParent(BRect* rect) const
{
	if (rect != NULL)
		rect->OffsetBy(-(fData->frame.LeftTop() - fData->scroll));
}


BRect
BView::ConvertFromParent(BRect rect) const
{
	ConvertFromParent(&rect);
	return rect;
}


BPoint
BView::LeftTop() const
{
	return fData->scroll;
}


void
BView::MoveBy(float dx, float dy)
{
	MoveTo(fData->frame.left + dx, fData->frame.top + dy);
}


void
BView::MoveTo(BPoint where)
{
	MoveTo(where.x, where.y);
}


void
BView::MoveTo(float x, float y)
{
	// An unchanged position causes neither a redraw nor a FrameMoved() call.
	if (x == fData->frame.left && y == fData->frame.top)
		return;
	// The old area has to be taken before the frame moves; it is invalidated so that whatever lay
	// beneath is redrawn. Children need no update, as their frames are relative to this view.
	BRect before = fData->VisibleInWindow();
	fData->frame.OffsetTo(x, y);
	if (fData->window != NULL) {
		if (before.IsValid())
			fData->window->fData->Invalidate(before);
		Invalidate();
		if ((fData->flags & B_FRAME_EVENTS) != 0)
			FrameMoved(fData->frame.LeftTop());
	}
}


void
BView::ResizeBy(float dx, float dy)
{
	ResizeTo(fData->frame.Width() + dx, fData->frame.Height() + dy);
}


// Moves and resizes a child by its resizing mode after its parent's size
// changed by (dx, dy).
static void
follow_parent(BView* child, float dx, float dy)
{
	uint32 mode = child->ResizingMode() & _RESIZE_MASK_;
	if (mode == B_FOLLOW_NONE || (dx == 0 && dy == 0))
		return;
	BRect frame = child->Frame();
	auto edge = [](uint32 rule, float low, float delta, float value) {
		switch (rule) {
			case _VIEW_RIGHT_:
			case _VIEW_BOTTOM_:
				return value + delta;
			case _VIEW_CENTER_:
				return value + delta / 2;
			default:
				(void)low;
				return value;
		}
	};
	// Four bits per side: top in 12 to 15, left in 8 to 11, bottom in 4 to 7, right in 0 to 3.
	// Each rule names the parent line that side follows. With dx = 20, a child from 10 to 50 tied
	// left and right becomes 10 to 70; centred on both sides, it becomes 20 to 60.
	float left = edge((mode >> 8) & 0xf, 0, dx, frame.left);
	float right = edge(mode & 0xf, 0, dx, frame.right);
	float top = edge((mode >> 12) & 0xf, 0, dy, frame.top);
	float bottom = edge((mode >> 4) & 0xf, 0, dy, frame.bottom);
	child->MoveTo(left, top);
	// Going through ResizeTo() passes the change on to the child's own children.
	child->ResizeTo(right - left, bottom - top);
}


void
BView::ResizeTo(float width, float height)
{
	float oldWidth = fData->frame.Width();
	float oldHeight = fData->frame.Height();
	if (width == oldWidth && height == oldHeight)
		return;
	BRect before = fData->VisibleInWindow();
	fData->frame.right = fData->frame.left + width;
	fData->frame.bottom = fData->frame.top + height;
	// Moving and resizing children can run their frame hooks, which may alter the list, hence the
	// copy. The children are adjusted before this view's FrameResized() is called.
	std::vector<BView*> copy = fData->children;
	for (BView* child : copy)
		follow_parent(child, width - oldWidth, height - oldHeight);
	if (fData->window != NULL) {
		if (before.IsValid())
			fData->window->fData->Invalidate(before);
		Invalidate();
		if ((fData->flags & B_FRAME_EVENTS) != 0)
			FrameResized(width, height);
	}
}


void
BView::ScrollBy(float dx, float dy)
{
	ScrollTo(fData->scroll.x + dx, fData->scroll.y + dy);
}


void
BView::ScrollTo(BPoint where)
{
	ScrollTo(where.x, where.y);
}


void
BView::ScrollTo(float x, float y)
{
	// Child frames stay as they are: their window position shifts because OffsetToWindow()
	// subtracts the scroll. The values are not limited to a range.
	fData->scroll.Set(x, y);
	Invalidate();
}


// Reports the current size, so ResizeToPreferred() changes nothing unless a subclass overrides
// this method.
void
BView::GetPreferredSize(float* width, float* height)
{
	if (width != NULL)
		*width = fData->frame.Width();
	if (height != NULL)
		*height = fData->frame.Height();
}


void
BView::ResizeToPreferred()
{
	float width;
	float height;
	GetPreferredSize(&width, &height);
	ResizeTo(width, height);
}


uint32
BView::ResizingMode() const
{
	return fData->resizingMode;
}


void
BView::SetResizingMode(uint32 mode)
{
	fData->resizingMode = mode;
}


uint32
BView::Flags() const
{
	return fData->flags;
}


void
BView::SetFlags(uint32 flags)
{
	fData->flags = flags;
	if (fData->window != NULL)
		WindowData::Of(fData->window)->UpdatePulse();
}


void
BView::Hide()
{
	// Taken before the count rises, since a hidden view has no visible area left to invalidate.
	BRect visible = fData->VisibleInWindow();
	fData->hideCount++;
	if (fData->window != NULL) {
		if (visible.IsValid())
			fData->window->fData->Invalidate(visible);
		// Takes the focus away from this view or a descendant. The count must already be raised:
		// IsHidden(this), walking up from the focused view, tests this view's count before
		// stopping at it.
		if (fData->window->fData->focus != NULL
			&& (fData->window->fData->focus == this
				|| fData->window->fData->focus->IsHidden(this)))
			fData->window->fData->focus->MakeFocus(false);
	}
}


void
BView::Show()
{
	// Calls nest: two Hide() calls need two Show() calls, and a surplus Show() is ignored.
	if (fData->hideCount == 0)
		return;
	fData->hideCount--;
	if (fData->hideCount == 0)
		Invalidate();
}


bool
BView::IsHidden() const
{
	for (const BView* view = this; view != NULL; view = view->fData->parent) {
		if (view->fData->hideCount > 0)
			return true;
	}
	return fData->window != NULL && fData->window->IsHidden();
}


// Looks no higher than lookingFrom, whose own count is included, and leaves the window's state
// out. If lookingFrom is not an ancestor, the walk goes up to the top.
bool
BView::IsHidden(const BView* lookingFrom) const
{
	for (const BView* view = this; view != NULL; view = view->fData->parent) {
		if (view->fData->hideCount > 0)
			return true;
		if (view == lookingFrom)
			return false;
	}
	return false;
}


// #pragma mark - focus and events


void
BView::MakeFocus(bool focus)
{
	BWindow* window = fData->window;
	if (window == NULL)
		return;
	WindowData* windowData = window->fData;
	if (focus) {
		if (windowData->focus == this)
			return;
		BView* previous = windowData->focus;
		// The new focus is recorded before the old view is told, so that the old view's
		// MakeFocus(false) finds itself replaced and does not clear it.
		windowData->focus = this;
		if (previous != NULL)
			previous->MakeFocus(false);
	} else if (windowData->focus == this)
		windowData->focus = NULL;
}


bool
BView::IsFocus() const
{
	return fData->window != NULL && fData->window->fData->focus == this;
}


status_t
BView::SetEventMask(uint32 mask, uint32 options)
{
	fData->eventMask = mask;
	fData->eventOptions = options;
	return B_OK;
}


uint32
BView::EventMask()
{
	return fData->eventMask;
}


status_t
BView::SetMouseEventMask(uint32 mask, uint32 options)
{
	if (fData->window == NULL)
		return B_ERROR;
	// Asking for pointer events makes this view the window's mouse capture, replacing another
	// holder. Without that bit the capture is released, but just when this view holds it.
	if ((mask & B_POINTER_EVENTS) != 0)
		fData->window->fData->mouseCapture = this;
	else if (fData->window->fData->mouseCapture == this)
		fData->window->fData->mouseCapture = NULL;
	return B_OK;
}


void
BView::GetMouse(BPoint* location, uint32* buttons, bool checkMessageQueue)
{
	// Locals receive the values, so a caller may pass NULL for what it does not want. The display
	// reports screen coordinates, which are then converted to this view's.
	BPoint where;
	uint32 held;
	BPrivate::Display::Default()->GetMouse(&where, &held);
	ConvertFromScreen(&where);
	if (location != NULL)
		*location = where;
	if (buttons != NULL)
		*buttons = held;
}


// #pragma mark - invalidation


void
BView::Invalidate(BRect invalRect)
{
	if (fData->window == NULL || !invalRect.IsValid())
		return;
	BRect visible = fData->VisibleInWindow();
	if (!visible.IsValid())
		return;
	// Moved into window coordinates first, because the visible area is expressed in them, and then
	// clipped so that hidden or covered-by-edge parts request no redraw.
	BRect rect = invalRect.OffsetByCopy(fData->OffsetToWindow()) & visible;
	if (rect.IsValid())
		fData->window->fData->Invalidate(rect);
}


void
BView::Invalidate()
{
	// Bounds() rather than a rectangle at zero, so that a scrolled view is covered as well.
	Invalidate(Bounds());
}


BHandler*
BView::ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier,
	int32 what, const char* property)
{
	return BHandler::ResolveSpecifier(message, index, specifier, what,
		property);
}


status_t
BView::GetSupportedSuites(BMessage* data)
{
	return BHandler::GetSupportedSuites(data);
}
