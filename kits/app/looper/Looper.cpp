// BLooper: a thread, a bounded queue and a recursive lock (see Looper.h for
// the threading model).

#include <Looper.h>

#include <Application.h>
#include <HandlerAccess.h>
#include <LooperState.h>
#include <Message.h>
#include <MessageDelivery.h>
#include <MessengerAccess.h>
#include <MessengerPrivate.h>
#include <Messenger.h>
#include <OSPrivate.h>
#include <Transport.h>

#include <pthread.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <future>

using BPrivate::LooperState;
using BPrivate::MessageDelivery;
using BPrivate::Port;
using BPrivate::PortEntry;
namespace TokenSpace = BPrivate::TokenSpace;

namespace {

// How many times one message may be handed from handler to handler while
// its specifiers are resolved; a chain of handlers that hand a message back
// and forth without popping a specifier would otherwise loop for ever.
const int32 kMaxSpecifierSteps = 64;

}	// namespace


// #pragma mark - LooperState


LooperState::LooperState(BLooper* looper, int32 capacity)
	:
	fLooper(looper),
	fPort(std::make_shared<Port>(capacity)),
	fLock(std::make_shared<BPrivate::LooperLock>()),
	fPreferred(NULL),
	fCurrentMessage(NULL),
	fThread(-1),
	fRunCalled(false),
	fConstructionLock(false),
	fPriority(B_NORMAL_PRIORITY),
	fQuitOnOwnThread(false)
{
}


LooperState::~LooperState()
{
}


void
LooperState::Dispose(BMessage* message)
{
	if (message == NULL)
		return;
	// The message reached its team; whoever waits for its reply learns now
	// that none will come.
	MessageDelivery::AddFlags(message, BPrivate::kDeliveryDelivered);
	MessageDelivery::MessageDeleted(message);
	delete message;
}


void
LooperState::ClosePort()
{
	for (PortEntry& entry : fPort->Close())
		Dispose(entry.message);
}


BHandler*
LooperState::HandlerFor(int32 target) const
{
	if (target == B_PREFERRED_TOKEN)
		return fPreferred != NULL ? fPreferred : fLooper;
	if (!TokenSpace::IsHandlerInPort(target, fPort->ID()))
		return NULL;
	return TokenSpace::HandlerForToken(target);
}


void
LooperState::Loop()
{
	std::deque<PortEntry> batch;
	while (!fQuitOnOwnThread && !fLock->IsQuitting()) {
		// An idle looper that just answered another team's call waits for
		// that team's next request on its connection itself.
		BPrivate::Transport::ParkLooper(*fPort);
		// Take every waiting message in one go, then handle them without
		// the port's lock, so posters are never held up by a dispatch.
		if (fPort->ReadBatch(&batch, B_INFINITE_TIMEOUT) != B_OK)
			break;
		while (!batch.empty()) {
			PortEntry entry = batch.front();
			batch.pop_front();
			fPort->Consumed();
			if (fLock->AcquireForDispatch() != B_OK) {
				// Quit() from another thread: it holds the lock and waits
				// for this loop to end.
				Dispose(entry.message);
				break;
			}
			Dispatch(entry.message, entry.target);
			if (fQuitOnOwnThread) {
				// The lock stays held: the looper is deleted next, on this
				// thread, and nobody may take it in between.
				break;
			}
			fLock->Release();
		}
		if (fQuitOnOwnThread || fLock->IsQuitting())
			break;
	}
	for (PortEntry& entry : batch)
		Dispose(entry.message);
	fPort->Consumed((int32)batch.size());
}


