// MessageAccess.h: the kits' own view of a BMessage's fields, for the code
// that prints, checks and tests messages without flattening them.
#ifndef _MESSAGE_ACCESS_H
#define _MESSAGE_ACCESS_H

#include <Message.h>
#include <MessageFields.h>

namespace BPrivate {

class MessageAccess {
public:
	// Valid while the message lives and is not changed.
	static	const MessageFields& Fields(const BMessage& message)
								{ return *message.fFields; }
	static	int32			CurrentSpecifier(const BMessage& message)
								{ return message.fCurrentSpecifier; }
};

}	// namespace BPrivate

#endif // _MESSAGE_ACCESS_H
