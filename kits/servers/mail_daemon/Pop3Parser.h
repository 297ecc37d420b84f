// Pop3Parser.h: reading the answers of a POP3 server to UIDL and STAT
// (Pop3Parser.cpp). The input comes from the network and is trusted in no
// way: every function checks all of it, bounds what it keeps, and says
// B_BAD_DATA for anything that is not a well-formed answer.
//
// Thread safety: pure functions; any thread.
#ifndef _POP3_PARSER_H
#define _POP3_PARSER_H

#include <SupportDefs.h>

#include <string>
#include <string_view>
#include <vector>

namespace BPrivate {

// RFC 1939: a unique id is 1 to 70 characters from 0x21 to 0x7E.
static const size_t kMaxPopUIDLength = 70;
// More messages than this in one listing are refused as a server gone
// wrong; the listing alone would then be tens of megabytes.
static const size_t kMaxPopListingCount = 1000000;
// The most bytes of a listing that are read at all.
static const size_t kMaxPopListingSize = 96 * 1024 * 1024;

// The body of a UIDL answer, the lines after "+OK": "msg-number SP uid",
// each ended by CRLF (a bare LF is accepted too). A last line "." (the
// end mark, when the transport left it in) ends the listing; nothing may
// follow it. An empty body, or one empty line (what libcurl leaves of an
// empty listing), is an empty mailbox. On B_OK *uids holds the ids
// in listing order (duplicates kept; counting happens elsewhere), each a
// view into data, which must outlive them: a listing of many thousand ids
// costs no allocation per id. On B_BAD_DATA it is empty.
status_t ParseUIDLListing(const char* data, size_t size,
	std::vector<std::string_view>* uids);

// The status line of a STAT answer, "+OK nn mm" (CRLF or LF at the end
// allowed, and text after mm). *count is nn; B_BAD_DATA when the line is
// not such an answer or nn does not fit an int32.
status_t ParseSTATLine(const char* line, size_t size, int32* count);

// The response code of a server's answer (RFC 2449): "SYS/TEMP" for
// "-ERR [SYS/TEMP] Temporary failure", upper-cased, empty when the answer
// carries none or a malformed one. A code is 1 to 64 characters of
// letters, digits, '-' and '/'.
std::string PopResponseCode(const char* line, size_t size);

// Whether a refused login blames the user name or the password: a plain
// refusal, [AUTH] (RFC 3206), or a code this client does not know (RFC 2449
// asks clients to treat those as no code at all). false for the codes that
// say the server cannot let anyone in just now, whatever the password:
// SYS/TEMP, SYS/PERM and any other SYS/..., IN-USE and LOGIN-DELAY.
bool IsCredentialRefusal(const std::string& code);

// The server's text of an answer for a log line: the line without its
// CRLF, bytes outside printable ASCII as '?', at most kMaxPopRefusalText
// bytes.
static const size_t kMaxPopRefusalText = 200;
std::string PopAnswerText(const char* line, size_t size);

}	// namespace BPrivate

#endif // _POP3_PARSER_H
