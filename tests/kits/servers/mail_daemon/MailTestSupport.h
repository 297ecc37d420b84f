// MailTestSupport.h: small helpers the mail tests share. Header-only.
#ifndef _MAIL_TEST_SUPPORT_H
#define _MAIL_TEST_SUPPORT_H

#include <E-mail.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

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

// This machine's own non-loopback IPv4 address (the one a route to a
// documentation address leaves from), or "" when it has none.
inline std::string
NonLoopbackAddress()
{
	int fd = socket(AF_INET, SOCK_DGRAM, 0);
	struct sockaddr_in target = {};
	target.sin_family = AF_INET;
	target.sin_port = htons(9);
	inet_pton(AF_INET, "192.0.2.1", &target.sin_addr);
	struct sockaddr_in local = {};
	socklen_t length = sizeof(local);
	bool routed = fd >= 0
		&& connect(fd, (struct sockaddr*)&target, sizeof(target)) == 0
		&& getsockname(fd, (struct sockaddr*)&local, &length) == 0
		&& (ntohl(local.sin_addr.s_addr) >> 24) != 127
		&& local.sin_addr.s_addr != 0;
	if (fd >= 0)
		close(fd);
	if (!routed)
		return std::string();
	char address[INET_ADDRSTRLEN];
	inet_ntop(AF_INET, &local.sin_addr, address, sizeof(address));
	return address;
}

#endif // _MAIL_TEST_SUPPORT_H
