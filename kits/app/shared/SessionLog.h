// SessionLog.h: the session log, where the kits write what a user may want
// to read later (sounds played, services started and stopped, messages
// dropped as malformed or from another user, accounts whose check failed,
// and the standard error of the programs they host). Read it with
// `session log`. This header is the kits' own, not the platform's:
// programs never include it; they write to standard error.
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

// Programs of the platform write what a person should read to standard
// error; a host of such code (the Deskbar with its replicants, a service,
// a test that hosts a looper) calls this once, early, on any thread. From
// then on every line written through the C library's stderr stream goes to
// the session log as "<program>/stderr[<pid>] <text>", synchronously on
// the writer's thread, and still to the descriptor stderr wrote to before.
// Output written to descriptor 2 directly (not through the stream) is not
// captured. Later calls do nothing. B_OK, or B_NO_MEMORY.
status_t capture_standard_error();

}	// namespace BPrivate

#endif // _SESSION_LOG_H
