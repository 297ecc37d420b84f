// BString on top of std::string. Positions and lengths given by callers are
// clamped to the string rather than trusted, because BeOS code passes
// lengths computed from other strings and expects no crash when they are off.

#include <String.h>

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

namespace {

// The length of at most maxLength bytes of string, stopping at its NUL.
size_t
BoundedLength(const char* string, int32 maxLength)
{
	if (string == NULL || maxLength <= 0)
		return 0;
	// memchr looks at no more than maxLength bytes, so the caller's string needs no NUL within
	// that range.
	const void* end = memchr(string, '\0', (size_t)maxLength);
	return end == NULL ? (size_t)maxLength
		: (size_t)((const char*)end - string);
}

}	// namespace


BString::BString()
{
}


BString::BString(const char* string)
{
	SetTo(string);
}


BString::BString(const char* string, int32 maxLength)
{
	SetTo(string, maxLength);
}


BString::BString(const BString& other)
	:
	fString(other.fString)
{
}


BString::~BString()
{
}


// The pointer belongs to fString and holds only until the string is next changed or destroyed.
const char*
BString::String() const
{
	return fString.c_str();
}


int32
BString::Length() const
{
	return (int32)fString.size();
}


bool
BString::IsEmpty() const
{
	return fString.empty();
}


// The two bytes C3 A9 count as one character, because A9 has the top bits 10 of a continuation
// byte. Length() gives 2 for the same text.
int32
BString::CountChars() const
{
	// Counts UTF-8 characters: every byte that does not continue a sequence.
	int32 count = 0;
	for (unsigned char c : fString) {
		if ((c & 0xC0) != 0x80)
			count++;
	}
	return count;
}


BString&
BString::operator=(const BString& string)
{
	if (this != &string)
		fString = string.fString;
	return *this;
}


BString&
BString::operator=(const char* string)
{
	return SetTo(string);
}


BString&
BString::operator=(char c)
{
	fString.assign(1, c);
	return *this;
}


BString&
BString::SetTo(const char* string)
{
	if (string == NULL)
		fString.clear();
	else
		fString.assign(string);
	return *this;
}


BString&
BString::SetTo(const char* string, int32 maxLength)
{
	// NULL needs a real pointer for assign, and BoundedLength gives 0 for it, so the string
	// becomes empty.
	fString.assign(string == NULL ? "" : string,
		BoundedLength(string, maxLength));
	return *this;
}


BString&
BString::SetTo(const BString& string)
{
	return *this = string;
}


// A count of zero or less empties the string, whereas Append with such a count leaves it as it
// was.
BString&
BString::SetTo(char c, int32 count)
{
	fString.assign(count > 0 ? (size_t)count : 0, c);
	return *this;
}


BString&
BString::operator+=(const BString& string)
{
	fString += string.fString;
	return *this;
}


BString&
BString::operator+=(const char* string)
{
	if (string != NULL)
		fString += string;
	return *this;
}


BString&
BString::operator+=(char c)
{
	fString += c;
	return *this;
}


BString&
BString::Append(const BString& string)
{
	return *this += string;
}


BString&
BString::Append(const char* string)
{
	return *this += string;
}


// Adds at most length bytes and stops early at a NUL; a negative length adds nothing.
BString&
BString::Append(const char* string, int32 length)
{
	if (string != NULL)
		fString.append(string, BoundedLength(string, length));
	return *this;
}


BString&
BString::Append(char c, int32 count)
{
	if (count > 0)
		fString.append((size_t)count, c);
	return *this;
}


BString&
BString::Prepend(const char* string)
{
	if (string != NULL)
		fString.insert(0, string);
	return *this;
}


BString&
BString::Prepend(const BString& string)
{
	fString.insert(0, string.fString);
	return *this;
}


BString&
BString::Insert(const char* string, int32 position)
{
	if (string == NULL)
		return *this;
	if (position < 0)
		position = 0;
	// std::string::insert throws for a position past the end, so the text is appended instead: "x"
	// inserted at 10 into "abc" gives "abcx".
	if ((size_t)position > fString.size())
		position = (int32)fString.size();
	fString.insert((size_t)position, string);
	return *this;
}


