// TrayWindow.h: the Deskbar's window, a small strip at the top right of the
// screen whose tray view shows the replicant views side by side.
//
// The window owns the views in its tray (through the view tree) and is the
// only thread that touches them: the application hands views over and takes
// them back with messages, never by locking the window, so a replicant that
// holds the window's thread (an open menu, a modal alert) never stalls the
// Deskbar's answers to other applications.
//
// Geometry is computed by TrayLayout from the items' sizes alone, so the
// application can tell where each item sits without asking the window.
#ifndef _TRAY_WINDOW_H
#define _TRAY_WINDOW_H

#include <Rect.h>
#include <Window.h>

#include <cairo.h>

#include <memory>
#include <vector>

class BView;

namespace BPrivate {

class TrayInput;

// What shows the tray's items elsewhere besides the window (the desktop's
// panel: TrayBridge.h, XEmbedTray.h). Called on the window's thread.
class TrayHost {
public:
	virtual					~TrayHost();

	// An item's view drew itself: its picture (a reference the host owns
	// from now on), made with render_view after the window's update.
	virtual	void			IconDrawn(BView* view,
								cairo_surface_t* picture) = 0;
};

// The field of a press posted through TrayInput that names its redirect.
#define kTraySessionField "be:tray_session"

enum {
	// Changes the tray, in this order: "remove" (pointer, optional): take
	// this view out of the tray and delete it; "add" (pointer, optional,
	// ownership passes to the window): put this view into the tray; then
	// move every item ("view", pointer, and "frame", rect in the tray, one
	// pair per item) and the window ("window", rect, screen coordinates).
	kMsgTrayUpdate = 'DTup',
	// Answered with B_REPLY once every update posted before it is applied.
	kMsgTraySync = 'DTsy',
	// The items show on the desktop's panel ("on_panel" true) or not: on a
	// real screen the window hides meanwhile, since a second tray beside
	// the panel's is not what anyone expects; the headless display keeps
	// it, as nobody sees it there and tests drive it.
	kMsgTrayOnPanel = 'DTop',
	// Moves the (hidden) window so that "view" (pointer) has its origin at
	// "where" (point, screen coordinates): a panel that shows the view
	// somewhere else tells the window where, so that what the view does
	// with screen coordinates (opening its menu at a point of its own)
	// happens where the user sees it. The next kMsgTrayUpdate puts the
	// window back.
	kMsgTrayPlace = 'DTpl',
};

// Where the window and its items go: items left to right in their order,
// kTrayGap apart, inside a kTrayInset border; the window's right edge
// kScreenMargin from the screen's right, its top kScreenMargin from the top.
class TrayLayout {
public:
	// sizes: each item's width and height (Width()/Height() values, as
	// BRect gives them). screen: the screen's frame.
							TrayLayout(const std::vector<BPoint>& sizes,
								BRect screen);

	// The window's content frame in screen coordinates.
			BRect			WindowFrame() const { return fWindowFrame; }
	// Item index's frame in the window's (and the tray view's) coordinates.
			BRect			ItemFrame(size_t index) const
								{ return fItemFrames[index]; }

	static const int		kTrayInset = 3;
	static const int		kTrayGap = 3;
	static const int		kScreenMargin = 4;
	// The tray stays this tall (and this wide when empty) so it is never
	// lost on the screen.
	static const int		kMinimumExtent = 16;

private:
			BRect			fWindowFrame;
			std::vector<BRect> fItemFrames;
};

class TrayWindow : public BWindow {
public:
	// frame: the first layout's window frame.
							TrayWindow(BRect frame);

	virtual	void			MessageReceived(BMessage* message);
	// Arms the host's redirect for a press that asks for one, and shows
	// the host each item's picture after every update.
	virtual	void			DispatchMessage(BMessage* message,
								BHandler* handler);
	// The tray never closes on its own; the application quits it.
	virtual	bool			QuitRequested();

	// Applies a kMsgTrayUpdate. Window thread, or the window locked.
			void			Update(BMessage* update);

	// The view that holds the replicants (window thread, or window locked).
			BView*			Tray() const { return fTray; }

	// Before Show(); hosts and input (not owned) must outlive the window's
	// thread. Every host sees every picture; the input arms the redirects
	// of the presses it posted.
			void			AddHost(TrayHost* host)
								{ fHosts.push_back(host); }
			void			SetInput(TrayInput* input) { fInput = input; }

private:
			void			_Place(BMessage* message);
			void			_ShowIcons();

			BView*			fTray;
			std::vector<TrayHost*> fHosts;
			TrayInput*		fInput;
};

}	// namespace BPrivate

#endif // _TRAY_WINDOW_H
