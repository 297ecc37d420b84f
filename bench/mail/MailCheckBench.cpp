// The wall time of one check_for_mail of an account with 100 messages on a
// local Dovecot (STLS, the tests' own CA), beside `fetchmail --check` of the
// same account in the same run. Both log in over STLS and list the mailbox
// by UIDL; both count the same 100 messages, none of them new after the
// first check. Prints the ratio mail_daemon / fetchmail.
//
// Then the same check with the password in the desktop's keyring against
// one with it in the settings file, in pairs: gnome-keyring on the
// benchmark's own session bus, the password moved into it by one save,
// mail_daemon looking it up at every such check. Prints the ratio
// keyring / file; the goal is at most 1.1.
//
// Runs in a temporary home of its own (HOME, XDG folders, session), so the
// user's mail settings are never touched.

#include <AppDefs.h>
#include <E-mail.h>
#include <Messenger.h>

#include <MailDaemonProtocol.h>
#include <MailFiles.h>
#include <MailSecrets.h>

#include <Pop3Server.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string sRoot;
std::string sFetchmailRc;
Pop3Server* sServer = NULL;
pid_t sDaemon = -1;
pid_t sKeyring = -1;
bool sKeyringReady = false;
double sKeyringRatio = 0;
double sFileMs = 0;
double sKeyringMs = 0;


bool
Spawn(const char* const* argv, pid_t* pid, bool quiet)
{
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	if (quiet) {
		posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
		posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	}
	int result = posix_spawnp(pid, argv[0], &actions, NULL, (char**)argv,
		environ);
	posix_spawn_file_actions_destroy(&actions);
	return result == 0;
}


bool
SetUp()
{
	char base[] = "/tmp/mail-bench.XXXXXX";
	if (mkdtemp(base) == NULL)
		return false;
	sRoot = base;
	const char* kFolders[] = { "home", "config", "state", "runtime", "data",
		"cache" };
	for (const char* folder : kFolders)
		mkdir((sRoot + "/" + folder).c_str(), 0700);
	setenv("HOME", (sRoot + "/home").c_str(), 1);
	setenv("XDG_CONFIG_HOME", (sRoot + "/config").c_str(), 1);
	setenv("XDG_STATE_HOME", (sRoot + "/state").c_str(), 1);
	setenv("XDG_RUNTIME_DIR", (sRoot + "/runtime").c_str(), 1);
	setenv("XDG_DATA_HOME", (sRoot + "/data").c_str(), 1);
	setenv("XDG_CACHE_HOME", (sRoot + "/cache").c_str(), 1);
	setenv("VRN_TEST_ROOT", sRoot.c_str(), 1);
	if (getenv("VRN_SOURCE_DIR") == NULL)
		setenv("VRN_SOURCE_DIR", VRN_SOURCE_DIR, 1);

	sServer = new Pop3Server;
	if (!sServer->Start("bench:bench-pw", true) || !sServer->Deliver("bench", 100)) {
		fprintf(stderr, "MailCheckBench: %s\n", sServer->Error().c_str());
		return false;
	}

	mail_pop_account account;
	memset(&account, 0, sizeof(account));
	strcpy(account.pop_name, "bench");
	strcpy(account.pop_password, "bench-pw");
	snprintf(account.pop_host, sizeof(account.pop_host), "localhost:%d",
		sServer->Port());
	if (set_pop_account(&account, 0, true) != B_OK)
		return false;
	BPrivate::MakeMailFolder(BPrivate::MailSettingsFolder());
	{
		std::ofstream settings(BPrivate::MailDaemonSettingsPath());
		settings << "ca_file = " << sServer->CAFile() << "\n";
	}

	sFetchmailRc = sRoot + "/home/.fetchmailrc";
	{
		std::ofstream rc(sFetchmailRc);
		rc << "poll localhost protocol pop3 port " << sServer->Port()
			<< " uidl\n  user \"bench\" password \"bench-pw\" sslproto "
			"\"tls1.2+\" sslcertck sslcertfile \"" << sServer->CAFile()
			<< "\"\n";
	}
	chmod(sFetchmailRc.c_str(), 0600);

	std::string daemon = std::string(VRN_BUILD_DIR) + "/bin/mail_daemon";
	const char* argv[] = { daemon.c_str(), NULL };
	if (!Spawn(argv, &sDaemon, false))
		return false;
	for (int i = 0; i < 500; i++) {
		if (BMessenger(B_MAIL_DAEMON_SIGNATURE).IsValid())
			break;
		usleep(20000);
	}
	int32 count = 0;
	status_t status = check_for_mail(&count);
	if (status != B_OK || count != 100) {
		fprintf(stderr, "MailCheckBench: first check gave 0x%08x, %d new\n",
			(unsigned)status, (int)count);
		return false;
	}
	return true;
}


