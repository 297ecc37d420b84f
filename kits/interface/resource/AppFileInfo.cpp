// AppFileInfo.cpp: BAppFileInfo, an application's information read from
// the resources of its file.
#include <AppFileInfo.h>

#include <Bitmap.h>
#include <File.h>
#include <Resources.h>

#include <string.h>

#include <new>

#include "ResourceFormat.h"


using namespace BPrivate;


// Gives access to the signature, type, flags, version and icons stored in an application file's
// resource section. SetTo() loads the section into a BResources that this object owns and records
// the outcome in fInitStatus. The getters need that load to have succeeded; they look up one
// resource by type and id and check its size before writing to the caller's memory. After a failed
// load they return B_NO_INIT, while InitCheck() keeps the actual reason.
BAppFileInfo::BAppFileInfo()
	:
	fResources(NULL),
	fInitStatus(B_NO_INIT)
{
}


BAppFileInfo::BAppFileInfo(BFile* file)
	:
	fResources(NULL),
	fInitStatus(B_NO_INIT)
{
	SetTo(file);
}


BAppFileInfo::~BAppFileInfo()
{
	delete fResources;
}


status_t
BAppFileInfo::SetTo(BFile* file)
{
	delete fResources;
	// Cleared at once: the error returns below would otherwise leave a dangling pointer for the
	// destructor to delete again. A failed SetTo() thus also drops the previous file's resources.
	fResources = NULL;
	if (file == NULL || file->InitCheck() != B_OK)
		return fInitStatus = B_BAD_VALUE;
	BResources* resources = new(std::nothrow) BResources;
	if (resources == NULL)
		return fInitStatus = B_NO_MEMORY;
	status_t status = resources->SetTo(file);
	if (status != B_OK) {
		delete resources;
		return fInitStatus = status;
	}
	fResources = resources;
	return fInitStatus = B_OK;
}


status_t
BAppFileInfo::InitCheck() const
{
	return fInitStatus;
}


// Copies a MIME string resource (NUL-terminated, shorter than
// B_MIME_TYPE_LENGTH) into buffer.
static status_t
get_string(BResources* resources, status_t init, type_code type, int32 id,
	char* buffer)
{
	if (init != B_OK || resources == NULL)
		return B_NO_INIT;
	if (buffer == NULL)
		return B_BAD_VALUE;
	size_t size;
	const char* data = (const char*)resources->LoadResource(type, id, &size);
	if (data == NULL)
		return B_NAME_NOT_FOUND;
	// The NUL must lie within the resource, or strcpy() would run past its end: "abc" stored in 3
	// bytes is refused, in 4 bytes accepted. The caller's buffer needs room for B_MIME_TYPE_LENGTH
	// bytes.
	if (size == 0 || size > B_MIME_TYPE_LENGTH
		|| memchr(data, '\0', size) == NULL)
		return B_BAD_DATA;
	strcpy(buffer, data);
	return B_OK;
}


status_t
BAppFileInfo::GetSignature(char* signature) const
{
	return get_string(fResources, fInitStatus, kSignatureType, kSignatureID,
		signature);
}


status_t
BAppFileInfo::GetType(char* type) const
{
	return get_string(fResources, fInitStatus, kFileTypeType, kFileTypeID,
		type);
}


status_t
BAppFileInfo::GetAppFlags(uint32* flags) const
{
	if (fInitStatus != B_OK || fResources == NULL)
		return B_NO_INIT;
	if (flags == NULL)
		return B_BAD_VALUE;
	size_t size;
	const uint8* data = (const uint8*)fResources->LoadResource(kAppFlagsType,
		kAppFlagsID, &size);
	if (data == NULL)
		return B_NAME_NOT_FOUND;
	if (size != 4)
		return B_BAD_DATA;
	*flags = read_le32(data);
	return B_OK;
}


status_t
BAppFileInfo::GetVersionInfo(version_info* info, version_kind kind) const
{
	if (fInitStatus != B_OK || fResources == NULL)
		return B_NO_INIT;
	if (info == NULL
		|| (kind != B_APP_VERSION_KIND && kind != B_SYSTEM_VERSION_KIND))
		return B_BAD_VALUE;
	size_t size;
	const uint8* data = (const uint8*)fResources->LoadResource(kVersionType,
		kind == B_APP_VERSION_KIND ? kAppVersionID : kSystemVersionID, &size);
	if (data == NULL)
		return B_NAME_NOT_FOUND;
	// The fixed offsets below depend on this check. Five 32-bit numbers fill bytes 0 to 19, the
	// short text bytes 20 to 83 and the long text bytes 84 to 339.
	if (size != kVersionInfoSize)
		return B_BAD_DATA;
	// The texts must end inside their fields.
	if (memchr(data + 20, '\0', 64) == NULL
		|| memchr(data + 84, '\0', 256) == NULL)
		return B_BAD_DATA;
	version_info result;
	result.major = read_le32(data);
	result.middle = read_le32(data + 4);
	result.minor = read_le32(data + 8);
	result.variety = read_le32(data + 12);
	result.internal = read_le32(data + 16);
	memcpy(result.short_info, data + 20, 64);
	memcpy(result.long_info, data + 84, 256);
	*info = result;
	return B_OK;
}


status_t
BAppFileInfo::GetIcon(BBitmap* icon, icon_size which) const
{
	if (fInitStatus != B_OK || fResources == NULL)
		return B_NO_INIT;
	if (icon == NULL || !icon->IsValid()
		|| (which != B_LARGE_ICON && which != B_MINI_ICON))
		return B_BAD_VALUE;
	// The value of which is also the icon's side in pixels. BRect edges are inclusive, so a 32
	// pixel icon has an integer width of 31.
	BRect bounds = icon->Bounds();
	if (bounds.IntegerWidth() + 1 != which
		|| bounds.IntegerHeight() + 1 != which)
		return B_BAD_VALUE;
	color_space space = icon->ColorSpace();
	if (space != B_CMAP8 && space != B_RGB32 && space != B_RGBA32)
		return B_BAD_VALUE;
	size_t size;
	const void* data = fResources->LoadResource(
		which == B_LARGE_ICON ? kLargeIconType : kMiniIconType, kIconID,
		&size);
	if (data == NULL)
		return B_NAME_NOT_FOUND;
	// One palette byte per pixel: 1024 bytes for the large icon, 256 for the mini one.
	if (size != (size_t)which * which)
		return B_BAD_DATA;
	if (space == B_CMAP8) {
		// Rows of which bytes: 16 and 32 are multiples of 4, so the rows
		// carry no padding and the bits match one for one.
		icon->SetBits(data, (int32)size, 0, B_CMAP8);
		return B_OK;
	}
	// Here which serves as the bytes per source row. The conversion also carries over the
	// palette's transparent index.
	return icon->ImportBits(data, (int32)size, which, 0, B_CMAP8);
}
