// email-prefs: the E-mail preferences application (EMailPrefs.h).

#include "EMailPrefs.h"
#include "EMailPrefsWindow.h"

#include <AppDefs.h>
#include <Application.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>

#include <MailDaemonProtocol.h>
#include <SessionFolder.h>
#include <SessionLog.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

namespace {

// How long a second launch waits for the first one to answer: the first
// holds the lock from its very start, before it is in the roster.
const bigtime_t kFirstInstanceWait = 10000000;


// The application of the window: one per session. A later launch hands its
// arguments over (B_ARGV_RECEIVED) and the roster's launch of the running
// instance activates it; either way its window comes to the front.
class EMailPrefsApp : public BApplication {
public:
	EMailPrefsApp()
		:
		BApplication(B_MAIL_PREFS_SIGNATURE),
		fWindow(NULL)
	{
	}

	void SetWindow(BWindow* window) { fWindow = window; }

	virtual void ArgvReceived(int32 argc, char** argv)
	{
		_ToFront();
	}

	virtual void AppActivated(bool active)
	{
		if (active)
			_ToFront();
	}

private:
	void _ToFront()
	{
		if (fWindow == NULL || !fWindow->Lock())
			return;
		if (fWindow->IsHidden())
			fWindow->Show();
		if (fWindow->IsMinimized())
			fWindow->Minimize(false);
		fWindow->Activate();
		fWindow->Unlock();
	}

	BWindow*	fWindow;	// not owned; ends itself
};


// The window's instance holds this lock on "email-prefs.lock" in the
// session folder for as long as it runs, so two launches at the same
// moment cannot both open a window. Returns the descriptor that holds it
// (kept open until the process ends), -2 when another instance holds it,
// -1 when no lock can be had (then the window opens all the same).
int
LockSingleInstance()
{
	std::string folder;
	if (BPrivate::session_folder(&folder) != B_OK)
		return -1;
	std::string path = folder + "/email-prefs.lock";
	int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
	if (fd < 0)
		return -1;
	while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
		if (errno == EINTR)
			continue;
		int error = errno;
		close(fd);
		return error == EWOULDBLOCK ? -2 : -1;
	}
	return fd;
}


// A second launch: the running instance gets this launch's arguments,
// which bring its window to the front, and this one ends.
int
HandOverToFirstInstance(int argc, char** argv)
{
	bigtime_t deadline = system_time() + kFirstInstanceWait;
	BMessenger first;
	while (!(first = BMessenger(B_MAIL_PREFS_SIGNATURE)).IsValid()) {
		if (system_time() >= deadline) {
			fprintf(stderr, "email-prefs: another E-mail preferences window "
				"is starting but does not answer\n");
			return 1;
		}
		snooze(20000);
	}
	BMessage arguments(B_ARGV_RECEIVED);
	arguments.AddInt32("argc", argc);
	for (int i = 0; i < argc; i++)
		arguments.AddString("argv", argv[i]);
	status_t status = first.SendMessage(&arguments, (BHandler*)NULL,
		kFirstInstanceWait);
	if (status != B_OK) {
		fprintf(stderr, "email-prefs: the running E-mail preferences did not "
			"take the launch (0x%08x)\n", (unsigned)status);
		return 1;
	}
	return 0;
}

}	// namespace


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
	// (or B_QUIT_REQUESTED to the application) ends it. There is one
	// window per session, as for the platform's preference applications:
	// a second launch brings the first one's window to the front instead
	// (show and set above never open one and run beside it). Launched
	// from the roster it has no standard error of its own; the session log
	// gets it.
	BPrivate::capture_standard_error();
	int lock = LockSingleInstance();
	if (lock == -2)
		return HandOverToFirstInstance(argc, argv);

	EMailPrefsApp application;
	if (application.InitCheck() != B_OK) {
		fprintf(stderr, "email-prefs: cannot start (0x%08x)\n",
			(unsigned)application.InitCheck());
		return 1;
	}
	BPrivate::EMailPrefsWindow* window = new BPrivate::EMailPrefsWindow();
	application.SetWindow(window);
	window->Show();
	application.Run();
	if (lock >= 0)
		close(lock);
	return 0;
}
