// Messaging between real processes: TestTeam, started through the roster,
// talks to this test process, which has no application of its own (like
// hey).

#include "AppTestSupport.h"

#include <Frame.h>
#include <MessageDelivery.h>
#include <Messenger.h>
#include <MessengerAccess.h>
#include <Roster.h>
#include <RosterPrivate.h>
#include <SessionFolder.h>
#include <SessionLog.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* kSignature = "application/x-vnd.test-team";


std::string
ReadLog()
{
	char path[1024];
	BPrivate::session_log_path_for(path, sizeof(path));
	std::ifstream file(path);
	std::stringstream content;
	content << file.rdbuf();
	return content.str();
}


// The resident memory of a process, in bytes, from /proc.
size_t
ResidentBytes(pid_t pid)
{
	std::ifstream file("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	while (std::getline(file, line)) {
		if (line.compare(0, 6, "VmRSS:") == 0)
			return (size_t)strtoull(line.c_str() + 6, NULL, 10) * 1024;
	}
	return 0;
}


// Writes as much of bytes as the socket takes within timeout; how much.
size_t
WriteFor(int fd, const std::string& bytes, bigtime_t timeout)
{
	size_t done = 0;
	bigtime_t deadline = system_time() + timeout;
	while (done < bytes.size() && system_time() < deadline) {
		ssize_t sent = send(fd, bytes.data() + done, bytes.size() - done,
			MSG_NOSIGNAL | MSG_DONTWAIT);
		if (sent > 0) {
			done += (size_t)sent;
			continue;
		}
		if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK
			&& errno != EINTR)
			break;
		struct pollfd pfd = {fd, POLLOUT, 0};
		poll(&pfd, 1, 50);
	}
	return done;
}


const size_t kMiB = 1024 * 1024;

// Sanitizers keep shadow memory for every allocation and thread, so there
// the resident memory says nothing about the kit's own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const bool kResidentMemoryIsMeasured = false;
#else
const bool kResidentMemoryIsMeasured = true;
#endif

#define EXPECT_GROWTH_BELOW(growth, limit) \
	do { \
		if (kResidentMemoryIsMeasured) { \
			EXPECT_LT(growth, limit); \
		} \
	} while (0)


class RemoteTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		const char* args[] = {"first", "second arg"};
		ASSERT_EQ(B_OK, be_roster->Launch(kSignature, 2, args, &fTeam));
		ASSERT_GT(fTeam, 0);
		ASSERT_TRUE(WaitUntil([&] {
			return BPrivate::is_team_registered(fTeam);
		}));
		fMessenger = BMessenger(kSignature, fTeam);
		ASSERT_TRUE(fMessenger.IsValid());
	}

	void TearDown() override
	{
		if (BPrivate::is_process_alive(fTeam, 0)) {
			fMessenger.SendMessage(B_QUIT_REQUESTED);
			if (!WaitUntil([&] {
					return !BPrivate::is_process_alive(fTeam, 0);
				}, 5000000))
				kill(fTeam, SIGKILL);
		}
	}

	// The raw socket of the team, as the roster names it.
	int ConnectRaw()
	{
		BPrivate::RosterRecord record;
		if (BPrivate::find_running_app(NULL, fTeam, &record) != B_OK)
			return -1;
		int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
		struct sockaddr_un address;
		memset(&address, 0, sizeof(address));
		address.sun_family = AF_UNIX;
		strncpy(address.sun_path, record.socket.c_str(),
			sizeof(address.sun_path) - 1);
		if (connect(fd, (struct sockaddr*)&address, sizeof(address)) != 0) {
			close(fd);
			return -1;
		}
		return fd;
	}

	// Whether the team closed the connection (read sees the end).
	static bool IsClosedByPeer(int fd)
	{
		struct timeval timeout = {10, 0};
		setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
		char byte;
		ssize_t got = recv(fd, &byte, 1, 0);
		return got == 0 || (got < 0 && errno == ECONNRESET);
	}

	void ExpectServing()
	{
		BMessage ping('ping');
		ping.AddInt32("value", 1);
		BMessage reply;
		ASSERT_EQ(B_OK, fMessenger.SendMessage(&ping, &reply));
		EXPECT_EQ((uint32)'pong', reply.what);
		EXPECT_EQ(2, reply.GetInt32("value", 0));
	}

	// A one-way 'seq ' of sender, which the team records in order.
	void SendSequence(const char* sender, int32 seq)
	{
		BMessage message('seq ');
		message.AddString("sender", sender);
		message.AddInt32("seq", seq);
		ASSERT_EQ(B_OK, fMessenger.SendMessage(&message, (BHandler*)NULL,
			B_INFINITE_TIMEOUT));
	}

	// That the team recorded 0 to count - 1 of sender in that order.
	void ExpectSequence(const char* sender, int32 count)
	{
		BMessage stat('stat');
		BMessage reply;
		ASSERT_EQ(B_OK, fMessenger.SendMessage(&stat, &reply));
		EXPECT_TRUE(reply.IsReply());
		std::string name = std::string("seq:") + sender;
		for (int32 i = 0; i < count; i++) {
			int32 seq = -1;
			ASSERT_EQ(B_OK, reply.FindInt32(name.c_str(), i, &seq));
			EXPECT_EQ(i, seq);
		}
	}

	// The messenger of the team's Test Looper, which answers while the
	// application's own loop is held.
	BMessenger TestLooper()
	{
		BMessage addr('addr');
		BMessage reply;
		BMessenger looper;
		if (fMessenger.SendMessage(&addr, &reply) == B_OK)
			reply.FindMessenger("looper", &looper);
		return looper;
	}

	static void ExpectAnswers(const BMessenger& looper)
	{
		BMessage ping('ping');
		BMessage reply;
		ASSERT_EQ(B_OK, looper.SendMessage(&ping, &reply, 5000000, 5000000));
		EXPECT_EQ((uint32)'lpng', reply.what);
	}

	// A message frame to the team's application looper whose flattened
	// message carries data bytes.
	std::string FillFrame(size_t data, uint32 sequence)
	{
		BMessage fill('fill');
		std::string bytes(data, 'x');
		fill.AddData("data", B_RAW_TYPE, bytes.data(), (ssize_t)bytes.size());
		std::string frame;
		BPrivate::encode_message_frame(sequence,
			BPrivate::MessengerAccess::Port(fMessenger),
			B_PREFERRED_TOKEN, BMessenger(), 0, B_INFINITE_TIMEOUT, fill,
			&frame);
		return frame;
	}

	// The header of a message frame that announces length payload bytes.
	static std::string Announce(size_t length)
	{
		std::string valid;
		BMessage ping('ping');
		BPrivate::encode_message_frame(1, 1, B_PREFERRED_TOKEN, BMessenger(),
			0, 0, ping, &valid);
		std::string header = valid.substr(0, BPrivate::kFrameHeaderSize);
		for (int i = 0; i < 4; i++)
			header[8 + i] = (char)((length >> (8 * i)) & 0xff);
		return header;
	}

	team_id fTeam = -1;
	BMessenger fMessenger;
};


TEST_F(RemoteTest, RosterKnowsTheLaunchedTeam)
{
	EXPECT_TRUE(be_roster->IsRunning(kSignature));
	EXPECT_EQ(fTeam, be_roster->TeamFor(kSignature));
	app_info info;
	ASSERT_EQ(B_OK, be_roster->GetAppInfo(kSignature, &info));
	EXPECT_EQ(fTeam, info.team);
	EXPECT_STREQ(kSignature, info.signature);
	entry_ref ref;
	ASSERT_EQ(B_OK, be_roster->FindApp(kSignature, &ref));
	ASSERT_NE(nullptr, info.ref.name);
	EXPECT_STREQ("TestTeam", info.ref.name);
	EXPECT_STREQ("TestTeam", ref.name);
	EXPECT_FALSE(fMessenger.IsTargetLocal());
	EXPECT_EQ(fTeam, fMessenger.Team());

	// The launch's arguments came through ArgvReceived.
	BMessage args('args');
	BMessage reply;
	ASSERT_EQ(B_OK, fMessenger.SendMessage(&args, &reply));
	const char* first = NULL;
	ASSERT_EQ(B_OK, reply.FindString("argv", 1, &first));
	EXPECT_STREQ("first", first);
	const char* second = NULL;
	ASSERT_EQ(B_OK, reply.FindString("argv", 2, &second));
	EXPECT_STREQ("second arg", second);

	EXPECT_EQ(B_LAUNCH_FAILED_APP_NOT_FOUND,
		be_roster->Launch("application/x-vnd.not-registered"));
	EXPECT_EQ(B_LAUNCH_FAILED_APP_NOT_FOUND,
		be_roster->FindApp("application/x-vnd.not-registered", &ref));
	EXPECT_FALSE(be_roster->IsRunning("application/x-vnd.not-registered"));
	status_t status;
	BMessenger nobody("application/x-vnd.not-registered", -1, &status);
	EXPECT_NE(B_OK, status);
	EXPECT_FALSE(nobody.IsValid());
}


