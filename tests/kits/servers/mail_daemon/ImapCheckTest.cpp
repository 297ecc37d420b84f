// IMAP checks as mail_daemon runs them: a real Dovecot over STARTTLS and
// TLS (unseen mail counted across checks, flags set by another client,
// folders that are missing or recreated), each failure's status from a
// stand-in for what Dovecot never does, and the seen list's file.

#include <ImapSeenList.h>
#include <MailCheck.h>
#include <MailHost.h>
#include <SeenList.h>

#include <Pop3Server.h>

#include "MailTestSupport.h"
#include "StandInServer.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>

using namespace BPrivate;

namespace {

// Another mail client: python3's imaplib over STARTTLS, trusting the test
// CA, runs the statements with "m" logged in as the user. Its standard
// output is returned; a failure fails the test.
std::string
OtherClient(const Pop3Server& server, const char* user, const char* password,
	const std::string& statements)
{
	std::string program = "import imaplib, ssl, sys\n"
		"ctx = ssl.create_default_context(cafile=sys.argv[2])\n"
		"m = imaplib.IMAP4('localhost', int(sys.argv[1]), timeout=20)\n"
		"m.starttls(ssl_context=ctx)\n"
		"m.login(sys.argv[3], sys.argv[4])\n"
		+ statements + "\nm.logout()\n";
	std::string path = server.Dir() + "/client.py";
	{
		std::ofstream file(path, std::ios::trunc);
		file << program;
	}
	std::string command = "timeout 30 python3 '" + path + "' "
		+ std::to_string(server.ImapPort()) + " '" + server.CAFile() + "' "
		+ user + " " + password + " 2>&1";
	FILE* pipe = popen(command.c_str(), "r");
	std::string output;
	char buffer[512];
	size_t got;
	while (pipe != NULL && (got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
		output.append(buffer, got);
	int status = pipe != NULL ? pclose(pipe) : -1;
	EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
		<< output;
	return output;
}


// Puts count messages into a folder through IMAP, as another client would.
const char kAppend[] =
	"for i in range(%d):\n"
	"    m.append('%s', None, None, b'From: a@example.invalid\\r\\n"
	"Subject: appended\\r\\n\\r\\nBody.\\r\\n')\n";


std::string
Append(const char* folder, int count)
{
	char text[512];
	snprintf(text, sizeof(text), kAppend, count, folder);
	return text;
}


class ImapCheckTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fServer.Start("u1:pw1 u2:pw2", true)) << fServer.Error();
		ASSERT_NE(0, fServer.ImapPort());
		ASSERT_NE(0, fServer.ImapsPort());
		fSettings.caFile = fServer.CAFile();
		fSettings.checkTimeout = 20;
		fImap = "imap://localhost:" + std::to_string(fServer.ImapPort());
		fImaps = "imaps://localhost:" + std::to_string(fServer.ImapsPort());
	}

	MailCheckResult Check(const std::string& host, const char* password = "pw1")
	{
		return CheckMailAccount(TestAccount("u1", password, host), fSettings);
	}

	Pop3Server			fServer;
	MailDaemonSettings	fSettings;
	std::string			fImap;
	std::string			fImaps;
};

}	// namespace


