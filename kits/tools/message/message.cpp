// message FILE: prints a flattened BMessage, one line per item, in the
// format of kits/app/shared/MessagePrinter.h. "-" reads standard input.
//
// Exit status: 0 printed; 1 usage or the file cannot be read; 2 the file is
// not a flattened message (the reason goes to standard error).

#include <Message.h>
#include <MessageFields.h>
#include <MessageFormat.h>
#include <MessagePrinter.h>

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>

using namespace BPrivate::MessageFormat;

namespace {

const int kExitUsage = 1;
const int kExitNotAMessage = 2;

// Reads at most limit + 1 bytes, so that an oversized file is told apart
// without reading all of it.
bool
ReadAll(FILE* file, std::string* bytes, size_t limit)
{
	char buffer[65536];
	size_t got;
	while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0) {
		bytes->append(buffer, got);
		if (bytes->size() > limit)
			return true;
	}
	return !ferror(file);
}

}	// namespace


int
main(int argc, char** argv)
{
	if (argc != 2 || strcmp(argv[1], "--help") == 0 || argv[1][0] == '\0') {
		fprintf(stderr, "usage: message FILE\n"
			"Prints a flattened message, one line per item (\"-\" reads "
			"standard input).\n");
		return kExitUsage;
	}
	const char* path = argv[1];
	bool fromStdin = strcmp(path, "-") == 0;
	FILE* file = fromStdin ? stdin : fopen(path, "rb");
	if (file == NULL) {
		fprintf(stderr, "message: %s: %s\n", path, strerror(errno));
		return kExitUsage;
	}
	std::string bytes;
	bool read = ReadAll(file, &bytes, kMaxTotalSize);
	int readError = errno;
	if (!fromStdin)
		fclose(file);
	if (!read) {
		fprintf(stderr, "message: %s: %s\n", path, strerror(readError));
		return kExitUsage;
	}

	uint32 what;
	int32 current;
	Reason reason = kTooLarge;
	if (bytes.size() <= kMaxTotalSize) {
		reason = BPrivate::MessageFields::Parse((const uint8*)bytes.data(),
			bytes.size(), 0, &what, &current, NULL);
	}
	BMessage message;
	if (reason != kValid
		|| message.Unflatten(bytes.data(), (ssize_t)bytes.size()) != B_OK) {
		fprintf(stderr, "message: %s: not a flattened message: %s\n", path,
			ReasonText(reason));
		return kExitNotAMessage;
	}
	BPrivate::PrintMessage(stdout, message, 0);
	return fflush(stdout) == 0 ? 0 : kExitUsage;
}
