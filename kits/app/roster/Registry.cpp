// The application registry: files that map signatures to executables and
// images, in the per-user folder and beside the installed kits.

#include <Registry.h>

#include <KeyValueFile.h>
#include <KitPaths.h>

#include <Roster.h>

#include <dirent.h>
#include <link.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

namespace BPrivate {

namespace {

bool
IsFolder(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}


// Finds the loaded object whose segments hold an address: its file name as
// the loader opened it.
struct ObjectSearch {
	uintptr_t		address;
	std::string		name;
	bool			found;
};


int
VisitObject(struct dl_phdr_info* info, size_t size, void* data)
{
	ObjectSearch* search = (ObjectSearch*)data;
	for (int i = 0; i < info->dlpi_phnum; i++) {
		const ElfW(Phdr)& segment = info->dlpi_phdr[i];
		if (segment.p_type != PT_LOAD)
			continue;
		uintptr_t start = info->dlpi_addr + segment.p_vaddr;
		if (search->address >= start
			&& search->address - start < segment.p_memsz) {
			search->found = info->dlpi_name != NULL;
			if (search->found)
				search->name = info->dlpi_name;
			return 1;
		}
	}
	return 0;
}


// The folder libbe.so was loaded from. (The loader's list of objects says
// so at once; dladdr() would also look through libbe's thousands of
// symbols for the nearest one.)
std::string
KitsLibraryFolder()
{
	ObjectSearch search = { (uintptr_t)&registry_folders, std::string(),
		false };
	dl_iterate_phdr(VisitObject, &search);
	if (!search.found || search.name.empty())
		return std::string();
	char resolved[PATH_MAX];
	if (realpath(search.name.c_str(), resolved) == NULL)
		return std::string();
	std::string path = resolved;
	size_t slash = path.rfind('/');
	if (slash == std::string::npos)
		return std::string();
	return path.substr(0, slash);
}


// A signature names a file in a registry folder, so it must not be able to
// leave that folder or hide in it.
bool
IsUsableSignature(const char* signature)
{
	if (signature == NULL || signature[0] == '\0' || signature[0] == '.')
		return false;
	size_t length = strlen(signature);
	if (length >= B_MIME_TYPE_LENGTH)
		return false;
	for (size_t i = 0; i < length; i++) {
		unsigned char c = (unsigned char)signature[i];
		if (c <= ' ' || c >= 0x7f || c == '\\')
			return false;
	}
	return strstr(signature, "..") == NULL;
}


std::string
FileNameFor(const char* signature)
{
	std::string name = signature;
	for (char& c : name) {
		if (c == '/')
			c = '+';
	}
	return name;
}


// A path of a registry file: an absolute one as it stands, a relative one
// from the folder that holds the file, so an installed tree can move.
std::string
ResolveEntryPath(const std::string& registryFile, const char* value)
{
	if (value[0] == '/' || value[0] == '\0')
		return value;
	size_t slash = registryFile.rfind('/');
	if (slash == std::string::npos)
		return value;
	std::string path = registryFile.substr(0, slash + 1) + value;
	char resolved[PATH_MAX];
	if (realpath(path.c_str(), resolved) != NULL)
		return resolved;
	return path;
}


// Reads one registry file. Unknown keys are ignored, so the format can grow.
// Without resolvePaths the executable and image stay as the file has them
// (for a caller that wants only the flags: making a relative path absolute
// looks at each of its folders).
bool
ReadEntry(const std::string& path, RegistryEntry* entry,
	bool resolvePaths = true)
{
	RegistryEntry read;
	read.flags = B_MULTIPLE_LAUNCH;
	read.hasFlags = false;
	read.file = path;
	bool opened = read_key_value_file(path, [&](const char* key,
			const char* value) {
		if (strcmp(key, "signature") == 0)
			read.signature = value;
		else if (strcmp(key, "executable") == 0) {
			read.executable = resolvePaths ? ResolveEntryPath(path, value)
				: value;
		} else if (strcmp(key, "image") == 0)
			read.image = resolvePaths ? ResolveEntryPath(path, value) : value;
		else if (strcmp(key, "flags") == 0) {
			char* end;
			unsigned long flags = strtoul(value, &end, 0);
			if (end != value && *end == '\0') {
				read.flags = (uint32)flags;
				read.hasFlags = true;
			}
		}
	});
	if (opened)
		*entry = read;
	return opened;
}


// The folders in search order. With resolve, each as realpath() has it
// and none twice; without, as found (a folder reached two ways is searched
// twice, which changes no answer).
std::vector<std::string>
RegistryFolders(bool resolve)
{
	std::vector<std::string> folders;
	auto add = [&folders, resolve](const std::string& folder) {
		if (folder.empty() || !IsFolder(folder))
			return;
		char resolved[PATH_MAX];
		std::string key = resolve && realpath(folder.c_str(), resolved) != NULL
			? resolved : folder;
		for (const std::string& known : folders) {
			if (known == key)
				return;
		}
		folders.push_back(key);
	};

	add(UserDataFolder() + "/bekits/registry/apps");
	std::string library = KitsLibraryFolder();
	if (!library.empty()) {
		// Installed: lib/vrennel/registry; built: build/lib/../registry.
		add(library + "/registry/apps");
		add(library + "/../registry/apps");
	}
	return folders;
}


status_t
FindEntry(const char* signature, RegistryEntry* entry, bool resolvePaths)
{
	if (!IsUsableSignature(signature) || entry == NULL)
		return B_BAD_VALUE;
	std::string name = FileNameFor(signature);
	for (const std::string& folder : RegistryFolders(resolvePaths)) {
		if (ReadEntry(folder + "/" + name, entry, resolvePaths)) {
			if (entry->signature.empty())
				entry->signature = signature;
			return B_OK;
		}
		// Signatures are case-insensitive; the file may spell it otherwise.
		DIR* dir = opendir(folder.c_str());
		if (dir == NULL)
			continue;
		bool found = false;
		while (struct dirent* item = readdir(dir)) {
			if (item->d_name[0] != '.'
				&& strcasecmp(item->d_name, name.c_str()) == 0) {
				found = ReadEntry(folder + "/" + item->d_name, entry,
					resolvePaths);
				break;
			}
		}
		closedir(dir);
		if (found) {
			if (entry->signature.empty())
				entry->signature = signature;
			return B_OK;
		}
	}
	return B_LAUNCH_FAILED_APP_NOT_FOUND;
}

}	// namespace


std::vector<std::string>
registry_folders()
{
	return RegistryFolders(true);
}


status_t
find_registry_entry(const char* signature, RegistryEntry* entry)
{
	return FindEntry(signature, entry, true);
}


status_t
find_registry_flags(const char* signature, uint32* flags)
{
	if (flags == NULL)
		return B_BAD_VALUE;
	RegistryEntry entry;
	status_t status = FindEntry(signature, &entry, false);
	if (status == B_OK)
		*flags = entry.flags;
	return status;
}


status_t
find_app_image(const char* signature, std::string* imagePath)
{
	RegistryEntry entry;
	status_t status = find_registry_entry(signature, &entry);
	if (status != B_OK)
		return status;
	if (entry.image.empty())
		return B_ENTRY_NOT_FOUND;
	if (imagePath != NULL)
		*imagePath = entry.image;
	return B_OK;
}

}	// namespace BPrivate
