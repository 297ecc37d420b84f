// BLooper, BHandler and local BMessengers: queue capacity, locking, quitting,
// replies, and messengers that outlive their targets.

#include "AppTestSupport.h"

#include <Handler.h>
#include <LooperState.h>
#include <Invoker.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The looper is held in a handler; capacity messages fill its queue, and a
// poster on another thread then waits until the looper takes one.
TEST(LooperQueue, FullQueueMakesAnotherThreadWait)
{
	// The message being handled has left the queue, so once the looper is held in 'hold' all three
	// places are free: 'fill' is posted for i = 0, 1 and 2, and the next message finds no room.
	const int32 kCapacity = 3;
	RecordingLooper* looper = new RecordingLooper("full", kCapacity);
	looper->Run();
	BMessenger messenger(looper);

	ASSERT_EQ(B_OK, looper->PostMessage('hold'));
	// Without this wait 'hold' could still be queued and take one of the three places; the last
	// 'fill' would then block the test's own thread.
	ASSERT_TRUE(WaitUntil([&] { return looper->fHeld.load(); }));
	for (int32 i = 0; i < kCapacity; i++)
		ASSERT_EQ(B_OK, looper->PostMessage('fill'));

	// Full: a bounded send gives up, a zero timeout does not wait at all.
	BMessage extra('xtra');
	// The bounded wait is 20 ms. The gate is still shut, so no place can come free during it.
	EXPECT_EQ(B_TIMED_OUT, messenger.SendMessage(&extra, (BHandler*)NULL,
		20000));
	EXPECT_EQ(B_WOULD_BLOCK, messenger.SendMessage(&extra, (BHandler*)NULL,
		0));

	std::atomic<bool> posted(false);
	std::atomic<status_t> postStatus(B_ERROR);
	std::thread poster([&] {
		postStatus = looper->PostMessage('last');
		posted = true;
	});
	// Still waiting after a while: nothing has made room.
	snooze(100000);
	// PostMessage() has no timeout here, so the flag stays false for as long as the poster is
	// blocked.
	EXPECT_FALSE(posted.load());

	// A gate stays open once opened, so the looper drains its queue from here on and the poster
	// gets its place.
	looper->fGate.Open();
	ASSERT_TRUE(WaitUntil([&] { return posted.load(); }));
	poster.join();
	EXPECT_EQ(B_OK, postStatus.load());
	// Messages are recorded in the order they are handled, so when 'last' is counted the three
	// 'fill' before it are counted too. Had a refused 'xtra' been queued after all, it would also
	// show by now.
	ASSERT_TRUE(WaitUntil([&] { return looper->Count('last') == 1; }));
	EXPECT_EQ((size_t)kCapacity, looper->Count('fill'));
	EXPECT_EQ(0u, looper->Count('xtra'));
	QuitLooper(looper);
}


// A handler that posts to its own full looper would wait for itself; it
// gets B_WOULD_BLOCK instead.
class SelfPoster : public BLooper {
public:
	SelfPoster() : BLooper("self", B_NORMAL_PRIORITY, 4) {}

	virtual void MessageReceived(BMessage* message)
	{
		// The 'more' messages this handler posts come back through here and go to the base class,
		// so they don't start another round of posting.
		if (message->what != 'self') {
			BLooper::MessageReceived(message);
			return;
		}
		// 'self' has left the queue while it is handled, so all four places are free: i = 0 to 3
		// succeed, i = 4 is refused and fPosted becomes 4. Ten tries are more than the queue can
		// hold.
		for (int32 i = 0; i < 10; i++) {
			status_t status = PostMessage('more');
			if (status != B_OK) {
				fStatus = status;
				fPosted = i;
				break;
			}
		}
		// Set last: the test reads fStatus and fPosted as soon as it sees this flag.
		fDone = true;
	}

	std::atomic<bool> fDone{false};
	std::atomic<status_t> fStatus{B_OK};
	// Stays -1 when no post was refused, which differs from a refusal at the very first post (0).
	std::atomic<int32> fPosted{-1};
};


