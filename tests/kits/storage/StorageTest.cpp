// The storage kit: the BeOS path mapping, BFile's open modes and new-file
// permissions, create_directory, BEntry, BPath, BDirectory, find_directory.
// Every test works in the temporary HOME and XDG folders of tests/support/
// isolate and points the variables elsewhere where it needs to.

#include <AtomicFile.h>
#include <Directory.h>
#include <Entry.h>
#include <EntryRefAccess.h>
#include <File.h>
#include <FindDirectory.h>
#include <KitPaths.h>
#include <Message.h>
#include <Node.h>
#include <Path.h>

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

// A folder of its own under the test's HOME, removed afterwards.
class StorageTest : public testing::Test {
protected:
	// Saves HOME and XDG_CONFIG_HOME before a test can redirect them, then creates fRoot. Because
	// fRoot is built from the saved HOME, it keeps pointing at the same folder after a test has
	// set HOME to something else.
	void SetUp() override
	{
		const char* home = getenv("HOME");
		ASSERT_NE(home, nullptr);
		fSavedHome = home;
		const char* config = getenv("XDG_CONFIG_HOME");
		// The value is copied into a string because a later setenv may invalidate the pointer from
		// getenv. An unset variable is stored as "", and TearDown reads "" as a request to unset
		// it again.
		fSavedConfig = config != NULL ? config : "";
		fRoot = fSavedHome + "/storage-test";
		ASSERT_EQ(B_OK, create_directory(fRoot.c_str(), 0755));
	}

	// Puts the two saved variables back and deletes the test's folder. GoogleTest also runs this
	// after a failed ASSERT in the test body, so a test may leave early without undoing its setenv
	// calls on these two.
	void TearDown() override
	{
		setenv("HOME", fSavedHome.c_str(), 1);
		if (fSavedConfig.empty())
			unsetenv("XDG_CONFIG_HOME");
		else
			setenv("XDG_CONFIG_HOME", fSavedConfig.c_str(), 1);
		// The quotes keep a HOME that contains spaces in one shell argument, and -f lets the
		// command succeed when the folder is already gone.
		std::string command = "rm -rf '" + fRoot + "'";
		ASSERT_EQ(0, system(command.c_str()));
	}

	// Joins text only; nothing is created or checked, and leaf may hold several levels such as
	// "a/b/c". The result is a temporary, so Path(...).c_str() may be passed straight to a call
	// but must not be kept in a pointer beyond that statement.
	std::string Path(const char* leaf) const { return fRoot + "/" + leaf; }

	// Follows links, since it uses stat, and strips the file type bits so that the result compares
	// directly with a mode such as 0600. A failing stat is reported with EXPECT because ASSERT
	// cannot be used in a function that returns a value.
	static mode_t ModeOf(const std::string& path)
	{
		struct stat st;
		EXPECT_EQ(0, stat(path.c_str(), &st)) << path;
		return st.st_mode & 07777;
	}

	// Reads through BFile in pieces of up to 256 bytes until Read returns 0 at the end or a
	// negative error. An empty file gives "". Writers should be closed before this is called,
	// which is why the tests put their BFile objects in blocks or call Unset.
	static std::string Contents(const std::string& path)
	{
		BFile file(path.c_str(), B_READ_ONLY);
		EXPECT_EQ(B_OK, file.InitCheck()) << path;
		std::string text;
		char buffer[256];
		ssize_t got;
		while ((got = file.Read(buffer, sizeof(buffer))) > 0)
			text.append(buffer, (size_t)got);
		return text;
	}

	std::string fRoot;
	std::string fSavedHome;
	// Empty stands for "was not set".
	std::string fSavedConfig;
};

}	// namespace


