// SecretServiceStore.cpp: passwords in the Secret Service through
// libsecret (MailSecrets.h), in libmail_secrets.so, which libmail loads on
// the first look-up or store that has a session bus to ask, so that no
// process without one ever loads GLib.

#include "MailSecrets.h"
#include "MailSecretsModule.h"

// The item paths of a search and the secret of one path: two calls to the
// service per look-up, where SecretItem objects would cost a call each for
// their properties.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace BPrivate {

namespace {

const SecretSchema*
Schema()
{
	static const SecretSchema schema = [] {
		SecretSchema made;
		memset(&made, 0, sizeof(made));
		made.name = kMailSecretSchemaName;
		made.flags = SECRET_SCHEMA_NONE;
		made.attributes[0] = { "id", SECRET_SCHEMA_ATTRIBUTE_STRING };
		made.attributes[1] = { "user", SECRET_SCHEMA_ATTRIBUTE_STRING };
		made.attributes[2] = { "host", SECRET_SCHEMA_ATTRIBUTE_STRING };
		return made;
	}();
	return &schema;
}


// Cancels the calls it was handed to when the bound passes.
class Deadline {
public:
	Deadline(bigtime_t timeout)
		:
		fCancellable(g_cancellable_new()),
		fDone(false)
	{
		fTimer = std::thread([this, timeout] {
			std::unique_lock<std::mutex> hold(fLock);
			if (!fWake.wait_for(hold, std::chrono::microseconds(timeout),
					[this] { return fDone; }))
				g_cancellable_cancel(fCancellable);
		});
	}

	~Deadline()
	{
		{
			std::lock_guard<std::mutex> hold(fLock);
			fDone = true;
		}
		fWake.notify_all();
		fTimer.join();
		g_object_unref(fCancellable);
	}

	GCancellable* Cancellable() { return fCancellable; }

private:
	GCancellable*			fCancellable;
	std::mutex				fLock;
	std::condition_variable	fWake;
	bool					fDone;
	std::thread				fTimer;
};


// The item path each id was last found at. A look-up first asks for the
// secret at that path, one call to the service; only when that fails (the
// item went, the service restarted) does it search again. Every look-up
// still asks the service, so a locked keyring or a deleted item is seen at
// the very next check.
std::mutex sPathLock;
std::map<std::string, std::string> sItemPaths;


std::string
KnownPath(const std::string& id)
{
	std::lock_guard<std::mutex> hold(sPathLock);
	auto found = sItemPaths.find(id);
	return found != sItemPaths.end() ? found->second : std::string();
}


void
RememberPath(const std::string& id, const char* path)
{
	std::lock_guard<std::mutex> hold(sPathLock);
	if (path != NULL)
		sItemPaths[id] = path;
	else
		sItemPaths.erase(id);
}


// The secret at an item path into password: B_OK, or B_NOT_ALLOWED when
// the item is locked, or B_ERROR (error set) for anything else.
status_t
ReadSecretAt(SecretService* service, const char* path,
	GCancellable* cancellable, std::string* password, GError** error)
{
	SecretValue* value = secret_service_get_secret_for_dbus_path_sync(
		service, path, cancellable, error);
	if (value == NULL) {
		if (*error != NULL && g_dbus_error_is_remote_error(*error)) {
			gchar* name = g_dbus_error_get_remote_error(*error);
			bool isLocked = name != NULL
				&& strcmp(name, "org.freedesktop.Secret.Error.IsLocked") == 0;
			g_free(name);
			if (isLocked) {
				g_clear_error(error);
				return B_NOT_ALLOWED;
			}
		}
		return B_ERROR;
	}
	gsize length = 0;
	const gchar* bytes = secret_value_get(value, &length);
	if (bytes != NULL)
		password->assign(bytes, length);
	secret_value_unref(value);
	return B_OK;
}


// Set when a call found the service gone and dropped it; a service that
// was restarted (a new connection on the bus) is then tried once more.
thread_local bool sServiceDropped = false;


status_t
Failure(GError* error, const char* what, std::string* reason)
{
	status_t status = B_ERROR;
	if (error != NULL && g_error_matches(error, G_IO_ERROR,
			G_IO_ERROR_CANCELLED))
		status = B_TIMED_OUT;
	else if (error != NULL && (g_error_matches(error, G_DBUS_ERROR,
				G_DBUS_ERROR_SERVICE_UNKNOWN)
			|| g_error_matches(error, G_DBUS_ERROR,
				G_DBUS_ERROR_NAME_HAS_NO_OWNER)
			|| g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED))) {
		// The service went away: the next call looks for it anew.
		status = B_UNSUPPORTED;
		secret_service_disconnect();
		sServiceDropped = true;
	}
	if (reason != NULL) {
		*reason = what;
		if (status == B_TIMED_OUT)
			*reason += ": no answer in time";
		else if (error != NULL)
			*reason += std::string(": ") + error->message;
	}
	if (error != NULL)
		g_error_free(error);
	return status;
}


