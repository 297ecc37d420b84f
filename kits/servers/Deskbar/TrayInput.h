// TrayInput.h: mouse events for the tray's replicants from somewhere else
// than the screen (the desktop's panel: TrayBridge.h, XEmbedTray.h).
//
// Events are posted to the tray window, where they reach the view under
// their point as the display's own would; the window's DispatchMessage
// arms the redirect of a press that carries one (kTraySessionField). Presses
// of the same button within the click speed count as one multiple click,
// as on the screen. Posting never waits for room in the window's queue: a
// window held by a menu or an alert may be full, and whoever posts (a bus
// or X thread) must go on answering meanwhile; a post that finds no room
// is dropped.
//
// Threads: any thread; the redirects are guarded by a lock of their own.
#ifndef _TRAY_INPUT_H
#define _TRAY_INPUT_H

#include <Messenger.h>
#include <OS.h>
#include <Point.h>
#include <Rect.h>

#include <map>
#include <string>
#include <memory>
#include <mutex>

class BView;

namespace BPrivate {

class MenuSession;

// A tray item as the hosts on the desktop know it.
struct TrayItemInfo {
			int32			id;
			std::string		name;
			BView*			view;		// a key only; never used off its window
			BRect			frame;		// screen coordinates
};

class TrayInput {
public:
							TrayInput(const BMessenger& window);

	// A press of buttons at where (screen coordinates) for the item, with
	// session armed for it (NULL: none). false when it was dropped, the
	// session then having been told there is no choice.
			bool			Press(int32 item, BPoint where, uint32 buttons,
								std::shared_ptr<MenuSession> session);
			bool			Move(BPoint where, uint32 buttons);
			bool			Release(BPoint where);
	// Press, then release at the same point.
			bool			Click(int32 item, BPoint where, uint32 buttons,
								std::shared_ptr<MenuSession> session);

	// Moves the tray window so that view's origin is at where (screen
	// coordinates); presses posted after it count from there.
			bool			Place(BView* view, BPoint where);

	// The window's side: the session of a press, once.
			std::shared_ptr<MenuSession> TakeRedirect(int32 token);
	// Every session still on its way ends without a choice.
			void			Clear();

private:
	struct Clicks {
			bigtime_t		last = 0;
			uint32			buttons = 0;
			int32			count = 0;
	};

			BMessenger		fWindow;
			std::mutex		fLock;
			// Guarded by fLock.
			std::map<int32, std::shared_ptr<MenuSession>> fRedirects;
			std::map<int32, Clicks> fClicks;
			int32			fNextToken;
};

} // namespace BPrivate

#endif // _TRAY_INPUT_H
