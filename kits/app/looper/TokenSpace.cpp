// The process-wide tables of handler tokens and looper ports, the bounded
// port every looper reads, and the looper's recursive lock.

#include <LooperState.h>
#include <MessageDelivery.h>

#include <OS.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <unordered_map>

namespace BPrivate {

namespace {

// Waits on cond until pred holds or the relative timeout (microseconds)
// passes; B_INFINITE_TIMEOUT waits without end. Returns pred().
template<typename Predicate>
bool
WaitFor(std::condition_variable& cond, std::unique_lock<std::mutex>& lock,
	bigtime_t timeout, Predicate pred)
{
	if (timeout == B_INFINITE_TIMEOUT) {
		cond.wait(lock, pred);
		return true;
	}
	if (timeout <= 0)
		return pred();
	return cond.wait_for(lock, std::chrono::microseconds(timeout), pred);
}


struct LooperRecord {
	BLooper*				looper;
	LooperState*			state;
	BWindow*				window;
	// A copy of the looper's name, so that other threads can look loopers
	// up by name without reading the handler's own string.
	std::string				name;
};


struct HandlerRecord {
	BHandler*				handler;
	int32					port;
};


// One mutex guards both tables and the counters. Loopers are few and
// lookups are short, so a plain mutex is enough.
//
// The tables are made once and never destroyed: threads that end after
// main() has returned (a window's thread, the runners' timer thread) still
// look tokens up while the static destructors run, and must not find the
// tables torn down under them.
std::mutex& sTableLock = *new std::mutex;
std::unordered_map<int32, HandlerRecord>& sHandlers
	= *new std::unordered_map<int32, HandlerRecord>;	// guarded by sTableLock
std::map<int32, LooperRecord>& sLoopers
	= *new std::map<int32, LooperRecord>;				// guarded by sTableLock
int32 sNextHandlerToken = 1;						// guarded by sTableLock
int32 sNextPort = 1;								// guarded by sTableLock

}	// namespace


// #pragma mark - Port


Port::Port(int32 capacity)
	:
	fID(TokenSpace::NewPortID()),
	fCapacity(capacity > 0 ? capacity : 1),
	fInFlight(0),
	fClosed(false),
	fReader(-1),
	fParked(false),
	fParkFD(-1)
{
}


Port::~Port()
{
	if (fParkFD >= 0)
		close(fParkFD);
	// Whoever closed the port disposed of its entries; a port dropped
	// without Close() still must not leak them.
	for (PortEntry& entry : fQueue)
		LooperState::Dispose(entry.message);
}


void
Port::SetReader(thread_id thread)
{
	std::lock_guard<std::mutex> guard(fMutex);
	fReader = thread;
}


status_t
Port::Write(BMessage* message, int32 target, bigtime_t timeout, bool force)
{
	std::unique_lock<std::mutex> lock(fMutex);
	if (fClosed)
		return B_BAD_PORT_ID;
	auto hasRoom = [this] {
		return fClosed || (int32)fQueue.size() + fInFlight < fCapacity;
	};
	if (!force && !hasRoom()) {
		if (fReader == find_thread(NULL))
			return B_WOULD_BLOCK;
		if (!WaitFor(fNotFull, lock, timeout, hasRoom))
			return timeout <= 0 ? B_WOULD_BLOCK : B_TIMED_OUT;
		if (fClosed)
			return B_BAD_PORT_ID;
	}
	fQueue.push_back(PortEntry{message, target});
	bool parked = MustWakeParked();
	// Woken with the lock given up, so that the reader does not wake only
	// to wait for it.
	lock.unlock();
	fNotEmpty.notify_one();
	if (parked)
		WakeParked();
	return B_OK;
}


status_t
Port::WriteQuietly(BMessage* message, int32 target)
{
	std::lock_guard<std::mutex> guard(fMutex);
	if (fClosed)
		return B_BAD_PORT_ID;
	if ((int32)fQueue.size() + fInFlight >= fCapacity)
		return B_WOULD_BLOCK;
	fQueue.push_back(PortEntry{message, target});
	return B_OK;
}


void
Port::Wake()
{
	// The entry was queued under the lock, so the reader either sees it or
	// already waits; woken without the lock, it does not wake only to wait
	// for it.
	// A reader that parked before the entry was queued is seen parked here
	// (the queueing took the lock after it), one that looked later saw the
	// entry: no lock needed.
	bool parked = MustWakeParked();
	fNotEmpty.notify_one();
	if (parked)
		WakeParked();
}


bool
Port::MustWakeParked() const
{
	// The reader itself queueing (a frame it read while parked) is awake.
	return fParked && fReader != find_thread(NULL);
}


void
Port::WakeParked()
{
	// fParkFD stays open as long as the port, and is set before fParked.
	uint64_t one = 1;
	ssize_t ignored = write(fParkFD, &one, sizeof(one));
	(void)ignored;
}


void
Port::Park(const std::function<void(int fd)>& wait)
{
	int fd;
	{
		std::lock_guard<std::mutex> guard(fMutex);
		if (fClosed || !fQueue.empty())
			return;
		if (fParkFD < 0)
			fParkFD = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
		if (fParkFD < 0)
			return;
		fParked = true;
		fd = fParkFD;
	}
	wait(fd);
	{
		std::lock_guard<std::mutex> guard(fMutex);
		fParked = false;
	}
	// A signal that came before the flag went down is used up now, so the
	// next Park() does not end at once.
	uint64_t count;
	ssize_t ignored = read(fd, &count, sizeof(count));
	(void)ignored;
}


thread_id
Port::Reader() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fReader;
}


