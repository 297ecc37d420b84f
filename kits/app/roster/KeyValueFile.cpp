// KeyValueFile.cpp: the app kit's "key=value" files (KeyValueFile.h).

#include <KeyValueFile.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <unistd.h>

namespace BPrivate {

bool
read_key_value_file(const std::string& path,
	const std::function<void(const char* key, const char* value)>& pair)
{
	// Read with the descriptor itself: a FILE would also ask for the file's
	// size and make a buffer, for files of a few hundred bytes that every
	// question to the roster reads.
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	// Room for a key and a whole path; a longer line is taken in pieces of
	// that size, as fgets() with this buffer would.
	char line[PATH_MAX + 64];
	size_t length = 0;
	auto take = [&]() {
		line[length] = '\0';
		length = strlen(line);
		while (length > 0 && (line[length - 1] == '\n'
				|| line[length - 1] == '\r'))
			line[--length] = '\0';
		char* equals = strchr(line, '=');
		if (equals != NULL) {
			*equals = '\0';
			pair(line, equals + 1);
		}
		length = 0;
	};
	char buffer[4096];
	while (true) {
		ssize_t got = read(fd, buffer, sizeof(buffer));
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0) {
			// What a failed read leaves of a line is not a line.
			length = 0;
			break;
		}
		if (got == 0)
			break;
		for (ssize_t i = 0; i < got; i++) {
			line[length++] = buffer[i];
			if (buffer[i] == '\n' || length == sizeof(line) - 1)
				take();
		}
	}
	if (length > 0)
		take();
	close(fd);
	return true;
}

}	// namespace BPrivate
