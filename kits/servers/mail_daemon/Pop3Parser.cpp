// Pop3Parser.cpp: the UIDL and STAT answer parsers (Pop3Parser.h).

#include "Pop3Parser.h"

#include <string.h>

namespace BPrivate {

namespace {

bool
IsDigit(char c)
{
	return c >= '0' && c <= '9';
}


// Reads a decimal number of at most 10 digits that fits an int32 and is
// not negative. Advances *position past it.
bool
ReadNumber(const char* data, size_t size, size_t* position, int32* value)
{
	size_t start = *position;
	int64 result = 0;
	size_t i = start;
	while (i < size && IsDigit(data[i])) {
		if (i - start >= 10)
			return false;
		result = result * 10 + (data[i] - '0');
		i++;
	}
	if (i == start || result > INT32_MAX)
		return false;
	*position = i;
	*value = (int32)result;
	return true;
}


// One line of a UIDL listing, without its line end.
bool
ParseUIDLLine(const char* line, size_t length, std::string_view* uid)
{
	size_t position = 0;
	int32 number;
	if (!ReadNumber(line, length, &position, &number) || number == 0)
		return false;
	if (position >= length || line[position] != ' ')
		return false;
	position++;
	size_t start = position;
	while (position < length && line[position] >= 0x21 && line[position] <= 0x7E)
		position++;
	size_t uidLength = position - start;
	if (uidLength == 0 || uidLength > kMaxPopUIDLength)
		return false;
	// Some servers pad the line; anything else after the id is wrong.
	while (position < length && line[position] == ' ')
		position++;
	if (position != length)
		return false;
	*uid = std::string_view(line + start, uidLength);
	return true;
}

}	// namespace


status_t
ParseUIDLListing(const char* data, size_t size,
	std::vector<std::string_view>* uids)
{
	uids->clear();
	if (size > kMaxPopListingSize)
		return B_BAD_DATA;
	// libcurl hands over the line end of the "+OK" line's empty listing
	// when the mailbox is empty: that one empty line is no listing at all.
	if ((size == 2 && data[0] == '\r' && data[1] == '\n')
		|| (size == 1 && data[0] == '\n'))
		return B_OK;
	size_t position = 0;
	bool ended = false;
	std::string_view uid;
	while (position < size) {
		if (ended) {
			uids->clear();
			return B_BAD_DATA;
		}
		const char* newline = (const char*)memchr(data + position, '\n',
			size - position);
		if (newline == NULL) {
			// A last line without its line end: the answer was cut.
			uids->clear();
			return B_BAD_DATA;
		}
		size_t end = (size_t)(newline - data);
		size_t length = end - position;
		if (length > 0 && data[position + length - 1] == '\r')
			length--;
		const char* line = data + position;
		position = end + 1;

		if (length == 1 && line[0] == '.') {
			ended = true;
			continue;
		}
		if (uids->size() >= kMaxPopListingCount
			|| !ParseUIDLLine(line, length, &uid)) {
			uids->clear();
			return B_BAD_DATA;
		}
		uids->push_back(uid);
	}
	return B_OK;
}


status_t
ParseSTATLine(const char* line, size_t size, int32* count)
{
	while (size > 0 && (line[size - 1] == '\n' || line[size - 1] == '\r'))
		size--;
	if (size < 4 || line[0] != '+' || line[1] != 'O' || line[2] != 'K'
		|| line[3] != ' ')
		return B_BAD_DATA;
	size_t position = 4;
	int32 messages;
	if (!ReadNumber(line, size, &position, &messages))
		return B_BAD_DATA;
	if (position >= size || line[position] != ' ')
		return B_BAD_DATA;
	position++;
	// The mailbox size only has to be a number; a large mailbox may exceed
	// an int32, so its digits are checked and not kept.
	size_t digits = position;
	while (position < size && IsDigit(line[position]))
		position++;
	if (position == digits)
		return B_BAD_DATA;
	if (position < size && line[position] != ' ')
		return B_BAD_DATA;
	for (size_t i = position; i < size; i++) {
		if ((unsigned char)line[i] < 0x20 || (unsigned char)line[i] == 0x7F)
			return B_BAD_DATA;
	}
	*count = messages;
	return B_OK;
}



std::string
PopResponseCode(const char* line, size_t size)
{
	// "+OK [" or "-ERR [": the code follows the status and one space.
	size_t position = 0;
	while (position < size && line[position] != ' ')
		position++;
	if (position + 1 >= size || line[position + 1] != '[')
		return std::string();
	position += 2;
	std::string code;
	while (position < size && line[position] != ']') {
		char c = line[position];
		if (c >= 'a' && c <= 'z')
			c = (char)(c - 'a' + 'A');
		bool allowed = (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '-'
			|| c == '/';
		if (!allowed || code.size() >= 64)
			return std::string();
		code.push_back(c);
		position++;
	}
	if (position >= size)
		return std::string();
	return code;
}


bool
IsCredentialRefusal(const std::string& code)
{
	if (code == "IN-USE" || code == "LOGIN-DELAY" || code == "SYS"
		|| code.compare(0, 4, "SYS/") == 0)
		return false;
	return true;
}


std::string
PopAnswerText(const char* line, size_t size)
{
	while (size > 0 && (line[size - 1] == '\n' || line[size - 1] == '\r'))
		size--;
	if (size > kMaxPopRefusalText)
		size = kMaxPopRefusalText;
	std::string text(line, size);
	for (char& c : text) {
		if ((unsigned char)c < 0x20 || (unsigned char)c >= 0x7F)
			c = '?';
	}
	return text;
}

}	// namespace BPrivate
