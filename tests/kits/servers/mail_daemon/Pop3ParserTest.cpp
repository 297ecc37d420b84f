// The UIDL and STAT answer parsers: well-formed answers, and every way a
// server's answer can be wrong.

#include <Pop3Parser.h>

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <string_view>
#include <vector>

using namespace BPrivate;

namespace {

// One row of the UIDL table. The body is a std::string so that it can hold a NUL byte, and uids
// owns its text because the parser hands back views. Refused rows expect an empty list.
struct ListingCase {
	const char*					name;
	std::string					body;
	status_t					status;
	std::vector<std::string>	uids;
};

}	// namespace


TEST(Pop3ParserTest, UIDLListings)
{
	// Seventy characters is the longest id accepted; the row that adds a "y" makes it 71 and must
	// be refused.
	const std::string longest(70, 'x');
	// The NUL row passes its length, 7, explicitly. Built from the bare literal, the string would
	// end at "1 a" and be refused for its missing line end, not for the NUL.
	const ListingCase kCases[] = {
		{ "empty mailbox", "", B_OK, {} },
		{ "empty mailbox as libcurl hands it", "\r\n", B_OK, {} },
		{ "empty mailbox, bare line feed", "\n", B_OK, {} },
		{ "one message", "1 abc\r\n", B_OK, { "abc" } },
		{ "several", "1 a\r\n2 b\r\n3 c\r\n", B_OK, { "a", "b", "c" } },
		{ "bare line feeds", "1 a\n2 b\n", B_OK, { "a", "b" } },
		{ "end mark left in", "1 a\r\n.\r\n", B_OK, { "a" } },
		{ "padding after the id", "1 a  \r\n", B_OK, { "a" } },
		{ "duplicates kept", "1 a\r\n2 a\r\n", B_OK, { "a", "a" } },
		{ "longest id", "1 " + longest + "\r\n", B_OK, { longest } },
		{ "printable punctuation", "7 <a!~>\r\n", B_OK, { "<a!~>" } },
		{ "id too long", "1 " + longest + "y\r\n", B_BAD_DATA, {} },
		{ "cut last line", "1 a\r\n2 b", B_BAD_DATA, {} },
		{ "no id", "1\r\n", B_BAD_DATA, {} },
		{ "empty id", "1 \r\n", B_BAD_DATA, {} },
		{ "message 0", "0 a\r\n", B_BAD_DATA, {} },
		{ "negative number", "-1 a\r\n", B_BAD_DATA, {} },
		{ "number too large", "99999999999 a\r\n", B_BAD_DATA, {} },
		{ "tab separator", "1\ta\r\n", B_BAD_DATA, {} },
		{ "two ids", "1 a b\r\n", B_BAD_DATA, {} },
		{ "control byte in id", std::string("1 a\x01z\r\n"), B_BAD_DATA, {} },
		{ "high byte in id", "1 a\xc3\xa9\r\n", B_BAD_DATA, {} },
		{ "NUL in id", std::string("1 a\0b\r\n", 7), B_BAD_DATA, {} },
		{ "text after the end mark", "1 a\r\n.\r\n2 b\r\n", B_BAD_DATA, {} },
		{ "empty line", "1 a\r\n\r\n", B_BAD_DATA, {} },
		{ "status line left in", "+OK\r\n1 a\r\n", B_BAD_DATA, {} },
		{ "good lines then garbage", "1 a\r\nnonsense\r\n", B_BAD_DATA, {} },
	};
	for (const ListingCase& item : kCases) {
		// Starts non-empty so that a parser that appends, or returns an error without clearing the
		// list, fails the comparison below.
		std::vector<std::string_view> uids = { "left over" };
		EXPECT_EQ(item.status, ParseUIDLListing(item.body.data(),
			item.body.size(), &uids)) << item.name;
		// The ids are views into the answer's own bytes.
		EXPECT_EQ(item.uids, std::vector<std::string>(uids.begin(),
			uids.end())) << item.name;
		// Catches views into a temporary copy, whose text could still compare equal by chance.
		// Refused rows have no ids, so the loop does nothing for them.
		for (std::string_view uid : uids) {
			EXPECT_TRUE(uid.data() >= item.body.data()
				&& uid.data() + uid.size()
					<= item.body.data() + item.body.size()) << item.name;
		}
	}
}


// The count limit is inclusive: a listing of exactly kMaxPopListingCount lines parses, and one
// more line refuses the whole listing. Every line can use the id "u" because duplicates are kept.
TEST(Pop3ParserTest, UIDLListingAtItsBound)
{
	std::string body;
	for (size_t i = 1; i <= kMaxPopListingCount; i++)
		body += std::to_string(i) + " u\r\n";
	std::vector<std::string_view> uids;
	ASSERT_EQ(B_OK, ParseUIDLListing(body.data(), body.size(), &uids));
	EXPECT_EQ(kMaxPopListingCount, uids.size());

	// The literal number continues the sequence only while kMaxPopListingCount is 1000000, so
	// change them together. Appending may move the body's storage, so the views from the first
	// parse must not be read from here on.
	body += "1000001 u\r\n";
	EXPECT_EQ(B_BAD_DATA, ParseUIDLListing(body.data(), body.size(), &uids));
	EXPECT_TRUE(uids.empty());
}


