// MailSchedule.h: when the mail service checks by itself (MailSchedule.cpp).
//
// The account's own automatic check (mail_pop_account, offsets 384 to 399):
//   days        B_CHECK_NEVER: never; B_CHECK_WEEKDAYS: Monday to Friday,
//               within the daily window; B_CHECK_DAILY: every day, within
//               the window; B_CHECK_CONTINUOUSLY: at any hour of any day
//   interval    seconds from one automatic check to the next; 0 or less
//               means no automatic check (there is no sensible period)
//   begin_time, end_time
//               the daily window in seconds after local midnight: from
//               begin (included) to end (excluded); begin after end spans
//               midnight; begin equal to end is the whole day
// The first automatic check comes one interval after the daemon starts or
// after the schedule is turned on.
//
// Thread safety: pure functions; any thread.
#ifndef _MAIL_SCHEDULE_H
#define _MAIL_SCHEDULE_H

#include <E-mail.h>

#include <time.h>

namespace BPrivate {

// Whether the schedule allows a check at this local time (ignoring the
// interval).
bool IsInMailCheckWindow(const mail_pop_account& account,
	const struct tm& localTime);

// Whether an automatic check is due: the schedule is on, the interval has
// passed since the last automatic check (or since it was turned on), and
// the local time is within the window. Times in microseconds.
bool IsAutoCheckDue(const mail_pop_account& account, const struct tm& localTime,
	bigtime_t now, bigtime_t lastCheck);

// The first moment from now on (wall clock, seconds) at which the schedule
// allows a check, in the local time zone: now when the window is open, else
// when it opens, at its begin time or at a midnight (where the week's days
// begin, or a window that spans midnight goes on).
// false when the schedule never allows one (never on, or a window outside
// the day). Looks at most eight days ahead.
bool NextMailCheckWindowOpening(const mail_pop_account& account, time_t now,
	time_t* opening);

}	// namespace BPrivate

#endif // _MAIL_SCHEDULE_H
