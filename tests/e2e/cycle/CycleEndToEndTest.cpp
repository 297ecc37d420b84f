// The check cycle end to end: Vrennel's property looper with the real mail
// kit and a real mail_daemon, against Dovecot with several users on a
// loopback port. The sounds are read back from the session log, the logins
// from Dovecot's log.
#include "PropertyHarness.h"
#include "Pop3Server.h"

#include <DisplayControl.h>
#include <E-mail.h>
#include <Messenger.h>
#include <OS.h>
#include <Roster.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

const char* const kMailDaemonSignature = "application/x-vnd.Be-POST";


bool
WaitUntilRunning(const char* signature, bool running,
	bigtime_t timeout = 10000000)
{
	bigtime_t deadline = system_time() + timeout;
	while (be_roster->IsRunning(signature) != running) {
		if (system_time() > deadline)
			return false;
		snooze(20000);
	}
	return true;
}


class CycleEndToEndTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		std::string command = "rm -rf '" + PropertyDirectory() + "'";
		ASSERT_EQ(system(command.c_str()), 0);
		EnsureSessionFolder();
		ASSERT_TRUE(fServer.Start("alice:apw bob:bpw carol:cpw", false))
			<< fServer.Error();
		StartDaemon();
		PrimeMailboxes();

		mail_notification notification = { false, true };
		ASSERT_EQ(set_mail_notification(&notification, true), B_OK);
		fSoundsBefore = SoundEvents().size();
		fLogBefore = SessionLogTexts().size();
		fNotifier = new RecordingLooper;
		fNotifier->Run();
	}

	void TearDown() override
	{
		StopDaemon();
		fNotifier->Lock();
		fNotifier->Quit();
	}

	void StartDaemon()
	{
		if (be_roster->IsRunning(kMailDaemonSignature))
			return;
		ASSERT_EQ(be_roster->Launch(kMailDaemonSignature), B_OK);
		ASSERT_TRUE(WaitUntilRunning(kMailDaemonSignature, true));
	}

	void StopDaemon()
	{
		BMessenger daemon(kMailDaemonSignature);
		if (daemon.IsValid())
			daemon.SendMessage(B_QUIT_REQUESTED);
		EXPECT_TRUE(WaitUntilRunning(kMailDaemonSignature, false));
	}

	// Every mailbox holds a message that the daemon has seen already, as a
	// user's mailbox does; each test starts from there, with the logins
	// counted from now on.
	void PrimeMailboxes()
	{
		const char* kUsers[][2] = { { "alice", "apw" }, { "bob", "bpw" },
			{ "carol", "cpw" } };
		for (auto& user : kUsers) {
			ASSERT_TRUE(fServer.Deliver(user[0], 1));
			mail_pop_account record = Record(user[0], user[1]);
			ASSERT_EQ(set_pop_account(&record, 0, true), B_OK);
			int32 count = 0;
			ASSERT_EQ(check_for_mail(&count), B_OK) << user[0];
			EXPECT_EQ(count, 1);
		}
		for (auto& user : kUsers)
			fLoginsBefore[user[0]] = AllLogins(user[0]);
	}

	mail_pop_account Record(const char* user, const char* password)
	{
		mail_pop_account record;
		memset(&record, 0, sizeof(record));
		strncpy(record.pop_name, user, sizeof(record.pop_name) - 1);
		strncpy(record.pop_password, password,
			sizeof(record.pop_password) - 1);
		std::string host = "127.0.0.1:" + std::to_string(fServer.Port());
		strncpy(record.pop_host, host.c_str(), sizeof(record.pop_host) - 1);
		strcpy(record.real_name, user);
		record.days = B_CHECK_NEVER;
		record.interval = 300;
		return record;
	}

	std::string Host() const
	{
		return "127.0.0.1:" + std::to_string(fServer.Port());
	}

	// Makes the account the way a user does: "New Account" (a copy of the
	// service's settings, which also go into the account active before),
	// then the new account's own settings in the E-mail preferences. The
	// next switch, or the next cycle, stores them into the account.
	void AddAccount(RunningProperty& property, const char* name,
		const mail_pop_account& record)
	{
		property.Deliver(Command(MSG_NEW_ACCOUNT, name));
		mail_pop_account copy = record;
		ASSERT_EQ(set_pop_account(&copy, 0, true), B_OK);
		char host[B_MAX_HOST_NAME_LENGTH] = "smtp.example.org";
		ASSERT_EQ(set_smtp_host(host, true), B_OK);
	}

	// Runs one cycle and waits for its end.
	void Cycle(RunningProperty& property)
	{
		std::vector<uint32> received = fNotifier->Received();
		size_t ended = std::count(received.begin(), received.end(),
			(uint32)MSG_CHECK_ENDED);
		property.Deliver(Command(MSG_CHECK_NOW));
		ASSERT_TRUE(fNotifier->WaitFor(MSG_CHECK_ENDED, ended + 1, 5000000));
	}

	std::vector<std::string> NewSounds()
	{
		std::vector<std::string> sounds = SoundEvents();
		std::vector<std::string> fresh(sounds.begin() + fSoundsBefore,
			sounds.end());
		fSoundsBefore = sounds.size();
		return fresh;
	}

	// Lines the cycle logged about failed accounts since the last call.
	std::vector<std::string> NewFailures()
	{
		std::vector<std::string> texts = SessionLogTexts();
		std::vector<std::string> failures;
		for (size_t i = fLogBefore; i < texts.size(); i++) {
			if (texts[i].find("POP server") != std::string::npos
				|| texts[i].find("mail_daemon isn't running") != std::string::npos)
				failures.push_back(texts[i]);
		}
		fLogBefore = texts.size();
		return failures;
	}

	// How often Dovecot let the user log in since the mailboxes were
	// primed.
	int Logins(const char* user)
	{
		return AllLogins(user) - fLoginsBefore[user];
	}

	int AllLogins(const char* user)
	{
		std::string log = fServer.Log();
		std::string needle = std::string("Login: user=<") + user + ">";
		int count = 0;
		for (size_t at = log.find(needle); at != std::string::npos;
				at = log.find(needle, at + 1))
			count++;
		return count;
	}

	Pop3Server			fServer;
	std::map<std::string, int> fLoginsBefore;
	RecordingLooper*	fNotifier;
	size_t				fSoundsBefore;
	size_t				fLogBefore;
};


