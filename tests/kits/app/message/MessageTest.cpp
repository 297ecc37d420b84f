// BMessage: fields, Find/Replace/Remove, GetInfo, specifiers, and the
// flattened form, including how Unflatten rejects damaged input.

#include <DataIO.h>
#include <Entry.h>
#include <EntryRefAccess.h>
#include <Message.h>
#include <MessageDelivery.h>
#include <MessageFields.h>
#include <MessageFormat.h>
#include <MessagePrinter.h>
#include <Messenger.h>
#include <MessengerAccess.h>
#include <Point.h>
#include <Rect.h>
#include <String.h>

#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

using BPrivate::MessageFields;
using namespace BPrivate::MessageFormat;

namespace {

// Sizes the buffer with FlattenedSize and hands Flatten exactly that many bytes, so the length of
// the string is the length of the flattened form. A failed Flatten is recorded with EXPECT, not
// ASSERT, because ASSERT macros only work in functions that return void; the caller then gets zero
// bytes and goes on.
std::string
FlattenToString(const BMessage& message)
{
	ssize_t size = message.FlattenedSize();
	std::string bytes((size_t)size, '\0');
	EXPECT_EQ(B_OK, message.Flatten(&bytes[0], size));
	return bytes;
}


// Runs the parser directly to learn why it refuses the bytes, which Unflatten folds into a status
// code. The parsed code, current specifier and fields are dropped. kValid means the whole input
// was accepted.
Reason
ReasonFor(const std::string& bytes)
{
	uint32 what;
	int32 current;
	MessageFields fields;
	return MessageFields::Parse((const uint8*)bytes.data(), bytes.size(), 0,
		&what, &current, &fields);
}


// Goes through memcpy because fields follow each other without padding after names of any length,
// so a number can start at an odd address. The value is taken in host byte order and at + 4 must
// not pass the end of bytes, which is not checked.
uint32
Read32(const std::string& bytes, size_t at)
{
	uint32 value;
	memcpy(&value, bytes.data() + at, 4);
	return value;
}


// Overwrites four bytes in place. The string keeps its length, so the offsets of the fields worked
// out beforehand stay right after the damage.
void
Write32(std::string& bytes, size_t at, uint32 value)
{
	memcpy(&bytes[at], &value, 4);
}


// A message that must be emptied by a failing Unflatten.
BMessage
Prefilled()
{
	BMessage message('FULL');
	message.AddInt32("left over", 7);
	// Together with the code and the field above, this gives ExpectEmpty something to find for
	// each of its three checks, the specifier state included.
	message.AddSpecifier("Thing");
	return message;
}


// A failed Unflatten has to reset the code to 0 as well. That is stricter than MakeEmpty, which
// keeps what.
void
ExpectEmpty(const BMessage& message)
{
	EXPECT_EQ(0u, message.what);
	EXPECT_TRUE(message.IsEmpty());
	EXPECT_FALSE(message.HasSpecifiers());
}


// A message shaped like the property file: schedule values, accounts with
// 400-byte fixed records, and a nested message.
BMessage
SettingsLike()
{
	BMessage settings;
	settings.AddInt32("check_days", 1);
	settings.AddInt32("check_interval", 900);
	for (int i = 0; i < 3; i++) {
		BString name("account ");
		name << i;
		settings.AddString("account", name);
		char pop[400];
		// Fills the records with 'a', 'b' and 'c' in turn, so that a mixed-up record would differ
		// in its content although all have the same size.
		memset(pop, 'a' + i, sizeof(pop));
		settings.AddData("pop", B_RAW_TYPE, pop, sizeof(pop));
		settings.AddString("smtp", "smtp.example.org");
	}
	settings.AddString("active", "account 1");
	return settings;
}

}	// namespace


// #pragma mark - Round trips


struct TypeCase {
	const char* label;
	// Adds one or more items under the name "v" and returns the status of the last Add. If an
	// earlier Add failed, that shows only in check.
	std::function<status_t(BMessage&)> add;
	// Run twice, on the message as built and on its unflattened copy. A failing ASSERT leaves just
	// this function, not the test, so the steps after it still run.
	std::function<void(const BMessage&)> check;
};