TEST(LooperQueue, PosterOnOwnThreadGetsErrorInsteadOfDeadlock)
{
	SelfPoster* looper = new SelfPoster;
	looper->Run();
	ASSERT_EQ(B_OK, looper->PostMessage('self'));
	ASSERT_TRUE(WaitUntil([&] { return looper->fDone.load(); }));
	EXPECT_EQ(B_WOULD_BLOCK, looper->fStatus.load());
	EXPECT_EQ(4, looper->fPosted.load());
	QuitLooper(looper);
}


TEST(LooperQueue, MessagesFromOneThreadKeepTheirOrder)
{
	// The queue is much shorter than the 500 messages, so the posting thread can run into a full
	// queue and wait; the order must hold across such waits too.
	RecordingLooper* looper = new RecordingLooper("order", 8);
	looper->Run();
	const int32 kMessages = 500;
	for (int32 i = 0; i < kMessages; i++) {
		BMessage message('seq ');
		message.AddInt32("seq", i);
		ASSERT_EQ(B_OK, looper->PostMessage(&message));
	}
	ASSERT_TRUE(WaitUntil([&] {
		return looper->Sequence().size() == (size_t)kMessages;
	}));
	std::vector<int32> sequence = looper->Sequence();
	for (int32 i = 0; i < kMessages; i++)
		ASSERT_EQ(i, sequence[(size_t)i]);
	QuitLooper(looper);
}


TEST(LooperLock, IsRecursiveAndExcludesOtherThreads)
{
	RecordingLooper* looper = new RecordingLooper("lock");
	// A new looper belongs to the thread that made it until Run().
	EXPECT_TRUE(looper->IsLocked());
	// This one lock comes from the constructor, and Run() gives it up.
	EXPECT_EQ(1, looper->CountLocks());
	looper->Run();
	EXPECT_FALSE(looper->IsLocked());

	ASSERT_TRUE(looper->Lock());
	ASSERT_TRUE(looper->Lock());
	EXPECT_TRUE(looper->IsLocked());
	EXPECT_EQ(2, looper->CountLocks());
	EXPECT_EQ(find_thread(NULL), looper->LockingThread());

	status_t other = B_OK;
	// Joined at once, so the plain variable is written before it is read and is not shared between
	// running threads.
	std::thread([&] { other = looper->LockWithTimeout(20000); }).join();
	EXPECT_EQ(B_TIMED_OUT, other);

	// While the lock is held, messages wait.
	ASSERT_EQ(B_OK, looper->PostMessage('wait'));
	snooze(50000);
	EXPECT_EQ(0u, looper->Count('wait'));

	looper->Unlock();
	// Two Lock() calls need two Unlock() calls: the count went from 2 to 1, so this thread still
	// owns the looper and a zero timeout elsewhere fails at once.
	EXPECT_TRUE(looper->IsLocked());
	std::thread([&] { other = looper->LockWithTimeout(0); }).join();
	EXPECT_EQ(B_WOULD_BLOCK, other);
	looper->Unlock();
	EXPECT_FALSE(looper->IsLocked());

	ASSERT_TRUE(WaitUntil([&] { return looper->Count('wait') == 1; }));
	std::thread([&] {
		// 'wait' is counted while its handler still runs, so the loop may hold the lock a moment
		// longer. A long timeout allows for that where zero could fail.
		other = looper->LockWithTimeout(kWatchdog);
		// A lock belongs to the thread that took it, so it must be given back here and not by the
		// test's thread.
		if (other == B_OK)
			looper->Unlock();
	}).join();
	EXPECT_EQ(B_OK, other);
	QuitLooper(looper);
}


