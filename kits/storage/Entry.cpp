// entry_ref and BEntry. Entries are found by their Linux path; see Entry.h.

#include <Entry.h>

#include <Directory.h>
#include <EntryRefAccess.h>
#include <ErrnoStatus.h>
#include <KitPaths.h>
#include <Path.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

using BPrivate::AbsoluteLinuxPathFor;
using BPrivate::StatusForLastErrno;

namespace {

// Names file-system entries by an owned Linux path string and answers questions about them,
// renames them and removes them without holding them open. An entry_ref carries the path beside
// the device and inode of the parent folder and a leaf name; BEntry keeps just the path and a
// status. Both SetTo forms of BEntry fill the path, and the queries look the file system up afresh
// on each call, so answers can change between calls. Strings are heap copies, released with free
// by whichever object holds them.
char*
CopyOrNull(const char* text)
{
	return text == NULL ? NULL : strdup(text);
}


std::string
ParentOf(const std::string& path)
{
	// "/a/b" gives "/a", while "/a" and "/" both give "/", so the result is never empty.
	size_t slash = path.rfind('/');
	if (slash == std::string::npos || slash == 0)
		return "/";
	return path.substr(0, slash);
}

}	// namespace


entry_ref::entry_ref()
	:
	device(0),
	directory(0),
	name(NULL),
	path(NULL)
{
}


// A ref built this way has no path, so BEntry::SetTo and the other SetTo forms that take a ref
// answer B_BAD_VALUE for it. In the initializer, the inner name is the parameter, not the field.
entry_ref::entry_ref(dev_t device, ino_t directory, const char* name)
	:
	device(device),
	directory(directory),
	name(CopyOrNull(name)),
	path(NULL)
{
}


entry_ref::entry_ref(const entry_ref& other)
	:
	device(other.device),
	directory(other.directory),
	name(CopyOrNull(other.name)),
	path(CopyOrNull(other.path))
{
}


entry_ref::~entry_ref()
{
	free(name);
	free(path);
}


entry_ref&
entry_ref::operator=(const entry_ref& other)
{
	if (this == &other)
		return *this;
	// Both copies are made before the old strings are freed.
	char* newName = CopyOrNull(other.name);
	char* newPath = CopyOrNull(other.path);
	free(name);
	free(path);
	name = newName;
	path = newPath;
	device = other.device;
	directory = other.directory;
	return *this;
}


bool
entry_ref::operator==(const entry_ref& other) const
{
	// Once either ref has a path, the paths alone decide, and a ref with a path never equals one
	// without. Device, directory and name count only when both lack a path.
	if (path != NULL || other.path != NULL)
		return path != NULL && other.path != NULL
			&& strcmp(path, other.path) == 0;
	if (device != other.device || directory != other.directory)
		return false;
	// With at least one name NULL, the pointers are equal only if both are.
	if (name == NULL || other.name == NULL)
		return name == other.name;
	return strcmp(name, other.name) == 0;
}


bool
entry_ref::operator!=(const entry_ref& other) const
{
	return !(*this == other);
}


status_t
entry_ref::set_name(const char* newName)
{
	char* copy = NULL;
	if (newName != NULL) {
		// Copying before the free keeps the old name when memory runs out, and lets newName point
		// into the current name.
		copy = strdup(newName);
		if (copy == NULL)
			return B_NO_MEMORY;
	}
	free(name);
	name = copy;
	return B_OK;
}


status_t
get_ref_for_path(const char* path, entry_ref* ref)
{
	if (path == NULL || path[0] == '\0' || ref == NULL)
		return B_BAD_VALUE;
	std::string linuxPath = AbsoluteLinuxPathFor(path);
	if (linuxPath.empty())
		return B_BAD_VALUE;
	struct stat st;
	// Only the parent must exist; the leaf may be missing. RefForLinuxPath does not insist on the
	// parent, so the check has to be made here.
	if (stat(ParentOf(linuxPath).c_str(), &st) != 0)
		return StatusForLastErrno();
	if (!S_ISDIR(st.st_mode))
		return B_NOT_A_DIRECTORY;
	return BPrivate::RefForLinuxPath(linuxPath.c_str(), ref);
}


