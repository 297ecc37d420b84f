// The app kit's costs beside plain baselines measured in the same run:
//   - a looper fed from another thread, beside a mutex + condition variable
//     queue of the same messages;
//   - one-way sends and request/reply round trips of BMessenger to another
//     team (TestTeam), beside the same frames over a raw Unix socket to a
//     forked process: the message frame answered by a one-byte
//     acknowledgement, and the request frame answered by the reply frame
//     (the goals: at most 1.5x and 2x). The two take turns in rounds of
//     100, so a busy machine weighs on both alike; the ratio reported is
//     the median of the ratios of neighbouring rounds (the medians of the
//     five repetitions are printed beside it). Each side also counts, per
//     call, the CPU time and the times a thread went to sleep waiting
//     (voluntary context switches), summed over both of its processes
//     (/proc/PID/task/*/schedstat and status): the thread hops, which a
//     loaded machine does not change and hides in the wall time;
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

#include <dirent.h>
#include <signal.h>
#include <stdio.h>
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
// Per kit benchmark, the ratio of each of its rounds to the raw round
// beside it.
std::map<std::string, std::vector<double>> sRoundRatios;


// What the threads of a process used so far: CPU time in nanoseconds, and
// how many times one went to sleep waiting for something.
struct Usage {
	double cpu = 0;
	double waits = 0;

	Usage operator-(const Usage& other) const
	{
		Usage difference;
		difference.cpu = cpu - other.cpu;
		difference.waits = waits - other.waits;
		return difference;
	}

	Usage operator+(const Usage& other) const
	{
		Usage sum;
		sum.cpu = cpu + other.cpu;
		sum.waits = waits + other.waits;
		return sum;
	}
};


Usage
UsageOf(pid_t process)
{
	Usage usage;
	char path[64];
	snprintf(path, sizeof(path), "/proc/%d/task", (int)process);
	DIR* tasks = opendir(path);
	if (tasks == NULL)
		return usage;
	while (struct dirent* entry = readdir(tasks)) {
		if (entry->d_name[0] == '.')
			continue;
		std::string task = std::string(path) + "/" + entry->d_name;
		FILE* stat = fopen((task + "/schedstat").c_str(), "r");
		if (stat != NULL) {
			unsigned long long cpu;
			if (fscanf(stat, "%llu", &cpu) == 1)
				usage.cpu += (double)cpu;
			fclose(stat);
		}
		FILE* status = fopen((task + "/status").c_str(), "r");
		if (status != NULL) {
			char line[256];
			unsigned long long switches;
			while (fgets(line, sizeof(line), status) != NULL) {
				if (sscanf(line, "voluntary_ctxt_switches: %llu",
						&switches) == 1)
					usage.waits += (double)switches;
			}
			fclose(status);
		}
	}
	closedir(tasks);
	return usage;
}


// Both processes of one side of a comparison: this one and its peer.
Usage
UsageWith(pid_t peer)
{
	return UsageOf(getpid()) + UsageOf(peer);
}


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
	pid_t Process() const { return fChild; }

private:
	int fFDs[2];
	pid_t fChild;
};


// The kit and its raw baseline take turns, a round of each per iteration,
// so that both see the same load of the machine.
const int kRound = 100;


