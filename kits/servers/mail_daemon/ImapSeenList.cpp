// ImapSeenList.cpp: the per-folder lists of counted UIDs (ImapSeenList.h).

#include "ImapSeenList.h"

#include "ImapParser.h"
#include "MailFiles.h"
#include "MailHost.h"
#include "SeenList.h"

#include <stdio.h>
#include <string.h>

namespace BPrivate {

namespace {

// Stored as text: this header, a login line, a uidvalidity line, then one UID per line in
// ascending order. Decoding compares the header byte for byte, so after a change to it, lists
// already stored load as empty.
const char kImapSeenHeader[] = "VRNIMAP 1";
// Eleven bytes a UID at most, for the most UIDs a search may give.
const size_t kMaxImapSeenFileSize = kMaxImapSearchCount * 11 + 4096;

// A decimal number from 1 to 4294967295 without leading zeros, ending at
// a '\n'; advances *position past the '\n'.
bool
ReadLineNumber(const std::string& data, size_t* position, uint32* value)
{
	size_t i = *position;
	uint64 result = 0;
	size_t start = i;
	while (i < data.size() && data[i] >= '0' && data[i] <= '9') {
		// Ten digits are enough for 4294967295 and keep the uint64 from overflowing; 4294967296
		// also has ten and is refused by the range check below.
		if (i - start >= 10)
			return false;
		result = result * 10 + (uint64)(data[i] - '0');
		i++;
	}
	// A first digit of 0 rules out both zero itself and leading zeros. The test for no digits
	// comes first, so data[start] is read only when it exists.
	if (i == start || data[start] == '0' || result > UINT32_MAX
		|| i >= data.size() || data[i] != '\n')
		return false;
	*value = (uint32)result;
	*position = i + 1;
	return true;
}


bool
SameList(const ImapSeenList& a, const ImapSeenList& b)
{
	return a.uidValidity == b.uidValidity && a.uids == b.uids;
}

}	// namespace


ImapSeenList::ImapSeenList()
	:
	uidValidity(0)
{
}


std::string
ImapSeenListLogin(const std::string& user, const MailServer& server)
{
	std::string login = SeenListLogin(user, server.address.host,
		server.address.port);
	// The mailbox is part of the login text, so two folders of one account do not share a list.
	login.push_back('\0');
	login += "imap";
	login.push_back('\0');
	login += server.mailbox;
	return login;
}


std::string
EncodeImapSeenList(const std::string& login, const ImapSeenList& list)
{
	std::string out = kImapSeenHeader;
	out += "\nlogin " + SeenListLoginText(login) + "\nuidvalidity "
		+ std::to_string(list.uidValidity) + "\n";
	out.reserve(out.size() + list.uids.size() * 8);
	char number[16];
	for (uint32 uid : list.uids) {
		// Ten digits, the newline and the terminating NUL take 12 of the 16 bytes.
		int length = snprintf(number, sizeof(number), "%u\n", (unsigned)uid);
		out.append(number, (size_t)length);
	}
	return out;
}


status_t
DecodeImapSeenList(const std::string& data, const std::string& login,
	ImapSeenList* list)
{
	*list = ImapSeenList();
	std::string expected = std::string(kImapSeenHeader) + "\nlogin "
		+ SeenListLoginText(login) + "\nuidvalidity ";
	// One comparison covers header, login and label, so a list stored for another login is refused
	// as well.
	if (data.compare(0, expected.size(), expected) != 0)
		return B_BAD_DATA;
	size_t position = expected.size();
	uint32 validity;
	if (!ReadLineNumber(data, &position, &validity))
		return B_BAD_DATA;
	std::vector<uint32> uids;
	while (position < data.size()) {
		uint32 uid;
		// Strictly ascending order is required because CountNewImapMessages merges on it; a
		// repeated UID is refused too.
		if (!ReadLineNumber(data, &position, &uid)
			|| (!uids.empty() && uid <= uids.back())
			|| uids.size() >= kMaxImapSearchCount)
			return B_BAD_DATA;
		uids.push_back(uid);
	}
	list->uidValidity = validity;
	list->uids.swap(uids);
	return B_OK;
}


status_t
LoadImapSeenList(const std::string& login, ImapSeenList* list)
{
	*list = ImapSeenList();
	std::string path = SeenListPath(login);
	if (path.empty())
		return B_OK;
	std::string data;
	status_t status = ReadSmallFile(path, kMaxImapSeenFileSize, &data);
	// A missing or oversized file counts as nothing seen yet; other read errors go to the caller.
	if (status == B_ENTRY_NOT_FOUND || status == B_BUFFER_OVERFLOW)
		return B_OK;
	if (status != B_OK)
		return status;
	if (DecodeImapSeenList(data, login, list) != B_OK)
		*list = ImapSeenList();
	return B_OK;
}


status_t
SaveImapSeenList(const std::string& login, const ImapSeenList& list,
	const ImapSeenList& stored)
{
	if (SameList(list, stored))
		return B_OK;
	std::string path = SeenListPath(login);
	if (path.empty())
		return B_ENTRY_NOT_FOUND;
	status_t status = MakeMailFolder(path.substr(0, path.rfind('/')));
	if (status != B_OK)
		return status;
	return WriteFileAtomically(path, EncodeImapSeenList(login, list));
}


int32
CountNewImapMessages(const ImapSeenList& seen, uint32 uidValidity,
	const std::vector<uint32>& unseen)
{
	// UIDs compare only under the same UIDVALIDITY. An empty list has 0, which ParseImapExamine
	// refuses, so against its result every unseen message is new.
	if (seen.uidValidity != uidValidity)
		return (int32)unseen.size();
	// Both lists ascend: one merge pass.
	int32 count = 0;
	size_t s = 0;
	// With seen 3, 5, 9 and unseen 5, 7, 9, 12, the UIDs 7 and 12 find no match and the count is
	// 2.
	for (uint32 uid : unseen) {
		while (s < seen.uids.size() && seen.uids[s] < uid)
			s++;
		if (s == seen.uids.size() || seen.uids[s] != uid)
			count++;
	}
	return count;
}

}	// namespace BPrivate
