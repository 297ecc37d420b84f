// Tests of BControl, BButton, BStringView and BTextControl, driven through
// the headless display with injected pointer events and keys.
#include <Button.h>
#include <Control.h>
#include <Font.h>
#include <StringView.h>
#include <TextControl.h>

#include "ControlsTestSupport.h"

#include <functional>
#include <math.h>
#include <string>

using namespace controls_test;
using BPrivate::inject_click;
using BPrivate::inject_key;
using BPrivate::inject_mouse_down;
using BPrivate::inject_mouse_move;
using BPrivate::inject_mouse_up;
using BPrivate::inject_text;

namespace {

const uint32 kMsgPressed = 'Tbtn';
const uint32 kMsgModified = 'Tmod';
const uint32 kMsgInvoked = 'Tinv';


// A shown window with one control in it, and a recording looper to
// target.
class ControlFixture : public ::testing::Test {
protected:
	void SetUp() override
	{
		fWindow = new RecordingWindow(BRect(100, 100, 399, 199),
			&fWindowMessages);
		fTarget = new RecordingLooper(&fTargetMessages);
		fTarget->Run();
	}

	void TearDown() override
	{
		fWindow->Close();
		fTarget->Stop();
		Settle();
	}

	// Adds the control to the window's panel and shows the window.
	void Show(BView* control)
	{
		fWindow->Background()->AddChild(control);
		fWindow->Show();
		Settle();
	}

	void Lock() { ASSERT_TRUE(fWindow->Lock()); }
	void Unlock() { fWindow->Unlock(); }

