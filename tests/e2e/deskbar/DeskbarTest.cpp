// DeskbarTest.cpp: the Deskbar service as a real process, driven through
// BDeskbar and its protocol: rebuilding replicants from archives of a
// registered image, refusing everything else, keeping items across restarts,
// laying the tray out, and handing scripted messages to replicants' loopers.
#include <gtest/gtest.h>

#include <AppDefs.h>
#include <Deskbar.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <Roster.h>
#include <Screen.h>

#include "DeskbarProtocol.h"
#include "SessionLog.h"
#include "TestReplicant.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Runs a real Deskbar as a child process for each fixture test and checks it from outside: through
// BDeskbar, through raw requests, and through the files it leaves. The child inherits this
// process's environment, so both sides resolve the same tray settings file and image registry, and
// tests steer the child by editing those files while it is stopped or before a restart. The
// helpers build paths, write and read files and send the raw messages; the fixture keeps the
// child's process id and pairs every start with a stop. The last test needs no Deskbar at all and
// therefore stays outside the fixture.
extern char** environ;

namespace {

// Both limits are in microseconds, the unit of system_time(): 30 seconds to start and 20 to stop.
const bigtime_t kStartTimeout = 30000000;
const bigtime_t kStopTimeout = 20000000;

// An unset variable gives an empty string, because building a std::string from a NULL pointer is
// undefined.
std::string
Env(const char* name)
{
	const char* value = getenv(name);
	return value != NULL ? value : "";
}


std::string
TrayPath()
{
	return Env("XDG_CONFIG_HOME") + "/Deskbar/tray";
}


// The slash of a signature would name a subfolder, so it becomes a plus:
// "application/x-vnd.Nobody-Here" is looked up as the single file name
// "application+x-vnd.Nobody-Here".
std::string
RegistryFile(const char* signature)
{
	std::string file = signature;
	for (char& c : file) {
		if (c == '/')
			c = '+';
	}
	return Env("XDG_DATA_HOME") + "/bekits/registry/apps/" + file;
}


// Creates each parent in turn, then the folder itself: "/a/b/c" makes "/a", "/a/b" and "/a/b/c".
// The search starts at 1 to skip the leading slash. Results are ignored because an existing folder
// also makes mkdir() fail; a folder that is really absent shows up when WriteFile() cannot open
// its file.
void
MakeFolders(const std::string& path)
{
	for (size_t slash = path.find('/', 1); slash != std::string::npos;
			slash = path.find('/', slash + 1))
		mkdir(path.substr(0, slash).c_str(), 0700);
	mkdir(path.c_str(), 0700);
}


// Replaces the whole file. It must return void because ASSERT_TRUE leaves the function with a
// plain return; such a failure marks the test as failed but does not stop the caller.
void
WriteFile(const std::string& path, const std::string& content)
{
	// The path needs a slash. Without one rfind() gives npos, substr() keeps everything, and a
	// folder would be made under the file's own name.
	MakeFolders(path.substr(0, path.rfind('/')));
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out << content;
	ASSERT_TRUE(out.good()) << path;
}


// A file that cannot be opened reads as an empty string, so a caller expecting content fails in
// its comparison and not here.
std::string
ReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream content;
	content << in.rdbuf();
	return content.str();
}


bool
Exists(const std::string& path)
{
	struct stat info;
	return stat(path.c_str(), &info) == 0;
}


// Registers the test image for kTestReplicantSignature in the per-user
// registry, or points the signature at image.
void
RegisterTestImage(const std::string& image = VRN_TEST_REPLICANT_IMAGE)
{
	WriteFile(RegistryFile(kTestReplicantSignature),
		std::string("signature=") + kTestReplicantSignature + "\nimage="
			+ image + "\n");
}


// Sends a raw add request with the archive, the way BDeskbar does, so that
// archives no BDeskbar would build can be tried.
status_t
AddRaw(const BMessage* archive)
{
	BMessage request(kMsgDeskbarAddItem);
	// NULL leaves the field out altogether, which is how the request without an archive is tried.
	if (archive != NULL)
		request.AddMessage("archive", archive);
	BMessage reply;
	status_t status = BMessenger(kDeskbarSignature).SendMessage(&request,
		&reply, kDeskbarDeliveryTimeout, kDeskbarAddTimeout);
	// Two kinds of failure share the return value: a send that failed returns its own status here,
	// while a refusal by the Deskbar comes from the reply's "error" field. A reply without that
	// field counts as B_BAD_REPLY, so it cannot pass for B_OK.
	if (status != B_OK)
		return status;
	EXPECT_EQ(reply.what, (uint32)B_REPLY);
	return reply.GetInt32("error", B_BAD_REPLY);
}


