// The roster's records: one small file per running application in the
// session folder's "roster" folder.

#include <RosterPrivate.h>

#include <ErrnoStatus.h>
#include <KeyValueFile.h>
#include <SessionFolder.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <mutex>

namespace BPrivate {

namespace {

status_t
RosterFolder(std::string* path)
{
	std::string session;
	status_t status = session_folder(&session);
	if (status != B_OK)
		return status;
	std::string folder = session + "/roster";
	if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
		return StatusForLastErrno();
	*path = folder;
	return B_OK;
}


// B_OK with the record; B_ENTRY_NOT_FOUND when the file is gone (removed
// after the folder was listed); B_BAD_DATA when it names no team; another
// error when it could not be read now (out of descriptors, say), which says
// nothing about its team.
status_t
ReadRecord(const std::string& path, RosterRecord* record)
{
	RosterRecord read;
	read.team = -1;
	read.port = -1;
	read.flags = 0;
	read.startTime = 0;
	bool opened = read_key_value_file(path, [&](const char* key,
			const char* value) {
		if (strcmp(key, "signature") == 0)
			read.signature = value;
		else if (strcmp(key, "team") == 0)
			read.team = (team_id)strtol(value, NULL, 10);
		else if (strcmp(key, "port") == 0)
			read.port = (int32)strtol(value, NULL, 10);
		else if (strcmp(key, "flags") == 0)
			read.flags = (uint32)strtoul(value, NULL, 0);
		else if (strcmp(key, "socket") == 0)
			read.socket = value;
		else if (strcmp(key, "executable") == 0)
			read.executable = value;
		else if (strcmp(key, "start") == 0)
			read.startTime = strtoull(value, NULL, 10);
	});
	if (!opened)
		return errno == ENOENT ? B_ENTRY_NOT_FOUND : StatusForLastErrno();
	if (read.team <= 0)
		return B_BAD_DATA;
	*record = read;
	return B_OK;
}


// Reads the start time of a process from /proc: B_OK with it;
// B_BAD_TEAM_ID when the process has ended (no entry, or a zombie that only
// waits to be reaped); another error when /proc could not be asked now,
// which says nothing about the process.
status_t
ReadStartTime(team_id team, uint64* startTime)
{
	char path[64];
	snprintf(path, sizeof(path), "/proc/%d/stat", (int)team);
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0) {
		return errno == ENOENT || errno == ESRCH ? B_BAD_TEAM_ID
			: StatusForLastErrno();
	}
	char buffer[1024];
	ssize_t got;
	do {
		got = read(fd, buffer, sizeof(buffer) - 1);
	} while (got < 0 && errno == EINTR);
	int error = errno;
	close(fd);
	if (got < 0) {
		// The entry goes with its process, also while it is read.
		return error == ESRCH ? B_BAD_TEAM_ID : StatusForErrno(error);
	}
	if (got == 0)
		return B_BAD_TEAM_ID;
	buffer[got] = '\0';
	// The command name may hold spaces and parentheses; the fields after
	// it start behind its last ')'. The start time is field 22, the 20th
	// after that parenthesis.
	char* field = strrchr(buffer, ')');
	if (field == NULL)
		return B_BAD_DATA;
	field++;
	char state = 0;
	for (int i = 0; i < 20 && field != NULL; i++) {
		while (*field == ' ')
			field++;
		if (i == 0)
			state = *field;
		if (i == 19)
			break;
		field = strchr(field, ' ');
	}
	// A zombie has finished; it only waits to be reaped.
	if (state == 'Z' || state == 'X')
		return B_BAD_TEAM_ID;
	if (field == NULL)
		return B_BAD_DATA;
	*startTime = strtoull(field, NULL, 10);
	return B_OK;
}

}	// namespace


uint64
process_start_time(team_id team)
{
	uint64 startTime = 0;
	if (ReadStartTime(team, &startTime) != B_OK)
		return 0;
	return startTime;
}


