// AtomicFile.h: the kits' one way of replacing a file (kits/storage/
// AtomicFile.cpp), for every file they keep: the mail service's settings
// and seen lists, the Deskbar's tray.
//
// A temporary file is made beside the file it replaces: exclusively
// (O_CREAT | O_EXCL | O_NOFOLLOW, so nothing planted under its name is
// written through) and with the final mode from its first instant, whatever
// the umask, so that a file holding a secret is never open to anyone else,
// not even empty. It is written whole, synced, renamed over the file, and the
// folder is synced so that the rename lasts; when any step fails the
// temporary file is removed and the file keeps its earlier content. A reader
// sees the old file or the new one, never a part.
//
// A symbolic link at path is followed: its target is replaced in the
// target's folder and the link stays. A link to nothing or to something that
// is not a regular file is refused (B_ENTRY_NOT_FOUND, B_IS_A_DIRECTORY,
// B_NOT_ALLOWED) and nothing is written.
//
// Thread safety: any thread; two writers of one path at once each leave a
// whole file, the later rename wins. Serialising read-modify-write is the
// caller's business.
#ifndef _ATOMIC_FILE_H
#define _ATOMIC_FILE_H

#include <SupportDefs.h>

#include <sys/types.h>

#include <string>

namespace BPrivate {

// Replaces the file at the (Linux) path with size bytes of data; the new
// file has exactly mode (for example 0600). Its folder must exist.
status_t replace_file_atomically(const std::string& path, const void* data,
	size_t size, mode_t mode);

// The folder part of a path: "." for a bare name, "/" for a file in the
// root.
std::string folder_of_path(const std::string& path);

}	// namespace BPrivate

#endif // _ATOMIC_FILE_H
