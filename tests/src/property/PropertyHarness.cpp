// PropertyHarness.cpp: the shared fixtures of Vrennel's property tests.
#include "PropertyHarness.h"

#include <Messenger.h>
#include <OS.h>

#include <SessionFolder.h>
#include <SessionLog.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdlib.h>
#include <sys/stat.h>


// Drives a running looper from the test's thread and reads back what it left on disk. A test posts
// a command through Deliver(), which returns once a probe queued behind the command has been
// answered, so the settings, the property file and the session log can then be checked without
// sleeping. The paths are worked out from the environment anew at each call.
BMessage
TestProperty::SettingsCopy()
{
	Lock();
	BMessage copy(Settings());
	Unlock();
	return copy;
}


bool
TestProperty::TimerInfo(bigtime_t* interval, int32* count)
{
	Lock();
	const BMessageRunner* timer = CheckTimer();
	bool ok = timer != NULL && timer->GetInfo(interval, count) == B_OK;
	Unlock();
	return ok;
}


RunningProperty::RunningProperty(BHandler* notifier)
	:
	fProperty(new TestProperty)
{
	// Set before Run(), while no message can be handled yet, so the first one already finds the
	// notifier.
	fProperty->SetNotifier(notifier);
	fProperty->Run();
}


RunningProperty::~RunningProperty()
{
	// Quit() needs the looper locked and deletes it, so fProperty is not deleted here as well.
	if (fProperty->Lock())
		fProperty->Quit();
}


void
RunningProperty::Deliver(const BMessage& message)
{
	BMessage copy(message);
	// A failed ASSERT leaves only this method: the calling test is marked as failed but goes on.
	ASSERT_EQ(fProperty->PostMessage(&copy), B_OK);
	ASSERT_EQ(Sync(), (uint32)B_MESSAGE_NOT_UNDERSTOOD);
}


// The first limit below is for getting the probe into the looper's queue, the second for its
// reply. A failed send gives 0, which Deliver() reports as a failure.
uint32
RunningProperty::Sync(uint32 what)
{
	BMessage probe(what);
	BMessage reply;
	// Ten seconds: a switch may wait five for the E-mail preferences.
	if (BMessenger(fProperty).SendMessage(&probe, &reply, 10000000LL,
			20000000LL) != B_OK)
		return 0;
	return reply.what;
}


RecordingLooper::RecordingLooper()
	:
	BLooper("recorder")
{
}


void
RecordingLooper::MessageReceived(BMessage* message)
{
	// Messages arrive on the looper's thread while the test's thread reads the list, so both sides
	// take fLock.
	std::lock_guard<std::mutex> guard(fLock);
	fReceived.push_back(message->what);
	fChanged.notify_all();
}


std::vector<uint32>
RecordingLooper::Received()
{
	std::lock_guard<std::mutex> guard(fLock);
	return fReceived;
}


bool
RecordingLooper::WaitFor(uint32 what, size_t count, bigtime_t timeout)
{
	// The wait gives up the lock so that messages can be recorded. It counts from the looper's
	// start, not from this call: after two matching messages, a count of 2 returns at once and
	// waiting for another needs 3.
	std::unique_lock<std::mutex> guard(fLock);
	return fChanged.wait_for(guard, std::chrono::microseconds(timeout), [&] {
		return (size_t)std::count(fReceived.begin(), fReceived.end(), what)
			>= count;
	});
}


BMessage
Command(uint32 what)
{
	return BMessage(what);
}


BMessage
Command(uint32 what, int32 data)
{
	BMessage message(what);
	message.AddInt32("data", data);
	return message;
}


BMessage
Command(uint32 what, const char* data)
{
	BMessage message(what);
	message.AddString("data", data);
	return message;
}


std::string
PropertyDirectory()
{
	const char* config = getenv("XDG_CONFIG_HOME");
	// An empty XDG_CONFIG_HOME counts as unset; HOME must then be set.
	std::string base = config != NULL && config[0] != '\0'
		? std::string(config) : std::string(getenv("HOME")) + "/.config";
	return base + "/Sorvanti/Vrennel";
}


