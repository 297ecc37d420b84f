/*
 * faultfs: an LD_PRELOAD shim that makes file operations fail on purpose, so
 * tests can check what a program leaves behind when the disk fills up or
 * goes bad. Built as build/lib/libfaultfs.so (CMake target "faultfs").
 *
 *   LD_PRELOAD=$VRN_BUILD_DIR/lib/libfaultfs.so VRN_FAULT_PATH='*property*' \
 *       VRN_FAULT_WRITE_AFTER=0 program ...
 *
 * Nothing fails unless VRN_FAULT_PATH is set. The variables:
 *
 *   VRN_FAULT_PATH         A glob (fnmatch, '*' also matches '/') that the
 *                          path given to open/rename must match. Only files
 *                          opened through a matching path are affected; for
 *                          rename, either name may match.
 *   VRN_FAULT_ERRNO        The error to fail with: ENOSPC (the default),
 *                          EIO, EDQUOT or EROFS.
 *   VRN_FAULT_WRITE_AFTER  N: the first N writes to matching files succeed,
 *                          every later one fails (0: every write fails).
 *                          Writes are counted over all matching files of the
 *                          process: write, pwrite, writev.
 *   VRN_FAULT_PARTIAL      1: the first failing write still writes half its
 *                          bytes and returns that count, as a filling disk
 *                          does; the writes after it fail.
 *   VRN_FAULT_FSYNC        1: fsync and fdatasync of matching files fail
 *                          (folders opened through a matching path too).
 *   VRN_FAULT_RENAME       1: rename, renameat and renameat2 fail when
 *                          either name matches.
 *   VRN_FAULT_OPEN         1: opening a matching path for writing (write
 *                          access, O_CREAT or O_TRUNC) fails; reading it
 *                          still works.
 *
 * The variables are read once, when the shim loads. Under AddressSanitizer
 * the preloaded shim comes before the sanitizer's runtime; set
 * ASAN_OPTIONS=verify_asan_link_order=0 for such runs.
 */

#define _GNU_SOURCE

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

/* Descriptors at or past this are never tracked (and never fail). */
#define kMaxTrackedFD 65536

static const char* sPattern;
static int sErrno = ENOSPC;
static long sWriteAfter = -1;
static int sPartial;
static int sFailFsync;
static int sFailRename;
static int sFailOpen;

/* Whether each descriptor was opened through a matching path. */
static atomic_char sMatching[kMaxTrackedFD];
/* Writes to matching files so far, and whether one failed already. */
static atomic_long sWrites;
static atomic_int sFailedOnce;

static int (*sRealOpen)(const char*, int, ...);
static int (*sRealOpen64)(const char*, int, ...);
static int (*sRealOpenat)(int, const char*, int, ...);
static int (*sRealOpenat64)(int, const char*, int, ...);
static int (*sRealCreat)(const char*, mode_t);
static int (*sRealClose)(int);
static ssize_t (*sRealWrite)(int, const void*, size_t);
static ssize_t (*sRealPwrite)(int, const void*, size_t, off_t);
static ssize_t (*sRealPwrite64)(int, const void*, size_t, off_t);
static ssize_t (*sRealWritev)(int, const struct iovec*, int);
static int (*sRealFsync)(int);
static int (*sRealFdatasync)(int);
static int (*sRealRename)(const char*, const char*);
static int (*sRealRenameat)(int, const char*, int, const char*);
static int (*sRealRenameat2)(int, const char*, int, const char*, unsigned);

static void*
Next(const char* name)
{
	return dlsym(RTLD_NEXT, name);
}


