// MailCheck.h: one check of the mail service's POP account, as mail_daemon
// runs it (MailCheck.cpp): reach the server by the transport rules, list the
// mailbox, count the ids not seen before for the same login, and record the
// listing as seen.
//
// New mail is counted by UIDL: the ids the server lists that earlier checks
// of the same login (user, host, port) did not record. Ids that left the
// server are forgotten, so a message that comes back counts again. A server
// without UIDL gives the number of messages from STAT instead: every check
// then counts all messages on the server as new.
//
// Thread safety: any thread, one check of a login at a time (SeenList.h).
#ifndef _MAIL_CHECK_H
#define _MAIL_CHECK_H

#include <E-mail.h>

#include <MailDaemonSettings.h>

#include <string>

namespace BPrivate {

struct MailCheckResult {
	status_t	status;		// B_OK or one of B_MAIL_*
	int32		count;		// new messages, with B_OK
	std::string	login;		// "user@host:port", for the log
	std::string	detail;		// what went wrong, for the log; no password

				MailCheckResult();
};

// Checks the account by the daemon's settings. An empty user name gives
// B_MAIL_UNKNOWN_USER and an empty or malformed host B_MAIL_UNKNOWN_HOST,
// without any connection.
MailCheckResult CheckMailAccount(const mail_pop_account& account,
	const MailDaemonSettings& settings);

// The status's name as the mail kit spells it ("B_OK", "B_MAIL_...").
const char* MailStatusName(status_t status);

// "mail check: user@host:port: B_OK, 3 new" or
// "mail check: user@host:port: B_MAIL_WRONG_PASSWORD (detail)"; bytes
// outside printable ASCII are shown as \xNN.
std::string DescribeMailCheck(const MailCheckResult& result);

}	// namespace BPrivate

#endif // _MAIL_CHECK_H
