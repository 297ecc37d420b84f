// The mail kit's settings: the file's format and every way it can be
// damaged, the calls of E-mail.h on top of it, unsaved settings, the file's
// permissions and atomic replacement, and changes from several threads and
// processes.

#include <E-mail.h>

#include <MailFiles.h>
#include <MailSettings.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

using namespace BPrivate;

namespace {

// Gives each part of the settings a value that differs from empty, so a lost field shows up in a
// comparison. The times are seconds since midnight: 8 * 3600 is 08:00 and 18 * 3600 + 1800 is
// 18:30. Each string is shorter than its array, so the tests that need an unterminated one
// overwrite the whole array afterwards.
MailServiceSettings
FullSettings()
{
	MailServiceSettings settings;
	strcpy(settings.account.pop_name, "alice");
	strcpy(settings.account.pop_password, "s3cret-pw");
	strcpy(settings.account.pop_host, "pop3s://pop.example.com:995");
	strcpy(settings.account.real_name, "Alice Example");
	strcpy(settings.account.reply_to, "alice@example.com");
	settings.account.days = B_CHECK_WEEKDAYS;
	settings.account.interval = 600;
	settings.account.begin_time = 8 * 3600;
	settings.account.end_time = 18 * 3600 + 1800;
	strcpy(settings.smtpHost, "smtp.example.com");
	settings.notification.alert = true;
	settings.notification.beep = true;
	return settings;
}


// The account and the host are compared as raw bytes, so leftovers after a string's NUL count as a
// difference even when the text is equal. The two flags are compared one by one, which keeps any
// padding around them out of the result.
bool
SameSettings(const MailServiceSettings& a, const MailServiceSettings& b)
{
	return memcmp(&a.account, &b.account, sizeof(a.account)) == 0
		&& memcmp(a.smtpHost, b.smtpHost, sizeof(a.smtpHost)) == 0
		&& a.notification.alert == b.notification.alert
		&& a.notification.beep == b.notification.beep;
}


// Empty means equal to freshly constructed settings, which is the state a refused decode has to
// leave behind.
bool
IsEmpty(const MailServiceSettings& settings)
{
	return SameSettings(settings, MailServiceSettings());
}


// Returns the bytes unchanged. A file that can't be opened gives an empty string rather than an
// error, so tests that compare contents first assert that a save succeeded.
std::string
ReadFile(const std::string& path)
{
	std::ifstream file(path, std::ios::binary);
	std::stringstream data;
	data << file.rdbuf();
	return data.str();
}


// The path needs a slash: everything before the last one is taken as the folder and created first.
// The stream is closed on return, so the next load sees the complete data.
void
WriteFile(const std::string& path, const std::string& data)
{
	MakeMailFolder(path.substr(0, path.rfind('/')));
	std::ofstream file(path, std::ios::binary | std::ios::trunc);
	file << data;
}


// A folder that can't be opened gives an empty list. Names are copied because readdir() may reuse
// its entry on the next call; their order is whatever the file system returns.
std::vector<std::string>
FolderEntries(const std::string& path)
{
	std::vector<std::string> names;
	DIR* dir = opendir(path.c_str());
	struct dirent* entry;
	while (dir != NULL && (entry = readdir(dir)) != NULL) {
		if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
			names.push_back(entry->d_name);
	}
	if (dir != NULL)
		closedir(dir);
	return names;
}


// Points the three XDG folders at a fresh directory before each test, so nothing saved by one test
// is seen by the next. The variables belong to the process, and a child made by fork() inherits
// them and works on the same files.
class MailSettingsTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		// Each test gets settings and session folders of its own.
		const char* root = getenv("VRN_TEST_ROOT");
		std::string base = std::string(root != NULL ? root : "/tmp")
			+ "/settings.XXXXXX";
		// mkdtemp() replaces the six X's in place, so it needs the string's own writable buffer,
		// and base holds the real name only after this call. If it fails, the fatal assertion
		// keeps the test body from running against other folders.
		ASSERT_NE(nullptr, mkdtemp(&base[0]));
		fRoot = base;
		setenv("XDG_CONFIG_HOME", (fRoot + "/config").c_str(), 1);
		setenv("XDG_RUNTIME_DIR", (fRoot + "/runtime").c_str(), 1);
		setenv("XDG_STATE_HOME", (fRoot + "/state").c_str(), 1);
	}

	std::string	fRoot;
};

}	// namespace