TEST_F(ImapCheckTest, UnseenMailIsCountedAcrossChecks)
{
	MailCheckResult empty = Check(fImap);
	ASSERT_EQ(B_OK, empty.status) << empty.detail;
	EXPECT_EQ(0, empty.count);

	ASSERT_TRUE(fServer.Deliver("u1", 3));
	MailCheckResult first = Check(fImap);
	ASSERT_EQ(B_OK, first.status) << first.detail;
	EXPECT_EQ(3, first.count);
	EXPECT_EQ(0, Check(fImap).count);

	ASSERT_TRUE(fServer.Deliver("u1", 2));
	MailCheckResult third = Check(fImap);
	ASSERT_EQ(B_OK, third.status) << third.detail;
	EXPECT_EQ(2, third.count);

	// The session went over STARTTLS, and the password is nowhere in the
	// server's log.
	std::string log = fServer.Log();
	EXPECT_NE(std::string::npos, log.find("imap-login: Info: Login: user=<u1>"))
		<< log;
	EXPECT_NE(std::string::npos, log.find(", TLS, ")) << log;
	EXPECT_EQ(std::string::npos, log.find("pw1"));

	// The checks only looked: every message is still unseen for the user.
	std::string unseen = OtherClient(fServer, "u1", "pw1",
		"m.select('INBOX', readonly=True)\n"
		"print(len(m.uid('search', None, 'UNSEEN')[1][0].split()))");
	EXPECT_EQ("5\n", unseen);

	// Three more arrive; another client reads one, flags one and deletes one
	// of them before the next check: none of the three is new. The newest
	// message left untouched counts.
	ASSERT_TRUE(fServer.Deliver("u1", 4));
	OtherClient(fServer, "u1", "pw1",
		"m.select('INBOX')\n"
		"u = m.uid('search', None, 'ALL')[1][0].split()\n"
		"m.uid('store', u[-4], '+FLAGS', '(\\\\Seen)')\n"
		"m.uid('store', u[-3], '+FLAGS', '(\\\\Flagged)')\n"
		"m.uid('store', u[-2], '+FLAGS', '(\\\\Deleted)')\n");
	MailCheckResult touched = Check(fImap);
	ASSERT_EQ(B_OK, touched.status) << touched.detail;
	EXPECT_EQ(1, touched.count);

	// The same folder over TLS from the first byte is another login with a
	// list of its own: every message untouched by the other client counts.
	MailCheckResult overTLS = Check(fImaps);
	ASSERT_EQ(B_OK, overTLS.status) << overTLS.detail;
	EXPECT_EQ(6, overTLS.count);
	EXPECT_EQ(0, Check(fImaps).count);

	EXPECT_EQ("mail check: u1@imaps://localhost:"
		+ std::to_string(fServer.ImapsPort()) + "/INBOX: B_OK, 0 new",
		DescribeMailCheck(Check(fImaps)));
}


TEST_F(ImapCheckTest, FolderOfItsOwnAndRecreated)
{
	OtherClient(fServer, "u1", "pw1", "m.create('Lists')\n" + Append("Lists", 2));
	std::string lists = fImap + "/Lists";
	MailCheckResult first = Check(lists);
	ASSERT_EQ(B_OK, first.status) << first.detail;
	EXPECT_EQ(2, first.count);
	EXPECT_EQ(0, Check(lists).count);
	// INBOX is another folder, with its own list.
	ASSERT_TRUE(fServer.Deliver("u1", 1));
	EXPECT_EQ(1, Check(fImap + "/inbox").count);

	// Recreated, the folder gets a new UIDVALIDITY and its UIDs begin at 1
	// again: the old list means nothing, and every unseen message counts.
	MailServer listsServer;
	ASSERT_EQ(B_OK, ParseMailHost(lists.c_str(), &listsServer, NULL));
	ImapSeenList before;
	ASSERT_EQ(B_OK, LoadImapSeenList(ImapSeenListLogin("u1", listsServer),
		&before));
	EXPECT_EQ(std::vector<uint32>({ 1, 2 }), before.uids);
	OtherClient(fServer, "u1", "pw1", "m.delete('Lists')\nm.create('Lists')\n"
		+ Append("Lists", 3));
	MailCheckResult recreated = Check(lists);
	ASSERT_EQ(B_OK, recreated.status) << recreated.detail;
	EXPECT_EQ(3, recreated.count);
	EXPECT_NE(std::string::npos, recreated.detail.find("UIDVALIDITY changed"))
		<< recreated.detail;
	EXPECT_EQ(0, Check(lists).count);
}


TEST_F(ImapCheckTest, FailuresHaveTheirOwnStatus)
{
	const struct {
		const char*	name;
		std::string	host;
		const char*	password;
		status_t	status;
		const char*	detail;
	} kCases[] = {
		{ "wrong password", fImap, "not-pw1", B_MAIL_WRONG_PASSWORD, "refused" },
		{ "wrong password over TLS", fImaps, "not-pw1", B_MAIL_WRONG_PASSWORD,
			"refused" },
		{ "no such folder", fImap + "/Nowhere", "pw1", B_MAIL_UNKNOWN_HOST,
			"no folder Nowhere" },
		{ "not a host", "imap://", "pw1", B_MAIL_UNKNOWN_HOST, "no host" },
		{ "folder for POP3", "localhost:" + std::to_string(fServer.Port())
			+ "/INBOX", "pw1", B_MAIL_UNKNOWN_HOST, "not a host" },
		{ "unknown host", "imaps://imap.vrennel-test.invalid", "pw1",
			B_MAIL_UNKNOWN_HOST, "" },
		{ "POP3 port spoken to as IMAP", "imap://localhost:"
			+ std::to_string(fServer.Port()), "pw1", B_MAIL_ACCESS_ERROR, "" },
	};
	for (const auto& item : kCases) {
		MailCheckResult result = Check(item.host, item.password);
		EXPECT_EQ(item.status, result.status) << item.name << ": "
			<< result.detail;
		EXPECT_NE(std::string::npos, result.detail.find(item.detail))
			<< item.name << ": " << result.detail;
		std::string line = DescribeMailCheck(result);
		EXPECT_EQ(std::string::npos, line.find(item.password)) << line;
	}
}


