// The cost of reading a UID SEARCH answer as the folder grows: 1,000,
// 10,000 and 100,000 unseen UIDs (seven digits each, in the lines of
// kImapSearchSlice UIDs the session asks for), and the seen-list count over
// the same UIDs. Prints the time per UID at each size and the ratio of the
// largest to the smallest: linear work keeps it near 1.0 (goal: under 2.0,
// where quadratic work would give 100).

#include <ImapParser.h>
#include <ImapSeenList.h>

#include <benchmark/benchmark.h>

#include <stdio.h>

#include <map>
#include <string>
#include <vector>

namespace {

std::string
SearchAnswer(uint32 count)
{
	std::string answer;
	for (uint32 i = 0; i < count; i++) {
		if (i % BPrivate::kImapSearchSlice == 0)
			answer += (i == 0 ? "" : "\r\n") + std::string("* SEARCH");
		answer += " " + std::to_string(1000000 + 2 * i);
	}
	return answer + "\r\n";
}


void
BM_ParseImapSearch(benchmark::State& state)
{
	std::string answer = SearchAnswer((uint32)state.range(0));
	std::vector<uint32> uids;
	for (auto _ : state) {
		if (BPrivate::ParseImapSearch(answer.data(), answer.size(), &uids)
				!= B_OK) {
			state.SkipWithError("the answer did not parse");
			break;
		}
		benchmark::DoNotOptimize(uids.data());
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseImapSearch)->Arg(1000)->Arg(10000)->Arg(100000);


void
BM_CountNewImapMessages(benchmark::State& state)
{
	// Half the unseen UIDs were counted before.
	BPrivate::ImapSeenList seen;
	seen.uidValidity = 7;
	std::vector<uint32> unseen;
	for (int64 i = 0; i < state.range(0); i++) {
		unseen.push_back(1000000 + 2 * (uint32)i);
		if (i % 2 == 0)
			seen.uids.push_back(1000000 + 2 * (uint32)i);
	}
	for (auto _ : state)
		benchmark::DoNotOptimize(BPrivate::CountNewImapMessages(seen, 7, unseen));
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CountNewImapMessages)->Arg(1000)->Arg(10000)->Arg(100000);


// Keeps the time per UID of each run.
class PerItemReporter : public benchmark::ConsoleReporter {
public:
	void ReportRuns(const std::vector<Run>& runs) override
	{
		ConsoleReporter::ReportRuns(runs);
		for (const Run& run : runs) {
			if (run.run_type != Run::RT_Iteration || run.error_occurred)
				continue;
			auto items = run.counters.find("items_per_second");
			if (items != run.counters.end() && items->second.value > 0)
				fNanosecondsPerItem[run.benchmark_name()]
					= 1e9 / items->second.value;
		}
	}

	std::map<std::string, double> fNanosecondsPerItem;
};

}	// namespace


int
main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	PerItemReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	for (const char* name : { "BM_ParseImapSearch", "BM_CountNewImapMessages" }) {
		std::string base = name;
		double small = reporter.fNanosecondsPerItem[base + "/1000"];
		double medium = reporter.fNanosecondsPerItem[base + "/10000"];
		double large = reporter.fNanosecondsPerItem[base + "/100000"];
		if (small > 0 && large > 0) {
			printf("goal: %s per UID at 1,000 / 10,000 / 100,000 UIDs: %.1f / "
				"%.1f / %.1f ns; 100,000 vs 1,000: %.2fx (linear: near 1.0, "
				"goal under 2.0)\n", name, small, medium, large, large / small);
		}
	}
	return 0;
}
