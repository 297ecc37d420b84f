// MailHost.h: what the host text of the mail service's account says: which
// protocol, which server, which folder (MailHost.cpp). The one place that
// reads the forms; mail_daemon, email-prefs and its window all ask here.
//
// Forms (docs/mail-service.md):
//   host, host:port, pop3://host[:port], pop3s://host[:port]
//       POP3, read by ParsePopHost (Pop3Session.h) exactly as ever.
//   imap://host[:port][/mailbox]
//       IMAP on port 143 by default, STARTTLS required (the STLS rule).
//   imaps://host[:port][/mailbox]
//       IMAP over TLS from the first byte, port 993 by default.
//   host:143[/mailbox], host:993[/mailbox]
//       IMAP without a scheme: 143 is imap://, 993 is imaps://.
// An IMAP text names the folder to watch after the authority; without one,
// or with a bare "/", it is INBOX (any case of it). Port 993 is TLS from
// the first byte whatever the scheme says, as 995 is for POP3.
//
// Thread safety: pure functions; any thread.
#ifndef _MAIL_HOST_H
#define _MAIL_HOST_H

#include "Pop3Session.h"

#include <string>

namespace BPrivate {

enum mail_protocol {
	MAIL_PROTOCOL_POP3,
	MAIL_PROTOCOL_IMAP,
};

struct MailServer {
	mail_protocol	protocol;
	PopServer		address;	// host, port and transport, for both protocols
	std::string		mailbox;	// IMAP only: the folder, "INBOX" by default

					MailServer();
};

// The longest folder name taken, and the bytes it may hold: printable
// ASCII without the quote, backslash, '%', '*', '{' and '}' that would need
// quoting rules, wildcards or literals on the wire.
static const size_t kMaxImapMailboxLength = 60;

// Reads a host text by the forms above. B_BAD_VALUE for anything else, with
// *reason (when not NULL) saying what is wrong for the log and for
// email-prefs; the text of the reason holds no byte of the host text.
status_t ParseMailHost(const char* text, MailServer* server,
	std::string* reason);

// "POP3", "POP3 over TLS", "IMAP (STARTTLS)" or "IMAP over TLS", with the
// folder for IMAP: what email-prefs shows.
std::string MailProtocolDescription(const MailServer& server);

// What the forms are, in one line for error texts.
extern const char kMailHostForms[];

}	// namespace BPrivate

#endif // _MAIL_HOST_H