// #pragma mark - BEntry


BEntry::BEntry()
	:
	fPath(NULL),
	fStatus(B_NO_INIT)
{
}


// A constructor cannot return the result of SetTo; it stays in fStatus for InitCheck. fPath has to
// be NULL before the call, since SetTo begins by freeing it.
BEntry::BEntry(const char* path, bool traverse)
	:
	fPath(NULL),
	fStatus(B_NO_INIT)
{
	SetTo(path, traverse);
}


BEntry::BEntry(const entry_ref* ref, bool traverse)
	:
	fPath(NULL),
	fStatus(B_NO_INIT)
{
	SetTo(ref, traverse);
}


BEntry::BEntry(const BEntry& other)
	:
	fPath(CopyOrNull(other.fPath)),
	fStatus(other.fStatus)
{
}


BEntry::~BEntry()
{
	free(fPath);
}


BEntry&
BEntry::operator=(const BEntry& other)
{
	if (this != &other) {
		char* copy = CopyOrNull(other.fPath);
		free(fPath);
		fPath = copy;
		fStatus = other.fStatus;
	}
	return *this;
}


status_t
BEntry::InitCheck() const
{
	return fStatus;
}


status_t
BEntry::SetTo(const char* path, bool traverse)
{
	Unset();
	if (path == NULL || path[0] == '\0')
		return fStatus = B_BAD_VALUE;
	std::string linuxPath = AbsoluteLinuxPathFor(path);
	if (linuxPath.empty())
		return fStatus = B_BAD_VALUE;
	if (traverse) {
		// realpath resolves links in every component, not just the last. When it fails, for
		// instance because the leaf does not exist, the unresolved path is kept and that is no
		// error.
		char* resolved = realpath(linuxPath.c_str(), NULL);
		if (resolved != NULL) {
			linuxPath = resolved;
			free(resolved);
		}
	}
	// An entry need not exist, but its folder must.
	struct stat st;
	if (stat(ParentOf(linuxPath).c_str(), &st) != 0)
		return fStatus = StatusForLastErrno();
	if (!S_ISDIR(st.st_mode))
		return fStatus = B_NOT_A_DIRECTORY;
	fPath = strdup(linuxPath.c_str());
	return fStatus = fPath != NULL ? B_OK : B_NO_MEMORY;
}


