// OptionsTest.cpp: the command line, option by option and in combination:
// what is printed, which messages go out, in which order, with which fields
// and specifier, and which exit status the parse leads to.
#include <gtest/gtest.h>

#include <Message.h>

#include "VRNConstants.h"
#include "VRNOptions.h"

#include <getopt.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// Keeps a copy of every message it is handed; can be told to lose them.
class RecordingSink : public VRNCommandSink {
public:
	// Copies the message before returning, even when result is an error, so sent lists every
	// attempted delivery. The copy also stays valid once the caller's message is gone.
	virtual status_t DeliverCommand(BMessage* message)
	{
		sent.push_back(*message);
		return result;
	}

	std::vector<BMessage> sent;
	// Returned for every message; a test sets it to an error to act out a lost delivery.
	status_t result = B_OK;
};

// What one message is expected to be: its code and, unless hasData is
// false, its "data".
struct Expected {
	uint32	what;
	bool	hasData;
	int32	data;
};

const Expected kCheck = { MSG_CHECK_NOW, false, 0 };

// Days, Interval, Begin and End pair a value with its message code to keep the table below
// readable: Interval(900) stands for MSG_SET_CHECK_INTERVAL with 900 in "data".
Expected
Days(int32 value)
{
	return { MSG_SET_CHECK_DAYS, true, value };
}

Expected
Interval(int32 value)
{
	return { MSG_SET_CHECK_INTERVAL, true, value };
}

Expected
Begin(int32 value)
{
	return { MSG_SET_CHECK_BEGIN, true, value };
}

Expected
End(int32 value)
{
	return { MSG_SET_CHECK_END, true, value };
}

// The outcome of one run, copied out so that it outlives the sink and the VRNCommandLine.
struct Parse {
	std::string				output;
	std::vector<BMessage>	sent;
	bool					usageError;
	bool					deliveryFailure;
};

// Runs the command line over args as a launch would (argv[0] "Vrennel"),
// capturing standard output's share in a memory stream.
Parse
RunCommandLine(const std::vector<std::string>& args,
	status_t sinkResult = B_OK)
{
	// Owns the characters that argv points to. It is filled completely before any address is
	// taken, because a growing vector moves its strings and would leave the pointers dangling.
	std::vector<std::string> storage;
	storage.push_back("Vrennel");
	storage.insert(storage.end(), args.begin(), args.end());
	std::vector<char*> argv;
	for (std::string& argument : storage)
		argv.push_back(&argument[0]);
	// Ends the array as main's argv ends. It is not part of the count passed below, which is
	// storage.size().
	argv.push_back(NULL);

	char* buffer = NULL;
	size_t size = 0;
	FILE* output = open_memstream(&buffer, &size);
	EXPECT_NE(output, nullptr);

	RecordingSink sink;
	sink.result = sinkResult;
	VRNCommandLine commandLine(sink, output);
	// Each case is a new launch: getopt_long starts over (glibc's full
	// reset), and its diagnostics stay quiet on the test's standard error.
	optind = 0;
	// A global of the C library, like optind, so it is set back to 1 after the run.
	opterr = 0;
	commandLine.HandleArguments((int32)storage.size(), argv.data());
	opterr = 1;
	// buffer and size are reliable only after the stream is flushed or closed, so this must come
	// before they are read. The buffer then belongs to the caller, which frees it once it has been
	// copied.
	fclose(output);

	Parse parse;
	parse.output.assign(buffer, size);
	free(buffer);
	parse.sent = sink.sent;
	parse.usageError = commandLine.HadUsageError();
	parse.deliveryFailure = commandLine.HadDeliveryFailure();
	return parse;
}

