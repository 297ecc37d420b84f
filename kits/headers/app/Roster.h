// Roster.h: BRoster, which teams run under which signature, and launching
// registered applications.
//
// The roster of a user session lives in the session folder; a team that
// died without leaving it is recognised as dead and ignored. Applications
// are found through the application registry (signature -> executable, and
// for add-ons the image), which the build fills and which sits beside the
// installed kits, with a per-user registry beside it.
#ifndef _ROSTER_H
#define _ROSTER_H

#include <Entry.h>
#include <OS.h>
#include <StorageDefs.h>

class BMessage;

// Application flags.
#define B_SINGLE_LAUNCH (0x0)
#define B_MULTIPLE_LAUNCH (0x1)
#define B_EXCLUSIVE_LAUNCH (0x2)
#define B_LAUNCH_MASK (0x3)
#define B_BACKGROUND_APP (0x4)
#define B_ARGV_ONLY (0x8)
#define _B_APP_INFO_RESERVED1_ (0x10000000)

#define B_MIME_TYPE_LENGTH (B_FILE_NAME_LENGTH)

struct app_info {
							app_info();
							~app_info();

			thread_id		thread;
			team_id			team;
			port_id			port;
			uint32			flags;
			entry_ref		ref;
			char			signature[B_MIME_TYPE_LENGTH];
};

class BRoster {
public:
							BRoster();
							~BRoster();

			bool			IsRunning(const char* signature) const;
			bool			IsRunning(entry_ref* ref) const;
			team_id			TeamFor(const char* signature) const;

			status_t		GetAppInfo(const char* signature,
								app_info* info) const;
			status_t		GetAppInfo(entry_ref* ref,
								app_info* info) const;
			status_t		GetRunningAppInfo(team_id team,
								app_info* info) const;

	// The executable registered for the signature.
			status_t		FindApp(const char* signature,
								entry_ref* app) const;

	// Starts the application registered for the signature as a new team,
	// detached (a session of its own, reparented to init, its standard
	// input and output on /dev/null). A message is
	// delivered to the new team once it has registered (Launch waits for
	// that, up to 10 seconds); the argc strings of args become its arguments
	// after the executable's path (args[0] is the first argument). A
	// B_SINGLE_LAUNCH or B_EXCLUSIVE_LAUNCH application that runs already
	// gets the message instead, then B_APP_ACTIVATED ("active" true), and
	// B_ALREADY_RUNNING is returned. An unregistered signature gives B_LAUNCH_FAILED_APP_NOT_FOUND.
			status_t		Launch(const char* signature,
								BMessage* initialMessage = NULL,
								team_id* appTeam = NULL) const;
			status_t		Launch(const char* signature, int argc,
								const char* const* args,
								team_id* appTeam = NULL) const;
			status_t		Launch(const entry_ref* ref,
								const BMessage* initialMessage = NULL,
								team_id* appTeam = NULL) const;

private:
			status_t		_Launch(const char* signature, const char* path,
								const BMessage* initialMessage, int argc,
								const char* const* args,
								team_id* appTeam) const;
};

extern const BRoster* be_roster;

#endif // _ROSTER_H
