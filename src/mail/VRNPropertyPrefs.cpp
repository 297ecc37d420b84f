// VRNPropertyPrefs.cpp: steering the E-mail preferences application through
// the roster, so that an account switch never races the user's edits.
#include "VRNProperty.h"

#include "VRNConstants.h"

#include <AppDefs.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <Roster.h>

#include <algorithm>
#include <vector>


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
	// Every instance that runs is asked to quit, the oldest first (the
	// roster names the oldest; once it has gone, the next), since a switch
	// must not go on while any of them could still save. The looper holds
	// its lock while it waits, so the Deskbar's menu waits too: the wait
	// is bounded, for the sends as for the quit.
	bigtime_t deadline = system_time() + kEMailPrefsQuitTimeout;
	std::vector<team_id> asked;
	while (IsEMailPrefsAlive()) {
		BMessenger prefs(kEMailPrefsSignature);
		bigtime_t left = deadline - system_time();
		if (prefs.IsValid() && left > 0
			&& std::find(asked.begin(), asked.end(), prefs.Team())
				== asked.end()) {
			asked.push_back(prefs.Team());
			BMessage quit(B_QUIT_REQUESTED);
			prefs.SendMessage(&quit, (BHandler*)NULL, left);
		}
		if (system_time() >= deadline)
			return false;
		snooze(10000);
	}
	return true;
}
