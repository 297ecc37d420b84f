// VRNProperty.cpp: the looper's life, the property file, the schedule's
// getters and setters, and the dispatch of command messages. The registry,
// the schedule rule and the check cycle live in the files named after them.
#include "VRNProperty.h"

#include "VRNConstants.h"
#include "VRNPropertyPrivate.h"

#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <Handler.h>
#include <MessageRunner.h>
#include <Messenger.h>
#include <OS.h>
#include <Path.h>
#include <String.h>

#include <atomic>
#include <memory>
#include <new>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

#include "VRNAccountDialog.h"


namespace {

// A write puts its new file into a folder of its own beside the property
// file, named after the property file, the team and a number unique within
// the team, so that two writers (the Deskbar's looper and an installer's)
// never meet in one folder. Nobody but the owner may enter that folder, so
// the new file is private from its first instant, whatever mode it is
// created with: a descriptor on it can only be had through the folder.
const char* const kTemporaryLeafPrefix = "property.tmp.";
const char* const kTemporaryFileName = "property";

std::atomic<int32> sTemporaryCounter(0);

// The property file is private to its owner, and so is the folder that a
// new one is written in.
const mode_t kPropertyFileMode = 0600;
const mode_t kTemporaryFolderMode = 0700;
const mode_t kPropertyDirectoryMode = 0755;

// A stale folder of a crashed team with the same number is skipped; this
// many tries are more than any crash leaves behind.
const int32 kTemporaryFolderTries = 100;


BString
TemporaryFolderPath(const char* folder)
{
	BString path(folder);
	path << "/" << kTemporaryLeafPrefix << (int)vrn_current_team() << "."
		<< (int)sTemporaryCounter.fetch_add(1);
	return path;
}


// Removes a folder of one write and the file in it.
void
RemoveTemporaryFolder(const char* path)
{
	BDirectory folder(path);
	if (folder.InitCheck() == B_OK) {
		std::vector<BEntry> inside;
		BEntry entry;
		while (folder.GetNextEntry(&entry) == B_OK)
			inside.push_back(entry);
		for (size_t i = 0; i < inside.size(); i++)
			inside[i].Remove();
	}
	BEntry(path).Remove();
}


// Removes what writes cut short by a crash left in folder: they never
// became the property file. A writer in another process that is in the
// middle of its write at this very moment loses that one write (its rename
// fails and its earlier file stays), never the file.
void
RemoveStaleTemporaries(const char* folderPath)
{
	BDirectory directory(folderPath);
	if (directory.InitCheck() != B_OK)
		return;
	std::vector<BEntry> stale;
	BEntry entry;
	while (directory.GetNextEntry(&entry) == B_OK) {
		char name[B_FILE_NAME_LENGTH];
		if (entry.GetName(name) == B_OK
			&& strncmp(name, kTemporaryLeafPrefix,
				strlen(kTemporaryLeafPrefix)) == 0
			&& !entry.IsSymLink())
			stale.push_back(entry);
	}
	for (size_t i = 0; i < stale.size(); i++) {
		if (stale[i].IsDirectory()) {
			BPath path;
			if (stale[i].GetPath(&path) == B_OK)
				RemoveTemporaryFolder(path.Path());
		} else
			stale[i].Remove();
	}
}


// Says on standard error why the property file cannot be written, for the
// person who keeps it where it is.
void
ReportUnwritable(const char* why)
{
	fprintf(stderr, "Vrennel: cannot write the property file %s: %s; it "
		"stays as it was.\n", kPropertyPath, why);
	fflush(stderr);
}


// The file a write replaces: the property file, or the file its symbolic
// link points to. People keep their settings in a folder of their own and
// link them in; the link stays, and the new file goes beside its target.
// A link that leads nowhere, or to a folder, is refused.
status_t
WriteTarget(BPath* target)
{
	BEntry entry(kPropertyPath);
	status_t status = entry.InitCheck();
	if (status != B_OK)
		return status;
	if (!entry.IsSymLink())
		return entry.GetPath(target);

	BEntry resolved(kPropertyPath, true);
	status = resolved.InitCheck();
	if (status == B_OK && (resolved.IsSymLink() || !resolved.Exists()))
		status = B_ENTRY_NOT_FOUND;
	if (status != B_OK) {
		ReportUnwritable("it is a symbolic link to nothing");
		return status;
	}
	if (resolved.IsDirectory()) {
		ReportUnwritable("it is a symbolic link to a folder");
		return B_IS_A_DIRECTORY;
	}
	if (!resolved.IsFile()) {
		ReportUnwritable("it is a symbolic link to something not a file");
		return B_NOT_ALLOWED;
	}
	return resolved.GetPath(target);
}


// Writes all of size bytes, however the file splits the write.
status_t
WriteAll(BFile& file, const char* data, ssize_t size)
{
	while (size > 0) {
		ssize_t written = file.Write(data, size);
		if (written < 0)
			return (status_t)written;
		if (written == 0)
			return B_IO_ERROR;
		data += written;
		size -= written;
	}
	return B_OK;
}

}	// namespace


