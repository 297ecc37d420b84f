// The two alerts of the property looper on the headless display: the
// removal alert (its text, its buttons, and what each answer does) and the
// check cycle's refusal while the mail service checks by itself.
#include "FakeMail.h"
#include "PropertyHarness.h"

#include "VRNAccountDialog.h"

#include <Alert.h>
#include <DisplayControl.h>
#include <Button.h>
#include <Messenger.h>
#include <OS.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// The display ids of the windows with the title. The display's list is
// safe to read from any thread, also while windows come and go.
std::vector<int32>
WindowIds(const char* title)
{
	std::vector<BPrivate::DisplayWindowInfo> windows;
	BPrivate::list_windows(&windows);
	std::vector<int32> ids;
	for (const BPrivate::DisplayWindowInfo& window : windows) {
		if (window.title == title)
			ids.push_back(window.id);
	}
	return ids;
}


// Waits until exactly count windows with the title are open.
bool
WaitForWindows(const char* title, size_t count, bigtime_t timeout = 10000000)
{
	bigtime_t deadline = system_time() + timeout;
	while (WindowIds(title).size() != count) {
		if (system_time() > deadline)
			return false;
		snooze(20000);
	}
	return true;
}


// The open alerts with the title, locked. Only for alerts that nobody has
// answered yet: an alert that is closing may be gone under the pointer.
std::vector<BAlert*>
LockAlerts(const char* title)
{
	std::vector<BAlert*> alerts;
	for (int32 id : WindowIds(title)) {
		BAlert* alert = dynamic_cast<BAlert*>(BPrivate::window_for_id(id));
		if (alert != NULL && alert->LockWithTimeout(1000000) == B_OK)
			alerts.push_back(alert);
	}
	return alerts;
}


// Waits for one alert with the title and returns it locked, or NULL.
BAlert*
FindAlert(const char* title)
{
	if (!WaitForWindows(title, 1))
		return NULL;
	std::vector<BAlert*> alerts = LockAlerts(title);
	return alerts.size() == 1 ? alerts[0] : NULL;
}


std::vector<std::string>
ButtonLabels(BAlert* alert)
{
	std::vector<std::string> labels;
	for (int32 i = 0; alert->ButtonAt(i) != NULL; i++)
		labels.push_back(alert->ButtonAt(i)->Label());
	return labels;
}


class AlertTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		fake_mail::Reset();
		ResetSettingsFolder();
		EnsureSessionFolder();
	}
};


std::vector<std::string>
Names(TestProperty* property)
{
	std::vector<std::string> names;
	for (int32 i = 0; i < property->CountAccounts(); i++) {
		char* name = property->AccountAt(i);
		names.push_back(name);
		free(name);
	}
	return names;
}

}	// namespace


TEST_F(AlertTest, TheRemovalAlertAsksAndOnlyOkRemoves)
{
	RunningProperty property;
	property.Deliver(Command(MSG_NEW_ACCOUNT, "Work mail"));
	property.Deliver(Command(MSG_NEW_ACCOUNT, "Home"));

	// "Cancel" keeps the account.
	property.Deliver(Command(MSG_REMOVE_ACCOUNT_REQUEST, "Work mail"));
	BAlert* alert = FindAlert("Remove Account");
	ASSERT_NE(alert, nullptr);
	EXPECT_STREQ(alert->Text(), "Really Remove \"Work mail\" ?");
	EXPECT_EQ(ButtonLabels(alert),
		(std::vector<std::string>{ "Ok", "Cancel" }));
	alert->ButtonAt(1)->Invoke();
	alert->Unlock();
	ASSERT_TRUE(WaitForWindows("Remove Account", 0));
	property.Sync();
	EXPECT_EQ(Names(property.Get()),
		(std::vector<std::string>{ "Work mail", "Home" }));

	// Two alerts at once; each answer carries its own name. "Ok" on the
	// one for "Home", "Cancel" on the other.
	property.Deliver(Command(MSG_REMOVE_ACCOUNT_REQUEST, "Home"));
	property.Deliver(Command(MSG_REMOVE_ACCOUNT_REQUEST, "Work mail"));
	ASSERT_TRUE(WaitForWindows("Remove Account", 2));
	std::vector<BAlert*> both = LockAlerts("Remove Account");
	ASSERT_EQ(both.size(), 2u);
	std::vector<std::string> texts;
	for (BAlert* open : both) {
		texts.push_back(open->Text());
		bool home = texts.back() == "Really Remove \"Home\" ?";
		open->ButtonAt(home ? 0 : 1)->Invoke();
		open->Unlock();
	}
	std::sort(texts.begin(), texts.end());
	EXPECT_EQ(texts, (std::vector<std::string>{ "Really Remove \"Home\" ?",
		"Really Remove \"Work mail\" ?" }));

	bigtime_t deadline = system_time() + 10000000;
	while (property->CountAccounts() != 1 && system_time() < deadline)
		snooze(20000);
	EXPECT_EQ(Names(property.Get()), std::vector<std::string>{ "Work mail" });
	char* active = property->ActiveAccount();
	EXPECT_EQ(active, nullptr);
	free(active);
}


