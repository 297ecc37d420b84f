// PropertyBench.cpp: the cost of one property write with 100 accounts beside
// writing, syncing and renaming the same bytes by hand; and the cost of the
// check cycle's duplicate-login scan at 10,000 accounts (with the stand-in
// mail kit, whose calls cost next to nothing) beside the plain quadratic
// scan that compares each account with every earlier one.
#include "BenchSupport.h"
#include "FakeMail.h"

#include <Message.h>

#include <fcntl.h>
#include <string.h>
#include <vector>

namespace {

BenchProperty* sProperty = NULL;
std::string sRoot;

std::string
ConfigFolder()
{
	return std::string(getenv("XDG_CONFIG_HOME")) + "/Sorvanti/Vrennel";
}


mail_pop_account
Login(int user, int password)
{
	std::string name = "user" + std::to_string(user);
	std::string secret = "secret" + std::to_string(password);
	return fake_mail::MakeAccount(name.c_str(), secret.c_str(),
		"pop.example.org:110", 0, 'x');
}


// Writes a property file of count accounts; with halfDuplicates, accounts
// 2k and 2k+1 share a login.
void
WriteAccounts(int count, bool halfDuplicates)
{
	BMessage settings;
	for (int i = 0; i < count; i++) {
		std::string name = "account " + std::to_string(i);
		settings.AddString("account", name.c_str());
		mail_pop_account record = Login(halfDuplicates ? i / 2 : i, 0);
		settings.AddData("pop", B_RAW_TYPE, &record, sizeof(record), true);
		settings.AddString("smtp", "smtp.example.org");
	}
	std::string bytes(settings.FlattenedSize(), '\0');
	settings.Flatten(&bytes[0], bytes.size());
	std::string command = "mkdir -p '" + ConfigFolder() + "'";
	if (system(command.c_str()) != 0)
		exit(1);
	FILE* file = fopen((ConfigFolder() + "/property").c_str(), "wb");
	fwrite(bytes.data(), 1, bytes.size(), file);
	fclose(file);
}


BenchProperty*
PropertyWith100()
{
	if (sProperty == NULL) {
		WriteAccounts(100, false);
		sProperty = new BenchProperty;
	}
	return sProperty;
}


void
BM_PropertyWrite100Accounts(benchmark::State& state)
{
	BenchProperty* property = PropertyWith100();
	property->Lock();
	for (auto _ : state) {
		if (property->WriteNow() != B_OK)
			state.SkipWithError("the property write failed");
	}
	property->Unlock();
	state.SetLabel(std::to_string(property->CountAccounts()) + " accounts");
}
BENCHMARK(BM_PropertyWrite100Accounts)->Unit(benchmark::kMicrosecond);


// The same bytes, written to a temporary file, synced, renamed and the
// folder synced, with plain system calls.
void
BM_HandWriteSyncRename(benchmark::State& state)
{
	BenchProperty* property = PropertyWith100();
	property->Lock();
	std::string bytes;
	{
		FILE* file = fopen((ConfigFolder() + "/property").c_str(), "rb");
		char buffer[65536];
		size_t got;
		while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0)
			bytes.append(buffer, got);
		fclose(file);
	}
	property->Unlock();
	std::string temporary = ConfigFolder() + "/hand.tmp";
	std::string target = ConfigFolder() + "/hand";
	for (auto _ : state) {
		int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		if (fd < 0 || write(fd, bytes.data(), bytes.size())
				!= (ssize_t)bytes.size() || fsync(fd) != 0) {
			state.SkipWithError("the hand write failed");
			break;
		}
		close(fd);
		rename(temporary.c_str(), target.c_str());
		int dir = open(ConfigFolder().c_str(), O_RDONLY | O_DIRECTORY);
		fsync(dir);
		close(dir);
	}
	state.SetLabel(std::to_string(bytes.size()) + " bytes");
}
BENCHMARK(BM_HandWriteSyncRename)->Unit(benchmark::kMicrosecond);


// One whole check cycle over 10,000 accounts with the stand-in mail kit:
// the time is the cycle's own (record copies and the duplicate scan).
void
BM_CycleScan10000(benchmark::State& state)
{
	bool halfDuplicates = state.range(0) != 0;
	EndProperty(sProperty);
	sProperty = NULL;
	WriteAccounts(10000, halfDuplicates);
	BenchProperty* property = new BenchProperty;
	property->Lock();
	for (auto _ : state) {
		property->CheckNow();
		state.PauseTiming();
		fake_mail::Reset();
		state.ResumeTiming();
	}
	property->Unlock();
	EndProperty(property);
	state.SetLabel(halfDuplicates ? "half duplicates" : "all distinct");
}
BENCHMARK(BM_CycleScan10000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);


// The scan as written out plainly: each account's login compared with
// those of every earlier account until one matches.
void
BM_QuadraticScan10000(benchmark::State& state)
{
	bool halfDuplicates = state.range(0) != 0;
	std::vector<mail_pop_account> records;
	for (int i = 0; i < 10000; i++)
		records.push_back(Login(halfDuplicates ? i / 2 : i, 0));
	for (auto _ : state) {
		int checked = 0;
		for (size_t i = 0; i < records.size(); i++) {
			bool duplicate = false;
			for (size_t j = 0; j < i && !duplicate; j++) {
				duplicate = strncmp(records[i].pop_name, records[j].pop_name,
						32) == 0
					&& strncmp(records[i].pop_password,
						records[j].pop_password, 32) == 0
					&& strncmp(records[i].pop_host, records[j].pop_host,
						64) == 0;
			}
			if (!duplicate)
				checked++;
		}
		benchmark::DoNotOptimize(checked);
	}
	state.SetLabel(halfDuplicates ? "half duplicates" : "all distinct");
}
BENCHMARK(BM_QuadraticScan10000)->Arg(0)->Arg(1)
	->Unit(benchmark::kMillisecond);

}	// namespace


int
main(int argc, char** argv)
{
	sRoot = MakeBenchHome();
	benchmark::Initialize(&argc, argv);
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	reporter.PrintRatio("BM_PropertyWrite100Accounts", "BM_HandWriteSyncRename",
		"property write / hand write+sync+rename");
	reporter.PrintRatio("BM_CycleScan10000/0", "BM_QuadraticScan10000/0",
		"cycle at 10,000 distinct / quadratic scan alone");
	reporter.PrintRatio("BM_CycleScan10000/1", "BM_QuadraticScan10000/1",
		"cycle at 10,000 half dup / quadratic scan alone");
	EndProperty(sProperty);
	RemoveBenchHome(sRoot);
	return 0;
}
