// NewMailAlert.h: the alert mail_daemon shows when a check finds new mail
// and no notification server of the desktop answers (DesktopNotifier.h)
// (NewMailAlert.cpp).
//
// The alert is shown only for a check that found new mail and only when
// the notification settings ask for an alert (byte 0); the sound (byte 1)
// is not played here. It runs on its own thread and closes itself when its
// "Ok" button is pressed, so the daemon goes on serving requests meanwhile.
#ifndef _NEW_MAIL_ALERT_H
#define _NEW_MAIL_ALERT_H

#include <E-mail.h>

#include <MailSettings.h>

#include <string>

namespace BPrivate {

// "You have N new message(s) for USER@HOST."; bytes of the user name or
// host outside printable ASCII are shown as \xNN.
std::string NewMailAlertText(const mail_pop_account& account, int32 count);

// Shows the alert for a check of the settings' account that found count
// new messages; true when one was shown, false when count is not positive
// or the settings ask for no alert.
bool ShowNewMailAlert(const MailServiceSettings& settings, int32 count);

}	// namespace BPrivate

#endif // _NEW_MAIL_ALERT_H
