// SessionLog.h: the session log, where the kits and programs write what a
// user may want to read later (sounds played, services started and
// stopped, messages dropped as malformed or from another user, accounts
// whose check failed). Read it with `session log`.
//
// The log is the text file "log" in the session folder
// ($XDG_RUNTIME_DIR/bekits/log, or /tmp/bekits-<uid>/log when the variable
// is unset): one line per event,
//     <UTC time, 2026-12-22T13:46:19.123Z> <program>[<pid>] <text>
// appended with O_APPEND in one write, so lines from many processes never
// interleave. Any thread of any process may log. Newlines in the text are
// written as spaces, so one call is always one line. When the session
// folder is missing and cannot be made, or is refused (wrong owner or
// mode), nothing is written. Never write a secret (a password) here.
#ifndef _SESSION_LOG_H
#define _SESSION_LOG_H

#include <SupportDefs.h>

#include <stddef.h>

// Appends text as one line. B_OK, or the error that kept it out of the log.
status_t log_session_event(const char* text);

namespace BPrivate {

// The kits' own printf-style form of log_session_event.
void session_log(const char* format, ...)
	__attribute__((format(printf, 1, 2)));

// The log's path, whether or not it exists; written into buffer.
const char* session_log_path_for(char* buffer, size_t size);

}	// namespace BPrivate

#endif // _SESSION_LOG_H
