// VRNApplication.cpp: installing the tray icon and sending the options.
#include "VRNApplication.h"

#include <Deskbar.h>
#include <Message.h>
#include <Messenger.h>

#include "VRNConstants.h"
#include "VRNIcon.h"

#include <stdio.h>

namespace {

// The Deskbar application, which hands scripted messages on to the looper
// the "Looper" specifier names.
const char kDeskbarSignature[] = "application/x-vnd.Be-TSKB";

// A few words for the statuses a user can act on; the rest are shown as
// their code.
const char*
DescribeStatus(status_t status, char* buffer, size_t size)
{
	switch (status) {
		case B_BAD_TEAM_ID:
		case B_BAD_PORT_ID:
			return "the Deskbar is not running";
		case B_TIMED_OUT:
			return "the Deskbar did not answer in time";
		case B_LAUNCH_FAILED_APP_NOT_FOUND:
			return "the Deskbar found no image registered for "
				kVrennelSignature;
		case B_MISSING_LIBRARY:
			return "the Deskbar could not load the program's image";
		case B_MISSING_SYMBOL:
			return "the Deskbar found no VRNIcon in the program's image";
		case B_NAME_IN_USE:
			return "the Deskbar already holds an item of that name";
		case B_NOT_ALLOWED:
			return "the Deskbar refused the item";
		default:
			snprintf(buffer, size, "error 0x%08x", (unsigned)status);
			return buffer;
	}
}

}	// namespace


VRNApplication::VRNApplication()
	:
	BApplication(kVrennelSignature),
	fSink(*this),
	fCommandLine(fSink, stdout),
	fNotDelivered(false),
	fDeskbarMissing(false),
	fReported(false)
{
	_InstallIcon();
	PostMessage(B_QUIT_REQUESTED);
}


VRNApplication::~VRNApplication()
{
}


void
VRNApplication::ArgvReceived(int32 argc, char** argv)
{
	fCommandLine.HandleArguments(argc, argv);
}


void
VRNApplication::CheckNow()
{
	fCommandLine.CheckNow();
}


void
VRNApplication::SetSchedule(const char* word)
{
	fCommandLine.SetSchedule(word);
}


void
VRNApplication::SetEvery(const char* text)
{
	fCommandLine.SetEvery(text);
}


void
VRNApplication::SetBegin(const char* text)
{
	fCommandLine.SetBegin(text);
}


void
VRNApplication::SetEnd(const char* text)
{
	fCommandLine.SetEnd(text);
}


void
VRNApplication::SendToProperty(BMessage* message)
{
	fCommandLine.SendToProperty(message);
}


int
VRNApplication::ExitStatus()
{
	// The usage text alone asks nothing of the Deskbar, so it cannot fail
	// for want of one; every other launch wanted the icon installed.
	bool usageOnly = fCommandLine.ShowedUsage() && !fCommandLine.HadCommand();
	if (fDeskbarMissing && !usageOnly && !fReported) {
		fReported = true;
		fprintf(stderr, "Vrennel: the Deskbar is not running, so nothing "
			"was installed or sent.\n");
	}
	if (fCommandLine.HadUsageError())
		return kVRNExitUsage;
	if (fCommandLine.HadDeliveryFailure())
		return kVRNExitNotDelivered;
	if (fNotDelivered && !usageOnly)
		return kVRNExitNotDelivered;
	return kVRNExitOK;
}


void
VRNApplication::_InstallIcon()
{
	BDeskbar deskbar;
	if (!deskbar.IsRunning()) {
		// Nothing can be installed; the options are still parsed, so their
		// errors are reported, but their messages cannot arrive either.
		// The cause is named once the options are known (ExitStatus).
		fNotDelivered = true;
		fDeskbarMissing = true;
		return;
	}
	if (deskbar.HasItem(kVrennelSignature))
		return;

	// The Deskbar archives this view and builds its own icon from the
	// archive. This one, with the property looper it started, stays in
	// this process until it ends; it is never shown and never sent
	// anything.
	VRNIcon* icon = new VRNIcon();
	status_t status = deskbar.AddItem(icon, NULL);
	if (status != B_OK) {
		fNotDelivered = true;
		_ReportUnreachable("the tray icon was not installed", status);
	}
}


void
VRNApplication::_ReportUnreachable(const char* what, status_t status)
{
	if (fReported)
		return;
	fReported = true;
	char buffer[32];
	fprintf(stderr, "Vrennel: %s: %s.\n", what,
		DescribeStatus(status, buffer, sizeof(buffer)));
}


VRNApplication::DeskbarSink::DeskbarSink(VRNApplication& application)
	:
	fApplication(application)
{
}


status_t
VRNApplication::DeskbarSink::DeliverCommand(BMessage* message)
{
	// The constructor's look at the roster says whether the Deskbar runs;
	// the send finds out if it ended since.
	status_t status;
	BMessenger deskbar(kDeskbarSignature, -1, &status);
	if (status == B_OK) {
		status = deskbar.SendMessage(message, (BHandler*)NULL,
			B_INFINITE_TIMEOUT);
	} else
		status = B_BAD_TEAM_ID;
	if (status != B_OK)
		fApplication._ReportUnreachable("a command was not delivered",
			status);
	return status;
}
