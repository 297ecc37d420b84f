// Messages between teams over Unix stream sockets (see Transport.h).

#include <Transport.h>

#include <ErrnoStatus.h>
#include <Frame.h>
#include <MessageDelivery.h>
#include <MessengerAccess.h>
#include <OSPrivate.h>
#include <RosterPrivate.h>
#include <SessionFolder.h>
#include <SessionLog.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

namespace BPrivate {

namespace {

// How much longer than the receiver may wait for room the sender waits for
// the acknowledgement, for the round trip and a busy machine.
const bigtime_t kAckGrace = 5000000;

// How often a thread that waits for a remote reply checks that the team
// still runs, in case its connection ends without our noticing.
const bigtime_t kLivenessInterval = 250000;

// A connection stops being read while this many of its frames, or this
// many of their payload bytes, wait for room in full queues: its sender
// then waits, as a sender to a full queue waits. The kits' own senders keep
// one frame unacknowledged per sending thread, far below this.
const size_t kMaxUnackedFrames = 16;
const size_t kMaxUnackedBytes = 1024 * 1024;

// How long after its last waiting sender the reader thread of a connection
// we made starts reading it again. While senders come and go, they read
// their acknowledgements and replies themselves.
const bigtime_t kIdleGrace = 20000;

// A connection remembers this many of the peer's calls that wait for their
// replies (one per sending thread of the peer, in practice).
const size_t kMaxAwaitedReplies = 1024;

// At most this many connections accepted at once; one more closes the one
// idle the longest, if that one has been idle for kMinIdle at least (a
// client that sent a moment ago must not lose the frame it may be sending
// now), else it is refused.
const bigtime_t kMinIdle = 1000000;

// How long the acknowledgement of a synchronous request may wait for the
// looper's reply, which then stands in for it: the requester wakes once,
// for the reply. Past it the reader writes the acknowledgement anyway, so
// the requester learns the message is queued and starts its reply timeout.
const bigtime_t kAckCoverWindow = 10000;
// How often the reader looks again at an acknowledgement whose reply is
// being written (it takes over if that write fails).
const bigtime_t kAckCoverRecheck = 10000;
const size_t kMaxConnections = 64;

// At most this many payload bytes held by the whole team for frames that
// have not arrived in full or wait for room; past it the connection that
// holds the most is closed. Small frames are read into each connection's
// fixed buffer (kFrameReadBuffer) and do not count.
const size_t kMaxHeldBytes = 32 * 1024 * 1024;


bigtime_t
Deadline(bigtime_t timeout)
{
	if (timeout == B_INFINITE_TIMEOUT)
		return B_INFINITE_TIMEOUT;
	return system_time() + timeout;
}


bigtime_t
Remaining(bigtime_t deadline)
{
	if (deadline == B_INFINITE_TIMEOUT)
		return B_INFINITE_TIMEOUT;
	bigtime_t left = deadline - system_time();
	return left > 0 ? left : 0;
}


// The wait slot of one send: the sending thread waits on it alone, and the
// reader that gets its acknowledgement (or reply) wakes exactly that thread.
struct Call {
	explicit Call(uint32 id, team_id peer) : id(id), peer(peer) {}
	~Call() { delete reply; }

	// Waits until done() holds, the deadline passes or the peer is gone.
	template<typename Predicate>
	void Wait(std::unique_lock<std::mutex>& lock, bigtime_t deadline,
		Predicate done)
	{
		if (deadline == B_INFINITE_TIMEOUT)
			changed.wait(lock, done);
		else {
			changed.wait_for(lock,
				std::chrono::microseconds(Remaining(deadline)), done);
		}
	}

	const uint32			id;
	const team_id			peer;

	std::mutex				lock;
	// Guarded by lock: the acknowledgement and its status, the reply, and
	// whether the connection it went out on ended.
	std::condition_variable	changed;
	bool					acked = false;
	status_t				ackStatus = B_OK;
	BMessage*				reply = NULL;
	bool					gone = false;
	// The thread reading the connection left off: this waiter reads next.
	bool					promoted = false;
	// Set once before the send: a synchronous call, whose sender waits for
	// the reply too (see Connection::Lead()).
	bool					wantsReply = false;
};


// The acknowledgement of a synchronous request that went straight into its
// queue, held back for a moment in case the reply comes first.
struct OwedAck {
	uint32					sequence;
	bigtime_t				due;
	// A reply to the call is being written; it will stand in for this.
	bool					covering;
};


// A message frame that found its target's queue full: it waits for the
// connection's delivery thread, and counts against the reading budget.
struct Pending {
	uint32					sequence;
	int32					port;
	int32					token;
	// Owned while it waits; its return address and flags are set.
	BMessage*				message;
	// What the sender allowed, counted from the arrival.
	bigtime_t				timeout;
	bigtime_t				arrival;
	size_t					bytes;
};


class SocketSource : public FrameSource {
public:
	SocketSource(int fd) : fFD(fd) {}

