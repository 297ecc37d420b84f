// MailSchedule.cpp: the rule of the service's own automatic check
// (MailSchedule.h).

#include "MailSchedule.h"

namespace BPrivate {

// Decides from an account's days, interval and daily window whether a check may run now, and finds
// when the window next opens. The window test is the one rule the other two functions build on, so
// they cannot disagree about it. The interval is measured on the caller's microsecond clock, the
// window in local wall-clock time.
bool
IsInMailCheckWindow(const mail_pop_account& account, const struct tm& localTime)
{
	switch (account.days) {
		case B_CHECK_CONTINUOUSLY:
			return true;
		case B_CHECK_WEEKDAYS:
			if (localTime.tm_wday == 0 || localTime.tm_wday == 6)
				return false;
			break;
		case B_CHECK_DAILY:
			break;
		default:
			return false;
	}
	int32 now = localTime.tm_hour * 3600 + localTime.tm_min * 60
		+ localTime.tm_sec;
	int32 begin = account.begin_time;
	int32 end = account.end_time;
	if (begin == end)
		return true;
	if (begin < end)
		return now >= begin && now < end;
	// The window spans midnight: with 22:00 to 06:00 (79200 to 21600), 23:00 passes the first
	// test, 05:00 the second, and noon neither.
	return now >= begin || now < end;
}


bool
IsAutoCheckDue(const mail_pop_account& account, const struct tm& localTime,
	bigtime_t now, bigtime_t lastCheck)
{
	if (account.days == B_CHECK_NEVER || account.interval <= 0)
		return false;
	// Widened before multiplying: an hour is already 3600000000 microseconds, too many for an
	// int32.
	if (now - lastCheck < (bigtime_t)account.interval * 1000000)
		return false;
	return IsInMailCheckWindow(account, localTime);
}


bool
NextMailCheckWindowOpening(const mail_pop_account& account, time_t now,
	time_t* opening)
{
	if (account.days == B_CHECK_NEVER)
		return false;
	struct tm today;
	localtime_r(&now, &today);
	if (IsInMailCheckWindow(account, today)) {
		*opening = now;
		return true;
	}
	// The window can only open at a midnight or at a begin time; the
	// earliest of those after now that lies in the window is the one.
	bool found = false;
	for (int day = 0; day <= 8; day++) {
		int32 offsets[2] = { 0, account.begin_time };
		for (int32 offset : offsets) {
			if (offset < 0 || offset >= 24 * 3600)
				continue;
			struct tm candidate = today;
			candidate.tm_mday += day;
			candidate.tm_hour = offset / 3600;
			candidate.tm_min = offset / 60 % 60;
			candidate.tm_sec = offset % 60;
			// Lets mktime work out daylight saving for the candidate's own date instead of keeping
			// today's.
			candidate.tm_isdst = -1;
			time_t when = mktime(&candidate);
			if (when == (time_t)-1 || when <= now
				|| (found && when >= *opening))
				continue;
			struct tm local;
			// mktime may have moved the day or hour, so the window is tested on the time it really
			// gave.
			localtime_r(&when, &local);
			if (IsInMailCheckWindow(account, local)) {
				*opening = when;
				found = true;
			}
		}
		if (found)
			return true;
	}
	return false;
}

}	// namespace BPrivate
