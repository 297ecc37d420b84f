// logins-probe: which login each of Vrennel's accounts keeps, and which one
// the mail service holds, for the end-to-end tests of crashes.
//
//   logins-probe
//
// prints, from the property file and the mail kit:
//
//   account NAME USER PASSWORD HOST   one line per stored account, in order
//   active NAME                       or "active -" when none is
//   loan yes|no                       whether the file holds a loan
//   service USER PASSWORD HOST SMTP   the mail service's POP login and host
//
// Texts are printed as stored, so the test's names, users, passwords and
// hosts must hold no spaces. Exit status 0, or 1 when the property file
// cannot be read or holds a record of another size than 400 bytes.
#include <E-mail.h>
#include <File.h>
#include <Message.h>

#include <stdio.h>
#include <string.h>
#include <string>

namespace {

const char kPropertyPath[]
	= "/boot/home/config/settings/Sorvanti/Vrennel/property";


std::string
Text(const char* field, size_t size)
{
	return std::string(field, strnlen(field, size));
}

}	// namespace


int
main()
{
	BFile file(kPropertyPath, B_READ_ONLY);
	BMessage settings;
	if (file.InitCheck() != B_OK || settings.Unflatten(&file) != B_OK) {
		fprintf(stderr, "logins-probe: the property file cannot be read\n");
		return 1;
	}

	const char* name;
	for (int32 i = 0; settings.FindString("account", i, &name) == B_OK; i++) {
		const void* data;
		ssize_t size;
		if (settings.FindData("pop", B_RAW_TYPE, i, &data, &size) != B_OK
			|| size != sizeof(mail_pop_account)) {
			fprintf(stderr, "logins-probe: account %s has no whole record\n",
				name);
			return 1;
		}
		mail_pop_account record;
		memcpy(&record, data, sizeof(record));
		printf("account %s %s %s %s\n", name,
			Text(record.pop_name, sizeof(record.pop_name)).c_str(),
			Text(record.pop_password, sizeof(record.pop_password)).c_str(),
			Text(record.pop_host, sizeof(record.pop_host)).c_str());
	}

	const char* active;
	printf("active %s\n", settings.FindString("active", &active) == B_OK
		? active : "-");
	type_code type;
	printf("loan %s\n", settings.GetInfo("loan", &type) == B_OK ? "yes" : "no");

	mail_pop_account service;
	memset(&service, 0, sizeof(service));
	char smtp[B_MAX_HOST_NAME_LENGTH] = {};
	get_pop_account(&service, 0);
	get_smtp_host(smtp);
	printf("service %s %s %s %s\n",
		Text(service.pop_name, sizeof(service.pop_name)).c_str(),
		Text(service.pop_password, sizeof(service.pop_password)).c_str(),
		Text(service.pop_host, sizeof(service.pop_host)).c_str(),
		Text(smtp, sizeof(smtp)).c_str());
	return 0;
}
