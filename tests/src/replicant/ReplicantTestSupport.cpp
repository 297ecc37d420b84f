// ReplicantTestSupport.cpp: the shared fixtures of the replicant tests.
#include "ReplicantTestSupport.h"

#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <Messenger.h>
#include <StorageDefs.h>
#include <View.h>

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include "DisplayControl.h"
#include "VRNConstants.h"

namespace vrntest {

namespace {

// A what-code nobody handles, used for round trips through a queue.
const uint32 kMsgSync = 'Tsyn';

// The POP record of one account, as the mail service stores it.
const size_t kPopRecordSize = 400;

// Numbers the titles "test tray 1", "test tray 2" and so on. DisplayID() and quit_window() find a
// window by its title alone, so no two may share one.
int32 sTrayCount = 0;

} // namespace


bool
wait_for(const std::function<bool()>& condition, bigtime_t timeout)
{
	bigtime_t deadline = system_time() + timeout;
	// The condition is tested before the clock, so it runs at least once even with a timeout of 0,
	// and a success during the last 2 ms sleep still counts.
	while (!condition()) {
		if (system_time() > deadline)
			return false;
		snooze(2000);
	}
	return true;
}


void
sync_looper(BLooper* looper)
{
	BMessage reply;
	// Passing a reply makes the send synchronous: the caller blocks until the looper answers.
	// Calling this from the looper's own thread, or with its lock held, would hang.
	BMessenger(looper).SendMessage(kMsgSync, &reply);
}


void
write_property_file(const StoreState& state)
{
	BMessage settings;
	settings.AddInt32("check_days", state.checkDays);
	settings.AddInt32("check_interval", state.checkInterval);
	settings.AddInt32("check_begin_time", state.checkBeginTime);
	settings.AddInt32("check_end_time", state.checkEndTime);
	char record[kPopRecordSize];
	memset(record, 0, sizeof(record));
	// The three fields run in parallel: index i of "account", "pop" and "smtp" describes the same
	// account, so each pass must add to all of them.
	for (const std::string& name : state.accounts) {
		settings.AddString("account", name.c_str());
		settings.AddData("pop", B_RAW_TYPE, record, sizeof(record), true,
			(int32)state.accounts.size());
		settings.AddString("smtp", "smtp.example");
	}
	if (state.active != NULL)
		settings.AddString("active", state.active);

	// The result is not checked here; a missing folder shows up in the file's InitCheck() below.
	create_directory(kPropertyDirectory, 0755);
	BFile file(kPropertyPath, B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
	ASSERT_EQ(B_OK, file.InitCheck());
	ASSERT_EQ(B_OK, settings.Flatten(&file));
}


void
remove_property_file()
{
	BEntry entry(kPropertyPath);
	entry.Remove();
}


// #pragma mark - CountingIcon


CountingIcon::CountingIcon()
	:
	VRNIcon()
{
}


CountingIcon::CountingIcon(BMessage* archive)
	:
	VRNIcon(archive)
{
}


void
CountingIcon::MessageReceived(BMessage* message)
{
	if (message->what == MSG_CHECK_BEGAN)
		checksBegan++;
	else if (message->what == MSG_CHECK_ENDED)
		checksEnded++;
	// The counter has already risen when the icon handles the message, so a test that waits on it
	// may still need sync_looper() before looking at the icon's state.
	VRNIcon::MessageReceived(message);
}


// #pragma mark - TrayWindow


TrayWindow::TrayWindow()
	:
	BWindow(BRect(kTrayLeft, kTrayTop, kTrayLeft + 15, kTrayTop + 15), "",
		B_NO_BORDER_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
		B_NOT_MOVABLE | B_NOT_RESIZABLE)
{
	char title[64];
	snprintf(title, sizeof(title), "test tray %d", (int)++sTrayCount);
	SetTitle(title);
}


void
TrayWindow::Host(VRNIcon* icon)
{
	// The icon goes in before Show() starts the window's thread.
	AddChild(icon);
	Show();
	ASSERT_EQ(B_OK, BPrivate::settle_display(kWatchdog));
}


int32
TrayWindow::DisplayID() const
{
	return BPrivate::find_window(Title());
}


void
quit_window(BWindow* window)
{
	// Quit() deletes the window, so the title is copied first for the lookup afterwards. Quit()
	// also needs the lock held, and no unlock follows it.
	BString title = window->Title();
	window->Lock();
	window->Quit();
	wait_for([&]() { return BPrivate::find_window(title.String()) < 0; });
}


// #pragma mark - RecordingLooper


RecordingLooper::RecordingLooper()
	:
	BLooper("test target")
{
}


void
RecordingLooper::MessageReceived(BMessage* message)
{
	// Left to BLooper, which replies, so sync_looper() works on this looper without adding to the
	// recorded messages.
	if (message->what == kMsgSync) {
		BLooper::MessageReceived(message);
		return;
	}
	std::lock_guard<std::mutex> lock(fLock);
	fMessages.push_back(*message);
	fChanged.notify_all();
}


std::vector<BMessage>
RecordingLooper::Messages()
{
	std::lock_guard<std::mutex> lock(fLock);
	return fMessages;
}


bool
RecordingLooper::WaitForMessages(size_t count)
{
	std::unique_lock<std::mutex> lock(fLock);
	// Waiting releases fLock so that MessageReceived() can add to the list. The count is tested
	// first, so messages that came earlier are included.
	return fChanged.wait_for(lock, std::chrono::microseconds(kWatchdog),
		[&]() { return fMessages.size() >= count; });
}


// #pragma mark - menus


bool
menu_is_open()
{
	// Only the pointer is compared: a menu window that is closing may be
	// gone by the time anyone looks into it.
	return BPrivate::Display::Default()->Grabber() != NULL
		|| count_menu_windows() > 0;
}


BMenu*
open_root_menu()
{
	BWindow* window = BPrivate::Display::Default()->Grabber();
	if (window == NULL || !window->Lock())
		return NULL;
	BMenu* menu = dynamic_cast<BMenu*>(window->ChildAt(0));
	window->Unlock();
	return menu;
}


int32
count_menu_windows()
{
	std::vector<BPrivate::DisplayWindowInfo> windows;
	BPrivate::list_windows(&windows);
	int32 count = 0;
	for (const BPrivate::DisplayWindowInfo& info : windows) {
		// Feel and look together mark a menu; a TrayWindow is borderless too, but its normal feel
		// keeps it out of the count.
		if (info.shown && info.feel == B_FLOATING_ALL_WINDOW_FEEL
			&& info.look == B_NO_BORDER_WINDOW_LOOK)
			count++;
	}
	return count;
}


BRect
item_screen_frame(BMenuItem* item)
{
	BMenu* menu = item->Menu();
	BWindow* window = menu->Window();
	if (window == NULL || !window->Lock())
		return BRect();
	BRect frame = menu->ConvertToScreen(item->Frame());
	window->Unlock();
	return frame;
}


BRect
menu_screen_frame(BMenu* menu)
{
	BWindow* window = menu->Window();
	if (window == NULL || !window->Lock())
		return BRect();
	BRect frame = window->Frame();
	window->Unlock();
	return frame;
}


bool
close_menus()
{
	// With no menu open, Escape is not sent, as it would reach some other window.
	if (!menu_is_open())
		return true;
	BPrivate::inject_key("\x1b");
	return wait_for([]() { return !menu_is_open(); })
		&& BPrivate::settle_display(kWatchdog) == B_OK;
}


BPoint
view_screen_center(BView* view)
{
	BWindow* window = view->Window();
	// The view must already be attached to a window.
	window->Lock();
	BRect frame = view->ConvertToScreen(view->Bounds());
	window->Unlock();
	// A view filling the TrayWindow spans 300 to 315 across and 200 to 215 down, which gives
	// (307.5, 207.5).
	return BPoint((frame.left + frame.right) / 2,
		(frame.top + frame.bottom) / 2);
}


status_t
save_window(int32 displayID, const char* path)
{
	return BPrivate::save_window_png(displayID, path);
}

} // namespace vrntest