// Unlike the path form, this one does not check that the parent folder exists, so B_OK says only
// that a path is stored.
status_t
BEntry::SetTo(const entry_ref* ref, bool traverse)
{
	if (ref == NULL || BPrivate::EntryRefAccess::Path(*ref) == NULL) {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	// The ref holds a Linux path already; it must not be mapped again.
	Unset();
	std::string path = BPrivate::EntryRefAccess::Path(*ref);
	if (traverse) {
		char* resolved = realpath(path.c_str(), NULL);
		if (resolved != NULL) {
			path = resolved;
			free(resolved);
		}
	}
	fPath = strdup(path.c_str());
	return fStatus = fPath != NULL ? B_OK : B_NO_MEMORY;
}


void
BEntry::Unset()
{
	free(fPath);
	fPath = NULL;
	fStatus = B_NO_INIT;
}


bool
BEntry::Exists() const
{
	struct stat st;
	// lstat looks at the link itself, so a dangling link exists here, although IsFile and
	// IsDirectory, which follow links, both say false. A link to a folder is a directory and a
	// symlink at once.
	return fPath != NULL && lstat(fPath, &st) == 0;
}


bool
BEntry::IsFile() const
{
	struct stat st;
	return fPath != NULL && stat(fPath, &st) == 0 && S_ISREG(st.st_mode);
}


bool
BEntry::IsDirectory() const
{
	struct stat st;
	return fPath != NULL && stat(fPath, &st) == 0 && S_ISDIR(st.st_mode);
}


bool
BEntry::IsSymLink() const
{
	struct stat st;
	return fPath != NULL && lstat(fPath, &st) == 0 && S_ISLNK(st.st_mode);
}


status_t
BEntry::GetRef(entry_ref* ref) const
{
	if (fStatus != B_OK)
		return fStatus;
	return BPrivate::RefForLinuxPath(fPath, ref);
}


status_t
BEntry::GetPath(BPath* path) const
{
	if (path == NULL)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	entry_ref ref;
	status_t status = GetRef(&ref);
	if (status != B_OK)
		return status;
	return path->SetTo(&ref);
}


status_t
BEntry::GetName(char* buffer) const
{
	if (buffer == NULL)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	// For "/" nothing follows the slash, so the whole path serves as the name.
	const char* slash = strrchr(fPath, '/');
	const char* leaf = slash != NULL && slash[1] != '\0' ? slash + 1 : fPath;
	// The caller's buffer must hold B_FILE_NAME_LENGTH bytes. A leaf of exactly that length is
	// refused, because the terminating zero would no longer fit.
	if (strlen(leaf) >= B_FILE_NAME_LENGTH)
		return B_NAME_TOO_LONG;
	strcpy(buffer, leaf);
	return B_OK;
}


status_t
BEntry::GetSize(off_t* size) const
{
	if (size == NULL)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	struct stat st;
	// For a link this is the size of its target.
	if (stat(fPath, &st) != 0)
		return StatusForLastErrno();
	*size = st.st_size;
	return B_OK;
}


status_t
BEntry::Rename(const char* path, bool clobber)
{
	if (path == NULL || path[0] == '\0')
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	// A bare name renames within the entry's folder, as on BeOS.
	std::string target;
	// With the entry at "/tmp/old", "new" becomes "/tmp/new". A relative path with a slash, such
	// as "sub/new", starts from the working directory instead.
	if (strchr(path, '/') == NULL)
		target = ParentOf(fPath) + "/" + path;
	else
		target = AbsoluteLinuxPathFor(path);
	if (target.empty())
		return B_BAD_VALUE;

	// With clobber, rename replaces an existing target in one step.
	int result;
	if (clobber)
		result = rename(fPath, target.c_str());
	else {
		// RENAME_NOREPLACE keeps the check and the rename one step, so no
		// file that appears meanwhile is overwritten.
		result = renameat2(AT_FDCWD, fPath, AT_FDCWD, target.c_str(),
			RENAME_NOREPLACE);
		// Just these two errors lead to the fallback; others, such as EEXIST, go straight to the
		// error return below.
		if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
			// A file system without RENAME_NOREPLACE: a hard link fails
			// when the target exists, which keeps the step atomic for
			// files; folders cannot be linked and get a checked rename.
			struct stat st;
			if (link(fPath, target.c_str()) == 0)
				result = unlink(fPath);
			else if (errno == EEXIST)
				result = -1;
			else if (lstat(target.c_str(), &st) == 0) {
				// The successful lstat leaves no fitting errno behind, so it is set by hand for
				// StatusForLastErrno below.
				errno = EEXIST;
				result = -1;
			} else
				result = rename(fPath, target.c_str());
		}
	}
	if (result != 0)
		return StatusForLastErrno();

	// The entry follows the file to its new place; after a failed rename it still names the old
	// one.
	char* copy = strdup(target.c_str());
	if (copy == NULL)
		return B_NO_MEMORY;
	free(fPath);
	fPath = copy;
	return B_OK;
}


status_t
BEntry::Remove()
{
	if (fStatus != B_OK)
		return fStatus;
	struct stat st;
	// lstat keeps a link to a folder from being taken for a folder: the link itself is unlinked
	// and its target stays. rmdir removes empty folders only.
	if (lstat(fPath, &st) != 0)
		return StatusForLastErrno();
	int result = S_ISDIR(st.st_mode) ? rmdir(fPath) : unlink(fPath);
	return result == 0 ? B_OK : StatusForLastErrno();
}