// Checks the mapping as a table of pairs. The settings folder goes to XDG_CONFIG_HOME and the rest
// of /boot/home to HOME, but a prefix counts only when a slash or the end of the path follows it.
// So "/boot/home/config/settingsX" takes the HOME rule and becomes "/h/user/config/settingsX",
// while "/boot/homeward" matches neither rule and comes back unchanged.
TEST_F(StorageTest, BeOSPathsMapOntoHomeAndXdgFolders)
{
	// These folders need not exist, because the results are compared as text.
	setenv("HOME", "/h/user", 1);
	setenv("XDG_CONFIG_HOME", "/x/conf", 1);
	struct {
		const char* beos;
		const char* mapped;
	} cases[] = {
		{"/boot/home/config/settings/Sorvanti/Vrennel/property",
			"/x/conf/Sorvanti/Vrennel/property"},
		{"/boot/home/config/settings", "/x/conf"},
		{"/boot/home/config/settingsX", "/h/user/config/settingsX"},
		{"/boot/home/config/fonts", "/h/user/config/fonts"},
		{"/boot/home", "/h/user"},
		{"/boot/home/mail/in", "/h/user/mail/in"},
		{"/boot/homeward", "/boot/homeward"},
		{"/boot/system", "/boot/system"},
		{"/etc/passwd", "/etc/passwd"},
		{"relative/path", "relative/path"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.mapped, BPrivate::LinuxPathFor(c.beos)) << c.beos;

	// A relative or empty XDG variable does not count.
	setenv("XDG_CONFIG_HOME", "relative", 1);
	// The relative value is ignored, so the default applies: HOME "/h/user", then "/.config", then
	// the rest "/X".
	EXPECT_EQ("/h/user/.config/X", BPrivate::LinuxPathFor(
		"/boot/home/config/settings/X"));
	unsetenv("XDG_CONFIG_HOME");
	EXPECT_EQ("/h/user/.config", BPrivate::UserConfigFolder());
	setenv("XDG_STATE_HOME", "", 1);
	EXPECT_EQ("/h/user/.local/state", BPrivate::UserStateFolder());
	setenv("XDG_STATE_HOME", "/s", 1);
	EXPECT_EQ("/s", BPrivate::UserStateFolder());
	// The runtime folder has no default: without an absolute variable there
	// is none, and each caller decides what to do.
	const char* runtime = getenv("XDG_RUNTIME_DIR");
	// The fixture does not save this variable, so the test does. The copy is taken before the
	// first setenv; afterwards the pointer runtime is only compared with NULL to choose between
	// restoring and unsetting.
	std::string savedRuntime = runtime != NULL ? runtime : "";
	for (const char* value : {"", "relative"}) {
		setenv("XDG_RUNTIME_DIR", value, 1);
		EXPECT_EQ("", BPrivate::UserRuntimeFolder()) << value;
	}
	setenv("XDG_RUNTIME_DIR", "/run/u", 1);
	EXPECT_EQ("/run/u", BPrivate::UserRuntimeFolder());
	if (runtime != NULL)
		setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
	else
		unsetenv("XDG_RUNTIME_DIR");
	// The double slash collapses, "b/.." cancels out, and the "." and the trailing slash are
	// dropped, which leaves "/a/c".
	EXPECT_EQ("/a/c", BPrivate::AbsoluteLinuxPathFor("/a//b/../c/./"));
}


// Creates the file anew under three umasks. The expected modes are 0644 for 022, 0600 for 077 and
// 0644 for 0; the last one shows that BFile itself asks for 0644 and not for 0666.
TEST_F(StorageTest, NewFilesGet0644LessTheUmask)
{
	for (mode_t mask : {(mode_t)022, (mode_t)077, (mode_t)0}) {
		SCOPED_TRACE(mask);
		// The umask belongs to the whole process, so it is put back right after the open, before
		// an ASSERT could leave the test with the changed value.
		mode_t old = umask(mask);
		std::string path = Path("new");
		// The creation mode applies only to a new file. Without the unlink, the second pass would
		// find the file of the first one, still at 0600.
		unlink(path.c_str());
		BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE);
		umask(old);
		ASSERT_EQ(B_OK, file.InitCheck());
		EXPECT_EQ(0644 & ~mask, ModeOf(path));
		// Under umask 077 the file already has 0600, so it is the other two passes that show the
		// mode changing.
		ASSERT_EQ(B_OK, file.SetPermissions(0600));
		EXPECT_EQ(0600u, ModeOf(path));
		mode_t permissions;
		ASSERT_EQ(B_OK, file.GetPermissions(&permissions));
		EXPECT_EQ(0600u, permissions);
	}
}


