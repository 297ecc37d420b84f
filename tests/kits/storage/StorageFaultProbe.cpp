// Writes a settings file the careful way (temporary file, flatten, sync,
// rename, sync the folder) with the storage kit and prints the status of
// each step, for storage_faults.sh, which runs it under the faultfs shim.
//
//   StorageFaultProbe FOLDER    writes FOLDER/settings through
//                               FOLDER/settings.tmp

#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <Message.h>

#include <stdio.h>
#include <string.h>

#include <string>

namespace {

const char*
Name(status_t status)
{
	switch (status) {
		case B_OK: return "B_OK";
		case B_DEVICE_FULL: return "B_DEVICE_FULL";
		case B_IO_ERROR: return "B_IO_ERROR";
		case B_READ_ONLY_DEVICE: return "B_READ_ONLY_DEVICE";
		case B_BAD_DATA: return "B_BAD_DATA";
		default: return "other";
	}
}

}	// namespace


int
main(int argc, char** argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: StorageFaultProbe FOLDER\n");
		return 1;
	}
	std::string folder = argv[1];
	std::string temporary = folder + "/settings.tmp";
	std::string final = folder + "/settings";

	BMessage settings('sett');
	char record[400];
	memset(record, 'r', sizeof(record));
	for (int i = 0; i < 50; i++) {
		settings.AddString("account", "name");
		settings.AddData("pop", B_RAW_TYPE, record, sizeof(record));
	}

	BFile file(temporary.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
	printf("open %s\n", Name(file.InitCheck()));
	if (file.InitCheck() != B_OK)
		return 0;
	printf("flatten %s\n", Name(settings.Flatten(&file)));
	printf("sync %s\n", Name(file.Sync()));
	file.Unset();

	BEntry entry(temporary.c_str());
	printf("rename %s\n", Name(entry.Rename(final.c_str(), true)));
	BDirectory directory(folder.c_str());
	printf("sync folder %s\n", Name(directory.Sync()));

	BFile result(final.c_str(), B_READ_ONLY);
	BMessage back;
	printf("read %s\n", Name(result.InitCheck() == B_OK
		? back.Unflatten(&result) : result.InitCheck()));
	return 0;
}
