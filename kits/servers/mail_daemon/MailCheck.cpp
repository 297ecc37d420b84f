// MailCheck.cpp: one check of the POP account (MailCheck.h).

#include "MailCheck.h"

#include "ImapSeenList.h"
#include "ImapSession.h"
#include "MailHost.h"
#include "Pop3Session.h"
#include "SeenList.h"

#include <MailSecrets.h>

#include <stdio.h>
#include <string.h>

namespace BPrivate {

namespace {

// The text of a record field, which may fill its array without a NUL.
std::string
FieldText(const char* field, size_t size)
{
	// The search stops at size, so a field that fills its whole array yields exactly size
	// characters and nothing after the array is read.
	const char* end = (const char*)memchr(field, '\0', size);
	return std::string(field, end != NULL ? (size_t)(end - field) : size);
}


// Keeps a log entry on one line of plain ASCII. The backslash is escaped as well, so text that
// already contains "\x0a" cannot be mistaken for an escaped newline: a newline becomes \x0a, a
// backslash \x5c.
std::string
Printable(const std::string& text)
{
	std::string out;
	for (unsigned char c : text) {
		if (c >= 0x20 && c < 0x7F && c != '\\') {
			out.push_back((char)c);
		} else {
			char escaped[8];
			// c is unsigned, so a byte such as 0xE9 gives \xe9 rather than a sign-extended value;
			// four characters and the NUL fit the buffer.
			snprintf(escaped, sizeof(escaped), "\\x%02x", c);
			out += escaped;
		}
	}
	return out;
}

}	// namespace


// Starts out as a success with nothing new, so a path that fails has to set status itself.
MailCheckResult::MailCheckResult()
	:
	status(B_OK),
	count(0)
{
}


namespace {

// The IMAP half of a check: the folder's unseen UIDs against its seen
// list. The password is wiped here, as in the POP3 half.
void
CheckImapAccount(const MailServer& server, const std::string& user,
	std::string& password, const PopSessionOptions& options,
	MailCheckResult* result)
{
	ImapMailbox mailbox;
	result->status = ExamineImapMailbox(server, user.c_str(), password.c_str(),
		options, &mailbox, &result->detail);
	if (!password.empty())
		memset(&password[0], 0, password.size());
	// The seen list stays untouched after a failed session, so nothing is marked as seen without
	// having been counted.
	if (result->status != B_OK)
		return;

	std::string login = ImapSeenListLogin(user, server);
	ImapSeenList stored;
	status_t status = LoadImapSeenList(login, &stored);
	result->count = CountNewImapMessages(stored, mailbox.uidValidity,
		mailbox.unseen);
	// A stored value of 0 means nothing was recorded yet, so a folder's first check does not
	// report a change.
	if (stored.uidValidity != 0 && stored.uidValidity != mailbox.uidValidity)
		result->detail = "the folder's UIDVALIDITY changed; its unseen "
			"messages count once more";
	// The new list replaces the old one instead of being merged with it. With 4 and 7 stored and 7
	// and 9 unseen now, the count is 1 and 7 and 9 are saved. The swap empties mailbox.unseen, so
	// it has to follow the count.
	ImapSeenList current;
	current.uidValidity = mailbox.uidValidity;
	current.uids.swap(mailbox.unseen);
	if (status == B_OK)
		status = SaveImapSeenList(login, current, stored);
	// result->status stays B_OK, since the count still holds; this text replaces a UIDVALIDITY
	// note set above.
	if (status != B_OK) {
		char text[64];
		snprintf(text, sizeof(text), "cannot record the seen ids (0x%08x)",
			(unsigned)status);
		result->detail = text;
	}
}

}	// namespace


MailCheckResult
CheckMailAccount(const mail_pop_account& account,
	const MailDaemonSettings& settings)
{
	MailCheckResult result;
	std::string user = FieldText(account.pop_name, sizeof(account.pop_name));
	std::string password = FieldText(account.pop_password,
		sizeof(account.pop_password));
	std::string hostText = FieldText(account.pop_host, sizeof(account.pop_host));

	MailServer mailServer;
	std::string reason;
	bool hostValid = ParseMailHost(hostText.c_str(), &mailServer, &reason)
		== B_OK;
	const PopServer& server = mailServer.address;
	bool imap = mailServer.protocol == MAIL_PROTOCOL_IMAP;
	// The login text is built before any early return, so failures are logged with their account
	// too. A host that did not parse has no port to show, hence the "?".
	if (!hostValid) {
		result.login = user + "@" + hostText + ":?";
	} else if (imap) {
		result.login = user + "@" + (server.implicitTLS ? "imaps://" : "imap://")
			+ server.host + ":" + std::to_string(server.port) + "/"
			+ mailServer.mailbox;
	} else {
		result.login = user + "@" + server.host + ":"
			+ std::to_string(server.port);
	}
	if (!hostValid) {
		result.status = B_MAIL_UNKNOWN_HOST;
		result.detail = reason;
		return result;
	}
	if (user.empty()) {
		result.status = B_MAIL_UNKNOWN_USER;
		result.detail = "no user name set";
		return result;
	}
	// A reference is never sent: the keyring's password is, or nothing.
	if (IsMailSecretReference(account.pop_password,
			sizeof(account.pop_password))) {
		ForgetMailSecret(&password);
		std::string reason;
		if (LookupMailSecret(account.pop_password, &password, &reason)
				!= B_OK) {
			// No server has judged the password yet, so a failed lookup is not reported as a wrong
			// one.
			result.status = B_MAIL_ACCESS_ERROR;
			result.detail = reason;
			return result;
		}
	}

	PopSessionOptions options;
	// Seconds become microseconds, 30 giving 30000000. The cast comes before the multiplication
	// because a 32-bit product would overflow beyond 2147 seconds.
	options.connectTimeout = (bigtime_t)settings.connectTimeout * 1000000;
	options.responseTimeout = (bigtime_t)settings.responseTimeout * 1000000;
	options.sessionTimeout = (bigtime_t)settings.checkTimeout * 1000000;
	options.caFile = settings.caFile;

	if (imap) {
		CheckImapAccount(mailServer, user, password, options, &result);
		return result;
	}

	PopMailbox mailbox;
	result.status = ListPopMailbox(server, user.c_str(), password.c_str(),
		options, &mailbox, &result.detail);
	// The password is no longer needed; leave no copy of it behind.
	ForgetMailSecret(&password);
	if (result.status != B_OK)
		return result;

	// Without ids there is nothing to compare, so the seen list is neither read nor written here.
	if (!mailbox.hasUIDs) {
		result.count = mailbox.count;
		result.detail = "the server has no UIDL; counted by STAT";
		return result;
	}
	// This is the key of the seen list, separate from result.login, which is only for the log.
	std::string login = SeenListLogin(user, server.host, server.port);
	SeenList seen;
	status_t status = LoadSeenList(login, &seen);
	SeenComparison comparison = CompareWithSeen(seen, mailbox.uids);
	result.count = comparison.unseen;
	// Nothing new and nothing gone: the file holds this listing already.
	if (status == B_OK && comparison.changed)
		status = SaveSeenList(login, mailbox.uids);
	if (status != B_OK) {
		// The count is right; only the next check may count these again.
		char text[64];
		snprintf(text, sizeof(text), "cannot record the seen ids (0x%08x)",
			(unsigned)status);
		result.detail = text;
	}
	return result;
}


const char*
MailStatusName(status_t status)
{
	switch (status) {
		case B_OK:
			return "B_OK";
		case B_MAIL_NO_DAEMON:
			return "B_MAIL_NO_DAEMON";
		case B_MAIL_UNKNOWN_USER:
			return "B_MAIL_UNKNOWN_USER";
		case B_MAIL_WRONG_PASSWORD:
			return "B_MAIL_WRONG_PASSWORD";
		case B_MAIL_UNKNOWN_HOST:
			return "B_MAIL_UNKNOWN_HOST";
		case B_MAIL_ACCESS_ERROR:
			return "B_MAIL_ACCESS_ERROR";
		default:
			return "error";
	}
}


std::string
DescribeMailCheck(const MailCheckResult& result)
{
	std::string line = "mail check: " + Printable(result.login) + ": "
		+ MailStatusName(result.status);
	// The count is shown only on success; after a failure its initial 0 would read as "no new
	// mail".
	if (result.status == B_OK)
		line += ", " + std::to_string(result.count) + " new";
	if (!result.detail.empty())
		line += " (" + Printable(result.detail) + ")";
	return line;
}

}	// namespace BPrivate