// Only ever shortens; a newLength beyond the end leaves the text alone. Without lazy, the string
// is also asked to give back its spare capacity.
BString&
BString::Truncate(int32 newLength, bool lazy)
{
	if (newLength < 0)
		newLength = 0;
	if ((size_t)newLength < fString.size())
		fString.resize((size_t)newLength);
	if (!lazy)
		fString.shrink_to_fit();
	return *this;
}


BString&
BString::Remove(int32 from, int32 length)
{
	if (from < 0 || length <= 0 || (size_t)from >= fString.size())
		return *this;
	// erase stops at the end by itself, so removing 10 bytes from 3 in "hello" leaves "hel". The
	// start had to be checked first, since erase throws when it lies past the end.
	fString.erase((size_t)from, (size_t)length);
	return *this;
}


BString&
BString::RemoveFirst(const char* string)
{
	if (string == NULL || string[0] == '\0')
		return *this;
	size_t at = fString.find(string);
	if (at != std::string::npos)
		fString.erase(at, strlen(string));
	return *this;
}


// Makes a single pass from left to right. Removing "ab" from "aabb" leaves "ab", because the
// search resumes at the join and does not look back.
BString&
BString::RemoveAll(const char* string)
{
	return ReplaceAll(string, "");
}


BString&
BString::ReplaceAll(const char* replaceThis, const char* withThis)
{
	// An empty pattern matches at every position, so it is turned away before the loop.
	if (replaceThis == NULL || replaceThis[0] == '\0')
		return *this;
	if (withThis == NULL)
		withThis = "";
	size_t oldLength = strlen(replaceThis);
	size_t newLength = strlen(withThis);
	size_t at = 0;
	while ((at = fString.find(replaceThis, at)) != std::string::npos) {
		fString.replace(at, oldLength, withThis);
		// Steps over the inserted text so that it is not searched again: replacing "a" with "aa"
		// in "aba" gives "aabaa" and ends, where searching from the same place would never finish.
		at += newLength;
	}
	return *this;
}


BString&
BString::Trim()
{
	size_t begin = 0;
	while (begin < fString.size() && isspace((unsigned char)fString[begin]))
		begin++;
	size_t end = fString.size();
	// Stopping at begin makes a string of nothing but white space come out empty.
	while (end > begin && isspace((unsigned char)fString[end - 1]))
		end--;
	fString = fString.substr(begin, end - begin);
	return *this;
}


BString&
BString::ToLower()
{
	// Works byte by byte under the C locale settings, so a character of several UTF-8 bytes is not
	// converted as a whole. The cast matters because tolower is undefined for negative char values
	// other than EOF.
	for (char& c : fString)
		c = (char)tolower((unsigned char)c);
	return *this;
}


BString&
BString::ToUpper()
{
	for (char& c : fString)
		c = (char)toupper((unsigned char)c);
	return *this;
}


BString&
BString::MakeEmpty()
{
	fString.clear();
	return *this;
}


// Orders by unsigned byte values and stops at the first NUL, with the sign of the result giving
// the order. operator< and the comparisons with a C string rest on this order.
int
BString::Compare(const BString& string) const
{
	return strcmp(String(), string.String());
}


int
BString::Compare(const char* string) const
{
	return strcmp(String(), string == NULL ? "" : string);
}


int
BString::Compare(const char* string, int32 length) const
{
	// Comparing no bytes counts as equal. With a length of 3, "hello" and "help" are equal as
	// well.
	if (length <= 0)
		return 0;
	return strncmp(String(), string == NULL ? "" : string, (size_t)length);
}


int
BString::ICompare(const char* string) const
{
	return strcasecmp(String(), string == NULL ? "" : string);
}


bool
BString::operator==(const BString& string) const
{
	// Compares the full stored bytes, including any after an embedded NUL, which Compare() does
	// not reach.
	return fString == string.fString;
}


bool
BString::operator==(const char* string) const
{
	return Compare(string) == 0;
}


bool
BString::operator!=(const BString& string) const
{
	return !(*this == string);
}


bool
BString::operator!=(const char* string) const
{
	return !(*this == string);
}


bool
BString::operator<(const BString& string) const
{
	return Compare(string) < 0;
}


