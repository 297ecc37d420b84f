// The wall time of one check_for_mail of an account with 10,000 messages on
// a local Dovecot (STLS, the tests' own CA), beside `fetchmail --check` of
// the same account in the same run. Both log in over STLS and list the
// mailbox by UIDL; both count the same 10,000 messages, none of them new
// after the first check. Prints the ratio mail_daemon / fetchmail, and
// whether the checks with nothing new wrote the seen list (they must not).
//
// Beside them a bare curl command of the same POP3 session (STLS, login,
// UIDL), which shows how much of either is the server's.
//
// Then the same two checks against a second Dovecot in its documented
// high-performance login mode (service_count = 0, process_min_avail = 1:
// one long-lived login process, where the default starts a fresh one per
// connection), with a mailbox of its own of the same 10,000 messages. A
// second row beside the goal's, which is measured against the default.
//
// Then the same over IMAP: one check_for_mail of an IMAP folder of 10,000
// messages, 100 of them unseen (STARTTLS), beside `fetchmail --check` over
// IMAP of the same folder on the same Dovecot, and beside a bare curl
// command that sends the same EXAMINE and UID SEARCH on one connection.
// Prints both ratios; the goal is at most 1.0 against fetchmail.
//
// Then the POP3 check with the password in the desktop's keyring against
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

#include <ImapSession.h>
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

#include <pwd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

const int kMessages = 10000;

std::string sRoot;
std::string sFetchmailRc;
std::string sImapFetchmailRc;
mail_pop_account sImapAccount;
const int kImapMessages = 10000;
const int kImapUnseen = 100;
Pop3Server* sServer = NULL;
Pop3Server* sFastServer = NULL;
mail_pop_account sFastAccount;
std::string sFastFetchmailRc;
bool sFastSeenWritten = false;
pid_t sDaemon = -1;
bool sSeenWritten = false;
pid_t sKeyring = -1;
bool sKeyringReady = false;
double sKeyringRatio = 0;
double sFileMs = 0;
double sKeyringMs = 0;
// The settings file with the POP3 account, its password in the file.
std::string sPlainSettings;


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


// Puts count messages into the user's Maildir as a delivery agent would
// (written under tmp/, renamed into new/), or with seen, as a client that
// read them leaves them (in cur/, flagged seen); the fixture's own delivery
// spawns processes per message, too slow for ten thousand.
bool
DeliverMany(const char* user, int count, bool seen = false,
	Pop3Server* server = sServer)
{
	std::string world = server->Dir();
	char link[4096];
	ssize_t length = readlink((world + "/world").c_str(), link,
		sizeof(link) - 1);
	if (length > 0)
		world.assign(link, length);
	std::string box = world + "/mail/" + user;
	uid_t owner = getuid();
	gid_t group = getgid();
	if (owner == 0) {
		// Dovecot reads the mail as its own user when started by root.
		struct passwd* dovecot = getpwnam("dovecot");
		if (dovecot == NULL)
			return false;
		owner = dovecot->pw_uid;
		group = dovecot->pw_gid;
	}
	// A Maildir tells its messages apart by the base of the file name,
	// whatever folder (new/, cur/) and flags it has: the number runs on across
	// calls, so two batches delivered within one second never share a name
	// (Dovecot counts only one message of a shared name).
	static int sDelivered = 0;
	for (int i = 0; i < count; i++) {
		std::string name = std::to_string(time(NULL)) + ".B" + std::to_string(
			getpid()) + "Q" + std::to_string(sDelivered++) + ".mail-bench";
		std::string temporary = box + "/tmp/" + name;
		{
			std::ofstream file(temporary);
			file << "From: sender@example.invalid\r\nTo: " << user
				<< "@example.invalid\r\nSubject: message " << i
				<< "\r\nMessage-ID: <" << name << ">\r\n\r\nBody " << i
				<< ".\r\n";
			if (!file)
				return false;
		}
		std::string final = seen ? box + "/cur/" + name + ":2,S"
			: box + "/new/" + name;
		if (chown(temporary.c_str(), owner, group) != 0
			|| rename(temporary.c_str(), final.c_str()) != 0)
			return false;
	}
	return true;
}


// The seen lists' inodes and change times: the daemon replaces a file by
// a rename whenever it writes it.
std::string
SeenListIdentity()
{
	std::string folder = sRoot + "/state/Mail/seen";
	std::string command = "stat -c '%i %z' " + folder + "/* 2>/dev/null";
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == NULL)
		return std::string();
	char line[256];
	std::string identity;
	while (fgets(line, sizeof(line), pipe) != NULL)
		identity += line;
	pclose(pipe);
	return identity;
}


