// SettingsWatch.h: tells mail_daemon when the mail settings change, through
// inotify (SettingsWatch.cpp), so that the daemon sleeps between changes
// instead of reading the files again on a timer.
//
// Watched: the folders of the mail service's settings, of their volatile
// copy and of the daemon's own settings (MailFiles.h). A folder that does
// not exist yet is watched through its nearest ancestor that does, and
// itself as soon as it appears. Every batch of events that touches one of
// the files (written, replaced, removed) or the folders posts one message
// of the given code to the target; what changed is for the target to read.
//
// Threads: one thread of the watch's own waits for the events; it ends
// when the watch is deleted. The constructor and destructor run on the
// owner's thread.
#ifndef _SETTINGS_WATCH_H
#define _SETTINGS_WATCH_H

#include <Messenger.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

struct inotify_event;

namespace BPrivate {

class SettingsWatch {
public:
	// folders: absolute paths (empty ones are left out); names: the files
	// in them that matter.
							SettingsWatch(const BMessenger& target,
								uint32 what,
								const std::vector<std::string>& folders,
								const std::vector<std::string>& names);
							~SettingsWatch();

	// B_OK when the watch runs; else why not (the owner then has no
	// notice of changes).
			status_t		InitCheck() const { return fStatus; }

private:
			void			_Run();
			void			_Arm();
			bool			_ArmOnce();
			bool			_Relevant(const ::inotify_event* event);

			BMessenger		fTarget;
			uint32			fWhat;
			std::vector<std::string> fFolders;
			std::vector<std::string> fNames;
			int				fInotify;
			int				fWake;			// eventfd: the watch ends
			// Watch descriptor -> whether it is one of fFolders itself
			// (else an ancestor waited on). Only the thread touches it
			// once it runs.
			std::map<int, bool> fWatches;
			status_t		fStatus;
			std::thread		fThread;
};

}	// namespace BPrivate

#endif // _SETTINGS_WATCH_H
