// BFile: a regular file opened with BeOS open modes (File.h).

#include <File.h>

#include <Entry.h>
#include <EntryRefAccess.h>
#include <ErrnoStatus.h>
#include <KitPaths.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

using BPrivate::StatusForLastErrno;

namespace {

// New files get 0644 less the umask, as BeOS files do.
const mode_t kNewFileMode = 0644;

// Translates BeOS open mode bits into open(2) flags. The mode CreateFile uses for replacing a
// file, B_READ_WRITE with B_CREATE_FILE and B_ERASE_FILE, becomes O_CLOEXEC, O_RDWR, O_CREAT and
// O_TRUNC.
int
OpenFlagsFor(uint32 openMode)
{
	int flags = O_CLOEXEC;
	bool writable = true;
	// The low two bits are the access mode; whatever is neither write-only nor read-write falls to
	// the default and opens read-only.
	switch (openMode & 0x3) {
		case B_WRITE_ONLY:
			flags |= O_WRONLY;
			break;
		case B_READ_WRITE:
			flags |= O_RDWR;
			break;
		default:
			flags |= O_RDONLY;
			writable = false;
			break;
	}
	if ((openMode & B_CREATE_FILE) != 0)
		flags |= O_CREAT;
	// O_EXCL alone already refuses a link in the last component; say it
	// twice, so that the rule does not hang on one flag's fine print.
	if ((openMode & B_FAIL_IF_EXISTS) != 0)
		flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
	// Truncating needs the right to write; a read-only open never erases.
	if ((openMode & B_ERASE_FILE) != 0 && writable)
		flags |= O_TRUNC;
	// The kernel moves to the end before each write, so a Seek does not change where Write puts
	// its data.
	if ((openMode & B_OPEN_AT_END) != 0)
		flags |= O_APPEND;
	return flags;
}

}	// namespace


BFile::BFile()
	:
	fMode(0)
{
}


BFile::BFile(const char* path, uint32 openMode)
	:
	fMode(0)
{
	SetTo(path, openMode);
}


BFile::BFile(const entry_ref* ref, uint32 openMode)
	:
	fMode(0)
{
	SetTo(ref, openMode);
}


BFile::BFile(const BEntry* entry, uint32 openMode)
	:
	fMode(0)
{
	SetTo(entry, openMode);
}


// There is nothing to do here, since the BNode destructor closes the descriptor.
BFile::~BFile()
{
}


status_t
BFile::SetTo(const char* path, uint32 openMode)
{
	// The old file is closed first, so a failed SetTo leaves the object without a file rather than
	// with the previous one.
	Unset();
	if (path == NULL || path[0] == '\0')
		return fCStatus = B_BAD_VALUE;
	std::string linuxPath = BPrivate::LinuxPathFor(path);
	int fd;
	// A signal can interrupt open before it succeeds; the call is then simply repeated.
	do {
		fd = open(linuxPath.c_str(), OpenFlagsFor(openMode), kNewFileMode);
	} while (fd < 0 && errno == EINTR);
	if (fd < 0)
		return fCStatus = StatusForLastErrno();
	// open(2) opens folders read-only too; a BFile is for files only.
	struct stat st;
	// Asking the descriptor instead of the path examines exactly what was opened, even if the path
	// names something else by now.
	if (fstat(fd, &st) != 0) {
		status_t status = StatusForLastErrno();
		close(fd);
		return fCStatus = status;
	}
	if (S_ISDIR(st.st_mode)) {
		close(fd);
		return fCStatus = B_IS_A_DIRECTORY;
	}
	// The mode is stored only on success; until then Unset has left it at 0.
	fMode = openMode;
	return _SetFD(fd);
}


status_t
BFile::SetTo(const entry_ref* ref, uint32 openMode)
{
	if (ref == NULL || BPrivate::EntryRefAccess::Path(*ref) == NULL) {
		// Unset sets the status to B_NO_INIT, so the error has to be stored after it.
		Unset();
		return fCStatus = B_BAD_VALUE;
	}
	// A ref holds a Linux path; BeOS paths map onto themselves there.
	return SetTo(BPrivate::EntryRefAccess::Path(*ref), openMode);
}