// The daemon's own settings: the CA it trusts beside the system's.
void
WriteDaemonSettings(const std::string& caFile)
{
	BPrivate::WriteFileAtomically(BPrivate::MailDaemonSettingsPath(),
		"ca_file = " + caFile + "\n");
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
	if (!sServer->Start("bench:bench-pw imapbench:imap-pw", true)
		|| !DeliverMany("bench", kMessages)
		|| !DeliverMany("imapbench", kImapMessages - kImapUnseen, true)
		|| !DeliverMany("imapbench", kImapUnseen)) {
		fprintf(stderr, "MailCheckBench: %s\n", sServer->Error().c_str());
		return false;
	}

	mail_pop_account account;
	memset(&account, 0, sizeof(account));
	strcpy(account.pop_name, "bench");
	strcpy(account.pop_password, "bench-pw");
	snprintf(account.pop_host, sizeof(account.pop_host), "localhost:%d",
		sServer->Port());
	memset(&sImapAccount, 0, sizeof(sImapAccount));
	strcpy(sImapAccount.pop_name, "imapbench");
	strcpy(sImapAccount.pop_password, "imap-pw");
	snprintf(sImapAccount.pop_host, sizeof(sImapAccount.pop_host),
		"imap://localhost:%d", sServer->ImapPort());
	if (set_pop_account(&account, 0, true) != B_OK)
		return false;
	BPrivate::MakeMailFolder(BPrivate::MailSettingsFolder());
	WriteDaemonSettings(sServer->CAFile());

	sFetchmailRc = sRoot + "/home/.fetchmailrc";
	{
		std::ofstream rc(sFetchmailRc);
		rc << "poll localhost protocol pop3 port " << sServer->Port()
			<< " uidl\n  user \"bench\" password \"bench-pw\" sslproto "
			"\"tls1.2+\" sslcertck sslcertfile \"" << sServer->CAFile()
			<< "\"\n";
	}
	chmod(sFetchmailRc.c_str(), 0600);
	sImapFetchmailRc = sRoot + "/home/.fetchmailrc-imap";
	{
		std::ofstream rc(sImapFetchmailRc);
		rc << "poll localhost protocol imap port " << sServer->ImapPort()
			<< "\n  user \"imapbench\" password \"imap-pw\" sslproto "
			"\"tls1.2+\" sslcertck sslcertfile \"" << sServer->CAFile()
			<< "\"\n";
	}
	chmod(sImapFetchmailRc.c_str(), 0600);

	sFastServer = new Pop3Server;
	if (!sFastServer->Start("bench:bench-pw", true, true)
		|| !DeliverMany("bench", kMessages, false, sFastServer)) {
		fprintf(stderr, "MailCheckBench: %s\n", sFastServer->Error().c_str());
		return false;
	}
	sFastAccount = account;
	snprintf(sFastAccount.pop_host, sizeof(sFastAccount.pop_host),
		"localhost:%d", sFastServer->Port());
	sFastFetchmailRc = sRoot + "/home/.fetchmailrc-fast";
	{
		std::ofstream rc(sFastFetchmailRc);
		rc << "poll localhost protocol pop3 port " << sFastServer->Port()
			<< " uidl\n  user \"bench\" password \"bench-pw\" sslproto "
			"\"tls1.2+\" sslcertck sslcertfile \"" << sFastServer->CAFile()
			<< "\"\n";
	}
	chmod(sFastFetchmailRc.c_str(), 0600);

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
	if (status != B_OK || count != kMessages) {
		fprintf(stderr, "MailCheckBench: first check gave 0x%08x, %d new\n",
			(unsigned)status, (int)count);
		return false;
	}
	// The IMAP folder's first check, which counts its unseen messages; the
	// POP3 account is the service's again for its benchmark.
	if (set_pop_account(&sImapAccount, 0, true) != B_OK)
		return false;
	status = check_for_mail(&count);
	if (status != B_OK || count != kImapUnseen) {
		fprintf(stderr, "MailCheckBench: first IMAP check gave 0x%08x, %d "
			"new\n", (unsigned)status, (int)count);
		return false;
	}
	if (set_pop_account(&account, 0, true) != B_OK)
		return false;
	return BPrivate::ReadSmallFile(BPrivate::MailServiceSettingsPath(), 4096,
		&sPlainSettings) == B_OK;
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
	delete sFastServer;
	if (!sRoot.empty()) {
		std::string command = "rm -rf '" + sRoot + "'";
		if (system(command.c_str()) != 0)
			fprintf(stderr, "MailCheckBench: cannot remove %s\n", sRoot.c_str());
	}
}


