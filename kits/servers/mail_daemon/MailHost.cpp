// MailHost.cpp: reading the host text (MailHost.h).

#include "MailHost.h"

#include <ctype.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

namespace BPrivate {

namespace {

const uint16 kImapPort = 143;
const uint16 kImapsPort = 993;

bool
IsMailboxCharacter(char c)
{
	unsigned char u = (unsigned char)c;
	if (u < 0x20 || u > 0x7E)
		return false;
	return strchr("\"\\%*{}", c) == NULL;
}


// Whether an authority ("host", "host:port", "[v6]:port", "v6") names a
// port of its own.
bool
HasPort(const std::string& authority)
{
	if (!authority.empty() && authority[0] == '[')
		return authority.find("]:") != std::string::npos;
	// Exactly one colon means a port; more make a bare IPv6 address, so "::1" has none while
	// "host:143" has one.
	return std::count(authority.begin(), authority.end(), ':') == 1;
}


// The folder after the authority: "" or "/" is INBOX.
bool
ReadMailbox(const std::string& path, std::string* mailbox, std::string* reason)
{
	std::string name = path;
	if (!name.empty() && name[0] == '/')
		name.erase(0, 1);
	// One slash goes from each end, so "/Lists/dev/" is read as "Lists/dev", and the length limit
	// counts only what is left.
	if (!name.empty() && name.back() == '/')
		name.pop_back();
	if (name.empty() || strcasecmp(name.c_str(), "inbox") == 0) {
		*mailbox = "INBOX";
		return true;
	}
	if (name.size() > kMaxImapMailboxLength) {
		*reason = "the IMAP folder name is too long";
		return false;
	}
	if (!std::all_of(name.begin(), name.end(), IsMailboxCharacter)
		|| name.find("//") != std::string::npos) {
		*reason = "the IMAP folder name holds a character the mail service "
			"does not send (quote, backslash, %, *, braces, control or "
			"non-ASCII bytes) or an empty level";
		return false;
	}
	*mailbox = name;
	return true;
}


// Reads the authority of an IMAP text by the POP3 host grammar (names,
// addresses, brackets, ports), then gives it the IMAP port and transport.
bool
ReadImapAuthority(const std::string& authority, bool implicitTLS,
	PopServer* address, std::string* reason)
{
	if (authority.empty()) {
		*reason = "the IMAP address names no host";
		return false;
	}
	std::string text = "pop3://" + authority;
	if (!HasPort(authority)) {
		bool v6 = std::count(authority.begin(), authority.end(), ':') > 1;
		text = "pop3://" + (v6 ? "[" + authority + "]" : authority) + ":"
			+ std::to_string(implicitTLS ? kImapsPort : kImapPort);
	}
	if (ParsePopHost(text.c_str(), address) != B_OK) {
		*reason = "the IMAP address is not a host name or address with an "
			"optional port from 1 to 65535";
		return false;
	}
	// This replaces what ParsePopHost decided: its TLS rule for port 995 does not carry over to
	// IMAP, where only the imaps scheme or port 993 counts.
	address->implicitTLS = implicitTLS || address->port == kImapsPort;
	return true;
}

}	// namespace


const char kMailHostForms[] = "host, host:port, pop3://host:port, "
	"pop3s://host:port, imap://host:port/folder or imaps://host:port/folder";


// ParseMailHost relies on this default: its POP3 path sets only the address.
MailServer::MailServer()
	:
	protocol(MAIL_PROTOCOL_POP3)
{
}


status_t
ParseMailHost(const char* text, MailServer* server, std::string* reason)
{
	std::string ignored;
	if (reason == NULL)
		reason = &ignored;
	reason->clear();
	*server = MailServer();
	if (text == NULL || text[0] == '\0') {
		*reason = "no POP server set";
		return B_BAD_VALUE;
	}
	std::string whole(text);
	std::string::size_type schemeEnd = whole.find("://");
	std::string scheme = schemeEnd != std::string::npos
		? whole.substr(0, schemeEnd) : std::string();
	for (char& c : scheme)
		c = (char)tolower((unsigned char)c);

	if (scheme == "imap" || scheme == "imaps") {
		std::string rest = whole.substr(schemeEnd + 3);
		std::string::size_type slash = rest.find('/');
		std::string authority = rest.substr(0, slash);
		std::string path = slash != std::string::npos ? rest.substr(slash)
			: std::string();
		server->protocol = MAIL_PROTOCOL_IMAP;
		if (!ReadImapAuthority(authority, scheme == "imaps", &server->address,
				reason)
			|| !ReadMailbox(path, &server->mailbox, reason)) {
			*server = MailServer();
			return B_BAD_VALUE;
		}
		return B_OK;
	}
	if (!scheme.empty() && scheme != "pop3" && scheme != "pop3s") {
		*reason = "the scheme is none the mail service speaks (pop3, pop3s, "
			"imap, imaps)";
		return B_BAD_VALUE;
	}

	if (scheme.empty()) {
		// Without a scheme the IMAP ports say IMAP, and only then may a
		// folder follow.
		std::string::size_type slash = whole.find('/');
		std::string authority = whole.substr(0, slash);
		PopServer address;
		// This parse is a probe into a scratch address, and its failure is not yet an error:
		// "host" and "host:110" both go on to the POP3 reading below.
		if (HasPort(authority)
			&& ParsePopHost(authority.c_str(), &address) == B_OK
			&& (address.port == kImapPort || address.port == kImapsPort)) {
			server->protocol = MAIL_PROTOCOL_IMAP;
			std::string path = slash != std::string::npos
				? whole.substr(slash) : std::string();
			// Passing false still suits port 993, as ReadImapAuthority turns TLS on from the port:
			// "host:993/Work" gives TLS and the folder "Work".
			if (!ReadImapAuthority(authority, false, &server->address, reason)
				|| !ReadMailbox(path, &server->mailbox, reason)) {
				*server = MailServer();
				return B_BAD_VALUE;
			}
			return B_OK;
		}
	}

	// The whole text goes in, scheme included. A POP3 text with a folder is refused here, since
	// ParsePopHost drops a slash only at the very end.
	if (ParsePopHost(text, &server->address) != B_OK) {
		*server = MailServer();
		*reason = "the POP server is not a host name or address";
		return B_BAD_VALUE;
	}
	return B_OK;
}


std::string
MailProtocolDescription(const MailServer& server)
{
	if (server.protocol == MAIL_PROTOCOL_POP3)
		return server.address.implicitTLS ? "POP3 over TLS" : "POP3";
	return std::string(server.address.implicitTLS ? "IMAP over TLS"
		: "IMAP (STARTTLS)") + ", folder " + server.mailbox;
}

}	// namespace BPrivate
