// email-prefs: the E-mail preferences application (EMailPrefs.h).

#include "EMailPrefs.h"
#include "EMailPrefsWindow.h"

#include <Application.h>

#include <MailDaemonProtocol.h>
#include <SessionLog.h>

#include <stdio.h>
#include <string.h>

int
main(int argc, char** argv)
{
	if (argc >= 2 && strcmp(argv[1], "show") == 0) {
		if (argc > 2) {
			fprintf(stderr, "email-prefs: show takes no arguments\n");
			return BPrivate::kPrefsUsage;
		}
		return BPrivate::RunEMailPrefsShow(stdout);
	}
	if (argc >= 2 && strcmp(argv[1], "set") == 0)
		return BPrivate::RunEMailPrefsSet(argc - 1, argv + 1, stdin, stdout,
			stderr);
	if (argc >= 2) {
		fprintf(stderr, "email-prefs: unknown command \"%s\"; use show or set\n",
			argv[1]);
		return BPrivate::kPrefsUsage;
	}

	// Launched alone, the application is its window: closing the window
	// (or B_QUIT_REQUESTED to the application) ends it. Launched from the
	// roster it has no standard error of its own; the session log gets it.
	BPrivate::capture_standard_error();
	BApplication application(B_MAIL_PREFS_SIGNATURE);
	if (application.InitCheck() != B_OK) {
		fprintf(stderr, "email-prefs: cannot start (0x%08x)\n",
			(unsigned)application.InitCheck());
		return 1;
	}
	(new BPrivate::EMailPrefsWindow())->Show();
	application.Run();
	return 0;
}
