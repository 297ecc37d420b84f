// One check as mail_daemon runs it: new mail counted by UIDL across checks
// of a real Dovecot account, the seen lists, each failure's status and the
// log line; and the rule of the service's own automatic check.

#include <MailCheck.h>
#include <MailSchedule.h>
#include <SeenList.h>

#include <MailFiles.h>

#include <Pop3Server.h>

#include "MailTestSupport.h"
#include "StandInServer.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

using namespace BPrivate;

namespace {

// GoogleTest builds a new fixture for each test, so each has its own server and may change its
// settings freely. When SetUp fails at an ASSERT, the test body is not run.
class MailCheckTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fServer.Start("u1:pw1 u2:pw2", true)) << fServer.Error();
		fSettings.caFile = fServer.CAFile();
		// The port is known only once the server has started, so this has to come after Start.
		fHost = "localhost:" + std::to_string(fServer.Port());
	}

	Pop3Server			fServer;
	MailDaemonSettings	fSettings;
	std::string			fHost;
};

}	// namespace


TEST_F(MailCheckTest, NewMailIsCountedAcrossChecks)
{
	// One account is kept through the first four checks, since each count depends on the ids the
	// check before it saved.
	mail_pop_account account = TestAccount("u1", "pw1", fHost);

	// An empty mailbox is no failure: nothing new.
	MailCheckResult empty = CheckMailAccount(account, fSettings);
	ASSERT_EQ(B_OK, empty.status) << empty.detail;
	EXPECT_EQ(0, empty.count);

	ASSERT_TRUE(fServer.Deliver("u1", 3));

	MailCheckResult first = CheckMailAccount(account, fSettings);
	ASSERT_EQ(B_OK, first.status) << first.detail;
	EXPECT_EQ(3, first.count);

	MailCheckResult second = CheckMailAccount(account, fSettings);
	ASSERT_EQ(B_OK, second.status) << second.detail;
	EXPECT_EQ(0, second.count);

	ASSERT_TRUE(fServer.Deliver("u1", 2));
	// The mailbox now holds five messages, of which three are in the seen list, so two are new.
	MailCheckResult third = CheckMailAccount(account, fSettings);
	ASSERT_EQ(B_OK, third.status) << third.detail;
	EXPECT_EQ(2, third.count);

	// The same mailbox over implicit TLS is another login (another port),
	// with a seen list of its own.
	mail_pop_account implicit = TestAccount("u1", "pw1", "pop3s://localhost:"
		+ std::to_string(fServer.TlsPort()));
	// All 3 + 2 messages count again, because the port is part of the login that picks the seen
	// list.
	MailCheckResult other = CheckMailAccount(implicit, fSettings);
	ASSERT_EQ(B_OK, other.status) << other.detail;
	EXPECT_EQ(5, other.count);

	// Another user of the same server starts from nothing.
	ASSERT_TRUE(fServer.Deliver("u2", 1));
	MailCheckResult u2 = CheckMailAccount(TestAccount("u2", "pw2", fHost), fSettings);
	ASSERT_EQ(B_OK, u2.status) << u2.detail;
	EXPECT_EQ(1, u2.count);
}


TEST_F(MailCheckTest, DamagedSeenListCountsEverythingOnce)
{
	ASSERT_TRUE(fServer.Deliver("u1", 2));
	mail_pop_account account = TestAccount("u1", "pw1", fHost);
	ASSERT_EQ(2, CheckMailAccount(account, fSettings).count);

	// The path is built from user, host and port and not from the account's host text, so it must
	// name the same login that the check derives from "localhost:" and the port.
	std::string path = SeenListPath(SeenListLogin("u1", "localhost",
		(uint16)fServer.Port()));
	struct stat st;
	ASSERT_EQ(0, stat(path.c_str(), &st));
	// The list names a person's mail, so only its owner may read or write it.
	EXPECT_EQ(0600u, st.st_mode & 0777);
	{
		// The inner block closes the file, and so flushes it, before the check reads it. The first
		// line is a valid header; the login and the id after it are not.
		std::ofstream file(path, std::ios::trunc);
		file << "VRNSEEN 1\nlogin 00\n\x01\x02\n";
	}
	// A list that cannot be read is no failure of the check: the status stays B_OK and both
	// messages count as new. The same check writes a good list, so the next one finds nothing.
	MailCheckResult result = CheckMailAccount(account, fSettings);
	ASSERT_EQ(B_OK, result.status);
	EXPECT_EQ(2, result.count);
	EXPECT_EQ(0, CheckMailAccount(account, fSettings).count);
}


