// The delivery part of BMessage: where a message came from, whether its
// sender waits, and replies.

#include <Message.h>

#include <Handler.h>
#include <MessageDelivery.h>
#include <MessengerAccess.h>
#include <MessengerPrivate.h>
#include <Messenger.h>

namespace BPrivate {

namespace {

// The longest a B_NO_REPLY for a dropped message may hold up the thread
// that drops it. A waiting sender of this team takes it at once, so only a
// remote sender whose connection is stuck can make this wait at all.
const bigtime_t kNoReplyTimeout = 1000000;

}	// namespace


BMessenger
MessageDelivery::ReturnAddress(const BMessage* message)
{
	return MessengerAccess::Make(message->fReplyTeam, message->fReplyPort,
		message->fReplyToken);
}


void
MessageDelivery::SetReturnAddress(BMessage* message,
	const BMessenger& address)
{
	message->fReplyTeam = address.Team();
	message->fReplyPort = MessengerAccess::Port(address);
	message->fReplyToken = MessengerAccess::HandlerToken(address);
}


uint32
MessageDelivery::Flags(const BMessage* message)
{
	return message->fDeliveryFlags;
}


void
MessageDelivery::SetFlags(BMessage* message, uint32 flags)
{
	message->fDeliveryFlags = flags;
}


void
MessageDelivery::AddFlags(BMessage* message, uint32 flags)
{
	message->fDeliveryFlags |= flags;
}


void
MessageDelivery::ClearFlags(BMessage* message, uint32 flags)
{
	message->fDeliveryFlags &= ~flags;
}


void
MessageDelivery::Reset(BMessage* message)
{
	message->fReplyTeam = -1;
	message->fReplyPort = -1;
	message->fReplyToken = B_NULL_TOKEN;
	message->fDeliveryFlags = 0;
}


bool
MessageDelivery::IsReplyOwed(const BMessage* message)
{
	uint32 flags = message->fDeliveryFlags;
	return (flags & (kDeliverySourceWaiting | kDeliveryReplyWanted)) != 0
		&& (flags & kDeliveryReplied) == 0 && message->fReplyTeam >= 0;
}


void
MessageDelivery::MessageDeleted(BMessage* message)
{
	uint32 flags = message->fDeliveryFlags;
	if ((flags & kDeliveryDelivered) == 0
		|| (flags & kDeliverySourceWaiting) == 0
		|| (flags & kDeliveryReplied) != 0 || message->fReplyTeam < 0)
		return;
	message->fDeliveryFlags |= kDeliveryReplied;
	BMessage noReply(B_NO_REPLY);
	send_message(ReturnAddress(message), &noReply, BMessenger(),
		kDeliveryIsReply, kNoReplyTimeout);
}

}	// namespace BPrivate

using BPrivate::MessageDelivery;


bool
BMessage::WasDelivered() const
{
	return (fDeliveryFlags & BPrivate::kDeliveryDelivered) != 0;
}


bool
BMessage::IsSourceWaiting() const
{
	return (fDeliveryFlags & BPrivate::kDeliverySourceWaiting) != 0
		&& (fDeliveryFlags & BPrivate::kDeliveryReplied) == 0;
}


bool
BMessage::IsSourceRemote() const
{
	return (fDeliveryFlags & BPrivate::kDeliverySourceRemote) != 0;
}


BMessenger
BMessage::ReturnAddress() const
{
	return MessageDelivery::ReturnAddress(this);
}


const BMessage*
BMessage::Previous() const
{
	// This kit keeps no chain of replies: a reply does not carry the message
	// it answers, so there is never a previous message to hand out.
	return NULL;
}


bool
BMessage::WasDropped() const
{
	return (fDeliveryFlags & BPrivate::kDeliveryDropped) != 0;
}


bool
BMessage::IsReply() const
{
	return (fDeliveryFlags & BPrivate::kDeliveryIsReply) != 0;
}


status_t
BMessage::SendReply(uint32 command, BHandler* replyTo)
{
	BMessage reply(command);
	return SendReply(&reply, replyTo, B_INFINITE_TIMEOUT);
}


status_t
BMessage::SendReply(BMessage* reply, BHandler* replyTo, bigtime_t timeout)
{
	BMessenger replyMessenger;
	if (replyTo != NULL)
		replyMessenger = BMessenger(replyTo, NULL);
	return SendReply(reply, replyMessenger, timeout);
}


status_t
BMessage::SendReply(BMessage* reply, BMessenger replyTo, bigtime_t timeout)
{
	if (reply == NULL)
		return B_BAD_VALUE;
	if ((fDeliveryFlags & BPrivate::kDeliveryReplied) != 0)
		return B_DUPLICATE_REPLY;
	BMessenger returnAddress = ReturnAddress();
	if (returnAddress.Team() < 0)
		return B_BAD_REPLY;
	uint32 flags = BPrivate::kDeliveryIsReply;
	if (replyTo.Team() >= 0)
		flags |= BPrivate::kDeliveryReplyWanted;
	fDeliveryFlags |= BPrivate::kDeliveryReplied;
	status_t status = BPrivate::send_message(returnAddress, reply, replyTo,
		flags, timeout);
	if (status != B_OK && status != B_BAD_PORT_ID
		&& status != B_BAD_TEAM_ID && status != B_BAD_HANDLER) {
		// The reply did not get through but the sender may still be there
		// (a full queue, a timeout): a later attempt may try again.
		fDeliveryFlags &= ~BPrivate::kDeliveryReplied;
	}
	return status;
}


status_t
BMessage::SendReply(uint32 command, BMessage* replyToReply)
{
	BMessage reply(command);
	return SendReply(&reply, replyToReply, B_INFINITE_TIMEOUT,
		B_INFINITE_TIMEOUT);
}


status_t
BMessage::SendReply(BMessage* reply, BMessage* replyToReply,
	bigtime_t sendTimeout, bigtime_t replyTimeout)
{
	if (reply == NULL || replyToReply == NULL)
		return B_BAD_VALUE;
	if ((fDeliveryFlags & BPrivate::kDeliveryReplied) != 0)
		return B_DUPLICATE_REPLY;
	BMessenger returnAddress = ReturnAddress();
	if (returnAddress.Team() < 0)
		return B_BAD_REPLY;
	fDeliveryFlags |= BPrivate::kDeliveryReplied;
	return BPrivate::send_and_wait(returnAddress, reply,
		BPrivate::kDeliveryIsReply, replyToReply, sendTimeout, replyTimeout);
}
