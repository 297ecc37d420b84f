// Tests of the E-mail preferences window and of mail_daemon's new-mail
// alert, driven on the headless display with injected clicks and keys, and
// of the email-prefs application quitting when its window is asked to.
#include <Alert.h>
#include <Application.h>
#include <Button.h>
#include <Control.h>
#include <E-mail.h>
#include <Message.h>
#include <Messenger.h>
#include <StringView.h>
#include <TextControl.h>
#include <View.h>
#include <Window.h>

#include "DisplayControl.h"
#include "EMailPrefsWindow.h"
#include "MailDaemonProtocol.h"
#include "MailSettings.h"
#include "NewMailAlert.h"
#include "StandInServer.h"

#include <gtest/gtest.h>

#include <math.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

// Drives the preferences window and the new-mail alert inside the test process, then the real
// programs as child processes. The fixture stores known mail settings, opens a window that reads
// them, finds views by name under the window's lock and injects clicks at their screen positions.
// Tests then compare the views' values with what the mail settings calls return. Input is handled
// in other threads, so the display is left to settle before results are checked. The stored
// settings outlive a window, which lets a test close it, store others and open it again. Child
// processes are reached only through messages to their signatures.
extern char** environ;

using namespace BPrivate;

namespace {

// Microseconds, as bigtime_t counts: 5 seconds for the display to become idle.
const bigtime_t kSettleTimeout = 5000000;
const std::chrono::seconds kWatchdog(10);


// The tests' windows and messengers need a running BApplication, so one is made before the first
// test and deleted after the last. gtest takes ownership of the environment object, which is why
// nothing here deletes it.
class ApplicationEnvironment : public ::testing::Environment {
public:
	void SetUp() override
	{
		fApplication = new BApplication(
			"application/x-vnd.Sorvanti-Vrennel-EmailPrefsTest");
		// A fatal failure here keeps gtest from running the tests at all.
		ASSERT_EQ(B_OK, fApplication->InitCheck());
	}

	void TearDown() override
	{
		delete fApplication;
		fApplication = NULL;
	}

private:
	BApplication* fApplication = NULL;
};

::testing::Environment* const sEnvironment
	= ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);


// Gives the id of the first shown window with exactly this title, or -1. The match must be exact:
// the window is titled "E-mail" and its alert "E-mail preferences", and a prefix match would
// confuse the two.
int32
ShownWindow(const char* title)
{
	std::vector<DisplayWindowInfo> windows;
	list_windows(&windows);
	for (const DisplayWindowInfo& info : windows) {
		if (info.shown && strcmp(info.title.String(), title) == 0)
			return info.id;
	}
	return -1;
}


// Waits until a window of the title shows or, with gone, until none does;
// false on the watchdog.
bool
WaitForWindow(const char* title, bool gone = false)
{
	auto deadline = std::chrono::steady_clock::now() + kWatchdog;
	// With gone false the loop runs while the id is negative (true != false); with gone true it
	// runs while a window is still found (false != true).
	while ((ShownWindow(title) < 0) != gone) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		snooze(2000);
	}
	// Also false when the display does not settle in time, even though the window did appear or
	// go.
	return settle_display(kSettleTimeout) == B_OK;
}


// The texts are copied with strcpy, so callers must pass ones that fit the record. An ASSERT that
// fails returns from this function only; the caller goes on.
void
StoreSettings(const char* user, const char* password, const char* host,
	const char* smtp, int32 days, bool alert, bool beep)
{
	mail_pop_account account;
	memset(&account, 0, sizeof(account));
	strcpy(account.pop_name, user);
	strcpy(account.pop_password, password);
	strcpy(account.pop_host, host);
	// The real name, interval and times have no field in the window. They get fixed, nonzero
	// values so that a Save which cleared them would be noticed.
	strcpy(account.real_name, "Demo User");
	account.days = days;
	account.interval = 600;
	account.begin_time = 8 * 3600;
	account.end_time = 18 * 3600;
	ASSERT_EQ(B_OK, set_pop_account(&account, 0, true));
	char smtpHost[B_MAX_HOST_NAME_LENGTH];
	strcpy(smtpHost, smtp);
	ASSERT_EQ(B_OK, set_smtp_host(smtpHost, true));
	mail_notification notification = { alert, beep };
	ASSERT_EQ(B_OK, set_mail_notification(&notification, true));
}


