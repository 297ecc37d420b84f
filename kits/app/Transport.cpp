// Messages between teams over Unix stream sockets (see Transport.h).

#include <Transport.h>

#include <ErrnoStatus.h>
#include <Frame.h>
#include <MessageDelivery.h>
#include <RosterPrivate.h>
#include <SessionFolder.h>
#include <SessionLog.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace BPrivate {

namespace {

// A waiting reply that the transport fills in itself, when the team it was
// waiting for has gone, carries this as its target.
const int32 kTeamGoneTarget = -100;

// How much longer than the receiver may wait for room the sender waits for
// the acknowledgement, for the round trip and a busy machine.
const bigtime_t kAckGrace = 5000000;

// How often a thread that waits for a remote reply checks that the team
// still runs, in case its connection ends without our noticing.
const bigtime_t kLivenessInterval = 250000;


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


// A frame read off a socket, waiting for the connection's delivery thread.
struct Incoming {
	uint32					sequence;
	std::unique_ptr<MessageFrame> frame;
	// When the frame arrived; the sender's timeout counts from here.
	bigtime_t				arrival;
};


class Connection : public std::enable_shared_from_this<Connection> {
public:
							Connection(int fd, team_id peer);
							~Connection();

			team_id			Peer() const { return fPeer; }

			void			Start();
	// Closes the socket, which ends both threads.
			void			Shutdown();
			bool			IsClosed();

			status_t		Send(const BMessenger& target,
								const BMessage* message,
								const BMessenger& replyTo, uint32 flags,
								bigtime_t timeout, int32 replyPort);
			void			ForgetReplyPort(int32 port);

private:
			void			ReadLoop();
			void			DeliverLoop();
			void			Closed();
			status_t		WriteFrame(const std::string& frame,
								bigtime_t deadline);

			const int		fFD;
			const team_id	fPeer;

			// Held while one whole frame is written, so frames of different
			// threads never interleave.
			std::mutex		fWriteLock;

			std::mutex		fLock;
			// Guarded by fLock: acknowledgements that arrived, by sequence;
			// frames waiting for delivery; the reply ports that wait for
			// this peer; the sequence counter; the closed flag.
			std::condition_variable fChanged;
			std::map<uint32, status_t> fAcks;
			std::deque<Incoming> fIncoming;
			std::set<int32>	fReplyPorts;
			uint32			fNextSequence;
			bool			fClosed;
};


// Every connection and the listening socket of this team.
class TransportState {
public:
	static	TransportState&	Default();

			std::shared_ptr<Connection> ConnectionTo(team_id team,
								status_t* status);
			void			Add(const std::shared_ptr<Connection>& connection);
			void			Remove(Connection* connection);
			std::vector<std::shared_ptr<Connection>> All();

			status_t		Listen(std::string* socketPath);
			void			Shutdown();

			void			ThreadStarted();
			void			ThreadEnded();

private:
							TransportState();
			void			AcceptLoop();

			std::mutex		fLock;
			// Guarded by fLock: the connections by peer team (the first one
			// to each team carries our traffic to it) and all of them; the
			// listening socket, its path and the wake-up pipe; the number of
			// transport threads still running.
			std::condition_variable fThreadsChanged;
			std::map<team_id, std::shared_ptr<Connection>> fByTeam;
			std::vector<std::shared_ptr<Connection>> fAll;
			int				fListenFD;
			int				fWakeFDs[2];
			std::string		fSocketPath;
			int32			fThreads;
};


bool
PeerCredentials(int fd, struct ucred* credentials)
{
	socklen_t length = sizeof(*credentials);
	return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, credentials, &length) == 0
		&& length == sizeof(*credentials);
}


// #pragma mark - Connection


Connection::Connection(int fd, team_id peer)
	:
	fFD(fd),
	fPeer(peer),
	fNextSequence(1),
	fClosed(false)
{
}


Connection::~Connection()
{
	close(fFD);
}


void
Connection::Start()
{
	std::shared_ptr<Connection> self = shared_from_this();
	TransportState::Default().ThreadStarted();
	std::thread([self] {
		self->ReadLoop();
		TransportState::Default().ThreadEnded();
	}).detach();
	TransportState::Default().ThreadStarted();
	std::thread([self] {
		self->DeliverLoop();
		TransportState::Default().ThreadEnded();
	}).detach();
}


