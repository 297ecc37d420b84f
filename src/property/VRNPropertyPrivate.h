// VRNPropertyPrivate.h: what the source files of VRNProperty share and
// nobody else uses: the field names of the settings container, the defaults,
// a scoped lock, and the bounded copies between the container's items and the
// working buffers of the mail service's records.
#ifndef _VRN_PROPERTY_PRIVATE_H
#define _VRN_PROPERTY_PRIVATE_H

#include <E-mail.h>
#include <Looper.h>
#include <Message.h>
#include <OS.h>
#include <SupportDefs.h>
#include <TypeConstants.h>

#include <stddef.h>
#include <string.h>

// Fields of the settings container. Nothing else is ever stored in it.
#define kFieldCheckDays "check_days"
#define kFieldCheckInterval "check_interval"
#define kFieldCheckBegin "check_begin_time"
#define kFieldCheckEnd "check_end_time"
#define kFieldAccount "account"
#define kFieldPop "pop"
#define kFieldSmtp "smtp"
#define kFieldActive "active"
// Present only while a check cycle or a switch has the mail service hold
// something else than what it must hold at the end (VRNPropertyLoan.cpp):
// one message (B_MESSAGE_TYPE) with the fields below. A file without it
// (every file an older Vrennel wrote) has no loan.
#define kFieldLoan "loan"
// int32: the team that made the loan.
#define kLoanTeam "team"
// 400-byte B_RAW_TYPE items: records Vrennel may have left in the service.
#define kLoanLent "lent"
// 400 bytes, B_RAW_TYPE: the record the service gets back.
#define kLoanBack "pop"
// string, optional: the SMTP host the service gets back (a switch changes
// the host; a check cycle never does).
#define kLoanBackHost "smtp"

// Defaults of the schedule fields, added when missing at start.
enum {
	kDefaultCheckDays = 0,
	kDefaultCheckInterval = 900,
	kDefaultCheckBegin = 32400,
	kDefaultCheckEnd = 61200,
};

// The mail service's POP account record and the host buffer, as the
// container stores them: 400 bytes per account, a host of at most 63
// characters moved in 64-byte buffers. The login is the record's first
// 128 bytes: user name, password and POP server host.
enum {
	kRecordSize = 400,
	kHostBufferSize = 64,
	kLoginSize = 128,
};

// The property file stores the mail service's record byte for byte, so its
// layout must never move: the fields are read by name, and these pin where
// they lie in the stored bytes.
static_assert(sizeof(mail_pop_account) == kRecordSize,
	"the property file stores the mail service's record byte for byte");
static_assert(offsetof(mail_pop_account, pop_name) == 0
	&& offsetof(mail_pop_account, pop_password) == 32
	&& offsetof(mail_pop_account, pop_host) == 64
	&& offsetof(mail_pop_account, real_name) == kLoginSize
	&& offsetof(mail_pop_account, days) == 384,
	"the stored record's fields keep their places");
static_assert(sizeof(((mail_pop_account*)NULL)->pop_host) == kHostBufferSize,
	"hosts move in buffers the size of the record's");

// Holds the looper's lock for a scope. The lock is recursive, so nesting
// is fine; when locking fails (the looper is being deleted) the guard holds
// nothing and IsLocked() says so.
class VRNLocker {
public:
							VRNLocker(BLooper* looper)
								: fLooper(looper), fLocked(looper->Lock()) {}
							~VRNLocker() { if (fLocked) fLooper->Unlock(); }

			bool			IsLocked() const { return fLocked; }

private:
							VRNLocker(const VRNLocker&);
			VRNLocker&		operator=(const VRNLocker&);

			BLooper*		fLooper;
			bool			fLocked;
};

// Copies item index of the "pop" field into record. A damaged property
// file may hold an item of another size (or of another type, or none at
// all): the record is zero-filled first and at most its 400 bytes are
// copied, so nothing is read or written past either buffer. Returns true
// only for an item of exactly 400 bytes.
bool vrn_copy_record_item(const BMessage& settings, int32 index,
	void* record);

// Copies item index of the "smtp" field into a 64-byte host buffer,
// zero-filled first: at most 63 characters, always NUL-terminated, also when
// a damaged file holds a longer text or one without its terminating NUL.
void vrn_copy_host_item(const BMessage& settings, int32 index, char* host);

// The team of the calling thread, this process; -1 when it cannot be told.
team_id vrn_current_team();

// The length of a NUL-terminated text inside a fixed array of size bytes;
// size when the array holds no NUL (only a damaged record does).
size_t vrn_bounded_length(const char* text, size_t size);

#endif // _VRN_PROPERTY_PRIVATE_H
