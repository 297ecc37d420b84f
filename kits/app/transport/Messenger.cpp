// BMessenger: an address made of tokens (team, port, handler), and the one
// road every message takes, to a looper of this team or to another team.

#include <Messenger.h>

#include <Frame.h>
#include <Handler.h>
#include <HandlerAccess.h>
#include <Looper.h>
#include <LooperState.h>
#include <Application.h>
#include <Message.h>
#include <MessageDelivery.h>
#include <MessengerAccess.h>
#include <MessengerPrivate.h>
#include <OSPrivate.h>
#include <RosterPrivate.h>
#include <Transport.h>

using BPrivate::LooperState;
using BPrivate::MessageDelivery;
using BPrivate::PortEntry;
namespace TokenSpace = BPrivate::TokenSpace;


BMessenger::BMessenger()
	:
	fTeam(-1),
	fPort(-1),
	fHandlerToken(B_NULL_TOKEN)
{
}


// Looks the application up once and keeps the numbers; a later restart of it is not followed. On
// failure the messenger stays unset, with team -1, and the reason goes to result if that is given.
BMessenger::BMessenger(const char* signature, team_id team, status_t* result)
	:
	fTeam(-1),
	fPort(-1),
	fHandlerToken(B_NULL_TOKEN)
{
	BPrivate::RosterRecord record;
	status_t status = BPrivate::find_running_app(signature, team, &record);
	if (status == B_OK) {
		fTeam = record.team;
		fPort = record.port;
		fHandlerToken = B_PREFERRED_TOKEN;
	}
	if (result != NULL)
		*result = status;
}


// The handler decides the target, and looper then only has to agree with it. A handler that
// belongs to no looper gives B_MISMATCHED_VALUES, two NULLs give B_BAD_VALUE, and in both cases
// the messenger stays unset.
BMessenger::BMessenger(const BHandler* handler, const BLooper* looper,
	status_t* result)
	:
	fTeam(-1),
	fPort(-1),
	fHandlerToken(B_NULL_TOKEN)
{
	status_t status = B_OK;
	if (handler != NULL) {
		BLooper* handlerLooper = handler->Looper();
		if (handlerLooper == NULL)
			status = B_MISMATCHED_VALUES;
		else if (looper != NULL && looper != handlerLooper)
			status = B_MISMATCHED_VALUES;
		else {
			fTeam = current_team();
			fPort = LooperState::Of(handlerLooper)->fPort->ID();
			fHandlerToken = BPrivate::HandlerAccess::Token(handler);
		}
	} else if (looper != NULL) {
		fTeam = current_team();
		fPort = LooperState::Of(looper)->fPort->ID();
		// No handler was named, so the token stands for whichever handler the looper prefers when
		// the message is handled.
		fHandlerToken = B_PREFERRED_TOKEN;
	} else
		status = B_BAD_VALUE;
	if (result != NULL)
		*result = status;
}


BMessenger::BMessenger(const BMessenger& other)
	:
	fTeam(other.fTeam),
	fPort(other.fPort),
	fHandlerToken(other.fHandlerToken)
{
}


BMessenger::BMessenger(team_id team, int32 port, int32 token)
	:
	fTeam(team),
	fPort(port),
	fHandlerToken(token)
{
}


BMessenger::~BMessenger()
{
}


BMessenger&
BMessenger::operator=(const BMessenger& other)
{
	fTeam = other.fTeam;
	fPort = other.fPort;
	fHandlerToken = other.fHandlerToken;
	return *this;
}


bool
BMessenger::operator==(const BMessenger& other) const
{
	return fTeam == other.fTeam && fPort == other.fPort
		&& fHandlerToken == other.fHandlerToken;
}


bool
BMessenger::operator!=(const BMessenger& other) const
{
	return !(*this == other);
}


// Orders by team, then port, then token, which agrees with operator==, so messengers can be keys
// of sorted containers: (5, 9, 1) comes before (6, 0, 0).
bool
BMessenger::operator<(const BMessenger& other) const
{
	if (fTeam != other.fTeam)
		return fTeam < other.fTeam;
	if (fPort != other.fPort)
		return fPort < other.fPort;
	return fHandlerToken < other.fHandlerToken;
}


bool
BMessenger::IsTargetLocal() const
{
	return fTeam >= 0 && fTeam == current_team();
}


// NULL does not always mean failure: for the preferred handler the result is NULL while *looper is
// set. When the port has no looper, or the target is in another team, both are NULL.
BHandler*
BMessenger::Target(BLooper** looper) const
{
	if (looper != NULL)
		*looper = NULL;
	if (!IsTargetLocal())
		return NULL;
	BLooper* targetLooper = TokenSpace::LooperForPort(fPort);
	if (targetLooper == NULL)
		return NULL;
	if (looper != NULL)
		*looper = targetLooper;
	if (fHandlerToken == B_PREFERRED_TOKEN)
		return NULL;
	if (!TokenSpace::IsHandlerInPort(fHandlerToken, fPort))
		return NULL;
	return TokenSpace::HandlerForToken(fHandlerToken);
}


bool
BMessenger::LockTarget() const
{
	return LockTargetWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}


// On B_OK the looper is left locked and the caller must unlock it. A target in another team gives
// B_BAD_VALUE, because only loopers of this team can be locked.
status_t
BMessenger::LockTargetWithTimeout(bigtime_t timeout) const
{
	if (!IsTargetLocal())
		return B_BAD_VALUE;
	status_t status;
	BLooper* looper = TokenSpace::LockLooper(fPort, timeout, &status);
	if (looper == NULL)
		return status;
	// Checked after the lock is held, since the handler may have left the looper while this thread
	// waited. Negative tokens name no particular handler and skip the check.
	if (fHandlerToken >= 0
		&& !TokenSpace::IsHandlerInPort(fHandlerToken, fPort)) {
		looper->Unlock();
		return B_BAD_HANDLER;
	}
	return B_OK;
}


