// FindDirectory.h: the well-known folders, mapped onto the user's XDG
// folders (see Entry.h).
//
// B_USER_DIRECTORY and B_USER_BOOT_DIRECTORY are $HOME;
// B_USER_SETTINGS_DIRECTORY is $XDG_CONFIG_HOME (~/.config);
// B_USER_STATE_DIRECTORY is $XDG_STATE_HOME (~/.local/state);
// B_USER_CACHE_DIRECTORY is $XDG_CACHE_HOME (~/.cache);
// B_SYSTEM_TEMP_DIRECTORY is $TMPDIR or /tmp; the other user folders are
// their BeOS paths under /boot/home/config, mapped onto $HOME/config.
// With createIt, missing folders are made (the XDG ones with mode 0700,
// the others 0755). B_BAD_VALUE for an unknown folder.
#ifndef _FIND_DIRECTORY_H
#define _FIND_DIRECTORY_H

#include <SupportDefs.h>

class BPath;

typedef enum {
	B_USER_DIRECTORY = 3000,
	B_USER_CONFIG_DIRECTORY,
	B_USER_ADDONS_DIRECTORY,
	B_USER_BOOT_DIRECTORY,
	B_USER_FONTS_DIRECTORY,
	B_USER_LIB_DIRECTORY,
	B_USER_SETTINGS_DIRECTORY,
	B_USER_DESKBAR_DIRECTORY,
	B_USER_CACHE_DIRECTORY = 3020,
	B_USER_STATE_DIRECTORY,
	B_SYSTEM_TEMP_DIRECTORY = 1011,
} directory_which;

status_t find_directory(directory_which which, BPath* path,
	bool createIt = false);

#endif // _FIND_DIRECTORY_H