TEST(MailSettingsFormatTest, RoundTrip)
{
	MailServiceSettings settings = FullSettings();
	std::string data = EncodeMailSettings(settings);
	ASSERT_EQ(kMailSettingsFileSize, data.size());
	// Eight bytes are compared for seven letters, so the terminating NUL is part of the magic.
	EXPECT_EQ(0, memcmp(data.data(), "VRNMAIL", 8));
	// The int32 fields are little-endian whatever the machine: the
	// interval 600 is 58 02 00 00 at payload offset 388.
	EXPECT_EQ('\x58', data[16 + 388]);
	EXPECT_EQ('\x02', data[16 + 389]);

	MailServiceSettings read;
	// Starts as a non-null text so that the check below proves a successful decode resets the
	// reason to null.
	const char* reason = "untouched";
	ASSERT_EQ(B_OK, DecodeMailSettings(data, &read, &reason));
	EXPECT_EQ(nullptr, reason);
	EXPECT_TRUE(SameSettings(settings, read));
}


// Each case starts from a good file and makes one change. The expected reasons also fix the order
// of the checks: a changed magic, version or payload size would upset the checksum too, yet must
// be reported under its own name.
TEST(MailSettingsFormatTest, DamagedBytesAreRefusedWithTheirReason)
{
	const std::string good = EncodeMailSettings(FullSettings());
	// Offsets count from the start of the file: magic at 0, version at 8, payload size at 12 and
	// payload at 16. Check days at payload offset 384 are therefore file byte 400, and the
	// checksum fills the last four bytes.
	const struct {
		const char*	name;
		size_t		offset;		// byte to change; npos: see size
		size_t		size;		// cut to this size when offset is npos
		const char*	reason;
	} kCases[] = {
		{ "magic", 0, 0, "magic" },
		{ "magic's NUL", 7, 0, "magic" },
		{ "version", 8, 0, "version" },
		{ "payload size", 13, 0, "payload size" },
		{ "user name byte", 16, 0, "checksum" },
		{ "password byte", 16 + 33, 0, "checksum" },
		{ "check days", 16 + 384, 0, "checksum" },
		{ "SMTP host byte", 416 + 3, 0, "checksum" },
		{ "sound flag", 481, 0, "checksum" },
		{ "checksum itself", 485, 0, "checksum" },
		{ "empty", std::string::npos, 0, "size" },
		{ "header only", std::string::npos, 16, "size" },
		{ "last byte cut", std::string::npos, kMailSettingsFileSize - 1, "size" },
	};
	for (const auto& item : kCases) {
		// XOR with a nonzero value changes the byte whatever it held, so no case can leave the
		// file intact by accident.
		std::string data = good;
		if (item.offset != std::string::npos)
			data[item.offset] = (char)(data[item.offset] ^ 0x5A);
		else
			data.resize(item.size);
		// Filled beforehand, so the IsEmpty() check shows that a refusal clears the caller's
		// settings instead of leaving them as they were.
		MailServiceSettings read = FullSettings();
		const char* reason = NULL;
		EXPECT_EQ(B_BAD_DATA, DecodeMailSettings(data, &read, &reason))
			<< item.name;
		EXPECT_STREQ(item.reason, reason) << item.name;
		EXPECT_TRUE(IsEmpty(read)) << item.name;
	}

	// One byte too many is refused as well: the size must match exactly, not just be large enough.
	std::string longer = good + "x";
	MailServiceSettings read;
	const char* reason = NULL;
	EXPECT_EQ(B_BAD_DATA, DecodeMailSettings(longer, &read, &reason));
	EXPECT_STREQ("size", reason);
}


