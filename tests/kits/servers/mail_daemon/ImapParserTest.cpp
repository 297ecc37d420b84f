// The host text forms (POP3 and IMAP), the EXAMINE and UID SEARCH answer
// parsers, and the IMAP seen list's file and count: tables of cases, and a
// search of 100,000 UIDs read in one pass.

#include <ImapParser.h>
#include <MailHost.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace BPrivate;

namespace {

// The answer to a search of count UIDs from first, one line for each
// slice of the folder the session asks about.
std::string
Search(uint32 first, uint32 count)
{
	// With first 1000000 and count 100000 the UIDs run from 1000000 to 1099999. A count of 0 would
	// leave nothing but a line end, and the parser refuses a blank line.
	std::string answer;
	for (uint32 uid = first; uid < first + count; uid++) {
		// The distance is taken from first, not from 0, so the first UID opens a line whatever its
		// number. Each later line first ends the one before it.
		if ((uid - first) % kImapSearchSlice == 0)
			answer += (uid == first ? "" : "\r\n") + std::string("* SEARCH");
		answer += " " + std::to_string(uid);
	}
	// The last line needs an end of its own: an answer that stops in the middle of a line is
	// refused.
	return answer + "\r\n";
}

}	// namespace


TEST(MailHostTest, Forms)
{
	const struct {
		const char*		text;
		mail_protocol	protocol;
		const char*		host;
		uint16			port;
		bool			implicitTLS;
		const char*		mailbox;
	} kCases[] = {
		// POP3 exactly as ParsePopHost reads it.
		{ "mail.example.com", MAIL_PROTOCOL_POP3, "mail.example.com", 110, false, "" },
		{ "mail.example.com:2110", MAIL_PROTOCOL_POP3, "mail.example.com", 2110, false, "" },
		{ "pop3://mail.example.com", MAIL_PROTOCOL_POP3, "mail.example.com", 110, false, "" },
		{ "pop3s://mail.example.com", MAIL_PROTOCOL_POP3, "mail.example.com", 995, true, "" },
		{ "mail.example.com:995", MAIL_PROTOCOL_POP3, "mail.example.com", 995, true, "" },
		{ "[::1]:110", MAIL_PROTOCOL_POP3, "::1", 110, false, "" },
		// IMAP by scheme.
		{ "imap://mail.example.com", MAIL_PROTOCOL_IMAP, "mail.example.com", 143, false, "INBOX" },
		{ "imap://mail.example.com/", MAIL_PROTOCOL_IMAP, "mail.example.com", 143, false, "INBOX" },
		{ "IMAP://Mail.example.com:1143/inbox", MAIL_PROTOCOL_IMAP, "Mail.example.com", 1143, false, "INBOX" },
		{ "imaps://mail.example.com", MAIL_PROTOCOL_IMAP, "mail.example.com", 993, true, "INBOX" },
		{ "imaps://mail.example.com:1993/Lists/vrennel", MAIL_PROTOCOL_IMAP, "mail.example.com", 1993, true, "Lists/vrennel" },
		{ "imap://mail.example.com:993", MAIL_PROTOCOL_IMAP, "mail.example.com", 993, true, "INBOX" },
		{ "imap://[2001:db8::1]:143/Work", MAIL_PROTOCOL_IMAP, "2001:db8::1", 143, false, "Work" },
		{ "imap://2001:db8::1", MAIL_PROTOCOL_IMAP, "2001:db8::1", 143, false, "INBOX" },
		{ "imaps://localhost/Sent Items/", MAIL_PROTOCOL_IMAP, "localhost", 993, true, "Sent Items" },
		// IMAP by its ports alone.
		{ "mail.example.com:143", MAIL_PROTOCOL_IMAP, "mail.example.com", 143, false, "INBOX" },
		{ "mail.example.com:993", MAIL_PROTOCOL_IMAP, "mail.example.com", 993, true, "INBOX" },
		{ "mail.example.com:993/Work", MAIL_PROTOCOL_IMAP, "mail.example.com", 993, true, "Work" },
		{ "[::1]:143", MAIL_PROTOCOL_IMAP, "::1", 143, false, "INBOX" },
	};
	for (const auto& item : kCases) {
		// A new server for each case, so a field the parser failed to set cannot pass with the
		// value of the case before.
		MailServer server;
		std::string reason;
		ASSERT_EQ(B_OK, ParseMailHost(item.text, &server, &reason))
			<< item.text << ": " << reason;
		EXPECT_EQ(item.protocol, server.protocol) << item.text;
		EXPECT_EQ(item.host, server.address.host) << item.text;
		EXPECT_EQ(item.port, server.address.port) << item.text;
		EXPECT_EQ(item.implicitTLS, server.address.implicitTLS) << item.text;
		EXPECT_EQ(item.mailbox, server.mailbox) << item.text;
	}
	// The loopback rule is the POP3 one.
	MailServer server;
	// The reason is optional: NULL is passed where nobody reads it. The port plays no part in this
	// rule; the loopback address alone lets a session go on when STLS is not offered, while a
	// named remote host requires it.
	ASSERT_EQ(B_OK, ParseMailHost("imap://127.0.0.1:1143", &server, NULL));
	EXPECT_EQ(POP_TRANSPORT_STLS_IF_OFFERED, TransportFor(server.address));
	ASSERT_EQ(B_OK, ParseMailHost("imap://mail.example.com", &server, NULL));
	EXPECT_EQ(POP_TRANSPORT_STLS_REQUIRED, TransportFor(server.address));
	ASSERT_EQ(B_OK, ParseMailHost("imaps://mail.example.com", &server, NULL));
	EXPECT_EQ(POP_TRANSPORT_IMPLICIT_TLS, TransportFor(server.address));
	EXPECT_EQ("IMAP over TLS, folder INBOX", MailProtocolDescription(server));
}