// EXPECT is used because gtest's ASSERT macros need a void function. The record is cleared first,
// so a read that fills in nothing gives empty texts instead of stack bytes.
mail_pop_account
StoredAccount()
{
	mail_pop_account account;
	memset(&account, 0, sizeof(account));
	EXPECT_EQ(B_OK, get_pop_account(&account));
	return account;
}


std::string
StoredSmtpHost()
{
	char host[B_MAX_HOST_NAME_LENGTH];
	EXPECT_EQ(B_OK, get_smtp_host(host));
	return host;
}


// Each test starts from the same stored values: demo, secret, a POP3-over-TLS host, weekday
// checks, alert and sound on. Many expectations rest on them. The window runs in a thread of its
// own once shown, so its views are touched only between Lock() and Unlock().
class EmailPrefsWindowTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		StoreSettings("demo", "secret", "pop3s://pop.example.com:995",
			"smtp.example.com", B_CHECK_WEEKDAYS, true, true);
		OpenWindow();
	}

	void TearDown() override
	{
		CloseWindow();
		// An alert a failed case left open goes too.
		int32 id = ShownWindow("E-mail preferences");
		// An alert left open would be found by title in the next test and taken for that test's
		// own.
		BWindow* alert = id >= 0 ? window_for_id(id) : NULL;
		if (alert != NULL && alert->Lock())
			alert->Quit();
	}

	void OpenWindow()
	{
		fWindow = new EMailPrefsWindow();
		fWindow->Show();
		ASSERT_TRUE(WaitForWindow("E-mail"));
	}

	void CloseWindow()
	{
		// Quit() needs the lock and deletes the window along with it, so no Unlock() follows and
		// the pointer is cleared at once. With fWindow already NULL, as after a test that closed
		// the window itself, only the wait below is done.
		if (fWindow != NULL && fWindow->Lock())
			fWindow->Quit();
		fWindow = NULL;
		ASSERT_TRUE(WaitForWindow("E-mail", true));
	}

	// A missing name or a view of another type records a failure and gives NULL, which callers
	// must check. The pointer stays good after the unlock only until the window closes; reading
	// the view needs the lock again.
	template<typename T>
	T* Find(const char* name)
	{
		EXPECT_TRUE(fWindow->Lock());
		T* view = dynamic_cast<T*>(fWindow->FindView(name));
		fWindow->Unlock();
		EXPECT_NE(view, (T*)NULL) << name;
		return view;
	}

	std::string TextOf(const char* name)
	{
		BTextControl* control = Find<BTextControl>(name);
		if (control == NULL)
			return "";
		EXPECT_TRUE(fWindow->Lock());
		std::string text = control->Text();
		fWindow->Unlock();
		return text;
	}

	// The tests expect 0 or 1, so the -1 for a missing control fails their comparison too.
	int32 ValueOf(const char* name)
	{
		BControl* control = Find<BControl>(name);
		if (control == NULL)
			return -1;
		EXPECT_TRUE(fWindow->Lock());
		int32 value = control->Value();
		fWindow->Unlock();
		return value;
	}

	// A point inside the view, in screen coordinates: its middle, or near
	// the right end with nearEnd (inside a text control's field).
	BPoint PointIn(const char* name, bool nearEnd = false)
	{
		BView* view = Find<BView>(name);
		if (view == NULL)
			return BPoint(-1, -1);
		EXPECT_TRUE(fWindow->Lock());
		BRect screen = view->ConvertToScreen(view->Bounds());
		fWindow->Unlock();
		// For a view from 100 to 299 across and 20 to 39 down, the middle is (199, 29) after
		// rounding down, and the point near the end is (293, 29).
		return BPoint(nearEnd ? screen.right - 6
				: floorf((screen.left + screen.right) / 2),
			floorf((screen.top + screen.bottom) / 2));
	}

	void Click(const char* name, bool nearEnd = false)
	{
		inject_click(PointIn(name, nearEnd));
		ASSERT_EQ(B_OK, settle_display(kSettleTimeout));
	}

	// Clicks into the field, deletes its text and types the new one.
	void Retype(const char* name, const char* text)
	{
		// Gives the field the focus; the keys that follow go to it.
		Click(name, true);
		const char end[] = { B_END, '\0' };
		const char backspace[] = { B_BACKSPACE, '\0' };
		// The click may leave the caret anywhere in the text. Backspace deletes only what stands
		// before the caret, so it has to go to the end first.
		inject_key(end);
		// The length is read once, before the first deletion: "demo" gets four backspaces. It
		// counts bytes, so the text is taken to have one byte per character.
		for (size_t i = TextOf(name).size(); i > 0; i--)
			inject_key(backspace);
		inject_text(text);
		ASSERT_EQ(B_OK, settle_display(kSettleTimeout));
		// The field must hold the whole text, even one too long to store; the length is refused at
		// Save, not while typing.
		ASSERT_EQ(text, TextOf(name));
	}

	// The PNG bytes serve only for comparison: two equal strings mean the window was drawn the
	// same.
	std::string Picture()
	{
		std::string png;
		EXPECT_EQ(B_OK, window_png_data(find_window("E-mail"), &png));
		return png;
	}

	EMailPrefsWindow* fWindow = NULL;
};


