// The check cycle against the stand-in mail service: which logins are
// checked, what the service holds before, during and after, what is stored
// and written, what the notifier hears and which sounds play.
#include "FakeMail.h"
#include "PropertyHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Drives a running property looper through one check at a time and judges it by the traces it
// leaves. A test first puts accounts in the settings file, or has the looper make one, and tells
// the fake service how each login should end. It then delivers MSG_CHECK_NOW and reads the fake's
// call list, the property file, the notifier's messages and the session's sound and log records.
// Those last two keep entries from before the test, so SetUp notes their sizes and the helpers
// return what came later.
class CheckCycleTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		fake_mail::Reset();
		ResetSettingsFolder();
		EnsureSessionFolder();
		fSoundsBefore = SoundEvents().size();
		fLogBefore = SessionLogTexts().size();

		// The 0 lets the cycle run: with B_CHECK_DAILY in its place the looper stops in a modal
		// warning, as AlertTest shows. The fill 's' differs from the fills the tests give stored
		// accounts, so a mixed record can be told apart.
		fService = fake_mail::MakeAccount("service", "spass",
			"pop.service.example", 0, 's');
		fake_mail::SetAccount(fService);
		fake_mail::SetSmtpHost("smtp.service.example");
		// The second flag is the sound for new mail; with it off, new mail is silent.
		fake_mail::SetNotification(false, true);

		fNotifier = new RecordingLooper;
		fNotifier->Run();
	}

	void TearDown() override
	{
		// Quit() needs the looper locked and deletes it, so there is no delete here. A test's own
		// RunningProperty is a local and is gone by now, so it does not outlive its notifier.
		fNotifier->Lock();
		fNotifier->Quit();
	}

	// Stores accounts as an earlier run would have, none active.
	void StoreAccounts(const std::vector<std::pair<std::string,
		mail_pop_account>>& accounts)
	{
		// The three fields run in parallel: index i of "account", "pop" and "smtp" together make
		// one account, so each round must add to all three. With no "active" field, the cycle has
		// no account to store the service's settings into first.
		BMessage settings;
		for (const auto& account : accounts) {
			settings.AddString("account", account.first.c_str());
			settings.AddData("pop", B_RAW_TYPE, &account.second,
				sizeof(account.second), true);
			settings.AddString("smtp", "smtp.stored.example");
		}
		WritePropertyFile(settings);
	}

	// The sounds played since the test began.
	std::vector<std::string> NewSounds()
	{
		std::vector<std::string> sounds = SoundEvents();
		return std::vector<std::string>(sounds.begin() + fSoundsBefore,
			sounds.end());
	}

	std::vector<std::string> NewLogTexts()
	{
		std::vector<std::string> texts = SessionLogTexts();
		return std::vector<std::string>(texts.begin() + fLogBefore,
			texts.end());
	}

	bool IsService(const mail_pop_account& account)
	{
		return memcmp(&account, &fService, sizeof(account)) == 0;
	}

	mail_pop_account	fService;
	RecordingLooper*	fNotifier;
	// Sizes of the sound and log records at the baseline. A test that runs several checks takes
	// them again between checks, or earlier entries would count as new.
	size_t				fSoundsBefore;
	size_t				fLogBefore;
};


// The user name of each check, in order.
std::vector<std::string>
Checked()
{
	return fake_mail::CheckedUsers();
}

}	// namespace


TEST_F(CheckCycleTest, NoAccountsChecksNothingAndStillTellsTheNotifier)
{
	RunningProperty property(fNotifier);
	property.Deliver(Command(MSG_CHECK_NOW));

	EXPECT_EQ(fake_mail::CountCalls("check_for_mail"), 0);
	std::vector<fake_mail::Call> calls = fake_mail::Calls();
	int sets = 0;
	for (const fake_mail::Call& call : calls) {
		if (call.name == "set_pop_account") {
			sets++;
			EXPECT_TRUE(IsService(call.account));
			EXPECT_TRUE(call.save);
		}
	}
	// Even with nothing to check, the cycle hands the service its own account back once, and saves
	// it.
	EXPECT_EQ(sets, 1);
	// The notifier handles messages in its own thread, so the last one must have arrived before
	// the list is compared.
	ASSERT_TRUE(fNotifier->WaitFor(MSG_CHECK_ENDED, 1, 5000000));
	EXPECT_EQ(fNotifier->Received(),
		(std::vector<uint32>{ MSG_CHECK_BEGAN, MSG_CHECK_ENDED }));
	EXPECT_TRUE(NewSounds().empty());
	EXPECT_FALSE(PropertyFileExists());
}