BMessage
ArchiveOf(const BArchivable& object)
{
	BMessage archive;
	EXPECT_EQ(object.Archive(&archive, true), B_OK);
	return archive;
}


struct TrayEntry {
	int32		id;
	std::string	name;
	BRect		frame;
};

// A failed request and an empty tray both give an empty vector, so callers assert the size before
// they index into it.
std::vector<TrayEntry>
ListTray()
{
	BMessage request(kMsgDeskbarList);
	BMessage reply;
	std::vector<TrayEntry> entries;
	if (BMessenger(kDeskbarSignature).SendMessage(&request, &reply,
			kDeskbarDeliveryTimeout, kDeskbarQueryTimeout) != B_OK)
		return entries;
	int32 id;
	// The reply holds parallel fields: index i of "id", "name" and "frame" describes one item. The
	// first index without an id ends the list.
	for (int32 i = 0; reply.FindInt32("id", i, &id) == B_OK; i++) {
		TrayEntry entry;
		entry.id = id;
		entry.name = reply.GetString("name", "");
		const char* name;
		if (reply.FindString("name", i, &name) == B_OK)
			entry.name = name;
		reply.FindRect("frame", i, &entry.frame);
		entries.push_back(entry);
	}
	return entries;
}


// Asks the replicant's own looper inside the Deskbar, by name, through the
// Deskbar's "Looper" specifier.
status_t
QueryReplicant(const char* viewName, BMessage* reply)
{
	BMessage query(kMsgTestQuery);
	std::string looper = std::string("Test Replicant: ") + viewName;
	query.AddSpecifier("Looper", looper.c_str());
	status_t status = BMessenger(kDeskbarSignature).SendMessage(&query,
		reply, 5000000, 5000000);
	if (status != B_OK)
		return status;
	// Any answer other than B_REPLY, such as B_MESSAGE_NOT_UNDERSTOOD, is reported as a looper
	// that was not found.
	return reply->what == B_REPLY ? B_OK : B_NAME_NOT_FOUND;
}


// Waits (with a watchdog) until the replicant has been attached to the
// tray window and reported so from the window's thread.
bool
WaitUntilAttached(const char* viewName, BMessage* reply)
{
	bigtime_t deadline = system_time() + 20000000;
	while (system_time() < deadline) {
		// An answer with "attached" false or absent means not yet. On success the reply stays
		// filled in, and callers read further fields from it. The deadline is tested only between
		// queries, each of which may take 5 seconds to deliver and 5 to answer, so the wait can
		// last about 30 seconds.
		if (QueryReplicant(viewName, reply) == B_OK
			&& reply->GetBool("attached", false))
			return true;
		snooze(20000);
	}
	return false;
}


// Gives each test its own Deskbar with an empty tray. The files persist between processes, so
// anything a test leaves in the registry or settings folder is still there for the next one.
class DeskbarTest : public testing::Test {
protected:
	virtual void SetUp()
	{
		// Settings and registration must be in place before the start, because the Deskbar
		// rebuilds its stored items when it starts. The files may not exist, so the results of
		// unlink() do not matter.
		unlink(TrayPath().c_str());
		unlink((TrayPath() + ".damaged").c_str());
		RegisterTestImage();
		StartDeskbar();
	}

	// Runs even when an assertion ended the test early, so no child is left behind to hold the
	// signature.
	virtual void TearDown()
	{
		StopDeskbar();
	}

	void StartDeskbar()
	{
		// A second start would overwrite the process id and lose the first child.
		ASSERT_EQ(fDeskbar, -1);
		std::string path = Env("VRN_BUILD_DIR") + "/bin/Deskbar";
		char* argv[] = { const_cast<char*>(path.c_str()), NULL };
		ASSERT_EQ(posix_spawn(&fDeskbar, path.c_str(), NULL, NULL, argv,
			environ), 0) << path;
		bigtime_t deadline = system_time() + kStartTimeout;
		while (system_time() < deadline) {
			// Both conditions are needed: the roster must name this very child, not another
			// Deskbar, and the service must already answer BDeskbar.
			if (BRoster().TeamFor(kDeskbarSignature) == fDeskbar
				&& BDeskbar().IsRunning())
				return;
			int status;
			// With WNOHANG this returns 0 while the child lives. Once it has ended, the call reaps
			// it, and the id must be cleared so that StopDeskbar() neither waits for nor kills a
			// process that is gone.
			if (waitpid(fDeskbar, &status, WNOHANG) == fDeskbar) {
				fDeskbar = -1;
				FAIL() << "the Deskbar ended at start, status " << status;
			}
			snooze(20000);
		}
		FAIL() << "the Deskbar did not register within the timeout";
	}

