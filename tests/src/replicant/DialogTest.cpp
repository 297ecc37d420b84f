// DialogTest.cpp: the new-account dialog on the headless display, typed
// into and clicked with injected events.
#include <Application.h>
#include <Button.h>
#include <Message.h>
#include <Messenger.h>
#include <TextControl.h>
#include <View.h>
#include <Window.h>

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "DisplayControl.h"
#include "ReplicantTestSupport.h"
#include "VRNAccountDialog.h"
#include "VRNConstants.h"
#include "VRNIcon.h"
#include "VRNProperty.h"

using namespace vrntest;
using BPrivate::find_window;
using BPrivate::inject_click;
using BPrivate::inject_key;
using BPrivate::inject_text;
using BPrivate::settle_display;

namespace {

// The helpers below find dialogs on the display by this title alone, so it has to equal the title
// the dialog gives itself; OpensEmptyFocusedWithOkDisabled checks that it does.
const char* const kTitle = "account dialog";


// True once a dialog is shown and its field holds the keyboard focus.
bool
focused_dialog_shown()
{
	// Two sources are needed: the display's list tells which windows are shown and active, while
	// the focused view can only be asked of the window object itself, further down.
	std::vector<BPrivate::DisplayWindowInfo> windows;
	BPrivate::list_windows(&windows);
	bool shown = false;
	for (const BPrivate::DisplayWindowInfo& info : windows) {
		if (info.title == kTitle && info.shown && info.active)
			shown = true;
	}
	if (!shown)
		return false;
	for (int32 i = 0; i < be_app->CountWindows(); i++) {
		VRNAccountDialog* dialog
			= dynamic_cast<VRNAccountDialog*>(be_app->WindowAt(i));
		// A failed Lock() counts as "not this one": the caller polls, so a missed dialog is simply
		// looked at again on the next call.
		if (dialog == NULL || !dialog->Lock())
			continue;
		// Without the NULL check, a dialog with no focus and no view named "text" would compare
		// NULL with NULL and pass as focused.
		bool focused = dialog->CurrentFocus() != NULL
			&& dialog->CurrentFocus() == dialog->FindView("text");
		dialog->Unlock();
		if (focused)
			return true;
	}
	return false;
}

// Each case gets its own running target looper. Open() makes a dialog aimed at it, the case
// injects keys and clicks, WaitClosed() waits for the dialog to end, and Names() then reads what
// reached the target.
class DialogTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		fTarget = new RecordingLooper();
		fTarget->Run();
	}

	void TearDown() override
	{
		// Whatever a case left open is closed, so no dialog outlives its
		// target or shows in the next case. The messengers stay safe to use
		// after a dialog has ended itself.
		for (const BMessenger& dialog : fDialogs) {
			if (dialog.IsValid())
				dialog.SendMessage(B_QUIT_REQUESTED);
		}
		// The quit requests are only posted, so the dialogs end later on their own threads. The
		// target may go only after the last of them has.
		EXPECT_TRUE(wait_for([]() { return CountDialogs() == 0; }));
		// NULL here means that the case has already quit the target itself.
		if (fTarget != NULL) {
			fTarget->Lock();
			// Quit() needs the looper locked and deletes it, so there is no delete to follow.
			fTarget->Quit();
		}
	}

	VRNAccountDialog* Open()
	{
		VRNAccountDialog* dialog = new VRNAccountDialog(fTarget,
			new BMessage(MSG_NEW_ACCOUNT));
		// The messenger is made before Go(), while the pointer is certain to be good. TearDown()
		// goes through the messenger because the dialog may have deleted itself by then.
		fDialogs.push_back(BMessenger(dialog));
		dialog->Go();
		EXPECT_EQ(B_OK, settle_display(kWatchdog));
		// The pointer is good only as long as the dialog is open; after Ok or Cancel a case must
		// not touch it, nor the views found through it.
		return dialog;
	}

	// Gives NULL when no view has that name or the view is no button. The lock covers the lookup
	// only.
	static BButton* Button(BWindow* dialog, const char* name)
	{
		dialog->Lock();
		BButton* button = dynamic_cast<BButton*>(dialog->FindView(name));
		dialog->Unlock();
		return button;
	}

	static BTextControl* Field(BWindow* dialog)
	{
		dialog->Lock();
		BTextControl* field
			= dynamic_cast<BTextControl*>(dialog->FindView("text"));
		dialog->Unlock();
		return field;
	}

	// The control must be attached to a window, as its window supplies the lock.
	static bool IsEnabled(BControl* control)
	{
		control->Window()->Lock();
		bool enabled = control->IsEnabled();
		control->Window()->Unlock();
		return enabled;
	}

	// Waits for the count to drop below openBefore: with two dialogs open, WaitClosed(2) returns
	// once one has gone, and WaitClosed(1) waits for the last.
	bool WaitClosed(int32 openBefore)
	{
		return wait_for([&]() { return CountDialogs() < openBefore; });
	}

	static int32 CountDialogs()
	{
		std::vector<BPrivate::DisplayWindowInfo> windows;
		BPrivate::list_windows(&windows);
		int32 count = 0;
		for (const BPrivate::DisplayWindowInfo& info : windows) {
			// Hidden and inactive dialogs count too, unlike in focused_dialog_shown().
			if (info.title == kTitle)
				count++;
		}
		return count;
	}

	// The names the target got, after a round trip through its queue.
	std::vector<std::string> Names()
	{
		sync_looper(fTarget);
		std::vector<std::string> names;
		for (const BMessage& message : fTarget->Messages()) {
			EXPECT_EQ((uint32)MSG_NEW_ACCOUNT, message.what);
			// The name is the only field allowed, so anything extra the dialog put into the
			// message would fail here.
			EXPECT_EQ(1, message.CountNames(B_ANY_TYPE));
			const char* name = NULL;
			EXPECT_EQ(B_OK, message.FindString("data", &name));
			names.push_back(name != NULL ? name : "");
		}
		return names;
	}

	RecordingLooper* fTarget;
	std::vector<BMessenger> fDialogs;
};

} // namespace


