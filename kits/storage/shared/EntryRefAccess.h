// EntryRefAccess.h: the kits' own view of an entry_ref: the absolute Linux
// path by which the storage kit finds the entry.
#ifndef _ENTRY_REF_ACCESS_H
#define _ENTRY_REF_ACCESS_H

#include <Entry.h>

#include <stdlib.h>

namespace BPrivate {

class EntryRefAccess {
public:
	// NULL for a ref that names nothing.
	static	const char*		Path(const entry_ref& ref)
								{ return ref.path; }
	// Gives ref the malloc()ed path (owned from now on; NULL clears it).
	static	void			AdoptPath(entry_ref* ref, char* path)
								{ free(ref->path); ref->path = path; }
};

}	// namespace BPrivate

#endif // _ENTRY_REF_ACCESS_H
