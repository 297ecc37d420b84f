// EMailPrefs.h: the command line of the E-mail preferences application
// (EMailPrefs.cpp).
//
//   email-prefs            opens the E-mail window (EMailPrefsWindow.h)
//                          and runs until it closes or B_QUIT_REQUESTED
//   email-prefs show       prints the mail service's settings; for the
//                          password only whether one is set
//   email-prefs set [--user U] [--password-stdin] [--host H] [--smtp S]
//                   [--check-mail never|weekdays|everyday|continuously]
//                   [--interval SECONDS] [--begin HH:MM] [--end HH:MM]
//                   [--sound on|off] [--alert on|off]
//                          changes them through the mail kit, with save.
//
// set checks every value before it changes anything: a user name over 31
// bytes, a host over 63 or not a POP host the daemon can reach, an unknown
// word, a number out of range: a clear message on stderr, exit status 2 and
// nothing changed. The password is read from standard input (one line; with
// a terminal, without echo) and is never printed.
#ifndef _E_MAIL_PREFS_H
#define _E_MAIL_PREFS_H

#include <stdio.h>

namespace BPrivate {

// Exit statuses.
enum {
	kPrefsOK = 0,
	kPrefsFailed = 1,	// the settings could not be read or written
	kPrefsUsage = 2,	// a value or option was refused; nothing changed
};

int RunEMailPrefsShow(FILE* out);
int RunEMailPrefsSet(int argc, char** argv, FILE* in, FILE* out, FILE* err);

}	// namespace BPrivate

#endif // _E_MAIL_PREFS_H