TEST(MailHostTest, RefusedFormsSayWhy)
{
	// Text with neither an IMAP scheme nor an IMAP port is read by the POP3 rules, so
	// "mail.example.com/INBOX" is refused as a bad POP server and not for its folder. The refused
	// folder characters have a meaning of their own in IMAP: the quote ends a quoted string, % and
	// * are wildcards, and a brace opens a literal.
	const struct {
		const char*	text;
		const char*	reason;		// a part of the reason
	} kCases[] = {
		{ "", "no POP server" },
		{ "smtp://mail.example.com", "scheme" },
		{ "imap://", "names no host" },
		{ "imap:///INBOX", "names no host" },
		{ "imap://user@mail.example.com", "not a host name" },
		{ "imap://mail.example.com:0", "not a host name" },
		{ "imap://mail.example.com:70000", "not a host name" },
		{ "imap://mail example.com", "not a host name" },
		{ "imap://mail.example.com/a\"b", "folder name" },
		{ "imap://mail.example.com/50%", "folder name" },
		{ "imap://mail.example.com/a*", "folder name" },
		{ "imap://mail.example.com/{5}", "folder name" },
		{ "imap://mail.example.com/a//b", "folder name" },
		{ "imap://mail.example.com/\x7f", "folder name" },
		{ "imap://h/0123456789012345678901234567890123456789012345678901234567890",
			"too long" },
		// A folder is IMAP's alone.
		{ "mail.example.com/INBOX", "POP server" },
		{ "pop3://mail.example.com/INBOX", "POP server" },
		{ "mail.example.com:110/INBOX", "POP server" },
	};
	for (const auto& item : kCases) {
		MailServer server;
		std::string reason;
		EXPECT_EQ(B_BAD_VALUE, ParseMailHost(item.text, &server, &reason))
			<< item.text;
		EXPECT_NE(std::string::npos, reason.find(item.reason))
			<< item.text << ": " << reason;
		EXPECT_EQ(MAIL_PROTOCOL_POP3, server.protocol);
		EXPECT_TRUE(server.address.host.empty()) << item.text;
	}
}