// The encoder has to write bad values as they are for this to work; the decoder is the one that
// refuses them. Filling a whole array leaves a string without a NUL, and kSecondsPerDay is the
// first time past the end of the allowed range.
TEST(MailSettingsFormatTest, ValuesOutOfRangeAreRefused)
{
	// Written with a correct checksum, so only the value check can refuse.
	const struct {
		const char*	reason;
		void		(*damage)(MailServiceSettings&);
	} kCases[] = {
		{ "user name", [](MailServiceSettings& s) {
			memset(s.account.pop_name, 'u', sizeof(s.account.pop_name)); } },
		{ "password", [](MailServiceSettings& s) {
			memset(s.account.pop_password, 'p', sizeof(s.account.pop_password)); } },
		{ "POP host", [](MailServiceSettings& s) {
			memset(s.account.pop_host, 'h', sizeof(s.account.pop_host)); } },
		{ "real name", [](MailServiceSettings& s) {
			memset(s.account.real_name, 'r', sizeof(s.account.real_name)); } },
		{ "reply-to", [](MailServiceSettings& s) {
			memset(s.account.reply_to, 'r', sizeof(s.account.reply_to)); } },
		{ "SMTP host", [](MailServiceSettings& s) {
			memset(s.smtpHost, 's', sizeof(s.smtpHost)); } },
		{ "check days", [](MailServiceSettings& s) { s.account.days = 4; } },
		{ "check days", [](MailServiceSettings& s) { s.account.days = -1; } },
		{ "interval", [](MailServiceSettings& s) { s.account.interval = -5; } },
		{ "begin time", [](MailServiceSettings& s) {
			s.account.begin_time = kSecondsPerDay; } },
		{ "end time", [](MailServiceSettings& s) { s.account.end_time = -1; } },
	};
	for (const auto& item : kCases) {
		MailServiceSettings settings = FullSettings();
		item.damage(settings);
		MailServiceSettings read;
		const char* reason = NULL;
		EXPECT_EQ(B_BAD_DATA, DecodeMailSettings(EncodeMailSettings(settings),
			&read, &reason)) << item.reason;
		EXPECT_STREQ(item.reason, reason);
		EXPECT_TRUE(IsEmpty(read)) << item.reason;
	}

	// A notification byte other than 0 or 1.
	std::string data = EncodeMailSettings(FullSettings());
	MailServiceSettings read;
	const char* reason = NULL;
	// Changes the alert byte from 1 to 2, then stores a new checksum over everything before the
	// last four bytes, lowest byte first: 0x11223344 would become 44 33 22 11. Without that step
	// the reason would be "checksum" and the flag check would not be reached.
	data[480] = 2;
	uint32 checksum = MailSettingsChecksum(data.data(), data.size() - 4);
	for (int i = 0; i < 4; i++)
		data[data.size() - 4 + i] = (char)((checksum >> (8 * i)) & 0xFF);
	EXPECT_EQ(B_BAD_DATA, DecodeMailSettings(data, &read, &reason));
	EXPECT_STREQ("notification", reason);
}


TEST_F(MailSettingsTest, NoFileReadsAsEmptySettings)
{
	mail_pop_account account;
	// Filled with a nonzero pattern so that zeros afterwards can only come from the call itself.
	memset(&account, 0x7F, sizeof(account));
	EXPECT_EQ(B_OK, get_pop_account(&account));
	mail_pop_account empty;
	memset(&empty, 0, sizeof(empty));
	EXPECT_EQ(0, memcmp(&account, &empty, sizeof(account)));

	char host[B_MAX_HOST_NAME_LENGTH];
	memset(host, 'x', sizeof(host));
	EXPECT_EQ(B_OK, get_smtp_host(host));
	EXPECT_STREQ("", host);
	EXPECT_EQ(0, count_pop_accounts());
}


TEST_F(MailSettingsTest, SetThenGetWithSave)
{
	MailServiceSettings full = FullSettings();
	// Three separate saves, each changing one part. The reads below pass only if every save keeps
	// what the earlier ones stored.
	ASSERT_EQ(B_OK, set_pop_account(&full.account, 0, true));
	ASSERT_EQ(B_OK, set_smtp_host(full.smtpHost, true));
	ASSERT_EQ(B_OK, set_mail_notification(&full.notification, true));

	mail_pop_account account;
	ASSERT_EQ(B_OK, get_pop_account(&account, 0));
	EXPECT_EQ(0, memcmp(&account, &full.account, sizeof(account)));
	char host[B_MAX_HOST_NAME_LENGTH];
	ASSERT_EQ(B_OK, get_smtp_host(host));
	EXPECT_STREQ("smtp.example.com", host);
	// Both flags start false, so finding them true proves they were read back.
	mail_notification notification = { false, false };
	ASSERT_EQ(B_OK, get_mail_notification(&notification));
	EXPECT_TRUE(notification.alert);
	EXPECT_TRUE(notification.beep);
	EXPECT_EQ(1, count_pop_accounts());

	// Owner only: the file holds the password.
	struct stat st;
	ASSERT_EQ(0, stat(MailServiceSettingsPath().c_str(), &st));
	// The mask drops the file type bits that st_mode also carries.
	EXPECT_EQ(0600u, st.st_mode & 0777);
	ASSERT_EQ(0, stat(MailSettingsFolder().c_str(), &st));
	EXPECT_EQ(0700u, st.st_mode & 0777);
	// No temporary file is left beside it.
	for (const std::string& name : FolderEntries(MailSettingsFolder()))
		EXPECT_TRUE(name == "mail_service" || name == ".mail_service.lock") << name;
}


