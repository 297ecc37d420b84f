// EMailPrefsWindow.cpp: the E-mail preferences window (EMailPrefsWindow.h).

#include "EMailPrefsWindow.h"

#include <Alert.h>
#include <Application.h>
#include <Button.h>
#include <Control.h>
#include <E-mail.h>
#include <Font.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <StringView.h>
#include <TextControl.h>
#include <View.h>

#include "MailSettings.h"
#include "MailHost.h"

#include <algorithm>

#include <math.h>
#include <stdio.h>
#include <string.h>

namespace BPrivate {

// A box with a label that shows a mark when its value is 1. A click sets
// the value (toggles it, or only turns it on for one of a group) and
// invokes the message.
class MarkBox : public BControl {
public:
	// radio only changes what a click does; clearing the other boxes of a group is left to the
	// window, in _SetCheckMail. BControl takes over the message.
	MarkBox(BRect frame, const char* name, const char* label,
		BMessage* message, bool radio)
		:
		BControl(frame, name, label, message, B_FOLLOW_LEFT | B_FOLLOW_TOP,
			B_WILL_DRAW | B_NAVIGABLE),
		fRadio(radio)
	{
	}

	virtual void GetPreferredSize(float* width, float* height)
	{
		font_height fontHeight;
		GetFontHeight(&fontHeight);
		float textHeight = ceilf(fontHeight.ascent + fontHeight.descent);
		// Either pointer may be NULL. A label 80 wide gives 13 + 6 + 80 + 2 = 101.
		if (width != NULL)
			*width = kBox + kGap + ceilf(StringWidth(Label())) + 2;
		if (height != NULL)
			*height = std::max(kBox, textHeight) + 2;
	}

	virtual void Draw(BRect)
	{
		BRect bounds = Bounds();
		// Coordinates name pixels and both edges are included, hence the - 1 below: in bounds of
		// height 20 the box covers rows 3 to 15, 13 in all.
		float top = floorf((bounds.Height() - kBox) / 2);
		BRect box(0, top, kBox - 1, top + kBox - 1);
		SetHighColor(ui_color(B_DOCUMENT_BACKGROUND_COLOR));
		FillRect(box);
		SetHighColor(tint_color(ui_color(B_PANEL_BACKGROUND_COLOR),
			B_DARKEN_3_TINT));
		StrokeRect(box);
		if (Value() != 0) {
			SetHighColor(ui_color(B_CONTROL_TEXT_COLOR));
			FillRect(box.InsetByCopy(3, 3));
		}
		font_height fontHeight;
		GetFontHeight(&fontHeight);
		// Centres the text by its ascent and descent: height 20, ascent 12 and descent 4 give 14,
		// so the text spans 2 to 18.
		float baseline = floorf((bounds.Height() + fontHeight.ascent
			- fontHeight.descent) / 2);
		SetHighColor(ui_color(B_CONTROL_TEXT_COLOR));
		SetLowColor(ViewColor());
		DrawString(Label(), BPoint(kBox + kGap, baseline));
	}

