// ReplicantLoader.cpp: registry lookup, dlopen and the Instantiate symbol.
#include "ReplicantLoader.h"

#include <Archivable.h>
#include <Message.h>
#include <View.h>

#include <dlfcn.h>
#include <string.h>

#include <exception>

#include "InstantiationSymbol.h"
#include "Registry.h"

namespace BPrivate {

// Turns an archived view back into a live one by running code from the application image its
// archive names. Instantiate() resolves the "add_on" signature to an image path, gets a handle for
// it from _Load(), and calls the function there whose symbol derives from the "class" name. A
// failure at any step leaves *view NULL and a readable text in *reason.
ReplicantLoader::ReplicantLoader()
{
}


// The images are not closed here, since a view that is still alive runs code inside them.
ReplicantLoader::~ReplicantLoader()
{
}


status_t
ReplicantLoader::Instantiate(BMessage* archive, BView** view,
	std::string* reason)
{
	*view = NULL;
	const char* signature;
	if (archive->FindString("add_on", &signature) != B_OK) {
		*reason = "the archive has no \"add_on\" signature";
		return B_BAD_VALUE;
	}
	const char* className;
	std::string symbol;
	if (archive->FindString("class", 0, &className) != B_OK
		|| !instantiation_symbol(className, &symbol)) {
		*reason = "the archive names no valid class";
		return B_BAD_VALUE;
	}

	std::string path;
	status_t status = find_app_image(signature, &path);
	if (status != B_OK) {
		*reason = std::string("no image is registered for ") + signature;
		return B_LAUNCH_FAILED_APP_NOT_FOUND;
	}

	void* image = _Load(path, reason);
	if (image == NULL)
		return B_MISSING_LIBRARY;

	// dlsym hands out a data pointer; POSIX guarantees that it converts to
	// the function's type.
	instantiation_func instantiate
		= reinterpret_cast<instantiation_func>(dlsym(image, symbol.c_str()));
	if (instantiate == NULL) {
		*reason = std::string(path) + " has no " + className
			+ "::Instantiate(BMessage*)";
		return B_MISSING_SYMBOL;
	}

	BArchivable* object = NULL;
	// The function is the replicant's own code; an exception from it becomes an error for this one
	// archive.
	try {
		object = instantiate(archive);
	} catch (const std::exception& exception) {
		*reason = std::string(className) + "::Instantiate failed: "
			+ exception.what();
		return B_BAD_VALUE;
	} catch (...) {
		*reason = std::string(className) + "::Instantiate failed";
		return B_BAD_VALUE;
	}
	if (object == NULL) {
		*reason = std::string(className) + "::Instantiate refused the archive";
		return B_BAD_VALUE;
	}
	BView* result = dynamic_cast<BView*>(object);
	if (result == NULL) {
		delete object;
		*reason = std::string(className) + " is not a view";
		return B_BAD_TYPE;
	}
	*view = result;
	return B_OK;
}


void*
ReplicantLoader::_Load(const std::string& path, std::string* reason)
{
	// Only successful loads are remembered, so a path that failed is tried again on the next call.
	auto found = fImages.find(path);
	if (found != fImages.end())
		return found->second;
	// RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL
	// keeps one image's symbols from resolving another's.
	void* image = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (image == NULL) {
		const char* error = dlerror();
		*reason = std::string("cannot load ") + path + ": "
			+ (error != NULL ? error : "unknown error");
		return NULL;
	}
	fImages[path] = image;
	return image;
}

}	// namespace BPrivate
