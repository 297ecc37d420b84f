// ImapSeenList.h: the unseen UIDs already counted for one IMAP folder, and
// the UIDVALIDITY they belong to (ImapSeenList.cpp).
//
// An IMAP login is a user, a host, a port and a folder; its file lies
// beside the POP3 seen lists ($XDG_STATE_HOME/Mail/seen/, named by the
// hash of SeenList.h, whose POP3 logins never equal an IMAP one). The file
// (docs/mail-service.md):
//
//   line 1   "VRNIMAP 1"
//   line 2   "login " and the login in lower-case hex
//   line 3   "uidvalidity " and the folder's UIDVALIDITY, decimal
//   then     one UID per line, decimal, ascending, no repeats
//
// UIDs mean something only under their UIDVALIDITY: when the server's
// differs from the file's (the folder was recreated), the list is of no
// use and every unseen message counts as new once more; nothing is lost.
// A file that is not exactly the above reads as an empty list, with the
// same outcome. Files are replaced atomically, mode 0600, and only when
// their content changes.
//
// Thread safety: as SeenList.h; mail_daemon checks one request at a time.
#ifndef _IMAP_SEEN_LIST_H
#define _IMAP_SEEN_LIST_H

#include <SupportDefs.h>

#include <string>
#include <vector>

namespace BPrivate {

struct MailServer;

struct ImapSeenList {
	uint32				uidValidity;	// 0: nothing recorded
	std::vector<uint32>	uids;			// ascending, no repeats

						ImapSeenList();
};

// The folder's key: the user, the host without case, the port and the
// folder name.
std::string ImapSeenListLogin(const std::string& user, const MailServer& server);

// The login's list; empty when there is no file or it is damaged (B_OK
// either way), or the read error.
status_t LoadImapSeenList(const std::string& login, ImapSeenList* list);

// Replaces the login's list, unless it holds the same already.
status_t SaveImapSeenList(const std::string& login, const ImapSeenList& list,
	const ImapSeenList& stored);

// The unseen UIDs (ascending, no repeats) that the list does not hold, or
// all of them when the UIDVALIDITY differs. Linear in both lists.
int32 CountNewImapMessages(const ImapSeenList& seen, uint32 uidValidity,
	const std::vector<uint32>& unseen);

// The file's bytes, and reading them back (B_BAD_DATA when damaged or of
// another login). Exposed for the tests.
std::string EncodeImapSeenList(const std::string& login,
	const ImapSeenList& list);
status_t DecodeImapSeenList(const std::string& data, const std::string& login,
	ImapSeenList* list);

}	// namespace BPrivate

#endif // _IMAP_SEEN_LIST_H
