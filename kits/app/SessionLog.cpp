// The session log: one line per event, appended by any process.

#include <SessionLog.h>

#include <SessionFolder.h>

#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace BPrivate {

// Both entry points copy their text into a local 1024-byte buffer, cutting what is longer, because
// WriteLine changes it in place. WriteLine stamps the text with UTC time, program name and process
// id, then opens, appends to and closes the log for each event. session_log drops the resulting
// status, log_session_event returns it.
const char*
session_log_path_for(char* buffer, size_t size)
{
	snprintf(buffer, size, "%s/log", session_folder_path().c_str());
	return buffer;
}


static status_t
WriteLine(char* text)
{
	std::string folder;
	status_t status = session_folder(&folder);
	if (status != B_OK)
		return status;

	for (char* c = text; *c != '\0'; c++) {
		if (*c == '\n' || *c == '\r')
			*c = ' ';
	}

	struct timeval now;
	gettimeofday(&now, NULL);
	struct tm utc;
	gmtime_r(&now.tv_sec, &utc);
	char stamp[32];
	strftime(stamp, sizeof(stamp), "%Y-%m-%dT%H:%M:%S", &utc);

	char program[64] = "?";
	int commFD = open("/proc/self/comm", O_RDONLY | O_CLOEXEC);
	if (commFD >= 0) {
		ssize_t got = read(commFD, program, sizeof(program) - 1);
		close(commFD);
		if (got > 0) {
			program[got] = '\0';
			char* newline = strchr(program, '\n');
			if (newline != NULL)
				*newline = '\0';
		}
	}

	char line[1200];
	int length = snprintf(line, sizeof(line), "%s.%03dZ %s[%d] %s\n", stamp,
		(int)(now.tv_usec / 1000), program, (int)getpid(), text);
	if (length <= 0)
		return B_BAD_VALUE;
	// snprintf returns the length the whole line needed, not what fit. A result of 1300 becomes
	// 1199, and index 1198 is overwritten with the newline that the cut removed.
	if ((size_t)length >= sizeof(line)) {
		length = sizeof(line) - 1;
		line[length - 1] = '\n';
	}

	std::string path = folder + "/log";
	// A symbolic link at this path makes the open fail.
	int fd = open(path.c_str(),
		O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
	if (fd < 0)
		return B_PERMISSION_DENIED;
	// One write with O_APPEND: the line lands whole at the end, whoever
	// else writes at the same time.
	ssize_t written = write(fd, line, (size_t)length);
	close(fd);
	return written == length ? B_OK : B_IO_ERROR;
}


void
session_log(const char* format, ...)
{
	char text[1024];
	va_list args;
	va_start(args, format);
	vsnprintf(text, sizeof(text), format, args);
	va_end(args);
	WriteLine(text);
}

}	// namespace BPrivate


status_t
log_session_event(const char* text)
{
	if (text == NULL)
		return B_BAD_VALUE;
	char line[1024];
	snprintf(line, sizeof(line), "%s", text);
	size_t length = strlen(line);
	// Without this, WriteLine would turn the caller's final newline into a trailing space.
	if (length > 0 && line[length - 1] == '\n')
		line[length - 1] = '\0';
	return BPrivate::WriteLine(line);
}