TEST_F(DialogTest, OpensEmptyFocusedWithOkDisabled)
{
	VRNAccountDialog* dialog = Open();
	BTextControl* field = Field(dialog);
	ASSERT_NE(nullptr, field);
	dialog->Lock();
	EXPECT_STREQ("", field->Text());
	EXPECT_EQ(field, dialog->CurrentFocus());
	EXPECT_STREQ(kTitle, dialog->Title());
	EXPECT_EQ(B_MODAL_WINDOW, dialog->Type());
	EXPECT_TRUE((dialog->Flags() & B_NOT_RESIZABLE) != 0);
	dialog->Unlock();
	EXPECT_FALSE(IsEnabled(Button(dialog, "ok")));
	EXPECT_TRUE(IsEnabled(Button(dialog, "cancel")));
}


TEST_F(DialogTest, OkFollowsTheText)
{
	VRNAccountDialog* dialog = Open();
	BButton* ok = Button(dialog, "ok");
	inject_text("a");
	ASSERT_EQ(B_OK, settle_display(kWatchdog));
	EXPECT_TRUE(IsEnabled(ok));
	// Backspace takes the field from "a" back to empty, which must disable Ok again.
	inject_key("\b");
	ASSERT_EQ(B_OK, settle_display(kWatchdog));
	EXPECT_FALSE(IsEnabled(ok));

	// Enter in the empty field is ignored; the dialog stays open.
	inject_key("\n");
	ASSERT_EQ(B_OK, settle_display(kWatchdog));
	EXPECT_EQ(1, CountDialogs());
	EXPECT_TRUE(Names().empty());
}


TEST_F(DialogTest, EnterActsAsOk)
{
	Open();
	inject_text("Home");
	inject_key("\n");
	ASSERT_TRUE(WaitClosed(1));
	EXPECT_EQ(std::vector<std::string>{"Home"}, Names());
}


TEST_F(DialogTest, NameOfSpacesIsPostedUnchanged)
{
	VRNAccountDialog* dialog = Open();
	BButton* ok = Button(dialog, "ok");
	inject_text("   ");
	ASSERT_EQ(B_OK, settle_display(kWatchdog));
	// Spaces count as text: Ok is enabled, and the name must arrive untrimmed.
	ASSERT_TRUE(IsEnabled(ok));
	inject_click(view_screen_center(ok));
	ASSERT_TRUE(WaitClosed(1));
	EXPECT_EQ(std::vector<std::string>{"   "}, Names());
}


TEST_F(DialogTest, CancelPostsNothing)
{
	VRNAccountDialog* dialog = Open();
	inject_text("Work");
	ASSERT_EQ(B_OK, settle_display(kWatchdog));
	inject_click(view_screen_center(Button(dialog, "cancel")));
	ASSERT_TRUE(WaitClosed(1));
	EXPECT_TRUE(Names().empty());
}


TEST_F(DialogTest, PlacementOnTheMainScreen)
{
	VRNAccountDialog* dialog = Open();
	dialog->Lock();
	BRect frame = dialog->Frame();
	dialog->Unlock();
	// Centred across: (1023 - 300) / 2 = 361.5, where 1023 is the right edge of a screen 1024
	// wide. The top leaves a third of the free height above, (767 - 100) / 3, about 222.3.
	EXPECT_FLOAT_EQ(361.5f, frame.left);
	EXPECT_FLOAT_EQ((767.0f - 100.0f) / 3, frame.top);
	EXPECT_FLOAT_EQ(300.0f, frame.Width());
	EXPECT_FLOAT_EQ(100.0f, frame.Height());
}


