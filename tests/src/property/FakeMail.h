// FakeMail.h: a stand-in for the mail kit in Vrennel's unit tests. It
// implements every call of E-mail.h over an in-memory mail service, records
// each call in order, and answers check_for_mail from a table of outcomes
// keyed by login. Safe from any thread: the looper calls the mail kit, the
// test reads the record.
#ifndef _FAKE_MAIL_H
#define _FAKE_MAIL_H

#include <E-mail.h>

#include <string>
#include <vector>

namespace fake_mail {

struct Call {
	std::string			name;		// "get_pop_account", "check_for_mail", ...
	mail_pop_account	account;	// the record passed or handed out
	std::string			host;		// the SMTP host passed or handed out
	bool				save;
	// For set_pop_account and set_smtp_host while a file is watched
	// (WatchFile): what the service held just before the call, and the
	// watched file's bytes at that moment ("" when it was missing).
	mail_pop_account	before;
	std::string			beforeHost;
	std::string			file;
};

// Forgets everything: an empty account, host "", no notification, every
// check succeeding with no new mail, no calls recorded.
void Reset();

void SetAccount(const mail_pop_account& account);
mail_pop_account Account();
void SetSmtpHost(const char* host);
std::string SmtpHost();
void SetNotification(bool alert, bool beep);

// What check_for_mail returns, and the count it stores, while the service's
// account has this login. Logins not in the table get the default.
void SetOutcome(const char* user, const char* password, const char* host,
	status_t status, int32 count);
void SetDefaultOutcome(status_t status, int32 count);

// From now on every set_pop_account and set_smtp_host records the bytes of
// the file at path as the call begins, so a test can tell what a process
// killed just before or just after that call leaves behind. An empty path
// stops watching. Reset() stops it too.
void WatchFile(const std::string& path);

std::vector<Call> Calls();
// Forgets the calls recorded so far, and nothing else.
void ClearCalls();
int CountCalls(const char* name);
// The logins (user name) of the account at each check_for_mail, in order.
std::vector<std::string> CheckedUsers();
// The passwords at each check_for_mail, in order.
std::vector<std::string> CheckedPasswords();

// A record with the given login and the rest filled with a pattern, so
// that copies of it can be told apart byte for byte.
mail_pop_account MakeAccount(const char* user, const char* password,
	const char* host, int32 serviceCheck = 0, char pattern = 'r');

}	// namespace fake_mail

#endif // _FAKE_MAIL_H
