// BRoster: the session's running applications, and launching registered
// ones as new teams.

#include <Roster.h>

#include <EntryRefAccess.h>
#include <ErrnoStatus.h>
#include <Message.h>
#include <Messenger.h>
#include <MessengerAccess.h>
#include <Registry.h>
#include <RosterPrivate.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// Answers who runs and starts new teams, without keeping state of its own: running teams come from
// the roster records, executables and launch flags from the registry, and both are looked up anew
// for each call. The public launch calls meet in _Launch(), which settles on an executable, hands
// the message to a running single or exclusive application or else spawns a detached process. A
// launch message needs the new team's port, so it is sent only once that team has registered
// itself. The new process gets this one's environ.
extern char** environ;

namespace {

// How long Launch() waits for a new team to enter the roster before it
// hands over the launch message.
const bigtime_t kRegistrationTimeout = 10000000;

const BRoster sRoster;


// Copies a record into the caller's info. The ref is set only when the executable's path yields
// one; otherwise the one in info stays.
void
FillAppInfo(const BPrivate::RosterRecord& record, app_info* info)
{
	// On Linux a process's main thread has the process id as its thread id, so one number serves
	// both.
	info->thread = record.team;
	info->team = record.team;
	info->port = record.port;
	info->flags = record.flags;
	// strncpy() writes no terminator when it cuts a long signature, hence the explicit one below.
	strncpy(info->signature, record.signature.c_str(),
		sizeof(info->signature) - 1);
	info->signature[sizeof(info->signature) - 1] = '\0';
	entry_ref ref;
	if (!record.executable.empty()
		&& get_ref_for_path(record.executable.c_str(), &ref) == B_OK)
		info->ref = ref;
}


// The mask drops bits such as B_BACKGROUND_APP first: B_EXCLUSIVE_LAUNCH | B_BACKGROUND_APP still
// counts as exclusive.
bool
IsExclusive(uint32 flags)
{
	uint32 launch = flags & B_LAUNCH_MASK;
	return launch == B_SINGLE_LAUNCH || launch == B_EXCLUSIVE_LAUNCH;
}


// Starts executable as a team of its own: a new session, no controlling
// terminal, reparented to init so that nobody has to reap it. The double
// fork runs only async-signal-safe calls between fork and exec; everything
// it needs is prepared before. Returns the new team, or an error when the
// executable could not be started.
status_t
SpawnDetached(const std::string& executable,
	const std::vector<std::string>& arguments, team_id* team)
{
	// These pointers lead into the strings of arguments, which must stay unchanged until the fork
	// has copied them.
	std::vector<char*> argv;
	for (const std::string& argument : arguments)
		argv.push_back(const_cast<char*>(argument.c_str()));
	argv.push_back(NULL);

	int pidPipe[2];
	int errorPipe[2];
	if (pipe2(pidPipe, O_CLOEXEC) != 0)
		return BPrivate::StatusForLastErrno();
	if (pipe2(errorPipe, O_CLOEXEC) != 0) {
		status_t status = BPrivate::StatusForLastErrno();
		close(pidPipe[0]);
		close(pidPipe[1]);
		return status;
	}

	pid_t middle = fork();
	if (middle < 0) {
		status_t status = BPrivate::StatusForLastErrno();
		close(pidPipe[0]);
		close(pidPipe[1]);
		close(errorPipe[0]);
		close(errorPipe[1]);
		return status;
	}
	if (middle == 0) {
		close(pidPipe[0]);
		close(errorPipe[0]);
		// Only this middle process leads the new session. Its child is not a leader, so opening a
		// terminal later cannot make that its controlling one.
		setsid();
		pid_t child = fork();
		if (child == 0) {
			// The signal mask survives both fork and exec, so signals the launching thread had
			// blocked would stay blocked in the new program.
			sigset_t none;
			sigemptyset(&none);
			sigprocmask(SIG_SETMASK, &none, NULL);
			// A detached team has no terminal and must not hold on to the
			// launcher's output either (a shell reading it would wait for
			// the team to end).
			int null = open("/dev/null", O_RDWR);
			if (null >= 0) {
				dup2(null, 0);
				dup2(null, 1);
				dup2(null, 2);
				// If the launcher ran with a standard descriptor closed, open() may return 0, 1 or
				// 2, and closing that would undo the redirection.
				if (null > 2)
					close(null);
			}
			execve(argv[0], argv.data(), environ);
			int error = errno;
			ssize_t ignored = write(errorPipe[1], &error, sizeof(error));
			(void)ignored;
			// _exit() skips exit handlers and stdio flushing, which would otherwise run on copies
			// of the launcher's state.
			_exit(127);
		}
		ssize_t ignored = write(pidPipe[1], &child, sizeof(child));
		(void)ignored;
		_exit(child < 0 ? 1 : 0);
	}

	// Our own write ends must go before the reads: while one is open, a read never sees end of
	// file and would block for good after a successful exec.
	close(pidPipe[1]);
	close(errorPipe[1]);
	pid_t child = -1;
	ssize_t got;
	// If the middle process dies before writing, this reads 0 bytes and child stays -1, which ends
	// as B_LAUNCH_FAILED below, as does a failed second fork.
	do {
		got = read(pidPipe[0], &child, sizeof(child));
	} while (got < 0 && errno == EINTR);
	close(pidPipe[0]);
	int status;
	while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
	}

