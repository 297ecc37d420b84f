// CycleBench.cpp: one check cycle over 1, 10 and 100 accounts (half of them
// sharing a login with their neighbour) through the real mail kit and
// mail_daemon against a local Dovecot, beside the sum of single checks
// (set the login, check_for_mail) of the distinct logins in the same run.
// The ratio is the cycle's own overhead.
#include "BenchSupport.h"
#include "Pop3Server.h"

#include <E-mail.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <Roster.h>

#include <string.h>
#include <vector>

namespace {

const char* const kMailDaemonSignature = "application/x-vnd.Be-POST";
const int kUsers = 50;

Pop3Server* sServer = NULL;


mail_pop_account
Login(int user)
{
	mail_pop_account record;
	memset(&record, 0, sizeof(record));
	snprintf(record.pop_name, sizeof(record.pop_name), "user%d", user);
	snprintf(record.pop_password, sizeof(record.pop_password), "pw%d", user);
	snprintf(record.pop_host, sizeof(record.pop_host), "127.0.0.1:%d",
		sServer->Port());
	return record;
}


// Accounts 2k and 2k+1 share login k (a single account has its own).
BenchProperty*
PropertyWith(int count)
{
	BMessage settings;
	for (int i = 0; i < count; i++) {
		std::string name = "account " + std::to_string(i);
		settings.AddString("account", name.c_str());
		mail_pop_account record = Login(i / 2);
		settings.AddData("pop", B_RAW_TYPE, &record, sizeof(record), true);
		settings.AddString("smtp", "smtp.example.org");
	}
	std::string folder = std::string(getenv("XDG_CONFIG_HOME"))
		+ "/Sorvanti/Vrennel";
	std::string command = "mkdir -p '" + folder + "'";
	if (system(command.c_str()) != 0)
		exit(1);
	std::string bytes(settings.FlattenedSize(), '\0');
	settings.Flatten(&bytes[0], bytes.size());
	FILE* file = fopen((folder + "/property").c_str(), "wb");
	fwrite(bytes.data(), 1, bytes.size(), file);
	fclose(file);
	return new BenchProperty;
}


void
BM_CheckCycle(benchmark::State& state)
{
	int count = state.range(0);
	BenchProperty* property = PropertyWith(count);
	property->Lock();
	for (auto _ : state)
		property->CheckNow();
	property->Unlock();
	EndProperty(property);
	state.SetLabel(std::to_string((count + 1) / 2) + " distinct logins");
}
BENCHMARK(BM_CheckCycle)->Arg(1)->Arg(10)->Arg(100)
	->Unit(benchmark::kMillisecond)->UseRealTime();


void
BM_SingleChecks(benchmark::State& state)
{
	int distinct = (state.range(0) + 1) / 2;
	std::vector<mail_pop_account> logins;
	for (int i = 0; i < distinct; i++)
		logins.push_back(Login(i));
	for (auto _ : state) {
		for (mail_pop_account& login : logins) {
			set_pop_account(&login, 0, true);
			int32 count = 0;
			if (check_for_mail(&count) != B_OK) {
				state.SkipWithError("a single check failed");
				return;
			}
		}
	}
	state.SetLabel(std::to_string(distinct) + " distinct logins");
}
BENCHMARK(BM_SingleChecks)->Arg(1)->Arg(10)->Arg(100)
	->Unit(benchmark::kMillisecond)->UseRealTime();

}	// namespace


int
main(int argc, char** argv)
{
	std::string root = MakeBenchHome();
	setenv("VRN_SOURCE_DIR", VRN_SOURCE_DIR, 0);

	sServer = new Pop3Server;
	std::string users;
	for (int i = 0; i < kUsers; i++)
		users += "user" + std::to_string(i) + ":pw" + std::to_string(i) + " ";
	if (!sServer->Start(users, false)) {
		fprintf(stderr, "Dovecot did not start: %s\n",
			sServer->Error().c_str());
		return 1;
	}
	// A mailbox with a message in it, as a user's has; after the first
	// check it is seen and the checks count nothing new.
	for (int i = 0; i < kUsers; i++)
		sServer->Deliver("user" + std::to_string(i), 1);
	if (be_roster->Launch(kMailDaemonSignature) != B_OK) {
		fprintf(stderr, "mail_daemon did not start\n");
		return 1;
	}
	for (int i = 0; i < 500 && !be_roster->IsRunning(kMailDaemonSignature);
			i++)
		snooze(20000);

	benchmark::Initialize(&argc, argv);
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	for (const char* n : { "1", "10", "100" }) {
		std::string what = std::string("cycle / single checks, ") + n
			+ " accounts";
		reporter.PrintRatio(std::string("BM_CheckCycle/") + n
				+ "/real_time",
			std::string("BM_SingleChecks/") + n + "/real_time",
			what.c_str());
	}

	BMessenger(kMailDaemonSignature).SendMessage(B_QUIT_REQUESTED);
	delete sServer;
	RemoveBenchHome(root);
	return 0;
}
