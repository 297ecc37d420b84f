// VRNAccountDialog.cpp: the new-account dialog.
#include "VRNAccountDialog.h"

#include <Button.h>
#include <Font.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <Rect.h>
#include <Screen.h>
#include <StringView.h>
#include <TextControl.h>
#include <View.h>

#include "VRNConstants.h"


namespace {

// The window's first frame, the background view's frame and the corner the
// buttons are placed from: 300 by 100 units.
const BRect kDialogFrame(0, 0, 300, 100);

// The space between the controls and the dialog's edges, and between them.
const float kMargin = 10;
// The space between the label and the field below it.
const float kLabelSpacing = 8;

const uint32 kControlResizing = B_FOLLOW_LEFT | B_FOLLOW_TOP;
const uint32 kControlFlags = B_WILL_DRAW | B_NAVIGABLE;

} // namespace


VRNAccountDialog::VRNAccountDialog(BHandler* target, BMessage* reply)
	:
	BWindow(kDialogFrame, "account dialog", B_MODAL_WINDOW, B_NOT_RESIZABLE,
		B_CURRENT_WORKSPACE),
	fTarget(target),
	fReply(reply),
	fTextControl(NULL),
	fOkButton(NULL)
{
	BView* background = new BView(kDialogFrame, NULL, B_FOLLOW_NONE,
		B_WILL_DRAW);
	background->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	AddChild(background, NULL);

	// The font is set before the resize, so the preferred size is that of
	// the bold text.
	BStringView* label = new BStringView(BRect(0, 0, 0, 0), NULL,
		"Enter New Account Name.", kControlResizing, B_WILL_DRAW);
	label->SetFont(be_bold_font, B_FONT_ALL);
	label->MoveTo(kMargin, kMargin);
	label->ResizeToPreferred();
	background->AddChild(label, NULL);
	float labelBottom = label->Frame().bottom;

	// A frame of no height: the control gives itself the height its font
	// needs.
	fTextControl = new BTextControl(
		BRect(kDialogFrame.left + kMargin, labelBottom + kLabelSpacing,
			kDialogFrame.right - kMargin, labelBottom + kLabelSpacing),
		"text", "", "", new BMessage(MSG_DIALOG_OK), kControlResizing,
		kControlFlags);
	fTextControl->SetModificationMessage(new BMessage(MSG_DIALOG_MODIFIED));
	fTextControl->SetDivider(0);
	background->AddChild(fTextControl, NULL);

	// Cancel sits in the dialog frame's right-bottom corner, whatever its
	// preferred size.
	BButton* cancel = new BButton(BRect(0, 0, 0, 0), "cancel", "Cancel",
		new BMessage(MSG_DIALOG_CANCEL), kControlResizing, kControlFlags);
	cancel->ResizeToPreferred();
	BRect cancelFrame = cancel->Frame();
	cancel->MoveTo(kDialogFrame.right - cancelFrame.Width() - kMargin,
		kDialogFrame.bottom - cancelFrame.Height() - kMargin);
	background->AddChild(cancel, NULL);

	// Ok sits left of Cancel, the bottom edges aligned. It stays disabled
	// until the field holds text.
	fOkButton = new BButton(BRect(0, 0, 0, 0), "ok", "Ok",
		new BMessage(MSG_DIALOG_OK), kControlResizing, kControlFlags);
	fOkButton->SetEnabled(false);
	fOkButton->ResizeToPreferred();
	BRect okFrame = fOkButton->Frame();
	cancelFrame = cancel->Frame();
	fOkButton->MoveTo(cancelFrame.left - okFrame.Width() - kMargin,
		cancelFrame.bottom - okFrame.Height());
	background->AddChild(fOkButton, NULL);
}


VRNAccountDialog::~VRNAccountDialog()
{
	delete fReply;
}


void
VRNAccountDialog::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case MSG_DIALOG_MODIFIED:
			// Only the first byte is tested: a name of spaces is a name.
			fOkButton->SetEnabled(fTextControl->Text()[0] != '\0');
			break;

		case MSG_DIALOG_CANCEL:
			Quit();
			break;

		case MSG_DIALOG_OK:
		{
			// Enter in an empty field reaches here too; the dialog then
			// stays open.
			const char* text = fTextControl->Text();
			if (text[0] == '\0')
				break;
			if (fReply != NULL) {
				fReply->AddString("data", text);
				// Fails harmlessly when the target is gone.
				fTarget.SendMessage(fReply);
			}
			Quit();
			break;
		}

		default:
			BWindow::MessageReceived(message);
			break;
	}
}


void
VRNAccountDialog::Go()
{
	BRect windowFrame = Frame();
	BRect screenFrame = BScreen(B_MAIN_SCREEN_ID).Frame();

	// Centred horizontally, with a third of the free height above; the
	// screen's own left and top are not added.
	MoveTo(((screenFrame.right - screenFrame.left)
			- (windowFrame.right - windowFrame.left)) * 0.5f,
		((screenFrame.bottom - screenFrame.top)
			- (windowFrame.bottom - windowFrame.top)) / 3);
	Show();

	Lock();
	fTextControl->MakeFocus(true);
	Unlock();
}
