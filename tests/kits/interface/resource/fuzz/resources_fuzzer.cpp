// Feeds arbitrary bytes to the resource reader as a whole file: BResources
// must refuse or read them without reading outside the file, and
// BAppFileInfo must answer every question without crashing.
#include <AppFileInfo.h>
#include <Bitmap.h>
#include <File.h>
#include <Resources.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	char path[] = "/tmp/vrn-resources-fuzz-XXXXXX";
	int fd = mkstemp(path);
	if (fd < 0)
		return 0;
	size_t done = 0;
	while (done < size) {
		ssize_t written = write(fd, data + done, size - done);
		if (written <= 0)
			break;
		done += written;
	}
	close(fd);

	BFile file(path, B_READ_ONLY);
	BResources resources(&file);
	if (resources.InitCheck() == B_OK) {
		type_code type;
		int32 id;
		const char* name;
		size_t length;
		for (int32 i = 0; resources.GetResourceInfo(i, &type, &id, &name,
				&length); i++) {
			size_t loaded = 0;
			const uint8_t* bytes = (const uint8_t*)resources.LoadResource(type,
				id, &loaded);
			// Touch every byte so that a bad pointer shows.
			unsigned sum = 0;
			for (size_t k = 0; bytes != NULL && k < loaded; k++)
				sum += bytes[k];
			(void)sum;
			(void)strlen(name);
		}
	}

	BAppFileInfo info(&file);
	char text[B_MIME_TYPE_LENGTH];
	info.GetSignature(text);
	info.GetType(text);
	uint32 flags;
	info.GetAppFlags(&flags);
	version_info version;
	info.GetVersionInfo(&version, B_APP_VERSION_KIND);
	BBitmap mini(BRect(0, 0, 15, 15), B_CMAP8);
	info.GetIcon(&mini, B_MINI_ICON);
	BBitmap large(BRect(0, 0, 31, 31), B_RGBA32);
	info.GetIcon(&large, B_LARGE_ICON);

	unlink(path);
	return 0;
}
