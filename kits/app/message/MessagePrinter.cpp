// The text form of a message (MessagePrinter.h), one line per item.

#include <MessagePrinter.h>

#include <Message.h>
#include <MessageAccess.h>
#include <MessageFields.h>
#include <TypeConstants.h>

#include <inttypes.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace BPrivate {

namespace {

// Turns a BMessage into indented text by appending to one string that the caller's entry point
// owns. FormatInto writes the "what" line, then hands each item of each field to FormatItem, which
// writes name, index, type and value. A nested message goes back through FormatInto with a deeper
// indent, so the two recurse together. The Append helpers only add to the end of the string, so
// the order of calls is the order of the output.
void
AppendFormat(std::string& out, const char* format, ...)
	__attribute__((format(printf, 2, 3)));


void
AppendFormat(std::string& out, const char* format, ...)
{
	char buffer[256];
	va_list args;
	va_start(args, format);
	// The return value is the length the full text would have had, not what fits. A result of 300
	// therefore appends the 255 bytes kept in the buffer, and a negative result, an error, appends
	// nothing.
	int length = vsnprintf(buffer, sizeof(buffer), format, args);
	va_end(args);
	if (length > 0)
		out.append(buffer, min_c((size_t)length, sizeof(buffer) - 1));
}


// A C string literal of the bytes before the terminating NUL. Octal escapes
// are used for other bytes because, unlike \x, they cannot swallow a digit
// that follows them.
void
AppendQuoted(std::string& out, const char* data, size_t size)
{
	out += '"';
	for (size_t i = 0; i < size; i++) {
		// Unsigned, so that bytes from 0x80 up don't turn negative where char is signed. 0xc3
		// prints as the three digits \303.
		unsigned char c = (unsigned char)data[i];
		switch (c) {
			case '"':
				out += "\\\"";
				break;
			case '\\':
				out += "\\\\";
				break;
			case '\n':
				out += "\\n";
				break;
			case '\t':
				out += "\\t";
				break;
			case '\r':
				out += "\\r";
				break;
			default:
				if (c >= 0x20 && c < 0x7f)
					out += (char)c;
				else
					AppendFormat(out, "\\%03o", c);
				break;
		}
	}
	out += '"';
}


void
AppendHex(std::string& out, const uint8* data, size_t size)
{
	static const char kDigits[] = "0123456789abcdef";
	// High half first, two digits a byte: 0x0a gives "0a".
	for (size_t i = 0; i < size; i++) {
		out += kDigits[data[i] >> 4];
		out += kDigits[data[i] & 0xf];
	}
}


// The shortest form that reads back as the same value, so that printed
// numbers lose nothing.
void
AppendDouble(std::string& out, double value)
{
	char buffer[64];
	// 17 significant digits identify any IEEE double, so the last round is always good enough. 0.1
	// stops at 6 digits, while 1.0/3 needs 16. A NaN never compares equal, runs through every
	// round and still leaves its text in the buffer.
	for (int precision = 6; precision <= 17; precision++) {
		snprintf(buffer, sizeof(buffer), "%.*g", precision, value);
		if (strtod(buffer, NULL) == value)
			break;
	}
	out += buffer;
}


void
AppendFloat(std::string& out, float value)
{
	char buffer[64];
	for (int precision = 6; precision <= 9; precision++) {
		snprintf(buffer, sizeof(buffer), "%.*g", precision, (double)value);
		// Parsed with strtof because the text only has to name the same float: "0.1" read as a
		// double differs from 0.1f. Nine digits are enough for any float; 16777216 takes 8.
		if (strtof(buffer, NULL) == value)
			break;
	}
	out += buffer;
}


// Copies the bytes out instead of casting the pointer, so data needs no alignment. The caller must
// make sure that sizeof(T) bytes are there.
template<typename T>
T
Load(const char* data)
{
	T value;
	memcpy(&value, data, sizeof(T));
	return value;
}


// Declared ahead because FormatItem and FormatInto call each other.
void FormatInto(std::string& out, const BMessage& message, int indent);


void
FormatItem(std::string& out, const MessageFields::Field& field, int32 index,
	int indent)
{
	const char* data = field.ItemData(index);
	size_t size = field.ItemSize(index);
	out.append((size_t)indent, ' ');
	out += field.name;
	AppendFormat(out, "[%" PRId32 "] ", index);

	const char* typeName = ShortTypeName(field.type);
	if (typeName != NULL)
		out += typeName;
	else {
		// High byte first, so 0x41424344 shows as 'ABCD'. The array has no terminating NUL, hence
		// the %.4s below. A quote inside the code would blur where it ends, so such a code prints
		// in hex.
		char code[4] = {(char)(field.type >> 24), (char)(field.type >> 16),
			(char)(field.type >> 8), (char)field.type};
		bool printable = true;
		for (char c : code)
			printable = printable && c >= 0x20 && c < 0x7f && c != '\'';
		if (printable)
			AppendFormat(out, "'%.4s'", code);
		else
			AppendFormat(out, "0x%08" PRIx32, field.type);
	}

	// Items whose size does not match their type (only AddData with a
	// variable-size field of a fixed type makes them) print as bytes.
	size_t fixed = MessageFields::FixedSizeOfType(field.type);
	// A fixed size of 0 means the type has none to check. An int32 item holding the three bytes 01
	// 02 03 keeps its type name but takes the default case, giving "int32 3 010203". The Load
	// calls below rely on this check.
	bool asBytes = fixed != 0 && size != fixed;

	switch (asBytes ? (type_code)B_RAW_TYPE : field.type) {
		case B_INT8_TYPE:
			AppendFormat(out, " %d", Load<int8>(data));
			break;
		case B_UINT8_TYPE:
		case B_CHAR_TYPE:
			AppendFormat(out, " %u", Load<uint8>(data));
			break;
		case B_INT16_TYPE:
			AppendFormat(out, " %d", Load<int16>(data));
			break;
		case B_UINT16_TYPE:
			AppendFormat(out, " %u", Load<uint16>(data));
			break;
		case B_INT32_TYPE:
			AppendFormat(out, " %" PRId32, Load<int32>(data));
			break;
		case B_UINT32_TYPE:
			AppendFormat(out, " %" PRIu32, Load<uint32>(data));
			break;
		case B_INT64_TYPE:
		case B_OFF_T_TYPE:
		case B_SSIZE_T_TYPE:
		case B_TIME_TYPE:
			AppendFormat(out, " %" PRId64, Load<int64>(data));
			break;
		case B_UINT64_TYPE:
		case B_SIZE_T_TYPE:
			AppendFormat(out, " %" PRIu64, Load<uint64>(data));
			break;
		case B_BOOL_TYPE:
			out += data[0] != 0 ? " true" : " false";
			break;
		case B_FLOAT_TYPE:
			out += ' ';
			AppendFloat(out, Load<float>(data));
			break;
		case B_DOUBLE_TYPE:
			out += ' ';
			AppendDouble(out, Load<double>(data));
			break;
		case B_POINTER_TYPE:
			AppendFormat(out, " 0x%" PRIx64, Load<uint64>(data));
			break;
		case B_POINT_TYPE:
			out += " x=";
			AppendFloat(out, Load<float>(data));
			out += " y=";
			AppendFloat(out, Load<float>(data + 4));
			break;
		case B_RECT_TYPE:
		{
			const char* names[] = {" left=", " top=", " right=", " bottom="};
			for (int i = 0; i < 4; i++) {
				out += names[i];
				AppendFloat(out, Load<float>(data + 4 * i));
			}
			break;
		}
		case B_MESSENGER_TYPE:
			AppendFormat(out, " team=%" PRId32 " port=%" PRId32
				" token=%" PRId32, Load<int32>(data), Load<int32>(data + 4),
				Load<int32>(data + 8));
			break;
		case B_RGB_COLOR_TYPE:
			AppendFormat(out, " r=%u g=%u b=%u a=%u", (uint8)data[0],
				(uint8)data[1], (uint8)data[2], (uint8)data[3]);
			break;
		case B_STRING_TYPE:
		case B_MIME_TYPE:
		case B_REF_TYPE:
			out += ' ';
			// The last byte counts as the terminating NUL and is left out: "hi" is stored in 3
			// bytes. An empty item prints as "".
			AppendQuoted(out, data, size > 0 ? size - 1 : 0);
			break;
		case B_MESSAGE_TYPE:
		{
			// Ends the item's own line first, since the nested text starts with its own indent and
			// ends each of its lines. That is also why this case returns past the final newline.
			// If unflattening fails, only the item's line remains.
			out += '\n';
			BMessage nested;
			if (nested.Unflatten(data, (ssize_t)size) == B_OK)
				FormatInto(out, nested, indent + 2);
			return;
		}
		default:
			AppendFormat(out, " %zu", size);
			if (size > 0)
				out += ' ';
			AppendHex(out, (const uint8*)data, size);
			break;
	}
	out += '\n';
}


// indent counts spaces and must not be negative, because the cast to size_t would make it huge.
void
FormatInto(std::string& out, const BMessage& message, int indent)
{
	out.append((size_t)indent, ' ');
	AppendFormat(out, "what 0x%08" PRIx32 "\n", message.what);

	// The reference holds only while the message stays unchanged, which the const parameter suits;
	// a nested message outlives the call on FormatItem's stack.
	const MessageFields& fields = MessageAccess::Fields(message);
	for (int32 i = 0; i < fields.CountFields(); i++) {
		const MessageFields::Field& field = fields.FieldAt(i);
		for (int32 item = 0; item < field.count; item++)
			FormatItem(out, field, item, indent);
	}
}

}	// namespace


