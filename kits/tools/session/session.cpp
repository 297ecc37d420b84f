// session: starts and stops the services of one user session (the Deskbar
// and the mail daemon, whichever of them the registry knows), lists what
// runs, and prints the session log.

#include <AppDefs.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <Roster.h>
#include <SessionLog.h>

#include <Registry.h>
#include <RosterPrivate.h>
#include <SessionFolder.h>
#include <Transport.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <string>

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

const char* kUsage = "usage: session start|stop|status|log\n";


bool
WaitFor(bigtime_t timeout, bool (*condition)(team_id), team_id team)
{
	bigtime_t deadline = system_time() + timeout;
	while (!condition(team)) {
		if (system_time() >= deadline)
			return false;
		snooze(10000);
	}
	return true;
}


bool
IsRegistered(team_id team)
{
	return BPrivate::is_team_registered(team);
}


bool
IsGone(team_id team)
{
	return !BPrivate::is_process_alive(team, 0);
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
				fprintf(stderr, "session: BEKITS_DISPLAY=x11, but %s\n",
					named ? (std::string("no X server answers on ")
						+ server).c_str() : "$DISPLAY is not set");
				return false;
			}
		} else if (strcmp(setting, "headless") != 0) {
			fprintf(stderr, "session: BEKITS_DISPLAY=%s is not a display "
				"(x11 or headless)\n", setting);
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


int
Start()
{
	std::string folder;
	if (BPrivate::session_folder(&folder) != B_OK) {
		fprintf(stderr, "session: the session folder %s cannot be used\n",
			BPrivate::session_folder_path().c_str());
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
		if (launched != B_OK || !WaitFor(kStartTimeout, IsRegistered, team)) {
			fprintf(stderr, "session: %s did not start\n", signature);
			BPrivate::session_log("session: %s did not start", signature);
			status = 1;
			continue;
		}
		printf("started %s (team %d)\n", signature, (int)team);
		BPrivate::session_log("session: started %s (team %d)", signature,
			(int)team);
	}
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
		BMessenger messenger(app.team, app.port, B_PREFERRED_TOKEN);
		BMessage quit(B_QUIT_REQUESTED);
		messenger.SendMessage(&quit, (BHandler*)NULL, kQuitTimeout);
		if (WaitFor(kQuitTimeout, IsGone, app.team)) {
			printf("stopped %s (team %d)\n", app.signature.c_str(),
				(int)app.team);
			BPrivate::session_log("session: stopped %s (team %d)",
				app.signature.c_str(), (int)app.team);
			continue;
		}
		// It did not quit in time: it is killed, and its record goes.
		kill(app.team, SIGKILL);
		WaitFor(kQuitTimeout, IsGone, app.team);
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

}	// namespace


int
main(int argc, char** argv)
{
	if (argc != 2) {
		fputs(kUsage, stderr);
		return 1;
	}
	int status;
	if (strcmp(argv[1], "start") == 0)
		status = Start();
	else if (strcmp(argv[1], "stop") == 0)
		status = Stop();
	else if (strcmp(argv[1], "status") == 0)
		status = Status();
	else if (strcmp(argv[1], "log") == 0)
		status = Log();
	else {
		fputs(kUsage, stderr);
		return 1;
	}
	fflush(stdout);
	BPrivate::Transport::Shutdown();
	return status;
}