TEST(ImapParserTest, Examine)
{
	// An answer must give both a UIDVALIDITY other than 0 and an EXISTS count, in either order.
	// The last of each wins, keywords match in any case, and a bare LF ends a line too. EXPUNGE
	// does not lower the count: 9 EXISTS followed by 1 EXPUNGE stays 9. 4294967295 is the largest
	// number taken; 4294967296 would wrap to 0 in 32 bits and is refused instead.
	const struct {
		const char*	answer;
		status_t	status;
		uint32		uidValidity;
		uint32		exists;
	} kCases[] = {
		{ "* FLAGS (\\Seen)\r\n* 3 EXISTS\r\n* 3 RECENT\r\n* OK [UIDVALIDITY "
			"1798119906] UIDs valid\r\n* OK [UIDNEXT 4] Predicted next UID\r\n",
			B_OK, 1798119906u, 3 },
		{ "* ok [uidvalidity 7]\n* 0 exists\n", B_OK, 7, 0 },
		{ "* OK [UIDVALIDITY 4294967295] x\r\n* 4294967295 EXISTS\r\n", B_OK,
			4294967295u, 4294967295u },
		{ "* OK [UIDVALIDITY 1]\r\n* 1 EXISTS\r\n* OK [UIDVALIDITY 2]\r\n"
			"* 2 EXISTS\r\n", B_OK, 2, 2 },
		{ "* OK [ALERT] caf\xc3\xa9 ouvert\r\n* OK [UIDVALIDITY 5]\r\n"
			"* 9 EXISTS\r\n* 1 EXPUNGE\r\n", B_OK, 5, 9 },
		{ "", B_BAD_DATA, 0, 0 },
		{ "* 3 EXISTS\r\n", B_BAD_DATA, 0, 0 },
		{ "* OK [UIDVALIDITY 7]\r\n", B_BAD_DATA, 0, 0 },
		{ "* OK [UIDVALIDITY 0]\r\n* 3 EXISTS\r\n", B_BAD_DATA, 0, 0 },
		{ "* OK [UIDVALIDITY 4294967296]\r\n* 3 EXISTS\r\n", B_BAD_DATA, 0, 0 },
		{ "* OK [UIDVALIDITY 7]\r\n* 4294967296 EXISTS\r\n", B_BAD_DATA, 0, 0 },
		{ "* OK [UIDVALIDITY 7]\r\n* 3 EXISTS now\r\n", B_BAD_DATA, 0, 0 },
		{ "* OK [UIDVALIDITY 12\r\n* 3 EXISTS\r\n", B_BAD_DATA, 0, 0 },
		{ "* OK [UIDVALIDITY x]\r\n* 3 EXISTS\r\n", B_BAD_DATA, 0, 0 },
		{ "* 3 EXISTS\r\n* OK [UIDVALIDITY 7]", B_BAD_DATA, 0, 0 },
		{ "* 3 EXISTS\r\nA1 OK [UIDVALIDITY 7]\r\n", B_BAD_DATA, 0, 0 },
		{ "* 3 EXISTS\r\n*OK [UIDVALIDITY 7]\r\n", B_BAD_DATA, 0, 0 },
		{ "* 3 EXISTS\r\n* OK [UIDVALIDITY 7]\r\n* 1 FETCH (BODY[] {12}\r\n",
			B_BAD_DATA, 0, 0 },
		{ "* 3 EXISTS\r\n* OK [UIDVALIDITY 7]\x01\r\n", B_BAD_DATA, 0, 0 },
	};
	for (const auto& item : kCases) {
		ImapFolderState state;
		std::string answer = item.answer;
		EXPECT_EQ(item.status, ParseImapExamine(answer.data(), answer.size(),
			&state)) << answer;
		// The state is compared only after success; for a refused answer the zeros in the table
		// are mere fillers.
		if (item.status == B_OK) {
			EXPECT_EQ(item.uidValidity, state.uidValidity) << answer;
			EXPECT_EQ(item.exists, state.exists) << answer;
		}
	}
	// The length is given because a C string would end at the NUL: 12 + 22 + 8 bytes make 42, and
	// it must change with the text. The first two lines alone would be accepted, so the NUL is
	// what the parser refuses.
	std::string withNul("* 3 EXISTS\r\n* OK [UIDVALIDITY 7]\r\n* OK \0\r\n",
		42);
	ImapFolderState state;
	EXPECT_EQ(B_BAD_DATA, ParseImapExamine(withNul.data(), withNul.size(),
		&state));
}