TEST(LooperQuit, FromAnotherThreadEndsTheThreadAndDeletesTheLooper)
{
	// Both flags live on the test's stack because the destructor reports through them after the
	// looper's own fields can no longer be read.
	std::atomic<bool> deleted(false);
	std::atomic<thread_id> deletedOn(-1);
	RecordingLooper* looper = new RecordingLooper("quit", 10, &deleted,
		&deletedOn);
	thread_id thread = looper->Run();
	EXPECT_GT(thread, 0);
	EXPECT_EQ(thread, looper->Thread());
	BMessenger messenger(looper);
	ASSERT_TRUE(messenger.IsValid());

	// Messages still queued at the quit answer their waiting senders.
	ASSERT_TRUE(looper->Lock());
	// Quit() needs the lock held. Called from another thread, it returns after the looper is
	// deleted, so the flags are checked without waiting. The looper pointer dangles from here on,
	// and only the messenger is used.
	looper->Quit();
	EXPECT_TRUE(deleted.load());
	EXPECT_EQ(find_thread(NULL), deletedOn.load());
	EXPECT_FALSE(messenger.IsValid());
	EXPECT_EQ(B_BAD_PORT_ID, messenger.SendMessage('late'));
	EXPECT_FALSE(messenger.LockTarget());
}


TEST(LooperQuit, FromItsOwnThreadDeletesItThere)
{
	std::atomic<bool> deleted(false);
	std::atomic<thread_id> deletedOn(-1);
	RecordingLooper* looper = new RecordingLooper("own", 10, &deleted,
		&deletedOn);
	thread_id thread = looper->Run();
	BMessenger messenger(looper);
	// The handler for 'quit' calls Quit() on the looper's own thread, where the lock is already
	// held for the dispatch.
	ASSERT_EQ(B_OK, messenger.SendMessage('quit'));
	ASSERT_TRUE(WaitUntil([&] { return deleted.load(); }));
	// The destructor stores the thread before it sets the deleted flag, so the value is complete
	// here.
	EXPECT_EQ(thread, deletedOn.load());
	// The flag is set in the derived destructor, before the base class has finished, so the
	// messenger may stay valid for a moment.
	ASSERT_TRUE(WaitUntil([&] { return !messenger.IsValid(); }));
}


TEST(LooperQuit, NeverRunLooperIsDeletedAtOnce)
{
	std::atomic<bool> deleted(false);
	RecordingLooper* looper = new RecordingLooper("never", 10, &deleted);
	looper->PostMessage('wait');
	// No Lock() is needed: the looper was never run, so this thread still has the lock from the
	// constructor.
	looper->Quit();
	EXPECT_TRUE(deleted.load());
}


// A thread blocked on the lock of a looper that quits wakes with an error;
// it never touches the deleted looper.
TEST(LooperQuit, WaiterOnTheLockWakesWhenTheLooperGoes)
{
	RecordingLooper* looper = new RecordingLooper("waiters");
	looper->Run();
	BMessenger messenger(looper);
	ASSERT_TRUE(looper->Lock());
	std::atomic<int> result(-1);
	// The result is 1 for a lock taken, 0 for a refusal and -1 while the thread hasn't finished.
	// It goes through the messenger because the looper pointer may dangle by the time the thread
	// wakes.
	std::thread waiter([&] { result = messenger.LockTarget() ? 1 : 0; });
	snooze(50000);
	looper->Quit();
	waiter.join();
	EXPECT_EQ(0, result.load());
}


TEST(Messenger, SynchronousReply)
{
	RecordingLooper* looper = new RecordingLooper("reply");
	looper->Run();
	BMessenger messenger(looper);

	BMessage ping('ping');
	ping.AddInt32("value", 41);
	BMessage reply;
	ASSERT_EQ(B_OK, messenger.SendMessage(&ping, &reply));
	EXPECT_EQ((uint32)'pong', reply.what);
	EXPECT_EQ(42, reply.GetInt32("value", 0));
	EXPECT_TRUE(reply.IsReply());

	// Handled without a reply: the sender hears B_NO_REPLY, never waits
	// for ever.
	BMessage drop('drop');
	ASSERT_EQ(B_OK, messenger.SendMessage(&drop, &reply));
	EXPECT_EQ((uint32)B_NO_REPLY, reply.what);

	// Nobody handles it: B_MESSAGE_NOT_UNDERSTOOD.
	BMessage unknown('nope');
	// RecordingLooper swallows codes it doesn't know, which would give B_NO_REPLY. 'nope' is the
	// one it hands to the base class, and that sends this answer.
	ASSERT_EQ(B_OK, messenger.SendMessage(&unknown, &reply));
	EXPECT_EQ((uint32)B_MESSAGE_NOT_UNDERSTOOD, reply.what);

	// Held up in the queue, the reply is waited for only so long.
	ASSERT_EQ(B_OK, looper->PostMessage('hold'));
	ASSERT_TRUE(WaitUntil([&] { return looper->fHeld.load(); }));
	// Delivery may take any time, but the reply is given 20 ms. The ping itself is delivered and
	// stays queued behind 'hold'.
	EXPECT_EQ(B_TIMED_OUT, messenger.SendMessage(&ping, &reply,
		B_INFINITE_TIMEOUT, 20000));
	looper->fGate.Open();
	// The reply to the call that gave up goes nowhere, not to the next one.
	BMessage next('ping');
	next.AddInt32("value", 7);
	ASSERT_EQ(B_OK, messenger.SendMessage(&next, &reply));
	// The abandoned ping carried 41 and is answered with 42 once the gate opens; 7 + 1 = 8 shows
	// that this reply belongs to the second call.
	EXPECT_EQ(8, reply.GetInt32("value", 0));
	QuitLooper(looper);
}