// Runs kit() and raw() in turns, a round of each per iteration, and records
// both per call under their names, with the ratio of each pair of rounds
// and what both processes of each side used; false from either ends the
// benchmark. kitPeer and rawPeer are the processes at the other ends.
template<typename Kit, typename Raw>
void
TakeTurns(benchmark::State& state, const char* kitName, Kit kit,
	pid_t kitPeer, const char* rawName, Raw raw, pid_t rawPeer)
{
	bigtime_t kitTime = 0;
	bigtime_t rawTime = 0;
	Usage kitUsage, rawUsage;
	int64 calls = 0;
	std::vector<double>& ratios = sRoundRatios[kitName];
	for (auto _ : state) {
		// The counters are read outside the timed rounds.
		Usage before = UsageWith(kitPeer);
		bigtime_t start = system_time();
		for (int i = 0; i < kRound; i++) {
			if (!kit()) {
				state.SkipWithError("the test team is not reachable");
				return;
			}
		}
		bigtime_t kitRound = system_time() - start;
		Usage after = UsageWith(kitPeer);
		kitUsage = kitUsage + (after - before);

		before = UsageWith(rawPeer);
		start = system_time();
		for (int i = 0; i < kRound; i++) {
			if (!raw()) {
				state.SkipWithError("the raw peer is gone");
				return;
			}
		}
		bigtime_t rawRound = system_time() - start;
		after = UsageWith(rawPeer);
		rawUsage = rawUsage + (after - before);

		kitTime += kitRound;
		rawTime += rawRound;
		calls += kRound;
		if (rawRound > 0)
			ratios.push_back((double)kitRound / rawRound);
	}
	Record(state, rawName, rawTime * 1000.0 / calls);
	Record(state, kitName, kitTime * 1000.0 / calls);
	state.counters["raw_ns"] = rawTime * 1000.0 / calls;
	state.counters["ratio"] = (double)kitTime / rawTime;
	state.counters["cpu_ns"] = kitUsage.cpu / calls;
	state.counters["raw_cpu_ns"] = rawUsage.cpu / calls;
	state.counters["waits"] = kitUsage.waits / calls;
	state.counters["raw_waits"] = rawUsage.waits / calls;
	std::string usageName = std::string(kitName) + " usage";
	sNanos[usageName + " cpu"].push_back(kitUsage.cpu / calls);
	sNanos[usageName + " waits"].push_back(kitUsage.waits / calls);
	usageName = std::string(rawName) + " usage";
	sNanos[usageName + " cpu"].push_back(rawUsage.cpu / calls);
	sNanos[usageName + " waits"].push_back(rawUsage.waits / calls);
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
	}, team.Team(), "raw one-way", [&] {
		return write(peer.FD(), frame.data(), frame.size()) > 0
			&& RawPeer::ReadFully(peer.FD(), &ack, 1);
	}, peer.Process());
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
	}, team.Team(), "raw request/reply", [&] {
		return write(peer.FD(), request.data(), request.size()) > 0
			&& RawPeer::ReadFully(peer.FD(), &buffer[0], reply.size());
	}, peer.Process());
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
	// Per call, summed over both processes of each side.
	auto usage = [](const char* a, const char* b) {
		std::string cpuA = std::string(a) + " usage cpu";
		std::string cpuB = std::string(b) + " usage cpu";
		std::string waitsA = std::string(a) + " usage waits";
		std::string waitsB = std::string(b) + " usage waits";
		if (!sNanos.count(cpuA) || !sNanos.count(cpuB))
			return;
		printf("%-18s   cpu %6.0f ns, %4.2f waits per call; "
			"%s %6.0f ns, %4.2f waits\n", a, Median(sNanos[cpuA]),
			Median(sNanos[waitsA]), b, Median(sNanos[cpuB]),
			Median(sNanos[waitsB]));
	};
	// The goal rows: the median of the ratios of neighbouring rounds.
	auto goal = [](const char* a, const char* b, const char* was,
			double most) {
		if (!sRoundRatios.count(a) || sRoundRatios[a].empty())
			return;
		std::vector<double>& ratios = sRoundRatios[a];
		std::vector<double> sorted = ratios;
		std::sort(sorted.begin(), sorted.end());
		double median = Median(ratios);
		printf("goal: %s / %s = %.2fx per round (median of %zu; "
			"quartiles %.2f-%.2f; was %s), goal at most %.1fx: %s\n", a, b,
			median, sorted.size(), sorted[sorted.size() / 4],
			sorted[sorted.size() * 3 / 4], was, most,
			median <= most ? "met" : "not met");
	};
	printf("\nratios (per message or per run; medians of the repetitions):\n");
	ratio("looper", "mutex queue");
	ratio("remote one-way", "raw one-way");
	ratio("remote round trip", "raw request/reply");
	ratio("hey", "/bin/true");
	usage("remote one-way", "raw one-way");
	usage("remote round trip", "raw request/reply");
	goal("remote one-way", "raw one-way", "4-6x", 1.5);
	goal("remote round trip", "raw request/reply", "7-9x", 2.0);
	if (sTeam > 0) {
		BMessenger(kSignature, sTeam).SendMessage(B_QUIT_REQUESTED);
		snooze(200000);
		kill(sTeam, SIGKILL);
	}
	return 0;
}