TEST_F(AlertTest, TheServicesOwnCheckBringsTheWarningAndABeepOnly)
{
	RecordingLooper* notifier = new RecordingLooper;
	notifier->Run();
	{
		RunningProperty property(notifier);
		property.Deliver(Command(MSG_NEW_ACCOUNT, "Mine"));
		std::string inode = PropertyStamp();
		fake_mail::SetAccount(fake_mail::MakeAccount("u", "p", "h",
			B_CHECK_DAILY));
		size_t sounds = SoundEvents().size();
		size_t calls = fake_mail::Calls().size();

		ASSERT_EQ(property->PostMessage(MSG_CHECK_NOW), B_OK);
		BAlert* alert = FindAlert("Warning");
		ASSERT_NE(alert, nullptr);
		EXPECT_STREQ(alert->Text(), "VrennelM Error:\nSet E-mail preferences "
			"\"Check mail\" item to \"Never\" before Check E-mails.");
		EXPECT_EQ(ButtonLabels(alert), std::vector<std::string>{ "Ok" });
		std::vector<std::string> played = SoundEvents();
		EXPECT_EQ(std::vector<std::string>(played.begin() + sounds,
			played.end()), std::vector<std::string>{ "Beep" });
		// The looper waits in the modal alert.
		EXPECT_EQ(fake_mail::CountCalls("check_for_mail"), 0);
		alert->ButtonAt(0)->Invoke();
		alert->Unlock();
		EXPECT_EQ(property.Sync(), (uint32)B_MESSAGE_NOT_UNDERSTOOD);
		ASSERT_TRUE(WaitForWindows("Warning", 0));

		// Nothing but the two reads of the service's account.
		std::vector<fake_mail::Call> all = fake_mail::Calls();
		std::vector<std::string> made;
		for (size_t i = calls; i < all.size(); i++)
			made.push_back(all[i].name);
		EXPECT_EQ(made, (std::vector<std::string>{ "get_pop_account",
			"get_pop_account" }));
		EXPECT_EQ(PropertyStamp(), inode);
		EXPECT_EQ(SoundEvents().size(), sounds + 1);

		// A tick that passes the rule brings the same refusal.
		property.Deliver(Command(MSG_SET_CHECK_DAYS, CHECK_CONTINUOUSLY));
		ASSERT_EQ(property->PostMessage(MSG_AUTO_CHECK), B_OK);
		alert = FindAlert("Warning");
		ASSERT_NE(alert, nullptr);
		alert->ButtonAt(0)->Invoke();
		alert->Unlock();
		EXPECT_EQ(property.Sync(), (uint32)B_MESSAGE_NOT_UNDERSTOOD);
		EXPECT_EQ(fake_mail::CountCalls("check_for_mail"), 0);
	}
	EXPECT_TRUE(notifier->Received().empty());
	notifier->Lock();
	notifier->Quit();
}


TEST_F(AlertTest, EveryNewAccountRequestOpensADialogOfItsOwn)
{
	RunningProperty property;
	property.Deliver(Command(MSG_NEW_ACCOUNT_REQUEST));
	property.Deliver(Command(MSG_NEW_ACCOUNT_REQUEST));

	ASSERT_TRUE(WaitForWindows("account dialog", 2));
	int found = 0;
	for (int32 id : WindowIds("account dialog")) {
		BWindow* window = BPrivate::window_for_id(id);
		if (dynamic_cast<VRNAccountDialog*>(window) != NULL) {
			found++;
			BMessenger(window).SendMessage(B_QUIT_REQUESTED);
		}
	}
	EXPECT_EQ(found, 2);
	// Opening and closing them adds nothing.
	EXPECT_TRUE(WaitForWindows("account dialog", 0));
	property.Sync();
	EXPECT_EQ(property->CountAccounts(), 0);
	EXPECT_FALSE(PropertyFileExists());
}