status_t
Port::Read(PortEntry* entry, bigtime_t timeout)
{
	std::unique_lock<std::mutex> lock(fMutex);
	if (!WaitFor(fNotEmpty, lock, timeout,
			[this] { return fClosed || !fQueue.empty(); }))
		return timeout <= 0 ? B_WOULD_BLOCK : B_TIMED_OUT;
	if (fQueue.empty())
		return B_BAD_PORT_ID;
	*entry = fQueue.front();
	fQueue.pop_front();
	fNotFull.notify_all();
	return B_OK;
}


status_t
Port::ReadBatch(std::deque<PortEntry>* batch, bigtime_t timeout)
{
	std::unique_lock<std::mutex> lock(fMutex);
	if (!WaitFor(fNotEmpty, lock, timeout,
			[this] { return fClosed || !fQueue.empty(); }))
		return timeout <= 0 ? B_WOULD_BLOCK : B_TIMED_OUT;
	if (fQueue.empty())
		return B_BAD_PORT_ID;
	fInFlight += (int32)fQueue.size();
	if (batch->empty())
		batch->swap(fQueue);
	else {
		batch->insert(batch->end(), fQueue.begin(), fQueue.end());
		fQueue.clear();
	}
	return B_OK;
}


void
Port::Consumed(int32 count)
{
	std::lock_guard<std::mutex> guard(fMutex);
	fInFlight = std::max<int32>(0, fInFlight - count);
	fNotFull.notify_all();
}


int32
Port::CountWaiting() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return (int32)fQueue.size() + fInFlight;
}


std::deque<PortEntry>
Port::Close()
{
	std::deque<PortEntry> left;
	std::lock_guard<std::mutex> guard(fMutex);
	fClosed = true;
	left.swap(fQueue);
	fInFlight = 0;
	fNotEmpty.notify_all();
	fNotFull.notify_all();
	if (fParked)
		WakeParked();
	return left;
}


bool
Port::IsClosed() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fClosed;
}


// #pragma mark - LooperLock


LooperLock::LooperLock()
	:
	fOwner(-1),
	fCount(0),
	fQuitting(false),
	fDead(false)
{
}


