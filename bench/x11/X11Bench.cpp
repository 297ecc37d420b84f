// X11Bench: what the X11 display costs against bare xcb and cairo-xcb on
// the same X server, all measured in one run on an Xvfb of its own:
// - BM_PressToMenu/kit: from an XTEST press on a kit window whose view
//   opens a popup menu (as the tray icon does) to the menu's window mapped
//   and drawn on the server, seen by reading the server's pixels;
//   BM_PressToMenu/xcb: a bare xcb program that maps and draws a window of
//   the same size on a press, timed the same way.
// - BM_Repaint400x300/kit: one full repaint of a 400x300 window (text,
//   fills, lines, and last a mark whose colour changes every time), from
//   Invalidate to the new mark's pixels read back from the server;
//   BM_Repaint400x300/cairo-xcb: the same drawing straight onto a
//   cairo-xcb surface, flushed, timed the same way. The two take short
//   turns, interleaved at random, and their medians are compared, so that
//   the load of a shared machine falls on both alike.
// - BM_DeskbarResident/headless and /x11: the Deskbar's resident memory
//   holding Vrennel's icon on each display.
// The ratios against the baselines are printed at the end (goals: menu at
// most 2x, repaint at most 1.3x, memory at most 1.2x).
//
// The user looks at the server's pixels each time the server reports
// drawing on the screen (DAMAGE), not in a loop of its own: a loop of
// reads keeps the server and a core busy while the kit's window thread
// paints, which a program drawing on the server itself never meets, as
// its drawing is sent before the first read.
#include <benchmark/benchmark.h>

#include <Deskbar.h>
#include <Menu.h>
#include <MenuItem.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <PopUpMenu.h>
#include <View.h>
#include <Window.h>

#include "DisplayControl.h"

#include <cairo-xcb.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

#include "../support/Processes.h"

using bench::ResidentKiB;
using bench::Run;