TEST_F(EmailPrefsWindowTest, ShowsTheCurrentSettings)
{
	EXPECT_EQ("demo", TextOf("user"));
	EXPECT_EQ("secret", TextOf("password"));
	EXPECT_EQ("pop3s://pop.example.com:995", TextOf("pop_host"));
	EXPECT_EQ("smtp.example.com", TextOf("smtp_host"));
	// check_0 to check_3 act as one choice: check_1 stands for weekdays, check_2 for daily and
	// check_3 for continuous checks.
	EXPECT_EQ(0, ValueOf("check_0"));
	EXPECT_EQ(1, ValueOf("check_1"));
	EXPECT_EQ(0, ValueOf("check_2"));
	EXPECT_EQ(0, ValueOf("check_3"));
	EXPECT_EQ(1, ValueOf("sound"));

	// Other stored values show when the window opens anew.
	CloseWindow();
	// Every value the window shows differs from the fixture's, and two texts are empty, so nothing
	// left over from the first window could pass.
	StoreSettings("other", "", "pop.other.org", "", B_CHECK_CONTINUOUSLY, false,
		false);
	OpenWindow();
	EXPECT_EQ("other", TextOf("user"));
	EXPECT_EQ("", TextOf("password"));
	EXPECT_EQ("pop.other.org", TextOf("pop_host"));
	EXPECT_EQ("", TextOf("smtp_host"));
	EXPECT_EQ(1, ValueOf("check_3"));
	EXPECT_EQ(0, ValueOf("check_1"));
	EXPECT_EQ(0, ValueOf("sound"));
}


TEST_F(EmailPrefsWindowTest, SaveStoresWhatWasTyped)
{
	Retype("pop_host", "pop3://mail.example.net:1110");
	Retype("smtp_host", "out.example.net");
	Click("check_2");
	Click("sound");
	EXPECT_EQ(0, ValueOf("sound"));
	// Nothing is stored before Save.
	EXPECT_STREQ("pop3s://pop.example.com:995", StoredAccount().pop_host);
	Click("save");

	mail_pop_account account = StoredAccount();
	EXPECT_STREQ("pop3://mail.example.net:1110", account.pop_host);
	EXPECT_STREQ("demo", account.pop_name);
	EXPECT_STREQ("secret", account.pop_password);
	EXPECT_EQ(B_CHECK_DAILY, account.days);
	// What the window does not show is kept.
	EXPECT_STREQ("Demo User", account.real_name);
	EXPECT_EQ(600, account.interval);
	EXPECT_EQ(8 * 3600, account.begin_time);
	EXPECT_EQ("out.example.net", StoredSmtpHost());
	// Starts as the opposite of what is expected, so a call that returned B_OK without filling it
	// in would fail both checks.
	mail_notification notification = { false, true };
	ASSERT_EQ(B_OK, get_mail_notification(&notification));
	EXPECT_TRUE(notification.alert);
	EXPECT_FALSE(notification.beep);
	// No alert means the Save was accepted. Click() has already let the display settle, so one
	// look is enough.
	EXPECT_LT(ShownWindow("E-mail preferences"), 0);
}


