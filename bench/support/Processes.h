// Processes.h: running programs and reading their memory, for the
// benchmarks that measure whole processes (header only; bench/support has
// no target of its own).
#ifndef _BENCH_PROCESSES_H
#define _BENCH_PROCESSES_H

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// Runs the command and waits; its exit status, or -1 when it did not end
// normally. Its standard output goes nowhere.
inline int
Run(const std::vector<std::string>& command)
{
	std::vector<char*> argv;
	for (const std::string& argument : command)
		argv.push_back(const_cast<char*>(argument.c_str()));
	argv.push_back(NULL);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	pid_t pid;
	int result = posix_spawn(&pid, argv[0], &actions, NULL, argv.data(),
		environ);
	posix_spawn_file_actions_destroy(&actions);
	if (result != 0)
		return -1;
	int status;
	if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
		return -1;
	return WEXITSTATUS(status);
}


// The resident set of a process, in KiB, from /proc; -1 when unknown.
inline long
ResidentKiB(pid_t pid)
{
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	while (std::getline(status, line)) {
		if (line.compare(0, 6, "VmRSS:") == 0)
			return strtol(line.c_str() + 6, NULL, 10);
	}
	return -1;
}

} // namespace bench

#endif // _BENCH_PROCESSES_H
