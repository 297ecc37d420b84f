// MailDaemon.cpp: mail_daemon's application (MailDaemon.h).

#include "MailDaemon.h"

#include "MailCheck.h"
#include "MailSchedule.h"
#include "NewMailAlert.h"

#include <Beep.h>
#include <MailDaemonProtocol.h>
#include <MailDaemonSettings.h>
#include <MailSettings.h>
#include <Message.h>
#include <MessageRunner.h>
#include <SessionLog.h>

#include <time.h>

namespace BPrivate {

namespace {

const uint32 kMsgAutoCheckTick = 'Matc';
const bigtime_t kTickInterval = 1000000;

}	// namespace


MailDaemon::MailDaemon()
	:
	BApplication(B_MAIL_DAEMON_SIGNATURE),
	fLastAutoCheck(system_time()),
	fAutoCheckOn(false)
{
}


MailDaemon::~MailDaemon()
{
}


void
MailDaemon::ReadyToRun()
{
	session_log("mail_daemon: started");
	BMessage tick(kMsgAutoCheckTick);
	fTicker.reset(new BMessageRunner(BMessenger(this), &tick, kTickInterval));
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
			_AutoCheckTick();
			break;
		default:
			BApplication::MessageReceived(message);
			break;
	}
}


bool
MailDaemon::QuitRequested()
{
	fTicker.reset();
	session_log("mail_daemon: quitting");
	return true;
}


void
MailDaemon::_CheckRequested(BMessage* message)
{
	int32 count = 0;
	status_t status = _RunCheck("asked", &count);
	BMessage reply(kMsgMailReply);
	reply.AddInt32(kMailStatusField, status);
	reply.AddInt32(kMailCountField, status == B_OK ? count : 0);
	message->SendReply(&reply);
}


void
MailDaemon::_AutoCheckTick()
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
		return;
	}
	time_t wallClock = time(NULL);
	struct tm localTime;
	localtime_r(&wallClock, &localTime);
	if (!IsAutoCheckDue(account, localTime, now, fLastAutoCheck))
		return;
	fLastAutoCheck = now;
	int32 count = 0;
	if (_RunCheck("automatic", &count) == B_OK && count > 0
		&& settings.notification.beep)
		system_beep("New E-mail");
}


status_t
MailDaemon::_RunCheck(const char* reason, int32* count)
{
	MailServiceSettings settings;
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
	// Every check that finds new mail may show the alert, whoever asked for
	// it; the sound is left to the one who asked (see _AutoCheckTick()).
	if (result.status == B_OK)
		ShowNewMailAlert(settings, result.count);
	return result.status;
}

}	// namespace BPrivate