TEST_F(EmailPrefsWindowTest, TheProtocolLineFollowsTheHostText)
{
	auto line = [this] {
		BStringView* view = Find<BStringView>("protocol");
		if (view == NULL)
			return std::string();
		EXPECT_TRUE(fWindow->Lock());
		std::string text = view->Text();
		fWindow->Unlock();
		return text;
	};
	EXPECT_EQ("POP3 over TLS", line());
	// Typing alone must update the line, with no Save. The second host has no scheme and is taken
	// as IMAP from port 143, with INBOX as its folder; the last is turned down for the "*" in its
	// folder name.
	const struct {
		const char*	host;
		const char*	line;
	} kCases[] = {
		{ "imaps://imap.example.net/Lists", "IMAP over TLS, folder Lists" },
		{ "imap.example.net:143", "IMAP (STARTTLS), folder INBOX" },
		{ "pop.example.net", "POP3" },
		{ "imap://imap.example.net/a*b", "Not a server the mail service can reach" },
	};
	for (const auto& item : kCases) {
		Retype("pop_host", item.host);
		EXPECT_EQ(item.line, line()) << item.host;
	}
	// Revert shows the stored host's line again.
	Click("revert");
	EXPECT_EQ("POP3 over TLS", line());
}


TEST_F(EmailPrefsWindowTest, SaveStoresAnImapHost)
{
	// The text must be stored exactly as typed, without a scheme or folder added; the last host
	// has neither.
	const char* const kHosts[] = { "imaps://imap.example.net/Lists",
		"imap://imap.example.net", "imap.example.net:993" };
	for (const char* host : kHosts) {
		Retype("pop_host", host);
		Click("save");
		EXPECT_STREQ(host, StoredAccount().pop_host);
		EXPECT_LT(ShownWindow("E-mail preferences"), 0) << host;
	}
}


TEST_F(EmailPrefsWindowTest, ThePasswordIsNeverDrawn)
{
	std::string secret = Picture();
	// The same length in other letters draws the same picture.
	CloseWindow();
	// Everything but the password's letters is as before, so a difference between the pictures
	// could come only from them.
	StoreSettings("demo", "xxxxxx", "pop3s://pop.example.com:995",
		"smtp.example.com", B_CHECK_WEEKDAYS, true, true);
	OpenWindow();
	EXPECT_EQ("xxxxxx", TextOf("password"));
	EXPECT_EQ(secret, Picture());
	// Another length draws another (so the field is not simply blank).
	CloseWindow();
	// Five characters instead of six: the number of marks drawn has to change.
	StoreSettings("demo", "secre", "pop3s://pop.example.com:995",
		"smtp.example.com", B_CHECK_WEEKDAYS, true, true);
	OpenWindow();
	EXPECT_NE(secret, Picture());

	// Typed, with the caret in the field, it stays hidden too.
	Retype("password", "hunter");
	// Both typed passwords have six letters and leave the caret at the end, so the two pictures
	// are comparable.
	std::string typed = Picture();
	Retype("password", "zzzzzz");
	EXPECT_EQ(typed, Picture());
	Click("save");
	EXPECT_STREQ("zzzzzz", StoredAccount().pop_password);
}


// The field is the view's name, and the reason is a part of the alert's text, not the whole of it.
struct Refusal {
	const char*	field;
	std::string	text;
	const char*	reason;
};


TEST_F(EmailPrefsWindowTest, AValueThatDoesNotFitIsRefused)
{
	// The 32-byte password and the 64-byte POP host are one byte over their limits of 31 and 63,
	// which tests the exact edge.
	const Refusal kCases[] = {
		{ "user", std::string(40, 'u'), "user name is 40 bytes; at most 31" },
		{ "password", std::string(32, 'p'), "password is 32 bytes; at most 31" },
		{ "pop_host", std::string(64, 'h'), "POP host is 64 bytes; at most 63" },
		{ "pop_host", "smtp://pop.example.com", "not one the mail service" },
		{ "pop_host", "imaps://imap.example.com/a*b", "IMAP folder name" },
		{ "smtp_host", std::string(70, 's'), "SMTP host is 70 bytes; at most 63" },
	};
	for (const Refusal& refusal : kCases) {
		SCOPED_TRACE(refusal.field + std::string(": ") + refusal.text);
		// Another value changed at the same time is not stored either.
		Click("check_3");
		Retype(refusal.field, refusal.text.c_str());
		Click("save");
		ASSERT_TRUE(WaitForWindow("E-mail preferences"));
		int32 id = ShownWindow("E-mail preferences");
		BAlert* alert = dynamic_cast<BAlert*>(window_for_id(id));
		ASSERT_NE(alert, (BAlert*)NULL);
		ASSERT_TRUE(alert->Lock());
		// Text and button frame are copied while the alert is locked. The click further down
		// closes the alert, after which neither pointer may be used.
		std::string text = alert->Text();
		BButton* ok = alert->ButtonAt(0);
		ASSERT_NE(ok, (BButton*)NULL);
		EXPECT_STREQ("Ok", ok->Label());
		BRect okFrame = ok->ConvertToScreen(ok->Bounds());
		// The alert's own thread needs this lock to handle the click, so it is released before the
		// click is injected.
		alert->Unlock();
		EXPECT_NE(std::string::npos, text.find(refusal.reason)) << text;
		inject_click(BPoint(floorf((okFrame.left + okFrame.right) / 2),
			floorf((okFrame.top + okFrame.bottom) / 2)));
		ASSERT_TRUE(WaitForWindow("E-mail preferences", true));

		mail_pop_account account = StoredAccount();
		EXPECT_STREQ("demo", account.pop_name);
		EXPECT_STREQ("secret", account.pop_password);
		EXPECT_STREQ("pop3s://pop.example.com:995", account.pop_host);
		EXPECT_EQ(B_CHECK_WEEKDAYS, account.days);
		EXPECT_EQ("smtp.example.com", StoredSmtpHost());
		// Puts the field and the check choice back, so that the next case has only its own bad
		// value.
		Click("revert");
	}
}


