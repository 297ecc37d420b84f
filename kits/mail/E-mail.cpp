// E-mail.cpp: the mail kit's calls (E-mail.h): the settings through
// MailSettings.h, the checks through mail_daemon.

#include <E-mail.h>

#include <AppDefs.h>
#include <Message.h>
#include <Messenger.h>

#include "MailDaemonProtocol.h"
#include "MailDaemonSettings.h"
#include "MailSettings.h"

#include <string.h>

using namespace BPrivate;

namespace {

// How long a request may wait for room in the daemon's queue.
const bigtime_t kDeliveryTimeout = 5000000;


// Sends one request to mail_daemon and waits for its reply, within the
// bound that covers the daemon's own check bound.
status_t
AskMailDaemon(uint32 what, BMessage* reply)
{
	BMessenger daemon(B_MAIL_DAEMON_SIGNATURE);
	if (!daemon.IsValid())
		return B_MAIL_NO_DAEMON;

	MailDaemonSettings settings;
	LoadMailDaemonSettings(&settings);
	BMessage request(what);
	status_t status = daemon.SendMessage(&request, reply, kDeliveryTimeout,
		settings.ReplyTimeout());
	switch (status) {
		case B_OK:
			break;
		case B_BAD_TEAM_ID:
		case B_BAD_PORT_ID:
		case B_BAD_HANDLER:
			// The daemon went away between the look-up and the send.
			return B_MAIL_NO_DAEMON;
		default:
			// A daemon that does not answer within the bound is as good as
			// a connection that failed.
			return B_MAIL_ACCESS_ERROR;
	}
	if (reply->what == B_NO_REPLY)
		return B_MAIL_NO_DAEMON;
	if (reply->what != kMsgMailReply)
		return B_MAIL_ACCESS_ERROR;
	int32 result;
	if (reply->FindInt32(kMailStatusField, &result) != B_OK)
		return B_MAIL_ACCESS_ERROR;
	return result;
}

}	// namespace


status_t
check_for_mail(int32* incomingCount)
{
	BMessage reply;
	status_t status = AskMailDaemon(kMsgCheckMail, &reply);
	int32 count = 0;
	if (status == B_OK && reply.FindInt32(kMailCountField, &count) != B_OK)
		status = B_MAIL_ACCESS_ERROR;
	if (incomingCount != NULL)
		*incomingCount = status == B_OK ? count : 0;
	return status;
}


status_t
send_queued_mail(void)
{
	BMessage reply;
	return AskMailDaemon(kMsgSendQueuedMail, &reply);
}


int32
count_pop_accounts(void)
{
	MailServiceSettings settings;
	LoadMailSettings(&settings);
	return settings.account.pop_name[0] != '\0'
		|| settings.account.pop_host[0] != '\0' ? 1 : 0;
}


status_t
get_pop_account(mail_pop_account* account, int32 index)
{
	if (account == NULL)
		return B_BAD_VALUE;
	if (index != 0)
		return B_BAD_INDEX;
	MailServiceSettings settings;
	status_t status = LoadMailSettings(&settings);
	memcpy(account, &settings.account, sizeof(*account));
	return status == B_ENTRY_NOT_FOUND ? B_OK : status;
}


status_t
set_pop_account(mail_pop_account* account, int32 index, bool save)
{
	if (account == NULL)
		return B_BAD_VALUE;
	if (index != 0)
		return B_BAD_INDEX;
	mail_pop_account copy;
	memcpy(&copy, account, sizeof(copy));
	return UpdateMailSettings([&copy](MailServiceSettings& settings) {
		memcpy(&settings.account, &copy, sizeof(copy));
	}, save);
}


status_t
get_smtp_host(char* host)
{
	if (host == NULL)
		return B_BAD_VALUE;
	MailServiceSettings settings;
	status_t status = LoadMailSettings(&settings);
	// The settings guarantee the NUL within the 64 bytes.
	memcpy(host, settings.smtpHost, B_MAX_HOST_NAME_LENGTH);
	host[B_MAX_HOST_NAME_LENGTH - 1] = '\0';
	return status == B_ENTRY_NOT_FOUND ? B_OK : status;
}


status_t
set_smtp_host(char* host, bool save)
{
	if (host == NULL)
		return B_BAD_VALUE;
	// Never read past the 64-byte buffer the caller passes.
	size_t length = strnlen(host, B_MAX_HOST_NAME_LENGTH);
	if (length == B_MAX_HOST_NAME_LENGTH)
		return B_NAME_TOO_LONG;
	char copy[B_MAX_HOST_NAME_LENGTH];
	memset(copy, 0, sizeof(copy));
	memcpy(copy, host, length);
	return UpdateMailSettings([&copy](MailServiceSettings& settings) {
		memcpy(settings.smtpHost, copy, sizeof(copy));
	}, save);
}


status_t
get_mail_notification(mail_notification* notification)
{
	if (notification == NULL)
		return B_BAD_VALUE;
	MailServiceSettings settings;
	status_t status = LoadMailSettings(&settings);
	*notification = settings.notification;
	return status == B_ENTRY_NOT_FOUND ? B_OK : status;
}


status_t
set_mail_notification(mail_notification* notification, bool save)
{
	if (notification == NULL)
		return B_BAD_VALUE;
	mail_notification copy;
	// Normalise whatever bytes the caller's bools hold to 0 or 1.
	memcpy(&copy, notification, sizeof(copy));
	uint8 bytes[2];
	memcpy(bytes, &copy, sizeof(bytes));
	copy.alert = bytes[0] != 0;
	copy.beep = bytes[1] != 0;
	return UpdateMailSettings([&copy](MailServiceSettings& settings) {
		settings.notification = copy;
	}, save);
}