team_id
vrn_current_team()
{
	thread_info info;
	if (get_thread_info(find_thread(NULL), &info) != B_OK)
		return -1;
	return info.team;
}


size_t
vrn_bounded_length(const char* text, size_t size)
{
	const void* end = memchr(text, '\0', size);
	return end != NULL ? (size_t)((const char*)end - text) : size;
}


bool
vrn_copy_record_item(const BMessage& settings, int32 index, void* record)
{
	memset(record, 0, kRecordSize);
	const void* data = NULL;
	ssize_t size = 0;
	if (settings.FindData(kFieldPop, B_RAW_TYPE, index, &data, &size) != B_OK
		|| data == NULL || size <= 0)
		return false;
	memcpy(record, data, min_c((size_t)size, (size_t)kRecordSize));
	return size == kRecordSize;
}


void
vrn_copy_host_item(const BMessage& settings, int32 index, char* host)
{
	memset(host, 0, kHostBufferSize);
	const void* data = NULL;
	ssize_t size = 0;
	if (settings.FindData(kFieldSmtp, B_STRING_TYPE, index, &data, &size)
			!= B_OK || data == NULL || size <= 0)
		return;
	// The item's bytes need not hold a NUL where they should: copy the text
	// up to its NUL, the item's end or 63 characters, whichever comes first.
	size_t length = vrn_bounded_length((const char*)data,
		min_c((size_t)size, (size_t)kHostBufferSize - 1));
	memcpy(host, data, length);
}


// #pragma mark - life


VRNProperty::VRNProperty()
	:
	BLooper(kPropertyLooperName, B_NORMAL_PRIORITY, 100),
	fSettings(),
	fCheckTimer(NULL),
	fNotifier(NULL)
{
	Read();
	InitContainer();
	// A loan in the file means a check or a switch died in the middle: the
	// service gets the active settings back now, before anyone looks at
	// it, unless the team that lent it still runs and is lending still.
	ReclaimMailService(true);

	BMessage tick(MSG_AUTO_CHECK);
	fCheckTimer = new BMessageRunner(BMessenger(this), &tick,
		(bigtime_t)CheckInterval() * 1000000LL, -1);
}


VRNProperty::~VRNProperty()
{
	delete fCheckTimer;
	fCheckTimer = NULL;
}


// #pragma mark - the property file


void
VRNProperty::Read()
{
	VRNLocker lock(this);

	RemoveStaleTemporaries(kPropertyDirectory);
	BEntry entry(kPropertyPath);
	if (entry.IsSymLink()) {
		BEntry target(kPropertyPath, true);
		BPath targetPath;
		BPath folder;
		if (target.IsFile() && target.GetPath(&targetPath) == B_OK
			&& targetPath.GetParent(&folder) == B_OK)
			RemoveStaleTemporaries(folder.Path());
	}

	BFile file;
	if (file.SetTo(kPropertyPath, B_READ_ONLY) != B_OK)
		return;
	if (fSettings.Unflatten(&file) != B_OK) {
		// A damaged file: start from an empty container; the defaults
		// come next.
		fSettings.MakeEmpty();
		fSettings.what = 0;
	}
}


