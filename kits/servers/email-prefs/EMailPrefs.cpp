// EMailPrefs.cpp: `email-prefs show` and `email-prefs set` (EMailPrefs.h).

#include "EMailPrefs.h"

#include <MailSecrets.h>

#include <E-mail.h>

#include "MailSettings.h"
#include "MailHost.h"

#include <errno.h>
#include <getopt.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace BPrivate {

namespace {

// Prints the stored mail settings for show, and for set works in stages: the options are parsed
// and checked into a SettingsChange, the password is read if it was asked for, and one
// UpdateMailSettings call then copies the requested values over the stored ones. A refusal in the
// first two stages returns before that call, so nothing changes. SettingsChange holds pointers
// into argv, which must outlive the update. A word's position in kCheckWords is the days value in
// the settings, and show and set both rely on that order.
const char* const kCheckWords[] = { "never", "weekdays", "everyday",
	"continuously" };

// Texts from the settings file are printed with anything unprintable
// escaped, so a damaged or hostile value cannot steer the terminal.
std::string
Printable(const char* text)
{
	std::string out;
	// Read as unsigned, since a signed char would make bytes from 0x80 up negative and send them
	// to the escape branch.
	for (const unsigned char* c = (const unsigned char*)text; *c != '\0'; c++) {
		// The backslash is escaped as well, so a literal \x09 in the text stays distinct from an
		// escaped tab: it prints as \x5cx09.
		if (*c >= 0x20 && *c != 0x7F && *c != '\\') {
			out.push_back((char)*c);
		} else {
			char escaped[8];
			snprintf(escaped, sizeof(escaped), "\\x%02x", *c);
			out += escaped;
		}
	}
	return out;
}


std::string
TimeOfDay(int32 seconds)
{
	char text[16];
	// Leftover seconds are dropped: 30600 gives 08:30, and so does 30659.
	snprintf(text, sizeof(text), "%02d:%02d", (int)(seconds / 3600),
		(int)(seconds / 60 % 60));
	return text;
}


bool
ParseOnOff(const char* text, bool* value)
{
	if (strcmp(text, "on") == 0)
		*value = true;
	else if (strcmp(text, "off") == 0)
		*value = false;
	else
		return false;
	return true;
}


bool
ParseTimeOfDay(const char* text, int32* seconds)
{
	int hours;
	int minutes;
	char end;
	// The trailing %c must find nothing: "08:30x" converts three items and fails. The length test
	// refuses "8:30", which the scan alone would take. The latest time accepted is 23:59, stored
	// as 86340.
	if (sscanf(text, "%2d:%2d%c", &hours, &minutes, &end) != 2
		|| strlen(text) != 5 || hours < 0 || hours > 23 || minutes < 0
		|| minutes > 59)
		return false;
	*seconds = hours * 3600 + minutes * 60;
	return true;
}


// Reads one line of standard input as the password; with a terminal the
// typing is not echoed.
bool
ReadPassword(FILE* in, FILE* err, std::string* password)
{
	int fd = fileno(in);
	bool terminal = isatty(fd);
	struct termios saved;
	// Echo is turned off only once the current mode is in saved; otherwise terminal becomes false
	// below and nothing is restored from an unfilled struct.
	if (terminal && tcgetattr(fd, &saved) == 0) {
		struct termios quiet = saved;
		quiet.c_lflag &= ~(tcflag_t)ECHO;
		tcsetattr(fd, TCSAFLUSH, &quiet);
		fprintf(err, "Password: ");
		fflush(err);
	} else {
		terminal = false;
	}
	char buffer[256];
	bool got = fgets(buffer, sizeof(buffer), in) != NULL;
	if (terminal) {
		// The old mode comes back before any return, so end of input does not leave the terminal
		// without echo. The newline stands in for the Enter that was not echoed.
		tcsetattr(fd, TCSAFLUSH, &saved);
		fprintf(err, "\n");
	}
	// End of input before any byte is a failure; an empty line is not, and yields an empty
	// password.
	if (!got)
		return false;
	size_t length = strlen(buffer);
	bool wholeLine = length > 0 && buffer[length - 1] == '\n';
	while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r'))
		length--;
	password->assign(buffer, length);
	memset(buffer, 0, sizeof(buffer));
	// A line longer than the buffer is far longer than any password fits.
	return wholeLine || feof(in);
}


// What the host text asks the daemon to speak, or why it cannot.
std::string
ProtocolText(const mail_pop_account& account)
{
	// One byte more than the field, so the copy ends in NUL even when the field is full.
	char host[sizeof(account.pop_host) + 1];
	memcpy(host, account.pop_host, sizeof(account.pop_host));
	host[sizeof(account.pop_host)] = '\0';
	if (host[0] == '\0')
		return "none (no POP host set)";
	MailServer server;
	std::string reason;
	if (ParseMailHost(host, &server, &reason) != B_OK)
		return "none (" + reason + ")";
	return MailProtocolDescription(server);
}


void
Usage(FILE* err)
{
	fprintf(err, "usage: email-prefs [show | set [--user U] [--password-stdin] "
		"[--host H] [--smtp S]\n"
		"         [--check-mail never|weekdays|everyday|continuously] "
		"[--interval SECONDS]\n"
		"         [--begin HH:MM] [--end HH:MM] [--sound on|off] "
		"[--alert on|off]]\n");
}

}	// namespace


