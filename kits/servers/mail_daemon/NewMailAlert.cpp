// NewMailAlert.cpp: the new-mail alert (NewMailAlert.h).

#include "NewMailAlert.h"

#include <Alert.h>

#include <stdio.h>

namespace BPrivate {

namespace {

// The settings are the user's own, but a damaged file could still hold
// control bytes; the alert shows them as escapes.
void
AppendPrintable(std::string* out, const char* text, size_t size)
{
	for (size_t i = 0; i < size && text[i] != '\0'; i++) {
		unsigned char c = (unsigned char)text[i];
		if (c >= 0x20 && c < 0x7F && c != '\\') {
			out->push_back((char)c);
		} else {
			char escaped[8];
			snprintf(escaped, sizeof(escaped), "\\x%02x", c);
			*out += escaped;
		}
	}
}

}	// namespace


std::string
NewMailAlertText(const mail_pop_account& account, int32 count)
{
	char number[16];
	snprintf(number, sizeof(number), "%d", (int)count);
	std::string text = "You have ";
	text += number;
	text += " new message(s) for ";
	AppendPrintable(&text, account.pop_name, sizeof(account.pop_name));
	text += "@";
	AppendPrintable(&text, account.pop_host, sizeof(account.pop_host));
	text += ".";
	return text;
}


bool
ShowNewMailAlert(const MailServiceSettings& settings, int32 count)
{
	if (count <= 0 || !settings.notification.alert)
		return false;
	BAlert* alert = new BAlert("New mail",
		NewMailAlertText(settings.account, count).c_str(), "Ok", NULL, NULL,
		B_WIDTH_AS_USUAL, B_INFO_ALERT);
	// No invoker: nobody waits for the answer, and the alert deletes itself
	// when it closes.
	return alert->Go(NULL) == B_OK;
}

}	// namespace BPrivate