	// The error pipe closes on a successful exec; a failed one writes errno.
	int execError = 0;
	do {
		got = read(errorPipe[0], &execError, sizeof(execError));
	} while (got < 0 && errno == EINTR);
	close(errorPipe[0]);
	if (got == (ssize_t)sizeof(execError))
		return B_LAUNCH_FAILED_EXECUTABLE;
	if (child <= 0)
		return B_LAUNCH_FAILED;
	*team = child;
	return B_OK;
}


// Waits until team has registered; B_OK, or B_TIMED_OUT, or B_BAD_TEAM_ID
// when it died first.
status_t
WaitForRegistration(team_id team, bigtime_t timeout)
{
	// Looks at least once, then every 5 ms: with the 10 second timeout, at most about 2000 times.
	// Start time 0 tells is_process_alive() to accept whichever process has the id.
	bigtime_t deadline = system_time() + timeout;
	while (true) {
		if (BPrivate::is_team_registered(team))
			return B_OK;
		if (!BPrivate::is_process_alive(team, 0))
			return B_BAD_TEAM_ID;
		if (system_time() >= deadline)
			return B_TIMED_OUT;
		snooze(5000);
	}
}

}	// namespace


// Initialized with a constant address, so it is set before constructors of other global objects
// run.
const BRoster* be_roster = &sRoster;


app_info::app_info()
	:
	thread(-1),
	team(-1),
	port(-1),
	flags(0)
{
	signature[0] = '\0';
}


app_info::~app_info()
{
}


BRoster::BRoster()
{
}


BRoster::~BRoster()
{
}


bool
BRoster::IsRunning(const char* signature) const
{
	// Works because error codes are negative, while a registered team is above 0.
	return TeamFor(signature) >= 0;
}


bool
BRoster::IsRunning(entry_ref* ref) const
{
	app_info info;
	return GetAppInfo(ref, &info) == B_OK;
}


team_id
BRoster::TeamFor(const char* signature) const
{
	if (signature == NULL || signature[0] == '\0')
		return B_BAD_VALUE;
	BPrivate::RosterRecord record;
	status_t status = BPrivate::find_running_app(signature, -1, &record);
	return status == B_OK ? record.team : status;
}


status_t
BRoster::GetAppInfo(const char* signature, app_info* info) const
{
	if (signature == NULL || info == NULL)
		return B_BAD_VALUE;
	BPrivate::RosterRecord record;
	status_t status = BPrivate::find_running_app(signature, -1, &record);
	if (status != B_OK)
		return B_ERROR;
	FillAppInfo(record, info);
	return B_OK;
}


status_t
BRoster::GetAppInfo(entry_ref* ref, app_info* info) const
{
	if (ref == NULL || BPrivate::EntryRefAccess::Path(*ref) == NULL
		|| info == NULL)
		return B_BAD_VALUE;
	char wanted[PATH_MAX];
	if (realpath(BPrivate::EntryRefAccess::Path(*ref), wanted) == NULL)
		return B_ERROR;
	// Both paths are resolved, so a launch through a symbolic link still matches. Records come
	// oldest first, so the oldest of several instances is reported; one whose executable no longer
	// resolves is passed over.
	for (const BPrivate::RosterRecord& record : BPrivate::running_apps()) {
		char actual[PATH_MAX];
		if (realpath(record.executable.c_str(), actual) != NULL
			&& strcmp(actual, wanted) == 0) {
			FillAppInfo(record, info);
			return B_OK;
		}
	}
	return B_ERROR;
}


status_t
BRoster::GetRunningAppInfo(team_id team, app_info* info) const
{
	if (info == NULL)
		return B_BAD_VALUE;
	BPrivate::RosterRecord record;
	if (BPrivate::find_running_app(NULL, team, &record) != B_OK)
		return B_BAD_TEAM_ID;
	FillAppInfo(record, info);
	return B_OK;
}