// The blocks build on one another and must stay in this order: the file goes from missing to
// "hello world", "HELLO world", "new" and finally "new end". Each block closes its BFile before
// Contents reads the file.
TEST_F(StorageTest, OpenModes)
{
	std::string path = Path("file");
	{
		BFile missing(path.c_str(), B_READ_ONLY);
		EXPECT_EQ(B_ENTRY_NOT_FOUND, missing.InitCheck());
		// Write access alone does not create a file; that takes B_CREATE_FILE.
		BFile missingWrite(path.c_str(), B_WRITE_ONLY);
		EXPECT_EQ(B_ENTRY_NOT_FOUND, missingWrite.InitCheck());
	}
	{
		BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE);
		ASSERT_EQ(B_OK, file.InitCheck());
		EXPECT_TRUE(file.IsWritable());
		EXPECT_FALSE(file.IsReadable());
		EXPECT_EQ(11, file.Write("hello world", 11));
		char buffer[4];
		EXPECT_LT(file.Read(buffer, 4), 0);
	}
	{
		// Without B_ERASE_FILE the old bytes stay behind the new ones.
		BFile file(path.c_str(), B_WRITE_ONLY);
		// Five bytes replace the first five of eleven, so " world" remains.
		EXPECT_EQ(5, file.Write("HELLO", 5));
	}
	EXPECT_EQ("HELLO world", Contents(path));
	{
		// B_ERASE_FILE truncates; a read-only open never does.
		BFile readOnly(path.c_str(), B_READ_ONLY | B_ERASE_FILE);
		ASSERT_EQ(B_OK, readOnly.InitCheck());
		EXPECT_LT(readOnly.Write("x", 1), 0);
	}
	EXPECT_EQ("HELLO world", Contents(path));
	{
		BFile file(path.c_str(), B_WRITE_ONLY | B_ERASE_FILE);
		// Had the old bytes stayed, the file would now read "newLO world".
		EXPECT_EQ(3, file.Write("new", 3));
	}
	EXPECT_EQ("new", Contents(path));
	{
		// The file exists by now, so the exclusive open is refused; the second BFile shows that
		// the same flags do create a name that is free.
		BFile exclusive(path.c_str(),
			B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS);
		EXPECT_EQ(B_FILE_EXISTS, exclusive.InitCheck());
		BFile fresh(Path("fresh").c_str(),
			B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS);
		EXPECT_EQ(B_OK, fresh.InitCheck());
	}
	{
		// The write starts at offset 3, behind "new", without a Seek.
		BFile append(path.c_str(), B_WRITE_ONLY | B_OPEN_AT_END);
		EXPECT_EQ(4, append.Write(" end", 4));
	}
	EXPECT_EQ("new end", Contents(path));
	{
		// A folder is refused even for reading, although the POSIX open call would accept it with
		// O_RDONLY.
		BFile folder(fRoot.c_str(), B_READ_ONLY);
		EXPECT_EQ(B_IS_A_DIRECTORY, folder.InitCheck());
		// B_CREATE_FILE makes the file only, never the folder it belongs in.
		BFile noFolder(Path("none/file").c_str(),
			B_WRITE_ONLY | B_CREATE_FILE);
		EXPECT_EQ(B_ENTRY_NOT_FOUND, noFolder.InitCheck());
		BFile unset;
		EXPECT_EQ(B_NO_INIT, unset.InitCheck());
		EXPECT_EQ(B_NO_INIT, unset.Write("x", 1));
	}
}


