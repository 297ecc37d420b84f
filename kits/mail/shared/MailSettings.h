// MailSettings.h: the mail service's settings and their file
// (kits/mail/MailSettings.cpp). Private to the mail kit, mail_daemon and
// email-prefs; the public face is E-mail.h.
//
// The settings file (docs/mail-service.md has the layout, a worked example
// and the reasons a file is refused) is a fixed 486-byte record:
//
//   offset size
//        0    8  magic "VRNMAIL\0"
//        8    4  format version, uint32 little-endian, kMailSettingsVersion
//       12    4  payload size, uint32 little-endian, kMailSettingsPayloadSize
//       16  400  mail_pop_account; its int32 fields little-endian
//      416   64  SMTP host, NUL-terminated
//      480    2  mail_notification: alert byte, sound byte (0 or 1)
//      482    4  CRC-32 (IEEE 802.3) of bytes 0 to 481, little-endian
//
// A file that is not exactly this (wrong size, magic, version or checksum,
// a text without its NUL, a value out of range) is damaged and reads as
// empty settings: every byte zero.
//
// The password is kept in the desktop's keyring when a Secret Service
// answers, and the record then holds only a reference (MailSecrets.h);
// UpdateMailSettings moves a typed password there at every save. Otherwise
// it is kept as the user typed it: mail_daemon must send it to the server,
// so it cannot be hashed. The file is the user's own, mode 0600 in a 0700
// folder, as other mail clients keep theirs; nothing prints it.
//
// Thread safety: every function may be called from any thread; changes go
// through UpdateMailSettings, which serialises them between threads and
// processes with MailSettingsLock.
#ifndef _MAIL_SETTINGS_H
#define _MAIL_SETTINGS_H

#include <E-mail.h>

#include <functional>
#include <string>

namespace BPrivate {

static const char kMailSettingsMagic[8] = { 'V', 'R', 'N', 'M', 'A', 'I',
	'L', '\0' };
static const uint32 kMailSettingsVersion = 1;
static const size_t kMailSettingsHeaderSize = 16;
static const size_t kMailSettingsPayloadSize = 400 + 64 + 2;
static const size_t kMailSettingsFileSize = kMailSettingsHeaderSize
	+ kMailSettingsPayloadSize + 4;

// Seconds in a day; begin_time and end_time lie in [0, kSecondsPerDay).
static const int32 kSecondsPerDay = 24 * 60 * 60;

struct MailServiceSettings {
	mail_pop_account	account;
	char				smtpHost[B_MAX_HOST_NAME_LENGTH];
	mail_notification	notification;

						MailServiceSettings();
	// Every byte zero: the empty settings.
			void		MakeEmpty();
};

// The CRC-32 (IEEE 802.3, reflected, as zlib computes it) of the bytes.
uint32 MailSettingsChecksum(const void* data, size_t size);

// The file's bytes for the settings.
std::string EncodeMailSettings(const MailServiceSettings& settings);

// B_OK and the settings, or B_BAD_DATA with empty settings and *reason
// (when not NULL) naming the first fault: "size", "magic", "version",
// "payload size", "checksum", "user name", "password", "POP host",
// "real name", "reply-to", "SMTP host", "check days", "interval",
// "begin time", "end time" or "notification".
status_t DecodeMailSettings(const std::string& data,
	MailServiceSettings* settings, const char** reason = NULL);

// The current settings: those set with save false while the session lasts,
// else the settings file. A missing or damaged file gives empty settings and
// B_OK (damaged: *reason says why, else it is set to NULL); a file that
// cannot be read gives empty settings and the error.
status_t LoadMailSettings(MailServiceSettings* settings,
	const char** reason = NULL);

// Reads the current settings, lets change() alter them and stores them: with
// save, into the settings file (and the session's unsaved settings are
// dropped, now that the file holds them); without, into the session's
// volatile file, or into the settings file when there is no session folder.
// The whole read-change-write holds the settings lock.
status_t UpdateMailSettings(
	const std::function<void(MailServiceSettings&)>& change, bool save);

// Copies a NUL-terminated text into a buffer of size bytes: B_OK, or
// B_NAME_TOO_LONG (and an empty buffer) when it does not fit with its NUL.
status_t CopyMailText(char* buffer, size_t size, const char* text);

}	// namespace BPrivate

#endif // _MAIL_SETTINGS_H
