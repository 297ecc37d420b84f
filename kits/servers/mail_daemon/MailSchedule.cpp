// MailSchedule.cpp: the rule of the service's own automatic check
// (MailSchedule.h).

#include "MailSchedule.h"

namespace BPrivate {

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
	return now >= begin || now < end;
}


bool
IsAutoCheckDue(const mail_pop_account& account, const struct tm& localTime,
	bigtime_t now, bigtime_t lastCheck)
{
	if (account.days == B_CHECK_NEVER || account.interval <= 0)
		return false;
	if (now - lastCheck < (bigtime_t)account.interval * 1000000)
		return false;
	return IsInMailCheckWindow(account, localTime);
}

}	// namespace BPrivate