void
Connection::Shutdown()
{
	shutdown(fFD, SHUT_RDWR);
}


bool
Connection::IsClosed()
{
	std::lock_guard<std::mutex> guard(fLock);
	return fClosed;
}


status_t
Connection::WriteFrame(const std::string& frame, bigtime_t deadline)
{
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
		ssize_t written = send(fFD, frame.data() + done, frame.size() - done,
			MSG_NOSIGNAL | MSG_DONTWAIT);
		if (written > 0) {
			done += (size_t)written;
			continue;
		}
		if (written < 0 && errno == EINTR)
			continue;
		if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
			bigtime_t left = Remaining(deadline);
			if (left == 0 && done == 0)
				return B_TIMED_OUT;
			// A frame once begun is finished, or the stream would be cut
			// in the middle of a frame; its rest waits as long as needed.
			struct pollfd pfd = {fFD, POLLOUT, 0};
			int wait = (left == B_INFINITE_TIMEOUT || done > 0)
				? (int)(kLivenessInterval / 1000)
				: (int)((left + 999) / 1000);
			poll(&pfd, 1, wait);
			if (IsClosed())
				return B_BAD_TEAM_ID;
			continue;
		}
		return B_BAD_TEAM_ID;
	}
	return B_OK;
}


status_t
Connection::Send(const BMessenger& target, const BMessage* message,
	const BMessenger& replyTo, uint32 flags, bigtime_t timeout,
	int32 replyPort)
{
	uint32 sequence;
	{
		std::lock_guard<std::mutex> guard(fLock);
		if (fClosed)
			return B_BAD_TEAM_ID;
		sequence = fNextSequence++;
		if (replyPort >= 0)
			fReplyPorts.insert(replyPort);
	}
	std::string frame;
	status_t status = encode_message_frame(sequence, target.Port(),
		target.HandlerToken(), replyTo, flags, timeout, *message, &frame);
	if (status == B_OK)
		status = WriteFrame(frame, Deadline(timeout));
	if (status == B_OK) {
		// The receiver answers once the message is in the queue, or once it
		// gave up waiting for room there.
		bigtime_t deadline = timeout == B_INFINITE_TIMEOUT
			? B_INFINITE_TIMEOUT : Deadline(timeout + kAckGrace);
		std::unique_lock<std::mutex> lock(fLock);
		auto arrived = [this, sequence] {
			return fClosed || fAcks.count(sequence) != 0;
		};
		if (deadline == B_INFINITE_TIMEOUT)
			fChanged.wait(lock, arrived);
		else {
			fChanged.wait_for(lock,
				std::chrono::microseconds(Remaining(deadline)), arrived);
		}
		auto found = fAcks.find(sequence);
		if (found != fAcks.end()) {
			status = found->second;
			fAcks.erase(found);
		} else
			status = fClosed ? B_BAD_TEAM_ID : B_TIMED_OUT;
	}
	if (status != B_OK && replyPort >= 0)
		ForgetReplyPort(replyPort);
	return status;
}


void
Connection::ForgetReplyPort(int32 port)
{
	std::lock_guard<std::mutex> guard(fLock);
	fReplyPorts.erase(port);
}


namespace {

class SocketSource : public FrameSource {
public:
	SocketSource(int fd) : fFD(fd) {}

	virtual ssize_t Read(void* buffer, size_t size)
	{
		while (true) {
			ssize_t got = recv(fFD, buffer, size, 0);
			if (got >= 0)
				return got;
			if (errno == EINTR)
				continue;
			if (errno == EAGAIN || errno == EWOULDBLOCK) {
				struct pollfd pfd = {fFD, POLLIN, 0};
				poll(&pfd, 1, -1);
				continue;
			}
			return StatusForLastErrno();
		}
	}

private:
	int fFD;
};

}	// namespace


