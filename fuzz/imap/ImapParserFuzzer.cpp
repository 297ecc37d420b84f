// Fuzz target of the IMAP answer parsers and the host text: the first byte
// picks which, the rest is the input. Whatever the bytes, nothing may
// crash, and what is accepted must hold to the limits promised.

#include <ImapParser.h>
#include <MailHost.h>

#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	const char* text = (const char*)data + 1;
	size_t length = size - 1;
	switch (data[0] % 3) {
		case 0:
		{
			std::vector<uint32> uids;
			if (BPrivate::ParseImapSearch(text, length, &uids) == B_OK) {
				if (uids.size() > BPrivate::kMaxImapSearchCount)
					abort();
				for (size_t i = 0; i < uids.size(); i++) {
					// Ascending without repeats, and never zero.
					if (uids[i] == 0 || (i > 0 && uids[i] <= uids[i - 1]))
						abort();
				}
			} else if (!uids.empty()) {
				abort();
			}
			break;
		}
		case 1:
		{
			BPrivate::ImapFolderState state;
			if (BPrivate::ParseImapExamine(text, length, &state) == B_OK
				&& state.uidValidity == 0)
				abort();
			break;
		}
		default:
		{
			// The host text is a NUL-terminated field of the record.
			std::string host(text, length < 64 ? length : 64);
			BPrivate::MailServer server;
			std::string reason;
			if (BPrivate::ParseMailHost(host.c_str(), &server, &reason)
					== B_OK) {
				if (server.address.host.empty() || server.address.port == 0)
					abort();
				if (server.protocol == BPrivate::MAIL_PROTOCOL_IMAP
					&& (server.mailbox.empty() || server.mailbox.size()
						> BPrivate::kMaxImapMailboxLength
						|| server.mailbox.find_first_of("\"\\%*{}")
							!= std::string::npos))
					abort();
			} else if (reason.empty()) {
				abort();
			}
			break;
		}
	}
	return 0;
}