bool
is_process_alive(team_id team, uint64 startTime)
{
	if (team <= 0)
		return false;
	uint64 actual = 0;
	status_t status = ReadStartTime(team, &actual);
	if (status == B_BAD_TEAM_ID)
		return false;
	// What /proc cannot say now (this process is out of descriptors, say)
	// is no sign that the team ended: taken for one, its record would go
	// while it runs, and it would be lost to every other team for good.
	if (status != B_OK)
		return true;
	return startTime == 0 || actual == startTime;
}


status_t
register_team(const RosterRecord& record)
{
	std::string folder;
	status_t status = RosterFolder(&folder);
	if (status != B_OK)
		return status;
	char name[32];
	snprintf(name, sizeof(name), "%d", (int)record.team);
	std::string path = folder + "/" + name;
	std::string temporary = path + ".new";

	FILE* file = fopen(temporary.c_str(), "we");
	if (file == NULL)
		return StatusForLastErrno();
	fprintf(file, "signature=%s\nteam=%d\nport=%d\nflags=0x%x\nsocket=%s\n"
		"executable=%s\nstart=%llu\n", record.signature.c_str(),
		(int)record.team, (int)record.port, (unsigned)record.flags,
		record.socket.c_str(), record.executable.c_str(),
		(unsigned long long)record.startTime);
	bool failed = ferror(file) != 0;
	if (fclose(file) != 0)
		failed = true;
	// Readers see the whole record or none: the file is renamed into place.
	if (failed || rename(temporary.c_str(), path.c_str()) != 0) {
		status = failed ? B_IO_ERROR : StatusForLastErrno();
		unlink(temporary.c_str());
		return status;
	}
	return B_OK;
}


void
unregister_team(team_id team)
{
	std::string folder = session_folder_path() + "/roster";
	char name[32];
	snprintf(name, sizeof(name), "/%d", (int)team);
	unlink((folder + name).c_str());
}


namespace {

// The roster as this process last read it, kept current instead of read
// again for every question: inotify on the roster folder tells when a
// record came, changed or went, and only then are the folder and its
// records read again. Whether a record's process still runs is asked of
// /proc each time the record would answer a question, as before (a pidfd
// would say so later than /proc does, when the last thread of a killed
// process has ended); the record of one that ended is dropped and its file
// removed, as any reader would.
//
// A watch costs a process most when it ends: closing the inotify
// descriptor waits for the kernel to free the watch (a grace period, some
// 300 microseconds here), about what reading a folder of a few records ten
// times costs. So a process reads the folder for each of its first
// questions, as it may always do, and watches it only once it has asked
// kReadsBeforeWatching times: a command that asks a few times and ends
// never pays for a watch, a long-lived process soon has one.
//
// The cache belongs to the process that made it: a forked child shares
// the inotify descriptor's queue with its parent, so it makes its own.
// Where inotify is not to be had, the folder is read for every question,
// as it always may be.
class RosterCache {
public:
	std::vector<RosterRecord> Records();
	// The oldest record matches() takes whose process runs. Only the
	// records it takes are checked in /proc (and dropped when theirs
	// ended): a question about one team costs one look, however many run.
	bool	Find(const std::function<bool(const RosterRecord&)>& matches,
				RosterRecord* found);
	// While the folder is not watched, a question about one team first
	// reads that team's own record (named by its process id, as
	// register_team() names it) instead of the whole folder: true with the
	// record when it matches and its process runs. False leaves the answer
	// to Find() (no such file, another team's record in it, one that does
	// not match, one whose process ended, which is removed, or a folder
	// that is watched, where Find() costs no reading).
	bool	FindTeam(team_id team,
				const std::function<bool(const RosterRecord&)>& matches,
				RosterRecord* found);

private:
	struct Entry {
		RosterRecord	record;
		std::string		path;
	};

	static bool	OlderFirst(const Entry& a, const Entry& b)
				{
					if (a.record.startTime != b.record.startTime)
						return a.record.startTime < b.record.startTime;
					return a.record.team < b.record.team;
				}

