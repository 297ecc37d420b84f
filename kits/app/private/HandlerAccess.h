// HandlerAccess.h: the kits' own view of a BHandler: its process-wide token,
// by which messengers and loopers find it.
#ifndef _HANDLER_ACCESS_H
#define _HANDLER_ACCESS_H

#include <Handler.h>

namespace BPrivate {

class HandlerAccess {
public:
	static	int32			Token(const BHandler* handler)
								{ return handler->Token(); }
};

}	// namespace BPrivate

#endif // _HANDLER_ACCESS_H