// Runs the command once per iteration, its output into a file; a failed
// run ends the benchmark with the message, the exit status and what the
// command said.
void
RunEachIteration(benchmark::State& state, const char* const* argv,
	const char* failure)
{
	std::string output = sRoot + "/command.out";
	for (auto _ : state) {
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addopen(&actions, 1, output.c_str(),
			O_WRONLY | O_CREAT | O_TRUNC, 0600);
		posix_spawn_file_actions_adddup2(&actions, 1, 2);
		pid_t pid;
		int status = 0;
		bool spawned = posix_spawnp(&pid, argv[0], &actions, NULL,
			(char**)argv, environ) == 0;
		posix_spawn_file_actions_destroy(&actions);
		if (!spawned || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)
			|| WEXITSTATUS(status) != 0) {
			std::ifstream file(output);
			std::string said((std::istreambuf_iterator<char>(file)),
				std::istreambuf_iterator<char>());
			fprintf(stderr, "MailCheckBench: %s (exit status %d):\n%s\n",
				failure, WIFEXITED(status) ? WEXITSTATUS(status) : -1,
				said.c_str());
			state.SkipWithError(failure);
			break;
		}
	}
}


void
BM_CheckForMail(benchmark::State& state)
{
	std::string before = SeenListIdentity();
	for (auto _ : state) {
		int32 count = -1;
		if (check_for_mail(&count) != B_OK) {
			state.SkipWithError("check_for_mail failed");
			break;
		}
		benchmark::DoNotOptimize(count);
	}
	if (before.empty() || SeenListIdentity() != before)
		sSeenWritten = true;
}
BENCHMARK(BM_CheckForMail)->Unit(benchmark::kMillisecond)->UseRealTime()
	->MinTime(3.0);


void
BM_FetchmailCheck(benchmark::State& state)
{
	const char* argv[] = { "fetchmail", "--check", "-f", sFetchmailRc.c_str(),
		NULL };
	RunEachIteration(state, argv, "fetchmail --check failed");
}
BENCHMARK(BM_FetchmailCheck)->Unit(benchmark::kMillisecond)->UseRealTime()
	->MinTime(3.0);


// The same POP3 session as a bare curl command: STLS with the same CA,
// the same login, one UIDL; what a client that keeps no list and starts
// as a process of its own costs against this server.
void
BM_PopBareCurl(benchmark::State& state)
{
	std::string url = "pop3://localhost:" + std::to_string(sServer->Port())
		+ "/";
	std::string ca = sServer->CAFile();
	const char* argv[] = { "curl", "-s", "--ssl-reqd", "--cacert", ca.c_str(),
		"-u", "bench:bench-pw", url.c_str(), "-X", "UIDL", "-o", "/dev/null",
		NULL };
	RunEachIteration(state, argv, "curl over POP3 failed");
}
BENCHMARK(BM_PopBareCurl)->Unit(benchmark::kMillisecond)->UseRealTime()
	->MinTime(3.0);


// The same check against the Dovecot in its high-performance login mode;
// its first check, which counts the 10,000 messages as new, is the
// account's first check and is not timed, as the first one of the goal's
// account is not.
void
BM_CheckForMailFastLogin(benchmark::State& state)
{
	// The second Dovecot has a CA of its own. The benchmark runs this
	// function more than once; only its first run finds the messages new.
	static bool sFirstCheckDone = false;
	WriteDaemonSettings(sFastServer->CAFile());
	int32 count = -1;
	status_t status = set_pop_account(&sFastAccount, 0, true);
	if (status == B_OK)
		status = check_for_mail(&count);
	if (status != B_OK || count != (sFirstCheckDone ? 0 : kMessages)) {
		fprintf(stderr, "MailCheckBench: first check of the second Dovecot "
			"gave 0x%08x, %d new\n", (unsigned)status, (int)count);
		state.SkipWithError("first check of the second Dovecot failed");
		return;
	}
	sFirstCheckDone = true;
	std::string before = SeenListIdentity();
	for (auto _ : state) {
		count = -1;
		if (check_for_mail(&count) != B_OK) {
			state.SkipWithError("check_for_mail failed");
			break;
		}
		benchmark::DoNotOptimize(count);
	}
	if (before.empty() || SeenListIdentity() != before)
		sFastSeenWritten = true;
	WriteDaemonSettings(sServer->CAFile());
}
BENCHMARK(BM_CheckForMailFastLogin)->Unit(benchmark::kMillisecond)
	->UseRealTime()->MinTime(3.0);


void
BM_FetchmailCheckFastLogin(benchmark::State& state)
{
	const char* argv[] = { "fetchmail", "--check", "-f",
		sFastFetchmailRc.c_str(), NULL };
	RunEachIteration(state, argv, "fetchmail --check failed");
}
BENCHMARK(BM_FetchmailCheckFastLogin)->Unit(benchmark::kMillisecond)
	->UseRealTime()->MinTime(3.0);


