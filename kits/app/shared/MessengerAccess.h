// MessengerAccess.h: the kits' own view of a BMessenger: the raw address
// (team, port, handler token) it stands for.
#ifndef _MESSENGER_ACCESS_H
#define _MESSENGER_ACCESS_H

#include <Messenger.h>

namespace BPrivate {

class MessengerAccess {
public:
	static	BMessenger		Make(team_id team, int32 port, int32 token)
								{ return BMessenger(team, port, token); }
	static	int32			Port(const BMessenger& messenger)
								{ return messenger.Port(); }
	static	int32			HandlerToken(const BMessenger& messenger)
								{ return messenger.HandlerToken(); }
};

}	// namespace BPrivate

#endif // _MESSENGER_ACCESS_H
