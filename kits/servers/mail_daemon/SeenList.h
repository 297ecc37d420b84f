// SeenList.h: the unique ids already counted for one login (SeenList.cpp).
//
// A login is a user name, a host and a port; each has its own file under
// the mail service's state folder, $XDG_STATE_HOME/Mail/seen/, named by a
// hash of the login. The file (docs/mail-service.md):
//
//   line 1   "VRNSEEN 1"
//   line 2   "login " and the login in lower-case hex: user NUL host NUL port
//   then     one unique id per line, as the server gave it, in byte order,
//            each once
//
// A file that is not exactly that (or holds another login, should two
// logins share a hash) reads as an empty list: its messages count as new
// once more, which loses nothing. Ids out of order or repeated are read
// too (sorted then), as older daemons wrote them in listing order. Files
// are replaced atomically, mode 0600, and only when the list changed.
//
// Costs, for n ids in the file and m in the server's listing: reading is
// O(n) for a file in order (one pass, no allocation per id), a look-up
// O(log n), comparing a listing O(m log n), O(m) for a listing in the
// list's order; writing sorts, O(m log m).
//
// Thread safety: the functions may run on any thread; two checks of the
// same login at once would race on its file, which mail_daemon avoids by
// checking one request at a time.
#ifndef _SEEN_LIST_H
#define _SEEN_LIST_H

#include <SupportDefs.h>

#include <string>
#include <string_view>
#include <vector>

namespace BPrivate {

// The ids recorded for one login: distinct, in byte order, kept in the
// bytes they were read from. A value type; copies share nothing.
class SeenList {
public:
							SeenList();

	// Takes the ids of a file's body (one per line after the header, from
	// offset on); B_BAD_DATA, and an empty list, when a line is not an id.
			status_t		SetFromLines(std::string data, size_t offset);
			void			MakeEmpty();

			int32			CountIds() const
								{ return (int32)fIds.size(); }
	// The index of uid in byte order, or -1 when it is not in the list.
			int32			IndexOf(std::string_view uid) const;
			bool			Contains(std::string_view uid) const
								{ return IndexOf(uid) >= 0; }
			std::string_view IdAt(int32 index) const;

private:
			struct Span {
				uint32		offset;
				uint32		length;
			};

			std::string		fData;
			std::vector<Span> fIds;		// into fData, sorted, distinct
};

// What a server's listing makes of a seen list.
struct SeenComparison {
			int32			unseen;		// distinct ids not in the list
			bool			changed;	// the listing's ids are not the list's
};

// The login's key; the host is compared without case.
std::string SeenListLogin(const std::string& user, const std::string& host,
	uint16 port);

// The login's bytes in lower-case hex, as the files name it.
std::string SeenListLoginText(const std::string& login);

// The file for a login (empty when no state folder is known).
std::string SeenListPath(const std::string& login);

// The ids recorded for the login; empty when there is no file or it is
// damaged (B_OK either way), or the read error.
status_t LoadSeenList(const std::string& login, SeenList* uids);

// Replaces the login's list with these ids (ids that left the server are
// forgotten this way); they are written sorted, each once.
status_t SaveSeenList(const std::string& login,
	const std::vector<std::string_view>& uids);

// The listing's new ids and whether the list must be written again. A
// check writes the list only when changed is true, so a check that finds
// nothing new and nothing gone writes nothing.
SeenComparison CompareWithSeen(const SeenList& seen,
	const std::vector<std::string_view>& current);

// The file's bytes, and reading them back (B_BAD_DATA when damaged or of
// another login). Exposed for the tests.
std::string EncodeSeenList(const std::string& login,
	const std::vector<std::string_view>& uids);
status_t DecodeSeenList(const std::string& data, const std::string& login,
	SeenList* uids);

}	// namespace BPrivate

#endif // _SEEN_LIST_H
