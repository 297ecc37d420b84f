// MailFiles.h: the files of the mail service, and how they are written
// (kits/mail/MailFiles.cpp). Private to the mail kit, mail_daemon and
// email-prefs.
//
// Where the files live (docs/mail-service.md):
//   settings   /boot/home/config/settings/Mail/mail_service
//              = $XDG_CONFIG_HOME/Mail/mail_service (default ~/.config/...)
//   daemon     $XDG_CONFIG_HOME/Mail/mail_daemon (timeouts, extra CA file)
//   volatile   $XDG_RUNTIME_DIR/Mail/mail_service: settings set with save
//              false, which hold until the session ends
//   seen lists $XDG_STATE_HOME/Mail/seen/ (default ~/.local/state/...)
// An XDG variable counts only when it holds an absolute path; the
// environment is read on every call, so tests may point it elsewhere.
//
// Every file is replaced atomically and is readable by its owner only, from
// the first instant of its temporary file (replace_file_atomically,
// kits/storage/shared/AtomicFile.h): a reader sees the old file or the new one,
// never a part, and a symbolic link at the path keeps pointing at the
// replaced file.
#ifndef _MAIL_FILES_H
#define _MAIL_FILES_H

#include <SupportDefs.h>

#include <string>

namespace BPrivate {

// The folders of the mail service. Empty when no home is known.
std::string MailSettingsFolder();	// $XDG_CONFIG_HOME/Mail
std::string MailStateFolder();		// $XDG_STATE_HOME/Mail
// $XDG_RUNTIME_DIR/Mail; empty when XDG_RUNTIME_DIR is not an absolute
// path (settings set with save false then stay in the settings file too).
std::string MailRuntimeFolder();

std::string MailServiceSettingsPath();	// .../Mail/mail_service
std::string MailDaemonSettingsPath();	// .../Mail/mail_daemon
std::string MailVolatileSettingsPath();	// runtime folder; may be empty

// Makes the folder and its missing parents; folders made here get mode
// 0700. B_OK when it exists (as a folder) afterwards.
status_t MakeMailFolder(const std::string& path);

// Replaces path with data as described above; the new file has mode 0600.
// The folder must exist.
status_t WriteFileAtomically(const std::string& path, const std::string& data);

// Reads at most maxSize bytes of the whole file into data. B_ENTRY_NOT_FOUND
// when there is no file, B_BUFFER_OVERFLOW when it is larger than maxSize.
status_t ReadSmallFile(const std::string& path, size_t maxSize,
	std::string* data);

// An exclusive advisory lock on a lock file beside the settings, held for
// the object's lifetime. It serialises read-modify-write of the settings
// between threads and processes; readers need none because every write is
// a rename. When the lock cannot be had, Status() says why and the holder
// goes on without it.
class MailSettingsLock {
public:
							MailSettingsLock(const std::string& folder);
							~MailSettingsLock();

			status_t		Status() const { return fStatus; }

private:
							MailSettingsLock(const MailSettingsLock&);
			MailSettingsLock& operator=(const MailSettingsLock&);

			int				fFD;
			status_t		fStatus;
};

}	// namespace BPrivate

#endif // _MAIL_FILES_H