void
BM_ImapCheckForMail(benchmark::State& state)
{
	if (set_pop_account(&sImapAccount, 0, true) != B_OK) {
		state.SkipWithError("set_pop_account failed");
		return;
	}
	for (auto _ : state) {
		int32 count = -1;
		if (check_for_mail(&count) != B_OK) {
			state.SkipWithError("check_for_mail over IMAP failed");
			break;
		}
		benchmark::DoNotOptimize(count);
	}
}
BENCHMARK(BM_ImapCheckForMail)->Unit(benchmark::kMillisecond)->UseRealTime()
	->MinTime(3.0);


void
BM_ImapFetchmailCheck(benchmark::State& state)
{
	const char* argv[] = { "fetchmail", "--check", "-f",
		sImapFetchmailRc.c_str(), NULL };
	// fetchmail --check exits 0 when there is mail, which there is.
	RunEachIteration(state, argv, "fetchmail --check over IMAP failed");
}
BENCHMARK(BM_ImapFetchmailCheck)->Unit(benchmark::kMillisecond)->UseRealTime()
	->MinTime(3.0);


void
BM_ImapBareCurl(benchmark::State& state)
{
	std::string url = "imap://localhost:" + std::to_string(sServer->ImapPort())
		+ "/";
	std::string ca = sServer->CAFile();
	std::string search = "UID SEARCH 1:" + std::to_string(kImapMessages) + " "
		+ BPrivate::kImapUnseenSearch;
	const char* argv[] = { "curl", "-s", "--ssl-reqd", "--cacert", ca.c_str(),
		"-u", "imapbench:imap-pw", url.c_str(), "-X", "EXAMINE \"INBOX\"",
		"--next", "-s", "--ssl-reqd", "--cacert", ca.c_str(),
		"-u", "imapbench:imap-pw", url.c_str(), "-X", search.c_str(), NULL };
	RunEachIteration(state, argv, "curl over IMAP failed");
}
BENCHMARK(BM_ImapBareCurl)->Unit(benchmark::kMillisecond)->UseRealTime()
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
	// The POP3 account's settings, then the next save, which finds the
	// service once it is on the bus.
	BPrivate::WriteFileAtomically(BPrivate::MailServiceSettingsPath(),
		sPlainSettings);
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
	static std::string sReferenced;
	if (!sKeyringReady) {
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
		BPrivate::WriteFileAtomically(path, sPlainSettings);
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
		printf("goal: check, 10,000 messages, nothing new vs fetchmail --check:"
			" %.2fx (was 0.69x; goal at most 0.5x, no write); seen list %s\n",
			ours / theirs, sSeenWritten ? "WRITTEN" : "not written");
	}
	double bare = reporter.fTimes["BM_PopBareCurl/min_time:3.000/real_time"];
	if (ours > 0 && theirs > 0 && bare > 0) {
		printf("POP3 bare curl %.2f ms: %.2fx fetchmail --check; "
			"check_for_mail %.2fx bare curl\n", bare, bare / theirs,
			ours / bare);
	}
	double fast
		= reporter.fTimes["BM_CheckForMailFastLogin/min_time:3.000/real_time"];
	double fastFetchmail
		= reporter.fTimes["BM_FetchmailCheckFastLogin/min_time:3.000/real_time"];
	if (fast > 0 && fastFetchmail > 0) {
		printf("goal: second row, not the goal's (that is the one against "
			"Dovecot's default above): the same check against Dovecot in its "
			"high-performance login mode (service_count=0, "
			"process_min_avail=1): check_for_mail %.2f ms vs fetchmail "
			"--check %.2f ms: %.2fx; seen list %s\n", fast, fastFetchmail,
			fast / fastFetchmail, sFastSeenWritten ? "WRITTEN" : "not written");
	}
	double imap = reporter.fTimes["BM_ImapCheckForMail/min_time:3.000/real_time"];
	double imapFetchmail
		= reporter.fTimes["BM_ImapFetchmailCheck/min_time:3.000/real_time"];
	double curl = reporter.fTimes["BM_ImapBareCurl/min_time:3.000/real_time"];
	if (imap > 0 && imapFetchmail > 0 && curl > 0) {
		printf("goal: IMAP check, %d messages, %d unseen: check_for_mail %.2f "
			"ms vs fetchmail --check %.2f ms: %.2fx (goal at most 1.0x); vs "
			"bare curl %.2f ms: %.2fx\n", kImapMessages, kImapUnseen, imap,
			imapFetchmail, imap / imapFetchmail, curl, imap / curl);
	}
	if (sKeyringRatio > 0) {
		printf("goal: password in the keyring %.2f ms, in the file %.2f ms: "
			"ratio %.2f (goal: at most 1.10)\n", sKeyringMs, sFileMs,
			sKeyringRatio);
	}
	return 0;
}