	virtual void MouseDown(BPoint)
	{
		if (!IsEnabled())
			return;
		// The value changes before the message goes out, so the handler already finds the new
		// state. A click on a radio box that is on sends its message again.
		SetValue(fRadio ? 1 : !Value());
		Invoke();
	}

private:
	static constexpr float kBox = 13;
	static constexpr float kGap = 6;
	bool fRadio;
};


namespace {

const BRect kWindowFrame(100, 100, 499, 329);
const float kMargin = 12;
const float kSpacing = 8;
// Width of the label column. The boxes and the protocol line start 3 past it, at 12 + 80 + 3 = 95.
const float kDivider = 80;
const float kChoiceWidth = 110;

const char* const kCheckLabels[] = { "Never", "Weekdays", "Everyday",
	"Continuously" };


void
ShowRefusal(const std::string& why)
{
	BAlert* alert = new BAlert("E-mail preferences", why.c_str(), "Ok", NULL,
		NULL, B_WIDTH_AS_USUAL, B_WARNING_ALERT);
	alert->Go(NULL);
}

}	// namespace


std::string
MailHostProtocolLine(const char* popHost)
{
	if (popHost[0] == '\0')
		return "No server set";
	MailServer server;
	// The length is tested here too because this runs on text still being typed, before
	// ValidateMailPrefs has seen it. The reason is not shown, hence NULL.
	if (strlen(popHost) >= B_MAX_HOST_NAME_LENGTH
		|| ParseMailHost(popHost, &server, NULL) != B_OK)
		return "Not a server the mail service can reach";
	return MailProtocolDescription(server);
}


bool
ValidateMailPrefs(const char* user, const char* password, const char* popHost,
	const char* smtpHost, std::string* why)
{
	char text[512];
	// Lengths are in bytes, so a character outside ASCII counts for more than one in UTF-8. The
	// first field that does not fit is the one reported.
	if (strlen(user) >= B_MAX_USER_NAME_LENGTH) {
		snprintf(text, sizeof(text), "The user name is %zu bytes; at most %d "
			"fit.", strlen(user), B_MAX_USER_NAME_LENGTH - 1);
	} else if (strlen(password) >= B_MAX_USER_NAME_LENGTH) {
		snprintf(text, sizeof(text), "The password is %zu bytes; at most %d "
			"fit.", strlen(password), B_MAX_USER_NAME_LENGTH - 1);
	} else if (strlen(popHost) >= B_MAX_HOST_NAME_LENGTH) {
		snprintf(text, sizeof(text), "The POP host is %zu bytes; at most %d "
			"fit.", strlen(popHost), B_MAX_HOST_NAME_LENGTH - 1);
	} else if (strlen(smtpHost) >= B_MAX_HOST_NAME_LENGTH) {
		snprintf(text, sizeof(text), "The SMTP host is %zu bytes; at most %d "
			"fit.", strlen(smtpHost), B_MAX_HOST_NAME_LENGTH - 1);
	} else {
		MailServer server;
		std::string reason;
		// An empty POP host passes and means that none is set. On success *why is left untouched.
		if (popHost[0] != '\0'
			&& ParseMailHost(popHost, &server, &reason) != B_OK) {
			snprintf(text, sizeof(text), "The POP host is not one the mail "
				"service can reach (%s): give %s.", reason.c_str(),
				kMailHostForms);
		} else {
			return true;
		}
	}
	*why = text;
	return false;
}


EMailPrefsWindow::EMailPrefsWindow()
	:
	BWindow(kWindowFrame, "E-mail", B_TITLED_WINDOW,
		B_NOT_RESIZABLE | B_NOT_ZOOMABLE),
	fProtocol(NULL),
	fSound(NULL),
	fDays(B_CHECK_NEVER)
{
	BRect bounds = Bounds();
	BView* background = new BView(bounds, "background", B_FOLLOW_ALL,
		B_WILL_DRAW);
	background->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	AddChild(background);

	float y = kMargin;
	// Addresses of the members, so one loop can create the controls and fill them in. The three
	// arrays run in parallel and must keep the same order.
	BTextControl** fields[] = { &fUser, &fPassword, &fPopHost, &fSmtpHost };
	const char* names[] = { "user", "password", "pop_host", "smtp_host" };
	const char* labels[] = { "User name:", "Password:", "POP host:",
		"SMTP host:" };
	for (int32 i = 0; i < 4; i++) {
		BTextControl* field = new BTextControl(BRect(kMargin, y,
				bounds.right - kMargin, y), names[i], labels[i], "", NULL);
		field->SetDivider(kDivider);
		background->AddChild(field);
		*fields[i] = field;
		y = field->Frame().bottom + kSpacing;
		if (fields[i] == &fPopHost) {
			// What the host text says, right under it, as it is typed.
			fProtocol = new BStringView(BRect(kMargin + kDivider + 3, y - 4,
				bounds.right - kMargin, y - 4), "protocol", "");
			// The preferred size supplies the height for the font; the width it gives for an empty
			// text is then replaced by the rest of the row, 399 - 12 - 95 = 292, to hold later
			// texts.
			fProtocol->ResizeToPreferred();
			fProtocol->ResizeTo(bounds.right - kMargin - fProtocol->Frame().left,
				fProtocol->Frame().Height());
			background->AddChild(fProtocol);
			y = fProtocol->Frame().bottom + kSpacing;
			fPopHost->SetModificationMessage(
				new BMessage(kMsgPrefsHostChanged));
		}
	}
	fPassword->SetHideTyping(true);

	y += 4;
	BStringView* checkLabel = new BStringView(BRect(kMargin, y, kMargin, y),
		"check_label", "Check mail:");
	checkLabel->ResizeToPreferred();
	background->AddChild(checkLabel);
	// Two to a row: Never and Weekdays, then Everyday and Continuously.
	float column = kMargin + kDivider + 3;
	float rowTop = y;
	for (int32 i = 0; i < 4; i++) {
		// Each box carries its own days value, which MessageReceived hands to _SetCheckMail.
		BMessage* message = new BMessage(kMsgPrefsCheckMail);
		message->AddInt32("days", i);
		char name[16];
		snprintf(name, sizeof(name), "check_%d", (int)i);
		// Even boxes land at 95, odd ones at 205; the row moves down after each odd one.
		float left = column + (i % 2) * kChoiceWidth;
		fCheckMail[i] = new MarkBox(BRect(left, rowTop, left, rowTop), name,
			kCheckLabels[i], message, true);
		fCheckMail[i]->ResizeToPreferred();
		background->AddChild(fCheckMail[i]);
		if (i % 2 == 1)
			rowTop = fCheckMail[i]->Frame().bottom + 4;
	}
	checkLabel->MoveTo(kMargin, fCheckMail[0]->Frame().top
		+ floorf((fCheckMail[0]->Frame().Height()
			- checkLabel->Frame().Height()) / 2));

	y = fCheckMail[2]->Frame().bottom + kSpacing + 4;
	fSound = new MarkBox(BRect(kMargin + kDivider + 3, y, 0, y), "sound",
		"Play a sound on new mail", new BMessage(kMsgPrefsSound), false);
	fSound->ResizeToPreferred();
	background->AddChild(fSound);

	BButton* save = new BButton(BRect(0, 0, 0, 0), "save", "Save",
		new BMessage(kMsgPrefsSave));
	save->ResizeToPreferred();
	// Placed from the right edge, and Revert from Save in turn, so Save must have its size and
	// place first.
	save->MoveTo(bounds.right - kMargin - save->Frame().Width(),
		fSound->Frame().bottom + 2 * kSpacing);
	background->AddChild(save);
	BButton* revert = new BButton(BRect(0, 0, 0, 0), "revert", "Revert",
		new BMessage(kMsgPrefsRevert));
	revert->ResizeToPreferred();
	revert->MoveTo(save->Frame().left - kSpacing - revert->Frame().Width(),
		save->Frame().bottom - revert->Frame().Height());
	background->AddChild(revert);
	SetDefaultButton(save);

	// The window is as tall as its contents.
	ResizeTo(bounds.Width(), save->Frame().bottom + kMargin);

	// Comes last, since it writes into the controls made above.
	_Revert();
}


void
EMailPrefsWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kMsgPrefsSave:
			_Save();
			break;
		case kMsgPrefsRevert:
			_Revert();
			break;
		case kMsgPrefsCheckMail:
		{
			int32 days;
			if (message->FindInt32("days", &days) == B_OK)
				_SetCheckMail(days);
			break;
		}
		// Nothing to do: the box holds its own value and _Save reads it from there.
		case kMsgPrefsSound:
			break;
		case kMsgPrefsHostChanged:
			_ShowProtocol();
			break;
		default:
			BWindow::MessageReceived(message);
			break;
	}
}