	// The socket blocks for reads (writers never wait on it: they send
	// with MSG_DONTWAIT), so one call brings whatever has arrived.
	virtual ssize_t Read(void* buffer, size_t size)
	{
		while (true) {
			ssize_t got = recv(fFD, buffer, size, 0);
			if (got >= 0)
				return got;
			if (errno == EINTR)
				continue;
			return StatusForLastErrno();
		}
	}

private:
	int fFD;
};


class Connection : public std::enable_shared_from_this<Connection>,
	public FrameBudget {
public:
							Connection(int fd, team_id peer, bool accepted);
							~Connection();

			team_id			Peer() const { return fPeer; }
	// Whether the peer connected to us (else we connected to it).
			bool			IsAccepted() const { return fAccepted; }

			void			Start();
	// On a connection we made: starts its reader thread unless it runs.
	// Until then nothing can come on it that no sender waits for (see
	// Send()), and the senders read it themselves.
			void			StartIdleReader();
	// Runs the connection's reader in the calling thread, which must have
	// been counted (TransportState::ThreadStarted()); Start() runs it in a
	// thread of its own.
			void			Serve();
	// Closes the socket, which ends the connection's threads.
			void			Shutdown();
	// Whether the connection ended, or is about to: it was shut down and
	// its reader has yet to see it.
			bool			IsClosed();
	// When a frame last arrived, and whether nothing is in flight: no
	// sender waits for an acknowledgement and no frame waits for room.
			bigtime_t		LastActivity();
			bool			IsIdle();
			size_t			HeldBytes() const { return fHeld; }
	// Whether the request of the peer's call came on this connection; the
	// first reply to it takes it off (see ConnectionForReply()).
			bool			TakeAwaitedReply(int32 call);
	// The acknowledgement of the peer's call, if it is still held back,
	// is covered by the reply being written now (B_OK from the write ends
	// it; else it goes out after all).
			void			CoverAck(int32 call);
			void			EndCover(int32 call, bool replied);

	// How LeadFor() ended.
	enum LeadEnd {
		// Nothing was waited for: the connection ended, something of it is
		// in flight (held-back acknowledgements, frames waiting for room),
		// or another looper leads.
		kLeadRefused,
		// The port's descriptor became readable.
		kLeadPortWoke,
		// One frame was read and handled.
		kLeadFrame,
		// Bytes came that the reader thread handles: it was still reading,
		// or the frame has not arrived in full (a looper must not wait for
		// the rest of it).
		kLeadHandedBack
	};
	// On a connection the peer made, run by an idle looper's thread: the
	// reader thread stands aside while this thread waits for the next
	// frame or for portFD (the looper's port, see Port::Park()), and reads
	// one frame that has arrived in full.
			LeadEnd			LeadFor(int portFD);

	// Sends a message frame and waits for its acknowledgement. call, when
	// given, is the slot of a synchronous send that also waits for the
	// reply; its id is the frame's sequence. *written tells whether any
	// byte went out (a connection found dead before that may be replaced).
			status_t		Send(const BMessenger& target,
								const BMessage* message,
								const BMessenger& replyTo, uint32 flags,
								bigtime_t timeout,
								const std::shared_ptr<Call>& call,
								bool* written);
	// Sends a reply frame to the call target names; never acknowledged.
			status_t		SendReply(const BMessenger& target,
								const BMessage* message,
								const BMessenger& replyTo, uint32 flags,
								bigtime_t timeout, bool* written);
			void			ForgetCall(const std::shared_ptr<Call>& call);

	// FrameBudget: large payloads draw on the team's held bytes.
	virtual	bool			Take(size_t bytes);
	virtual	void			Give(size_t bytes);

	// Waits until done() holds (checked under the slot's lock), the slot's
	// connection ends or the deadline passes. On a connection we made, the
	// waiting threads read it themselves, one at a time (the one holding
	// fReadLock), so the answer wakes its waiter with no hop through a
	// reader thread; on one the peer made, the reader thread does.
	template<typename Done>
			void			Await(const std::shared_ptr<Call>& slot,
								bigtime_t deadline, Done done);
private:
	template<typename Done>
			void			Lead(const std::shared_ptr<Call>& slot,
								bigtime_t deadline, Done done);
	// Gives up fReadLock and hands the reading to one waiting sender.
			void			ReleaseReading();
	// Reads one frame and handles it; fReadLock must be held.
			FrameStatus		ReadOne();
	// The stream ended or broke: logged when it broke, and closed.
			void			EndReading(FrameStatus status);

	// The reader thread of a connection the peer made: reads all the time.
			void			ReadLoop();
	// The reader thread of a connection we made: reads only while no sender
	// does, for the end of the connection and messages from a team without
	// a socket.
			void			IdleReadLoop();
			void			DeliverLoop();
	// Whether a peer may send frames here that no sender of ours waits for
	// once the frame with this return address went out: when the address
	// names a looper of this team and the team has no socket of its own
	// for the peer to reach it by.
			bool			InvitesUnawaited(const BMessenger& replyTo);
			void			Closed();
			status_t		WriteFrame(const std::string& frame,
								bigtime_t deadline, bool* written = NULL);
			void			WriteAck(uint32 sequence, status_t status);
	// Writes the held-back acknowledgements that are due, and (with
	// waitForBytes) waits for the socket to become readable as long as the
	// next one allows, or without end when none is owed; false when that
	// wait ran out (the caller looks again).
			bool			ServeOwedAcks(bool waitForBytes);

			FrameStatus		HandleAck(uint32 sequence, const uint8* payload,
								size_t size);
			FrameStatus		HandleReply(uint32 sequence,
								const uint8* payload, size_t size);
			FrameStatus		HandleMessage(uint32 sequence,
								const uint8* payload, size_t size);

			const int		fFD;
			const team_id	fPeer;
			const bool		fAccepted;
			std::atomic<size_t> fHeld;
			std::atomic<bool> fShutDown;

			// Held by whoever reads the socket: the reader thread, or one
			// waiting sender. It guards fReader.
			std::mutex		fReadLock;
			SocketSource	fSource;
			FrameReader		fReader;

			// Held while one whole frame is written, so frames of different
			// threads never interleave.
			std::mutex		fWriteLock;

			std::mutex		fLock;
			// Guarded by fLock: the slots waiting for an acknowledgement, by
			// sequence; the synchronous calls that went out here and wait for
			// a reply; the frames waiting for room, how many of them there
			// are per port and their bytes; whether the delivery thread runs;
			// when a frame last arrived (the closed flag below is atomic).
			std::condition_variable fPendingChanged;
			std::unordered_map<uint32, std::shared_ptr<Call>> fAcks;
			std::set<std::shared_ptr<Call>> fCalls;
			std::deque<Pending> fPending;
			std::map<int32, int32> fPendingPorts;
			size_t			fPendingBytes;
			bool			fDelivering;
			bigtime_t		fLastActivity;
			// Written under fLock, read without it too: TransportState asks
			// every connection whether it closed while holding the state's
			// lock, and a connection takes the state's lock while holding its
			// fLock, so IsClosed() must not take fLock.
			std::atomic<bool> fClosed;
			// Also guarded by fLock: the senders waiting for an answer on this
			// connection, when the last one stopped, and the ones not reading
			// (each wakes when promoted).
			std::condition_variable fIdleChanged;
			bool			fIdleReaderStarted;
			int32			fWaiting;
			bigtime_t		fLastWaitEnd;
			std::vector<std::shared_ptr<Call>> fFollowers;
			// Also guarded by fLock: the peer's calls whose requests came
			// on this connection and have no reply yet, the latest ones
			// (kMaxAwaitedReplies; a request never answered stays no longer).
			std::set<int32>	fAwaitedReplies;
			// Also guarded by fLock: acknowledgements of the peer's
			// synchronous requests held back for their replies, by call.
			std::unordered_map<int32, OwedAck> fOwedAcks;
			// Also guarded by fLock: a looper's thread waits for the next
			// frame in LeadFor(); the reader thread stands aside meanwhile.
			// And whether the looper left bytes of the next frame in fReader,
			// which the reader thread handles before a looper leads again.
			std::condition_variable fLeadChanged;
			bool			fLooperLeads;
			bool			fLeftBuffered;
			// Whether a call of the peer's was answered here: from then on a
			// looper may wait for this connection's frames (written once,
			// read by the reader thread without a lock).
			std::atomic<bool> fAnswered;
			// On a connection the peer made: an eventfd that wakes its reader
			// thread from its poll() for a looper that takes over.
			int				fKickFD;
};


// Every connection and the listening socket of this team, the calls that
// wait for replies, and the bytes held for frames.
class TransportState {
public:
	static	TransportState&	Default();

	// Our own connection to team (made when needed), else one the team made
	// to us when it has no socket of its own.
			std::shared_ptr<Connection> ConnectionTo(team_id team,
									status_t* status);
	// The connection a reply to the team's call goes on: the one its
	// request came on; else the one the team made to us that carried its
	// latest frame; else ConnectionTo().
			std::shared_ptr<Connection> ConnectionForReply(team_id team,
									int32 call, status_t* status);
			void			Add(const std::shared_ptr<Connection>& connection);
			void			Remove(Connection* connection);
			std::vector<std::shared_ptr<Connection>> All();

	// A number for a frame or a call, unique in this team. Kept positive: a
	// call's number travels as a handler token.
			uint32			NextSequence();
			void			AddCall(const std::shared_ptr<Call>& call);
			void			RemoveCall(uint32 id);
			std::shared_ptr<Call> FindCall(uint32 id);

	// Grants bytes to connection out of kMaxHeldBytes. At the limit the
	// connection holding the most is closed; when that is this one the
	// bytes are refused.
			bool			TakeHeld(Connection* connection, size_t bytes);
			void			GiveHeld(size_t bytes);

			status_t		Listen(std::string* socketPath);
	// Whether other teams can connect to this one: it listens, and the
	// roster names its socket.
			void			Published();
			bool			IsReachable();
			void			Shutdown();

			void			ThreadStarted();
			void			ThreadEnded();

private:
								TransportState();
	// Starts a thread, already counted in fThreads and fAccepting, that
	// accepts connections on the socket of listening round generation
	// until the team shuts down or it hands the accepting on.
			void			StartAccepting(uint32 generation, int listenFD,
								int wakeRead, int wakeWrite);
	// Accepts connections; the first one it accepts, it goes on to read,
	// with a new thread accepting from then on (true once that reading
	// ended). The thread that ends the accepting closes the socket and the
	// pipe, and counts itself out of fThreads and fAccepting at once
	// (false).
			bool			AcceptLoop(uint32 generation, int listenFD,
								int wakeRead, int wakeWrite);
	// At kMaxConnections: closes the accepted connection idle the longest
	// to make room for one from team, or says no.
			bool			MakeRoomFor(team_id team);

			std::atomic<uint32> fNextSequence;
			// Held while a connection to another team is made.
			std::mutex		fConnectLock;

			std::mutex		fLock;
			// Guarded by fLock: all connections; the listening socket, its
			// path and the wake-up pipe (-1 once Shutdown() handed them to
			// the accepting thread), and which round of listening they
			// belong to; the number of transport threads still running, and
			// of those accepting; the bytes held for frames.
			std::condition_variable fThreadsChanged;
			std::vector<std::shared_ptr<Connection>> fAll;
			int				fListenFD;
			int				fWakeFDs[2];
			std::string		fSocketPath;
			uint32			fListening;
			bool			fPublished;
			int32			fThreads;
			int32			fAccepting;
			size_t			fHeld;