TEST_F(ImapCheckTest, CertificatesAreVerified)
{
	// Without the tests' CA only the system's store is trusted, which does
	// not know the server's certificate: no login, over TLS or STARTTLS.
	fSettings.caFile.clear();
	for (const std::string& host : { fImaps, fImap }) {
		MailCheckResult result = Check(host);
		EXPECT_EQ(B_MAIL_ACCESS_ERROR, result.status) << host << ": "
			<< result.detail;
	}
	EXPECT_EQ(std::string::npos, fServer.Log().find("Login: user=<u1>"));
}


TEST(ImapStandInTest, NonLoopbackServerWithoutSTARTTLSIsLeft)
{
	std::string address = NonLoopbackAddress();
	if (address.empty())
		GTEST_SKIP() << "this machine has no non-loopback IPv4 address";
	MailDaemonSettings settings;
	settings.checkTimeout = 10;
	// The stand-in offers no STARTTLS: the session ends before the login.
	StandInServer server;
	ASSERT_TRUE(server.Start("plain", address.c_str(), "imap-standin"));
	MailCheckResult result = CheckMailAccount(TestAccount("u", "secret-x",
		"imap://" + address + ":" + std::to_string(server.Port())), settings);
	EXPECT_EQ(B_MAIL_ACCESS_ERROR, result.status) << result.detail;
	// On loopback the same server is used in plain text.
	StandInServer local;
	ASSERT_TRUE(local.Start("plain", "127.0.0.1", "imap-standin"));
	result = CheckMailAccount(TestAccount("u", "secret-x", "imap://127.0.0.1:"
		+ std::to_string(local.Port())), settings);
	EXPECT_EQ(B_OK, result.status) << result.detail;
	EXPECT_EQ(3, result.count);
}


TEST(ImapStandInTest, WhatDovecotNeverDoes)
{
	MailDaemonSettings settings;
	settings.checkTimeout = 6;
	settings.responseTimeout = 3;
	const struct {
		const char*	mode;
		status_t	status;
		int32		count;
		const char*	detail;
	} kCases[] = {
		{ "plain", B_OK, 3, "" },
		{ "no-logout", B_OK, 3, "" },
		{ "big", B_OK, 100000, "" },
		{ "huge-uids", B_MAIL_ACCESS_ERROR, 0, "too large" },
		{ "exists-lie", B_MAIL_ACCESS_ERROR, 0, "more messages" },
		{ "flood", B_MAIL_ACCESS_ERROR, 0, "too large" },
		{ "endless-literal", B_MAIL_ACCESS_ERROR, 0, "" },
		{ "garbage-tag", B_MAIL_ACCESS_ERROR, 0, "malformed" },
		{ "garbage-search", B_MAIL_ACCESS_ERROR, 0, "malformed" },
		{ "no-uidvalidity", B_MAIL_ACCESS_ERROR, 0, "malformed" },
		{ "stops", B_MAIL_ACCESS_ERROR, 0, "" },
		{ "bye", B_MAIL_ACCESS_ERROR, 0, "" },
		{ "unavailable", B_MAIL_ACCESS_ERROR, 0, "UNAVAILABLE" },
		{ "authfailed", B_MAIL_WRONG_PASSWORD, 0, "AUTHENTICATIONFAILED" },
		{ "login-bad", B_MAIL_ACCESS_ERROR, 0, "BAD Error in IMAP command" },
		{ "inuse", B_MAIL_ACCESS_ERROR, 0, "INUSE" },
		{ "no-folder", B_MAIL_UNKNOWN_HOST, 0, "no folder Work" },
	};
	for (const auto& item : kCases) {
		StandInServer server;
		ASSERT_TRUE(server.Start(item.mode, "127.0.0.1", "imap-standin"))
			<< item.mode;
		std::string host = "imap://127.0.0.1:" + std::to_string(server.Port())
			+ "/Work";
		// A user of its own per case: a server may get a port an earlier
		// case's had, and the same login would find that case's seen list
		// (its UIDs under the same UIDVALIDITY, already counted).
		std::string user = std::string("u-") + item.mode;
		bigtime_t start = MonotonicMicroseconds();
		MailCheckResult result = CheckMailAccount(TestAccount(user.c_str(),
			"secret-x", host), settings);
		bigtime_t spent = MonotonicMicroseconds() - start;
		EXPECT_EQ(item.status, result.status) << item.mode << ": "
			<< result.detail;
		EXPECT_EQ(item.count, result.count) << item.mode;
		EXPECT_NE(std::string::npos, result.detail.find(item.detail))
			<< item.mode << ": " << result.detail;
		// Whatever the server does, the check ends within its bound.
		EXPECT_LT(spent, 9000000) << item.mode;
		EXPECT_EQ(std::string::npos, DescribeMailCheck(result).find("secret-x"))
			<< item.mode;
	}
}