	void StopDeskbar()
	{
		if (fDeskbar < 0)
			return;
		// The send is not checked; a request that never arrives shows as the timeout below.
		BMessenger(kDeskbarSignature).SendMessage(B_QUIT_REQUESTED);
		bigtime_t deadline = system_time() + kStopTimeout;
		int status = 0;
		while (waitpid(fDeskbar, &status, WNOHANG) != fDeskbar) {
			if (system_time() > deadline) {
				// The blocking wait after SIGKILL reaps the child, so the next test can start its
				// own.
				kill(fDeskbar, SIGKILL);
				waitpid(fDeskbar, &status, 0);
				fDeskbar = -1;
				FAIL() << "the Deskbar did not quit when asked";
			}
			snooze(20000);
		}
		fDeskbar = -1;
		// Through TearDown() every fixture test also checks that the Deskbar ended by itself with
		// status 0, not by a signal.
		EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
		EXPECT_EQ(WEXITSTATUS(status), 0);
	}

	void RestartDeskbar()
	{
		StopDeskbar();
		StartDeskbar();
	}

	// The child's process id, or -1 while none is running.
	pid_t fDeskbar = -1;
};


TEST_F(DeskbarTest, AddItemRebuildsTheViewInTheTray)
{
	TestReplicant view(BRect(0, 0, 15, 15), "alpha");
	BDeskbar deskbar;
	ASSERT_TRUE(deskbar.IsRunning());
	EXPECT_FALSE(deskbar.HasItem("alpha"));
	EXPECT_EQ(deskbar.CountItems(), 0u);

	int32 id = -1;
	ASSERT_EQ(deskbar.AddItem(&view, &id), B_OK);
	EXPECT_GT(id, 0);
	EXPECT_TRUE(deskbar.HasItem("alpha"));
	EXPECT_TRUE(deskbar.HasItem(id));
	EXPECT_FALSE(deskbar.HasItem(id + 1));
	EXPECT_FALSE(deskbar.HasItem("Alpha"));
	EXPECT_EQ(deskbar.CountItems(), 1u);

	int32 foundID = -1;
	EXPECT_EQ(deskbar.GetItemInfo("alpha", &foundID), B_OK);
	EXPECT_EQ(foundID, id);
	const char* name = NULL;
	ASSERT_EQ(deskbar.GetItemInfo(id, &name), B_OK);
	EXPECT_STREQ(name, "alpha");
	// The name is a malloc'd copy that belongs to the caller.
	free(const_cast<char*>(name));
	EXPECT_EQ(deskbar.GetItemInfo("beta", &foundID), B_NAME_NOT_FOUND);

	// The Deskbar's own copy runs its hooks on the tray window's thread,
	// and its looper is reachable by name through the Deskbar.
	BMessage reply;
	ASSERT_TRUE(WaitUntilAttached("alpha", &reply));
	EXPECT_STREQ(reply.GetString("title", ""), "Deskbar");
	// The defaults differ, -1 against -2, so two missing fields cannot compare as equal.
	EXPECT_EQ(reply.GetInt32("hook_thread", -1),
		reply.GetInt32("window_thread", -2));
	EXPECT_GT(reply.GetInt32("window_thread", -1), 0);

	// The caller's view is untouched: not attached, still its own.
	EXPECT_EQ(view.Window(), nullptr);
	EXPECT_STREQ(view.Name(), "alpha");
}


TEST_F(DeskbarTest, AnItemNameIsTakenOnce)
{
	TestReplicant first(BRect(0, 0, 15, 15), "alpha");
	TestReplicant second(BRect(0, 0, 15, 15), "alpha");
	BDeskbar deskbar;
	ASSERT_EQ(deskbar.AddItem(&first), B_OK);
	EXPECT_EQ(deskbar.AddItem(&second), B_NAME_IN_USE);
	EXPECT_EQ(deskbar.CountItems(), 1u);
	EXPECT_EQ(deskbar.AddItem(NULL), B_BAD_VALUE);
}


