// Replays a fuzz target's corpus as an ordinary test: every file named on the
// command line (or found in a folder named there) goes through the target's
// LLVMFuzzerTestOneInput once. A crash or sanitizer report fails the test.

#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static bool
ReplayFile(const std::string& path)
{
	FILE* file = fopen(path.c_str(), "rb");
	if (file == NULL) {
		fprintf(stderr, "cannot open %s\n", path.c_str());
		return false;
	}
	std::vector<uint8_t> bytes;
	uint8_t buffer[4096];
	size_t got;
	while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0)
		bytes.insert(bytes.end(), buffer, buffer + got);
	fclose(file);
	LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
	return true;
}


int
main(int argc, char** argv)
{
	int replayed = 0;
	for (int i = 1; i < argc; i++) {
		struct stat st;
		if (stat(argv[i], &st) != 0) {
			fprintf(stderr, "no such corpus: %s\n", argv[i]);
			return 1;
		}
		if (!S_ISDIR(st.st_mode)) {
			if (!ReplayFile(argv[i]))
				return 1;
			replayed++;
			continue;
		}
		DIR* dir = opendir(argv[i]);
		struct dirent* entry;
		while (dir != NULL && (entry = readdir(dir)) != NULL) {
			if (entry->d_name[0] == '.')
				continue;
			if (!ReplayFile(std::string(argv[i]) + "/" + entry->d_name))
				return 1;
			replayed++;
		}
		if (dir != NULL)
			closedir(dir);
	}
	if (replayed == 0) {
		fprintf(stderr, "empty corpus\n");
		return 1;
	}
	printf("replayed %d inputs\n", replayed);
	return 0;
}