	Recorder fWindowMessages;
	Recorder fTargetMessages;
	RecordingWindow* fWindow = NULL;
	RecordingLooper* fTarget = NULL;
};


TEST_F(ControlFixture, ButtonClickSendsItsMessageToItsTarget)
{
	BButton* button = new BButton(BRect(10, 10, 0, 0), "button", "Press",
		new BMessage(kMsgPressed));
	button->ResizeToPreferred();
	button->SetTarget(fTarget);
	Show(button);

	bigtime_t before = system_time();
	inject_click(ScreenCenter(button));
	ASSERT_TRUE(fTargetMessages.WaitFor(kMsgPressed));

	BMessage message = fTargetMessages.Find(kMsgPressed);
	int64 when = 0;
	void* source = NULL;
	EXPECT_EQ(message.FindInt64("when", &when), B_OK);
	EXPECT_GE(when, before);
	EXPECT_EQ(message.FindPointer("source", &source), B_OK);
	EXPECT_EQ(source, (void*)button);
	EXPECT_EQ(fWindowMessages.Count(kMsgPressed), 0u);

	Lock();
	EXPECT_EQ(button->Value(), B_CONTROL_OFF);
	Unlock();
}


TEST_F(ControlFixture, ButtonWithoutTargetTalksToItsWindow)
{
	BButton* button = new BButton(BRect(10, 10, 0, 0), "button", "Press",
		new BMessage(kMsgPressed));
	button->ResizeToPreferred();
	Show(button);

	inject_click(ScreenCenter(button));
	ASSERT_TRUE(fWindowMessages.WaitFor(kMsgPressed));
	EXPECT_EQ(fTargetMessages.Count(kMsgPressed), 0u);
}


TEST_F(ControlFixture, ButtonThatIsNotClickedSendsNothing)
{
	BButton* button = new BButton(BRect(10, 10, 0, 0), "button", "Press",
		new BMessage(kMsgPressed));
	button->ResizeToPreferred();
	button->SetTarget(fTarget);
	Show(button);
	BPoint center = ScreenCenter(button);

	// Disabled: a click does nothing.
	Lock();
	button->SetEnabled(false);
	Unlock();
	inject_click(center);
	Settle();

	// Enabled again: a press dragged off the button before its release is
	// no click either; the button shows pressed only while over it.
	Lock();
	button->SetEnabled(true);
	Unlock();
	inject_mouse_move(center);
	inject_mouse_down(center);
	Settle();
	Lock();
	EXPECT_EQ(button->Value(), B_CONTROL_ON);
	Unlock();
	inject_mouse_move(BPoint(center.x + 200, center.y));
	Settle();
	Lock();
	EXPECT_EQ(button->Value(), B_CONTROL_OFF);
	Unlock();
	inject_mouse_up(BPoint(center.x + 200, center.y));

	// A secondary-button click is no press of a push button.
	inject_click(center, B_SECONDARY_MOUSE_BUTTON);
	Settle();
	EXPECT_EQ(fTargetMessages.Count(kMsgPressed), 0u);

	// The same button still works.
	inject_click(center);
	EXPECT_TRUE(fTargetMessages.WaitFor(kMsgPressed));
	EXPECT_EQ(fTargetMessages.Count(kMsgPressed), 1u);
}


TEST_F(ControlFixture, TargetThatIsGoneTakesNothing)
{
	BButton* button = new BButton(BRect(10, 10, 0, 0), "button", "Press",
		new BMessage(kMsgPressed));
	button->ResizeToPreferred();
	Recorder goneMessages;
	RecordingLooper* gone = new RecordingLooper(&goneMessages);
	gone->Run();
	button->SetTarget(gone);
	gone->Stop();
	Show(button);

	inject_click(ScreenCenter(button));
	Settle();
	Lock();
	EXPECT_NE(button->Invoke(), B_OK);
	Unlock();
	// Not rerouted to the window either: the target was chosen.
	EXPECT_EQ(fWindowMessages.Count(kMsgPressed), 0u);
}


TEST_F(ControlFixture, TextControlReportsTypingDeletingAndEnter)
{
	BTextControl* text = new BTextControl(BRect(10, 10, 290, 10), "text",
		"", "", new BMessage(kMsgInvoked));
	text->SetModificationMessage(new BMessage(kMsgModified));
	text->SetDivider(0);
	Show(text);

	Lock();
	// A zero-height frame grew to what the font needs.
	EXPECT_GT(text->Frame().Height(), 10.0f);
	EXPECT_STREQ(text->Text(), "");
	text->MakeFocus(true);
	EXPECT_TRUE(text->IsFocus());
	Unlock();

	inject_text("ab");
	ASSERT_TRUE(fWindowMessages.WaitFor(kMsgModified, 2));
	Lock();
	EXPECT_STREQ(text->Text(), "ab");
	Unlock();

	inject_key("\x08");
	ASSERT_TRUE(fWindowMessages.WaitFor(kMsgModified, 3));
	Lock();
	EXPECT_STREQ(text->Text(), "a");
	Unlock();

	// Backspace at the start changes nothing and reports nothing.
	inject_key("\x08");
	inject_key("\x08");
	Settle();
	EXPECT_EQ(fWindowMessages.Count(kMsgModified), 4u);
	Lock();
	EXPECT_STREQ(text->Text(), "");
	Unlock();

	inject_text("x y");
	inject_key("\n");
	ASSERT_TRUE(fWindowMessages.WaitFor(kMsgInvoked));
	EXPECT_EQ(fWindowMessages.Count(kMsgModified), 7u);
	Lock();
	EXPECT_STREQ(text->Text(), "x y");
	Unlock();

	BMessage invoked = fWindowMessages.Find(kMsgInvoked);
	void* source = NULL;
	EXPECT_EQ(invoked.FindPointer("source", &source), B_OK);
	EXPECT_EQ(source, (void*)text);

	// SetText is the program's own change: no modification message.
	Lock();
	text->SetText("set");
	EXPECT_STREQ(text->Text(), "set");
	text->SetText(NULL);
	EXPECT_STREQ(text->Text(), "");
	Unlock();
	Settle();
	EXPECT_EQ(fWindowMessages.Count(kMsgModified), 7u);
}


TEST_F(ControlFixture, TextControlEditsUtf8AndScrollsLongText)
{
	BTextControl* text = new BTextControl(BRect(10, 10, 120, 10), "text",
		"Name", "", NULL);
	Show(text);
	Lock();
	text->MakeFocus(true);
	Unlock();

	// Multibyte characters are removed whole by Backspace.
	inject_text("\xc3\xa9t\xc3\xa9");
	inject_key("\x08");
	Settle();
	Lock();
	EXPECT_STREQ(text->Text(), "\xc3\xa9t");
	Unlock();

	// Far more text than the field shows: nothing is lost.
	std::string longText(300, 'w');
	inject_text(longText.c_str());
	inject_key("\x1c");		// left arrow
	inject_key("Q");
	Settle();
	Lock();
	std::string expected = "\xc3\xa9t" + std::string(299, 'w') + "Qw";
	EXPECT_EQ(std::string(text->Text()), expected);
	Unlock();

	// A disabled field ignores the keyboard.
	Lock();
	text->SetEnabled(false);
	Unlock();
	inject_text("zz");
	Settle();
	Lock();
	EXPECT_EQ(std::string(text->Text()), expected);
	Unlock();

	ASSERT_EQ(BPrivate::save_window_png(
		BPrivate::find_window("test window"),
		PicturePath("text-control.png").c_str()), B_OK);
}


// Preferred sizes that dialogs lay themselves out with.
TEST(PreferredSize, FollowsTheTextAndTheFont)
{
	struct Case {
		const char* name;
		std::function<BView*(const char*)> make;
	};
	const Case cases[] = {
		{"string view", [](const char* text) -> BView* {
			return new BStringView(BRect(0, 0, 0, 0), NULL, text); }},
		{"button", [](const char* text) -> BView* {
			return new BButton(BRect(0, 0, 0, 0), NULL, text, NULL); }},
		{"text control", [](const char* text) -> BView* {
			return new BTextControl(BRect(0, 0, 0, 0), NULL, text, "",
				NULL); }},
	};

	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		std::unique_ptr<BView> shortView(test.make("Ok"));
		std::unique_ptr<BView> longView(test.make("Enter New Account Name."));
		std::unique_ptr<BView> boldView(test.make("Enter New Account Name."));
		boldView->SetFont(be_bold_font);

		float width1, height1, width2, height2;
		shortView->GetPreferredSize(&width1, &height1);
		shortView->GetPreferredSize(&width2, &height2);
		EXPECT_GT(width1, 0.0f);
		EXPECT_GT(height1, 0.0f);
		EXPECT_EQ(width1, width2);
		EXPECT_EQ(height1, height2);

		float longWidth, longHeight;
		longView->GetPreferredSize(&longWidth, &longHeight);
		EXPECT_GT(longWidth, width1);
		EXPECT_EQ(longHeight, height1);

		float boldWidth, boldHeight;
		boldView->GetPreferredSize(&boldWidth, &boldHeight);
		EXPECT_GT(boldWidth, longWidth);

		longView->ResizeToPreferred();
		EXPECT_EQ(longView->Frame().Width(), longWidth);
		EXPECT_EQ(longView->Frame().Height(), longHeight);
	}
}