status_t
LooperLock::Acquire(bigtime_t timeout)
{
	thread_id self = find_thread(NULL);
	std::unique_lock<std::mutex> lock(fMutex);
	if (fDead)
		return B_BAD_VALUE;
	if (fOwner == self) {
		fCount++;
		return B_OK;
	}
	if (!WaitFor(fFree, lock, timeout,
			[this] { return fDead || fOwner < 0; }))
		return timeout <= 0 ? B_WOULD_BLOCK : B_TIMED_OUT;
	if (fDead)
		return B_BAD_VALUE;
	fOwner = self;
	fCount = 1;
	return B_OK;
}


status_t
LooperLock::AcquireForDispatch()
{
	thread_id self = find_thread(NULL);
	std::unique_lock<std::mutex> lock(fMutex);
	if (fOwner == self && !fDead && !fQuitting) {
		fCount++;
		return B_OK;
	}
	fFree.wait(lock, [this] { return fDead || fQuitting || fOwner < 0; });
	if (fDead)
		return B_BAD_VALUE;
	if (fQuitting)
		return B_CANCELED;
	fOwner = self;
	fCount = 1;
	return B_OK;
}


void
LooperLock::Release()
{
	std::lock_guard<std::mutex> guard(fMutex);
	if (fOwner != find_thread(NULL) || fCount <= 0)
		return;
	if (--fCount == 0) {
		fOwner = -1;
		fFree.notify_all();
	}
}


thread_id
LooperLock::Owner() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fOwner;
}


int32
LooperLock::Count() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fCount;
}


bool
LooperLock::IsOwnedByCaller() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fOwner >= 0 && fOwner == find_thread(NULL);
}


void
LooperLock::SetQuitting()
{
	std::lock_guard<std::mutex> guard(fMutex);
	fQuitting = true;
	fFree.notify_all();
}


bool
LooperLock::IsQuitting() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fQuitting;
}


void
LooperLock::SetDead()
{
	std::lock_guard<std::mutex> guard(fMutex);
	fDead = true;
	fOwner = -1;
	fCount = 0;
	fFree.notify_all();
}


// #pragma mark - TokenSpace


int32
TokenSpace::NewHandlerToken(BHandler* handler)
{
	std::lock_guard<std::mutex> guard(sTableLock);
	int32 token = sNextHandlerToken++;
	sHandlers[token] = HandlerRecord{handler, -1};
	return token;
}


void
TokenSpace::RemoveHandler(int32 token)
{
	std::lock_guard<std::mutex> guard(sTableLock);
	sHandlers.erase(token);
}


void
TokenSpace::SetHandlerPort(int32 token, int32 port)
{
	std::lock_guard<std::mutex> guard(sTableLock);
	auto found = sHandlers.find(token);
	if (found != sHandlers.end())
		found->second.port = port;
}


bool
TokenSpace::IsHandlerInPort(int32 token, int32 port)
{
	std::lock_guard<std::mutex> guard(sTableLock);
	auto found = sHandlers.find(token);
	return found != sHandlers.end() && found->second.port == port;
}


int32
TokenSpace::PortForHandler(int32 token)
{
	std::lock_guard<std::mutex> guard(sTableLock);
	auto found = sHandlers.find(token);
	return found != sHandlers.end() ? found->second.port : -1;
}


BHandler*
TokenSpace::HandlerForToken(int32 token)
{
	std::lock_guard<std::mutex> guard(sTableLock);
	auto found = sHandlers.find(token);
	return found != sHandlers.end() ? found->second.handler : NULL;
}


int32
TokenSpace::NewPortID()
{
	std::lock_guard<std::mutex> guard(sTableLock);
	return sNextPort++;
}


void
TokenSpace::AddLooper(BLooper* looper, LooperState* state)
{
	std::lock_guard<std::mutex> guard(sTableLock);
	const char* name = looper->Name();
	sLoopers[state->fPort->ID()]
		= LooperRecord{looper, state, NULL, name != NULL ? name : ""};
}