// Each message carries exactly one specifier, the name specifier for the
// property looper, and "data" as an int32 exactly when expected.
void
ExpectMessage(const BMessage& message, const Expected& expected,
	const std::string& context)
{
	// Adds the context to each failure below. An ASSERT here leaves only this function, and the
	// calling test goes on with its next message.
	SCOPED_TRACE(context);
	EXPECT_EQ(message.what, expected.what);

	int32 data;
	if (expected.hasData) {
		ASSERT_EQ(message.FindInt32("data", &data), B_OK);
		EXPECT_EQ(data, expected.data);
		type_code type;
		int32 count;
		// FindInt32 alone would not notice a second value, so the count is checked as well.
		ASSERT_EQ(message.GetInfo("data", &type, &count), B_OK);
		EXPECT_EQ(type, B_INT32_TYPE);
		EXPECT_EQ(count, 1);
	} else {
		EXPECT_FALSE(message.HasInt32("data"));
	}

	type_code type;
	int32 count = 0;
	ASSERT_EQ(message.GetInfo("specifiers", &type, &count), B_OK);
	EXPECT_EQ(count, 1);
	int32 index;
	BMessage specifier;
	int32 what;
	const char* property;
	ASSERT_EQ(message.GetCurrentSpecifier(&index, &specifier, &what,
		&property), B_OK);
	EXPECT_EQ(what, B_NAME_SPECIFIER);
	EXPECT_STREQ(property, "Looper");
	EXPECT_STREQ(specifier.GetString("name", ""), "Vrennel Property");
	// Compares the constant with the literal too, so that changing the name in the program does
	// not go unnoticed.
	EXPECT_STREQ(kPropertyLooperName, "Vrennel Property");
}

// One row of the table. args leaves out the program name, output is the complete text expected on
// standard output, and name also becomes part of the test's name.
struct OptionCase {
	const char*					name;
	std::vector<std::string>	args;
	std::string					output;
	std::vector<Expected>		sent;
	bool						usageError;
};

// kUsage and kUnknown must stay above kOptionCases: globals in one file are initialized from top
// to bottom, and the table copies both. As a std::string, kUsage can also be joined to other text
// with +.
const std::string kUsage = kVRNUsageText;

// Builds the expected complaint; Invalid("abc", "every") gives: invalid value "abc" for every.
std::string
Invalid(const char* value, const char* option)
{
	return std::string("invalid value \"") + value + "\" for " + option
		+ ".\n";
}

const std::string kUnknown = "unknown option.\n";

