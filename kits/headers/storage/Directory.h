// Directory.h: BDirectory and create_directory.
//
// A BDirectory is a BNode open on a folder; Sync() flushes the folder's
// entries (an fsync of the folder), which makes a rename into it durable.
#ifndef _DIRECTORY_H
#define _DIRECTORY_H

#include <Node.h>

class BEntry;
class BFile;

class BDirectory : public BNode {
public:
							BDirectory();
							BDirectory(const char* path);
							BDirectory(const entry_ref* ref);
	virtual					~BDirectory();

			status_t		SetTo(const char* path);
			status_t		SetTo(const entry_ref* ref);

			bool			Contains(const char* path) const;
			status_t		GetNextEntry(BEntry* entry,
								bool traverse = false);
			status_t		Rewind();
			int32			CountEntries() const;

	// Create a new folder or file at path (relative to this folder, or
	// absolute), failing with B_FILE_EXISTS when anything is there already,
	// a symbolic link included. A new folder gets 0777 less the umask, a
	// new file 0644 less the umask, as any new node; set the final mode
	// with SetPermissions. On success the object passed (when not NULL) is
	// open on the new node; CreateFile opens it for reading and writing,
	// erasing an existing file when failIfExists is false.
			status_t		CreateDirectory(const char* path,
								BDirectory* directory);
			status_t		CreateFile(const char* path, BFile* file,
								bool failIfExists = false);

private:
			// The open listing (a DIR*) for GetNextEntry; owned.
			void*			fDir;
			// The folder's Linux path, for the entries it hands out; owned.
			char*			fPath;
};

// Creates the folder and every missing parent with the given mode (a BeOS
// path, mapped as Entry.h says). B_OK when it exists already as a folder.
status_t create_directory(const char* path, mode_t mode);

#endif // _DIRECTORY_H
