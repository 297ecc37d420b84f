// MessageFormat.h: the constants of the flattened BMessage, shared by the
// writer (BMessage::Flatten) and the reader (BMessage::Unflatten) in
// kits/app/message/MessageFields.cpp.
//
// docs/message-format.md describes the format in full: grammar, widths,
// reserved values, every limit and a worked example. Change the two together.
//
// All integers are little-endian and of fixed width. A flattened message is:
//
//   header   (kHeaderSize bytes)
//     uint32 magic              kMagic, the bytes "VRMG"
//     uint16 version            kVersion
//     uint16 header flags       0; every bit is reserved
//     uint32 total size         header + fields, in bytes
//     uint32 what
//     int32  current specifier  -1, or an index into "specifiers"
//     uint32 field count
//   field    (field count times)
//     uint32 type code
//     uint32 field flags        kFieldFixedSize or 0; other bits reserved
//     uint32 item count         at least 1
//     uint32 name length        with the NUL, 2 .. kMaxNameLength
//     uint32 data size          bytes of the items that follow the name
//     name bytes                NUL-terminated, no other NUL
//     items                     fixed: count items of data size / count
//                               bytes; variable: per item a uint32 size,
//                               then that many bytes
#ifndef _MESSAGE_FORMAT_H
#define _MESSAGE_FORMAT_H

#include <SupportDefs.h>
#include <TypeConstants.h>

// Items are kept in memory in their flattened byte order, so flattening is
// a copy. That holds only on a little-endian machine, which every machine
// the kits run on is.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
	"the message format code assumes a little-endian host");

namespace BPrivate {
namespace MessageFormat {

// "VRMG" read as a little-endian uint32.
const uint32 kMagic = 0x474D5256;
const uint16 kVersion = 1;

// Offsets within the header.
const size_t kMagicOffset = 0;
const size_t kVersionOffset = 4;
const size_t kHeaderFlagsOffset = 6;
const size_t kTotalSizeOffset = 8;
const size_t kWhatOffset = 12;
const size_t kCurrentSpecifierOffset = 16;
const size_t kFieldCountOffset = 20;
const size_t kHeaderSize = 24;

// Offsets within a field header.
const size_t kFieldTypeOffset = 0;
const size_t kFieldFlagsOffset = 4;
const size_t kFieldCountItemsOffset = 8;
const size_t kFieldNameLengthOffset = 12;
const size_t kFieldDataSizeOffset = 16;
const size_t kFieldHeaderSize = 20;

// The one field flag: every item has the same size.
const uint32 kFieldFixedSize = 0x1;
const uint32 kKnownFieldFlags = kFieldFixedSize;

// The size prefix of each item of a variable-size field.
const size_t kItemSizePrefix = 4;

// Limits. A reader rejects anything past them; a writer never produces it.
// The name length counts the terminating NUL (B_FIELD_NAME_LENGTH).
const size_t kMaxNameLength = 255;
// The whole flattened message, nested messages included.
const size_t kMaxTotalSize = 64 * 1024 * 1024;
// Fields of one message (not counting those of nested messages).
const uint32 kMaxFieldCount = 65536;
// Messages inside messages: the top level is depth 0, its nested messages
// depth 1, and nothing deeper than kMaxDepth is accepted.
const int32 kMaxDepth = 64;

// The name of the field that holds scripting specifiers.
#define B_SPECIFIERS_FIELD "specifiers"

// Why a flattened message was rejected. Unflatten returns B_NOT_A_MESSAGE
// for kBadMagic, B_NO_MEMORY for kNoMemory and B_BAD_DATA for the rest;
// tests and the message tool use the reason itself.
enum Reason {
	kValid = 0,
	kBadMagic,				// not a flattened message of this format
	kBadVersion,			// a version this reader does not know
	kBadHeaderFlags,		// reserved header bits set
	kTruncated,				// the input ends before the message does
	kSizeMismatch,			// total size differs from the bytes given
	kTooLarge,				// total size past kMaxTotalSize
	kTooManyFields,			// field count past the limit or the data
	kBadFieldFlags,			// reserved field bits set
	kBadType,				// a type code that may not be flattened
	kBadItemCount,			// zero items, or more than the data can hold
	kBadName,				// name length out of range, no NUL, inner NUL
	kDuplicateName,			// two fields with one name
	kBadDataSize,			// items do not fill the field's data exactly
	kBadItemSize,			// an item of the wrong size for its type
	kBadString,				// a string item not ending in its only NUL
	kBadBool,				// a bool item other than 0 or 1
	kBadNestedMessage,		// a message item that is not a valid message
	kTooDeep,				// nesting past kMaxDepth
	kBadSpecifier,			// current specifier outside "specifiers"
	kTrailingBytes,			// bytes after the last field
	kNoMemory,				// the machine ran out of memory while reading
};

// A short English description of the reason, for error messages.
const char* ReasonText(Reason reason);

}	// namespace MessageFormat
}	// namespace BPrivate

#endif // _MESSAGE_FORMAT_H
