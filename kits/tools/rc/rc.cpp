// rc: the resource compiler. Reads a resource definition (the text form in
// docs/resources-format.md) and writes the resources in the kits' format
// (kits/interface/shared/ResourceFormat.h): into a file of its own, or appended to an
// executable or library, replacing the resources it carried before.
//
//   rc -o OUTPUT DEFINITION            write a resource file
//   rc -o OUTPUT --append DEFINITION   append to (or replace in) OUTPUT
//   rc --list FILE                     print the resources of FILE
//
// Errors name the definition's line ("file:line: message"), exit with 1 and
// leave OUTPUT untouched: the new file is written beside it and renamed
// over it only when complete.
#include <SupportDefs.h>

#include "ResourceFormat.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

using namespace BPrivate;

namespace {

// Compiles a text into a list of Resource records, lays them out as one binary section and writes
// that to a file, or prints such a section's table. Parser walks the text once, its methods
// sharing one position and line count; the first failure travels up as false through Parse() to
// main(). build_section() takes the finished list and the file offset where the section will
// begin, and replace_file() puts the joined bytes in place. list_resources() reads the entry
// layout that build_section() writes, so the two have to change together.
struct Resource {
	uint32					type;
	int32					id;
	std::string				name;
	std::vector<uint8>		data;
	int						line;
};


// A recursive descent parser for a single pass: the position only moves forward, and a method that
// fails may leave it moved and its output half filled. After a false result only Error() is of
// use. Tokens skip the space and comments before them, not those after.
class Parser {
public:
	Parser(const std::string& path, const std::string& text)
		:
		fPath(path),
		fText(text),
		fPos(0),
		fLine(1)
	{
	}

	bool Parse(std::vector<Resource>* resources);
	const std::string& Error() const { return fError; }

private:
	// Keeps the first message only, with the line reached at that moment, and returns false so
	// that a caller can report and leave in one statement.
	bool Fail(const std::string& message)
	{
		if (fError.empty())
			fError = fPath + ":" + std::to_string(fLine) + ": " + message;
		return false;
	}

	void SkipSpace();
	bool AtEnd() { SkipSpace(); return fPos >= fText.size(); }
	// Moves past space and comments even when the answer is false, so that fPos then stands on the
	// start of the next token or at the end of the text.
	bool Peek(char c) { SkipSpace(); return fPos < fText.size()
		&& fText[fPos] == c; }
	bool Accept(char c)
	{
		if (!Peek(c))
			return false;
		fPos++;
		return true;
	}
	bool Expect(char c)
	{
		if (Accept(c))
			return true;
		return Fail(std::string("expected '") + c + "'");
	}
	bool Word(std::string* word);
	bool Number(int64* value);
	bool String(std::string* value);
	bool Hex(std::vector<uint8>* data);
	bool Data(std::vector<uint8>* data);
	bool Picture(std::vector<uint8>* data);
	bool Version(std::vector<uint8>* data);
	bool Flags(int64* value);

