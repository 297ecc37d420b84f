// X11DisplayTest: the X11 display inside one process, on an Xvfb of the
// test's own: BScreen and menu placement on several RandR monitors, Expose
// answered while the window's thread is busy, the server's clicks, wheel
// and keys through the same routing as injected input.
#include <InterfaceDefs.h>
#include <Menu.h>
#include <MenuItem.h>
#include <Message.h>
#include <PopUpMenu.h>
#include <Screen.h>
#include <View.h>
#include <Window.h>

#include "DisplayControl.h"

#include <gtest/gtest.h>

#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

using namespace BPrivate;

namespace {

// Runs the X11 display backend against a private Xvfb and judges it from outside, through a second
// connection that belongs to the test. A global environment starts the server and sets the
// variables that select the display before the tests use it. The tests then alternate between
// acting as the server's user (fake buttons, a covering window, monitors) and polling for the
// effect, either as pixels of the root window or as entries in a mutex-guarded record filled on
// the window's thread. Because that thread and the server work on their own time, results are
// polled with a deadline before they are compared.
pid_t sXvfb = -1;
xcb_connection_t* sUser = NULL;		// the test's own connection
xcb_screen_t* sScreen = NULL;


// Xvfb picks a free display number itself and writes it, ended by a newline, to the pipe given
// with -displayfd. Reading that line therefore also waits until the server is up: "99\n" gives
// DISPLAY ":99".
class XServer : public ::testing::Environment {
public:
	void SetUp() override
	{
		int fds[2];
		ASSERT_EQ(0, pipe(fds));
		sXvfb = fork();
		if (sXvfb == 0) {
			close(fds[0]);
			int null = open("/dev/null", O_WRONLY);
			dup2(null, 1);
			dup2(null, 2);
			std::string fd = std::to_string(fds[1]);
			execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
				"1200x700x24", "-nolisten", "tcp", "-br", (char*)NULL);
			// Reached only when exec fails. _exit skips the exit handlers and stdio buffers the
			// child inherited from the test process.
			_exit(127);
		}
		// The parent must drop its own write end, or the read below would never see end of file
		// when Xvfb exits without writing a number.
		close(fds[1]);
		std::string number;
		char c;
		while (read(fds[0], &c, 1) == 1 && c != '\n')
			number += c;
		close(fds[0]);
		ASSERT_FALSE(number.empty()) << "Xvfb did not start";
		std::string display = ":" + number;
		setenv("DISPLAY", display.c_str(), 1);
		setenv("BEKITS_DISPLAY", "x11", 1);
		sUser = xcb_connect(display.c_str(), NULL);
		ASSERT_EQ(0, xcb_connection_has_error(sUser));
		sScreen = xcb_setup_roots_iterator(xcb_get_setup(sUser)).data;
	}

	// Also runs after a SetUp that failed halfway, hence the two checks. The test for a positive
	// pid matters: kill() with -1 would signal every process the user may signal.
	void TearDown() override
	{
		if (sUser != NULL)
			xcb_disconnect(sUser);
		if (sXvfb > 0) {
			kill(sXvfb, SIGTERM);
			waitpid(sXvfb, NULL, 0);
		}
	}
};

::testing::Environment* const sEnvironment
	= ::testing::AddGlobalTestEnvironment(new XServer);


// Makes a round trip. The server handles one connection's requests in order, so once this reply is
// back, everything sent earlier on sUser has been processed.
void
Sync()
{
	free(xcb_get_input_focus_reply(sUser, xcb_get_input_focus(sUser), NULL));
}


uint32
Pixel(int x, int y)
{
	xcb_get_image_reply_t* reply = xcb_get_image_reply(sUser,
		xcb_get_image(sUser, XCB_IMAGE_FORMAT_Z_PIXMAP, sScreen->root, x, y,
			1, 1, ~0u), NULL);
	// The mask below clears the top byte of a real pixel, so this value can never equal a colour a
	// test waits for.
	if (reply == NULL)
		return 0xdeadbeef;
	uint32 pixel = *(const uint32*)xcb_get_image_data(reply) & 0xffffff;
	free(reply);
	return pixel;
}


template<typename Condition>
bool
WaitFor(Condition condition, int seconds = 10)
{
	auto deadline = std::chrono::steady_clock::now()
		+ std::chrono::seconds(seconds);
	while (std::chrono::steady_clock::now() < deadline) {
		if (condition())
			return true;
		usleep(5000);
	}
	// One last look after the deadline, so a condition that came true during the final sleep still
	// counts.
	return condition();
}