namespace {

typedef std::chrono::steady_clock Clock;

const char kDeskbarSignature[] = "application/x-vnd.Be-TSKB";
std::string sBuild = VRN_BUILD_DIR;

pid_t sXvfb = -1;
// The "user": presses with XTEST and looks at the server's pixels.
xcb_connection_t* sUser = NULL;
xcb_screen_t* sScreen = NULL;
// What the user learns of drawing on the screen (DAMAGE on the root).
xcb_damage_damage_t sDamage = XCB_NONE;
uint8 sDamageEvent = 0;

// Where the kit's and the bare program's windows and menus are.
const int kMenuWidth = 150;
const int kMenuHeight = 140;
const BPoint kKitPress(120, 120);
const BPoint kBarePress(620, 120);
const int kMenuOffset = 4;			// the menu opens beside the press
const int kProbeX = 100;			// a background pixel of the menu
const int kProbeY = 6;
// Escape on the server's keyboard (the evdev and the older keycodes agree).
const uint8 kEscapeKeycode = 9;


bool
StartXvfb()
{
	int pipeFDs[2];
	if (pipe(pipeFDs) != 0)
		return false;
	sXvfb = fork();
	if (sXvfb == 0) {
		close(pipeFDs[0]);
		std::string fd = std::to_string(pipeFDs[1]);
		int null = open("/dev/null", O_WRONLY);
		dup2(null, 1);
		dup2(null, 2);
		execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
			"1024x768x24", "-nolisten", "tcp", "-br", "-noreset",
			(char*)NULL);
		_exit(127);
	}
	close(pipeFDs[1]);
	std::string number;
	char c;
	while (read(pipeFDs[0], &c, 1) == 1 && c != '\n')
		number += c;
	close(pipeFDs[0]);
	if (number.empty())
		return false;
	std::string display = ":" + number;
	setenv("DISPLAY", display.c_str(), 1);
	setenv("BEKITS_DISPLAY", "x11", 1);
	sUser = xcb_connect(display.c_str(), NULL);
	if (xcb_connection_has_error(sUser) != 0)
		return false;
	sScreen = xcb_setup_roots_iterator(xcb_get_setup(sUser)).data;
	const xcb_query_extension_reply_t* damage = xcb_get_extension_data(sUser,
		&xcb_damage_id);
	if (damage == NULL || !damage->present)
		return false;
	free(xcb_damage_query_version_reply(sUser,
		xcb_damage_query_version(sUser, 1, 1), NULL));
	sDamageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
	sDamage = xcb_generate_id(sUser);
	xcb_damage_create(sUser, sDamage, sScreen->root,
		XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
	return true;
}


void
Sync(xcb_connection_t* connection)
{
	free(xcb_get_input_focus_reply(connection,
		xcb_get_input_focus(connection), NULL));
}


uint32
Pixel(int x, int y)
{
	xcb_get_image_reply_t* reply = xcb_get_image_reply(sUser,
		xcb_get_image(sUser, XCB_IMAGE_FORMAT_Z_PIXMAP, sScreen->root, x, y,
			1, 1, ~0u), NULL);
	if (reply == NULL)
		return 0;
	uint32 pixel = *(const uint32*)xcb_get_image_data(reply) & 0xffffff;
	free(reply);
	return pixel;
}


void
FakeButton(BPoint where, bool down)
{
	xcb_test_fake_input(sUser, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME,
		sScreen->root, (int16)where.x, (int16)where.y, 0);
	xcb_test_fake_input(sUser, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE,
		1, XCB_CURRENT_TIME, sScreen->root, 0, 0, 0);
	xcb_flush(sUser);
}


// Waits for the next DamageNotify on the screen, until the deadline.
bool
WaitForDamage(Clock::time_point deadline)
{
	for (;;) {
		xcb_generic_event_t* event = xcb_poll_for_event(sUser);
		if (event != NULL) {
			bool damage = (event->response_type & 0x7f) == sDamageEvent;
			free(event);
			if (damage)
				return true;
			continue;
		}
		if (xcb_connection_has_error(sUser) != 0)
			return false;
		int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(
			deadline - Clock::now()).count();
		if (left <= 0)
			return false;
		pollfd fd = {xcb_get_file_descriptor(sUser), POLLIN, 0};
		poll(&fd, 1, left);
	}
}


// Looks at the pixel until the condition holds, for at most five seconds:
// again each time the server reports drawing on the screen, so that the
// looking costs neither the program measured nor the server any time
// while they draw.
template<typename Condition>
bool
WaitForPixel(int x, int y, Condition condition)
{
	Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
	for (;;) {
		// Damage from now on is reported; what came before shows in the
		// pixel read after the subtraction.
		xcb_damage_subtract(sUser, sDamage, XCB_NONE, XCB_NONE);
		if (condition(Pixel(x, y)))
			return true;
		if (!WaitForDamage(deadline))
			return false;
	}
}


// The menu is on the screen and drawn: neither the black root nor the
// white of a window not painted yet.
bool
Drawn(uint32 pixel)
{
	return pixel != 0 && pixel != 0xffffff;
}


bool
Gone(uint32 pixel)
{
	return pixel == 0;
}


// #pragma mark - press to menu


// Opens a menu like the tray icon's on every press, beside the press.
class MenuView : public BView {
public:
	MenuView(BRect frame)
		:
		BView(frame, "opener", B_FOLLOW_ALL, B_WILL_DRAW)
	{
		SetViewColor(80, 120, 200);
	}

