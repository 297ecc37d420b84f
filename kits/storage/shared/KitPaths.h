// KitPaths.h: where BeOS paths live on Linux (kits/storage/KitPaths.cpp).
//
// /boot/home/config/settings/X -> $XDG_CONFIG_HOME/X (default ~/.config/X)
// /boot/home/X                 -> $HOME/X
// anything else                -> unchanged
//
// This is the kits' one home for where the user's folders are; every kit,
// server and tool asks here. The XDG variables count only when they hold an
// absolute path, as the XDG base directory rules say; otherwise the default
// under $HOME is used. $HOME itself falls back to the password database. The environment is read on
// every call, so tests may point it elsewhere at any time (before starting
// threads that call into the storage kit).
#ifndef _KIT_PATHS_H
#define _KIT_PATHS_H

#include <SupportDefs.h>

#include <string>

struct entry_ref;

namespace BPrivate {

// The Linux path for a BeOS path; relative paths stay relative.
std::string LinuxPathFor(const char* beosPath);

// The same, made absolute against the working folder and cleaned up
// lexically: no "." or empty components, ".." taken back one component,
// no trailing slash. Empty when path is NULL or empty.
std::string AbsoluteLinuxPathFor(const char* beosPath);

std::string UserHomeFolder();		// $HOME
std::string UserConfigFolder();		// $XDG_CONFIG_HOME or ~/.config
std::string UserDataFolder();		// $XDG_DATA_HOME or ~/.local/share
std::string UserStateFolder();		// $XDG_STATE_HOME or ~/.local/state
std::string UserCacheFolder();		// $XDG_CACHE_HOME or ~/.cache
// $XDG_RUNTIME_DIR, or empty when it is unset or not absolute: the folder
// has no default, and each caller says what it does without one.
std::string UserRuntimeFolder();

// Fills ref for an absolute Linux path (no mapping): name and path always,
// device and directory from the parent folder when it exists (0 otherwise).
status_t RefForLinuxPath(const char* linuxPath, entry_ref* ref);

}	// namespace BPrivate

#endif // _KIT_PATHS_H
