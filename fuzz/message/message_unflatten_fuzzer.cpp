// Fuzz target for BMessage::Unflatten. For every input it checks what the
// format promises: a rejected input leaves the message empty, the buffer
// and the stream readers agree, the reason matches the status, and an
// accepted input flattens back into exactly the same bytes.

#include <DataIO.h>
#include <Message.h>
#include <MessageFields.h>
#include <MessageFormat.h>
#include <MessagePrinter.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

using namespace BPrivate::MessageFormat;

namespace {

void
Check(bool condition, const char* what)
{
	if (!condition) {
		fprintf(stderr, "message fuzzer: %s\n", what);
		abort();
	}
}

}	// namespace


extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	BMessage message('full');
	message.AddInt32("before", 1);
	status_t status = message.Unflatten((const char*)data, (ssize_t)size);

	uint32 what;
	int32 current;
	Reason reason = BPrivate::MessageFields::Parse(data, size, 0, &what,
		&current, NULL);
	Check((reason == kValid) == (status == B_OK), "reason and status differ");
	if (status != B_OK) {
		status_t expected = reason == kBadMagic ? B_NOT_A_MESSAGE
			: reason == kNoMemory ? B_NO_MEMORY : B_BAD_DATA;
		Check(status == expected, "unexpected failure status");
		Check(message.what == 0 && message.IsEmpty(),
			"a rejected input left the message filled");
	}

	// A stream reader takes one message off the front of the stream and
	// leaves what follows, so it must agree with the buffer reader on the
	// bytes the header claims (or on all of them when it claims more).
	size_t claimed = size;
	if (size >= kHeaderSize) {
		uint32 magic;
		uint32 total;
		memcpy(&magic, data + kMagicOffset, sizeof(magic));
		memcpy(&total, data + kTotalSizeOffset, sizeof(total));
		if (magic == kMagic && total >= kHeaderSize && total <= size)
			claimed = total;
	}
	BMessage front;
	status_t frontStatus = front.Unflatten((const char*)data,
		(ssize_t)claimed);
	BMemoryIO stream(data, size);
	BMessage fromStream;
	status_t streamStatus = fromStream.Unflatten(&stream);
	Check(streamStatus == frontStatus,
		"the stream reader disagrees with the buffer reader");
	if (streamStatus == B_OK) {
		Check(stream.Position() == (off_t)claimed,
			"the stream reader read past its message");
		Check(fromStream.FlattenedSize() == (ssize_t)claimed,
			"the stream reader's message has another size");
	}

	if (status != B_OK)
		return 0;

	ssize_t flatSize = message.FlattenedSize();
	Check(flatSize == (ssize_t)size, "flattened size differs from the input");
	std::string again((size_t)flatSize, '\0');
	Check(message.Flatten(&again[0], flatSize) == B_OK, "flatten failed");
	Check(memcmp(again.data(), data, size) == 0,
		"flattening did not give back the input");

	// The printer walks every item, nested messages included.
	std::string text = BPrivate::FormatMessage(message);
	Check(text.compare(0, 5, "what ") == 0, "printer output lacks the what");
	return 0;
}