// An error marks the run but does not stop it: "--check=x --check" prints one complaint and still
// sends one check. getopt_long accepts an unambiguous start of a long name, so "--che" works,
// while "--e" fits both "every" and "end" and is refused. Words that are not options are skipped
// without an error. Numbers too large for an int32 are clamped, so 99999999999 arrives as
// INT32_MAX.
const OptionCase kOptionCases[] = {
	// Nothing to do.
	{ "no arguments", {}, "", {}, false },
	{ "not an option", { "inbox" }, "", {}, false },

	// --check and --help.
	{ "check", { "--check" }, "", { kCheck }, false },
	{ "short check", { "-c" }, "", { kCheck }, false },
	{ "check twice", { "-c", "--check" }, "", { kCheck, kCheck }, false },
	{ "help alone", { "--help" }, kUsage, {}, false },
	{ "help then check", { "--help", "--check" }, kUsage, { kCheck },
		false },
	{ "-hc is -h then -c", { "-hc" }, kUsage, { kCheck }, false },
	{ "-ch is -c then -h", { "-ch" }, kUsage, { kCheck }, false },
	{ "an unambiguous prefix", { "--che" }, "", { kCheck }, false },
	{ "check among words", { "inbox", "--check", "outbox" }, "",
		{ kCheck }, false },

	// --schedule: exact, case-sensitive words.
	{ "never", { "--schedule=never" }, "", { Days(CHECK_NEVER) }, false },
	{ "weekdays", { "--schedule=weekdays" }, "", { Days(CHECK_WEEKDAYS) },
		false },
	{ "everyday", { "--schedule=everyday" }, "", { Days(CHECK_EVERYDAY) },
		false },
	{ "continuously", { "--schedule=continuously" }, "",
		{ Days(CHECK_CONTINUOUSLY) }, false },
	{ "schedule as the next argument", { "--schedule", "everyday" }, "",
		{ Days(CHECK_EVERYDAY) }, false },
	{ "weekday is not a word", { "--schedule=weekday" },
		Invalid("weekday", "schedule"), {}, true },
	{ "Never is not never", { "--schedule=Never" },
		Invalid("Never", "schedule"), {}, true },
	{ "no trailing characters", { "--schedule=nevermore" },
		Invalid("nevermore", "schedule"), {}, true },
	{ "no prefix", { "--schedule=every" }, Invalid("every", "schedule"), {},
		true },
	{ "empty word", { "--schedule=" }, Invalid("", "schedule"), {}, true },

	// --every, --begin, --end: strtol's conversion, refusing digitless text.
	{ "every", { "--every=900" }, "", { Interval(900) }, false },
	{ "every as the next argument", { "--every", "300" }, "",
		{ Interval(300) }, false },
	{ "stops at the first non-digit", { "--every=90s" }, "",
		{ Interval(90) }, false },
	{ "negative", { "--every=-5" }, "", { Interval(-5) }, false },
	{ "white space and plus", { "--every=  +42" }, "", { Interval(42) },
		false },
	{ "zero", { "--every=0" }, "", { Interval(0) }, false },
	{ "clamped high", { "--every=99999999999" }, "",
		{ Interval(INT32_MAX) }, false },
	{ "clamped low", { "--every=-99999999999" }, "",
		{ Interval(INT32_MIN) }, false },
	{ "beyond long", { "--every=999999999999999999999999" }, "",
		{ Interval(INT32_MAX) }, false },
	{ "letters", { "--every=abc" }, Invalid("abc", "every"), {}, true },
	{ "empty number", { "--every=" }, Invalid("", "every"), {}, true },
	{ "sign without digits", { "--every=-x" }, Invalid("-x", "every"), {},
		true },
	{ "white space only", { "--every=  " }, Invalid("  ", "every"), {},
		true },
	{ "two signs", { "--every=+-5" }, Invalid("+-5", "every"), {}, true },
	{ "begin", { "--begin=32400" }, "", { Begin(32400) }, false },
	{ "begin refused", { "--begin=nine" }, Invalid("nine", "begin"), {},
		true },
	{ "end", { "--end=61200" }, "", { End(61200) }, false },
	{ "end refused", { "--end=" }, Invalid("", "end"), {}, true },

	// Errors that getopt_long finds.
	{ "check with a value", { "--check=x" }, kUnknown, {}, true },
	{ "every without a value", { "--every" }, kUnknown, {}, true },
	{ "unknown long option", { "--verbose" }, kUnknown, {}, true },
	{ "unknown short option", { "-x" }, kUnknown, {}, true },
	{ "ambiguous prefix", { "--e=5" }, kUnknown, {}, true },

	// Order and going on after errors.
	{ "every, unknown word, check", { "--every=300", "--schedule=sometimes",
		"--check" }, Invalid("sometimes", "schedule"),
		{ Interval(300), kCheck }, true },
	{ "all the schedule options in order", { "--end=61200",
		"--schedule=everyday", "--begin=28800", "--every=600" }, "",
		{ End(61200), Days(CHECK_EVERYDAY), Begin(28800), Interval(600) },
		false },
	{ "unknown option, then check", { "--bogus", "-c" }, kUnknown,
		{ kCheck }, true },
	{ "check with a value, then check", { "--check=x", "--check" },
		kUnknown, { kCheck }, true },
	{ "invalid number, then help", { "--every=abc", "--help" },
		Invalid("abc", "every") + kUsage, {}, true },
};

class OptionTest : public testing::TestWithParam<OptionCase> {
};

