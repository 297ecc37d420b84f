/* spawn-at-pid PID COMMAND [ARGUMENT...]: runs COMMAND as a child whose
 * process id is PID (clone3 with set_tid, which needs CAP_SYS_ADMIN or
 * CAP_CHECKPOINT_RESTORE), waits for it and exits as it did. A test gives a
 * process the id of one that ended, as the kernel does once ids come round
 * again, to show that what remembered the id does not take the newcomer for
 * the process that held it. Exit 125 when the id cannot be had. */
#define _GNU_SOURCE
#include <errno.h>
#include <linux/sched.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

int
main(int argc, char** argv)
{
	if (argc < 3) {
		fprintf(stderr, "usage: spawn-at-pid PID COMMAND [ARGUMENT...]\n");
		return 125;
	}
	pid_t wanted = (pid_t)strtol(argv[1], NULL, 10);
	struct clone_args args;
	memset(&args, 0, sizeof(args));
	args.exit_signal = SIGCHLD;
	args.set_tid = (uint64_t)(uintptr_t)&wanted;
	args.set_tid_size = 1;
	long child = syscall(SYS_clone3, &args, sizeof(args));
	if (child < 0) {
		fprintf(stderr, "spawn-at-pid: process id %d: %s\n", (int)wanted,
			strerror(errno));
		return 125;
	}
	if (child == 0) {
		execvp(argv[2], argv + 2);
		fprintf(stderr, "spawn-at-pid: %s: %s\n", argv[2], strerror(errno));
		_exit(127);
	}
	int status;
	while (waitpid((pid_t)child, &status, 0) < 0) {
		if (errno != EINTR)
			return 125;
	}
	if (WIFEXITED(status))
		return WEXITSTATUS(status);
	return 128 + WTERMSIG(status);
}
