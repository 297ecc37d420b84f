// BenchSupport.h: what the property benchmarks share: a home of their own
// (benchmarks run outside tests/support/isolate), a reporter that keeps each
// benchmark's time so that main() can print ratios against the baselines
// measured in the same run, and a VRNProperty that writes on request.
#ifndef _BENCH_SUPPORT_H
#define _BENCH_SUPPORT_H

#include "VRNProperty.h"

#include <benchmark/benchmark.h>

#include <map>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class BenchProperty : public VRNProperty {
public:
			status_t		WriteNow() { return Write(); }
};

// Ends a looper the platform's way; one that never ran goes at once.
inline void
EndProperty(VRNProperty* property)
{
	if (property != NULL && property->Lock())
		property->Quit();
}

// Points HOME, the XDG folders and the session folder at a fresh temporary
// folder, before any kit call; RemoveBenchHome() deletes it.
inline std::string
MakeBenchHome()
{
	char root[] = "/tmp/vrn-bench.XXXXXX";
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

inline void
RemoveBenchHome(const std::string& root)
{
	std::string command = "rm -rf '" + root + "'";
	if (system(command.c_str()) != 0)
		fprintf(stderr, "could not remove %s\n", root.c_str());
}

// Prints as the console does and remembers each run's real time (ns).
class RatioReporter : public benchmark::ConsoleReporter {
public:
	virtual void ReportRuns(const std::vector<Run>& runs)
	{
		for (const Run& run : runs)
			fTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
		ConsoleReporter::ReportRuns(runs);
	}

	// Prints measured / baseline when both ran.
	void PrintRatio(const std::string& measured, const std::string& baseline,
		const char* what)
	{
		auto m = fTimes.find(measured);
		auto b = fTimes.find(baseline);
		if (m == fTimes.end() || b == fTimes.end() || b->second <= 0)
			return;
		printf("ratio %-48s %8.3f  (%s / %s)\n", what, m->second / b->second,
			measured.c_str(), baseline.c_str());
	}

private:
	std::map<std::string, double> fTimes;
};

#endif // _BENCH_SUPPORT_H
