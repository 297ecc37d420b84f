// The session folder: the user's own 0700 folder for the roster, the
// applications' sockets and the session log.

#include <SessionFolder.h>

#include <ErrnoStatus.h>
#include <KitPaths.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BPrivate {

std::string
session_folder_path()
{
	std::string runtime = UserRuntimeFolder();
	if (!runtime.empty())
		return runtime + "/bekits";
	char path[64];
	snprintf(path, sizeof(path), "/tmp/bekits-%u", (unsigned)geteuid());
	return path;
}


status_t
check_session_folder(const std::string& path, std::string* reason)
{
	struct stat st;
	if (lstat(path.c_str(), &st) != 0) {
		if (reason != NULL)
			*reason = "cannot be read";
		return errno == ENOENT ? B_ENTRY_NOT_FOUND : StatusForLastErrno();
	}
	const char* problem = NULL;
	if (S_ISLNK(st.st_mode))
		problem = "is a symbolic link";
	else if (!S_ISDIR(st.st_mode))
		problem = "is not a folder";
	else if (st.st_uid != geteuid())
		problem = "belongs to another user";
	else if ((st.st_mode & 07777) != 0700)
		problem = "has a mode other than 0700";
	if (problem != NULL) {
		if (reason != NULL)
			*reason = problem;
		return B_PERMISSION_DENIED;
	}
	return B_OK;
}


status_t
session_folder(std::string* path)
{
	std::string folder = session_folder_path();
	std::string reason;
	status_t status = check_session_folder(folder, &reason);
	if (status == B_ENTRY_NOT_FOUND) {
		// mkdir's mode is cut by the umask; 0700 has nothing the usual
		// umasks remove, and the check below catches any that would.
		if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
			return StatusForLastErrno();
		status = check_session_folder(folder, &reason);
	}
	if (status != B_OK) {
		static bool sWarned = false;
		if (!sWarned) {
			sWarned = true;
			fprintf(stderr, "session folder %s %s; refusing to use it\n",
				folder.c_str(), reason.c_str());
		}
		return status;
	}
	if (path != NULL)
		*path = folder;
	return B_OK;
}

}	// namespace BPrivate
