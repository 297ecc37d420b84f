// Path.h: BPath, an absolute path. BPaths hold Linux paths: a BeOS path given
// to SetTo is mapped as Entry.h says.
#ifndef _PATH_H
#define _PATH_H

#include <StorageDefs.h>

struct entry_ref;

class BPath {
public:
							BPath();
							BPath(const char* path, const char* leaf = NULL,
								bool normalize = false);
							BPath(const entry_ref* ref);
							BPath(const BPath& other);
	virtual					~BPath();

			BPath&			operator=(const BPath& other);
			bool			operator==(const BPath& other) const;
			bool			operator==(const char* path) const;

			status_t		InitCheck() const;
			status_t		SetTo(const char* path, const char* leaf = NULL,
								bool normalize = false);
			status_t		SetTo(const entry_ref* ref);
			void			Unset();
			status_t		Append(const char* path, bool normalize = false);

			const char*		Path() const;
			const char*		Leaf() const;
			status_t		GetParent(BPath* path) const;

private:
			char*			fName;
			status_t		fStatus;
};

#endif // _PATH_H
