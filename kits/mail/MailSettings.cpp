// MailSettings.cpp: the mail service's settings file (MailSettings.h,
// docs/mail-service.md).

#include "MailSettings.h"

#include "MailFiles.h"
#include "MailSecrets.h"

#include <SessionFolder.h>
#include <SessionLog.h>

#include <fcntl.h>

#include <stddef.h>
#include <string.h>
#include <unistd.h>

// The record's offsets are part of the mail kit's contract: programs copy
// and compare the 400 bytes whole and read the first fields by offset.
static_assert(sizeof(mail_pop_account) == 400, "mail_pop_account is 400 bytes");
static_assert(offsetof(mail_pop_account, pop_name) == 0, "user name at 0");
static_assert(offsetof(mail_pop_account, pop_password) == 32, "password at 32");
static_assert(offsetof(mail_pop_account, pop_host) == 64, "POP host at 64");
static_assert(offsetof(mail_pop_account, real_name) == 128, "real name at 128");
static_assert(offsetof(mail_pop_account, reply_to) == 256, "reply-to at 256");
static_assert(offsetof(mail_pop_account, days) == 384, "check days at 384");
static_assert(offsetof(mail_pop_account, interval) == 388, "interval at 388");
static_assert(offsetof(mail_pop_account, begin_time) == 392, "begin at 392");
static_assert(offsetof(mail_pop_account, end_time) == 396, "end at 396");
static_assert(sizeof(mail_notification) == 2
	&& offsetof(mail_notification, beep) == 1, "sound flag at byte 1");

