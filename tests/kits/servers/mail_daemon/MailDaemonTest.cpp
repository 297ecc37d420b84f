// mail_daemon as a real process, asked through the mail kit's
// check_for_mail: new mail of a Dovecot account over TLS, each failure as
// its own status, the time bound, requests from several threads, the log,
// and the account's own automatic check.

#include <AppDefs.h>
#include <E-mail.h>

#include <MailDaemonProtocol.h>
#include <MailFiles.h>
#include <Messenger.h>
#include <SessionLog.h>

#include <Pop3Server.h>

#include "StandInServer.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

using namespace BPrivate;

namespace {

bigtime_t
Now()
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return (bigtime_t)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}


std::string
SessionLogText()
{
	char path[1024];
	if (session_log_path_for(path, sizeof(path)) == NULL)
		return std::string();
	std::ifstream file(path);
	std::stringstream text;
	text << file.rdbuf();
	return text.str();
}


int
CountOf(const std::string& text, const std::string& piece)
{
	int count = 0;
	for (size_t at = text.find(piece); at != std::string::npos;
			at = text.find(piece, at + 1))
		count++;
	return count;
}


void
SetAccount(const char* user, const char* password, const std::string& host,
	int32 days = B_CHECK_NEVER, int32 interval = 0)
{
	mail_pop_account account;
	memset(&account, 0, sizeof(account));
	strncpy(account.pop_name, user, sizeof(account.pop_name) - 1);
	strncpy(account.pop_password, password, sizeof(account.pop_password) - 1);
	strncpy(account.pop_host, host.c_str(), sizeof(account.pop_host) - 1);
	account.days = days;
	account.interval = interval;
	ASSERT_EQ(B_OK, set_pop_account(&account, 0, true));
}


class MailDaemonTest : public ::testing::Test {
protected:
	MailDaemonTest() : fDaemon(-1) {}

	void SetUp() override
	{
		ASSERT_TRUE(fServer.Start("u1:pw1 u2:pw2", true)) << fServer.Error();
		WriteDaemonSettings(10);
		fHost = "localhost:" + std::to_string(fServer.Port());
	}

	void TearDown() override
	{
		StopDaemon();
	}

	void WriteDaemonSettings(int checkTimeout)
	{
		ASSERT_EQ(B_OK, MakeMailFolder(MailSettingsFolder()));
		std::ofstream file(MailDaemonSettingsPath(), std::ios::trunc);
		file << "# written by MailDaemonTest\n"
			<< "ca_file = " << fServer.CAFile() << "\n"
			<< "check_timeout = " << checkTimeout << "\n";
	}

	void StartDaemon()
	{
		const char* build = getenv("VRN_BUILD_DIR");
		ASSERT_NE(nullptr, build);
		std::string program = std::string(build) + "/bin/mail_daemon";
		fDaemon = fork();
		ASSERT_GE(fDaemon, 0);
		if (fDaemon == 0) {
			execl(program.c_str(), program.c_str(), (char*)NULL);
			_exit(127);
		}
		// Watchdog: the daemon registers within ten seconds or the test
		// fails.
		bigtime_t deadline = Now() + 10000000;
		while (!BMessenger(B_MAIL_DAEMON_SIGNATURE).IsValid()) {
			ASSERT_LT(Now(), deadline) << "mail_daemon did not register";
			ASSERT_EQ(0, waitpid(fDaemon, NULL, WNOHANG))
				<< "mail_daemon exited";
			usleep(20000);
		}
	}

	void StopDaemon()
	{
		if (fDaemon <= 0)
			return;
		BMessenger(B_MAIL_DAEMON_SIGNATURE).SendMessage(B_QUIT_REQUESTED);
		bigtime_t deadline = Now() + 5000000;
		while (waitpid(fDaemon, NULL, WNOHANG) == 0) {
			if (Now() > deadline) {
				kill(fDaemon, SIGKILL);
				waitpid(fDaemon, NULL, 0);
				break;
			}
			usleep(20000);
		}
		fDaemon = -1;
	}

	Pop3Server	fServer;
	std::string	fHost;
	pid_t		fDaemon;
};

}	// namespace


TEST(MailNoDaemonTest, NoDaemonAnswersAtOnce)
{
	int32 count = 99;
	bigtime_t start = Now();
	EXPECT_EQ(B_MAIL_NO_DAEMON, check_for_mail(&count));
	EXPECT_LT(Now() - start, 1000000);
	EXPECT_EQ(0, count);
	EXPECT_EQ(B_MAIL_NO_DAEMON, send_queued_mail());
}