			std::mutex		fCallLock;
			// Guarded by fCallLock: the synchronous calls of this team that
			// wait for a reply, by id.
			std::unordered_map<uint32, std::shared_ptr<Call>> fCalls;
};


// The connection whose peer's call this thread answered last: a looper's
// thread waits for that connection's next frame itself when it goes idle
// (Transport::ParkLooper()).
thread_local std::weak_ptr<Connection> tParkOn;


bool
PeerCredentials(int fd, struct ucred* credentials)
{
	socklen_t length = sizeof(*credentials);
	return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, credentials, &length) == 0
		&& length == sizeof(*credentials);
}


// #pragma mark - Connection


Connection::Connection(int fd, team_id peer, bool accepted)
	:
	fFD(fd),
	fPeer(peer),
	fAccepted(accepted),
	fHeld(0),
	fShutDown(false),
	fSource(fd),
	fReader(fSource, this),
	fPendingBytes(0),
	fDelivering(false),
	fLastActivity(system_time()),
	fClosed(false),
	fIdleReaderStarted(false),
	fWaiting(0),
	fLastWaitEnd(0),
	fLooperLeads(false),
	fLeftBuffered(false),
	fAnswered(false),
	fKickFD(accepted ? eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC) : -1)
{
}


Connection::~Connection()
{
	close(fFD);
	if (fKickFD >= 0)
		close(fKickFD);
}


void
Connection::Start()
{
	std::shared_ptr<Connection> self = shared_from_this();
	TransportState::Default().ThreadStarted();
	std::thread([self] {
		self->Serve();
		TransportState::Default().ThreadEnded();
	}).detach();
}


void
Connection::StartIdleReader()
{
	{
		std::lock_guard<std::mutex> guard(fLock);
		if (fAccepted || fIdleReaderStarted || fClosed)
			return;
		fIdleReaderStarted = true;
	}
	Start();
}


bool
Connection::InvitesUnawaited(const BMessenger& replyTo)
{
	return replyTo.Team() == current_team()
		&& MessengerAccess::Port(replyTo) != kCallPort
		&& !TransportState::Default().IsReachable();
}


void
Connection::Serve()
{
	if (fAccepted)
		ReadLoop();
	else
		IdleReadLoop();
}


void
Connection::Shutdown()
{
	fShutDown = true;
	shutdown(fFD, SHUT_RDWR);
	// A reader held back by the budget, or standing aside for a looper,
	// wakes and sees the end.
	std::lock_guard<std::mutex> guard(fLock);
	fPendingChanged.notify_all();
	fIdleChanged.notify_all();
	fLeadChanged.notify_all();
}


bool
Connection::IsClosed()
{
	return fShutDown || fClosed;
}


bigtime_t
Connection::LastActivity()
{
	std::lock_guard<std::mutex> guard(fLock);
	return fLastActivity;
}


bool
Connection::IsIdle()
{
	std::lock_guard<std::mutex> guard(fLock);
	return fAcks.empty() && fCalls.empty() && fPending.empty()
		&& fOwedAcks.empty();
}


bool
Connection::Take(size_t bytes)
{
	if (!TransportState::Default().TakeHeld(this, bytes))
		return false;
	fHeld += bytes;
	return true;
}


void
Connection::Give(size_t bytes)
{
	fHeld -= bytes;
	TransportState::Default().GiveHeld(bytes);
}


status_t
Connection::WriteFrame(const std::string& frame, bigtime_t deadline,
	bool* written)
{
	if (written != NULL)
		*written = false;
	std::unique_lock<std::mutex> writeLock(fWriteLock, std::defer_lock);
	if (deadline == B_INFINITE_TIMEOUT)
		writeLock.lock();
	else {
		// The lock itself may be held by a writer stuck on a full socket.
		while (!writeLock.try_lock()) {
			if (system_time() >= deadline)
				return B_TIMED_OUT;
			snooze(1000);
		}
	}
	size_t done = 0;
	while (done < frame.size()) {
		ssize_t sent = send(fFD, frame.data() + done, frame.size() - done,
			MSG_NOSIGNAL | MSG_DONTWAIT);
		if (sent > 0) {
			done += (size_t)sent;
			if (written != NULL)
				*written = true;
			continue;
		}
		if (sent < 0 && errno == EINTR)
			continue;
		if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
			bigtime_t left = Remaining(deadline);
			if (left == 0 && done == 0)
				return B_TIMED_OUT;
			// A frame once begun is finished, or the stream would be cut
			// in the middle of a frame; its rest waits as long as needed.
			struct pollfd pfd = {fFD, POLLOUT, 0};
			int wait = (left == B_INFINITE_TIMEOUT || done > 0
					|| left > kLivenessInterval)
				? (int)(kLivenessInterval / 1000)
				: (int)((left + 999) / 1000);
			poll(&pfd, 1, wait);
			if (IsClosed())
				return B_BAD_TEAM_ID;
			continue;
		}
		// The peer is gone or shut the connection (as idle, say). With no
		// reader running the end would not be seen otherwise, and the next
		// send must find a new connection, not this one.
		Closed();
		return B_BAD_TEAM_ID;
	}
	return B_OK;
}


void
Connection::WriteAck(uint32 sequence, status_t status)
{
	std::string ack;
	encode_ack_frame(sequence, status, &ack);
	// A peer that does not read its acknowledgements holds up this thread,
	// and with it the reading of its own connection: that is the wait its
	// sender is owed.
	if (WriteFrame(ack, B_INFINITE_TIMEOUT) != B_OK)
		Shutdown();
}


status_t
Connection::Send(const BMessenger& target, const BMessage* message,
	const BMessenger& replyTo, uint32 flags, bigtime_t timeout,
	const std::shared_ptr<Call>& call, bool* written)
{
	*written = false;
	std::shared_ptr<Call> slot = call;
	if (!slot) {
		slot = std::make_shared<Call>(TransportState::Default().NextSequence(),
			fPeer);
	}
	std::string frame;
	status_t status = encode_message_frame(slot->id,
		MessengerAccess::Port(target), MessengerAccess::HandlerToken(target),
		replyTo, flags, timeout, *message, &frame);
	if (status != B_OK)
		return status;
	{
		std::lock_guard<std::mutex> guard(fLock);
		if (fClosed)
			return B_BAD_TEAM_ID;
		fAcks[slot->id] = slot;
		if (call)
			fCalls.insert(call);
	}
	if (InvitesUnawaited(replyTo))
		StartIdleReader();
	status = WriteFrame(frame, Deadline(timeout), written);
	if (status == B_OK) {
		// The receiver answers once the message is in the queue, or once it
		// gave up waiting for room there.
		bigtime_t deadline = timeout == B_INFINITE_TIMEOUT
			? B_INFINITE_TIMEOUT : Deadline(timeout + kAckGrace);
		Await(slot, deadline, [&slot] { return slot->acked; });
		std::lock_guard<std::mutex> guard(slot->lock);
		if (slot->acked)
			status = slot->ackStatus;
		else
			status = slot->gone ? B_BAD_TEAM_ID : B_TIMED_OUT;
	}
	// The acknowledgement may still come, with nobody left to read it.
	if (status == B_TIMED_OUT)
		StartIdleReader();
	{
		std::lock_guard<std::mutex> guard(fLock);
		fAcks.erase(slot->id);
	}
	if (status != B_OK && call)
		ForgetCall(call);
	return status;
}


status_t
Connection::SendReply(const BMessenger& target, const BMessage* message,
	const BMessenger& replyTo, uint32 flags, bigtime_t timeout, bool* written)
{
	*written = false;
	std::string frame;
	int32 token = MessengerAccess::HandlerToken(target);
	status_t status = encode_message_frame((uint32)token,
		kCallPort, token, replyTo, flags, timeout, *message,
		&frame, kFrameReply);
	if (status != B_OK)
		return status;
	if (IsClosed())
		return B_BAD_TEAM_ID;
	if (InvitesUnawaited(replyTo))
		StartIdleReader();
	CoverAck(token);
	status = WriteFrame(frame, Deadline(timeout), written);
	EndCover(token, status == B_OK);
	// The caller's next request is likely to come here next.
	if (status == B_OK && fAccepted && fKickFD >= 0) {
		fAnswered = true;
		tParkOn = shared_from_this();
	}
	return status;
}


void
Connection::CoverAck(int32 call)
{
	std::lock_guard<std::mutex> guard(fLock);
	auto found = fOwedAcks.find(call);
	if (found != fOwedAcks.end())
		found->second.covering = true;
}


