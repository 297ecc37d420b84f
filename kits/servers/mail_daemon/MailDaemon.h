// MailDaemon.h: mail_daemon's application (MailDaemon.cpp).
//
// Serves the mail kit's requests (MailDaemonProtocol.h) one at a time, in
// order, on the application thread; each check is bounded by the daemon's
// settings (MailDaemonSettings.h), so a request never waits longer than the
// checks ahead of it. Once a second a tick looks at the account's own
// automatic check (MailSchedule.h) and runs it when due; new mail found by
// such a check plays "New E-mail" when the notification settings ask for a
// sound. Every check that finds new mail is announced when the settings
// ask for an alert: through the desktop's notification server when one
// answers (DesktopNotifier.h), else with the kit's alert (NewMailAlert.h),
// without waiting for either; an asked-for check is answered first. Every
// check writes one line to the session log: login, result, count; never the
// password.
#ifndef _MAIL_DAEMON_H
#define _MAIL_DAEMON_H

#include <Application.h>

#include <MailSettings.h>

#include <memory>

class BMessageRunner;

namespace BPrivate {

class DesktopNotifier;

class MailDaemon : public BApplication {
public:
							MailDaemon();
	virtual					~MailDaemon();

	virtual	void			ReadyToRun();
	virtual	void			MessageReceived(BMessage* message);
	virtual	bool			QuitRequested();

private:
			void			_CheckRequested(BMessage* message);
			void			_AutoCheckTick();
			status_t		_RunCheck(const char* reason, int32* count,
								MailServiceSettings* settings);
			void			_AnnounceNewMail(
								const MailServiceSettings& settings,
								int32 count);

			// The once-a-second tick; owned.
			std::unique_ptr<BMessageRunner> fTicker;
			// When the automatic check last ran, or was turned on.
			bigtime_t		fLastAutoCheck;
			bool			fAutoCheckOn;
			// Notifications on the desktop; owned.
			std::unique_ptr<DesktopNotifier> fNotifier;
			// Whether the log said already that new mail falls back to the
			// alert, which it says once.
			bool			fToldFallback;
};

}	// namespace BPrivate

#endif // _MAIL_DAEMON_H
