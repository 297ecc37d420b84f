// Time and thread identity on Linux.

#include <OS.h>
#include <OSPrivate.h>

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

bigtime_t
system_time(void)
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return (bigtime_t)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}


status_t
snooze(bigtime_t microseconds)
{
	if (microseconds <= 0)
		return B_OK;
	struct timespec wait;
	wait.tv_sec = microseconds / 1000000;
	wait.tv_nsec = (microseconds % 1000000) * 1000;
	if (nanosleep(&wait, NULL) != 0 && errno == EINTR)
		return B_INTERRUPTED;
	return B_OK;
}


namespace {

// Every message asks who sends it: both are kept, so that asking costs no
// system call. A forked child starts afresh (its process and its one thread
// are new); the handler is registered before anything is kept.
thread_local thread_id sThisThread = -1;
std::atomic<team_id> sThisTeam{-1};


void
ForgetIdentity()
{
	sThisThread = -1;
	sThisTeam = -1;
}


void
WatchForks()
{
	static const bool sWatching
		= pthread_atfork(NULL, NULL, ForgetIdentity) == 0;
	(void)sWatching;
}

}	// namespace


thread_id
find_thread(const char* name)
{
	if (name != NULL)
		return -1;
	if (sThisThread < 0) {
		WatchForks();
		sThisThread = (thread_id)syscall(SYS_gettid);
	}
	return sThisThread;
}


team_id
current_team(void)
{
	team_id team = sThisTeam.load(std::memory_order_relaxed);
	if (team < 0) {
		WatchForks();
		team = (team_id)getpid();
		sThisTeam.store(team, std::memory_order_relaxed);
	}
	return team;
}


namespace {

// The first line of a small text file under /proc, without its newline.
bool
ReadProcLine(const char* path, char* buffer, size_t size)
{
	FILE* file = fopen(path, "re");
	if (file == NULL)
		return false;
	bool read = fgets(buffer, (int)size, file) != NULL;
	fclose(file);
	if (read)
		buffer[strcspn(buffer, "\n")] = '\0';
	return read;
}

}	// namespace


status_t
get_thread_info(thread_id thread, thread_info* info)
{
	if (info == NULL)
		return B_BAD_VALUE;
	if (thread <= 0)
		return B_BAD_THREAD_ID;
	memset(info, 0, sizeof(*info));
	info->thread = thread;

	// /proc/<tid> holds every thread too; its Tgid is the process.
	char path[64];
	snprintf(path, sizeof(path), "/proc/%d/status", (int)thread);
	FILE* file = fopen(path, "re");
	if (file == NULL)
		return B_BAD_THREAD_ID;
	char line[256];
	bool found = false;
	while (fgets(line, sizeof(line), file) != NULL) {
		int value;
		if (sscanf(line, "Tgid: %d", &value) == 1) {
			info->team = (team_id)value;
			found = true;
		} else if (strncmp(line, "State:", 6) == 0) {
			const char* state = line + 6;
			while (*state == ' ' || *state == '\t')
				state++;
			info->state = *state == 'R' ? B_THREAD_RUNNING
				: *state == 'T' ? B_THREAD_SUSPENDED : B_THREAD_ASLEEP;
		}
	}
	fclose(file);
	if (!found)
		return B_BAD_THREAD_ID;

	snprintf(path, sizeof(path), "/proc/%d/comm", (int)thread);
	char name[B_OS_NAME_LENGTH];
	if (ReadProcLine(path, name, sizeof(name)))
		snprintf(info->name, sizeof(info->name), "%s", name);
	info->priority = B_NORMAL_PRIORITY;
	return B_OK;
}