	std::string	fPath;
	std::string	fText;
	size_t		fPos;
	int			fLine;
	std::string	fError;
};


// The only method that advances fLine. String() and Hex() refuse a raw line end inside their
// quotes, so they have nothing to count.
void
Parser::SkipSpace()
{
	while (fPos < fText.size()) {
		char c = fText[fPos];
		if (c == '\n') {
			fLine++;
			fPos++;
		} else if (c == ' ' || c == '\t' || c == '\r') {
			fPos++;
		} else if (c == '/' && fPos + 1 < fText.size()
			&& fText[fPos + 1] == '/') {
			// Stops on the line end instead of passing it, so that the next round of the loop
			// counts it.
			while (fPos < fText.size() && fText[fPos] != '\n')
				fPos++;
		} else if (c == '/' && fPos + 1 < fText.size()
			&& fText[fPos + 1] == '*') {
			fPos += 2;
			while (fPos + 1 < fText.size()
				&& !(fText[fPos] == '*' && fText[fPos + 1] == '/')) {
				if (fText[fPos] == '\n')
					fLine++;
				fPos++;
			}
			// Clamped to the size, because a comment without its closing mark ends the loop one
			// character early and adding two would overshoot. Data() calls fText.compare(fPos,
			// ...), which throws when the position lies beyond the end.
			fPos = fPos + 2 <= fText.size() ? fPos + 2 : fText.size();
		} else
			break;
	}
}


// Takes the longest run of letters, digits and underscores, so in major=1 it returns major and
// leaves the equals sign for Expect().
bool
Parser::Word(std::string* word)
{
	SkipSpace();
	size_t start = fPos;
	while (fPos < fText.size()
		&& (isalnum((unsigned char)fText[fPos]) || fText[fPos] == '_'))
		fPos++;
	if (start == fPos)
		return Fail("expected a name");
	*word = fText.substr(start, fPos - start);
	return true;
}


// Decimal, 0x hexadecimal, negative, or a four-character constant 'ABCD'.
bool
Parser::Number(int64* value)
{
	SkipSpace();
	if (fPos < fText.size() && fText[fPos] == '\'') {
		size_t end = fText.find('\'', fPos + 1);
		if (end == std::string::npos || end - fPos - 1 != 4)
			return Fail("a type constant has four characters: 'ABCD'");
		// The first character ends up in the high byte: 'ABCD' gives 0x41424344. Escapes are not
		// decoded here.
		uint32 code = 0;
		for (size_t i = fPos + 1; i < end; i++)
			code = (code << 8) | (uint8)fText[i];
		fPos = end + 1;
		*value = code;
		return true;
	}
	const char* start = fText.c_str() + fPos;
	char* end;
	errno = 0;
	// Base 0 also reads a leading zero as octal, so 010 is 8. Parsing stops at the first character
	// that does not belong to the number, which is left for the next token.
	long long parsed = strtoll(start, &end, 0);
	if (end == start)
		return Fail("expected a number");
	if (errno == ERANGE)
		return Fail("number out of range");
	fPos += end - start;
	*value = parsed;
	return true;
}


// The result can contain NUL bytes, from \0 or \x00, so its length is value->size() and not what
// strlen() would find.
bool
Parser::String(std::string* value)
{
	if (!Expect('"'))
		return false;
	value->clear();
	while (fPos < fText.size() && fText[fPos] != '"') {
		char c = fText[fPos++];
		if (c == '\n')
			return Fail("a string ends on its own line");
		if (c != '\\') {
			*value += c;
			continue;
		}
		// A backslash as the very last character leaves the loop and is reported below as an
		// unterminated string.
		if (fPos >= fText.size())
			break;
		char e = fText[fPos++];
		switch (e) {
			case 'n': *value += '\n'; break;
			case 't': *value += '\t'; break;
			case '\\': *value += '\\'; break;
			case '"': *value += '"'; break;
			// A single NUL, not the start of an octal escape: \012 gives a NUL followed by the
			// characters 1 and 2.
			case '0': *value += '\0'; break;
			case 'x':
			{
				// Exactly two digits belong to the escape, and substr() keeps strtol() from
				// reading on: \x41B gives A and then B.
				if (fPos + 2 > fText.size()
					|| !isxdigit((unsigned char)fText[fPos])
					|| !isxdigit((unsigned char)fText[fPos + 1]))
					return Fail("\\x needs two hex digits");
				*value += (char)strtol(fText.substr(fPos, 2).c_str(), NULL,
					16);
				fPos += 2;
				break;
			}
			default:
				return Fail(std::string("unknown escape \\") + e);
		}
	}
	if (fPos >= fText.size())
		return Fail("unterminated string");
	fPos++;
	return true;
}


// $"hex digits", spaces allowed inside.
bool
Parser::Hex(std::vector<uint8>* data)
{
	if (!Expect('$'))
		return false;
	// Looks at the character directly, without Peek(), so the dollar sign and the quote have to
	// touch.
	if (fPos >= fText.size() || fText[fPos] != '"')
		return Fail("expected $\"...\"");
	fPos++;
	// Holds the high half of a byte until its partner arrives; -1 means none is waiting. Spaces do
	// not disturb it, so 4 2 still gives 0x42, but each quoted piece has to complete its own
	// bytes.
	int nibble = -1;
	while (fPos < fText.size() && fText[fPos] != '"') {
		char c = fText[fPos++];
		if (c == ' ' || c == '\t')
			continue;
		if (!isxdigit((unsigned char)c))
			return Fail(std::string("not a hex digit: '") + c + "'");
		int v = isdigit((unsigned char)c) ? c - '0'
			: tolower((unsigned char)c) - 'a' + 10;
		if (nibble < 0)
			nibble = v;
		else {
			data->push_back((uint8)(nibble << 4 | v));
			nibble = -1;
		}
	}
	if (fPos >= fText.size())
		return Fail("unterminated $\"...\"");
	fPos++;
	if (nibble >= 0)
		return Fail("odd number of hex digits");
	return true;
}


// picture { C = index, ... } "row" "row" ...: each character of a row is
// one pixel, looked up in the key; every row is as long as the first.
bool
Parser::Picture(std::vector<uint8>* data)
{
	if (!Expect('{'))
		return false;
	std::map<char, uint8> key;
	// A closing brace ends the key wherever an entry could begin, so a brace used as a pixel
	// character has to be quoted. The comma or semicolon after an entry is optional.
	while (!Accept('}')) {
		SkipSpace();
		if (fPos >= fText.size())
			return Fail("unterminated picture key");
		char c = fText[fPos];
		if (c == '\'' || c == '"') {
			// The same quote has to follow exactly one character later. This allows a double quote
			// as a key character between single quotes, and the reverse.
			if (fPos + 2 >= fText.size() || fText[fPos + 2] != c)
				return Fail("a key character is quoted alone: 'X'");
			c = fText[fPos + 1];
			fPos += 3;
		} else
			fPos++;
		if (c == '\n' || c == ' ')
			return Fail("a key character cannot be a space or line end");
		if (!Expect('='))
			return false;
		int64 value;
		if (!Number(&value))
			return false;
		if (value < 0 || value > 255)
			return Fail("a palette index lies in 0..255");
		if (key.count(c) != 0)
			return Fail(std::string("key character '") + c
				+ "' given twice");
		key[c] = (uint8)value;
		Accept(',');
		Accept(';');
	}
	size_t width = 0;
	int rows = 0;
	while (Peek('"')) {
		std::string row;
		if (!String(&row))
			return false;
		if (rows == 0)
			width = row.size();
		else if (row.size() != width)
			return Fail("picture rows differ in length");
		// String() has already decoded the escapes, so a double quote pixel is written \" in the
		// row and counts as one character, both here and in the width.
		for (char c : row) {
			auto found = key.find(c);
			if (found == key.end())
				return Fail(std::string("character '") + c
					+ "' is not in the picture's key");
			data->push_back(found->second);
		}
		rows++;
	}
	if (rows == 0)
		return Fail("a picture needs rows");
	return true;
}


// One or more pieces of data, concatenated: $"hex", "string" (a NUL is
// added after each), a number (int32, little endian), or a picture.
bool
Parser::Data(std::vector<uint8>* data)
{
	// Tells an empty list of pieces, which is an error, from the normal end of the list at a
	// character that starts no piece.
	bool any = false;
	for (;;) {
		SkipSpace();
		if (Peek('$')) {
			if (!Hex(data))
				return false;
		} else if (Peek('"')) {
			std::string text;
			if (!String(&text))
				return false;
			data->insert(data->end(), text.begin(), text.end());
			data->push_back(0);
		} else if (fText.compare(fPos, 7, "picture") == 0) {
			fPos += 7;
			if (!Picture(data))
				return false;
		} else if (fPos < fText.size() && (isdigit((unsigned char)fText[fPos])
			|| fText[fPos] == '-' || fText[fPos] == '\'')) {
			int64 value;
			if (!Flags(&value))
				return false;
			// The range spans signed and unsigned 32-bit values, so -1 and 0xffffffff are both
			// accepted and give the same four bytes.
			if (value < INT32_MIN || value > UINT32_MAX)
				return Fail("number does not fit 32 bits");
			uint8 bytes[4];
			write_le32(bytes, (uint32)value);
			data->insert(data->end(), bytes, bytes + 4);
		} else
			break;
		any = true;
	}
	if (!any)
		return Fail("expected data: $\"hex\", \"text\", a number or a "
			"picture");
	return true;
}


// Numbers joined by |.
bool
Parser::Flags(int64* value)
{
	if (!Number(value))
		return false;
	// Each further number is combined by bitwise or: 1 | 4 gives 5, and 1 | 1 stays 1.
	while (Accept('|')) {
		int64 more;
		if (!Number(&more))
			return false;
		*value |= more;
	}
	return true;
}


bool
Parser::Version(std::vector<uint8>* data)
{
	if (!Expect('{'))
		return false;
	// Fields may come in any order; one left out stays zero or empty, and one given twice keeps
	// its last value. The position in kNumberNames is also the position in the binary record, so
	// the order of that list is part of the format.
	uint32 numbers[5] = {};
	std::string shortInfo;
	std::string longInfo;
	static const char* const kNumberNames[] = {"major", "middle", "minor",
		"variety", "internal"};
	while (!Accept('}')) {
		std::string field;
		if (!Word(&field) || !Expect('='))
			return false;
		bool known = false;
		for (int i = 0; i < 5; i++) {
			if (field == kNumberNames[i]) {
				int64 value;
				if (!Number(&value))
					return false;
				if (value < 0 || value > UINT32_MAX)
					return Fail(field + " is out of range");
				numbers[i] = (uint32)value;
				known = true;
			}
		}
		if (field == "short_info" || field == "long_info") {
			std::string& text = field == "short_info" ? shortInfo : longInfo;
			if (!String(&text))
				return false;
			// One byte less than the room in the record, so that a NUL always follows the text:
			// short_info lies at 20 to 83, and 63 bytes end at 82.
			size_t limit = field == "short_info" ? 63 : 255;
			if (text.size() > limit)
				return Fail(field + " is longer than "
					+ std::to_string(limit) + " bytes");
			known = true;
		}
		if (!known)
			return Fail("unknown version field " + field);
		if (!Accept(','))
			Accept(';');
	}
	// Zero filling supplies the NULs after both texts. The five numbers take 5 * 4 = 20 bytes,
	// which is where short_info starts; its 64 bytes put long_info at 84.
	data->assign(kVersionInfoSize, 0);
	for (int i = 0; i < 5; i++)
		write_le32(data->data() + i * 4, numbers[i]);
	memcpy(data->data() + 20, shortInfo.data(), shortInfo.size());
	memcpy(data->data() + 84, longInfo.data(), longInfo.size());
	return true;
}


bool
Parser::Parse(std::vector<Resource>* resources)
{
	while (!AtEnd()) {
		std::string keyword;
		if (!Word(&keyword))
			return false;
		if (keyword != "resource")
			return Fail("expected 'resource', found '" + keyword + "'");
		Resource resource;
		// The line of the resource keyword, kept so that a later duplicate can point back to this
		// definition.
		resource.line = fLine;
		if (Accept('(')) {
			// resource(TYPE, ID[, "name"]) DATA
			int64 type;
			int64 id;
			if (!Number(&type) || !Expect(',') || !Number(&id))
				return false;
			// Checked while still 64 bits wide, since the casts below would silently cut an
			// oversized value down to some other type or id.
			if (type < 0 || type > UINT32_MAX || id < INT32_MIN
				|| id > INT32_MAX)
				return Fail("type or id out of range");
			resource.type = (uint32)type;
			resource.id = (int32)id;
			if (Accept(',') && !String(&resource.name))
				return false;
			if (!Expect(')') || !Data(&resource.data))
				return false;
		} else {
			std::string kind;
			if (!Word(&kind))
				return false;
			if (kind == "app_signature" || kind == "file_type") {
				bool signature = kind == "app_signature";
				resource.type = signature ? kSignatureType : kFileTypeType;
				resource.id = signature ? kSignatureID : kFileTypeID;
				resource.name = signature ? kSignatureName : kFileTypeName;
				std::string text;
				if (!String(&text))
					return false;
				// The text is stored with a closing NUL, so 255 bytes become 256. A NUL inside,
				// possible through an escape, is refused because a reader of C strings would stop
				// there.
				if (text.empty() || text.size() >= 256
					|| text.find('\0') != std::string::npos)
					return Fail(kind + " must be 1 to 255 bytes");
				resource.data.assign(text.begin(), text.end());
				resource.data.push_back(0);
			} else if (kind == "app_flags") {
				resource.type = kAppFlagsType;
				resource.id = kAppFlagsID;
				resource.name = kAppFlagsName;
				int64 flags;
				if (!Flags(&flags))
					return false;
				if (flags < 0 || flags > UINT32_MAX)
					return Fail("app_flags out of range");
				resource.data.resize(4);
				write_le32(resource.data.data(), (uint32)flags);
			} else if (kind == "app_version" || kind == "system_version") {
				// Both version kinds share one type and are told apart by their id; the two icon
				// kinds do the opposite and share an id under different types.
				bool app = kind == "app_version";
				resource.type = kVersionType;
				resource.id = app ? kAppVersionID : kSystemVersionID;
				resource.name = app ? kAppVersionName : kSystemVersionName;
				if (!Version(&resource.data))
					return false;
			} else if (kind == "large_icon" || kind == "mini_icon") {
				bool large = kind == "large_icon";
				resource.type = large ? kLargeIconType : kMiniIconType;
				resource.id = kIconID;
				resource.name = large ? kLargeIconName : kMiniIconName;
				if (!Data(&resource.data))
					return false;
				// One byte per pixel: 32 * 32 = 1024 for the large icon and 16 * 16 = 256 for the
				// mini icon. The count covers all pieces Data() joined, whether pictures or hex.
				size_t side = large ? 32 : 16;
				if (resource.data.size() != side * side)
					return Fail(kind + " needs " + std::to_string(side * side)
						+ " pixels (" + std::to_string(side) + " by "
						+ std::to_string(side) + "), found "
						+ std::to_string(resource.data.size()));
			} else
				return Fail("unknown resource kind '" + kind + "'");
		}
		if (!Expect(';'))
			return false;
		if (resource.name.size() > kMaxNameLength)
			return Fail("name longer than 255 bytes");
		// Type and id together identify a resource, whatever its name. The scan covers both forms
		// of definition, so a resource(...) entry can also collide with a shorthand such as
		// app_flags.
		for (const Resource& other : *resources) {
			if (other.type == resource.type && other.id == resource.id)
				return Fail("resource defined twice (first at line "
					+ std::to_string(other.line) + ")");
		}
		resources->push_back(std::move(resource));
	}
	return true;
}


// Appends to *contents, so callers pass an empty string. After false it may hold the part read
// before the error.
bool
read_file(const char* path, std::string* contents)
{
	FILE* file = fopen(path, "rb");
	if (file == NULL)
		return false;
	char buffer[65536];
	size_t read;
	while ((read = fread(buffer, 1, sizeof(buffer), file)) > 0)
		contents->append(buffer, read);
	bool ok = !ferror(file);
	fclose(file);
	return ok;
}


// The section for resources placed at offset start of the file.
std::vector<uint8>
build_section(const std::vector<Resource>& resources, uint64 start)
{
	std::vector<uint8> section;
	std::vector<uint64> offsets;
	for (const Resource& resource : resources) {
		// Offsets count from the start of the file, not of the section. With start 100 and data of
		// 4 and 10 bytes they are 100 and 104, and the table follows at 114. Nothing is padded.
		offsets.push_back(start + section.size());
		section.insert(section.end(), resource.data.begin(),
			resource.data.end());
	}
	uint64 tableOffset = start + section.size();
	std::vector<uint8> table(resources.size() * kEntrySize);
	for (size_t i = 0; i < resources.size(); i++) {
		const Resource& resource = resources[i];
		// Taken anew in each round, because appending the name below can move the table's storage.
		// All writes through this pointer therefore come before the insert.
		uint8* entry = table.data() + i * kEntrySize;
		write_le32(entry, resource.type);
		write_le32(entry + 4, (uint32)resource.id);
		// The name offset counts from the start of the table, unlike the data offset. The table's
		// current size is where this name is about to be appended.
		write_le32(entry + 8, (uint32)table.size());
		write_le32(entry + 12, (uint32)resource.name.size());
		write_le64(entry + 16, offsets[i]);
		write_le64(entry + 24, resource.data.size());
		// The name pool grows behind the entries; entries were sized
		// first, so the offsets written above stay right.
		table.insert(table.end(), resource.name.begin(), resource.name.end());
		table.push_back(0);
	}
	section.insert(section.end(), table.begin(), table.end());
	// The trailer comes last so that a reader can find it from the file size alone; it leads back
	// to the table and to the start of the section.
	uint8 trailer[kTrailerSize];
	write_le64(trailer, start);
	write_le64(trailer + 8, tableOffset);
	write_le64(trailer + 16, table.size());
	write_le32(trailer + 24, kResourceVersion);
	write_le32(trailer + 28, (uint32)resources.size());
	memcpy(trailer + 32, kResourceMagic, 8);
	section.insert(section.end(), trailer, trailer + kTrailerSize);
	return section;
}


// Writes contents to path through a temporary file in the same folder,
// keeping mode, and renames it into place.
bool
replace_file(const std::string& path, const std::string& contents,
	mode_t mode, std::string* error)
{
	std::string temporary = path + ".rc-XXXXXX";
	// mkstemp() writes the chosen name over the X characters, so it needs a writable buffer ending
	// in NUL. The same buffer then serves rename() and unlink().
	std::vector<char> name(temporary.begin(), temporary.end());
	name.push_back('\0');
	int fd = mkstemp(name.data());
	if (fd < 0) {
		*error = std::string("cannot create a file beside ") + path + ": "
			+ strerror(errno);
		return false;
	}
	bool ok = true;
	size_t done = 0;
	// write() may take only part of the data, so the loop continues from done. An interrupted call
	// is simply repeated.
	while (ok && done < contents.size()) {
		ssize_t written = write(fd, contents.data() + done,
			contents.size() - done);
		if (written < 0) {
			if (errno == EINTR)
				continue;
			ok = false;
		} else
			done += written;
	}
	// mkstemp() creates the file readable and writable by its owner only, so without this an
	// executable would lose its execute permission.
	if (ok && fchmod(fd, mode) != 0)
		ok = false;
	// The data is forced to disk before the rename, so that a crash does not leave the final name
	// on an incomplete file.
	if (ok && fsync(fd) != 0)
		ok = false;
	if (close(fd) != 0)
		ok = false;
	if (ok && rename(name.data(), path.c_str()) != 0)
		ok = false;
	// The message is built before unlink(), which could change errno. After a successful rename
	// the temporary name no longer exists, so there is nothing to remove.
	if (!ok) {
		*error = std::string("cannot write ") + path + ": " + strerror(errno);
		unlink(name.data());
	}
	return ok;
}


// Reverses the packing in Number(): 0x41424344 is shown as ABCD. buffer needs 16 bytes, and the
// result points into it, so it lives only as long as the caller's array.
const char*
type_name(uint32 type, char* buffer)
{
	bool printable = true;
	for (int i = 3; i >= 0; i--) {
		char c = (char)(type >> (i * 8));
		if (!isprint((unsigned char)c))
			printable = false;
		buffer[3 - i] = c;
	}
	buffer[4] = '\0';
	// One unprintable byte is enough to switch the whole type to hexadecimal, overwriting the
	// characters already stored.
	if (!printable)
		snprintf(buffer, 16, "0x%08x", type);
	return buffer;
}


int
list_resources(const char* path)
{
	std::string contents;
	if (!read_file(path, &contents)) {
		fprintf(stderr, "rc: cannot read %s: %s\n", path, strerror(errno));
		return 1;
	}
	// A file shorter than a trailer cannot hold resources. Leaving here also keeps the subtraction
	// below from wrapping around.
	if (contents.size() < kTrailerSize) {
		printf("no resources\n");
		return 0;
	}
	const uint8* bytes = (const uint8*)contents.data();
	ResourceTrailer trailer = {};
	switch (parse_trailer(bytes + contents.size() - kTrailerSize,
			contents.size(), &trailer)) {
		case kNoResources:
			printf("no resources\n");
			return 0;
		case kTrailerDamaged:
			fprintf(stderr, "rc: %s: damaged resource trailer\n", path);
			return 1;
		case kTrailerValid:
			break;
	}
	for (uint32 i = 0; i < trailer.count; i++) {
		const uint8* entry = bytes + trailer.tableOffset + i * kEntrySize;
		uint32 nameOffset = read_le32(entry + 8);
		uint32 nameLength = read_le32(entry + 12);
		std::string name;
		// The sum is formed in 64 bits so that two large 32-bit values cannot wrap. The strict
		// comparison leaves room for the NUL after the name; an entry that fails it is listed with
		// an empty name.
		if ((uint64)nameOffset + nameLength < trailer.tableSize)
			name.assign((const char*)bytes + trailer.tableOffset + nameOffset,
				nameLength);
		char typeBuffer[16];
		printf("'%s' %d \"%s\" %llu bytes\n",
			type_name(read_le32(entry), typeBuffer),
			(int32)read_le32(entry + 4), name.c_str(),
			(unsigned long long)read_le64(entry + 24));
	}
	return 0;
}


void
usage(FILE* stream)
{
	fprintf(stream,
		"usage: rc -o OUTPUT [--append] DEFINITION\n"
		"       rc --list FILE\n"
		"Builds a resource definition into a resource file, or appends the\n"
		"resources to an existing executable (replacing earlier ones).\n");
}

} // namespace


