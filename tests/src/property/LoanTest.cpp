// A process killed in the middle of a check cycle or a switch: whatever
// moment it dies at, the looper that starts next gives the mail service the
// active account's settings back, and no account takes another's login. The
// stand-in mail service keeps the property file's bytes at every change of
// the service, so every moment a kill can fall on is tried: just before and
// just after each change, with the file as it was then.
#include "FakeMail.h"
#include "PropertyHarness.h"

#include <Roster.h>

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

struct Account {
	std::string			name;
	mail_pop_account	record;
	std::string			host;
};

// The mail service as a crash leaves it.
struct Service {
	mail_pop_account	record;
	std::string			host;
};


class LoanTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		fake_mail::Reset();
		ResetSettingsFolder();
		EnsureSessionFolder();
		fAccounts = {
			{ "A", fake_mail::MakeAccount("alice", "apw", "pop.a", 0, 'a'),
				"smtp.a" },
			{ "B", fake_mail::MakeAccount("bob", "bpw", "pop.b", 0, 'b'),
				"smtp.b" },
			{ "C", fake_mail::MakeAccount("carol", "cpw", "pop.c", 0, 'c'),
				"smtp.c" },
		};
	}

	void TearDown() override
	{
		fake_mail::WatchFile("");
	}

	// The three accounts as an earlier run stored them, active the one
	// named ("" for none), and the service holding that account's settings
	// (C's when none is active); loan, when given, is left in the file.
	void Store(const std::string& active, const BMessage* loan = NULL)
	{
		BMessage settings;
		for (const Account& account : fAccounts) {
			settings.AddString("account", account.name.c_str());
			settings.AddData("pop", B_RAW_TYPE, &account.record,
				sizeof(account.record), true);
			settings.AddString("smtp", account.host.c_str());
		}
		if (!active.empty())
			settings.AddString("active", active.c_str());
		if (loan != NULL)
			settings.AddMessage("loan", loan);
		WritePropertyFile(settings);
		const Account& held = Find(active.empty() ? "C" : active);
		fake_mail::SetAccount(held.record);
		fake_mail::SetSmtpHost(held.host.c_str());
	}

	const Account& Find(const std::string& name)
	{
		for (const Account& account : fAccounts) {
			if (account.name == name)
				return account;
		}
		ADD_FAILURE() << "no account " << name;
		return fAccounts[0];
	}

	// Runs the operation with the property file watched and returns every
	// moment a kill could fall on: the file and the service just before and
	// just after each change of the service.
	std::vector<std::pair<std::string, Service>> CrashPoints(
		const BMessage& command)
	{
		fake_mail::ClearCalls();
		fake_mail::WatchFile(PropertyPath());
		{
			RunningProperty property;
			property.Deliver(command);
		}
		fake_mail::WatchFile("");

		std::vector<std::pair<std::string, Service>> points;
		for (const fake_mail::Call& call : fake_mail::Calls()) {
			if (call.name == "set_pop_account") {
				points.push_back({ call.file, { call.before,
					call.beforeHost } });
				points.push_back({ call.file, { call.account,
					call.beforeHost } });
			} else if (call.name == "set_smtp_host") {
				points.push_back({ call.file, { call.before,
					call.beforeHost } });
				points.push_back({ call.file, { call.before, call.host } });
			}
		}
		return points;
	}

	// Puts the file and the service as the crash left them, starts a
	// looper, and checks what it leaves: every account's own record and
	// host, no loan, and the service holding the active account's record
	// and host. Returns the active account's name.
	std::string ExpectRecovered(const std::string& file,
		const Service& service)
	{
		WriteFileBytes(PropertyPath(), file);
		fake_mail::SetAccount(service.record);
		fake_mail::SetSmtpHost(service.host.c_str());
		{
			RunningProperty property;
			property.Sync();
		}

		BMessage settings;
		EXPECT_TRUE(ReadPropertyFile(&settings));
		for (size_t i = 0; i < fAccounts.size(); i++) {
			const void* data = NULL;
			ssize_t size = 0;
			EXPECT_EQ(settings.FindData("pop", B_RAW_TYPE, i, &data, &size),
				B_OK);
			EXPECT_TRUE(size == 400 && memcmp(data, &fAccounts[i].record,
				400) == 0) << fAccounts[i].name << " lost its record";
			const char* host = "";
			settings.FindString("smtp", i, &host);
			EXPECT_EQ(host, fAccounts[i].host) << fAccounts[i].name;
		}
		type_code type;
		EXPECT_NE(settings.GetInfo("loan", &type), B_OK) << "a loan is left";

		const char* active = "";
		settings.FindString("active", &active);
		const Account& own = Find(active[0] != '\0' ? active : "C");
		mail_pop_account held = fake_mail::Account();
		EXPECT_EQ(memcmp(&held, &own.record, 400), 0)
			<< "the service holds " << held.pop_name << ", not "
			<< own.name << "'s " << own.record.pop_name;
		EXPECT_EQ(fake_mail::SmtpHost(), own.host);
		return active;
	}

	std::vector<Account>	fAccounts;
};


