// Tests of BAlert: answered modally and through an invoker, by injected
// clicks and keys on the headless display; the alert deletes itself.
#include <Alert.h>
#include <Button.h>
#include <Invoker.h>
#include <Screen.h>

#include "ControlsTestSupport.h"

#include <string.h>

#include <functional>

using namespace controls_test;
using BPrivate::find_window;
using BPrivate::inject_click;
using BPrivate::inject_key;

namespace {

// These tests drive a BAlert from outside its window thread and check what answer comes back. In
// the modal tests GoOnThread() leaves a worker blocked in Go() and hands the test a future, while
// the test thread injects the input. In the invoker tests Go() returns at once and the answer
// reaches a Recorder through a running looper. Each test notes the alert's thread id while the
// alert still exists, because after the answer only that id, the window title and the future or
// Recorder may be used.
const uint32 kMsgAnswer = 'Tans';


// index counts from 0 in the order the labels were given. inject_click() takes screen coordinates,
// hence the centre on the screen and not in the alert.
BPoint
ButtonCenter(BAlert* alert, int32 index)
{
	return ScreenCenter(alert->ButtonAt(index));
}


// Builds an alert and runs its modal Go() on a thread of its own, as a
// looper that asks the user would; a looper is locked by the thread that
// builds it until it runs, so both happen there. *alert is set once the
// alert exists.
std::future<int32>
GoOnThread(std::function<BAlert*()> make, BAlert** alert)
{
	// The worker gets its own copy of make but only a reference to built, so this frame has to
	// stay until the pointer is delivered; the get() below does that waiting.
	std::promise<BAlert*> built;
	std::future<BAlert*> builtFuture = built.get_future();
	// The async policy is required: a deferred task would start only when the answer is asked for,
	// and the wait for the pointer would never end.
	std::future<int32> answer = std::async(std::launch::async,
		[make, &built]() {
			BAlert* created = make();
			// Published before Go(), which blocks until the alert is answered; by then the pointer
			// is no longer usable.
			built.set_value(created);
			return created->Go();
		});
	*alert = builtFuture.get();
	// A future from std::async waits for its worker when destroyed, so an unanswered alert keeps
	// the test from returning.
	return answer;
}


TEST(Alert, AnsweredModallyByAClick)
{
	BAlert* alert = NULL;
	std::future<int32> answer = GoOnThread([]() {
		return new BAlert("Remove Account", "Really Remove \"home\" ?", "Ok",
			"Cancel", NULL, B_WIDTH_AS_USUAL, B_INFO_ALERT);
	}, &alert);
	ASSERT_TRUE(WaitForWindow("Remove Account"));
	thread_id thread = WindowThread(alert);

	// The alert already runs on its own thread, so its views are read under its lock, which is
	// released before the click so that thread can handle it.
	ASSERT_TRUE(alert->Lock());
	EXPECT_STREQ(alert->Text(), "Really Remove \"home\" ?");
	// The first two are asserted because their labels are read next; the NULL third label must
	// yield no button.
	ASSERT_NE(alert->ButtonAt(0), (BButton*)NULL);
	ASSERT_NE(alert->ButtonAt(1), (BButton*)NULL);
	EXPECT_EQ(alert->ButtonAt(2), (BButton*)NULL);
	EXPECT_STREQ(alert->ButtonAt(0)->Label(), "Ok");
	EXPECT_STREQ(alert->ButtonAt(1)->Label(), "Cancel");
	// Left to right in the order given; the last is the default.
	EXPECT_LT(alert->ButtonAt(0)->Frame().right,
		alert->ButtonAt(1)->Frame().left);
	// The default is the last button that exists: with two labels that is index 1, not 2.
	EXPECT_TRUE(alert->ButtonAt(1)->IsDefault());
	EXPECT_FALSE(alert->ButtonAt(0)->IsDefault());
	EXPECT_EQ(alert->FindView("_tv_") != NULL, true);
	EXPECT_EQ(alert->FindView("_b1_"), (BView*)alert->ButtonAt(1));
	alert->Unlock();

	int32 id = find_window("Remove Account");
	ASSERT_GE(id, 0);

	// Centred on the screen.
	std::vector<BPrivate::DisplayWindowInfo> windows;
	BPrivate::list_windows(&windows);
	BRect screen = BScreen().Frame();
	for (const auto& info : windows) {
		if (info.id != id)
			continue;
		// Halving the edges can give a half pixel, so one pixel of difference is accepted.
		EXPECT_NEAR((info.frame.left + info.frame.right) / 2,
			(screen.left + screen.right) / 2, 1.0f);
		EXPECT_NEAR((info.frame.top + info.frame.bottom) / 2,
			(screen.top + screen.bottom) / 2, 1.0f);
	}
	ASSERT_EQ(BPrivate::save_window_png(id,
		PicturePath("alert.png").c_str()), B_OK);

	inject_click(ButtonCenter(alert, 0));
	ASSERT_TRUE(Arrives(answer));
	EXPECT_EQ(answer.get(), 0);
	Settle();
	EXPECT_EQ(find_window("Remove Account"), -1) << "the alert is gone";
	EXPECT_TRUE(WaitForThreadEnd(thread));
}


// Keys: Enter presses the default (last) button, a shortcut its button.
TEST(Alert, AnsweredByKeys)
{
	struct Case {
		const char* name;
		const char* key;
		// -1 means that no shortcut is set; the row then expects Shortcut(-1) to return 0.
		int32 shortcutIndex;
		char shortcut;
		int32 expected;
	};
	const Case cases[] = {
		{"enter presses the last button", "\n", -1, 0, 2},
		{"escape presses its button", "\x1b", 0, B_ESCAPE, 0},
		{"a letter shortcut", "m", 1, 'm', 1},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		BAlert* alert = NULL;
		std::future<int32> answer = GoOnThread([&test]() {
			BAlert* made = new BAlert("Keys", "Which one?", "Zero", "One",
				"Two", B_WIDTH_FROM_WIDEST, B_WARNING_ALERT);
			if (test.shortcutIndex >= 0)
				made->SetShortcut(test.shortcutIndex, test.shortcut);
			return made;
		}, &alert);
		ASSERT_TRUE(WaitForWindow("Keys"));
		thread_id thread = WindowThread(alert);
		ASSERT_TRUE(alert->Lock());
		EXPECT_EQ(alert->Shortcut(test.shortcutIndex), test.shortcut);
		alert->Unlock();
		// Escape without a shortcut for it does nothing.
		if (test.shortcutIndex != 0) {
			// Only the Escape row has index 0. The rows with -1 and 1 send Escape first, and the
			// window must survive it for the real key to be tested.
			inject_key("\x1b");
			Settle();
			ASSERT_GE(find_window("Keys"), 0);
		}
		inject_key(test.key);
		ASSERT_TRUE(Arrives(answer));
		EXPECT_EQ(answer.get(), test.expected);
		Settle();
		EXPECT_EQ(find_window("Keys"), -1);
		EXPECT_TRUE(WaitForThreadEnd(thread));
	}
}


// The message given to the invoker must come back with its own "data" intact and the clicked index
// added as "which".
TEST(Alert, AnsweredThroughAnInvoker)
{
	Recorder messages;
	RecordingLooper* target = new RecordingLooper(&messages);
	target->Run();

	BAlert* alert = new BAlert("Remove Account", "Really Remove \"a\" ?",
		"Ok", "Cancel", NULL, B_WIDTH_AS_USUAL, B_INFO_ALERT);
	BMessage* message = new BMessage(kMsgAnswer);
	message->AddString("data", "a");
	BInvoker* invoker = new BInvoker(message, target);

	// Go returns at once; the alert owns the invoker from now on.
	EXPECT_EQ(alert->Go(invoker), B_OK);
	ASSERT_TRUE(WaitForWindow("Remove Account"));
	thread_id thread = WindowThread(alert);
	ASSERT_GE(find_window("Remove Account"), 0);
	// Showing the alert must not send anything; only the click may.
	EXPECT_EQ(messages.Count(kMsgAnswer), 0u);

	inject_click(ButtonCenter(alert, 1));
	ASSERT_TRUE(messages.WaitFor(kMsgAnswer));
	BMessage answer = messages.Find(kMsgAnswer);
	// Starts at -1 so that a missing field can't pass for a button index.
	int32 which = -1;
	const char* data = NULL;
	EXPECT_EQ(answer.FindInt32("which", &which), B_OK);
	EXPECT_EQ(which, 1);
	EXPECT_EQ(answer.FindString("data", &data), B_OK);
	EXPECT_STREQ(data, "a");
	Settle();
	EXPECT_EQ(find_window("Remove Account"), -1);
	// Counted after settling, so a second copy of the answer would show up here.
	EXPECT_EQ(messages.Count(kMsgAnswer), 1u);
	EXPECT_TRUE(WaitForThreadEnd(thread));
	target->Stop();
}


TEST(Alert, ClosedWithoutAnAnswer)
{
	BAlert* alert = NULL;
	std::future<int32> answer = GoOnThread([]() {
		return new BAlert("Closed", "Gone soon", "Ok");
	}, &alert);
	ASSERT_TRUE(WaitForWindow("Closed"));
	thread_id thread = WindowThread(alert);
	// Closing without a button makes Go() return -1, distinct from 0 for the first button.
	BMessenger(alert).SendMessage(B_QUIT_REQUESTED);
	ASSERT_TRUE(Arrives(answer));
	EXPECT_EQ(answer.get(), -1);
	Settle();
	// The next alert has the same title, so the first must be gone or the wait for "Closed" could
	// find the wrong window.
	EXPECT_EQ(find_window("Closed"), -1);

	// An alert with an invoker closed that way sends nothing.
	Recorder messages;
	RecordingLooper* target = new RecordingLooper(&messages);
	target->Run();
	BAlert* second = new BAlert("Closed", "Gone too", "Ok");
	second->Go(new BInvoker(new BMessage(kMsgAnswer), target));
	ASSERT_TRUE(WaitForWindow("Closed"));
	thread_id secondThread = WindowThread(second);
	BMessenger(second).SendMessage(B_QUIT_REQUESTED);
	Settle();
	EXPECT_EQ(find_window("Closed"), -1);
	EXPECT_EQ(messages.Count(kMsgAnswer), 0u);
	EXPECT_TRUE(WaitForThreadEnd(thread));
	EXPECT_TRUE(WaitForThreadEnd(secondThread));
	target->Stop();
}


TEST(Alert, LongTextWrapsAndButtonsFit)
{
	std::string text = "VrennelM Error:\nSet E-mail preferences \"Check "
		"mail\" item to \"Never\" before Check E-mails.";
	for (int i = 0; i < 20; i++)
		text += " and a lot more words that need wrapping";
	// A word of 400 letters has no space to break at, unlike the repeated phrase before it.
	text += " " + std::string(400, 'x');

	BAlert* alert = NULL;
	// text is captured by reference; it is declared before answer and so outlives the worker.
	std::future<int32> answer = GoOnThread([&text]() {
		return new BAlert("Warning", text.c_str(), "Ok", NULL, NULL,
			B_WIDTH_AS_USUAL, B_WARNING_ALERT);
	}, &alert);
	ASSERT_TRUE(WaitForWindow("Warning"));
	thread_id thread = WindowThread(alert);

	ASSERT_TRUE(alert->Lock());
	BRect bounds = alert->Bounds();
	BView* textView = alert->FindView("_tv_");
	ASSERT_NE(textView, (BView*)NULL);
	EXPECT_LE(textView->Frame().right, bounds.right);
	// Over 100 units of height shows that the text took several lines.
	EXPECT_GT(textView->Frame().Height(), 100.0f);
	BRect button = alert->ButtonAt(0)->Frame();
	EXPECT_GE(button.top, textView->Frame().bottom);
	EXPECT_LE(button.right, bounds.right);
	// "Ok" is far narrower than this, so the check is on the minimum button width.
	EXPECT_GE(button.Width(), 75.0f);
	alert->Unlock();

	inject_key("\n");
	ASSERT_TRUE(Arrives(answer));
	EXPECT_EQ(answer.get(), 0);
	EXPECT_TRUE(WaitForThreadEnd(thread));
}


// Waiting in Go() on the window's own thread would block the very thread that has to handle the
// answer, so the call must return instead.
TEST(Alert, GoOnItsOwnThreadIsRefused)
{
	// The alert's thread asks for itself: -1, and the alert still works.
	class SelfAsking : public BAlert {
	public:
		SelfAsking() : BAlert("Self", "Asks itself", "Ok") {}
		// Starts at 0 so that -1 can only come from the inner Go().
		int32 fInner = 0;
		virtual void MessageReceived(BMessage* message)
		{
			if (message->what == 'Tslf') {
				fInner = Go();
				return;
			}
			BAlert::MessageReceived(message);
		}
	};
	BAlert* made = NULL;
	std::future<int32> answer = GoOnThread([]() -> BAlert* {
		return new SelfAsking;
	}, &made);
	SelfAsking* alert = static_cast<SelfAsking*>(made);
	ASSERT_TRUE(WaitForWindow("Self"));
	thread_id thread = WindowThread(alert);
	BMessenger(alert).SendMessage('Tslf');
	// Lets the window thread handle the message before fInner is read.
	Settle();
	ASSERT_TRUE(alert->Lock());
	EXPECT_EQ(alert->fInner, -1);
	alert->Unlock();
	// The outer Go() is still waiting on the worker; Enter presses the only button, so it returns
	// 0.
	inject_key("\n");
	ASSERT_TRUE(Arrives(answer));
	EXPECT_EQ(answer.get(), 0);
	EXPECT_TRUE(WaitForThreadEnd(thread));
}

}	// namespace
