// Registry.h: the application registry, which executable (and, for an
// add-on, which image) a signature names (kits/app/roster/Registry.cpp).
//
// The build writes one file per signature (cmake/Registry.cmake), named by
// the signature with each '/' turned into '+', of "key=value" lines:
// "signature=", "executable=", "image=" and "flags=" (the application flags
// of Roster.h, decimal or 0x hex). A relative executable or image path is
// taken from the folder that holds the registry file, which is how the
// installed registry names its programs (cmake/Install.cmake), so the
// installed tree works wherever it is moved. The folders searched, first
// match wins:
//   1. the per-user registry, $XDG_DATA_HOME/bekits/registry/apps
//      (default ~/.local/share/bekits/registry/apps);
//   2. the registry of an installed tree, <folder of libbe.so>/
//      registry/apps, found with dladdr;
//   3. the registry of a build tree, <folder of libbe.so>/../registry/apps,
//      so a test with a temporary HOME still finds the built applications.
// No path of the build is compiled in: an installed tree never reaches
// back into the build it came from.
// Signatures are compared without regard to case, as MIME types are.
#ifndef _REGISTRY_H
#define _REGISTRY_H

#include <SupportDefs.h>

#include <string>
#include <vector>

namespace BPrivate {

struct RegistryEntry {
			std::string		signature;
			std::string		executable;
			std::string		image;
			uint32			flags;
			// Whether the entry named the flags (else flags is
			// B_MULTIPLE_LAUNCH, the default of an application without
			// flags of its own).
			bool			hasFlags;
			// The registry file the entry came from.
			std::string		file;
};

// The folders above, in search order; missing ones are left out.
std::vector<std::string> registry_folders();

// B_OK and the entry, B_BAD_VALUE for a signature that cannot name an
// entry (empty, too long, a path component), or
// B_LAUNCH_FAILED_APP_NOT_FOUND when no folder has it.
status_t find_registry_entry(const char* signature, RegistryEntry* entry);

// The flags of the entry find_registry_entry() finds, with the same
// results, but without making its paths absolute.
status_t find_registry_flags(const char* signature, uint32* flags);

// The image (shared library) registered for an add-on's signature; B_OK
// and its absolute path, B_LAUNCH_FAILED_APP_NOT_FOUND when the signature
// is not registered, B_ENTRY_NOT_FOUND when it has no image.
status_t find_app_image(const char* signature, std::string* imagePath);

}	// namespace BPrivate

#endif // _REGISTRY_H
