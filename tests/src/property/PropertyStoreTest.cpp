// The settings container, the property file and the command dispatch of the
// schedule: defaults, stored values, the file's form and permissions, writes
// that fail, damaged files, and the check timer's period.
#include "FakeMail.h"
#include "PropertyHarness.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <grp.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

class PropertyStoreTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		fake_mail::Reset();
		// Each test starts with no settings folder at all.
		ResetSettingsFolder();
	}
};


int32
Int32Field(const BMessage& settings, const char* name)
{
	int32 value = -12345;
	EXPECT_EQ(settings.FindInt32(name, &value), B_OK) << name;
	return value;
}


std::vector<std::string>
FolderEntries()
{
	std::vector<std::string> names;
	DIR* dir = opendir(PropertyDirectory().c_str());
	if (dir == NULL)
		return names;
	while (struct dirent* entry = readdir(dir)) {
		if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
			names.push_back(entry->d_name);
	}
	closedir(dir);
	return names;
}


mode_t
PropertyMode()
{
	struct stat st;
	if (stat(PropertyPath().c_str(), &st) != 0)
		return 0;
	return st.st_mode & 07777;
}

}	// namespace


TEST_F(PropertyStoreTest, FirstStartHoldsTheDefaultsAndWritesNothing)
{
	{
		RunningProperty property;
		BMessage settings = property->SettingsCopy();
		EXPECT_EQ(FieldNames(settings), (std::vector<std::string>{
			"check_begin_time", "check_days", "check_end_time",
			"check_interval" }));
		EXPECT_EQ(Int32Field(settings, "check_days"), 0);
		EXPECT_EQ(Int32Field(settings, "check_interval"), 900);
		EXPECT_EQ(Int32Field(settings, "check_begin_time"), 32400);
		EXPECT_EQ(Int32Field(settings, "check_end_time"), 61200);
		EXPECT_EQ(settings.what, 0u);
		EXPECT_EQ(property->CheckDays(), CHECK_NEVER);
		EXPECT_EQ(property->CheckInterval(), 900);
		EXPECT_EQ(property->CheckBeginTime(), 32400);
		EXPECT_EQ(property->CheckEndTime(), 61200);

		bigtime_t interval = 0;
		int32 count = 0;
		ASSERT_TRUE(property->TimerInfo(&interval, &count));
		EXPECT_EQ(interval, 900000000LL);
		EXPECT_EQ(count, -1);

		property.Sync();
		EXPECT_FALSE(PropertyFileExists());
	}
	// Nothing is written when the looper ends either.
	EXPECT_FALSE(PropertyFileExists());

	RunningProperty property;
	property.Deliver(Command(MSG_SET_CHECK_DAYS, CHECK_EVERYDAY));
	BMessage stored;
	ASSERT_TRUE(ReadPropertyFile(&stored));
	EXPECT_EQ(FieldNames(stored), FieldNames(property->SettingsCopy()));
	EXPECT_EQ(Int32Field(stored, "check_days"), CHECK_EVERYDAY);
	EXPECT_EQ(Int32Field(stored, "check_interval"), 900);
	EXPECT_EQ(Int32Field(stored, "check_begin_time"), 32400);
	EXPECT_EQ(Int32Field(stored, "check_end_time"), 61200);
}


TEST_F(PropertyStoreTest, MissingFieldsGetDefaultsAndTheOthersKeepTheirValues)
{
	BMessage earlier;
	earlier.AddInt32("check_days", 7);
	earlier.AddInt32("check_end_time", 12345);
	earlier.AddString("account", "Home");
	mail_pop_account record = fake_mail::MakeAccount("u", "p", "h");
	earlier.AddData("pop", B_RAW_TYPE, &record, sizeof(record), true);
	earlier.AddString("smtp", "smtp.example.org");
	earlier.AddString("active", "Home");
	WritePropertyFile(earlier);

	RunningProperty property;
	EXPECT_EQ(property->CheckDays(), 7);
	EXPECT_EQ(property->CheckInterval(), 900);
	EXPECT_EQ(property->CheckBeginTime(), 32400);
	EXPECT_EQ(property->CheckEndTime(), 12345);
	EXPECT_EQ(property->CountAccounts(), 1);
	char* active = property->ActiveAccount();
	ASSERT_NE(active, nullptr);
	EXPECT_STREQ(active, "Home");
	free(active);
	// The defaults reach the file only with the first change.
	BMessage stored;
	ASSERT_TRUE(ReadPropertyFile(&stored));
	EXPECT_FALSE(stored.HasInt32("check_interval"));
}


