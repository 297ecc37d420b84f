// TrayWindow.cpp: the tray's layout and window.
#include "TrayWindow.h"

#include <InterfaceDefs.h>
#include <Message.h>
#include <View.h>

#include <math.h>
#include <string.h>

#include "CairoLock.h"
#include "Display.h"
#include "MenuExport.h"
#include "PopUpRedirect.h"
#include "TrayInput.h"
#include "ViewPrivate.h"

namespace BPrivate {

// Computes where the tray's items and window go, then applies that on the window's own thread.
// TrayLayout works from sizes alone; its frames come back in an update message, which TrayWindow
// carries out as remove, add and place. DispatchMessage wraps the base class: it arms a redirect
// around a press that carries a token, and after a window update or sync it renders each tray view
// and hands the picture to the hosts.
TrayHost::~TrayHost()
{
}


namespace {

// The tray's background: the Deskbar's own, a panel colour.
class TrayView : public BView {
public:
	TrayView(BRect frame)
		:
		BView(frame, "tray", B_FOLLOW_ALL, B_WILL_DRAW)
	{
		SetViewColor(tint_color(ui_color(B_PANEL_BACKGROUND_COLOR),
			B_DARKEN_1_TINT));
	}

	virtual void Draw(BRect updateRect)
	{
		// A one-pixel frame in a darker shade sets the tray off from what
		// lies behind it.
		SetHighColor(tint_color(ViewColor(), B_DARKEN_2_TINT));
		StrokeRect(Bounds());
	}
};

}	// namespace


TrayLayout::TrayLayout(const std::vector<BPoint>& sizes, BRect screen)
{
	// Sizes are one less than the pixel count, as in BRect, so a strip 16 pixels high has height
	// 15.
	float height = kMinimumExtent - 1;
	for (const BPoint& size : sizes) {
		if (size.y > height)
			height = size.y;
	}

	float x = kTrayInset;
	// For two items of size 15 by 15, x starts at 3, the frames are (3, 3, 18, 18) and (22, 3, 37,
	// 18), and x ends at 41. The extra 1 turns a size into a pixel count.
	for (const BPoint& size : sizes) {
		// Each item is centred in the strip's height.
		float top = kTrayInset + (height - size.y) / 2;
		fItemFrames.push_back(BRect(x, top, x + size.x, top + size.y));
		x += size.x + 1 + kTrayGap;
	}
	if (sizes.empty())
		x += kMinimumExtent + kTrayGap;

	// Takes off the gap after the last item and adds the right border. In the example above x = 41
	// gives 40, three past the last item's right edge of 37. An empty tray has x = 22 and gives
	// 21, the same as its height.
	float width = x - kTrayGap + kTrayInset - 1;
	float windowHeight = height + 2 * kTrayInset;
	float right = screen.right - kScreenMargin;
	float top = screen.top + kScreenMargin;
	fWindowFrame = BRect(right - width, top, right, top + windowHeight);
}


// The base class is constructed before the members, so Bounds() already answers for frame when the
// tray view is made.
TrayWindow::TrayWindow(BRect frame)
	:
	BWindow(frame, "Deskbar", B_NO_BORDER_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
		B_NOT_MOVABLE | B_NOT_CLOSABLE | B_NOT_ZOOMABLE | B_NOT_RESIZABLE
			| B_NOT_MINIMIZABLE | B_WILL_ACCEPT_FIRST_CLICK | B_AVOID_FOCUS),
	fTray(new TrayView(Bounds())),
	fInput(NULL)
{
	AddChild(fTray);
}


void
TrayWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kMsgTrayUpdate:
			Update(message);
			break;
		case kMsgTraySync:
			message->SendReply(B_REPLY);
			break;
		case kMsgTrayPlace:
		{
			BView* view;
			BPoint where;
			if (message->FindPointer("view", (void**)&view) != B_OK
				|| message->FindPoint("where", &where) != B_OK
				|| view == NULL || view->Parent() != fTray)
				break;
			// The tray view starts at the window's origin, so the view's offset in it is also its
			// offset in the window. A view at (22, 3) wanted at (500, 700) puts the window at
			// (478, 697).
			BPoint origin = view->Frame().LeftTop();
			MoveTo(where - origin);
			break;
		}
		case kMsgTrayOnPanel:
		{
			if (strcmp(Display::Default()->Name(), "headless") == 0)
				break;
			bool onPanel = message->GetBool("on_panel", false);
			// BWindow counts nested Hide() and Show() calls, so checking the state first keeps a
			// repeated message from unbalancing them.
			if (onPanel && !IsHidden())
				Hide();
			else if (!onPanel && IsHidden())
				Show();
			break;
		}
		default:
			BWindow::MessageReceived(message);
			break;
	}
}


