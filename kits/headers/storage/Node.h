// Node.h: BNode, an open file-system node (a file or a directory).
#ifndef _NODE_H
#define _NODE_H

#include <StorageDefs.h>

#include <sys/stat.h>

struct entry_ref;
class BEntry;

class BNode {
public:
							BNode();
							BNode(const char* path);
							BNode(const entry_ref* ref);
	virtual					~BNode();

			status_t		InitCheck() const;
			status_t		SetTo(const char* path);
			status_t		SetTo(const entry_ref* ref);
	virtual	void			Unset();

	// Flushes the node's data (and, for a directory, its entries) to disk.
			status_t		Sync();

			status_t		GetStat(struct stat* st) const;
			status_t		GetPermissions(mode_t* permissions) const;
			status_t		SetPermissions(mode_t permissions);
			status_t		GetOwner(uid_t* owner) const;
			status_t		GetSize(off_t* size) const;

protected:
			// The kits' own: the open descriptor, or -1.
			int				FD() const;
			status_t		_SetFD(int fd);

			int				fFD;
			status_t		fCStatus;
};

#endif // _NODE_H