TEST_F(PropertyStoreTest, ValuesOutOfRangeAreStoredAndWrittenUnchanged)
{
	RunningProperty property;
	const struct {
		uint32		what;
		int32		value;
		const char*	field;
	} kCases[] = {
		{ MSG_SET_CHECK_DAYS, 7, "check_days" },
		{ MSG_SET_CHECK_DAYS, -1, "check_days" },
		{ MSG_SET_CHECK_BEGIN, -5, "check_begin_time" },
		{ MSG_SET_CHECK_END, 999999, "check_end_time" },
		{ MSG_SET_CHECK_INTERVAL, -60, "check_interval" },
		{ MSG_SET_CHECK_INTERVAL, 0, "check_interval" },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.field);
		property.Deliver(Command(c.what, c.value));
		BMessage stored;
		ASSERT_TRUE(ReadPropertyFile(&stored));
		EXPECT_EQ(Int32Field(stored, c.field), c.value);
		EXPECT_EQ(Int32Field(property->SettingsCopy(), c.field), c.value);
	}
}


TEST_F(PropertyStoreTest, UnknownCodesGoToTheBaseAndMalformedCommandsDoNothing)
{
	RunningProperty property;
	// The base answers a waiting sender of a code nobody handles.
	EXPECT_EQ(property.Sync('Bxyz'), (uint32)B_MESSAGE_NOT_UNDERSTOOD);
	EXPECT_EQ(property.Sync(MSG_CHECK_BEGAN), (uint32)B_MESSAGE_NOT_UNDERSTOOD);

	// Commands without "data", or with "data" of another type.
	std::vector<BMessage> malformed;
	for (uint32 what : { MSG_SET_CHECK_DAYS, MSG_SET_CHECK_BEGIN,
			MSG_SET_CHECK_END, MSG_SET_CHECK_INTERVAL }) {
		malformed.push_back(Command(what));
		malformed.push_back(Command(what, "7"));
		BMessage wide(what);
		wide.AddInt64("data", 7);
		malformed.push_back(wide);
	}
	for (uint32 what : { MSG_NEW_ACCOUNT, MSG_SET_ACTIVE_ACCOUNT,
			MSG_REMOVE_ACCOUNT_REQUEST }) {
		malformed.push_back(Command(what));
		malformed.push_back(Command(what, (int32)3));
	}
	BMessage noWhich = Command(MSG_REMOVE_ACCOUNT, "Home");
	malformed.push_back(noWhich);
	BMessage noName(MSG_REMOVE_ACCOUNT);
	noName.AddInt32("which", 0);
	malformed.push_back(noName);

	BMessage before = property->SettingsCopy();
	for (const BMessage& message : malformed)
		property.Deliver(message);
	EXPECT_FALSE(PropertyFileExists());
	BMessage after = property->SettingsCopy();
	EXPECT_EQ(FieldNames(after), FieldNames(before));
	EXPECT_EQ(property->CheckDays(), 0);
	EXPECT_EQ(property->CheckInterval(), 900);
	EXPECT_EQ(property->CheckBeginTime(), 32400);
	EXPECT_EQ(property->CheckEndTime(), 61200);
	EXPECT_EQ(fake_mail::Calls().size(), 0u);
}