// Each case is built, checked, flattened, parsed into a message that already has other contents,
// and checked again. Types with two items use different values, so an index that picks the wrong
// item is noticed.
TEST(MessageTest, EveryTypeSurvivesFlattenAndUnflatten)
{
	const TypeCase cases[] = {
		{"int8", [](BMessage& m) { m.AddInt8("v", -8); return m.AddInt8("v", 8); },
			[](const BMessage& m) { int8 v; ASSERT_EQ(B_OK, m.FindInt8("v", 1, &v)); EXPECT_EQ(8, v);
				// Without an index the Find methods read item 0, here the -8 that was added first.
				ASSERT_EQ(B_OK, m.FindInt8("v", &v)); EXPECT_EQ(-8, v); }},
		{"uint8", [](BMessage& m) { return m.AddUInt8("v", 250); },
			[](const BMessage& m) { const void* d; ssize_t n;
				ASSERT_EQ(B_OK, m.FindData("v", B_UINT8_TYPE, &d, &n)); EXPECT_EQ(1, n);
				EXPECT_EQ(250, *(const uint8*)d); }},
		{"int16", [](BMessage& m) { return m.AddInt16("v", -30000); },
			[](const BMessage& m) { int16 v; ASSERT_EQ(B_OK, m.FindInt16("v", &v)); EXPECT_EQ(-30000, v); }},
		{"uint16", [](BMessage& m) { return m.AddUInt16("v", 60000); },
			[](const BMessage& m) { EXPECT_TRUE(m.HasData("v", B_UINT16_TYPE)); }},
		{"int32", [](BMessage& m) { m.AddInt32("v", INT32_MIN); return m.AddInt32("v", INT32_MAX); },
			[](const BMessage& m) { int32 v; ASSERT_EQ(B_OK, m.FindInt32("v", 0, &v)); EXPECT_EQ(INT32_MIN, v);
				ASSERT_EQ(B_OK, m.FindInt32("v", 1, &v)); EXPECT_EQ(INT32_MAX, v); }},
		{"uint32", [](BMessage& m) { return m.AddUInt32("v", 0xDEADBEEF); },
			[](const BMessage& m) { uint32 v; ASSERT_EQ(B_OK, m.FindUInt32("v", &v)); EXPECT_EQ(0xDEADBEEFu, v); }},
		{"int64", [](BMessage& m) { return m.AddInt64("v", -(1LL << 60)); },
			[](const BMessage& m) { int64 v; ASSERT_EQ(B_OK, m.FindInt64("v", &v)); EXPECT_EQ(-(1LL << 60), v); }},
		{"uint64", [](BMessage& m) { return m.AddUInt64("v", ~0ULL); },
			[](const BMessage& m) { const void* d; ssize_t n;
				// The value is copied out rather than read through a cast pointer, which would
				// need the item to be aligned for a uint64.
				ASSERT_EQ(B_OK, m.FindData("v", B_UINT64_TYPE, &d, &n)); uint64 v; memcpy(&v, d, 8);
				EXPECT_EQ(~0ULL, v); }},
		{"bool", [](BMessage& m) { m.AddBool("v", true); return m.AddBool("v", false); },
			[](const BMessage& m) { bool v; ASSERT_EQ(B_OK, m.FindBool("v", 0, &v)); EXPECT_TRUE(v);
				ASSERT_EQ(B_OK, m.FindBool("v", 1, &v)); EXPECT_FALSE(v); }},
		{"float", [](BMessage& m) { return m.AddFloat("v", 1.25f); },
			[](const BMessage& m) { float v; ASSERT_EQ(B_OK, m.FindFloat("v", &v)); EXPECT_EQ(1.25f, v); }},
		{"double", [](BMessage& m) { return m.AddDouble("v", -2.5e300); },
			[](const BMessage& m) { double v; ASSERT_EQ(B_OK, m.FindDouble("v", &v)); EXPECT_EQ(-2.5e300, v); }},
		{"string", [](BMessage& m) { m.AddString("v", ""); return m.AddString("v", BString("caf\xc3\xa9")); },
			[](const BMessage& m) { const char* s; ASSERT_EQ(B_OK, m.FindString("v", 0, &s)); EXPECT_STREQ("", s);
				BString b; ASSERT_EQ(B_OK, m.FindString("v", 1, &b)); EXPECT_EQ(b, "caf\xc3\xa9"); }},
		{"raw fixed", [](BMessage& m) { char r[400]; memset(r, 0x5a, 400);
				// The second record differs from the first only in byte 0. Reading 1 there and
				// 0x5a at byte 399 shows that index 1 found the start and the end of the right
				// record.
				m.AddData("v", B_RAW_TYPE, r, 400); r[0] = 1; return m.AddData("v", B_RAW_TYPE, r, 400); },
			[](const BMessage& m) { const void* d; ssize_t n; bool fixed;
				ASSERT_EQ(B_OK, m.FindData("v", B_RAW_TYPE, 1, &d, &n)); EXPECT_EQ(400, n);
				EXPECT_EQ(1, ((const char*)d)[0]); EXPECT_EQ(0x5a, ((const char*)d)[399]);
				ASSERT_EQ(B_OK, m.GetInfo("v", (type_code*)NULL, &fixed)); EXPECT_TRUE(fixed); }},
		{"raw variable", [](BMessage& m) { m.AddData("v", B_RAW_TYPE, "abc", 3, false);
				// The empty item sits between two others, so its neighbours must still be found at
				// their own sizes, 3, 0 and 1. Zero bytes are allowed only because the last
				// argument makes the field variable; a fixed item of no bytes gives B_BAD_VALUE.
				m.AddData("v", B_RAW_TYPE, "", 0, false); return m.AddData("v", B_RAW_TYPE, "z", 1, false); },
			[](const BMessage& m) { const void* d; ssize_t n;
				ASSERT_EQ(B_OK, m.FindData("v", B_RAW_TYPE, 0, &d, &n)); EXPECT_EQ(3, n);
				ASSERT_EQ(B_OK, m.FindData("v", B_RAW_TYPE, 1, &d, &n)); EXPECT_EQ(0, n);
				ASSERT_EQ(B_OK, m.FindData("v", B_RAW_TYPE, 2, &d, &n)); EXPECT_EQ(1, n); }},
		{"custom type", [](BMessage& m) { return m.AddData("v", 'ABCD', "xy", 2); },
			[](const BMessage& m) { type_code t; ASSERT_EQ(B_OK, m.GetInfo("v", &t)); EXPECT_EQ((type_code)'ABCD', t); }},
		{"point", [](BMessage& m) { return m.AddPoint("v", BPoint(1.5f, -2)); },
			[](const BMessage& m) { BPoint p; ASSERT_EQ(B_OK, m.FindPoint("v", &p));
				EXPECT_EQ(1.5f, p.x); EXPECT_EQ(-2.0f, p.y); }},
		{"rect", [](BMessage& m) { return m.AddRect("v", BRect(1, 2, 3, 4)); },
			[](const BMessage& m) { BRect r; ASSERT_EQ(B_OK, m.FindRect("v", &r));
				EXPECT_EQ(1, r.left); EXPECT_EQ(2, r.top); EXPECT_EQ(3, r.right); EXPECT_EQ(4, r.bottom); }},
		{"messenger", [](BMessage& m) { return m.AddMessenger("v", BPrivate::MessengerAccess::Make(12, 34, 56)); },
			[](const BMessage& m) { BMessenger v; ASSERT_EQ(B_OK, m.FindMessenger("v", &v));
				EXPECT_EQ(12, v.Team()); EXPECT_EQ(34, BPrivate::MessengerAccess::Port(v));
				EXPECT_EQ(56, BPrivate::MessengerAccess::HandlerToken(v)); }},
		{"ref", [](BMessage& m) { entry_ref ref; EXPECT_EQ(B_OK, get_ref_for_path("/tmp/some file", &ref));
				return m.AddRef("v", &ref); },
			[](const BMessage& m) { entry_ref ref; ASSERT_EQ(B_OK, m.FindRef("v", &ref));
				EXPECT_STREQ("/tmp/some file", BPrivate::EntryRefAccess::Path(ref)); EXPECT_STREQ("some file", ref.name); }},
		{"message", [](BMessage& m) { BMessage inner('innr'); inner.AddString("text", "deep");
				// innermost has to go into inner before inner goes into m: AddMessage stores a
				// copy, so later changes to inner would not reach m. The copy is also why these
				// locals may go out of scope when the lambda returns.
				BMessage innermost('most'); innermost.AddInt32("n", 3); inner.AddMessage("next", &innermost);
				return m.AddMessage("v", &inner); },
			[](const BMessage& m) { BMessage inner; ASSERT_EQ(B_OK, m.FindMessage("v", &inner));
				EXPECT_EQ((uint32)'innr', inner.what); EXPECT_STREQ("deep", inner.GetString("text", ""));
				BMessage innermost; ASSERT_EQ(B_OK, inner.FindMessage("next", &innermost));
				EXPECT_EQ(3, innermost.GetInt32("n", 0)); }},
	};

	for (const TypeCase& c : cases) {
		SCOPED_TRACE(c.label);
		BMessage original('test');
		ASSERT_EQ(B_OK, c.add(original));
		// Checking before flattening tells a fault in Add or Find from one in the flattened form.
		c.check(original);

		std::string bytes = FlattenToString(original);
		EXPECT_EQ(kValid, ReasonFor(bytes));
		// Starting from a filled message shows that Unflatten replaces what was there instead of
		// adding to it.
		BMessage copy = Prefilled();
		ASSERT_EQ(B_OK, copy.Unflatten(bytes.data(), (ssize_t)bytes.size()));
		EXPECT_EQ((uint32)'test', copy.what);
		EXPECT_FALSE(copy.HasData("left over", B_ANY_TYPE));
		c.check(copy);
		// The printed text covers the entire message, so it also catches differences that check
		// does not look at, as with uint16, where check only asks whether the field exists.
		EXPECT_EQ(BPrivate::FormatMessage(original),
			BPrivate::FormatMessage(copy));
		// The same message flattens to the same bytes every time.
		EXPECT_EQ(bytes, FlattenToString(copy));
	}
}


