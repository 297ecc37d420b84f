// ImapSession.h: one bounded, read-only IMAP session through libcurl that
// finds the unseen messages of one folder (ImapSession.cpp).
//
// The session logs in (STARTTLS or TLS by the transport rules of
// Pop3Session.h), opens the folder with EXAMINE, never SELECT, so the
// server changes no flag, reads its UIDVALIDITY, and asks
// "UID SEARCH UNSEEN UNDELETED UNFLAGGED": a message read, flagged or
// deleted on another client is none of the user's new mail. Nothing is
// stored, fetched or expunged.
//
// Thread safety: ExamineImapMailbox may run on several threads at once,
// each with its own session.
#ifndef _IMAP_SESSION_H
#define _IMAP_SESSION_H

#include "MailHost.h"

#include <vector>

namespace BPrivate {

// The search keys that count; exposed for the benchmark's bare curl
// baseline.
extern const char kImapUnseenSearch[];

struct ImapMailbox {
	uint32				uidValidity;
	std::vector<uint32>	unseen;		// sorted, without repeats

						ImapMailbox();
};

// Examines server.mailbox within the bounds. Statuses:
//   B_OK                   *mailbox filled
//   B_MAIL_UNKNOWN_HOST    the name does not resolve; the server has no such
//                          folder (NO to EXAMINE, not for a passing reason)
//   B_MAIL_WRONG_PASSWORD  the login was refused (NO to LOGIN or
//                          AUTHENTICATE, [AUTHENTICATIONFAILED] and the like)
//   B_MAIL_ACCESS_ERROR    refused, reset or timed out; a greeting or an
//                          answer of BYE; [UNAVAILABLE] or [INUSE] on the
//                          login or the folder; BAD to the login; TLS failed or STARTTLS was
//                          not offered; answers malformed or over the bounds
//                          of ImapParser.h
// *error (when not NULL) gets a short description for the log; it never
// holds the password.
status_t ExamineImapMailbox(const MailServer& server, const char* user,
	const char* password, const PopSessionOptions& options,
	ImapMailbox* mailbox, std::string* error);

}	// namespace BPrivate

#endif // _IMAP_SESSION_H
