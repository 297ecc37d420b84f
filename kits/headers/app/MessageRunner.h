// MessageRunner.h: BMessageRunner sends a copy of one message to a target,
// count times (-1: without end), one interval apart.
//
// The first message goes out one interval after the runner is made (or after
// SetInterval). An interval of 0 or less sends nothing until it is set to a
// positive value. A runner never blocks: a tick that finds its target's queue
// full is dropped. Deleting the runner stops it; no message is sent after the
// destructor returns. A repeating runner that fell behind catches up from now
// instead of sending a burst.
#ifndef _MESSAGE_RUNNER_H
#define _MESSAGE_RUNNER_H

#include <Messenger.h>

class BMessage;

class BMessageRunner {
public:
							BMessageRunner(BMessenger target,
								const BMessage* message, bigtime_t interval,
								int32 count = -1);
							BMessageRunner(BMessenger target,
								const BMessage* message, bigtime_t interval,
								int32 count, BMessenger replyTo);
	virtual					~BMessageRunner();

			status_t		InitCheck() const;

			status_t		SetInterval(bigtime_t interval);
			status_t		SetCount(int32 count);
	// The interval and the number of sends left (-1: without end).
			status_t		GetInfo(bigtime_t* interval,
								int32* count) const;

private:
							BMessageRunner(const BMessageRunner&);
			BMessageRunner&	operator=(const BMessageRunner&);

			int32			fToken;
};

#endif // _MESSAGE_RUNNER_H
