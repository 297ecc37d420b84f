// Entry.h: entry_ref and BEntry, names of files.
//
// Paths given to the storage kit are BeOS paths; those under /boot/home are
// mapped onto the user's home and XDG folders (kits/storage/shared/KitPaths.h):
// /boot/home/config/settings/X -> $XDG_CONFIG_HOME/X (default ~/.config/X),
// /boot/home/X -> $HOME/X. Other paths are used as they stand.
#ifndef _ENTRY_H
#define _ENTRY_H

#include <StorageDefs.h>

class BPath;

namespace BPrivate {
class EntryRefAccess;
}

struct entry_ref {
							entry_ref();
							entry_ref(dev_t device, ino_t directory,
								const char* name);
							entry_ref(const entry_ref& other);
							~entry_ref();

			entry_ref&		operator=(const entry_ref& other);
			bool			operator==(const entry_ref& other) const;
			bool			operator!=(const entry_ref& other) const;

			status_t		set_name(const char* name);

			dev_t			device;
			ino_t			directory;
			// The leaf name; owned.
			char*			name;

private:
	friend class BPrivate::EntryRefAccess;

			// The absolute Linux path of the entry; owned. This kit finds
			// files by path, since Linux cannot open a directory by inode.
			char*			path;
};

// Fills ref for a (BeOS) path; the entry need not exist, its folder must.
status_t get_ref_for_path(const char* path, entry_ref* ref);

class BEntry {
public:
							BEntry();
							BEntry(const char* path, bool traverse = false);
							BEntry(const entry_ref* ref,
								bool traverse = false);
							BEntry(const BEntry& other);
	virtual					~BEntry();

			BEntry&			operator=(const BEntry& other);

			status_t		InitCheck() const;
			status_t		SetTo(const char* path, bool traverse = false);
			status_t		SetTo(const entry_ref* ref,
								bool traverse = false);
			void			Unset();

			bool			Exists() const;
			bool			IsFile() const;
			bool			IsDirectory() const;
	// The entry itself is a symbolic link (not followed).
			bool			IsSymLink() const;
			status_t		GetRef(entry_ref* ref) const;
			status_t		GetPath(BPath* path) const;
			status_t		GetName(char* buffer) const;
			status_t		GetSize(off_t* size) const;

	// Renames the entry to the (BeOS) path, replacing what is there when
	// clobber is true; atomic on one file system.
			status_t		Rename(const char* path, bool clobber = false);
			status_t		Remove();

private:
			char*			fPath;
			status_t		fStatus;
};

#endif // _ENTRY_H