TEST_F(MailSettingsTest, SettingsOutliveTheProcess)
{
	MailServiceSettings full = FullSettings();
	pid_t child = fork();
	ASSERT_GE(child, 0);
	// The child reports through its exit status because a failed expectation there would not reach
	// the parent's test result. _exit() ends it at once, without running the remaining tests or
	// flushing output buffers copied from the parent.
	if (child == 0) {
		status_t a = set_pop_account(&full.account, 0, true);
		status_t b = set_smtp_host(full.smtpHost, true);
		_exit(a == B_OK && b == B_OK ? 0 : 1);
	}
	int status = 0;
	// Waiting first makes sure the child has finished saving. The parent has set nothing itself,
	// so what it reads next must come from the file.
	ASSERT_EQ(child, waitpid(child, &status, 0));
	ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

	mail_pop_account account;
	ASSERT_EQ(B_OK, get_pop_account(&account));
	EXPECT_EQ(0, memcmp(&account, &full.account, sizeof(account)));
}


TEST_F(MailSettingsTest, DamagedFileReadsAsEmpty)
{
	MailServiceSettings full = FullSettings();
	ASSERT_EQ(B_OK, set_pop_account(&full.account, 0, true));
	std::string path = MailServiceSettingsPath();
	std::string data = ReadFile(path);
	// Three of these have the wrong length or content throughout. The last keeps the length and
	// header and replaces only byte 100; no string in the settings contains an X, so the byte does
	// change and the checksum must catch it.
	const std::string kDamage[] = {
		data.substr(0, data.size() / 2),
		std::string(8192, 'z'),
		std::string("not a settings file\n"),
		data.substr(0, 100) + "X" + data.substr(101),
	};
	for (const std::string& damaged : kDamage) {
		WriteFile(path, damaged);
		mail_pop_account account;
		memset(&account, 0x7F, sizeof(account));
		// Damage is not reported to the caller here: the call succeeds and hands out an all-zero
		// account, just as with no file.
		EXPECT_EQ(B_OK, get_pop_account(&account));
		mail_pop_account empty;
		memset(&empty, 0, sizeof(empty));
		EXPECT_EQ(0, memcmp(&account, &empty, sizeof(account)));
	}
	// A change on top of a damaged file starts from empty settings.
	char smtp[B_MAX_HOST_NAME_LENGTH] = "smtp.example.net";
	// The file still holds the last damaged copy, with most of alice's data readable in it. None
	// of that may be carried into the new file, hence the empty user name below.
	ASSERT_EQ(B_OK, set_smtp_host(smtp, true));
	MailServiceSettings read;
	const char* reason = "untouched";
	ASSERT_EQ(B_OK, LoadMailSettings(&read, &reason));
	EXPECT_EQ(nullptr, reason);
	EXPECT_STREQ("smtp.example.net", read.smtpHost);
	EXPECT_STREQ("", read.account.pop_name);
}


TEST_F(MailSettingsTest, RefusedValuesChangeNothing)
{
	MailServiceSettings full = FullSettings();
	ASSERT_EQ(B_OK, set_pop_account(&full.account, 0, true));
	ASSERT_EQ(B_OK, set_smtp_host(full.smtpHost, true));
	std::string before = ReadFile(MailServiceSettingsPath());

	// 64 bytes without a NUL: never read past them, never stored.
	char tooLong[B_MAX_HOST_NAME_LENGTH];
	// Fills the array to its last byte, leaving no room for a terminator.
	memset(tooLong, 'h', sizeof(tooLong));
	EXPECT_EQ(B_NAME_TOO_LONG, set_smtp_host(tooLong, true));

	mail_pop_account bad = full.account;
	memset(bad.pop_name, 'n', sizeof(bad.pop_name));
	EXPECT_EQ(B_BAD_VALUE, set_pop_account(&bad, 0, true));
	// Restored from the good account so that the check days are the only thing wrong in the next
	// call.
	bad = full.account;
	bad.days = 9;
	EXPECT_EQ(B_BAD_VALUE, set_pop_account(&bad, 0, true));
	// Only index 0 exists, so even a valid account is refused at index 1.
	EXPECT_EQ(B_BAD_INDEX, set_pop_account(&full.account, 1, true));
	EXPECT_EQ(B_BAD_INDEX, get_pop_account(&bad, 1));
	EXPECT_EQ(B_BAD_VALUE, set_pop_account(NULL, 0, true));
	EXPECT_EQ(B_BAD_VALUE, get_smtp_host(NULL));

	// One comparison after all the refused calls, byte for byte, covers each of them.
	EXPECT_EQ(before, ReadFile(MailServiceSettingsPath()));
}