TEST_F(CheckCycleTest, DuplicateLoginsAreCheckedOnceAndFailOnce)
{
	mail_pop_account shared = fake_mail::MakeAccount("dup", "pw", "pop.x",
		0, '1');
	// The same login with other bytes elsewhere still counts as the same.
	mail_pop_account sameLogin = fake_mail::MakeAccount("dup", "pw", "pop.x",
		0, '2');
	mail_pop_account other = fake_mail::MakeAccount("solo", "pw", "pop.x",
		0, '3');
	// Four accounts but two logins: "second" and "fourth" repeat the login of "first", so the
	// checks are dup, then solo.
	StoreAccounts({ { "first", shared }, { "second", sameLogin },
		{ "third", other }, { "fourth", shared } });
	fake_mail::SetOutcome("dup", "pw", "pop.x", B_MAIL_WRONG_PASSWORD, 0);
	fake_mail::SetOutcome("solo", "pw", "pop.x", B_OK, 0);

	RunningProperty property(fNotifier);
	property.Deliver(Command(MSG_CHECK_NOW));

	EXPECT_EQ(Checked(), (std::vector<std::string>{ "dup", "solo" }));
	EXPECT_EQ(NewSounds(), std::vector<std::string>{ "Beep" });
	std::vector<std::string> failures;
	// The count of failure lines shows that the duplicates were skipped, since several failures
	// would beep once anyway. Checking "dup" three times would leave three lines here. The filter
	// drops the lines logged for sounds.
	for (const std::string& text : NewLogTexts()) {
		if (text.find("POP server") != std::string::npos)
			failures.push_back(text);
	}
	EXPECT_EQ(failures, std::vector<std::string>{
		"POP server\"pop.x\" doesn't recognize the password." });
}


TEST_F(CheckCycleTest, AccountsThatDifferOnlyInPasswordAreBothChecked)
{
	// Each neighbour differs in one part of the login: a and b in the password, b and c in the
	// case of the host, b and d in the case of the user name. The comparison is exact, so none is
	// skipped as a duplicate.
	StoreAccounts({
		{ "a", fake_mail::MakeAccount("same", "one", "pop.h") },
		{ "b", fake_mail::MakeAccount("same", "two", "pop.h") },
		{ "c", fake_mail::MakeAccount("same", "two", "POP.H") },
		{ "d", fake_mail::MakeAccount("Same", "two", "pop.h") },
	});
	RunningProperty property(fNotifier);
	property.Deliver(Command(MSG_CHECK_NOW));
	EXPECT_EQ(fake_mail::CheckedPasswords(),
		(std::vector<std::string>{ "one", "two", "two", "two" }));
	EXPECT_EQ(Checked(),
		(std::vector<std::string>{ "same", "same", "same", "Same" }));
	EXPECT_TRUE(NewSounds().empty());
}


TEST_F(CheckCycleTest, EachCheckGetsTheLoginAndKeepsTheServicesOtherSettings)
{
	mail_pop_account stored = fake_mail::MakeAccount("u", "p", "h", 0, 'z');
	StoreAccounts({ { "only", stored } });
	RunningProperty property(fNotifier);
	property.Deliver(Command(MSG_CHECK_NOW));

	std::vector<fake_mail::Call> calls = fake_mail::Calls();
	std::vector<mail_pop_account> sets;
	for (const fake_mail::Call& call : calls) {
		if (call.name == "set_pop_account")
			sets.push_back(call.account);
	}
	// One set before the single check and one to restore the service afterwards. Both are indexed
	// below, so a wrong count must end the test.
	ASSERT_EQ(sets.size(), 2u);
	const char* handed = (const char*)&sets[0];
	// The record handed over is a mix: bytes 0 to 127, the login, come from the stored account,
	// and the other 272 of the 400 from the service's own.
	EXPECT_EQ(memcmp(handed, &stored, 128), 0);
	EXPECT_EQ(memcmp(handed + 128, (const char*)&fService + 128, 400 - 128),
		0);
	// The service gets its own account back at the end, and its SMTP host
	// was never touched.
	EXPECT_TRUE(IsService(sets[1]));
	EXPECT_TRUE(IsService(fake_mail::Account()));
	EXPECT_EQ(fake_mail::CountCalls("set_smtp_host"), 0);
	EXPECT_EQ(fake_mail::SmtpHost(), "smtp.service.example");
}