// Moves the pointer to absolute root coordinates first, since a button event acts where the
// pointer is and its own position is ignored. On return the server has processed both events, but
// the window may not have heard them yet, so callers poll.
void
FakeButton(int x, int y, uint8 button, bool down)
{
	xcb_test_fake_input(sUser, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME,
		sScreen->root, x, y, 0);
	xcb_test_fake_input(sUser, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE,
		button, XCB_CURRENT_TIME, sScreen->root, 0, 0, 0);
	Sync();
}


// What a window heard, for the test to look at.
struct Heard {
	std::mutex lock;
	std::vector<int32> clicks;
	std::vector<float> wheel;
	std::vector<std::pair<std::string, uint32>> keys;
};


// Its hooks run on the window's thread, so each takes the record's lock before writing. It holds
// only a pointer: the Heard must outlive the window.
class RecordingView : public BView {
public:
	RecordingView(BRect frame, Heard* heard, rgb_color colour)
		:
		BView(frame, "recorder", B_FOLLOW_ALL, B_WILL_DRAW | B_NAVIGABLE),
		fHeard(heard)
	{
		SetViewColor(colour);
	}

	void AttachedToWindow() override
	{
		// Key events go to the focus view; without this KeyDown would not be called.
		MakeFocus(true);
	}

	void MouseDown(BPoint where) override
	{
		std::lock_guard<std::mutex> guard(fHeard->lock);
		fHeard->clicks.push_back(
			Window()->CurrentMessage()->GetInt32("clicks", 0));
	}

	void KeyDown(const char* bytes, int32 count) override
	{
		std::lock_guard<std::mutex> guard(fHeard->lock);
		fHeard->keys.push_back(std::make_pair(std::string(bytes, count),
			(uint32)Window()->CurrentMessage()->GetInt32("modifiers", 0)));
	}

private:
	Heard* fHeard;
};


class RecordingWindow : public BWindow {
public:
	RecordingWindow(BRect frame, Heard* heard, rgb_color colour)
		:
		BWindow(frame, "recorder", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
			0),
		fHeard(heard)
	{
		AddChild(new RecordingView(Bounds(), heard, colour));
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == B_MOUSE_WHEEL_CHANGED) {
			float dy = 0;
			message->FindFloat("be:wheel_delta_y", &dy);
			std::lock_guard<std::mutex> guard(fHeard->lock);
			fHeard->wheel.push_back(dy);
			return;
		}
		BWindow::MessageReceived(message);
	}

private:
	Heard* fHeard;
};


// Returns once the window's colour is visible on the server, so tests start from a painted window.
// The expected pixel packs the colour as 0xRRGGBB: (200, 30, 40) becomes 0xc81e28.
RecordingWindow*
ShowRecorder(Heard* heard, BRect frame, rgb_color colour)
{
	RecordingWindow* window = new RecordingWindow(frame, heard, colour);
	window->Show();
	EXPECT_EQ(B_OK, settle_display());
	int x = (int)frame.left + 10;
	int y = (int)frame.top + 10;
	uint32 expected = ((uint32)colour.red << 16) | ((uint32)colour.green << 8)
		| colour.blue;
	EXPECT_TRUE(WaitFor([&] { return Pixel(x, y) == expected; }))
		<< "the window's picture did not reach the server";
	return window;
}


void
Close(BWindow* window)
{
	// Quit() needs the window locked and destroys it, so there is no Unlock() and the pointer is
	// dead afterwards.
	if (window->Lock())
		window->Quit();
	settle_display();
}


TEST(X11Display, ChosenFromTheEnvironment)
{
	EXPECT_STREQ("x11", Display::Default()->Name());
}