// Runs once for each row of kOptionCases.
TEST_P(OptionTest, PrintsAndSendsInOrder)
{
	const OptionCase& test = GetParam();
	Parse parse = RunCommandLine(test.args);
	EXPECT_EQ(parse.output, test.output);
	EXPECT_EQ(parse.usageError, test.usageError);
	// The sink keeps its default B_OK here, so a usage error must not be mistaken for a failed
	// delivery.
	EXPECT_FALSE(parse.deliveryFailure);
	// Fatal, because the loop below indexes both lists with the same counter.
	ASSERT_EQ(parse.sent.size(), test.sent.size());
	for (size_t i = 0; i < test.sent.size(); i++)
		ExpectMessage(parse.sent[i], test.sent[i],
			"message " + std::to_string(i));
}

// Makes one test out of each row, named by the function below.
INSTANTIATE_TEST_SUITE_P(CommandLine, OptionTest,
	testing::ValuesIn(kOptionCases),
	[](const testing::TestParamInfo<OptionCase>& info) {
		// GoogleTest allows only letters, digits and underscores here, so every other character
		// becomes "_": "-hc is -h then -c" turns into "_hc_is__h_then__c". Two rows must not end
		// up with the same name, or the suite is rejected.
		std::string name;
		for (const char* c = info.param.name; *c != '\0'; c++)
			name += isalnum((unsigned char)*c) ? *c : '_';
		return name;
	});


TEST(CommandLine, LostMessagesAreNotedAndParsingGoesOn)
{
	// Every delivery fails and the middle option is invalid, so both kinds of error occur in one
	// run.
	Parse parse = RunCommandLine({ "--every=300", "--schedule=weekday",
		"--check" }, B_BAD_PORT_ID);
	EXPECT_TRUE(parse.deliveryFailure);
	EXPECT_TRUE(parse.usageError);
	// A lost message prints nothing on this stream; only the invalid word does.
	EXPECT_EQ(parse.output, Invalid("weekday", "schedule"));
	// The sink recorded both attempts, so the first failed delivery did not keep the second
	// message back.
	ASSERT_EQ(parse.sent.size(), 2u);
	ExpectMessage(parse.sent[0], Interval(300), "every");
	ExpectMessage(parse.sent[1], kCheck, "check");
}


TEST(CommandLine, SendToPropertyLeavesTheMessageWithItsOwner)
{
	RecordingSink sink;
	VRNCommandLine commandLine(sink, stdout);
	// The message lives on the stack, so SendToProperty may add to it but must not delete it or
	// keep it.
	BMessage message(MSG_SET_CHECK_DAYS);
	message.AddInt32("data", CHECK_WEEKDAYS);
	commandLine.SendToProperty(&message);
	ASSERT_EQ(sink.sent.size(), 1u);
	ExpectMessage(sink.sent[0], Days(CHECK_WEEKDAYS), "sent copy");
	// The caller's message now carries the specifier, as on the platform.
	EXPECT_EQ(message.what, (uint32)MSG_SET_CHECK_DAYS);
	EXPECT_TRUE(message.HasSpecifiers());
	EXPECT_FALSE(commandLine.HadUsageError());
	EXPECT_FALSE(commandLine.HadDeliveryFailure());
}


TEST(CommandLine, UsageTextIsTwelveLinesWithAlignedDescriptions)
{
	std::string text = kVRNUsageText;
	std::vector<std::string> lines;
	// Cuts the text at each newline. start ends up one past the last newline, so it equals the
	// text's size only if nothing follows that newline.
	size_t start = 0;
	for (size_t end; (end = text.find('\n', start)) != std::string::npos;
			start = end + 1)
		lines.push_back(text.substr(start, end - start));
	EXPECT_EQ(start, text.size()) << "the text ends with a newline";
	ASSERT_EQ(lines.size(), 12u);
	EXPECT_EQ(lines[0], "Usage: Vrennel [options]");
	EXPECT_EQ(lines[8], "                  [never|weekdays|everyday|continuously]");
	// Every option line's description begins in column 19.
	for (const std::string& line : lines) {
		// Skips the heading and continuation lines such as lines[8], which have no option at their
		// start.
		if (line.compare(0, 4, "  --") != 0)
			continue;
		SCOPED_TRACE(line);
		// Makes sure that indexes 17 and 18 exist. Column 19 is index 18, so a space must come
		// just before it and text must start there.
		ASSERT_GT(line.size(), 18u);
		EXPECT_EQ(line[17], ' ');
		EXPECT_NE(line[18], ' ');
	}
}


