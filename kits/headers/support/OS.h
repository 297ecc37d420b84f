// OS.h: threads, teams and time, as the kits map them onto Linux.
//
// A team is a process (team_id is its pid); a thread_id is a Linux thread id.
// All times are microseconds on the monotonic clock.
#ifndef _OS_H
#define _OS_H

#include <SupportDefs.h>

typedef int32 thread_id;
typedef int32 team_id;
typedef int32 port_id;
typedef int32 sem_id;
typedef int32 image_id;

#define B_INFINITE_TIMEOUT (9223372036854775807LL)

enum {
	B_TIMEOUT = 0x8,
	B_RELATIVE_TIMEOUT = 0x8,
	B_ABSOLUTE_TIMEOUT = 0x10,
};

enum {
	B_LOW_PRIORITY = 5,
	B_NORMAL_PRIORITY = 10,
	B_DISPLAY_PRIORITY = 15,
	B_URGENT_DISPLAY_PRIORITY = 20,
	B_REAL_TIME_DISPLAY_PRIORITY = 100,
	B_URGENT_PRIORITY = 110,
	B_REAL_TIME_PRIORITY = 120,
};

#define B_OS_NAME_LENGTH 32

// Microseconds since an unspecified fixed point (the monotonic clock).
bigtime_t system_time(void);

// Sleeps for at least the given number of microseconds; returns B_OK, or
// B_INTERRUPTED when a signal cut the sleep short.
status_t snooze(bigtime_t microseconds);

// The calling thread's id when name is NULL; otherwise -1 (threads are not
// looked up by name on Linux).
thread_id find_thread(const char* name);

typedef enum {
	B_THREAD_RUNNING = 1,
	B_THREAD_READY,
	B_THREAD_RECEIVING,
	B_THREAD_ASLEEP,
	B_THREAD_SUSPENDED,
	B_THREAD_WAITING,
} thread_state;

typedef struct {
	thread_id		thread;
	team_id			team;
	char			name[B_OS_NAME_LENGTH];
	thread_state	state;
	int32			priority;
	sem_id			sem;
	bigtime_t		user_time;
	bigtime_t		kernel_time;
	void*			stack_base;
	void*			stack_end;
} thread_info;

// Fills info for the thread: its team (the process it belongs to), its
// name and roughly its state; priority is B_NORMAL_PRIORITY, the times,
// sem and stack are left 0. B_BAD_THREAD_ID when no such thread runs.
status_t get_thread_info(thread_id thread, thread_info* info);

#endif // _OS_H
