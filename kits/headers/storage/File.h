// File.h: BFile, a file opened for reading and writing.
//
// SetTo opens with the open modes of StorageDefs.h. A file created by SetTo
// gets the permissions 0644 less the umask, as a BeOS file would. Setting
// other permissions afterwards (SetPermissions) does not take back a
// descriptor another user opened in between, so a file that must stay
// private is created in a folder that nobody else may enter.
// Errors are status_t values (errno is mapped in one place).
//
// B_FAIL_IF_EXISTS creates the file and fails with B_FILE_EXISTS when it is
// there already, a symbolic link included (one step, O_EXCL, O_NOFOLLOW). B_ERASE_FILE truncates only when the
// file is opened for writing; a read-only open never erases. A folder
// cannot be opened as a BFile (B_IS_A_DIRECTORY). Sync() (from BNode)
// flushes the file's data to disk. A BFile belongs to one thread at a time.
#ifndef _FILE_H
#define _FILE_H

#include <DataIO.h>
#include <Node.h>

class BEntry;
struct entry_ref;

class BFile : public BNode, public BPositionIO {
public:
							BFile();
							BFile(const char* path, uint32 openMode);
							BFile(const entry_ref* ref, uint32 openMode);
							BFile(const BEntry* entry, uint32 openMode);
	virtual					~BFile();

			status_t		SetTo(const char* path, uint32 openMode);
			status_t		SetTo(const entry_ref* ref, uint32 openMode);
			status_t		SetTo(const BEntry* entry, uint32 openMode);
	virtual	void			Unset();

			bool			IsReadable() const;
			bool			IsWritable() const;

	virtual	ssize_t			Read(void* buffer, size_t size);
	virtual	ssize_t			Write(const void* buffer, size_t size);
	virtual	ssize_t			ReadAt(off_t position, void* buffer,
								size_t size);
	virtual	ssize_t			WriteAt(off_t position, const void* buffer,
								size_t size);
	virtual	off_t			Seek(off_t position, uint32 seekMode);
	virtual	off_t			Position() const;
	virtual	status_t		SetSize(off_t size);
	virtual	status_t		GetSize(off_t* size) const;

private:
			uint32			fMode;
};

#endif // _FILE_H