void
TearDown()
{
	if (sDaemon > 0) {
		BMessenger(B_MAIL_DAEMON_SIGNATURE).SendMessage(B_QUIT_REQUESTED);
		for (int i = 0; i < 250 && waitpid(sDaemon, NULL, WNOHANG) == 0; i++)
			usleep(20000);
		kill(sDaemon, SIGKILL);
		waitpid(sDaemon, NULL, 0);
	}
	if (sKeyring > 0) {
		kill(sKeyring, SIGTERM);
		waitpid(sKeyring, NULL, 0);
	}
	delete sServer;
	if (!sRoot.empty()) {
		std::string command = "rm -rf '" + sRoot + "'";
		if (system(command.c_str()) != 0)
			fprintf(stderr, "MailCheckBench: cannot remove %s\n", sRoot.c_str());
	}
}


void
BM_CheckForMail(benchmark::State& state)
{
	for (auto _ : state) {
		int32 count = -1;
		if (check_for_mail(&count) != B_OK) {
			state.SkipWithError("check_for_mail failed");
			break;
		}
		benchmark::DoNotOptimize(count);
	}
}
BENCHMARK(BM_CheckForMail)->Unit(benchmark::kMillisecond)->UseRealTime()
	->MinTime(3.0);


void
BM_FetchmailCheck(benchmark::State& state)
{
	const char* argv[] = { "fetchmail", "--check", "-f", sFetchmailRc.c_str(),
		NULL };
	for (auto _ : state) {
		pid_t pid;
		int status = 0;
		if (!Spawn(argv, &pid, true) || waitpid(pid, &status, 0) != pid
			|| !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
			state.SkipWithError("fetchmail --check failed");
			break;
		}
	}
}
BENCHMARK(BM_FetchmailCheck)->Unit(benchmark::kMillisecond)->UseRealTime()
	->MinTime(3.0);


// Starts gnome-keyring on the benchmark's bus, unlocked, and moves the
// password into it with one save of the settings.
bool
StartKeyring()
{
	int input[2];
	if (pipe(input) != 0)
		return false;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, input[0], 0);
	posix_spawn_file_actions_addclose(&actions, input[1]);
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	const char* argv[] = { "gnome-keyring-daemon", "--foreground", "--unlock",
		"--components=secrets", NULL };
	int result = posix_spawnp(&sKeyring, argv[0], &actions, NULL,
		(char**)argv, environ);
	posix_spawn_file_actions_destroy(&actions);
	close(input[0]);
	bool written = write(input[1], "bench-keyring", 13) == 13;
	close(input[1]);
	if (result != 0 || !written)
		return false;
	// The next save finds the service once it is on the bus.
	mail_pop_account account;
	for (int i = 0; i < 250; i++) {
		char host[B_MAX_HOST_NAME_LENGTH] = "smtp.example.org";
		set_smtp_host(host, true);
		if (get_pop_account(&account, 0) == B_OK
			&& BPrivate::IsMailSecretReference(account.pop_password,
				sizeof(account.pop_password)))
			return true;
		usleep(20000);
	}
	return false;
}


// The settings file's bytes as they are now.
std::string
SettingsBytes()
{
	std::string data;
	BPrivate::ReadSmallFile(BPrivate::MailServiceSettingsPath(), 4096, &data);
	return data;
}