TEST_F(MailCheckTest, FailuresHaveTheirOwnStatus)
{
	StandInServer userRefused;
	ASSERT_TRUE(userRefused.Start("user-err"));
	MailDaemonSettings quick = fSettings;
	quick.checkTimeout = 10;
	const struct {
		const char*		name;
		mail_pop_account account;
		status_t		status;
	} kCases[] = {
		{ "wrong password", TestAccount("u1", "not-pw1", fHost),
			B_MAIL_WRONG_PASSWORD },
		{ "user refused by name", TestAccount("who", "secret-x", "127.0.0.1:"
			+ std::to_string(userRefused.Port())), B_MAIL_UNKNOWN_USER },
		{ "no user name", TestAccount("", "pw1", fHost), B_MAIL_UNKNOWN_USER },
		{ "unknown host", TestAccount("u1", "pw1", "pop.vrennel-test.invalid"),
			B_MAIL_UNKNOWN_HOST },
		{ "no host", TestAccount("u1", "pw1", ""), B_MAIL_UNKNOWN_HOST },
		{ "not a host", TestAccount("u1", "pw1", "smtp://x"), B_MAIL_UNKNOWN_HOST },
		{ "refused port", TestAccount("u1", "pw1", "127.0.0.1:1"),
			B_MAIL_ACCESS_ERROR },
	};
	for (const auto& item : kCases) {
		MailCheckResult result = CheckMailAccount(item.account, quick);
		EXPECT_EQ(item.status, result.status) << item.name << ": " << result.detail;
		EXPECT_EQ(0, result.count) << item.name;
		std::string line = DescribeMailCheck(result);
		// The log line has to carry the name of the status, not just the server's words.
		EXPECT_NE(std::string::npos, line.find(MailStatusName(item.status)))
			<< line;
		// Each case needs a password that is not empty, even where none is ever sent: find() meets
		// an empty string at position 0, and this would fail.
		EXPECT_EQ(std::string::npos, line.find(item.account.pop_password))
			<< line;
	}
}


TEST_F(MailCheckTest, SilentServerEndsAtTheCheckBound)
{
	StandInServer silent;
	ASSERT_TRUE(silent.Start("silent"));
	MailDaemonSettings settings = fSettings;
	// In seconds, whereas the times measured below are in microseconds.
	settings.checkTimeout = 2;
	bigtime_t start = MonotonicMicroseconds();
	MailCheckResult result = CheckMailAccount(TestAccount("u1", "pw1", "127.0.0.1:"
		+ std::to_string(silent.Port())), settings);
	bigtime_t spent = MonotonicMicroseconds() - start;
	EXPECT_EQ(B_MAIL_ACCESS_ERROR, result.status);
	// A refused connection has the same status, so the lower bound is what shows that the check
	// really waited. With a timeout of 2 seconds it must take at least 1.5, and less than 5 to
	// allow for a slow machine.
	EXPECT_GE(spent, 1500000);
	EXPECT_LT(spent, 5000000);
}


TEST_F(MailCheckTest, LogLineNamesTheLogin)
{
	ASSERT_TRUE(fServer.Deliver("u1", 1));
	MailCheckResult result = CheckMailAccount(TestAccount("u1", "pw1", fHost),
		fSettings);
	// The whole line is compared, so any change to the wording of the log shows up here.
	EXPECT_EQ("mail check: u1@localhost:" + std::to_string(fServer.Port())
		+ ": B_OK, 1 new", DescribeMailCheck(result));
}