void
LooperState::Dispatch(BMessage* message, int32 target)
{
	MessageDelivery::AddFlags(message, BPrivate::kDeliveryDelivered);
	BHandler* handler = HandlerFor(target);
	if (handler == NULL) {
		// The handler went away while the message waited.
		Dispose(message);
		return;
	}
	fCurrentMessage = message;

	// Resolve the scripting specifiers: each handler either takes the
	// message (returning itself), hands it on, or answers it (NULL).
	int32 index;
	BMessage specifier;
	int32 what;
	const char* property;
	for (int32 step = 0; handler != NULL && step < kMaxSpecifierSteps;
			step++) {
		if (message->GetCurrentSpecifier(&index, &specifier, &what,
				&property) != B_OK)
			break;
		BHandler* next = handler->ResolveSpecifier(message, index,
			&specifier, what, property);
		if (next == NULL) {
			handler = NULL;
			break;
		}
		if (next->Looper() != fLooper) {
			// Another looper of this team takes over; it resolves the rest.
			BMessenger forward(next, NULL);
			BPrivate::deliver_local(BPrivate::MessengerAccess::Port(forward),
				BPrivate::HandlerAccess::Token(next), message,
				MessageDelivery::ReturnAddress(message),
				MessageDelivery::Flags(message)
					& ~BPrivate::kDeliveryDelivered,
				B_INFINITE_TIMEOUT);
			// The forwarded copy owes the reply now, not this one.
			MessageDelivery::AddFlags(message, BPrivate::kDeliveryReplied);
			handler = NULL;
			break;
		}
		int32 newIndex;
		bool same = next == handler;
		handler = next;
		if (same && (message->GetCurrentSpecifier(&newIndex) != B_OK
				|| newIndex == index))
			break;
	}
	if (handler != NULL)
		fLooper->DispatchMessage(message, handler);

	// The handler may have detached the message; it owns it then.
	BMessage* current = fCurrentMessage;
	fCurrentMessage = NULL;
	Dispose(current);
}


// #pragma mark - local delivery


namespace BPrivate {

status_t
deliver_local(int32 port, int32 target, const BMessage* message,
	const BMessenger& replyTo, uint32 flags, bigtime_t timeout)
{
	if (message == NULL)
		return B_BAD_VALUE;
	std::shared_ptr<Port> destination = TokenSpace::FindPort(port);
	if (!destination)
		return B_BAD_PORT_ID;
	if (target >= 0 && !TokenSpace::IsHandlerInPort(target, port))
		return B_BAD_HANDLER;

	BMessage* copy = new BMessage(*message);
	MessageDelivery::Reset(copy);
	MessageDelivery::SetReturnAddress(copy, replyTo);
	MessageDelivery::SetFlags(copy, flags);
	status_t status = destination->Write(copy, target, timeout);
	if (status != B_OK) {
		// Never delivered: nobody is owed anything by this copy.
		MessageDelivery::Reset(copy);
		delete copy;
	}
	return status;
}


status_t
deliver_local_adopt(int32 port, int32 target, BMessage* message,
	bigtime_t timeout)
{
	if (message == NULL)
		return B_BAD_VALUE;
	std::shared_ptr<Port> destination = TokenSpace::FindPort(port);
	if (!destination)
		return B_BAD_PORT_ID;
	if (target >= 0 && !TokenSpace::IsHandlerInPort(target, port))
		return B_BAD_HANDLER;
	return destination->Write(message, target, timeout);
}


status_t
deliver_local_quietly(int32 port, int32 target, BMessage* message,
	std::shared_ptr<Port>* wake)
{
	std::shared_ptr<Port> destination = TokenSpace::FindPort(port);
	if (!destination)
		return B_BAD_PORT_ID;
	if (target >= 0 && !TokenSpace::IsHandlerInPort(target, port))
		return B_BAD_HANDLER;
	status_t status = destination->WriteQuietly(message, target);
	if (status == B_OK)
		*wake = destination;
	return status;
}


BMessenger
messenger_for_looper(const BLooper* looper)
{
	if (looper == NULL)
		return BMessenger();
	return MessengerAccess::Make(current_team(),
		LooperState::Of(looper)->fPort->ID(),
		B_PREFERRED_TOKEN);
}

}	// namespace BPrivate


// #pragma mark - BLooper


BLooper::BLooper(const char* name, int32 priority, int32 portCapacity)
	:
	BHandler(name),
	fState(new LooperState(this, portCapacity))
{
	fState->fPriority = priority;
	TokenSpace::AddLooper(this, fState);
	AddHandler(this);
	fState->fLock->Acquire(B_INFINITE_TIMEOUT);
	fState->fConstructionLock = true;
}


