// BString: construction, editing, searching and the << operators.

#include <String.h>

#include <gtest/gtest.h>

// Checks the text a BString holds after each kind of call, comparing it with plain C strings. Each
// test builds its own strings, but within a test the edits run on one object, so a line's expected
// text depends on the lines before it. NULL input counts as empty text throughout, and String()
// still returns a valid pointer then.
TEST(StringTest, NeverHandsOutNull)
{
	BString empty;
	ASSERT_NE(empty.String(), nullptr);
	EXPECT_STREQ("", empty.String());
	BString fromNull((const char*)NULL);
	EXPECT_STREQ("", fromNull.String());
	EXPECT_TRUE(fromNull.IsEmpty());
	fromNull << (const char*)NULL;
	EXPECT_EQ(0, fromNull.Length());
}

TEST(StringTest, StreamsTextAndNumbers)
{
	BString s;
	// The casts pick the overload for each width; 4000000000 would not fit an int32. The float is
	// written with two decimals.
	s << "count " << (int32)-42 << ' ' << (uint32)4000000000u << " / "
		<< (int64)-9000000000LL << ',' << 1.5f;
	EXPECT_STREQ("count -42 4000000000 / -9000000000,1.50", s.String());
	BString other("tail");
	s.SetTo("x=");
	s << other;
	EXPECT_EQ(s, "x=tail");
}

TEST(StringTest, BoundedConstructionStopsAtNulOrLimit)
{
	struct {
		const char* input;
		int32 max;
		const char* expected;
	} cases[] = {
		{"abcdef", 3, "abc"},
		{"ab", 10, "ab"},
		{"abc", 0, ""},
		{"abc", -5, ""},
		{NULL, 4, ""},
	};
	for (const auto& c : cases) {
		// The constructor and Append must obey the same limit, and a negative limit counts as 0.
		BString s(c.input, c.max);
		EXPECT_STREQ(c.expected, s.String()) << c.max;
		BString appended("<");
		appended.Append(c.input, c.max);
		EXPECT_EQ(BString("<") << c.expected, appended);
	}
}

TEST(StringTest, EditsClampPositions)
{
	BString s("hello world");
	s.Insert("big ", 6);
	EXPECT_STREQ("hello big world", s.String());
	s.Insert("!", 1000);
	EXPECT_STREQ("hello big world!", s.String());
	// Removes the four characters " big".
	s.Remove(5, 4);
	EXPECT_STREQ("hello world!", s.String());
	// Unlike Insert, a start outside the text is not clamped: nothing is removed.
	s.Remove(100, 3).Remove(-1, 2);
	EXPECT_STREQ("hello world!", s.String());
	s.Truncate(5);
	EXPECT_STREQ("hello", s.String());
	s.Truncate(50);
	EXPECT_STREQ("hello", s.String());
	s.Prepend("> ").Append('.', 3);
	EXPECT_STREQ("> hello...", s.String());
	EXPECT_EQ('h', s[2]);
	EXPECT_EQ('\0', s.ByteAt(-1));
	EXPECT_EQ('\0', s.ByteAt(100));
}

TEST(StringTest, ReplaceRemoveTrimCase)
{
	BString s("  a-b-c  ");
	s.Trim();
	EXPECT_STREQ("a-b-c", s.String());
	s.ReplaceAll("-", "--");
	EXPECT_STREQ("a--b--c", s.String());
	s.RemoveFirst("--");
	EXPECT_STREQ("ab--c", s.String());
	s.RemoveAll("-");
	EXPECT_STREQ("abc", s.String());
	s.ToUpper();
	EXPECT_STREQ("ABC", s.String());
	EXPECT_EQ(0, s.ICompare("abc"));
	s.ToLower();
	EXPECT_STREQ("abc", s.String());
	s.SetTo('z', 3);
	EXPECT_STREQ("zzz", s.String());
}

TEST(StringTest, SearchAndCompare)
{
	BString s("one two one");
	EXPECT_EQ(0, s.FindFirst("one"));
	// Starting at 1 skips the match at 0.
	EXPECT_EQ(8, s.FindFirst("one", 1));
	EXPECT_EQ(8, s.FindLast("one"));
	EXPECT_EQ(4, s.FindFirst('t'));
	EXPECT_EQ(B_ERROR, s.FindFirst("three"));
	EXPECT_EQ(B_ERROR, s.FindLast('x'));
	EXPECT_TRUE(s.StartsWith("one "));
	EXPECT_TRUE(s.EndsWith(" one"));
	EXPECT_FALSE(s.EndsWith("a much longer suffix than the string"));
	BString part;
	s.CopyInto(part, 4, 3);
	EXPECT_STREQ("two", part.String());
	s.CopyInto(part, 4, 100);
	EXPECT_STREQ("two one", part.String());
	EXPECT_TRUE(BString("a") < BString("b"));
	EXPECT_TRUE("one two one" == s);
	EXPECT_TRUE("x" != s);
	// Only the first seven characters are compared.
	EXPECT_EQ(0, s.Compare("one two", 7));
	// Four bytes, but the two in the middle form one UTF-8 character.
	EXPECT_EQ(3, BString("h\xc3\xa9!").CountChars());
}