namespace BPrivate {

namespace {

// Larger files are damaged; reading stops there.
const size_t kMaxReadSize = 4096;

}	// namespace


uint32
MailSettingsChecksum(const void* data, size_t size)
{
	static uint32 sTable[256];
	static bool sTableReady = [] {
		for (uint32 i = 0; i < 256; i++) {
			uint32 value = i;
			for (int bit = 0; bit < 8; bit++)
				value = (value & 1) != 0 ? 0xEDB88320u ^ (value >> 1) : value >> 1;
			sTable[i] = value;
		}
		return true;
	}();
	(void)sTableReady;

	const uint8* bytes = (const uint8*)data;
	uint32 crc = 0xFFFFFFFFu;
	for (size_t i = 0; i < size; i++)
		crc = sTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
	return crc ^ 0xFFFFFFFFu;
}


namespace {


void
PutUInt32(std::string& out, uint32 value)
{
	for (int i = 0; i < 4; i++)
		out.push_back((char)((value >> (8 * i)) & 0xFF));
}


uint32
GetUInt32(const char* in)
{
	const uint8* bytes = (const uint8*)in;
	return (uint32)bytes[0] | ((uint32)bytes[1] << 8) | ((uint32)bytes[2] << 16)
		| ((uint32)bytes[3] << 24);
}


bool
HasNul(const char* text, size_t size)
{
	return memchr(text, '\0', size) != NULL;
}


// The checks that a record must pass to be stored or read; NULL when it
// passes.
const char*
RecordFault(const MailServiceSettings& settings)
{
	const mail_pop_account& account = settings.account;
	if (!HasNul(account.pop_name, sizeof(account.pop_name)))
		return "user name";
	if (!HasNul(account.pop_password, sizeof(account.pop_password)))
		return "password";
	if (!HasNul(account.pop_host, sizeof(account.pop_host)))
		return "POP host";
	if (!HasNul(account.real_name, sizeof(account.real_name)))
		return "real name";
	if (!HasNul(account.reply_to, sizeof(account.reply_to)))
		return "reply-to";
	if (!HasNul(settings.smtpHost, sizeof(settings.smtpHost)))
		return "SMTP host";
	if (account.days < B_CHECK_NEVER || account.days > B_CHECK_CONTINUOUSLY)
		return "check days";
	if (account.interval < 0)
		return "interval";
	if (account.begin_time < 0 || account.begin_time >= kSecondsPerDay)
		return "begin time";
	if (account.end_time < 0 || account.end_time >= kSecondsPerDay)
		return "end time";
	return NULL;
}


status_t
WriteSettingsTo(const std::string& path, const MailServiceSettings& settings)
{
	std::string::size_type slash = path.rfind('/');
	if (path.empty() || slash == std::string::npos)
		return B_ENTRY_NOT_FOUND;
	status_t status = MakeMailFolder(path.substr(0, slash));
	if (status != B_OK)
		return status;
	return WriteFileAtomically(path, EncodeMailSettings(settings));
}


// Reads one settings file: B_OK with the settings (empty when there is no
// file or it is damaged, *reason then saying why), or a read error.
status_t
ReadSettingsFrom(const std::string& path, MailServiceSettings* settings,
	const char** reason, bool* found)
{
	settings->MakeEmpty();
	*reason = NULL;
	*found = false;
	std::string data;
	status_t status = ReadSmallFile(path, kMaxReadSize, &data);
	if (status == B_ENTRY_NOT_FOUND)
		return B_OK;
	*found = true;
	if (status == B_BUFFER_OVERFLOW) {
		*reason = "size";
		return B_OK;
	}
	if (status != B_OK)
		return status;
	if (DecodeMailSettings(data, settings, reason) != B_OK)
		settings->MakeEmpty();
	return B_OK;
}

}	// namespace


MailServiceSettings::MailServiceSettings()
{
	MakeEmpty();
}


void
MailServiceSettings::MakeEmpty()
{
	memset(&account, 0, sizeof(account));
	memset(smtpHost, 0, sizeof(smtpHost));
	memset(&notification, 0, sizeof(notification));
}


std::string
EncodeMailSettings(const MailServiceSettings& settings)
{
	std::string out(kMailSettingsMagic, sizeof(kMailSettingsMagic));
	PutUInt32(out, kMailSettingsVersion);
	PutUInt32(out, (uint32)kMailSettingsPayloadSize);

	const mail_pop_account& account = settings.account;
	out.append((const char*)&account, offsetof(mail_pop_account, days));
	PutUInt32(out, (uint32)account.days);
	PutUInt32(out, (uint32)account.interval);
	PutUInt32(out, (uint32)account.begin_time);
	PutUInt32(out, (uint32)account.end_time);
	out.append(settings.smtpHost, sizeof(settings.smtpHost));
	out.push_back(settings.notification.alert ? 1 : 0);
	out.push_back(settings.notification.beep ? 1 : 0);
	PutUInt32(out, MailSettingsChecksum(out.data(), out.size()));
	return out;
}


status_t
DecodeMailSettings(const std::string& data, MailServiceSettings* settings,
	const char** reason)
{
	const char* fault = NULL;
	settings->MakeEmpty();
	const char* bytes = data.data();
	size_t checked = kMailSettingsFileSize - 4;
	if (data.size() != kMailSettingsFileSize)
		fault = "size";
	else if (memcmp(bytes, kMailSettingsMagic, sizeof(kMailSettingsMagic)) != 0)
		fault = "magic";
	else if (GetUInt32(bytes + 8) != kMailSettingsVersion)
		fault = "version";
	else if (GetUInt32(bytes + 12) != kMailSettingsPayloadSize)
		fault = "payload size";
	else if (GetUInt32(bytes + checked) != MailSettingsChecksum(bytes, checked))
		fault = "checksum";

	if (fault == NULL) {
		const char* payload = bytes + kMailSettingsHeaderSize;
		mail_pop_account& account = settings->account;
		memcpy(&account, payload, offsetof(mail_pop_account, days));
		const char* numbers = payload + offsetof(mail_pop_account, days);
		account.days = (int32)GetUInt32(numbers);
		account.interval = (int32)GetUInt32(numbers + 4);
		account.begin_time = (int32)GetUInt32(numbers + 8);
		account.end_time = (int32)GetUInt32(numbers + 12);
		memcpy(settings->smtpHost, payload + 400, sizeof(settings->smtpHost));
		uint8 alert = (uint8)payload[464];
		uint8 beep = (uint8)payload[465];
		if (alert > 1 || beep > 1)
			fault = "notification";
		settings->notification.alert = alert != 0;
		settings->notification.beep = beep != 0;
		if (fault == NULL)
			fault = RecordFault(*settings);
	}

	if (reason != NULL)
		*reason = fault;
	if (fault != NULL) {
		settings->MakeEmpty();
		return B_BAD_DATA;
	}
	return B_OK;
}


status_t
LoadMailSettings(MailServiceSettings* settings, const char** reason)
{
	const char* fault = NULL;
	bool found = false;
	status_t status = B_OK;
	std::string volatilePath = MailVolatileSettingsPath();
	if (!volatilePath.empty()) {
		status = ReadSettingsFrom(volatilePath, settings, &fault, &found);
		// Unsaved settings that cannot be used give way to the saved ones.
		if (status == B_OK && found && fault == NULL) {
			if (reason != NULL)
				*reason = NULL;
			return B_OK;
		}
	}
	std::string path = MailServiceSettingsPath();
	if (path.empty()) {
		settings->MakeEmpty();
		return B_ENTRY_NOT_FOUND;
	}
	status = ReadSettingsFrom(path, settings, &fault, &found);
	if (reason != NULL)
		*reason = fault;
	return status;
}


namespace {

// Says once per session (once per process without a session folder) that
// a password stays in the settings file, and why.
void
LogPasswordInFile(const std::string& reason)
{
	static bool sLogged = false;
	if (sLogged)
		return;
	// The session folder, not the mail service's own runtime folder, keeps
	// the mark: the session log is the session's.
	std::string folder;
	if (session_folder(&folder) == B_OK) {
		int fd = open((folder + "/mail-password-in-file-logged").c_str(),
			O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
		if (fd < 0) {
			sLogged = true;
			return;
		}
		close(fd);
	}
	sLogged = true;
	session_log("mail kit: %s; the password stays in the settings file "
		"(mode 0600)", reason.c_str());
}


// A password typed into the record goes into the keyring when a Secret
// Service takes it, and the record keeps the reference; otherwise it stays
// in the record, as it always did.
void
KeepPasswordInKeyring(MailServiceSettings& settings)
{
	mail_pop_account& account = settings.account;
	if (account.pop_password[0] == '\0'
		|| IsMailSecretReference(account.pop_password,
			sizeof(account.pop_password)))
		return;
	char reference[sizeof(account.pop_password)];
	std::string reason;
	status_t status = StoreMailSecret(account.pop_name, account.pop_host,
		account.pop_password, reference, sizeof(reference), &reason);
	if (status != B_OK) {
		LogPasswordInFile(reason);
		return;
	}
	explicit_bzero(account.pop_password, sizeof(account.pop_password));
	memcpy(account.pop_password, reference, strlen(reference) + 1);
}

}	// namespace


status_t
UpdateMailSettings(const std::function<void(MailServiceSettings&)>& change,
	bool save)
{
	std::string folder = MailSettingsFolder();
	if (folder.empty())
		return B_ENTRY_NOT_FOUND;
	// Going on without the lock would risk losing a change made at the same
	// time by another process; better to report that nothing changed.
	MailSettingsLock lock(folder);
	if (lock.Status() != B_OK)
		return lock.Status();

	MailServiceSettings settings;
	status_t status = LoadMailSettings(&settings);
	if (status != B_OK && status != B_ENTRY_NOT_FOUND)
		return status;
	change(settings);
	if (RecordFault(settings) != NULL)
		return B_BAD_VALUE;
	KeepPasswordInKeyring(settings);

	std::string volatilePath = MailVolatileSettingsPath();
	if (!save && !volatilePath.empty())
		return WriteSettingsTo(volatilePath, settings);

	status = WriteSettingsTo(MailServiceSettingsPath(), settings);
	if (status == B_OK && !volatilePath.empty())
		unlink(volatilePath.c_str());
	return status;
}


status_t
CopyMailText(char* buffer, size_t size, const char* text)
{
	size_t length = text != NULL ? strlen(text) : 0;
	if (length >= size) {
		memset(buffer, 0, size);
		return B_NAME_TOO_LONG;
	}
	memset(buffer, 0, size);
	if (length > 0)
		memcpy(buffer, text, length);
	return B_OK;
}

}	// namespace BPrivate
