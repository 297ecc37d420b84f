// E-mail.h: the mail kit: the mail service's POP account, SMTP host and
// notification settings, and asking mail_daemon to check.
//
// The settings live in the mail kit's settings file (docs/mail-service.md);
// every setter with save true replaces it atomically (mode 0600: it holds
// the password). A setter with save false changes the settings for the rest
// of the user's session only; the next save stores them. A missing or
// damaged file reads as empty settings (every byte zero) and B_OK. All
// calls are safe from any thread of any process of the user; accounts take
// index 0 only (the service keeps one POP account; others: B_BAD_INDEX).
// Setters copy what they are given and refuse (B_BAD_VALUE, nothing
// changed) a record whose texts lack their NUL or whose values are out of
// range.
#ifndef _E_MAIL_H
#define _E_MAIL_H

#include <SupportDefs.h>

enum {
	B_MAIL_NO_DAEMON = B_MAIL_ERROR_BASE,	// mail_daemon is not running
	B_MAIL_UNKNOWN_USER,					// the server refused the user name
	B_MAIL_WRONG_PASSWORD,					// the server refused the login
	B_MAIL_UNKNOWN_HOST,					// the host name does not resolve
	B_MAIL_ACCESS_ERROR,					// connecting, TLS or the session failed
	B_MAIL_UNKNOWN_FIELD,
	B_MAIL_NO_RECIPIENT,
	B_MAIL_INVALID_MAIL,
};

// Values of mail_pop_account::days.
enum {
	B_CHECK_NEVER = 0,
	B_CHECK_WEEKDAYS,
	B_CHECK_DAILY,
	B_CHECK_CONTINUOUSLY,
};

#define B_MAX_USER_NAME_LENGTH 32
#define B_MAX_HOST_NAME_LENGTH 64

// The POP account, 400 bytes. Texts are NUL-terminated within their arrays.
// pop_host may carry a scheme and a port: "host", "host:port",
// "pop3://host:port" or "pop3s://host:port".
typedef struct {
	char	pop_name[B_MAX_USER_NAME_LENGTH];		// 0: user name
	char	pop_password[B_MAX_USER_NAME_LENGTH];	// 32: password
	char	pop_host[B_MAX_HOST_NAME_LENGTH];		// 64: POP server
	char	real_name[128];							// 128
	char	reply_to[128];							// 256
	int32	days;				// 384: the service's own check, B_CHECK_*
	int32	interval;			// 388: seconds between the service's checks
	int32	begin_time;			// 392: window begin, seconds after midnight
	int32	end_time;			// 396: window end, seconds after midnight
} mail_pop_account;

// byte 0: show an alert on new mail; byte 1: play a sound on new mail.
typedef struct {
	bool	alert;
	bool	beep;
} mail_notification;

// Asks mail_daemon to check the current POP account and waits for the
// answer; *incomingCount (when not NULL) receives the number of new
// messages (0 on failure). B_MAIL_NO_DAEMON at once when mail_daemon is not
// running; otherwise B_OK or the B_MAIL_* status of the check. The wait is
// bounded by the daemon's own check bound (docs/mail-service.md); past it,
// B_MAIL_ACCESS_ERROR.
status_t check_for_mail(int32* incomingCount = NULL);
status_t send_queued_mail(void);

int32 count_pop_accounts(void);
status_t get_pop_account(mail_pop_account* account, int32 index = 0);
status_t set_pop_account(mail_pop_account* account, int32 index = 0,
	bool save = true);

// host: a buffer of B_MAX_HOST_NAME_LENGTH bytes; get always
// NUL-terminates it, set reads at most that many bytes and refuses a host
// without a NUL among them (B_NAME_TOO_LONG).
status_t get_smtp_host(char* host);
status_t set_smtp_host(char* host, bool save = true);

status_t get_mail_notification(mail_notification* notification);
status_t set_mail_notification(mail_notification* notification,
	bool save = true);

#endif // _E_MAIL_H
