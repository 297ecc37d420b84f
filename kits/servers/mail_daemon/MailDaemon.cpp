// MailDaemon.cpp: mail_daemon's application (MailDaemon.h).

#include "MailDaemon.h"

#include "DesktopNotifier.h"
#include "MailCheck.h"
#include "MailSchedule.h"
#include "NewMailAlert.h"
#include "SettingsWatch.h"

#include <Beep.h>
#include <MailDaemonProtocol.h>
#include <MailDaemonSettings.h>
#include <MailFiles.h>
#include <MailSettings.h>
#include <Message.h>
#include <MessageRunner.h>
#include <Roster.h>
#include <SessionLog.h>

#include <time.h>

namespace BPrivate {

namespace {

const uint32 kMsgAutoCheckTick = 'Matc';
const uint32 kMsgSettingsChanged = 'Mset';
// The longest sleep while waiting for the check window to open: the window
// is wall-clock time, which can be set or change its zone meanwhile.
const bigtime_t kLongestWindowWait = 15 * 60 * 1000000LL;

}	// namespace


MailDaemon::MailDaemon()
	:
	BApplication(B_MAIL_DAEMON_SIGNATURE),
	fLastAutoCheck(system_time()),
	fAutoCheckOn(false),
	fNotifier(new DesktopNotifier([] {
		be_roster->Launch(B_MAIL_PREFS_SIGNATURE);
	})),
	fToldFallback(false)
{
}


MailDaemon::~MailDaemon()
{
}


void
MailDaemon::ReadyToRun()
{
	session_log("mail_daemon: started");
	fWatch.reset(new SettingsWatch(BMessenger(this), kMsgSettingsChanged,
		{ MailSettingsFolder(), MailRuntimeFolder() },
		{ "mail_service", "mail_daemon" }));
	if (fWatch->InitCheck() != B_OK) {
		// Without notice of changes the schedule is looked at again only
		// when a check is due or asked for.
		session_log("mail_daemon: cannot watch the settings (0x%08x)",
			(unsigned)fWatch->InitCheck());
	}
	_ReviewSchedule();
}


void
MailDaemon::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kMsgCheckMail:
			_CheckRequested(message);
			break;
		case kMsgSendQueuedMail:
		{
			BMessage reply(kMsgMailReply);
			reply.AddInt32(kMailStatusField, B_OK);
			message->SendReply(&reply);
			break;
		}
		case kMsgAutoCheckTick:
		case kMsgSettingsChanged:
			_ReviewSchedule();
			break;
		default:
			BApplication::MessageReceived(message);
			break;
	}
}


bool
MailDaemon::QuitRequested()
{
	fTimer.reset();
	fWatch.reset();
	fNotifier.reset();
	session_log("mail_daemon: quitting");
	return true;
}


void
MailDaemon::_CheckRequested(BMessage* message)
{
	int32 count = 0;
	MailServiceSettings settings;
	status_t status = _RunCheck("asked", &count, &settings);
	BMessage reply(kMsgMailReply);
	reply.AddInt32(kMailStatusField, status);
	reply.AddInt32(kMailCountField, status == B_OK ? count : 0);
	message->SendReply(&reply);
	if (status == B_OK)
		_AnnounceNewMail(settings, count);
}


// Reads the account's schedule and runs the automatic check when it is
// due, then sets the timer for the next one. Runs when the timer fires and
// when the settings changed.
void
MailDaemon::_ReviewSchedule()
{
	MailServiceSettings settings;
	LoadMailSettings(&settings);
	const mail_pop_account& account = settings.account;
	bool on = account.days != B_CHECK_NEVER && account.interval > 0;
	bigtime_t now = system_time();
	if (on != fAutoCheckOn) {
		// Turned on: the first check comes one interval from now.
		fAutoCheckOn = on;
		fLastAutoCheck = now;
		_ArmTimer(account);
		return;
	}
	time_t wallClock = time(NULL);
	struct tm localTime;
	localtime_r(&wallClock, &localTime);
	if (!IsAutoCheckDue(account, localTime, now, fLastAutoCheck)) {
		_ArmTimer(account);
		return;
	}
	fLastAutoCheck = now;
	int32 count = 0;
	MailServiceSettings checked;
	status_t status = _RunCheck("automatic", &count, &checked);
	if (status == B_OK) {
		if (count > 0 && checked.notification.beep)
			system_beep("New E-mail");
		_AnnounceNewMail(checked, count);
	}
	_ArmTimer(checked.account);
}


// The timer for the next automatic check: at the end of the interval, or,
// when that has passed outside the window, when the window opens. None
// while the schedule is off: only a change of the settings can turn it on.
void
MailDaemon::_ArmTimer(const mail_pop_account& account)
{
	fTimer.reset();
	if (!fAutoCheckOn)
		return;
	bigtime_t now = system_time();
	bigtime_t due = fLastAutoCheck + (bigtime_t)account.interval * 1000000;
	bigtime_t delay;
	if (now < due) {
		delay = due - now;
	} else {
		time_t wallClock = time(NULL);
		time_t opening;
		if (!NextMailCheckWindowOpening(account, wallClock, &opening))
			return;
		// Whole seconds: the window opens on a second, and a wake-up just
		// before it only sets the timer again.
		delay = (bigtime_t)(opening - wallClock) * 1000000;
		if (delay < 1000000)
			delay = 1000000;
		if (delay > kLongestWindowWait)
			delay = kLongestWindowWait;
	}
	BMessage tick(kMsgAutoCheckTick);
	fTimer.reset(new BMessageRunner(BMessenger(this), &tick, delay, 1));
}


status_t
MailDaemon::_RunCheck(const char* reason, int32* count,
	MailServiceSettings* checked)
{
	MailServiceSettings& settings = *checked;
	const char* damage = NULL;
	LoadMailSettings(&settings, &damage);
	if (damage != NULL)
		session_log("mail_daemon: the mail settings are damaged (%s)", damage);

	MailDaemonSettings daemonSettings;
	std::vector<std::string> problems;
	LoadMailDaemonSettings(&daemonSettings, &problems);
	for (const std::string& problem : problems)
		session_log("mail_daemon: settings: %s", problem.c_str());

	MailCheckResult result = CheckMailAccount(settings.account, daemonSettings);
	session_log("%s [%s]", DescribeMailCheck(result).c_str(), reason);
	*count = result.count;
	return result.status;
}


// Every check that finds new mail is announced, whoever asked for it; the
// sound is left to the one who asked (see _AutoCheckTick()).
void
MailDaemon::_AnnounceNewMail(const MailServiceSettings& settings, int32 count)
{
	if (count <= 0 || !settings.notification.alert)
		return;
	std::string reason;
	if (fNotifier->Notify("New mail", NewMailAlertText(settings.account,
			count), &reason) == B_OK) {
		session_log("mail_daemon: new mail notified (notification %u)",
			(unsigned)fNotifier->LastId());
		return;
	}
	if (!fToldFallback) {
		session_log("mail_daemon: no notification server answered (%s); new "
			"mail shows an alert", reason.c_str());
		fToldFallback = true;
	}
	ShowNewMailAlert(settings, count);
}

}	// namespace BPrivate