// Works on one open BFile from start to end, so each expected position depends on the calls before
// it.
TEST_F(StorageTest, PositionedInputAndOutput)
{
	std::string path = Path("positions");
	BFile file(path.c_str(), B_READ_WRITE | B_CREATE_FILE);
	ASSERT_EQ(B_OK, file.InitCheck());
	EXPECT_TRUE(file.IsReadable());
	EXPECT_TRUE(file.IsWritable());
	EXPECT_EQ(10, file.Write("0123456789", 10));
	EXPECT_EQ(10, file.Position());
	// The content becomes "0123ab6789". WriteAt takes its own offset and leaves the position at
	// 10.
	EXPECT_EQ(2, file.WriteAt(4, "ab", 2));
	EXPECT_EQ(10, file.Position());
	// Zeroed so that the three bytes read next form a terminated string for EXPECT_STREQ.
	char buffer[16] = {};
	EXPECT_EQ(3, file.ReadAt(3, buffer, 3));
	EXPECT_STREQ("3ab", buffer);
	EXPECT_EQ(8, file.Seek(-2, SEEK_END));
	// Sixteen bytes are asked for but only two remain after offset 8. The buffer then holds "89b",
	// with the "b" left from the earlier read, so only two bytes are compared.
	EXPECT_EQ(2, file.Read(buffer, sizeof(buffer)));
	EXPECT_EQ(0, memcmp(buffer, "89", 2));
	// At the end of the file Read returns 0, which is not an error.
	EXPECT_EQ(0, file.Read(buffer, sizeof(buffer)));
	EXPECT_EQ(1, file.Seek(1, SEEK_SET));
	EXPECT_EQ(3, file.Seek(2, SEEK_CUR));
	// An unknown seek mode, a target before the start of the file and a negative read offset are
	// each refused.
	EXPECT_EQ(B_BAD_VALUE, file.Seek(0, 99));
	EXPECT_LT(file.Seek(-100, SEEK_SET), 0);
	EXPECT_EQ(B_BAD_VALUE, file.ReadAt(-1, buffer, 1));

	ASSERT_EQ(B_OK, file.SetSize(4));
	off_t size;
	ASSERT_EQ(B_OK, file.GetSize(&size));
	EXPECT_EQ(4, size);
	EXPECT_EQ(B_OK, file.Sync());

	// A message goes through a BFile as a stream, both ways.
	BMessage message('file');
	message.AddString("text", "through a file");
	ASSERT_EQ(B_OK, file.SetSize(0));
	// The message has to begin at byte 0, because Unflatten reads from there after the second
	// Seek. Emptying the file and moving the position are separate steps.
	file.Seek(0, SEEK_SET);
	ASSERT_EQ(B_OK, message.Flatten(&file));
	// Flatten leaves the position behind the bytes it wrote, so the file is rewound before
	// reading.
	file.Seek(0, SEEK_SET);
	BMessage back;
	ASSERT_EQ(B_OK, back.Unflatten(&file));
	EXPECT_STREQ("through a file", back.GetString("text", ""));
}