	// Brings fEntries up to date with the folder; false when the folder
	// cannot be had.
	bool	_Refresh();
	void	_Reset();
	bool	_Watch(const std::string& folder);
	bool	_Changed();
	bool	_Read(const std::string& folder);
	void	_DropDead();

	static const int	kReadsBeforeWatching = 8;

	std::mutex			fLock;
	// All guarded by fLock.
	pid_t				fOwner = 0;
	std::string			fFolder;
	int					fInotify = -1;
	// How often the folder was read without a watch.
	int					fUnwatchedReads = 0;
	bool				fCurrent = false;
	std::vector<Entry>	fEntries;		// oldest first
};


bool
RosterCache::_Refresh()
{
	std::string folder = session_folder_path() + "/roster";
	if (fOwner != getpid() || folder != fFolder)
		_Reset();
	if (!fCurrent || fInotify < 0 || _Changed()) {
		std::string made;
		if (RosterFolder(&made) != B_OK)
			return false;
		fFolder = made;
		// Watched before it is read, so no change falls in between.
		bool watched = fInotify >= 0
			|| (fUnwatchedReads >= kReadsBeforeWatching && _Watch(made));
		if (!watched)
			fUnwatchedReads++;
		bool whole = _Read(made);
		fCurrent = watched && whole;
	}
	return true;
}


bool
RosterCache::Find(const std::function<bool(const RosterRecord&)>& matches,
	RosterRecord* found)
{
	std::lock_guard<std::mutex> hold(fLock);
	if (!_Refresh())
		return false;
	for (size_t i = 0; i < fEntries.size(); ) {
		const Entry& entry = fEntries[i];
		if (!matches(entry.record)) {
			i++;
			continue;
		}
		if (is_process_alive(entry.record.team, entry.record.startTime)) {
			*found = entry.record;
			return true;
		}
		// A team that died without leaving: its record goes now.
		unlink(entry.path.c_str());
		fEntries.erase(fEntries.begin() + i);
	}
	return false;
}


bool
RosterCache::FindTeam(team_id team,
	const std::function<bool(const RosterRecord&)>& matches,
	RosterRecord* found)
{
	std::lock_guard<std::mutex> hold(fLock);
	std::string expected = session_folder_path() + "/roster";
	if (fOwner != getpid() || expected != fFolder)
		_Reset();
	if (fInotify >= 0 && fCurrent)
		return false;
	std::string folder;
	if (team <= 0 || RosterFolder(&folder) != B_OK)
		return false;
	fFolder = folder;
	std::string path = folder + "/" + std::to_string(team);
	RosterRecord record;
	if (ReadRecord(path, &record) != B_OK || record.team != team
		|| !matches(record))
		return false;
	auto known = std::find_if(fEntries.begin(), fEntries.end(),
		[&path](const Entry& entry) { return entry.path == path; });
	if (!is_process_alive(record.team, record.startTime)) {
		// A team that died without leaving: its record goes now.
		unlink(path.c_str());
		if (known != fEntries.end())
			fEntries.erase(known);
		return false;
	}
	// Kept as a read of the folder would keep it, so that what cannot be
	// read later (out of descriptors) still knows the team.
	if (known != fEntries.end())
		known->record = record;
	else {
		fEntries.push_back(Entry{record, path});
		std::sort(fEntries.begin(), fEntries.end(), OlderFirst);
	}
	*found = record;
	return true;
}


std::vector<RosterRecord>
RosterCache::Records()
{
	std::lock_guard<std::mutex> hold(fLock);
	if (!_Refresh())
		return std::vector<RosterRecord>();
	_DropDead();
	std::vector<RosterRecord> records;
	records.reserve(fEntries.size());
	for (const Entry& entry : fEntries)
		records.push_back(entry.record);
	return records;
}


void
RosterCache::_Reset()
{
	fEntries.clear();
	if (fInotify >= 0)
		close(fInotify);
	fInotify = -1;
	fUnwatchedReads = 0;
	fCurrent = false;
	fFolder.clear();
	fOwner = getpid();
}


bool
RosterCache::_Watch(const std::string& folder)
{
	fInotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
	if (fInotify < 0)
		return false;
	if (inotify_add_watch(fInotify, folder.c_str(), IN_CREATE | IN_MOVED_TO
			| IN_MOVED_FROM | IN_DELETE | IN_CLOSE_WRITE | IN_DELETE_SELF
			| IN_MOVE_SELF | IN_ONLYDIR) < 0) {
		close(fInotify);
		fInotify = -1;
		return false;
	}
	return true;
}


// Whether anything happened in the folder since it was read; drains the
// events. A folder that went away is watched anew when read again.
bool
RosterCache::_Changed()
{
	alignas(struct inotify_event) char buffer[4096];
	bool changed = false;
	bool lost = false;
	while (true) {
		ssize_t length = read(fInotify, buffer, sizeof(buffer));
		if (length <= 0)
			break;
		changed = true;
		for (char* at = buffer; at < buffer + length; ) {
			const struct inotify_event* event = (const struct inotify_event*)at;
			if ((event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF
					| IN_Q_OVERFLOW)) != 0)
				lost = true;
			at += sizeof(struct inotify_event) + event->len;
		}
	}
	if (lost) {
		close(fInotify);
		fInotify = -1;
	}
	return changed;
}