namespace {

std::vector<std::string>
Ids(const SeenList& list)
{
	// The ids are copied in the order of the list, so a comparison with the result tests the
	// sorting as well as the contents.
	std::vector<std::string> ids;
	for (int32 i = 0; i < list.CountIds(); i++)
		ids.push_back(std::string(list.IdAt(i)));
	return ids;
}


// The seen file's inode and change time: the file is replaced by a rename
// whenever it is written, so both stay only when nothing was written.
std::pair<ino_t, struct timespec>
FileIdentity(const std::string& path)
{
	struct stat st;
	// A missing file gives inode 0. Two missing files would compare as the same, so a caller must
	// first rule out 0.
	if (stat(path.c_str(), &st) != 0)
		return std::make_pair((ino_t)0, timespec{});
	return std::make_pair(st.st_ino, st.st_ctim);
}


bool
SameIdentity(const std::pair<ino_t, struct timespec>& a,
	const std::pair<ino_t, struct timespec>& b)
{
	// The inode alone is not enough, as a file system may give a freed number to a later file. The
	// times are compared by field because timespec has no equality operator.
	return a.first == b.first && a.second.tv_sec == b.second.tv_sec
		&& a.second.tv_nsec == b.second.tv_nsec;
}

}	// namespace


TEST(SeenListTest, ForgetsIdsThatLeftTheServer)
{
	// The host is compared without regard to case, while another port or another user makes
	// another login.
	std::string login = SeenListLogin("u", "Pop.Example.COM", 995);
	EXPECT_EQ(login, SeenListLogin("u", "pop.example.com", 995));
	EXPECT_NE(login, SeenListLogin("u", "pop.example.com", 110));
	EXPECT_NE(SeenListPath(login), SeenListPath(SeenListLogin("v",
		"pop.example.com", 995)));

	// Saved out of order and with a repeat, the list comes back sorted and with one "a".
	ASSERT_EQ(B_OK, SaveSeenList(login, { "c", "a", "b", "a" }));
	SeenList seen;
	ASSERT_EQ(B_OK, LoadSeenList(login, &seen));
	EXPECT_EQ(std::vector<std::string>({ "a", "b", "c" }), Ids(seen));
	// "b" was deleted on the server, "d" is new.
	EXPECT_EQ(1, CompareWithSeen(seen, { "a", "c", "d" }).unseen);
	// Saving replaces the list instead of adding to it, and this is how "b" is forgotten. Loading
	// likewise replaces what seen held before.
	ASSERT_EQ(B_OK, SaveSeenList(login, { "a", "c", "d" }));
	ASSERT_EQ(B_OK, LoadSeenList(login, &seen));
	EXPECT_EQ(std::vector<std::string>({ "a", "c", "d" }), Ids(seen));
	// A message that comes back under an id forgotten meanwhile is new.
	EXPECT_EQ(1, CompareWithSeen(seen, { "a", "b", "c", "d" }).unseen);
}


TEST(SeenListTest, ListingAgainstTheList)
{
	SeenList seen;
	ASSERT_EQ(B_OK, seen.SetFromLines("a\nb\nc\n", 0));
	// unseen counts the different ids that the list lacks, so "x" listed twice is one. changed
	// tells whether the two sets differ at all: with "c" gone nothing is unseen, but the list must
	// still be written again to forget it.
	const struct {
		std::vector<std::string_view> listing;
		int32		unseen;
		bool		changed;
	} kCases[] = {
		{ { "a", "b", "c" }, 0, false },
		{ { "c", "a", "b" }, 0, false },		// order is the server's own
		{ { "a", "a", "b", "c", "c" }, 0, false },	// repeated ids count once
		{ { "a", "b" }, 0, true },			// "c" left the server
		{ {}, 0, true },
		{ { "a", "b", "c", "d" }, 1, true },
		{ { "x", "x" }, 1, true },
		{ { "a", "b", "c", "aa", "0" }, 2, true },
	};
	for (const auto& test : kCases) {
		SeenComparison comparison = CompareWithSeen(seen, test.listing);
		EXPECT_EQ(test.unseen, comparison.unseen) << test.listing.size();
		EXPECT_EQ(test.changed, comparison.changed) << test.listing.size();
	}
	SeenList empty;
	// Nothing listed against nothing seen is no change, so an empty mailbox gives no reason to
	// write a file.
	EXPECT_FALSE(CompareWithSeen(empty, {}).changed);
	EXPECT_EQ(2, CompareWithSeen(empty, { "b", "a" }).unseen);
	for (const char* id : { "a", "b", "c" })
		EXPECT_TRUE(seen.Contains(id)) << id;
	// These fall before the first id ("" and "0"), between two ids ("aa" and "bb") and after the
	// last ("d"), the places where a search of a sorted list goes wrong most easily.
	for (const char* id : { "", "0", "aa", "bb", "d" })
		EXPECT_FALSE(seen.Contains(id)) << id;
}