// Covers the mode of new parents, existing folders, files in the way and the mapping of a BeOS
// path.
TEST_F(StorageTest, CreateDirectoryMakesEveryMissingParent)
{
	// A fixed umask keeps the expected modes independent of the environment; 022 takes nothing
	// away from 0700.
	mode_t old = umask(022);
	std::string deep = Path("a/b/c/d");
	EXPECT_EQ(B_OK, create_directory(deep.c_str(), 0700));
	umask(old);
	for (const char* folder : {"a", "a/b", "a/b/c", "a/b/c/d"})
		EXPECT_EQ(0700u, ModeOf(Path(folder))) << folder;
	// Existing folders are fine; a file in the way is not.
	EXPECT_EQ(B_OK, create_directory(deep.c_str(), 0755));
	// The second call asked for 0755, but a folder that exists keeps the mode it was made with.
	EXPECT_EQ(0700u, ModeOf(deep));
	// A file blocks the call both as a parent ("a/file/sub") and as the last name ("a/file").
	BFile file(Path("a/file").c_str(), B_WRITE_ONLY | B_CREATE_FILE);
	EXPECT_EQ(B_NOT_A_DIRECTORY,
		create_directory(Path("a/file/sub").c_str(), 0755));
	EXPECT_EQ(B_NOT_A_DIRECTORY, create_directory(Path("a/file").c_str(), 0755));
	EXPECT_EQ(B_BAD_VALUE, create_directory(NULL, 0755));

	// A BeOS settings path lands under XDG_CONFIG_HOME.
	std::string config = fRoot + "/config";
	setenv("XDG_CONFIG_HOME", config.c_str(), 1);
	// Nothing exists below fRoot yet, so this makes "config", "Sorvanti" and "Vrennel" in one
	// call, and the trailing slash does no harm.
	EXPECT_EQ(B_OK, create_directory(
		"/boot/home/config/settings/Sorvanti/Vrennel/", 0755));
	struct stat st;
	// The plain stat call knows nothing of the mapping, so it proves where the folder really is.
	EXPECT_EQ(0, stat((config + "/Sorvanti/Vrennel").c_str(), &st));
	BFile property("/boot/home/config/settings/Sorvanti/Vrennel/property",
		B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
	EXPECT_EQ(B_OK, property.InitCheck());
	EXPECT_EQ(0, stat((config + "/Sorvanti/Vrennel/property").c_str(), &st));
}


// Follows one BEntry through refused, replacing and bare-name renames and then removal. The object
// moves along with the file, so after each success it stands for the new name.
TEST_F(StorageTest, EntriesRenameAtomicallyAndRemove)
{
	std::string from = Path("from");
	std::string to = Path("to");
	{
		// The one-letter contents tell later which of the two files stands at a path.
		BFile a(from.c_str(), B_WRITE_ONLY | B_CREATE_FILE);
		a.Write("A", 1);
		BFile b(to.c_str(), B_WRITE_ONLY | B_CREATE_FILE);
		b.Write("B", 1);
	}
	BEntry entry(from.c_str());
	ASSERT_EQ(B_OK, entry.InitCheck());
	EXPECT_TRUE(entry.Exists());
	EXPECT_TRUE(entry.IsFile());
	EXPECT_FALSE(entry.IsDirectory());
	off_t size;
	ASSERT_EQ(B_OK, entry.GetSize(&size));
	EXPECT_EQ(1, size);

	// With false as the second argument an existing target is refused and keeps its content; with
	// true it is replaced.
	EXPECT_EQ(B_FILE_EXISTS, entry.Rename(to.c_str(), false));
	EXPECT_EQ("B", Contents(to));
	ASSERT_EQ(B_OK, entry.Rename(to.c_str(), true));
	EXPECT_EQ("A", Contents(to));
	EXPECT_FALSE(BEntry(from.c_str()).Exists());
	// GetName is given no buffer size, so the array must have B_FILE_NAME_LENGTH bytes.
	char name[B_FILE_NAME_LENGTH];
	ASSERT_EQ(B_OK, entry.GetName(name));
	EXPECT_STREQ("to", name);

	// A bare name renames within the folder.
	ASSERT_EQ(B_OK, entry.Rename("third"));
	// "third" was resolved against the entry's folder, not against the working directory.
	EXPECT_TRUE(BEntry(Path("third").c_str()).Exists());

	BPath path;
	ASSERT_EQ(B_OK, entry.GetPath(&path));
	EXPECT_STREQ(Path("third").c_str(), path.Path());

	ASSERT_EQ(B_OK, entry.Remove());
	EXPECT_FALSE(entry.Exists());
	// The entry object outlives its file, and a second Remove reports the missing file.
	EXPECT_EQ(B_ENTRY_NOT_FOUND, entry.Remove());

	// An entry need not exist, but its folder must.
	EXPECT_EQ(B_OK, BEntry(Path("not yet").c_str()).InitCheck());
	EXPECT_EQ(B_ENTRY_NOT_FOUND, BEntry(Path("none/x").c_str()).InitCheck());
	EXPECT_EQ(B_NO_INIT, BEntry().InitCheck());
}


// An entry_ref carries the device and inode of the parent folder, the leaf name and, reached
// through EntryRefAccess, the absolute path.
TEST_F(StorageTest, RefsHoldAbsolutePaths)
{
	entry_ref ref;
	// "later" does not exist yet; only its folder has to.
	ASSERT_EQ(B_OK, get_ref_for_path(Path("later").c_str(), &ref));
	EXPECT_STREQ(Path("later").c_str(), BPrivate::EntryRefAccess::Path(ref));
	EXPECT_STREQ("later", ref.name);
	struct stat st;
	ASSERT_EQ(0, stat(fRoot.c_str(), &st));
	EXPECT_EQ(st.st_ino, ref.directory);
	EXPECT_EQ(st.st_dev, ref.device);
	EXPECT_EQ(B_ENTRY_NOT_FOUND,
		get_ref_for_path(Path("missing/later").c_str(), &ref));

	// The failed lookup just above must leave ref usable, because the copy here and the file
	// creation further down still rely on it.
	entry_ref copy(ref);
	EXPECT_TRUE(copy == ref);
	entry_ref other;
	get_ref_for_path(Path("other").c_str(), &other);
	EXPECT_TRUE(other != ref);
	other = ref;
	EXPECT_TRUE(other == ref);

	BFile file(&ref, B_WRITE_ONLY | B_CREATE_FILE);
	EXPECT_EQ(B_OK, file.InitCheck());
	BEntry entry(&ref);
	EXPECT_TRUE(entry.Exists());
	// This opens without B_CREATE_FILE, so it succeeds only if the ref, the entry and both BFile
	// objects lead to the same file.
	BFile again(&entry, B_READ_ONLY);
	EXPECT_EQ(B_OK, again.InitCheck());
}


// Joining and splitting are done on paths that do not exist.
TEST_F(StorageTest, PathsJoinAndSplit)
{
	BPath path(fRoot.c_str(), "x/y");
	ASSERT_EQ(B_OK, path.InitCheck());
	EXPECT_STREQ((fRoot + "/x/y").c_str(), path.Path());
	EXPECT_STREQ("y", path.Leaf());
	BPath parent;
	ASSERT_EQ(B_OK, path.GetParent(&parent));
	EXPECT_STREQ((fRoot + "/x").c_str(), parent.Path());
	// Append changes the object itself: "x" becomes "x/z". An absolute leaf is refused, both here
	// and in the constructor.
	ASSERT_EQ(B_OK, parent.Append("z"));
	EXPECT_TRUE(parent == (fRoot + "/x/z").c_str());
	EXPECT_EQ(B_BAD_VALUE, parent.Append("/absolute"));
	EXPECT_EQ(B_BAD_VALUE, BPath(fRoot.c_str(), "/abs").InitCheck());

	BPath root("/");
	BPath none;
	// The root folder has no parent to return.
	EXPECT_EQ(B_ENTRY_NOT_FOUND, root.GetParent(&none));

	// With HOME moved to fRoot, the BPath constructor has to turn "/boot/home" into fRoot.
	setenv("HOME", fRoot.c_str(), 1);
	BPath mapped("/boot/home/mail");
	EXPECT_STREQ((fRoot + "/mail").c_str(), mapped.Path());
	BPath copy(mapped);
	EXPECT_TRUE(copy == mapped);
}


TEST_F(StorageTest, DirectoriesListAndSync)
{
	create_directory(Path("list/sub").c_str(), 0755);
	// The unnamed BFile is destroyed at the end of the statement, which leaves a closed, empty
	// file.
	BFile(Path("list/one").c_str(), B_WRITE_ONLY | B_CREATE_FILE);
	BFile(Path("list/two").c_str(), B_WRITE_ONLY | B_CREATE_FILE);
	BDirectory folder(Path("list").c_str());
	ASSERT_EQ(B_OK, folder.InitCheck());
	// "sub", "one" and "two"; the "." and ".." entries are not counted.
	EXPECT_EQ(3, folder.CountEntries());
	EXPECT_TRUE(folder.Contains("one"));
	// Contains takes a full path as well as a leaf name.
	EXPECT_TRUE(folder.Contains(Path("list/sub").c_str()));
	EXPECT_FALSE(folder.Contains("three"));
	EXPECT_FALSE(folder.Contains(Path("elsewhere").c_str()));

	// The order of a listing is not fixed, so names are checked against the known set and then
	// counted. Three entries here also show that CountEntries did not use up the listing.
	int seen = 0;
	BEntry entry;
	while (folder.GetNextEntry(&entry) == B_OK) {
		char name[B_FILE_NAME_LENGTH];
		ASSERT_EQ(B_OK, entry.GetName(name));
		EXPECT_TRUE(strcmp(name, "one") == 0 || strcmp(name, "two") == 0
			|| strcmp(name, "sub") == 0) << name;
		seen++;
	}
	EXPECT_EQ(3, seen);
	// The loop ran to the end, so without Rewind there would be no next entry.
	ASSERT_EQ(B_OK, folder.Rewind());
	EXPECT_EQ(B_OK, folder.GetNextEntry(&entry));

	// Syncing a folder makes renames into it durable.
	EXPECT_EQ(B_OK, folder.Sync());
	BDirectory notAFolder(Path("list/one").c_str());
	EXPECT_EQ(B_NOT_A_DIRECTORY, notAFolder.InitCheck());
	// BNode opens a plain file, which BDirectory refuses.
	BNode node(Path("list/one").c_str());
	EXPECT_EQ(B_OK, node.InitCheck());
	uid_t owner;
	ASSERT_EQ(B_OK, node.GetOwner(&owner));
	EXPECT_EQ(getuid(), owner);
}


// Creating through a folder is exclusive: whatever stands under the name,
// a planted link included, makes the creation fail and is never written
// through.
TEST_F(StorageTest, FoldersCreateFilesAndFoldersExclusively)
{
	create_directory(Path("made").c_str(), 0755);
	BDirectory folder(Path("made").c_str());
	ASSERT_EQ(B_OK, folder.InitCheck());
	{
		BFile keep(Path("elsewhere").c_str(), B_WRITE_ONLY | B_CREATE_FILE);
		// This content must still be there at the end, as proof that nothing was written through
		// the link.
		ASSERT_EQ(4, keep.Write("keep", 4));
	}
	ASSERT_EQ(0, symlink(Path("elsewhere").c_str(), Path("made/link").c_str()));
	// The dangling link matters because a creating open that is not exclusive would follow it and
	// create "nowhere".
	ASSERT_EQ(0, symlink(Path("nowhere").c_str(), Path("made/dangling").c_str()));

	BDirectory sub;
	EXPECT_EQ(B_OK, folder.CreateDirectory("sub", &sub));
	EXPECT_EQ(B_OK, sub.InitCheck());
	// A full path works like a leaf, and NULL is accepted when the caller does not need the new
	// folder.
	EXPECT_EQ(B_OK, folder.CreateDirectory(Path("made/sub2").c_str(), NULL));
	BFile file;
	EXPECT_EQ(B_OK, folder.CreateFile("new", &file, true));
	EXPECT_EQ(4, file.Write("data", 4));
	file.Unset();
	EXPECT_EQ("data", Contents(Path("made/new")));

	// One name for each kind of obstacle: a folder, a file, a link to a file and a link to
	// nothing.
	const char* const kTaken[] = { "sub", "new", "link", "dangling" };
	for (const char* name : kTaken) {
		EXPECT_EQ(B_FILE_EXISTS, folder.CreateDirectory(name, NULL)) << name;
		EXPECT_EQ(B_FILE_EXISTS, folder.CreateFile(name, &file, true)) << name;
		// The same rule must hold for BFile on its own with B_FAIL_IF_EXISTS.
		BFile direct;
		std::string path = Path("made/") + name;
		EXPECT_EQ(B_FILE_EXISTS, direct.SetTo(path.c_str(), B_WRITE_ONLY
			| B_CREATE_FILE | B_FAIL_IF_EXISTS)) << name;
	}
	EXPECT_EQ("keep", Contents(Path("elsewhere")));
	struct stat st;
	EXPECT_NE(0, lstat(Path("nowhere").c_str(), &st));
	EXPECT_TRUE(BEntry(Path("made/link").c_str()).IsSymLink());
	// With true as the second argument BEntry follows the link and stands for "elsewhere", a plain
	// file.
	EXPECT_FALSE(BEntry(Path("made/link").c_str(), true).IsSymLink());
	EXPECT_FALSE(BEntry(Path("made/new").c_str()).IsSymLink());

	// Without failIfExists an existing file is opened and erased.
	EXPECT_EQ(B_OK, folder.CreateFile("new", &file, false));
	file.Unset();
	EXPECT_EQ("", Contents(Path("made/new")));
}


// The kits' one way of replacing a file: the final mode whatever the umask,
// links followed and kept, bad targets refused with the earlier content
// kept, and nothing of the write left behind.
TEST_F(StorageTest, FilesAreReplacedAtomically)
{
	using BPrivate::replace_file_atomically;
	create_directory(Path("atomic").c_str(), 0755);
	std::string file = Path("atomic/settings");
	// The pairs expose a mode that is filtered by the umask: 0644 under 077 would end as 0600, and
	// 0640 under 0777 as 0. From the second pass on the file already exists, so its old mode must
	// give way too.
	const struct {
		mode_t	umask;
		mode_t	mode;
	} kModes[] = { { 022, 0600 }, { 077, 0644 }, { 0, 0600 }, { 0777, 0640 } };
	for (const auto& item : kModes) {
		// The umask is restored before anything is asserted, so a failure cannot leave the process
		// with 0777.
		mode_t saved = umask(item.umask);
		status_t status = replace_file_atomically(file, "abc", 3, item.mode);
		umask(saved);
		ASSERT_EQ(B_OK, status) << std::oct << item.umask;
		EXPECT_EQ(item.mode, ModeOf(file)) << std::oct << item.umask;
		EXPECT_EQ("abc", Contents(file));
	}
	ASSERT_EQ(B_OK, replace_file_atomically(file, "longer content", 14, 0600));
	EXPECT_EQ("longer content", Contents(file));

	// Through a link: the target is replaced beside itself, the link stays.
	create_directory(Path("own").c_str(), 0700);
	std::string target = Path("own/real");
	ASSERT_EQ(B_OK, replace_file_atomically(target, "old", 3, 0600));
	std::string link = Path("atomic/linked");
	ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
	ASSERT_EQ(B_OK, replace_file_atomically(link, "new", 3, 0600));
	// A rename over the link itself would have left a plain file here and "old" in the target.
	EXPECT_TRUE(BEntry(link.c_str()).IsSymLink());
	EXPECT_EQ("new", Contents(target));

	// Refused targets: nothing written, nothing left.
	ASSERT_EQ(0, symlink(Path("nowhere").c_str(), Path("atomic/dangling").c_str()));
	create_directory(Path("atomic/folder").c_str(), 0700);
	ASSERT_EQ(0, symlink(Path("atomic/folder").c_str(), Path("atomic/tofolder").c_str()));
	const struct {
		const char*	leaf;
		status_t	status;
	} kRefused[] = {
		{ "atomic/dangling", B_ENTRY_NOT_FOUND },
		{ "atomic/tofolder", B_IS_A_DIRECTORY },
		{ "missing/file", B_ENTRY_NOT_FOUND },
	};
	// One row each for a link to nothing, a link to a folder and a missing parent.
	for (const auto& item : kRefused) {
		EXPECT_EQ(item.status, replace_file_atomically(Path(item.leaf), "x", 1,
			0600)) << item.leaf;
	}
	struct stat st;
	EXPECT_NE(0, lstat(Path("nowhere").c_str(), &st));
	EXPECT_EQ(B_BAD_VALUE, replace_file_atomically("", "x", 1, 0600));

	BDirectory folder(Path("atomic").c_str());
	// "settings", "linked", "dangling", "folder" and "tofolder"; a leftover temporary file would
	// make it six. "own" holds just "real" for the same reason.
	EXPECT_EQ(5, folder.CountEntries());
	BDirectory own(Path("own").c_str());
	EXPECT_EQ(1, own.CountEntries());
	EXPECT_EQ("longer content", Contents(file));
}


// The settings folder is named "conf" here to keep it apart from B_USER_CONFIG_DIRECTORY, which is
// plain "config" under HOME and does not follow XDG_CONFIG_HOME.
TEST_F(StorageTest, FindDirectoryFollowsTheMapping)
{
	setenv("HOME", fRoot.c_str(), 1);
	std::string config = fRoot + "/conf";
	setenv("XDG_CONFIG_HOME", config.c_str(), 1);
	setenv("XDG_STATE_HOME", (fRoot + "/state").c_str(), 1);
	struct {
		directory_which which;
		std::string expected;
	} cases[] = {
		{B_USER_DIRECTORY, fRoot},
		{B_USER_SETTINGS_DIRECTORY, config},
		{B_USER_STATE_DIRECTORY, fRoot + "/state"},
		{B_USER_CONFIG_DIRECTORY, fRoot + "/config"},
	};
	for (const auto& c : cases) {
		BPath path;
		// The last argument asks for the folder to be created, which the IsDirectory check below
		// confirms.
		ASSERT_EQ(B_OK, find_directory(c.which, &path, true)) << c.which;
		EXPECT_STREQ(c.expected.c_str(), path.Path());
		EXPECT_TRUE(BEntry(path.Path()).IsDirectory());
	}
	BPath path;
	EXPECT_EQ(B_BAD_VALUE, find_directory((directory_which)1, &path));
	// The new settings folder is open to its owner only, not 0755.
	EXPECT_EQ(0700u, ModeOf(config));
}
