// PropertyWriter.cpp: a helper that changes Vrennel's settings as fast as it
// can, forever, so that a test can kill it at any moment of a write. It adds
// and removes accounts (so the file grows and shrinks) and changes the
// schedule. It prints "writing" once the first write is done.
#include "FakeMail.h"
#include "VRNConstants.h"
#include "VRNProperty.h"

#include <Message.h>
#include <Messenger.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

namespace {

class WriterProperty : public VRNProperty {
public:
			status_t		WriteNow() { return Write(); }
};

}	// namespace


int
main(int argc, char** argv)
{
	if (argc == 3 && strcmp(argv[1], "--once") == 0) {
		// Never run: the constructing thread holds the lock, so the calls
		// below act as the looper's own would.
		WriterProperty* property = new WriterProperty;
		property->SetCheckDays(atoi(argv[2]));
		status_t status = property->WriteNow();
		printf("write %s\n", status == B_OK ? "ok" : "failed");
		property->Quit();
		return 0;
	}

	fake_mail::SetAccount(fake_mail::MakeAccount("user", "secret",
		"pop.example.org"));
	fake_mail::SetSmtpHost("smtp.example.org");

	VRNProperty* property = new VRNProperty;
	property->Run();
	BMessenger messenger(property);

	for (int round = 0;; round++) {
		BMessage days(MSG_SET_CHECK_DAYS);
		days.AddInt32("data", round % 4);
		BMessage reply;
		messenger.SendMessage(&days, &reply);

		std::string name = "account " + std::to_string(round % 30);
		BMessage add(MSG_NEW_ACCOUNT);
		add.AddString("data", name.c_str());
		messenger.SendMessage(&add, &reply);

		if (round % 30 == 29) {
			for (int i = 0; i < 30; i += 2) {
				BMessage remove(MSG_REMOVE_ACCOUNT);
				remove.AddInt32("which", 0);
				std::string gone = "account " + std::to_string(i);
				remove.AddString("data", gone.c_str());
				messenger.SendMessage(&remove, &reply);
			}
		}
		if (round == 0) {
			printf("writing\n");
			fflush(stdout);
		}
	}
	return 0;
}