BLooper::BLooper(BMessage* data)
	:
	BHandler(data),
	fState(NULL)
{
	int32 capacity = B_LOOPER_PORT_DEFAULT_CAPACITY;
	int32 priority = B_NORMAL_PRIORITY;
	if (data != NULL) {
		data->FindInt32("_port_cap", &capacity);
		data->FindInt32("_prio", &priority);
	}
	fState = new LooperState(this, capacity);
	fState->fPriority = priority;
	TokenSpace::AddLooper(this, fState);
	AddHandler(this);
	fState->fLock->Acquire(B_INFINITE_TIMEOUT);
	fState->fConstructionLock = true;
}


BLooper::~BLooper()
{
	LooperState* state = fState;
	// A running looper deleted directly (not through Quit) is stopped
	// first, so its thread never runs on a destroyed object.
	if (state->fThreadObject.joinable()
		&& state->fThread != find_thread(NULL)) {
		state->fLock->SetQuitting();
		state->fPort->Write(new BMessage(_QUIT_), B_PREFERRED_TOKEN, 0, true);
		state->fThreadObject.join();
	}
	if (state->fThreadObject.joinable())
		state->fThreadObject.detach();

	// From here no sender finds the port, and everything still queued
	// answers its waiting senders.
	TokenSpace::RemoveLooper(state);
	state->ClosePort();

	for (BHandler* handler : state->fHandlers) {
		handler->_SetLooper(NULL);
		if (handler->fNextHandler == this)
			handler->fNextHandler = NULL;
	}
	state->fHandlers.clear();
	state->fLock->SetDead();
	fState = NULL;
	delete state;
}


BArchivable*
BLooper::Instantiate(BMessage* data)
{
	if (!validate_instantiation(data, "BLooper"))
		return NULL;
	return new BLooper(data);
}


status_t
BLooper::Archive(BMessage* data, bool deep) const
{
	status_t status = BHandler::Archive(data, deep);
	if (status == B_OK)
		status = data->AddInt32("_port_cap", fState->fPort->Capacity());
	if (status == B_OK)
		status = data->AddInt32("_prio", fState->fPriority);
	return status;
}


status_t
BLooper::PostMessage(uint32 command)
{
	BMessage message(command);
	return PostMessage(&message, this, NULL);
}


status_t
BLooper::PostMessage(BMessage* message)
{
	return PostMessage(message, this, NULL);
}


status_t
BLooper::PostMessage(uint32 command, BHandler* handler, BHandler* replyTo)
{
	BMessage message(command);
	return PostMessage(&message, handler, replyTo);
}


status_t
BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo)
{
	if (message == NULL)
		return B_BAD_VALUE;
	int32 target = B_PREFERRED_TOKEN;
	if (handler != NULL) {
		target = BPrivate::HandlerAccess::Token(handler);
		if (!TokenSpace::IsHandlerInPort(target, fState->fPort->ID()))
			return B_MISMATCHED_VALUES;
	}
	BMessenger returnAddress;
	uint32 flags = 0;
	if (replyTo != NULL) {
		returnAddress = BMessenger(replyTo, NULL);
		flags |= BPrivate::kDeliveryReplyWanted;
	} else
		returnAddress = be_app_messenger;
	return BPrivate::deliver_local(fState->fPort->ID(), target, message,
		returnAddress, flags, B_INFINITE_TIMEOUT);
}


void
BLooper::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (message == NULL || handler == NULL)
		return;
	switch (message->what) {
		case _QUIT_:
			if (handler == this) {
				Quit();
				return;
			}
			break;
		case B_QUIT_REQUESTED:
			if (handler == this) {
				bool quit = QuitRequested();
				if (message->IsSourceWaiting()) {
					BMessage reply(B_REPLY);
					reply.AddBool("result", quit);
					message->SendReply(&reply);
				}
				if (quit)
					Quit();
				return;
			}
			break;
	}
	handler->MessageReceived(message);
}


