// System sound events: played through the freedesktop sound theme with
// libcanberra when there is a sound device to play on, and always recorded
// in the session log.

#include <Beep.h>

#include <KitPaths.h>
#include <SessionLog.h>

#include <dirent.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <mutex>
#include <set>
#include <string>

namespace {

// libcanberra's calls, looked up at run time so that the kits run (and
// record sounds) where the library is missing.
typedef struct ca_context ca_context;
typedef int (*ca_context_create_func)(ca_context**);
typedef int (*ca_context_play_func)(ca_context*, uint32_t, ...);

std::mutex sLock;
// Guarded by sLock: the sound context, made on first use and kept for the
// life of the team (playing is asynchronous and needs it afterwards), and
// the events added with add_system_beep_event().
ca_context* sContext = NULL;
ca_context_play_func sPlay = NULL;
bool sTried = false;
std::set<std::string> sEvents = {"Beep", "New E-mail"};


bool
HasSoundDevice()
{
	// A sound server of the session, or an ALSA playback device.
	const char* pulse = getenv("PULSE_SERVER");
	if (pulse != NULL && pulse[0] != '\0')
		return true;
	std::string runtime = BPrivate::UserRuntimeFolder();
	if (!runtime.empty()) {
		struct stat st;
		std::string socket = runtime + "/pulse/native";
		if (stat(socket.c_str(), &st) == 0)
			return true;
	}
	DIR* dir = opendir("/dev/snd");
	if (dir == NULL)
		return false;
	bool found = false;
	while (struct dirent* entry = readdir(dir)) {
		size_t length = strlen(entry->d_name);
		if (strncmp(entry->d_name, "pcmC", 4) == 0 && length > 0
			&& entry->d_name[length - 1] == 'p') {
			found = true;
			break;
		}
	}
	closedir(dir);
	return found;
}


// The sound theme's name for one of our events.
const char*
ThemeEventFor(const char* eventName)
{
	if (strcmp(eventName, "New E-mail") == 0)
		return "message-new-email";
	if (strcmp(eventName, "Beep") == 0)
		return "bell";
	return NULL;
}


void
Play(const char* eventName)
{
	const char* themeEvent = ThemeEventFor(eventName);
	if (themeEvent == NULL)
		return;
	std::lock_guard<std::mutex> guard(sLock);
	if (!sTried) {
		sTried = true;
		if (!HasSoundDevice())
			return;
		void* library = dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
		if (library == NULL)
			return;
		ca_context_create_func create
			= (ca_context_create_func)dlsym(library, "ca_context_create");
		sPlay = (ca_context_play_func)dlsym(library, "ca_context_play");
		if (create == NULL || sPlay == NULL || create(&sContext) != 0) {
			sContext = NULL;
			sPlay = NULL;
		}
	}
	if (sContext == NULL || sPlay == NULL)
		return;
	// A failure to play is no error of the caller's; the log has the event.
	sPlay(sContext, 0, "event.id", themeEvent, "event.description",
		eventName, (const char*)NULL);
}

}	// namespace


status_t
beep(void)
{
	return system_beep("Beep");
}


status_t
system_beep(const char* eventName)
{
	if (eventName == NULL || eventName[0] == '\0')
		return B_BAD_VALUE;
	BPrivate::session_log("sound: %s", eventName);
	Play(eventName);
	return B_OK;
}


status_t
add_system_beep_event(const char* eventName, uint32 flags)
{
	if (eventName == NULL || eventName[0] == '\0')
		return B_BAD_VALUE;
	std::lock_guard<std::mutex> guard(sLock);
	sEvents.insert(eventName);
	return B_OK;
}
