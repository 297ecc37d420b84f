// find_directory: the BeOS folders, through the same mapping as every other
// path (KitPaths.h).

#include <FindDirectory.h>

#include <Directory.h>
#include <KitPaths.h>
#include <Path.h>

#include <stdlib.h>

#include <string>

// Turns a folder constant into a Linux path, makes the folder if asked and stores the result in
// path. The switch picks the folder and the mode for creating it, create_directory does the
// making, and BPath::SetTo comes last, so an unknown constant or a failed creation leaves path as
// it was.
status_t
find_directory(directory_which which, BPath* path, bool createIt)
{
	if (path == NULL)
		return B_BAD_VALUE;

	std::string folder;
	// The XDG base folders are the user's alone (0700), as the XDG rules
	// ask; the others are ordinary folders.
	mode_t mode = 0755;
	switch (which) {
		case B_USER_DIRECTORY:
		case B_USER_BOOT_DIRECTORY:
			folder = BPrivate::LinuxPathFor("/boot/home");
			break;
		case B_USER_CONFIG_DIRECTORY:
			folder = BPrivate::LinuxPathFor("/boot/home/config");
			break;
		case B_USER_ADDONS_DIRECTORY:
			folder = BPrivate::LinuxPathFor("/boot/home/config/add-ons");
			break;
		case B_USER_FONTS_DIRECTORY:
			folder = BPrivate::LinuxPathFor("/boot/home/config/fonts");
			break;
		case B_USER_LIB_DIRECTORY:
			folder = BPrivate::LinuxPathFor("/boot/home/config/lib");
			break;
		// With HOME at "/home/u" and no XDG variable set this is "/home/u/.config", whereas
		// B_USER_CONFIG_DIRECTORY is "/home/u/config".
		case B_USER_SETTINGS_DIRECTORY:
			folder = BPrivate::UserConfigFolder();
			mode = 0700;
			break;
		case B_USER_DESKBAR_DIRECTORY:
			folder = BPrivate::LinuxPathFor("/boot/home/config/be");
			break;
		case B_USER_CACHE_DIRECTORY:
			folder = BPrivate::UserCacheFolder();
			mode = 0700;
			break;
		case B_USER_STATE_DIRECTORY:
			folder = BPrivate::UserStateFolder();
			mode = 0700;
			break;
		case B_SYSTEM_TEMP_DIRECTORY:
		{
			const char* temp = getenv("TMPDIR");
			// A relative or empty TMPDIR is ignored.
			folder = temp != NULL && temp[0] == '/' ? temp : "/tmp";
			break;
		}
		default:
			return B_BAD_VALUE;
	}

	// A folder that exists already counts as success and keeps its permissions.
	if (createIt) {
		status_t status = create_directory(folder.c_str(), mode);
		if (status != B_OK)
			return status;
	}
	return path->SetTo(folder.c_str());
}