__attribute__((constructor)) static void
Initialize(void)
{
	sRealOpen = Next("open");
	sRealOpen64 = Next("open64");
	sRealOpenat = Next("openat");
	sRealOpenat64 = Next("openat64");
	sRealCreat = Next("creat");
	sRealClose = Next("close");
	sRealWrite = Next("write");
	sRealPwrite = Next("pwrite");
	sRealPwrite64 = Next("pwrite64");
	sRealWritev = Next("writev");
	sRealFsync = Next("fsync");
	sRealFdatasync = Next("fdatasync");
	sRealRename = Next("rename");
	sRealRenameat = Next("renameat");
	sRealRenameat2 = Next("renameat2");

	sPattern = getenv("VRN_FAULT_PATH");
	if (sPattern != NULL && sPattern[0] == '\0')
		sPattern = NULL;

	const char* error = getenv("VRN_FAULT_ERRNO");
	if (error != NULL) {
		if (strcmp(error, "EIO") == 0)
			sErrno = EIO;
		else if (strcmp(error, "EDQUOT") == 0)
			sErrno = EDQUOT;
		else if (strcmp(error, "EROFS") == 0)
			sErrno = EROFS;
		else
			sErrno = ENOSPC;
	}
	const char* after = getenv("VRN_FAULT_WRITE_AFTER");
	if (after != NULL && after[0] != '\0')
		sWriteAfter = strtol(after, NULL, 10);
	const char* value;
	sPartial = (value = getenv("VRN_FAULT_PARTIAL")) != NULL
		&& strcmp(value, "1") == 0;
	sFailFsync = (value = getenv("VRN_FAULT_FSYNC")) != NULL
		&& strcmp(value, "1") == 0;
	sFailRename = (value = getenv("VRN_FAULT_RENAME")) != NULL
		&& strcmp(value, "1") == 0;
	sFailOpen = (value = getenv("VRN_FAULT_OPEN")) != NULL
		&& strcmp(value, "1") == 0;
}


/*
 * Other libraries' constructors may open files before ours ran; the first
 * call into the shim then sets it up.
 */
static void
EnsureInitialized(void)
{
	if (sRealWrite == NULL)
		Initialize();
}


static int
Matches(const char* path)
{
	return sPattern != NULL && path != NULL
		&& fnmatch(sPattern, path, 0) == 0;
}


static int
IsTracked(int fd)
{
	return fd >= 0 && fd < kMaxTrackedFD && atomic_load(&sMatching[fd]);
}


static void
Track(int fd, int matching)
{
	if (fd >= 0 && fd < kMaxTrackedFD)
		atomic_store(&sMatching[fd], (char)matching);
}


static int
WantsToWrite(int flags)
{
	return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC));
}


/*
 * How much of a write of size bytes may go through: size, or a smaller
 * count (for a partial write), or -1 when it fails.
 */
static ssize_t
WriteAllowance(int fd, size_t size)
{
	if (!IsTracked(fd) || sWriteAfter < 0)
		return (ssize_t)size;
	long number = atomic_fetch_add(&sWrites, 1);
	if (number < sWriteAfter)
		return (ssize_t)size;
	if (sPartial && size > 1 && atomic_exchange(&sFailedOnce, 1) == 0)
		return (ssize_t)(size / 2);
	return -1;
}


#define OPEN_MODE(flags, mode) \
	do { \
		if ((flags) & (O_CREAT | O_TMPFILE)) { \
			va_list args; \
			va_start(args, flags); \
			mode = va_arg(args, mode_t); \
			va_end(args); \
		} \
	} while (0)


static int
OpenCommon(int (*real)(const char*, int, ...), const char* path, int flags,
	mode_t mode)
{
	int matching = Matches(path);
	if (matching && sFailOpen && WantsToWrite(flags)) {
		errno = sErrno;
		return -1;
	}
	int fd = real(path, flags, mode);
	if (fd >= 0)
		Track(fd, matching);
	return fd;
}


int
open(const char* path, int flags, ...)
{
	EnsureInitialized();
	mode_t mode = 0;
	OPEN_MODE(flags, mode);
	return OpenCommon(sRealOpen, path, flags, mode);
}


int
open64(const char* path, int flags, ...)
{
	EnsureInitialized();
	mode_t mode = 0;
	OPEN_MODE(flags, mode);
	return OpenCommon(sRealOpen64, path, flags, mode);
}


static int
OpenatCommon(int (*real)(int, const char*, int, ...), int dirfd,
	const char* path, int flags, mode_t mode)
{
	int matching = Matches(path);
	if (matching && sFailOpen && WantsToWrite(flags)) {
		errno = sErrno;
		return -1;
	}
	int fd = real(dirfd, path, flags, mode);
	if (fd >= 0)
		Track(fd, matching);
	return fd;
}


