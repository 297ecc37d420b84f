/*
 * A small program for faultfs_test.sh: writes a file the way the kits do
 * and prints the outcome of each step, so the test can see which calls the
 * shim made fail.
 *
 *   faultfs_probe PATH WRITES    open PATH for writing, write WRITES times
 *                                4 bytes, fsync, close, rename to PATH.new,
 *                                then read PATH.new back
 */

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const char*
Outcome(int failed)
{
	if (!failed)
		return "ok";
	switch (errno) {
		case ENOSPC: return "ENOSPC";
		case EIO: return "EIO";
		case EDQUOT: return "EDQUOT";
		case EROFS: return "EROFS";
		default: return strerror(errno);
	}
}


int
main(int argc, char** argv)
{
	if (argc != 3) {
		fprintf(stderr, "usage: faultfs_probe PATH WRITES\n");
		return 1;
	}
	const char* path = argv[1];
	int writes = atoi(argv[2]);
	int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
	printf("open %s\n", Outcome(fd < 0));
	if (fd < 0)
		return 0;
	for (int i = 0; i < writes; i++) {
		ssize_t put = write(fd, "abcd", 4);
		if (put >= 0 && put < 4)
			printf("write %d short %zd\n", i, put);
		else
			printf("write %d %s\n", i, Outcome(put < 0));
	}
	printf("fsync %s\n", Outcome(fsync(fd) != 0));
	close(fd);
	char renamed[4096];
	snprintf(renamed, sizeof(renamed), "%s.new", path);
	int moved = rename(path, renamed) == 0;
	printf("rename %s\n", Outcome(!moved));
	FILE* file = fopen(moved ? renamed : path, "rb");
	char content[4096] = {0};
	size_t got = file != NULL ? fread(content, 1, sizeof(content) - 1, file) : 0;
	if (file != NULL)
		fclose(file);
	printf("content %zu \"%s\"\n", got, content);
	return 0;
}