TEST(MessageTest, FlattenNeedsRoomAndUnflattenWithoutSizeReadsHeader)
{
	BMessage message = SettingsLike();
	std::string bytes = FlattenToString(message);
	// One byte short is the tightest case: Flatten must refuse it, not write a cut-off message.
	std::vector<char> small(bytes.size() - 1);
	EXPECT_EQ(B_BUFFER_OVERFLOW, message.Flatten(small.data(),
		(ssize_t)small.size()));
	EXPECT_EQ(B_BAD_VALUE, message.Flatten((char*)NULL, 100));

	BMessage copy;
	// Without a length, the total size in the header is all that limits the read. The caller must
	// therefore pass a buffer that holds a complete message.
	ASSERT_EQ(B_OK, copy.Unflatten(bytes.data()));
	EXPECT_EQ(BPrivate::FormatMessage(message), BPrivate::FormatMessage(copy));
}


// A pointer means something only inside the process that made it. A copied message keeps such a
// field, flattening leaves it out, and the parser refuses a flattened field that claims to be of
// B_POINTER_TYPE.
TEST(MessageTest, PointerFieldsStayOutOfTheFlattenedForm)
{
	BMessage message('ptrs');
	int local = 0;
	ASSERT_EQ(B_OK, message.AddPointer("here", &local));
	ASSERT_EQ(B_OK, message.AddInt32("kept", 1));
	void* found;
	ASSERT_EQ(B_OK, message.FindPointer("here", &found));
	EXPECT_EQ(&local, found);

	BMessage copy(message);
	ASSERT_EQ(B_OK, copy.FindPointer("here", &found));

	std::string bytes = FlattenToString(message);
	BMessage back;
	ASSERT_EQ(B_OK, back.Unflatten(bytes.data(), (ssize_t)bytes.size()));
	// The field next to the pointer must survive, so the skipped field may count neither in the
	// field count nor in the sizes that are written.
	EXPECT_FALSE(back.HasPointer("here"));
	EXPECT_EQ(1, back.GetInt32("kept", 0));
}


// #pragma mark - Damaged input


TEST(MessageTest, EveryTruncatedPrefixIsRejectedAndLeavesTheMessageEmpty)
{
	std::string bytes = FlattenToString(SettingsLike());
	// Covers every length from 0 to one byte short, so each boundary inside the header, a field
	// header, a name, an item size prefix and the data is cut once.
	for (size_t length = 0; length < bytes.size(); length++) {
		SCOPED_TRACE(length);
		BMessage message = Prefilled();
		status_t status = message.Unflatten(bytes.data(), (ssize_t)length);
		// Even a cut inside the magic gives B_BAD_DATA and not B_NOT_A_MESSAGE, since the bytes
		// that are there are right.
		EXPECT_EQ(B_BAD_DATA, status);
		ExpectEmpty(message);
		// Whatever the cut hits, the answer stays kTruncated. The parser must look at the total
		// size before it judges fields, or a cut could be reported as some other damage.
		EXPECT_EQ(kTruncated, ReasonFor(bytes.substr(0, length)));
	}
}


