// Time and thread identity on Linux.

#include <OS.h>

#include <errno.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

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


thread_id
find_thread(const char* name)
{
	if (name != NULL)
		return -1;
	return (thread_id)syscall(SYS_gettid);
}


team_id
current_team(void)
{
	return (team_id)getpid();
}