bool
SameRecord(const mail_pop_account& a, const mail_pop_account& b)
{
	return memcmp(&a, &b, sizeof(a)) == 0;
}

}	// namespace


TEST_F(CycleEndToEndTest, NewMailInOneAccountAndAFailureInAnother)
{
	RunningProperty property(fNotifier);
	AddAccount(property, "Alice", Record("alice", "apw"));
	AddAccount(property, "Carol", Record("carol", "wrong"));
	AddAccount(property, "Bob", Record("bob", "bpw"));
	mail_pop_account before;
	ASSERT_EQ(get_pop_account(&before, 0), B_OK);
	ASSERT_TRUE(fServer.Deliver("bob", 2));

	Cycle(property);
	EXPECT_EQ(NewSounds(), (std::vector<std::string>{ "New E-mail", "Beep" }));
	EXPECT_EQ(NewFailures(), std::vector<std::string>{
		"POP server\"" + Host() + "\" doesn't recognize the password." });
	EXPECT_EQ(Logins("alice"), 1);
	EXPECT_EQ(Logins("bob"), 1);
	// The service has Bob's account back, and Bob is still the active one.
	mail_pop_account after;
	ASSERT_EQ(get_pop_account(&after, 0), B_OK);
	EXPECT_TRUE(SameRecord(after, before));
	char* active = property->ActiveAccount();
	ASSERT_NE(active, nullptr);
	EXPECT_STREQ(active, "Bob");
	free(active);
	EXPECT_EQ(fNotifier->Received(),
		(std::vector<uint32>{ MSG_CHECK_BEGAN, MSG_CHECK_ENDED }));

	// The messages are seen now: the next cycle only beeps for Carol.
	Cycle(property);
	EXPECT_EQ(NewSounds(), std::vector<std::string>{ "Beep" });
	// New mail for Alice, who is not the active account.
	ASSERT_TRUE(fServer.Deliver("alice", 1));
	Cycle(property);
	EXPECT_EQ(NewSounds(), (std::vector<std::string>{ "New E-mail", "Beep" }));
}


TEST_F(CycleEndToEndTest, DuplicateLoginsAreCheckedOnceAndPasswordsCount)
{
	RunningProperty property(fNotifier);
	AddAccount(property, "Alice at home", Record("alice", "apw"));
	AddAccount(property, "Alice at work", Record("alice", "apw"));
	AddAccount(property, "Alice, old password", Record("alice", "old"));
	AddAccount(property, "Bob", Record("bob", "bpw"));
	AddAccount(property, "Bob again", Record("bob", "bpw"));

	Cycle(property);
	EXPECT_EQ(Logins("alice"), 1);
	EXPECT_EQ(Logins("bob"), 1);
	// The old password was tried (once) and failed (once).
	EXPECT_EQ(NewSounds(), std::vector<std::string>{ "Beep" });
	EXPECT_EQ(NewFailures().size(), 1u);
}


