// MailDaemon.h: mail_daemon's application (MailDaemon.cpp).
//
// Serves the mail kit's requests (MailDaemonProtocol.h) one at a time, in
// order, on the application thread; each check is bounded by the daemon's
// settings (MailDaemonSettings.h), so a request never waits longer than the
// checks ahead of it. Between requests the daemon sleeps: a one-shot timer
// wakes it when the account's own automatic check (MailSchedule.h) is due
// by its interval, or, once the interval has passed outside the check
// window, when the window opens; a change of the settings files, seen
// through inotify (SettingsWatch.h), wakes it to look at the schedule
// again. New mail found by an automatic check plays "New E-mail" when the
// notification settings ask for a sound. Every check that finds new mail is announced when the settings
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
class SettingsWatch;

class MailDaemon : public BApplication {
public:
							MailDaemon();
	virtual					~MailDaemon();

	virtual	void			ReadyToRun();
	virtual	void			MessageReceived(BMessage* message);
	virtual	bool			QuitRequested();

private:
			void			_CheckRequested(BMessage* message);
			void			_ReviewSchedule();
			void			_ArmTimer(const mail_pop_account& account);
			status_t		_RunCheck(const char* reason, int32* count,
								MailServiceSettings* settings);
			void			_AnnounceNewMail(
								const MailServiceSettings& settings,
								int32 count);

			// Wakes the daemon when the automatic check is next due; NULL
			// while none is coming. Owned.
			std::unique_ptr<BMessageRunner> fTimer;
			// Tells of changes of the settings files; owned.
			std::unique_ptr<SettingsWatch> fWatch;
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
