// The account registry and the switch of the active account, against the
// stand-in mail service: what each command stores, hands to the service and
// writes.
#include "FakeMail.h"
#include "PropertyHarness.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

class AccountsTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		fake_mail::Reset();
		ResetSettingsFolder();
		fService = fake_mail::MakeAccount("alice", "apass",
			"pop.alice.example", 0, 'a');
		fake_mail::SetAccount(fService);
		fake_mail::SetSmtpHost("smtp.alice.example");
	}

	mail_pop_account fService;
};


std::string
Take(char* name)
{
	if (name == NULL)
		return "<none>";
	std::string copy(name);
	free(name);
	return copy;
}


std::vector<std::string>
Names(TestProperty* property)
{
	std::vector<std::string> names;
	for (int32 i = 0; i < property->CountAccounts(); i++)
		names.push_back(Take(property->AccountAt(i)));
	return names;
}


// The stored record of account index, or a record of 0xEE bytes when it
// is missing or not 400 bytes long.
mail_pop_account
StoredRecord(const BMessage& settings, int32 index)
{
	mail_pop_account record;
	memset(&record, 0xEE, sizeof(record));
	const void* data;
	ssize_t size;
	if (settings.FindData("pop", B_RAW_TYPE, index, &data, &size) == B_OK
		&& size == (ssize_t)sizeof(record))
		memcpy(&record, data, sizeof(record));
	return record;
}


std::string
StoredHost(const BMessage& settings, int32 index)
{
	const char* host;
	if (settings.FindString("smtp", index, &host) != B_OK)
		return "<missing>";
	return host;
}


bool
SameRecord(const mail_pop_account& a, const mail_pop_account& b)
{
	return memcmp(&a, &b, sizeof(a)) == 0;
}

}	// namespace


TEST_F(AccountsTest, ANewAccountCopiesTheServiceAndBecomesActive)
{
	RunningProperty property;
	property.Deliver(Command(MSG_NEW_ACCOUNT, "Alice"));

	EXPECT_EQ(Names(property.Get()), std::vector<std::string>{ "Alice" });
	EXPECT_EQ(Take(property->ActiveAccount()), "Alice");
	BMessage settings = property->SettingsCopy();
	EXPECT_TRUE(SameRecord(StoredRecord(settings, 0), fService));
	EXPECT_EQ(StoredHost(settings, 0), "smtp.alice.example");
	// The service keeps its settings: the switch hands it back the copy.
	EXPECT_TRUE(SameRecord(fake_mail::Account(), fService));
	EXPECT_EQ(fake_mail::SmtpHost(), "smtp.alice.example");

	// The user edits the service's settings, then makes a second account:
	// the edits go into the first one, and the second starts as their copy.
	mail_pop_account edited = fake_mail::MakeAccount("bob", "bpass",
		"pop.bob.example", 0, 'b');
	fake_mail::SetAccount(edited);
	fake_mail::SetSmtpHost("smtp.bob.example");
	property.Deliver(Command(MSG_NEW_ACCOUNT, "Bob"));

	EXPECT_EQ(Names(property.Get()),
		(std::vector<std::string>{ "Alice", "Bob" }));
	EXPECT_EQ(Take(property->ActiveAccount()), "Bob");
	settings = property->SettingsCopy();
	EXPECT_TRUE(SameRecord(StoredRecord(settings, 0), edited));
	EXPECT_TRUE(SameRecord(StoredRecord(settings, 1), edited));
	EXPECT_EQ(StoredHost(settings, 1), "smtp.bob.example");

	BMessage stored;
	ASSERT_TRUE(ReadPropertyFile(&stored));
	EXPECT_TRUE(SameRecord(StoredRecord(stored, 1), edited));
	const char* active;
	ASSERT_EQ(stored.FindString("active", &active), B_OK);
	EXPECT_STREQ(active, "Bob");
}


TEST_F(AccountsTest, ExistingAndEmptyNamesAreIgnoredAndCaseCounts)
{
	RunningProperty property;
	property.Deliver(Command(MSG_NEW_ACCOUNT, "home"));
	property.Deliver(Command(MSG_NEW_ACCOUNT, "work"));
	std::string inode = PropertyStamp();

	// An existing name is neither added again nor made active; the empty
	// name adds nothing.
	property.Deliver(Command(MSG_NEW_ACCOUNT, "home"));
	property.Deliver(Command(MSG_NEW_ACCOUNT, ""));
	EXPECT_EQ(Names(property.Get()),
		(std::vector<std::string>{ "home", "work" }));
	EXPECT_EQ(Take(property->ActiveAccount()), "work");
	EXPECT_EQ(PropertyStamp(), inode);

	// Names that differ in case are different accounts.
	property.Deliver(Command(MSG_NEW_ACCOUNT, "Home"));
	property.Deliver(Command(MSG_NEW_ACCOUNT, "HOME"));
	EXPECT_EQ(Names(property.Get()),
		(std::vector<std::string>{ "home", "work", "Home", "HOME" }));
	EXPECT_EQ(property->IndexOfAccount("Home"), 2);
	EXPECT_EQ(property->IndexOfAccount("hOME"), -1);
	EXPECT_EQ(property->IndexOfAccount(NULL), -1);
	EXPECT_TRUE(property->HasAccount("HOME"));
	EXPECT_FALSE(property->HasAccount("hOME"));
	EXPECT_FALSE(property->HasAccount(NULL));
	EXPECT_EQ(property->AccountAt(-1), nullptr);
	EXPECT_EQ(property->AccountAt(4), nullptr);
}


