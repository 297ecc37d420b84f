// Pop3Session.cpp: a bounded POP3 session through libcurl (Pop3Session.h).

#include "Pop3Session.h"

#include "MailCurl.h"
#include "Pop3Parser.h"

#include <E-mail.h>

#include <arpa/inet.h>
#include <ctype.h>
#include <string.h>

#include <algorithm>

namespace BPrivate {

namespace {

const uint16 kPopPort = 110;
const uint16 kPopsPort = 995;

std::string
Lower(std::string text)
{
	for (char& c : text)
		c = (char)tolower((unsigned char)c);
	return text;
}


bool
IsNameCharacter(char c)
{
	return isalnum((unsigned char)c) || c == '-' || c == '_' || c == '.';
}


bool
IsValidName(const std::string& host)
{
	if (host.empty() || host[0] == '.' || host[0] == '-')
		return false;
	for (char c : host) {
		if (!IsNameCharacter(c))
			return false;
	}
	return true;
}


bool
IsIPv6Literal(const std::string& host)
{
	struct in6_addr address;
	return inet_pton(AF_INET6, host.c_str(), &address) == 1;
}


bool
ParsePort(const std::string& text, uint16* port)
{
	if (text.empty() || text.size() > 5)
		return false;
	uint32 value = 0;
	for (char c : text) {
		if (c < '0' || c > '9')
			return false;
		value = value * 10 + (uint32)(c - '0');
	}
	if (value == 0 || value > 65535)
		return false;
	*port = (uint16)value;
	return true;
}


// What libcurl shows us of the session, through its debug hook: the verb of
// each command (never its arguments: PASS and the SASL continuation carry
// the password), which command the server refused and what it said, and the
// STAT answer.
struct SessionTrace {
	std::string	lastCommand;
	std::string	refusedCommand;
	std::string	refusal;		// the server's "-ERR ..." line, bounded
	std::string	statLine;
	MailCurlBody	body;