double
TimedCheck(benchmark::State& state)
{
	auto start = std::chrono::steady_clock::now();
	int32 count = -1;
	status_t status = check_for_mail(&count);
	auto end = std::chrono::steady_clock::now();
	if (status != B_OK)
		state.SkipWithError("check_for_mail failed");
	return std::chrono::duration<double, std::milli>(end - start).count();
}


// Checks in pairs, one with the password in the settings file, one with
// its reference to the keyring, so both see the same load of the machine.
// The file is switched between the two with the timer stopped; the check
// itself never writes the settings, so the password in the file stays
// there although a Secret Service runs.
void
BM_CheckKeyringAgainstFile(benchmark::State& state)
{
	static std::string sPlain;
	static std::string sReferenced;
	if (!sKeyringReady) {
		sPlain = SettingsBytes();
		if (getenv("DBUS_SESSION_BUS_ADDRESS") == NULL || !StartKeyring()) {
			state.SkipWithError("no gnome-keyring on a session bus");
			return;
		}
		sReferenced = SettingsBytes();
		// The daemon's first look-up opens its session with the service.
		int32 count = -1;
		if (check_for_mail(&count) != B_OK) {
			state.SkipWithError("check with the keyring failed");
			return;
		}
		sKeyringReady = true;
	}
	std::string path = BPrivate::MailServiceSettingsPath();
	double file = 0;
	double keyring = 0;
	for (auto _ : state) {
		state.PauseTiming();
		BPrivate::WriteFileAtomically(path, sPlain);
		state.ResumeTiming();
		file += TimedCheck(state);
		state.PauseTiming();
		BPrivate::WriteFileAtomically(path, sReferenced);
		state.ResumeTiming();
		keyring += TimedCheck(state);
	}
	double n = (double)state.iterations();
	if (n > 0) {
		state.counters["file_ms"] = file / n;
		state.counters["keyring_ms"] = keyring / n;
		state.counters["ratio"] = file > 0 ? keyring / file : 0;
		sKeyringRatio = file > 0 ? keyring / file : 0;
		sFileMs = file / n;
		sKeyringMs = keyring / n;
	}
}
BENCHMARK(BM_CheckKeyringAgainstFile)->Unit(benchmark::kMillisecond)
	->UseRealTime()->MinTime(6.0);


// Keeps the real time of each run so the ratio can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
	void ReportRuns(const std::vector<Run>& runs) override
	{
		ConsoleReporter::ReportRuns(runs);
		for (const Run& run : runs) {
			if (run.run_type == Run::RT_Iteration && !run.error_occurred)
				fTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
		}
	}

	std::map<std::string, double> fTimes;
};

}	// namespace


int
main(int argc, char** argv)
{
	// A session bus of the benchmark's own, for the keyring.
	if (getenv("VRN_BENCH_IN_BUS") == NULL) {
		setenv("VRN_BENCH_IN_BUS", "1", 1);
		std::string config = std::string("--config-file=") + VRN_SOURCE_DIR
			+ "/tests/support/session-bus.conf";
		std::vector<char*> args = { (char*)"dbus-run-session",
			(char*)config.c_str(), (char*)"--", argv[0] };
		for (int i = 1; i < argc; i++)
			args.push_back(argv[i]);
		args.push_back(NULL);
		execvp(args[0], args.data());
		fprintf(stderr, "MailCheckBench: no dbus-run-session; the keyring "
			"case is skipped\n");
	}
	benchmark::Initialize(&argc, argv);
	if (!SetUp()) {
		TearDown();
		return 1;
	}
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	TearDown();

	double ours = reporter.fTimes["BM_CheckForMail/min_time:3.000/real_time"];
	double theirs = reporter.fTimes["BM_FetchmailCheck/min_time:3.000/real_time"];
	if (ours > 0 && theirs > 0) {
		printf("check_for_mail %.2f ms, fetchmail --check %.2f ms: ratio %.2f\n",
			ours, theirs, ours / theirs);
	}
	if (sKeyringRatio > 0) {
		printf("password in the keyring %.2f ms, in the file %.2f ms: ratio "
			"%.2f (goal: at most 1.10)\n", sKeyringMs, sFileMs, sKeyringRatio);
	}
	return 0;
}
