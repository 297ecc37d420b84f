// AppFileInfo.h: BAppFileInfo, the application information an executable
// carries in its resources: signature, application flags, version, icons,
// file type.
//
// The information is read from the file's resources (Resources.h), under
// these types, ids and names (kits/interface/shared/ResourceFormat.h):
//   signature   'MIMS' 1    "BEOS:APP_SIG"      NUL-terminated MIME string
//   file type   'MIMS' 2    "BEOS:TYPE"         NUL-terminated MIME string
//   app flags   'APPF' 1    "BEOS:APP_FLAGS"    uint32, little endian
//   version     'APPV' 1    "BEOS:APP_VERSION"  version_info, see below
//   large icon  'ICON' 101  "BEOS:L:STD_ICON"   32x32 B_CMAP8, 1024 bytes
//   mini icon   'MICN' 101  "BEOS:M:STD_ICON"   16x16 B_CMAP8, 256 bytes
// The system version (B_SYSTEM_VERSION_KIND) is 'APPV' 2.
//
// Reading only; the `rc` tool writes the resources. One thread at a time.
#ifndef _APP_FILE_INFO_H
#define _APP_FILE_INFO_H

#include <StorageDefs.h>
#include <SupportDefs.h>

class BBitmap;
class BFile;
class BResources;

#ifndef B_MIME_TYPE_LENGTH
#define B_MIME_TYPE_LENGTH (B_FILE_NAME_LENGTH)
#endif

enum icon_size {
	B_LARGE_ICON = 32,
	B_MINI_ICON = 16,
};

enum version_kind {
	B_APP_VERSION_KIND = 0,
	B_SYSTEM_VERSION_KIND = 1,
};

// Varieties of a version.
enum {
	B_APPV_DEVELOPMENT = 0,
	B_APPV_ALPHA = 1,
	B_APPV_BETA = 2,
	B_APPV_GAMMA = 3,
	B_APPV_GOLDEN_MASTER = 4,
	B_APPV_FINAL = 5,
};

// Stored as five uint32 values, little endian, then the two texts, each
// NUL-padded to its full length: 340 bytes in all.
struct version_info {
			uint32			major;
			uint32			middle;
			uint32			minor;
			uint32			variety;
			uint32			internal;
			char			short_info[64];
			char			long_info[256];
};

class BAppFileInfo {
public:
							BAppFileInfo();
	// As SetTo(file).
							BAppFileInfo(BFile* file);
							~BAppFileInfo();

	// Reads the resources of the open file; the file is not kept and may be
	// closed afterwards. B_BAD_VALUE for a NULL or unopened file, B_BAD_DATA
	// for damaged resources. A file without resources gives B_OK, and each
	// Get call below then answers B_NAME_NOT_FOUND.
			status_t		SetTo(BFile* file);
			status_t		InitCheck() const;

	// Each Get: B_NO_INIT before a successful SetTo, B_BAD_VALUE for a
	// NULL argument, B_NAME_NOT_FOUND when the file lacks the resource,
	// B_BAD_DATA when the resource has the wrong size or is not
	// NUL-terminated. Nothing is written to the argument on failure.

	// signature: room for B_MIME_TYPE_LENGTH bytes.
			status_t		GetSignature(char* signature) const;
	// type: room for B_MIME_TYPE_LENGTH bytes.
			status_t		GetType(char* type) const;
			status_t		GetAppFlags(uint32* flags) const;
			status_t		GetVersionInfo(version_info* info,
								version_kind kind) const;
	// icon: a valid bitmap of the icon's size (16x16 or 32x32 bounds). The
	// icon is stored as B_CMAP8 and converted into the bitmap's colour
	// space (B_CMAP8, B_RGB32 and B_RGBA32; transparent pixels become
	// B_TRANSPARENT_MAGIC_CMAP8 or B_TRANSPARENT_32_BIT). B_BAD_VALUE for a
	// bitmap of another size or space.
			status_t		GetIcon(BBitmap* icon, icon_size which) const;

private:
							BAppFileInfo(const BAppFileInfo&);
			BAppFileInfo&	operator=(const BAppFileInfo&);

			BResources*		fResources;		// owned
			status_t		fInitStatus;
};

#endif // _APP_FILE_INFO_H