TEST_F(RemoteTest, RoundTripAndOneWay)
{
	ExpectServing();
	for (int32 i = 0; i < 20; i++)
		SendSequence("one", i);
	ExpectSequence("one", 20);
}


// Once it has answered a call, the application's looper waits for the
// caller's next frame on that connection itself. Everything else still
// reaches it and the team's other loopers: a post from a thread of its own
// team (with nothing more coming on the connection), messages for another
// looper, one-way messages in their order between calls, and a request to
// quit.
TEST_F(RemoteTest, LooperWaitingOnItsCallersConnectionMissesNothing)
{
	std::string path = std::string(getenv("HOME")) + "/posted-within-the-team";
	BMessage post('dpst');
	post.AddString("path", path.c_str());
	BMessage reply;
	ASSERT_EQ(B_OK, fMessenger.SendMessage(&post, &reply));
	EXPECT_EQ((uint32)'dpst', reply.what);
	EXPECT_TRUE(WaitUntil([&] { return access(path.c_str(), F_OK) == 0; },
		5000000));

	BMessenger looper = TestLooper();
	ASSERT_TRUE(looper.IsValid());
	for (int32 round = 0; round < 3; round++) {
		ExpectAnswers(looper);
		ExpectServing();
	}

	for (int32 i = 0; i < 30; i++) {
		if (i % 3 == 0)
			ExpectServing();
		SendSequence("between calls", i);
	}
	ExpectSequence("between calls", 30);

	ExpectServing();
	ASSERT_EQ(B_OK, fMessenger.SendMessage(B_QUIT_REQUESTED));
	EXPECT_TRUE(WaitUntil([&] {
		return !BPrivate::is_process_alive(fTeam, 0);
	}, 5000000));
}


// A looper that waits on its caller's connection reads only a frame that
// has arrived in full, and leaves what follows it to the connection's
// reader: two frames in one write, and a request whose second half comes
// later, are both answered with nothing more sent.
TEST_F(RemoteTest, LooperWaitingOnAConnectionLeavesTheRestToItsReader)
{
	int fd = ConnectRaw();
	ASSERT_GE(fd, 0);
	uint32 sequence = 1;
	// A synchronous request of this process's, as BMessenger frames one.
	auto request = [&](int32 value) {
		BMessage ping('ping');
		ping.AddInt32("value", value);
		std::string frame;
		uint32 call = sequence++;
		BPrivate::encode_message_frame(call,
			BPrivate::MessengerAccess::Port(fMessenger), B_PREFERRED_TOKEN,
			BPrivate::MessengerAccess::Make(getpid(), BPrivate::kCallPort,
				(int32)call),
			BPrivate::kDeliverySourceWaiting, B_INFINITE_TIMEOUT, ping,
			&frame);
		return frame;
	};
	// Reads frames until the reply to a ping of value comes ('pong' with
	// value + 1), for at most five seconds.
	std::string buffer;
	auto answered = [&](int32 value) {
		bigtime_t deadline = system_time() + 5000000;
		while (system_time() < deadline) {
			while (buffer.size() >= BPrivate::kFrameHeaderSize) {
				BPrivate::FrameHeader header;
				if (BPrivate::parse_frame_header(
						(const uint8*)buffer.data(), &header)
						!= BPrivate::kFrameOK)
					return false;
				size_t whole = BPrivate::kFrameHeaderSize + header.length;
				if (buffer.size() < whole)
					break;
				BPrivate::MessageFrame frame;
				bool pong = header.kind == BPrivate::kFrameReply
					&& BPrivate::parse_message_payload(
						(const uint8*)buffer.data()
							+ BPrivate::kFrameHeaderSize,
						header.length, &frame) == BPrivate::kFrameOK
					&& frame.message->what == 'pong'
					&& frame.message->GetInt32("value", 0) == value + 1;
				buffer.erase(0, whole);
				if (pong)
					return true;
			}
			struct pollfd pfd = {fd, POLLIN, 0};
			if (poll(&pfd, 1, 100) <= 0)
				continue;
			char bytes[4096];
			ssize_t got = recv(fd, bytes, sizeof(bytes), 0);
			if (got <= 0)
				return false;
			buffer.append(bytes, (size_t)got);
		}
		return false;
	};

	// Answered: the looper waits on this connection from now on.
	std::string first = request(1);
	ASSERT_EQ(first.size(), WriteFor(fd, first, 5000000));
	ASSERT_TRUE(answered(1));

	std::string two = request(2) + request(3);
	ASSERT_EQ(two.size(), WriteFor(fd, two, 5000000));
	EXPECT_TRUE(answered(2));
	EXPECT_TRUE(answered(3));

	std::string halves = request(4);
	ASSERT_EQ(20u, WriteFor(fd, halves.substr(0, 20), 5000000));
	snooze(100000);
	ASSERT_EQ(halves.size() - 20,
		WriteFor(fd, halves.substr(20), 5000000));
	EXPECT_TRUE(answered(4));
	close(fd);
	ExpectServing();
}