TEST(MessageTest, CorruptedHeadersAndFieldsAreRejectedForTheirReason)
{
	BMessage source('corr');
	source.AddInt32("count", 5);						// field 0, fixed
	source.AddString("name", "abc");					// field 1, variable
	source.AddBool("flag", true);						// field 2, fixed
	BMessage inner('innr');
	inner.AddInt32("x", 1);
	source.AddMessage("inner", &inner);					// field 3
	const std::string good = FlattenToString(source);

	// Offsets of the fields in the flattened bytes, to aim the damage.
	std::vector<size_t> fieldAt;
	// Walks the flattened form as the parser does: after the message header, a field takes its own
	// header, its name and its data, and the next one starts right behind. The name length counts
	// the closing NUL, so "count" takes 6 bytes and "name" takes 5.
	for (size_t at = kHeaderSize; at < good.size();) {
		fieldAt.push_back(at);
		at += kFieldHeaderSize + Read32(good, at + kFieldNameLengthOffset)
			+ Read32(good, at + kFieldDataSizeOffset);
	}
	// Stops here if the walk found another number of fields, because the indexing below would read
	// past the vector.
	ASSERT_EQ(4u, fieldAt.size());
	const size_t count = fieldAt[0];
	const size_t name = fieldAt[1];
	const size_t flag = fieldAt[2];
	const size_t nested = fieldAt[3];
	// Finds where the items of a field begin. It reads the lengths from good, not from the bytes
	// being damaged, so a damaged length cannot move the target.
	auto itemsOf = [&](size_t field) {
		return field + kFieldHeaderSize
			+ Read32(good, field + kFieldNameLengthOffset);
	};

	// Each row must fail at the check it names and pass those before it. The field "count" holds
	// one int32, 4 bytes: claiming 5 items exceeds the bytes, giving kBadItemCount; 3 do not
	// divide 4, giving kBadDataSize; 2 divide it into 2-byte items, wrong for an int32, giving
	// kBadItemSize. With four real fields, claiming 5 runs off the end (kTruncated), and claiming
	// 3 leaves the last field over (kTrailingBytes).
	struct Case {
		const char* label;
		// Edits a copy of good without changing its length. Rows that need the field offsets
		// capture them by reference, so they may run only while this test's locals exist.
		std::function<void(std::string&)> damage;
		// Similar damage can end in different reasons. The item "abc" takes 4 bytes with its NUL:
		// a size of 1000 leaves the field (kBadDataSize), while 3 stays inside but ends on 'c'
		// (kBadString). A name length of 256 is past the limit (kBadName), while 200 is within it
		// but, in the last field, runs past the data (kTruncated).
		Reason reason;
	} cases[] = {
		{"magic", [](std::string& b) { b[0] = 'X'; }, kBadMagic},
		{"version", [](std::string& b) { b[kVersionOffset] = 2; },
			kBadVersion},
		{"header flags", [](std::string& b) { b[kHeaderFlagsOffset] = 1; },
			kBadHeaderFlags},
		{"total size larger than the data",
			[](std::string& b) { Write32(b, kTotalSizeOffset, Read32(b, kTotalSizeOffset) + 1); },
			kTruncated},
		{"total size smaller than the data",
			[](std::string& b) { Write32(b, kTotalSizeOffset, Read32(b, kTotalSizeOffset) - 1); },
			kSizeMismatch},
		{"total size past the limit",
			[](std::string& b) { Write32(b, kTotalSizeOffset, kMaxTotalSize + 1); },
			kTooLarge},
		{"field count past the data",
			[](std::string& b) { Write32(b, kFieldCountOffset, 1000000); },
			kTooManyFields},
		{"one field too many",
			[](std::string& b) { Write32(b, kFieldCountOffset, 5); }, kTruncated},
		{"one field too few",
			[](std::string& b) { Write32(b, kFieldCountOffset, 3); },
			kTrailingBytes},
		{"field flags", [&](std::string& b) { b[count + kFieldFlagsOffset] |= 2; },
			kBadFieldFlags},
		{"any type", [&](std::string& b) { Write32(b, count + kFieldTypeOffset, B_ANY_TYPE); },
			kBadType},
		{"pointer type", [&](std::string& b) {
				// Flatten writes no pointer fields, so this type in the input can only come from
				// damage or foreign data.
				Write32(b, count + kFieldTypeOffset, B_POINTER_TYPE); },
			kBadType},
		{"zero items", [&](std::string& b) { Write32(b, count + kFieldCountItemsOffset, 0); },
			kBadItemCount},
		{"more fixed items than bytes",
			[&](std::string& b) { Write32(b, count + kFieldCountItemsOffset, 5); },
			kBadItemCount},
		{"fixed items not dividing the data",
			[&](std::string& b) { Write32(b, count + kFieldCountItemsOffset, 3); },
			kBadDataSize},
		{"two int32 of two bytes",
			[&](std::string& b) { Write32(b, count + kFieldCountItemsOffset, 2); },
			kBadItemSize},
		{"more variable items than prefixes",
			[&](std::string& b) { Write32(b, name + kFieldCountItemsOffset, 100); },
			kBadItemCount},
		{"name length 1", [&](std::string& b) { Write32(b, count + kFieldNameLengthOffset, 1); },
			kBadName},
		{"name length past the limit",
			[&](std::string& b) { Write32(b, count + kFieldNameLengthOffset, 256); },
			kBadName},
		{"name length past the data",
			[&](std::string& b) { Write32(b, nested + kFieldNameLengthOffset, 200); },
			kTruncated},
		{"name without NUL",
			[&](std::string& b) { b[count + kFieldHeaderSize + 5] = 'X'; }, kBadName},
		{"name with an inner NUL",
			[&](std::string& b) { b[count + kFieldHeaderSize + 1] = '\0'; }, kBadName},
		{"duplicate name", [&](std::string& b) {
				// "flag" becomes "name", the name of field 1.
				memcpy(&b[flag + kFieldHeaderSize], "name", 4); },
			kDuplicateName},
		{"data size past the data",
			[&](std::string& b) { Write32(b, nested + kFieldDataSizeOffset, 100000); },
			kTruncated},
		{"item size past the field",
			[&](std::string& b) { Write32(b, itemsOf(name), 1000); }, kBadDataSize},
		{"item size short of the field",
			[&](std::string& b) { Write32(b, itemsOf(name), 3); }, kBadString},
		{"string without NUL",
			[&](std::string& b) { b[itemsOf(name) + kItemSizePrefix + 3] = 'd'; },
			kBadString},
		{"string with an inner NUL",
			[&](std::string& b) { b[itemsOf(name) + kItemSizePrefix + 1] = '\0'; },
			kBadString},
		{"bool of 2", [&](std::string& b) { b[itemsOf(flag)] = 2; }, kBadBool},
		{"nested message damaged",
			[&](std::string& b) { b[itemsOf(nested) + kItemSizePrefix] = 'X'; },
			kBadNestedMessage},
		{"current specifier without specifiers",
			[](std::string& b) { Write32(b, kCurrentSpecifierOffset, 0); },
			kBadSpecifier},
		{"current specifier below -1",
			[](std::string& b) { Write32(b, kCurrentSpecifierOffset, (uint32)-2); },
			kBadSpecifier},
	};

	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		// A fresh copy per case keeps one case's damage out of the next.
		std::string bytes = good;
		c.damage(bytes);
		EXPECT_EQ(c.reason, ReasonFor(bytes)) << ReasonText(ReasonFor(bytes));
		BMessage message = Prefilled();
		// Only a wrong magic says that the data is no message at all. The other reasons in the
		// table share B_BAD_DATA.
		EXPECT_EQ(c.reason == kBadMagic ? B_NOT_A_MESSAGE : B_BAD_DATA,
			message.Unflatten(bytes.data(), (ssize_t)bytes.size()));
		ExpectEmpty(message);
	}
}


TEST(MessageTest, ForeignDataIsNotAMessage)
{
	const char* inputs[] = {"", "{\"json\": true}", "VR", "VRMX and more"};
	for (const char* input : inputs) {
		SCOPED_TRACE(input);
		BMessage message = Prefilled();
		status_t status = message.Unflatten(input, (ssize_t)strlen(input));
		// Either status will do, as these inputs are short: they may be judged by their length or
		// by their first bytes. What matters is that they fail and leave nothing of the old
		// message.
		EXPECT_TRUE(status == B_NOT_A_MESSAGE || status == B_BAD_DATA);
		ExpectEmpty(message);
	}
	BMessage message;
	// These 28 bytes are longer than the 24-byte header, so the length cannot be the reason and
	// the wrong magic must decide.
	EXPECT_EQ(B_NOT_A_MESSAGE, message.Unflatten("XXXXXXXXXXXXXXXXXXXXXXXXXXXX",
		28));
	// A NULL buffer is a mistake of the caller and not bad data, hence the different code.
	EXPECT_EQ(B_BAD_VALUE, message.Unflatten((const char*)NULL, 10));
}


