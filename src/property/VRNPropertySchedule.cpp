// VRNPropertySchedule.cpp: the check timer's period and the rule that decides
// at every tick whether to check.
#include "VRNProperty.h"

#include "VRNConstants.h"
#include "VRNPropertyPrivate.h"

#include <MessageRunner.h>

#include <time.h>


void
VRNProperty::SetCheckInterval(int32 seconds)
{
	VRNLocker lock(this);
	if (fSettings.ReplaceInt32(kFieldCheckInterval, 0, seconds) != B_OK) {
		// Only a damaged file holds the field with another type.
		fSettings.RemoveName(kFieldCheckInterval);
		fSettings.AddInt32(kFieldCheckInterval, seconds);
	}
	// Computed in 64 bits: an int32 of seconds overflows 32-bit
	// microseconds past 35 minutes. A value of 0 or less goes to the timer
	// as it is; the timer then sends nothing until it gets a positive one.
	if (fCheckTimer != NULL)
		fCheckTimer->SetInterval((bigtime_t)seconds * 1000000LL);
	Write();
}


bool
VRNProperty::ShouldCheck(int32 days, int32 begin, int32 end,
	const struct tm& now)
{
	switch (days) {
		case CHECK_NEVER:
			return false;
		case CHECK_WEEKDAYS:
			if (now.tm_wday == 0 || now.tm_wday == 6)
				return false;
			break;
		case CHECK_EVERYDAY:
			break;
		default:
			// CHECK_CONTINUOUSLY, and every value outside the range: the
			// window does not apply.
			return true;
	}

	int32 seconds = now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec;
	if (begin < end)
		return begin <= seconds && seconds <= end;
	// The window runs from begin over midnight to end; with begin equal to
	// end it covers the whole day.
	return seconds >= begin || seconds <= end;
}


void
VRNProperty::AutoCheck()
{
	// Read afresh at every tick: nothing carries over from the last one.
	time_t now = time(NULL);
	struct tm local;
	if (localtime_r(&now, &local) == NULL)
		return;

	if (ShouldCheck(CheckDays(), CheckBeginTime(), CheckEndTime(), local))
		CheckNow();
}