// A reply that comes at once stands in for the request's acknowledgement;
// one held up past that moment is preceded by the acknowledgement, so that
// the reply timeout still counts from the delivery, and the reply that
// comes after its caller gave up never reaches a later call.
TEST_F(RemoteTest, RepliesSlowAndFastKeepTheirTimeouts)
{
	for (int32 i = 0; i < 200; i++) {
		BMessage ping('ping');
		ping.AddInt32("value", i);
		BMessage reply;
		ASSERT_EQ(B_OK, fMessenger.SendMessage(&ping, &reply));
		ASSERT_EQ((uint32)'pong', reply.what);
		ASSERT_EQ(i + 1, reply.GetInt32("value", -1));
	}

	struct Case {
		int32 holdMS;
		bigtime_t replyTimeout;
		status_t expected;
	};
	const Case cases[] = {
		// The loop is held well past the acknowledgement's wait.
		{300, 50000, B_TIMED_OUT},
		{300, 5000000, B_OK},
		{0, 50000, B_OK},
	};
	int32 value = 1000;
	for (const Case& test : cases) {
		SCOPED_TRACE(testing::Message() << "held " << test.holdMS
			<< " ms, reply timeout " << test.replyTimeout << " us");
		if (test.holdMS > 0) {
			BMessage hold('hold');
			hold.AddInt32("ms", test.holdMS);
			ASSERT_EQ(B_OK, fMessenger.SendMessage(&hold));
		}
		BMessage ping('ping');
		ping.AddInt32("value", value);
		BMessage reply;
		bigtime_t start = system_time();
		// No delivery timeout: only the acknowledgement ends that wait.
		status_t status = fMessenger.SendMessage(&ping, &reply,
			B_INFINITE_TIMEOUT, test.replyTimeout);
		bigtime_t took = system_time() - start;
		EXPECT_EQ(test.expected, status);
		if (test.expected == B_OK) {
			EXPECT_EQ(value + 1, reply.GetInt32("value", -1));
			EXPECT_GE(took, test.holdMS * 1000 - 20000);
		} else {
			EXPECT_LT(took, test.holdMS * 1000);
		}
		// A reply still on its way after a timeout is not this one's.
		BMessage next('ping');
		next.AddInt32("value", value + 500);
		ASSERT_EQ(B_OK, fMessenger.SendMessage(&next, &reply));
		EXPECT_EQ(value + 501, reply.GetInt32("value", -1));
		value += 1000;
	}
}


TEST_F(RemoteTest, TeamThatDiesWhileTheSenderWaits)
{
	BMessage die('die!');
	BMessage reply;
	bigtime_t start = system_time();
	status_t status = fMessenger.SendMessage(&die, &reply);
	EXPECT_NE(B_OK, status);
	EXPECT_EQ((uint32)B_NO_REPLY, reply.what);
	EXPECT_LT(system_time() - start, kWatchdog);
	ASSERT_TRUE(WaitUntil([&] {
		return !BPrivate::is_process_alive(fTeam, 0);
	}));
	// Gone: its record is ignored, and sending fails without hanging.
	EXPECT_FALSE(fMessenger.IsValid());
	EXPECT_FALSE(be_roster->IsRunning(kSignature));
	EXPECT_NE(B_OK, fMessenger.SendMessage('late'));
	BMessage late('ping');
	EXPECT_NE(B_OK, fMessenger.SendMessage(&late, &reply, 1000000, 1000000));
}


TEST_F(RemoteTest, KilledTeamIsRecognisedAsDead)
{
	kill(fTeam, SIGKILL);
	ASSERT_TRUE(WaitUntil([&] {
		return !BPrivate::is_process_alive(fTeam, 0);
	}));
	EXPECT_FALSE(be_roster->IsRunning(kSignature));
	EXPECT_FALSE(fMessenger.IsValid());
	EXPECT_NE(B_OK, fMessenger.SendMessage('late'));
}


