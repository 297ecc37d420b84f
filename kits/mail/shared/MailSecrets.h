// MailSecrets.h: the mail service's passwords in the desktop's keyring, the
// Secret Service on the session bus, through libsecret (MailSecrets.cpp;
// the libsecret part is libmail_secrets.so, secrets/SecretServiceStore.cpp,
// loaded on the first call that has a session bus to ask, so a process
// without one never loads GLib). Private to the mail kit, mail_daemon and
// email-prefs.
//
// When a Secret Service answers, a password set into the mail service's
// record is stored there, as an item of the schema kMailSecretSchemaName
// whose attributes are the record's user name ("user"), POP host text
// ("host") and an id of its own ("id"), and the record's password field
// holds only the reference
//
//   "\x1f" "keyring:" + the id, 16 lower-case hex digits   (25 bytes)
//
// which says nothing about the password. Everything that copies the record
// (get_pop_account, Vrennel's stored accounts) copies the reference, and
// setting a record that carries one stores it as it is; so accounts switch
// as before. The check looks the id up. The id, not the login alone, names
// the item, so an edited host keeps its password and two records never
// share one by accident; storing the same password for the same login again
// reuses the item.
//
// Every call to the service is bounded by kMailSecretTimeout; with no
// session bus, no service, a locked keyring or a service that does not
// answer, the calls fail with the reason, and nothing waits longer or asks
// the user (no unlock prompt is ever opened).
//
// Thread safety: any thread; libsecret serialises its own state.
#ifndef _MAIL_SECRETS_H
#define _MAIL_SECRETS_H

#include <SupportDefs.h>

#include <string>

namespace BPrivate {

static const char kMailSecretMarker[] = "\x1f" "keyring:";
static const size_t kMailSecretMarkerLength = sizeof(kMailSecretMarker) - 1;
static const size_t kMailSecretIdLength = 16;
static const char kMailSecretSchemaName[] = "org.bekits.mail.Password";
static const bigtime_t kMailSecretTimeout = 5000000;

// Whether the NUL-terminated field (at most size bytes) is a reference.
bool IsMailSecretReference(const char* field, size_t size);

// Stores the password for the login and writes its reference, NUL
// terminated, into reference (room for referenceSize bytes, at least 26).
//   B_OK               stored (or the same item found again)
//   B_UNSUPPORTED    no Secret Service answered
//   B_NOT_ALLOWED      the keyring is locked, or there is none to store in
//   B_TIMED_OUT        the service did not answer within the bound
//   B_ERROR            anything else
// reason, when not NULL, says what happened, for the log; never the
// password.
status_t StoreMailSecret(const char* user, const char* host,
	const char* password, char* reference, size_t referenceSize,
	std::string* reason);

// The password a reference names. B_OK and the password; B_ENTRY_NOT_FOUND
// when no item has the id (or the field is no reference); the others as
// for StoreMailSecret.
status_t LookupMailSecret(const char* reference, std::string* password,
	std::string* reason);

// Overwrites a copy of a password before it is dropped.
void ForgetMailSecret(std::string* password);

}	// namespace BPrivate

#endif // _MAIL_SECRETS_H
