// The fields of a BMessage and the reader and writer of the flattened form.
// The format's constants are in kits/app/shared/MessageFormat.h; the format is
// described in docs/message-format.md.

#include <MessageFields.h>

#include <Errors.h>
#include <TypeConstants.h>

#include <string.h>

#include <new>

using namespace BPrivate::MessageFormat;

namespace BPrivate {

namespace {

// Copies through memcpy because fields in the flattened form follow names and items of any length,
// so a value may sit at an address that is not aligned for a direct load. Bytes are taken in the
// host's own order.
uint32
ReadUInt32(const uint8* at)
{
	uint32 value;
	memcpy(&value, at, sizeof(value));
	return value;
}


uint16
ReadUInt16(const uint8* at)
{
	uint16 value;
	memcpy(&value, at, sizeof(value));
	return value;
}


void
WriteUInt32(uint8* at, uint32 value)
{
	memcpy(at, &value, sizeof(value));
}


void
WriteUInt16(uint8* at, uint16 value)
{
	memcpy(at, &value, sizeof(value));
}


// A name may be stored when it is not empty and fits the limit with its NUL.
bool
IsValidName(const char* name)
{
	if (name == NULL || name[0] == '\0')
		return false;
	// strnlen stops at the limit, so a long or unterminated name is not scanned further. The
	// longest accepted name has kMaxNameLength - 1 characters, which matches Parse, where the
	// stored length includes the NUL.
	return strnlen(name, kMaxNameLength) < kMaxNameLength;
}


// Must agree byte for byte with what Flatten writes. A fixed-size field "a" with two 4-byte items
// takes the header, 2 bytes of name and 8 of data; a field with items of varying size adds one
// length prefix per item.
size_t
FieldFlattenedSize(const MessageFields::Field& field)
{
	size_t size = kFieldHeaderSize + field.name.size() + 1 + field.data.size();
	if (!field.fixedSize)
		size += kItemSizePrefix * (size_t)field.count;
	return size;
}

}	// namespace


// Fixed-size items are located by multiplication, others through offsets, which holds count + 1
// entries. Items of 3 and 5 bytes give offsets 0, 3, 8, so item 1 starts at 3. The index is not
// checked here; callers must have done so.
const char*
MessageFields::Field::ItemData(int32 index) const
{
	if (fixedSize)
		return data.data() + itemSize * (size_t)index;
	return data.data() + offsets[(size_t)index];
}


size_t
MessageFields::Field::ItemSize(int32 index) const
{
	if (fixedSize)
		return itemSize;
	// The extra last offset makes this work for the last item too: with offsets 0, 3, 8, item 1
	// has 8 - 3 = 5 bytes.
	return offsets[(size_t)index + 1] - offsets[(size_t)index];
}


MessageFields::MessageFields()
{
}


// The index maps names to positions in fFields, not to pointers, so copying both members gives a
// consistent object.
MessageFields::MessageFields(const MessageFields& other)
	:
	fFields(other.fFields),
	fIndex(other.fIndex)
{
}


MessageFields&
MessageFields::operator=(const MessageFields& other)
{
	if (this != &other) {
		fFields = other.fFields;
		fIndex = other.fIndex;
	}
	return *this;
}


// The result points into fFields. Adding or removing a field can move the elements, so the pointer
// must not be kept across such a call.
const MessageFields::Field*
MessageFields::FindField(const char* name) const
{
	if (name == NULL)
		return NULL;
	auto found = fIndex.find(name);
	if (found == fIndex.end())
		return NULL;
	return &fFields[found->second];
}


MessageFields::Field*
MessageFields::_FindField(const char* name)
{
	return const_cast<Field*>(
		static_cast<const MessageFields*>(this)->FindField(name));
}


// Rebuilds the whole index from the fields. Needed after a removal, which shifts the position of
// every later field, and after a rename, which leaves the old key behind.
void
MessageFields::_Reindex()
{
	fIndex.clear();
	for (size_t i = 0; i < fFields.size(); i++)
		fIndex[fFields[i].name] = i;
}


// Appends one item, creating the field on the first one. For an existing field the fixedSize
// argument is ignored: the field keeps the layout it was created with.
status_t
MessageFields::AddItem(const char* name, type_code type, const void* data,
	ssize_t size, bool fixedSize)
{
	// B_ANY_TYPE is the wildcard for lookups and so cannot be the type of a stored field. The
	// negative size is ruled out before the casts to size_t, which would turn it into a huge
	// value.
	if (!IsValidName(name) || type == B_ANY_TYPE || size < 0
		|| (size > 0 && data == NULL) || (size_t)size > kMaxTotalSize)
		return B_BAD_VALUE;

	Field* field = _FindField(name);
	if (field != NULL) {
		if (field->type != type)
			return B_BAD_TYPE;
		// Items of a fixed-size field are found by multiplying, so a single item of another size
		// would misplace all that follow.
		if (field->fixedSize && (size_t)size != field->itemSize)
			return B_BAD_VALUE;
		if (field->count == INT32_MAX)
			return B_BAD_VALUE;
	} else if (fixedSize && size == 0) {
		// A fixed size of 0 would let a count of items claim no bytes.
		return B_BAD_VALUE;
	} else if (fFields.size() >= kMaxFieldCount)
		return B_BAD_VALUE;

	// Checked before anything is changed, so a refused item leaves no empty field behind. Depth 0
	// stands for this message itself; a nested message in the item is then parsed at depth 1.
	if (CheckItem(type, (const uint8*)data, (size_t)size, 0) != kValid)
		return B_BAD_VALUE;

	try {
		if (field == NULL) {
			Field added;
			added.name = name;
			added.type = type;
			added.fixedSize = fixedSize;
			added.itemSize = fixedSize ? (size_t)size : 0;
			added.count = 0;
			// The leading 0 is the start of the first item. Each append then adds the new end,
			// which keeps offsets one entry longer than count.
			if (!fixedSize)
				added.offsets.push_back(0);
			fFields.push_back(std::move(added));
			fIndex[name] = fFields.size() - 1;
			// Taken only after push_back, which may move the elements.
			field = &fFields.back();
		}
		if (size > 0)
			field->data.append((const char*)data, (size_t)size);
		if (!field->fixedSize)
			field->offsets.push_back(field->data.size());
		field->count++;
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	return B_OK;
}


// Hands out a pointer into the field's storage, not a copy, so it lasts only until the field is
// changed. Both output arguments are optional, which lets a caller just test whether an item
// exists.
status_t
MessageFields::FindItem(const char* name, type_code type, int32 index,
	const void** data, ssize_t* size) const
{
	if (name == NULL)
		return B_BAD_VALUE;
	const Field* field = FindField(name);
	if (field == NULL)
		return B_NAME_NOT_FOUND;
	if (type != B_ANY_TYPE && field->type != type)
		return B_BAD_TYPE;
	if (index < 0 || index >= field->count)
		return B_BAD_INDEX;
	if (data != NULL)
		*data = field->ItemData(index);
	if (size != NULL)
		*size = (ssize_t)field->ItemSize(index);
	return B_OK;
}


status_t
MessageFields::ReplaceItem(const char* name, type_code type, int32 index,
	const void* data, ssize_t size)
{
	if (name == NULL || size < 0 || (size > 0 && data == NULL)
		|| (size_t)size > kMaxTotalSize)
		return B_BAD_VALUE;
	Field* field = _FindField(name);
	if (field == NULL)
		return B_NAME_NOT_FOUND;
	if (type != B_ANY_TYPE && field->type != type)
		return B_BAD_TYPE;
	if (index < 0 || index >= field->count)
		return B_BAD_INDEX;
	if (field->fixedSize && (size_t)size != field->itemSize)
		return B_BAD_VALUE;
	// Uses the field's own type, since the caller may have passed B_ANY_TYPE, for which no content
	// rules would apply.
	if (CheckItem(field->type, (const uint8*)data, (size_t)size, 0) != kValid)
		return B_BAD_VALUE;

	try {
		if (field->fixedSize) {
			// memmove: the new bytes may come from this very field, as
			// FindData hands out pointers into it.
			if (size > 0) {
				memmove(&field->data[field->itemSize * (size_t)index], data,
					(size_t)size);
			}
			return B_OK;
		}
		size_t begin = field->offsets[(size_t)index];
		size_t oldSize = field->offsets[(size_t)index + 1] - begin;
		field->data.replace(begin, oldSize, (const char*)data, (size_t)size);
		// Every later boundary shifts by the difference in size. With offsets 0, 3, 8, replacing
		// item 0 by 4 bytes gives 0, 4, 9. Subtracting first cannot go below zero, as each of
		// these offsets is at least the end of the old item.
		for (size_t i = (size_t)index + 1; i < field->offsets.size(); i++)
			field->offsets[i] = field->offsets[i] - oldSize + (size_t)size;
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	return B_OK;
}


status_t
MessageFields::RemoveItem(const char* name, int32 index)
{
	if (name == NULL)
		return B_BAD_VALUE;
	Field* field = _FindField(name);
	if (field == NULL)
		return B_NAME_NOT_FOUND;
	if (index < 0 || index >= field->count)
		return B_BAD_INDEX;
	// A field with no items is never kept: Parse refuses an item count of 0, so the last item
	// takes the field with it.
	if (field->count == 1)
		return RemoveField(name);

	size_t begin = field->fixedSize ? field->itemSize * (size_t)index
		: field->offsets[(size_t)index];
	// Read before the offsets change, because ItemSize computes it from them.
	size_t length = field->ItemSize(index);
	field->data.erase(begin, length);
	if (!field->fixedSize) {
		// Dropping the start of the removed item leaves its end as the start of the next, which
		// then shifts down. Removing item 0 from offsets 0, 3, 8 leaves 3, 8, which become 0, 5.
		field->offsets.erase(field->offsets.begin() + index);
		for (size_t i = (size_t)index; i < field->offsets.size(); i++)
			field->offsets[i] -= length;
	}
	field->count--;
	return B_OK;
}


status_t
MessageFields::RemoveField(const char* name)
{
	if (name == NULL)
		return B_BAD_VALUE;
	auto found = fIndex.find(name);
	if (found == fIndex.end())
		return B_NAME_NOT_FOUND;
	// erase keeps the remaining fields in order, and Flatten writes them in that order.
	fFields.erase(fFields.begin() + (ptrdiff_t)found->second);
	_Reindex();
	return B_OK;
}


status_t
MessageFields::RenameField(const char* oldName, const char* newName)
{
	if (oldName == NULL || !IsValidName(newName))
		return B_BAD_VALUE;
	Field* field = _FindField(oldName);
	if (field == NULL)
		return B_NAME_NOT_FOUND;
	// Must come before the test for a name in use, which would otherwise find the field itself and
	// refuse a rename to the same name.
	if (strcmp(oldName, newName) == 0)
		return B_OK;
	if (FindField(newName) != NULL)
		return B_NAME_IN_USE;
	try {
		field->name = newName;
		_Reindex();
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	return B_OK;
}


void
MessageFields::MakeEmpty()
{
	fFields.clear();
	fIndex.clear();
}


// Returns 0 for types without a prescribed size, such as strings and messages; CheckItem then
// skips the size test.
size_t
MessageFields::FixedSizeOfType(type_code type)
{
	switch (type) {
		case B_BOOL_TYPE:
		case B_CHAR_TYPE:
		case B_INT8_TYPE:
		case B_UINT8_TYPE:
			return 1;
		case B_INT16_TYPE:
		case B_UINT16_TYPE:
			return 2;
		case B_INT32_TYPE:
		case B_UINT32_TYPE:
		case B_FLOAT_TYPE:
		case B_RGB_COLOR_TYPE:
			return 4;
		// The size is a literal, so size_t and pointer items count as 8 bytes whatever the width
		// of those types in the build.
		case B_INT64_TYPE:
		case B_UINT64_TYPE:
		case B_DOUBLE_TYPE:
		case B_OFF_T_TYPE:
		case B_SIZE_T_TYPE:
		case B_SSIZE_T_TYPE:
		case B_TIME_TYPE:
		case B_POINTER_TYPE:
			return 8;
		case B_POINT_TYPE:
			return 2 * sizeof(float);
		case B_RECT_TYPE:
			return 4 * sizeof(float);
		case B_MESSENGER_TYPE:
			return 3 * sizeof(int32);
		default:
			return 0;
	}
}


// Must name every type whose bytes CheckItem looks at. Parse uses this to accept fixed-size data
// after checking only the first item, so a type missing here would have its other items go
// unchecked.
bool
MessageFields::HasContentRules(type_code type)
{
	switch (type) {
		case B_BOOL_TYPE:
		case B_STRING_TYPE:
		case B_MIME_TYPE:
		case B_REF_TYPE:
		case B_MESSAGE_TYPE:
			return true;
		default:
			return false;
	}
}


// A pointer means nothing outside its own address space. Such fields can be stored, but
// FlattenedSize and Flatten leave them out and Parse refuses them.
bool
MessageFields::IsFlattenedType(type_code type)
{
	return type != B_POINTER_TYPE;
}


// Applied both to items being added or replaced and to items being parsed, so both routes follow
// the same rules. It calls Parse for nested messages, and Parse calls back here for their items;
// depth limits that recursion.
Reason
MessageFields::CheckItem(type_code type, const uint8* data, size_t size,
	int32 depth)
{
	size_t fixed = FixedSizeOfType(type);
	if (fixed != 0 && size != fixed)
		return kBadItemSize;

	switch (type) {
		case B_BOOL_TYPE:
			// Reading the first byte needs no length test, since the size check above has already
			// required exactly 1.
			return data[0] <= 1 ? kValid : kBadBool;
		case B_STRING_TYPE:
		case B_MIME_TYPE:
		case B_REF_TYPE:
			// One NUL, at the end: what FindString hands out is the whole
			// item, and a reader never runs past it.
			if (size == 0 || data[size - 1] != '\0'
				|| memchr(data, '\0', size) != data + size - 1)
				return kBadString;
			return kValid;
		case B_MESSAGE_TYPE:
		{
			if (depth + 1 > kMaxDepth)
				return kTooDeep;
			uint32 what;
			int32 current;
			// Passing NULL for the fields validates the nested message without building it. Its
			// what and current specifier are read but dropped.
			Reason reason = Parse(data, size, depth + 1, &what, &current,
				NULL);
			// These two reasons pass through every level unchanged, while other faults inside a
			// nested message are reported as kBadNestedMessage.
			if (reason == kTooDeep || reason == kNoMemory)
				return reason;
			return reason == kValid ? kValid : kBadNestedMessage;
		}
		default:
			return kValid;
	}
}


size_t
MessageFields::FlattenedSize() const
{
	size_t size = kHeaderSize;
	for (const Field& field : fFields) {
		if (IsFlattenedType(field.type))
			size += FieldFlattenedSize(field);
	}
	return size;
}


// The buffer must have room for FlattenedSize() bytes; nothing here checks it.
void
MessageFields::Flatten(uint8* buffer, uint32 what, int32 currentSpecifier)
	const
{
	size_t total = FlattenedSize();
	// Counts only the fields that will be written. Using fFields.size() would include pointer
	// fields, and Parse would then look for fields that are not there.
	uint32 fieldCount = 0;
	for (const Field& field : fFields) {
		if (IsFlattenedType(field.type))
			fieldCount++;
	}

	WriteUInt32(buffer + kMagicOffset, kMagic);
	WriteUInt16(buffer + kVersionOffset, kVersion);
	WriteUInt16(buffer + kHeaderFlagsOffset, 0);
	WriteUInt32(buffer + kTotalSizeOffset, (uint32)total);
	WriteUInt32(buffer + kWhatOffset, what);
	WriteUInt32(buffer + kCurrentSpecifierOffset, (uint32)currentSpecifier);
	WriteUInt32(buffer + kFieldCountOffset, fieldCount);

	uint8* at = buffer + kHeaderSize;
	for (const Field& field : fFields) {
		if (!IsFlattenedType(field.type))
			continue;
		// What remains is the data plus, for items of varying size, their length prefixes. A
		// reader can thus step over a field without knowing its layout.
		size_t dataSize = FieldFlattenedSize(field) - kFieldHeaderSize
			- field.name.size() - 1;
		WriteUInt32(at + kFieldTypeOffset, field.type);
		WriteUInt32(at + kFieldFlagsOffset,
			field.fixedSize ? kFieldFixedSize : 0);
		WriteUInt32(at + kFieldCountItemsOffset, (uint32)field.count);
		WriteUInt32(at + kFieldNameLengthOffset,
			(uint32)field.name.size() + 1);
		WriteUInt32(at + kFieldDataSizeOffset, (uint32)dataSize);
		at += kFieldHeaderSize;
		memcpy(at, field.name.c_str(), field.name.size() + 1);
		at += field.name.size() + 1;
		if (field.fixedSize) {
			memcpy(at, field.data.data(), field.data.size());
			at += field.data.size();
			continue;
		}
		for (int32 i = 0; i < field.count; i++) {
			size_t itemSize = field.ItemSize(i);
			WriteUInt32(at, (uint32)itemSize);
			at += kItemSizePrefix;
			memcpy(at, field.ItemData(i), itemSize);
			at += itemSize;
		}
	}
}


// Accepts the data only if it is one complete message of exactly size bytes. With fields NULL it
// only validates; otherwise it fills fields as it goes, so after a failure they may hold part of
// the message and must not be used. what and currentSpecifier are written through without a NULL
// test.
Reason
MessageFields::Parse(const uint8* data, size_t size, int32 depth,
	uint32* what, int32* currentSpecifier, MessageFields* fields)
{
	if (depth > kMaxDepth)
		return kTooDeep;

	// The magic first, so that foreign data is told apart from damage.
	if (size < sizeof(uint32)) {
		// Too short to hold the magic: bytes that match its beginning count as a message cut off,
		// others as foreign data. No bytes at all also counts as truncated.
		uint8 magic[sizeof(uint32)];
		WriteUInt32(magic, kMagic);
		return size > 0 && memcmp(data, magic, size) == 0 ? kTruncated
			: size == 0 ? kTruncated : kBadMagic;
	}
	if (ReadUInt32(data + kMagicOffset) != kMagic)
		return kBadMagic;
	if (size < kHeaderSize)
		return kTruncated;
	if (ReadUInt16(data + kVersionOffset) != kVersion)
		return kBadVersion;
	if (ReadUInt16(data + kHeaderFlagsOffset) != 0)
		return kBadHeaderFlags;

	// The size limit is tested before the comparison with the real size, so an oversized claim is
	// reported as kTooLarge even when the data is short.
	size_t total = ReadUInt32(data + kTotalSizeOffset);
	if (total > kMaxTotalSize)
		return kTooLarge;
	if (total < kHeaderSize)
		return kSizeMismatch;
	if (size < total)
		return kTruncated;
	if (size > total)
		return kSizeMismatch;

	*what = ReadUInt32(data + kWhatOffset);
	*currentSpecifier = (int32)ReadUInt32(data + kCurrentSpecifierOffset);
	uint32 fieldCount = ReadUInt32(data + kFieldCountOffset);

	// Each field takes at least its header and a two-byte name, so the
	// count cannot ask for more than the data holds.
	size_t remaining = total - kHeaderSize;
	if (fieldCount > kMaxFieldCount
		|| fieldCount > remaining / (kFieldHeaderSize + 2))
		return kTooManyFields;

	// Names seen so far, for the duplicate check when no fields are built.
	std::unordered_map<std::string, bool> seen;
	int32 specifierCount = -1;

	const uint8* at = data + kHeaderSize;
	// Bounds are tested below as end - at against a length. Adding an unchecked length to the
	// pointer first could take it past the end of the data.
	const uint8* end = data + total;
	try {
		if (fields != NULL)
			fields->fFields.reserve(fieldCount);
		for (uint32 f = 0; f < fieldCount; f++) {
			if ((size_t)(end - at) < kFieldHeaderSize)
				return kTruncated;
			type_code type = ReadUInt32(at + kFieldTypeOffset);
			uint32 flags = ReadUInt32(at + kFieldFlagsOffset);
			uint32 count = ReadUInt32(at + kFieldCountItemsOffset);
			uint32 nameLength = ReadUInt32(at + kFieldNameLengthOffset);
			uint32 dataSize = ReadUInt32(at + kFieldDataSizeOffset);
			at += kFieldHeaderSize;

			if ((flags & ~kKnownFieldFlags) != 0)
				return kBadFieldFlags;
			if (type == B_ANY_TYPE || !IsFlattenedType(type))
				return kBadType;
			// The length includes the NUL, so 2 is the shortest possible: one character and its
			// terminator.
			if (nameLength < 2 || nameLength > kMaxNameLength)
				return kBadName;
			if ((size_t)(end - at) < nameLength)
				return kTruncated;
			const char* name = (const char*)at;
			// The only NUL must be the last byte. After this the name can be used as a C string,
			// and it covers all the bytes its length claims.
			if (name[nameLength - 1] != '\0'
				|| memchr(name, '\0', nameLength) != name + nameLength - 1)
				return kBadName;
			at += nameLength;
			if ((size_t)(end - at) < dataSize)
				return kTruncated;

			bool fixed = (flags & kFieldFixedSize) != 0;
			if (count == 0 || count > INT32_MAX)
				return kBadItemCount;
			size_t itemSize = 0;
			if (fixed) {
				// Rules out items of 0 bytes, which would let a large count pass with little data.
				// With 12 bytes of data, a count of 3 gives 4-byte items, a count of 5 fails on
				// the remainder and a count of 13 fails here.
				if (count > dataSize)
					return kBadItemCount;
				if (dataSize % count != 0)
					return kBadDataSize;
				itemSize = dataSize / count;
			} else if (count > dataSize / kItemSizePrefix)
				return kBadItemCount;

			bool duplicate;
			// When fields are built their index already holds the names seen so far, so the
			// separate set is filled only during pure validation.
			if (fields != NULL)
				duplicate = fields->fIndex.count(name) != 0;
			else
				duplicate = !seen.emplace(name, true).second;
			if (duplicate)
				return kDuplicateName;

			Field* field = NULL;
			if (fields != NULL) {
				Field added;
				added.name = name;
				added.type = type;
				added.fixedSize = fixed;
				added.itemSize = itemSize;
				added.count = (int32)count;
				fields->fFields.push_back(std::move(added));
				fields->fIndex[name] = fields->fFields.size() - 1;
				field = &fields->fFields.back();
				if (!fixed)
					field->offsets.reserve((size_t)count + 1);
				// An upper bound: for items of varying size, dataSize also counts the prefixes,
				// which are not copied.
				field->data.reserve(dataSize);
				if (!fixed)
					field->offsets.push_back(0);
			}

			const uint8* items = at;
			const uint8* itemsEnd = at + dataSize;
			bool takenWhole = false;
			if (fixed && !HasContentRules(type)) {
				// Only the size matters for these types, and every item has
				// the same one: check it once and take the data whole.
				Reason reason = CheckItem(type, items, itemSize, depth);
				if (reason != kValid)
					return reason;
				if (field != NULL)
					field->data.append((const char*)items, dataSize);
				items = itemsEnd;
				takenWhole = true;
			}
			// Handles items of varying size and the fixed-size ones whose content has rules. Each
			// length is tested against the end of this field's data, so an item cannot reach into
			// the next field.
			for (uint32 i = 0; !takenWhole && i < count; i++) {
				size_t length = itemSize;
				if (!fixed) {
					if ((size_t)(itemsEnd - items) < kItemSizePrefix)
						return kBadDataSize;
					length = ReadUInt32(items);
					items += kItemSizePrefix;
				}
				if ((size_t)(itemsEnd - items) < length)
					return kBadDataSize;
				Reason reason = CheckItem(type, items, length, depth);
				if (reason != kValid)
					return reason;
				if (field != NULL) {
					field->data.append((const char*)items, length);
					if (!fixed)
						field->offsets.push_back(field->data.size());
				}
				items += length;
			}
			// Items must use up the data exactly. For items of varying size, bytes may be left
			// once count items have been read.
			if (items != itemsEnd)
				return kBadDataSize;
			at = itemsEnd;

			// Only a field of messages under this name supplies the range for the current
			// specifier tested at the end.
			if (strcmp(name, B_SPECIFIERS_FIELD) == 0
				&& type == B_MESSAGE_TYPE)
				specifierCount = (int32)count;
		}
	} catch (const std::bad_alloc&) {
		// Sizes were checked against the data before anything was
		// reserved, so only a machine out of memory ends up here.
		return kNoMemory;
	}

	if (at != end)
		return kTrailingBytes;
	// -1 means no current specifier and passes without a specifiers field. With three specifiers,
	// 0 to 2 are also accepted; with none, specifierCount is still -1 and every other value fails.
	if (*currentSpecifier != -1
		&& (*currentSpecifier < 0 || *currentSpecifier >= specifierCount))
		return kBadSpecifier;
	return kValid;
}


// Finds the first item of a string field by walking the flattened form without building any
// fields. The result points into data and lives as long as it does. Name lengths and closing NULs
// are used as found; Parse is what verifies them, so it has to accept the data first.
const char*
FindFlatString(const uint8* data, size_t size, const char* name)
{
	if (size < kHeaderSize)
		return NULL;
	uint32 fieldCount = ReadUInt32(data + kFieldCountOffset);
	const uint8* at = data + kHeaderSize;
	const uint8* end = data + size;
	for (uint32 f = 0; f < fieldCount; f++) {
		if ((size_t)(end - at) < kFieldHeaderSize)
			return NULL;
		type_code type = ReadUInt32(at + kFieldTypeOffset);
		uint32 flags = ReadUInt32(at + kFieldFlagsOffset);
		uint32 nameLength = ReadUInt32(at + kFieldNameLengthOffset);
		uint32 dataSize = ReadUInt32(at + kFieldDataSizeOffset);
		const char* fieldName = (const char*)at + kFieldHeaderSize;
		const uint8* items = at + kFieldHeaderSize + nameLength;
		if ((size_t)(end - items) < dataSize)
			return NULL;
		if (type == B_STRING_TYPE && strcmp(fieldName, name) == 0) {
			// Fixed-size items start right at the field's data, while others have a length prefix
			// in front that must be skipped.
			if ((flags & kFieldFixedSize) != 0)
				return (const char*)items;
			return (const char*)items + kItemSizePrefix;
		}
		at = items + dataSize;
	}
	return NULL;
}


// Returns string literals, which the caller must not free. Values outside the listed reasons fall
// through to the last return.
const char*
MessageFormat::ReasonText(Reason reason)
{
	switch (reason) {
		case kValid:
			return "valid";
		case kBadMagic:
			return "bad magic (data of another format)";
		case kBadVersion:
			return "unknown format version";
		case kBadHeaderFlags:
			return "reserved header flags set";
		case kTruncated:
			return "truncated";
		case kSizeMismatch:
			return "total size does not match the data";
		case kTooLarge:
			return "larger than the size limit";
		case kTooManyFields:
			return "too many fields";
		case kBadFieldFlags:
			return "reserved field flags set";
		case kBadType:
			return "a field type that cannot be flattened";
		case kBadItemCount:
			return "bad item count";
		case kBadName:
			return "bad field name";
		case kDuplicateName:
			return "two fields with the same name";
		case kBadDataSize:
			return "items do not fill the field's data";
		case kBadItemSize:
			return "an item of the wrong size for its type";
		case kBadString:
			return "a string that is not NUL-terminated";
		case kBadBool:
			return "a bool that is neither 0 nor 1";
		case kBadNestedMessage:
			return "a nested message that is not valid";
		case kTooDeep:
			return "messages nested too deep";
		case kBadSpecifier:
			return "current specifier out of range";
		case kTrailingBytes:
			return "bytes after the last field";
		case kNoMemory:
			return "out of memory";
	}
	return "unknown reason";
}

}	// namespace BPrivate