// The team's loop is held; two senders fill its queue and wait for room.
// Nothing is lost and each sender's order holds.
TEST_F(RemoteTest, TwoSendersAndAFullQueue)
{
	BMessage hold('hold');
	hold.AddInt32("ms", 500);
	ASSERT_EQ(B_OK, fMessenger.SendMessage(&hold));
	const int32 kEach = 300;
	auto send = [&](const char* sender) {
		for (int32 i = 0; i < kEach; i++) {
			BMessage message('seq ');
			message.AddString("sender", sender);
			message.AddInt32("seq", i);
			if (fMessenger.SendMessage(&message, (BHandler*)NULL,
					B_INFINITE_TIMEOUT) != B_OK)
				return;
		}
	};
	std::thread first(send, "a");
	std::thread second(send, "b");
	first.join();
	second.join();

	BMessage stat('stat');
	BMessage reply;
	ASSERT_EQ(B_OK, fMessenger.SendMessage(&stat, &reply));
	for (const char* sender : {"seq:a", "seq:b"}) {
		type_code type;
		int32 count = 0;
		ASSERT_EQ(B_OK, reply.GetInfo(sender, &type, &count));
		ASSERT_EQ(kEach, count);
		for (int32 i = 0; i < kEach; i++) {
			int32 seq = -1;
			reply.FindInt32(sender, i, &seq);
			ASSERT_EQ(i, seq) << sender;
		}
	}
}


TEST_F(RemoteTest, DeliveryTimeoutWhenTheQueueStaysFull)
{
	BMessage hold('hold');
	hold.AddInt32("ms", 3000);
	ASSERT_EQ(B_OK, fMessenger.SendMessage(&hold));
	status_t status = B_OK;
	// The queue holds 200; one of these finds no room within 50 ms.
	for (int32 i = 0; i < 400 && status == B_OK; i++) {
		BMessage message('fill');
		status = fMessenger.SendMessage(&message, (BHandler*)NULL, 50000);
	}
	EXPECT_EQ(B_TIMED_OUT, status);
}


// Frames that break the rules close their connection; the team goes on
// serving everybody else.
TEST_F(RemoteTest, MalformedOversizedAndCutShortFramesAreDropped)
{
	struct Case {
		const char* name;
		std::string bytes;
		const char* logged;
	};
	std::string valid;
	BMessage ping('ping');
	ASSERT_EQ(B_OK, BPrivate::encode_message_frame(1, 1, B_PREFERRED_TOKEN,
		BMessenger(), 0, 0, ping, &valid));
	std::string badMagic = valid;
	badMagic[0] = 'X';
	std::string oversized = valid.substr(0, BPrivate::kFrameHeaderSize);
	oversized[8] = 0;
	oversized[9] = 0;
	oversized[10] = 0;
	oversized[11] = 0x10;
	std::string cutShort = valid.substr(0, valid.size() - 3);
	std::string badMessage = valid;
	badMessage[BPrivate::kFrameHeaderSize
		+ BPrivate::kMessagePayloadHeaderSize] ^= 0xff;
	const Case cases[] = {
		{"bad magic", badMagic, "malformed frame"},
		{"oversized", oversized, "oversized frame"},
		{"cut short", cutShort, "frame cut short"},
		{"bad message", badMessage, "malformed frame"},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		int fd = ConnectRaw();
		ASSERT_GE(fd, 0);
		ASSERT_EQ((ssize_t)test.bytes.size(),
			send(fd, test.bytes.data(), test.bytes.size(), MSG_NOSIGNAL));
		if (test.bytes.size() < valid.size()
			&& test.bytes.size() > BPrivate::kFrameHeaderSize)
			shutdown(fd, SHUT_WR);
		EXPECT_TRUE(IsClosedByPeer(fd));
		close(fd);
		ExpectServing();
		EXPECT_TRUE(WaitUntil([&] {
			return ReadLog().find(test.logged) != std::string::npos;
		}, 5000000));
	}
}


