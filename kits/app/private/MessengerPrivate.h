// MessengerPrivate.h: the one road every message takes (kits/app/transport/Messenger.cpp).
//
// BMessenger, BMessage::SendReply, BMessageRunner and BInvoker all send
// through these two calls, which pick local delivery (straight into the
// looper's port) or the transport to another team.
#ifndef _MESSENGER_PRIVATE_H
#define _MESSENGER_PRIVATE_H

#include <Message.h>
#include <Messenger.h>

namespace BPrivate {

// Sends a copy of message to target. The copy carries replyTo as its return
// address and flags (MessageDelivery.h) as its delivery flags. timeout
// bounds the wait for room in the target's queue.
status_t send_message(const BMessenger& target, const BMessage* message,
	const BMessenger& replyTo, uint32 flags, bigtime_t timeout);

// Sends a copy of message and waits up to replyTimeout for the reply, which
// is copied into reply. A target that drops the message or goes away
// answers with reply->what == B_NO_REPLY. B_WOULD_BLOCK when the target is
// the caller's own looper, which would wait for itself.
status_t send_and_wait(const BMessenger& target, const BMessage* message,
	uint32 flags, BMessage* reply, bigtime_t deliveryTimeout,
	bigtime_t replyTimeout);

}	// namespace BPrivate

#endif // _MESSENGER_PRIVATE_H