TEST_F(DeskbarTest, RefusesArchivesItCannotRebuild)
{
	// Each edited case copies this archive and changes one thing, so its status has a single
	// cause. The archive itself is accepted at the end, which shows that the edits caused the
	// refusals.
	BMessage good = ArchiveOf(TestReplicant(BRect(0, 0, 15, 15), "good"));

	// A signature registered with something that is not a library.
	const char* kBrokenSignature = "application/x-vnd.Vrennel-TestBroken";
	std::string notAnImage = Env("VRN_TEST_ROOT") + "/not-an-image.so";
	WriteFile(notAnImage, "this is not an ELF file\n");
	// The registration is well formed, so the lookup succeeds and the failure comes from loading
	// the file.
	WriteFile(RegistryFile(kBrokenSignature), std::string("signature=")
		+ kBrokenSignature + "\nimage=" + notAnImage + "\n");

	struct Case {
		const char*	name;
		BMessage	archive;
		status_t	expected;
	};
	std::vector<Case> cases;
	{
		BMessage archive = good;
		archive.RemoveName("add_on");
		cases.push_back({ "no add_on", archive, B_BAD_VALUE });
	}
	{
		BMessage archive = good;
		archive.ReplaceString("add_on", "application/x-vnd.Nobody-Here");
		cases.push_back({ "unregistered signature", archive,
			B_LAUNCH_FAILED_APP_NOT_FOUND });
	}
	{
		// A path in the message is never loaded, even a loadable one.
		BMessage archive = good;
		archive.ReplaceString("add_on", VRN_TEST_REPLICANT_IMAGE);
		cases.push_back({ "a path for a signature", archive,
			B_LAUNCH_FAILED_APP_NOT_FOUND });
	}
	{
		BMessage archive = good;
		archive.ReplaceString("add_on", kBrokenSignature);
		cases.push_back({ "image that does not load", archive,
			B_MISSING_LIBRARY });
	}
	{
		BMessage archive = good;
		archive.ReplaceString("class", 0, "TestGhost");
		cases.push_back({ "class not in the image", archive,
			B_MISSING_SYMBOL });
	}
	// None of these is a plain C++ identifier, so they are refused as bad values. "TestGhost"
	// above is well formed and gets as far as the symbol lookup.
	const char* kBadClassNames[] = { "", "A::B", "../evil", "9Lives",
		"Test Replicant" };
	for (const char* className : kBadClassNames) {
		BMessage archive = good;
		archive.ReplaceString("class", 0, className);
		cases.push_back({ "bad class name", archive, B_BAD_VALUE });
	}
	{
		BMessage archive = good;
		archive.RemoveName("class");
		cases.push_back({ "no class", archive, B_BAD_VALUE });
	}
	cases.push_back({ "Instantiate refuses", ArchiveOf(TestRefuser()),
		B_BAD_VALUE });
	cases.push_back({ "Instantiate throws", ArchiveOf(TestThrower()),
		B_BAD_VALUE });
	cases.push_back({ "not a view", ArchiveOf(TestArchivable()),
		B_BAD_TYPE });

	for (Case& test : cases) {
		SCOPED_TRACE(test.name);
		EXPECT_EQ(AddRaw(&test.archive), test.expected);
	}
	EXPECT_EQ(AddRaw(NULL), B_BAD_VALUE) << "a request without an archive";
	EXPECT_EQ(BDeskbar().CountItems(), 0u);

	// The Deskbar is still well after all of that.
	EXPECT_EQ(AddRaw(&good), B_OK);
	EXPECT_TRUE(BDeskbar().HasItem("good"));
}


TEST_F(DeskbarTest, RemoveItemDeletesTheViewAndItsLooper)
{
	TestReplicant alpha(BRect(0, 0, 15, 15), "alpha");
	TestReplicant beta(BRect(0, 0, 15, 15), "beta");
	BDeskbar deskbar;
	int32 betaID;
	ASSERT_EQ(deskbar.AddItem(&alpha), B_OK);
	ASSERT_EQ(deskbar.AddItem(&beta, &betaID), B_OK);
	BMessage reply;
	// The looper must be seen alive first; otherwise its absence after the removal would prove
	// nothing.
	ASSERT_TRUE(WaitUntilAttached("alpha", &reply));

	EXPECT_EQ(deskbar.RemoveItem("alpha"), B_OK);
	EXPECT_FALSE(deskbar.HasItem("alpha"));
	EXPECT_EQ(deskbar.RemoveItem("alpha"), B_NAME_NOT_FOUND);
	EXPECT_EQ(deskbar.CountItems(), 1u);

	// The replicant's destructor quit its looper; the Deskbar no longer
	// finds a looper of that name.
	bigtime_t deadline = system_time() + 20000000;
	while (QueryReplicant("alpha", &reply) == B_OK
			&& system_time() < deadline)
		snooze(20000);
	EXPECT_NE(QueryReplicant("alpha", &reply), B_OK);

	EXPECT_EQ(deskbar.RemoveItem(betaID), B_OK);
	EXPECT_EQ(deskbar.RemoveItem(betaID), B_NAME_NOT_FOUND);
	EXPECT_EQ(deskbar.CountItems(), 0u);
}


