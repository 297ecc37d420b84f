// Pop3Session.h: one bounded POP3 session through libcurl that lists the
// mailbox (Pop3Session.cpp), and the rules for reaching a server.
//
// Transport rules (docs/mail-service.md):
// - Implicit TLS when the host text begins with "pop3s://" or names port
//   995; otherwise STLS, required: a server that does not offer it is left
//   before the login.
// - Plain text only to a loopback host, decided on the host text itself,
//   never on what a name resolves to: "localhost" (pinned to 127.0.0.1 and
//   ::1, so the resolver cannot send it elsewhere), a dotted IPv4 literal in
//   127.0.0.0/8, or "::1". To such a host STLS is used when the server
//   offers it and plain text otherwise.
// - Certificates and host names are always verified, against the system's
//   store (the hashed folder /etc/ssl/certs, of which only the issuer's
//   file is read) plus the extra CA file of the daemon's settings when one
//   is set.
// - The password goes to libcurl as CURLOPT_PASSWORD only: never into a
//   URL, a command line, a log or an error text.
//
// Thread safety: ListPopMailbox may run on several threads at once, each
// with its own session.
#ifndef _POP3_SESSION_H
#define _POP3_SESSION_H

#include <SupportDefs.h>

#include <string>
#include <string_view>
#include <vector>

namespace BPrivate {

// Where a host text leads.
struct PopServer {
	std::string	host;			// a name or an address, without brackets
	uint16		port;
	bool		implicitTLS;
	bool		loopback;		// plain text allowed (see above)
	bool		pinLocalhost;	// the name "localhost", resolved by us

				PopServer();
};

enum pop_transport {
	POP_TRANSPORT_IMPLICIT_TLS,		// TLS from the first byte
	POP_TRANSPORT_STLS_REQUIRED,	// STLS or no session
	POP_TRANSPORT_STLS_IF_OFFERED,	// loopback only: STLS when offered
};

// Reads "host", "host:port", "pop3://host[:port]" or "pop3s://host[:port]"
// (an IPv6 address in brackets when a port follows; a trailing "/"
// allowed). Host names hold letters, digits, '-', '_' and '.'. B_BAD_VALUE
// for anything else: an empty host, another scheme, a port outside 1 to
// 65535, user information, a path, spaces.
status_t ParsePopHost(const char* text, PopServer* server);

pop_transport TransportFor(const PopServer& server);

// Whether the host text names a loopback host by the rules above.
bool IsLoopbackHostText(const std::string& host);

// The time bounds of one session, in microseconds, and the trust anchors.
struct PopSessionOptions {
	bigtime_t	connectTimeout;		// TCP and TLS handshake
	bigtime_t	responseTimeout;	// each wait for the server's answer
	bigtime_t	sessionTimeout;		// the whole session, end to end
	std::string	caFile;				// extra CA certificates; may be empty
	std::string	caPath;				// the system's store, a folder of
									// certificates by the hash of their
									// names: /etc/ssl/certs

				PopSessionOptions();
};

// What the server holds for the user. The ids are views into the listing
// the mailbox keeps, so a mailbox is neither copied nor moved.
struct PopMailbox {
	bool						hasUIDs;	// false: the server has no UIDL
	std::string					listing;	// the UIDL answer's lines
	std::vector<std::string_view> uids;		// with hasUIDs, in listing order
	int32						count;		// messages on the server
	bool						tlsResumed;	// the TLS handshake resumed an
											// earlier session

								PopMailbox();
								PopMailbox(const PopMailbox&) = delete;
			PopMailbox&			operator=(const PopMailbox&) = delete;

			void				MakeEmpty();
};

// Logs in and lists the mailbox by UIDL (by STAT when the server refuses
// UIDL), within the bounds. Statuses:
//   B_OK                   *mailbox filled
//   B_MAIL_UNKNOWN_HOST    the name does not resolve
//   B_MAIL_UNKNOWN_USER    the server answered USER with -ERR
//   B_MAIL_WRONG_PASSWORD  the server refused the login otherwise, plainly
//                          or with [AUTH] (IsCredentialRefusal)
//   B_MAIL_ACCESS_ERROR    refused for the server's own reason ([SYS/TEMP],
//                          [SYS/PERM], [IN-USE], [LOGIN-DELAY]), reset or
//                          timed out; TLS failed or was not offered; the
//                          server's answers were malformed
// *error (when not NULL) gets a short description for the log, for a
// refused login the server's own answer; it never holds the password.
status_t ListPopMailbox(const PopServer& server, const char* user,
	const char* password, const PopSessionOptions& options,
	PopMailbox* mailbox, std::string* error);

}	// namespace BPrivate

#endif // _POP3_SESSION_H