TEST(SeenListTest, FilesAreWrittenInOrderAndReadInAnyOrder)
{
	std::string login = SeenListLogin("u", "h", 110);
	std::string encoded = EncodeSeenList(login, { "b2", "a1", "b2", "C3" });
	// Encoding no ids gives the header alone, which spares the test from spelling it out. The
	// order is by byte value, so the capital in "C3" comes before "a1".
	EXPECT_EQ(EncodeSeenList(login, {}) + "C3\na1\nb2\n", encoded);

	// A list an older daemon wrote in listing order, with a repeat.
	SeenList seen;
	// The decoder must sort and drop repeats itself: a lookup that relied on the order of the file
	// would miss ids in such a list.
	ASSERT_EQ(B_OK, DecodeSeenList(EncodeSeenList(login, {}) + "b2\nC3\nb2\n"
		"a1\n", login, &seen));
	EXPECT_EQ(std::vector<std::string>({ "C3", "a1", "b2" }), Ids(seen));
	EXPECT_FALSE(CompareWithSeen(seen, { "a1", "b2", "C3" }).changed);

	// Copies share nothing.
	SeenList copy = seen;
	// Emptying the original shows that the copy has text of its own; if its ids pointed into the
	// original's, they would be lost here.
	seen.MakeEmpty();
	EXPECT_EQ(3, copy.CountIds());
	EXPECT_TRUE(copy.Contains("b2"));
}


TEST(SeenListTest, DamagedOrForeignFilesReadAsEmpty)
{
	std::string login = SeenListLogin("u", "h", 110);
	std::string good = EncodeSeenList(login, { "a1", "b2" });
	SeenList seen;
	ASSERT_EQ(B_OK, DecodeSeenList(good, login, &seen));
	EXPECT_EQ(2, seen.CountIds());

	// In order: no data, the last line end cut off, another format number, an id with a space, an
	// id that is too long, and an empty id. "VRNSEEN 1" takes 9 bytes, hence substr(9). POP3
	// allows a unique id 70 characters, so 71 is the first length refused.
	const std::string kDamaged[] = {
		"",
		good.substr(0, good.size() - 1),
		"VRNSEEN 2" + good.substr(9),
		good + "with space\n",
		good + std::string(71, 'x') + "\n",
		good + "\n",
	};
	for (const std::string& data : kDamaged) {
		// The list is filled again before each damaged text, so that the checks below prove the
		// refusal emptied it and not that it was empty already.
		ASSERT_EQ(B_OK, DecodeSeenList(good, login, &seen));
		EXPECT_EQ(B_BAD_DATA, DecodeSeenList(data, login, &seen)) << data;
		EXPECT_EQ(0, seen.CountIds());
		EXPECT_FALSE(seen.Contains("a1"));
	}
	// Another login's list, should two logins share a file name.
	EXPECT_EQ(B_BAD_DATA, DecodeSeenList(good, SeenListLogin("u", "h", 111),
		&seen));
}


TEST_F(MailCheckTest, ACheckWithNothingNewWritesNothing)
{
	ASSERT_TRUE(fServer.Deliver("u1", 3));
	mail_pop_account account = TestAccount("u1", "pw1", fHost);
	ASSERT_EQ(3, CheckMailAccount(account, fSettings).count);
	std::string path = SeenListPath(SeenListLogin("u1", "localhost",
		(uint16)fServer.Port()));
	auto written = FileIdentity(path);
	// Without this, a check that never wrote a file would pass the loop below, since a missing
	// file always has the same identity.
	ASSERT_NE((ino_t)0, written.first);

	for (int i = 0; i < 2; i++) {
		MailCheckResult again = CheckMailAccount(account, fSettings);
		ASSERT_EQ(B_OK, again.status) << again.detail;
		EXPECT_EQ(0, again.count);
		// The identity is compared and not the contents, so rewriting the same ids would fail too.
		EXPECT_TRUE(SameIdentity(written, FileIdentity(path)))
			<< "check " << i << " rewrote the seen list";
	}

	// New mail changes the list, and so the file.
	ASSERT_TRUE(fServer.Deliver("u1", 1));
	ASSERT_EQ(1, CheckMailAccount(account, fSettings).count);
	auto rewritten = FileIdentity(path);
	EXPECT_FALSE(SameIdentity(written, rewritten));
	SeenList seen;
	ASSERT_EQ(B_OK, LoadSeenList(SeenListLogin("u1", "localhost",
		(uint16)fServer.Port()), &seen));
	// The three old ids and the new one: the rewritten list holds all that the server lists, not
	// just what was new.
	EXPECT_EQ(4, seen.CountIds());
}


