// MailDaemonSettings.h: mail_daemon's own settings file, which the mail kit
// reads too, to know how long a check may take (MailDaemonSettings.cpp).
//
// $XDG_CONFIG_HOME/Mail/mail_daemon is a text file written by people, one
// "key = value" a line, '#' beginning a comment line:
//
//   connect_timeout = 15     seconds for the TCP and TLS handshake
//   response_timeout = 30    seconds for each answer of the server
//   check_timeout = 30       seconds for the whole check
//   ca_file = /path/ca.pem   extra CA certificates (absolute path)
//
// Timeouts are whole seconds from 1 to 3600. A line that does not fit (an
// unknown key, a value out of range, a relative path) is skipped and the
// default kept; each such line is described in *problems, so the daemon can
// log it. A missing file means the defaults.
//
// Thread safety: any thread.
#ifndef _MAIL_DAEMON_SETTINGS_H
#define _MAIL_DAEMON_SETTINGS_H

#include <SupportDefs.h>

#include <string>
#include <vector>

namespace BPrivate {

struct MailDaemonSettings {
	int32		connectTimeout;		// seconds
	int32		responseTimeout;	// seconds
	int32		checkTimeout;		// seconds
	std::string	caFile;

				MailDaemonSettings();

	// How long check_for_mail waits for the daemon's answer: the daemon may
	// be busy with one check ahead of ours, and then runs ours, each within
	// checkTimeout; a margin covers the messaging.
	bigtime_t	ReplyTimeout() const;
};

static const int32 kDefaultConnectTimeout = 15;
static const int32 kDefaultResponseTimeout = 30;
static const int32 kDefaultCheckTimeout = 30;
static const int32 kMaxMailTimeout = 3600;

// Parses the file's text.
void ParseMailDaemonSettings(const std::string& text,
	MailDaemonSettings* settings, std::vector<std::string>* problems);

// Reads MailDaemonSettingsPath(); defaults when there is none.
status_t LoadMailDaemonSettings(MailDaemonSettings* settings,
	std::vector<std::string>* problems = NULL);

}	// namespace BPrivate

#endif // _MAIL_DAEMON_SETTINGS_H
