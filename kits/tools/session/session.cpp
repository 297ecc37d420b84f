// session: starts and stops the services of one user session (the Deskbar
// and the mail daemon, whichever of them the registry knows), lists what
// runs, prints the session log, and turns the start of the session at login
// on and off (an XDG autostart entry). Installed, it is `vrennel-session`.
//
//   session start [--launch SIGNATURE]...   the services, then each
//                                           application named, once
//   session stop | status | log
//   session autostart on|off|status

#include <AppDefs.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <Roster.h>
#include <SessionLog.h>

#include <MessengerAccess.h>
#include <Registry.h>
#include <RosterPrivate.h>
#include <SessionFolder.h>
#include <Transport.h>

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <KitPaths.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The session's services, in the order they start (and stop in reverse).
const char* const kServices[] = {
	"application/x-vnd.Be-TSKB",
	"application/x-vnd.Be-POST",
};
const int kServiceCount = sizeof(kServices) / sizeof(kServices[0]);

// How long a service may take to register after its start, and to end
// after B_QUIT_REQUESTED before it is killed.
const bigtime_t kStartTimeout = 10000000;
const bigtime_t kQuitTimeout = 5000000;

// The name the command was run as, for its messages.
const char* sName = "session";

// The autostart entry's name in $XDG_CONFIG_HOME/autostart/.
const char kAutostartFile[] = "vrennel-session.desktop";


void
PrintUsage(FILE* stream)
{
	fprintf(stream, "usage: %s start [--launch SIGNATURE]...\n"
		"       %s stop|status|log\n"
		"       %s autostart on|off|status\n", sName, sName, sName);
}


bool
WaitFor(bigtime_t timeout, const std::function<bool()>& condition)
{
	bigtime_t deadline = system_time() + timeout;
	while (!condition()) {
		if (system_time() >= deadline)
			return false;
		snooze(10000);
	}
	return true;
}


// Whether the application's process has ended. It is known by its start
// time too: once it has ended, its process id may soon belong to another
// process, which must be neither waited for nor killed in its place.
bool
IsGone(const BPrivate::RosterRecord& app)
{
	return !BPrivate::is_process_alive(app.team, app.startTime);
}


// Whether an X server answers on the display name. libxcb is loaded only
// for this question, so the tool itself stays free of it.
bool
XServerAnswers(const char* name)
{
	void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
	if (xcb == NULL)
		return false;
	typedef void* (*ConnectFunction)(const char*, int*);
	typedef int (*HasErrorFunction)(void*);
	typedef void (*DisconnectFunction)(void*);
	auto connect = (ConnectFunction)dlsym(xcb, "xcb_connect");
	auto hasError = (HasErrorFunction)dlsym(xcb, "xcb_connection_has_error");
	auto disconnect = (DisconnectFunction)dlsym(xcb, "xcb_disconnect");
	bool answers = false;
	if (connect != NULL && hasError != NULL && disconnect != NULL) {
		void* connection = connect(name, NULL);
		answers = hasError(connection) == 0;
		disconnect(connection);
	}
	dlclose(xcb);
	return answers;
}


// The display every process of the session uses, decided once here and
// passed on in BEKITS_DISPLAY: what the variable says, else X11 when
// $DISPLAY answers, else headless. False, with a line on standard error,
// when the variable asks for what cannot be had.
bool
ChooseDisplay()
{
	const char* setting = getenv("BEKITS_DISPLAY");
	const char* server = getenv("DISPLAY");
	bool named = server != NULL && server[0] != '\0';
	const char* choice;
	std::string why;
	if (setting != NULL && setting[0] != '\0') {
		if (strcmp(setting, "x11") == 0) {
			if (!named || !XServerAnswers(server)) {
				fprintf(stderr, "%s: BEKITS_DISPLAY=x11, but %s\n", sName,
					named ? (std::string("no X server answers on ")
						+ server).c_str() : "$DISPLAY is not set");
				return false;
			}
		} else if (strcmp(setting, "headless") != 0) {
			fprintf(stderr, "%s: BEKITS_DISPLAY=%s is not a display "
				"(x11 or headless)\n", sName, setting);
			return false;
		}
		choice = setting;
		why = "BEKITS_DISPLAY";
	} else if (named && XServerAnswers(server)) {
		choice = "x11";
		why = "the X server answers";
	} else {
		choice = "headless";
		why = named ? std::string("no X server answers on ") + server
			: "$DISPLAY is not set";
	}
	setenv("BEKITS_DISPLAY", choice, 1);
	if (strcmp(choice, "x11") == 0) {
		printf("display: x11 on %s\n", server);
		BPrivate::session_log("session: display x11 on %s (%s)", server,
			why.c_str());
	} else {
		printf("display: headless\n");
		BPrivate::session_log("session: display headless (%s)", why.c_str());
	}
	return true;
}


