// DeskbarBench.cpp: what one command from a shell costs. In one run, against
// one running Deskbar holding Vrennel's tray icon:
// - BM_True: starting /bin/true and waiting for it, the floor of any
//   command;
// - BM_HeyInterval: `hey` delivering MSG_SET_CHECK_INTERVAL to the property
//   looper, the same message a generic tool sends (when hey is built);
// - BM_VrennelEvery: `Vrennel --every=900`, which also asks the Deskbar
//   whether the icon is installed before it sends.
// Then the Deskbar's resident memory before and after the icon was added.
// Ratios against /bin/true and against hey are printed at the end.
#include <benchmark/benchmark.h>

#include <AppDefs.h>
#include <Deskbar.h>
#include <Messenger.h>
#include <OS.h>
#include <Roster.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

extern char** environ;

#include "../support/Processes.h"

using bench::ResidentKiB;
using bench::Run;

namespace {

const char kDeskbarSignature[] = "application/x-vnd.Be-TSKB";
const char kVrennelSignature[] = "application/x-vnd.Sorvanti-Vrennel";

std::string sBuild = VRN_BUILD_DIR;
pid_t sDeskbar = -1;






std::string
MakeHome()
{
	char root[] = "/tmp/vrn-bench-deskbar.XXXXXX";
	if (mkdtemp(root) == NULL) {
		perror("mkdtemp");
		exit(1);
	}
	std::string base(root);
	const char* folders[][2] = {
		{ "HOME", "/home" }, { "XDG_CONFIG_HOME", "/config" },
		{ "XDG_DATA_HOME", "/data" }, { "XDG_STATE_HOME", "/state" },
		{ "XDG_CACHE_HOME", "/cache" }, { "XDG_RUNTIME_DIR", "/runtime" },
	};
	for (auto& folder : folders) {
		std::string path = base + folder[1];
		mkdir(path.c_str(), 0700);
		setenv(folder[0], path.c_str(), 1);
	}
	setenv("VRN_TEST_ROOT", base.c_str(), 1);
	return base;
}


bool
StartDeskbar()
{
	std::string path = sBuild + "/bin/Deskbar";
	char* argv[] = { const_cast<char*>(path.c_str()), NULL };
	if (posix_spawn(&sDeskbar, path.c_str(), NULL, NULL, argv, environ) != 0)
		return false;
	for (int i = 0; i < 1500; i++) {
		if (BDeskbar().IsRunning())
			return true;
		snooze(20000);
	}
	return false;
}


void
StopDeskbar()
{
	if (sDeskbar < 0)
		return;
	BMessenger(kDeskbarSignature).SendMessage(B_QUIT_REQUESTED);
	for (int i = 0; i < 1000; i++) {
		if (waitpid(sDeskbar, NULL, WNOHANG) == sDeskbar)
			return;
		snooze(20000);
	}
	kill(sDeskbar, SIGKILL);
	waitpid(sDeskbar, NULL, 0);
}


void
BM_True(benchmark::State& state)
{
	for (auto _ : state) {
		if (Run({ "/bin/true" }) != 0)
			state.SkipWithError("/bin/true failed");
	}
}
BENCHMARK(BM_True)->Unit(benchmark::kMillisecond)->UseRealTime();


void
BM_HeyInterval(benchmark::State& state)
{
	std::string hey = sBuild + "/bin/hey";
	if (access(hey.c_str(), X_OK) != 0) {
		state.SkipWithError("hey is not built");
		return;
	}
	for (auto _ : state) {
		if (Run({ hey, kDeskbarSignature, "Bsci", "data:int32=900", "-s",
				"Looper=Vrennel Property" }) != 0)
			state.SkipWithError("hey failed");
	}
}
BENCHMARK(BM_HeyInterval)->Unit(benchmark::kMillisecond)->UseRealTime();


void
BM_VrennelEvery(benchmark::State& state)
{
	std::string vrennel = sBuild + "/bin/Vrennel";
	for (auto _ : state) {
		if (Run({ vrennel, "--every=900" }) != 0)
			state.SkipWithError("Vrennel --every=900 failed");
	}
}
BENCHMARK(BM_VrennelEvery)->Unit(benchmark::kMillisecond)->UseRealTime();


// Prints as the console does and keeps each run's real time.
class RatioReporter : public benchmark::ConsoleReporter {
public:
	// Plain text: the output is usually kept in a file.
	RatioReporter()
		:
		ConsoleReporter(OO_Tabular)
	{
	}

	virtual void ReportRuns(const std::vector<Run>& runs)
	{
		for (const Run& run : runs) {
			if (!run.error_occurred)
				fTimes[run.run_name.function_name]
					= run.GetAdjustedRealTime();
		}
		ConsoleReporter::ReportRuns(runs);
	}

	void PrintRatio(const char* measured, const char* baseline)
	{
		auto m = fTimes.find(measured);
		auto b = fTimes.find(baseline);
		if (m == fTimes.end() || b == fTimes.end() || b->second <= 0)
			return;
		printf("ratio %-36s %8.2f  (%s / %s)\n", measured,
			m->second / b->second, measured, baseline);
	}

private:
	std::map<std::string, double> fTimes;
};

}	// namespace


int
main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	std::string home = MakeHome();
	int status = 1;
	if (!StartDeskbar()) {
		fprintf(stderr, "DeskbarBench: the Deskbar did not start\n");
	} else {
		long before = ResidentKiB(sDeskbar);
		// The first launch installs the icon; the benchmarks then measure
		// launches that find it installed, as every later command does.
		if (Run({ sBuild + "/bin/Vrennel" }) != 0
			|| !BDeskbar().HasItem(kVrennelSignature)) {
			fprintf(stderr, "DeskbarBench: Vrennel did not install its "
				"icon\n");
		} else {
			snooze(500000);
			long after = ResidentKiB(sDeskbar);

			RatioReporter reporter;
			benchmark::RunSpecifiedBenchmarks(&reporter);
			reporter.PrintRatio("BM_VrennelEvery", "BM_True");
			reporter.PrintRatio("BM_HeyInterval", "BM_True");
			reporter.PrintRatio("BM_VrennelEvery", "BM_HeyInterval");
			printf("Deskbar resident memory: %ld KiB without the icon, "
				"%ld KiB with it (ratio %.2f, +%ld KiB)\n", before, after,
				before > 0 ? (double)after / before : 0.0, after - before);
			status = 0;
		}
	}
	StopDeskbar();
	std::string command = "rm -rf '" + home + "'";
	if (system(command.c_str()) != 0)
		fprintf(stderr, "DeskbarBench: could not remove %s\n", home.c_str());
	benchmark::Shutdown();
	return status;
}