// A handler that replies twice and sends synchronously to its own looper.
class Replier : public BLooper {
public:
	Replier() : BLooper("replier") {}

	virtual void MessageReceived(BMessage* message)
	{
		if (message->what == 'twic') {
			fWasWaiting = message->IsSourceWaiting();
			fFirst = message->SendReply('one ');
			fSecond = message->SendReply('two ');
			fWaitingAfter = message->IsSourceWaiting();
			BMessage self('self');
			BMessage reply;
			// Waiting here could not end: the thread that would have to handle 'self' is this one.
			fSelf = BMessenger(this).SendMessage(&self, &reply);
			fDone = true;
			return;
		}
		if (message->what == 'conv') {
			// A reply that waits for an answer of its own.
			BMessage answer('ans?');
			BMessage answerToAnswer;
			// One second to deliver the reply, then up to five for the answer to it. The handler
			// and its looper are blocked meanwhile.
			fConversation = message->SendReply(&answer, &answerToAnswer,
				1000000, 5000000);
			fAnswerToAnswer = answerToAnswer.what;
			fDone = true;
			return;
		}
		BLooper::MessageReceived(message);
	}

	std::atomic<bool> fDone{false};
	std::atomic<bool> fWasWaiting{false};
	// Starts true, unlike the other flags, because the test expects false and must not pass on a
	// value that was never written.
	std::atomic<bool> fWaitingAfter{true};
	std::atomic<status_t> fFirst{B_ERROR};
	std::atomic<status_t> fSecond{B_ERROR};
	std::atomic<status_t> fSelf{B_ERROR};
	std::atomic<status_t> fConversation{B_ERROR};
	std::atomic<uint32> fAnswerToAnswer{0};
};


TEST(Messenger, OneReplyPerMessageAndNoWaitingForOneself)
{
	Replier* looper = new Replier;
	looper->Run();
	BMessage message('twic');
	BMessage reply;
	ASSERT_EQ(B_OK, BMessenger(looper).SendMessage(&message, &reply));
	EXPECT_EQ((uint32)'one ', reply.what);
	// 'one ' releases the sender while the handler is still running, so its remaining results have
	// to be waited for.
	ASSERT_TRUE(WaitUntil([&] { return looper->fDone.load(); }));
	EXPECT_TRUE(looper->fWasWaiting.load());
	EXPECT_EQ(B_OK, looper->fFirst.load());
	EXPECT_EQ(B_DUPLICATE_REPLY, looper->fSecond.load());
	EXPECT_FALSE(looper->fWaitingAfter.load());
	EXPECT_EQ(B_WOULD_BLOCK, looper->fSelf.load());
	QuitLooper(looper);
}