status_t
BRoster::FindApp(const char* signature, entry_ref* app) const
{
	if (signature == NULL || app == NULL)
		return B_BAD_VALUE;
	BPrivate::RegistryEntry entry;
	status_t status = BPrivate::find_registry_entry(signature, &entry);
	// NULL arguments were turned away above, so this means a signature that cannot name a registry
	// file, such as one starting with a dot.
	if (status == B_BAD_VALUE)
		return B_LAUNCH_FAILED_APP_NOT_FOUND;
	if (status != B_OK)
		return status;
	if (entry.executable.empty())
		return B_LAUNCH_FAILED_APP_NOT_FOUND;
	return get_ref_for_path(entry.executable.c_str(), app);
}


status_t
BRoster::Launch(const char* signature, BMessage* initialMessage,
	team_id* appTeam) const
{
	return _Launch(signature, NULL, initialMessage, 0, NULL, appTeam);
}


status_t
BRoster::Launch(const char* signature, int argc, const char* const* args,
	team_id* appTeam) const
{
	return _Launch(signature, NULL, NULL, argc, args, appTeam);
}


status_t
BRoster::Launch(const entry_ref* ref, const BMessage* initialMessage,
	team_id* appTeam) const
{
	if (ref == NULL || BPrivate::EntryRefAccess::Path(*ref) == NULL)
		return B_BAD_VALUE;
	return _Launch(NULL, BPrivate::EntryRefAccess::Path(*ref), initialMessage,
		0, NULL, appTeam);
}


status_t
BRoster::_Launch(const char* signature, const char* path,
	const BMessage* initialMessage, int argc, const char* const* args,
	team_id* appTeam) const
{
	std::string executable;
	// Kept for a launch by path, which does not consult the registry and therefore starts a new
	// team each time.
	uint32 flags = B_MULTIPLE_LAUNCH;
	if (signature != NULL) {
		BPrivate::RegistryEntry entry;
		status_t status = BPrivate::find_registry_entry(signature, &entry);
		if (status != B_OK || entry.executable.empty())
			return B_LAUNCH_FAILED_APP_NOT_FOUND;
		executable = entry.executable;
		flags = entry.flags;
	} else
		executable = path;

	struct stat st;
	if (stat(executable.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
		return B_LAUNCH_FAILED_APP_NOT_FOUND;
	if (access(executable.c_str(), X_OK) != 0)
		return B_LAUNCH_FAILED_EXECUTABLE;

	// A single or exclusive application that runs already gets the
	// message instead of a second team, and is activated, as a launch of
	// it would have been.
	if (signature != NULL && IsExclusive(flags)) {
		BPrivate::RosterRecord running;
		if (BPrivate::find_running_app(signature, -1, &running) == B_OK) {
			BMessenger app = BPrivate::MessengerAccess::Make(running.team,
				running.port, B_PREFERRED_TOKEN);
			if (initialMessage != NULL) {
				// Sent before the activation, so the two go out in that order.
				app.SendMessage(const_cast<BMessage*>(initialMessage),
					(BHandler*)NULL, kRegistrationTimeout);
			}
			BMessage activate(B_APP_ACTIVATED);
			activate.AddBool("active", true);
			app.SendMessage(&activate, (BHandler*)NULL, kRegistrationTimeout);
			if (appTeam != NULL)
				*appTeam = running.team;
			return B_ALREADY_RUNNING;
		}
	}

	std::vector<std::string> arguments;
	arguments.push_back(executable);
	// A NULL argument becomes an empty string, since a null pointer would end argv early. With
	// args {"a", NULL, "b"} the program gets its path, "a", "" and "b".
	for (int i = 0; i < argc && args != NULL; i++)
		arguments.push_back(args[i] != NULL ? args[i] : "");

	team_id team = -1;
	status_t status = SpawnDetached(executable, arguments, &team);
	if (status != B_OK)
		return status;
	// Set before the wait below, so the caller knows the team even if delivering the message
	// fails.
	if (appTeam != NULL)
		*appTeam = team;

	// Without a message the call returns once exec has succeeded, possibly before the team can be
	// found in the roster.
	if (initialMessage != NULL) {
		status = WaitForRegistration(team, kRegistrationTimeout);
		if (status != B_OK)
			return B_LAUNCH_FAILED;
		BPrivate::RosterRecord record;
		// Registration told only that the team is there; its port comes from the record, and the
		// team may have ended in between.
		if (BPrivate::find_running_app(NULL, team, &record) != B_OK)
			return B_LAUNCH_FAILED;
		BPrivate::MessengerAccess::Make(record.team, record.port,
			B_PREFERRED_TOKEN)
			.SendMessage(const_cast<BMessage*>(initialMessage),
				(BHandler*)NULL, kRegistrationTimeout);
	}
	return B_OK;
}
