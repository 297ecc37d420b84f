// LooperState.h: the inside of BLooper and the process-wide tables that let
// messengers reach handlers and loopers by token (kits/app/looper/Looper.cpp,
// kits/app/looper/TokenSpace.cpp).
//
// Ownership and lifetime:
// - A Port (a bounded message queue) is shared: its looper holds it, and a
//   sender that found it in the port table holds it for the length of one
//   send. Closing a port wakes every waiter; later writes fail with
//   B_BAD_PORT_ID. So a sender never touches a looper that is being deleted:
//   it only ever touches the port.
// - A LooperLock is shared the same way, so that a thread waiting for the
//   lock of a looper that gets deleted wakes with an error instead of
//   touching freed memory.
// - The handler table maps tokens to live handlers; a handler leaves it in
//   its destructor. Senders only check a token there; the pointer is used by
//   the looper's own thread, under the looper's lock, where the handler
//   cannot be deleted (deleting a handler needs that lock).
#ifndef _LOOPER_STATE_H
#define _LOOPER_STATE_H

#include <Looper.h>
#include <Message.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class BWindow;

namespace BPrivate {

// A message waiting in a port, and the handler it is for.
struct PortEntry {
	// Owned by the entry while it waits.
	BMessage*				message;
	// A handler token, or B_PREFERRED_TOKEN.
	int32					target;
};

class Port {
public:
							Port(int32 capacity);
							~Port();

			int32			ID() const { return fID; }
			int32			Capacity() const { return fCapacity; }

	// The thread that reads this port; a writer on that thread never waits
	// for room (it would wait for itself) and gets B_WOULD_BLOCK instead.
			void			SetReader(thread_id thread);
			thread_id		Reader() const;

	// Queues the message for target. On B_OK the port owns the message;
	// on any error the caller keeps it. timeout bounds the wait for room:
	// B_INFINITE_TIMEOUT waits until there is room or the port closes, 0
	// never waits. force ignores the capacity (the looper's own quit
	// request must always get through).
			status_t		Write(BMessage* message, int32 target,
								bigtime_t timeout, bool force = false);
	// Queues without ever waiting (B_WOULD_BLOCK when full) and without
	// waking the reader: the caller calls Wake() soon after, once it has
	// done what must not wait for the reader's thread to be scheduled.
			status_t		WriteQuietly(BMessage* message, int32 target);
			void			Wake();

	// Moves every waiting entry into batch, waiting up to timeout for the
	// first one. The entries still count against the capacity until each
	// is marked done with Consumed(), so "at most capacity messages wait"
	// holds for the queue and the batch being worked through together.
			status_t		ReadBatch(std::deque<PortEntry>* batch,
								bigtime_t timeout);
	// Takes the first waiting entry; it stops counting at once.
			status_t		Read(PortEntry* entry, bigtime_t timeout);
			void			Consumed(int32 count = 1);

			int32			CountWaiting() const;

	// Ends the port: wakes every waiter, fails later writes, and hands the
	// entries still queued to the caller, who disposes of them.
			std::deque<PortEntry> Close();
			bool			IsClosed() const;

	// For the reader while the port is empty: runs wait(fd), during which
	// anything queued (or the port's end) makes the descriptor fd readable,
	// so the reader can wait for it together with other things (a socket).
	// Returns at once, without calling wait, when something is queued or
	// the port is closed.
			void			Park(const std::function<void(int fd)>& wait);

private:
	// Whether a write must make the parked reader's descriptor readable.
			bool			MustWakeParked() const;
			void			WakeParked();

			const int32		fID;
			const int32		fCapacity;

	mutable	std::mutex		fMutex;
			// Guarded by fMutex: the queue, the entries taken out but not
			// yet consumed, the closed flag and the reader.
			std::condition_variable fNotEmpty;
			std::condition_variable fNotFull;
			std::deque<PortEntry> fQueue;
			int32			fInFlight;
			bool			fClosed;
			// Written under fMutex; read without it too (MustWakeParked()).
			std::atomic<thread_id> fReader;
			// Whether the reader is in Park(), written under fMutex and read
			// without it by a writer after it queued (under fMutex); and
			// the eventfd a write then signals (made on the first Park(),
			// before fParked is first set, and kept as long as the port).
			std::atomic<bool> fParked;
			int				fParkFD;
};

// The looper's recursive lock. Shared, so that it may outlive the looper
// for threads still waiting on it.
class LooperLock {
public:
							LooperLock();

	// B_OK, B_TIMED_OUT (B_WOULD_BLOCK for a zero timeout), or B_BAD_VALUE
	// once the looper is gone.
			status_t		Acquire(bigtime_t timeout);
	// Like Acquire(B_INFINITE_TIMEOUT), but gives up with B_CANCELED when
	// the looper is told to quit: the looper's own thread waits this way, so
	// that Quit() from a thread holding the lock can end the loop.
			status_t		AcquireForDispatch();
			void			Release();

			thread_id		Owner() const;
			int32			Count() const;
			bool			IsOwnedByCaller() const;