	virtual void MouseDown(BPoint where)
	{
		BPopUpMenu* menu = new BPopUpMenu(NULL, false, false);
		const char* labels[] = {"Alice", "Bob", NULL, "E-mail Settings...",
			NULL, "New Account", "Remove Account", NULL, "Check Now"};
		for (const char* label : labels) {
			if (label == NULL)
				menu->AddItem(new BSeparatorItem);
			else
				menu->AddItem(new BMenuItem(label, new BMessage('Bitm')));
		}
		BMenu* schedule = new BMenu("Mail Schedule");
		schedule->AddItem(new BMenuItem("Never", new BMessage('Bnvr')));
		menu->AddItem(schedule, 8);
		menu->SetAsyncAutoDestruct(true);
		BPoint screen = ConvertToScreen(where);
		screen.x += kMenuOffset;
		screen.y += kMenuOffset;
		menu->Go(screen, true, false, true);
	}
};


void
BM_PressToMenuKit(benchmark::State& state)
{
	BWindow* window = new BWindow(BRect(100, 100, 139, 139), "opener",
		B_NO_BORDER_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, B_AVOID_FOCUS);
	window->AddChild(new MenuView(window->Bounds()));
	window->Show();
	BPrivate::settle_display();
	int probeX = (int)kKitPress.x + kMenuOffset + kProbeX;
	int probeY = (int)kKitPress.y + kMenuOffset + kProbeY;
	for (auto _ : state) {
		Clock::time_point start = Clock::now();
		FakeButton(kKitPress, true);
		if (!WaitForPixel(probeX, probeY, Drawn)) {
			state.SkipWithError("the menu did not show");
			break;
		}
		state.SetIterationTime(std::chrono::duration<double>(
			Clock::now() - start).count());
		// Released beside the menu, which stays open for a choice, then
		// Escape (the menu has the keyboard) closes it.
		FakeButton(kKitPress, false);
		xcb_test_fake_input(sUser, XCB_KEY_PRESS, kEscapeKeycode,
			XCB_CURRENT_TIME, sScreen->root, 0, 0, 0);
		xcb_test_fake_input(sUser, XCB_KEY_RELEASE, kEscapeKeycode,
			XCB_CURRENT_TIME, sScreen->root, 0, 0, 0);
		xcb_flush(sUser);
		if (!WaitForPixel(probeX, probeY, Gone)) {
			state.SkipWithError("the menu did not close");
			break;
		}
	}
	if (window->Lock())
		window->Quit();
	BPrivate::settle_display();
}
BENCHMARK(BM_PressToMenuKit)->Name("BM_PressToMenu/kit")
	->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(1.0);


// A bare xcb program on its own connection: a window that, on a press,
// maps a window of the menu's size and fills it when exposed, and
// destroys it on the release.
void
BareMenuProgram(std::atomic<bool>* ready, std::atomic<bool>* stop)
{
	xcb_connection_t* connection = xcb_connect(NULL, NULL);
	xcb_screen_t* screen = xcb_setup_roots_iterator(
		xcb_get_setup(connection)).data;
	xcb_window_t opener = xcb_generate_id(connection);
	uint32 values[] = {0x5078c8, 1,
		XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE};
	xcb_create_window(connection, XCB_COPY_FROM_PARENT, opener, screen->root,
		(int16)kBarePress.x - 20, (int16)kBarePress.y - 20, 40, 40, 0,
		XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
		XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
		values);
	xcb_map_window(connection, opener);
	xcb_gcontext_t gc = xcb_generate_id(connection);
	uint32 grey = 0xd8d8d8;
	xcb_create_gc(connection, gc, screen->root, XCB_GC_FOREGROUND, &grey);
	Sync(connection);
	ready->store(true);
	xcb_window_t popup = XCB_NONE;
	while (!stop->load()) {
		xcb_generic_event_t* event = xcb_poll_for_event(connection);
		if (event == NULL) {
			if (xcb_connection_has_error(connection) != 0)
				break;
			usleep(50);
			continue;
		}
		switch (event->response_type & 0x7f) {
			case XCB_BUTTON_PRESS:
			{
				auto* press = (xcb_button_press_event_t*)event;
				popup = xcb_generate_id(connection);
				uint32 popupValues[] = {1, XCB_EVENT_MASK_EXPOSURE};
				xcb_create_window(connection, XCB_COPY_FROM_PARENT, popup,
					screen->root, press->root_x + kMenuOffset,
					press->root_y + kMenuOffset, kMenuWidth, kMenuHeight, 0,
					XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
					XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
					popupValues);
				xcb_map_window(connection, popup);
				xcb_flush(connection);
				break;
			}
			case XCB_EXPOSE:
			{
				auto* expose = (xcb_expose_event_t*)event;
				xcb_rectangle_t all = {0, 0, kMenuWidth, kMenuHeight};
				xcb_poly_fill_rectangle(connection, expose->window, gc, 1,
					&all);
				xcb_flush(connection);
				break;
			}
			case XCB_BUTTON_RELEASE:
				if (popup != XCB_NONE)
					xcb_destroy_window(connection, popup);
				popup = XCB_NONE;
				xcb_flush(connection);
				break;
		}
		free(event);
	}
	xcb_disconnect(connection);
}


void
BM_PressToMenuXcb(benchmark::State& state)
{
	std::atomic<bool> ready(false);
	std::atomic<bool> stop(false);
	std::thread program(BareMenuProgram, &ready, &stop);
	while (!ready.load())
		snooze(1000);
	int probeX = (int)kBarePress.x + kMenuOffset + kProbeX;
	int probeY = (int)kBarePress.y + kMenuOffset + kProbeY;
	for (auto _ : state) {
		Clock::time_point start = Clock::now();
		FakeButton(kBarePress, true);
		if (!WaitForPixel(probeX, probeY, Drawn)) {
			state.SkipWithError("the bare window did not show");
			break;
		}
		state.SetIterationTime(std::chrono::duration<double>(
			Clock::now() - start).count());
		FakeButton(kBarePress, false);
		if (!WaitForPixel(probeX, probeY, Gone)) {
			state.SkipWithError("the bare window did not close");
			break;
		}
	}
	stop.store(true);
	program.join();
}
BENCHMARK(BM_PressToMenuXcb)->Name("BM_PressToMenu/xcb")
	->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(1.0);


// #pragma mark - repaint


const int kRows = 12;
// The two repaints run in short turns, interleaved at random, so that the
// load of a shared machine falls on both alike; the medians are compared.
const int kRepaintRepetitions = 15;
// The mark drawn last, in one of two colours, and where it is looked for.
const BRect kMark(380, 285, 389, 294);
const uint32 kMarkColours[2] = {0xc02020, 0x20a040};


bool
WaitForMark(BPoint windowCorner, int shade)
{
	return WaitForPixel((int)(windowCorner.x + kMark.left + 4),
		(int)(windowCorner.y + kMark.top + 4),
		[shade](uint32 pixel) { return pixel == kMarkColours[shade]; });
}


// The drawing both repaints make: a panel, framed rows of text, lines.
class PanelView : public BView {
public:
	PanelView(BRect frame)
		:
		BView(frame, "panel", B_FOLLOW_ALL, B_WILL_DRAW)
	{
		SetViewColor(B_TRANSPARENT_COLOR);
		SetFontSize(12);
	}