TEST_F(CheckCycleTest, NewMailAndAFailureSoundNewEMailThenOneBeep)
{
	StoreAccounts({
		{ "mail", fake_mail::MakeAccount("full", "p", "h1") },
		{ "broken", fake_mail::MakeAccount("gone", "p", "h2") },
		{ "broken too", fake_mail::MakeAccount("lost", "p", "h3") },
	});
	// One success with mail and two failures give one sound of each kind, with new mail first. The
	// failure lines follow the stored order.
	fake_mail::SetOutcome("full", "p", "h1", B_OK, 3);
	fake_mail::SetOutcome("gone", "p", "h2", B_MAIL_UNKNOWN_HOST, 0);
	fake_mail::SetOutcome("lost", "p", "h3", B_MAIL_UNKNOWN_USER, 5);

	RunningProperty property(fNotifier);
	property.Deliver(Command(MSG_CHECK_NOW));
	EXPECT_EQ(NewSounds(),
		(std::vector<std::string>{ "New E-mail", "Beep" }));
	std::vector<std::string> texts = NewLogTexts();
	std::vector<std::string> failures;
	for (const std::string& text : texts) {
		// Sounds are logged too, behind the seven characters "sound: ", so what remains are the
		// failures.
		if (text.compare(0, 7, "sound: ") != 0)
			failures.push_back(text);
	}
	EXPECT_EQ(failures, (std::vector<std::string>{
		"POP server\"h2\" can't be found.",
		"POP server\"h3\" doesn't recognize user name \"lost\"." }));
	// No line names a password.
	for (const std::string& text : texts)
		EXPECT_EQ(text.find("spass"), std::string::npos) << text;
}


TEST_F(CheckCycleTest, NewMailWithoutTheSoundSettingIsSilent)
{
	StoreAccounts({ { "mail", fake_mail::MakeAccount("full", "p", "h1") } });
	fake_mail::SetOutcome("full", "p", "h1", B_OK, 2);
	fake_mail::SetNotification(true, false);
	RunningProperty property(fNotifier);
	property.Deliver(Command(MSG_CHECK_NOW));
	EXPECT_EQ(fake_mail::CountCalls("check_for_mail"), 1);
	EXPECT_TRUE(NewSounds().empty());
}


TEST_F(CheckCycleTest, EveryAccountFailingBeepsOnce)
{
	const struct {
		status_t	status;
		const char*	line;
	} kFailures[] = {
		{ B_MAIL_NO_DAEMON, "mail_daemon isn't running." },
		{ B_MAIL_UNKNOWN_USER,
			"POP server\"h\" doesn't recognize user name \"u\"." },
		{ B_MAIL_WRONG_PASSWORD,
			"POP server\"h\" doesn't recognize the password." },
		{ B_MAIL_UNKNOWN_HOST, "POP server\"h\" can't be found." },
		{ B_MAIL_ACCESS_ERROR, "The connection to POP server\"h\" failed." },
	};
	// Reset() also drops the service's account and the recorded calls, so each round sets the
	// account again and counts its three checks from zero.
	for (const auto& failure : kFailures) {
		SCOPED_TRACE(failure.line);
		fake_mail::Reset();
		fake_mail::SetAccount(fService);
		ResetSettingsFolder();
		fSoundsBefore = SoundEvents().size();
		fLogBefore = SessionLogTexts().size();
		// Three accounts whose logins differ only in the password.
		StoreAccounts({
			{ "a", fake_mail::MakeAccount("u", "1", "h") },
			{ "b", fake_mail::MakeAccount("u", "2", "h") },
			{ "c", fake_mail::MakeAccount("u", "3", "h") },
		});
		// The 7 new messages go with a failing status and must not count: the round expects a lone
		// "Beep" and no "New E-mail".
		fake_mail::SetDefaultOutcome(failure.status, 7);
		{
			// The inner block ends this looper before the next round resets the settings folder.
			RunningProperty property(fNotifier);
			property.Deliver(Command(MSG_CHECK_NOW));
		}
		EXPECT_EQ(fake_mail::CountCalls("check_for_mail"), 3);
		EXPECT_EQ(NewSounds(), std::vector<std::string>{ "Beep" });
		std::vector<std::string> texts = NewLogTexts();
		EXPECT_EQ(std::count(texts.begin(), texts.end(),
			std::string(failure.line)), 3);
		EXPECT_TRUE(IsService(fake_mail::Account()));
	}
}


