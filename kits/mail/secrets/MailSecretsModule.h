// MailSecretsModule.h: what libmail_secrets.so offers libmail, which loads
// it with dlopen on first need (kits/mail/MailSecrets.cpp). The functions
// are those of MailSecrets.h, without the session bus check that libmail
// makes before loading the module at all.
#ifndef _MAIL_SECRETS_MODULE_H
#define _MAIL_SECRETS_MODULE_H

#include <SupportDefs.h>

#include <string>

#define kMailSecretsLibraryName "libmail_secrets.so"
#define kMailSecretsModuleSymbol "mail_secrets_module"

namespace BPrivate {

struct MailSecretsModule {
	status_t	(*store)(const char* user, const char* host,
					const char* password, char* reference,
					size_t referenceSize, std::string* reason);
	status_t	(*lookup)(const char* reference, std::string* password,
					std::string* reason);
};

}	// namespace BPrivate

#endif // _MAIL_SECRETS_MODULE_H
