// BNode: an open file-system node, kept as a Linux file descriptor.

#include <Node.h>

#include <Entry.h>
#include <EntryRefAccess.h>
#include <ErrnoStatus.h>
#include <KitPaths.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

using BPrivate::StatusForLastErrno;

// Holds one open file descriptor together with a status, and reads or changes the node's
// attributes through it. Each SetTo drops the old descriptor, opens the new node and passes it to
// _SetFD, which makes the status B_OK. The other operations return the stored status unless it is
// B_OK, so fFD is not used before a successful SetTo.
BNode::BNode()
	:
	fFD(-1),
	fCStatus(B_NO_INIT)
{
}


BNode::BNode(const char* path)
	:
	fFD(-1),
	fCStatus(B_NO_INIT)
{
	// SetTo closes whatever fFD holds, so fFD must be -1 by now. The result stays in fCStatus for
	// InitCheck.
	SetTo(path);
}


BNode::BNode(const entry_ref* ref)
	:
	fFD(-1),
	fCStatus(B_NO_INIT)
{
	SetTo(ref);
}


BNode::~BNode()
{
	// Not Unset(): a virtual call here would not reach a derived class, and
	// closing the descriptor is all there is to do.
	if (fFD >= 0)
		close(fFD);
}


status_t
BNode::InitCheck() const
{
	return fCStatus;
}


status_t
BNode::SetTo(const char* path)
{
	Unset();
	if (path == NULL || path[0] == '\0')
		return fCStatus = B_BAD_VALUE;
	std::string linuxPath = BPrivate::LinuxPathFor(path);
	int fd = open(linuxPath.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return fCStatus = StatusForLastErrno();
	return _SetFD(fd);
}


status_t
BNode::SetTo(const entry_ref* ref)
{
	Unset();
	if (ref == NULL || BPrivate::EntryRefAccess::Path(*ref) == NULL)
		return fCStatus = B_BAD_VALUE;
	// The ref's path is opened as it stands, without the mapping the path form applies.
	int fd = open(BPrivate::EntryRefAccess::Path(*ref), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return fCStatus = StatusForLastErrno();
	return _SetFD(fd);
}


void
BNode::Unset()
{
	if (fFD >= 0)
		close(fFD);
	// Resetting to -1 keeps the destructor from closing the same number again, which may belong to
	// another file by then.
	fFD = -1;
	fCStatus = B_NO_INIT;
}


status_t
BNode::Sync()
{
	if (fCStatus != B_OK)
		return fCStatus;
	if (fsync(fFD) != 0)
		return StatusForLastErrno();
	return B_OK;
}


status_t
BNode::GetStat(struct stat* st) const
{
	if (st == NULL)
		return B_BAD_VALUE;
	if (fCStatus != B_OK)
		return fCStatus;
	if (fstat(fFD, st) != 0)
		return StatusForLastErrno();
	return B_OK;
}


status_t
BNode::GetPermissions(mode_t* permissions) const
{
	if (permissions == NULL)
		return B_BAD_VALUE;
	struct stat st;
	status_t status = GetStat(&st);
	// The mask removes the file type bits: 0100644 becomes 0644.
	if (status == B_OK)
		*permissions = st.st_mode & 07777;
	return status;
}


status_t
BNode::SetPermissions(mode_t permissions)
{
	if (fCStatus != B_OK)
		return fCStatus;
	if (fchmod(fFD, permissions & 07777) != 0)
		return StatusForLastErrno();
	return B_OK;
}


status_t
BNode::GetOwner(uid_t* owner) const
{
	if (owner == NULL)
		return B_BAD_VALUE;
	struct stat st;
	status_t status = GetStat(&st);
	if (status == B_OK)
		*owner = st.st_uid;
	return status;
}


status_t
BNode::GetSize(off_t* size) const
{
	if (size == NULL)
		return B_BAD_VALUE;
	struct stat st;
	status_t status = GetStat(&st);
	if (status == B_OK)
		*size = st.st_size;
	return status;
}


// The node keeps ownership, so callers must not close the result; it is -1 while nothing is open.
int
BNode::FD() const
{
	return fFD;
}


status_t
BNode::_SetFD(int fd)
{
	// The node owns fd from here on. If it is the one already held, closing it would leave the
	// node with a dead descriptor.
	if (fFD >= 0 && fFD != fd)
		close(fFD);
	fFD = fd;
	fCStatus = fd >= 0 ? B_OK : B_NO_INIT;
	return fCStatus;
}