TEST_F(CycleEndToEndTest, AChangedPasswordOfTheActiveAccountIsStoredAndUsed)
{
	RunningProperty property(fNotifier);
	AddAccount(property, "Bob", Record("bob", "bpw"));
	AddAccount(property, "Alice", Record("alice", "stale"));
	// The user fixes the password in the E-mail preferences.
	mail_pop_account fixed = Record("alice", "apw");
	ASSERT_EQ(set_pop_account(&fixed, 0, true), B_OK);

	Cycle(property);
	EXPECT_TRUE(NewSounds().empty());
	EXPECT_EQ(Logins("alice"), 1);
	BMessage stored;
	ASSERT_TRUE(ReadPropertyFile(&stored));
	const void* data;
	ssize_t size;
	ASSERT_EQ(stored.FindData("pop", B_RAW_TYPE, 1, &data, &size), B_OK);
	ASSERT_EQ(size, (ssize_t)sizeof(fixed));
	EXPECT_STREQ(((const mail_pop_account*)data)->pop_password, "apw");
}


TEST_F(CycleEndToEndTest, WithoutTheDaemonEveryAccountFailsAndBeepsOnce)
{
	RunningProperty property(fNotifier);
	AddAccount(property, "Alice", Record("alice", "apw"));
	AddAccount(property, "Bob", Record("bob", "bpw"));
	AddAccount(property, "Carol", Record("carol", "cpw"));
	StopDaemon();

	Cycle(property);
	EXPECT_EQ(NewSounds(), std::vector<std::string>{ "Beep" });
	EXPECT_EQ(NewFailures(), std::vector<std::string>(3,
		"mail_daemon isn't running."));
	EXPECT_EQ(Logins("alice") + Logins("bob") + Logins("carol"), 0);
}


TEST_F(CycleEndToEndTest, NoAccountsChecksNothing)
{
	RunningProperty property(fNotifier);
	Cycle(property);
	EXPECT_TRUE(NewSounds().empty());
	EXPECT_FALSE(PropertyFileExists());
}


TEST_F(CycleEndToEndTest, TheServicesOwnCheckRefusesWithAnAlertAndABeep)
{
	RunningProperty property(fNotifier);
	AddAccount(property, "Alice", Record("alice", "apw"));
	mail_pop_account selfChecking = Record("alice", "apw");
	selfChecking.days = B_CHECK_DAILY;
	ASSERT_EQ(set_pop_account(&selfChecking, 0, true), B_OK);
	std::string inode = PropertyStamp();

	ASSERT_EQ(property->PostMessage(MSG_CHECK_NOW), B_OK);
	// The alert is modal on the looper's thread. It exists before it is
	// shown, and the "Beep" comes between the two, so wait until it is on
	// the screen and active; then press its only button, the default one,
	// with Enter. On a loaded machine a key can still arrive before the
	// alert takes it, so Enter is pressed again until the alert is gone.
	auto warningShown = [] {
		std::vector<BPrivate::DisplayWindowInfo> windows;
		BPrivate::list_windows(&windows);
		for (const BPrivate::DisplayWindowInfo& window : windows) {
			if (window.title == "Warning" && window.shown && window.active)
				return true;
		}
		return false;
	};
	bigtime_t deadline = system_time() + 20000000;
	while (!warningShown() && system_time() < deadline)
		snooze(20000);
	ASSERT_TRUE(warningShown());
	EXPECT_EQ(NewSounds(), std::vector<std::string>{ "Beep" });
	deadline = system_time() + 20000000;
	while (BPrivate::find_window("Warning") >= 0
		&& system_time() < deadline) {
		BPrivate::settle_display();
		BPrivate::inject_key("\n");
		for (int i = 0; i < 25 && BPrivate::find_window("Warning") >= 0; i++)
			snooze(20000);
	}
	// The alert ends itself on its own thread once Go() has returned.
	EXPECT_LT(BPrivate::find_window("Warning"), 0);
	ASSERT_EQ(property.Sync(), (uint32)B_MESSAGE_NOT_UNDERSTOOD);

	EXPECT_TRUE(fNotifier->Received().empty());
	EXPECT_EQ(Logins("alice"), 0);
	EXPECT_EQ(PropertyStamp(), inode);
	EXPECT_TRUE(NewSounds().empty());
}