void
Connection::EndCover(int32 call, bool replied)
{
	std::lock_guard<std::mutex> guard(fLock);
	auto found = fOwedAcks.find(call);
	if (found == fOwedAcks.end())
		return;
	if (replied)
		fOwedAcks.erase(found);
	else {
		// The reader writes it at its next look, within kAckCoverRecheck.
		found->second.covering = false;
		found->second.due = 0;
	}
}


bool
Connection::ServeOwedAcks(bool waitForBytes)
{
	std::vector<uint32> due;
	// How long the next owed acknowledgement lets us wait; -1 for none.
	bigtime_t wait = -1;
	{
		std::lock_guard<std::mutex> guard(fLock);
		bigtime_t now = system_time();
		for (auto it = fOwedAcks.begin(); it != fOwedAcks.end();) {
			if (!it->second.covering && it->second.due <= now) {
				due.push_back(it->second.sequence);
				it = fOwedAcks.erase(it);
				continue;
			}
			bigtime_t left = it->second.covering ? kAckCoverRecheck
				: it->second.due - now;
			if (wait < 0 || left < wait)
				wait = left;
			++it;
		}
	}
	for (uint32 sequence : due)
		WriteAck(sequence, B_OK);
	if (!waitForBytes || fReader.HasBuffered())
		return true;
	// Until this team answers a call here, no looper takes over the reading
	// (LeadFor()) and the read itself waits. (Asleep in recv() the thread
	// is also woken whenever the peer reads an acknowledgement of ours,
	// which for one-way messages comes right before the peer's next frame.)
	if (wait < 0 && !fAnswered)
		return true;
	// Else a poll, also when nothing is owed: a looper may ask this thread
	// to stand aside, and a reply here is read by its caller long before
	// the caller's next request.
	struct pollfd fds[2] = {{fFD, POLLIN, 0}, {fKickFD, POLLIN, 0}};
	int ready = poll(fds, fKickFD >= 0 ? 2 : 1,
		wait < 0 ? -1 : (int)((wait + 999) / 1000));
	if (ready > 0 && fKickFD >= 0 && fds[1].revents != 0) {
		// A looper takes over the waiting (LeadFor()): look again.
		uint64_t count;
		ssize_t ignored = read(fKickFD, &count, sizeof(count));
		(void)ignored;
		return false;
	}
	return ready > 0;
}


Connection::LeadEnd
Connection::LeadFor(int portFD)
{
	{
		std::lock_guard<std::mutex> guard(fLock);
		if (fKickFD < 0 || fClosed || fShutDown || fLooperLeads
			|| fLeftBuffered || !fPending.empty() || !fOwedAcks.empty())
			return kLeadRefused;
		fLooperLeads = true;
	}
	// The reader thread may be in poll(): it wakes and stands aside.
	uint64_t one = 1;
	ssize_t ignored = write(fKickFD, &one, sizeof(one));
	(void)ignored;

	LeadEnd lead = kLeadPortWoke;
	bool leftBuffered = false;
	struct pollfd fds[2] = {{fFD, POLLIN, 0}, {portFD, POLLIN, 0}};
	int ready;
	do
		ready = poll(fds, 2, -1);
	while (ready < 0 && errno == EINTR);
	if (ready > 0 && fds[1].revents == 0) {
		lead = kLeadHandedBack;
		// Whoever holds fReadLock reads: the reader thread, unless it
		// already stands aside. A frame not here in full is left to it too,
		// and so is the end of the stream: its reader sees it.
		if (fReadLock.try_lock()) {
			uint8 bytes[kFrameHeaderSize];
			FrameHeader header;
			int queued = 0;
			if (!fReader.HasBuffered()
				&& recv(fFD, bytes, sizeof(bytes), MSG_PEEK | MSG_DONTWAIT)
					== (ssize_t)sizeof(bytes)
				&& parse_frame_header(bytes, &header) == kFrameOK
				&& kFrameHeaderSize + header.length <= kFrameReadBuffer
				&& ioctl(fFD, FIONREAD, &queued) == 0
				&& (size_t)queued >= kFrameHeaderSize + header.length) {
				FrameStatus status = ReadOne();
				if (status != kFrameOK)
					EndReading(status);
				lead = kLeadFrame;
				leftBuffered = fReader.HasBuffered();
			}
			fReadLock.unlock();
		}
	}
	{
		std::lock_guard<std::mutex> guard(fLock);
		fLooperLeads = false;
		fLeftBuffered = leftBuffered;
	}
	fLeadChanged.notify_all();
	return lead;
}


bool
Connection::TakeAwaitedReply(int32 call)
{
	std::lock_guard<std::mutex> guard(fLock);
	return fAwaitedReplies.erase(call) != 0;
}


void
Connection::ForgetCall(const std::shared_ptr<Call>& call)
{
	std::lock_guard<std::mutex> guard(fLock);
	fCalls.erase(call);
}


FrameStatus
Connection::HandleAck(uint32 sequence, const uint8* payload, size_t size)
{
	status_t ackStatus;
	FrameStatus status = parse_ack_payload(payload, size, &ackStatus);
	if (status != kFrameOK)
		return status;
	std::shared_ptr<Call> slot;
	{
		std::lock_guard<std::mutex> guard(fLock);
		auto found = fAcks.find(sequence);
		if (found == fAcks.end()) {
			// Its sender gave up waiting.
			return kFrameOK;
		}
		slot = found->second;
		fAcks.erase(found);
	}
	{
		std::lock_guard<std::mutex> guard(slot->lock);
		slot->acked = true;
		slot->ackStatus = ackStatus;
	}
	// Woken with its lock free, so that it does not wake only to wait.
	slot->changed.notify_one();
	return kFrameOK;
}


FrameStatus
Connection::HandleReply(uint32 sequence, const uint8* payload, size_t size)
{
	MessageFrame frame;
	FrameStatus status = parse_message_payload(payload, size, &frame);
	if (status != kFrameOK)
		return status;
	if (frame.targetPort != kCallPort || (uint32)frame.targetToken != sequence)
		return kFrameMalformed;
	BMessage* reply = frame.message.release();
	uint32 flags = (frame.flags & kDeliveryWireMask) & ~kDeliveryReplied;
	MessageDelivery::SetReturnAddress(reply, frame.replyTo);
	MessageDelivery::SetFlags(reply, flags | kDeliverySourceRemote);

	// Only the team the call went to may answer it.
	std::shared_ptr<Call> call = TransportState::Default().FindCall(sequence);
	if (call && call->peer == fPeer) {
		bool taken = false;
		{
			std::lock_guard<std::mutex> guard(call->lock);
			if (call->reply == NULL) {
				// A reply means the request was queued: it answers a wait
				// for the acknowledgement too, should that be held back.
				call->reply = reply;
				if (!call->acked) {
					call->acked = true;
					call->ackStatus = B_OK;
				}
				taken = true;
			}
		}
		if (taken) {
			call->changed.notify_one();
			return kFrameOK;
		}
	}
	// Nobody waits for it any more. A reply that waits for an answer of its
	// own gets B_NO_REPLY as it goes.
	MessageDelivery::AddFlags(reply, kDeliveryDelivered);
	delete reply;
	return kFrameOK;
}


