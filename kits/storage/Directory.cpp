// BDirectory and create_directory (Directory.h).

#include <Directory.h>

#include <Entry.h>
#include <EntryRefAccess.h>
#include <ErrnoStatus.h>
#include <File.h>
#include <KitPaths.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

using BPrivate::StatusForLastErrno;

// Opens a folder, walks its entries, tests what lies in it and creates files and folders from it.
// The path form of SetTo wraps its path in a ref and hands it to the ref form, which keeps the
// folder's path in fPath beside the open descriptor fFD. Methods that work on the folder use one
// or the other, and do so only while fCStatus is B_OK. The listing stream fDir is opened by the
// first GetNextEntry and lasts until the ref form of SetTo or the destructor closes it.
BDirectory::BDirectory()
	:
	fDir(NULL),
	fPath(NULL)
{
}


BDirectory::BDirectory(const char* path)
	:
	fDir(NULL),
	fPath(NULL)
{
	SetTo(path);
}


BDirectory::BDirectory(const entry_ref* ref)
	:
	fDir(NULL),
	fPath(NULL)
{
	SetTo(ref);
}


BDirectory::~BDirectory()
{
	if (fDir != NULL)
		closedir((DIR*)fDir);
	free(fPath);
}


status_t
BDirectory::SetTo(const char* path)
{
	if (path == NULL || path[0] == '\0') {
		Unset();
		return fCStatus = B_BAD_VALUE;
	}
	entry_ref ref;
	BPrivate::EntryRefAccess::AdoptPath(&ref,
		strdup(BPrivate::AbsoluteLinuxPathFor(path).c_str()));
	// A failed strdup shows up only as a NULL path in the ref.
	if (BPrivate::EntryRefAccess::Path(ref) == NULL) {
		Unset();
		return fCStatus = B_NO_MEMORY;
	}
	return SetTo(&ref);
}


