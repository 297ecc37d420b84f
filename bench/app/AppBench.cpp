// The app kit's costs beside plain baselines measured in the same run:
//   - a looper fed from another thread, beside a mutex + condition variable
//     queue of the same messages;
//   - one-way sends and request/reply round trips of BMessenger to another
//     team (TestTeam), beside the same frames over a raw Unix socket to a
//     forked process: the message frame answered by a one-byte
//     acknowledgement, and the request frame answered by the reply frame
//     (the goals: at most 1.5x and 2x). The two take turns in rounds of
//     100, so a busy machine weighs on both alike; the ratios compare the
//     medians of five repetitions;
//   - the wall time of hey delivering one message, beside /bin/true.
// Each pair is reported side by side; the ratios are printed at the end.

#include <Frame.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <MessengerAccess.h>
#include <Roster.h>
#include <RosterPrivate.h>

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* kSignature = "application/x-vnd.test-team";
const int kBatch = 1000;

// Every repetition's figure per name; the ratios compare medians, which a
// busy machine moves least.
std::map<std::string, std::vector<double>> sNanos;


void
Record(benchmark::State& state, const char* name, double perItem)
{
	state.counters["ns_per_item"] = perItem;
	sNanos[name].push_back(perItem);
}


double
Median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	return values[values.size() / 2];
}


class CountingLooper : public BLooper {
public:
	CountingLooper() : BLooper("bench", B_NORMAL_PRIORITY, 200) {}

	virtual void MessageReceived(BMessage* message)
	{
		std::lock_guard<std::mutex> guard(fLock);
		if (++fCount == fTarget)
			fDone.notify_all();
	}

	void WaitFor(int64 count)
	{
		std::unique_lock<std::mutex> lock(fLock);
		fTarget = count;
		fDone.wait(lock, [&] { return fCount >= count; });
	}

	std::mutex fLock;
	std::condition_variable fDone;
	int64 fCount = 0;
	int64 fTarget = -1;
};


void
BM_LooperFromAnotherThread(benchmark::State& state)
{
	CountingLooper* looper = new CountingLooper;
	looper->Run();
	BMessage message('bnch');
	message.AddInt32("value", 7);
	int64 sent = 0;
	bigtime_t start = system_time();
	for (auto _ : state) {
		for (int i = 0; i < kBatch; i++)
			looper->PostMessage(&message);
		sent += kBatch;
		looper->WaitFor(sent);
	}
	Record(state, "looper", (system_time() - start) * 1000.0 / sent);
	if (looper->Lock())
		looper->Quit();
}
BENCHMARK(BM_LooperFromAnotherThread)->UseRealTime();


void
BM_MutexQueueFromAnotherThread(benchmark::State& state)
{
	std::mutex lock;
	std::condition_variable notEmpty, notFull, done;
	std::deque<BMessage*> queue;
	int64 handled = 0;
	bool stop = false;
	std::thread consumer([&] {
		std::unique_lock<std::mutex> guard(lock);
		while (true) {
			notEmpty.wait(guard, [&] { return stop || !queue.empty(); });
			if (queue.empty())
				return;
			BMessage* message = queue.front();
			queue.pop_front();
			notFull.notify_one();
			guard.unlock();
			delete message;
			guard.lock();
			handled++;
			done.notify_all();
		}
	});
	BMessage message('bnch');
	message.AddInt32("value", 7);
	int64 sent = 0;
	bigtime_t start = system_time();
	for (auto _ : state) {
		for (int i = 0; i < kBatch; i++) {
			BMessage* copy = new BMessage(message);
			std::unique_lock<std::mutex> guard(lock);
			notFull.wait(guard, [&] { return queue.size() < 200; });
			queue.push_back(copy);
			notEmpty.notify_one();
		}
		sent += kBatch;
		std::unique_lock<std::mutex> guard(lock);
		done.wait(guard, [&] { return handled >= sent; });
	}
	Record(state, "mutex queue", (system_time() - start) * 1000.0 / sent);
	{
		std::lock_guard<std::mutex> guard(lock);
		stop = true;
		notEmpty.notify_all();
	}
	consumer.join();
}
BENCHMARK(BM_MutexQueueFromAnotherThread)->UseRealTime();