// Returns string literals, so the caller frees nothing. NULL tells FormatItem to print the type
// code itself.
const char*
ShortTypeName(type_code type)
{
	switch (type) {
		case B_BOOL_TYPE: return "bool";
		case B_CHAR_TYPE: return "char";
		case B_INT8_TYPE: return "int8";
		case B_UINT8_TYPE: return "uint8";
		case B_INT16_TYPE: return "int16";
		case B_UINT16_TYPE: return "uint16";
		case B_INT32_TYPE: return "int32";
		case B_UINT32_TYPE: return "uint32";
		case B_INT64_TYPE: return "int64";
		case B_UINT64_TYPE: return "uint64";
		case B_FLOAT_TYPE: return "float";
		case B_DOUBLE_TYPE: return "double";
		case B_STRING_TYPE: return "string";
		case B_MIME_TYPE: return "mime";
		case B_RAW_TYPE: return "raw";
		case B_MESSAGE_TYPE: return "message";
		case B_MESSENGER_TYPE: return "messenger";
		case B_POINT_TYPE: return "point";
		case B_RECT_TYPE: return "rect";
		case B_REF_TYPE: return "ref";
		case B_POINTER_TYPE: return "pointer";
		case B_RGB_COLOR_TYPE: return "rgb_color";
		case B_OFF_T_TYPE: return "off_t";
		case B_SIZE_T_TYPE: return "size_t";
		case B_SSIZE_T_TYPE: return "ssize_t";
		case B_TIME_TYPE: return "time";
		default: return NULL;
	}
}


std::string
FormatMessage(const BMessage& message, int indent)
{
	std::string out;
	FormatInto(out, message, indent);
	return out;
}


void
PrintMessage(FILE* out, const BMessage& message, int indent)
{
	std::string text = FormatMessage(message, indent);
	// Written by length rather than as a format string, so a percent sign in a field name or
	// string comes out as it is.
	fwrite(text.data(), 1, text.size(), out);
}

}	// namespace BPrivate