TEST(MessageTest, NestingDeeperThanTheLimitIsRefused)
{
	// Build the deepest chain that is allowed: depth kMaxDepth.
	BMessage chain('leaf');
	// Wraps the chain once per round, so the leaf ends up kMaxDepth levels down. If kMaxDepth were
	// 2, the result would be node, node, leaf.
	for (int32 depth = 0; depth < kMaxDepth; depth++) {
		BMessage outer('node');
		ASSERT_EQ(B_OK, outer.AddMessage("next", &chain)) << depth;
		// Assignment copies the whole chain, which is needed because outer ends with this round.
		chain = outer;
	}
	std::string bytes = FlattenToString(chain);
	// The parser must accept the deepest message that AddMessage allows; otherwise a message could
	// be built and flattened but not read back.
	EXPECT_EQ(kValid, ReasonFor(bytes));

	BMessage tooDeep('node');
	// The limit is applied when adding, so a message too deep for the parser is never built, and
	// the refused Add leaves no field behind.
	EXPECT_EQ(B_BAD_VALUE, tooDeep.AddMessage("next", &chain));
	EXPECT_FALSE(tooDeep.HasMessage("next"));
}


// #pragma mark - Streams


TEST(MessageTest, StreamsCarryMessagesBackToBack)
{
	BMessage first = SettingsLike();
	BMessage second('sec2');
	second.AddString("x", "y");
	BMallocIO stream;
	ssize_t written = 0;
	ASSERT_EQ(B_OK, first.Flatten(&stream, &written));
	EXPECT_EQ(first.FlattenedSize(), written);
	ASSERT_EQ(B_OK, second.Flatten(&stream));

	// Writing left the position at the end of the stream; reading starts at the first message only
	// after this.
	stream.Seek(0, SEEK_SET);
	BMessage readFirst;
	BMessage readSecond;
	ASSERT_EQ(B_OK, readFirst.Unflatten(&stream));
	// Works only if the first Unflatten read exactly its own message. One byte more or less and
	// this one would start in the wrong place.
	ASSERT_EQ(B_OK, readSecond.Unflatten(&stream));
	EXPECT_EQ(BPrivate::FormatMessage(first), BPrivate::FormatMessage(readFirst));
	EXPECT_EQ(BPrivate::FormatMessage(second),
		BPrivate::FormatMessage(readSecond));

	// Nothing left: the stream has no more message.
	BMessage none = Prefilled();
	// An exhausted stream is reported like a damaged one, and the target is emptied as well. A
	// loop reading messages gets no separate code for the end.
	EXPECT_EQ(B_BAD_DATA, none.Unflatten(&stream));
	ExpectEmpty(none);
}


TEST(MessageTest, StreamCutShortOrClaimingTooMuchIsRejected)
{
	std::string bytes = FlattenToString(SettingsLike());
	// The lengths cut inside the magic, one byte before the end of the header, right after it, in
	// the middle and one byte before the end. The casts give all entries the one type that the
	// list needs.
	for (size_t length : {(size_t)0, (size_t)3, kHeaderSize - 1, kHeaderSize,
			bytes.size() / 2, bytes.size() - 1}) {
		SCOPED_TRACE(length);
		BMemoryIO stream(bytes.data(), length);
		BMessage message = Prefilled();
		EXPECT_EQ(B_BAD_DATA, message.Unflatten(&stream));
		ExpectEmpty(message);
	}

	// A header that claims 60 MiB on a stream of 24 bytes is read in
	// pieces and fails when the stream ends, without a 60 MiB buffer.
	std::string header = bytes.substr(0, kHeaderSize);
	// The claim has to stay within kMaxTotalSize, as the parser refuses anything above it with
	// kTooLarge.
	Write32(header, kTotalSizeOffset, 60 * 1024 * 1024);
	BMemoryIO stream(header.data(), header.size());
	BMessage message;
	EXPECT_EQ(B_BAD_DATA, message.Unflatten(&stream));
}


// #pragma mark - Find, Replace, Remove


TEST(MessageTest, FindReportsNameTypeAndIndexErrors)
{
	BMessage message;
	message.AddInt32("number", 1);
	message.AddString("text", "a");
	int32 value;
	const char* text;
	// The calls run while the table is being built, in row order, and all work on the same
	// message. A row that succeeds changes what later rows see, so the order of the rows matters.
	struct {
		status_t got;
		// The name limit counts the NUL: 255 letters make 256 bytes and are refused, 254 make 255
		// and are accepted. The refused "x" items are a string without its NUL, a bool of 2, an
		// int32 of two bytes and a fixed item of no bytes.
		status_t expected;
	} cases[] = {
		{message.FindInt32("missing", &value), B_NAME_NOT_FOUND},
		{message.FindInt32("text", &value), B_BAD_TYPE},
		{message.FindString("number", &text), B_BAD_TYPE},
		{message.FindInt32("number", 1, &value), B_BAD_INDEX},
		{message.FindInt32("number", -1, &value), B_BAD_INDEX},
		{message.FindInt32(NULL, &value), B_BAD_VALUE},
		{message.FindInt32("number", (int32*)NULL), B_BAD_VALUE},
		{message.AddString("number", "x"), B_BAD_TYPE},
		{message.AddInt32("", 1), B_BAD_VALUE},
		{message.AddInt32(std::string(255, 'n').c_str(), 1), B_BAD_VALUE},
		{message.AddInt32(std::string(254, 'n').c_str(), 1), B_OK},
		{message.AddString("text", (const char*)NULL), B_BAD_VALUE},
		{message.AddData("x", B_ANY_TYPE, "a", 1), B_BAD_VALUE},
		{message.AddData("x", B_STRING_TYPE, "ab", 2), B_BAD_VALUE},
		{message.AddData("x", B_BOOL_TYPE, "\2", 1), B_BAD_VALUE},
		{message.AddData("x", B_INT32_TYPE, "ab", 2), B_BAD_VALUE},
		{message.AddData("x", B_RAW_TYPE, "", 0, true), B_BAD_VALUE},
		{message.ReplaceInt32("missing", 3), B_NAME_NOT_FOUND},
		{message.ReplaceInt32("text", 3), B_BAD_TYPE},
		{message.ReplaceInt32("number", 1, 3), B_BAD_INDEX},
		{message.RemoveData("number", 1), B_BAD_INDEX},
		{message.RemoveData("missing"), B_NAME_NOT_FOUND},
		{message.RemoveName("missing"), B_NAME_NOT_FOUND},
	};
	// Rows are counted from 0 in the failure text. Case 10, the name of 254 letters, is the one
	// that expects B_OK.
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
		EXPECT_EQ(cases[i].expected, cases[i].got) << "case " << i;
	// None of the refused AddData calls may leave an empty field "x" behind, and the refused
	// Replace calls must not have touched "number".
	EXPECT_FALSE(message.HasData("x", B_ANY_TYPE));
	EXPECT_EQ(1, message.GetInt32("number", 0));
}