status_t
BFile::SetTo(const BEntry* entry, uint32 openMode)
{
	// An entry that is not set yields B_BAD_VALUE here, not its own status.
	if (entry == NULL || entry->InitCheck() != B_OK) {
		Unset();
		return fCStatus = B_BAD_VALUE;
	}
	entry_ref ref;
	status_t status = entry->GetRef(&ref);
	if (status != B_OK) {
		Unset();
		return fCStatus = status;
	}
	return SetTo(&ref, openMode);
}


void
BFile::Unset()
{
	BNode::Unset();
	fMode = 0;
}


bool
BFile::IsReadable() const
{
	uint32 access = fMode & 0x3;
	// fMode is 0 when no file is open, which says nothing about access, so the status must be
	// tested as well.
	return fCStatus == B_OK && (access == B_READ_ONLY || access == B_READ_WRITE);
}


bool
BFile::IsWritable() const
{
	uint32 access = fMode & 0x3;
	return fCStatus == B_OK
		&& (access == B_WRITE_ONLY || access == B_READ_WRITE);
}


// Returns the bytes read, which may be fewer than size, 0 at the end of the file, or a status code
// on failure. It moves the file position.
ssize_t
BFile::Read(void* buffer, size_t size)
{
	if (fCStatus != B_OK)
		return fCStatus;
	ssize_t got;
	do {
		got = read(fFD, buffer, size);
	} while (got < 0 && errno == EINTR);
	return got < 0 ? StatusForLastErrno() : got;
}


// May write less than size; the caller has to compare the result and send the rest.
ssize_t
BFile::Write(const void* buffer, size_t size)
{
	if (fCStatus != B_OK)
		return fCStatus;
	ssize_t put;
	do {
		put = write(fFD, buffer, size);
	} while (put < 0 && errno == EINTR);
	return put < 0 ? StatusForLastErrno() : put;
}


ssize_t
BFile::ReadAt(off_t position, void* buffer, size_t size)
{
	if (fCStatus != B_OK)
		return fCStatus;
	if (position < 0)
		return B_BAD_VALUE;
	ssize_t got;
	do {
		// pread takes its own offset and leaves the position used by Read and Seek where it is.
		got = pread(fFD, buffer, size, position);
	} while (got < 0 && errno == EINTR);
	return got < 0 ? StatusForLastErrno() : got;
}


ssize_t
BFile::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (fCStatus != B_OK)
		return fCStatus;
	if (position < 0)
		return B_BAD_VALUE;
	ssize_t put;
	do {
		put = pwrite(fFD, buffer, size, position);
	} while (put < 0 && errno == EINTR);
	return put < 0 ? StatusForLastErrno() : put;
}


off_t
BFile::Seek(off_t position, uint32 seekMode)
{
	if (fCStatus != B_OK)
		return fCStatus;
	// Linux lseek knows further modes; limiting them to these three keeps the others from getting
	// through.
	if (seekMode != SEEK_SET && seekMode != SEEK_CUR && seekMode != SEEK_END)
		return B_BAD_VALUE;
	off_t result = lseek(fFD, position, (int)seekMode);
	return result < 0 ? (off_t)StatusForLastErrno() : result;
}


off_t
BFile::Position() const
{
	if (fCStatus != B_OK)
		return fCStatus;
	// Moving by 0 from the current place reports the position without changing it.
	off_t result = lseek(fFD, 0, SEEK_CUR);
	return result < 0 ? (off_t)StatusForLastErrno() : result;
}


status_t
BFile::SetSize(off_t size)
{
	if (fCStatus != B_OK)
		return fCStatus;
	if (size < 0)
		return B_BAD_VALUE;
	// Growing the file fills the new part with zeros, and the file position does not move in
	// either case.
	if (ftruncate(fFD, size) != 0)
		return StatusForLastErrno();
	return B_OK;
}


status_t
BFile::GetSize(off_t* size) const
{
	return BNode::GetSize(size);
}