TEST_F(CheckCycleTest, AnyOtherStatusCountsAsSuccess)
{
	StoreAccounts({
		{ "odd", fake_mail::MakeAccount("odd", "p", "h") },
		{ "err", fake_mail::MakeAccount("err", "p", "h") },
	});
	// Neither status is among the five failures above. The first still announces its one new
	// message, and B_ERROR brings neither a beep nor, with 0 messages, a sound.
	fake_mail::SetOutcome("odd", "p", "h", B_MAIL_UNKNOWN_FIELD, 1);
	fake_mail::SetOutcome("err", "p", "h", B_ERROR, 0);
	RunningProperty property(fNotifier);
	property.Deliver(Command(MSG_CHECK_NOW));
	EXPECT_EQ(NewSounds(), std::vector<std::string>{ "New E-mail" });
}


TEST_F(CheckCycleTest, TheActiveAccountsChangesAreStoredBeforeTheCheck)
{
	mail_pop_account original = fake_mail::MakeAccount("me", "old", "pop.me",
		0, 'm');
	fake_mail::SetAccount(original);
	{
		// Making the account copies the service's settings into it and leaves it active in the
		// file, where the later loopers find it.
		RunningProperty property(fNotifier);
		property.Deliver(Command(MSG_NEW_ACCOUNT, "Mine"));
	}
	fake_mail::SetOutcome("me", "old", "pop.me", B_MAIL_WRONG_PASSWORD, 0);
	fake_mail::SetOutcome("me", "new", "pop.me", B_OK, 1);

	// Unchanged: the check does not write the file.
	std::string inode = PropertyStamp();
	{
		RunningProperty property(fNotifier);
		property.Deliver(Command(MSG_CHECK_NOW));
	}
	EXPECT_EQ(PropertyStamp(), inode);
	EXPECT_EQ(NewSounds(), std::vector<std::string>{ "Beep" });

	// The user changes the password in the E-mail preferences.
	mail_pop_account changed = original;
	strcpy(changed.pop_password, "new");
	fake_mail::SetAccount(changed);
	fake_mail::SetSmtpHost("smtp.changed.example");
	// Clears the first check's calls, so that CheckedPasswords() below holds the second check
	// alone. The account, notification and outcomes have to be set again after it.
	fake_mail::Reset();
	fake_mail::SetAccount(changed);
	fake_mail::SetSmtpHost("smtp.changed.example");
	fake_mail::SetNotification(false, true);
	fake_mail::SetOutcome("me", "old", "pop.me", B_MAIL_WRONG_PASSWORD, 0);
	fake_mail::SetOutcome("me", "new", "pop.me", B_OK, 1);
	fSoundsBefore = SoundEvents().size();

	RunningProperty property(fNotifier);
	property.Deliver(Command(MSG_CHECK_NOW));
	// The active account's record now differs from the service's, so the cycle stores it and
	// writes the file before checking. That is why the login checked is "new", which succeeds, and
	// not "old", which would beep.
	EXPECT_NE(PropertyStamp(), inode);
	BMessage stored;
	ASSERT_TRUE(ReadPropertyFile(&stored));
	const void* data;
	ssize_t size;
	ASSERT_EQ(stored.FindData("pop", B_RAW_TYPE, 0, &data, &size), B_OK);
	ASSERT_EQ(size, 400);
	EXPECT_EQ(memcmp(data, &changed, 400), 0);
	const char* host;
	ASSERT_EQ(stored.FindString("smtp", 0, &host), B_OK);
	EXPECT_STREQ(host, "smtp.changed.example");
	EXPECT_EQ(fake_mail::CheckedPasswords(), std::vector<std::string>{ "new" });
	EXPECT_EQ(NewSounds(), std::vector<std::string>{ "New E-mail" });
	// The active account stays as it was.
	char* active = property->ActiveAccount();
	ASSERT_NE(active, nullptr);
	EXPECT_STREQ(active, "Mine");
	// ActiveAccount() returns a string that the caller must free.
	free(active);
}


TEST_F(CheckCycleTest, AChangedSmtpHostAloneIsNotStored)
{
	{
		RunningProperty property(fNotifier);
		property.Deliver(Command(MSG_NEW_ACCOUNT, "Mine"));
	}
	std::string inode = PropertyStamp();
	// The cycle looks for changes in the POP record alone. A new SMTP host is stored along with a
	// changed record, as in the test above, but does not cause a write by itself.
	fake_mail::SetSmtpHost("smtp.other.example");
	RunningProperty property(fNotifier);
	property.Deliver(Command(MSG_CHECK_NOW));
	EXPECT_EQ(PropertyStamp(), inode);
}