TEST_F(DeskbarTest, ItemsComeBackAfterARestartUntilRemoved)
{
	TestReplicant alpha(BRect(0, 0, 15, 15), "alpha");
	TestReplicant beta(BRect(0, 0, 15, 15), "beta");
	{
		BDeskbar deskbar;
		ASSERT_EQ(deskbar.AddItem(&alpha), B_OK);
		ASSERT_EQ(deskbar.AddItem(&beta), B_OK);
	}
	EXPECT_TRUE(Exists(TrayPath()));
	struct stat info;
	ASSERT_EQ(stat(TrayPath().c_str(), &info), 0);
	EXPECT_EQ(info.st_mode & 0777, 0600u);

	RestartDeskbar();
	std::vector<TrayEntry> tray = ListTray();
	ASSERT_EQ(tray.size(), 2u);
	EXPECT_EQ(tray[0].name, "alpha");
	EXPECT_EQ(tray[1].name, "beta");
	BMessage reply;
	EXPECT_TRUE(WaitUntilAttached("alpha", &reply));
	EXPECT_TRUE(WaitUntilAttached("beta", &reply));

	EXPECT_EQ(BDeskbar().RemoveItem("alpha"), B_OK);
	// The second restart shows that the removal was stored, not just applied to the running tray.
	RestartDeskbar();
	tray = ListTray();
	ASSERT_EQ(tray.size(), 1u);
	EXPECT_EQ(tray[0].name, "beta");
}


TEST_F(DeskbarTest, AnArchiveThatCannotBeRebuiltIsKept)
{
	TestReplicant alpha(BRect(0, 0, 15, 15), "alpha");
	ASSERT_EQ(BDeskbar().AddItem(&alpha), B_OK);

	// The image goes away for one run of the Deskbar, then comes back.
	unlink(RegistryFile(kTestReplicantSignature).c_str());
	RestartDeskbar();
	EXPECT_FALSE(BDeskbar().HasItem("alpha"));
	EXPECT_EQ(BDeskbar().CountItems(), 0u);

	RegisterTestImage();
	// Alpha's return shows that the run without the image did not drop it from the stored
	// settings.
	RestartDeskbar();
	EXPECT_TRUE(BDeskbar().HasItem("alpha"));

	// A stored but unbuilt archive can still be dropped by name.
	unlink(RegistryFile(kTestReplicantSignature).c_str());
	RestartDeskbar();
	EXPECT_EQ(BDeskbar().RemoveItem("alpha"), B_OK);
	RegisterTestImage();
	// With the image registered again, a missing item can only mean that its stored archive was
	// dropped.
	RestartDeskbar();
	EXPECT_FALSE(BDeskbar().HasItem("alpha"));
}


TEST_F(DeskbarTest, DamagedSettingsAreMovedAsideNotLost)
{
	StopDeskbar();
	// The explicit length keeps the literal's terminating zero: 20 characters of text, 2 control
	// bytes and the zero make 23.
	const std::string kGarbage("not a message at all\x01\x02", 23);
	WriteFile(TrayPath(), kGarbage);
	StartDeskbar();
	EXPECT_EQ(BDeskbar().CountItems(), 0u);
	EXPECT_EQ(ReadFile(TrayPath() + ".damaged"), kGarbage);

	TestReplicant alpha(BRect(0, 0, 15, 15), "alpha");
	ASSERT_EQ(BDeskbar().AddItem(&alpha), B_OK);
	RestartDeskbar();
	EXPECT_TRUE(BDeskbar().HasItem("alpha"));

	// One byte cut off the end is damage too.
	StopDeskbar();
	std::string stored = ReadFile(TrayPath());
	ASSERT_GT(stored.size(), 1u);
	WriteFile(TrayPath(), stored.substr(0, stored.size() - 1));
	StartDeskbar();
	EXPECT_FALSE(BDeskbar().HasItem("alpha"));
	EXPECT_EQ(ReadFile(TrayPath() + ".damaged").size(), stored.size() - 1);
}