TEST(CommandLine, OptionTableMatchesTheLongOptions)
{
	struct Entry {
		const char*	name;
		int			hasArg;
		int			value;
	};
	// "check" and "help" return the same letters as the short options, so both spellings can share
	// one branch. The other values are larger than any character and cannot be confused with a
	// short option.
	const Entry kEntries[] = {
		{ "check", no_argument, 'c' },
		{ "help", no_argument, 'h' },
		{ "schedule", required_argument, 0x534348 },
		{ "every", required_argument, 0x455645 },
		{ "begin", required_argument, 0x424547 },
		{ "end", required_argument, 0x454E44 },
	};
	size_t i = 0;
	for (; kVRNLongOptions[i].name != NULL; i++) {
		// Stops before kEntries is read past its end if the program's table has grown; the count
		// after the loop catches a table that has shrunk.
		ASSERT_LT(i, sizeof(kEntries) / sizeof(kEntries[0]));
		EXPECT_STREQ(kVRNLongOptions[i].name, kEntries[i].name);
		EXPECT_EQ(kVRNLongOptions[i].has_arg, kEntries[i].hasArg);
		// With a null flag getopt_long returns val itself instead of storing it somewhere.
		EXPECT_EQ(kVRNLongOptions[i].flag, nullptr);
		EXPECT_EQ(kVRNLongOptions[i].val, kEntries[i].value);
	}
	EXPECT_EQ(i, sizeof(kEntries) / sizeof(kEntries[0]));
	// i now stands at the closing entry, which getopt_long needs to be all zeros to find the end
	// of the table.
	EXPECT_EQ(kVRNLongOptions[i].has_arg, 0);
	EXPECT_EQ(kVRNLongOptions[i].flag, nullptr);
	EXPECT_EQ(kVRNLongOptions[i].val, 0);
	// No colon follows either letter, so neither takes a value. That is why "-hc" is read as two
	// options.
	EXPECT_STREQ(kVRNShortOptions, "hc");
}


TEST(CommandLine, ScheduleWordsAndNumbers)
{
	// A starting value that none of the refused texts could produce, so any write to it would
	// show.
	int32 value = -7;
	EXPECT_FALSE(VRNScheduleValue(NULL, &value));
	EXPECT_FALSE(VRNParseNumber(NULL, &value));
	EXPECT_FALSE(VRNParseNumber("\t-", &value));
	EXPECT_EQ(value, -7) << "refused text leaves the value alone";
	// White space is skipped, and reading stops at "a". The leading zeros do not switch to octal,
	// which would have given 10.
	ASSERT_TRUE(VRNParseNumber("\t\n 0012abc", &value));
	EXPECT_EQ(value, 12);
	ASSERT_TRUE(VRNParseNumber("2147483647", &value));
	EXPECT_EQ(value, INT32_MAX);
	// One beyond the largest int32 is accepted and clamped, not refused; the same holds at the
	// lower end with -2147483649.
	ASSERT_TRUE(VRNParseNumber("2147483648", &value));
	EXPECT_EQ(value, INT32_MAX);
	ASSERT_TRUE(VRNParseNumber("-2147483648", &value));
	EXPECT_EQ(value, INT32_MIN);
	ASSERT_TRUE(VRNParseNumber("-2147483649", &value));
	EXPECT_EQ(value, INT32_MIN);
	ASSERT_TRUE(VRNScheduleValue("continuously", &value));
	EXPECT_EQ(value, CHECK_CONTINUOUSLY);
	// The whole word must match, so even a trailing space is refused, unlike the text behind a
	// number.
	EXPECT_FALSE(VRNScheduleValue("continuously ", &value));
}

}	// namespace