TEST_F(AccountsTest, RemovingTheFirstOfThreeKeepsTheOthersAligned)
{
	RunningProperty property;
	const char* kNames[] = { "one", "two", "three" };
	mail_pop_account records[3];
	for (int i = 0; i < 3; i++)
		property.Deliver(Command(MSG_NEW_ACCOUNT, kNames[i]));
	// Each account in turn is made active and edited in the preferences;
	// the next switch stores the edits into it.
	for (int i = 0; i < 3; i++) {
		property.Deliver(Command(MSG_SET_ACTIVE_ACCOUNT, kNames[i]));
		records[i] = fake_mail::MakeAccount(kNames[i], "pw", "host", 0,
			(char)('1' + i));
		fake_mail::SetAccount(records[i]);
		fake_mail::SetSmtpHost((std::string("smtp.") + kNames[i]).c_str());
	}
	std::string before = ReadFileBytes(PropertyPath());

	BMessage remove = Command(MSG_REMOVE_ACCOUNT, "one");
	remove.AddInt32("which", 0);
	property.Deliver(remove);

	EXPECT_EQ(Names(property.Get()),
		(std::vector<std::string>{ "two", "three" }));
	EXPECT_EQ(Take(property->ActiveAccount()), "<none>");
	BMessage stored;
	ASSERT_TRUE(ReadPropertyFile(&stored));
	EXPECT_TRUE(SameRecord(StoredRecord(stored, 0), records[1]));
	EXPECT_TRUE(SameRecord(StoredRecord(stored, 1), records[2]));
	EXPECT_EQ(StoredHost(stored, 0), "smtp.two");
	EXPECT_EQ(StoredHost(stored, 1), "smtp.three");
	EXPECT_FALSE(stored.HasString("active"));
	EXPECT_LT(ReadFileBytes(PropertyPath()).size(), before.size());
	EXPECT_EQ(ReadFileBytes(PropertyPath()).find("one"), std::string::npos);
}


TEST_F(AccountsTest, RemovingAnAccountThatIsNotActiveLeavesNoneActive)
{
	RunningProperty property;
	property.Deliver(Command(MSG_NEW_ACCOUNT, "A"));
	property.Deliver(Command(MSG_NEW_ACCOUNT, "B"));
	ASSERT_EQ(Take(property->ActiveAccount()), "B");

	// "Cancel" (1), or no "which" at all, changes nothing.
	BMessage cancel = Command(MSG_REMOVE_ACCOUNT, "A");
	cancel.AddInt32("which", 1);
	property.Deliver(cancel);
	EXPECT_EQ(Names(property.Get()), (std::vector<std::string>{ "A", "B" }));
	EXPECT_EQ(Take(property->ActiveAccount()), "B");

	// The edits of the active account are stored before it stops being
	// active.
	mail_pop_account edited = fake_mail::MakeAccount("b2", "p2", "h2", 0, 'e');
	fake_mail::SetAccount(edited);
	BMessage confirm = Command(MSG_REMOVE_ACCOUNT, "A");
	confirm.AddInt32("which", 0);
	property.Deliver(confirm);
	EXPECT_EQ(Names(property.Get()), std::vector<std::string>{ "B" });
	EXPECT_EQ(Take(property->ActiveAccount()), "<none>");
	EXPECT_TRUE(SameRecord(StoredRecord(property->SettingsCopy(), 0),
		edited));
	// The service keeps what the last active account had.
	EXPECT_TRUE(SameRecord(fake_mail::Account(), edited));

	// Removing the last account leaves no account data in the file.
	BMessage last = Command(MSG_REMOVE_ACCOUNT, "B");
	last.AddInt32("which", 0);
	property.Deliver(last);
	EXPECT_EQ(property->CountAccounts(), 0);
	EXPECT_EQ(property->AccountAt(0), nullptr);
	BMessage stored;
	ASSERT_TRUE(ReadPropertyFile(&stored));
	EXPECT_EQ(FieldNames(stored), (std::vector<std::string>{
		"check_begin_time", "check_days", "check_end_time",
		"check_interval" }));

	// An unknown name changes nothing and writes nothing.
	std::string inode = PropertyStamp();
	property->Lock();
	property->RemoveAccount("nobody");
	property->Unlock();
	EXPECT_TRUE(PropertyFileExists());
	EXPECT_EQ(PropertyStamp(), inode);
}