TEST_F(PropertyStoreTest, ThePropertyFileIsTheOwnersOnly)
{
	RunningProperty property;
	property.Deliver(Command(MSG_SET_CHECK_DAYS, 1));
	EXPECT_EQ(PropertyMode(), (mode_t)0600);

	// A file that an earlier program left readable to others is replaced
	// by a private one.
	ASSERT_EQ(chmod(PropertyPath().c_str(), 0644), 0);
	property.Deliver(Command(MSG_SET_CHECK_DAYS, 2));
	EXPECT_EQ(PropertyMode(), (mode_t)0600);

	struct stat st;
	ASSERT_EQ(stat(PropertyDirectory().c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, (mode_t)0755);
	// Nothing but the property file is left in the folder.
	EXPECT_EQ(FolderEntries(), std::vector<std::string>{ "property" });
}


// What the watcher of another user found, in memory shared with the test.
struct WatcherCounts {
	std::atomic<int>	stop;
	std::atomic<int>	sightings;	// a write's folder or file seen listed
	std::atomic<int>	opened;		// a file in the folder opened
	std::atomic<int>	ready;
};


// Runs as another user until told to stop: lists the property folder over
// and over and tries to open every entry, and every entry inside the
// folders it finds, as a reader who keeps the descriptor would.
void
WatchAsAnotherUser(const std::string& folder, WatcherCounts* counts)
{
	counts->ready = 1;
	while (counts->stop == 0) {
		DIR* dir = opendir(folder.c_str());
		if (dir == NULL)
			continue;
		while (struct dirent* entry = readdir(dir)) {
			std::string name = entry->d_name;
			if (name == "." || name == "..")
				continue;
			std::string path = folder + "/" + name;
			if (name.compare(0, 13, "property.tmp.") == 0)
				counts->sightings++;
			const std::string kCandidates[] = { path, path + "/property" };
			for (const std::string& candidate : kCandidates) {
				int fd = open(candidate.c_str(), O_RDONLY | O_NONBLOCK);
				if (fd < 0)
					continue;
				// A write's folder may be opened in the instant before it
				// is closed to others; it is empty then, and every lookup
				// through it is checked again later, so only a file counts.
				struct stat st;
				if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
					counts->opened++;
				close(fd);
			}
		}
		closedir(dir);
	}
}


// A file being written is never open to anyone else, not even empty for an
// instant: a reader who opened it early would keep the descriptor and read
// every password once it is written. A second user watches the folder
// while the looper writes again and again.
TEST_F(PropertyStoreTest, AnotherUserNeverOpensAFileBeingWritten)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "watching as another user needs root (to become "
			"'nobody'); run the suite as root to see this test";
	struct passwd* nobody = getpwnam("nobody");
	if (nobody == NULL)
		GTEST_SKIP() << "no user 'nobody' to watch as";

	RunningProperty property;
	property.Deliver(Command(MSG_SET_CHECK_DAYS, 1));
	// The other user may reach the folder (as on any machine where the
	// home is not closed), only not what is private in it.
	const char* root = getenv("VRN_TEST_ROOT");
	ASSERT_NE(root, nullptr);
	for (std::string path = PropertyDirectory(); path.size() >= strlen(root);
			path = path.substr(0, path.rfind('/'))) {
		struct stat st;
		ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
		ASSERT_EQ(chmod(path.c_str(), (st.st_mode & 07777) | 0011), 0) << path;
	}

	WatcherCounts* counts = (WatcherCounts*)mmap(NULL, sizeof(WatcherCounts),
		PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
	ASSERT_NE(counts, MAP_FAILED);
	new (counts) WatcherCounts();
	pid_t watcher = fork();
	ASSERT_GE(watcher, 0);
	if (watcher == 0) {
		if (setgroups(0, NULL) != 0 || setgid(nobody->pw_gid) != 0
			|| setuid(nobody->pw_uid) != 0)
			_exit(2);
		WatchAsAnotherUser(PropertyDirectory(), counts);
		_exit(0);
	}
	while (counts->ready == 0)
		usleep(1000);

	// Write until the watcher has seen writes in progress often enough
	// (a watchdog of 30 seconds bounds the loop).
	struct timespec start;
	clock_gettime(CLOCK_MONOTONIC, &start);
	int writes = 0;
	while (counts->sightings < 200) {
		ASSERT_EQ(property->WriteNow(), B_OK);
		writes++;
		struct timespec now;
		clock_gettime(CLOCK_MONOTONIC, &now);
		if (now.tv_sec - start.tv_sec > 30)
			break;
	}
	counts->stop = 1;
	int status = 0;
	ASSERT_EQ(waitpid(watcher, &status, 0), watcher);
	ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
		<< "the watcher could not become nobody";

	EXPECT_GT(counts->sightings, 0) << "the watcher saw no write in "
		<< writes << " writes, so it proved nothing";
	EXPECT_EQ(counts->opened, 0) << "another user opened a file of the "
		"property folder during " << writes << " writes";
	EXPECT_EQ(PropertyMode(), (mode_t)0600);
	munmap(counts, sizeof(WatcherCounts));
}


// People keep their settings in a folder of their own and link them in: a
// write replaces the link's target, in the target's folder, and leaves the
// link. A link that leads nowhere or to a folder is refused with a line on
// standard error (the session log, in the Deskbar), and what was there
// stays.
TEST_F(PropertyStoreTest, ALinkedPropertyFileKeepsItsLink)
{
	EnsureSessionFolder();
	const char* root = getenv("VRN_TEST_ROOT");
	ASSERT_NE(root, nullptr);
	std::string own = std::string(root) + "/own-settings";

	enum Kind { kToFile, kToNothing, kToFolder };
	const struct {
		const char*	name;
		Kind		kind;
		const char*	line;
	} kCases[] = {
		{ "a link to a file", kToFile, NULL },
		{ "a dangling link", kToNothing, "it is a symbolic link to nothing" },
		{ "a link to a folder", kToFolder, "it is a symbolic link to a folder" },
	};
	for (const auto& item : kCases) {
		SCOPED_TRACE(item.name);
		ResetSettingsFolder();
		ASSERT_EQ(system(("rm -rf '" + own + "'").c_str()), 0);
		ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
		ASSERT_EQ(system(("mkdir -p '" + PropertyDirectory() + "'").c_str()), 0);
		std::string target = own + "/vrennel-property";
		BMessage earlier;
		earlier.AddInt32("check_days", CHECK_WEEKDAYS);
		if (item.kind == kToFile) {
			BMessage flat(earlier);
			ssize_t size = flat.FlattenedSize();
			std::string bytes((size_t)size, '\0');
			ASSERT_EQ(flat.Flatten(&bytes[0], size), B_OK);
			WriteFileBytes(target, bytes);
		} else if (item.kind == kToFolder) {
			ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
		}
		ASSERT_EQ(symlink(target.c_str(), PropertyPath().c_str()), 0);
		size_t logBefore = SessionLogTexts().size();

		{
			RunningProperty property;
			property.Deliver(Command(MSG_SET_CHECK_DAYS, CHECK_EVERYDAY));
			status_t written = property->WriteNow();
			EXPECT_EQ(written == B_OK, item.kind == kToFile);
		}

		char link[1024];
		ssize_t length = readlink(PropertyPath().c_str(), link, sizeof(link));
		ASSERT_GT(length, 0) << "the link is gone";
		EXPECT_EQ(std::string(link, (size_t)length), target);
		std::vector<std::string> lines;
		std::vector<std::string> texts = SessionLogTexts();
		for (size_t i = logBefore; i < texts.size(); i++) {
			if (texts[i].find("property file") != std::string::npos)
				lines.push_back(texts[i]);
		}
		struct stat st;
		switch (item.kind) {
			case kToFile:
			{
				BMessage stored;
				ASSERT_TRUE(ReadPropertyFile(&stored));
				EXPECT_EQ(Int32Field(stored, "check_days"), CHECK_EVERYDAY);
				ASSERT_EQ(stat(target.c_str(), &st), 0);
				EXPECT_EQ(st.st_mode & 07777, (mode_t)0600);
				EXPECT_TRUE(lines.empty());
				// Nothing of the write is left in either folder.
				DIR* dir = opendir(own.c_str());
				ASSERT_NE(dir, nullptr);
				std::vector<std::string> names;
				while (struct dirent* entry = readdir(dir)) {
					if (entry->d_name[0] != '.')
						names.push_back(entry->d_name);
				}
				closedir(dir);
				EXPECT_EQ(names, std::vector<std::string>{ "vrennel-property" });
				EXPECT_EQ(FolderEntries(), std::vector<std::string>{ "property" });
				break;
			}
			case kToNothing:
				EXPECT_NE(lstat(target.c_str(), &st), 0);
				break;
			case kToFolder:
				ASSERT_EQ(lstat(target.c_str(), &st), 0);
				EXPECT_TRUE(S_ISDIR(st.st_mode));
				break;
		}
		if (item.line != NULL) {
			ASSERT_FALSE(lines.empty());
			EXPECT_NE(lines[0].find(item.line), std::string::npos) << lines[0];
			EXPECT_NE(lines[0].find("stays as it was"), std::string::npos)
				<< lines[0];
			EXPECT_EQ(FolderEntries(), std::vector<std::string>{ "property" });
		}
	}
}


TEST_F(PropertyStoreTest, AnUnwritableFolderKeepsTheChangeForTheRun)
{
	// The root user may write anywhere, so the folder is made impossible:
	// a regular file stands where the "Sorvanti" folder belongs.
	std::string sorvanti = PropertyDirectory().substr(0,
		PropertyDirectory().rfind('/'));
	ASSERT_EQ(system(("rm -rf '" + sorvanti + "'").c_str()), 0);
	WriteFileBytes(sorvanti, "not a folder");

	{
		RunningProperty property;
		property.Deliver(Command(MSG_SET_CHECK_DAYS, CHECK_CONTINUOUSLY));
		property.Deliver(Command(MSG_SET_CHECK_INTERVAL, 60));
		EXPECT_EQ(property->CheckDays(), CHECK_CONTINUOUSLY);
		EXPECT_EQ(property->CheckInterval(), 60);
		EXPECT_NE(property->WriteNow(), B_OK);
		bigtime_t interval = 0;
		int32 count = 0;
		ASSERT_TRUE(property->TimerInfo(&interval, &count));
		EXPECT_EQ(interval, 60000000LL);
	}
	EXPECT_EQ(ReadFileBytes(sorvanti), "not a folder");

	// After a restart the defaults are back.
	RunningProperty property;
	EXPECT_EQ(property->CheckDays(), CHECK_NEVER);
	EXPECT_EQ(property->CheckInterval(), 900);
}


TEST_F(PropertyStoreTest, AWriteThatFailsHalfWayLeavesTheEarlierFileWhole)
{
	RunningProperty property;
	property.Deliver(Command(MSG_SET_CHECK_DAYS, CHECK_WEEKDAYS));
	std::string earlier = ReadFileBytes(PropertyPath());
	ASSERT_FALSE(earlier.empty());

	// Enough accounts that the next file is far larger than the limit.
	for (int i = 0; i < 20; i++) {
		std::string name = "account " + std::to_string(i);
		property.Deliver(Command(MSG_NEW_ACCOUNT, name.c_str()));
	}
	std::string grown = ReadFileBytes(PropertyPath());
	ASSERT_GT(grown.size(), 4096u);

	// The file size limit makes every write past 1024 bytes fail after
	// the open succeeded, for root as for anyone.
	struct sigaction ignore = {};
	ignore.sa_handler = SIG_IGN;
	struct sigaction previous;
	ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
	struct rlimit limit;
	ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
	struct rlimit small = limit;
	small.rlim_cur = 1024;
	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

	property.Deliver(Command(MSG_SET_CHECK_DAYS, CHECK_EVERYDAY));
	status_t direct = property->WriteNow();

	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
	ASSERT_EQ(sigaction(SIGXFSZ, &previous, NULL), 0);

	EXPECT_NE(direct, B_OK);
	EXPECT_EQ(ReadFileBytes(PropertyPath()), grown);
	EXPECT_EQ(FolderEntries(), std::vector<std::string>{ "property" });
	// The change lives on in memory, and the next write stores it all.
	EXPECT_EQ(property->CheckDays(), CHECK_EVERYDAY);
	property.Deliver(Command(MSG_SET_CHECK_BEGIN, 3600));
	BMessage stored;
	ASSERT_TRUE(ReadPropertyFile(&stored));
	EXPECT_EQ(Int32Field(stored, "check_days"), CHECK_EVERYDAY);
	EXPECT_EQ(Int32Field(stored, "check_begin_time"), 3600);
	type_code type;
	int32 count = 0;
	ASSERT_EQ(stored.GetInfo("account", &type, &count), B_OK);
	EXPECT_EQ(count, 20);
}


TEST_F(PropertyStoreTest, StaleTemporaryFilesAreRemovedAndIgnored)
{
	BMessage earlier;
	earlier.AddInt32("check_days", CHECK_WEEKDAYS);
	WritePropertyFile(earlier);
	// What a writer killed after its open would leave.
	WriteFileBytes(PropertyDirectory() + "/property.tmp.4242.0", "torn");
	WriteFileBytes(PropertyDirectory() + "/property.tmp.17.3", "");
	// Someone else's file in the folder is not ours to remove.
	WriteFileBytes(PropertyDirectory() + "/notes", "keep");

	RunningProperty property;
	EXPECT_EQ(property->CheckDays(), CHECK_WEEKDAYS);
	std::vector<std::string> entries = FolderEntries();
	std::sort(entries.begin(), entries.end());
	EXPECT_EQ(entries, (std::vector<std::string>{ "notes", "property" }));
}


TEST_F(PropertyStoreTest, TheCheckTimerTicksAtTheStoredInterval)
{
	const struct {
		int32		stored;
		bigtime_t	period;
	} kCases[] = {
		{ 3600, 3600000000LL },
		{ 60, 60000000LL },
		{ 2147483647, 2147483647000000LL },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.stored);
		BMessage earlier;
		earlier.AddInt32("check_interval", c.stored);
		WritePropertyFile(earlier);
		RunningProperty property;
		bigtime_t interval = 0;
		int32 count = 0;
		ASSERT_TRUE(property->TimerInfo(&interval, &count));
		EXPECT_EQ(interval, c.period);
		EXPECT_EQ(count, -1);
	}
}