// Launches an application by signature once the services run. One that
// already runs (a single-launch application) is left as it is, so a second
// start of the session starts nothing twice.
int
LaunchApplication(const char* signature)
{
	team_id team = -1;
	status_t launched = be_roster->Launch(signature, (BMessage*)NULL, &team);
	if (launched == B_ALREADY_RUNNING) {
		printf("%s already runs (team %d)\n", signature, (int)team);
		return 0;
	}
	if (launched != B_OK) {
		fprintf(stderr, "%s: %s could not be launched (0x%08x)\n", sName,
			signature, (unsigned)launched);
		BPrivate::session_log("session: %s could not be launched", signature);
		return 1;
	}
	printf("launched %s (team %d)\n", signature, (int)team);
	BPrivate::session_log("session: launched %s (team %d)", signature,
		(int)team);
	return 0;
}


int
Start(const std::vector<const char*>& launches)
{
	std::string folder;
	if (BPrivate::session_folder(&folder) != B_OK) {
		fprintf(stderr, "%s: the session folder %s cannot be used\n",
			sName, BPrivate::session_folder_path().c_str());
		return 1;
	}
	if (!ChooseDisplay())
		return 1;
	int status = 0;
	for (int i = 0; i < kServiceCount; i++) {
		const char* signature = kServices[i];
		BPrivate::RegistryEntry entry;
		if (BPrivate::find_registry_entry(signature, &entry) != B_OK)
			continue;
		team_id running = be_roster->TeamFor(signature);
		if (running >= 0) {
			printf("%s already runs (team %d)\n", signature, (int)running);
			continue;
		}
		team_id team = -1;
		status_t launched = be_roster->Launch(signature, (BMessage*)NULL,
			&team);
		if (launched == B_ALREADY_RUNNING) {
			printf("%s already runs (team %d)\n", signature, (int)team);
			continue;
		}
		if (launched != B_OK || !WaitFor(kStartTimeout, [team] {
				return BPrivate::is_team_registered(team);
			})) {
			fprintf(stderr, "%s: %s did not start\n", sName, signature);
			BPrivate::session_log("session: %s did not start", signature);
			status = 1;
			continue;
		}
		printf("started %s (team %d)\n", signature, (int)team);
		BPrivate::session_log("session: started %s (team %d)", signature,
			(int)team);
	}
	if (status != 0)
		return status;
	for (const char* signature : launches)
		status |= LaunchApplication(signature);
	return status;
}


bool
IsService(const std::string& signature)
{
	for (int i = 0; i < kServiceCount; i++) {
		if (strcasecmp(signature.c_str(), kServices[i]) == 0)
			return true;
	}
	return false;
}


int
Stop()
{
	int status = 0;
	std::vector<BPrivate::RosterRecord> apps = BPrivate::running_apps();
	for (auto it = apps.rbegin(); it != apps.rend(); ++it) {
		const BPrivate::RosterRecord& app = *it;
		if (!IsService(app.signature))
			continue;
		BMessenger messenger = BPrivate::MessengerAccess::Make(app.team,
			app.port, B_PREFERRED_TOKEN);
		BMessage quit(B_QUIT_REQUESTED);
		messenger.SendMessage(&quit, (BHandler*)NULL, kQuitTimeout);
		if (WaitFor(kQuitTimeout, [&app] { return IsGone(app); })) {
			printf("stopped %s (team %d)\n", app.signature.c_str(),
				(int)app.team);
			BPrivate::session_log("session: stopped %s (team %d)",
				app.signature.c_str(), (int)app.team);
			continue;
		}
		// It did not quit in time: it is killed, and its record goes.
		kill(app.team, SIGKILL);
		WaitFor(kQuitTimeout, [&app] { return IsGone(app); });
		BPrivate::unregister_team(app.team);
		printf("killed %s (team %d): it did not quit\n",
			app.signature.c_str(), (int)app.team);
		BPrivate::session_log("session: killed %s (team %d), which did not "
			"quit", app.signature.c_str(), (int)app.team);
	}
	return status;
}


int
Status()
{
	std::vector<BPrivate::RosterRecord> apps = BPrivate::running_apps();
	if (apps.empty()) {
		printf("no applications run\n");
		return 0;
	}
	for (const BPrivate::RosterRecord& app : apps)
		printf("%s team %d\n", app.signature.c_str(), (int)app.team);
	return 0;
}


int
Log()
{
	char path[1024];
	BPrivate::session_log_path_for(path, sizeof(path));
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return 0;
	char buffer[8192];
	ssize_t got;
	while ((got = read(fd, buffer, sizeof(buffer))) > 0) {
		if (fwrite(buffer, 1, (size_t)got, stdout) != (size_t)got)
			break;
	}
	close(fd);
	return 0;
}