team_id sTeam = -1;

BMessenger
Team()
{
	if (sTeam < 0) {
		be_roster->Launch(kSignature, (BMessage*)NULL, &sTeam);
		for (int i = 0; i < 1000 && !BPrivate::is_team_registered(sTeam); i++)
			snooze(5000);
	}
	return BMessenger(kSignature, sTeam);
}


// A forked process at the other end of a socket pair that reads frames of
// in bytes and answers each with out.
class RawPeer {
public:
	RawPeer(size_t in, const std::string& out)
	{
		socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fFDs);
		fChild = fork();
		if (fChild == 0) {
			close(fFDs[0]);
			std::string buffer(in, '\0');
			while (ReadFully(fFDs[1], &buffer[0], in)
				&& write(fFDs[1], out.data(), out.size())
					== (ssize_t)out.size()) {
			}
			_exit(0);
		}
		close(fFDs[1]);
	}

	~RawPeer()
	{
		close(fFDs[0]);
		waitpid(fChild, NULL, 0);
	}

	static bool ReadFully(int fd, char* buffer, size_t size)
	{
		size_t got = 0;
		while (got < size) {
			ssize_t n = read(fd, buffer + got, size - got);
			if (n <= 0)
				return false;
			got += (size_t)n;
		}
		return true;
	}

	int FD() const { return fFDs[0]; }

private:
	int fFDs[2];
	pid_t fChild;
};


// The kit and its raw baseline take turns, a round of each per iteration,
// so that both see the same load of the machine.
const int kRound = 100;


// Runs kit() and raw() in turns, a round of each per iteration, and records
// both per call under their names; false from either ends the benchmark.
template<typename Kit, typename Raw>
void
TakeTurns(benchmark::State& state, const char* kitName, Kit kit,
	const char* rawName, Raw raw)
{
	bigtime_t kitTime = 0;
	bigtime_t rawTime = 0;
	int64 calls = 0;
	for (auto _ : state) {
		bigtime_t start = system_time();
		for (int i = 0; i < kRound; i++) {
			if (!kit()) {
				state.SkipWithError("the test team is not reachable");
				return;
			}
		}
		bigtime_t middle = system_time();
		for (int i = 0; i < kRound; i++) {
			if (!raw()) {
				state.SkipWithError("the raw peer is gone");
				return;
			}
		}
		kitTime += middle - start;
		rawTime += system_time() - middle;
		calls += kRound;
	}
	Record(state, rawName, rawTime * 1000.0 / calls);
	Record(state, kitName, kitTime * 1000.0 / calls);
	state.counters["raw_ns"] = rawTime * 1000.0 / calls;
	state.counters["ratio"] = (double)kitTime / rawTime;
}


// One-way BMessenger sends of 'seq ' to the other team, beside the same
// frame over a raw socket to a forked process answering each with one byte.
void
BM_OneWayBesideRaw(benchmark::State& state)
{
	BMessenger team = Team();
	BMessage message('seq ');
	message.AddString("sender", "bench");
	message.AddInt32("seq", 1);
	std::string frame;
	BPrivate::encode_message_frame(1, BPrivate::MessengerAccess::Port(team),
		B_PREFERRED_TOKEN,
		BMessenger(), 0, B_INFINITE_TIMEOUT, message, &frame);
	RawPeer peer(frame.size(), std::string(1, '\0'));
	char ack;
	TakeTurns(state, "remote one-way", [&] {
		return team.SendMessage(&message, (BHandler*)NULL) == B_OK;
	}, "raw one-way", [&] {
		return write(peer.FD(), frame.data(), frame.size()) > 0
			&& RawPeer::ReadFully(peer.FD(), &ack, 1);
	});
	state.counters["frame_bytes"] = (double)frame.size();
}
BENCHMARK(BM_OneWayBesideRaw)->UseRealTime()->Repetitions(5);


