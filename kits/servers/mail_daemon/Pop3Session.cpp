// Pop3Session.cpp: a bounded POP3 session through libcurl (Pop3Session.h).

#include "Pop3Session.h"

#include "Pop3Parser.h"

#include <E-mail.h>

#include <arpa/inet.h>
#include <ctype.h>
#include <curl/curl.h>
#include <string.h>
#include <time.h>

#include <algorithm>

#include <mutex>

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
	std::string	body;
	bool		bodyTooLarge;

				SessionTrace() : bodyTooLarge(false) {}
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


size_t
BodyHook(char* data, size_t size, size_t count, void* cookie)
{
	SessionTrace* trace = (SessionTrace*)cookie;
	size_t bytes = size * count;
	if (trace->body.size() + bytes > kMaxPopListingSize) {
		trace->bodyTooLarge = true;
		return 0;
	}
	trace->body.append(data, bytes);
	return bytes;
}


void
InitCurlOnce()
{
	static std::once_flag sOnce;
	std::call_once(sOnce, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}


long
Milliseconds(bigtime_t microseconds)
{
	if (microseconds <= 0)
		return 1;
	return (long)((microseconds + 999) / 1000);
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


class CurlHandle {
public:
	CurlHandle() : fHandle(curl_easy_init()), fResolve(NULL) {}
	~CurlHandle()
	{
		if (fHandle != NULL)
			curl_easy_cleanup(fHandle);
		if (fResolve != NULL)
			curl_slist_free_all(fResolve);
	}

	CURL*			fHandle;
	curl_slist*		fResolve;
};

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
	sessionTimeout(30000000)
{
}


PopMailbox::PopMailbox()
	:
	hasUIDs(false),
	count(0)
{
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
	*mailbox = PopMailbox();
	std::string ignored;
	if (error == NULL)
		error = &ignored;
	error->clear();
	InitCurlOnce();

	CurlHandle curl;
	CURL* handle = curl.fHandle;
	if (handle == NULL) {
		*error = "cannot make a libcurl session";
		return B_MAIL_ACCESS_ERROR;
	}

	pop_transport transport = TransportFor(server);
	bool v6 = server.host.find(':') != std::string::npos;
	std::string hostInURL = v6 ? "[" + server.host + "]" : server.host;
	std::string url = std::string(transport == POP_TRANSPORT_IMPLICIT_TLS
		? "pop3s://" : "pop3://") + hostInURL + ":"
		+ std::to_string(server.port) + "/";

	if (server.pinLocalhost) {
		std::string entry = server.host + ":" + std::to_string(server.port)
			+ ":127.0.0.1,[::1]";
		curl.fResolve = curl_slist_append(NULL, entry.c_str());
		curl_easy_setopt(handle, CURLOPT_RESOLVE, curl.fResolve);
	}

	SessionTrace trace;
	char curlError[CURL_ERROR_SIZE];
	curlError[0] = '\0';
	curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
	curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "pop3,pop3s");
	curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
	curl_easy_setopt(handle, CURLOPT_USERNAME, user);
	curl_easy_setopt(handle, CURLOPT_PASSWORD, password);
	curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, curlError);
	curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
	curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, TraceHook);
	curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &trace);
	curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, BodyHook);
	curl_easy_setopt(handle, CURLOPT_WRITEDATA, &trace);

	curl_easy_setopt(handle, CURLOPT_USE_SSL,
		transport == POP_TRANSPORT_STLS_IF_OFFERED ? (long)CURLUSESSL_TRY
			: (long)CURLUSESSL_ALL);
	curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
	curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
	if (!options.caFile.empty()) {
		// CAINFO takes the extra file; CAPATH keeps the system's store.
		curl_easy_setopt(handle, CURLOPT_CAINFO, options.caFile.c_str());
		curl_easy_setopt(handle, CURLOPT_CAPATH, "/etc/ssl/certs");
	}

	bigtime_t session = options.sessionTimeout;
	bigtime_t response = options.responseTimeout < session
		? options.responseTimeout : session;
	bigtime_t connect = options.connectTimeout < session
		? options.connectTimeout : session;
	curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(connect));
	curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, Milliseconds(session));
	// libcurl counts this one in whole seconds; the session bound above
	// still ends the session in time.
	long responseSeconds = (long)((response + 999999) / 1000000);
	curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT,
		responseSeconds > 0 ? responseSeconds : 1L);

	struct timespec startTime;
	clock_gettime(CLOCK_MONOTONIC, &startTime);

	curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "UIDL");
	CURLcode code = curl_easy_perform(handle);
	if (code == CURLE_OK) {
		if (ParseUIDLListing(trace.body.data(), trace.body.size(),
				&mailbox->uids) != B_OK) {
			*error = "the server's UIDL answer is malformed";
			return B_MAIL_ACCESS_ERROR;
		}
		mailbox->hasUIDs = true;
		mailbox->count = (int32)mailbox->uids.size();
		return B_OK;
	}

	if (trace.refusedCommand != "UIDL" || trace.bodyTooLarge) {
		*error = ErrorText(code, trace, curlError);
		if (trace.bodyTooLarge)
			*error = "the server's UIDL answer is too large";
		return StatusForCurl(code, trace);
	}

	// The server knows no UIDL: count what STAT says, in the time left.
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	bigtime_t spent = (bigtime_t)(now.tv_sec - startTime.tv_sec) * 1000000
		+ (now.tv_nsec - startTime.tv_nsec) / 1000;
	if (spent >= session) {
		*error = "the session's time ran out";
		return B_MAIL_ACCESS_ERROR;
	}
	curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, Milliseconds(session - spent));
	curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "STAT");
	curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
	trace.refusedCommand.clear();
	trace.body.clear();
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
	return B_OK;
}

}	// namespace BPrivate
