// ImapParser.cpp: the EXAMINE and UID SEARCH answer parsers (ImapParser.h).

#include "ImapParser.h"

#include <string.h>

#include <algorithm>

namespace BPrivate {

namespace {

bool
IsDigit(char c)
{
	return c >= '0' && c <= '9';
}


char
Upper(char c)
{
	return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}


// Whether the line (without its line end) begins with the atom, in any
// case, followed by a space or the end.
bool
StartsWithAtom(const char* line, size_t length, const char* atom)
{
	size_t atomLength = strlen(atom);
	if (length < atomLength)
		return false;
	for (size_t i = 0; i < atomLength; i++) {
		if (Upper(line[i]) != atom[i])
			return false;
	}
	return length == atomLength || line[atomLength] == ' ';
}


// A number of at most 32 bits (RFC 3501), zero only when allowed.
// Advances *position past it.
bool
ReadNumber(const char* line, size_t length, size_t* position, uint32* value,
	bool zeroAllowed = false)
{
	size_t start = *position;
	uint64 result = 0;
	size_t i = start;
	while (i < length && IsDigit(line[i])) {
		if (i - start >= 10)
			return false;
		result = result * 10 + (uint64)(line[i] - '0');
		i++;
	}
	if (i == start || (result == 0 && !zeroAllowed) || result > UINT32_MAX)
		return false;
	*position = i;
	*value = (uint32)result;
	return true;
}


// A line ending in "{n}" or "{n+}" announces a literal of n bytes on the
// lines after it. Neither answer here carries one, and skipping one
// would mean trusting its length, so it is refused.
bool
EndsWithLiteral(const char* line, size_t length)
{
	if (length < 3 || line[length - 1] != '}')
		return false;
	size_t i = length - 1;
	if (i > 0 && line[i - 1] == '+')
		i--;
	size_t digitsEnd = i;
	while (i > 0 && IsDigit(line[i - 1]))
		i--;
	return i < digitsEnd && i > 0 && line[i - 1] == '{';
}


// Calls take(line, length) for each untagged line with "* " removed and
// the line end cut; false on the first malformed line or when take says so.
template<typename Take>
bool
ForEachUntaggedLine(const char* data, size_t size, Take take)
{
	if (size > kMaxImapResponseSize)
		return false;
	size_t position = 0;
	while (position < size) {
		const char* start = data + position;
		const char* newline = (const char*)memchr(start, '\n', size - position);
		if (newline == NULL)
			return false;
		size_t length = (size_t)(newline - start);
		position += length + 1;
		if (length > 0 && start[length - 1] == '\r')
			length--;
		if (length > kMaxImapLineLength || length < 2 || start[0] != '*'
			|| start[1] != ' ')
			return false;
		for (size_t i = 0; i < length; i++) {
			unsigned char c = (unsigned char)start[i];
			// Human text in OK/NO lines may be UTF-8; control bytes and NUL
			// never belong in an answer.
			if (c < 0x20 || c == 0x7F)
				return false;
		}
		if (EndsWithLiteral(start, length))
			return false;
		if (!take(start + 2, length - 2))
			return false;
	}
	return true;
}


// "OK [UIDVALIDITY n]..." and "n EXISTS" fill the state; other lines
// are passed over.
bool
ReadFolderState(const char* line, size_t length, bool* hasValidity,
	bool* hasExists, ImapFolderState* state)
{
	if (length > 0 && IsDigit(line[0])) {
		size_t position = 0;
		uint32 number;
		if (!ReadNumber(line, length, &position, &number, true))
			return false;
		if (position < length && line[position] == ' '
			&& StartsWithAtom(line + position + 1, length - position - 1,
				"EXISTS")) {
			if (position + 7 != length)
				return false;
			state->exists = number;
			*hasExists = true;
		}
		return true;
	}
	if (!StartsWithAtom(line, length, "OK"))
		return true;
	static const char kCode[] = "OK [UIDVALIDITY ";
	size_t codeLength = sizeof(kCode) - 1;
	if (length < codeLength)
		return true;
	for (size_t i = 0; i < codeLength; i++) {
		if (Upper(line[i]) != kCode[i])
			return true;
	}
	size_t position = codeLength;
	if (!ReadNumber(line, length, &position, &state->uidValidity))
		return false;
	if (position >= length || line[position] != ']')
		return false;
	*hasValidity = true;
	return true;
}

}	// namespace


status_t
ParseImapExamine(const char* data, size_t size, ImapFolderState* state)
{
	bool hasValidity = false;
	bool hasExists = false;
	ImapFolderState read;
	bool wellFormed = ForEachUntaggedLine(data, size,
		[&](const char* line, size_t length) {
			return ReadFolderState(line, length, &hasValidity, &hasExists,
				&read);
		});
	if (!wellFormed || !hasValidity || !hasExists)
		return B_BAD_DATA;
	*state = read;
	return B_OK;
}


status_t
ParseImapSearch(const char* data, size_t size, std::vector<uint32>* uids)
{
	uids->clear();
	bool wellFormed = ForEachUntaggedLine(data, size,
		[&](const char* line, size_t length) {
			if (!StartsWithAtom(line, length, "SEARCH"))
				return true;
			size_t position = 6;
			while (position < length) {
				// Numbers are separated by single spaces; some servers end
				// the line with one more.
				if (line[position] != ' ')
					return false;
				position++;
				if (position == length)
					break;
				uint32 uid;
				if (uids->size() >= kMaxImapSearchCount
					|| !ReadNumber(line, length, &position, &uid))
					return false;
				uids->push_back(uid);
			}
			return true;
		});
	if (!wellFormed) {
		uids->clear();
		return B_BAD_DATA;
	}
	// Servers list UIDs in ascending order, for which the sort is one pass;
	// any order costs n log n at most.
	if (!std::is_sorted(uids->begin(), uids->end()))
		std::sort(uids->begin(), uids->end());
	uids->erase(std::unique(uids->begin(), uids->end()), uids->end());
	return B_OK;
}

}	// namespace BPrivate