TEST_F(MailDaemonTest, ReportsNewMailOverTLS)
{
	SetAccount("u1", "pw1", fHost);
	ASSERT_TRUE(fServer.Deliver("u1", 3));
	StartDaemon();

	int32 count = -1;
	ASSERT_EQ(B_OK, check_for_mail(&count));
	EXPECT_EQ(3, count);
	ASSERT_EQ(B_OK, check_for_mail(&count));
	EXPECT_EQ(0, count);
	ASSERT_TRUE(fServer.Deliver("u1", 2));
	ASSERT_EQ(B_OK, check_for_mail(&count));
	EXPECT_EQ(2, count);
	EXPECT_NE(std::string::npos, fServer.Log().find(", TLS, "));

	// Implicit TLS: the daemon checks whatever account is current.
	SetAccount("u1", "pw1", "pop3s://localhost:"
		+ std::to_string(fServer.TlsPort()));
	ASSERT_EQ(B_OK, check_for_mail(&count));
	EXPECT_EQ(5, count);
	ASSERT_EQ(B_OK, check_for_mail(NULL));

	// One line per check, naming the login and never the password.
	std::string log = SessionLogText();
	EXPECT_EQ(5, CountOf(log, "mail check: u1@localhost:")) << log;
	EXPECT_EQ(1, CountOf(log, ": B_OK, 3 new")) << log;
	EXPECT_EQ(0, CountOf(log, "pw1")) << log;
}


TEST_F(MailDaemonTest, EachFailureHasItsStatus)
{
	StandInServer userRefused;
	ASSERT_TRUE(userRefused.Start("user-err"));
	StartDaemon();
	const struct {
		const char*	user;
		const char*	password;
		std::string	host;
		status_t	status;
	} kCases[] = {
		{ "u1", "bad-pw1", fHost, B_MAIL_WRONG_PASSWORD },
		{ "who", "bad-pw2", "127.0.0.1:" + std::to_string(userRefused.Port()),
			B_MAIL_UNKNOWN_USER },
		{ "u1", "bad-pw3", "pop.vrennel-test.invalid", B_MAIL_UNKNOWN_HOST },
		{ "u1", "bad-pw4", "127.0.0.1:1", B_MAIL_ACCESS_ERROR },
		{ "u1", "bad-pw5", "imap://localhost:"
			+ std::to_string(fServer.ImapPort()), B_MAIL_WRONG_PASSWORD },
		{ "u1", "pw1", "imaps://localhost:"
			+ std::to_string(fServer.ImapsPort()) + "/Nowhere",
			B_MAIL_UNKNOWN_HOST },
		{ "u1", "pw1", "imap://localhost/a*b", B_MAIL_UNKNOWN_HOST },
	};
	for (const auto& item : kCases) {
		SetAccount(item.user, item.password, item.host);
		int32 count = -1;
		EXPECT_EQ(item.status, check_for_mail(&count)) << item.host;
		EXPECT_EQ(0, count);
	}
	std::string log = SessionLogText();
	EXPECT_EQ(0, CountOf(log, "bad-pw")) << log;
	EXPECT_EQ(1, CountOf(log, "B_MAIL_UNKNOWN_USER")) << log;
	// Over IMAP the log says which folder is missing, and why a host text
	// is none.
	EXPECT_EQ(1, CountOf(log, "/Nowhere: B_MAIL_UNKNOWN_HOST (the server has "
		"no folder Nowhere")) << log;
	EXPECT_EQ(1, CountOf(log, "B_MAIL_UNKNOWN_HOST (the IMAP folder name "
		"holds a character")) << log;
	EXPECT_EQ(1, CountOf(log, "B_MAIL_WRONG_PASSWORD (the server refused the "
		"login: \"-ERR [AUTH] Authentication failed.\")")) << log;
}


// A server that cannot let anyone in just now says so with a response code
// (RFC 2449, 3206); that is the access error, not a wrong password, and the
// server's words reach the log. (A wrong password, [AUTH], is in
// EachFailureHasItsStatus.) Dovecot delays the next login from an address
// that failed, a few seconds more each time, so this test fails only once.
TEST_F(MailDaemonTest, TemporaryFailureIsNoWrongPassword)
{
	WriteDaemonSettings(30);
	ASSERT_TRUE(fServer.TempFail("u2", true));
	StartDaemon();
	SetAccount("u2", "pw2", fHost);
	int32 count = -1;
	EXPECT_EQ(B_MAIL_ACCESS_ERROR, check_for_mail(&count));
	std::string log = SessionLogText();
	EXPECT_EQ(1, CountOf(log, "B_MAIL_ACCESS_ERROR (the server refused the "
		"login: \"-ERR [SYS/TEMP] Temporary authentication failure.")) << log;
	EXPECT_EQ(0, CountOf(log, "pw2")) << log;

	// The server recovers: the same login works again.
	ASSERT_TRUE(fServer.TempFail("u2", false));
	EXPECT_EQ(B_OK, check_for_mail(&count)) << SessionLogText();
}


TEST_F(MailDaemonTest, SilentServerEndsWithinTheBound)
{
	WriteDaemonSettings(2);
	StandInServer silent;
	ASSERT_TRUE(silent.Start("silent"));
	SetAccount("u1", "pw1", "127.0.0.1:" + std::to_string(silent.Port()));
	StartDaemon();
	bigtime_t start = Now();
	EXPECT_EQ(B_MAIL_ACCESS_ERROR, check_for_mail(NULL));
	bigtime_t spent = Now() - start;
	EXPECT_GE(spent, 1500000);
	EXPECT_LT(spent, 6000000);
}


