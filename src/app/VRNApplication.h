// VRNApplication.h: the installer and command line. Every launch makes sure
// the tray icon sits in the Deskbar, sends the command-line options to the
// icon's property looper inside the Deskbar, and quits.
//
// Order of effects: the constructor installs the icon when the Deskbar lacks
// it and queues the application's own quit request; Run() then handles the
// launch's arguments (ArgvReceived, queued by the platform ahead of the quit
// request) in command-line order, and then the quit request.
//
// The icon built for installing is handed to the Deskbar, which archives it
// and rebuilds its own copy; the installer's icon (and the property looper
// it starts) stays in this process and ends with it. It is never sent
// anything.
//
// Threads: the constructor runs on the main thread before the loop exists;
// ArgvReceived and the senders run on the application's loop thread inside
// Run(). Each send waits until the Deskbar has the message (without limit,
// keeping the order of the command line) but never for a reply.
//
// Failure: the exit status tells what happened (kVRNExit* in VRNOptions.h):
// 0 when every option was understood and every message was delivered, 2
// after an unrecognised option or invalid value, 1 when the Deskbar could
// not be reached or could not install the icon; 2 wins over 1; the usage
// text alone exits 0 whether or not a Deskbar runs. A failure to reach the
// Deskbar is named once on standard error. Standard output holds
// only the usage text and the option errors.
#ifndef _VRN_APPLICATION_H
#define _VRN_APPLICATION_H

#include <Application.h>

#include "VRNOptions.h"

class VRNApplication : public BApplication {
public:
	// Installs the tray icon when the Deskbar has no item named by the
	// application signature, then posts B_QUIT_REQUESTED to itself.
							VRNApplication();
	virtual					~VRNApplication();

	// Handles the options with getopt_long, in command-line order, each
	// message sent as its option is parsed. Neither calls the base class's
	// version nor quits.
	virtual	void			ArgvReceived(int32 argc, char** argv);

	// The option senders (see VRNCommandLine).
			void			CheckNow();
			void			SetSchedule(const char* word);
			void			SetEvery(const char* text);
			void			SetBegin(const char* text);
			void			SetEnd(const char* text);
	// Adds the "Looper" specifier naming the property looper and sends the
	// message to the Deskbar. The message stays with the caller.
			void			SendToProperty(BMessage* message);

	// What main() returns: kVRNExitOK, kVRNExitNotDelivered or
	// kVRNExitUsage. The usage text alone (--help without anything to send)
	// needs no Deskbar and gives kVRNExitOK. Called once, after Run(): it
	// names on standard error a missing Deskbar that no failed send has
	// named yet.
			int				ExitStatus();

private:
	// Sends command messages to the running Deskbar.
	class DeskbarSink : public VRNCommandSink {
	public:
								DeskbarSink(VRNApplication& application);
		virtual	status_t		DeliverCommand(BMessage* message);

	private:
				VRNApplication&	fApplication;
	};

			void			_InstallIcon();
	// Names the cause on standard error, once per launch.
			void			_ReportUnreachable(const char* what,
								status_t status);

			DeskbarSink		fSink;
			VRNCommandLine	fCommandLine;
			// The icon could not be installed, or a message was lost.
			bool			fNotDelivered;
			// No Deskbar ran at start; not yet said on standard error.
			bool			fDeskbarMissing;
			// A cause has been named on standard error.
			bool			fReported;
};

#endif // _VRN_APPLICATION_H
