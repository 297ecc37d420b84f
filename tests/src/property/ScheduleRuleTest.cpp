// The rule of automatic checks over days, hours and windows, and the ticks
// of the check timer.
#include "FakeMail.h"
#include "PropertyHarness.h"

#include <gtest/gtest.h>

#include <string.h>
#include <time.h>

namespace {

// 2026-12-21 is a Monday; the day of the week is all the rule reads of it.
struct tm
At(int weekday, int hour, int minute = 0, int second = 0)
{
	struct tm time;
	memset(&time, 0, sizeof(time));
	time.tm_year = 126;
	time.tm_mon = 11;
	time.tm_mday = 20 + weekday;
	time.tm_wday = weekday;
	time.tm_hour = hour;
	time.tm_min = minute;
	time.tm_sec = second;
	return time;
}

enum { kSunday = 0, kMonday, kTuesday, kWednesday, kThursday, kFriday,
	kSaturday };

const int32 kNine = 9 * 3600;
const int32 kFive = 17 * 3600;

struct RuleCase {
	const char*	what;
	int32		days;
	int32		begin;
	int32		end;
	struct tm	now;
	bool		checks;
};

}	// namespace


TEST(ScheduleRuleTest, TheRuleOverDaysHoursAndWindows)
{
	const RuleCase kCases[] = {
		// Weekdays: never on Saturday or Sunday, whatever the hour.
		{ "weekdays, Saturday noon", CHECK_WEEKDAYS, kNine, kFive,
			At(kSaturday, 12), false },
		{ "weekdays, Sunday noon", CHECK_WEEKDAYS, kNine, kFive,
			At(kSunday, 12), false },
		{ "weekdays, Sunday, all-day window", CHECK_WEEKDAYS, 0, 0,
			At(kSunday, 3), false },
		{ "weekdays, Monday noon", CHECK_WEEKDAYS, kNine, kFive,
			At(kMonday, 12), true },
		{ "weekdays, Friday 17:00", CHECK_WEEKDAYS, kNine, kFive,
			At(kFriday, 17), true },
		{ "weekdays, Wednesday 8:00", CHECK_WEEKDAYS, kNine, kFive,
			At(kWednesday, 8), false },
		// Both ends of the window belong to it.
		{ "everyday, 9:00:00", CHECK_EVERYDAY, kNine, kFive,
			At(kSunday, 9, 0, 0), true },
		{ "everyday, 17:00:00", CHECK_EVERYDAY, kNine, kFive,
			At(kSaturday, 17, 0, 0), true },
		{ "everyday, 8:59:59", CHECK_EVERYDAY, kNine, kFive,
			At(kTuesday, 8, 59, 59), false },
		{ "everyday, 17:00:01", CHECK_EVERYDAY, kNine, kFive,
			At(kThursday, 17, 0, 1), false },
		// A window over midnight, 22:00 to 6:00.
		{ "night, 22:00:00", CHECK_EVERYDAY, 22 * 3600, 6 * 3600,
			At(kMonday, 22), true },
		{ "night, 23:30", CHECK_EVERYDAY, 22 * 3600, 6 * 3600,
			At(kMonday, 23, 30), true },
		{ "night, 0:00", CHECK_EVERYDAY, 22 * 3600, 6 * 3600,
			At(kTuesday, 0), true },
		{ "night, 6:00:00", CHECK_EVERYDAY, 22 * 3600, 6 * 3600,
			At(kTuesday, 6), true },
		{ "night, 6:00:01", CHECK_EVERYDAY, 22 * 3600, 6 * 3600,
			At(kTuesday, 6, 0, 1), false },
		{ "night, 12:00", CHECK_EVERYDAY, 22 * 3600, 6 * 3600,
			At(kTuesday, 12), false },
		{ "night, 21:59:59", CHECK_EVERYDAY, 22 * 3600, 6 * 3600,
			At(kTuesday, 21, 59, 59), false },
		{ "weekdays night, Saturday 23:00", CHECK_WEEKDAYS, 22 * 3600,
			6 * 3600, At(kSaturday, 23), false },
		// Begin equal to end: all day on allowed days.
		{ "both 0, 13:45", CHECK_EVERYDAY, 0, 0, At(kMonday, 13, 45), true },
		{ "both 0, 23:59:59", CHECK_EVERYDAY, 0, 0,
			At(kMonday, 23, 59, 59), true },
		{ "both noon, 3:00", CHECK_EVERYDAY, 43200, 43200, At(kFriday, 3),
			true },
		// Continuously ignores the window, and so does every value outside
		// the four.
		{ "continuously, outside window", CHECK_CONTINUOUSLY, kNine, kFive,
			At(kSunday, 3), true },
		{ "continuously, empty window", CHECK_CONTINUOUSLY, 100, 50,
			At(kSaturday, 0, 1), true },
		{ "days 7", 7, kNine, kFive, At(kSaturday, 2), true },
		{ "days -1", -1, kNine, kFive, At(kSunday, 23), true },
		{ "days 2147483647", 2147483647, kNine, kFive, At(kMonday, 1), true },
		// Never, whatever the window and the hour.
		{ "never, inside window", CHECK_NEVER, kNine, kFive,
			At(kMonday, 12), false },
		{ "never, all day", CHECK_NEVER, 0, 0, At(kMonday, 12), false },
		// Values outside a day simply take part in the comparisons.
		{ "begin negative", CHECK_EVERYDAY, -100, 3600, At(kMonday, 0, 30),
			true },
		{ "end past midnight", CHECK_EVERYDAY, kNine, 100000,
			At(kMonday, 23, 59, 59), true },
		{ "begin past midnight", CHECK_EVERYDAY, 90000, 90000 + 1,
			At(kMonday, 12), false },
	};
	for (const RuleCase& c : kCases) {
		EXPECT_EQ(VRNProperty::ShouldCheck(c.days, c.begin, c.end, c.now),
			c.checks) << c.what;
	}
}


namespace {

class ScheduleTickTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		fake_mail::Reset();
		ResetSettingsFolder();
	}
};

}	// namespace


TEST_F(ScheduleTickTest, TicksWithNeverDoNothingAndContinuouslyCheck)
{
	RecordingLooper* notifier = new RecordingLooper;
	notifier->Run();
	{
		RunningProperty property(notifier);
		property.Deliver(Command(MSG_SET_CHECK_DAYS, CHECK_NEVER));
		property.Deliver(Command(MSG_AUTO_CHECK));
		property.Deliver(Command(MSG_AUTO_CHECK));
		EXPECT_EQ(fake_mail::Calls().size(), 0u);
		EXPECT_TRUE(notifier->Received().empty());

		// The real timer, one tick a second: with Never nothing happens.
		property.Deliver(Command(MSG_SET_CHECK_INTERVAL, 1));
		snooze(2500000);
		property.Sync();
		EXPECT_EQ(fake_mail::Calls().size(), 0u);
		EXPECT_TRUE(notifier->Received().empty());

		// The rule is read afresh at every tick: the next ticks check.
		property.Deliver(Command(MSG_SET_CHECK_DAYS, CHECK_CONTINUOUSLY));
		EXPECT_TRUE(notifier->WaitFor(MSG_CHECK_ENDED, 2, 10000000LL));
		EXPECT_GE(fake_mail::CountCalls("get_pop_account"), 4);
	}
	notifier->Lock();
	notifier->Quit();
}