TEST(ImapSeenListTest, FileAndCount)
{
	MailServer server;
	ASSERT_EQ(B_OK, ParseMailHost("imaps://Mail.Example.com/Work", &server,
		NULL));
	std::string login = ImapSeenListLogin("u", server);
	MailServer other;
	ASSERT_EQ(B_OK, ParseMailHost("imaps://mail.example.com/INBOX", &other,
		NULL));
	EXPECT_NE(SeenListPath(login), SeenListPath(ImapSeenListLogin("u", other)));
	ASSERT_EQ(B_OK, ParseMailHost("imaps://mail.example.com/Work", &other,
		NULL));
	EXPECT_EQ(login, ImapSeenListLogin("u", other));
	EXPECT_NE(login, SeenListLogin("u", "mail.example.com", 993));

	ImapSeenList list;
	list.uidValidity = 77;
	list.uids = { 3, 5, 8 };
	ImapSeenList stored;
	ASSERT_EQ(B_OK, SaveImapSeenList(login, list, stored));
	ASSERT_EQ(B_OK, LoadImapSeenList(login, &stored));
	EXPECT_EQ(77u, stored.uidValidity);
	EXPECT_EQ(list.uids, stored.uids);
	struct stat st;
	ASSERT_EQ(0, stat(SeenListPath(login).c_str(), &st));
	EXPECT_EQ(0600u, st.st_mode & 0777);

	// A list the same as the stored one is not written again.
	ASSERT_EQ(0, chmod(SeenListPath(login).c_str(), 0400));
	struct timespec before = st.st_mtim;
	ASSERT_EQ(B_OK, SaveImapSeenList(login, list, stored));
	ASSERT_EQ(0, stat(SeenListPath(login).c_str(), &st));
	EXPECT_EQ(before.tv_nsec, st.st_mtim.tv_nsec);
	EXPECT_EQ(0400u, st.st_mode & 0777);

	EXPECT_EQ(2, CountNewImapMessages(stored, 77, { 1, 5, 9 }));
	EXPECT_EQ(0, CountNewImapMessages(stored, 77, { 3, 8 }));
	EXPECT_EQ(3, CountNewImapMessages(stored, 78, { 3, 5, 8 }));

	std::string good = EncodeImapSeenList(login, list);
	const std::string kDamaged[] = {
		"",
		good.substr(0, good.size() - 1),
		"VRNIMAP 2" + good.substr(9),
		good + "4\n",
		good + "9\n8\n",
		good + "0\n",
		good + "4294967296\n",
		good + "x\n",
		good + "\n",
		EncodeSeenList(login, { "3" }),
	};
	for (const std::string& data : kDamaged) {
		ImapSeenList read;
		EXPECT_EQ(B_BAD_DATA, DecodeImapSeenList(data, login, &read)) << data;
		EXPECT_TRUE(read.uids.empty());
		EXPECT_EQ(0u, read.uidValidity);
	}
	ImapSeenList read;
	EXPECT_EQ(B_BAD_DATA, DecodeImapSeenList(good, ImapSeenListLogin("v",
		server), &read));
}