// A loan as a cycle makes it: the back record, and the records lent.
BMessage
Loan(team_id team, const mail_pop_account& back,
	const std::vector<mail_pop_account>& lent)
{
	BMessage loan;
	loan.AddInt32("team", team);
	loan.AddData("pop", B_RAW_TYPE, &back, sizeof(back), true);
	for (const mail_pop_account& record : lent)
		loan.AddData("lent", B_RAW_TYPE, &record, sizeof(record), true);
	return loan;
}


// What a cycle hands the service for an account: that account's login and
// the rest of the service's record.
mail_pop_account
Lent(const mail_pop_account& login, const mail_pop_account& service)
{
	mail_pop_account record = service;
	memcpy(&record, &login, 128);
	return record;
}


// Whether the mail service holds exactly this record.
bool
ServiceHolds(const mail_pop_account& record)
{
	mail_pop_account held = fake_mail::Account();
	return memcmp(&held, &record, sizeof(held)) == 0;
}


// A team that no longer runs.
const team_id kGoneTeam = 0x7ffffff0;

}	// namespace


TEST_F(LoanTest, AKillAtAnyMomentOfACheckCycleLosesNoLogin)
{
	Store("C");
	std::vector<std::pair<std::string, Service>> points
		= CrashPoints(Command(MSG_CHECK_NOW));
	// A and B are lent, C is handed over with its own login, and the
	// service's record comes back at the end.
	ASSERT_EQ(points.size(), 8u);
	for (size_t i = 0; i < points.size(); i++) {
		SCOPED_TRACE("moment " + std::to_string(i));
		EXPECT_EQ(ExpectRecovered(points[i].first, points[i].second), "C");
	}
}


TEST_F(LoanTest, AKillAtAnyMomentOfASwitchLosesNoLogin)
{
	// From an active account, and from none (after a removal the service
	// keeps the last active account's settings).
	for (const char* from : { "C", "" }) {
		SCOPED_TRACE(std::string("from [") + from + "]");
		Store(from);
		std::vector<std::pair<std::string, Service>> points
			= CrashPoints(Command(MSG_SET_ACTIVE_ACCOUNT, "A"));
		ASSERT_EQ(points.size(), 4u);
		for (size_t i = 0; i < points.size(); i++) {
			SCOPED_TRACE("moment " + std::to_string(i));
			std::string active = ExpectRecovered(points[i].first,
				points[i].second);
			// Until the file names A active, the switch has not happened.
			EXPECT_TRUE(active == "A" || active == from) << active;
		}
	}
}


TEST_F(LoanTest, WhatTheUserEditedAfterTheCrashIsKept)
{
	const Account& a = Find("A");
	const Account& c = Find("C");
	BMessage loan = Loan(kGoneTeam, c.record, { Lent(a.record, c.record) });
	Store("C", &loan);

	// The user changed the service in the E-mail preferences before the
	// looper started again: a record Vrennel never wrote.
	mail_pop_account edited = fake_mail::MakeAccount("carol", "new", "pop.c",
		0, 'e');
	fake_mail::SetAccount(edited);
	fake_mail::SetSmtpHost("smtp.edited");
	RunningProperty property;
	property.Sync();
	EXPECT_TRUE(ServiceHolds(edited));
	EXPECT_EQ(fake_mail::SmtpHost(), "smtp.edited");
	BMessage settings = property->SettingsCopy();
	type_code type;
	EXPECT_NE(settings.GetInfo("loan", &type), B_OK);

	// It is the active account's, as any edit is: the next check stores it.
	property.Deliver(Command(MSG_CHECK_NOW));
	settings = property->SettingsCopy();
	const void* data;
	ssize_t size;
	ASSERT_EQ(settings.FindData("pop", B_RAW_TYPE, 2, &data, &size), B_OK);
	EXPECT_EQ(memcmp(data, &edited, 400), 0);
	ASSERT_EQ(settings.FindData("pop", B_RAW_TYPE, 0, &data, &size), B_OK);
	EXPECT_EQ(memcmp(data, &a.record, 400), 0);
	EXPECT_EQ(fake_mail::CheckedPasswords(),
		(std::vector<std::string>{ "apw", "bpw", "new" }));
}


