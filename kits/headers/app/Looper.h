// Looper.h: BLooper, a thread with a message queue.
//
// Threading model:
// - A new looper is locked by the thread that constructed it, as on BeOS;
//   Run() releases that lock (so a window can build its views before its
//   thread starts). A looper that never runs is ended with Lock(); Quit().
// - A looper's thread starts with Run() and handles one message at a time:
//   it takes the looper's lock, calls DispatchMessage() (which hands the
//   message to the target handler's MessageReceived()), and releases the
//   lock. At most one looper runs on a thread.
// - The lock is recursive: the thread that holds it may lock again and must
//   unlock as often. Other threads that want to touch the looper or its
//   handlers lock it first; they wait while a message is being handled.
// - Any thread may post. The queue holds at most the port capacity; a
//   poster on another thread waits while it is full (or gets B_TIMED_OUT /
//   B_WOULD_BLOCK with a timeout), and a poster on the looper's own thread
//   gets B_WOULD_BLOCK at once instead of deadlocking on itself.
// - Quit() called on the looper's thread ends the loop after the current
//   message; called from another thread, that thread must hold the lock,
//   and Quit() waits until the loop has ended. Either way the looper object
//   is deleted; a looper that never ran is deleted at once.
// - A message for a handler that is gone is dropped. A message that is
//   dropped, or handled without a reply, answers a sender waiting for a
//   reply with B_NO_REPLY.
// - Messages are handled in the order they were posted; posts from one
//   thread keep their order.
#ifndef _LOOPER_H
#define _LOOPER_H

#include <Handler.h>
#include <OS.h>

class BMessage;

namespace BPrivate {
class LooperState;
}

#define B_LOOPER_PORT_DEFAULT_CAPACITY 200

class BLooper : public BHandler {
public:
							BLooper(const char* name = NULL,
								int32 priority = B_NORMAL_PRIORITY,
								int32 portCapacity
									= B_LOOPER_PORT_DEFAULT_CAPACITY);
							BLooper(BMessage* data);
	virtual					~BLooper();

	static	BArchivable*	Instantiate(BMessage* data);
	virtual	status_t		Archive(BMessage* data, bool deep = true) const;

	// Posting copies the message; the caller keeps its own.
			status_t		PostMessage(uint32 command);
			status_t		PostMessage(BMessage* message);
			status_t		PostMessage(uint32 command, BHandler* handler,
								BHandler* replyTo = NULL);
			status_t		PostMessage(BMessage* message, BHandler* handler,
								BHandler* replyTo = NULL);

	virtual	void			DispatchMessage(BMessage* message,
								BHandler* handler);
	virtual	void			MessageReceived(BMessage* message);

	// The message being handled, owned by the looper; NULL outside a
	// dispatch.
			BMessage*		CurrentMessage() const;
	// Takes the current message over; the caller deletes it.
			BMessage*		DetachCurrentMessage();
			bool			IsMessageWaiting() const;

			void			AddHandler(BHandler* handler);
			bool			RemoveHandler(BHandler* handler);
			int32			CountHandlers() const;
			BHandler*		HandlerAt(int32 index) const;
			int32			IndexOf(BHandler* handler) const;

			BHandler*		PreferredHandler() const;
			void			SetPreferredHandler(BHandler* handler);

	virtual	thread_id		Run();
	virtual	void			Quit();
	virtual	bool			QuitRequested();

			bool			Lock();
			void			Unlock();
			status_t		LockWithTimeout(bigtime_t timeout);
			bool			IsLocked() const;
			thread_id		LockingThread() const;
			int32			CountLocks() const;

			thread_id		Thread() const;
			team_id			Team() const;
			int32			PortCapacity() const;
	static	BLooper*		LooperForThread(thread_id thread);

	virtual	BHandler*		ResolveSpecifier(BMessage* message, int32 index,
								BMessage* specifier, int32 what,
								const char* property);
	virtual	status_t		GetSupportedSuites(BMessage* data);

protected:
	// Called on the looper's thread for the next message; the default takes
	// it from the queue, waiting up to timeout.
			BMessage*		MessageFromPort(bigtime_t timeout
								= B_INFINITE_TIMEOUT);

private:
	friend class BPrivate::LooperState;
	friend class BHandler;
	friend class BMessenger;
	friend class BApplication;

			// Queue, lock, thread and handler list; owned.
			BPrivate::LooperState* fState;
};

#endif // _LOOPER_H
