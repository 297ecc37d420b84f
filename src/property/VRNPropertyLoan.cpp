// VRNPropertyLoan.cpp: what keeps a crash from handing one account's login
// to another.
//
// The mail service holds one POP account. The check cycle lends it every
// account's login in turn and gives the service its own record back at the
// end; the switch hands it the new account's record and host. When the
// process dies in between (killed, crashed, the machine's power lost), the
// service keeps a record that Vrennel put there, and the next refresh of the
// active account would take it for the user's own edit and store it into the
// active account. So before the service is changed, the property file
// records a loan: what the service must get back, and every record that
// Vrennel may have left in it until then. The loan is written (synced and
// renamed into place, VRNProperty::Write) before the service is changed, and
// removed only after the service holds its own record again, so at every
// moment one of these holds:
//
// - no loan in the file, and the service holds what it held before (or what
//   the user edited since): nothing to mend;
// - a loan in the file, and the service holds its back record or one of the
//   lent ones: ReclaimMailService() hands the back record over again, which
//   changes nothing when the service already holds it;
// - a loan in the file, and the service holds a record that Vrennel never
//   wrote: the user edited it in the E-mail preferences after the crash, and
//   the edit stays, to be stored into the active account as any edit is.
//
// The mail kit replaces its settings file atomically and durably as well, so
// after a power loss the service holds one of the records above too.
#include "VRNProperty.h"

#include "VRNPropertyPrivate.h"

#include <E-mail.h>
#include <OS.h>
#include <Roster.h>

#include <string.h>


namespace {

bool
SameRecord(const void* one, const void* other)
{
	return memcmp(one, other, kRecordSize) == 0;
}

}	// namespace


status_t
VRNProperty::LendMailService(const mail_pop_account& back,
	const char* backHost, const mail_pop_account* lent, int32 count)
{
	VRNLocker lock(this);

	BMessage loan;
	loan.AddInt32(kLoanTeam, vrn_current_team());
	loan.AddData(kLoanBack, B_RAW_TYPE, &back, sizeof(back), true);
	if (backHost != NULL)
		loan.AddString(kLoanBackHost, backHost);
	// Only what differs from the back record needs naming: a service that
	// holds the back record is given it again, whatever the loan says.
	for (int32 i = 0; i < count; i++) {
		if (!SameRecord(&lent[i], &back))
			loan.AddData(kLoanLent, B_RAW_TYPE, &lent[i], sizeof(lent[i]),
				true);
	}

	fSettings.RemoveName(kFieldLoan);
	fSettings.AddMessage(kFieldLoan, &loan);
	// When the write fails the service is changed all the same, as it was
	// before loans existed: the check or the switch the user asked for
	// still happens, and the loan stays in memory for the next write.
	return Write();
}


void
VRNProperty::EndLoan()
{
	VRNLocker lock(this);
	fSettings.RemoveName(kFieldLoan);
	Write();
}


bool
VRNProperty::ReclaimMailService(bool onlyWhenLenderGone)
{
	VRNLocker lock(this);

	type_code type;
	if (fSettings.GetInfo(kFieldLoan, &type) != B_OK)
		return false;

	BMessage loan;
	const void* back = NULL;
	ssize_t backSize = 0;
	if (type != B_MESSAGE_TYPE
		|| fSettings.FindMessage(kFieldLoan, 0, &loan) != B_OK
		|| loan.FindData(kLoanBack, B_RAW_TYPE, 0, &back, &backSize) != B_OK
		|| backSize != kRecordSize) {
		// Only a damaged file holds such a loan. It names nothing that
		// could be given back; the service keeps what it has, as it would
		// without loans.
		fSettings.RemoveName(kFieldLoan);
		Write();
		return false;
	}

	int32 lender;
	app_info info;
	if (onlyWhenLenderGone && loan.FindInt32(kLoanTeam, 0, &lender) == B_OK
		&& lender != vrn_current_team()
		&& be_roster->GetRunningAppInfo(lender, &info) == B_OK)
		return false;

	mail_pop_account current;
	memset(&current, 0, sizeof(current));
	get_pop_account(&current, 0);

	bool ours = SameRecord(&current, back);
	const void* lent;
	ssize_t lentSize;
	for (int32 i = 0; !ours && loan.FindData(kLoanLent, B_RAW_TYPE, i, &lent,
			&lentSize) == B_OK; i++) {
		ours = lentSize == kRecordSize && SameRecord(&current, lent);
	}

	if (ours) {
		// The service is given its record back before the loan goes: a
		// crash in between leaves the loan, and the next reclaim does the
		// same again.
		mail_pop_account record;
		memcpy(&record, back, sizeof(record));
		set_pop_account(&record, 0, true);
		const char* host;
		if (loan.FindString(kLoanBackHost, 0, &host) == B_OK) {
			char buffer[kHostBufferSize];
			memset(buffer, 0, sizeof(buffer));
			memcpy(buffer, host, vrn_bounded_length(host,
				sizeof(buffer) - 1));
			set_smtp_host(buffer, true);
		}
	}

	fSettings.RemoveName(kFieldLoan);
	Write();
	return ours;
}