	int fShade = 0;

	virtual void Draw(BRect updateRect)
	{
		SetHighColor(216, 216, 216);
		FillRect(Bounds());
		for (int row = 0; row < kRows; row++) {
			float top = 8 + row * 24;
			SetHighColor(255, 255, 255);
			FillRect(BRect(8, top, 391, top + 19));
			SetHighColor(96, 96, 96);
			StrokeRect(BRect(8, top, 391, top + 19));
			SetHighColor(0, 0, 0);
			char text[64];
			snprintf(text, sizeof(text), "Account %d: user%d@mail.example.org",
				row, row);
			DrawString(text, BPoint(14, top + 14));
			StrokeLine(BPoint(300, top + 4), BPoint(380, top + 15));
		}
		uint32 mark = kMarkColours[fShade];
		SetHighColor((mark >> 16) & 0xff, (mark >> 8) & 0xff, mark & 0xff);
		FillRect(kMark);
	}
};


void
BM_RepaintKit(benchmark::State& state)
{
	BWindow* window = new BWindow(BRect(200, 300, 599, 599), "panel",
		B_NO_BORDER_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, B_AVOID_FOCUS);
	PanelView* view = new PanelView(window->Bounds());
	window->AddChild(view);
	window->Show();
	BPrivate::settle_display();
	BPoint corner = window->Frame().LeftTop();
	int shade = 0;
	for (auto _ : state) {
		shade = 1 - shade;
		Clock::time_point start = Clock::now();
		if (!window->Lock())
			break;
		view->fShade = shade;
		view->Invalidate();
		window->Unlock();
		if (!WaitForMark(corner, shade)) {
			state.SkipWithError("the repaint did not reach the server");
			break;
		}
		state.SetIterationTime(std::chrono::duration<double>(
			Clock::now() - start).count());
	}
	if (window->Lock())
		window->Quit();
	BPrivate::settle_display();
}
BENCHMARK(BM_RepaintKit)->Name("BM_Repaint400x300/kit")
	->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(0.2)
	->Repetitions(kRepaintRepetitions);


void
BM_RepaintCairoXcb(benchmark::State& state)
{
	xcb_connection_t* connection = xcb_connect(NULL, NULL);
	xcb_screen_t* screen = xcb_setup_roots_iterator(
		xcb_get_setup(connection)).data;
	xcb_visualtype_t* visual = NULL;
	xcb_depth_iterator_t depths = xcb_screen_allowed_depths_iterator(screen);
	for (; depths.rem > 0 && visual == NULL; xcb_depth_next(&depths)) {
		xcb_visualtype_iterator_t it = xcb_depth_visuals_iterator(depths.data);
		for (; it.rem > 0; xcb_visualtype_next(&it)) {
			if (it.data->visual_id == screen->root_visual)
				visual = it.data;
		}
	}
	xcb_window_t window = xcb_generate_id(connection);
	uint32 values[] = {1};
	xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root,
		600, 300, 400, 300, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
		screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, values);
	xcb_map_window(connection, window);
	Sync(connection);
	cairo_surface_t* surface = cairo_xcb_surface_create(connection, window,
		visual, 400, 300);
	int shade = 0;
	for (auto _ : state) {
		shade = 1 - shade;
		Clock::time_point start = Clock::now();
		cairo_t* cr = cairo_create(surface);
		cairo_set_source_rgb(cr, 216 / 255.0, 216 / 255.0, 216 / 255.0);
		cairo_paint(cr);
		cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
			CAIRO_FONT_WEIGHT_NORMAL);
		cairo_set_font_size(cr, 12);
		cairo_set_line_width(cr, 1);
		for (int row = 0; row < kRows; row++) {
			double top = 8 + row * 24;
			cairo_set_source_rgb(cr, 1, 1, 1);
			cairo_rectangle(cr, 8, top, 384, 20);
			cairo_fill(cr);
			cairo_set_source_rgb(cr, 96 / 255.0, 96 / 255.0, 96 / 255.0);
			cairo_rectangle(cr, 8.5, top + 0.5, 383, 19);
			cairo_stroke(cr);
			cairo_set_source_rgb(cr, 0, 0, 0);
			char text[64];
			snprintf(text, sizeof(text), "Account %d: user%d@mail.example.org",
				row, row);
			cairo_move_to(cr, 14, top + 14);
			cairo_show_text(cr, text);
			cairo_move_to(cr, 300.5, top + 4.5);
			cairo_line_to(cr, 380.5, top + 15.5);
			cairo_stroke(cr);
		}
		uint32 mark = kMarkColours[shade];
		cairo_set_source_rgb(cr, ((mark >> 16) & 0xff) / 255.0,
			((mark >> 8) & 0xff) / 255.0, (mark & 0xff) / 255.0);
		cairo_rectangle(cr, kMark.left, kMark.top, kMark.Width() + 1,
			kMark.Height() + 1);
		cairo_fill(cr);
		cairo_destroy(cr);
		cairo_surface_flush(surface);
		xcb_flush(connection);
		if (!WaitForMark(BPoint(600, 300), shade)) {
			state.SkipWithError("the repaint did not reach the server");
			break;
		}
		state.SetIterationTime(std::chrono::duration<double>(
			Clock::now() - start).count());
	}
	// cairo keeps what it knows of the connection until told it is over.
	cairo_device_t* device = cairo_device_reference(
		cairo_surface_get_device(surface));
	cairo_surface_destroy(surface);
	cairo_device_finish(device);
	cairo_device_destroy(device);
	xcb_disconnect(connection);
}
BENCHMARK(BM_RepaintCairoXcb)->Name("BM_Repaint400x300/cairo-xcb")
	->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(0.2)
	->Repetitions(kRepaintRepetitions);