namespace {

// An account checking by itself every minute on the days and in the window
// given.
mail_pop_account
account(int32 days, int32 begin, int32 end)
{
	mail_pop_account a;
	// Clears the text fields and whatever else the schedule does not set, so that no case depends
	// on stray memory.
	memset(&a, 0, sizeof(a));
	a.days = days;
	a.interval = 60;
	a.begin_time = begin;
	a.end_time = end;
	return a;
}

// Window times are seconds since midnight: 8 * 3600 = 28800 is 08:00.
const int32 k6 = 6 * 3600;
const int32 k8 = 8 * 3600;
const int32 k18 = 18 * 3600;
const int32 k22 = 22 * 3600;

}	// namespace


TEST(MailScheduleTest, Windows)
{
	// tm_wday: 0 Sunday .. 6 Saturday.
	auto at = [](int wday, int hour, int minute) {
		// Only the weekday, hour and minute are set, so this is no real date. It serves for the
		// window test, which needs just these, but not for finding the next opening.
		struct tm time = {};
		time.tm_wday = wday;
		time.tm_hour = hour;
		time.tm_min = minute;
		return time;
	};
	// The begin belongs to the window and the end does not: 08:00 is inside, 18:00 is outside. A
	// begin later than the end runs over midnight, so 22:00 to 06:00 holds 23:00 and 05:59. Equal
	// times mean the whole day, and checking continuously ignores both the window and the weekday.
	const struct {
		const char*			name;
		mail_pop_account	account;
		struct tm			time;
		bool				inWindow;
	} kCases[] = {
		{ "never", account(B_CHECK_NEVER, 0, 0), at(1, 12, 0), false },
		{ "weekday inside", account(B_CHECK_WEEKDAYS, k8, k18), at(1, 12, 0), true },
		{ "weekday at begin", account(B_CHECK_WEEKDAYS, k8, k18), at(5, 8, 0), true },
		{ "weekday at end", account(B_CHECK_WEEKDAYS, k8, k18), at(5, 18, 0), false },
		{ "weekday before", account(B_CHECK_WEEKDAYS, k8, k18), at(2, 7, 59), false },
		{ "saturday", account(B_CHECK_WEEKDAYS, k8, k18), at(6, 12, 0), false },
		{ "sunday", account(B_CHECK_WEEKDAYS, k8, k18), at(0, 12, 0), false },
		{ "daily saturday", account(B_CHECK_DAILY, k8, k18), at(6, 12, 0), true },
		{ "daily outside", account(B_CHECK_DAILY, k8, k18), at(6, 19, 0), false },
		{ "over midnight late", account(B_CHECK_DAILY, k22, k6), at(3, 23, 0), true },
		{ "over midnight early", account(B_CHECK_DAILY, k22, k6), at(3, 5, 59), true },
		{ "over midnight day", account(B_CHECK_DAILY, k22, k6), at(3, 12, 0), false },
		{ "whole day", account(B_CHECK_DAILY, k8, k8), at(3, 3, 0), true },
		{ "continuously", account(B_CHECK_CONTINUOUSLY, k8, k18), at(0, 3, 0), true },
	};
	for (const auto& item : kCases) {
		EXPECT_EQ(item.inWindow, IsInMailCheckWindow(item.account, item.time))
			<< item.name;
	}
}