// The sender answers a reply that waits for it; one it leaves unanswered
// gets B_NO_REPLY as it is deleted.
TEST(Messenger, ReplyThatWaitsForItsOwnAnswer)
{
	struct Case {
		bool answer;
		uint32 expected;
	};
	const Case cases[] = {{true, 'fine'}, {false, B_NO_REPLY}};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.answer ? "answered" : "left unanswered");
		Replier* looper = new Replier;
		looper->Run();
		{
			// The block ends the life of the reply before the wait below. In the unanswered case
			// its deletion is what sends B_NO_REPLY; if it lived on, the handler would sit out its
			// five seconds.
			BMessage message('conv');
			BMessage reply;
			ASSERT_EQ(B_OK, BMessenger(looper).SendMessage(&message, &reply));
			EXPECT_EQ((uint32)'ans?', reply.what);
			EXPECT_TRUE(reply.IsSourceWaiting());
			if (test.answer) {
				EXPECT_EQ(B_OK, reply.SendReply('fine'));
			}
		}
		ASSERT_TRUE(WaitUntil([&] { return looper->fDone.load(); }));
		EXPECT_EQ(B_OK, looper->fConversation.load());
		EXPECT_EQ(test.expected, looper->fAnswerToAnswer.load());
		QuitLooper(looper);
	}
}


TEST(Messenger, TargetThatIsGoneFailsCleanly)
{
	RecordingLooper* looper = new RecordingLooper("gone");
	looper->Run();
	BHandler* handler = new BHandler("doomed");
	ASSERT_TRUE(looper->Lock());
	looper->AddHandler(handler);
	looper->Unlock();

	BMessenger toHandler(handler);
	EXPECT_TRUE(toHandler.IsValid());
	EXPECT_TRUE(toHandler.IsTargetLocal());
	BLooper* found = NULL;
	EXPECT_EQ(handler, toHandler.Target(&found));
	EXPECT_EQ(looper, found);

	// The handler is removed and deleted under one lock, so the loop can't dispatch to it in
	// between.
	ASSERT_TRUE(looper->Lock());
	EXPECT_TRUE(looper->RemoveHandler(handler));
	delete handler;
	looper->Unlock();

	EXPECT_FALSE(toHandler.IsValid());
	// The looper still runs, so the error names the handler. Once the looper itself is gone, sends
	// fail with B_BAD_PORT_ID instead.
	EXPECT_EQ(B_BAD_HANDLER, toHandler.SendMessage('late'));
	BMessage reply;
	BMessage late('late');
	EXPECT_EQ(B_BAD_HANDLER, toHandler.SendMessage(&late, &reply));
	EXPECT_EQ(NULL, toHandler.Target(&found));

	BMessenger toLooper(looper);
	QuitLooper(looper);
	EXPECT_FALSE(toLooper.IsValid());
	EXPECT_EQ(B_BAD_PORT_ID, toLooper.SendMessage('late'));
	EXPECT_EQ(B_BAD_PORT_ID, toLooper.SendMessage(&late, &reply));

	BMessenger nothing;
	EXPECT_FALSE(nothing.IsValid());
	EXPECT_NE(B_OK, nothing.SendMessage('none'));
}


// A message that waits in the queue for a handler deleted meanwhile is
// dropped, and its waiting sender hears B_NO_REPLY.
class Killer : public RecordingLooper {
public:
	Killer() : RecordingLooper("killer") {}

	virtual void MessageReceived(BMessage* message)
	{
		if (message->what == 'kill') {
			// Runs during a dispatch, so the looper is locked as RemoveHandler() requires. Removal
			// comes before the delete so that the looper keeps no pointer to freed memory.
			RemoveHandler(fVictim);
			delete fVictim;
			fVictim = NULL;
			return;
		}
		RecordingLooper::MessageReceived(message);
	}

	BHandler* fVictim = NULL;
};