TEST(X11Display, ScreensAreTheRandRMonitorsAndMenusStayOnTheirOwn)
{
	// Two monitors side by side on the one screen, the right one primary.
	xcb_randr_monitor_info_t left = {};
	left.name = XCB_ATOM_NONE;
	xcb_intern_atom_reply_t* name = xcb_intern_atom_reply(sUser,
		xcb_intern_atom(sUser, 0, 4, "LEFT"), NULL);
	ASSERT_NE(nullptr, name);
	left.name = name->atom;
	free(name);
	left.primary = 0;
	left.x = 0;
	left.y = 0;
	left.width = 600;
	left.height = 700;
	left.width_in_millimeters = 150;
	left.height_in_millimeters = 175;
	xcb_randr_monitor_info_t right = left;
	name = xcb_intern_atom_reply(sUser,
		xcb_intern_atom(sUser, 0, 5, "RIGHT"), NULL);
	ASSERT_NE(nullptr, name);
	right.name = name->atom;
	free(name);
	right.primary = 1;
	right.x = 600;
	// libxcb-randr 1.15's own SetMonitor miscounts the request's length,
	// so the request is put together here: the window, then the monitor
	// with no outputs.
	auto setMonitor = [](const xcb_randr_monitor_info_t& monitor) {
		// Major, minor and length stay zero here because xcb_send_request fills them in. Header
		// and body are 8 and 24 bytes, 32 in all.
		struct {
			uint8	major;
			uint8	minor;
			uint16	length;
			uint32	window;
		} header = {0, 0, 0, sScreen->root};
		xcb_randr_monitor_info_t body = monitor;
		body.nOutput = 0;
		// libxcb uses the two entries in front of the vector it is given, so the data starts at
		// index 2 and parts + 2 is passed.
		struct iovec parts[4];
		parts[2].iov_base = &header;
		parts[2].iov_len = sizeof(header);
		parts[3].iov_base = &body;
		parts[3].iov_len = sizeof(body);
		xcb_protocol_request_t request = {2, &xcb_randr_id,
			XCB_RANDR_SET_MONITOR, 1};
		xcb_void_cookie_t cookie = {xcb_send_request(sUser,
			XCB_REQUEST_CHECKED, parts + 2, &request)};
		return xcb_request_check(sUser, cookie);
	};
	xcb_generic_error_t* error = setMonitor(left);
	ASSERT_EQ(nullptr, error) << "the server does not take monitors";
	error = setMonitor(right);
	ASSERT_EQ(nullptr, error);

	// The primary monitor is the main screen; the others follow (the
	// server keeps the output's own monitor beside the two made here).
	BScreen screen(B_MAIN_SCREEN_ID);
	// BRect edges are inclusive: x 600 with width 600 ends at 1199.
	EXPECT_EQ(BRect(600, 0, 1199, 699), screen.Frame());
	bool leftFound = false;
	int count = 1;
	// The count starts at 1 for the main screen, and the limit of 10 ends the loop should
	// SetToNext() never fail.
	while (screen.SetToNext() == B_OK && count < 10) {
		count++;
		leftFound = leftFound || screen.Frame() == BRect(0, 0, 599, 699);
	}
	EXPECT_TRUE(leftFound);
	EXPECT_EQ(3, count);

	// A menu opened near the left monitor's right edge is shifted back
	// into that monitor, not spread over both.
	BPopUpMenu* menu = new BPopUpMenu(NULL, false, false);
	for (const char* label : {"First item", "Second item", "Third item"})
		menu->AddItem(new BMenuItem(label, new BMessage('Titm')));
	// This Go() blocks until the menu closes, so it runs on another thread while the test looks at
	// the menu and sends the key.
	std::future<BMenuItem*> chosen = std::async(std::launch::async,
		[menu] { return menu->Go(BPoint(590, 690), false, true, false); });
	BRect frame;
	EXPECT_TRUE(WaitFor([&] {
		std::vector<DisplayWindowInfo> windows;
		list_windows(&windows);
		for (const DisplayWindowInfo& info : windows) {
			if (info.shown && info.title == "menu") {
				frame = info.frame;
				return true;
			}
		}
		return false;
	}));
	EXPECT_LE(frame.right, 599) << "the menu spreads over both monitors";
	EXPECT_LE(frame.bottom, 699);
	EXPECT_GE(frame.left, 0);
	// Once the menu tracks (and holds the keyboard), Escape closes it.
	EXPECT_EQ(B_OK, settle_display());
	EXPECT_EQ(B_OK, Display::Default()->SendKey("\x1b", 0));
	if (chosen.wait_for(std::chrono::seconds(20))
			!= std::future_status::ready) {
		ADD_FAILURE() << "Escape from the server did not close the menu";
		// Second way to close the menu, so that get() below does not wait forever after the
		// failure is recorded.
		inject_key("\x1b");
	}
	EXPECT_EQ(nullptr, chosen.get());
	delete menu;

	// The server outlives this test, so its monitors are taken away again for the tests that
	// follow.
	xcb_randr_delete_monitor(sUser, sScreen->root, left.name);
	xcb_randr_delete_monitor(sUser, sScreen->root, right.name);
	Sync();
}