FrameStatus
Connection::HandleMessage(uint32 sequence, const uint8* payload, size_t size)
{
	MessageFrame frame;
	FrameStatus status = parse_message_payload(payload, size, &frame);
	fReader.Done();
	if (status != kFrameOK)
		return status;
	BMessage* message = frame.message.release();
	uint32 flags = (frame.flags & kDeliveryWireMask) & ~kDeliveryReplied;
	bool callWaits = MessengerAccess::Port(frame.replyTo) == kCallPort
		&& frame.replyTo.Team() == fPeer;
	int32 callToken = MessengerAccess::HandlerToken(frame.replyTo);
	if (callWaits) {
		// The sender waits for the reply on this connection: it goes back
		// here, whatever other connections the same team has open.
		std::lock_guard<std::mutex> guard(fLock);
		fAwaitedReplies.insert(MessengerAccess::HandlerToken(frame.replyTo));
		if (fAwaitedReplies.size() > kMaxAwaitedReplies)
			fAwaitedReplies.erase(fAwaitedReplies.begin());
	}
	MessageDelivery::SetReturnAddress(message, frame.replyTo);
	MessageDelivery::SetFlags(message, flags | kDeliverySourceRemote);

	// Straight into the queue when there is room and nothing of this
	// connection waits for the same port (frames to one port keep their
	// order); the acknowledgement goes from here, at once.
	bool queueBehind;
	{
		std::lock_guard<std::mutex> guard(fLock);
		queueBehind = fPendingPorts.count(frame.targetPort) != 0;
	}
	status_t delivered = B_WOULD_BLOCK;
	std::shared_ptr<Port> wake;
	if (!queueBehind) {
		delivered = deliver_local_quietly(frame.targetPort,
			frame.targetToken, message, &wake);
	}
	if (delivered == B_WOULD_BLOCK && frame.timeout != 0) {
		// Waits for room on the delivery thread, so that this thread goes
		// on reading acknowledgements, replies and frames for other ports.
		if (!Take(size)) {
			MessageDelivery::Reset(message);
			delete message;
			return kFrameOverBudget;
		}
		std::lock_guard<std::mutex> guard(fLock);
		fPending.push_back(Pending{sequence, frame.targetPort,
			frame.targetToken, message, frame.timeout, system_time(), size});
		fPendingPorts[frame.targetPort]++;
		fPendingBytes += size;
		if (!fDelivering) {
			fDelivering = true;
			std::shared_ptr<Connection> self = shared_from_this();
			TransportState::Default().ThreadStarted();
			std::thread([self] {
				self->DeliverLoop();
				TransportState::Default().ThreadEnded();
			}).detach();
		}
		fPendingChanged.notify_all();
		return kFrameOK;
	}
	if (delivered != B_OK) {
		// Never delivered: nobody is owed anything by it.
		MessageDelivery::Reset(message);
		delete message;
	}
	// A one-way sender learns first and the looper's thread is woken after,
	// so that waking it costs the sender nothing; a synchronous sender waits
	// for the looper's reply, so the looper comes first, and on a connection
	// this thread reads all the time the acknowledgement waits a moment for
	// the reply to stand in for it (ReadLoop() writes it when it is due).
	if (wake && (flags & kDeliverySourceWaiting) != 0) {
		// Held back before the looper may reply, so that the reply finds
		// it.
		bool held = false;
		if (fAccepted && callWaits) {
			std::lock_guard<std::mutex> guard(fLock);
			held = fOwedAcks.emplace(callToken, OwedAck{sequence,
				system_time() + kAckCoverWindow, false}).second;
		}
		wake->Wake();
		if (held)
			return kFrameOK;
	}
	WriteAck(sequence, delivered);
	if (wake && (flags & kDeliverySourceWaiting) == 0)
		wake->Wake();
	return kFrameOK;
}


template<typename Done>
void
Connection::Await(const std::shared_ptr<Call>& slot, bigtime_t deadline,
	Done done)
{
	if (fAccepted) {
		std::unique_lock<std::mutex> lock(slot->lock);
		slot->Wait(lock, deadline, [&] { return done() || slot->gone; });
		return;
	}
	{
		std::lock_guard<std::mutex> guard(fLock);
		fWaiting++;
	}
	while (true) {
		{
			std::lock_guard<std::mutex> guard(slot->lock);
			if (done() || slot->gone)
				break;
		}
		if (Remaining(deadline) == 0)
			break;
		bool leader;
		{
			std::lock_guard<std::mutex> guard(fLock);
			if (fClosed)
				break;
			leader = fReadLock.try_lock();
			if (!leader)
				fFollowers.push_back(slot);
		}
		if (leader) {
			Lead(slot, deadline, done);
			continue;
		}
		bool promoted;
		bool finished;
		{
			std::unique_lock<std::mutex> lock(slot->lock);
			slot->Wait(lock, deadline,
				[&] { return done() || slot->gone || slot->promoted; });
			promoted = slot->promoted;
			slot->promoted = false;
			finished = done() || slot->gone || Remaining(deadline) == 0;
		}
		{
			std::lock_guard<std::mutex> guard(fLock);
			auto found = std::find(fFollowers.begin(), fFollowers.end(),
				slot);
			if (found != fFollowers.end())
				fFollowers.erase(found);
			// Handed the reading just as its own answer came: it must not
			// keep the turn from the others that still wait.
			if (!promoted || !finished || !fReadLock.try_lock())
				continue;
		}
		ReleaseReading();
	}
	std::lock_guard<std::mutex> guard(fLock);
	fWaiting--;
	fLastWaitEnd = system_time();
}


template<typename Done>
void
Connection::Lead(const std::shared_ptr<Call>& slot, bigtime_t deadline,
	Done done)
{
	FrameStatus status = kFrameOK;
	while (true) {
		{
			std::lock_guard<std::mutex> guard(slot->lock);
			if (done() || slot->gone)
				break;
		}
		if (!fReader.HasBuffered()
			&& (deadline != B_INFINITE_TIMEOUT || slot->wantsReply)) {
			// Wait for bytes only as long as this sender may; a reply may
			// also come on another connection, which the slot shows. A
			// call waits in poll() even without a deadline: a thread asleep
			// in recv() is also woken each time the peer reads what we sent
			// (the socket's room for writing grew), which poll() for input
			// alone is not, and a call's reply comes long after that. (The
			// acknowledgement of a one-way send follows the reading at once:
			// the read itself waits for it.)
			bigtime_t left = Remaining(deadline);
			if (left == 0)
				break;
			int wait = left == B_INFINITE_TIMEOUT || left > kLivenessInterval
				? (int)(kLivenessInterval / 1000) : (int)((left + 999) / 1000);
			struct pollfd pfd = {fFD, POLLIN, 0};
			if (poll(&pfd, 1, wait) <= 0)
				continue;
		}
		status = ReadOne();
		if (status != kFrameOK)
			break;
	}
	if (status != kFrameOK)
		EndReading(status);
	ReleaseReading();
}


void
Connection::ReleaseReading()
{
	std::shared_ptr<Call> next;
	{
		std::lock_guard<std::mutex> guard(fLock);
		fReadLock.unlock();
		if (!fFollowers.empty()) {
			next = fFollowers.front();
			fFollowers.erase(fFollowers.begin());
		}
	}
	if (next) {
		std::lock_guard<std::mutex> guard(next->lock);
		next->promoted = true;
		next->changed.notify_one();
	}
}


FrameStatus
Connection::ReadOne()
{
	FrameHeader header;
	const uint8* payload;
	FrameStatus status = fReader.Next(&header, &payload);
	if (status != kFrameOK)
		return status;
	{
		std::lock_guard<std::mutex> guard(fLock);
		fLastActivity = system_time();
	}
	if (header.kind == kFrameAck)
		return HandleAck(header.sequence, payload, header.length);
	if (header.kind == kFrameReply)
		return HandleReply(header.sequence, payload, header.length);
	return HandleMessage(header.sequence, payload, header.length);
}


void
Connection::EndReading(FrameStatus status)
{
	if (status != kFrameEnd && status != kFrameIOError && !fShutDown) {
		// Whatever else the peer sent cannot be trusted to line up with
		// frames any more; the connection goes, the team goes on.
		if (status == kFrameOverBudget) {
			session_log("closed the connection of team %d: its incomplete "
				"frames passed the %zu bytes this team holds for them",
				(int)fPeer, kMaxHeldBytes);
		} else {
			session_log("dropped a %s from team %d and closed its "
				"connection", frame_status_name(status), (int)fPeer);
		}
	}
	Closed();
}


void
Connection::ReadLoop()
{
	std::unique_lock<std::mutex> reading(fReadLock);
	FrameStatus status;
	while (true) {
		bool held;
		{
			std::unique_lock<std::mutex> lock(fLock);
			if (fLooperLeads && !fClosed && !fShutDown
				&& !fReader.HasBuffered() && fOwedAcks.empty()) {
				// A looper waits for the next frame itself (LeadFor()):
				// stand aside until it read one or stopped waiting. (With
				// acknowledgements owed, this thread keeps reading, to
				// write them when due; the looper then finds the reading
				// taken and leaves the frame to it.)
				reading.unlock();
				fLeadChanged.wait(lock,
					[this] { return !fLooperLeads || fClosed || fShutDown; });
				// What the looper left in the buffer is read before it may
				// lead again (a frame there makes no socket readable).
				fLeftBuffered = false;
				lock.unlock();
				reading.lock();
				continue;
			}
			// Too much of this peer's traffic waits for room: read nothing
			// more until some of it got in, so its senders wait. The
			// acknowledgements held back still go out when due.
			auto readable = [this] {
				return fClosed || fShutDown
					|| (fPending.size() < kMaxUnackedFrames
						&& fPendingBytes < kMaxUnackedBytes);
			};
			if (fOwedAcks.empty())
				fPendingChanged.wait(lock, readable);
			else {
				fPendingChanged.wait_for(lock,
					std::chrono::microseconds(kAckCoverWindow), readable);
			}
			if (fClosed) {
				status = kFrameEnd;
				break;
			}
			held = !readable();
		}
		if (!ServeOwedAcks(!held) || held)
			continue;
		status = ReadOne();
		if (status != kFrameOK)
			break;
	}
	EndReading(status);
}


