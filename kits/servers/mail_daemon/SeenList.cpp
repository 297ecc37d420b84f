// SeenList.cpp: the per-login lists of counted unique ids (SeenList.h).

#include "SeenList.h"

#include "MailFiles.h"
#include "Pop3Parser.h"

#include <stdio.h>

#include <algorithm>
#include <unordered_set>

namespace BPrivate {

namespace {

const char kSeenHeader[] = "VRNSEEN 1";
// A list larger than the largest listing we accept is damaged.
const size_t kMaxSeenFileSize = kMaxPopListingCount * (kMaxPopUIDLength + 1)
	+ 4096;

std::string
Hex(const std::string& bytes)
{
	static const char kDigits[] = "0123456789abcdef";
	std::string out;
	out.reserve(bytes.size() * 2);
	for (unsigned char c : bytes) {
		out.push_back(kDigits[c >> 4]);
		out.push_back(kDigits[c & 0xF]);
	}
	return out;
}


uint64
Fnv1a64(const std::string& bytes)
{
	uint64 hash = 0xcbf29ce484222325ULL;
	for (unsigned char c : bytes) {
		hash ^= c;
		hash *= 0x100000001b3ULL;
	}
	return hash;
}


bool
IsUIDText(std::string_view uid)
{
	if (uid.empty() || uid.size() > kMaxPopUIDLength)
		return false;
	for (unsigned char c : uid) {
		if (c < 0x21 || c > 0x7E)
			return false;
	}
	return true;
}

}	// namespace


std::string
SeenListLogin(const std::string& user, const std::string& host, uint16 port)
{
	std::string lowerHost = host;
	for (char& c : lowerHost) {
		if (c >= 'A' && c <= 'Z')
			c = (char)(c - 'A' + 'a');
	}
	std::string login = user;
	login.push_back('\0');
	login += lowerHost;
	login.push_back('\0');
	login += std::to_string(port);
	return login;
}


std::string
SeenListLoginText(const std::string& login)
{
	return Hex(login);
}


std::string
SeenListPath(const std::string& login)
{
	std::string folder = MailStateFolder();
	if (folder.empty())
		return std::string();
	char name[32];
	snprintf(name, sizeof(name), "%016llx",
		(unsigned long long)Fnv1a64(login));
	return folder + "/seen/" + name;
}


SeenList::SeenList()
{
}


void
SeenList::MakeEmpty()
{
	fData.clear();
	fIds.clear();
}


status_t
SeenList::SetFromLines(std::string data, size_t offset)
{
	MakeEmpty();
	fData = std::move(data);
	bool sorted = true;
	size_t position = offset;
	while (position < fData.size()) {
		size_t end = fData.find('\n', position);
		if (end == std::string::npos
			|| !IsUIDText(std::string_view(fData).substr(position,
				end - position))) {
			MakeEmpty();
			return B_BAD_DATA;
		}
		Span span = { (uint32)position, (uint32)(end - position) };
		if (!fIds.empty() && !(IdAt((int32)fIds.size() - 1)
				< std::string_view(fData).substr(position, end - position)))
			sorted = false;
		fIds.push_back(span);
		position = end + 1;
	}
	if (!sorted) {
		// A file of an older daemon, in listing order: sorted once here,
		// and written in order by the next check that changes it.
		std::string_view bytes(fData);
		auto less = [bytes](const Span& a, const Span& b) {
			return bytes.substr(a.offset, a.length)
				< bytes.substr(b.offset, b.length);
		};
		auto same = [bytes](const Span& a, const Span& b) {
			return bytes.substr(a.offset, a.length)
				== bytes.substr(b.offset, b.length);
		};
		std::sort(fIds.begin(), fIds.end(), less);
		fIds.erase(std::unique(fIds.begin(), fIds.end(), same), fIds.end());
	}
	return B_OK;
}


std::string_view
SeenList::IdAt(int32 index) const
{
	const Span& span = fIds[index];
	return std::string_view(fData).substr(span.offset, span.length);
}


int32
SeenList::IndexOf(std::string_view uid) const
{
	int32 low = 0;
	int32 high = (int32)fIds.size();
	while (low < high) {
		int32 middle = low + (high - low) / 2;
		if (IdAt(middle) < uid)
			low = middle + 1;
		else
			high = middle;
	}
	if (low < (int32)fIds.size() && IdAt(low) == uid)
		return low;
	return -1;
}


std::string
EncodeSeenList(const std::string& login,
	const std::vector<std::string_view>& uids)
{
	std::vector<std::string_view> sorted(uids.begin(), uids.end());
	std::sort(sorted.begin(), sorted.end());
	sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
	std::string out = kSeenHeader;
	out += "\nlogin " + Hex(login) + "\n";
	size_t size = out.size();
	for (std::string_view uid : sorted)
		size += uid.size() + 1;
	out.reserve(size);
	for (std::string_view uid : sorted) {
		out.append(uid);
		out.push_back('\n');
	}
	return out;
}


status_t
DecodeSeenList(const std::string& data, const std::string& login,
	SeenList* uids)
{
	uids->MakeEmpty();
	std::string expected = std::string(kSeenHeader) + "\nlogin " + Hex(login)
		+ "\n";
	if (data.compare(0, expected.size(), expected) != 0)
		return B_BAD_DATA;
	return uids->SetFromLines(data, expected.size());
}


status_t
LoadSeenList(const std::string& login, SeenList* uids)
{
	uids->MakeEmpty();
	std::string path = SeenListPath(login);
	if (path.empty())
		return B_OK;
	std::string data;
	status_t status = ReadSmallFile(path, kMaxSeenFileSize, &data);
	if (status == B_ENTRY_NOT_FOUND || status == B_BUFFER_OVERFLOW)
		return B_OK;
	if (status != B_OK)
		return status;
	// A damaged file reads as an empty list (DecodeSeenList leaves it so).
	DecodeSeenList(data, login, uids);
	return B_OK;
}


status_t
SaveSeenList(const std::string& login,
	const std::vector<std::string_view>& uids)
{
	std::string path = SeenListPath(login);
	if (path.empty())
		return B_ENTRY_NOT_FOUND;
	status_t status = MakeMailFolder(path.substr(0, path.rfind('/')));
	if (status != B_OK)
		return status;
	return WriteFileAtomically(path, EncodeSeenList(login, uids));
}


SeenComparison
CompareWithSeen(const SeenList& seen,
	const std::vector<std::string_view>& current)
{
	// Which ids of the list the listing still holds, and the listing's ids
	// that are new (a set, as a hostile listing may repeat them).
	std::vector<bool> kept(seen.CountIds(), false);
	int32 keptCount = 0;
	std::unordered_set<std::string_view> unseen;
	// Most servers list their ids in the order the list keeps them (by
	// number, zero-padded): the id after the last one found is tried
	// before a search, which makes such a listing one pass.
	int32 next = 0;
	for (std::string_view uid : current) {
		int32 index = next < seen.CountIds() && seen.IdAt(next) == uid
			? next : seen.IndexOf(uid);
		if (index >= 0)
			next = index + 1;
		if (index < 0) {
			unseen.insert(uid);
		} else if (!kept[index]) {
			kept[index] = true;
			keptCount++;
		}
	}
	SeenComparison comparison;
	comparison.unseen = (int32)unseen.size();
	comparison.changed = !unseen.empty() || keptCount != seen.CountIds();
	return comparison;
}

}	// namespace BPrivate