TEST(MessageTest, FixedSizeRawItemsKeepTheirSize)
{
	BMessage message;
	char record[400];
	memset(record, 1, sizeof(record));
	// The first item fixes the size of the field at 400 bytes. Adding 399 or replacing with 401 is
	// refused from then on.
	ASSERT_EQ(B_OK, message.AddData("pop", B_RAW_TYPE, record, 400));
	EXPECT_EQ(B_BAD_VALUE, message.AddData("pop", B_RAW_TYPE, record, 399));
	EXPECT_EQ(B_BAD_VALUE, message.ReplaceData("pop", B_RAW_TYPE, 0, record,
		401));
	memset(record, 2, sizeof(record));
	ASSERT_EQ(B_OK, message.AddData("pop", B_RAW_TYPE, record, 400));
	memset(record, 3, sizeof(record));
	// The field now holds a record of 3s and a record of 2s; the 1s are gone. The checks look at
	// the last byte of the first and the first byte of the second, on both sides of the border
	// between them.
	ASSERT_EQ(B_OK, message.ReplaceData("pop", B_RAW_TYPE, 0, record, 400));

	const void* data;
	ssize_t size;
	ASSERT_EQ(B_OK, message.FindData("pop", B_RAW_TYPE, 0, &data, &size));
	EXPECT_EQ(3, ((const char*)data)[399]);
	ASSERT_EQ(B_OK, message.FindData("pop", B_RAW_TYPE, 1, &data, &size));
	EXPECT_EQ(2, ((const char*)data)[0]);
	EXPECT_EQ(400, size);

	ASSERT_EQ(B_OK, message.RemoveData("pop", 0));
	// Removing item 0 moves the record of 2s down to index 0.
	ASSERT_EQ(B_OK, message.FindData("pop", B_RAW_TYPE, 0, &data, &size));
	EXPECT_EQ(2, ((const char*)data)[0]);
	int32 count;
	ASSERT_EQ(B_OK, message.GetInfo("pop", (type_code*)NULL, &count));
	EXPECT_EQ(1, count);
	// Removing the last item removes the field.
	ASSERT_EQ(B_OK, message.RemoveData("pop", 0));
	EXPECT_TRUE(message.IsEmpty());
}


TEST(MessageTest, ReplaceAndRemoveVariableItemsInTheMiddle)
{
	BMessage message;
	for (const char* name : {"one", "two", "three"})
		message.AddString("account", name);
	// The new text is longer than "two", so the item behind it has to move. After the removal
	// below, the field holds this text and "three".
	ASSERT_EQ(B_OK, message.ReplaceString("account", 1, "a much longer two"));
	ASSERT_EQ(B_OK, message.RemoveData("account", 0));
	const char* text;
	ASSERT_EQ(B_OK, message.FindString("account", 0, &text));
	EXPECT_STREQ("a much longer two", text);
	ASSERT_EQ(B_OK, message.FindString("account", 1, &text));
	EXPECT_STREQ("three", text);
	EXPECT_EQ(B_BAD_INDEX, message.FindString("account", 2, &text));

	// Turns the expected failure into B_OK: Replace must not create a field that is missing.
	ASSERT_EQ(B_OK, message.ReplaceBool("missing", true) == B_NAME_NOT_FOUND
		? B_OK : B_ERROR);
	message.AddBool("flag", false);
	ASSERT_EQ(B_OK, message.ReplaceBool("flag", true));
	EXPECT_TRUE(message.GetBool("flag", false));
	EXPECT_STREQ("fallback", message.GetString("nothing", "fallback"));
	// A field of another type counts as missing for the Get methods. The bool is not converted,
	// and the default comes back.
	EXPECT_EQ(-1, message.GetInt32("flag", -1));
}


TEST(MessageTest, ItemsMayComeFromTheMessageItself)
{
	BMessage message('self');
	char record[400];
	memset(record, 4, sizeof(record));
	message.AddData("pop", B_RAW_TYPE, record, 400);
	message.AddString("name", "first");
	message.AddString("name", "second");

	const void* data;
	ssize_t size;
	ASSERT_EQ(B_OK, message.FindData("pop", B_RAW_TYPE, &data, &size));
	// data points into the message itself, so source and destination are the same bytes here.
	EXPECT_EQ(B_OK, message.ReplaceData("pop", B_RAW_TYPE, 0, data, size));
	// data still comes from the FindData before the replace. This relies on a replace of equal
	// size leaving the record where it was. Add must also read the record correctly while its own
	// field grows.
	EXPECT_EQ(B_OK, message.AddData("pop", B_RAW_TYPE, data, size));
	const char* text;
	ASSERT_EQ(B_OK, message.FindString("name", 1, &text));
	// The harder case: "second" is one letter longer than "first", so making room for it moves
	// item 1, which is the source of the text.
	EXPECT_EQ(B_OK, message.ReplaceString("name", 0, text));
	// Looked up again because the replace changed the size of the items and the old pointer may no
	// longer be good.
	ASSERT_EQ(B_OK, message.FindString("name", 0, &text));
	EXPECT_EQ(B_OK, message.AddString("name", text));
	EXPECT_STREQ("second", message.GetString("name", ""));
	ASSERT_EQ(B_OK, message.FindString("name", 2, &text));
	EXPECT_STREQ("second", text);

	// A message added into itself, and found back into itself.
	ASSERT_EQ(B_OK, message.AddMessage("copy", &message));
	// The output is the message that holds the field being read, so the result must be complete
	// before the old contents go. The nested copy was taken before "copy" existed, which is why
	// that field is gone afterwards.
	ASSERT_EQ(B_OK, message.FindMessage("copy", &message));
	EXPECT_EQ((uint32)'self', message.what);
	EXPECT_FALSE(message.HasMessage("copy"));
	ASSERT_EQ(B_OK, message.FindData("pop", B_RAW_TYPE, 1, &data, &size));
	EXPECT_EQ(4, ((const char*)data)[399]);
}