TEST(Messenger, MessageForHandlerDeletedWhileQueuedIsDropped)
{
	Killer* looper = new Killer;
	looper->fVictim = new BHandler("short-lived");
	looper->AddHandler(looper->fVictim);
	BMessenger toHandler(looper->fVictim);
	looper->Run();

	ASSERT_EQ(B_OK, looper->PostMessage('hold'));
	ASSERT_TRUE(WaitUntil([&] { return looper->fHeld.load(); }));
	ASSERT_EQ(B_OK, looper->PostMessage('kill'));
	std::atomic<uint32> what(0);
	std::atomic<status_t> status(B_ERROR);
	// The synchronous send blocks until the ping is dropped, so it needs its own thread; this one
	// has to open the gate.
	std::thread sender([&] {
		BMessage message('ping');
		BMessage reply;
		status = toHandler.SendMessage(&message, &reply);
		what = reply.what;
	});
	// The ping waits behind the kill (the held message no longer counts).
	ASSERT_TRUE(WaitUntil([&] {
		// The two are 'kill' and 'ping'. If the gate opened before the ping was queued, the victim
		// could be gone already and the send would fail with B_BAD_HANDLER instead of reaching the
		// queue.
		return BPrivate::LooperState::Of(looper)->fPort->CountWaiting() == 2;
	}));
	looper->fGate.Open();
	sender.join();
	// Delivery succeeded, so the status is B_OK; that nobody handled the ping shows in the reply's
	// code alone.
	EXPECT_EQ(B_OK, status.load());
	EXPECT_EQ((uint32)B_NO_REPLY, what.load());
	EXPECT_FALSE(toHandler.IsValid());
	QuitLooper(looper);
}


TEST(Looper, CurrentMessageAndDetaching)
{
	class Detacher : public BLooper {
	public:
		Detacher() : BLooper("detacher") {}

		virtual void MessageReceived(BMessage* message)
		{
			fSawCurrent = CurrentMessage() == message;
			// Detaching passes ownership to the caller. The looper would otherwise delete the
			// message after the dispatch, and the test reads it later.
			fDetached = DetachCurrentMessage();
			fCurrentAfter = CurrentMessage() == NULL;
			fDone = true;
		}

		std::atomic<bool> fDone{false};
		std::atomic<bool> fSawCurrent{false};
		std::atomic<bool> fCurrentAfter{false};
		BMessage* fDetached = NULL;
	};

	Detacher* looper = new Detacher;
	looper->Run();
	EXPECT_EQ(NULL, looper->CurrentMessage());
	BMessage message('dtch');
	message.AddString("kept", "yes");
	ASSERT_EQ(B_OK, looper->PostMessage(&message));
	ASSERT_TRUE(WaitUntil([&] { return looper->fDone.load(); }));
	// The handler runs with the looper locked, so getting the lock means it has returned.
	ASSERT_TRUE(looper->Lock());
	EXPECT_TRUE(looper->fSawCurrent.load());
	EXPECT_TRUE(looper->fCurrentAfter.load());
	ASSERT_NE(nullptr, looper->fDetached);
	EXPECT_STREQ("yes", looper->fDetached->GetString("kept", ""));
	EXPECT_TRUE(looper->fDetached->WasDelivered());
	// Deleted before Quit(), since the pointer is a field of the looper.
	delete looper->fDetached;
	looper->Quit();
}


TEST(Looper, HandlersAndPreferredHandler)
{
	class Counter : public BHandler {
	public:
		Counter(const char* name) : BHandler(name) {}
		virtual void MessageReceived(BMessage* message)
		{
			if (message->what == 'cnt ')
				fCount++;
			else
				BHandler::MessageReceived(message);
		}
		std::atomic<int32> fCount{0};
	};

	RecordingLooper* looper = new RecordingLooper("handlers");
	Counter* first = new Counter("first");
	Counter* second = new Counter("second");
	looper->AddHandler(first);
	looper->AddHandler(second);
	// The looper counts as its own first handler, at index 0, so two added handlers make three.
	EXPECT_EQ(3, looper->CountHandlers());
	EXPECT_EQ(looper, looper->HandlerAt(0));
	EXPECT_EQ(1, looper->IndexOf(first));
	EXPECT_EQ(looper, first->Looper());
	// Unhandled messages travel on to the looper.
	EXPECT_EQ(looper, first->NextHandler());
	looper->SetPreferredHandler(second);
	looper->Run();

	// The first message names its handler. The next two name none and go to the preferred handler,
	// which makes second's count 2. 'othr' is unknown to first and moves along the chain to the
	// looper, which records it.
	ASSERT_EQ(B_OK, looper->PostMessage('cnt ', first));
	ASSERT_EQ(B_OK, looper->PostMessage('cnt ', NULL));
	ASSERT_EQ(B_OK, BMessenger(NULL, looper).SendMessage('cnt '));
	ASSERT_EQ(B_OK, looper->PostMessage('othr', first));
	ASSERT_TRUE(WaitUntil([&] {
		return first->fCount == 1 && second->fCount == 2
			&& looper->Count('othr') == 1;
	}));

	// A handler of another looper is refused.
	BHandler stranger("stranger");
	EXPECT_EQ(B_MISMATCHED_VALUES, looper->PostMessage('cnt ', &stranger));
	status_t status = B_OK;
	// A constructor can't return an error, so it reports through the status argument, preset to
	// B_OK to show that it was written.
	BMessenger toStranger(&stranger, NULL, &status);
	EXPECT_EQ(B_MISMATCHED_VALUES, status);
	EXPECT_FALSE(toStranger.IsValid());

	ASSERT_TRUE(looper->Lock());
	EXPECT_TRUE(looper->RemoveHandler(first));
	EXPECT_FALSE(looper->RemoveHandler(first));
	EXPECT_EQ(NULL, first->Looper());
	looper->Unlock();
	delete first;
	// A looper does not own its handlers; they outlive it here.
	QuitLooper(looper);
	// Quitting detached the handler, so it can be deleted without a lock.
	EXPECT_EQ(NULL, second->Looper());
	delete second;
}