bool
RosterCache::_Read(const std::string& folder)
{
	// What cannot be read now (this process is out of descriptors, say)
	// is not taken for an empty folder or a record that went: what was
	// read of it before stands, and the next question reads again.
	DIR* dir = opendir(folder.c_str());
	if (dir == NULL)
		return false;
	std::vector<Entry> entries;
	bool whole = true;
	while (true) {
		errno = 0;
		struct dirent* item = readdir(dir);
		if (item == NULL) {
			if (errno != 0) {
				closedir(dir);
				return false;
			}
			break;
		}
		const char* name = item->d_name;
		if (name[0] < '0' || name[0] > '9' || strchr(name, '.') != NULL)
			continue;
		Entry entry;
		entry.path = folder + "/" + name;
		status_t status = ReadRecord(entry.path, &entry.record);
		if (status == B_OK) {
			entries.push_back(entry);
			continue;
		}
		if (status == B_ENTRY_NOT_FOUND || status == B_BAD_DATA)
			continue;
		whole = false;
		for (const Entry& known : fEntries) {
			if (known.path == entry.path)
				entries.push_back(known);
		}
	}
	closedir(dir);
	std::sort(entries.begin(), entries.end(), OlderFirst);
	fEntries.swap(entries);
	return whole;
}


void
RosterCache::_DropDead()
{
	size_t kept = 0;
	for (size_t i = 0; i < fEntries.size(); i++) {
		Entry& entry = fEntries[i];
		if (!is_process_alive(entry.record.team, entry.record.startTime)) {
			// A team that died without leaving: its record goes now.
			unlink(entry.path.c_str());
			continue;
		}
		if (kept != i)
			fEntries[kept] = entry;
		kept++;
	}
	fEntries.resize(kept);
}


RosterCache&
Cache()
{
	// Never destroyed: threads may ask the roster while the process ends.
	static RosterCache* sCache = new RosterCache;
	return *sCache;
}

}	// namespace


std::vector<RosterRecord>
running_apps()
{
	return Cache().Records();
}


status_t
find_running_app(const char* signature, team_id team, RosterRecord* record)
{
	if (team < 0 && (signature == NULL || signature[0] == '\0'))
		return B_BAD_VALUE;
	auto matches = [&](const RosterRecord& candidate) {
		if (team >= 0 && candidate.team != team)
			return false;
		return signature == NULL || signature[0] == '\0'
			|| strcasecmp(candidate.signature.c_str(), signature) == 0;
	};
	bool found = (team >= 0 && Cache().FindTeam(team, matches, record))
		|| Cache().Find(matches, record);
	return found ? B_OK : B_BAD_TEAM_ID;
}


bool
is_team_registered(team_id team)
{
	RosterRecord record;
	return find_running_app(NULL, team, &record) == B_OK;
}

}	// namespace BPrivate
