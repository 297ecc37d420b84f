// BPath: an absolute Linux path, made from a BeOS path (Path.h).

#include <Path.h>

#include <Entry.h>
#include <EntryRefAccess.h>
#include <KitPaths.h>

#include <stdlib.h>
#include <string.h>

#include <string>

// Keeps one absolute path as an owned string with a status, and takes it apart or extends it. The
// path form of SetTo maps and cleans its input through AbsoluteLinuxPathFor, while the ref form
// copies the ref's path unchanged. Append goes back through SetTo, so a result is cleaned in the
// same way. On failure SetTo leaves fName NULL and the reason in fStatus.
BPath::BPath()
	:
	fName(NULL),
	fStatus(B_NO_INIT)
{
}


BPath::BPath(const char* path, const char* leaf, bool normalize)
	:
	fName(NULL),
	fStatus(B_NO_INIT)
{
	SetTo(path, leaf, normalize);
}


BPath::BPath(const entry_ref* ref)
	:
	fName(NULL),
	fStatus(B_NO_INIT)
{
	SetTo(ref);
}


BPath::BPath(const BPath& other)
	:
	fName(other.fName != NULL ? strdup(other.fName) : NULL),
	fStatus(other.fStatus)
{
}


BPath::~BPath()
{
	free(fName);
}


BPath&
BPath::operator=(const BPath& other)
{
	if (this != &other) {
		char* copy = other.fName != NULL ? strdup(other.fName) : NULL;
		free(fName);
		fName = copy;
		fStatus = other.fStatus;
	}
	return *this;
}


bool
BPath::operator==(const BPath& other) const
{
	// Two unset paths are equal, whatever their status; an unset path never equals a set one.
	if (fName == NULL || other.fName == NULL)
		return fName == other.fName;
	return strcmp(fName, other.fName) == 0;
}


bool
BPath::operator==(const char* path) const
{
	if (fName == NULL || path == NULL)
		return fName == NULL && path == NULL;
	return strcmp(fName, path) == 0;
}


status_t
BPath::InitCheck() const
{
	return fStatus;
}


status_t
BPath::SetTo(const char* path, const char* leaf, bool normalize)
{
	Unset();
	if (path == NULL || path[0] == '\0')
		return fStatus = B_BAD_VALUE;
	// The leaf must be relative, though it may have several components.
	if (leaf != NULL && leaf[0] == '/')
		return fStatus = B_BAD_VALUE;
	// Paths are always cleaned up lexically; normalize additionally
	// resolves symbolic links where the path exists.
	std::string full = BPrivate::AbsoluteLinuxPathFor(path);
	// Cleaning again resolves dots in the leaf: "/tmp" with "a/../b" gives "/tmp/b".
	if (leaf != NULL && leaf[0] != '\0')
		full = BPrivate::AbsoluteLinuxPathFor((full + "/" + leaf).c_str());
	if (full.empty())
		return fStatus = B_BAD_VALUE;
	if (normalize) {
		char* resolved = realpath(full.c_str(), NULL);
		// If realpath fails, the lexically cleaned path is kept and the call still succeeds.
		if (resolved != NULL) {
			full = resolved;
			free(resolved);
		}
	}
	fName = strdup(full.c_str());
	return fStatus = fName != NULL ? B_OK : B_NO_MEMORY;
}


status_t
BPath::SetTo(const entry_ref* ref)
{
	Unset();
	if (ref == NULL || BPrivate::EntryRefAccess::Path(*ref) == NULL)
		return fStatus = B_BAD_VALUE;
	fName = strdup(BPrivate::EntryRefAccess::Path(*ref));
	return fStatus = fName != NULL ? B_OK : B_NO_MEMORY;
}


void
BPath::Unset()
{
	free(fName);
	fName = NULL;
	fStatus = B_NO_INIT;
}


status_t
BPath::Append(const char* path, bool normalize)
{
	if (fStatus != B_OK)
		return fStatus;
	if (path == NULL || path[0] == '/')
		return B_BAD_VALUE;
	// SetTo frees fName before it reads its argument, so the base has to be a copy.
	std::string base = fName;
	return SetTo(base.c_str(), path, normalize);
}


// The pointer belongs to the object and is valid only until the path is changed or the object
// destroyed.
const char*
BPath::Path() const
{
	return fName;
}


const char*
BPath::Leaf() const
{
	if (fName == NULL)
		return NULL;
	// The root has no leaf and gives "", whereas an unset path gives NULL.
	if (strcmp(fName, "/") == 0)
		return "";
	const char* slash = strrchr(fName, '/');
	return slash != NULL ? slash + 1 : fName;
}


status_t
BPath::GetParent(BPath* path) const
{
	if (path == NULL)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (strcmp(fName, "/") == 0)
		return B_ENTRY_NOT_FOUND;
	// The parent is worked out in a copy before path is touched, so path may be this object
	// itself, and repeated calls can climb until the root returns B_ENTRY_NOT_FOUND.
	std::string parent = fName;
	size_t slash = parent.rfind('/');
	// For "/tmp" the slash is at 0 and substr would give an empty string, so the root is named
	// outright.
	parent = slash == 0 ? "/" : parent.substr(0, slash);
	// The parent is a Linux path already; copy it without mapping.
	path->Unset();
	path->fName = strdup(parent.c_str());
	path->fStatus = path->fName != NULL ? B_OK : B_NO_MEMORY;
	return path->fStatus;
}