status_t
BMessenger::SendMessage(uint32 command, BHandler* replyTo) const
{
	BMessage message(command);
	return SendMessage(&message, replyTo, B_INFINITE_TIMEOUT);
}


status_t
BMessenger::SendMessage(BMessage* message, BHandler* replyTo,
	bigtime_t timeout) const
{
	if (replyTo == NULL)
		return SendMessage(message, BMessenger(), timeout);
	BMessenger replyMessenger(replyTo, NULL);
	return BPrivate::send_message(*this, message, replyMessenger,
		BPrivate::kDeliveryReplyWanted, timeout);
}


status_t
BMessenger::SendMessage(BMessage* message, BMessenger replyTo,
	bigtime_t timeout) const
{
	uint32 flags = 0;
	// Without a reply target the application becomes the return address, so the receiver can still
	// answer, but kDeliveryReplyWanted stays unset and IsReplyOwed() does not count a reply as
	// due.
	if (replyTo.fTeam >= 0)
		flags |= BPrivate::kDeliveryReplyWanted;
	else
		replyTo = be_app_messenger;
	return BPrivate::send_message(*this, message, replyTo, flags, timeout);
}


status_t
BMessenger::SendMessage(uint32 command, BMessage* reply) const
{
	BMessage message(command);
	return SendMessage(&message, reply, B_INFINITE_TIMEOUT,
		B_INFINITE_TIMEOUT);
}


status_t
BMessenger::SendMessage(BMessage* message, BMessage* reply,
	bigtime_t deliveryTimeout, bigtime_t replyTimeout) const
{
	return BPrivate::send_and_wait(*this, message, 0, reply, deliveryTimeout,
		replyTimeout);
}


// Within this team both the port and a named handler are checked. For another team only its entry
// in the roster is, so a send may still fail because the port or handler is gone.
bool
BMessenger::IsValid() const
{
	if (fTeam < 0)
		return false;
	if (IsTargetLocal()) {
		if (!TokenSpace::FindPort(fPort))
			return false;
		return fHandlerToken < 0
			|| TokenSpace::IsHandlerInPort(fHandlerToken, fPort);
	}
	return BPrivate::is_team_registered(fTeam);
}


team_id
BMessenger::Team() const
{
	return fTeam;
}


int32
BMessenger::Port() const
{
	return fPort;
}


int32
BMessenger::HandlerToken() const
{
	return fHandlerToken;
}


// #pragma mark - the road of every message


namespace BPrivate {

// Picks one of three ways: a wait slot of this team, a looper's queue in this team, or the
// transport to another team.
status_t
send_message(const BMessenger& target, const BMessage* message,
	const BMessenger& replyTo, uint32 flags, bigtime_t timeout)
{
	if (message == NULL)
		return B_BAD_VALUE;
	if (target.Team() < 0)
		return B_BAD_PORT_ID;
	if (target.IsTargetLocal()) {
		// With kCallPort the token names a waiting call, not a handler. The reply goes straight
		// into that call's slot, so the timeout plays no part.
		if (MessengerAccess::Port(target) == kCallPort) {
			return Transport::ReplyLocal(MessengerAccess::HandlerToken(target),
				message, replyTo, flags);
		}
		return deliver_local(MessengerAccess::Port(target),
			MessengerAccess::HandlerToken(target), message,
			replyTo, flags, timeout);
	}
	return Transport::Send(target, message, replyTo, flags, timeout);
}


// Blocks until the reply, an error or a timeout. The reply's content lands in the caller's own
// message; on a timeout or failed delivery that message is left as it was.
status_t
send_and_wait(const BMessenger& target, const BMessage* message,
	uint32 flags, BMessage* reply, bigtime_t deliveryTimeout,
	bigtime_t replyTimeout)
{
	if (message == NULL || reply == NULL)
		return B_BAD_VALUE;
	if (target.Team() < 0)
		return B_BAD_PORT_ID;
	// The reply comes to a wait slot of this call: within this team
	// straight from the replying thread, from another team on the request's
	// own connection (a team that dies wakes it at once).
	BMessage* answer = NULL;
	status_t status;
	if (target.IsTargetLocal()) {
		int32 portID = MessengerAccess::Port(target);
		std::shared_ptr<Port> port = TokenSpace::FindPort(portID);
		// The thread that reads this port would wait for an answer only it could produce, so it is
		// turned away before anything is sent.
		if (port && port->Reader() == find_thread(NULL))
			return B_WOULD_BLOCK;
		status = Transport::SendAndWaitLocal(portID,
			MessengerAccess::HandlerToken(target), message,
			flags | kDeliverySourceWaiting, &answer, deliveryTimeout,
			replyTimeout);
	} else {
		status = Transport::SendAndWait(target, message,
			flags | kDeliverySourceWaiting, &answer, deliveryTimeout,
			replyTimeout);
	}
	if (answer != NULL) {
		*reply = *answer;
		// Clears the delivery state before the delete, so that MessageDeleted() finds no waiting
		// sender and sends no B_NO_REPLY for an answer that was in fact taken.
		MessageDelivery::Reset(answer);
		delete answer;
		MessageDelivery::AddFlags(reply, kDeliveryDelivered);
	} else if (status == B_BAD_TEAM_ID) {
		// The team went away before answering: an error the caller must
		// see.
		reply->MakeEmpty();
		reply->what = B_NO_REPLY;
	}
	return status;
}

}	// namespace BPrivate
