// PropertyHarness.h: what Vrennel's property tests share: a VRNProperty that
// shows its settings and timer, a running looper with a way to wait until
// every message sent so far has been handled, a notifier that records what
// it is told, and readers of the property file and the session log.
#ifndef _PROPERTY_HARNESS_H
#define _PROPERTY_HARNESS_H

#include "VRNConstants.h"
#include "VRNProperty.h"

#include <Looper.h>
#include <Message.h>
#include <MessageRunner.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

// Opens the protected inspection points of VRNProperty.
class TestProperty : public VRNProperty {
public:
	// A copy of the container, taken under the lock.
			BMessage		SettingsCopy();
	// The check timer's period in microseconds and its count; false when
	// there is no timer or it cannot tell.
			bool			TimerInfo(bigtime_t* interval, int32* count);
			status_t		WriteNow() { return Write(); }
};

// A TestProperty whose thread runs; ended (locked and quit) on destruction.
class RunningProperty {
public:
							RunningProperty(BHandler* notifier = NULL);
							~RunningProperty();

			TestProperty*	operator->() const { return fProperty; }
			TestProperty*	Get() const { return fProperty; }

	// Posts the message and waits (bounded) until it has been handled.
			void			Deliver(const BMessage& message);
	// Waits until every message posted so far has been handled: a message
	// nobody handles comes back as B_MESSAGE_NOT_UNDERSTOOD once the queue
	// ahead of it is done. Returns the reply's what-code (0 on timeout).
			uint32			Sync(uint32 what = 'Tsyn');

private:
			TestProperty*	fProperty;
};

// A looper that records the what-code of every message it receives.
class RecordingLooper : public BLooper {
public:
							RecordingLooper();

	virtual	void			MessageReceived(BMessage* message);

			std::vector<uint32> Received();
	// Waits until count messages with this what-code came, at most timeout.
			bool			WaitFor(uint32 what, size_t count,
								bigtime_t timeout);

private:
			std::mutex		fLock;
			std::condition_variable fChanged;
			std::vector<uint32>	fReceived;
};

BMessage Command(uint32 what);
BMessage Command(uint32 what, int32 data);
BMessage Command(uint32 what, const char* data);

// The property file and its folder as Linux paths under the test's
// XDG_CONFIG_HOME.
std::string PropertyDirectory();
// Removes the settings folder "Sorvanti" whole, whatever stands there.
void ResetSettingsFolder();
std::string PropertyPath();
bool PropertyFileExists();
// Reads and unflattens the property file; false when missing or damaged.
bool ReadPropertyFile(BMessage* settings);
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
// Writes a property file holding settings, as if an earlier run had.
void WritePropertyFile(const BMessage& settings);
// The names of the container's fields, sorted.
std::vector<std::string> FieldNames(const BMessage& settings);
// The property file's inode and modification time ("" when missing): each
// write renames a new file into place, so an unchanged stamp means nothing
// was written. (The inode alone is not enough: a file system may hand the
// number of a removed file to the next one.)
std::string PropertyStamp();

// The session log (kits/app/shared/SessionLog.h): the texts of its lines, the
// "<time> <program>[<pid>] " prefix cut off (lines of standard error read
// "<program>/stderr[<pid>] "). EnsureSessionFolder() makes the folder, so
// that the kits log into it, and sends standard error there as the Deskbar
// does.
void EnsureSessionFolder();
std::vector<std::string> SessionLogTexts();
// The sound events played so far, in order ("Beep", "New E-mail").
std::vector<std::string> SoundEvents();

#endif // _PROPERTY_HARNESS_H