TEST_F(DialogTest, ButtonEdges)
{
	VRNAccountDialog* dialog = Open();
	BButton* ok = Button(dialog, "ok");
	BButton* cancel = Button(dialog, "cancel");
	ASSERT_NE(nullptr, ok);
	ASSERT_NE(nullptr, cancel);
	dialog->Lock();
	BRect okFrame = ok->Frame();
	BRect cancelFrame = cancel->Frame();
	BView* background = dialog->ChildAt(0);
	EXPECT_EQ(1, dialog->CountChildren());
	EXPECT_EQ(BRect(0, 0, 300, 100), background->Frame());
	// Label, field, Cancel, Ok.
	ASSERT_EQ(4, background->CountChildren());
	EXPECT_EQ((BView*)Field(dialog), background->ChildAt(1));
	EXPECT_EQ((BView*)cancel, background->ChildAt(2));
	EXPECT_EQ((BView*)ok, background->ChildAt(3));
	BRect labelFrame = background->ChildAt(0)->Frame();
	BRect fieldFrame = background->ChildAt(1)->Frame();
	dialog->Unlock();

	// Cancel sits in the corner, 10 in from the right and bottom edges of the 300 by 100
	// background; Ok ends 10 to the left of it.
	EXPECT_FLOAT_EQ(290.0f, cancelFrame.right);
	EXPECT_FLOAT_EQ(90.0f, cancelFrame.bottom);
	EXPECT_FLOAT_EQ(90.0f, okFrame.bottom);
	EXPECT_FLOAT_EQ(cancelFrame.left - 10, okFrame.right);
	EXPECT_GT(okFrame.Width(), 0);
	EXPECT_GT(cancelFrame.Width(), okFrame.Width())
		<< "preferred sizes follow the labels";
	EXPECT_EQ(BPoint(10, 10), labelFrame.LeftTop());
	EXPECT_FLOAT_EQ(labelFrame.bottom + 8, fieldFrame.top);
	EXPECT_FLOAT_EQ(10.0f, fieldFrame.left);
	EXPECT_FLOAT_EQ(290.0f, fieldFrame.right);
	EXPECT_GT(fieldFrame.Height(), 0) << "the field takes its font's height";
}


TEST_F(DialogTest, TwoDialogsPostTheirOwnNames)
{
	VRNAccountDialog* first = Open();
	VRNAccountDialog* second = Open();
	ASSERT_EQ(2, CountDialogs());

	// The second is in front and has the keyboard.
	inject_text("Bravo");
	inject_key("\n");
	// The front dialog must be gone before the click below, which is meant for the first one.
	ASSERT_TRUE(WaitClosed(2));

	// Then the first: a click into its field gives it the keyboard.
	inject_click(view_screen_center(Field(first)));
	ASSERT_EQ(B_OK, settle_display(kWatchdog));
	inject_text("Alpha");
	inject_key("\n");
	ASSERT_TRUE(WaitClosed(1));

	EXPECT_EQ((std::vector<std::string>{"Bravo", "Alpha"}), Names());
	(void)second;
}


TEST_F(DialogTest, TargetGoneSendsNothingAndCrashesNothing)
{
	VRNAccountDialog* dialog = Open();
	fTarget->Lock();
	fTarget->Quit();
	// Keeps TearDown() from locking a deleted looper.
	fTarget = NULL;

	inject_text("Orphan");
	ASSERT_EQ(B_OK, settle_display(kWatchdog));
	inject_click(view_screen_center(Button(dialog, "ok")));
	// The dialog ends as after any Ok; the send found nobody.
	ASSERT_TRUE(WaitClosed(1));
}


TEST(DialogFromTheLooper, NewAccountRequestOpensADialogThatAddsTheAccount)
{
	// Accounts left in the file by an earlier run would upset the count of 1 below.
	remove_property_file();
	VRNIcon* icon = new VRNIcon();
	VRNProperty* property = icon->Property();
	ASSERT_EQ(B_OK, property->PostMessage(MSG_NEW_ACCOUNT_REQUEST));
	// The looper builds the dialog and gives its field the focus on its
	// own thread; type only once that is done.
	ASSERT_TRUE(wait_for([]() { return focused_dialog_shown(); }));
	ASSERT_EQ(B_OK, settle_display(kWatchdog));
	inject_text("Work");
	inject_key("\n");
	ASSERT_TRUE(wait_for([]() { return find_window(kTitle) < 0; }));
	// The dialog's window can be gone while its message still waits in the property's queue; the
	// accounts are read only after that queue has been worked off.
	sync_looper(property);

	EXPECT_EQ(1, property->CountAccounts());
	char* name = property->AccountAt(0);
	EXPECT_STREQ("Work", name);
	free(name);
	// The first account added to an empty list becomes the active one as well.
	char* active = property->ActiveAccount();
	EXPECT_STREQ("Work", active);
	free(active);
	delete icon;
	remove_property_file();
}