status_t
VRNProperty::Write()
{
	VRNLocker lock(this);

	// Flatten first: a container that cannot be flattened never touches
	// the file.
	ssize_t size = fSettings.FlattenedSize();
	if (size < 0)
		return (status_t)size;
	std::unique_ptr<char[]> buffer(new(std::nothrow) char[size]);
	if (!buffer)
		return B_NO_MEMORY;
	status_t status = fSettings.Flatten(buffer.get(), size);
	if (status != B_OK)
		return status;

	create_directory(kPropertyDirectory, kPropertyDirectoryMode);

	BPath target;
	status = WriteTarget(&target);
	if (status != B_OK)
		return status;
	BPath folderPath;
	status = target.GetParent(&folderPath);
	if (status != B_OK)
		return status;
	BDirectory folder(folderPath.Path());
	status = folder.InitCheck();
	if (status != B_OK)
		return status;

	// The new content goes into a private folder beside the file it
	// replaces (see kTemporaryLeafPrefix), is synced, and is renamed over
	// that file; then the folder is synced so the rename lasts. Until the
	// rename the earlier file is untouched, so a failure at any step (or a
	// crash) leaves it complete. Both creations are exclusive: a folder or
	// link planted under the name is never written through.
	BString temporaryFolder;
	for (int32 i = 0; i < kTemporaryFolderTries; i++) {
		temporaryFolder = TemporaryFolderPath(folderPath.Path());
		status = folder.CreateDirectory(temporaryFolder.String(), NULL);
		if (status != B_FILE_EXISTS)
			break;
	}
	if (status != B_OK)
		return status;
	{
		// The folder is closed to others before anything is put in it.
		BNode node(temporaryFolder.String());
		status = node.InitCheck();
		if (status == B_OK)
			status = node.SetPermissions(kTemporaryFolderMode);
	}

	BString temporaryPath(temporaryFolder);
	temporaryPath << "/" << kTemporaryFileName;
	BFile file;
	if (status == B_OK) {
		status = file.SetTo(temporaryPath.String(),
			B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS);
	}
	if (status == B_OK)
		status = file.SetPermissions(kPropertyFileMode);
	if (status == B_OK)
		status = WriteAll(file, buffer.get(), size);
	if (status == B_OK)
		status = file.Sync();
	file.Unset();

	if (status == B_OK) {
		BEntry temporary(temporaryPath.String());
		status = temporary.Rename(target.Path(), true);
	}
	RemoveTemporaryFolder(temporaryFolder.String());
	if (status != B_OK)
		return status;

	return folder.Sync();
}


void
VRNProperty::InitContainer()
{
	static const struct {
		const char*	name;
		int32		value;
	} kDefaults[] = {
		{ kFieldCheckDays, kDefaultCheckDays },
		{ kFieldCheckInterval, kDefaultCheckInterval },
		{ kFieldCheckBegin, kDefaultCheckBegin },
		{ kFieldCheckEnd, kDefaultCheckEnd },
	};

	for (size_t i = 0; i < sizeof(kDefaults) / sizeof(kDefaults[0]); i++) {
		type_code type;
		if (fSettings.GetInfo(kDefaults[i].name, &type) != B_OK)
			fSettings.AddInt32(kDefaults[i].name, kDefaults[i].value);
	}
}


// #pragma mark - schedule


int32
VRNProperty::_GetSchedule(const char* field, int32 defaultValue)
{
	VRNLocker lock(this);
	int32 value;
	if (fSettings.FindInt32(field, 0, &value) != B_OK)
		return defaultValue;
	return value;
}


void
VRNProperty::_SetSchedule(const char* field, int32 value)
{
	VRNLocker lock(this);
	if (fSettings.ReplaceInt32(field, 0, value) != B_OK) {
		// Only a damaged file holds the field with another type (or
		// without items); replacing it whole keeps the user's choice.
		fSettings.RemoveName(field);
		fSettings.AddInt32(field, value);
	}
	Write();
}