void
BLooper::MessageReceived(BMessage* message)
{
	BHandler::MessageReceived(message);
}


BMessage*
BLooper::CurrentMessage() const
{
	return fState->fCurrentMessage;
}


BMessage*
BLooper::DetachCurrentMessage()
{
	BMessage* message = fState->fCurrentMessage;
	fState->fCurrentMessage = NULL;
	return message;
}


bool
BLooper::IsMessageWaiting() const
{
	return fState->fPort->CountWaiting() > 0;
}


void
BLooper::AddHandler(BHandler* handler)
{
	if (handler == NULL || handler->Looper() != NULL)
		return;
	fState->fHandlers.push_back(handler);
	handler->_SetLooper(this);
	// Unhandled messages travel on to the looper, as on BeOS.
	if (handler != this && handler->NextHandler() == NULL)
		handler->SetNextHandler(this);
}


bool
BLooper::RemoveHandler(BHandler* handler)
{
	if (handler == NULL || handler == this || handler->Looper() != this)
		return false;
	auto& handlers = fState->fHandlers;
	for (auto it = handlers.begin(); it != handlers.end(); ++it) {
		if (*it != handler)
			continue;
		handlers.erase(it);
		handler->_SetLooper(NULL);
		handler->SetNextHandler(NULL);
		for (BHandler* other : handlers) {
			if (other->NextHandler() == handler)
				other->SetNextHandler(this);
		}
		if (fState->fPreferred == handler)
			fState->fPreferred = NULL;
		return true;
	}
	return false;
}


int32
BLooper::CountHandlers() const
{
	return (int32)fState->fHandlers.size();
}


BHandler*
BLooper::HandlerAt(int32 index) const
{
	if (index < 0 || index >= CountHandlers())
		return NULL;
	return fState->fHandlers[(size_t)index];
}


int32
BLooper::IndexOf(BHandler* handler) const
{
	for (size_t i = 0; i < fState->fHandlers.size(); i++) {
		if (fState->fHandlers[i] == handler)
			return (int32)i;
	}
	return -1;
}


BHandler*
BLooper::PreferredHandler() const
{
	return fState->fPreferred;
}


void
BLooper::SetPreferredHandler(BHandler* handler)
{
	if (handler != NULL && handler->Looper() != this)
		return;
	fState->fPreferred = handler;
}


thread_id
BLooper::Run()
{
	LooperState* state = fState;
	if (state->fRunCalled)
		return B_BAD_THREAD_STATE;
	state->fRunCalled = true;

	std::promise<thread_id> started;
	std::future<thread_id> startedFuture = started.get_future();
	std::string name = Name() != NULL ? Name() : "looper";
	int32 priority = state->fPriority;
	// The new thread waits at this gate until fThreadObject is assigned, so
	// that a Quit() on it can never detach a thread object not yet set.
	std::unique_lock<std::mutex> gate(state->fRunGate);
	state->fThreadObject = std::thread([state, name, priority, &started] {
		thread_id self = find_thread(NULL);
		// Linux keeps at most 15 characters of a thread's name.
		pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
		if (priority < B_NORMAL_PRIORITY) {
			// Lower priorities map onto a higher nice value; raising one
			// needs privileges a user's application does not have.
			setpriority(PRIO_PROCESS, (id_t)self,
				(B_NORMAL_PRIORITY - priority) * 19 / B_NORMAL_PRIORITY);
		}
		state->fPort->SetReader(self);
		state->fThread = self;
		started.set_value(self);
		{
			std::lock_guard<std::mutex> passGate(state->fRunGate);
		}

		state->Loop();

		if (state->fQuitOnOwnThread) {
			// Quit() on this thread: the looper ends here, on its thread.
			BLooper* looper = state->fLooper;
			state->fThreadObject.detach();
			delete looper;
		}
	});
	gate.unlock();
	thread_id thread = startedFuture.get();

	if (state->fConstructionLock && state->fLock->IsOwnedByCaller()) {
		state->fConstructionLock = false;
		state->fLock->Release();
	}
	return thread;
}


