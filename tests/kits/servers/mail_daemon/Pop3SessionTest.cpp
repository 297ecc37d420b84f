// The POP3 session against a real Dovecot (tests/support/pop3) and, for what
// Dovecot never does, the stand-in server: transport rules, certificate
// checks, each failure's status, and the time bounds.

#include <Pop3Session.h>

#include <E-mail.h>

#include <Pop3Server.h>

#include "MailTestSupport.h"
#include "StandInServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

using namespace BPrivate;

namespace {

bigtime_t
Now()
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return (bigtime_t)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}


PopServer
ServerFor(const std::string& text)
{
	PopServer server;
	EXPECT_EQ(B_OK, ParsePopHost(text.c_str(), &server)) << text;
	return server;
}


status_t
List(const std::string& host, const char* user, const char* password,
	const PopSessionOptions& options, PopMailbox* mailbox,
	std::string* error = NULL)
{
	std::string ignored;
	return ListPopMailbox(ServerFor(host), user, password, options, mailbox,
		error != NULL ? error : &ignored);
}


// A port on loopback where nothing listens: bound, then closed.
int
RefusedPort()
{
	int fd = socket(AF_INET, SOCK_STREAM, 0);
	struct sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	bind(fd, (struct sockaddr*)&address, sizeof(address));
	socklen_t length = sizeof(address);
	getsockname(fd, (struct sockaddr*)&address, &length);
	close(fd);
	return ntohs(address.sin_port);
}


class Pop3SessionTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fServer.Start("u1:pw1 u2:pw2", true)) << fServer.Error();
		ASSERT_TRUE(fServer.Deliver("u1", 3));
		fOptions.caFile = fServer.CAFile();
		fOptions.sessionTimeout = 20000000;
	}

	std::string Stls() const
		{ return "localhost:" + std::to_string(fServer.Port()); }
	std::string Implicit() const
		{ return "pop3s://localhost:" + std::to_string(fServer.TlsPort()); }

	Pop3Server			fServer;
	PopSessionOptions	fOptions;
};

}	// namespace


TEST(Pop3HostTest, HostTexts)
{
	const struct {
		const char*	text;
		status_t	status;
		const char*	host;
		uint16		port;
		bool		implicitTLS;
		bool		loopback;
	} kCases[] = {
		{ "mail.example.com", B_OK, "mail.example.com", 110, false, false },
		{ "mail.example.com:1110", B_OK, "mail.example.com", 1110, false, false },
		{ "mail.example.com:995", B_OK, "mail.example.com", 995, true, false },
		{ "pop3://mail.example.com", B_OK, "mail.example.com", 110, false, false },
		{ "pop3://mail.example.com:995", B_OK, "mail.example.com", 995, true, false },
		{ "pop3s://mail.example.com", B_OK, "mail.example.com", 995, true, false },
		{ "POP3S://mail.example.com:1995/", B_OK, "mail.example.com", 1995, true,
			false },
		{ "localhost", B_OK, "localhost", 110, false, true },
		{ "LocalHost:2110", B_OK, "LocalHost", 2110, false, true },
		{ "127.0.0.1:2110", B_OK, "127.0.0.1", 2110, false, true },
		{ "127.200.3.4", B_OK, "127.200.3.4", 110, false, true },
		{ "128.0.0.1", B_OK, "128.0.0.1", 110, false, false },
		{ "[::1]:2110", B_OK, "::1", 2110, false, true },
		{ "::1", B_OK, "::1", 110, false, true },
		{ "[2001:db8::1]:995", B_OK, "2001:db8::1", 995, true, false },
		// A name that merely resembles loopback is not loopback.
		{ "localhost.example.com", B_OK, "localhost.example.com", 110, false,
			false },
		{ "127.0.0.1.example.com", B_OK, "127.0.0.1.example.com", 110, false,
			false },
		{ "127.1", B_OK, "127.1", 110, false, false },
		{ "", B_BAD_VALUE, "", 0, false, false },
		{ "imap://mail.example.com", B_BAD_VALUE, "", 0, false, false },
		{ "user@mail.example.com", B_BAD_VALUE, "", 0, false, false },
		{ "mail.example.com:0", B_BAD_VALUE, "", 0, false, false },
		{ "mail.example.com:65536", B_BAD_VALUE, "", 0, false, false },
		{ "mail.example.com:", B_BAD_VALUE, "", 0, false, false },
		{ "mail.example.com:x1", B_BAD_VALUE, "", 0, false, false },
		{ "mail.example.com/inbox", B_BAD_VALUE, "", 0, false, false },
		{ "mail example.com", B_BAD_VALUE, "", 0, false, false },
		{ "[mail.example.com]:110", B_BAD_VALUE, "", 0, false, false },
		{ "[::1", B_BAD_VALUE, "", 0, false, false },
		{ "pop3://", B_BAD_VALUE, "", 0, false, false },
	};
	for (const auto& item : kCases) {
		PopServer server;
		ASSERT_EQ(item.status, ParsePopHost(item.text, &server)) << item.text;
		if (item.status != B_OK)
			continue;
		EXPECT_EQ(item.host, server.host) << item.text;
		EXPECT_EQ(item.port, server.port) << item.text;
		EXPECT_EQ(item.implicitTLS, server.implicitTLS) << item.text;
		EXPECT_EQ(item.loopback, server.loopback) << item.text;
	}
}