void
Connection::IdleReadLoop()
{
	while (true) {
		{
			std::unique_lock<std::mutex> lock(fLock);
			while (!fClosed && !fShutDown && (fWaiting > 0
					|| system_time() - fLastWaitEnd < kIdleGrace))
				fIdleChanged.wait_for(lock,
					std::chrono::microseconds(kIdleGrace));
			if (fClosed)
				break;
		}
		// Nobody waits: sleep until something arrives. The first answer of
		// the next burst of sends wakes this thread once, which then leaves
		// the reading to the senders again.
		struct pollfd pfd = {fFD, POLLIN, 0};
		if (poll(&pfd, 1, -1) <= 0)
			continue;
		{
			std::lock_guard<std::mutex> guard(fLock);
			if (fClosed)
				break;
			if (fWaiting > 0 || !fReadLock.try_lock()) {
				// A sender reads; wait for it to finish before looking again.
				fLastWaitEnd = system_time();
				continue;
			}
		}
		FrameStatus status = kFrameOK;
		do {
			if (!fReader.HasBuffered()) {
				struct pollfd ready = {fFD, POLLIN, 0};
				if (poll(&ready, 1, 0) <= 0)
					break;
			}
			status = ReadOne();
		} while (status == kFrameOK && fReader.HasBuffered());
		if (status != kFrameOK)
			EndReading(status);
		ReleaseReading();
		if (status != kFrameOK)
			break;
	}
}


void
Connection::DeliverLoop()
{
	while (true) {
		Pending pending;
		{
			std::unique_lock<std::mutex> lock(fLock);
			fPendingChanged.wait(lock,
				[this] { return fClosed || !fPending.empty(); });
			if (fPending.empty())
				break;
			// Stays in the queue, and so counts against the budget, until
			// its acknowledgement is written.
			pending = fPending.front();
		}
		bigtime_t timeout = pending.timeout;
		if (timeout != B_INFINITE_TIMEOUT) {
			timeout -= system_time() - pending.arrival;
			if (timeout < 0)
				timeout = 0;
		}
		// Waits for room as long as the sender allows; only this
		// connection's later frames for other full queues wait behind it,
		// and their senders wait for their own acknowledgements anyway.
		status_t status = deliver_local_adopt(pending.port, pending.token,
			pending.message, timeout);
		// The sender allowed a wait and it passed (perhaps before this
		// thread got to it): a timeout, not a refusal to wait.
		if (status == B_WOULD_BLOCK)
			status = B_TIMED_OUT;
		if (status != B_OK) {
			MessageDelivery::Reset(pending.message);
			delete pending.message;
		}
		WriteAck(pending.sequence, status);
		{
			std::lock_guard<std::mutex> guard(fLock);
			fPending.pop_front();
			if (--fPendingPorts[pending.port] == 0)
				fPendingPorts.erase(pending.port);
			fPendingBytes -= pending.bytes;
			fPendingChanged.notify_all();
		}
		Give(pending.bytes);
	}
	// The connection ended: what still waits never reached a queue.
	std::deque<Pending> left;
	{
		std::lock_guard<std::mutex> guard(fLock);
		left.swap(fPending);
		fPendingPorts.clear();
		fPendingBytes = 0;
		fDelivering = false;
	}
	for (Pending& pending : left) {
		MessageDelivery::Reset(pending.message);
		delete pending.message;
		Give(pending.bytes);
	}
}


void
Connection::Closed()
{
	std::unordered_map<uint32, std::shared_ptr<Call>> acks;
	std::set<std::shared_ptr<Call>> calls;
	std::vector<std::shared_ptr<Call>> followers;
	{
		std::lock_guard<std::mutex> guard(fLock);
		if (fClosed)
			return;
		fClosed = true;
		acks.swap(fAcks);
		calls.swap(fCalls);
		followers.swap(fFollowers);
		fPendingChanged.notify_all();
		fIdleChanged.notify_all();
		fLeadChanged.notify_all();
	}
	shutdown(fFD, SHUT_RDWR);
	// Whoever still waits for an acknowledgement or a reply from this team
	// learns at once that none will come.
	for (auto& entry : acks) {
		std::lock_guard<std::mutex> guard(entry.second->lock);
		entry.second->gone = true;
		entry.second->changed.notify_one();
	}
	for (const std::shared_ptr<Call>& call : calls) {
		std::lock_guard<std::mutex> guard(call->lock);
		call->gone = true;
		call->changed.notify_one();
	}
	for (const std::shared_ptr<Call>& follower : followers) {
		std::lock_guard<std::mutex> guard(follower->lock);
		follower->promoted = true;
		follower->changed.notify_one();
	}
	TransportState::Default().Remove(this);
}


// #pragma mark - TransportState


TransportState&
TransportState::Default()
{
	// Never destroyed: detached transport threads may still use it while
	// the process exits.
	static TransportState* sDefault = new TransportState;
	return *sDefault;
}


TransportState::TransportState()
	:
	fNextSequence(1),
	fListenFD(-1),
	fListening(0),
	fPublished(false),
	fThreads(0),
	fAccepting(0),
	fHeld(0)
{
	fWakeFDs[0] = fWakeFDs[1] = -1;
}


void
TransportState::ThreadStarted()
{
	std::lock_guard<std::mutex> guard(fLock);
	fThreads++;
}


void
TransportState::ThreadEnded()
{
	std::lock_guard<std::mutex> guard(fLock);
	fThreads--;
	fThreadsChanged.notify_all();
}


void
TransportState::Add(const std::shared_ptr<Connection>& connection)
{
	std::lock_guard<std::mutex> guard(fLock);
	fAll.push_back(connection);
}


void
TransportState::Remove(Connection* connection)
{
	std::lock_guard<std::mutex> guard(fLock);
	for (auto it = fAll.begin(); it != fAll.end(); ++it) {
		if (it->get() == connection) {
			fAll.erase(it);
			break;
		}
	}
}


std::vector<std::shared_ptr<Connection>>
TransportState::All()
{
	std::lock_guard<std::mutex> guard(fLock);
	return fAll;
}


uint32
TransportState::NextSequence()
{
	uint32 sequence;
	do
		sequence = fNextSequence++ & 0x7fffffff;
	while (sequence == 0);
	return sequence;
}


void
TransportState::AddCall(const std::shared_ptr<Call>& call)
{
	std::lock_guard<std::mutex> guard(fCallLock);
	fCalls[call->id] = call;
}


void
TransportState::RemoveCall(uint32 id)
{
	std::lock_guard<std::mutex> guard(fCallLock);
	fCalls.erase(id);
}


std::shared_ptr<Call>
TransportState::FindCall(uint32 id)
{
	std::lock_guard<std::mutex> guard(fCallLock);
	auto found = fCalls.find(id);
	return found != fCalls.end() ? found->second : std::shared_ptr<Call>();
}


bool
TransportState::TakeHeld(Connection* connection, size_t bytes)
{
	std::shared_ptr<Connection> victim;
	{
		std::lock_guard<std::mutex> guard(fLock);
		// What connections already shut down hold is on its way back.
		size_t leaving = 0;
		for (auto& other : fAll) {
			if (other->IsClosed())
				leaving += other->HeldBytes();
		}
		if (fHeld - std::min(leaving, fHeld) + bytes <= kMaxHeldBytes) {
			fHeld += bytes;
			return true;
		}
		size_t most = connection->HeldBytes() + bytes;
		for (auto& other : fAll) {
			if (other.get() != connection && !other->IsClosed()
				&& other->HeldBytes() > most) {
				most = other->HeldBytes();
				victim = other;
			}
		}
		if (!victim)
			return false;
		// The other one goes; its bytes come back as its reader ends. Until
		// then the limit is passed by at most this grant.
		fHeld += bytes;
	}
	session_log("closed the connection of team %d: it held %zu bytes of "
		"incomplete frames, the most when this team reached its limit of %zu",
		(int)victim->Peer(), victim->HeldBytes(), kMaxHeldBytes);
	victim->Shutdown();
	return true;
}