TEST_F(PropertyStoreTest, OnlyTheIntervalCommandRetimesTheTimer)
{
	RunningProperty property;
	bigtime_t interval = 0;
	int32 count = 0;

	property.Deliver(Command(MSG_SET_CHECK_INTERVAL, 300));
	ASSERT_TRUE(property->TimerInfo(&interval, &count));
	EXPECT_EQ(interval, 300000000LL);
	EXPECT_EQ(count, -1);
	BMessage stored;
	ASSERT_TRUE(ReadPropertyFile(&stored));
	EXPECT_EQ(Int32Field(stored, "check_interval"), 300);

	for (uint32 what : { MSG_SET_CHECK_DAYS, MSG_SET_CHECK_BEGIN,
			MSG_SET_CHECK_END }) {
		std::string inode = PropertyStamp();
		property.Deliver(Command(what, 1800));
		ASSERT_TRUE(property->TimerInfo(&interval, &count));
		EXPECT_EQ(interval, 300000000LL);
		// Each of them wrote the file anew.
		EXPECT_NE(PropertyStamp(), inode);
	}
	EXPECT_EQ(property->CheckInterval(), 300);
}


// #pragma mark - damaged files


namespace {

std::string
FlattenedBytes(const BMessage& message)
{
	std::string bytes(message.FlattenedSize(), '\0');
	EXPECT_EQ(message.Flatten(&bytes[0], bytes.size()), B_OK);
	return bytes;
}


BMessage
GoodSettings()
{
	BMessage settings;
	settings.AddInt32("check_days", CHECK_EVERYDAY);
	settings.AddInt32("check_interval", 600);
	settings.AddInt32("check_begin_time", 100);
	settings.AddInt32("check_end_time", 200);
	for (const char* name : { "one", "two" }) {
		settings.AddString("account", name);
		mail_pop_account record = fake_mail::MakeAccount(name, "pw", "host");
		settings.AddData("pop", B_RAW_TYPE, &record, sizeof(record), true);
		settings.AddString("smtp", "smtp.example.org");
	}
	settings.AddString("active", "one");
	return settings;
}

}	// namespace


