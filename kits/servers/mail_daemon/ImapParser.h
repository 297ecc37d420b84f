// ImapParser.h: reading what an IMAP server answers to EXAMINE and to
// UID SEARCH (ImapParser.cpp). libcurl hands over the untagged lines of a
// command ("* ..."), each with its line end; the tagged status line is
// judged elsewhere (ImapSession.cpp). The input comes from the network and
// is trusted in no way: every function checks all of it, in one pass,
// bounds what it keeps and says B_BAD_DATA for anything that is not a
// well-formed answer.
//
// Thread safety: pure functions; any thread.
#ifndef _IMAP_PARSER_H
#define _IMAP_PARSER_H

#include <SupportDefs.h>

#include <vector>

namespace BPrivate {

// libcurl takes at most 300 KiB of answer lines for one command (its
// bound on response headers, which it applies to IMAP too), so a folder is
// searched in slices of this many messages by sequence number: a slice's
// answer, eleven bytes a UID at most, stays well within that bound.
static const uint32 kImapSearchSlice = 20000;
// The most bytes of untagged answers to one command that are read at all;
// a server that sends more is refused (B_MAIL_ACCESS_ERROR).
static const size_t kMaxImapResponseSize = 1024 * 1024;
// The longest line taken: a slice's search fits with room to spare.
static const size_t kMaxImapLineLength = 256 * 1024;
// A folder of more messages than this, or more UIDs in one search, is
// refused as a server gone wrong.
static const size_t kMaxImapSearchCount = 1000000;

// What EXAMINE tells of a folder.
struct ImapFolderState {
	uint32	uidValidity;	// from "* OK [UIDVALIDITY n]"
	uint32	exists;			// from "* n EXISTS"

			ImapFolderState() : uidValidity(0), exists(0) {}
};

// The untagged answers to EXAMINE, into *state (the last of each, should
// there be several). B_BAD_DATA when UIDVALIDITY or EXISTS is missing,
// UIDVALIDITY is zero, a number is over 32 bits, or any line is not an
// untagged answer (no "* ", a control byte, a literal, no line end).
status_t ParseImapExamine(const char* data, size_t size,
	ImapFolderState* state);

// The untagged answers to UID SEARCH: the numbers of every "* SEARCH" line,
// sorted and without repeats, in *uids. Other untagged answers the server
// may send at any time (EXISTS, RECENT, EXPUNGE, FETCH, OK, NO) are passed
// over when well formed. B_BAD_DATA (and *uids empty) when a SEARCH line
// holds anything but numbers from 1 to 4294967295 (or more of them than
// kMaxImapSearchCount), or any line is malformed as above.
status_t ParseImapSearch(const char* data, size_t size,
	std::vector<uint32>* uids);

}	// namespace BPrivate

#endif // _IMAP_PARSER_H
