// MessageDelivery.h: the delivery state the app kit keeps in every BMessage
// (kits/app/transport/MessageDelivery.cpp).
//
// BMessage carries four private members for this: the return address
// (fReplyTeam, fReplyPort, fReplyToken: a messenger's raw address) and
// fDeliveryFlags. They are set when a message is sent, copied with the
// message, and never part of the flattened form; across processes the wire
// frame carries them (docs/wire-format.md). Only this class reads or writes
// them, so the meaning of every flag lives here.
//
// Threads: like the message itself, its delivery state belongs to one thread
// at a time.
#ifndef _MESSAGE_DELIVERY_H
#define _MESSAGE_DELIVERY_H

#include <Message.h>
#include <Messenger.h>

namespace BPrivate {

// The bits of BMessage::fDeliveryFlags.
enum {
	// The message came out of a queue (WasDelivered()).
	kDeliveryDelivered = 0x0001,
	// A sender blocks in a synchronous SendMessage until it gets a reply.
	kDeliverySourceWaiting = 0x0002,
	// The sender is another team.
	kDeliverySourceRemote = 0x0004,
	// A reply has been sent; another one fails with B_DUPLICATE_REPLY.
	kDeliveryReplied = 0x0008,
	// This message is a reply to another one (IsReply()).
	kDeliveryIsReply = 0x0010,
	// The message was dropped on the way (WasDropped()).
	kDeliveryDropped = 0x0020,
	// The sender named a handler for the reply, so an error reply is wanted
	// even though nobody blocks for it.
	kDeliveryReplyWanted = 0x0040,

	// The bits that travel in a wire frame; the others are set on arrival.
	kDeliveryWireMask = kDeliverySourceWaiting | kDeliveryIsReply
		| kDeliveryReplyWanted | kDeliveryReplied,
};

class MessageDelivery {
public:
	// The return address: where SendReply() goes. Invalid (team -1) when
	// the message carries none.
	static	BMessenger		ReturnAddress(const BMessage* message);
	static	void			SetReturnAddress(BMessage* message,
								const BMessenger& address);

	static	uint32			Flags(const BMessage* message);
	static	void			SetFlags(BMessage* message, uint32 flags);
	static	void			AddFlags(BMessage* message, uint32 flags);
	static	void			ClearFlags(BMessage* message, uint32 flags);

	// Clears the return address and every flag, as for a new message.
	static	void			Reset(BMessage* message);

	// Whether a sender is owed a reply: it waits or asked for one, and
	// none has been sent yet.
	static	bool			IsReplyOwed(const BMessage* message);

	// Answers a waiting sender with B_NO_REPLY when the message is about to
	// go away without a reply (called by ~BMessage and by loopers that drop
	// messages). Does nothing for a message that owes nobody a reply, so it
	// is cheap for ordinary messages. Never blocks for long: the reply is
	// sent with a short timeout.
	static	void			MessageDeleted(BMessage* message);
};

}	// namespace BPrivate

#endif // _MESSAGE_DELIVERY_H