void
Connection::ReadLoop()
{
	SocketSource source(fFD);
	while (true) {
		FrameHeader header;
		std::string payload;
		FrameStatus status = read_frame(source, &header, &payload);
		if (status == kFrameOK && header.kind == kFrameAck) {
			status_t ackStatus;
			status = parse_ack_payload(payload, &ackStatus);
			if (status == kFrameOK) {
				std::lock_guard<std::mutex> guard(fLock);
				fAcks[header.sequence] = ackStatus;
				fChanged.notify_all();
				continue;
			}
		} else if (status == kFrameOK) {
			std::unique_ptr<MessageFrame> frame(new MessageFrame);
			status = parse_message_payload(payload, frame.get());
			if (status == kFrameOK) {
				std::lock_guard<std::mutex> guard(fLock);
				fIncoming.push_back(Incoming{header.sequence,
					std::move(frame), system_time()});
				fChanged.notify_all();
				continue;
			}
		}
		if (status != kFrameEnd && status != kFrameIOError) {
			// Whatever else the peer sent cannot be trusted to line up with
			// frames any more; the connection goes, the team goes on.
			session_log("dropped a %s from team %d and closed its "
				"connection", frame_status_name(status), (int)fPeer);
		}
		break;
	}
	Closed();
}


void
Connection::DeliverLoop()
{
	while (true) {
		Incoming incoming;
		{
			std::unique_lock<std::mutex> lock(fLock);
			fChanged.wait(lock,
				[this] { return fClosed || !fIncoming.empty(); });
			if (fIncoming.empty())
				break;
			incoming = std::move(fIncoming.front());
			fIncoming.pop_front();
		}
		MessageFrame& frame = *incoming.frame;
		bigtime_t timeout = frame.timeout;
		if (timeout != B_INFINITE_TIMEOUT) {
			timeout -= system_time() - incoming.arrival;
			if (timeout < 0)
				timeout = 0;
		}
		uint32 flags = (frame.flags & kDeliveryWireMask)
			& ~kDeliveryReplied;
		flags |= kDeliverySourceRemote;
		// Delivery waits for room as long as the sender allows; only this
		// connection's later frames wait behind it, and their senders wait
		// for their own acknowledgements anyway.
		status_t status = deliver_local(frame.targetPort, frame.targetToken,
			&frame.message, frame.replyTo, flags, timeout);
		std::string ack;
		encode_ack_frame(incoming.sequence, status, &ack);
		if (WriteFrame(ack, B_INFINITE_TIMEOUT) != B_OK)
			break;
	}
	Shutdown();
}


