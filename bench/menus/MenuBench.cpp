// MenuBench: what it costs to build a popup menu of a thousand items, and
// to build it, open it on the headless display and choose its last item
// (End, then Enter). Prints the ratio of the second to the first, both
// measured in the same run.
#include <Looper.h>
#include <Menu.h>
#include <MenuItem.h>
#include <Message.h>
#include <PopUpMenu.h>

#include "DisplayControl.h"

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>

#include <future>
#include <map>
#include <string>

namespace {

const int32 kItems = 1000;
const uint32 kMsgItem = 'Bitm';


BPopUpMenu*
BuildMenu(BLooper* target)
{
	BPopUpMenu* menu = new BPopUpMenu(NULL, false, false);
	for (int32 i = 0; i < kItems; i++) {
		BMessage* message = new BMessage(kMsgItem);
		message->AddInt32("data", i);
		BMenuItem* item = new BMenuItem(std::to_string(i).c_str(), message);
		item->SetTarget(target);
		menu->AddItem(item);
	}
	return menu;
}


// Waits until the menu window shows and has settled: Go() opens it on
// another thread, and keys that come before it holds the event grab would
// go elsewhere.
bool
WaitForMenu()
{
	for (int i = 0; i < 5000; i++) {
		std::vector<BPrivate::DisplayWindowInfo> windows;
		BPrivate::list_windows(&windows);
		for (const BPrivate::DisplayWindowInfo& info : windows) {
			if (info.shown && strcmp(info.title.String(), "menu") == 0)
				return BPrivate::settle_display() == B_OK;
		}
		snooze(1000);
	}
	return false;
}


class Sink : public BLooper {
public:
	Sink() : BLooper("sink") {}
	virtual void MessageReceived(BMessage* message) {}
};

Sink* sSink = NULL;


void
BM_BuildMenu(benchmark::State& state)
{
	for (auto _ : state) {
		BPopUpMenu* menu = BuildMenu(sSink);
		benchmark::DoNotOptimize(menu);
		delete menu;
	}
}
BENCHMARK(BM_BuildMenu)->Unit(benchmark::kMillisecond);


void
BM_BuildOpenChooseLast(benchmark::State& state)
{
	for (auto _ : state) {
		BPopUpMenu* menu = BuildMenu(sSink);
		std::future<BMenuItem*> chosen = std::async(std::launch::async,
			[menu]() { return menu->Go(BPoint(10, 10), true, true, false); });
		if (!WaitForMenu()) {
			state.SkipWithError("the menu did not open");
			BPrivate::inject_key("\x1b");
			chosen.wait();
			delete menu;
			break;
		}
		BPrivate::inject_key("\x04");	// End
		BPrivate::inject_key("\n");
		BMenuItem* item = chosen.get();
		if (item != menu->ItemAt(kItems - 1)) {
			state.SkipWithError("the last item was not chosen");
			delete menu;
			break;
		}
		delete menu;
	}
}
BENCHMARK(BM_BuildOpenChooseLast)->Unit(benchmark::kMillisecond)
	->UseRealTime();


// Keeps every benchmark's time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
	void ReportRuns(const std::vector<Run>& runs) override
	{
		for (const Run& run : runs)
			fTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
		ConsoleReporter::ReportRuns(runs);
	}

	void PrintRatio(const std::string& measured, const std::string& baseline,
		const char* what)
	{
		if (fTimes.count(measured) == 0 || fTimes.count(baseline) == 0
			|| fTimes[baseline] <= 0)
			return;
		printf("ratio %s: %.2f\n", what, fTimes[measured] / fTimes[baseline]);
	}

private:
	std::map<std::string, double> fTimes;
};

}	// namespace


int
main(int argc, char** argv)
{
	sSink = new Sink;
	sSink->Run();

	benchmark::Initialize(&argc, argv);
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	reporter.PrintRatio("BM_BuildOpenChooseLast/real_time", "BM_BuildMenu",
		"build + open + choose last / build, 1000 items");

	if (sSink->Lock())
		sSink->Quit();
	return 0;
}