// Clients that announce long frames and send little, or send much of
// several long frames at once, or open ever more connections: the team's
// memory grows with what arrived, up to its limit on bytes held for
// incomplete frames, and a well-behaved client is answered throughout.
TEST_F(RemoteTest, LyingLengthsAndManyConnectionsStayBounded)
{
	ExpectServing();
	size_t before = ResidentBytes(fTeam);
	ASSERT_GT(before, 0u);
	size_t most = before;
	auto sample = [&] {
		most = std::max(most, ResidentBytes(fTeam));
	};

	// 56 connections that each announce 16 MiB and send one byte of it:
	// once about 900 MB, now only the bytes that came. (With the six below
	// and this client's own they stay within the 64 the team keeps.)
	std::vector<int> liars;
	std::string announce = Announce(BPrivate::kMaxFramePayload) + "x";
	for (int i = 0; i < 56; i++) {
		int fd = ConnectRaw();
		ASSERT_GE(fd, 0);
		ASSERT_EQ(announce.size(), WriteFor(fd, announce, 1000000));
		liars.push_back(fd);
	}
	snooze(300000);
	sample();
	EXPECT_GROWTH_BELOW(most - before, 8 * kMiB);
	ExpectServing();

	// Six connections that each send 8 MiB of a 16 MiB frame: 48 MiB
	// together, past the team's 32 MiB for incomplete frames, so the one
	// holding the most is closed.
	std::string chunk = Announce(BPrivate::kMaxFramePayload)
		+ std::string(8 * kMiB, 'y');
	std::vector<std::thread> senders;
	std::atomic<int> finished{0};
	for (int i = 0; i < 6; i++) {
		int fd = ConnectRaw();
		ASSERT_GE(fd, 0);
		liars.push_back(fd);
		senders.emplace_back([fd, &chunk, &finished] {
			WriteFor(fd, chunk, 10000000);
			finished++;
		});
	}
	while (finished < 6) {
		sample();
		snooze(20000);
	}
	for (std::thread& sender : senders)
		sender.join();
	snooze(200000);
	sample();
	EXPECT_GROWTH_BELOW(most - before, 40 * kMiB);
	// Closed either when another one passed the limit ("held N bytes of
	// incomplete frames, the most") or when it did itself.
	EXPECT_TRUE(WaitUntil([&] {
		return ReadLog().find("incomplete frames") != std::string::npos;
	}, 5000000));
	ExpectServing();

	// More connections than the team keeps: the ones idle for a second or
	// more go, the liars above; past them the newcomers are refused, and the
	// well-behaved client, which sent a moment ago, keeps its connection.
	snooze(1100000);
	ExpectServing();
	for (int i = 0; i < 80; i++) {
		int fd = ConnectRaw();
		ASSERT_GE(fd, 0);
		liars.push_back(fd);
	}
	EXPECT_TRUE(WaitUntil([&] {
		std::string log = ReadLog();
		return log.find("idle the longest") != std::string::npos
			&& log.find("none has been idle for a second")
				!= std::string::npos;
	}, 5000000));
	ExpectServing();
	sample();
	EXPECT_GROWTH_BELOW(most - before, 40 * kMiB);
	// 147 were opened, at most 64 stay.
	auto countClosed = [&] {
		size_t closed = 0;
		for (int fd : liars) {
			struct pollfd pfd = {fd, POLLIN, 0};
			if (poll(&pfd, 1, 0) == 1 && (pfd.revents & (POLLIN | POLLHUP)))
				closed++;
		}
		return closed;
	};
	EXPECT_TRUE(WaitUntil([&] { return countClosed() >= liars.size() - 64; },
		5000000)) << countClosed() << " of " << liars.size() << " closed";
	for (int fd : liars)
		close(fd);
	ExpectServing();
	printf("resident: %zu KiB before, at most %zu KiB during\n",
		before / 1024, most / 1024);
}


// A client that sends 64 KB frames to a held looper and never reads its
// acknowledgements: once the queue is full and a few frames wait for room,
// the team stops reading that connection, so the client's writes stall
// and the team's memory stays put; other connections are served.
TEST_F(RemoteTest, FloodWithoutReadingStaysBounded)
{
	BMessenger looper = TestLooper();
	ASSERT_TRUE(looper.IsValid());
	size_t before = ResidentBytes(fTeam);
	BMessage hold('hold');
	hold.AddInt32("ms", 4000);
	ASSERT_EQ(B_OK, fMessenger.SendMessage(&hold));

	int fd = ConnectRaw();
	ASSERT_GE(fd, 0);
	const size_t kFrames = 8000;
	size_t sent = 0;
	std::string frame = FillFrame(64 * 1024, 1);
	bigtime_t start = system_time();
	while (sent < kFrames && system_time() - start < 3000000) {
		// A write that makes no progress for half a second: the team has
		// stopped reading.
		if (WriteFor(fd, frame, 500000) != frame.size())
			break;
		sent++;
	}
	size_t during = ResidentBytes(fTeam);
	ExpectAnswers(looper);
	// 200 in the queue, 16 waiting for room, what the socket buffers hold.
	EXPECT_LT(sent, 400u);
	EXPECT_GROWTH_BELOW(during - before, 32 * kMiB);
	close(fd);
	ExpectServing();
	printf("resident: %zu KiB before, %zu KiB during; %zu of %zu frames "
		"taken\n", before / 1024, during / 1024, sent, kFrames);
}