int
RunEMailPrefsShow(FILE* out)
{
	MailServiceSettings settings;
	const char* damage = NULL;
	status_t status = LoadMailSettings(&settings, &damage);
	// A missing file is no error here: the settings are then printed as LoadMailSettings left
	// them.
	if (status != B_OK && status != B_ENTRY_NOT_FOUND) {
		fprintf(stderr, "email-prefs: cannot read the mail settings: %s\n",
			strerror(errno));
		return kPrefsFailed;
	}
	if (damage != NULL) {
		fprintf(stderr, "email-prefs: the mail settings file is damaged (%s); "
			"showing empty settings\n", damage);
	}
	const mail_pop_account& account = settings.account;
	int32 days = account.days;
	fprintf(out, "user name: %s\n", Printable(account.pop_name).c_str());
	// The keyring test comes first, since any non-empty field would otherwise print as plain
	// "set". The text of the field itself never reaches the output.
	fprintf(out, "password: %s\n", IsMailSecretReference(account.pop_password,
			sizeof(account.pop_password)) ? "set (in the keyring)"
		: account.pop_password[0] != '\0' ? "set" : "not set");
	fprintf(out, "POP host: %s\n", Printable(account.pop_host).c_str());
	fprintf(out, "protocol: %s\n", ProtocolText(account).c_str());
	fprintf(out, "SMTP host: %s\n", Printable(settings.smtpHost).c_str());
	// The range test guards the table index: a stored 7 prints as never.
	fprintf(out, "check mail: %s\n", days >= 0 && days <= 3 ? kCheckWords[days]
		: "never");
	fprintf(out, "check interval: %d seconds\n", (int)account.interval);
	fprintf(out, "check window: %s to %s\n", TimeOfDay(account.begin_time).c_str(),
		TimeOfDay(account.end_time).c_str());
	fprintf(out, "alert on new mail: %s\n", settings.notification.alert ? "on"
		: "off");
	fprintf(out, "sound on new mail: %s\n", settings.notification.beep ? "on"
		: "off");
	return kPrefsOK;
}


