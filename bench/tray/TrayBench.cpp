// TrayBench: what the tray bridge adds to the desktop's panel.
//
// - Activate: a panel's Activate call on the item until the replicant's
//   MouseDown runs, against a bare sd-bus method call round trip (a method
//   that answers at once, served on a thread of its own) on the same bus.
//   Goal: at most twice the round trip.
// - Icon update: the replicant invalidated until NewIcon has gone out.
//   Goal: under one frame of a 60 Hz screen (16.7 ms) at the median;
//   measured, not asserted.
//
// Everything runs in this process, on a dbus-daemon of its own, with the
// real TrayWindow and TrayBridge on the headless display.
#include <Message.h>
#include <View.h>
#include <Window.h>

#include <benchmark/benchmark.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <systemd/sd-bus.h>

#include "TrayBridge.h"
#include "TrayInput.h"
#include "TrayWindow.h"

using BPrivate::TrayBridge;
using BPrivate::TrayInput;
using BPrivate::TrayWindow;
// Steady, so a change of the system's time can't stretch a sample or make it negative.
typedef std::chrono::steady_clock Clock;

namespace {

// One event at a time from another thread, waited for with a deadline.
class Signal {
public:
	void Post()
	{
		std::lock_guard<std::mutex> locker(fLock);
		// A count rather than a flag, so that a Post made before the wait begins isn't lost: Count
		// gives 7, Post makes it 8, and WaitPast(7) returns at once.
		fCount++;
		fChanged.notify_all();
	}

	// Waits for the next Post after the count taken.
	bool WaitPast(uint64 seen, uint64* now)
	{
		std::unique_lock<std::mutex> locker(fLock);
		// The condition is checked again after each wakeup, so a spurious one doesn't end the
		// wait. False means five seconds passed with no Post.
		bool ok = fChanged.wait_for(locker, std::chrono::seconds(5),
			[&]() { return fCount > seen; });
		*now = fCount;
		return ok;
	}

	uint64 Count()
	{
		std::lock_guard<std::mutex> locker(fLock);
		return fCount;
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	uint64 fCount = 0;
};

Signal sMouseDown;
Signal sNewIcon;


class BenchItem : public BView {
public:
	BenchItem()
		: BView(BRect(0, 0, 15, 15), "bench-item", B_FOLLOW_NONE, B_WILL_DRAW)
	{
		SetViewColor(0, 0, 255);
	}

	virtual void MouseDown(BPoint where) { sMouseDown.Post(); }