TEST_F(PropertyStoreTest, AFileThatDoesNotUnflattenStartsFromTheDefaults)
{
	std::string good = FlattenedBytes(GoodSettings());
	std::vector<std::pair<std::string, std::string>> cases = {
		{ "empty", "" },
		{ "one byte", good.substr(0, 1) },
		{ "half", good.substr(0, good.size() / 2) },
		{ "all but one byte", good.substr(0, good.size() - 1) },
		{ "garbage", std::string(512, '\xA5') },
	};
	// A header that claims an absurd size or field count.
	std::string absurd = good;
	for (size_t i = 4; i < 16 && i < absurd.size(); i++)
		absurd[i] = '\xFF';
	cases.push_back({ "absurd header", absurd });

	for (const auto& c : cases) {
		SCOPED_TRACE(c.first);
		WriteFileBytes(PropertyPath(), c.second);
		RunningProperty property;
		BMessage settings = property->SettingsCopy();
		EXPECT_EQ(FieldNames(settings), (std::vector<std::string>{
			"check_begin_time", "check_days", "check_end_time",
			"check_interval" }));
		EXPECT_EQ(property->CheckInterval(), 900);
		EXPECT_EQ(property->CountAccounts(), 0);
		EXPECT_EQ(property.Sync(), (uint32)B_MESSAGE_NOT_UNDERSTOOD);
	}
}