// The service, its session open; libsecret keeps one per process.
status_t
GetService(GCancellable* cancellable, SecretService** service,
	std::string* reason)
{
	GError* error = NULL;
	*service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION,
		cancellable, &error);
	if (*service == NULL) {
		status_t status = Failure(error, "no Secret Service", reason);
		return status == B_TIMED_OUT ? B_TIMED_OUT : B_UNSUPPORTED;
	}
	return B_OK;
}


// The items of the schema with the attributes, locked ones too; a list
// to free with g_list_free_full(..., g_object_unref).
status_t
Search(SecretService* service, GHashTable* attributes, bool loadSecrets,
	GCancellable* cancellable, GList** items, std::string* reason)
{
	GError* error = NULL;
	int flags = SECRET_SEARCH_ALL;
	if (loadSecrets)
		flags |= SECRET_SEARCH_LOAD_SECRETS;
	*items = secret_service_search_sync(service, Schema(), attributes,
		(SecretSearchFlags)flags, cancellable, &error);
	if (error != NULL) {
		*items = NULL;
		return Failure(error, "the keyring could not be searched", reason);
	}
	return B_OK;
}


std::string
SecretText(SecretItem* item)
{
	SecretValue* value = secret_item_get_secret(item);
	if (value == NULL)
		return std::string();
	gsize length = 0;
	const gchar* bytes = secret_value_get(value, &length);
	std::string text(bytes != NULL ? bytes : "", bytes != NULL ? length : 0);
	secret_value_unref(value);
	return text;
}


std::string
NewId()
{
	unsigned char bytes[kMailSecretIdLength / 2];
	if (getrandom(bytes, sizeof(bytes), 0) != (ssize_t)sizeof(bytes))
		return std::string();
	std::string id;
	for (unsigned char byte : bytes) {
		char hex[3];
		snprintf(hex, sizeof(hex), "%02x", byte);
		id += hex;
	}
	return id;
}

}	// namespace


static status_t StoreOnce(SecretService* service, GCancellable* cancellable,
	const char* user, const char* host, const char* password, char* reference,
	size_t referenceSize, std::string* reason);
static status_t LookupOnce(SecretService* service, GCancellable* cancellable,
	const char* reference, std::string* password, std::string* reason);


// Runs call with the service and a cancellable bounded by
// kMailSecretTimeout; once more when the service was found gone, since a
// restarted service is a new connection on the bus.
template<typename Call>
status_t
WithService(std::string* reason, Call call)
{
	sServiceDropped = false;
	for (int attempt = 0;; attempt++) {
		Deadline deadline(kMailSecretTimeout);
		SecretService* service = NULL;
		status_t status = GetService(deadline.Cancellable(), &service,
			reason);
		if (status == B_OK) {
			status = call(service, deadline.Cancellable());
			g_object_unref(service);
		}
		if (status != B_UNSUPPORTED || !sServiceDropped || attempt > 0)
			return status;
		sServiceDropped = false;
	}
}


static status_t
StoreSecret(const char* user, const char* host, const char* password,
	char* reference, size_t referenceSize, std::string* reason)
{
	return WithService(reason, [&](SecretService* service,
			GCancellable* cancellable) {
		return StoreOnce(service, cancellable, user, host, password,
			reference, referenceSize, reason);
	});
}


static status_t
LookupSecret(const char* reference, std::string* password,
	std::string* reason)
{
	return WithService(reason, [&](SecretService* service,
			GCancellable* cancellable) {
		return LookupOnce(service, cancellable, reference, password, reason);
	});
}


