// MailTestSupport.h: small helpers the mail tests share. Header-only.
#ifndef _MAIL_TEST_SUPPORT_H
#define _MAIL_TEST_SUPPORT_H

#include <E-mail.h>

#include <string.h>
#include <time.h>

#include <string>

// A POP account record with the user, password and host text set and
// every other byte zero.
inline mail_pop_account
TestAccount(const char* user, const char* password, const std::string& host)
{
	mail_pop_account account;
	memset(&account, 0, sizeof(account));
	strncpy(account.pop_name, user, sizeof(account.pop_name) - 1);
	strncpy(account.pop_password, password, sizeof(account.pop_password) - 1);
	strncpy(account.pop_host, host.c_str(), sizeof(account.pop_host) - 1);
	return account;
}


// The monotonic clock in microseconds.
inline bigtime_t
MonotonicMicroseconds()
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return (bigtime_t)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

#endif // _MAIL_TEST_SUPPORT_H
