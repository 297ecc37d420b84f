// ReplicantTestSupport.h: what the tray icon, menu and dialog tests share:
// an application object, a tray window standing in for the Deskbar's, an
// icon that counts the notifier messages it gets, property files written
// before a looper starts, and waits with watchdogs.
#ifndef _REPLICANT_TEST_SUPPORT_H
#define _REPLICANT_TEST_SUPPORT_H

#include <Application.h>
#include <Looper.h>
#include <Menu.h>
#include <MenuItem.h>
#include <Message.h>
#include <Window.h>

#include <OS.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "VRNIcon.h"

namespace vrntest {

// Where the tray window sits on the screen: the icon's view point (x, y) is
// the screen point kTrayLeft + x, kTrayTop + y.
const float kTrayLeft = 300;
const float kTrayTop = 200;

// The watchdog of every wait.
const bigtime_t kWatchdog = 30000000;

// Waits until the condition holds, polling; false when the watchdog ran out.
bool wait_for(const std::function<bool()>& condition,
	bigtime_t timeout = kWatchdog);

// Waits until the looper has handled everything posted to it before: a
// message nobody understands makes a round trip through its queue.
void sync_looper(BLooper* looper);

// Writes the settings as the property file that the next VRNProperty
// reads. Accounts get zeroed POP records and the SMTP host "smtp.example".
struct StoreState {
	std::vector<std::string>	accounts;
	const char*					active = NULL;
	int32						checkDays = 0;
	int32						checkInterval = 900;
	int32						checkBeginTime = 32400;
	int32						checkEndTime = 61200;
};
void write_property_file(const StoreState& state);
void remove_property_file();

// A tray icon that counts the check cycles it hears about. The counters
// are read on the test's thread while the window's thread writes them.
class CountingIcon : public VRNIcon {
public:
							CountingIcon();
							CountingIcon(BMessage* archive);

	virtual	void			MessageReceived(BMessage* message);

			std::atomic<int32> checksBegan{0};
			std::atomic<int32> checksEnded{0};
};

// A window standing in for the Deskbar's tray: no border, exactly the icon's
// 16 by 16 pixels, at (kTrayLeft, kTrayTop). It owns the icon (through
// its view tree) once Show() was called.
class TrayWindow : public BWindow {
public:
							TrayWindow();
	// Adds the icon, shows the window and waits until it has drawn.
			void			Host(VRNIcon* icon);
	// The display's id of this window's picture.
			int32			DisplayID() const;
};

// Quits a shown window from the test's thread and waits until the display
// no longer lists it.
void quit_window(BWindow* window);

// A looper that records every message it gets, standing in for the
// property looper as the dialog's target.
class RecordingLooper : public BLooper {
public:
							RecordingLooper();

	virtual	void			MessageReceived(BMessage* message);

	// Copies of the messages so far.
			std::vector<BMessage> Messages();
	// Waits until at least count messages came; false after the watchdog.
			bool			WaitForMessages(size_t count);

private:
			std::mutex		fLock;
			std::condition_variable fChanged;
			std::vector<BMessage> fMessages;	// guarded by fLock
};

// True while a popup menu (or one of its submenus) is open.
bool menu_is_open();
// The open popup menu, for a test that knows it is open and stays so while
// it looks: the root menu of the window that holds the display's
// event grab, or NULL when no menu is open.
BMenu* open_root_menu();
// The number of menu windows open (the root and its submenus).
int32 count_menu_windows();
// The screen frame of an item of an open menu.
BRect item_screen_frame(BMenuItem* item);
// The screen frame of an open menu's window.
BRect menu_screen_frame(BMenu* menu);
// Presses Escape and waits until no menu is open.
bool close_menus();

// The window's screen frame and the centre of a view in screen coordinates,
// read with the window locked.
BPoint view_screen_center(BView* view);

// Writes the display's picture of the window to path; B_OK on success.
status_t save_window(int32 displayID, const char* path);

} // namespace vrntest

#endif // _REPLICANT_TEST_SUPPORT_H
