// The account switch with the E-mail preferences application: quit before
// the service's settings are read, launched again afterwards, and a switch
// that never hangs on an application that will not quit. The application is
// a real process registered under "application/x-vnd.Be-mprf" in the
// per-user registry.
#include "FakeMail.h"
#include "PropertyHarness.h"

#include <OS.h>
#include <Roster.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string
HomeFile(const char* leaf)
{
	return std::string(getenv("HOME")) + "/" + leaf;
}


std::vector<std::string>
PrefsLog()
{
	std::vector<std::string> lines;
	std::ifstream in(HomeFile("mprf.log"));
	std::string line;
	while (std::getline(in, line))
		lines.push_back(line.substr(0, line.find(' ')));
	return lines;
}


bool
WaitUntilRunning(bool running, bigtime_t timeout = 10000000)
{
	bigtime_t deadline = system_time() + timeout;
	while (be_roster->IsRunning(kEMailPrefsSignature) != running) {
		if (system_time() > deadline)
			return false;
		snooze(20000);
	}
	return true;
}


class PrefsSwitchTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		fake_mail::Reset();
		std::string command = "rm -rf '" + PropertyDirectory() + "' '"
			+ HomeFile("mprf.log") + "' '" + HomeFile("mprf.stubborn") + "'";
		ASSERT_EQ(system(command.c_str()), 0);
		EnsureSessionFolder();

		// The per-user registry names the stand-in application.
		const char* data = getenv("XDG_DATA_HOME");
		ASSERT_NE(data, nullptr);
		std::string folder = std::string(data) + "/bekits/registry/apps";
		WriteFileBytes(folder + "/application+x-vnd.Be-mprf",
			"signature=application/x-vnd.Be-mprf\nexecutable="
			+ std::string(getenv("VRN_BUILD_DIR")) + "/tests/FakeEMailPrefs\n");
	}

	void TearDown() override
	{
		unlink(HomeFile("mprf.stubborn").c_str());
		BMessenger prefs(kEMailPrefsSignature);
		if (prefs.IsValid())
			prefs.SendMessage(B_QUIT_REQUESTED);
		WaitUntilRunning(false);
	}

	// Two accounts, B active.
	void MakeAccounts(RunningProperty& property)
	{
		fake_mail::SetAccount(fake_mail::MakeAccount("a", "pa", "ha", 0, 'A'));
		property.Deliver(Command(MSG_NEW_ACCOUNT, "A"));
		fake_mail::SetAccount(fake_mail::MakeAccount("b", "pb", "hb", 0, 'B'));
		property.Deliver(Command(MSG_NEW_ACCOUNT, "B"));
	}
};

}	// namespace


TEST_F(PrefsSwitchTest, WithoutThePreferencesNothingIsQuitOrLaunched)
{
	RunningProperty property;
	MakeAccounts(property);
	property.Deliver(Command(MSG_SET_ACTIVE_ACCOUNT, "A"));
	EXPECT_FALSE(be_roster->IsRunning(kEMailPrefsSignature));
	EXPECT_TRUE(PrefsLog().empty());
}


TEST_F(PrefsSwitchTest, ARunningPreferencesAppIsQuitAndLaunchedAgain)
{
	RunningProperty property;
	MakeAccounts(property);
	property.Deliver(Command(MSG_LAUNCH_PREFS));
	ASSERT_TRUE(WaitUntilRunning(true));
	team_id first = be_roster->TeamFor(kEMailPrefsSignature);

	// Choosing the active account leaves it open.
	property.Deliver(Command(MSG_SET_ACTIVE_ACCOUNT, "B"));
	EXPECT_EQ(be_roster->TeamFor(kEMailPrefsSignature), first);

	property.Deliver(Command(MSG_SET_ACTIVE_ACCOUNT, "A"));
	char* active = property->ActiveAccount();
	ASSERT_NE(active, nullptr);
	EXPECT_STREQ(active, "A");
	free(active);
	ASSERT_TRUE(WaitUntilRunning(true));
	EXPECT_NE(be_roster->TeamFor(kEMailPrefsSignature), first);
	// It had quit before the new one was launched.
	for (int i = 0; i < 100 && PrefsLog().size() < 3; i++)
		snooze(50000);
	EXPECT_EQ(PrefsLog(),
		(std::vector<std::string>{ "launched", "quit", "launched" }));

	// Switching to none while none is active still quits and relaunches.
	property.Deliver(Command(MSG_SET_ACTIVE_ACCOUNT, "A"));
	for (int round = 0; round < 2; round++) {
		property->Lock();
		property->SetActiveAccount(NULL);
		property->Unlock();
		ASSERT_TRUE(WaitUntilRunning(true));
	}
	for (int i = 0; i < 100 && PrefsLog().size() < 7; i++)
		snooze(50000);
	EXPECT_EQ(PrefsLog().size(), 7u);
}


TEST_F(PrefsSwitchTest, AnAppThatNeverQuitsKeepsTheActiveAccount)
{
	RunningProperty property;
	MakeAccounts(property);
	WriteFileBytes(HomeFile("mprf.stubborn"), "");
	property.Deliver(Command(MSG_LAUNCH_PREFS));
	ASSERT_TRUE(WaitUntilRunning(true));
	team_id stubborn = be_roster->TeamFor(kEMailPrefsSignature);
	size_t logBefore = SessionLogTexts().size();

	bigtime_t start = system_time();
	property.Deliver(Command(MSG_SET_ACTIVE_ACCOUNT, "A"));
	bigtime_t waited = system_time() - start;
	EXPECT_GE(waited, VRNProperty::kEMailPrefsQuitTimeout);
	EXPECT_LT(waited, 2 * VRNProperty::kEMailPrefsQuitTimeout);

	// The application could still save what it shows into the next
	// account, so the switch did not go on: B stays active, the mail
	// service keeps B's settings, and the person is told why.
	char* active = property->ActiveAccount();
	ASSERT_NE(active, nullptr);
	EXPECT_STREQ(active, "B");
	free(active);
	mail_pop_account current;
	get_pop_account(&current, 0);
	EXPECT_STREQ(current.pop_name, "b");
	std::vector<std::string> texts = SessionLogTexts();
	std::vector<std::string> told(texts.begin() + logBefore, texts.end());
	EXPECT_NE(std::find(told.begin(), told.end(), "Vrennel: the E-mail "
		"preferences did not quit, so the active account stays \"B\"; "
		"close them and choose again."), told.end());

	// Removing the active account is refused the same way: nothing lost.
	BMessage remove(MSG_REMOVE_ACCOUNT);
	remove.AddInt32("which", 0);
	remove.AddString("data", "B");
	property.Deliver(remove);
	EXPECT_EQ(property->IndexOfAccount("B"), 1);
	EXPECT_EQ(be_roster->TeamFor(kEMailPrefsSignature), stubborn);
	snooze(300000);
	EXPECT_EQ(PrefsLog(), std::vector<std::string>{ "launched" });
	// The looper answers again at once.
	EXPECT_EQ(property.Sync(), (uint32)B_MESSAGE_NOT_UNDERSTOOD);

	// Once it quits, the switch goes on.
	unlink(HomeFile("mprf.stubborn").c_str());
	property.Deliver(Command(MSG_SET_ACTIVE_ACCOUNT, "A"));
	active = property->ActiveAccount();
	ASSERT_NE(active, nullptr);
	EXPECT_STREQ(active, "A");
	free(active);
}
