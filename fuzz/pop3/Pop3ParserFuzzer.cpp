// Fuzz target of the POP3 answer parsers: the first byte picks the parser,
// the rest is the server's answer. Whatever the bytes, the parsers must not
// crash, and what they accept must hold to the limits they promise.

#include <Pop3Parser.h>

#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <string_view>
#include <vector>

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	const char* text = (const char*)data + 1;
	size_t length = size - 1;
	if ((data[0] & 1) == 0) {
		std::vector<std::string_view> uids;
		if (BPrivate::ParseUIDLListing(text, length, &uids) == B_OK) {
			for (std::string_view uid : uids) {
				// A view into the answer, never past it.
				if (uid.data() < text || uid.data() + uid.size() > text + length)
					abort();
				if (uid.empty() || uid.size() > BPrivate::kMaxPopUIDLength)
					abort();
				for (unsigned char c : uid) {
					if (c < 0x21 || c > 0x7E)
						abort();
				}
			}
			if (uids.size() > BPrivate::kMaxPopListingCount)
				abort();
		} else if (!uids.empty()) {
			abort();
		}
	} else {
		int32 count = -1;
		if (BPrivate::ParseSTATLine(text, length, &count) == B_OK && count < 0)
			abort();
	}
	return 0;
}