// The result is a byte offset from the start of the string, not from fromOffset. An offset past
// the end finds nothing and gives B_ERROR, the same answer as for NULL or a negative offset.
int32
BString::FindFirst(const char* string, int32 fromOffset) const
{
	if (string == NULL || fromOffset < 0)
		return B_ERROR;
	size_t at = fString.find(string, (size_t)fromOffset);
	return at == std::string::npos ? B_ERROR : (int32)at;
}


int32
BString::FindFirst(char c, int32 fromOffset) const
{
	if (fromOffset < 0)
		return B_ERROR;
	size_t at = fString.find(c, (size_t)fromOffset);
	return at == std::string::npos ? B_ERROR : (int32)at;
}


int32
BString::FindLast(const char* string) const
{
	if (string == NULL)
		return B_ERROR;
	// Searches from the end, so in "a/b/c" the string "/" is found at 3. An empty string is found
	// at the very end, at Length().
	size_t at = fString.rfind(string);
	return at == std::string::npos ? B_ERROR : (int32)at;
}


int32
BString::FindLast(char c) const
{
	size_t at = fString.rfind(c);
	return at == std::string::npos ? B_ERROR : (int32)at;
}


bool
BString::StartsWith(const char* prefix) const
{
	if (prefix == NULL)
		return false;
	// A string shorter than the prefix compares as different, so no length check is needed; an
	// empty prefix matches.
	return fString.compare(0, strlen(prefix), prefix) == 0;
}


bool
BString::EndsWith(const char* suffix) const
{
	if (suffix == NULL)
		return false;
	size_t length = strlen(suffix);
	// The length test must come first: with a longer suffix the unsigned subtraction would wrap,
	// and compare would throw for that start.
	return length <= fString.size()
		&& fString.compare(fString.size() - length, length, suffix) == 0;
}


BString&
BString::CopyInto(BString& into, int32 fromOffset, int32 length) const
{
	// Copying into itself goes through a temporary, so that the source stays whole while into is
	// rewritten.
	if (&into == this) {
		BString copy(*this);
		return copy.CopyInto(into, fromOffset, length);
	}
	// substr throws for a start past the end, so such a start empties into. A start equal to the
	// size is allowed and gives an empty string, and an overlong length is cut: 10 bytes from 3 in
	// "hello" give "lo".
	if (fromOffset < 0 || (size_t)fromOffset > fString.size() || length < 0)
		into.MakeEmpty();
	else
		into.fString = fString.substr((size_t)fromOffset, (size_t)length);
	return into;
}


char
BString::operator[](int32 index) const
{
	return ByteAt(index);
}


char
BString::ByteAt(int32 index) const
{
	// An index outside the string reads as NUL, so a scan may run to the end without checking
	// Length().
	if (index < 0 || (size_t)index >= fString.size())
		return '\0';
	return fString[(size_t)index];
}


BString&
BString::operator<<(const char* string)
{
	return *this += string;
}


BString&
BString::operator<<(const BString& string)
{
	return *this += string;
}


BString&
BString::operator<<(char c)
{
	return *this += c;
}


BString&
BString::operator<<(int value)
{
	fString += std::to_string(value);
	return *this;
}


BString&
BString::operator<<(unsigned int value)
{
	fString += std::to_string(value);
	return *this;
}


BString&
BString::operator<<(long value)
{
	fString += std::to_string(value);
	return *this;
}


BString&
BString::operator<<(unsigned long value)
{
	fString += std::to_string(value);
	return *this;
}


BString&
BString::operator<<(long long value)
{
	fString += std::to_string(value);
	return *this;
}


BString&
BString::operator<<(unsigned long long value)
{
	fString += std::to_string(value);
	return *this;
}


// Widened so that float and double share one format.
BString&
BString::operator<<(float value)
{
	return *this << (double)value;
}


BString&
BString::operator<<(double value)
{
	// Two decimals, as BeOS prints numbers into strings.
	char buffer[64];
	// The value is rounded, so 3.14159 is added as "3.14" and 2 as "2.00".
	snprintf(buffer, sizeof(buffer), "%.2f", value);
	fString += buffer;
	return *this;
}


// Lets a C string stand on the left; a NULL there equals an empty string, as in Compare().
bool
operator==(const char* a, const BString& b)
{
	return b == a;
}


bool
operator!=(const char* a, const BString& b)
{
	return b != a;
}