TEST(Pop3ParserTest, STATLines)
{
	// The count must fit an int32: 2147483647 passes and 2147483648 does not. The size may be far
	// larger, but it still has to be a number, so "534x" is refused.
	const struct {
		const char*	line;
		status_t	status;
		int32		count;
	} kCases[] = {
		{ "+OK 3 534\r\n", B_OK, 3 },
		{ "+OK 0 0", B_OK, 0 },
		{ "+OK 12 99999999999999 mailbox ok\r\n", B_OK, 12 },
		{ "+OK 2147483647 1\r\n", B_OK, 2147483647 },
		{ "+OK 2147483648 1\r\n", B_BAD_DATA, -1 },
		{ "+OK 3\r\n", B_BAD_DATA, -1 },
		{ "+OK three 534\r\n", B_BAD_DATA, -1 },
		{ "+OK -3 534\r\n", B_BAD_DATA, -1 },
		{ "+OK 3 534x\r\n", B_BAD_DATA, -1 },
		{ "-ERR 3 534\r\n", B_BAD_DATA, -1 },
		{ "+OK\r\n", B_BAD_DATA, -1 },
		{ "", B_BAD_DATA, -1 },
		{ "+OK 3 534 \x01\r\n", B_BAD_DATA, -1 },
		{ "+ok 3 534\r\n", B_BAD_DATA, -1 },
	};
	for (const auto& item : kCases) {
		// Refused rows expect this same -1, so a parser that stored the 3 of "+OK 3 534x" before
		// reaching the bad size would be caught.
		int32 count = -1;
		EXPECT_EQ(item.status, ParseSTATLine(item.line, strlen(item.line),
			&count)) << item.line;
		EXPECT_EQ(item.count, count) << item.line;
	}
}


// The response codes of RFC 2449 and 3206, and what a refused login with
// each of them means.
TEST(Pop3ParserTest, ResponseCodesOfARefusal)
{
	const struct {
		const char*	line;
		const char*	code;
		// Whether the refusal counts against the user name or password. No code and an unknown
		// code both give true; the SYS/ and mailbox state codes give false.
		bool		credentials;
	} kCases[] = {
		{ "-ERR Authentication failed.\r\n", "", true },
		{ "-ERR [AUTH] Authentication failed.\r\n", "AUTH", true },
		{ "-ERR [SYS/TEMP] Temporary authentication failure. [vm:2026]\r\n",
			"SYS/TEMP", false },
		{ "-ERR [SYS/PERM] Your account is disabled\r\n", "SYS/PERM", false },
		{ "-ERR [SYS/QUOTA] hierarchy under SYS\r\n", "SYS/QUOTA", false },
		{ "-ERR [IN-USE] Mailbox is locked\r\n", "IN-USE", false },
		{ "-ERR [LOGIN-DELAY] Wait a while\r\n", "LOGIN-DELAY", false },
		{ "-ERR [in-use] lower case\r\n", "IN-USE", false },
		{ "-ERR [SOMETHING-NEW] unknown codes count as none\r\n",
			"SOMETHING-NEW", true },
		{ "-ERR [SYS/TEMP without its bracket\r\n", "", true },
		{ "-ERR [SYS TEMP] space inside\r\n", "", true },
		{ "-ERR  [SYS/TEMP] two spaces: no code\r\n", "", true },
		{ "-ERR [SYS/TEMP]", "SYS/TEMP", false },
		{ "-ERR", "", true },
		{ "", "", true },
	};
	for (const auto& item : kCases) {
		// The code comes back in upper case, so "[in-use]" yields "IN-USE", and that result is
		// what IsCredentialRefusal judges.
		std::string code = PopResponseCode(item.line, strlen(item.line));
		EXPECT_EQ(item.code, code) << item.line;
		EXPECT_EQ(item.credentials, IsCredentialRefusal(code)) << item.line;
	}
	// A code of 65 characters is treated as no code at all, even though its bracket is closed.
	std::string tooLong = "-ERR [" + std::string(65, 'A') + "] x";
	EXPECT_EQ("", PopResponseCode(tooLong.data(), tooLong.size()));
}


TEST(Pop3ParserTest, AnswerTextForTheLog)
{
	EXPECT_EQ("-ERR [SYS/TEMP] x", PopAnswerText("-ERR [SYS/TEMP] x\r\n", 19));
	// The literal is split because "\x01b" would be read as one hex escape, the single byte 0x1b.
	// The control byte and the high byte each become one "?".
	EXPECT_EQ("-ERR a?b?", PopAnswerText("-ERR a\x01" "b\xc3", 9));
	// The line is 305 bytes, so this shows the cut only while kMaxPopRefusalText is below that.
	std::string longLine = "-ERR " + std::string(300, 'y');
	EXPECT_EQ(kMaxPopRefusalText,
		PopAnswerText(longLine.data(), longLine.size()).size());
}
