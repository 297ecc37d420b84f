// Resources.cpp: BResources, reading the resource section at the end of a
// file (kits/interface/shared/ResourceFormat.h, docs/resources-format.md).
#include <Resources.h>

#include <File.h>

#include <string.h>

#include <string>
#include <vector>

#include "ResourceFormat.h"


namespace BPrivate {

// Loads a file's resources into memory and answers lookups from there. SetTo() has read_table()
// check the trailer, then the table, then each entry before its data is read, and keeps the table
// only if everything succeeded. Since names and data are copied, the file isn't needed afterwards.
// The lookups go through fTable, which is NULL unless a load succeeded. Pointers they hand out
// lead into that table and die with the next SetTo(), Unset() or the destructor.
struct ResourceItem {
	type_code			type;
	int32				id;
	std::string			name;
	std::vector<uint8>	data;
};

// Holds the entries in file order and searches them linearly. A type and id pair occurs once, as
// read_table() refuses duplicates; names may repeat, and then the first entry wins. Pointers from
// Find() hold only as long as items doesn't change.
class ResourceTable {
public:
	std::vector<ResourceItem> items;

	ResourceItem* Find(type_code type, int32 id)
	{
		for (ResourceItem& item : items) {
			if (item.type == type && item.id == id)
				return &item;
		}
		return NULL;
	}

	ResourceItem* Find(type_code type, const char* name)
	{
		if (name == NULL)
			return NULL;
		for (ResourceItem& item : items) {
			if (item.type == type && item.name == name)
				return &item;
		}
		return NULL;
	}
};

} // namespace BPrivate


using BPrivate::ResourceItem;
using BPrivate::ResourceTable;


// Repeats short reads until size bytes have arrived: if 4 of 10 come, it asks for 6 more at
// position + 4. Reaching the end of the file early is B_BAD_DATA, since the caller expected the
// bytes to exist.
static status_t
read_exactly(BFile* file, off_t position, void* buffer, size_t size)
{
	size_t done = 0;
	while (done < size) {
		ssize_t read = file->ReadAt(position + done, (uint8*)buffer + done,
			size - done);
		if (read < 0)
			return (status_t)read;
		if (read == 0)
			return B_BAD_DATA;
		done += read;
	}
	return B_OK;
}


// Fills the table from the file. A file without resources is no error and leaves the table empty.
// After an error the table may hold some entries, so the caller must discard it.
static status_t
read_table(BFile* file, ResourceTable* table)
{
	using namespace BPrivate;

	off_t fileSize;
	status_t status = file->GetSize(&fileSize);
	if (status != B_OK)
		return status;
	// Too short for a trailer means no resources; going on would also make the read position
	// negative.
	if ((uint64)fileSize < kTrailerSize)
		return B_OK;
	uint8 trailerBytes[kTrailerSize];
	status = read_exactly(file, fileSize - kTrailerSize, trailerBytes,
		kTrailerSize);
	if (status != B_OK)
		return status;
	ResourceTrailer trailer = {};
	switch (parse_trailer(trailerBytes, fileSize, &trailer)) {
		case kNoResources:
			return B_OK;
		case kTrailerDamaged:
			return B_BAD_DATA;
		case kTrailerValid:
			break;
	}

	// The entry loop reads count * kEntrySize bytes from this buffer without comparing that to its
	// size, so it depends on parse_trailer() accepting only tables that hold their entries.
	std::vector<uint8> bytes(trailer.tableSize);
	status = read_exactly(file, trailer.tableOffset, bytes.data(),
		bytes.size());
	if (status != B_OK)
		return status;

	uint64 totalData = 0;
	for (uint32 i = 0; i < trailer.count; i++) {
		const uint8* entry = bytes.data() + i * kEntrySize;
		ResourceItem item;
		item.type = read_le32(entry);
		item.id = (int32)read_le32(entry + 4);
		uint32 nameOffset = read_le32(entry + 8);
		uint32 nameLength = read_le32(entry + 12);
		uint64 dataOffset = read_le64(entry + 16);
		uint64 dataSize = read_le64(entry + 24);

		// The name lies in the table after the entries, NUL-terminated;
		// the data between the section's start and the table.
		uint64 namesStart = (uint64)trailer.count * kEntrySize;
		// The bounds come before the byte accesses that need them. With offset 100 and length 5
		// the NUL is byte 105, so the table needs at least 106 bytes. The 64-bit sum can't wrap,
		// and a NUL inside the name is refused because it would cut the name short for C string
		// users.
		if (nameLength > kMaxNameLength || nameOffset < namesStart
			|| (uint64)nameOffset + nameLength >= trailer.tableSize
			|| bytes[nameOffset + nameLength] != '\0'
			|| memchr(bytes.data() + nameOffset, '\0', nameLength) != NULL)
			return B_BAD_DATA;
		// Compared by subtraction because offset plus size could wrap around. With the table at
		// 500 and data at 480, at most 20 bytes are allowed.
		if (dataOffset < trailer.sectionStart
			|| dataOffset > trailer.tableOffset
			|| dataSize > trailer.tableOffset - dataOffset)
			return B_BAD_DATA;
		// Entries may point at the same bytes, so each can fit the section while their copies
		// together need far more memory. The sum is therefore checked before the resize below.
		totalData += dataSize;
		if (totalData > kMaxResourceData)
			return B_BAD_DATA;
		if (table->Find(item.type, item.id) != NULL)
			return B_BAD_DATA;
		item.name.assign((const char*)bytes.data() + nameOffset, nameLength);
		item.data.resize(dataSize);
		if (dataSize > 0) {
			status = read_exactly(file, dataOffset, item.data.data(),
				dataSize);
			if (status != B_OK)
				return status;
		}
		table->items.push_back(std::move(item));
	}
	return B_OK;
}