// Two real teams flood each other's application looper from four threads
// each, and every message's handler then waits for an answer from the
// other team's second looper. Both queues are full at once, each full
// queue's looper waits on the other team: the answers must still get
// through past the frames that wait for room, or neither team ever moves.
TEST_F(RemoteTest, TwoTeamsFillingEachOthersQueuesNeverDeadlock)
{
	const char* kPeerSignature = "application/x-vnd.test-team-peer";
	const char* args[] = {"--signature", kPeerSignature};
	team_id peerTeam = -1;
	ASSERT_EQ(B_OK, be_roster->Launch(kSignature, 2, args, &peerTeam));
	ASSERT_TRUE(WaitUntil([&] {
		return BPrivate::is_team_registered(peerTeam);
	}));
	BMessenger peer(kPeerSignature, peerTeam);
	ASSERT_TRUE(peer.IsValid());

	auto looperOf = [](const BMessenger& team) {
		BMessage addr('addr');
		BMessage reply;
		BMessenger looper;
		if (team.SendMessage(&addr, &reply) == B_OK)
			reply.FindMessenger("looper", &looper);
		return looper;
	};
	BMessenger looper = looperOf(fMessenger);
	BMessenger peerLooper = looperOf(peer);
	ASSERT_TRUE(looper.IsValid());
	ASSERT_TRUE(peerLooper.IsValid());

	// 4 x 400 messages each way: eight times the queue's 200.
	const int32 kThreads = 4;
	const int32 kCount = 400;
	auto flood = [&](const BMessenger& team, const BMessenger& other) {
		BMessage start('flod');
		start.AddMessenger("peer", other);
		start.AddInt32("threads", kThreads);
		start.AddInt32("count", kCount);
		return team.SendMessage(&start);
	};
	ASSERT_EQ(B_OK, flood(fMessenger, peer));
	ASSERT_EQ(B_OK, flood(peer, fMessenger));

	std::string last;
	auto done = [&](const BMessenger& counter) {
		BMessage ask('fcnt');
		BMessage counts;
		status_t status = counter.SendMessage(&ask, &counts, 1000000,
			1000000);
		last = "status " + std::to_string(status) + ": sent "
			+ std::to_string(counts.GetInt32("sent", -1)) + ", received "
			+ std::to_string(counts.GetInt32("received", -1)) + ", answered "
			+ std::to_string(counts.GetInt32("answered", -1)) + ", error "
			+ std::to_string(counts.GetInt32("error", -1)) + " what "
			+ std::to_string(counts.GetInt32("error_what", -1));
		return status == B_OK
			&& counts.GetInt32("sent", 0) == kThreads * kCount
			&& counts.GetInt32("received", 0) == kThreads * kCount
			&& counts.GetInt32("answered", 0) == kThreads * kCount;
	};
	EXPECT_TRUE(WaitUntil([&] { return done(looper) && done(peerLooper); },
		3 * kWatchdog)) << last;

	peer.SendMessage(B_QUIT_REQUESTED);
	if (!WaitUntil([&] { return !BPrivate::is_process_alive(peerTeam, 0); },
			5000000))
		kill(peerTeam, SIGKILL);
}


// A process of another user is closed unread. The session folder keeps
// other users out, so for this test the socket is reached through a hard
// link in a folder they may enter.
TEST_F(RemoteTest, PeerOfAnotherUserIsRefused)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root, to run a peer as nobody";
	if (access("/usr/bin/setpriv", X_OK) != 0
		|| access("/usr/bin/python3", X_OK) != 0)
		GTEST_SKIP() << "needs setpriv and python3";
	BPrivate::RosterRecord record;
	ASSERT_EQ(B_OK, BPrivate::find_running_app(NULL, fTeam, &record));
	char folder[] = "/tmp/vrn-peer-XXXXXX";
	ASSERT_NE(nullptr, mkdtemp(folder));
	chmod(folder, 0755);
	std::string link = std::string(folder) + "/sock";
	if (::link(record.socket.c_str(), link.c_str()) != 0) {
		rmdir(folder);
		GTEST_SKIP() << "the session folder is on another file system";
	}
	chmod(record.socket.c_str(), 0777);

	std::string frame;
	BMessage ping('ping');
	ASSERT_EQ(B_OK, BPrivate::encode_message_frame(1, record.port,
		B_PREFERRED_TOKEN, BMessenger(), 0, 0, ping, &frame));
	std::string hex;
	for (unsigned char c : frame) {
		char digits[3];
		snprintf(digits, sizeof(digits), "%02x", c);
		hex += digits;
	}
	std::string script = "import socket,sys\n"
		"s=socket.socket(socket.AF_UNIX)\n"
		"s.connect('" + link + "')\n"
		"s.settimeout(10)\n"
		"try:\n"
		"  s.sendall(bytes.fromhex('" + hex + "'))\n"
		"  data=s.recv(64)\n"
		"except (ConnectionResetError, BrokenPipeError):\n"
		"  data=b''\n"
		"sys.exit(0 if data==b'' else 1)\n";
	pid_t child = fork();
	if (child == 0) {
		execl("/usr/bin/setpriv", "setpriv", "--reuid=nobody",
			"--regid=nogroup", "--clear-groups", "/usr/bin/python3", "-c",
			script.c_str(), (char*)NULL);
		_exit(127);
	}
	int status = -1;
	waitpid(child, &status, 0);
	unlink(link.c_str());
	rmdir(folder);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(0, WEXITSTATUS(status)) << "the peer was answered";
	EXPECT_TRUE(WaitUntil([&] {
		return ReadLog().find("refused a connection from user 65534")
			!= std::string::npos;
	}, 5000000));
	ExpectServing();
}


