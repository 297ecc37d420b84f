// MailFiles.cpp: folders, atomic replacement and the settings lock of the
// mail service (MailFiles.h).

#include "MailFiles.h"

#include <AtomicFile.h>
#include <ErrnoStatus.h>
#include <KitPaths.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BPrivate {

namespace {

// Builds the mail service's paths and does the file work beneath them: making folders, replacing
// and reading small files, and locking the settings. An unknown base folder is an empty string,
// which passes through each path built on it, so callers test the final path for emptiness. A
// change to the settings takes the lock first and holds it from the load to the write.
std::string
Child(const std::string& folder, const char* name)
{
	if (folder.empty())
		return std::string();
	return folder + "/" + name;
}

}	// namespace


std::string
MailSettingsFolder()
{
	return Child(UserConfigFolder(), "Mail");
}


std::string
MailStateFolder()
{
	return Child(UserStateFolder(), "Mail");
}


std::string
MailRuntimeFolder()
{
	return Child(UserRuntimeFolder(), "Mail");
}


std::string
MailServiceSettingsPath()
{
	return Child(MailSettingsFolder(), "mail_service");
}


std::string
MailDaemonSettingsPath()
{
	return Child(MailSettingsFolder(), "mail_daemon");
}


std::string
MailVolatileSettingsPath()
{
	return Child(MailRuntimeFolder(), "mail_service");
}


// Creates missing parents first by calling itself on the part before the last slash. For "/a/b" it
// handles "/a", whose only slash is at 0, which ends the recursion. Existing folders keep their
// mode; new ones are the owner's only.
status_t
MakeMailFolder(const std::string& path)
{
	if (path.empty() || path[0] != '/')
		return B_BAD_VALUE;
	struct stat st;
	if (stat(path.c_str(), &st) == 0)
		return S_ISDIR(st.st_mode) ? B_OK : B_NOT_A_DIRECTORY;
	std::string::size_type slash = path.rfind('/');
	if (slash > 0) {
		status_t status = MakeMailFolder(path.substr(0, slash));
		if (status != B_OK)
			return status;
	}
	// Another process may create the folder after the first stat, so EEXIST is accepted and the
	// second stat checks that it is a folder.
	if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
		return StatusForLastErrno();
	if (stat(path.c_str(), &st) != 0)
		return StatusForLastErrno();
	return S_ISDIR(st.st_mode) ? B_OK : B_NOT_A_DIRECTORY;
}


status_t
WriteFileAtomically(const std::string& path, const std::string& data)
{
	std::string::size_type slash = path.rfind('/');
	if (path.empty() || slash == std::string::npos || slash + 1 == path.size())
		return B_BAD_VALUE;
	// The password is in there: the new file is the owner's only from its
	// first instant (AtomicFile.h).
	return replace_file_atomically(path, data.data(), data.size(), 0600);
}


status_t
ReadSmallFile(const std::string& path, size_t maxSize, std::string* data)
{
	data->clear();
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
	if (fd < 0)
		return StatusForLastErrno();
	struct stat st;
	if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
		close(fd);
		return B_BAD_DATA;
	}
	char buffer[4096];
	status_t status = B_OK;
	while (true) {
		ssize_t got = read(fd, buffer, sizeof(buffer));
		if (got < 0) {
			if (errno == EINTR)
				continue;
			status = StatusForLastErrno();
			break;
		}
		if (got == 0)
			break;
		// Tested before appending, so data never exceeds maxSize: with a limit of 4096, a file of
		// 4096 bytes passes and one more byte gives B_BUFFER_OVERFLOW.
		if (data->size() + (size_t)got > maxSize) {
			status = B_BUFFER_OVERFLOW;
			break;
		}
		data->append(buffer, (size_t)got);
	}
	close(fd);
	if (status != B_OK)
		data->clear();
	return status;
}


// Blocks without a time limit until the exclusive lock is free; callers must check Status() before
// relying on it. A second lock on the same folder in one thread would wait for itself, because
// flock treats each open separately.
MailSettingsLock::MailSettingsLock(const std::string& folder)
	:
	fFD(-1),
	fStatus(B_NO_INIT)
{
	fStatus = MakeMailFolder(folder);
	if (fStatus != B_OK)
		return;
	std::string path = folder + "/.mail_service.lock";
	fFD = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
	if (fFD < 0) {
		fStatus = StatusForLastErrno();
		return;
	}
	while (flock(fFD, LOCK_EX) != 0) {
		if (errno != EINTR) {
			fStatus = StatusForLastErrno();
			close(fFD);
			fFD = -1;
			return;
		}
	}
	fStatus = B_OK;
}


MailSettingsLock::~MailSettingsLock()
{
	// Closing the descriptor releases the lock. The lock file itself stays, so that later holders
	// lock the same file.
	if (fFD >= 0)
		close(fFD);
}

}	// namespace BPrivate