// This program's own file, symbolic links resolved.
std::string
OwnExecutable()
{
	char path[PATH_MAX];
	ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
	if (length <= 0)
		return std::string();
	path[length] = '\0';
	return path;
}


// The autostart entry this tree carries, found from this program's folder:
// installed in libexec/vrennel, built in bin/ (cmake/Install.cmake).
std::string
AutostartTemplate()
{
	std::string self = OwnExecutable();
	size_t slash = self.rfind('/');
	if (slash == std::string::npos)
		return std::string();
	std::string folder = self.substr(0, slash + 1);
	for (const char* relative : { VRN_AUTOSTART_FROM_LIBEXEC,
			VRN_AUTOSTART_FROM_BUILD_BIN }) {
		std::string path = folder + relative;
		if (access(path.c_str(), R_OK) == 0)
			return path;
	}
	return std::string();
}


std::string
AutostartEntryPath()
{
	return BPrivate::UserConfigFolder() + "/autostart/" + kAutostartFile;
}


// The template with its Exec line's command made this program's absolute
// path, so the entry works without the installed bin/ on PATH.
bool
MakeAutostartEntry(const std::string& templatePath, std::string* entry)
{
	FILE* file = fopen(templatePath.c_str(), "re");
	if (file == NULL)
		return false;
	std::string self = OwnExecutable();
	char line[4096];
	bool hasExec = false;
	while (fgets(line, sizeof(line), file) != NULL) {
		if (strncmp(line, "Exec=", 5) == 0 && !self.empty()) {
			const char* rest = line + 5;
			const char* space = strchr(rest, ' ');
			*entry += "Exec=" + self + (space != NULL ? space : "\n");
			hasExec = true;
		} else
			*entry += line;
	}
	fclose(file);
	return hasExec;
}


int
Autostart(const char* what)
{
	std::string path = AutostartEntryPath();
	if (strcmp(what, "status") == 0) {
		printf("autostart %s\n", access(path.c_str(), F_OK) == 0
			? "on" : "off");
		return 0;
	}
	if (strcmp(what, "off") == 0) {
		if (unlink(path.c_str()) != 0 && errno != ENOENT) {
			fprintf(stderr, "%s: cannot remove %s: %s\n", sName,
				path.c_str(), strerror(errno));
			return 1;
		}
		printf("autostart off\n");
		return 0;
	}
	if (strcmp(what, "on") != 0) {
		PrintUsage(stderr);
		return 1;
	}
	std::string templatePath = AutostartTemplate();
	std::string entry;
	if (templatePath.empty() || !MakeAutostartEntry(templatePath, &entry)) {
		fprintf(stderr, "%s: this installation has no autostart entry to "
			"copy\n", sName);
		return 1;
	}
	std::string folder = BPrivate::UserConfigFolder() + "/autostart";
	mkdir(BPrivate::UserConfigFolder().c_str(), 0700);
	if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
		fprintf(stderr, "%s: cannot make %s: %s\n", sName, folder.c_str(),
			strerror(errno));
		return 1;
	}
	std::string temporary = path + ".new";
	FILE* file = fopen(temporary.c_str(), "we");
	bool ok = file != NULL
		&& fwrite(entry.data(), 1, entry.size(), file) == entry.size();
	if (file != NULL && fclose(file) != 0)
		ok = false;
	if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
		fprintf(stderr, "%s: cannot write %s: %s\n", sName, path.c_str(),
			strerror(errno));
		unlink(temporary.c_str());
		return 1;
	}
	printf("autostart on: %s\n", path.c_str());
	return 0;
}

}	// namespace


int
main(int argc, char** argv)
{
	if (argc >= 1 && argv[0] != NULL) {
		const char* slash = strrchr(argv[0], '/');
		sName = slash != NULL ? slash + 1 : argv[0];
	}
	if (argc < 2) {
		PrintUsage(stderr);
		return 1;
	}
	int status;
	if (strcmp(argv[1], "start") == 0) {
		std::vector<const char*> launches;
		for (int i = 2; i < argc; i++) {
			if (strcmp(argv[i], "--launch") != 0 || i + 1 >= argc) {
				PrintUsage(stderr);
				return 1;
			}
			launches.push_back(argv[++i]);
		}
		status = Start(launches);
	} else if (argc == 3 && strcmp(argv[1], "autostart") == 0)
		status = Autostart(argv[2]);
	else if (argc != 2) {
		PrintUsage(stderr);
		return 1;
	} else if (strcmp(argv[1], "stop") == 0)
		status = Stop();
	else if (strcmp(argv[1], "status") == 0)
		status = Status();
	else if (strcmp(argv[1], "log") == 0)
		status = Log();
	else if (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0) {
		PrintUsage(stdout);
		return 0;
	} else {
		PrintUsage(stderr);
		return 1;
	}
	fflush(stdout);
	BPrivate::Transport::Shutdown();
	return status;
}