void
TrayWindow::Update(BMessage* message)
{
	BView* view;
	if (message->FindPointer("remove", (void**)&view) == B_OK && view != NULL
		&& view->Parent() == fTray) {
		// Only a view of the tray is ever deleted here.
		fTray->RemoveChild(view);
		delete view;
	}
	if (message->FindPointer("add", (void**)&view) == B_OK && view != NULL)
		fTray->AddChild(view);
	// Last, so that a view just added already has the tray as its parent and gets its position
	// too.
	_Place(message);
}


void
TrayWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	int32 token;
	if (fInput != NULL && message != NULL && message->what == B_MOUSE_DOWN
		&& message->FindInt32(kTraySessionField, &token) == B_OK) {
		// Armed for exactly this press: the menu its hook opens goes to
		// the host, any other menu opens as usual.
		std::shared_ptr<MenuSession> redirect = fInput->TakeRedirect(token);
		// The local shared pointer keeps the session alive while the hook runs, since only a raw
		// pointer is registered. A token already taken or cleared gives NULL. Putting the previous
		// value back keeps nested dispatches correct.
		PopUpRedirect* previous = set_popup_redirect(redirect.get());
		BWindow::DispatchMessage(message, handler);
		set_popup_redirect(previous);
		return;
	}
	BWindow::DispatchMessage(message, handler);
	// Runs after the base class has handled the message, and not at all without hosts, which
	// spares the rendering.
	if (!fHosts.empty() && message != NULL
		&& (message->what == kMsgWindowUpdate
			|| message->what == kMsgWindowSync))
		_ShowIcons();
}


void
TrayWindow::_ShowIcons()
{
	BRect bounds = Bounds();
	int width = (int)bounds.Width() + 1;
	int height = (int)bounds.Height() + 1;
	for (int32 i = 0; i < fTray->CountChildren(); i++) {
		BView* view = fTray->ChildAt(i);
		cairo_surface_t* window;
		{
			CairoLocker locker(cairo_lock());
			// A new surface for each view, so no picture contains a neighbour's pixels.
			window = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width,
				height);
		}
		bool drawn = render_view(view, window);
		// The view's own rectangle of the window-sized picture.
		BRect frame = view->ConvertToScreen(view->Bounds());
		frame.OffsetBy(-Frame().left, -Frame().top);
		cairo_surface_t* picture = NULL;
		{
			CairoLocker locker(cairo_lock());
			if (drawn) {
				picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
					(int)frame.Width() + 1, (int)frame.Height() + 1);
				cairo_t* cr = cairo_create(picture);
				// The negative offset brings the view's corner to the picture's (0, 0): a view at
				// (22, 3) shifts the source by (-22, -3). Rounding to whole pixels avoids
				// resampling.
				cairo_set_source_surface(cr, window, -floor(frame.left),
					-floor(frame.top));
				cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
				cairo_paint(cr);
				cairo_destroy(cr);
				cairo_surface_flush(picture);
			}
			cairo_surface_destroy(window);
		}
		if (picture == NULL)
			continue;
		// Each host gets a reference of its own to give up; the one from creating the picture is
		// dropped after the loop.
		for (TrayHost* host : fHosts) {
			{
				CairoLocker locker(cairo_lock());
				cairo_surface_reference(picture);
			}
			host->IconDrawn(view, picture);
		}
		CairoLocker locker(cairo_lock());
		cairo_surface_destroy(picture);
	}
}


bool
TrayWindow::QuitRequested()
{
	return true;
}


void
TrayWindow::_Place(BMessage* message)
{
	BRect windowFrame;
	if (message->FindRect("window", &windowFrame) == B_OK) {
		MoveTo(windowFrame.LeftTop());
		ResizeTo(windowFrame.Width(), windowFrame.Height());
	}
	BView* view;
	BRect frame;
	// The two fields are read in step, and the first index that lacks either ends the loop.
	for (int32 i = 0; message->FindPointer("view", i, (void**)&view) == B_OK
			&& message->FindRect("frame", i, &frame) == B_OK; i++) {
		if (view == NULL || view->Parent() != fTray)
			continue;
		// Only the position is used; the view keeps its own size.
		view->MoveTo(frame.LeftTop());
	}
	fTray->Invalidate();
}

}	// namespace BPrivate