TEST(Looper, LooperForThreadAndHandlerLocking)
{
	RecordingLooper* looper = new RecordingLooper("finder");
	BHandler* handler = new BHandler("member");
	looper->AddHandler(handler);
	thread_id thread = looper->Run();
	EXPECT_EQ(looper, BLooper::LooperForThread(thread));
	// The test's own thread runs no looper's loop.
	EXPECT_EQ(NULL, BLooper::LooperForThread(find_thread(NULL)));
	ASSERT_TRUE(handler->LockLooper());
	EXPECT_TRUE(looper->IsLocked());
	handler->UnlockLooper();
	EXPECT_FALSE(looper->IsLocked());
	BHandler loose("loose");
	EXPECT_FALSE(loose.LockLooper());
	QuitLooper(looper);
	// The handler no longer has a looper after the quit, so this returns false and doesn't reach
	// for the deleted one.
	EXPECT_FALSE(handler->LockLooper());
	delete handler;
}


TEST(Invoker, SendsItsMessageToItsTarget)
{
	RecordingLooper* looper = new RecordingLooper("invoked");
	looper->Run();

	BInvoker empty;
	EXPECT_EQ(B_BAD_VALUE, empty.Invoke());
	EXPECT_EQ(0u, empty.Command());

	BInvoker invoker(new BMessage('invk'), looper);
	EXPECT_EQ((uint32)'invk', invoker.Command());
	EXPECT_TRUE(invoker.IsTargetLocal());
	BLooper* targetLooper = NULL;
	invoker.Target(&targetLooper);
	EXPECT_EQ(looper, targetLooper);
	ASSERT_EQ(B_OK, invoker.Invoke());
	BMessage other('othr');
	// A message passed in is sent for this one call and leaves the invoker's own in place.
	ASSERT_EQ(B_OK, invoker.Invoke(&other));
	// The invoker owns its message; a new one replaces it.
	ASSERT_EQ(B_OK, invoker.SetMessage(new BMessage('next')));
	ASSERT_EQ(B_OK, invoker.Invoke());
	ASSERT_TRUE(WaitUntil([&] {
		return looper->Count('invk') == 1 && looper->Count('othr') == 1
			&& looper->Count('next') == 1;
	}));

	BInvoker byMessenger(new BMessage('msgr'), BMessenger(looper));
	byMessenger.SetTimeout(1000000);
	EXPECT_EQ(1000000, byMessenger.Timeout());
	ASSERT_EQ(B_OK, byMessenger.Invoke());
	ASSERT_TRUE(WaitUntil([&] { return looper->Count('msgr') == 1; }));

	QuitLooper(looper);
	// The invoker outlives its target and reports the failure as a status, as a messenger to a
	// deleted looper does.
	EXPECT_EQ(B_BAD_PORT_ID, invoker.Invoke());
}

}	// namespace
