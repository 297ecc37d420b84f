// MailSecrets.cpp: libmail's side of the passwords in the Secret Service
// (MailSecrets.h): the reference format, and loading libmail_secrets.so
// (secrets/SecretServiceStore.cpp), which speaks to the service through
// libsecret, on the first call that has a session bus to ask.

#include "MailSecrets.h"

#include "secrets/MailSecretsModule.h"

#include <KitPaths.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <mutex>

namespace BPrivate {

namespace {

// Whether a session bus is there to ask at all. Without one, GLib would
// try to start a bus of its own; a mail check has no business doing that,
// and a process without a bus never loads GLib.
bool
HasSessionBus()
{
	const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
	if (address != NULL && address[0] != '\0')
		return true;
	std::string runtime = BPrivate::UserRuntimeFolder();
	if (runtime.empty())
		return false;
	struct stat st;
	return stat((runtime + "/bus").c_str(), &st) == 0
		&& S_ISSOCK(st.st_mode);
}


// The module beside libmail, where the build and the installed layout both
// put it; NULL (and reason) when it cannot be loaded.
const MailSecretsModule*
Module(std::string* reason)
{
	static std::once_flag sOnce;
	static const MailSecretsModule* sModule = NULL;
	static std::string sProblem;
	std::call_once(sOnce, [] {
		Dl_info info;
		std::string path = kMailSecretsLibraryName;
		if (dladdr((void*)&Module, &info) != 0 && info.dli_fname != NULL) {
			std::string self = info.dli_fname;
			size_t slash = self.rfind('/');
			if (slash != std::string::npos)
				path = self.substr(0, slash + 1) + kMailSecretsLibraryName;
		}
		void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
		if (library == NULL) {
			const char* error = dlerror();
			sProblem = std::string("the keyring module cannot be loaded: ")
				+ (error != NULL ? error : path.c_str());
			return;
		}
		typedef const MailSecretsModule* (*EntryPoint)();
		EntryPoint entry = (EntryPoint)dlsym(library,
			kMailSecretsModuleSymbol);
		sModule = entry != NULL ? entry() : NULL;
		if (sModule == NULL)
			sProblem = path + " is no keyring module";
	});
	if (sModule == NULL && reason != NULL)
		*reason = sProblem;
	return sModule;
}


// The module when there is a bus to ask; else NULL and why.
const MailSecretsModule*
UsableModule(std::string* reason)
{
	if (!HasSessionBus()) {
		if (reason != NULL)
			*reason = "no session bus";
		return NULL;
	}
	return Module(reason);
}

}	// namespace


bool
IsMailSecretReference(const char* field, size_t size)
{
	size_t length = strnlen(field, size);
	if (length != kMailSecretMarkerLength + kMailSecretIdLength
		|| memcmp(field, kMailSecretMarker, kMailSecretMarkerLength) != 0)
		return false;
	for (size_t i = kMailSecretMarkerLength; i < length; i++) {
		char c = field[i];
		if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
			return false;
	}
	return true;
}


status_t
StoreMailSecret(const char* user, const char* host, const char* password,
	char* reference, size_t referenceSize, std::string* reason)
{
	const MailSecretsModule* module = UsableModule(reason);
	if (module == NULL)
		return B_UNSUPPORTED;
	return module->store(user, host, password, reference, referenceSize,
		reason);
}


status_t
LookupMailSecret(const char* reference, std::string* password,
	std::string* reason)
{
	password->clear();
	const MailSecretsModule* module = UsableModule(reason);
	if (module == NULL)
		return B_UNSUPPORTED;
	return module->lookup(reference, password, reason);
}


void
ForgetMailSecret(std::string* password)
{
	if (!password->empty())
		explicit_bzero(&(*password)[0], password->size());
	password->clear();
}

}	// namespace BPrivate
