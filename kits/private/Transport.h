// Transport.h: messages between teams (kits/app/Transport.cpp).
//
// Every BApplication listens on a Unix stream socket in the session folder
// (SessionFolder.h). A message to another team travels as one frame
// (Frame.h, docs/wire-format.md) over a connection to that team; the
// receiver puts it into the target looper's port and answers with an
// acknowledgement that carries the delivery status, so a one-way send
// returns only once the message is in the target's queue (or failed), and
// the sender's timeout bounds the wait for room there.
//
// Threads: one thread accepts connections on the listening socket; each
// connection has one reader thread, which delivers incoming frames into
// local ports (waiting for room as long as the sender allows) and hands
// acknowledgements to the senders waiting for them. Any thread may send;
// one mutex per connection keeps frames whole.
//
// Peers: only processes of the same user are served (SO_PEERCRED, checked
// on both ends); anything else is closed unread and logged in the session
// log. A malformed, oversized or cut-short frame closes its connection; the
// receiver goes on serving the others.
#ifndef _TRANSPORT_H
#define _TRANSPORT_H

#include <LooperState.h>
#include <Message.h>
#include <Messenger.h>

#include <string>

namespace BPrivate {
namespace Transport {

	// Sends a copy of message to a looper of another team. replyPort, when
	// not -1, is a local reply port whose waiter must learn of the
	// connection's end (it then gets B_NO_REPLY).
	status_t				Send(const BMessenger& target,
								const BMessage* message,
								const BMessenger& replyTo, uint32 flags,
								bigtime_t timeout, int32 replyPort = -1);

	// Waits for the reply of a synchronous send to team. B_BAD_PORT_ID
	// when the team went away without answering.
	status_t				WaitForReply(team_id team, Port* replyPort,
								PortEntry* entry, bigtime_t timeout);

	// Starts listening on a socket in the session folder; the path goes to
	// socketPath. Called by BApplication before it enters the roster.
	status_t				Listen(std::string* socketPath);
	// Stops listening, closes every connection, and waits for the
	// transport's threads. Called when the application ends.
	void					Shutdown();

}	// namespace Transport
}	// namespace BPrivate

#endif // _TRANSPORT_H
