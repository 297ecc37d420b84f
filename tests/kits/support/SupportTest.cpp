// BArchivable's "class" field, validate_instantiation, the errno mapping
// and the in-memory streams.

#include <Archivable.h>
#include <DataIO.h>
#include <ErrnoStatus.h>
#include <InstantiationSymbol.h>
#include <Message.h>
#include <OS.h>
#include <OSPrivate.h>

#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace {

// Exercises the support classes without a window or a server: archiving, class-name checks, errno
// mapping, memory streams and thread identities. Base and Derived serve the first test only; each
// passes Archive up to its parent, so that the "class" field can be checked after several calls on
// one message. The other tests stand alone, and several walk a table of accepted or refused
// inputs. The last one forks and gets the child's findings back through a pipe.
class Base : public BArchivable {
public:
	status_t Archive(BMessage* into, bool deep) const override
	{
		status_t status = BArchivable::Archive(into, deep);
		if (status == B_OK)
			status = into->AddInt32("base", 1);
		return status;
	}
};

namespace inner {

// Calls BArchivable::Archive a second time on purpose, after Base has already done so. The "class"
// field must still be there only once.
class Derived : public Base {
public:
	status_t Archive(BMessage* into, bool deep) const override
	{
		status_t status = Base::Archive(into, deep);
		if (status == B_OK)
			status = BArchivable::Archive(into, deep);
		return status;
	}
};

}	// namespace inner

}	// namespace


TEST(SupportTest, ArchiveNamesTheMostDerivedClassOnce)
{
	BMessage archive;
	inner::Derived derived;
	// Calling through the base reference shows that the name comes from the object's real type,
	// not from the type of the reference.
	const BArchivable& asBase = derived;
	ASSERT_EQ(B_OK, asBase.Archive(&archive, true));
	int32 count = 0;
	ASSERT_EQ(B_OK, archive.GetInfo("class", (type_code*)NULL, &count));
	EXPECT_EQ(1, count);
	EXPECT_STREQ("(anonymous namespace)::inner::Derived",
		archive.GetString("class", ""));
	EXPECT_EQ(1, archive.GetInt32("base", 0));
	BArchivable plain;
	EXPECT_EQ(B_BAD_VALUE, plain.Archive(NULL, true));
	BMessage plainArchive;
	ASSERT_EQ(B_OK, plain.Archive(&plainArchive, false));
	EXPECT_STREQ("BArchivable", plainArchive.GetString("class", ""));
	EXPECT_EQ(nullptr, BArchivable::Instantiate(&archive));
}


TEST(SupportTest, ValidateInstantiationChecksEveryClassItem)
{
	BMessage archive;
	archive.AddString("class", "VRNIcon");
	archive.AddString("class", "BView");
	EXPECT_TRUE(validate_instantiation(&archive, "VRNIcon"));
	EXPECT_TRUE(validate_instantiation(&archive, "BView"));

	struct {
		BMessage* archive;
		const char* name;
	} refused[] = {
		{&archive, "VRNMenu"},
		{&archive, "vrnicon"},
		{&archive, NULL},
		{NULL, "VRNIcon"},
	};
	for (const auto& c : refused) {
		// Cleared on each pass, so that the value checked below was set by this call and not left
		// over from the previous one.
		errno = 0;
		EXPECT_FALSE(validate_instantiation(c.archive, c.name));
		EXPECT_EQ(B_BAD_VALUE, errno);
	}
	// A "class" field of the wrong type counts as no class name.
	BMessage wrongType;
	wrongType.AddInt32("class", 5);
	EXPECT_FALSE(validate_instantiation(&wrongType, "VRNIcon"));
}


TEST(SupportTest, InstantiateIsFoundByThePlainClassName)
{
	std::string symbol;
	ASSERT_TRUE(BPrivate::instantiation_symbol("VRNIcon", &symbol));
	// This is the mangled name of VRNIcon::Instantiate(BMessage*) in the Itanium C++ ABI, where
	// each name follows its length: 7 for "VRNIcon", 11 for "Instantiate", 8 for "BMessage".
	EXPECT_EQ("_ZN7VRNIcon11InstantiateEP8BMessage", symbol);
	// The longest accepted name has 128 characters, as the expected symbol shows; one more is
	// refused below.
	std::string longest(BPrivate::kMaxClassNameLength, 'a');
	ASSERT_TRUE(BPrivate::instantiation_symbol(longest.c_str(), &symbol));
	EXPECT_EQ("_ZN128" + longest + "11InstantiateEP8BMessage", symbol);

	std::string tooLong = longest + "a";
	const char* refused[] = {NULL, "", "9Lives", "BPrivate::View", "A B",
		"Icon-2", tooLong.c_str()};
	for (const char* name : refused) {
		// Set anew each time to show that a refusal does not touch the output.
		symbol = "untouched";
		EXPECT_FALSE(BPrivate::instantiation_symbol(name, &symbol))
			<< (name != NULL ? name : "NULL");
		EXPECT_EQ("untouched", symbol);
	}
}


// EPROTO, the last row, has no status of its own and comes out as the general B_ERROR.
TEST(SupportTest, ErrnoValuesMapToStatusCodes)
{
	struct {
		int error;
		status_t status;
	} cases[] = {
		{0, B_OK}, {ENOENT, B_ENTRY_NOT_FOUND}, {EACCES, B_PERMISSION_DENIED},
		{ENOSPC, B_DEVICE_FULL}, {EIO, B_IO_ERROR}, {EEXIST, B_FILE_EXISTS},
		{ENOTDIR, B_NOT_A_DIRECTORY}, {EISDIR, B_IS_A_DIRECTORY},
		{EXDEV, B_CROSS_DEVICE_LINK}, {EINTR, B_INTERRUPTED},
		{ENOMEM, B_NO_MEMORY}, {EROFS, B_READ_ONLY_DEVICE},
		{EPROTO, B_ERROR},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.status, BPrivate::StatusForErrno(c.error)) << c.error;
}