void
Connection::Closed()
{
	std::set<int32> replyPorts;
	{
		std::lock_guard<std::mutex> guard(fLock);
		fClosed = true;
		replyPorts.swap(fReplyPorts);
		fChanged.notify_all();
	}
	// Whoever still waits for a reply from this team learns that none will
	// come.
	for (int32 port : replyPorts) {
		std::shared_ptr<Port> replyPort = TokenSpace::FindPort(port);
		if (!replyPort)
			continue;
		BMessage* noReply = new BMessage(B_NO_REPLY);
		MessageDelivery::SetFlags(noReply, kDeliveryIsReply);
		if (replyPort->Write(noReply, kTeamGoneTarget, 0, true) != B_OK)
			delete noReply;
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
	fListenFD(-1),
	fThreads(0)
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
	if (fByTeam.count(connection->Peer()) == 0)
		fByTeam[connection->Peer()] = connection;
}


void
TransportState::Remove(Connection* connection)
{
	std::lock_guard<std::mutex> guard(fLock);
	auto found = fByTeam.find(connection->Peer());
	if (found != fByTeam.end() && found->second.get() == connection)
		fByTeam.erase(found);
	for (auto it = fAll.begin(); it != fAll.end(); ++it) {
		if (it->get() == connection) {
			fAll.erase(it);
			break;
		}
	}
	// Another connection to the same team may still carry traffic.
	if (fByTeam.count(connection->Peer()) == 0) {
		for (auto& other : fAll) {
			if (other->Peer() == connection->Peer()) {
				fByTeam[other->Peer()] = other;
				break;
			}
		}
	}
}


std::vector<std::shared_ptr<Connection>>
TransportState::All()
{
	std::lock_guard<std::mutex> guard(fLock);
	return fAll;
}


std::shared_ptr<Connection>
TransportState::ConnectionTo(team_id team, status_t* status)
{
	{
		std::lock_guard<std::mutex> guard(fLock);
		auto found = fByTeam.find(team);
		if (found != fByTeam.end() && !found->second->IsClosed())
			return found->second;
	}

	RosterRecord record;
	if (find_running_app(NULL, team, &record) != B_OK
		|| record.socket.empty()) {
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
	fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);

	std::shared_ptr<Connection> connection
		= std::make_shared<Connection>(fd, team);
	Add(connection);
	connection->Start();
	*status = B_OK;
	// Two threads may have connected at once; either connection works.
	std::lock_guard<std::mutex> guard(fLock);
	auto found = fByTeam.find(team);
	return found != fByTeam.end() ? found->second : connection;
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
	fThreads++;
	std::thread([this] {
		AcceptLoop();
		ThreadEnded();
	}).detach();
	return B_OK;
}


void
TransportState::AcceptLoop()
{
	int listenFD;
	int wakeFD;
	{
		std::lock_guard<std::mutex> guard(fLock);
		listenFD = fListenFD;
		wakeFD = fWakeFDs[0];
	}
	while (true) {
		struct pollfd fds[2] = {{listenFD, POLLIN, 0}, {wakeFD, POLLIN, 0}};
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
		fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
		std::shared_ptr<Connection> connection
			= std::make_shared<Connection>(fd, credentials.pid);
		Add(connection);
		connection->Start();
	}
}


void
TransportState::Shutdown()
{
	{
		std::lock_guard<std::mutex> guard(fLock);
		if (fListenFD >= 0) {
			char wake = 1;
			ssize_t ignored = write(fWakeFDs[1], &wake, 1);
			(void)ignored;
		}
	}
	for (auto& connection : All())
		connection->Shutdown();

	// The threads end once their sockets are shut; give them a moment, but
	// never hang the team's exit on a peer.
	std::unique_lock<std::mutex> lock(fLock);
	fThreadsChanged.wait_for(lock, std::chrono::seconds(2),
		[this] { return fThreads == 0; });
	if (fListenFD >= 0) {
		close(fListenFD);
		fListenFD = -1;
		unlink(fSocketPath.c_str());
		if (fThreads == 0) {
			close(fWakeFDs[0]);
			close(fWakeFDs[1]);
			fWakeFDs[0] = fWakeFDs[1] = -1;
		}
	}
}

}	// namespace


// #pragma mark - the interface


status_t
Transport::Send(const BMessenger& target, const BMessage* message,
	const BMessenger& replyTo, uint32 flags, bigtime_t timeout,
	int32 replyPort)
{
	status_t status;
	std::shared_ptr<Connection> connection
		= TransportState::Default().ConnectionTo(target.Team(), &status);
	if (!connection)
		return status;
	return connection->Send(target, message, replyTo, flags, timeout,
		replyPort);
}


status_t
Transport::WaitForReply(team_id team, Port* replyPort, PortEntry* entry,
	bigtime_t timeout)
{
	bigtime_t deadline = Deadline(timeout);
	status_t status;
	while (true) {
		bigtime_t left = Remaining(deadline);
		bigtime_t wait = left < kLivenessInterval ? left : kLivenessInterval;
		status = replyPort->Read(entry, wait);
		if (status == B_OK)
			break;
		if (status != B_TIMED_OUT && status != B_WOULD_BLOCK)
			break;
		if (!is_process_alive(team, 0)) {
			// One last look: the reply may have come just before the end.
			status = replyPort->Read(entry, 0);
			if (status != B_OK)
				status = B_BAD_TEAM_ID;
			break;
		}
		if (Remaining(deadline) == 0) {
			status = B_TIMED_OUT;
			break;
		}
	}
	if (status == B_OK && entry->target == kTeamGoneTarget) {
		delete entry->message;
		entry->message = NULL;
		status = B_BAD_TEAM_ID;
	}
	for (auto& connection : TransportState::Default().All())
		connection->ForgetReplyPort(replyPort->ID());
	return status;
}


status_t
Transport::Listen(std::string* socketPath)
{
	return TransportState::Default().Listen(socketPath);
}


void
Transport::Shutdown()
{
	TransportState::Default().Shutdown();
}

}	// namespace BPrivate