int
openat(int dirfd, const char* path, int flags, ...)
{
	EnsureInitialized();
	mode_t mode = 0;
	OPEN_MODE(flags, mode);
	return OpenatCommon(sRealOpenat, dirfd, path, flags, mode);
}


int
openat64(int dirfd, const char* path, int flags, ...)
{
	EnsureInitialized();
	mode_t mode = 0;
	OPEN_MODE(flags, mode);
	return OpenatCommon(sRealOpenat64, dirfd, path, flags, mode);
}


int
creat(const char* path, mode_t mode)
{
	EnsureInitialized();
	int matching = Matches(path);
	if (matching && sFailOpen) {
		errno = sErrno;
		return -1;
	}
	int fd = sRealCreat(path, mode);
	if (fd >= 0)
		Track(fd, matching);
	return fd;
}


int
close(int fd)
{
	EnsureInitialized();
	Track(fd, 0);
	return sRealClose(fd);
}


ssize_t
write(int fd, const void* buffer, size_t size)
{
	EnsureInitialized();
	ssize_t allowed = WriteAllowance(fd, size);
	if (allowed < 0) {
		errno = sErrno;
		return -1;
	}
	return sRealWrite(fd, buffer, (size_t)allowed);
}


ssize_t
pwrite(int fd, const void* buffer, size_t size, off_t offset)
{
	EnsureInitialized();
	ssize_t allowed = WriteAllowance(fd, size);
	if (allowed < 0) {
		errno = sErrno;
		return -1;
	}
	return sRealPwrite(fd, buffer, (size_t)allowed, offset);
}


ssize_t
pwrite64(int fd, const void* buffer, size_t size, off_t offset)
{
	EnsureInitialized();
	ssize_t allowed = WriteAllowance(fd, size);
	if (allowed < 0) {
		errno = sErrno;
		return -1;
	}
	return sRealPwrite64(fd, buffer, (size_t)allowed, offset);
}


ssize_t
writev(int fd, const struct iovec* vector, int count)
{
	EnsureInitialized();
	size_t size = 0;
	for (int i = 0; i < count; i++)
		size += vector[i].iov_len;
	ssize_t allowed = WriteAllowance(fd, size);
	if (allowed < 0) {
		errno = sErrno;
		return -1;
	}
	if ((size_t)allowed == size)
		return sRealWritev(fd, vector, count);
	/* A partial write: only the first allowed bytes go out. */
	ssize_t total = 0;
	for (int i = 0; i < count && (size_t)total < (size_t)allowed; i++) {
		size_t part = vector[i].iov_len;
		if (part > (size_t)allowed - (size_t)total)
			part = (size_t)allowed - (size_t)total;
		ssize_t put = sRealWrite(fd, vector[i].iov_base, part);
		if (put < 0)
			return total > 0 ? total : put;
		total += put;
		if ((size_t)put < part)
			break;
	}
	return total;
}


int
fsync(int fd)
{
	EnsureInitialized();
	if (sFailFsync && IsTracked(fd)) {
		errno = sErrno;
		return -1;
	}
	return sRealFsync(fd);
}


int
fdatasync(int fd)
{
	EnsureInitialized();
	if (sFailFsync && IsTracked(fd)) {
		errno = sErrno;
		return -1;
	}
	return sRealFdatasync(fd);
}


int
rename(const char* from, const char* to)
{
	EnsureInitialized();
	if (sFailRename && (Matches(from) || Matches(to))) {
		errno = sErrno;
		return -1;
	}
	return sRealRename(from, to);
}


int
renameat(int fromDir, const char* from, int toDir, const char* to)
{
	EnsureInitialized();
	if (sFailRename && (Matches(from) || Matches(to))) {
		errno = sErrno;
		return -1;
	}
	return sRealRenameat(fromDir, from, toDir, to);
}


int
renameat2(int fromDir, const char* from, int toDir, const char* to,
	unsigned flags)
{
	EnsureInitialized();
	if (sFailRename && (Matches(from) || Matches(to))) {
		errno = sErrno;
		return -1;
	}
	if (sRealRenameat2 == NULL) {
		errno = ENOSYS;
		return -1;
	}
	return sRealRenameat2(fromDir, from, toDir, to, flags);
}