TEST_F(AccountsTest, SwitchingStoresTheOldAndHandsOverTheNew)
{
	RunningProperty property;
	mail_pop_account a = fake_mail::MakeAccount("a", "pa", "ha", 0, 'A');
	mail_pop_account b = fake_mail::MakeAccount("b", "pb", "hb", 0, 'B');
	fake_mail::SetAccount(a);
	fake_mail::SetSmtpHost("smtp.a");
	property.Deliver(Command(MSG_NEW_ACCOUNT, "A"));
	fake_mail::SetAccount(b);
	fake_mail::SetSmtpHost("smtp.b");
	property.Deliver(Command(MSG_NEW_ACCOUNT, "B"));
	// Making B took the service's settings into A as well; give A its own
	// again, as a user would in the preferences.
	property.Deliver(Command(MSG_SET_ACTIVE_ACCOUNT, "A"));
	fake_mail::SetAccount(a);
	fake_mail::SetSmtpHost("smtp.a");
	property.Deliver(Command(MSG_SET_ACTIVE_ACCOUNT, "B"));
	ASSERT_TRUE(SameRecord(fake_mail::Account(), b));

	// Choosing the active account again does nothing at all.
	std::string inode = PropertyStamp();
	fake_mail::Reset();
	fake_mail::SetAccount(b);
	fake_mail::SetSmtpHost("smtp.b");
	property.Deliver(Command(MSG_SET_ACTIVE_ACCOUNT, "B"));
	EXPECT_TRUE(fake_mail::Calls().empty());
	EXPECT_EQ(PropertyStamp(), inode);

	// B is edited in the preferences, then A is chosen.
	mail_pop_account edited = fake_mail::MakeAccount("b", "new", "hb", 0, 'b');
	fake_mail::SetAccount(edited);
	fake_mail::SetSmtpHost("smtp.b.edited");
	property.Deliver(Command(MSG_SET_ACTIVE_ACCOUNT, "A"));

	EXPECT_EQ(Take(property->ActiveAccount()), "A");
	BMessage settings = property->SettingsCopy();
	EXPECT_TRUE(SameRecord(StoredRecord(settings, 1), edited));
	EXPECT_EQ(StoredHost(settings, 1), "smtp.b.edited");
	EXPECT_TRUE(SameRecord(fake_mail::Account(), a));
	EXPECT_EQ(fake_mail::SmtpHost(), "smtp.a");
	EXPECT_NE(PropertyStamp(), inode);

	// The order of the mail calls: read the service, then hand over.
	std::vector<std::string> order;
	for (const fake_mail::Call& call : fake_mail::Calls())
		order.push_back(call.name);
	EXPECT_EQ(order, (std::vector<std::string>{ "get_pop_account",
		"get_smtp_host", "set_pop_account", "set_smtp_host" }));
	for (const fake_mail::Call& call : fake_mail::Calls()) {
		if (call.name.compare(0, 4, "set_") == 0) {
			EXPECT_TRUE(call.save) << call.name;
		}
	}
}


TEST_F(AccountsTest, ANameNotInTheRegistryIsRecordedAndHandsNothingOver)
{
	RunningProperty property;
	property.Deliver(Command(MSG_NEW_ACCOUNT, "A"));
	mail_pop_account edited = fake_mail::MakeAccount("x", "y", "z", 0, 'x');
	fake_mail::SetAccount(edited);
	fake_mail::ClearCalls();

	property.Deliver(Command(MSG_SET_ACTIVE_ACCOUNT, "Ghost"));
	EXPECT_EQ(Take(property->ActiveAccount()), "Ghost");
	EXPECT_TRUE(SameRecord(StoredRecord(property->SettingsCopy(), 0),
		edited));
	EXPECT_EQ(fake_mail::CountCalls("set_pop_account"), 0);
	EXPECT_EQ(fake_mail::CountCalls("set_smtp_host"), 0);
	EXPECT_TRUE(SameRecord(fake_mail::Account(), edited));
	BMessage stored;
	ASSERT_TRUE(ReadPropertyFile(&stored));
	const char* active;
	ASSERT_EQ(stored.FindString("active", &active), B_OK);
	EXPECT_STREQ(active, "Ghost");
}


TEST_F(AccountsTest, SwitchingToNoneWhileNoneIsActiveStillWrites)
{
	RunningProperty property;
	ASSERT_FALSE(PropertyFileExists());
	property->Lock();
	property->SetActiveAccount(NULL);
	property->Unlock();
	EXPECT_TRUE(PropertyFileExists());
	EXPECT_EQ(Take(property->ActiveAccount()), "<none>");
	EXPECT_FALSE(property->SettingsCopy().HasString("active"));
	EXPECT_TRUE(fake_mail::Calls().empty());
}