TEST(MessageTest, GetInfoInAllThreeForms)
{
	BMessage message;
	message.AddInt32("a", 1);
	message.AddString("b", "x");
	message.AddString("b", "y");
	message.AddInt32("c", 2);
	message.AddData("d", B_RAW_TYPE, "zz", 2, false);

	char* name;
	type_code type;
	int32 count;
	// The index counts only fields of the given type. Of the int32 fields, "a" is 0 and "c" is 1;
	// with B_ANY_TYPE all fields count, and 1 is "b".
	ASSERT_EQ(B_OK, message.GetInfo(B_INT32_TYPE, 1, &name, &type, &count));
	EXPECT_STREQ("c", name);
	EXPECT_EQ((type_code)B_INT32_TYPE, type);
	EXPECT_EQ(1, count);
	ASSERT_EQ(B_OK, message.GetInfo(B_ANY_TYPE, 1, &name, &type, &count));
	EXPECT_STREQ("b", name);
	EXPECT_EQ(2, count);
	EXPECT_EQ(B_BAD_INDEX, message.GetInfo(B_INT32_TYPE, 2, &name, &type));
	// A type that no field has gives B_BAD_TYPE, while an index past the matching fields gives
	// B_BAD_INDEX.
	EXPECT_EQ(B_BAD_TYPE, message.GetInfo(B_DOUBLE_TYPE, 0, &name, &type));

	ASSERT_EQ(B_OK, message.GetInfo("b", &type, &count));
	EXPECT_EQ((type_code)B_STRING_TYPE, type);
	EXPECT_EQ(2, count);
	EXPECT_EQ(B_NAME_NOT_FOUND, message.GetInfo("zz", &type, &count));

	bool fixed = true;
	ASSERT_EQ(B_OK, message.GetInfo("d", &type, &fixed));
	EXPECT_FALSE(fixed);
	ASSERT_EQ(B_OK, message.GetInfo("a", &type, &fixed));
	EXPECT_TRUE(fixed);

	EXPECT_EQ(2, message.CountNames(B_INT32_TYPE));
	// Counts fields, not items: "b" holds two strings but adds one to the four.
	EXPECT_EQ(4, message.CountNames(B_ANY_TYPE));

	ASSERT_EQ(B_OK, message.Rename("a", "renamed"));
	// Renaming onto an existing field is refused, as the flattened form does not allow two fields
	// of one name.
	EXPECT_EQ(B_NAME_IN_USE, message.Rename("renamed", "b"));
	EXPECT_EQ(1, message.GetInt32("renamed", 0));
}


TEST(MessageTest, CopiesAreIndependentAndKeepTheWhat)
{
	BMessage original = SettingsLike();
	original.what = 'orig';
	BMessage copy(original);
	BMessage assigned;
	assigned.AddInt32("gone", 1);
	assigned = original;
	copy.ReplaceString("account", 0, "changed");
	// Each of the two copies is changed in a different way, so storage shared with the original or
	// between them would show below.
	assigned.RemoveName("pop");

	EXPECT_STREQ("account 0", original.GetString("account", ""));
	EXPECT_STREQ("changed", copy.GetString("account", ""));
	EXPECT_TRUE(original.HasData("pop", B_RAW_TYPE));
	EXPECT_FALSE(assigned.HasData("pop", B_RAW_TYPE));
	EXPECT_FALSE(assigned.HasInt32("gone"));
	EXPECT_EQ((uint32)'orig', assigned.what);

	BMessage& alias = assigned;
	// Assigning a message to itself must not clear the contents before they are copied.
	assigned = alias;
	EXPECT_EQ((uint32)'orig', assigned.what);

	// MakeEmpty drops the fields but keeps what, unlike a failed Unflatten, which sets it to 0.
	EXPECT_EQ(B_OK, copy.MakeEmpty());
	EXPECT_TRUE(copy.IsEmpty());
	EXPECT_EQ((uint32)'orig', copy.what);
}


TEST(MessageTest, DeliveryStateIsCopiedButNeverFlattened)
{
	using BPrivate::MessageDelivery;
	BMessage fresh;
	EXPECT_EQ(0u, MessageDelivery::Flags(&fresh));
	EXPECT_EQ(-1, MessageDelivery::ReturnAddress(&fresh).Team());

	// A reply flag owes nobody anything, so deleting these messages sends
	// nothing.
	BMessage message('dlvr');
	message.AddInt32("n", 1);
	MessageDelivery::SetFlags(&message, BPrivate::kDeliveryIsReply);
	// Team, port and token are three different numbers, so the checks below can tell them apart.
	MessageDelivery::SetReturnAddress(&message,
		BPrivate::MessengerAccess::Make(11, 12, 13));

	BMessage copy(message);
	BMessage assigned;
	assigned = message;
	for (const BMessage* m : {&copy, &assigned}) {
		EXPECT_EQ((uint32)BPrivate::kDeliveryIsReply,
			MessageDelivery::Flags(m));
		EXPECT_EQ(12,
			BPrivate::MessengerAccess::Port(MessageDelivery::ReturnAddress(m)));
	}

	// Emptying or refilling a message keeps where it came from.
	std::string bytes = FlattenToString(message);
	message.MakeEmpty();
	EXPECT_EQ(13, BPrivate::MessengerAccess::HandlerToken(
		MessageDelivery::ReturnAddress(&message)));
	ASSERT_EQ(B_OK, message.Unflatten(bytes.data(), (ssize_t)bytes.size()));
	EXPECT_EQ((uint32)BPrivate::kDeliveryIsReply,
		MessageDelivery::Flags(&message));
	// Three bytes cannot hold a header, so this fails and empties the fields, yet the return
	// address stays.
	EXPECT_EQ(B_BAD_DATA, message.Unflatten(bytes.data(), 3));
	EXPECT_EQ(11, MessageDelivery::ReturnAddress(&message).Team());

	// The flattened form carries none of it.
	BMessage back;
	// These are the bytes of a message that had its flags and address set, so the defaults of 0
	// and -1 show that neither was written.
	ASSERT_EQ(B_OK, back.Unflatten(bytes.data(), (ssize_t)bytes.size()));
	EXPECT_EQ(0u, MessageDelivery::Flags(&back));
	EXPECT_EQ(-1, MessageDelivery::ReturnAddress(&back).Team());
}


TEST(MessageTest, SystemCodes)
{
	EXPECT_TRUE(BMessage(B_QUIT_REQUESTED).IsSystem());
	EXPECT_FALSE(BMessage('Bcnw').IsSystem());
	// B_QUIT_REQUESTED starts with an underscore too; this shows that the underscore alone does
	// not make a code a system code.
	EXPECT_FALSE(BMessage('_abc').IsSystem());
}


// #pragma mark - Specifiers