TEST_F(EmailPrefsWindowTest, RevertShowsTheStoredValues)
{
	Retype("user", "someone");
	Retype("password", "other");
	Retype("smtp_host", "changed.example.com");
	Click("check_0");
	Click("sound");
	// Choosing check_0 must also have switched check_1 off.
	EXPECT_EQ(1, ValueOf("check_0"));
	EXPECT_EQ(0, ValueOf("check_1"));
	Click("revert");
	EXPECT_EQ("demo", TextOf("user"));
	EXPECT_EQ("secret", TextOf("password"));
	EXPECT_EQ("smtp.example.com", TextOf("smtp_host"));
	EXPECT_EQ(0, ValueOf("check_0"));
	EXPECT_EQ(1, ValueOf("check_1"));
	EXPECT_EQ(1, ValueOf("sound"));
	EXPECT_STREQ("demo", StoredAccount().pop_name);

	// After a Save, Revert brings back what was saved.
	Retype("user", "saved");
	// Shows that Revert reads the settings as stored now, not as they were when the window opened.
	Click("save");
	Retype("user", "unsaved");
	Click("revert");
	EXPECT_EQ("saved", TextOf("user"));
}


TEST_F(EmailPrefsWindowTest, QuitRequestedClosesTheWindow)
{
	BMessenger messenger(fWindow);
	ASSERT_EQ(B_OK, messenger.SendMessage(B_QUIT_REQUESTED));
	// The window deletes itself when it handles the message, so the pointer is dropped before
	// TearDown() could use it.
	fWindow = NULL;
	EXPECT_TRUE(WaitForWindow("E-mail", true));
}


// The application itself: launched alone it shows the window, and asked
// to quit it closes the window and ends.
TEST(EmailPrefsApp, QuitRequestedEndsTheApplication)
{
	const char* path = EMAIL_PREFS_PATH;
	char* argv[] = { (char*)path, NULL };
	pid_t pid;
	// posix_spawn returns an error number directly, so 0 is success.
	ASSERT_EQ(0, posix_spawn(&pid, path, NULL, NULL, argv, environ));

	BMessenger messenger;
	auto deadline = std::chrono::steady_clock::now() + kWatchdog;
	while (true) {
		// A messenger made from a signature is resolved at that moment, so a new one is needed on
		// each round until the application has registered.
		messenger = BMessenger("application/x-vnd.Be-mprf");
		if (messenger.IsValid())
			break;
		if (std::chrono::steady_clock::now() > deadline) {
			kill(pid, SIGKILL);
			waitpid(pid, NULL, 0);
			FAIL() << "email-prefs did not start";
		}
		snooze(20000);
	}
	// The window shows in the application's own display: ask it.
	BMessage windows(kMsgDisplayWindows);
	// The specifier routes the message to the looper of that name inside the other application
	// instead of to the application itself.
	windows.AddSpecifier("Looper", kDisplayLooperName);
	bool shown = false;
	// Uses what is left of the deadline set at launch: starting up and showing the window share 10
	// seconds.
	while (!shown && std::chrono::steady_clock::now() < deadline) {
		BMessage reply;
		if (messenger.SendMessage(&windows, &reply, 2000000, 2000000) == B_OK) {
			const char* title;
			for (int32 i = 0; reply.FindString("title", i, &title) == B_OK;
					i++)
				shown = shown || strcmp(title, "E-mail") == 0;
		}
		if (!shown)
			snooze(20000);
	}
	// Not an ASSERT: returning here would leave the child running.
	EXPECT_TRUE(shown);

	EXPECT_EQ(B_OK, messenger.SendMessage(B_QUIT_REQUESTED));
	int status = -1;
	pid_t ended = 0;
	// waitpid gives 0 while the child runs and its pid once it has ended. The limit is 20 seconds
	// from the launch. On an error it gives -1 and status keeps its -1, which WIFEXITED rejects.
	while ((ended = waitpid(pid, &status, WNOHANG)) == 0
		&& std::chrono::steady_clock::now() < deadline + kWatchdog)
		snooze(20000);
	if (ended == 0) {
		kill(pid, SIGKILL);
		waitpid(pid, NULL, 0);
		FAIL() << "email-prefs did not quit when asked";
	}
	EXPECT_TRUE(WIFEXITED(status));
	EXPECT_EQ(0, WEXITSTATUS(status));
}