TEST_F(MailDaemonTest, RequestsFromManyThreadsAreServedInTurn)
{
	SetAccount("u1", "pw1", fHost);
	ASSERT_TRUE(fServer.Deliver("u1", 4));
	StartDaemon();
	std::atomic<int32> total(0);
	std::atomic<int> failures(0);
	std::vector<std::thread> threads;
	for (int i = 0; i < 4; i++) {
		threads.emplace_back([&] {
			int32 count = 0;
			if (check_for_mail(&count) != B_OK)
				failures++;
			total += count;
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(0, failures.load());
	// One check after the other: the four new messages count once.
	EXPECT_EQ(4, total.load());
}


TEST_F(MailDaemonTest, ChecksByItselfWhenTheAccountAsks)
{
	mail_notification notification = { false, true };
	ASSERT_EQ(B_OK, set_mail_notification(&notification, true));
	SetAccount("u1", "pw1", fHost, B_CHECK_CONTINUOUSLY, 1);
	ASSERT_TRUE(fServer.Deliver("u1", 2));
	StartDaemon();

	bigtime_t deadline = Now() + 20000000;
	while (CountOf(SessionLogText(), "B_OK, 2 new [automatic]") == 0) {
		ASSERT_LT(Now(), deadline) << SessionLogText();
		usleep(100000);
	}
	// New mail found on its own plays the sound the settings ask for.
	while (CountOf(SessionLogText(), "sound: New E-mail") == 0) {
		ASSERT_LT(Now(), deadline) << SessionLogText();
		usleep(100000);
	}
	// What the automatic check counted is not new to the next request.
	SetAccount("u1", "pw1", fHost);
	int32 count = -1;
	ASSERT_EQ(B_OK, check_for_mail(&count));
	EXPECT_EQ(0, count);
}


// The daemon sleeps between checks and reads the settings when they
// change: turning the schedule on, saved or only for the session (a file in
// a folder that did not exist when the daemon started), starts the
// automatic checks without a request; turning it off ends them.
TEST_F(MailDaemonTest, TheScheduleFollowsTheSettingsAsTheyChange)
{
	SetAccount("u1", "pw1", fHost);
	StartDaemon();
	ASSERT_TRUE(fServer.Deliver("u1", 1));
	std::string runtimeFolder = MailRuntimeFolder();
	ASSERT_FALSE(runtimeFolder.empty());
	struct stat st;
	ASSERT_NE(0, stat(runtimeFolder.c_str(), &st))
		<< "the session's mail folder exists before the test made it";

	const struct {
		const char*	name;
		bool		save;
	} kCases[] = {
		{ "saved", true },
		{ "for the session only", false },
	};
	int seen = 0;
	for (const auto& item : kCases) {
		mail_pop_account account;
		ASSERT_EQ(B_OK, get_pop_account(&account, 0));
		account.days = B_CHECK_CONTINUOUSLY;
		account.interval = 1;
		ASSERT_EQ(B_OK, set_pop_account(&account, 0, item.save));
		bigtime_t deadline = Now() + 20000000;
		while (CountOf(SessionLogText(), "[automatic]") <= seen) {
			ASSERT_LT(Now(), deadline) << item.name << "\n"
				<< SessionLogText();
			usleep(100000);
		}

		account.days = B_CHECK_NEVER;
		ASSERT_EQ(B_OK, set_pop_account(&account, 0, item.save));
		// A check that began before the change may still end; none starts
		// after it.
		usleep(1500000);
		seen = CountOf(SessionLogText(), "[automatic]");
		usleep(2500000);
		EXPECT_EQ(seen, CountOf(SessionLogText(), "[automatic]"))
			<< item.name << ": checks went on after the schedule was "
			"turned off\n" << SessionLogText();
	}
}


TEST_F(MailDaemonTest, SettingsAndSeenMailSurviveARestart)
{
	SetAccount("u2", "pw2", fHost);
	ASSERT_TRUE(fServer.Deliver("u2", 2));
	StartDaemon();
	int32 count = -1;
	ASSERT_EQ(B_OK, check_for_mail(&count));
	EXPECT_EQ(2, count);

	StopDaemon();
	EXPECT_EQ(B_MAIL_NO_DAEMON, check_for_mail(&count));
	StartDaemon();
	// The account comes from the saved settings, the seen ids from the
	// state folder: nothing is new after the restart.
	ASSERT_EQ(B_OK, check_for_mail(&count));
	EXPECT_EQ(0, count);
	ASSERT_TRUE(fServer.Deliver("u2", 1));
	ASSERT_EQ(B_OK, check_for_mail(&count));
	EXPECT_EQ(1, count);
}