TEST(SupportTest, MemoryStreams)
{
	char storage[8] = {};
	BMemoryIO fixed(storage, sizeof(storage));
	EXPECT_EQ(5, fixed.Write("hello", 5));
	// Five of the eight bytes are taken, so only "wor" fits and the short count is returned. Once
	// the buffer is full, a write is an error and not 0.
	EXPECT_EQ(3, fixed.Write("world", 5));
	EXPECT_EQ(B_BUFFER_OVERFLOW, fixed.Write("!", 1));
	EXPECT_EQ(0, memcmp(storage, "hellowor", 8));
	EXPECT_EQ(B_BUFFER_OVERFLOW, fixed.WriteExactly("xy", 2));
	fixed.Seek(0, SEEK_SET);
	char buffer[16] = {};
	size_t got = 0;
	// Nine bytes are asked for and eight exist: the call fails, but got still tells how many
	// arrived.
	EXPECT_EQ(B_IO_ERROR, fixed.ReadExactly(buffer, 9, &got));
	EXPECT_EQ(8u, got);

	const char constant[] = "abc";
	// A const buffer makes the stream read-only. The length 3 leaves out the terminating zero.
	BMemoryIO readOnly(constant, 3);
	EXPECT_EQ(B_NOT_ALLOWED, readOnly.Write("x", 1));
	EXPECT_EQ(B_NOT_ALLOWED, readOnly.SetSize(1));
	off_t size;
	ASSERT_EQ(B_OK, readOnly.GetSize(&size));
	EXPECT_EQ(3, size);

	BMallocIO growing;
	// With blocks this small the hundred writes force the buffer to grow many times, while
	// BufferLength must count only the bytes written.
	growing.SetBlockSize(3);
	for (int i = 0; i < 100; i++)
		ASSERT_EQ(1, growing.Write("x", 1));
	EXPECT_EQ(100u, growing.BufferLength());
	// Writing at 200 extends the length to 202 but leaves the position at 100.
	EXPECT_EQ(2, growing.WriteAt(200, "yz", 2));
	EXPECT_EQ(202u, growing.BufferLength());
	// The gap reads as zeros.
	EXPECT_EQ(0, ((const char*)growing.Buffer())[150]);
	EXPECT_EQ(100, growing.Position());
	ASSERT_EQ(B_OK, growing.SetSize(10));
	EXPECT_EQ(0, growing.ReadAt(10, buffer, 1));
	EXPECT_EQ(B_BAD_VALUE, growing.Seek(-1, SEEK_SET));
}


// A program finds its team through its own thread, as on the platform.
TEST(SupportTest, ThreadInfoNamesTheTeam)
{
	thread_info info;
	ASSERT_EQ(B_OK, get_thread_info(find_thread(NULL), &info));
	EXPECT_EQ(find_thread(NULL), info.thread);
	EXPECT_EQ((team_id)getpid(), info.team);
	EXPECT_NE('\0', info.name[0]);

	thread_id other = -1;
	thread_info otherInfo;
	status_t otherStatus = B_ERROR;
	// The worker only stores its results; they are read after join, when it can no longer change
	// them.
	std::thread worker([&] {
		other = find_thread(NULL);
		otherStatus = get_thread_info(other, &otherInfo);
	});
	worker.join();
	ASSERT_EQ(B_OK, otherStatus);
	EXPECT_NE(info.thread, other);
	EXPECT_EQ(info.team, otherInfo.team);

	EXPECT_EQ(B_BAD_THREAD_ID, get_thread_info(-1, &info));
	EXPECT_EQ(B_BAD_THREAD_ID, get_thread_info(0x7ffffff0, &info));
	EXPECT_EQ(B_BAD_VALUE, get_thread_info(find_thread(NULL), NULL));
}


// The identities are remembered; a forked child has its own, not its
// parent's.
TEST(SupportTest, ForkedChildKnowsItsOwnTeamAndThread)
{
	// Asked before the fork, so that remembered values exist which the child could wrongly
	// inherit.
	team_id parent = current_team();
	thread_id parentThread = find_thread(NULL);
	ASSERT_EQ((team_id)getpid(), parent);
	int fds[2];
	ASSERT_EQ(0, pipe(fds));
	pid_t child = fork();
	if (child == 0) {
		int32 seen[2] = {current_team(), find_thread(NULL)};
		// The child's only thread is its main thread, whose id on Linux equals the process id.
		bool right = seen[0] == (team_id)getpid() && seen[0] != parent
			&& seen[1] == (thread_id)getpid() && seen[1] != parentThread;
		ssize_t ignored = write(fds[1], seen, sizeof(seen));
		(void)ignored;
		// _exit ends the child without running the exit handlers or flushing the output buffers it
		// inherited from the test program.
		_exit(right ? 0 : 1);
	}
	ASSERT_GT(child, 0);
	// With the parent's write end closed, read returns at the end of the pipe if the child dies
	// without writing, instead of waiting forever.
	close(fds[1]);
	int32 seen[2] = {-1, -1};
	EXPECT_EQ((ssize_t)sizeof(seen), read(fds[0], seen, sizeof(seen)));
	close(fds[0]);
	int status = -1;
	ASSERT_EQ(child, waitpid(child, &status, 0));
	EXPECT_EQ(child, seen[0]);
	EXPECT_EQ(child, seen[1]);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	EXPECT_EQ(parent, current_team());
	EXPECT_EQ(parentThread, find_thread(NULL));
}