int32
VRNProperty::CheckDays()
{
	return _GetSchedule(kFieldCheckDays, kDefaultCheckDays);
}


int32
VRNProperty::CheckInterval()
{
	return _GetSchedule(kFieldCheckInterval, kDefaultCheckInterval);
}


int32
VRNProperty::CheckBeginTime()
{
	return _GetSchedule(kFieldCheckBegin, kDefaultCheckBegin);
}


int32
VRNProperty::CheckEndTime()
{
	return _GetSchedule(kFieldCheckEnd, kDefaultCheckEnd);
}


void
VRNProperty::SetCheckDays(int32 value)
{
	_SetSchedule(kFieldCheckDays, value);
}


void
VRNProperty::SetCheckBeginTime(int32 value)
{
	_SetSchedule(kFieldCheckBegin, value);
}


void
VRNProperty::SetCheckEndTime(int32 value)
{
	_SetSchedule(kFieldCheckEnd, value);
}


void
VRNProperty::SetNotifier(BHandler* notifier)
{
	fNotifier = notifier;
}


void
VRNProperty::_SendToNotifier(uint32 what)
{
	if (fNotifier == NULL)
		return;
	BMessenger(fNotifier).SendMessage(what);
}


// #pragma mark - dispatch


void
VRNProperty::MessageReceived(BMessage* message)
{
	int32 number;
	const char* name;

	switch (message->what) {
		case MSG_AUTO_CHECK:
			AutoCheck();
			break;

		case MSG_CHECK_NOW:
			CheckNow();
			break;

		case MSG_LAUNCH_PREFS:
			LaunchEMailPrefs();
			break;

		case MSG_NEW_ACCOUNT_REQUEST:
			_OpenAccountDialog();
			break;

		case MSG_NEW_ACCOUNT:
			if (message->FindString("data", &name) != B_OK || name[0] == '\0'
				|| IndexOfAccount(name) >= 0)
				break;
			AddAccount(name);
			SetActiveAccount(name);
			break;

		case MSG_REMOVE_ACCOUNT_REQUEST:
			_HandleRemoveRequest(message);
			break;

		case MSG_REMOVE_ACCOUNT:
			if (message->FindInt32("which", &number) != B_OK || number != 0
				|| message->FindString("data", &name) != B_OK)
				break;
			{
				// The name lives in the message, which the switch does not
				// touch; copy it all the same, so the removal never depends
				// on that.
				BString copy(name);
				SetActiveAccount(NULL);
				// A switch that did not go on (the E-mail preferences
				// would not quit) leaves an account active; nothing is
				// removed then, so no account is lost while its settings
				// may still be saved.
				char* still = ActiveAccount();
				if (still != NULL) {
					free(still);
					break;
				}
				RemoveAccount(copy.String());
			}
			break;

		case MSG_SET_ACTIVE_ACCOUNT:
			if (message->FindString("data", &name) == B_OK)
				SetActiveAccount(name);
			break;

		case MSG_SET_CHECK_BEGIN:
			if (message->FindInt32("data", &number) == B_OK)
				SetCheckBeginTime(number);
			break;

		case MSG_SET_CHECK_DAYS:
			if (message->FindInt32("data", &number) == B_OK)
				SetCheckDays(number);
			break;

		case MSG_SET_CHECK_END:
			if (message->FindInt32("data", &number) == B_OK)
				SetCheckEndTime(number);
			break;

		case MSG_SET_CHECK_INTERVAL:
			if (message->FindInt32("data", &number) == B_OK)
				SetCheckInterval(number);
			break;

		default:
			BLooper::MessageReceived(message);
			break;
	}
}


void
VRNProperty::_OpenAccountDialog()
{
	// Every request opens a dialog of its own; the dialog owns its reply
	// and ends itself.
	VRNAccountDialog* dialog = new VRNAccountDialog(this,
		new BMessage(MSG_NEW_ACCOUNT));
	dialog->Go();
}
