// MenuBuildBench.cpp: what it costs to build VRNMenu from the property
// store, whose every read takes the looper's lock and copies a name, beside
// building a popup of the same items and submenus from a plain list in
// memory (the baseline), for 10, 100 and 1000 accounts:
//   BM_PlainMenu/N   the same BMenuItems, messages and submenus, no store
//                    and no targets
//   BM_VRNMenu/N     new VRNMenu(icon) and delete, the store holding N
//                    accounts (check days "Weekdays", so all four submenus)
// Prints the time of one build and the ratio VRNMenu / plain for each N.
#include <Menu.h>
#include <MenuItem.h>
#include <Message.h>
#include <PopUpMenu.h>
#include <String.h>

#include <Directory.h>
#include <File.h>

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "VRNConstants.h"
#include "VRNIcon.h"
#include "VRNMenu.h"

namespace {

std::string
account_name(int32 index)
{
	char name[32];
	snprintf(name, sizeof(name), "account %d", (int)index);
	return name;
}


void
write_store(int32 accounts)
{
	BMessage settings;
	settings.AddInt32("check_days", CHECK_WEEKDAYS);
	settings.AddInt32("check_interval", 900);
	settings.AddInt32("check_begin_time", 32400);
	settings.AddInt32("check_end_time", 61200);
	char record[400];
	memset(record, 0, sizeof(record));
	for (int32 i = 0; i < accounts; i++) {
		settings.AddString("account", account_name(i).c_str());
		settings.AddData("pop", B_RAW_TYPE, record, sizeof(record), true,
			accounts);
		settings.AddString("smtp", "smtp.example");
	}
	settings.AddString("active", account_name(accounts / 2).c_str());
	create_directory(kPropertyDirectory, 0755);
	BFile file(kPropertyPath, B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
	if (file.InitCheck() != B_OK || settings.Flatten(&file) != B_OK) {
		fprintf(stderr, "cannot write the property file\n");
		exit(1);
	}
}


BMenu*
plain_submenu(const char* name, int32 count, uint32 what, int32 step,
	int32 marked)
{
	BMenu* menu = new BMenu(name, B_ITEMS_IN_COLUMN);
	for (int32 i = 0; i < count; i++) {
		BMessage* message = new BMessage(what);
		message->AddInt32("data", i * step);
		BString label;
		label << i << ":00";
		BMenuItem* item = new BMenuItem(label.String(), message);
		item->SetMarked(i * step == marked);
		menu->AddItem(item);
	}
	return menu;
}


// The same shape as VRNMenu with its names already at hand.
BPopUpMenu*
plain_menu(const std::vector<std::string>& names, const std::string& active)
{
	BPopUpMenu* menu = new BPopUpMenu(NULL, false, false);
	for (const std::string& name : names) {
		BMessage* message = new BMessage(MSG_SET_ACTIVE_ACCOUNT);
		message->AddString("data", name.c_str());
		BMenuItem* item = new BMenuItem(name.c_str(), message);
		item->SetMarked(name == active);
		menu->AddItem(item);
	}
	menu->AddSeparatorItem();
	menu->AddItem(new BMenuItem("E-mail Settings...",
		new BMessage(MSG_LAUNCH_PREFS)));
	menu->AddSeparatorItem();
	menu->AddItem(new BMenuItem("New Account",
		new BMessage(MSG_NEW_ACCOUNT_REQUEST)));
	BMessage* remove = new BMessage(MSG_REMOVE_ACCOUNT_REQUEST);
	remove->AddString("data", active.c_str());
	menu->AddItem(new BMenuItem("Remove Account", remove));
	menu->AddSeparatorItem();
	BMenu* schedule = new BMenu("Mail Schedule");
	schedule->AddItem(plain_submenu("Check Mail", 4, MSG_SET_CHECK_DAYS, 1,
		CHECK_WEEKDAYS));
	schedule->AddItem(plain_submenu("Every", 6, MSG_SET_CHECK_INTERVAL, 60,
		900));
	schedule->AddItem(plain_submenu("From", 24, MSG_SET_CHECK_BEGIN, 3600,
		32400));
	schedule->AddItem(plain_submenu("To", 24, MSG_SET_CHECK_END, 3600,
		61200));
	menu->AddItem(schedule);
	menu->AddItem(new BMenuItem("Check Now", new BMessage(MSG_CHECK_NOW)));
	return menu;
}


void
BM_PlainMenu(benchmark::State& state)
{
	int32 accounts = (int32)state.range(0);
	std::vector<std::string> names;
	for (int32 i = 0; i < accounts; i++)
		names.push_back(account_name(i));
	std::string active = account_name(accounts / 2);
	for (auto _ : state) {
		BPopUpMenu* menu = plain_menu(names, active);
		benchmark::DoNotOptimize(menu);
		delete menu;
	}
}
BENCHMARK(BM_PlainMenu)->Arg(10)->Arg(100)->Arg(1000)
	->Unit(benchmark::kMicrosecond);


void
BM_VRNMenu(benchmark::State& state)
{
	int32 accounts = (int32)state.range(0);
	write_store(accounts);
	VRNIcon* icon = new VRNIcon();
	for (auto _ : state) {
		VRNMenu* menu = new VRNMenu(icon);
		benchmark::DoNotOptimize(menu);
		delete menu;
	}
	delete icon;
}
BENCHMARK(BM_VRNMenu)->Arg(10)->Arg(100)->Arg(1000)
	->Unit(benchmark::kMicrosecond);


class RatioReporter : public benchmark::ConsoleReporter {
public:
	virtual void ReportRuns(const std::vector<Run>& runs)
	{
		for (const Run& run : runs) {
			if (!run.error_occurred && run.run_type == Run::RT_Iteration)
				fTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
		}
		ConsoleReporter::ReportRuns(runs);
	}

	void PrintRatios()
	{
		printf("\none menu build, VRNMenu from the store against the same "
			"menu from a plain list:\n");
		const char* sizes[] = {"10", "100", "1000"};
		for (const char* size : sizes) {
			auto plain = fTimes.find(std::string("BM_PlainMenu/") + size);
			auto store = fTimes.find(std::string("BM_VRNMenu/") + size);
			if (plain == fTimes.end() || store == fTimes.end()
				|| plain->second <= 0)
				continue;
			printf("  %5s accounts  %10.1f us  %10.1f us  %6.2fx\n", size,
				store->second, plain->second, store->second / plain->second);
		}
	}

private:
	std::map<std::string, double> fTimes;
};


// Benchmarks run outside the tests' isolation: give the store a home of its
// own, so no real property file is read or replaced.
std::string
make_home()
{
	char root[] = "/tmp/vrn-menubench.XXXXXX";
	if (mkdtemp(root) == NULL) {
		perror("mkdtemp");
		exit(1);
	}
	std::string base(root);
	const char* folders[][2] = {
		{"HOME", "/home"}, {"XDG_CONFIG_HOME", "/config"},
		{"XDG_DATA_HOME", "/data"}, {"XDG_STATE_HOME", "/state"},
		{"XDG_CACHE_HOME", "/cache"}, {"XDG_RUNTIME_DIR", "/runtime"},
	};
	for (auto& folder : folders) {
		std::string path = base + folder[1];
		mkdir(path.c_str(), 0700);
		setenv(folder[0], path.c_str(), 1);
	}
	return base;
}

} // namespace


int
main(int argc, char** argv)
{
	std::string home = make_home();
	benchmark::Initialize(&argc, argv);
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	reporter.PrintRatios();
	benchmark::Shutdown();
	std::string command = "rm -rf '" + home + "'";
	if (system(command.c_str()) != 0)
		fprintf(stderr, "could not remove %s\n", home.c_str());
	return 0;
}