status_t
BDirectory::SetTo(const entry_ref* ref)
{
	Unset();
	if (fDir != NULL) {
		closedir((DIR*)fDir);
		fDir = NULL;
	}
	free(fPath);
	fPath = NULL;
	if (ref == NULL || BPrivate::EntryRefAccess::Path(*ref) == NULL)
		return fCStatus = B_BAD_VALUE;

	// O_DIRECTORY makes open fail on anything but a folder, so no separate check of the type is
	// needed.
	int fd = open(BPrivate::EntryRefAccess::Path(*ref),
		O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return fCStatus = StatusForLastErrno();
	// The path is copied before _SetFD sets the status to B_OK, so B_OK implies that fPath is not
	// NULL; Contains, GetNextEntry and the create methods rely on that. Nothing owns fd yet, so a
	// failed copy must close it here.
	fPath = strdup(BPrivate::EntryRefAccess::Path(*ref));
	if (fPath == NULL) {
		close(fd);
		return fCStatus = B_NO_MEMORY;
	}
	return _SetFD(fd);
}


bool
BDirectory::Contains(const char* path) const
{
	if (path == NULL || fCStatus != B_OK)
		return false;
	struct stat st;
	if (path[0] == '/') {
		std::string linuxPath = BPrivate::AbsoluteLinuxPathFor(path);
		// The slash at the end keeps siblings out: with fPath "/tmp/a" the prefix is "/tmp/a/",
		// which "/tmp/ab" does not match. The root already ends in a slash, and "//" would match
		// no cleaned path.
		std::string prefix = std::string(fPath) + "/";
		if (strcmp(fPath, "/") == 0)
			prefix = "/";
		return linuxPath.compare(0, prefix.size(), prefix) == 0
			&& lstat(linuxPath.c_str(), &st) == 0;
	}
	// A relative path is looked up from the open descriptor, not from the working directory. A
	// link counts as present even when its target is gone.
	return fstatat(fFD, path, &st, AT_SYMLINK_NOFOLLOW) == 0;
}


status_t
BDirectory::GetNextEntry(BEntry* entry, bool traverse)
{
	if (entry == NULL)
		return B_BAD_VALUE;
	if (fCStatus != B_OK)
		return fCStatus;
	if (fDir == NULL) {
		// The listing gets a descriptor of its own, so that closing it
		// leaves the node's descriptor alone.
		int fd = openat(fFD, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		if (fd < 0)
			return StatusForLastErrno();
		fDir = fdopendir(fd);
		if (fDir == NULL) {
			// The status is taken before close, which may change errno. After a successful
			// fdopendir the stream owns fd, so only this failure path closes it.
			status_t status = StatusForLastErrno();
			close(fd);
			return status;
		}
	}
	// Each call hands out one entry and returns; the position stays in fDir for the next call. "."
	// and ".." are skipped.
	while (struct dirent* found = readdir((DIR*)fDir)) {
		if (strcmp(found->d_name, ".") == 0 || strcmp(found->d_name, "..") == 0)
			continue;
		std::string path = strcmp(fPath, "/") == 0 ? std::string("/")
			: std::string(fPath) + "/";
		path += found->d_name;
		entry_ref ref;
		status_t status = BPrivate::RefForLinuxPath(path.c_str(), &ref);
		if (status != B_OK)
			return status;
		return entry->SetTo(&ref, traverse);
	}
	return B_ENTRY_NOT_FOUND;
}


status_t
BDirectory::Rewind()
{
	if (fCStatus != B_OK)
		return fCStatus;
	// Without a stream there is nothing to rewind, as the first GetNextEntry starts at the
	// beginning anyway.
	if (fDir != NULL)
		rewinddir((DIR*)fDir);
	return B_OK;
}


int32
BDirectory::CountEntries() const
{
	if (fCStatus != B_OK)
		return fCStatus;
	// Opening "." again gives a separate read position, so counting does not disturb a
	// GetNextEntry walk in progress. A dup of the descriptor would share its position.
	int fd = openat(fFD, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return StatusForLastErrno();
	DIR* dir = fdopendir(fd);
	if (dir == NULL) {
		status_t status = StatusForLastErrno();
		close(fd);
		return status;
	}
	int32 count = 0;
	while (struct dirent* found = readdir(dir)) {
		if (strcmp(found->d_name, ".") != 0 && strcmp(found->d_name, "..") != 0)
			count++;
	}
	closedir(dir);
	return count;
}


namespace {

// The Linux path a BDirectory's Create call makes, as a ref: path is
// absolute (mapped as Entry.h says) or relative to the folder.
status_t
RefToCreate(status_t folderStatus, const char* folder, const char* path,
	entry_ref* ref)
{
	if (path == NULL || path[0] == '\0')
		return B_BAD_VALUE;
	// This must come before folder is used, because folder may be NULL while the status is not
	// B_OK. It also refuses absolute paths on a folder that is not set.
	if (folderStatus != B_OK)
		return folderStatus;
	std::string target;
	if (path[0] == '/')
		target = BPrivate::AbsoluteLinuxPathFor(path);
	else
		target = std::string(folder) + (strcmp(folder, "/") == 0 ? "" : "/")
			+ path;
	if (target.empty())
		return B_BAD_VALUE;
	BPrivate::EntryRefAccess::AdoptPath(ref, strdup(target.c_str()));
	return BPrivate::EntryRefAccess::Path(*ref) != NULL ? B_OK : B_NO_MEMORY;
}

}	// namespace


status_t
BDirectory::CreateDirectory(const char* path, BDirectory* directory)
{
	entry_ref ref;
	status_t status = RefToCreate(fCStatus, fPath, path, &ref);
	if (status != B_OK)
		return status;
	// mkdir never follows a link in the last component: a planted link
	// makes it fail with EEXIST.
	if (mkdir(BPrivate::EntryRefAccess::Path(ref), 0777) != 0)
		return StatusForLastErrno();
	// The new folder is opened only on request; with a NULL directory, making it is enough.
	return directory != NULL ? directory->SetTo(&ref) : B_OK;
}


status_t
BDirectory::CreateFile(const char* path, BFile* file, bool failIfExists)
{
	entry_ref ref;
	status_t status = RefToCreate(fCStatus, fPath, path, &ref);
	if (status != B_OK)
		return status;
	// Without failIfExists an existing file is emptied, not just opened.
	uint32 mode = B_READ_WRITE | B_CREATE_FILE
		| (failIfExists ? B_FAIL_IF_EXISTS : B_ERASE_FILE);
	// When the caller passes no BFile, this one does the creating and closes the file on return.
	BFile local;
	return (file != NULL ? file : &local)->SetTo(&ref, mode);
}


status_t
create_directory(const char* path, mode_t mode)
{
	if (path == NULL || path[0] == '\0')
		return B_BAD_VALUE;
	std::string linuxPath = BPrivate::AbsoluteLinuxPathFor(path);
	if (linuxPath.empty())
		return B_BAD_VALUE;

	// Every component from the root down, so each missing parent is made
	// with the same mode as the folder itself.
	size_t at = 1;
	// For "/a/b" the passes try "/a" and then "/a/b". For "/" the search finds no slash from index
	// 1, so the single pass tries "/" itself.
	while (true) {
		size_t slash = linuxPath.find('/', at);
		std::string partial = slash == std::string::npos ? linuxPath
			: linuxPath.substr(0, slash);
		if (mkdir(partial.c_str(), mode) != 0) {
			// EEXIST is no failure as long as a folder is there, so existing parents, and folders
			// made by someone else meanwhile, are accepted.
			if (errno != EEXIST)
				return StatusForLastErrno();
			struct stat st;
			// stat follows links, so a link to a folder serves as a component, while a dangling
			// link ends in an error.
			if (stat(partial.c_str(), &st) != 0)
				return StatusForLastErrno();
			if (!S_ISDIR(st.st_mode))
				return B_NOT_A_DIRECTORY;
		}
		if (slash == std::string::npos)
			return B_OK;
		at = slash + 1;
	}
}