// Synchronous 'ping' to the other team answered with 'pong', beside the
// same request frame answered by the same reply frame over a raw socket.
void
BM_RoundTripBesideRaw(benchmark::State& state)
{
	BMessenger team = Team();
	BMessage ping('ping');
	ping.AddInt32("value", 1);
	std::string request;
	BPrivate::encode_message_frame(1, BPrivate::MessengerAccess::Port(team),
		B_PREFERRED_TOKEN,
		BPrivate::MessengerAccess::Make(1, BPrivate::kCallPort, 1), 0x2,
		B_INFINITE_TIMEOUT, ping,
		&request);
	BMessage pong('pong');
	pong.AddInt32("value", 2);
	std::string reply;
	BPrivate::encode_message_frame(1, BPrivate::kCallPort, 1, BMessenger(),
		0x10, B_INFINITE_TIMEOUT, pong, &reply, BPrivate::kFrameReply);
	RawPeer peer(request.size(), reply);
	std::string buffer(reply.size(), '\0');
	TakeTurns(state, "remote round trip", [&] {
		BMessage answer;
		return team.SendMessage(&ping, &answer) == B_OK;
	}, "raw request/reply", [&] {
		return write(peer.FD(), request.data(), request.size()) > 0
			&& RawPeer::ReadFully(peer.FD(), &buffer[0], reply.size());
	});
}
BENCHMARK(BM_RoundTripBesideRaw)->UseRealTime()->Repetitions(5);


double
RunProgram(const char* const* argv, int runs)
{
	bigtime_t start = system_time();
	for (int i = 0; i < runs; i++) {
		pid_t child = fork();
		if (child == 0) {
			execv(argv[0], (char* const*)argv);
			_exit(127);
		}
		int status;
		waitpid(child, &status, 0);
	}
	return (system_time() - start) * 1000.0 / runs;
}


void
BM_HeyOneMessage(benchmark::State& state)
{
	Team();
	const char* argv[] = {VRN_HEY, kSignature, "bnch", NULL};
	double nanos = 0;
	for (auto _ : state)
		nanos = RunProgram(argv, 20);
	Record(state, "hey", nanos);
}
BENCHMARK(BM_HeyOneMessage)->Iterations(1)->UseRealTime();


void
BM_BinTrue(benchmark::State& state)
{
	const char* argv[] = {"/bin/true", NULL};
	double nanos = 0;
	for (auto _ : state)
		nanos = RunProgram(argv, 20);
	Record(state, "/bin/true", nanos);
}
BENCHMARK(BM_BinTrue)->Iterations(1)->UseRealTime();

}	// namespace


int
main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	auto ratio = [](const char* a, const char* b) {
		if (sNanos.count(a) && sNanos.count(b)) {
			double x = Median(sNanos[a]);
			double y = Median(sNanos[b]);
			if (y > 0) {
				printf("%-18s / %-18s = %6.2f  (medians %.0f ns vs %.0f ns)\n",
					a, b, x / y, x, y);
			}
		}
	};
	printf("\nratios (per message or per run; goals: one-way / raw one-way "
		"at most 1.5, round trip / raw request/reply at most 2):\n");
	ratio("looper", "mutex queue");
	ratio("remote one-way", "raw one-way");
	ratio("remote round trip", "raw request/reply");
	ratio("hey", "/bin/true");
	if (sTeam > 0) {
		BMessenger(kSignature, sTeam).SendMessage(B_QUIT_REQUESTED);
		snooze(200000);
		kill(sTeam, SIGKILL);
	}
	return 0;
}
