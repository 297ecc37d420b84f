// SettingsWatch.cpp: inotify on the mail settings' folders (SettingsWatch.h).

#include "SettingsWatch.h"

#include <ErrnoStatus.h>

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BPrivate {

namespace {

// What happens in a watched folder that may concern a settings file: it is
// written, replaced by a rename, created or removed, or the folder itself
// goes away.
const uint32 kFolderEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM
	| IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;
// What happens in an ancestor of a folder that does not exist yet: a child
// appears (perhaps the next step towards the folder), or it goes away.
const uint32 kAncestorEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF
	| IN_MOVE_SELF | IN_ONLYDIR;

bool
IsDirectory(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}	// namespace


SettingsWatch::SettingsWatch(const BMessenger& target, uint32 what,
	const std::vector<std::string>& folders,
	const std::vector<std::string>& names)
	:
	fTarget(target),
	fWhat(what),
	fNames(names),
	fInotify(-1),
	fWake(-1),
	fStatus(B_NO_INIT)
{
	for (const std::string& folder : folders) {
		if (!folder.empty() && folder[0] == '/')
			fFolders.push_back(folder);
	}
	fInotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
	fWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	if (fInotify < 0 || fWake < 0) {
		fStatus = StatusForLastErrno();
		return;
	}
	_Arm();
	fStatus = B_OK;
	fThread = std::thread(&SettingsWatch::_Run, this);
}


SettingsWatch::~SettingsWatch()
{
	if (fThread.joinable()) {
		uint64_t one = 1;
		if (write(fWake, &one, sizeof(one)) != sizeof(one)) {
			// An eventfd write fails only when the counter would overflow,
			// which leaves it readable all the same.
		}
		fThread.join();
	}
	if (fInotify >= 0)
		close(fInotify);
	if (fWake >= 0)
		close(fWake);
}


// Watches every folder that exists, and for each one that does not the
// nearest ancestor that does. Watches already there are kept (inotify
// gives the same descriptor again); those of folders that moved on are
// removed. A folder made while its ancestor was being watched is seen by
// looking again.
void
SettingsWatch::_Arm()
{
	for (int round = 0; round < 8; round++) {
		if (!_ArmOnce())
			return;
	}
}


// One round of _Arm(); true when a folder watched through an ancestor
// exists by now.
bool
SettingsWatch::_ArmOnce()
{
	std::map<int, bool> watches;
	std::vector<std::string> missing;
	for (const std::string& folder : fFolders) {
		std::string path = folder;
		bool itself = true;
		while (!IsDirectory(path)) {
			size_t slash = path.rfind('/');
			path = slash == 0 || slash == std::string::npos ? "/"
				: path.substr(0, slash);
			itself = false;
		}
		if (!itself)
			missing.push_back(folder);
		int watch = inotify_add_watch(fInotify, path.c_str(),
			itself ? kFolderEvents : kAncestorEvents);
		if (watch >= 0)
			watches[watch] = watches[watch] || itself;
	}
	for (const auto& old : fWatches) {
		if (watches.count(old.first) == 0)
			inotify_rm_watch(fInotify, old.first);
	}
	fWatches = watches;
	for (const std::string& folder : missing) {
		if (IsDirectory(folder))
			return true;
	}
	return false;
}


bool
SettingsWatch::_Relevant(const struct inotify_event* event)
{
	if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED
			| IN_Q_OVERFLOW)) != 0)
		return true;
	auto found = fWatches.find(event->wd);
	if (found == fWatches.end())
		return false;
	if (!found->second) {
		// In an ancestor: anything created may be the way to a folder.
		return true;
	}
	if (event->len == 0)
		return false;
	for (const std::string& name : fNames) {
		if (strcmp(event->name, name.c_str()) == 0)
			return true;
	}
	return false;
}


void
SettingsWatch::_Run()
{
	alignas(struct inotify_event) char buffer[16 * (sizeof(
		struct inotify_event) + NAME_MAX + 1)];
	while (true) {
		struct pollfd waits[2] = {
			{ fInotify, POLLIN, 0 },
			{ fWake, POLLIN, 0 },
		};
		if (poll(waits, 2, -1) < 0) {
			if (errno == EINTR)
				continue;
			return;
		}
		if ((waits[1].revents & POLLIN) != 0)
			return;
		bool changed = false;
		bool rearm = false;
		while (true) {
			ssize_t length = read(fInotify, buffer, sizeof(buffer));
			if (length <= 0)
				break;
			for (char* at = buffer; at < buffer + length; ) {
				const struct inotify_event* event
					= (const struct inotify_event*)at;
				if (_Relevant(event)) {
					changed = true;
					auto found = fWatches.find(event->wd);
					if (found == fWatches.end() || !found->second
						|| (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF
							| IN_IGNORED | IN_Q_OVERFLOW)) != 0)
						rearm = true;
				}
				at += sizeof(struct inotify_event) + event->len;
			}
		}
		if (rearm)
			_Arm();
		if (changed)
			fTarget.SendMessage(fWhat);
	}
}

}	// namespace BPrivate
