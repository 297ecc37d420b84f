// VRNPropertyAccounts.cpp: the account registry, the switch of the active
// account, and the removal alert.
//
// The registry is three index-aligned fields of the settings container:
// "account" (names), "pop" (the mail service's 400-byte POP account record)
// and "smtp" (the SMTP host); "active" names the active account, when there
// is one. The registry never looks inside a record.
#include "VRNProperty.h"

#include "VRNConstants.h"
#include "VRNPropertyPrivate.h"

#include <Alert.h>
#include <E-mail.h>
#include <Invoker.h>
#include <String.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>


int32
VRNProperty::CountAccounts()
{
	VRNLocker lock(this);
	type_code type;
	int32 count = 0;
	if (fSettings.GetInfo(kFieldAccount, &type, &count) != B_OK)
		return 0;
	return count;
}


char*
VRNProperty::AccountAt(int32 index)
{
	VRNLocker lock(this);
	const char* name;
	if (index < 0 || fSettings.FindString(kFieldAccount, index, &name) != B_OK)
		return NULL;
	return strdup(name);
}


int32
VRNProperty::IndexOfAccount(const char* name)
{
	VRNLocker lock(this);
	if (name == NULL)
		return -1;

	int32 count = CountAccounts();
	for (int32 i = 0; i < count; i++) {
		const char* stored;
		if (fSettings.FindString(kFieldAccount, i, &stored) == B_OK
			&& strcmp(stored, name) == 0)
			return i;
	}
	return -1;
}


bool
VRNProperty::HasAccount(const char* name)
{
	return IndexOfAccount(name) >= 0;
}


void
VRNProperty::AddAccount(const char* name)
{
	VRNLocker lock(this);
	if (name == NULL || IndexOfAccount(name) >= 0)
		return;

	// A record that a crashed cycle left in the service is not what the
	// user sees as the service's settings; the new account copies those.
	ReclaimMailService(false);

	char record[kRecordSize];
	memset(record, 0, sizeof(record));
	fSettings.AddString(kFieldAccount, name);
	fSettings.AddData(kFieldPop, B_RAW_TYPE, record, sizeof(record), true);
	fSettings.AddString(kFieldSmtp, "");

	// The new account starts as a copy of whatever the mail service holds.
	StoreAccount(name);
	Write();
}


void
VRNProperty::RemoveAccount(const char* name)
{
	VRNLocker lock(this);
	int32 index = IndexOfAccount(name);
	if (index < 0)
		return;

	fSettings.RemoveData(kFieldAccount, index);
	fSettings.RemoveData(kFieldPop, index);
	fSettings.RemoveData(kFieldSmtp, index);
	Write();
}


void
VRNProperty::StoreAccount(const char* name)
{
	int32 index = IndexOfAccount(name);
	if (index < 0)
		return;

	// Zero-filled, so a call that fails stores zeros rather than garbage.
	mail_pop_account record;
	char host[kHostBufferSize];
	memset(&record, 0, sizeof(record));
	memset(host, 0, sizeof(host));
	get_pop_account(&record, 0);
	get_smtp_host(host);
	// The mail kit promises a terminated host; the last byte stays NUL
	// whatever it wrote.
	host[kHostBufferSize - 1] = '\0';

	fSettings.ReplaceData(kFieldPop, B_RAW_TYPE, index, &record,
		sizeof(record));
	fSettings.ReplaceString(kFieldSmtp, index, host);
	Write();
}


void
VRNProperty::RestoreAccount(const char* name)
{
	int32 index = IndexOfAccount(name);
	if (index < 0)
		return;

	// A damaged file may hold a record of another size or a host of 64
	// bytes or more: the copies take at most what the buffers hold and
	// zero-fill the rest (VRNPropertyPrivate.h).
	mail_pop_account record;
	char host[kHostBufferSize];
	vrn_copy_record_item(fSettings, index, &record);
	vrn_copy_host_item(fSettings, index, host);

	set_pop_account(&record, 0, true);
	set_smtp_host(host, true);
}


char*
VRNProperty::ActiveAccount()
{
	VRNLocker lock(this);
	const char* name;
	if (fSettings.FindString(kFieldActive, 0, &name) != B_OK)
		return NULL;
	return strdup(name);
}


void
VRNProperty::SetActiveAccount(const char* name)
{
	VRNLocker lock(this);

	// A copy: "active" changes below, and name may even point into it.
	char* old = ActiveAccount();
	BString newName(name != NULL ? name : "");
	bool hasNew = name != NULL;

	if (old != NULL && hasNew && strcmp(old, newName.String()) == 0) {
		free(old);
		return;
	}

	// The E-mail preferences application would otherwise keep editing
	// (and later save) the settings that are about to be replaced. One
	// that does not quit within the bound could still save them, into the
	// next account: then the switch does not go on.
	bool running = IsEMailPrefsAlive();
	if (running && !QuitEMailPrefs()) {
		fprintf(stderr, "Vrennel: the E-mail preferences did not quit, so "
			"the active account stays \"%s\"; close them and choose "
			"again.\n", old != NULL ? old : "");
		fflush(stderr);
		free(old);
		return;
	}

	// Whatever the user changed in the preferences belongs to the account
	// that was active; a record that a crashed cycle or switch left in the
	// service does not, and goes back first.
	ReclaimMailService(false);
	if (old != NULL)
		StoreAccount(old);

	if (!hasNew)
		fSettings.RemoveName(kFieldActive);
	else if (old != NULL && fSettings.ReplaceString(kFieldActive, 0,
			newName.String()) == B_OK) {
		// replaced
	} else {
		fSettings.RemoveName(kFieldActive);
		fSettings.AddString(kFieldActive, newName.String());
	}

	int32 newIndex = hasNew ? IndexOfAccount(newName.String()) : -1;
	if (newIndex >= 0) {
		// The file names the new account active before the service gets
		// its record, so the loan goes into the same write: it names the
		// record the service holds now (the old account's, stored above)
		// and the new account's record and host as what the service must
		// end with. Whether the process dies before, between or after the
		// two handovers below, the service ends with the new account's
		// settings and no account takes another's (VRNPropertyLoan.cpp).
		mail_pop_account back;
		char backHost[kHostBufferSize];
		vrn_copy_record_item(fSettings, newIndex, &back);
		vrn_copy_host_item(fSettings, newIndex, backHost);
		mail_pop_account held;
		int32 oldIndex = IndexOfAccount(old);
		if (oldIndex >= 0)
			vrn_copy_record_item(fSettings, oldIndex, &held);
		else {
			memset(&held, 0, sizeof(held));
			get_pop_account(&held, 0);
		}
		LendMailService(back, backHost, &held, 1);

		RestoreAccount(newName.String());
		EndLoan();
	} else
		Write();

	// Open again what was quit, now on the new account's settings.
	if (running)
		LaunchEMailPrefs();

	free(old);
}


void
VRNProperty::_HandleRemoveRequest(BMessage* message)
{
	const char* name;
	if (message->FindString("data", &name) != B_OK)
		return;

	// The answer carries every field of the request, so it names the
	// account it was asked about, whatever happens meanwhile.
	BMessage* answer = new BMessage(*message);
	answer->what = MSG_REMOVE_ACCOUNT;
	BInvoker* invoker = new BInvoker(answer, this);

	BString text("Really Remove \"");
	text << name << "\" ?";

	BAlert* alert = new BAlert("Remove Account", text.String(), "Ok",
		"Cancel", NULL, B_WIDTH_AS_USUAL, B_INFO_ALERT);
	// Returns at once; the alert takes the invoker and deletes itself.
	alert->Go(invoker);
}
