// BMessageRunner: one timer thread serves every runner of the team.
//
// The thread sleeps until the earliest runner is due, takes the due ones'
// messages out under the timer's lock, and sends them without it, each with
// a zero timeout, so a full queue drops the tick instead of holding up the
// other runners. A runner being deleted waits until a send of its own that
// is under way has finished; after that nothing of it is sent again.

#include <MessageRunner.h>

#include <Application.h>
#include <Message.h>
#include <MessengerPrivate.h>

#include <OS.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct Runner {
	BMessenger				target;
	BMessenger				replyTo;
	BMessage				message;
	bigtime_t				interval;
	// Sends left; -1 without end.
	int32					count;
	// When the next send is due (system_time); only meaningful while the
	// runner is active.
	bigtime_t				next;
};


class TimerThread {
public:
	static	TimerThread&	Default();

			int32			Add(const BMessenger& target,
								const BMessenger& replyTo,
								const BMessage& message, bigtime_t interval,
								int32 count);
			void			Remove(int32 token);
			status_t		SetInterval(int32 token, bigtime_t interval);
			status_t		SetCount(int32 token, int32 count);
			status_t		GetInfo(int32 token, bigtime_t* interval,
								int32* count);

private:
							TimerThread();

	static	bool			IsActive(const Runner& runner);
			void			Loop();

	std::mutex				fLock;
	// Guarded by fLock: the runners, the token counter, the token of the
	// runner whose message is being sent right now, and the thread's start.
	std::condition_variable	fChanged;
	std::condition_variable	fSendDone;
	std::map<int32, Runner>	fRunners;
	int32					fNextToken;
	int32					fSending;
	bool					fStarted;
};


TimerThread&
TimerThread::Default()
{
	// Never destroyed: the thread serves the team until it exits, and
	// runners deleted by static destructors still find it.
	static TimerThread* sDefault = new TimerThread;
	return *sDefault;
}


TimerThread::TimerThread()
	:
	fNextToken(1),
	fSending(-1),
	fStarted(false)
{
}


bool
TimerThread::IsActive(const Runner& runner)
{
	return runner.interval > 0 && runner.count != 0;
}


int32
TimerThread::Add(const BMessenger& target, const BMessenger& replyTo,
	const BMessage& message, bigtime_t interval, int32 count)
{
	std::lock_guard<std::mutex> guard(fLock);
	if (!fStarted) {
		fStarted = true;
		std::thread(&TimerThread::Loop, this).detach();
	}
	int32 token = fNextToken++;
	Runner& runner = fRunners[token];
	runner.target = target;
	runner.replyTo = replyTo;
	runner.message = message;
	runner.interval = interval;
	runner.count = count;
	runner.next = system_time() + (interval > 0 ? interval : 0);
	fChanged.notify_all();
	return token;
}


void
TimerThread::Remove(int32 token)
{
	std::unique_lock<std::mutex> lock(fLock);
	fRunners.erase(token);
	// A send of this runner may be on its way; it must be over before the
	// destructor returns, as promised.
	fSendDone.wait(lock, [this, token] { return fSending != token; });
	fChanged.notify_all();
}


status_t
TimerThread::SetInterval(int32 token, bigtime_t interval)
{
	std::lock_guard<std::mutex> guard(fLock);
	auto found = fRunners.find(token);
	if (found == fRunners.end())
		return B_BAD_VALUE;
	found->second.interval = interval;
	found->second.next = system_time() + (interval > 0 ? interval : 0);
	fChanged.notify_all();
	return B_OK;
}


status_t
TimerThread::SetCount(int32 token, int32 count)
{
	std::lock_guard<std::mutex> guard(fLock);
	auto found = fRunners.find(token);
	if (found == fRunners.end())
		return B_BAD_VALUE;
	Runner& runner = found->second;
	bool wasActive = IsActive(runner);
	runner.count = count;
	if (!wasActive && IsActive(runner))
		runner.next = system_time() + runner.interval;
	fChanged.notify_all();
	return B_OK;
}


status_t
TimerThread::GetInfo(int32 token, bigtime_t* interval, int32* count)
{
	std::lock_guard<std::mutex> guard(fLock);
	auto found = fRunners.find(token);
	if (found == fRunners.end())
		return B_BAD_VALUE;
	if (interval != NULL)
		*interval = found->second.interval;
	if (count != NULL)
		*count = found->second.count;
	return B_OK;
}


void
TimerThread::Loop()
{
	std::unique_lock<std::mutex> lock(fLock);
	while (true) {
		// The earliest due runner; O(N) over the runners, which are few.
		bigtime_t now = system_time();
		int32 due = -1;
		bigtime_t earliest = B_INFINITE_TIMEOUT;
		for (auto& entry : fRunners) {
			if (!IsActive(entry.second))
				continue;
			if (entry.second.next < earliest) {
				earliest = entry.second.next;
				due = entry.first;
			}
		}
		if (due < 0) {
			fChanged.wait(lock);
			continue;
		}
		if (earliest > now) {
			fChanged.wait_for(lock, std::chrono::microseconds(earliest - now));
			continue;
		}

		Runner& runner = fRunners[due];
		// A one-shot runner is spent before it sends, so that whatever the
		// receiver does with the runner sees it finished.
		if (runner.count > 0)
			runner.count--;
		// One that fell behind goes on from now instead of catching up with
		// a burst.
		runner.next += runner.interval;
		if (runner.next <= now)
			runner.next = now + runner.interval;
		BMessenger target = runner.target;
		BMessenger replyTo = runner.replyTo;
		BMessage message(runner.message);
		fSending = due;
		lock.unlock();

		// A runner never blocks: a tick that finds the queue full is
		// dropped.
		BPrivate::send_message(target, &message, replyTo, 0, 0);

		lock.lock();
		fSending = -1;
		fSendDone.notify_all();
	}
}

}	// namespace


BMessageRunner::BMessageRunner(BMessenger target, const BMessage* message,
	bigtime_t interval, int32 count)
	:
	fToken(-1)
{
	if (message != NULL) {
		fToken = TimerThread::Default().Add(target, be_app_messenger,
			*message, interval, count);
	}
}


BMessageRunner::BMessageRunner(BMessenger target, const BMessage* message,
	bigtime_t interval, int32 count, BMessenger replyTo)
	:
	fToken(-1)
{
	if (message != NULL) {
		fToken = TimerThread::Default().Add(target, replyTo, *message,
			interval, count);
	}
}


BMessageRunner::~BMessageRunner()
{
	if (fToken >= 0)
		TimerThread::Default().Remove(fToken);
}


status_t
BMessageRunner::InitCheck() const
{
	return fToken >= 0 ? B_OK : B_BAD_VALUE;
}


status_t
BMessageRunner::SetInterval(bigtime_t interval)
{
	if (fToken < 0)
		return B_NO_INIT;
	return TimerThread::Default().SetInterval(fToken, interval);
}


status_t
BMessageRunner::SetCount(int32 count)
{
	if (fToken < 0)
		return B_NO_INIT;
	return TimerThread::Default().SetCount(fToken, count);
}


status_t
BMessageRunner::GetInfo(bigtime_t* interval, int32* count) const
{
	if (fToken < 0)
		return B_NO_INIT;
	return TimerThread::Default().GetInfo(fToken, interval, count);
}