	// Another colour every time, so that every redraw is a new picture.
	void Flip()
	{
		// The caller holds the window's lock, since this changes a view from outside the window's
		// thread. The first call turns the blue item red.
		fRed = !fRed;
		SetViewColor(fRed ? 255 : 0, 0, fRed ? 0 : 255);
		Invalidate();
	}

private:
	bool fRed = false;
};


// Stays -1 if nothing was forked. TearDown tests for that, as kill() with -1 would signal every
// process it may reach.
pid_t sDaemon = -1;
sd_bus* sClient = NULL;
std::string sItemName;
TrayWindow* sWindow = NULL;
BenchItem* sItem = NULL;
TrayBridge* sBridge = NULL;
TrayInput* sInput = NULL;
std::atomic<bool> sEchoRunning(true);
std::thread sEchoThread;
std::string sEchoName;
// The medians stay 0 when a benchmark is filtered out on the command line, so a division by one of
// them is guarded.
double sRoundTripMedian = 0;
double sActivateMedian = 0;
double sIconMedian = 0;


bool
StartDaemon()
{
	int fds[2];
	if (pipe(fds) != 0)
		return false;
	sDaemon = fork();
	if (sDaemon == 0) {
		close(fds[0]);
		std::string fd = std::to_string(fds[1]);
		execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork",
			("--print-address=" + fd).c_str(), (char*)NULL);
		// Reached only if the exec failed. _exit keeps the child from running the parent's exit
		// handlers.
		_exit(127);
	}
	// Without this the read below could wait for ever: end of file comes only once no write end is
	// open. If the fork or the exec fails, the read then gives 0 and StartDaemon returns false.
	close(fds[1]);
	char address[512];
	ssize_t length = read(fds[0], address, sizeof(address) - 1);
	close(fds[0]);
	if (length <= 0)
		return false;
	address[length] = '\0';
	if (char* newline = strchr(address, '\n'))
		*newline = '\0';
	// sd_bus_open_user takes the address from here, so this comes before SetUp opens its
	// connections.
	setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
	return true;
}


int
OnPing(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
	return sd_bus_reply_method_return(m, "");
}


// Ping takes two integers, as Activate is called with, so both calls carry arguments of the same
// size.
const sd_bus_vtable kEchoVTable[] = {
	SD_BUS_VTABLE_START(0),
	SD_BUS_METHOD("Ping", "ii", "", OnPing, 0),
	SD_BUS_VTABLE_END
};


// Owns the connection once started: sd-bus connections aren't for use by several threads at once,
// so it is also closed here.
void
RunEcho(sd_bus* bus)
{
	while (sEchoRunning) {
		int r = sd_bus_process(bus, NULL);
		if (r > 0)
			continue;
		// At most 100 ms (the argument is in microseconds), so that a cleared sEchoRunning is
		// noticed even when no call arrives.
		sd_bus_wait(bus, 100000);
	}
	sd_bus_flush_close_unref(bus);
}


bool
HasOwner(const char* name)
{
	sd_bus_message* reply = NULL;
	// sd-bus reads a boolean into an int; a bool would be overrun.
	int has = 0;
	if (sd_bus_call_method(sClient, "org.freedesktop.DBus",
			"/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
			NULL, &reply, "s", name) < 0)
		return false;
	sd_bus_message_read(reply, "b", &has);
	sd_bus_message_unref(reply);
	return has != 0;
}


bool
SetUp()
{
	if (!StartDaemon() || sd_bus_open_user(&sClient) < 0)
		return false;

	sd_bus* echo = NULL;
	if (sd_bus_open_user(&echo) < 0)
		return false;
	sd_bus_add_object_vtable(echo, NULL, "/Echo", "org.example.Echo",
		kEchoVTable, NULL);
	const char* unique = NULL;
	sd_bus_get_unique_name(echo, &unique);
	// Copied before the thread starts, as the string belongs to the connection.
	sEchoName = unique;
	sEchoThread = std::thread(RunEcho, echo);

	sWindow = new TrayWindow(BRect(600, 4, 621, 25));
	sInput = new TrayInput(BMessenger(sWindow));
	sWindow->SetInput(sInput);
	sBridge = new TrayBridge(*sInput);
	sBridge->fIconEmitted = [](int32) { sNewIcon.Post(); };
	sWindow->AddHost(sBridge);
	sItem = new BenchItem();
	sItem->MoveTo(3, 3);
	sWindow->Tray()->AddChild(sItem);
	if (sBridge->Start() != B_OK)
		return false;
	sWindow->Show();
	// The item's frame on the screen: the window's corner (600, 4) plus the item's offset (3, 3)
	// gives (603, 7), and 15 more each way gives (618, 22).
	sBridge->SetItems({ { 1, "bench-item", sItem,
		BRect(603, 7, 618, 22) } });
	sItemName = "org.kde.StatusNotifierItem-" + std::to_string(getpid())
		+ "-1";
	// Polls for up to about five seconds (500 times 10 ms) until the name is on the bus, as the
	// benchmark calls the item by it.
	for (int i = 0; i < 500 && !HasOwner(sItemName.c_str()); i++)
		usleep(10000);
	return HasOwner(sItemName.c_str());
}


// Also runs after a SetUp that failed halfway, hence the tests for what was never made.
void
TearDown()
{
	if (sBridge != NULL)
		sBridge->Stop();
	if (sWindow != NULL && sWindow->Lock())
		sWindow->Quit();
	delete sBridge;
	delete sInput;
	sEchoRunning = false;
	// The flag is cleared first, or the join would never return. A thread still joinable at exit
	// would end the program with std::terminate.
	if (sEchoThread.joinable())
		sEchoThread.join();
	sd_bus_flush_close_unref(sClient);
	if (sDaemon > 0) {
		kill(sDaemon, SIGTERM);
		waitpid(sDaemon, NULL, 0);
	}
}


// Sorts its own copy. For an even count it takes the upper of the two middle values: index 1000 of
// 2000.
double
Median(std::vector<double> values)
{
	if (values.empty())
		return 0;
	std::sort(values.begin(), values.end());
	return values[values.size() / 2];
}


void
Report(benchmark::State& state, const std::vector<double>& micros,
	double* median)
{
	*median = Median(micros);
	state.counters["median_us"] = *median;
	std::vector<double> sorted = micros;
	std::sort(sorted.begin(), sorted.end());
	// Index 1800 of 2000 samples; for a single sample it is index 0.
	if (!sorted.empty())
		state.counters["p90_us"] = sorted[sorted.size() * 9 / 10];
}


void
BM_BareRoundTrip(benchmark::State& state)
{
	std::vector<double> micros;
	for (auto _ : state) {
		Clock::time_point start = Clock::now();
		sd_bus_message* reply = NULL;
		if (sd_bus_call_method(sClient, sEchoName.c_str(), "/Echo",
				"org.example.Echo", "Ping", NULL, &reply, "ii", 0, 0) < 0) {
			state.SkipWithError("the echo call failed");
			break;
		}
		sd_bus_message_unref(reply);
		double elapsed = std::chrono::duration<double, std::micro>(
			Clock::now() - start).count();
		micros.push_back(elapsed);
		// The library wants seconds, the samples are microseconds.
		state.SetIterationTime(elapsed / 1e6);
	}
	Report(state, micros, &sRoundTripMedian);
}
// Registered first and so run first: the ratio in the next benchmark needs this median.
BENCHMARK(BM_BareRoundTrip)->UseManualTime()->Iterations(2000);


void
BM_ActivateToMouseDown(benchmark::State& state)
{
	std::vector<double> micros;
	for (auto _ : state) {
		// Taken before the call, as MouseDown may run before the reply is back. The sample ends
		// when both have happened.
		uint64 seen = sMouseDown.Count();
		Clock::time_point start = Clock::now();
		sd_bus_message* reply = NULL;
		if (sd_bus_call_method(sClient, sItemName.c_str(),
				"/StatusNotifierItem", "org.kde.StatusNotifierItem",
				"Activate", NULL, &reply, "ii", 10, 10) < 0) {
			state.SkipWithError("Activate failed");
			break;
		}
		sd_bus_message_unref(reply);
		uint64 now;
		if (!sMouseDown.WaitPast(seen, &now)) {
			state.SkipWithError("no MouseDown");
			break;
		}
		double elapsed = std::chrono::duration<double, std::micro>(
			Clock::now() - start).count();
		micros.push_back(elapsed);
		state.SetIterationTime(elapsed / 1e6);
	}
	Report(state, micros, &sActivateMedian);
	if (sRoundTripMedian > 0)
		state.counters["ratio"] = sActivateMedian / sRoundTripMedian;
}
BENCHMARK(BM_ActivateToMouseDown)->UseManualTime()->Iterations(2000);


void
BM_RedrawToNewIcon(benchmark::State& state)
{
	std::vector<double> micros;
	for (auto _ : state) {
		uint64 seen = sNewIcon.Count();
		Clock::time_point start = Clock::now();
		// Waiting for the lock is part of the time measured. Unlocking afterwards lets the
		// window's thread get on with the redraw.
		if (!sWindow->Lock()) {
			state.SkipWithError("the window is gone");
			break;
		}
		sItem->Flip();
		sWindow->Unlock();
		uint64 now;
		if (!sNewIcon.WaitPast(seen, &now)) {
			state.SkipWithError("no NewIcon");
			break;
		}
		double elapsed = std::chrono::duration<double, std::micro>(
			Clock::now() - start).count();
		micros.push_back(elapsed);
		state.SetIterationTime(elapsed / 1e6);
	}
	Report(state, micros, &sIconMedian);
	// A frame is 1e6 / 60, about 16667 us, so a median of 8333 us counts as 0.5.
	state.counters["frames"] = sIconMedian / (1e6 / 60);
}
BENCHMARK(BM_RedrawToNewIcon)->UseManualTime()->Iterations(1000);

}	// namespace


int
main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	if (!SetUp()) {
		fprintf(stderr, "TrayBench: no bus, window or item\n");
		TearDown();
		return 1;
	}
	benchmark::RunSpecifiedBenchmarks();
	TearDown();
	if (sRoundTripMedian > 0) {
		printf("Activate to MouseDown: %.1f us median, %.2fx a bare D-Bus "
			"round trip (%.1f us); goal at most 2x\n", sActivateMedian,
			sActivateMedian / sRoundTripMedian, sRoundTripMedian);
	}
	printf("Redraw to NewIcon: %.1f us median, %.3f of a 60 Hz frame; goal "
		"under 1\n", sIconMedian, sIconMedian / (1e6 / 60));
	return 0;
}
