// SeenList.h: the unique ids already counted for one login (SeenList.cpp).
//
// A login is a user name, a host and a port; each has its own file under
// the mail service's state folder, $XDG_STATE_HOME/Mail/seen/, named by a
// hash of the login. The file (docs/mail-service.md):
//
//   line 1   "VRNSEEN 1"
//   line 2   "login " and the login in lower-case hex: user NUL host NUL port
//   then     one unique id per line, as the server gave it
//
// A file that is not exactly that (or holds another login, should two
// logins share a hash) reads as an empty list: its messages count as new
// once more, which loses nothing. Files are replaced atomically, mode 0600.
//
// Thread safety: the functions may run on any thread; two checks of the
// same login at once would race on its file, which mail_daemon avoids by
// checking one request at a time.
#ifndef _SEEN_LIST_H
#define _SEEN_LIST_H

#include <SupportDefs.h>

#include <set>
#include <string>
#include <vector>

namespace BPrivate {

// The login's key; the host is compared without case.
std::string SeenListLogin(const std::string& user, const std::string& host,
	uint16 port);

// The login's bytes in lower-case hex, as the files name it.
std::string SeenListLoginText(const std::string& login);

// The file for a login (empty when no state folder is known).
std::string SeenListPath(const std::string& login);

// The ids recorded for the login; empty when there is no file or it is
// damaged (B_OK either way), or the read error.
status_t LoadSeenList(const std::string& login, std::set<std::string>* uids);

// Replaces the login's list with these ids (ids that left the server are
// forgotten this way).
status_t SaveSeenList(const std::string& login,
	const std::vector<std::string>& uids);

// The number of distinct ids of current that are not in seen.
int32 CountUnseen(const std::set<std::string>& seen,
	const std::vector<std::string>& current);

// The file's bytes, and reading them back (B_BAD_DATA when damaged or of
// another login). Exposed for the tests.
std::string EncodeSeenList(const std::string& login,
	const std::vector<std::string>& uids);
status_t DecodeSeenList(const std::string& data, const std::string& login,
	std::set<std::string>* uids);

}	// namespace BPrivate

#endif // _SEEN_LIST_H