// #pragma mark - memory






// The Deskbar's resident memory with Vrennel's icon, once it has settled,
// on the display named by the argument (0 headless, 1 x11).
void
BM_DeskbarResident(benchmark::State& state)
{
	const char* display = state.range(0) == 0 ? "headless" : "x11";
	std::string saved = getenv("BEKITS_DISPLAY");
	setenv("BEKITS_DISPLAY", display, 1);
	std::string deskbarPath = sBuild + "/bin/Deskbar";
	long resident = -1;
	for (auto _ : state) {
		pid_t deskbar;
		char* argv[] = {const_cast<char*>(deskbarPath.c_str()), NULL};
		if (posix_spawn(&deskbar, deskbarPath.c_str(), NULL, NULL, argv,
				environ) != 0) {
			state.SkipWithError("the Deskbar did not start");
			break;
		}
		bool running = false;
		for (int i = 0; i < 1500 && !running; i++) {
			running = BDeskbar().IsRunning();
			if (!running)
				snooze(20000);
		}
		if (!running || Run({sBuild + "/bin/Vrennel"}) != 0
			|| Run({sBuild + "/bin/display", "settle"}) != 0) {
			state.SkipWithError("the Deskbar did not take the icon");
			kill(deskbar, SIGKILL);
			waitpid(deskbar, NULL, 0);
			break;
		}
		// What it holds once idle, after the icon has been drawn.
		snooze(300000);
		resident = ResidentKiB(deskbar);
		BMessenger(kDeskbarSignature).SendMessage(B_QUIT_REQUESTED);
		bool ended = false;
		for (int i = 0; i < 500 && !ended; i++) {
			ended = waitpid(deskbar, NULL, WNOHANG) == deskbar;
			if (!ended)
				snooze(20000);
		}
		if (!ended) {
			kill(deskbar, SIGKILL);
			waitpid(deskbar, NULL, 0);
		}
		// The tray file is left for the next run; the icon is then added
		// again (Vrennel only adds it when it is missing).
		unlink((std::string(getenv("XDG_CONFIG_HOME")) + "/Deskbar/tray")
			.c_str());
	}
	state.counters["resident_KiB"] = (double)resident;
	setenv("BEKITS_DISPLAY", saved.c_str(), 1);
}
BENCHMARK(BM_DeskbarResident)->Arg(0)->Arg(1)->Iterations(1)
	->Unit(benchmark::kMillisecond)->UseRealTime();