TEST_F(RemoteTest, QuitRequestedFromOutsideEndsTheTeam)
{
	ASSERT_EQ(B_OK, fMessenger.SendMessage(B_QUIT_REQUESTED));
	ASSERT_TRUE(WaitUntil([&] {
		return !BPrivate::is_process_alive(fTeam, 0);
	}));
	EXPECT_FALSE(be_roster->IsRunning(kSignature));
}


TEST_F(RemoteTest, LooperSpecifierReachesTheNamedLooper)
{
	BMessage command('Bcnw');
	command.AddSpecifier("Looper", "Test Looper");
	BMessage reply;
	ASSERT_EQ(B_OK, fMessenger.SendMessage(&command, &reply));
	EXPECT_EQ((uint32)'lpng', reply.what);
	EXPECT_EQ((int32)'Bcnw', reply.GetInt32("got", 0));
	// The looper sees its own command: the specifier was popped.
	EXPECT_FALSE(reply.GetBool("had_specifier", true));

	BMessage lost('Bcnw');
	lost.AddSpecifier("Looper", "No Such Looper");
	ASSERT_EQ(B_OK, fMessenger.SendMessage(&lost, &reply));
	EXPECT_EQ((uint32)B_MESSAGE_NOT_UNDERSTOOD, reply.what);
	EXPECT_EQ(B_NAME_NOT_FOUND, reply.GetInt32("error", 0));

	// One way, as Vrennel's command line sends it.
	BMessage oneWay('Bcnw');
	oneWay.AddSpecifier("Looper", "No Such Looper");
	EXPECT_EQ(B_OK, fMessenger.SendMessage(&oneWay, (BHandler*)NULL,
		B_INFINITE_TIMEOUT));
	ExpectServing();
}


TEST(SessionFolder, WrongModeOrOwnerIsRefused)
{
	std::string folder = BPrivate::session_folder_path();
	std::string path;
	ASSERT_EQ(B_OK, BPrivate::session_folder(&path));
	ASSERT_EQ(folder, path);
	struct stat st;
	ASSERT_EQ(0, stat(folder.c_str(), &st));
	EXPECT_EQ(0700u, st.st_mode & 07777);

	std::string reason;
	ASSERT_EQ(0, chmod(folder.c_str(), 0755));
	EXPECT_EQ(B_PERMISSION_DENIED, BPrivate::session_folder(&path));
	EXPECT_EQ(B_PERMISSION_DENIED,
		BPrivate::check_session_folder(folder, &reason));
	EXPECT_EQ("has a mode other than 0700", reason);
	// Refused means unused: nothing is logged, nothing found.
	EXPECT_EQ(B_PERMISSION_DENIED, log_session_event("must not appear"));
	EXPECT_FALSE(be_roster->IsRunning(kSignature));
	ASSERT_EQ(0, chmod(folder.c_str(), 0700));

	if (geteuid() == 0) {
		ASSERT_EQ(0, chown(folder.c_str(), 65534, 65534));
		EXPECT_EQ(B_PERMISSION_DENIED,
			BPrivate::check_session_folder(folder, &reason));
		EXPECT_EQ("belongs to another user", reason);
		ASSERT_EQ(0, chown(folder.c_str(), 0, 0));
	}
	EXPECT_EQ(B_OK, log_session_event("may appear"));
	EXPECT_EQ(std::string::npos, ReadLog().find("must not appear"));
	EXPECT_NE(std::string::npos, ReadLog().find("] may appear"));
}

}	// namespace