// #pragma mark - mail_daemon's new-mail alert


struct AlertCase {
	int32	count;
	bool	alertOn;
	bool	shown;
};


TEST(NewMailAlert, ShownOnlyForNewMailWithTheAlertOn)
{
	const AlertCase kCases[] = {
		{ 3, true, true },
		{ 1, true, true },
		{ 0, true, false },
		{ 2, false, false },
		{ 0, false, false },
	};
	for (const AlertCase& c : kCases) {
		SCOPED_TRACE(std::to_string(c.count) + (c.alertOn ? " on" : " off"));
		MailServiceSettings settings;
		strcpy(settings.account.pop_name, "demo");
		strcpy(settings.account.pop_host, "pop.example.com");
		settings.notification.alert = c.alertOn;
		settings.notification.beep = true;
		EXPECT_EQ(c.shown, ShowNewMailAlert(settings, c.count));
		// Needed for the cases without an alert: one still on its way to the display would
		// otherwise be missed.
		ASSERT_EQ(B_OK, settle_display(kSettleTimeout));
		int32 id = ShownWindow("New mail");
		if (!c.shown) {
			EXPECT_LT(id, 0);
			continue;
		}
		ASSERT_TRUE(WaitForWindow("New mail"));
		id = ShownWindow("New mail");
		BAlert* alert = dynamic_cast<BAlert*>(window_for_id(id));
		ASSERT_NE(alert, (BAlert*)NULL);
		ASSERT_TRUE(alert->Lock());
		EXPECT_EQ("You have " + std::to_string(c.count)
			+ " new message(s) for demo@pop.example.com.",
			std::string(alert->Text()));
		BButton* ok = alert->ButtonAt(0);
		ASSERT_NE(ok, (BButton*)NULL);
		EXPECT_STREQ("Ok", ok->Label());
		EXPECT_EQ((BButton*)NULL, alert->ButtonAt(1));
		BRect okFrame = ok->ConvertToScreen(ok->Bounds());
		alert->Unlock();
		// The alert must be gone before the next case, which looks for one by the same title.
		inject_click(BPoint(floorf((okFrame.left + okFrame.right) / 2),
			floorf((okFrame.top + okFrame.bottom) / 2)));
		ASSERT_TRUE(WaitForWindow("New mail", true));
	}
}


TEST(NewMailAlert, TextEscapesUnprintableBytes)
{
	mail_pop_account account;
	memset(&account, 0, sizeof(account));
	// The hex escape ends at "[", so the name is a, the byte 0x1b, then [2Jb. Only that byte is
	// replaced, by the four characters \x1b.
	strcpy(account.pop_name, "a\x1b[2Jb");
	strcpy(account.pop_host, "host:110");
	EXPECT_EQ("You have 12 new message(s) for a\\x1b[2Jb@host:110.",
		NewMailAlertText(account, 12));
}



