// VRNOptions.h: Vrennel's command line: the option table, the usage text,
// and the turning of each option into a command message for the property
// looper.
//
// Options are handled in command-line order, and each option's message is
// sent as soon as the option has been parsed, so the looper sees them in the
// order the user wrote them. Parsing never stops early: after an unknown
// option, an invalid value or --help the remaining options are still
// handled. Where the messages go is the sink's business: the application
// sends them to the Deskbar, which hands them to the looper named
// kPropertyLooperName; tests record them.
//
// Output: the usage text and the two error lines go to the output stream
// given to VRNCommandLine (standard output in the application). getopt_long
// writes its own diagnostics to standard error.
//
// Threads: a VRNCommandLine is used by one thread at a time. getopt_long
// keeps its state (optind, opterr) in the C library; HandleArguments neither
// resets nor changes it, so a process parses its arguments once (a test
// that parses again sets optind to 0 first).
#ifndef _VRN_OPTIONS_H
#define _VRN_OPTIONS_H

#include <SupportDefs.h>

#include <stdio.h>

class BMessage;
struct option;

// The values getopt_long returns for the options without a short letter:
// the three letters' codes packed first letter highest.
enum {
	kOptionSchedule = 'SCH',	// 0x534348
	kOptionEvery = 'EVE',		// 0x455645
	kOptionBegin = 'BEG',		// 0x424547
	kOptionEnd = 'END',			// 0x454E44
};

// The short options, "hc", and the long-option table, ended by an all-zero
// entry; every flag pointer is NULL, so getopt_long returns each entry's
// value.
extern const char kVRNShortOptions[];
extern const struct option kVRNLongOptions[];

// Printed by --help exactly as it stands (twelve lines).
extern const char kVRNUsageText[];

// Exit statuses of the application. When several apply, the highest wins.
enum {
	// Every option was understood and every message was delivered.
	kVRNExitOK = 0,
	// The Deskbar could not be reached, so something was not installed or
	// not delivered; a line on standard error names the cause.
	kVRNExitNotDelivered = 1,
	// An unrecognised option, a missing or unwanted argument, or an
	// invalid value.
	kVRNExitUsage = 2,
};

// Where the command messages go.
class VRNCommandSink {
public:
	virtual					~VRNCommandSink();

	// Delivers message, which already carries its specifier, to the
	// property looper. The message stays with the caller. Returns B_OK when
	// the message was handed over, an error when it was lost.
	virtual	status_t		DeliverCommand(BMessage* message) = 0;
};

// The check-days value of a schedule word: "never" 0, "weekdays" 1,
// "everyday" 2, "continuously" 3, compared in that order, exactly and
// case-sensitively. false (value untouched) for any other text or NULL.
bool VRNScheduleValue(const char* word, int32* value);

// Converts text as base-10 strtol does: leading white space and one sign are
// accepted, conversion stops at the first character that is not a digit
// ("90s" gives 90), and values beyond the int32 range become INT32_MAX or
// INT32_MIN. false (value untouched) when no digit follows the white space
// and sign ("", "abc", "-x"), or for NULL.
bool VRNParseNumber(const char* text, int32* value);

class VRNCommandLine {
public:
	// sink and output are not owned and must outlive this object.
							VRNCommandLine(VRNCommandSink& sink,
								FILE* output = stdout);

	// Parses argv (argv[0] is the program) with getopt_long and handles
	// each option as it comes. Arguments that are not options are ignored.
			void			HandleArguments(int32 argc, char** argv);

	// The option handlers, each building its message and sending it.
	// MSG_CHECK_NOW.
			void			CheckNow();
	// MSG_SET_CHECK_DAYS with the word's value, or the invalid-value line
	// and nothing sent.
			void			SetSchedule(const char* word);
	// MSG_SET_CHECK_INTERVAL, MSG_SET_CHECK_BEGIN, MSG_SET_CHECK_END with
	// the converted number, or the invalid-value line and nothing sent.
			void			SetEvery(const char* text);
			void			SetBegin(const char* text);
			void			SetEnd(const char* text);

	// Adds the "Looper" specifier naming the property looper and hands the
	// message to the sink. The message stays with the caller.
			void			SendToProperty(BMessage* message);

	// True after an unrecognised option or an invalid value.
			bool			HadUsageError() const { return fUsageError; }
	// True when the sink lost at least one message.
			bool			HadDeliveryFailure() const
								{ return fDeliveryFailed; }
	// True when the usage text was printed (--help or -h).
			bool			ShowedUsage() const { return fShowedUsage; }
	// True when at least one message was handed to the sink, delivered or
	// not.
			bool			HadCommand() const { return fHadCommand; }

private:
			void			_SetNumber(uint32 what, const char* option,
								const char* text);
			void			_PrintInvalid(const char* option,
								const char* text);

			VRNCommandSink&	fSink;
			FILE*			fOutput;
			bool			fUsageError;
			bool			fDeliveryFailed;
			bool			fShowedUsage;
			bool			fHadCommand;
};

#endif // _VRN_OPTIONS_H