TEST_F(MailSettingsTest, UnsavedSettingsLastForTheSession)
{
	MailServiceSettings full = FullSettings();
	ASSERT_EQ(B_OK, set_pop_account(&full.account, 0, true));
	std::string saved = ReadFile(MailServiceSettingsPath());

	mail_pop_account other = full.account;
	strcpy(other.pop_name, "bob");
	ASSERT_EQ(B_OK, set_pop_account(&other, 0, false));
	// The service uses the unsaved account; the file keeps the saved one.
	mail_pop_account account;
	ASSERT_EQ(B_OK, get_pop_account(&account));
	EXPECT_STREQ("bob", account.pop_name);
	EXPECT_EQ(saved, ReadFile(MailServiceSettingsPath()));

	// When the session's folder is gone, the saved settings are back.
	unsetenv("XDG_RUNTIME_DIR");
	ASSERT_EQ(B_OK, get_pop_account(&account));
	EXPECT_STREQ("alice", account.pop_name);
	// The folder has to be back before the next save: only then is bob's unsaved account found
	// again, and only then does the volatile path below name the file that should have gone.
	setenv("XDG_RUNTIME_DIR", (fRoot + "/runtime").c_str(), 1);

	// Saving stores what the service uses, and the unsaved copy goes.
	char smtp[B_MAX_HOST_NAME_LENGTH] = "smtp.bob.example";
	// Only the SMTP host is passed in, yet bob's account must reach the file with it, because the
	// change is made on top of the settings in use.
	ASSERT_EQ(B_OK, set_smtp_host(smtp, true));
	struct stat st;
	EXPECT_NE(0, stat(MailVolatileSettingsPath().c_str(), &st));
	MailServiceSettings read;
	ASSERT_EQ(B_OK, LoadMailSettings(&read));
	EXPECT_STREQ("bob", read.account.pop_name);
	EXPECT_STREQ("smtp.bob.example", read.smtpHost);
}


TEST_F(MailSettingsTest, ConcurrentChangesAreAllKept)
{
	// Threads and processes change different parts at the same time; the
	// settings lock keeps every change.
	const int kRounds = 40;
	// Forked before the thread starts: a child gets only the calling thread, and a lock held by
	// another thread at that moment would stay locked in it.
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		for (int i = 0; i < kRounds; i++) {
			// Beep is true in even rounds, so the last round, 39, leaves it false.
			mail_notification notification = { true, i % 2 == 0 };
			if (set_mail_notification(&notification, true) != B_OK)
				_exit(1);
		}
		_exit(0);
	}
	std::thread hosts([&] {
		for (int i = 0; i < kRounds; i++) {
			char smtp[B_MAX_HOST_NAME_LENGTH];
			snprintf(smtp, sizeof(smtp), "smtp%d.example.com", i);
			EXPECT_EQ(B_OK, set_smtp_host(smtp, true));
		}
	});
	// Only non-fatal checks are used while the thread runs. A fatal one would return from the test
	// with the thread still joinable, and its destructor would then end the whole program.
	for (int i = 0; i < kRounds; i++) {
		mail_pop_account account = FullSettings().account;
		snprintf(account.pop_name, sizeof(account.pop_name), "user%d", i);
		EXPECT_EQ(B_OK, set_pop_account(&account, 0, true));
	}
	hosts.join();
	int status = 0;
	ASSERT_EQ(child, waitpid(child, &status, 0));
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

	MailServiceSettings read;
	ASSERT_EQ(B_OK, LoadMailSettings(&read));
	// Each writer changes its own part in order, so its round 39 value must be the final one. If a
	// writer had saved a stale copy of the other parts, an older number or flag could show up
	// here.
	EXPECT_STREQ("user39", read.account.pop_name);
	EXPECT_STREQ("smtp39.example.com", read.smtpHost);
	EXPECT_TRUE(read.notification.alert);
	EXPECT_FALSE(read.notification.beep);
}
