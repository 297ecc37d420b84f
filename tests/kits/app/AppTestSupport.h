// Helpers of the app kit's tests: a looper that records what it receives,
// and waiting with a watchdog.
#ifndef _APP_TEST_SUPPORT_H
#define _APP_TEST_SUPPORT_H

#include <Looper.h>
#include <Message.h>
#include <OS.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

// Long enough for a loaded machine under ThreadSanitizer; a test that waits
// this long has failed.
const bigtime_t kWatchdog = 20000000;

// Polls condition until it holds or the watchdog fires.
inline bool
WaitUntil(const std::function<bool()>& condition,
	bigtime_t timeout = kWatchdog)
{
	bigtime_t deadline = system_time() + timeout;
	while (!condition()) {
		if (system_time() > deadline)
			return false;
		snooze(2000);
	}
	return true;
}


// A gate a handler can be held at: Wait() blocks until Open().
class Gate {
public:
	void Open()
	{
		std::lock_guard<std::mutex> guard(fLock);
		fOpen = true;
		fChanged.notify_all();
	}

	bool Wait(bigtime_t timeout = kWatchdog)
	{
		std::unique_lock<std::mutex> lock(fLock);
		return fChanged.wait_for(lock, std::chrono::microseconds(timeout),
			[this] { return fOpen; });
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	bool fOpen = false;
};


// Records the what-code of every message; answers 'ping' with 'pong'
// carrying the "value" it got plus one; holds its thread at the gate for
// 'hold'; signals when it is deleted.
class RecordingLooper : public BLooper {
public:
	RecordingLooper(const char* name = "recorder", int32 capacity = 100,
		std::atomic<bool>* deleted = NULL,
		std::atomic<thread_id>* deletedOn = NULL)
		:
		BLooper(name, B_NORMAL_PRIORITY, capacity),
		fDeleted(deleted),
		fDeletedOn(deletedOn)
	{
	}

	~RecordingLooper()
	{
		if (fDeletedOn != NULL)
			*fDeletedOn = find_thread(NULL);
		if (fDeleted != NULL)
			*fDeleted = true;
	}

	virtual void MessageReceived(BMessage* message)
	{
		// Recorded before it is handled: whoever gets the reply to a 'ping'
		// may count it at once.
		Record(message);
		switch (message->what) {
			case 'hold':
				fHeld = true;
				fGate.Wait();
				break;
			case 'ping':
			{
				BMessage reply('pong');
				reply.AddInt32("value", message->GetInt32("value", 0) + 1);
				message->SendReply(&reply);
				break;
			}
			case 'quit':
				Quit();
				break;
			case 'drop':
				// Handled without a reply.
				break;
			case 'nope':
				BLooper::MessageReceived(message);
				break;
			default:
				break;
		}
	}

	void Record(BMessage* message)
	{
		std::lock_guard<std::mutex> guard(fLock);
		fCodes.push_back(message->what);
		if (message->HasInt32("seq"))
			fSequence.push_back(message->GetInt32("seq", -1));
	}

	std::vector<uint32> Codes()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fCodes;
	}

	std::vector<int32> Sequence()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fSequence;
	}

	size_t Count(uint32 what)
	{
		std::lock_guard<std::mutex> guard(fLock);
		size_t count = 0;
		for (uint32 code : fCodes) {
			if (code == what)
				count++;
		}
		return count;
	}

	Gate fGate;
	std::atomic<bool> fHeld{false};

private:
	std::mutex fLock;
	std::vector<uint32> fCodes;
	std::vector<int32> fSequence;
	std::atomic<bool>* fDeleted;
	std::atomic<thread_id>* fDeletedOn;
};


// Locks and quits a running looper from the calling thread.
inline void
QuitLooper(BLooper* looper)
{
	if (looper->Lock())
		looper->Quit();
}

#endif // _APP_TEST_SUPPORT_H