TEST_F(PropertyStoreTest, EveryFlippedByteLeavesAWorkingLooper)
{
	// Whatever one damaged byte does to the file, the looper starts,
	// answers and keeps its accessors within bounds.
	std::string good = FlattenedBytes(GoodSettings());
	for (size_t i = 0; i < good.size(); i += 7) {
		SCOPED_TRACE(i);
		std::string damaged = good;
		damaged[i] = (char)(damaged[i] ^ 0x5A);
		WriteFileBytes(PropertyPath(), damaged);
		RunningProperty property;
		int32 count = property->CountAccounts();
		for (int32 j = -1; j <= count; j++)
			free(property->AccountAt(j));
		free(property->ActiveAccount());
		property->CheckDays();
		property->CheckEndTime();
		EXPECT_EQ(property.Sync(), (uint32)B_MESSAGE_NOT_UNDERSTOOD);
	}
}


TEST_F(PropertyStoreTest, MistypedScheduleFieldsReadAsTheirDefaults)
{
	BMessage damaged;
	damaged.AddString("check_days", "3");
	damaged.AddInt64("check_interval", 60);
	damaged.AddFloat("check_begin_time", 1.0f);
	damaged.AddString("check_end_time", "x");
	WritePropertyFile(damaged);

	RunningProperty property;
	EXPECT_EQ(property->CheckDays(), CHECK_NEVER);
	EXPECT_EQ(property->CheckInterval(), 900);
	EXPECT_EQ(property->CheckBeginTime(), 32400);
	EXPECT_EQ(property->CheckEndTime(), 61200);
	// The timer follows the getter.
	bigtime_t interval = 0;
	int32 count = 0;
	ASSERT_TRUE(property->TimerInfo(&interval, &count));
	EXPECT_EQ(interval, 900000000LL);

	// A setter replaces the mistyped field by the value it was given.
	property.Deliver(Command(MSG_SET_CHECK_DAYS, CHECK_WEEKDAYS));
	property.Deliver(Command(MSG_SET_CHECK_INTERVAL, 120));
	EXPECT_EQ(property->CheckDays(), CHECK_WEEKDAYS);
	EXPECT_EQ(property->CheckInterval(), 120);
	BMessage stored;
	ASSERT_TRUE(ReadPropertyFile(&stored));
	EXPECT_EQ(Int32Field(stored, "check_days"), CHECK_WEEKDAYS);
	EXPECT_EQ(Int32Field(stored, "check_interval"), 120);
	// The others stay as they were found.
	const char* text;
	EXPECT_EQ(stored.FindString("check_end_time", &text), B_OK);
}


