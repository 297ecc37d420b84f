// SessionFolder.h: the folder of the user's session (kits/app/roster/SessionFolder.cpp).
//
// $XDG_RUNTIME_DIR/bekits/, or /tmp/bekits-<uid>/ when the variable is
// unset. It holds the roster, the applications' sockets and the session
// log, so it must be the user's own: a folder owned by anybody else, with
// any mode but 0700, or that is a symbolic link, is refused (B_PERMISSION_
// DENIED) and never used. A missing folder is created with mode 0700.
#ifndef _SESSION_FOLDER_H
#define _SESSION_FOLDER_H

#include <SupportDefs.h>

#include <string>

namespace BPrivate {

// The path, whether or not it exists or is acceptable.
std::string session_folder_path();

// Makes sure the folder exists and is safe; B_OK and its path.
status_t session_folder(std::string* path);

// Checks an existing folder without creating anything: B_OK,
// B_ENTRY_NOT_FOUND, or B_PERMISSION_DENIED with the reason in reason.
status_t check_session_folder(const std::string& path, std::string* reason);

}	// namespace BPrivate

#endif // _SESSION_FOLDER_H