void
TransportState::GiveHeld(size_t bytes)
{
	std::lock_guard<std::mutex> guard(fLock);
	fHeld -= bytes;
}


std::shared_ptr<Connection>
TransportState::ConnectionTo(team_id team, status_t* status)
{
	std::shared_ptr<Connection> theirs;
	for (auto& connection : All()) {
		if (connection->Peer() != team || connection->IsClosed())
			continue;
		if (!connection->IsAccepted())
			return connection;
		if (!theirs)
			theirs = connection;
	}

	// One connection per team: whoever comes while another thread connects
	// waits for it and takes its connection.
	std::lock_guard<std::mutex> connecting(fConnectLock);
	for (auto& connection : All()) {
		if (connection->Peer() == team && !connection->IsAccepted()
			&& !connection->IsClosed())
			return connection;
	}
	RosterRecord record;
	if (find_running_app(NULL, team, &record) != B_OK
		|| record.socket.empty()) {
		if (theirs)
			return theirs;
		*status = B_BAD_TEAM_ID;
		return std::shared_ptr<Connection>();
	}
	struct sockaddr_un address;
	memset(&address, 0, sizeof(address));
	address.sun_family = AF_UNIX;
	if (record.socket.size() >= sizeof(address.sun_path)) {
		*status = B_NAME_TOO_LONG;
		return std::shared_ptr<Connection>();
	}
	memcpy(address.sun_path, record.socket.c_str(), record.socket.size());

	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (fd < 0) {
		*status = StatusForLastErrno();
		return std::shared_ptr<Connection>();
	}
	if (connect(fd, (struct sockaddr*)&address, sizeof(address)) != 0) {
		close(fd);
		*status = B_BAD_TEAM_ID;
		return std::shared_ptr<Connection>();
	}
	// The listener must be the team the roster names, of our own user: a
	// socket left behind by a dead team and taken by another is refused.
	struct ucred credentials;
	if (!PeerCredentials(fd, &credentials) || credentials.uid != geteuid()
		|| credentials.pid != team) {
		close(fd);
		*status = B_BAD_TEAM_ID;
		return std::shared_ptr<Connection>();
	}

	// Its reader thread starts only once something may come that no sender
	// waits for (Connection::StartIdleReader()).
	std::shared_ptr<Connection> connection
		= std::make_shared<Connection>(fd, team, false);
	Add(connection);
	*status = B_OK;
	return connection;
}


std::shared_ptr<Connection>
TransportState::ConnectionForReply(team_id team, int32 call,
	status_t* status)
{
	// The request's own connection. A team may have many open to us, and
	// the one with the latest frame need not be it: one accepted after the
	// request came counts as active from then, and the reply sent there
	// would reach a socket that nobody of the caller reads.
	std::shared_ptr<Connection> latest;
	for (auto& connection : All()) {
		if (connection->Peer() != team || !connection->IsAccepted()
			|| connection->IsClosed())
			continue;
		if (connection->TakeAwaitedReply(call))
			return connection;
		if (!latest || connection->LastActivity() > latest->LastActivity())
			latest = connection;
	}
	if (latest)
		return latest;
	return ConnectionTo(team, status);
}


status_t
TransportState::Listen(std::string* socketPath)
{
	std::string folder;
	status_t status = session_folder(&folder);
	if (status != B_OK)
		return status;

	std::lock_guard<std::mutex> guard(fLock);
	if (fListenFD >= 0) {
		*socketPath = fSocketPath;
		return B_OK;
	}
	char name[64];
	snprintf(name, sizeof(name), "/app-%d.sock", (int)getpid());
	std::string path = folder + name;
	struct sockaddr_un address;
	memset(&address, 0, sizeof(address));
	address.sun_family = AF_UNIX;
	if (path.size() >= sizeof(address.sun_path))
		return B_NAME_TOO_LONG;
	memcpy(address.sun_path, path.c_str(), path.size());

	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return StatusForLastErrno();
	// A socket of an earlier process with our process id is stale.
	unlink(path.c_str());
	if (bind(fd, (struct sockaddr*)&address, sizeof(address)) != 0
		|| listen(fd, 64) != 0) {
		status = StatusForLastErrno();
		close(fd);
		return status;
	}
	if (pipe2(fWakeFDs, O_CLOEXEC) != 0) {
		status = StatusForLastErrno();
		close(fd);
		unlink(path.c_str());
		return status;
	}
	fListenFD = fd;
	fSocketPath = path;
	*socketPath = path;
	fListening++;
	fThreads++;
	fAccepting++;
	StartAccepting(fListening, fd, fWakeFDs[0], fWakeFDs[1]);
	return B_OK;
}


void
TransportState::StartAccepting(uint32 generation, int listenFD,
	int wakeRead, int wakeWrite)
{
	std::thread([=] {
		if (AcceptLoop(generation, listenFD, wakeRead, wakeWrite))
			ThreadEnded();
	}).detach();
}


void
TransportState::Published()
{
	std::lock_guard<std::mutex> guard(fLock);
	fPublished = true;
}


bool
TransportState::IsReachable()
{
	std::lock_guard<std::mutex> guard(fLock);
	return fPublished && fListenFD >= 0;
}


bool
TransportState::MakeRoomFor(team_id team)
{
	std::shared_ptr<Connection> oldest;
	size_t accepted = 0;
	for (auto& connection : All()) {
		if (!connection->IsAccepted() || connection->IsClosed())
			continue;
		accepted++;
		// A connection with a sender waiting or frames waiting for room is
		// busy, not idle; one stuck in the middle of a frame is idle.
		if (!connection->IsIdle()
			|| system_time() - connection->LastActivity() < kMinIdle)
			continue;
		if (!oldest || connection->LastActivity() < oldest->LastActivity())
			oldest = connection;
	}
	if (accepted < kMaxConnections)
		return true;
	if (!oldest) {
		session_log("refused a connection from team %d: %zu connections "
			"are open and none has been idle for a second", (int)team,
			kMaxConnections);
		return false;
	}
	session_log("closed the connection of team %d, idle the longest: %zu "
		"connections are open, the most this team keeps", (int)oldest->Peer(),
		kMaxConnections);
	oldest->Shutdown();
	return true;
}


bool
TransportState::AcceptLoop(uint32 generation, int listenFD, int wakeRead,
	int wakeWrite)
{
	while (true) {
		struct pollfd fds[2] = {{listenFD, POLLIN, 0}, {wakeRead, POLLIN, 0}};
		if (poll(fds, 2, -1) < 0) {
			if (errno == EINTR)
				continue;
			break;
		}
		if (fds[1].revents != 0)
			break;
		if ((fds[0].revents & POLLIN) == 0)
			continue;
		int fd = accept4(listenFD, NULL, NULL, SOCK_CLOEXEC);
		if (fd < 0)
			continue;
		struct ucred credentials;
		if (!PeerCredentials(fd, &credentials)) {
			close(fd);
			continue;
		}
		if (credentials.uid != geteuid()) {
			// Another user's process: closed unread.
			close(fd);
			session_log("refused a connection from user %u (process %d): "
				"only this user's processes are served",
				(unsigned)credentials.uid, (int)credentials.pid);
			continue;
		}
		if (!MakeRoomFor(credentials.pid)) {
			close(fd);
			continue;
		}
		std::shared_ptr<Connection> connection
			= std::make_shared<Connection>(fd, credentials.pid, true);
		{
			// Once Shutdown() took its look at the connections, no more
			// come: this one is closed unread (by its destructor).
			std::lock_guard<std::mutex> guard(fLock);
			if (fListening != generation || fListenFD < 0)
				break;
			fAll.push_back(connection);
			// The new accepting thread; this one stops accepting.
			fThreads++;
		}
		// The peer's first frame is usually on its way already: this
		// thread, awake now, becomes the connection's reader, and a new
		// one takes over the accepting, so the first answer waits for no
		// thread to be made and scheduled.
		StartAccepting(generation, listenFD, wakeRead, wakeWrite);
		connection->Serve();
		return true;
	}
	// The accepting ends, because Shutdown() woke it (and left the socket
	// and the pipe to this thread) or because poll() failed.
	{
		std::lock_guard<std::mutex> guard(fLock);
		if (fListening == generation && fListenFD >= 0) {
			unlink(fSocketPath.c_str());
			fListenFD = -1;
			fWakeFDs[0] = fWakeFDs[1] = -1;
			fListening++;
		}
		fAccepting--;
		fThreads--;
		fThreadsChanged.notify_all();
	}
	// Nobody else knows these any more.
	close(listenFD);
	close(wakeRead);
	close(wakeWrite);
	return false;
}