TEST(Pop3HostTest, PlainTextOnlyToLoopback)
{
	const struct {
		const char*		text;
		pop_transport	transport;
	} kCases[] = {
		{ "mail.example.com", POP_TRANSPORT_STLS_REQUIRED },
		{ "pop3://mail.example.com:110", POP_TRANSPORT_STLS_REQUIRED },
		{ "192.0.2.7:110", POP_TRANSPORT_STLS_REQUIRED },
		{ "[2001:db8::1]:110", POP_TRANSPORT_STLS_REQUIRED },
		{ "localhost.example.com", POP_TRANSPORT_STLS_REQUIRED },
		{ "mail.example.com:995", POP_TRANSPORT_IMPLICIT_TLS },
		{ "pop3s://localhost:2995", POP_TRANSPORT_IMPLICIT_TLS },
		{ "localhost:2110", POP_TRANSPORT_STLS_IF_OFFERED },
		{ "127.0.0.1:2110", POP_TRANSPORT_STLS_IF_OFFERED },
		{ "[::1]:2110", POP_TRANSPORT_STLS_IF_OFFERED },
	};
	for (const auto& item : kCases)
		EXPECT_EQ(item.transport, TransportFor(ServerFor(item.text))) << item.text;
}


TEST_F(Pop3SessionTest, ListsByUIDLOverSTLS)
{
	PopMailbox mailbox;
	ASSERT_EQ(B_OK, List(Stls(), "u1", "pw1", fOptions, &mailbox));
	EXPECT_TRUE(mailbox.hasUIDs);
	EXPECT_EQ(3, mailbox.count);
	EXPECT_EQ(3u, mailbox.uids.size());
	// Dovecot's login line says whether the session ran over TLS.
	std::string log = fServer.Log();
	EXPECT_NE(std::string::npos, log.find("user=<u1>, method=PLAIN"));
	EXPECT_NE(std::string::npos, log.find(", TLS, ")) << log;
	EXPECT_EQ(std::string::npos, log.find("pw1"));
}


TEST_F(Pop3SessionTest, ListsOverImplicitTLS)
{
	PopMailbox mailbox;
	ASSERT_EQ(B_OK, List(Implicit(), "u1", "pw1", fOptions, &mailbox));
	EXPECT_EQ(3, mailbox.count);
	std::string log = fServer.Log();
	EXPECT_NE(std::string::npos, log.find("user=<u1>, method=PLAIN"));
	EXPECT_NE(std::string::npos, log.find(", TLS, ")) << log;
}


TEST_F(Pop3SessionTest, CertificateOfAnUnknownCAIsRefused)
{
	// Without the tests' CA, only the system's store is trusted.
	PopSessionOptions options = fOptions;
	options.caFile.clear();
	for (const std::string& host : { Stls(), Implicit() }) {
		PopMailbox mailbox;
		std::string error;
		EXPECT_EQ(B_MAIL_ACCESS_ERROR, List(host, "u1", "pw1", options,
			&mailbox, &error)) << host;
		EXPECT_FALSE(error.empty());
		EXPECT_EQ(std::string::npos, error.find("pw1"));
	}
}


