// ReplicantLoader.h: rebuilding a replicant view from its archive inside the
// Deskbar.
//
// The archive's "add_on" field names the signature of the application whose
// image holds the view's class; the image is looked up in the application
// registry (Registry.h) and nothing else: a path never comes from the
// archive. The image is loaded with dlopen and the class's
// `<Class>::Instantiate(BMessage*)` is found by its C++ name, so the class
// named first in the archive's "class" field must be a plain identifier at
// namespace scope, exported from the image.
//
// Images stay loaded for the life of the process: views and the code they
// started (loopers, timers) may outlive any one item.
//
// Threads: used by the Deskbar application's thread only.
#ifndef _REPLICANT_LOADER_H
#define _REPLICANT_LOADER_H

#include <SupportDefs.h>

#include <map>
#include <string>

class BMessage;
class BView;

namespace BPrivate {

class ReplicantLoader {
public:
							ReplicantLoader();
	// Leaves the images loaded (see above).
							~ReplicantLoader();

	// Rebuilds the view. B_OK and *view, owned by the caller; or
	// B_BAD_VALUE (no "add_on", no valid class name, Instantiate refused
	// the archive), B_LAUNCH_FAILED_APP_NOT_FOUND (no image registered for
	// the signature), B_MISSING_LIBRARY (the image does not load),
	// B_MISSING_SYMBOL (no such class in it), B_BAD_TYPE (the object is not
	// a view). reason says more, for the session log.
			status_t		Instantiate(BMessage* archive, BView** view,
								std::string* reason);

private:
			void*			_Load(const std::string& path,
								std::string* reason);

			// Image path -> dlopen handle; never closed.
			std::map<std::string, void*> fImages;
};

}	// namespace BPrivate

#endif // _REPLICANT_LOADER_H
