// Where BeOS paths live on Linux (KitPaths.h).

#include <KitPaths.h>

#include <Entry.h>
#include <EntryRefAccess.h>
#include <ErrnoStatus.h>

#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <vector>

namespace BPrivate {

namespace {

// Maps BeOS paths onto the user's Linux folders, cleans paths up and fills refs from them.
// LinuxPathFor swaps the known prefixes for folders taken from the environment,
// AbsoluteLinuxPathFor builds on it and adds the working directory and the cleanup, and
// RefForLinuxPath builds on that in turn. The environment is read on each call, so nothing is
// cached.
const char kBeOSHome[] = "/boot/home";
const char kBeOSSettings[] = "/boot/home/config/settings";

// The rest of path after prefix when path is prefix itself or continues it
// with a slash; NULL otherwise ("/boot/homeX" is not under "/boot/home").
const char*
Below(const char* path, const char* prefix)
{
	size_t length = strlen(prefix);
	if (strncmp(path, prefix, length) != 0)
		return NULL;
	if (path[length] != '\0' && path[length] != '/')
		return NULL;
	// The rest is "" for the prefix itself and starts with a slash otherwise. Even "" is not NULL,
	// so callers can test the pointer for a match.
	return path + length;
}


// An XDG variable counts only when it holds an absolute path.
std::string
XdgFolder(const char* variable, const char* fallbackBelowHome)
{
	const char* value = getenv(variable);
	if (value != NULL && value[0] == '/')
		return value;
	return UserHomeFolder() + "/" + fallbackBelowHome;
}

}	// namespace


std::string
UserHomeFolder()
{
	const char* home = getenv("HOME");
	if (home != NULL && home[0] == '/')
		return home;
	struct passwd entry;
	struct passwd* found = NULL;
	char buffer[4096];
	// getpwuid_r returns 0 also when the user has no entry, so found needs its own test. The
	// strings lie in the local buffer; returning a std::string copies pw_dir out in time.
	if (getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &found) == 0
		&& found != NULL && found->pw_dir != NULL && found->pw_dir[0] == '/')
		return found->pw_dir;
	return "/";
}


std::string
UserConfigFolder()
{
	return XdgFolder("XDG_CONFIG_HOME", ".config");
}


std::string
UserDataFolder()
{
	return XdgFolder("XDG_DATA_HOME", ".local/share");
}


std::string
UserStateFolder()
{
	return XdgFolder("XDG_STATE_HOME", ".local/state");
}


std::string
UserCacheFolder()
{
	return XdgFolder("XDG_CACHE_HOME", ".cache");
}


// There is no fallback here, unlike the other folders: an empty result means that none is set.
std::string
UserRuntimeFolder()
{
	const char* value = getenv("XDG_RUNTIME_DIR");
	if (value != NULL && value[0] == '/')
		return value;
	return std::string();
}


std::string
LinuxPathFor(const char* beosPath)
{
	if (beosPath == NULL)
		return std::string();
	// The settings folder lies below the home folder, so it must be tested first. With HOME at
	// "/home/u" and no XDG variable set, "/boot/home/config/settings/x" becomes
	// "/home/u/.config/x", but "/home/u/config/settings/x" if the order were reversed.
	if (const char* rest = Below(beosPath, kBeOSSettings))
		return UserConfigFolder() + rest;
	if (const char* rest = Below(beosPath, kBeOSHome))
		return UserHomeFolder() + rest;
	return beosPath;
}


// Returns an empty string for NULL or empty input or when the working directory cannot be read;
// otherwise an absolute path without ".", "..", doubled slashes or a slash at the end.
std::string
AbsoluteLinuxPathFor(const char* beosPath)
{
	if (beosPath == NULL || beosPath[0] == '\0')
		return std::string();
	std::string path = LinuxPathFor(beosPath);
	if (path[0] != '/') {
		char* cwd = getcwd(NULL, 0);
		if (cwd == NULL)
			return std::string();
		path = std::string(cwd) + "/" + path;
		free(cwd);
	}

	std::vector<std::string> parts;
	size_t at = 0;
	while (at < path.size()) {
		size_t next = path.find('/', at);
		if (next == std::string::npos)
			next = path.size();
		std::string part = path.substr(at, next - at);
		at = next + 1;
		if (part.empty() || part == ".")
			continue;
		// "/a/b/../c" becomes "/a/c", and ".." at the root is dropped. This works on the text
		// alone, without looking at links.
		if (part == "..") {
			if (!parts.empty())
				parts.pop_back();
			continue;
		}
		parts.push_back(part);
	}
	std::string clean;
	for (const std::string& part : parts)
		clean += "/" + part;
	return clean.empty() ? "/" : clean;
}


status_t
RefForLinuxPath(const char* linuxPath, entry_ref* ref)
{
	if (linuxPath == NULL || ref == NULL || linuxPath[0] != '/')
		return B_BAD_VALUE;
	std::string path = AbsoluteLinuxPathFor(linuxPath);
	size_t slash = path.rfind('/');
	// "/tmp/a" splits into "/tmp" and "a", "/tmp" into "/" and "tmp"; the root is its own parent
	// and leaf.
	std::string parent = slash == 0 ? "/" : path.substr(0, slash);
	std::string leaf = path == "/" ? "/" : path.substr(slash + 1);

	char* pathCopy = strdup(path.c_str());
	if (pathCopy == NULL)
		return B_NO_MEMORY;
	status_t status = ref->set_name(leaf.c_str());
	if (status != B_OK) {
		// The ref does not own the copy until AdoptPath below, so it is freed here.
		free(pathCopy);
		return status;
	}
	EntryRefAccess::AdoptPath(ref, pathCopy);

	struct stat st;
	if (stat(parent.c_str(), &st) == 0) {
		ref->device = st.st_dev;
		ref->directory = st.st_ino;
	} else {
		// A missing parent is no error: the ref still has its path, and entry_ref compares by
		// that.
		ref->device = 0;
		ref->directory = 0;
	}
	return B_OK;
}

}	// namespace BPrivate