void
TokenSpace::SetLooperName(BLooper* looper, const char* name)
{
	std::lock_guard<std::mutex> guard(sTableLock);
	for (auto& entry : sLoopers) {
		if (entry.second.looper == looper)
			entry.second.name = name != NULL ? name : "";
	}
}


void
TokenSpace::RemoveLooper(LooperState* state)
{
	std::lock_guard<std::mutex> guard(sTableLock);
	sLoopers.erase(state->fPort->ID());
}


std::shared_ptr<Port>
TokenSpace::FindPort(int32 port)
{
	std::lock_guard<std::mutex> guard(sTableLock);
	auto found = sLoopers.find(port);
	if (found != sLoopers.end())
		return found->second.state->fPort;
	return std::shared_ptr<Port>();
}


std::shared_ptr<LooperLock>
TokenSpace::FindLock(int32 port)
{
	std::lock_guard<std::mutex> guard(sTableLock);
	auto found = sLoopers.find(port);
	if (found == sLoopers.end())
		return std::shared_ptr<LooperLock>();
	return found->second.state->fLock;
}


BLooper*
TokenSpace::LockLooper(int32 port, bigtime_t timeout, status_t* status)
{
	std::shared_ptr<LooperLock> lock = FindLock(port);
	if (!lock) {
		*status = B_BAD_PORT_ID;
		return NULL;
	}
	*status = lock->Acquire(timeout);
	if (*status != B_OK)
		return NULL;
	// The lock is held, so the looper cannot be deleted under us; it may
	// have been deleted just before we got it, in which case the lock is
	// dead and Acquire failed, or it is no longer in the table.
	std::lock_guard<std::mutex> guard(sTableLock);
	auto found = sLoopers.find(port);
	if (found == sLoopers.end() || found->second.state->fLock != lock) {
		lock->Release();
		*status = B_BAD_PORT_ID;
		return NULL;
	}
	return found->second.looper;
}


BLooper*
TokenSpace::LooperForThread(thread_id thread)
{
	std::lock_guard<std::mutex> guard(sTableLock);
	for (auto& entry : sLoopers) {
		if (entry.second.state->fThread == thread)
			return entry.second.looper;
	}
	return NULL;
}


BLooper*
TokenSpace::LooperForPort(int32 port)
{
	std::lock_guard<std::mutex> guard(sTableLock);
	auto found = sLoopers.find(port);
	return found == sLoopers.end() ? NULL : found->second.looper;
}


int32
TokenSpace::CountLoopers()
{
	std::lock_guard<std::mutex> guard(sTableLock);
	return (int32)sLoopers.size();
}


BLooper*
TokenSpace::LooperAt(int32 index)
{
	std::lock_guard<std::mutex> guard(sTableLock);
	if (index < 0 || index >= (int32)sLoopers.size())
		return NULL;
	auto it = sLoopers.begin();
	std::advance(it, index);
	return it->second.looper;
}


int32
TokenSpace::PortForLooperName(const char* name)
{
	if (name == NULL)
		return -1;
	std::lock_guard<std::mutex> guard(sTableLock);
	for (auto& entry : sLoopers) {
		if (entry.second.name == name)
			return entry.first;
	}
	return -1;
}


void
set_looper_is_window(BLooper* looper, BWindow* window)
{
	std::lock_guard<std::mutex> guard(sTableLock);
	for (auto& entry : sLoopers) {
		if (entry.second.looper == looper)
			entry.second.window = window;
	}
}


BWindow*
window_for_looper(const BLooper* looper)
{
	std::lock_guard<std::mutex> guard(sTableLock);
	for (auto& entry : sLoopers) {
		if (entry.second.looper == looper)
			return entry.second.window;
	}
	return NULL;
}


bool
looper_is_window(const BLooper* looper)
{
	return window_for_looper(looper) != NULL;
}

}	// namespace BPrivate
