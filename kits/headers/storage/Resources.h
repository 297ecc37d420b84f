// Resources.h: BResources, the typed, numbered pieces of data that an
// executable, a shared library or a resource file carries.
//
// The format is this kit's own; docs/resources-format.md describes it and
// kits/interface/shared/ResourceFormat.h holds its constants. The resources sit at the
// end of the file, after the ELF image (which stays runnable), with a
// trailer that finds them. The `rc` tool writes them; BResources reads them.
//
// SetTo() reads and checks the whole resource table at once and keeps the
// data in memory; the BFile is not needed afterwards. A file without
// resources is not an error: InitCheck() is B_OK and the set is empty. A
// damaged table (bad magic or version, entries pointing outside the file,
// sizes that overflow) gives B_BAD_DATA and an empty set; nothing is read
// outside the file.
//
// Reading only: resources are written by `rc`, so the writing calls of
// BeOS (AddResource, WriteResource, RemoveResource) are not offered.
// One thread at a time.
#ifndef _RESOURCES_H
#define _RESOURCES_H

#include <SupportDefs.h>

class BFile;

namespace BPrivate {
class ResourceTable;
}

class BResources {
public:
							BResources();
	// As SetTo(file, clobber).
							BResources(const BFile* file,
								bool clobber = false);
							~BResources();

	// Reads the resources of the open file. clobber must be false (writing
	// is not supported: B_UNSUPPORTED). B_BAD_VALUE for a NULL or unopened
	// file; B_BAD_DATA for a damaged table; read errors as they come.
			status_t		SetTo(const BFile* file, bool clobber = false);
			void			Unset();
			status_t		InitCheck() const;

	// The data of the resource, owned by this object and valid until the
	// next SetTo()/Unset() or destruction; NULL when there is none. The
	// size goes to outSize (when not NULL).
			const void*		LoadResource(type_code type, int32 id,
								size_t* outSize);
			const void*		LoadResource(type_code type, const char* name,
								size_t* outSize);

			bool			HasResource(type_code type, int32 id);
			bool			HasResource(type_code type, const char* name);

	// Information on the index-th resource of all, or of the type. The
	// name points into this object (an empty string when it has none).
	// false past the end.
			bool			GetResourceInfo(int32 byIndex,
								type_code* typeFound, int32* idFound,
								const char** nameFound,
								size_t* lengthFound);
			bool			GetResourceInfo(type_code byType,
								int32 andIndex, int32* idFound,
								const char** nameFound,
								size_t* lengthFound);
			bool			GetResourceInfo(type_code byType, int32 andID,
								const char** nameFound,
								size_t* lengthFound);
			bool			GetResourceInfo(type_code byType,
								const char* andName, int32* idFound,
								size_t* lengthFound);

	// Copies up to length bytes of the resource from offset into data;
	// B_BAD_VALUE when there is no such resource, the byte count otherwise.
			ssize_t			ReadResource(type_code type, int32 id,
								void* data, off_t offset, size_t length);

private:
							BResources(const BResources&);
			BResources&		operator=(const BResources&);

			BPrivate::ResourceTable* fTable;	// owned
			status_t		fInitStatus;
};

#endif // _RESOURCES_H