int
main(int argc, char** argv)
{
	const char* output = NULL;
	const char* definition = NULL;
	bool append = false;
	for (int i = 1; i < argc; i++) {
		std::string arg = argv[i];
		// When -o or --list is the last argument, its test fails and it falls through to the
		// branch for unknown options, which prints the usage.
		if (arg == "-o" && i + 1 < argc)
			output = argv[++i];
		else if (arg == "--append")
			append = true;
		else if (arg == "--list" && i + 1 < argc)
			return list_resources(argv[++i]);
		else if (arg == "-h" || arg == "--help") {
			usage(stdout);
			return 0;
		} else if (arg[0] == '-' || definition != NULL) {
			usage(stderr);
			return 1;
		} else
			definition = argv[i];
	}
	if (output == NULL || definition == NULL) {
		usage(stderr);
		return 1;
	}

	std::string text;
	if (!read_file(definition, &text)) {
		fprintf(stderr, "rc: cannot read %s: %s\n", definition,
			strerror(errno));
		return 1;
	}
	// The whole definition is parsed before OUTPUT is read or written. One without any resources
	// is valid and yields a section that holds just the trailer.
	std::vector<Resource> resources;
	Parser parser(definition, text);
	if (!parser.Parse(&resources)) {
		fprintf(stderr, "rc: %s\n", parser.Error().c_str());
		return 1;
	}

	std::string contents;
	// Used for a file written without --append. fchmod() sets it exactly, without applying the
	// umask.
	mode_t mode = 0644;
	if (append) {
		struct stat st;
		if (stat(output, &st) != 0 || !read_file(output, &contents)) {
			fprintf(stderr, "rc: cannot read %s: %s\n", output,
				strerror(errno));
			return 1;
		}
		// Keeps the permission bits together with set-user-ID, set-group-ID and sticky, and drops
		// the file type bits that st_mode also carries.
		mode = st.st_mode & 07777;
		// Resources appended before are cut off first, so that running rc
		// twice gives the same file as running it once.
		if (contents.size() >= kTrailerSize) {
			ResourceTrailer trailer = {};
			trailer_result result = parse_trailer(
				(const uint8*)contents.data() + contents.size()
					- kTrailerSize, contents.size(), &trailer);
			if (result == kTrailerDamaged) {
				fprintf(stderr, "rc: %s ends in damaged resources; not "
					"touching it\n", output);
				return 1;
			}
			// Cuts off data, table and trailer together: a 5000-byte program with a 300-byte
			// section shrinks back to 5000. Without a trailer the contents stay whole.
			if (result == kTrailerValid)
				contents.resize(trailer.sectionStart);
		}
	}
	// The offsets written into the section are absolute, so it has to be built for the exact
	// length of what precedes it; that length is 0 for a file of its own.
	std::vector<uint8> section = build_section(resources, contents.size());
	contents.append((const char*)section.data(), section.size());
	std::string error;
	if (!replace_file(output, contents, mode, &error)) {
		fprintf(stderr, "rc: %s\n", error.c_str());
		return 1;
	}
	return 0;
}