BResources::BResources()
	:
	fTable(NULL),
	fInitStatus(B_NO_INIT)
{
}


BResources::BResources(const BFile* file, bool clobber)
	:
	fTable(NULL),
	fInitStatus(B_NO_INIT)
{
	SetTo(file, clobber);
}


BResources::~BResources()
{
	delete fTable;
}


status_t
BResources::SetTo(const BFile* file, bool clobber)
{
	// Comes before the checks, so after any failure the object is empty instead of still showing
	// the previous file.
	Unset();
	if (clobber)
		return fInitStatus = B_UNSUPPORTED;
	if (file == NULL || file->InitCheck() != B_OK)
		return fInitStatus = B_BAD_VALUE;
	ResourceTable* table = new ResourceTable;
	// ReadAt does not move the file's position, so reading leaves the
	// caller's file as it was.
	status_t status = read_table(const_cast<BFile*>(file), table);
	if (status != B_OK) {
		delete table;
		return fInitStatus = status;
	}
	fTable = table;
	return fInitStatus = B_OK;
}


void
BResources::Unset()
{
	delete fTable;
	fTable = NULL;
	fInitStatus = B_NO_INIT;
}


status_t
BResources::InitCheck() const
{
	return fInitStatus;
}


// Returns a pointer to the object's own copy, which the caller must not free. When nothing is
// found, outSize is left untouched.
const void*
BResources::LoadResource(type_code type, int32 id, size_t* outSize)
{
	ResourceItem* item = fTable != NULL ? fTable->Find(type, id) : NULL;
	if (item == NULL)
		return NULL;
	if (outSize != NULL)
		*outSize = item->data.size();
	// An empty resource still needs a pointer that is not NULL.
	static const uint8 kEmpty = 0;
	return item->data.empty() ? &kEmpty : item->data.data();
}


const void*
BResources::LoadResource(type_code type, const char* name, size_t* outSize)
{
	ResourceItem* item = fTable != NULL ? fTable->Find(type, name) : NULL;
	if (item == NULL)
		return NULL;
	// Ids are unique within a type, so the second lookup arrives at the same entry.
	return LoadResource(type, item->id, outSize);
}


bool
BResources::HasResource(type_code type, int32 id)
{
	return fTable != NULL && fTable->Find(type, id) != NULL;
}


bool
BResources::HasResource(type_code type, const char* name)
{
	return fTable != NULL && fTable->Find(type, name) != NULL;
}


// Walks the entries of all types in file order; callers count byIndex up from 0 until false is
// returned. Output pointers may be NULL.
bool
BResources::GetResourceInfo(int32 byIndex, type_code* typeFound,
	int32* idFound, const char** nameFound, size_t* lengthFound)
{
	if (fTable == NULL || byIndex < 0
		|| byIndex >= (int32)fTable->items.size())
		return false;
	const ResourceItem& item = fTable->items[byIndex];
	if (typeFound != NULL)
		*typeFound = item.type;
	if (idFound != NULL)
		*idFound = item.id;
	if (nameFound != NULL)
		*nameFound = item.name.c_str();
	if (lengthFound != NULL)
		*lengthFound = item.data.size();
	return true;
}


bool
BResources::GetResourceInfo(type_code byType, int32 andIndex, int32* idFound,
	const char** nameFound, size_t* lengthFound)
{
	if (fTable == NULL || andIndex < 0)
		return false;
	for (const ResourceItem& item : fTable->items) {
		if (item.type != byType)
			continue;
		// Skips matches until the count is used up: with andIndex 1 the first match lowers it to 0
		// and is passed over, and the second is reported.
		if (andIndex-- > 0)
			continue;
		if (idFound != NULL)
			*idFound = item.id;
		if (nameFound != NULL)
			*nameFound = item.name.c_str();
		if (lengthFound != NULL)
			*lengthFound = item.data.size();
		return true;
	}
	return false;
}


// Looks up by id, unlike the overload above, whose int32 is a position among the entries of the
// type. The extra idFound argument tells the two apart.
bool
BResources::GetResourceInfo(type_code byType, int32 andID,
	const char** nameFound, size_t* lengthFound)
{
	ResourceItem* item = fTable != NULL ? fTable->Find(byType, andID) : NULL;
	if (item == NULL)
		return false;
	if (nameFound != NULL)
		*nameFound = item->name.c_str();
	if (lengthFound != NULL)
		*lengthFound = item->data.size();
	return true;
}


bool
BResources::GetResourceInfo(type_code byType, const char* andName,
	int32* idFound, size_t* lengthFound)
{
	ResourceItem* item = fTable != NULL ? fTable->Find(byType, andName)
		: NULL;
	if (item == NULL)
		return false;
	if (idFound != NULL)
		*idFound = item->id;
	if (lengthFound != NULL)
		*lengthFound = item->data.size();
	return true;
}


ssize_t
BResources::ReadResource(type_code type, int32 id, void* data, off_t offset,
	size_t length)
{
	ResourceItem* item = fTable != NULL ? fTable->Find(type, id) : NULL;
	if (item == NULL || data == NULL || offset < 0)
		return B_BAD_VALUE;
	// An offset at or past the end reads 0 bytes, which also keeps the subtraction below from
	// wrapping. A 10 byte resource read at offset 8 with length 5 gives 2 bytes.
	if ((uint64)offset >= item->data.size())
		return 0;
	size_t count = item->data.size() - offset;
	if (count > length)
		count = length;
	memcpy(data, item->data.data() + offset, count);
	return count;
}