void
BLooper::Quit()
{
	LooperState* state = fState;
	if (!state->fRunCalled) {
		// Never ran: nothing to stop.
		delete this;
		return;
	}
	if (state->fThread == find_thread(NULL)) {
		state->fQuitOnOwnThread = true;
		return;
	}
	// From another thread, which must hold the lock; one that does not is
	// given it, so the loop cannot be in the middle of a message while it
	// is stopped.
	if (!state->fLock->IsOwnedByCaller()
		&& state->fLock->Acquire(B_INFINITE_TIMEOUT) != B_OK)
		return;
	state->fLock->SetQuitting();
	BMessage* wakeUp = new BMessage(_QUIT_);
	if (state->fPort->Write(wakeUp, B_PREFERRED_TOKEN, 0, true) != B_OK)
		delete wakeUp;
	if (state->fThreadObject.joinable())
		state->fThreadObject.join();
	delete this;
}


bool
BLooper::QuitRequested()
{
	return true;
}


bool
BLooper::Lock()
{
	return fState->fLock->Acquire(B_INFINITE_TIMEOUT) == B_OK;
}


void
BLooper::Unlock()
{
	if (fState->fConstructionLock && fState->fLock->IsOwnedByCaller()
		&& fState->fLock->Count() == 1) {
		fState->fConstructionLock = false;
	}
	fState->fLock->Release();
}


status_t
BLooper::LockWithTimeout(bigtime_t timeout)
{
	return fState->fLock->Acquire(timeout);
}


bool
BLooper::IsLocked() const
{
	return fState->fLock->IsOwnedByCaller();
}


thread_id
BLooper::LockingThread() const
{
	return fState->fLock->Owner();
}


int32
BLooper::CountLocks() const
{
	return fState->fLock->Count();
}


thread_id
BLooper::Thread() const
{
	return fState->fThread;
}


team_id
BLooper::Team() const
{
	return current_team();
}


int32
BLooper::PortCapacity() const
{
	return fState->fPort->Capacity();
}


BLooper*
BLooper::LooperForThread(thread_id thread)
{
	return TokenSpace::LooperForThread(thread);
}


BHandler*
BLooper::ResolveSpecifier(BMessage* message, int32 index,
	BMessage* specifier, int32 what, const char* property)
{
	if (property != NULL && strcmp(property, "Handler") == 0) {
		BHandler* target = NULL;
		int32 handlerIndex;
		const char* name;
		if (what == B_INDEX_SPECIFIER
			&& specifier->FindInt32("index", &handlerIndex) == B_OK)
			target = HandlerAt(handlerIndex);
		else if (what == B_NAME_SPECIFIER
			&& specifier->FindString("name", &name) == B_OK) {
			for (BHandler* handler : fState->fHandlers) {
				if (handler->Name() != NULL
					&& strcmp(handler->Name(), name) == 0) {
					target = handler;
					break;
				}
			}
		}
		if (target != NULL) {
			message->PopSpecifier();
			return target;
		}
		if (MessageDelivery::IsReplyOwed(message)) {
			BMessage reply(B_MESSAGE_NOT_UNDERSTOOD);
			reply.AddInt32("error", B_BAD_INDEX);
			reply.AddString("message", "No such handler");
			message->SendReply(&reply);
		}
		return NULL;
	}
	return BHandler::ResolveSpecifier(message, index, specifier, what,
		property);
}


status_t
BLooper::GetSupportedSuites(BMessage* data)
{
	if (data == NULL)
		return B_BAD_VALUE;
	status_t status = data->AddString("suites", "suite/vnd.Be-looper");
	if (status != B_OK)
		return status;
	return BHandler::GetSupportedSuites(data);
}


BMessage*
BLooper::MessageFromPort(bigtime_t timeout)
{
	PortEntry entry;
	if (fState->fPort->Read(&entry, timeout) != B_OK)
		return NULL;
	MessageDelivery::AddFlags(entry.message, BPrivate::kDeliveryDelivered);
	return entry.message;
}
