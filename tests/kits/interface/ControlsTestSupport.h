// ControlsTestSupport.h: what the tests of controls, menus and alerts share:
// a looper that records what it is sent, a window that does the same, and
// small helpers around the headless display.
#ifndef _CONTROLS_TEST_SUPPORT_H
#define _CONTROLS_TEST_SUPPORT_H

#include <Handler.h>
#include <Looper.h>
#include <Message.h>
#include <Rect.h>
#include <View.h>
#include <Window.h>

#include "DisplayControl.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace controls_test {

const bigtime_t kSettleTimeout = 5000000;
// How long a test waits for a message or for a blocked call to return
// before it fails instead of hanging.
const std::chrono::seconds kWatchdog(10);


// Keeps a copy of every message it receives, for the test thread to wait
// on and inspect.
class Recorder {
public:
	void Record(const BMessage* message)
	{
		std::lock_guard<std::mutex> lock(fLock);
		fMessages.push_back(std::make_unique<BMessage>(*message));
		fChanged.notify_all();
	}

	// Waits until count messages with the code have come; false on the
	// watchdog.
	bool WaitFor(uint32 what, size_t count = 1)
	{
		std::unique_lock<std::mutex> lock(fLock);
		return fChanged.wait_for(lock, kWatchdog, [&] {
			return _Count(what) >= count;
		});
	}

	size_t Count(uint32 what)
	{
		std::lock_guard<std::mutex> lock(fLock);
		return _Count(what);
	}

	// A copy of the index-th message with the code; empty when none.
	BMessage Find(uint32 what, size_t index = 0)
	{
		std::lock_guard<std::mutex> lock(fLock);
		for (const auto& message : fMessages) {
			if (message->what == what && index-- == 0)
				return *message;
		}
		return BMessage();
	}

private:
	size_t _Count(uint32 what)
	{
		size_t count = 0;
		for (const auto& message : fMessages)
			count += message->what == what ? 1 : 0;
		return count;
	}

	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<std::unique_ptr<BMessage>> fMessages;
};


// A looper that records every message sent to it. Start() runs it; the
// test ends it with Stop() (the looper deletes itself).
class RecordingLooper : public BLooper {
public:
	explicit RecordingLooper(Recorder* recorder)
		: BLooper("recorder"), fRecorder(recorder) {}

	virtual void MessageReceived(BMessage* message)
	{
		fRecorder->Record(message);
	}

	void Stop()
	{
		if (Lock())
			Quit();
	}

private:
	Recorder* fRecorder;
};


// A window whose own messages (those its controls send when they have no
// target) are recorded.
class RecordingWindow : public BWindow {
public:
	RecordingWindow(BRect frame, Recorder* recorder)
		:
		BWindow(frame, "test window", B_TITLED_WINDOW, 0),
		fRecorder(recorder)
	{
		BView* background = new BView(Bounds(), "background", B_FOLLOW_ALL,
			B_WILL_DRAW);
		background->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
		AddChild(background);
	}

	virtual void MessageReceived(BMessage* message)
	{
		if (message->what >= 'A' << 24 && message->what < ('z' + 1) << 24)
			fRecorder->Record(message);
		else
			BWindow::MessageReceived(message);
	}

	BView* Background() const { return ChildAt(0); }

	void Close()
	{
		if (Lock())
			Quit();
	}

private:
	Recorder* fRecorder;
};


inline void
Settle()
{
	ASSERT_EQ(BPrivate::settle_display(kSettleTimeout), B_OK);
}


// True when a window of the title is listed and shown.
inline bool
IsWindowShown(const char* title)
{
	std::vector<BPrivate::DisplayWindowInfo> windows;
	BPrivate::list_windows(&windows);
	for (const BPrivate::DisplayWindowInfo& info : windows) {
		if (info.shown && strcmp(info.title.String(), title) == 0)
			return true;
	}
	return false;
}


// Waits until a window of the title shows (a window another thread is
// about to open), then lets the display settle; false on the watchdog.
inline bool
WaitForWindow(const char* title)
{
	auto deadline = std::chrono::steady_clock::now() + kWatchdog;
	while (!IsWindowShown(title)) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		snooze(2000);
	}
	return BPrivate::settle_display(kSettleTimeout) == B_OK;
}


// The middle of a view's rectangle, in screen coordinates (locks the
// view's window).
inline BPoint
ScreenCenter(BView* view, BRect rect)
{
	BPoint center;
	BWindow* window = view->Window();
	if (window != NULL && window->Lock()) {
		BRect screen = view->ConvertToScreen(rect);
		center = BPoint(floorf((screen.left + screen.right) / 2),
			floorf((screen.top + screen.bottom) / 2));
		window->Unlock();
	}
	return center;
}


inline BPoint
ScreenCenter(BView* view)
{
	BRect bounds;
	BWindow* window = view->Window();
	if (window != NULL && window->Lock()) {
		bounds = view->Bounds();
		window->Unlock();
	}
	return ScreenCenter(view, bounds);
}


// Where test pictures go: $VRN_PICTURE_DIR when set (to keep them), else
// the test's own temporary home.
inline std::string
PicturePath(const char* name)
{
	const char* folder = getenv("VRN_PICTURE_DIR");
	if (folder == NULL || folder[0] == '\0')
		folder = getenv("HOME");
	if (folder == NULL)
		folder = "/tmp";
	return std::string(folder) + "/" + name;
}


// Windows end on their own threads after Quit(): a menu or an alert that
// closed a moment ago may still be tearing itself down. A test waits for
// the threads of the windows it opened, so that none outlives the test
// (or main(), whose statics the kits use to the last).
inline bool
WaitForThreadEnd(thread_id thread)
{
	if (thread < 0)
		return true;
	std::string path = "/proc/self/task/" + std::to_string(thread);
	auto deadline = std::chrono::steady_clock::now() + kWatchdog;
	while (access(path.c_str(), F_OK) == 0) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		snooze(2000);
	}
	// A thread's end orders nothing by itself. Making and dropping a
	// handler takes the lock of the kits' token tables, which the window's
	// thread took last while it removed its tokens, so what it did there
	// happens before everything this thread (and the exit) does next.
	BHandler handshake("thread handshake");
	return true;
}


// The thread of a shown window (locks it).
inline thread_id
WindowThread(BWindow* window)
{
	thread_id thread = -1;
	if (window != NULL && window->Lock()) {
		thread = window->Thread();
		window->Unlock();
	}
	return thread;
}


// Waits for a future with the watchdog; false when it did not come.
template<typename T>
bool
Arrives(std::future<T>& future)
{
	return future.wait_for(kWatchdog) == std::future_status::ready;
}

}	// namespace controls_test

#endif // _CONTROLS_TEST_SUPPORT_H
