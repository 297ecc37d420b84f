// TraySettings.cpp: reading and atomically replacing the tray's archives.
#include "TraySettings.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "AtomicFile.h"
#include "ErrnoStatus.h"
#include "KitPaths.h"

namespace BPrivate {

namespace {

const char kTraySettingsPath[] = "/boot/home/config/settings/Deskbar/tray";

// Larger than any flattened message the kits accept, so a bigger file is
// damaged by definition and is never read into memory whole.
const off_t kMaxSettingsSize = 64 * 1024 * 1024;

// Makes the folder and its missing parents, private to the user.
status_t
MakeFolders(const std::string& folder)
{
	struct stat info;
	if (stat(folder.c_str(), &info) == 0)
		return S_ISDIR(info.st_mode) ? B_OK : B_NOT_A_DIRECTORY;
	std::string parent = folder_of_path(folder);
	if (parent != folder) {
		status_t status = MakeFolders(parent);
		if (status != B_OK)
			return status;
	}
	if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
		return StatusForErrno(errno);
	return B_OK;
}


status_t
ReadAll(int fd, char* data, size_t size)
{
	while (size > 0) {
		ssize_t got = read(fd, data, size);
		if (got < 0) {
			if (errno == EINTR)
				continue;
			return StatusForErrno(errno);
		}
		if (got == 0)
			return B_IO_ERROR;
		data += got;
		size -= (size_t)got;
	}
	return B_OK;
}

}	// namespace


TraySettings::TraySettings(const std::string& path)
	:
	fPath(path.empty() ? DefaultPath() : path)
{
}


std::string
TraySettings::DefaultPath()
{
	return LinuxPathFor(kTraySettingsPath);
}


status_t
TraySettings::Load(std::vector<BMessage>* archives, std::string* reason)
{
	archives->clear();
	int fd = open(fPath.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0) {
		if (errno == ENOENT)
			return B_OK;
		status_t status = StatusForErrno(errno);
		*reason = std::string("cannot open: ") + strerror(errno);
		return status;
	}

	std::string problem;
	BMessage settings;
	struct stat info;
	if (fstat(fd, &info) != 0) {
		problem = std::string("cannot read: ") + strerror(errno);
	} else if (!S_ISREG(info.st_mode)) {
		problem = "not a regular file";
	} else if (info.st_size > kMaxSettingsSize) {
		problem = "too large";
	} else {
		size_t size = (size_t)info.st_size;
		std::unique_ptr<char[]> buffer(new char[size > 0 ? size : 1]);
		if (ReadAll(fd, buffer.get(), size) != B_OK)
			problem = "cannot read it whole";
		else if (settings.Unflatten(buffer.get(), (ssize_t)size) != B_OK)
			problem = "not a flattened message";
		else if (settings.what != kTraySettingsWhat)
			problem = "not the Deskbar's tray settings";
	}
	close(fd);

	if (problem.empty()) {
		type_code type;
		int32 count = 0;
		if (settings.GetInfo("item", &type, &count) == B_OK
			&& type != B_MESSAGE_TYPE) {
			problem = "\"item\" is not a message field";
		} else {
			for (int32 i = 0; i < count; i++) {
				BMessage archive;
				if (settings.FindMessage("item", i, &archive) == B_OK)
					archives->push_back(archive);
			}
			return B_OK;
		}
	}

	// Kept aside for the user instead of being overwritten by the next
	// save of an empty tray.
	std::string aside = fPath + ".damaged";
	*reason = problem;
	if (rename(fPath.c_str(), aside.c_str()) == 0)
		*reason += "; moved to " + aside;
	else
		*reason += std::string("; could not move it aside: ") + strerror(errno);
	archives->clear();
	return B_BAD_DATA;
}


status_t
TraySettings::Save(const std::vector<BMessage>& archives)
{
	BMessage settings(kTraySettingsWhat);
	for (const BMessage& archive : archives) {
		status_t status = settings.AddMessage("item", &archive);
		if (status != B_OK)
			return status;
	}
	ssize_t size = settings.FlattenedSize();
	if (size < 0)
		return (status_t)size;
	std::unique_ptr<char[]> buffer(new char[size]);
	status_t status = settings.Flatten(buffer.get(), size);
	if (status != B_OK)
		return status;

	std::string folder = folder_of_path(fPath);
	status = MakeFolders(folder);
	if (status != B_OK)
		return status;

	// Replicants' archives may hold anything, secrets too: the tray is the
	// owner's only, from the first instant of its temporary file.
	return replace_file_atomically(fPath, buffer.get(), (size_t)size, 0600);
}

}	// namespace BPrivate
