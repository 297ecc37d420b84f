// main.cpp: the Deskbar service's executable.
#include <Roster.h>
#include <SessionLog.h>

#include <malloc.h>
#include <stdio.h>

#include "DeskbarApp.h"
#include "DeskbarProtocol.h"


int
main()
{
	// The Deskbar's threads (its tray window, the window of each menu a
	// replicant opens) allocate little and seldom: one heap for all keeps
	// less than an arena per thread, each holding on to what it freed.
	mallopt(M_ARENA_MAX, 1);

	// The replicants the Deskbar hosts write what a person should read to
	// standard error, as the platform's programs do; a Deskbar started
	// detached has none, so it goes to the session log.
	BPrivate::capture_standard_error();

	// One Deskbar per session: a second one would fight the first over the
	// tray settings and the signature.
	team_id running = BRoster().TeamFor(kDeskbarSignature);
	if (running >= 0) {
		fprintf(stderr, "Deskbar: already running (team %d)\n", (int)running);
		return 1;
	}

	BPrivate::DeskbarApp application;
	if (application.InitCheck() != B_OK) {
		fprintf(stderr, "Deskbar: cannot register in the session\n");
		return 1;
	}
	application.Run();
	return 0;
}