static status_t
StoreOnce(SecretService* service, GCancellable* cancellable, const char* user,
	const char* host, const char* password, char* reference,
	size_t referenceSize, std::string* reason)
{
	if (referenceSize <= kMailSecretMarkerLength + kMailSecretIdLength)
		return B_BAD_VALUE;
	status_t status = B_OK;

	GError* error = NULL;
	SecretCollection* collection = secret_collection_for_alias_sync(service,
		SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
		cancellable, &error);
	if (collection == NULL) {
		if (error != NULL)
			return Failure(error, "no default keyring", reason);
		if (reason != NULL)
			*reason = "there is no default keyring";
		return B_NOT_ALLOWED;
	}
	if (secret_collection_get_locked(collection)) {
		g_object_unref(collection);
		if (reason != NULL)
			*reason = "the keyring is locked";
		return B_NOT_ALLOWED;
	}

	// The same password for the same login again: its item serves.
	std::string id;
	GHashTable* login = g_hash_table_new(g_str_hash, g_str_equal);
	g_hash_table_insert(login, (gpointer)"user", (gpointer)user);
	g_hash_table_insert(login, (gpointer)"host", (gpointer)host);
	GList* items = NULL;
	status = Search(service, login, true, cancellable, &items,
		reason);
	g_hash_table_unref(login);
	for (GList* at = items; status == B_OK && at != NULL; at = at->next) {
		SecretItem* item = SECRET_ITEM(at->data);
		if (secret_item_get_locked(item))
			continue;
		std::string text = SecretText(item);
		bool same = text == password;
		ForgetMailSecret(&text);
		if (!same)
			continue;
		GHashTable* attributes = secret_item_get_attributes(item);
		const char* known = attributes != NULL
			? (const char*)g_hash_table_lookup(attributes, "id") : NULL;
		if (known != NULL && strlen(known) == kMailSecretIdLength)
			id = known;
		if (attributes != NULL)
			g_hash_table_unref(attributes);
		if (!id.empty())
			break;
	}
	g_list_free_full(items, g_object_unref);

	if (status == B_OK && id.empty()) {
		id = NewId();
		if (id.empty()) {
			status = B_ERROR;
			if (reason != NULL)
				*reason = "no random id";
		}
	}
	if (status == B_OK) {
		GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
		g_hash_table_insert(attributes, (gpointer)"id", (gpointer)id.c_str());
		g_hash_table_insert(attributes, (gpointer)"user", (gpointer)user);
		g_hash_table_insert(attributes, (gpointer)"host", (gpointer)host);
		std::string label = std::string("Mail password for ") + user + "@"
			+ host;
		SecretValue* value = secret_value_new(password, -1, "text/plain");
		SecretItem* item = secret_item_create_sync(collection, Schema(),
			attributes, label.c_str(), value, SECRET_ITEM_CREATE_REPLACE,
			cancellable, &error);
		secret_value_unref(value);
		g_hash_table_unref(attributes);
		if (item == NULL)
			status = Failure(error, "the password could not be stored",
				reason);
		else
			g_object_unref(item);
	}
	g_object_unref(collection);
	if (status != B_OK)
		return status;
	snprintf(reference, referenceSize, "%s%s", kMailSecretMarker, id.c_str());
	return B_OK;
}


static status_t
LookupOnce(SecretService* service, GCancellable* cancellable,
	const char* reference, std::string* password, std::string* reason)
{
	password->clear();
	if (reference == NULL || !IsMailSecretReference(reference,
			kMailSecretMarkerLength + kMailSecretIdLength + 1)) {
		if (reason != NULL)
			*reason = "not a keyring reference";
		return B_ENTRY_NOT_FOUND;
	}
	status_t status = B_OK;

	std::string id(reference + kMailSecretMarkerLength, kMailSecretIdLength);
	GError* error = NULL;
	std::string known = KnownPath(id);
	if (!known.empty()) {
		status = ReadSecretAt(service, known.c_str(), cancellable,
			password, &error);
		if (status == B_OK && !password->empty()) {
				return B_OK;
		}
		// Gone, moved, locked or emptied: the search below tells which.
		g_clear_error(&error);
		ForgetMailSecret(password);
		RememberPath(id, NULL);
		status = B_OK;
	}

	GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
	g_hash_table_insert(attributes, (gpointer)"id", (gpointer)id.c_str());
	gchar** unlocked = NULL;
	gchar** locked = NULL;
	if (!secret_service_search_for_dbus_paths_sync(service, Schema(),
			attributes, cancellable, &unlocked, &locked, &error))
		status = Failure(error, "the keyring could not be searched", reason);
	g_hash_table_unref(attributes);

	// A locked item is reported, never unlocked with a prompt.
	if (status == B_OK && (unlocked == NULL || unlocked[0] == NULL)) {
		bool isLocked = locked != NULL && locked[0] != NULL;
		status = isLocked ? B_NOT_ALLOWED : B_ENTRY_NOT_FOUND;
		if (reason != NULL) {
			*reason = isLocked ? "the keyring is locked"
				: "the password is not in the keyring";
		}
	}
	if (status == B_OK) {
		status = ReadSecretAt(service, unlocked[0], cancellable,
			password, &error);
		if (status == B_NOT_ALLOWED) {
			if (reason != NULL)
				*reason = "the keyring is locked";
		} else if (status != B_OK)
			status = Failure(error, "the password could not be read", reason);
		else if (password->empty()) {
			status = B_ENTRY_NOT_FOUND;
			if (reason != NULL)
				*reason = "the keyring holds an empty password";
		} else
			RememberPath(id, unlocked[0]);
	}
	g_strfreev(unlocked);
	g_strfreev(locked);
	return status;
}


}	// namespace BPrivate


extern "C" const BPrivate::MailSecretsModule*
mail_secrets_module()
{
	static const BPrivate::MailSecretsModule module = {
		&BPrivate::StoreSecret,
		&BPrivate::LookupSecret,
	};
	return &module;
}