namespace {

enum {
	// Numbers from 1000 cannot collide with the '?' that getopt_long returns for an error.
	// ParseSetArguments accepts the range kUser to kAlert, so a new option belongs between those
	// two and needs a case in ParseSetOption.
	kUser = 1000, kPassword, kHost, kSmtp, kCheck, kInterval, kBegin, kEnd,
	kSound, kAlert
};

const struct option kSetOptions[] = {
	{ "user", required_argument, NULL, kUser },
	{ "password-stdin", no_argument, NULL, kPassword },
	{ "host", required_argument, NULL, kHost },
	{ "smtp", required_argument, NULL, kSmtp },
	{ "check-mail", required_argument, NULL, kCheck },
	{ "interval", required_argument, NULL, kInterval },
	{ "begin", required_argument, NULL, kBegin },
	{ "end", required_argument, NULL, kEnd },
	{ "sound", required_argument, NULL, kSound },
	{ "alert", required_argument, NULL, kAlert },
	{ NULL, 0, NULL, 0 },
};

// What `set` changes. Every value is checked into it before anything
// changes; NULL and -1 leave a setting as it is.
struct SettingsChange {
	const char*	user = NULL;
	bool		readPassword = false;
	const char*	host = NULL;
	const char*	smtp = NULL;
	int32		days = -1;
	int32		interval = -1;
	// Zero is midnight, a real time, so an option not given has to be -1.
	int32		begin = -1;
	int32		end = -1;
	int			sound = -1;
	int			alert = -1;
};


// A text that must fit a buffer of size bytes with its NUL.
bool
CheckFits(const char* text, size_t size, const char* what, FILE* err)
{
	if (strlen(text) < size)
		return true;
	fprintf(err, "email-prefs: the %s is %zu bytes; at most %zu fit\n", what,
		strlen(text), size - 1);
	return false;
}


bool
CheckMailHost(const char* text, FILE* err)
{
	if (!CheckFits(text, B_MAX_HOST_NAME_LENGTH, "POP host", err))
		return false;
	MailServer server;
	std::string reason;
	if (text[0] != '\0' && ParseMailHost(text, &server, &reason) != B_OK) {
		fprintf(err, "email-prefs: \"%s\" is not a mail host (%s): give %s\n",
			Printable(text).c_str(), reason.c_str(), kMailHostForms);
		return false;
	}
	return true;
}


bool
ParseCheckDays(const char* text, int32* days, FILE* err)
{
	for (int32 i = 0; i < 4; i++) {
		if (strcmp(text, kCheckWords[i]) == 0)
			*days = i;
	}
	if (*days >= 0)
		return true;
	fprintf(err, "email-prefs: --check-mail takes never, weekdays, everyday "
		"or continuously, not \"%s\"\n", Printable(text).c_str());
	return false;
}


bool
ParseInterval(const char* text, int32* interval, FILE* err)
{
	char* rest = NULL;
	// strtol reports overflow through errno but does not reset it on success, so an old error
	// would refuse a good number.
	errno = 0;
	long value = strtol(text, &rest, 10);
	// The first-digit test refuses a sign and leading blanks, which strtol would accept; *rest
	// catches "60s". The ceiling is seven days, 604800 seconds.
	if (text[0] < '0' || text[0] > '9' || *rest != '\0' || errno != 0
		|| value < 1 || value > 7 * 86400) {
		fprintf(err, "email-prefs: --interval takes whole seconds from 1 to "
			"604800, not \"%s\"\n", Printable(text).c_str());
		return false;
	}
	*interval = (int32)value;
	return true;
}


// One option of `set` into change; false (and the reason on err) when its
// value is refused.
bool
ParseSetOption(int option, const char* value, SettingsChange* change,
	FILE* err)
{
	switch (option) {
		case kUser:
			change->user = value;
			return CheckFits(value, B_MAX_USER_NAME_LENGTH, "user name", err);
		case kPassword:
			change->readPassword = true;
			return true;
		case kHost:
			change->host = value;
			return CheckMailHost(value, err);
		case kSmtp:
			change->smtp = value;
			return CheckFits(value, B_MAX_HOST_NAME_LENGTH, "SMTP host", err);
		case kCheck:
			return ParseCheckDays(value, &change->days, err);
		case kInterval:
			return ParseInterval(value, &change->interval, err);
		case kBegin:
		case kEnd:
		{
			int32 seconds;
			if (!ParseTimeOfDay(value, &seconds)) {
				fprintf(err, "email-prefs: --%s takes a time HH:MM, not "
					"\"%s\"\n", option == kBegin ? "begin" : "end",
					Printable(value).c_str());
				return false;
			}
			(option == kBegin ? change->begin : change->end) = seconds;
			return true;
		}
		case kSound:
		case kAlert:
		{
			bool on;
			if (!ParseOnOff(value, &on)) {
				fprintf(err, "email-prefs: --%s takes on or off, not \"%s\"\n",
					option == kSound ? "sound" : "alert",
					Printable(value).c_str());
				return false;
			}
			(option == kSound ? change->sound : change->alert) = on ? 1 : 0;
			return true;
		}
	}
	// Not reached from ParseSetArguments, since each value in the range it passes has a case.
	return false;
}


// The command line of `set` into change; false (and the reason and the
// usage on err) when it is refused.
bool
ParseSetArguments(int argc, char** argv, SettingsChange* change, FILE* err)
{
	// getopt keeps its position in globals: starting at 1 skips argv[0] and lets a second call
	// begin afresh. With opterr 0 it prints no messages of its own, so errors go to err alone.
	optind = 1;
	opterr = 0;
	int option;
	while ((option = getopt_long(argc, argv, "", kSetOptions, NULL)) != -1) {
		if (option < kUser || option > kAlert) {
			fprintf(err, "email-prefs: unknown or incomplete option \"%s\"\n",
				Printable(argv[optind - 1]).c_str());
			Usage(err);
			return false;
		}
		if (!ParseSetOption(option, optarg, change, err))
			return false;
	}
	if (optind < argc) {
		fprintf(err, "email-prefs: unexpected argument \"%s\"\n",
			Printable(argv[optind]).c_str());
		Usage(err);
		return false;
	}
	return true;
}


// The new password from standard input; false (and the reason on err) when
// there is none or it does not fit.
bool
ReadNewPassword(FILE* in, FILE* err, std::string* password)
{
	if (!ReadPassword(in, err, password)) {
		fprintf(err, "email-prefs: no password on standard input\n");
		return false;
	}
	if (password->size() >= B_MAX_USER_NAME_LENGTH) {
		fprintf(err, "email-prefs: the password is %zu bytes; at most %d "
			"fit\n", password->size(), B_MAX_USER_NAME_LENGTH - 1);
		// Cleared here because the caller returns at once on a refusal and does not reach its own
		// clearing.
		memset(&(*password)[0], 0, password->size());
		return false;
	}
	return true;
}


void
ApplyChange(const SettingsChange& change, const std::string& password,
	MailServiceSettings& settings)
{
	mail_pop_account& account = settings.account;
	if (change.user != NULL)
		CopyMailText(account.pop_name, sizeof(account.pop_name), change.user);
	// Decided by the flag and not by the text, so an empty line on input stores an empty password.
	if (change.readPassword) {
		CopyMailText(account.pop_password, sizeof(account.pop_password),
			password.c_str());
	}
	if (change.host != NULL)
		CopyMailText(account.pop_host, sizeof(account.pop_host), change.host);
	if (change.smtp != NULL)
		CopyMailText(settings.smtpHost, sizeof(settings.smtpHost), change.smtp);
	if (change.days >= 0)
		account.days = change.days;
	if (change.interval >= 0)
		account.interval = change.interval;
	if (change.begin >= 0)
		account.begin_time = change.begin;
	if (change.end >= 0)
		account.end_time = change.end;
	if (change.sound >= 0)
		settings.notification.beep = change.sound != 0;
	if (change.alert >= 0)
		settings.notification.alert = change.alert != 0;
}

}	// namespace


int
RunEMailPrefsSet(int argc, char** argv, FILE* in, FILE* out, FILE* err)
{
	SettingsChange change;
	if (!ParseSetArguments(argc, argv, &change, err))
		return kPrefsUsage;
	// Reached only with an accepted command line, so a mistyped option does not prompt for a
	// password first.
	std::string password;
	if (change.readPassword && !ReadNewPassword(in, err, &password))
		return kPrefsUsage;

	// One change, one write: either all values land or none.
	status_t status = UpdateMailSettings([&](MailServiceSettings& settings) {
		// Works on the settings that UpdateMailSettings passes in, so fields the command did not
		// name keep the values found there.
		ApplyChange(change, password, settings);
	}, true);
	// Cleared only after the update, whose callback reads password by reference, and before the
	// status is looked at, so a failed save clears it too.
	if (!password.empty())
		memset(&password[0], 0, password.size());
	if (status != B_OK) {
		fprintf(err, "email-prefs: cannot save the mail settings (0x%08x)\n",
			(unsigned)status);
		return kPrefsFailed;
	}
	(void)out;
	return kPrefsOK;
}

}	// namespace BPrivate
