// AtomicFile.cpp: replacing a file atomically (AtomicFile.h).

#include <AtomicFile.h>

#include <ErrnoStatus.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace BPrivate {

namespace {

std::atomic<unsigned> sTemporaryCounter(0);

// The file a write replaces: path itself, or the regular file its link
// leads to.
status_t
TargetOf(const std::string& path, std::string* target)
{
	struct stat st;
	if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
		*target = path;
		return B_OK;
	}
	char* resolved = realpath(path.c_str(), NULL);
	if (resolved == NULL)
		return B_ENTRY_NOT_FOUND;
	*target = resolved;
	free(resolved);
	if (stat(target->c_str(), &st) != 0)
		return B_ENTRY_NOT_FOUND;
	if (S_ISDIR(st.st_mode))
		return B_IS_A_DIRECTORY;
	return S_ISREG(st.st_mode) ? B_OK : B_NOT_ALLOWED;
}


status_t
WriteAll(int fd, const char* data, size_t size)
{
	while (size > 0) {
		ssize_t written = write(fd, data, size);
		if (written < 0) {
			if (errno == EINTR)
				continue;
			return StatusForLastErrno();
		}
		if (written == 0)
			return B_IO_ERROR;
		data += written;
		size -= (size_t)written;
	}
	return B_OK;
}


// Creates the temporary file: never one that is there already, and with
// no permission beyond the owner's until fchmod gives the final mode (the
// umask can only take bits away, and the mode asked for is 0600 or less
// first).
int
CreateTemporary(const std::string& target, mode_t mode, std::string* path)
{
	std::string folder = folder_of_path(target);
	std::string leaf = target.substr(target.rfind('/') + 1);
	for (int attempt = 0; attempt < 100; attempt++) {
		char suffix[64];
		snprintf(suffix, sizeof(suffix), ".tmp.%d.%u", (int)getpid(),
			sTemporaryCounter.fetch_add(1));
		*path = folder + "/." + leaf + suffix;
		int fd = open(path->c_str(),
			O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
			mode & 0600);
		if (fd >= 0 || errno != EEXIST)
			return fd;
	}
	errno = EEXIST;
	return -1;
}

}	// namespace


std::string
folder_of_path(const std::string& path)
{
	size_t slash = path.rfind('/');
	if (slash == std::string::npos)
		return ".";
	if (slash == 0)
		return "/";
	return path.substr(0, slash);
}


status_t
replace_file_atomically(const std::string& path, const void* data,
	size_t size, mode_t mode)
{
	if (path.empty() || path.back() == '/')
		return B_BAD_VALUE;
	std::string target;
	status_t status = TargetOf(path, &target);
	if (status != B_OK)
		return status;

	std::string temporary;
	int fd = CreateTemporary(target, mode, &temporary);
	if (fd < 0)
		return StatusForLastErrno();
	// The final mode exactly, whatever the umask took away.
	status = fchmod(fd, mode & 07777) == 0 ? B_OK : StatusForLastErrno();
	if (status == B_OK)
		status = WriteAll(fd, (const char*)data, size);
	if (status == B_OK && fsync(fd) != 0)
		status = StatusForLastErrno();
	if (close(fd) != 0 && status == B_OK)
		status = StatusForLastErrno();
	if (status == B_OK && rename(temporary.c_str(), target.c_str()) != 0)
		status = StatusForLastErrno();
	if (status != B_OK) {
		unlink(temporary.c_str());
		return status;
	}

	int folder = open(folder_of_path(target).c_str(),
		O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (folder < 0)
		return StatusForLastErrno();
	status = fsync(folder) == 0 ? B_OK : StatusForLastErrno();
	close(folder);
	return status;
}

}	// namespace BPrivate