// The system's store is a folder in which OpenSSL looks an issuer up by
// the hash of its name: a folder that holds the tests' CA under its hash
// lets the server in without any CA file, one without it does not.
TEST_F(Pop3SessionTest, SystemStoreIsAFolderByHash)
{
	std::string folder = fServer.Dir() + "/store";
	ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
	FILE* pipe = popen(("openssl x509 -hash -noout -in '" + fServer.CAFile()
		+ "'").c_str(), "r");
	ASSERT_NE(nullptr, pipe);
	char hash[64] = "";
	ASSERT_NE(nullptr, fgets(hash, sizeof(hash), pipe));
	pclose(pipe);
	hash[strcspn(hash, "\n")] = '\0';

	PopSessionOptions options = fOptions;
	options.caFile.clear();
	options.caPath = folder;
	PopMailbox mailbox;
	EXPECT_EQ(B_MAIL_ACCESS_ERROR, List(Implicit(), "u1", "pw1", options,
		&mailbox));
	std::string link = folder + "/" + hash + ".0";
	ASSERT_EQ(0, symlink(fServer.CAFile().c_str(), link.c_str()));
	for (const std::string& host : { Stls(), Implicit() }) {
		ASSERT_EQ(B_OK, List(host, "u1", "pw1", options, &mailbox)) << host;
		EXPECT_EQ(3, mailbox.count) << host;
	}
}


TEST_F(Pop3SessionTest, CertificateForAnotherNameIsRefused)
{
	// The certificate names localhost and 127.0.0.1, not ::1 written as
	// an address: reaching the same server under another name fails.
	PopMailbox mailbox;
	std::string host = "pop3s://[::1]:" + std::to_string(fServer.TlsPort());
	EXPECT_EQ(B_MAIL_ACCESS_ERROR, List(host, "u1", "pw1", fOptions, &mailbox));
}


// Each connection to Dovecot in its default mode meets a fresh login
// process, which cannot resume the TLS session the last one made: the
// session offered is refused, and a full handshake verifies the server
// again.
TEST_F(Pop3SessionTest, ServerThatDoesNotResumeGetsAFullHandshake)
{
	for (int i = 0; i < 2; i++) {
		for (const std::string& host : { Stls(), Implicit() }) {
			PopMailbox mailbox;
			ASSERT_EQ(B_OK, List(host, "u1", "pw1", fOptions, &mailbox))
				<< host;
			EXPECT_EQ(3, mailbox.count) << host;
			EXPECT_FALSE(mailbox.tlsResumed) << host;
		}
	}
}


// Dovecot's high-performance login mode keeps one login process, and with
// it the keys of its session tickets: the next session over implicit TLS
// with the same server resumes, and lists the same mailbox. (Over STLS
// libcurl files the session under the upgraded scheme and looks for it
// under the plain one, so it makes a full handshake each time; that is
// checked to work, not that it resumes.) A session is offered only to the
// server it was made with, verified against the same trust anchors:
// without the tests' CA the same server is refused, resumable or not.
TEST(Pop3ResumptionTest, SameServerResumesItsTlsSession)
{
	Pop3Server server;
	ASSERT_TRUE(server.Start("u1:pw1", true, true)) << server.Error();
	ASSERT_TRUE(server.Deliver("u1", 2));
	PopSessionOptions options;
	options.caFile = server.CAFile();
	options.sessionTimeout = 20000000;
	const struct {
		std::string	host;
		bool		resumes;
	} kCases[] = {
		{ "pop3s://localhost:" + std::to_string(server.TlsPort()), true },
		{ "localhost:" + std::to_string(server.Port()), false },
	};
	for (const auto& item : kCases) {
		const std::string& host = item.host;
		PopMailbox first;
		ASSERT_EQ(B_OK, List(host, "u1", "pw1", options, &first)) << host;
		EXPECT_FALSE(first.tlsResumed) << host;
		PopMailbox second;
		ASSERT_EQ(B_OK, List(host, "u1", "pw1", options, &second)) << host;
		if (item.resumes) {
			EXPECT_TRUE(second.tlsResumed) << host;
		}
		EXPECT_EQ(2, second.count) << host;
		EXPECT_EQ(first.uids, second.uids) << host;

		PopSessionOptions untrusted = options;
		untrusted.caFile.clear();
		PopMailbox refused;
		std::string error;
		EXPECT_EQ(B_MAIL_ACCESS_ERROR, List(host, "u1", "pw1", untrusted,
			&refused, &error)) << host;
		EXPECT_FALSE(refused.tlsResumed) << host;
		EXPECT_EQ(std::string::npos, error.find("pw1"));
	}
}