void
ResetSettingsFolder()
{
	std::string folder = PropertyDirectory();
	folder = folder.substr(0, folder.rfind('/'));
	std::string command = "rm -rf '" + folder + "'";
	ASSERT_EQ(system(command.c_str()), 0);
}


std::string
PropertyPath()
{
	return PropertyDirectory() + "/property";
}


bool
PropertyFileExists()
{
	struct stat st;
	return stat(PropertyPath().c_str(), &st) == 0;
}


std::string
ReadFileBytes(const std::string& path)
{
	// A file that cannot be opened reads as "", just like an empty one.
	std::ifstream in(path, std::ios::binary);
	std::ostringstream bytes;
	bytes << in.rdbuf();
	return bytes.str();
}


void
WriteFileBytes(const std::string& path, const std::string& bytes)
{
	// The path needs a slash: "/a/b/property" makes "/a/b".
	std::string command = "mkdir -p '" + path.substr(0, path.rfind('/'))
		+ "'";
	ASSERT_EQ(system(command.c_str()), 0);
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(bytes.data(), bytes.size());
	ASSERT_TRUE(out.good());
}


bool
ReadPropertyFile(BMessage* settings)
{
	if (!PropertyFileExists())
		return false;
	std::string bytes = ReadFileBytes(PropertyPath());
	return settings->Unflatten(bytes.data(), bytes.size()) == B_OK;
}


void
WritePropertyFile(const BMessage& settings)
{
	ssize_t size = settings.FlattenedSize();
	ASSERT_GT(size, 0);
	std::string bytes(size, '\0');
	ASSERT_EQ(settings.Flatten(&bytes[0], size), B_OK);
	WriteFileBytes(PropertyPath(), bytes);
}


std::vector<std::string>
FieldNames(const BMessage& settings)
{
	std::vector<std::string> names;
	char* name;
	type_code type;
	int32 count;
	for (int32 i = 0; settings.GetInfo(B_ANY_TYPE, i, &name, &type, &count)
			== B_OK; i++)
		names.push_back(name);
	// Sorting lets tests compare names whatever order the fields were added in.
	std::sort(names.begin(), names.end());
	return names;
}


std::string
PropertyStamp()
{
	struct stat st;
	if (stat(PropertyPath().c_str(), &st) != 0)
		return "";
	// Good for comparing only: the nanoseconds are not padded, so 5 s and 7 ns ends in "5.7".
	return std::to_string((unsigned long long)st.st_ino) + "/"
		+ std::to_string((long long)st.st_mtim.tv_sec) + "."
		+ std::to_string((long long)st.st_mtim.tv_nsec);
}


void
EnsureSessionFolder()
{
	std::string path;
	ASSERT_EQ(BPrivate::session_folder(&path), B_OK);
	// The test hosts the looper as the Deskbar does, and keeps what
	// Vrennel writes to standard error in the session log the same way.
	ASSERT_EQ(BPrivate::capture_standard_error(), B_OK);
}


std::vector<std::string>
SessionLogTexts()
{
	char buffer[1024];
	std::vector<std::string> texts;
	std::ifstream in(BPrivate::session_log_path_for(buffer, sizeof(buffer)));
	std::string line;
	while (std::getline(in, line)) {
		// The first "] " ends the prefix, so brackets later in the text survive; a line without
		// one is skipped.
		size_t start = line.find("] ");
		if (start != std::string::npos)
			texts.push_back(line.substr(start + 2));
	}
	return texts;
}


std::vector<std::string>
SoundEvents()
{
	std::vector<std::string> sounds;
	for (const std::string& text : SessionLogTexts()) {
		// Seven is the length of "sound: ", so "sound: Beep" gives "Beep".
		if (text.compare(0, 7, "sound: ") == 0)
			sounds.push_back(text.substr(7));
	}
	return sounds;
}