TEST_F(PropertyStoreTest, RecordsAndHostsThatDoNotFitAreCutToTheBuffers)
{
	BMessage damaged;
	char shortRecord[10];
	memset(shortRecord, 's', sizeof(shortRecord));
	std::string longRecord(1000, 'L');
	std::string longHost(100, 'h');
	damaged.AddString("account", "short");
	damaged.AddString("account", "long");
	// Two fields of one type but items of other sizes: one field per size.
	damaged.AddData("pop", B_RAW_TYPE, shortRecord, sizeof(shortRecord),
		false);
	damaged.AddData("pop", B_RAW_TYPE, longRecord.data(), longRecord.size(),
		false);
	damaged.AddString("smtp", longHost.c_str());
	damaged.AddString("smtp", "ok.example.org");
	WritePropertyFile(damaged);

	RunningProperty property;
	ASSERT_EQ(property->CountAccounts(), 2);

	property.Deliver(Command(MSG_SET_ACTIVE_ACCOUNT, "short"));
	mail_pop_account service = fake_mail::Account();
	const char* bytes = (const char*)&service;
	for (size_t i = 0; i < sizeof(service); i++) {
		ASSERT_EQ(bytes[i], i < sizeof(shortRecord) ? 's' : '\0') << i;
	}
	EXPECT_EQ(fake_mail::SmtpHost(), std::string(63, 'h'));

	property.Deliver(Command(MSG_SET_ACTIVE_ACCOUNT, "long"));
	service = fake_mail::Account();
	bytes = (const char*)&service;
	for (size_t i = 0; i < sizeof(service); i++)
		ASSERT_EQ(bytes[i], 'L') << i;
	EXPECT_EQ(fake_mail::SmtpHost(), "ok.example.org");
}
