// deskbar-probe: what the end-to-end tests ask of the running Deskbar from a
// shell, through BDeskbar and the Deskbar's own protocol.
//
//   deskbar-probe count                 the number of tray items
//   deskbar-probe list                  "ID NAME LEFT TOP RIGHT BOTTOM" per
//                                       item (screen coordinates)
//   deskbar-probe center NAME           "X Y", the middle of the item
//   deskbar-probe wait-count N [SECS]   waits until the tray holds N items
//   deskbar-probe send CODE [TEXT]      sends the four-letter command CODE,
//                                       with "data" TEXT when given, to the
//                                       looper "Vrennel Property" through
//                                       the Deskbar, and waits for it to be
//                                       handed over (not for an answer)
//
// Exit status 0 on success, 1 when the Deskbar cannot be asked or the wait
// ran out, 2 for a usage error.
#include <Deskbar.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <Rect.h>

#include "DeskbarProtocol.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

int
Usage()
{
	fprintf(stderr, "usage: deskbar-probe count | list | center NAME | "
		"wait-count N [SECS] | send CODE [TEXT]\n");
	return 2;
}


bool
List(BMessage* reply)
{
	BMessage request(kMsgDeskbarList);
	if (BMessenger(kDeskbarSignature).SendMessage(&request, reply,
			kDeskbarDeliveryTimeout, kDeskbarQueryTimeout) != B_OK
		|| reply->what != B_REPLY
		|| reply->GetInt32("error", B_ERROR) != B_OK) {
		fprintf(stderr, "deskbar-probe: the Deskbar cannot be asked\n");
		return false;
	}
	return true;
}

}	// namespace


int
main(int argc, char** argv)
{
	if (argc < 2)
		return Usage();
	const char* command = argv[1];

	if (strcmp(command, "count") == 0 && argc == 2) {
		BDeskbar deskbar;
		if (!deskbar.IsRunning()) {
			fprintf(stderr, "deskbar-probe: the Deskbar is not running\n");
			return 1;
		}
		printf("%u\n", (unsigned)deskbar.CountItems());
		return 0;
	}

	if ((strcmp(command, "list") == 0 && argc == 2)
		|| (strcmp(command, "center") == 0 && argc == 3)) {
		BMessage reply;
		if (!List(&reply))
			return 1;
		const char* name;
		for (int32 i = 0; reply.FindString("name", i, &name) == B_OK; i++) {
			BRect frame;
			reply.FindRect("frame", i, &frame);
			if (argc == 2) {
				printf("%d %s %g %g %g %g\n",
					(int)reply.GetInt32("id", -1), name, frame.left,
					frame.top, frame.right, frame.bottom);
			} else if (strcmp(name, argv[2]) == 0) {
				printf("%d %d\n", (int)((frame.left + frame.right) / 2),
					(int)((frame.top + frame.bottom) / 2));
				return 0;
			}
		}
		if (argc == 3) {
			fprintf(stderr, "deskbar-probe: no item \"%s\"\n", argv[2]);
			return 1;
		}
		return 0;
	}

	if (strcmp(command, "wait-count") == 0 && (argc == 3 || argc == 4)) {
		uint32 wanted = (uint32)strtoul(argv[2], NULL, 10);
		bigtime_t timeout = (argc == 4 ? atoi(argv[3]) : 20) * 1000000LL;
		bigtime_t deadline = system_time() + timeout;
		uint32 count = 0;
		while (system_time() < deadline) {
			count = BDeskbar().CountItems();
			if (count == wanted)
				return 0;
			snooze(50000);
		}
		fprintf(stderr, "deskbar-probe: %u items, not %u\n", (unsigned)count,
			(unsigned)wanted);
		return 1;
	}

	if (strcmp(command, "send") == 0 && (argc == 3 || argc == 4)) {
		if (strlen(argv[2]) != 4)
			return Usage();
		const unsigned char* code = (const unsigned char*)argv[2];
		BMessage message((uint32)code[0] << 24 | (uint32)code[1] << 16
			| (uint32)code[2] << 8 | code[3]);
		if (argc == 4)
			message.AddString("data", argv[3]);
		message.AddSpecifier("Looper", "Vrennel Property");
		BMessenger deskbar(kDeskbarSignature);
		if (!deskbar.IsValid()
			|| deskbar.SendMessage(&message, (BHandler*)NULL,
				kDeskbarDeliveryTimeout) != B_OK) {
			fprintf(stderr, "deskbar-probe: not delivered\n");
			return 1;
		}
		return 0;
	}

	return Usage();
}
