// VRNOptions.cpp: the option table, the usage text and the option handlers.
#include "VRNOptions.h"

#include <Message.h>

#include "VRNConstants.h"

#include <ctype.h>
#include <getopt.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

const char kVRNShortOptions[] = "hc";

const struct option kVRNLongOptions[] = {
	{ "check", no_argument, NULL, 'c' },
	{ "help", no_argument, NULL, 'h' },
	{ "schedule", required_argument, NULL, kOptionSchedule },
	{ "every", required_argument, NULL, kOptionEvery },
	{ "begin", required_argument, NULL, kOptionBegin },
	{ "end", required_argument, NULL, kOptionEnd },
	{ NULL, 0, NULL, 0 }
};

// The schedule words are listed as --schedule accepts them; "weekdays" is
// the word, so the text says "weekdays" too.
const char kVRNUsageText[] =
	"Usage: Vrennel [options]\n"
	"Options: [default in brackets after descriptions]\n"
	"Configuration:\n"
	"  --help          print this message\n"
	"Operation:\n"
	"  --check         check new mail now\n"
	"Schedule:\n"
	"  --schedule=DAY  set mail check schedule to DAY\n"
	"                  [never|weekdays|everyday|continuously]\n"
	"  --every=TIME    set mail check interval to TIME sec\n"
	"  --begin=TIME    set mail check begin time to TIME sec\n"
	"  --end=TIME      set mail check end time to TIME sec\n";

namespace {

struct ScheduleWord {
	const char*	word;
	int32		value;
};

// Compared in this order; the first exact match wins.
const ScheduleWord kScheduleWords[] = {
	{ "never", CHECK_NEVER },
	{ "weekdays", CHECK_WEEKDAYS },
	{ "everyday", CHECK_EVERYDAY },
	{ "continuously", CHECK_CONTINUOUSLY },
};

}	// namespace


VRNCommandSink::~VRNCommandSink()
{
}


bool
VRNScheduleValue(const char* word, int32* value)
{
	if (word == NULL)
		return false;
	for (const ScheduleWord& entry : kScheduleWords) {
		if (strcmp(word, entry.word) == 0) {
			*value = entry.value;
			return true;
		}
	}
	return false;
}


bool
VRNParseNumber(const char* text, int32* value)
{
	if (text == NULL)
		return false;

	// strtol turns text without digits into 0 without complaint; a command
	// that sets the interval to 0 because of a typing error would stop the
	// automatic checks, so such text is refused before converting.
	const char* cursor = text;
	while (isspace((unsigned char)*cursor))
		cursor++;
	if (*cursor == '+' || *cursor == '-')
		cursor++;
	if (!isdigit((unsigned char)*cursor))
		return false;

	// long is wider than int32 here, so strtol's own clamping at LONG_MAX
	// is followed by the clamp to the int32 range.
	long number = strtol(text, NULL, 10);
	if (number > INT32_MAX)
		number = INT32_MAX;
	else if (number < INT32_MIN)
		number = INT32_MIN;
	*value = (int32)number;
	return true;
}


VRNCommandLine::VRNCommandLine(VRNCommandSink& sink, FILE* output)
	:
	fSink(sink),
	fOutput(output),
	fUsageError(false),
	fDeliveryFailed(false),
	fShowedUsage(false),
	fHadCommand(false)
{
}


void
VRNCommandLine::HandleArguments(int32 argc, char** argv)
{
	int option;
	while ((option = getopt_long(argc, argv, kVRNShortOptions,
			kVRNLongOptions, NULL)) != -1) {
		switch (option) {
			case 'c':
				CheckNow();
				break;
			case 'h':
				fprintf(fOutput, "%s", kVRNUsageText);
				fShowedUsage = true;
				break;
			case kOptionSchedule:
				SetSchedule(optarg);
				break;
			case kOptionEvery:
				SetEvery(optarg);
				break;
			case kOptionBegin:
				SetBegin(optarg);
				break;
			case kOptionEnd:
				SetEnd(optarg);
				break;
			default:
				// getopt_long has already said what was wrong on standard
				// error.
				fprintf(fOutput, "unknown option.\n");
				fUsageError = true;
				break;
		}
	}
	fflush(fOutput);
}


void
VRNCommandLine::CheckNow()
{
	BMessage message(MSG_CHECK_NOW);
	SendToProperty(&message);
}


void
VRNCommandLine::SetSchedule(const char* word)
{
	int32 value;
	if (!VRNScheduleValue(word, &value)) {
		_PrintInvalid("schedule", word);
		return;
	}
	BMessage message(MSG_SET_CHECK_DAYS);
	message.AddInt32("data", value);
	SendToProperty(&message);
}


void
VRNCommandLine::SetEvery(const char* text)
{
	_SetNumber(MSG_SET_CHECK_INTERVAL, "every", text);
}


void
VRNCommandLine::SetBegin(const char* text)
{
	_SetNumber(MSG_SET_CHECK_BEGIN, "begin", text);
}


void
VRNCommandLine::SetEnd(const char* text)
{
	_SetNumber(MSG_SET_CHECK_END, "end", text);
}


void
VRNCommandLine::SendToProperty(BMessage* message)
{
	message->AddSpecifier("Looper", kPropertyLooperName);
	fHadCommand = true;
	if (fSink.DeliverCommand(message) != B_OK)
		fDeliveryFailed = true;
}


void
VRNCommandLine::_SetNumber(uint32 what, const char* option, const char* text)
{
	int32 value;
	if (!VRNParseNumber(text, &value)) {
		_PrintInvalid(option, text);
		return;
	}
	BMessage message(what);
	message.AddInt32("data", value);
	SendToProperty(&message);
}


void
VRNCommandLine::_PrintInvalid(const char* option, const char* text)
{
	fprintf(fOutput, "invalid value \"%s\" for %s.\n",
		text != NULL ? text : "", option);
	fUsageError = true;
}