TEST(X11Display, ExposeIsAnsweredWhileTheWindowsThreadIsBusy)
{
	Heard heard;
	BRect frame(300, 200, 459, 319);
	RecordingWindow* window = ShowRecorder(&heard, frame,
		make_color(200, 30, 40));
	// The window's thread cannot paint while the test holds its lock.
	ASSERT_TRUE(window->Lock());
	// Cover the window with one of the test's own, then take it away: the
	// server asks for the uncovered part.
	xcb_window_t cover = xcb_generate_id(sUser);
	// Values follow the order of the mask bits: background pixel, then override-redirect, which
	// keeps a window manager out of it. The cover spans 280 to 499 by 180 to 359, hiding the whole
	// frame and the probed point (320, 220).
	uint32 values[] = {0x00ff00, 1};
	xcb_create_window(sUser, XCB_COPY_FROM_PARENT, cover, sScreen->root,
		280, 180, 220, 180, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
		sScreen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
		values);
	xcb_map_window(sUser, cover);
	Sync();
	EXPECT_TRUE(WaitFor([] { return Pixel(320, 220) == 0x00ff00; }));
	xcb_destroy_window(sUser, cover);
	Sync();
	// The lock is still held here, so the red can only come back without the window's thread.
	// Unlocking before this check would make the test prove nothing.
	EXPECT_TRUE(WaitFor([] { return Pixel(320, 220) == 0xc81e28; }))
		<< "the uncovered window was not repainted from its picture";
	window->Unlock();
	Close(window);
}


TEST(X11Display, TheServersClicksWheelAndKeysReachTheViews)
{
	Heard heard;
	BRect frame(100, 100, 299, 249);
	RecordingWindow* window = ShowRecorder(&heard, frame,
		make_color(20, 90, 200));

	// Two presses in quick succession are a double click; one after the
	// click speed starts again.
	FakeButton(150, 150, 1, true);
	FakeButton(150, 150, 1, false);
	FakeButton(150, 150, 1, true);
	FakeButton(150, 150, 1, false);
	bigtime_t speed;
	get_click_speed(&speed);
	// The speed is in microseconds; the extra 100000 puts the third press clearly past the limit,
	// giving counts 1, 2, 1.
	usleep(speed + 100000);
	FakeButton(150, 150, 1, true);
	FakeButton(150, 150, 1, false);
	EXPECT_TRUE(WaitFor([&] {
		std::lock_guard<std::mutex> guard(heard.lock);
		return heard.clicks.size() == 3;
	}));

	// The wheel turned down twice, up once.
	for (uint8 button : {5, 5, 4}) {
		FakeButton(150, 150, button, true);
		FakeButton(150, 150, button, false);
	}
	EXPECT_TRUE(WaitFor([&] {
		std::lock_guard<std::mutex> guard(heard.lock);
		return heard.wheel.size() == 3;
	}));

	// Keys made by the server, read back through xkbcommon.
	Display* display = Display::Default();
	EXPECT_EQ(B_OK, display->SendKey("A", 0));
	EXPECT_EQ(B_OK, display->SendKey("\n", 0));
	EXPECT_EQ(B_OK, display->SendKey("\x1c", 0));
	EXPECT_EQ(B_OK, display->SendKey("k", B_COMMAND_KEY));
	// A refused key must add no entry, which is why four keys are awaited after five calls.
	EXPECT_EQ(B_NAME_NOT_FOUND, display->SendKey("\xe2\x98\x83", 0))
		<< "a snowman has no key on the keyboard";
	EXPECT_TRUE(WaitFor([&] {
		std::lock_guard<std::mutex> guard(heard.lock);
		return heard.keys.size() == 4;
	}));

	// Closed before the record is locked: a hook waiting for that lock would hold the window's
	// lock, and Close() could not get it.
	Close(window);
	std::lock_guard<std::mutex> guard(heard.lock);
	EXPECT_EQ((std::vector<int32>{1, 2, 1}), heard.clicks);
	EXPECT_EQ((std::vector<float>{1, 1, -1}), heard.wheel);
	ASSERT_EQ(4u, heard.keys.size());
	EXPECT_EQ("A", heard.keys[0].first);
	EXPECT_NE(0u, heard.keys[0].second & B_SHIFT_KEY);
	EXPECT_EQ("\n", heard.keys[1].first);
	EXPECT_EQ(0u, heard.keys[1].second & B_SHIFT_KEY);
	EXPECT_EQ(std::string(1, (char)B_LEFT_ARROW), heard.keys[2].first);
	EXPECT_EQ("k", heard.keys[3].first);
	EXPECT_NE(0u, heard.keys[3].second & B_COMMAND_KEY);
}

} // namespace
