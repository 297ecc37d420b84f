// PropertyFileFuzz.cpp: any bytes as the property file. The looper must start,
// answer its accessors, switch accounts, run a check cycle and write, without
// reading or writing past any buffer, whatever the file holds. The mail
// service is the stand-in of FakeMail.h, so a check costs nothing.
#include "FakeMail.h"
#include "VRNConstants.h"
#include "VRNProperty.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FuzzProperty : public VRNProperty {
public:
			status_t		WriteNow() { return Write(); }
};


// The property file's path under a home of the fuzzer's own: the replay
// test runs inside tests/support/isolate, a fuzzing run gets a temporary
// folder.
const std::string&
PropertyFile()
{
	static std::string sPath = [] {
		if (getenv("VRN_TEST_ROOT") == NULL) {
			char root[] = "/tmp/vrn-fuzz.XXXXXX";
			if (mkdtemp(root) == NULL)
				abort();
			setenv("XDG_CONFIG_HOME", root, 1);
			setenv("HOME", root, 1);
		}
		std::string config = getenv("XDG_CONFIG_HOME");
		mkdir((config + "/Sorvanti").c_str(), 0755);
		mkdir((config + "/Sorvanti/Vrennel").c_str(), 0755);
		return config + "/Sorvanti/Vrennel/property";
	}();
	return sPath;
}

}	// namespace


extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	FILE* file = fopen(PropertyFile().c_str(), "wb");
	if (file == NULL)
		return 0;
	if (size > 0)
		fwrite(data, 1, size, file);
	fclose(file);
	fake_mail::Reset();

	// Never run: the constructing thread holds the lock, as the looper's
	// own thread would while it handles a message.
	FuzzProperty* property = new FuzzProperty;
	int32 count = property->CountAccounts();
	for (int32 i = -1; i <= count && i < 64; i++)
		free(property->AccountAt(i));
	free(property->ActiveAccount());
	property->CheckDays();
	property->CheckInterval();
	property->CheckBeginTime();
	property->CheckEndTime();

	// Each stored record and host goes through the bounded copies.
	for (int32 i = 0; i < count && i < 8; i++) {
		char* name = property->AccountAt(i);
		if (name != NULL)
			property->SetActiveAccount(name);
		free(name);
	}
	// The switches handed stored records to the service; one whose own
	// automatic check is on would make the cycle wait for a user in its
	// modal alert, so the cycle starts from a service that checks never.
	mail_pop_account service;
	memset(&service, 0, sizeof(service));
	fake_mail::SetAccount(service);
	property->CheckNow();
	property->SetActiveAccount(NULL);
	property->WriteNow();
	property->Quit();
	return 0;
}