TEST(MailScheduleTest, NextWindowOpening)
{
	// In UTC, so that the days have no daylight saving time to cross.
	std::string zone = getenv("TZ") != NULL ? getenv("TZ") : "";
	// Kept apart from the text, because a TZ that is set but empty is not the same as one that is
	// not set. The value was copied since setenv may invalidate what getenv returned.
	bool hadZone = getenv("TZ") != NULL;
	setenv("TZ", "UTC", 1);
	tzset();
	// 2026-12-24 was a Thursday.
	auto at = [](int mday, int hour, int minute) {
		// timegm reads these fields as UTC and works out the weekday from the date, so tm_wday
		// need not be set.
		struct tm time = {};
		time.tm_year = 2026 - 1900;
		time.tm_mon = 11;
		time.tm_mday = mday;
		time.tm_hour = hour;
		time.tm_min = minute;
		return timegm(&time);
	};
	// A time inside the window is its own opening. At 18:00 on Thursday the window has just
	// closed, so the next is Friday at 08:00. The weekday rule applies to the moment itself: for a
	// window from 22:00 to 06:00 asked about on Saturday, the next opening is Monday at 00:00, not
	// at 22:00. A begin of 90000 lies past the 86400 seconds of a day and never comes.
	const struct {
		const char*			name;
		mail_pop_account	account;
		time_t				now;
		time_t				opening;	// 0: never
	} kCases[] = {
		{ "open now", account(B_CHECK_WEEKDAYS, k8, k18), at(24, 12, 0),
			at(24, 12, 0) },
		{ "later today", account(B_CHECK_WEEKDAYS, k8, k18), at(24, 7, 0),
			at(24, 8, 0) },
		{ "tomorrow", account(B_CHECK_WEEKDAYS, k8, k18), at(24, 18, 0),
			at(25, 8, 0) },
		{ "after the weekend", account(B_CHECK_WEEKDAYS, k8, k18),
			at(26, 12, 0), at(28, 8, 0) },
		{ "daily on saturday", account(B_CHECK_DAILY, k8, k18), at(25, 20, 0),
			at(26, 8, 0) },
		{ "over midnight tonight", account(B_CHECK_DAILY, k22, k6),
			at(24, 12, 0), at(24, 22, 0) },
		{ "over midnight, monday's early hours",
			account(B_CHECK_WEEKDAYS, k22, k6), at(26, 12, 0), at(28, 0, 0) },
		{ "never", account(B_CHECK_NEVER, k8, k18), at(24, 12, 0), 0 },
		{ "a window outside the day", account(B_CHECK_DAILY, 90000, 95000),
			at(24, 12, 0), 0 },
	};
	for (const auto& item : kCases) {
		time_t opening = 0;
		// Whether there is an opening at all is told by the result; the time is compared only when
		// one was found.
		bool found = NextMailCheckWindowOpening(item.account, item.now,
			&opening);
		EXPECT_EQ(item.opening != 0, found) << item.name;
		if (found) {
			EXPECT_EQ(item.opening, opening) << item.name;
		}
	}
	// The time zone belongs to the whole process, so later tests would otherwise run in UTC. The
	// loop above uses EXPECT and not ASSERT, so that a failed case still gets here.
	if (hadZone)
		setenv("TZ", zone.c_str(), 1);
	else
		unsetenv("TZ");
	tzset();
}


TEST(MailScheduleTest, Interval)
{
	mail_pop_account account;
	memset(&account, 0, sizeof(account));
	account.days = B_CHECK_CONTINUOUSLY;
	account.interval = 60;
	struct tm time = {};
	// The interval is in seconds and the clock in microseconds: 59999999 is one microsecond short
	// of 60 seconds, and 60000000 is exactly due.
	EXPECT_FALSE(IsAutoCheckDue(account, time, 59999999, 0));
	EXPECT_TRUE(IsAutoCheckDue(account, time, 60000000, 0));
	// An interval of 0 means no automatic check, not one that is always due, even after ten
	// minutes.
	account.interval = 0;
	EXPECT_FALSE(IsAutoCheckDue(account, time, 600000000, 0));
	account.interval = 60;
	// With a valid interval again, the days alone must be enough to hold the check back.
	account.days = B_CHECK_NEVER;
	EXPECT_FALSE(IsAutoCheckDue(account, time, 600000000, 0));
}