void
TransportState::Shutdown()
{
	{
		// Nobody can connect from now on. The accepting thread is woken
		// and left to end by itself: it takes on no connection any more
		// and touches nothing but the socket and the pipe, which it
		// closes, so the team's exit need not wait for it to be scheduled.
		std::lock_guard<std::mutex> guard(fLock);
		if (fListenFD >= 0) {
			unlink(fSocketPath.c_str());
			char wake = 1;
			ssize_t ignored = write(fWakeFDs[1], &wake, 1);
			(void)ignored;
			fListenFD = -1;
			fWakeFDs[0] = fWakeFDs[1] = -1;
			fListening++;
		}
	}
	for (auto& connection : All())
		connection->Shutdown();

	// The threads that read and deliver end once their sockets are shut;
	// give them a moment, but never hang the team's exit on a peer.
	std::unique_lock<std::mutex> lock(fLock);
	fThreadsChanged.wait_for(lock, std::chrono::seconds(2),
		[this] { return fThreads - fAccepting == 0; });
}

}	// namespace


// #pragma mark - the interface


status_t
Transport::Send(const BMessenger& target, const BMessage* message,
	const BMessenger& replyTo, uint32 flags, bigtime_t timeout)
{
	TransportState& state = TransportState::Default();
	bool isReply = MessengerAccess::Port(target) == kCallPort;
	// A connection found dead before a byte of the frame went out (the peer
	// closed it as idle, say) is replaced once.
	status_t status = B_BAD_TEAM_ID;
	for (int attempt = 0; attempt < 2; attempt++) {
		std::shared_ptr<Connection> connection = isReply
			? state.ConnectionForReply(target.Team(),
				MessengerAccess::HandlerToken(target),
				&status)
			: state.ConnectionTo(target.Team(), &status);
		if (!connection)
			return status;
		bool written;
		if (isReply) {
			status = connection->SendReply(target, message, replyTo, flags,
				timeout, &written);
		} else {
			status = connection->Send(target, message, replyTo, flags,
				timeout, std::shared_ptr<Call>(), &written);
		}
		if (status != B_BAD_TEAM_ID || written)
			break;
	}
	return status;
}


status_t
Transport::SendAndWait(const BMessenger& target, const BMessage* message,
	uint32 flags, BMessage** reply, bigtime_t deliveryTimeout,
	bigtime_t replyTimeout)
{
	*reply = NULL;
	TransportState& state = TransportState::Default();
	std::shared_ptr<Call> call;
	std::shared_ptr<Connection> connection;
	status_t status = B_BAD_TEAM_ID;
	for (int attempt = 0; attempt < 2; attempt++) {
		if (call) {
			state.RemoveCall(call->id);
			connection->ForgetCall(call);
		}
		connection = state.ConnectionTo(target.Team(), &status);
		if (!connection)
			return status;
		// The reply comes to this call's slot; the return address names it.
		call = std::make_shared<Call>(state.NextSequence(), target.Team());
		call->wantsReply = true;
		state.AddCall(call);
		BMessenger replyAddress = MessengerAccess::Make(current_team(),
			kCallPort, (int32)call->id);
		bool written;
		status = connection->Send(target, message, replyAddress,
			flags | kDeliverySourceWaiting, deliveryTimeout, call, &written);
		if (status != B_BAD_TEAM_ID || written)
			break;
	}
	if (status == B_OK) {
		// The connection's end wakes the slot at once; now and then the
		// team is checked too, in case it ended without our noticing.
		bigtime_t deadline = Deadline(replyTimeout);
		std::unique_lock<std::mutex> lock(call->lock);
		while (call->reply == NULL && !call->gone) {
			bigtime_t left = Remaining(deadline);
			if (left == 0) {
				status = B_TIMED_OUT;
				break;
			}
			bigtime_t wait = left < kLivenessInterval ? left
				: kLivenessInterval;
			lock.unlock();
			connection->Await(call, Deadline(wait),
				[&call] { return call->reply != NULL; });
			lock.lock();
			if (call->reply == NULL && !call->gone
				&& !is_process_alive(target.Team(), 0))
				call->gone = true;
		}
		if (call->reply != NULL) {
			*reply = call->reply;
			call->reply = NULL;
			status = B_OK;
		} else if (call->gone)
			status = B_BAD_TEAM_ID;
	}
	state.RemoveCall(call->id);
	connection->ForgetCall(call);
	// The reply may still come, with nobody left to read it.
	if (status == B_TIMED_OUT)
		connection->StartIdleReader();
	return status;
}


status_t
Transport::SendAndWaitLocal(int32 port, int32 token, const BMessage* message,
	uint32 flags, BMessage** reply, bigtime_t deliveryTimeout,
	bigtime_t replyTimeout)
{
	*reply = NULL;
	TransportState& state = TransportState::Default();
	std::shared_ptr<Call> call
		= std::make_shared<Call>(state.NextSequence(), current_team());
	state.AddCall(call);
	BMessenger replyAddress = MessengerAccess::Make(current_team(), kCallPort,
		(int32)call->id);
	status_t status = port == kCallPort
		? ReplyLocal(token, message, replyAddress, flags)
		: deliver_local(port, token, message, replyAddress, flags,
			deliveryTimeout);
	if (status == B_OK) {
		// The handler's reply (or the B_NO_REPLY of a message deleted
		// unanswered, or of a looper that closed) fills the slot.
		std::unique_lock<std::mutex> lock(call->lock);
		call->Wait(lock, Deadline(replyTimeout),
			[&call] { return call->reply != NULL; });
		if (call->reply != NULL) {
			*reply = call->reply;
			call->reply = NULL;
		} else
			status = B_TIMED_OUT;
	}
	state.RemoveCall(call->id);
	// A reply that came just as the wait ran out reached this team: whoever
	// waits for an answer to it learns that none comes.
	BMessage* late;
	{
		std::lock_guard<std::mutex> guard(call->lock);
		late = call->reply;
		call->reply = NULL;
	}
	LooperState::Dispose(late);
	return status;
}


status_t
Transport::ReplyLocal(int32 callID, const BMessage* message,
	const BMessenger& replyTo, uint32 flags)
{
	std::shared_ptr<Call> call
		= TransportState::Default().FindCall((uint32)callID);
	// A call of another team, or one that gave up: as a closed port.
	if (!call || call->peer != current_team())
		return B_BAD_PORT_ID;
	BMessage* copy = new BMessage(*message);
	MessageDelivery::Reset(copy);
	MessageDelivery::SetReturnAddress(copy, replyTo);
	MessageDelivery::SetFlags(copy, flags);
	bool taken = false;
	{
		std::lock_guard<std::mutex> guard(call->lock);
		if (call->reply == NULL) {
			call->reply = copy;
			taken = true;
		}
	}
	if (taken)
		call->changed.notify_one();
	else {
		// The call has its answer (a B_NO_REPLY that raced with this, say):
		// this one reached the team and goes unread.
		LooperState::Dispose(copy);
	}
	return B_OK;
}


void
Transport::ParkLooper(Port& port)
{
	std::shared_ptr<Connection> connection = tParkOn.lock();
	if (!connection)
		return;
	Connection::LeadEnd lead = Connection::kLeadRefused;
	port.Park([&](int fd) { lead = connection->LeadFor(fd); });
	// A looper that other things keep busy, or whose caller went on
	// elsewhere, waits on its port alone until it answers a call again.
	if (lead != Connection::kLeadFrame)
		tParkOn.reset();
}


status_t
Transport::Listen(std::string* socketPath)
{
	return TransportState::Default().Listen(socketPath);
}


void
Transport::Published()
{
	TransportState::Default().Published();
}


void
Transport::Shutdown()
{
	TransportState::Default().Shutdown();
}

}	// namespace BPrivate
