// The start of command-line programs against /bin/true, whole processes
// timed from outside in the same run: `Vrennel --every=900` (which hands
// the option to the running Deskbar's property looper) and `hey` sending
// one message to the Deskbar. A real session runs (`session start`, then
// Vrennel installs its icon once), in the home bench/run gives this
// program (tests/support/isolate). The commands run in turn, A B A B, and
// the ratio is the median of the pairs' ratios. Prints the goal rows, for
// the build tree and again for the tree `cmake --install` makes (in a
// temporary prefix), which is what users run.
//
// A desktop session's runtime folder (XDG_RUNTIME_DIR, where the session
// folder and the roster's records live) is a tmpfs: /run/user/<uid>, made
// by pam_systemd. When the one bench/run gives is on a disk, the goal rows
// run with a runtime folder on /dev/shm instead, and one more row shows
// Vrennel with the runtime folder on that disk, where every launch's
// roster record costs the file system's journal.

#include "Processes.h"

#include <linux/magic.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const int kPairs = 300;


double
Now()
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return now.tv_sec + now.tv_nsec / 1e9;
}


// Runs the command (bench::Run); its wall time in seconds, or -1 when it
// failed.
double
Run(const std::vector<std::string>& command)
{
	double start = Now();
	if (bench::Run(command) != 0)
		return -1;
	return Now() - start;
}


double
Median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	return values.empty() ? 0 : values[values.size() / 2];
}


bool
OnTmpfs(const char* path)
{
	struct statfs info;
	return statfs(path, &info) == 0 && info.f_type == TMPFS_MAGIC;
}


// The median of ratio command / baseline over pairs run in turn; a goal of
// 0 prints the figure without a goal row.
bool
Compare(const char* name, const std::vector<std::string>& command,
	const char* today, double goal)
{
	std::vector<std::string> baseline = { "/bin/true" };
	// Warm the caches first.
	for (int i = 0; i < 5; i++) {
		if (Run(command) < 0 || Run(baseline) < 0) {
			fprintf(stderr, "StartupBench: %s failed\n", name);
			return false;
		}
	}
	std::vector<double> ratios;
	std::vector<double> ours;
	std::vector<double> theirs;
	for (int i = 0; i < kPairs; i++) {
		double a = Run(command);
		double b = Run(baseline);
		if (a < 0 || b <= 0) {
			fprintf(stderr, "StartupBench: %s failed\n", name);
			return false;
		}
		ratios.push_back(a / b);
		ours.push_back(a);
		theirs.push_back(b);
	}
	printf("%s %.3f ms, /bin/true %.3f ms (medians of %d pairs)\n", name,
		Median(ours) * 1000, Median(theirs) * 1000, kPairs);
	if (goal > 0) {
		printf("goal: %s vs /bin/true: %.2fx (was %s; goal at most %.1fx)\n",
			name, Median(ratios), today, goal);
	} else
		printf("%s vs /bin/true: %.2fx\n", name, Median(ratios));
	fflush(stdout);
	return true;
}

// Both goal rows for one tree's Vrennel and hey.
bool
CompareTree(const char* tree, const std::string& vrennel,
	const std::string& hey)
{
	std::string every = std::string(tree) + "Vrennel --every=900";
	std::string ping = std::string(tree)
		+ "hey application/x-vnd.Be-TSKB ping";
	bool ok = Compare(every.c_str(), { vrennel, "--every=900" }, "9-11x",
		3.0);
	return Compare(ping.c_str(), { hey, "application/x-vnd.Be-TSKB",
		"ping" }, "6-7x", 2.5) && ok;
}

}	// namespace


int
main()
{
	const char* buildVariable = getenv("VRN_BUILD_DIR");
	std::string build = buildVariable != NULL ? buildVariable
		: VRN_BUILD_DIR;
	std::string bin = build + "/bin/";
	const char* runtimeVariable = getenv("XDG_RUNTIME_DIR");
	std::string diskRuntime = runtimeVariable != NULL ? runtimeVariable : "";
	char memoryRuntime[] = "/dev/shm/vrn-startup-runtime.XXXXXX";
	bool ownRuntime = false;
	if (!diskRuntime.empty() && !OnTmpfs(diskRuntime.c_str())
		&& OnTmpfs("/dev/shm") && mkdtemp(memoryRuntime) != NULL) {
		ownRuntime = true;
		setenv("XDG_RUNTIME_DIR", memoryRuntime, 1);
		printf("runtime folder: %s (a tmpfs, as a desktop session's)\n",
			memoryRuntime);
	} else {
		printf("runtime folder: %s (%s)\n", diskRuntime.c_str(),
			OnTmpfs(diskRuntime.c_str()) ? "a tmpfs" : "not a tmpfs");
	}
	if (Run({ bin + "session", "start" }) < 0) {
		fprintf(stderr, "StartupBench: session start failed\n");
		return 1;
	}
	// The first run installs the icon; the measured ones only send.
	bool ok = false;
	for (int i = 0; i < 50 && !ok; i++) {
		ok = Run({ bin + "Vrennel" }) >= 0;
		if (!ok)
			usleep(100000);
	}
	int status = 0;
	if (!ok) {
		fprintf(stderr, "StartupBench: Vrennel did not install its icon\n");
		status = 1;
	} else {
		if (!CompareTree("", bin + "Vrennel", bin + "hey"))
			status = 1;
		// The installed programs talk to the same session: it lives in the
		// session folder, whichever tree started it.
		char prefix[] = "/tmp/vrn-startup-install.XXXXXX";
		bool made = mkdtemp(prefix) != NULL;
		if (!made || Run({ VRN_CMAKE_COMMAND, "--install", build,
				"--prefix", prefix }) < 0) {
			fprintf(stderr, "StartupBench: cmake --install failed\n");
			status = 1;
		} else if (!CompareTree("installed ",
				std::string(prefix) + "/bin/Vrennel",
				std::string(prefix) + "/libexec/vrennel/hey"))
			status = 1;
		if (made)
			Run({ "/bin/rm", "-rf", prefix });
	}
	Run({ bin + "session", "stop" });
	if (ownRuntime) {
		Run({ "/bin/rm", "-rf", memoryRuntime });
		// The same launch with the runtime folder on the disk bench/run
		// gave: a figure beside the goal rows, not one of them.
		setenv("XDG_RUNTIME_DIR", diskRuntime.c_str(), 1);
		bool started = Run({ bin + "session", "start" }) >= 0;
		bool installed = false;
		for (int i = 0; i < 50 && started && !installed; i++) {
			installed = Run({ bin + "Vrennel" }) >= 0;
			if (!installed)
				usleep(100000);
		}
		if (!installed || !Compare("Vrennel --every=900 (runtime folder on "
				"a disk)", { bin + "Vrennel", "--every=900" }, "", 0))
			status = 1;
		Run({ bin + "session", "stop" });
	}
	return status;
}