			void			SetQuitting();
			bool			IsQuitting() const;
	// Wakes every waiter with B_BAD_VALUE; the holder keeps nothing.
			void			SetDead();

private:
	mutable	std::mutex		fMutex;
			// Guarded by fMutex.
			std::condition_variable fFree;
			thread_id		fOwner;
			int32			fCount;
			bool			fQuitting;
			bool			fDead;
};

// Everything a BLooper keeps. Members without a note are touched only by
// the thread that holds the looper's lock.
class LooperState {
public:
							LooperState(BLooper* looper, int32 capacity);
							~LooperState();

	static	LooperState*	Of(const BLooper* looper)
								{ return looper->fState; }

			BLooper*		fLooper;
			std::shared_ptr<Port> fPort;
			std::shared_ptr<LooperLock> fLock;

			std::vector<BHandler*> fHandlers;
			BHandler*		fPreferred;
			BMessage*		fCurrentMessage;

			// Set once by Run(), read by anyone.
			std::atomic<thread_id> fThread;
			std::thread		fThreadObject;
			// Held by Run() while it starts the thread.
			std::mutex		fRunGate;
			bool			fRunCalled;
			// The thread that constructed the looper holds its first lock
			// until Run().
			bool			fConstructionLock;
			int32			fPriority;
			// Quit() was called on the looper's own thread: the loop ends
			// after the current message and the thread deletes the looper.
			bool			fQuitOnOwnThread;

	// The loop of the looper's thread (also the application's main loop).
			void			Loop();
	// Hands one message to its handler: specifiers, then DispatchMessage.
			void			Dispatch(BMessage* message, int32 target);
	// Gets rid of a message that will not be dispatched.
	static	void			Dispose(BMessage* message);
	// Ends the port and disposes of what was still queued.
			void			ClosePort();
	// The handler a target token names, or NULL when it is gone or belongs
	// to another looper.
			BHandler*		HandlerFor(int32 target) const;
};

// The process-wide tables (kits/app/looper/TokenSpace.cpp). All functions are
// thread-safe; one mutex guards the tables.
namespace TokenSpace {

	int32					NewHandlerToken(BHandler* handler);
	void					RemoveHandler(int32 token);
	// Records which looper (by port) the handler belongs to; -1 for none.
	void					SetHandlerPort(int32 token, int32 port);
	// Whether the token names a live handler in the looper with this port.
	bool					IsHandlerInPort(int32 token, int32 port);
	// The handler's port, or -1.
	int32					PortForHandler(int32 token);
	// The handler of the token; only meaningful while the caller holds the
	// lock of the handler's looper.
	BHandler*				HandlerForToken(int32 token);

	int32					NewPortID();
	void					AddLooper(BLooper* looper, LooperState* state);
	void					RemoveLooper(LooperState* state);
	void					SetLooperName(BLooper* looper, const char* name);
	// A looper's port.
	std::shared_ptr<Port>	FindPort(int32 port);
	std::shared_ptr<LooperLock> FindLock(int32 port);
	// Locks the looper with that port and returns it, or NULL when it is
	// gone or the wait timed out (status says which).
	BLooper*				LockLooper(int32 port, bigtime_t timeout,
								status_t* status);
	BLooper*				LooperForThread(thread_id thread);
	// The looper of that port; only meaningful while the caller holds its
	// lock or otherwise knows it lives.
	BLooper*				LooperForPort(int32 port);
	int32					CountLoopers();
	BLooper*				LooperAt(int32 index);
	// The port of the looper with that name, or -1.
	int32					PortForLooperName(const char* name);

}	// namespace TokenSpace

// Delivery inside this team: posts a copy of message to the handler target
// in the looper of port. The copy carries the given return address and
// delivery flags. B_BAD_PORT_ID when the looper is gone, B_BAD_HANDLER when
// the handler is.
status_t deliver_local(int32 port, int32 target, const BMessage* message,
	const BMessenger& replyTo, uint32 flags, bigtime_t timeout);
// The same for a message the caller made and hands over, its return address
// and delivery flags already set (the transport's arrivals): no copy. On
// B_OK the looper's port owns message; on any error the caller keeps it.
status_t deliver_local_adopt(int32 port, int32 target, BMessage* message,
	bigtime_t timeout);
// The same without waiting for room and without waking the looper: on B_OK
// *wake is the port, whose Wake() the caller must call.
status_t deliver_local_quietly(int32 port, int32 target, BMessage* message,
	std::shared_ptr<Port>* wake);

// Marks the looper as a window: BWindow's constructor calls
// set_looper_is_window(this, this), so BApplication counts it among its
// windows, asks it in QuitRequested() and hands it out from WindowAt()
// without the app kit knowing the interface kit. NULL unmarks it.
void set_looper_is_window(BLooper* looper, BWindow* window);
bool looper_is_window(const BLooper* looper);
// The window of a looper marked as one, else NULL.
BWindow* window_for_looper(const BLooper* looper);

// The messenger of the looper's own port and preferred handler.
BMessenger messenger_for_looper(const BLooper* looper);

}	// namespace BPrivate

#endif // _LOOPER_STATE_H
