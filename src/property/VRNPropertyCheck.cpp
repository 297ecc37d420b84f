// VRNPropertyCheck.cpp: the check cycle. Every stored account is handed to
// the mail service for one check, and the service gets its own account back
// at the end.
#include "VRNProperty.h"

#include "VRNConstants.h"
#include "VRNPropertyPrivate.h"

#include <Alert.h>
#include <Beep.h>
#include <E-mail.h>
#include <String.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unordered_set>
#include <vector>


namespace {

// The login of a record: user name, password and POP server host, each up
// to its NUL (or its array's end in a damaged record). NUL cannot occur
// inside a part, so joining the parts with NUL keeps different logins
// different.
std::string
LoginKey(const mail_pop_account& record)
{
	std::string key(record.pop_name,
		vrn_bounded_length(record.pop_name, sizeof(record.pop_name)));
	key.push_back('\0');
	key.append(record.pop_password,
		vrn_bounded_length(record.pop_password, sizeof(record.pop_password)));
	key.push_back('\0');
	key.append(record.pop_host,
		vrn_bounded_length(record.pop_host, sizeof(record.pop_host)));
	return key;
}


// Puts the login of from (user name, password and POP server host) over
// the same fields of into; the rest of into stays.
void
CopyLogin(mail_pop_account* into, const mail_pop_account& from)
{
	memcpy(into->pop_name, from.pop_name, sizeof(into->pop_name));
	memcpy(into->pop_password, from.pop_password,
		sizeof(into->pop_password));
	memcpy(into->pop_host, from.pop_host, sizeof(into->pop_host));
}


// The line that tells why an account failed, or an empty text for a status
// that is not a failure. It names the host and the user, never the password.
BString
FailureLine(status_t status, const mail_pop_account& record)
{
	BString host(record.pop_host,
		vrn_bounded_length(record.pop_host, sizeof(record.pop_host)));
	BString user(record.pop_name,
		vrn_bounded_length(record.pop_name, sizeof(record.pop_name)));

	BString line;
	switch (status) {
		case B_MAIL_NO_DAEMON:
			line << "mail_daemon isn't running.\n";
			break;
		case B_MAIL_UNKNOWN_USER:
			line << "POP server\"" << host
				<< "\" doesn't recognize user name \"" << user << "\".\n";
			break;
		case B_MAIL_WRONG_PASSWORD:
			line << "POP server\"" << host
				<< "\" doesn't recognize the password.\n";
			break;
		case B_MAIL_UNKNOWN_HOST:
			line << "POP server\"" << host << "\" can't be found.\n";
			break;
		case B_MAIL_ACCESS_ERROR:
			line << "The connection to POP server\"" << host
				<< "\" failed.\n";
			break;
	}
	return line;
}


void
LogFailure(const BString& line)
{
	// Where the platform's programs write for a person: standard error,
	// one line each (the Deskbar keeps its replicants' lines in the
	// session log). The line names host and user, never the password.
	BString text(line);
	if (!text.EndsWith("\n"))
		text << "\n";
	fputs(text.String(), stderr);
	fflush(stderr);
}

}	// namespace


void
VRNProperty::CheckNow()
{
	// A cycle or a switch that died in the middle may have left a record of
	// ours in the service; it goes back first, so that neither the saved
	// record nor the refresh below takes it for the service's own.
	ReclaimMailService(false);

	mail_pop_account saved;
	mail_pop_account work;
	memset(&saved, 0, sizeof(saved));
	memset(&work, 0, sizeof(work));
	get_pop_account(&saved, 0);
	get_pop_account(&work, 0);

	// The mail service would check by itself while it holds one of our
	// accounts; refuse instead.
	if (work.days != B_CHECK_NEVER) {
		BAlert* alert = new BAlert("Warning",
			"VrennelM Error:\nSet E-mail preferences \"Check mail\" item to "
			"\"Never\" before Check E-mails.",
			"Ok", NULL, NULL, B_WIDTH_AS_USUAL, B_WARNING_ALERT);
		system_beep("Beep");
		alert->Go();
		return;
	}

	_SendToNotifier(MSG_CHECK_BEGAN);

	// Whatever the user changed in the E-mail preferences belongs to the
	// active account; store it before the service is moved away from it.
	// A changed SMTP host alone does not count.
	char* active = ActiveAccount();
	int32 activeIndex = IndexOfAccount(active);
	if (activeIndex >= 0) {
		char stored[kRecordSize];
		bool whole = vrn_copy_record_item(fSettings, activeIndex, stored);
		if (!whole || memcmp(stored, &work, kRecordSize) != 0)
			StoreAccount(active);
	}
	free(active);

	// The logins to check, in registry order, each as the record the
	// service is handed: the account's login over the rest of the service's
	// own record (its automatic check setting among it, which is 0 here).
	// Of several accounts with one login only the first is checked. A set
	// finds them in constant time, where comparing with every earlier
	// account would cost O(n^2). Nothing changes the registry while the
	// cycle runs: the looper handles no other message meanwhile.
	std::vector<mail_pop_account> logins;
	std::vector<mail_pop_account> lent;
	std::unordered_set<std::string> checked;
	for (int32 i = 0; i < CountAccounts(); i++) {
		mail_pop_account record;
		vrn_copy_record_item(fSettings, i, &record);
		if (!checked.insert(LoginKey(record)).second)
			continue;
		CopyLogin(&work, record);
		logins.push_back(work);
		if (memcmp(&work, &saved, sizeof(work)) != 0)
			lent.push_back(work);
	}

	// Before the service holds any of them, the property file names them
	// all and the saved record as the one to give back: whenever the
	// process dies from here on, a record of the service that the loan
	// names is given back when the looper starts again, and never stored
	// into the active account (VRNPropertyLoan.cpp). One write for the
	// whole cycle, not one per account. Logins equal to the saved record
	// need no loan.
	if (!lent.empty())
		LendMailService(saved, NULL, lent.data(), (int32)lent.size());

	// Wide enough that no sum of int32 counts overflows it.
	int64 total = 0;
	BString failures;
	for (size_t i = 0; i < logins.size(); i++) {
		work = logins[i];
		set_pop_account(&work, 0, true);

		int32 count = 0;
		status_t status = check_for_mail(&count);
		BString line = FailureLine(status, logins[i]);
		if (line.Length() > 0) {
			failures << line;
			LogFailure(line);
		} else
			total += count;
	}

	// The loan names the saved record as the one to give back, so a crash
	// before the loan is removed only gives it back once more.
	set_pop_account(&saved, 0, true);
	if (!lent.empty())
		EndLoan();

	mail_notification notification;
	memset(&notification, 0, sizeof(notification));
	get_mail_notification(&notification);
	if (total != 0 && notification.beep)
		system_beep("New E-mail");

	if (failures.Length() > 0)
		system_beep("Beep");

	_SendToNotifier(MSG_CHECK_ENDED);
}