TEST(MessageTest, SpecifiersResolveFromTheLastAdded)
{
	BMessage message(B_GET_PROPERTY);
	EXPECT_FALSE(message.HasSpecifiers());
	int32 index;
	EXPECT_EQ(B_BAD_SCRIPT_SYNTAX, message.GetCurrentSpecifier(&index));
	// With no specifier, popping gives B_BAD_VALUE while asking for the current one gives
	// B_BAD_SCRIPT_SYNTAX.
	EXPECT_EQ(B_BAD_VALUE, message.PopSpecifier());

	ASSERT_EQ(B_OK, message.AddSpecifier("Looper", "Vrennel Property"));
	ASSERT_EQ(B_OK, message.AddSpecifier("Item", 3));
	ASSERT_EQ(B_OK, message.AddSpecifier("Range", 2, 5));
	ASSERT_EQ(B_OK, message.AddSpecifier("Direct"));
	EXPECT_TRUE(message.HasSpecifiers());

	struct {
		int32 index;
		int32 what;
		const char* property;
	} expected[] = {
		{3, B_DIRECT_SPECIFIER, "Direct"},
		{2, B_RANGE_SPECIFIER, "Range"},
		{1, B_INDEX_SPECIFIER, "Item"},
		{0, B_NAME_SPECIFIER, "Looper"},
	};

	// Flattening keeps the current specifier.
	std::string bytes = FlattenToString(message);
	BMessage copy;
	ASSERT_EQ(B_OK, copy.Unflatten(bytes.data(), (ssize_t)bytes.size()));

	// The unflattened copy goes through the same steps, so it must have kept both the order of the
	// specifiers and the current index.
	for (BMessage* m : {&message, &copy}) {
		for (const auto& e : expected) {
			BMessage specifier;
			int32 what;
			const char* property;
			ASSERT_EQ(B_OK, m->GetCurrentSpecifier(&index, &specifier, &what,
				&property));
			EXPECT_EQ(e.index, index);
			EXPECT_EQ(e.what, what);
			EXPECT_STREQ(e.property, property);
			// A specifier is itself a message: its code is the kind, and its fields hold the
			// property and the name, index or range.
			EXPECT_EQ((uint32)e.what, specifier.what);
			EXPECT_STREQ(e.property, specifier.GetString("property", ""));
			if (e.what == B_NAME_SPECIFIER) {
				EXPECT_STREQ("Vrennel Property",
					specifier.GetString("name", ""));
			}
			if (e.what == B_INDEX_SPECIFIER) {
				EXPECT_EQ(3, specifier.GetInt32("index", -1));
			}
			if (e.what == B_RANGE_SPECIFIER) {
				EXPECT_EQ(2, specifier.GetInt32("index", -1));
				EXPECT_EQ(5, specifier.GetInt32("range", -1));
			}
			// Popping moves the current index down by one and leaves the specifier in the message.
			// That is why SetCurrentSpecifier(1) works further down, after all four were popped.
			ASSERT_EQ(B_OK, m->PopSpecifier());
		}
		EXPECT_FALSE(m->HasSpecifiers());
		EXPECT_EQ(B_BAD_SCRIPT_SYNTAX, m->GetCurrentSpecifier(&index));
	}

	ASSERT_EQ(B_OK, message.SetCurrentSpecifier(1));
	ASSERT_EQ(B_OK, message.GetCurrentSpecifier(&index));
	EXPECT_EQ(1, index);
	// Four specifiers are stored, so 0 to 3 are valid. -1 is refused as well, although the message
	// is in that state once everything is popped.
	EXPECT_EQ(B_BAD_INDEX, message.SetCurrentSpecifier(4));
	EXPECT_EQ(B_BAD_INDEX, message.SetCurrentSpecifier(-1));

	// Removing specifiers keeps the current one inside the field.
	ASSERT_EQ(B_OK, message.SetCurrentSpecifier(3));
	// Specifiers are stored in an ordinary field, so RemoveData can take one away. The current
	// index 3 would then point past the remaining three and has to drop to 2.
	ASSERT_EQ(B_OK, message.RemoveData("specifiers", 3));
	ASSERT_EQ(B_OK, message.GetCurrentSpecifier(&index));
	EXPECT_EQ(2, index);
	std::string after = FlattenToString(message);
	// The parser rejects a current specifier that has no specifier to point to, so a stale index
	// could make the message unreadable.
	EXPECT_EQ(kValid, ReasonFor(after));
	message.MakeEmpty();
	EXPECT_FALSE(message.HasSpecifiers());
}


// #pragma mark - Printing


TEST(MessageTest, PrinterShowsWhatFilesCannotHold)
{
	// The message tool's fixture pins the common types; these are the ones
	// that a file never holds (pointers) or that print specially.
	BMessage message(0x01020304);
	// Only the address is used, so the variable needs no value.
	int local;
	message.AddPointer("here", &local);
	message.AddMessenger("target", BPrivate::MessengerAccess::Make(7, 8, 9));
	message.AddData("odd", 0x0100FFFF, "\x01", 1);
	// The type code contains a quote character, so it is printed as a hex number, like the
	// unprintable one above it.
	message.AddData("quote", '\'abc', "", 0, false);
	// The literal is split because a hex escape takes in all hex digits that follow: "\x017" would
	// be a single character. The output uses three octal digits, so byte 1 followed by '7' prints
	// as \0017 and stays unambiguous.
	message.AddString("escapes", "tab\there\x7f\x01" "7");
	BMessage empty('mpty');
	message.AddMessage("nested", &empty);

	char pointer[32];
	snprintf(pointer, sizeof(pointer), "0x%llx",
		(unsigned long long)(uintptr_t)&local);
	std::string expected = std::string("what 0x01020304\n")
		+ "here[0] pointer " + pointer + "\n"
		+ "target[0] messenger team=7 port=8 token=9\n"
		+ "odd[0] 0x0100ffff 1 01\n"
		+ "quote[0] 0x27616263 0\n"
		+ "escapes[0] string \"tab\\there\\177\\0017\"\n"
		+ "nested[0] message\n"
		+ "  what 0x6d707479\n";
	EXPECT_EQ(expected, BPrivate::FormatMessage(message));
	// The second argument is the number of spaces in front of each line; a nested message is
	// printed with two more than its parent.
	EXPECT_EQ("    what 0x6d707479\n", BPrivate::FormatMessage(empty, 4));
	EXPECT_STREQ("int32", BPrivate::ShortTypeName(B_INT32_TYPE));
	// An unknown type has no short name and gives a null pointer, so callers must test for it
	// before printing.
	EXPECT_EQ(nullptr, BPrivate::ShortTypeName('ABCD'));
}