				SessionTrace() : body(kMaxPopListingSize) {}
};


std::string
CommandVerb(const char* data, size_t size)
{
	static const char* const kVerbs[] = { "USER", "PASS", "AUTH", "APOP",
		"CAPA", "STLS", "UIDL", "STAT", "QUIT", "NOOP", "LIST" };
	size_t length = 0;
	while (length < size && length < 8 && data[length] != ' '
		&& data[length] != '\r' && data[length] != '\n')
		length++;
	std::string verb(data, length);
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
	SessionTrace* trace = (SessionTrace*)cookie;
	if (type == CURLINFO_HEADER_OUT) {
		trace->lastCommand = CommandVerb(data, size);
	} else if (type == CURLINFO_HEADER_IN) {
		if (size >= 4 && memcmp(data, "-ERR", 4) == 0) {
			trace->refusedCommand = trace->lastCommand;
			trace->refusal.assign(data, size < 256 ? size : 256);
		}
		else if (trace->lastCommand == "STAT" && size >= 3
			&& memcmp(data, "+OK", 3) == 0 && trace->statLine.empty())
			trace->statLine.assign(data, size < 256 ? size : 256);
	}
	return 0;
}


status_t
StatusForCurl(CURLcode code, const SessionTrace& trace)
{
	switch (code) {
		case CURLE_OK:
			return B_OK;
		case CURLE_COULDNT_RESOLVE_HOST:
			return B_MAIL_UNKNOWN_HOST;
		case CURLE_LOGIN_DENIED:
			// A server that cannot let anyone in just now (RFC 2449, 3206)
			// says so with a response code; that is no verdict on the
			// password.
			if (!IsCredentialRefusal(PopResponseCode(trace.refusal.data(),
					trace.refusal.size())))
				return B_MAIL_ACCESS_ERROR;
			return trace.refusedCommand == "USER" ? B_MAIL_UNKNOWN_USER
				: B_MAIL_WRONG_PASSWORD;
		default:
			return B_MAIL_ACCESS_ERROR;
	}
}


// What went wrong, for the session log: a refused login in the server's own
// words (they say why; libcurl only says that it was refused), anything
// else as libcurl tells it.
std::string
ErrorText(CURLcode code, const SessionTrace& trace, const char* curlError)
{
	if (code == CURLE_LOGIN_DENIED && !trace.refusal.empty()) {
		// The verb of a SASL exchange's last line is no word of the
		// protocol; name the step instead.
		std::string what = trace.refusedCommand == "USER"
			|| trace.refusedCommand == "PASS" ? trace.refusedCommand
			: std::string("the login");
		return "the server refused " + what + ": \""
			+ PopAnswerText(trace.refusal.data(), trace.refusal.size()) + "\"";
	}
	return curlError[0] != '\0' ? curlError : curl_easy_strerror(code);
}


}	// namespace


PopServer::PopServer()
	:
	port(0),
	implicitTLS(false),
	loopback(false),
	pinLocalhost(false)
{
}


PopSessionOptions::PopSessionOptions()
	:
	connectTimeout(15000000),
	responseTimeout(30000000),
	sessionTimeout(30000000),
	caPath("/etc/ssl/certs")
{
}


PopMailbox::PopMailbox()
	:
	hasUIDs(false),
	count(0),
	tlsResumed(false)
{
}


void
PopMailbox::MakeEmpty()
{
	hasUIDs = false;
	listing.clear();
	uids.clear();
	count = 0;
	tlsResumed = false;
}


bool
IsLoopbackHostText(const std::string& host)
{
	std::string lower = Lower(host);
	if (lower == "localhost" || lower == "localhost.")
		return true;
	struct in_addr v4;
	if (inet_pton(AF_INET, host.c_str(), &v4) == 1)
		return (ntohl(v4.s_addr) >> 24) == 127;
	struct in6_addr v6;
	if (inet_pton(AF_INET6, host.c_str(), &v6) == 1)
		return IN6_IS_ADDR_LOOPBACK(&v6);
	return false;
}


status_t
ParsePopHost(const char* text, PopServer* server)
{
	*server = PopServer();
	if (text == NULL)
		return B_BAD_VALUE;
	std::string rest(text);
	bool schemeGiven = false;
	std::string::size_type schemeEnd = rest.find("://");
	if (schemeEnd != std::string::npos) {
		std::string scheme = Lower(rest.substr(0, schemeEnd));
		if (scheme == "pop3s")
			server->implicitTLS = true;
		else if (scheme != "pop3")
			return B_BAD_VALUE;
		schemeGiven = true;
		rest = rest.substr(schemeEnd + 3);
	}
	if (!rest.empty() && rest.back() == '/')
		rest.pop_back();

	std::string host;
	std::string portText;
	if (!rest.empty() && rest[0] == '[') {
		std::string::size_type close = rest.find(']');
		if (close == std::string::npos)
			return B_BAD_VALUE;
		host = rest.substr(1, close - 1);
		std::string after = rest.substr(close + 1);
		if (!after.empty()) {
			if (after[0] != ':')
				return B_BAD_VALUE;
			portText = after.substr(1);
			if (portText.empty())
				return B_BAD_VALUE;
		}
		if (!IsIPv6Literal(host))
			return B_BAD_VALUE;
	} else if (std::count(rest.begin(), rest.end(), ':') > 1) {
		// An IPv6 address without brackets can carry no port.
		host = rest;
		if (!IsIPv6Literal(host))
			return B_BAD_VALUE;
	} else {
		std::string::size_type colon = rest.find(':');
		host = rest.substr(0, colon);
		if (colon != std::string::npos) {
			portText = rest.substr(colon + 1);
			if (portText.empty())
				return B_BAD_VALUE;
		}
		if (!IsValidName(host))
			return B_BAD_VALUE;
	}

	uint16 port = server->implicitTLS ? kPopsPort : kPopPort;
	if (!portText.empty() && !ParsePort(portText, &port))
		return B_BAD_VALUE;
	// Port 995 is POP3 over TLS whatever the scheme says.
	if (port == kPopsPort)
		server->implicitTLS = true;
	(void)schemeGiven;

	server->host = host;
	server->port = port;
	server->loopback = IsLoopbackHostText(host);
	std::string lower = Lower(host);
	server->pinLocalhost = lower == "localhost" || lower == "localhost.";
	return B_OK;
}


pop_transport
TransportFor(const PopServer& server)
{
	if (server.implicitTLS)
		return POP_TRANSPORT_IMPLICIT_TLS;
	if (server.loopback)
		return POP_TRANSPORT_STLS_IF_OFFERED;
	return POP_TRANSPORT_STLS_REQUIRED;
}


status_t
ListPopMailbox(const PopServer& server, const char* user, const char* password,
	const PopSessionOptions& options, PopMailbox* mailbox, std::string* error)
{
	mailbox->MakeEmpty();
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
	curl.SetUp(server, "pop3", "pop3s", user, password, options);

	SessionTrace trace;
	char curlError[CURL_ERROR_SIZE];
	curlError[0] = '\0';
	curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, curlError);
	curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
	curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, TraceHook);
	curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &trace);
	curl.CollectBody(&trace.body);

	curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "UIDL");
	CURLcode code = curl_easy_perform(handle);
	mailbox->tlsResumed = curl.TlsResumed();
	if (code == CURLE_OK) {
		// The ids point into the mailbox's own copy of the lines.
		mailbox->listing.swap(trace.body.text);
		if (ParseUIDLListing(mailbox->listing.data(), mailbox->listing.size(),
				&mailbox->uids) != B_OK) {
			mailbox->listing.clear();
			*error = "the server's UIDL answer is malformed";
			return B_MAIL_ACCESS_ERROR;
		}
		mailbox->hasUIDs = true;
		mailbox->count = (int32)mailbox->uids.size();
		return B_OK;
	}

	if (trace.refusedCommand != "UIDL" || trace.body.tooLarge) {
		*error = ErrorText(code, trace, curlError);
		if (trace.body.tooLarge)
			*error = "the server's UIDL answer is too large";
		return StatusForCurl(code, trace);
	}

	// The server knows no UIDL: count what STAT says, in the time left.
	if (!curl.RestrictToTimeLeft(options)) {
		*error = "the session's time ran out";
		return B_MAIL_ACCESS_ERROR;
	}
	curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "STAT");
	curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
	trace.refusedCommand.clear();
	trace.body.text.clear();
	curlError[0] = '\0';
	code = curl_easy_perform(handle);
	if (code != CURLE_OK) {
		*error = ErrorText(code, trace, curlError);
		return StatusForCurl(code, trace);
	}
	int32 count = 0;
	if (ParseSTATLine(trace.statLine.data(), trace.statLine.size(), &count)
			!= B_OK) {
		*error = "the server's STAT answer is malformed";
		return B_MAIL_ACCESS_ERROR;
	}
	mailbox->hasUIDs = false;
	mailbox->count = count;
	mailbox->tlsResumed = curl.TlsResumed();
	return B_OK;
}

}	// namespace BPrivate
