// How often an idle mail_daemon wakes up: the context switches of all its
// threads (voluntary and not, from /proc/PID/task/*/status) over 20 seconds
// of nothing to do, in three states of the account's own schedule:
//   off                         no automatic check
//   on, not due                 every hour; the next check an hour away
//   on, due outside the window  every second, but the daily window opens
//                               hours from now
// Prints each as wakeups a minute; the goal is at most 1 (a daemon that
// read its settings once a second woke 120 times a minute).
//
// Runs in the home bench/run gives it (tests/support/isolate).

#include <AppDefs.h>
#include <E-mail.h>
#include <Messenger.h>

#include <MailDaemonProtocol.h>

#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

const int kSeconds = 20;


long
ContextSwitches(pid_t pid)
{
	std::string folder = "/proc/" + std::to_string(pid) + "/task";
	DIR* tasks = opendir(folder.c_str());
	if (tasks == NULL)
		return -1;
	long total = 0;
	while (struct dirent* entry = readdir(tasks)) {
		if (entry->d_name[0] == '.')
			continue;
		std::ifstream status(folder + "/" + entry->d_name + "/status");
		std::string line;
		while (std::getline(status, line)) {
			if (line.find("voluntary_ctxt_switches:") != std::string::npos)
				total += atol(line.c_str() + line.find(':') + 1);
		}
	}
	closedir(tasks);
	return total;
}


bool
SetSchedule(int32 days, int32 interval, int32 begin, int32 end)
{
	mail_pop_account account;
	memset(&account, 0, sizeof(account));
	strcpy(account.pop_name, "nobody");
	strcpy(account.pop_host, "localhost:1");
	account.days = days;
	account.interval = interval;
	account.begin_time = begin;
	account.end_time = end;
	return set_pop_account(&account, 0, true) == B_OK;
}


// Wakeups a minute of a daemon started with the schedule as it is now.
double
MeasureIdle(const std::string& program)
{
	pid_t daemon = fork();
	if (daemon == 0) {
		execl(program.c_str(), program.c_str(), (char*)NULL);
		_exit(127);
	}
	for (int i = 0; i < 500 && !BMessenger(B_MAIL_DAEMON_SIGNATURE).IsValid();
			i++)
		usleep(20000);
	// Let it settle after its start (and this process's messenger).
	sleep(2);
	long before = ContextSwitches(daemon);
	sleep(kSeconds);
	long after = ContextSwitches(daemon);
	BMessenger(B_MAIL_DAEMON_SIGNATURE).SendMessage(B_QUIT_REQUESTED);
	for (int i = 0; i < 250 && waitpid(daemon, NULL, WNOHANG) == 0; i++)
		usleep(20000);
	kill(daemon, SIGKILL);
	waitpid(daemon, NULL, 0);
	if (before < 0 || after < 0)
		return -1;
	return (after - before) * 60.0 / kSeconds;
}

}	// namespace


int
main()
{
	const char* build = getenv("VRN_BUILD_DIR");
	std::string program = std::string(build != NULL ? build : VRN_BUILD_DIR)
		+ "/bin/mail_daemon";

	time_t now = time(NULL);
	struct tm local;
	localtime_r(&now, &local);
	int32 secondOfDay = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
	int32 opens = (secondOfDay + 3 * 3600) % (24 * 3600);
	int32 closes = (secondOfDay + 4 * 3600) % (24 * 3600);

	const struct {
		const char*	name;
		int32		days;
		int32		interval;
		int32		begin;
		int32		end;
	} kCases[] = {
		{ "off", B_CHECK_NEVER, 0, 0, 0 },
		{ "on, not due", B_CHECK_CONTINUOUSLY, 3600, 0, 0 },
		{ "on, due outside the window", B_CHECK_DAILY, 1, opens, closes },
	};
	int status = 0;
	for (const auto& item : kCases) {
		if (!SetSchedule(item.days, item.interval, item.begin, item.end)) {
			fprintf(stderr, "IdleDaemonBench: cannot write the settings\n");
			return 1;
		}
		double rate = MeasureIdle(program);
		if (rate < 0) {
			fprintf(stderr, "IdleDaemonBench: cannot read the daemon's "
				"threads\n");
			status = 1;
			continue;
		}
		printf("goal: idle mail_daemon wakeups (%s): %.1f a minute (was 120; "
			"goal at most 1)\n", item.name, rate);
		fflush(stdout);
	}
	return status;
}
