// VRNPropertyPrefs.cpp: steering the E-mail preferences application through
// the roster, so that an account switch never races the user's edits.
#include "VRNProperty.h"

#include "VRNConstants.h"

#include <AppDefs.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <Roster.h>


void
VRNProperty::LaunchEMailPrefs()
{
	be_roster->Launch(kEMailPrefsSignature);
}


bool
VRNProperty::IsEMailPrefsAlive()
{
	return be_roster->IsRunning(kEMailPrefsSignature);
}


bool
VRNProperty::QuitEMailPrefs()
{
	BMessenger prefs(kEMailPrefsSignature);
	if (!prefs.IsValid())
		return !IsEMailPrefsAlive();

	// The looper holds its lock while it waits, so the Deskbar's menu waits
	// too: the wait is bounded, for the send as for the quit. An
	// application that is still running after the bound is left alone and
	// the switch goes on.
	bigtime_t deadline = system_time() + kEMailPrefsQuitTimeout;
	BMessage quit(B_QUIT_REQUESTED);
	prefs.SendMessage(&quit, (BHandler*)NULL, kEMailPrefsQuitTimeout);

	while (IsEMailPrefsAlive()) {
		if (system_time() >= deadline)
			return false;
		snooze(10000);
	}
	return true;
}
