// Flatten and Unflatten of a container shaped like Vrennel's settings with
// 1000 accounts, beside a memcpy of the same bytes measured in the same run.
// Prints each benchmark's time as a ratio to that baseline.

#include <Message.h>
#include <String.h>

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Every benchmark takes its byte count from one shared settings message, so the memcpy, Flatten
// and Unflatten times refer to the same amount of data. Setup happens before each timed loop. The
// reporter collects the times while the benchmarks run, and main prints the ratios once they have
// all finished.
const int kAccounts = 1000;

// Adding under a name already in use appends another value, so "account", "pop" and "smtp" each
// end up with 1000 entries, and index i in all three belongs to the same account. The "pop" blocks
// alone hold 1000 * 400 = 400,000 bytes.
BMessage
MakeSettings()
{
	BMessage settings;
	settings.AddInt32("check_days", 2);
	settings.AddInt32("check_interval", 900);
	settings.AddInt32("check_begin_time", 32400);
	settings.AddInt32("check_end_time", 61200);
	char pop[400];
	for (int i = 0; i < kAccounts; i++) {
		BString name("account number ");
		name << i;
		settings.AddString("account", name);
		memset(pop, i & 0xff, sizeof(pop));
		settings.AddData("pop", B_RAW_TYPE, pop, sizeof(pop));
		BString host("smtp");
		host << i << ".example.org";
		settings.AddString("smtp", host);
	}
	settings.AddString("active", "account number 0");
	return settings;
}


const BMessage&
Settings()
{
	// Built on the first call and then shared read-only. Callers fetch it before their timed loop,
	// so the cost of building it is not measured.
	static const BMessage settings = MakeSettings();
	return settings;
}


void
BM_MemcpyBaseline(benchmark::State& state)
{
	size_t size = (size_t)Settings().FlattenedSize();
	std::vector<char> from(size, 'x');
	std::vector<char> to(size);
	for (auto _ : state) {
		memcpy(to.data(), from.data(), size);
		// Nothing reads the copied bytes, so without these two calls the compiler could drop the
		// memcpy.
		benchmark::DoNotOptimize(to.data());
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)size);
}
BENCHMARK(BM_MemcpyBaseline);


void
BM_Flatten(benchmark::State& state)
{
	const BMessage& settings = Settings();
	ssize_t size = settings.FlattenedSize();
	std::vector<char> buffer((size_t)size);
	for (auto _ : state) {
		if (settings.Flatten(buffer.data(), size) != B_OK)
			state.SkipWithError("flatten failed");
		benchmark::DoNotOptimize(buffer.data());
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed((int64_t)state.iterations() * size);
}
BENCHMARK(BM_Flatten);


void
BM_Unflatten(benchmark::State& state)
{
	const BMessage& settings = Settings();
	ssize_t size = settings.FlattenedSize();
	std::vector<char> buffer((size_t)size);
	// Flattened once ahead of the loop, so that only Unflatten is timed.
	settings.Flatten(buffer.data(), size);
	// Reused by every iteration: from the second one on, Unflatten writes into a message that
	// already holds the previous contents.
	BMessage copy;
	for (auto _ : state) {
		if (copy.Unflatten(buffer.data(), size) != B_OK)
			state.SkipWithError("unflatten failed");
		benchmark::DoNotOptimize(&copy);
	}
	state.SetBytesProcessed((int64_t)state.iterations() * size);
}
BENCHMARK(BM_Unflatten);


void
BM_FlattenUnflatten(benchmark::State& state)
{
	const BMessage& settings = Settings();
	ssize_t size = settings.FlattenedSize();
	std::vector<char> buffer((size_t)size);
	BMessage copy;
	for (auto _ : state) {
		if (settings.Flatten(buffer.data(), size) != B_OK
			|| copy.Unflatten(buffer.data(), size) != B_OK)
			state.SkipWithError("round trip failed");
		benchmark::DoNotOptimize(&copy);
	}
	// The size is counted once per iteration although the bytes are both written and read, so the
	// rate is that of the complete pair.
	state.SetBytesProcessed((int64_t)state.iterations() * size);
}
BENCHMARK(BM_FlattenUnflatten);


// Prints as usual and remembers each run's time for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
	void ReportRuns(const std::vector<Run>& runs) override
	{
		ConsoleReporter::ReportRuns(runs);
		for (const Run& run : runs) {
			// Aggregate rows such as mean or median are left out; with repetitions, the last one
			// overwrites the earlier times under its name.
			if (run.error_occurred || run.run_type != Run::RT_Iteration)
				continue;
			// This is time per iteration in the benchmark's own unit. The ratios hold because all
			// the benchmarks here keep the default unit.
			fTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
		}
	}

	void PrintRatios() const
	{
		auto baseline = fTimes.find("BM_MemcpyBaseline");
		// A filter that leaves out the baseline ends here, with no ratios printed.
		if (baseline == fTimes.end() || baseline->second <= 0)
			return;
		printf("\n%zu bytes flattened (%d accounts); time per run as a "
			"multiple of memcpy of the same bytes:\n",
			(size_t)Settings().FlattenedSize(), kAccounts);
		for (const auto& entry : fTimes) {
			if (entry.first == baseline->first)
				continue;
			printf("  %-24s %8.2fx\n", entry.first.c_str(),
				entry.second / baseline->second);
		}
	}

private:
	std::map<std::string, double> fTimes;
};

}	// namespace


int
main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	// Initialize removes the flags it knows from argv; anything left over stops the program before
	// a benchmark runs.
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	reporter.PrintRatios();
	benchmark::Shutdown();
	return 0;
}