TEST_F(LoanTest, ADamagedLoanIsDroppedAndTheServiceKeepsWhatItHas)
{
	const Account& b = Find("B");
	const Account& c = Find("C");
	mail_pop_account lentB = Lent(b.record, c.record);

	BMessage noBack;
	noBack.AddInt32("team", kGoneTeam);
	noBack.AddData("lent", B_RAW_TYPE, &lentB, sizeof(lentB), true);
	BMessage shortBack;
	shortBack.AddInt32("team", kGoneTeam);
	shortBack.AddData("pop", B_RAW_TYPE, &c.record, 399, true);
	shortBack.AddData("lent", B_RAW_TYPE, &lentB, sizeof(lentB), true);

	struct {
		const char*		what;
		const BMessage*	loan;
		bool			asText;
	} cases[] = {
		{ "no record to give back", &noBack, false },
		{ "a record of 399 bytes", &shortBack, false },
		{ "a text instead of a message", NULL, true },
	};
	for (const auto& damaged : cases) {
		SCOPED_TRACE(damaged.what);
		Store("C", damaged.loan);
		if (damaged.asText) {
			BMessage settings;
			ASSERT_TRUE(ReadPropertyFile(&settings));
			settings.AddString("loan", "borrowed");
			WritePropertyFile(settings);
		}
		fake_mail::SetAccount(lentB);
		fake_mail::ClearCalls();
		{
			RunningProperty property;
			property.Sync();
			type_code type;
			EXPECT_NE(property->SettingsCopy().GetInfo("loan", &type), B_OK);
		}
		EXPECT_EQ(fake_mail::CountCalls("set_pop_account"), 0);
		EXPECT_TRUE(ServiceHolds(lentB));
		BMessage settings;
		ASSERT_TRUE(ReadPropertyFile(&settings));
		type_code type;
		EXPECT_NE(settings.GetInfo("loan", &type), B_OK);
	}
}


TEST_F(LoanTest, ALoanOfATeamThatStillRunsWaitsForTheLoopersOwnCheck)
{
	// A team that runs: the stand-in E-mail preferences application.
	const char* data = getenv("XDG_DATA_HOME");
	ASSERT_NE(data, nullptr);
	WriteFileBytes(std::string(data)
		+ "/bekits/registry/apps/application+x-vnd.Be-mprf",
		"signature=application/x-vnd.Be-mprf\nexecutable="
		+ std::string(getenv("VRN_BUILD_DIR")) + "/tests/FakeEMailPrefs\n");
	team_id team = -1;
	ASSERT_EQ(be_roster->Launch(kEMailPrefsSignature, (BMessage*)NULL,
		&team), B_OK);
	ASSERT_GE(team, 0);
	app_info info;
	for (int i = 0; i < 250 && be_roster->GetRunningAppInfo(team, &info)
			!= B_OK; i++)
		snooze(20000);
	ASSERT_EQ(be_roster->GetRunningAppInfo(team, &info), B_OK);

	const Account& b = Find("B");
	const Account& c = Find("C");
	mail_pop_account lentB = Lent(b.record, c.record);
	BMessage loan = Loan(team, c.record, { lentB });
	Store("C", &loan);
	fake_mail::SetAccount(lentB);
	{
		// Another looper starting meanwhile (an installer's) leaves the
		// team's loan alone: that team is in the middle of its check.
		RunningProperty property;
		property.Sync();
		EXPECT_TRUE(ServiceHolds(lentB));
		type_code type;
		EXPECT_EQ(property->SettingsCopy().GetInfo("loan", &type), B_OK);

		// The looper's own check cycle, which no other team's runs beside,
		// gives the service back first.
		property.Deliver(Command(MSG_CHECK_NOW));
		EXPECT_TRUE(ServiceHolds(c.record));
		BMessage settings = property->SettingsCopy();
		EXPECT_NE(settings.GetInfo("loan", &type), B_OK);
		const void* stored;
		ssize_t size;
		ASSERT_EQ(settings.FindData("pop", B_RAW_TYPE, 2, &stored, &size),
			B_OK);
		EXPECT_EQ(memcmp(stored, &c.record, 400), 0);
	}

	BMessenger prefs(kEMailPrefsSignature);
	prefs.SendMessage(B_QUIT_REQUESTED);
	for (int i = 0; i < 200 && be_roster->IsRunning(kEMailPrefsSignature); i++)
		snooze(20000);
}
