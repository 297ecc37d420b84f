// mail_daemon: the mail service's daemon (MailDaemon.h).

#include "MailDaemon.h"

#include <SessionLog.h>

#include <stdio.h>

int
main()
{
	// A service started detached has no standard error of its own; what it
	// says there goes to the session log.
	BPrivate::capture_standard_error();

	BPrivate::MailDaemon daemon;
	status_t status = daemon.InitCheck();
	if (status != B_OK) {
		fprintf(stderr, "mail_daemon: cannot start (0x%08x)\n",
			(unsigned)status);
		return 1;
	}
	daemon.Run();
	return 0;
}
