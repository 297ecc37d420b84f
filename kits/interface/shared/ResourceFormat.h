// ResourceFormat.h: the constants and layout of the kits' resource format,
// shared by the reader (kits/interface/resource/Resources.cpp) and the writer (the
// `rc` tool). docs/resources-format.md describes the format with an example;
// the two must agree.
//
// A resource section sits at the end of a file (an ELF executable or shared
// library, which the loader does not read past its own segments, or a file
// of nothing but resources):
//
//   [ data of each resource ][ table ][ trailer ]
//
// All integers are little endian. Offsets are absolute positions in the
// file. The trailer is the file's last kTrailerSize bytes and ends with the
// magic, so a reader finds the section from the end.
#ifndef _RESOURCE_FORMAT_H
#define _RESOURCE_FORMAT_H

#include <SupportDefs.h>

#include <string.h>

namespace BPrivate {

// The last 8 bytes of a file with resources.
static const char kResourceMagic[8] = {'V', 'R', 'N', 'R', 'S', 'R', 'C', '1'};

static const uint32 kResourceVersion = 1;

// Trailer: sectionStart (uint64), tableOffset (uint64), tableSize (uint64),
// version (uint32), count (uint32), magic (8 bytes).
static const size_t kTrailerSize = 40;

// Table entry: type (uint32), id (int32), nameOffset (uint32, from the
// table's start), nameLength (uint32, without NUL), dataOffset (uint64),
// dataSize (uint64). The names follow the entries, each NUL-terminated.
static const size_t kEntrySize = 32;

// Limits a reader enforces; a file beyond them is damaged.
static const uint32 kMaxResources = 65536;
static const uint32 kMaxNameLength = 255;
static const uint64 kMaxTableSize = 16 * 1024 * 1024;
static const uint64 kMaxResourceData = 64 * 1024 * 1024;

// The resources of application information (see AppFileInfo.h).
static const uint32 kSignatureType = 'MIMS';
static const int32 kSignatureID = 1;
static const char* const kSignatureName = "BEOS:APP_SIG";
static const uint32 kFileTypeType = 'MIMS';
static const int32 kFileTypeID = 2;
static const char* const kFileTypeName = "BEOS:TYPE";
static const uint32 kAppFlagsType = 'APPF';
static const int32 kAppFlagsID = 1;
static const char* const kAppFlagsName = "BEOS:APP_FLAGS";
static const uint32 kVersionType = 'APPV';
static const int32 kAppVersionID = 1;
static const int32 kSystemVersionID = 2;
static const char* const kAppVersionName = "BEOS:APP_VERSION";
static const char* const kSystemVersionName = "BEOS:SYS_VERSION";
static const uint32 kLargeIconType = 'ICON';
static const uint32 kMiniIconType = 'MICN';
static const int32 kIconID = 101;
static const char* const kLargeIconName = "BEOS:L:STD_ICON";
static const char* const kMiniIconName = "BEOS:M:STD_ICON";
static const size_t kVersionInfoSize = 340;

inline uint32
read_le32(const uint8* p)
{
	return (uint32)p[0] | ((uint32)p[1] << 8) | ((uint32)p[2] << 16)
		| ((uint32)p[3] << 24);
}


inline uint64
read_le64(const uint8* p)
{
	return (uint64)read_le32(p) | ((uint64)read_le32(p + 4) << 32);
}


inline void
write_le32(uint8* p, uint32 value)
{
	p[0] = (uint8)value;
	p[1] = (uint8)(value >> 8);
	p[2] = (uint8)(value >> 16);
	p[3] = (uint8)(value >> 24);
}


inline void
write_le64(uint8* p, uint64 value)
{
	write_le32(p, (uint32)value);
	write_le32(p + 4, (uint32)(value >> 32));
}


struct ResourceTrailer {
	uint64	sectionStart;
	uint64	tableOffset;
	uint64	tableSize;
	uint32	version;
	uint32	count;
};

enum trailer_result {
	kNoResources,		// the file has no trailer: no resources
	kTrailerValid,
	kTrailerDamaged,	// the magic is there but the fields make no sense
};

// Checks the trailer (the last kTrailerSize bytes of a file of fileSize
// bytes) against the file; on kTrailerValid fills *trailer.
inline trailer_result
parse_trailer(const uint8* bytes, uint64 fileSize, ResourceTrailer* trailer)
{
	if (memcmp(bytes + kTrailerSize - 8, kResourceMagic, 8) != 0)
		return kNoResources;
	trailer->sectionStart = read_le64(bytes);
	trailer->tableOffset = read_le64(bytes + 8);
	trailer->tableSize = read_le64(bytes + 16);
	trailer->version = read_le32(bytes + 24);
	trailer->count = read_le32(bytes + 28);
	uint64 end = fileSize - kTrailerSize;
	if (trailer->version != kResourceVersion
		|| trailer->count > kMaxResources
		|| trailer->tableSize > kMaxTableSize
		|| trailer->sectionStart > trailer->tableOffset
		|| trailer->tableOffset > end
		|| trailer->tableSize != end - trailer->tableOffset
		|| trailer->tableSize < (uint64)trailer->count * kEntrySize)
		return kTrailerDamaged;
	return kTrailerValid;
}

} // namespace BPrivate

#endif // _RESOURCE_FORMAT_H
