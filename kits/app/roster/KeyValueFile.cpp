// KeyValueFile.cpp: the app kit's "key=value" files (KeyValueFile.h).

#include <KeyValueFile.h>

#include <limits.h>
#include <stdio.h>
#include <string.h>

namespace BPrivate {

bool
read_key_value_file(const std::string& path,
	const std::function<void(const char* key, const char* value)>& pair)
{
	FILE* file = fopen(path.c_str(), "re");
	if (file == NULL)
		return false;
	// Room for a key and a whole path.
	char line[PATH_MAX + 64];
	while (fgets(line, sizeof(line), file) != NULL) {
		size_t length = strlen(line);
		while (length > 0 && (line[length - 1] == '\n'
				|| line[length - 1] == '\r'))
			line[--length] = '\0';
		char* equals = strchr(line, '=');
		if (equals == NULL)
			continue;
		*equals = '\0';
		pair(line, equals + 1);
	}
	fclose(file);
	return true;
}

}	// namespace BPrivate