// The titles of the windows another application's display shows; false
// when its display does not answer.
bool
ShownWindowsOf(const char* signature, std::vector<std::string>* titles)
{
	// Cleared first, so the list is empty when the display does not answer. An empty list with
	// true means it answered and shows no window.
	titles->clear();
	BMessenger messenger(signature);
	BMessage request(kMsgDisplayWindows);
	request.AddSpecifier("Looper", kDisplayLooperName);
	BMessage reply;
	if (messenger.SendMessage(&request, &reply, 2000000, 2000000) != B_OK)
		return false;
	const char* title;
	bool shown;
	for (int32 i = 0; reply.FindString("title", i, &title) == B_OK
			&& reply.FindBool("shown", i, &shown) == B_OK; i++) {
		if (shown)
			titles->push_back(title);
	}
	return true;
}


size_t
CountTitled(const std::vector<std::string>& titles, const char* title)
{
	size_t count = 0;
	for (const std::string& each : titles)
		count += each == title ? 1 : 0;
	return count;
}


// The real daemon: a check it is asked for that finds new mail opens the
// alert in the daemon's own display, and the daemon answers the next
// request while the alert stays open; with the alert flag off, none opens.
TEST(NewMailAlert, TheDaemonShowsItForACheckWithNewMail)
{
	// Without UIDL every check counts all of the server's messages as new.
	StandInServer server;
	ASSERT_TRUE(server.Start("no-uidl"));
	std::string host = "127.0.0.1:" + std::to_string(server.Port());
	// Stored before the daemon starts. B_CHECK_NEVER leaves the checks to the two asked for below,
	// so the counts do not depend on a schedule.
	StoreSettings("demo", "pw", host.c_str(), "", B_CHECK_NEVER, true, false);

	const char* path = MAIL_DAEMON_PATH;
	char* argv[] = { (char*)path, NULL };
	pid_t pid;
	ASSERT_EQ(0, posix_spawn(&pid, path, NULL, NULL, argv, environ));
	// Ends the daemon on every way out, a failed ASSERT included. Being declared after the server,
	// it is destroyed first, so the daemon goes while its server still exists.
	struct Reaper {
		pid_t pid;
		~Reaper()
		{
			BMessenger(B_MAIL_DAEMON_SIGNATURE).SendMessage(B_QUIT_REQUESTED);
			// Waits up to 250 times 20 ms, 5 seconds. If the child was reaped here, the waitpid
			// below gives -1, not 0, and nothing is killed.
			for (int i = 0; i < 250 && waitpid(pid, NULL, WNOHANG) == 0; i++)
				snooze(20000);
			if (waitpid(pid, NULL, WNOHANG) == 0) {
				kill(pid, SIGKILL);
				waitpid(pid, NULL, 0);
			}
		}
	} reaper = { pid };
	auto deadline = std::chrono::steady_clock::now() + kWatchdog;
	while (!BMessenger(B_MAIL_DAEMON_SIGNATURE).IsValid()) {
		ASSERT_LT(std::chrono::steady_clock::now(), deadline)
			<< "mail_daemon did not register";
		snooze(20000);
	}

	int32 count = -1;
	ASSERT_EQ(B_OK, check_for_mail(&count));
	EXPECT_EQ(4, count);
	std::vector<std::string> titles;
	deadline = std::chrono::steady_clock::now() + kWatchdog;
	// The reply to the check may come before the alert is on the display, so this polls.
	while (!ShownWindowsOf(B_MAIL_DAEMON_SIGNATURE, &titles)
		|| CountTitled(titles, "New mail") == 0) {
		ASSERT_LT(std::chrono::steady_clock::now(), deadline)
			<< "no alert in the daemon's display";
		snooze(20000);
	}
	EXPECT_EQ(1u, CountTitled(titles, "New mail"));

	// The open alert does not hold the daemon up; with the flag off the
	// next check opens no second one.
	mail_notification off = { false, false };
	ASSERT_EQ(B_OK, set_mail_notification(&off, true));
	ASSERT_EQ(B_OK, check_for_mail(&count));
	EXPECT_EQ(4, count);
	// Waits until the daemon's display is idle; without it, a second alert that was merely late
	// would go unnoticed.
	BMessage settle(kMsgDisplaySettle);
	settle.AddSpecifier("Looper", kDisplayLooperName);
	BMessage reply;
	ASSERT_EQ(B_OK, BMessenger(B_MAIL_DAEMON_SIGNATURE).SendMessage(&settle,
		&reply, 5000000, 5000000));
	ASSERT_TRUE(ShownWindowsOf(B_MAIL_DAEMON_SIGNATURE, &titles));
	// The one counted is the first alert, still open. Two would mean the flag was ignored.
	EXPECT_EQ(1u, CountTitled(titles, "New mail"));
}

}	// namespace
