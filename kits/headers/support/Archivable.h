// Archivable.h: objects that can be stored in a BMessage and rebuilt from it.
//
// Archive() adds the field "class" (B_STRING_TYPE) holding the object's class
// name, most derived first then each base class that archives, as BeOS does.
// An archive is rebuilt by the class's static Instantiate(), which must check
// validate_instantiation() before it builds anything.
#ifndef _ARCHIVABLE_H
#define _ARCHIVABLE_H

#include <SupportDefs.h>

class BMessage;

class BArchivable {
public:
							BArchivable();
							BArchivable(BMessage* from);
	virtual					~BArchivable();

	// Adds "class" with this object's class name; deep asks for owned
	// objects to be archived too.
	virtual	status_t		Archive(BMessage* into, bool deep = true) const;
	static	BArchivable*	Instantiate(BMessage* from);
};

typedef BArchivable* (*instantiation_func)(BMessage*);

// True when the archive's "class" field names className (in any item); sets
// errno to B_BAD_VALUE otherwise.
bool validate_instantiation(BMessage* from, const char* className);

#endif // _ARCHIVABLE_H
