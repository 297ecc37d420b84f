// InterfacePrivate.cpp: the event grab and modal waits for the kit's own
// menus and alerts.
#include "InterfacePrivate.h"

#include <Looper.h>
#include <OS.h>

#include <malloc.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "Display.h"
#include "ViewPrivate.h"


namespace BPrivate {

// Passes event grabs to the display, tells whether the calling thread runs a window, and lets one
// thread block until another reports a result. Wait() and Done() on a ModalWaiter meet over one
// mutex and flag. A window thread blocked in Wait() still paints its window and answers sync
// requests between short sleeps.
void
give_back_free_memory()
{
#ifdef __GLIBC__
	// Every arena, and the free pages inside them, not only the top.
	malloc_trim(0);
#endif
}


status_t
grab_events(BWindow* window)
{
	if (window == NULL)
		return B_BAD_VALUE;
	return Display::Default()->GrabEvents(window);
}


void
release_events(BWindow* window)
{
	Display::Default()->ReleaseEvents(window);
}


BWindow*
events_grabber()
{
	return Display::Default()->Grabber();
}


bool
is_window_thread(BWindow** window)
{
	BWindow* found = dynamic_cast<BWindow*>(
		BLooper::LooperForThread(find_thread(NULL)));
	if (window != NULL)
		*window = found;
	return found != NULL;
}


class ModalWaiter::Impl {
public:
	std::mutex lock;
	std::condition_variable changed;
	// Guarded by lock.
	bool done = false;
	int32 result = 0;
};


ModalWaiter::ModalWaiter()
	:
	fImpl(new Impl)
{
}


ModalWaiter::~ModalWaiter()
{
	delete fImpl;
}


void
ModalWaiter::Done(int32 result)
{
	{
		std::lock_guard<std::mutex> guard(fImpl->lock);
		// The flag stays set, so a Done() that comes before Wait() is not lost: Wait() then
		// returns at once with the result.
		fImpl->done = true;
		fImpl->result = result;
	}
	fImpl->changed.notify_all();
}


status_t
ModalWaiter::Wait(int32* result, bigtime_t timeout)
{
	BWindow* window = NULL;
	bool onWindow = is_window_thread(&window);
	Display* display = Display::Default();
	int32 id = onWindow ? WindowData::Of(window)->displayID : -1;
	if (onWindow)
		display->SetBlockedInModal(id, true);

	bigtime_t deadline = timeout == B_INFINITE_TIMEOUT ? B_INFINITE_TIMEOUT
		: system_time() + timeout;
	status_t status = B_OK;
	std::unique_lock<std::mutex> lock(fImpl->lock);
	while (!fImpl->done) {
		bigtime_t now = system_time();
		if (now >= deadline) {
			status = B_TIMED_OUT;
			break;
		}
		// The blocked window keeps painting and answering settle requests
		// every few milliseconds.
		bigtime_t slice = onWindow ? 10000 : 100000;
		// The last sleep is cut to the time left: with 4000 microseconds to go, a window thread
		// sleeps 4000 and not 10000.
		if (deadline - now < slice)
			slice = deadline - now;
		fImpl->changed.wait_for(lock, std::chrono::microseconds(slice));
		if (fImpl->done || !onWindow)
			continue;
		// Painting runs Draw() hooks, and one that called Done() on this waiter would deadlock if
		// the lock were still held.
		lock.unlock();
		window->UpdateIfNeeded();
		std::vector<int32> syncs;
		display->TakePendingSyncs(id, &syncs);
		for (int32 sync : syncs)
			display->SyncDone(sync);
		lock.lock();
	}
	if (status == B_OK && result != NULL)
		*result = fImpl->result;
	lock.unlock();
	if (onWindow)
		display->SetBlockedInModal(id, false);
	return status;
}

} // namespace BPrivate
