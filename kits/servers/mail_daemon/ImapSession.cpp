// ImapSession.cpp: a bounded, read-only IMAP session (ImapSession.h).

#include "ImapSession.h"

#include "ImapParser.h"
#include "MailCurl.h"

#include <E-mail.h>

#include <string.h>

#include <algorithm>

namespace BPrivate {

namespace {

// libcurl keeps a response line whole only while it fits half its buffer;
// longer ones it cuts silently, which would misread a long search. The
// buffer is sized so every line the parser accepts fits, and a cut is
// caught in the trace.
const long kImapBufferSize = 2 * (long)kMaxImapLineLength;
// What libcurl says when a command's answer lines pass its own bound.
const char kCurlTooLarge[] = "Too large response";
const size_t kMaxTracedText = 160;

// What libcurl shows us of the session through its debug hook: the verb
// of each command (never its arguments: LOGIN and AUTHENTICATE carry the
// password), the tagged answer that refused a command, a BYE, and whether
// libcurl had to cut a line.
struct ImapTrace {
	std::string	lastCommand;
	std::string	refusedCommand;
	std::string	refusal;		// "NO [CODE] text" of the refusing answer
	std::string	bye;			// the text of a "* BYE"
	MailCurlBody	body;
	bool		lineCut;

				ImapTrace() : body(kMaxImapResponseSize), lineCut(false) {}
};


std::string
Clip(const char* data, size_t size)
{
	std::string text;
	for (size_t i = 0; i < size && text.size() < kMaxTracedText; i++) {
		if (data[i] == '\r' || data[i] == '\n')
			break;
		text.push_back(data[i]);
	}
	return text;
}


// The verb of a command line "tag SP verb ...".
std::string
CommandVerb(const char* data, size_t size)
{
	static const char* const kVerbs[] = { "CAPABILITY", "STARTTLS", "LOGIN",
		"AUTHENTICATE", "EXAMINE", "UID", "LOGOUT", "NOOP" };
	const char* space = (const char*)memchr(data, ' ', size < 16 ? size : 16);
	if (space == NULL)
		return "(continuation)";
	size_t start = (size_t)(space - data) + 1;
	size_t length = 0;
	while (start + length < size && length < 16 && data[start + length] != ' '
		&& data[start + length] != '\r' && data[start + length] != '\n')
		length++;
	std::string verb(data + start, length);
	for (const char* known : kVerbs) {
		if (verb == known)
			return verb;
	}
	// A SASL continuation line (credentials) or anything unknown: keep
	// nothing of it.
	return "(continuation)";
}


int
TraceHook(CURL*, curl_infotype type, char* data, size_t size, void* cookie)
{
	ImapTrace* trace = (ImapTrace*)cookie;
	if (type == CURLINFO_HEADER_OUT) {
		trace->lastCommand = CommandVerb(data, size);
	} else if (type == CURLINFO_HEADER_IN) {
		if (size >= 6 && strncasecmp(data, "* BYE", 5) == 0) {
			// The BYE that answers LOGOUT is the normal end.
			if (trace->lastCommand != "LOGOUT")
				trace->bye = Clip(data + 5, size - 5);
			return 0;
		}
		if (size == 0 || data[0] == '*' || data[0] == '+')
			return 0;
		// A tagged answer: "tag SP (OK|NO|BAD) ...".
		const char* space = (const char*)memchr(data, ' ', size);
		if (space == NULL)
			return 0;
		size_t rest = size - (size_t)(space + 1 - data);
		if ((rest >= 2 && strncasecmp(space + 1, "NO", 2) == 0)
			|| (rest >= 3 && strncasecmp(space + 1, "BAD", 3) == 0)) {
			trace->refusedCommand = trace->lastCommand;
			trace->refusal = Clip(space + 1, rest);
		}
	} else if (type == CURLINFO_TEXT) {
		static const char kCut[] = "Excessive server response line";
		if (size >= sizeof(kCut) - 1 && memcmp(data, kCut, sizeof(kCut) - 1) == 0)
			trace->lineCut = true;
	}
	return 0;
}


bool
HasCode(const std::string& refusal, const char* code)
{
	std::string upper = refusal;
	for (char& c : upper)
		c = (char)toupper((unsigned char)c);
	return upper.find(std::string("[") + code) != std::string::npos;
}


// A refusal that says the server cannot serve now, not that the login or
// the folder is wrong.
bool
IsPassingRefusal(const std::string& refusal)
{
	return HasCode(refusal, "UNAVAILABLE") || HasCode(refusal, "INUSE")
		|| HasCode(refusal, "LIMIT") || HasCode(refusal, "SERVERBUG")
		|| HasCode(refusal, "EXPUNGEISSUED");
}


bool
IsNo(const std::string& refusal)
{
	return refusal.size() >= 2 && strncasecmp(refusal.c_str(), "NO", 2) == 0;
}


// The session's failure as a status, and its description in *error.
status_t
Failure(CURLcode code, const ImapTrace& trace, const char* curlError,
	const MailServer& server, std::string* error)
{
	std::string said = trace.refusal.empty() ? std::string()
		: " (the server said: " + trace.refusal + ")";
	if (trace.body.tooLarge || trace.lineCut
		|| strncmp(curlError, kCurlTooLarge, sizeof(kCurlTooLarge) - 1) == 0) {
		*error = "the server's answer is too large";
		return B_MAIL_ACCESS_ERROR;
	}
	if (!trace.bye.empty() && trace.refusal.empty()) {
		*error = "the server closed the session: BYE" + trace.bye;
		return B_MAIL_ACCESS_ERROR;
	}
	switch (code) {
		case CURLE_COULDNT_RESOLVE_HOST:
			*error = curlError[0] != '\0' ? curlError : curl_easy_strerror(code);
			return B_MAIL_UNKNOWN_HOST;
		case CURLE_LOGIN_DENIED:
			// BAD is the server not understanding the login, no verdict
			// on the password.
			if (IsPassingRefusal(trace.refusal)
				|| (!trace.refusal.empty() && !IsNo(trace.refusal))) {
				*error = "the server cannot log in now" + said;
				return B_MAIL_ACCESS_ERROR;
			}
			*error = "the login was refused" + said;
			return B_MAIL_WRONG_PASSWORD;
		case CURLE_QUOTE_ERROR:
			if (trace.refusal.empty()) {
				// libcurl ends a command this way on a tagged answer that
				// is neither OK, NO nor BAD, too.
				*error = "the server's answer to " + trace.lastCommand
					+ " is malformed";
				return B_MAIL_ACCESS_ERROR;
			}
			if (trace.refusedCommand == "EXAMINE" && IsNo(trace.refusal)
				&& !IsPassingRefusal(trace.refusal)) {
				*error = "the server has no folder " + server.mailbox + said;
				return B_MAIL_UNKNOWN_HOST;
			}
			*error = "the server refused " + trace.refusedCommand + said;
			return B_MAIL_ACCESS_ERROR;
		default:
			*error = curlError[0] != '\0' ? curlError : curl_easy_strerror(code);
			return B_MAIL_ACCESS_ERROR;
	}
}


// A hostile server could echo what it was sent; the log never shows it.
void
Scrub(std::string* text, const char* password)
{
	size_t length = strlen(password);
	if (length == 0)
		return;
	std::string::size_type at;
	while ((at = text->find(password, 0, length)) != std::string::npos)
		text->replace(at, length, "(password)");
}

}	// namespace


const char kImapUnseenSearch[] = "UNSEEN UNDELETED UNFLAGGED";


ImapMailbox::ImapMailbox()
	:
	uidValidity(0)
{
}


status_t
ExamineImapMailbox(const MailServer& server, const char* user,
	const char* password, const PopSessionOptions& options,
	ImapMailbox* mailbox, std::string* error)
{
	*mailbox = ImapMailbox();
	std::string ignored;
	if (error == NULL)
		error = &ignored;
	error->clear();
	MailCurlSession curl;
	CURL* handle = curl.Handle();
	if (handle == NULL) {
		*error = "cannot make a libcurl session";
		return B_MAIL_ACCESS_ERROR;
	}
	curl.SetUp(server.address, "imap", "imaps", user, password, options);

	ImapTrace trace;
	char curlError[CURL_ERROR_SIZE];
	curlError[0] = '\0';
	curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, curlError);
	curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
	curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, TraceHook);
	curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &trace);
	curl.CollectBody(&trace.body);
	curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kImapBufferSize);

	// The folder name holds no quote or backslash (MailHost.h), so quoting
	// it is enough; libcurl decodes '%' escapes, which it cannot hold
	// either.
	std::string examine = "EXAMINE \"" + server.mailbox + "\"";
	curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, examine.c_str());
	CURLcode code = curl_easy_perform(handle);
	ImapFolderState folder;
	status_t status = B_OK;
	if (code != CURLE_OK || trace.lineCut) {
		status = Failure(code, trace, curlError, server, error);
	} else if (ParseImapExamine(trace.body.text.data(),
			trace.body.text.size(), &folder) != B_OK) {
		*error = "the server's EXAMINE answer is malformed";
		status = B_MAIL_ACCESS_ERROR;
	} else if (folder.exists > kMaxImapSearchCount) {
		*error = "the folder holds more messages than the mail service reads";
		status = B_MAIL_ACCESS_ERROR;
	}
	mailbox->uidValidity = folder.uidValidity;

	// The same handle keeps the connection, logged in and with the folder
	// open. Each slice's UIDs follow the last one's, as sequence numbers
	// follow UIDs.
	std::vector<uint32> slice;
	for (uint32 first = 1; status == B_OK && first <= folder.exists;
			first += kImapSearchSlice) {
		uint32 last = folder.exists - first < kImapSearchSlice - 1
			? folder.exists : first + kImapSearchSlice - 1;
		if (!curl.RestrictToTimeLeft(options)) {
			*error = "the session's time ran out";
			status = B_MAIL_ACCESS_ERROR;
			break;
		}
		std::string search = "UID SEARCH " + std::to_string(first) + ":"
			+ std::to_string(last) + " " + kImapUnseenSearch;
		trace.body.text.clear();
		curlError[0] = '\0';
		curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, search.c_str());
		code = curl_easy_perform(handle);
		if (code != CURLE_OK || trace.lineCut) {
			status = Failure(code, trace, curlError, server, error);
		} else if (ParseImapSearch(trace.body.text.data(),
				trace.body.text.size(), &slice) != B_OK
			|| mailbox->unseen.size() + slice.size() > kMaxImapSearchCount) {
			*error = "the server's UID SEARCH answer is malformed";
			status = B_MAIL_ACCESS_ERROR;
		} else {
			mailbox->unseen.insert(mailbox->unseen.end(), slice.begin(),
				slice.end());
		}
	}
	if (status == B_OK && !std::is_sorted(mailbox->unseen.begin(),
			mailbox->unseen.end())) {
		std::sort(mailbox->unseen.begin(), mailbox->unseen.end());
		mailbox->unseen.erase(std::unique(mailbox->unseen.begin(),
			mailbox->unseen.end()), mailbox->unseen.end());
	}
	// The answers are no longer needed; a large search is given back now.
	std::string().swap(trace.body.text);
	Scrub(error, password);
	if (status != B_OK)
		*mailbox = ImapMailbox();
	return status;
}

}	// namespace BPrivate