TEST(PreferredSize, StringViewIsExactlyItsText)
{
	BStringView view(BRect(0, 0, 0, 0), NULL, "Enter New Account Name.");
	view.SetFont(be_bold_font);
	float width, height;
	view.GetPreferredSize(&width, &height);

	font_height fontHeight;
	be_bold_font->GetHeight(&fontHeight);
	EXPECT_FLOAT_EQ(width, be_bold_font->StringWidth(
		"Enter New Account Name."));
	EXPECT_EQ(height, ceilf(fontHeight.ascent + fontHeight.descent
		+ fontHeight.leading));

	// No text: nothing wide, still a line high.
	BStringView empty(BRect(0, 0, 0, 0), NULL, NULL);
	empty.GetPreferredSize(&width, &height);
	EXPECT_EQ(width, 0.0f);
	EXPECT_GT(height, 0.0f);
	EXPECT_EQ(empty.Text(), (const char*)NULL);
}


TEST(ControlState, LabelValueEnabledAndMessage)
{
	BButton button(BRect(0, 0, 10, 10), "b", "Label", new BMessage('Tabc'));
	EXPECT_STREQ(button.Label(), "Label");
	button.SetLabel(NULL);
	EXPECT_EQ(button.Label(), (const char*)NULL);
	button.SetLabel("Other");
	EXPECT_STREQ(button.Label(), "Other");
	EXPECT_TRUE(button.IsEnabled());
	button.SetEnabled(false);
	EXPECT_FALSE(button.IsEnabled());
	button.SetValue(B_CONTROL_ON);
	EXPECT_EQ(button.Value(), B_CONTROL_ON);
	EXPECT_EQ(button.Command(), (uint32)'Tabc');

	// Not attached and no target: nowhere to send.
	EXPECT_NE(button.Invoke(), B_OK);
	// No message at all.
	BButton bare(BRect(0, 0, 10, 10), "b", "Label", NULL);
	EXPECT_EQ(bare.Invoke(), B_BAD_VALUE);
}

}	// namespace
