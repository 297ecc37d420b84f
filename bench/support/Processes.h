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
#include <map>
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


// The value of a "Name:   N kB" line of a file of /proc, in KiB; -1 when
// the file or the line is missing.
inline long
ProcKiB(const std::string& path, const std::string& field)
{
	std::ifstream file(path);
	std::string line;
	while (std::getline(file, line)) {
		if (line.compare(0, field.size(), field) == 0)
			return strtol(line.c_str() + field.size(), NULL, 10);
	}
	return -1;
}


// The resident set of a process, in KiB, from /proc; -1 when unknown.
inline long
ResidentKiB(pid_t pid)
{
	return ProcKiB("/proc/" + std::to_string(pid) + "/status", "VmRSS:");
}


// The anonymous memory of a process (its heap, stacks and other private
// pages that no file backs), in KiB, from /proc; -1 when unknown. Unlike
// the resident set it leaves out the pages of libraries and fonts, which
// the page cache holds for every process that maps them.
inline long
AnonymousKiB(pid_t pid)
{
	return ProcKiB("/proc/" + std::to_string(pid) + "/smaps_rollup",
		"Anonymous:");
}


// The resident set of a process by what its pages are, in KiB, from
// /proc: each mapped file by its name (its code, data and the pages of the
// file read through the mapping, all mappings of it together), "[heap]",
// "[stack]" and "[anonymous]" for the other pages no file backs. Empty
// when unknown.
inline std::map<std::string, long>
ResidentByMapping(pid_t pid)
{
	std::map<std::string, long> resident;
	std::ifstream file("/proc/" + std::to_string(pid) + "/smaps");
	std::string line;
	std::string name;
	while (std::getline(file, line)) {
		if (line.compare(0, 4, "Rss:") == 0) {
			resident[name] += strtol(line.c_str() + 4, NULL, 10);
			continue;
		}
		// A mapping's first line: "start-end perms offset dev inode name".
		size_t dash = line.find('-');
		if (dash == std::string::npos || dash == 0
			|| line.find_first_not_of("0123456789abcdef") != dash)
			continue;
		size_t field = 0;
		size_t at = 0;
		while (field < 5 && at != std::string::npos) {
			at = line.find_first_not_of(' ', line.find(' ', at));
			field++;
		}
		name = at != std::string::npos ? line.substr(at) : "[anonymous]";
		size_t slash = name.rfind('/');
		if (slash != std::string::npos)
			name = name.substr(slash + 1);
	}
	return resident;
}

} // namespace bench

#endif // _BENCH_PROCESSES_H
