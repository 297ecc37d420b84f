// ErrnoStatus.h: the one place where a Linux errno value becomes a status_t.
//
// Every kit source that calls into Linux and fails turns errno into a
// status_t through StatusForErrno, so one errno always means one status.
#ifndef _ERRNO_STATUS_H
#define _ERRNO_STATUS_H

#include <SupportDefs.h>

#include <errno.h>

namespace BPrivate {

inline status_t
StatusForErrno(int error)
{
	switch (error) {
		case 0:
			return B_OK;
		case ENOMEM:
			return B_NO_MEMORY;
		case EACCES:
		case EPERM:
			return B_PERMISSION_DENIED;
		case EIO:
			return B_IO_ERROR;
		case EINVAL:
		case EBADF:
			return B_BAD_VALUE;
		case ENOENT:
			return B_ENTRY_NOT_FOUND;
		case EEXIST:
			return B_FILE_EXISTS;
		case ENAMETOOLONG:
			return B_NAME_TOO_LONG;
		case ENOTDIR:
			return B_NOT_A_DIRECTORY;
		case ENOTEMPTY:
			return B_DIRECTORY_NOT_EMPTY;
		case ENOSPC:
		case EDQUOT:
			return B_DEVICE_FULL;
		case EROFS:
			return B_READ_ONLY_DEVICE;
		case EISDIR:
			return B_IS_A_DIRECTORY;
		case EMFILE:
		case ENFILE:
			return B_NO_MORE_FDS;
		case EXDEV:
			return B_CROSS_DEVICE_LINK;
		case ELOOP:
			return B_LINK_LIMIT;
		case EPIPE:
			return B_BUSTED_PIPE;
		case EINTR:
			return B_INTERRUPTED;
		case EAGAIN:
			return B_WOULD_BLOCK;
		case ETIMEDOUT:
			return B_TIMED_OUT;
		case EBUSY:
			return B_BUSY;
		case ENOTSUP:
			return B_UNSUPPORTED;
		case EFAULT:
			return B_BAD_ADDRESS;
		case ESRCH:
			return B_BAD_TEAM_ID;
		default:
			return B_ERROR;
	}
}

// The status for the errno of the call that just failed.
inline status_t
StatusForLastErrno()
{
	return StatusForErrno(errno);
}

}	// namespace BPrivate

#endif // _ERRNO_STATUS_H