TEST_F(Pop3SessionTest, LoginFailures)
{
	const struct {
		const char*	user;
		const char*	password;
	} kCases[] = {
		{ "u1", "wrong" },
		{ "u1", "" },
		// Dovecot does not tell an unknown user from a wrong password.
		{ "nobody", "pw1" },
	};
	for (const auto& item : kCases) {
		PopMailbox mailbox;
		std::string error;
		EXPECT_EQ(B_MAIL_WRONG_PASSWORD, List(Stls(), item.user,
			item.password, fOptions, &mailbox, &error)) << item.user;
		if (item.password[0] != '\0') {
			EXPECT_EQ(std::string::npos, error.find(item.password));
		}
	}
}


TEST(Pop3StandInTest, UserRefusedByName)
{
	StandInServer server;
	ASSERT_TRUE(server.Start("user-err"));
	PopSessionOptions options;
	PopMailbox mailbox;
	EXPECT_EQ(B_MAIL_UNKNOWN_USER, List("127.0.0.1:"
		+ std::to_string(server.Port()), "who", "secret", options, &mailbox));
}


TEST(Pop3StandInTest, NoUIDLFallsBackToSTAT)
{
	StandInServer server;
	ASSERT_TRUE(server.Start("no-uidl"));
	PopSessionOptions options;
	PopMailbox mailbox;
	ASSERT_EQ(B_OK, List("127.0.0.1:" + std::to_string(server.Port()), "u",
		"p", options, &mailbox));
	EXPECT_FALSE(mailbox.hasUIDs);
	EXPECT_EQ(4, mailbox.count);
}


TEST(Pop3StandInTest, MalformedListingIsAnAccessError)
{
	StandInServer server;
	ASSERT_TRUE(server.Start("bad-uidl"));
	PopSessionOptions options;
	PopMailbox mailbox;
	std::string error;
	EXPECT_EQ(B_MAIL_ACCESS_ERROR, List("127.0.0.1:"
		+ std::to_string(server.Port()), "u", "p", options, &mailbox, &error));
	EXPECT_TRUE(mailbox.uids.empty());
	EXPECT_NE(std::string::npos, error.find("malformed"));
}


TEST(Pop3StandInTest, SilentServerEndsWithinTheBound)
{
	StandInServer server;
	ASSERT_TRUE(server.Start("silent"));
	for (const char* scheme : { "pop3://", "pop3s://" }) {
		PopSessionOptions options;
		options.responseTimeout = 30000000;
		options.connectTimeout = 30000000;
		options.sessionTimeout = 2000000;
		PopMailbox mailbox;
		bigtime_t start = Now();
		EXPECT_EQ(B_MAIL_ACCESS_ERROR, List(std::string(scheme) + "127.0.0.1:"
			+ std::to_string(server.Port()), "u", "p", options, &mailbox))
			<< scheme;
		bigtime_t spent = Now() - start;
		EXPECT_GE(spent, 1500000) << scheme;
		EXPECT_LT(spent, 6000000) << scheme;
	}
}


TEST(Pop3StandInTest, NonLoopbackServerWithoutSTLSIsLeft)
{
	// A server on this machine's own non-loopback address, offering no
	// STLS: the session must end before the login.
	std::string local = NonLoopbackAddress();
	if (local.empty())
		GTEST_SKIP() << "this machine has no non-loopback IPv4 address";
	const char* address = local.c_str();

	StandInServer server;
	ASSERT_TRUE(server.Start("plain", address));
	std::string host = std::string(address) + ":" + std::to_string(server.Port());
	ASSERT_EQ(POP_TRANSPORT_STLS_REQUIRED, TransportFor(ServerFor(host)));
	PopSessionOptions options;
	options.sessionTimeout = 10000000;
	PopMailbox mailbox;
	EXPECT_EQ(B_MAIL_ACCESS_ERROR, List(host, "u", "p", options, &mailbox));

	// The same server on loopback is used in plain text.
	StandInServer local2;
	ASSERT_TRUE(local2.Start("plain"));
	EXPECT_EQ(B_OK, List("127.0.0.1:" + std::to_string(local2.Port()), "u", "p",
		options, &mailbox));
	EXPECT_EQ(2, mailbox.count);
}


TEST(Pop3FailureTest, UnknownHostAndRefusedPort)
{
	PopSessionOptions options;
	options.sessionTimeout = 10000000;
	PopMailbox mailbox;
	EXPECT_EQ(B_MAIL_UNKNOWN_HOST, List("pop.vrennel-test.invalid", "u", "p",
		options, &mailbox));
	EXPECT_EQ(B_MAIL_ACCESS_ERROR, List("127.0.0.1:"
		+ std::to_string(RefusedPort()), "u", "p", options, &mailbox));
}
