// The session log: one line per event, appended by any process.

#include <SessionLog.h>

#include <SessionFolder.h>

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <mutex>
#include <string>

namespace BPrivate {

const char*
session_log_path_for(char* buffer, size_t size)
{
	snprintf(buffer, size, "%s/log", session_folder_path().c_str());
	return buffer;
}


// programMark, when not NULL, follows the program's name: captured lines
// of standard error read "<program>/stderr[<pid>] <text>".
static status_t
WriteLine(char* text, const char* programMark = NULL)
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
	int length = snprintf(line, sizeof(line), "%s.%03dZ %s%s[%d] %s\n", stamp,
		(int)(now.tv_usec / 1000), program,
		programMark != NULL ? programMark : "", (int)getpid(), text);
	if (length <= 0)
		return B_BAD_VALUE;
	if ((size_t)length >= sizeof(line)) {
		length = sizeof(line) - 1;
		line[length - 1] = '\n';
	}

	std::string path = folder + "/log";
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


// #pragma mark - standard error


namespace {

// The stream that takes stderr's place hands every line to the session log
// and passes every byte on to the descriptor stderr wrote to before. The C
// library calls WriteCaptured with the stream's lock held, so the partial
// line needs no lock of its own. All of it is static and trivially
// destructible: stderr may be written to until the very end, from
// destructors and exit handlers too.

// Longer lines are cut into pieces of this size rather than held back.
const size_t kMaxCapturedLine = 1000;

struct CapturedError {
	int			original;
	size_t		length;
	char		partial[kMaxCapturedLine + 1];
};

CapturedError sCapturedError;


void
LogCapturedLine(CapturedError* captured)
{
	size_t length = captured->length;
	captured->length = 0;
	if (length > 0 && captured->partial[length - 1] == '\r')
		length--;
	if (length == 0)
		return;
	captured->partial[length] = '\0';
	WriteLine(captured->partial, "/stderr");
}


ssize_t
WriteCaptured(void* cookie, const char* data, size_t size)
{
	CapturedError* captured = (CapturedError*)cookie;
	size_t done = 0;
	while (done < size) {
		ssize_t written = write(captured->original, data + done, size - done);
		if (written < 0 && errno == EINTR)
			continue;
		if (written <= 0)
			break;
		done += (size_t)written;
	}
	for (size_t i = 0; i < size; i++) {
		if (data[i] == '\n') {
			LogCapturedLine(captured);
			continue;
		}
		captured->partial[captured->length++] = data[i];
		if (captured->length >= kMaxCapturedLine)
			LogCapturedLine(captured);
	}
	// What could not reach the descriptor (closed, or /dev/null gone) is
	// still in the log; the stream never reports a loss it cannot mend.
	return (ssize_t)size;
}


int
CloseCaptured(void* cookie)
{
	LogCapturedLine((CapturedError*)cookie);
	return 0;
}

}	// namespace


status_t
capture_standard_error()
{
	static std::mutex sLock;
	static bool sCaptured = false;
	std::lock_guard<std::mutex> lock(sLock);
	if (sCaptured)
		return B_OK;

	fflush(stderr);
	sCapturedError.original = fileno(stderr);
	sCapturedError.length = 0;
	cookie_io_functions_t functions = {};
	functions.write = WriteCaptured;
	functions.close = CloseCaptured;
	FILE* stream = fopencookie(&sCapturedError, "w", functions);
	if (stream == NULL)
		return B_NO_MEMORY;
	// Line-buffered: a line reaches the log when its newline is written,
	// on the writer's own thread, before fprintf returns.
	setvbuf(stream, NULL, _IOLBF, 0);
	stderr = stream;
	sCaptured = true;
	return B_OK;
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
	if (length > 0 && line[length - 1] == '\n')
		line[length - 1] = '\0';
	return BPrivate::WriteLine(line);
}