class RatioReporter : public benchmark::ConsoleReporter {
public:
	void ReportRuns(const std::vector<Run>& runs) override
	{
		for (const Run& run : runs) {
			fTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
			auto counter = run.counters.find("resident_KiB");
			if (counter != run.counters.end())
				fResident[run.benchmark_name()] = counter->second.value;
		}
		ConsoleReporter::ReportRuns(runs);
	}

	void PrintRatio(const std::string& measured, const std::string& baseline,
		const char* what, double goal, bool memory = false)
	{
		std::map<std::string, double>& values = memory ? fResident : fTimes;
		if (values.count(measured) == 0 || values.count(baseline) == 0
			|| values[baseline] <= 0) {
			printf("ratio %s: not measured\n", what);
			return;
		}
		double ratio = values[measured] / values[baseline];
		printf("ratio %s: %.2f (goal at most %.1f: %s)\n", what, ratio, goal,
			ratio <= goal ? "met" : "NOT met");
	}

private:
	std::map<std::string, double> fTimes;
	std::map<std::string, double> fResident;
};

} // namespace


int
main(int argc, char** argv)
{
	if (!StartXvfb()) {
		fprintf(stderr, "X11Bench: no Xvfb of its own could be started\n");
		return 1;
	}
	std::vector<char*> arguments(argv, argv + argc);
	char interleave[] = "--benchmark_enable_random_interleaving=true";
	arguments.insert(arguments.begin() + 1, interleave);
	int count = (int)arguments.size();
	benchmark::Initialize(&count, arguments.data());
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	reporter.PrintRatio("BM_PressToMenu/kit/min_time:1.000/manual_time",
		"BM_PressToMenu/xcb/min_time:1.000/manual_time",
		"press to menu on screen, kit / bare xcb", 2.0);
	reporter.PrintRatio(
		"BM_Repaint400x300/kit/min_time:0.200/repeats:15/manual_time_median",
		"BM_Repaint400x300/cairo-xcb/min_time:0.200/repeats:15/"
			"manual_time_median",
		"400x300 repaint on the server, kit / bare cairo-xcb", 1.3);
	reporter.PrintRatio("BM_DeskbarResident/1/iterations:1/real_time",
		"BM_DeskbarResident/0/iterations:1/real_time",
		"Deskbar resident memory, x11 / headless", 1.2, true);
	xcb_disconnect(sUser);
	kill(sXvfb, SIGTERM);
	waitpid(sXvfb, NULL, 0);
	return 0;
}