TEST_F(DeskbarTest, ASaveThatFailsKeepsTheItemAndSaysSo)
{
	// A file where the settings folder should be: no save can succeed.
	StopDeskbar();
	std::string folder = Env("XDG_CONFIG_HOME") + "/Deskbar";
	unlink(TrayPath().c_str());
	// rmdir() takes only an empty folder, so the tray file has to go first.
	ASSERT_EQ(rmdir(folder.c_str()), 0) << strerror(errno);
	WriteFile(folder, "in the way\n");
	StartDeskbar();

	TestReplicant alpha(BRect(0, 0, 15, 15), "alpha");
	// Adding succeeds although saving does not: the item lives in the running Deskbar, and only
	// the log tells of the failed save.
	EXPECT_EQ(BDeskbar().AddItem(&alpha), B_OK);
	EXPECT_TRUE(BDeskbar().HasItem("alpha"));
	char path[1024];
	std::string log = ReadFile(BPrivate::session_log_path_for(path,
		sizeof(path)));
	EXPECT_NE(log.find("cannot save tray settings"), std::string::npos)
		<< log;
	EXPECT_EQ(ReadFile(folder), "in the way\n");

	StopDeskbar();
	// The blocking file has to go, or later tests could not store a tray.
	unlink(folder.c_str());
	StartDeskbar();
	EXPECT_FALSE(BDeskbar().HasItem("alpha"));
}


TEST_F(DeskbarTest, TrayLaysItemsOutSideBySideAtTheTopRight)
{
	TestReplicant small(BRect(0, 0, 15, 15), "small");
	TestReplicant large(BRect(0, 0, 23, 19), "large");
	BDeskbar deskbar;
	ASSERT_EQ(deskbar.AddItem(&small), B_OK);
	ASSERT_EQ(deskbar.AddItem(&large), B_OK);

	std::vector<TrayEntry> tray = ListTray();
	ASSERT_EQ(tray.size(), 2u);
	BRect screen = BScreen().Frame();
	// BRect edges are inclusive, so a view 16 pixels wide has a Width() of 15.
	EXPECT_FLOAT_EQ(tray[0].frame.Width(), 15);
	EXPECT_FLOAT_EQ(tray[0].frame.Height(), 15);
	EXPECT_FLOAT_EQ(tray[1].frame.Width(), 23);
	EXPECT_FLOAT_EQ(tray[1].frame.Height(), 19);
	EXPECT_LT(tray[0].frame.right, tray[1].frame.left)
		<< "left to right, without overlap";
	for (const TrayEntry& entry : tray) {
		SCOPED_TRACE(entry.name);
		EXPECT_TRUE(screen.Contains(entry.frame));
		EXPECT_LT(entry.frame.top, screen.top + 40);
		// The items take 16 + 24 = 40 pixels, so a limit of 80 leaves room for margins without
		// fixing their size.
		EXPECT_GT(entry.frame.right, screen.right - 80);
	}

	// Removing the first moves the second into its place.
	ASSERT_EQ(deskbar.RemoveItem("small"), B_OK);
	tray = ListTray();
	ASSERT_EQ(tray.size(), 1u);
	EXPECT_FLOAT_EQ(tray[0].frame.Width(), 23);
	EXPECT_GT(tray[0].frame.right, screen.right - 40);
}


// Without a Deskbar every call fails at once instead of waiting.
TEST(DeskbarAbsentTest, CallsFailAtOnce)
{
	// Precondition: a Deskbar still running from elsewhere would make every expectation below
	// meaningless.
	ASSERT_LT(BRoster().TeamFor(kDeskbarSignature), 0);
	TestReplicant view(BRect(0, 0, 15, 15), "alpha");
	BDeskbar deskbar;
	bigtime_t start = system_time();
	EXPECT_FALSE(deskbar.IsRunning());
	EXPECT_FALSE(deskbar.HasItem("alpha"));
	EXPECT_EQ(deskbar.CountItems(), 0u);
	EXPECT_EQ(deskbar.AddItem(&view), B_BAD_TEAM_ID);
	EXPECT_EQ(deskbar.RemoveItem("alpha"), B_BAD_TEAM_ID);
	// The limit of 5 seconds covers all five calls together.
	EXPECT_LT(system_time() - start, 5000000);
}

}	// namespace
