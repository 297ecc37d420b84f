// SeenList.cpp: the per-login lists of counted unique ids (SeenList.h).

#include "SeenList.h"

#include "MailFiles.h"
#include "Pop3Parser.h"

#include <stdio.h>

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
IsUIDText(const std::string& uid)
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


std::string
EncodeSeenList(const std::string& login, const std::vector<std::string>& uids)
{
	std::string out = kSeenHeader;
	out += "\nlogin " + Hex(login) + "\n";
	for (const std::string& uid : uids)
		out += uid + "\n";
	return out;
}


status_t
DecodeSeenList(const std::string& data, const std::string& login,
	std::set<std::string>* uids)
{
	uids->clear();
	std::string expected = std::string(kSeenHeader) + "\nlogin " + Hex(login)
		+ "\n";
	if (data.compare(0, expected.size(), expected) != 0)
		return B_BAD_DATA;
	size_t position = expected.size();
	while (position < data.size()) {
		size_t end = data.find('\n', position);
		if (end == std::string::npos) {
			uids->clear();
			return B_BAD_DATA;
		}
		std::string uid = data.substr(position, end - position);
		if (!IsUIDText(uid)) {
			uids->clear();
			return B_BAD_DATA;
		}
		uids->insert(uid);
		position = end + 1;
	}
	return B_OK;
}


status_t
LoadSeenList(const std::string& login, std::set<std::string>* uids)
{
	uids->clear();
	std::string path = SeenListPath(login);
	if (path.empty())
		return B_OK;
	std::string data;
	status_t status = ReadSmallFile(path, kMaxSeenFileSize, &data);
	if (status == B_ENTRY_NOT_FOUND || status == B_BUFFER_OVERFLOW)
		return B_OK;
	if (status != B_OK)
		return status;
	if (DecodeSeenList(data, login, uids) != B_OK)
		uids->clear();
	return B_OK;
}


status_t
SaveSeenList(const std::string& login, const std::vector<std::string>& uids)
{
	std::string path = SeenListPath(login);
	if (path.empty())
		return B_ENTRY_NOT_FOUND;
	status_t status = MakeMailFolder(path.substr(0, path.rfind('/')));
	if (status != B_OK)
		return status;
	return WriteFileAtomically(path, EncodeSeenList(login, uids));
}


int32
CountUnseen(const std::set<std::string>& seen,
	const std::vector<std::string>& current)
{
	std::set<std::string> counted;
	for (const std::string& uid : current) {
		if (seen.count(uid) == 0)
			counted.insert(uid);
	}
	return (int32)counted.size();
}

}	// namespace BPrivate