TEST(ImapParserTest, Search)
{
	// UIDs from all SEARCH lines are merged, sorted and freed of repeats: "9 4 4 6" gives 4, 6, 9.
	// Other untagged lines are skipped, SEARCHING among them, since the whole word must match. One
	// space at the end of a line is accepted, but two between numbers are not. No answer at all
	// means no UIDs, not an error.
	const struct {
		const char*			answer;
		status_t			status;
		std::vector<uint32>	uids;
	} kCases[] = {
		{ "* SEARCH 1 2 3\r\n", B_OK, { 1, 2, 3 } },
		{ "* SEARCH\r\n", B_OK, {} },
		{ "", B_OK, {} },
		{ "* search 9 4 4 6 \r\n", B_OK, { 4, 6, 9 } },
		{ "* 4 EXISTS\r\n* SEARCH 7\r\n* 1 FETCH (FLAGS (\\Seen))\r\n"
			"* SEARCH 5\n", B_OK, { 5, 7 } },
		{ "* SEARCH 4294967295\r\n", B_OK, { 4294967295u } },
		{ "* SEARCH 0\r\n", B_BAD_DATA, {} },
		{ "* SEARCH 4294967296\r\n", B_BAD_DATA, {} },
		{ "* SEARCH 1  2\r\n", B_BAD_DATA, {} },
		{ "* SEARCH 1 x2\r\n", B_BAD_DATA, {} },
		{ "* SEARCH -1\r\n", B_BAD_DATA, {} },
		{ "* SEARCH 1 2", B_BAD_DATA, {} },
		{ "* SEARCHING 1\r\n", B_OK, {} },
		{ "* SEARCH {4294967295}\r\n", B_BAD_DATA, {} },
		{ "* SEARCH 1\r\nA6 OK done\r\n", B_BAD_DATA, {} },
		{ "* SEARCH 1\r\n\r\n", B_BAD_DATA, {} },
		{ "* SEARCH 1 2 (MODSEQ 5)\r\n", B_BAD_DATA, {} },
	};
	for (const auto& item : kCases) {
		// The 99 must be gone afterwards, also when the answer is refused: "* SEARCH 1 x2" fails
		// after a good UID, and the list still has to come back empty.
		std::vector<uint32> uids = { 99 };
		std::string answer = item.answer;
		EXPECT_EQ(item.status, ParseImapSearch(answer.data(), answer.size(),
			&uids)) << answer;
		EXPECT_EQ(item.uids, uids) << answer;
	}
}


TEST(ImapParserTest, LargeSearchIsReadAndBounded)
{
	// 100,000 UIDs, as a folder of that many unseen messages gives in its
	// slices; read in one pass (the test's time bound would catch quadratic work: a second
	// at most under the sanitizers, where a quadratic parse takes minutes).
	std::string answer = Search(1000000, 100000);
	std::vector<uint32> uids;
	ASSERT_EQ(B_OK, ParseImapSearch(answer.data(), answer.size(), &uids));
	ASSERT_EQ(100000u, uids.size());
	EXPECT_EQ(1000000u, uids.front());
	EXPECT_EQ(1099999u, uids.back());

	// The same in descending order is sorted.
	std::string reversed;
	// Counts down to 1 and stops at 0, which an unsigned number can still reach and which is no
	// valid UID.
	for (uint32 uid = 100000; uid > 0; uid--) {
		// This works only while 100000 is a multiple of kImapSearchSlice. Otherwise the text would
		// begin with a number instead of "* SEARCH", and the parser would refuse it.
		if (uid % kImapSearchSlice == 0)
			reversed += (uid == 100000 ? "" : "\r\n") + std::string("* SEARCH");
		reversed += " " + std::to_string(uid);
	}
	reversed += "\r\n";
	// The vector still holds the 100,000 UIDs of the first answer; a parser that added to it would
	// give 200,000.
	ASSERT_EQ(B_OK, ParseImapSearch(reversed.data(), reversed.size(), &uids));
	ASSERT_EQ(100000u, uids.size());
	EXPECT_EQ(1u, uids.front());

	// A line over the bound, and answers over the size bound, are refused.
	std::string longLine = "* SEARCH";
	// Each step adds 11 bytes of a valid UID, so the line passes the bound by a few bytes only and
	// its length is the one thing wrong with it.
	while (longLine.size() <= kMaxImapLineLength)
		longLine += " 4294967295";
	longLine += "\r\n";
	EXPECT_EQ(B_BAD_DATA, ParseImapSearch(longLine.data(), longLine.size(),
		&uids));
	// The list was full from the search before, so this shows that the refusal emptied it.
	EXPECT_TRUE(uids.empty());
	// A search skips each of these 12-byte lines without complaint, so only their total size can
	// make it fail.
	std::string flood;
	while (flood.size() <= kMaxImapResponseSize)
		flood += "* 3 EXISTS\r\n";
	EXPECT_EQ(B_BAD_DATA, ParseImapSearch(flood.data(), flood.size(), &uids));
	ImapFolderState state;
	EXPECT_EQ(B_BAD_DATA, ParseImapExamine(flood.data(), flood.size(),
		&state));
}