bool
EMailPrefsWindow::QuitRequested()
{
	// The window is the application: closing it ends the preferences.
	if (be_app != NULL)
		be_app->PostMessage(B_QUIT_REQUESTED);
	return true;
}


void
EMailPrefsWindow::_Revert()
{
	mail_pop_account account;
	// The results of the calls are not checked, so the buffers start out zero or empty; that is
	// what the window shows where a call fills nothing in.
	memset(&account, 0, sizeof(account));
	get_pop_account(&account);
	char smtp[B_MAX_HOST_NAME_LENGTH] = "";
	get_smtp_host(smtp);
	mail_notification notification = { false, false };
	get_mail_notification(&notification);

	fUser->SetText(account.pop_name);
	fPassword->SetText(account.pop_password);
	fPopHost->SetText(account.pop_host);
	_ShowProtocol();
	fSmtpHost->SetText(smtp);
	// _SetCheckMail ignores values out of range, which would leave the previous choice marked, so
	// they become never here.
	_SetCheckMail(account.days >= B_CHECK_NEVER
		&& account.days <= B_CHECK_CONTINUOUSLY ? account.days : B_CHECK_NEVER);
	fSound->SetValue(notification.beep ? 1 : 0);
	memset(&account, 0, sizeof(account));
}


void
EMailPrefsWindow::_Save()
{
	std::string why;
	// Checking all four texts first means that nothing is written when one is refused, and that
	// the copies below fit their buffers.
	if (!ValidateMailPrefs(fUser->Text(), fPassword->Text(), fPopHost->Text(),
			fSmtpHost->Text(), &why)) {
		ShowRefusal(why);
		return;
	}

	// The rest of the record (names, interval, window) stays as stored.
	mail_pop_account account;
	memset(&account, 0, sizeof(account));
	get_pop_account(&account);
	CopyMailText(account.pop_name, sizeof(account.pop_name), fUser->Text());
	CopyMailText(account.pop_password, sizeof(account.pop_password),
		fPassword->Text());
	CopyMailText(account.pop_host, sizeof(account.pop_host), fPopHost->Text());
	account.days = fDays;
	// The first of three writes, the later ones made only if the calls before them succeeded. When
	// a later one fails, what went before stays stored, and the alert gives the first error.
	status_t status = set_pop_account(&account, 0, true);
	memset(&account, 0, sizeof(account));

	char smtp[B_MAX_HOST_NAME_LENGTH];
	CopyMailText(smtp, sizeof(smtp), fSmtpHost->Text());
	if (status == B_OK)
		status = set_smtp_host(smtp, true);

	mail_notification notification = { false, false };
	// Read first so that the alert flag, which has no control in this window, is written back as
	// it was.
	if (status == B_OK)
		status = get_mail_notification(&notification);
	notification.beep = fSound->Value() != 0;
	if (status == B_OK)
		status = set_mail_notification(&notification, true);

	if (status != B_OK) {
		char text[120];
		snprintf(text, sizeof(text), "The mail settings could not be saved "
			"(0x%08x).", (unsigned)status);
		ShowRefusal(text);
	}
}


void
EMailPrefsWindow::_SetCheckMail(int32 days)
{
	if (days < B_CHECK_NEVER || days > B_CHECK_CONTINUOUSLY)
		return;
	// fDays is what _Save stores; the boxes only show it. For days 2 they get 0, 0, 1, 0, which
	// also clears the box chosen before. SetValue sends no message, so this does not trigger
	// itself again.
	fDays = days;
	for (int32 i = 0; i < 4; i++)
		fCheckMail[i]->SetValue(i == days ? 1 : 0);
}


void
EMailPrefsWindow::_ShowProtocol()
{
	fProtocol->SetText(MailHostProtocolLine(fPopHost->Text()).c_str());
}

}	// namespace BPrivate
