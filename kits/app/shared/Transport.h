// Transport.h: messages between teams (kits/app/transport/Transport.cpp).
//
// Every BApplication listens on a Unix stream socket in the session folder
// (SessionFolder.h). A message to another team travels as one frame
// (Frame.h, docs/wire-format.md) over a connection to that team; the
// receiver puts it into the target looper's port and answers with an
// acknowledgement that carries the delivery status, so a one-way send
// returns only once the message is in the target's queue (or failed), and
// the sender's timeout bounds the wait for room there.
//
// Connections: a team sends its messages on a connection it made to the
// other team's socket (falling back to one the other team made, when that
// team has no socket, as hey has none). A synchronous send names a wait slot
// of its own as return address (team, kCallPort, call; Frame.h), and the
// reply comes back as a reply frame on the request's own connection: no
// port is made per call, and the reply is not acknowledged.
//
// Threads: one thread accepts connections on the listening socket. On a
// connection the peer made, one reader thread reads as much as has arrived
// into a buffer and handles every frame in it: a message goes straight into
// its looper's queue and the reader writes the acknowledgement itself (then
// wakes the looper, or first for a synchronous request, whose
// acknowledgement waits up to 10 ms for the reply to stand in for it, so
// that the requester wakes once); an acknowledgement
// or reply wakes the one thread that waits for it (a wait slot per call). A
// message whose queue is full (or that follows one to the same port still
// waiting) goes to the connection's delivery thread, started when first
// needed, which waits for room as long as the sender allows and then
// acknowledges; the reader goes on reading, so acknowledgements and replies
// never wait behind a full queue. A looper that answered a call of the
// peer's and has nothing else to do waits for the connection's next frame
// itself (ParkLooper()), and the reader thread stands aside meanwhile: the
// caller's next request wakes the looper directly. The looper reads one
// frame that has arrived in full and gives the reading back before it
// handles anything, so the connection is never left unread while a handler
// runs; anything reaching its port wakes it too. On a connection this team made, the
// threads waiting for answers read it themselves, one at a time (the others
// wait on their own slots and are handed the reading in turn), so an answer
// costs no hop through another thread; its reader thread reads only after
// 20 ms without waiting senders (the connection's end, messages from a team
// without a socket). Any thread may send; one mutex per connection keeps
// frames whole.
//
// Bounds: the reader stops reading while too many frames (or bytes) of its
// connection wait for room, so a sender that never reads its
// acknowledgements only fills its own socket. A payload larger than the
// read buffer grows as its bytes arrive, out of a budget of bytes the team
// holds for such frames; past it the connection holding the most is closed.
// Past a number of accepted connections, the one idle the longest is
// closed. Each is logged in the session log.
//
#ifndef _TRANSPORT_H
#define _TRANSPORT_H

#include <LooperState.h>
#include <Message.h>
#include <Messenger.h>

#include <string>

namespace BPrivate {
namespace Transport {

	// Sends a copy of message to a looper of another team, or as a reply
	// to a call waiting there (target port kCallPort), and waits for the
	// acknowledgement of a message (a reply has none).
	status_t				Send(const BMessenger& target,
								const BMessage* message,
								const BMessenger& replyTo, uint32 flags,
								bigtime_t timeout);

	// Sends a copy of message to another team and waits for the reply,
	// which goes to *reply (the caller owns it). B_BAD_TEAM_ID when the team
	// went away without answering; B_TIMED_OUT when replyTimeout passed.
	status_t				SendAndWait(const BMessenger& target,
								const BMessage* message, uint32 flags,
								BMessage** reply, bigtime_t deliveryTimeout,
								bigtime_t replyTimeout);

	// The same within this team: a copy of message goes to the looper of
	// port (or, for port kCallPort, to the call token names, as a reply
	// that wants an answer), its return address a wait slot of this call,
	// and the thread waits there for the reply: no port is made per call.
	// B_TIMED_OUT when replyTimeout passed; a delivery that failed gives
	// deliver_local()'s status.
	status_t				SendAndWaitLocal(int32 port, int32 token,
								const BMessage* message, uint32 flags,
								BMessage** reply, bigtime_t deliveryTimeout,
								bigtime_t replyTimeout);
	// Puts a copy of message, with that return address and those flags,
	// into the wait slot of a synchronous call of this team.
	// B_BAD_PORT_ID when no such call waits.
	status_t				ReplyLocal(int32 call, const BMessage* message,
								const BMessenger& replyTo, uint32 flags);

	// Called by a looper's thread about to wait for its empty port. When
	// the thread last replied to a call that came on a connection of
	// another team, it waits for that connection's next frame itself
	// (ending at once when anything reaches the port) and handles one
	// frame as the connection's reader thread would, which stands aside
	// meanwhile: the next request of a caller that sends one after the
	// other reaches the looper without a hop through the reader thread.
	// Returns when the looper should look at its port again.
	void					ParkLooper(Port& port);

	// Starts listening on a socket in the session folder; the path goes to
	// socketPath. Called by BApplication before it enters the roster.
	status_t				Listen(std::string* socketPath);
	// The roster names the socket now: other teams reach this team's
	// loopers through connections of their own, not through the ones this
	// team made to them. Called by BApplication once it is registered.
	void					Published();
	// Stops listening, closes every connection, and waits for the
	// transport's threads. Called when the application ends.
	void					Shutdown();

}	// namespace Transport
}	// namespace BPrivate

#endif // _TRANSPORT_H
