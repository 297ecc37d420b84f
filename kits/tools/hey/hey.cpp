// hey: sends one message to a running application, with fields and name
// specifiers, and with --reply prints the reply.
//
// Exit status: 0 when the message was delivered (and, with --reply, a reply
// came); 1 for bad arguments; 2 when no such application runs; 3 when
// sending failed or timed out.

#include <Messenger.h>
#include <Message.h>
#include <OS.h>

#include <MessagePrinter.h>
#include <Transport.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// Turns the command line into one BMessage and sends it through a BMessenger. main() first sorts
// the arguments into signature, what code, fields and specifiers, then has ParseWhat() and
// AddField() check and convert the texts, so a malformed argument ends the run before the target
// is looked up. The Parse functions return false without touching their output, while AddField()
// returns the error text itself. Sending comes last, and its status decides the exit status.
const char* kUsage =
	"usage: hey SIGNATURE WHAT [NAME:TYPE=VALUE ...] [-s PROPERTY=NAME ...]"
	" [--reply] [--timeout SECONDS]\n"
	"  WHAT is a four-character code (Bcnw) or a number (0x42636E77)\n"
	"  TYPE is int32, int64, bool, string, float or double\n"
	"  -s adds a name specifier; specifiers are added in the order given\n";


// Hands status back so that a caller can print and leave in one return statement. format may hold
// at most one %s, which detail fills; a format without one ignores the empty default.
int
Fail(int status, const char* format, const char* detail = "")
{
	fprintf(stderr, "hey: ");
	fprintf(stderr, format, detail);
	fprintf(stderr, "\n");
	return status;
}


// Four characters that do not start with a digit are packed with the first in the high byte, so
// Bcnw gives 0x42636E77. A leading digit selects the number form even at that length: 1234 is the
// number 1234, and 0x42 is 66.
bool
ParseWhat(const char* text, uint32* what)
{
	size_t length = strlen(text);
	if (length == 4 && !(text[0] >= '0' && text[0] <= '9')) {
		*what = (uint32)(uint8)text[0] << 24 | (uint32)(uint8)text[1] << 16
			| (uint32)(uint8)text[2] << 8 | (uint32)(uint8)text[3];
		return true;
	}
	if (length == 0)
		return false;
	errno = 0;
	char* end;
	unsigned long long value = strtoull(text, &end, 0);
	// strtoull() accepts a minus sign and negates in unsigned arithmetic, so a leading one is
	// refused by its character. The test of *end rejects trailing text, as in 12x.
	if (errno != 0 || *end != '\0' || value > 0xffffffffULL
		|| text[0] == '-')
		return false;
	*what = (uint32)value;
	return true;
}


// Both bounds are inclusive. Base 0 lets the prefix choose the notation: 0x10 is 16 and 010 is 8.
bool
ParseInteger(const char* text, long long minimum, long long maximum,
	long long* value)
{
	if (text[0] == '\0')
		return false;
	// strtoll() reports overflow through errno but never clears it, so a value left by an earlier
	// call would look like a failure here.
	errno = 0;
	char* end;
	long long parsed = strtoll(text, &end, 0);
	if (errno != 0 || *end != '\0' || parsed < minimum || parsed > maximum)
		return false;
	*value = parsed;
	return true;
}


// strtod() also accepts inf and nan, so a caller that needs a range has to exclude them itself, as
// --timeout does.
bool
ParseFloating(const char* text, double* value)
{
	if (text[0] == '\0')
		return false;
	errno = 0;
	char* end;
	double parsed = strtod(text, &end);
	if (errno != 0 || *end != '\0')
		return false;
	*value = parsed;
	return true;
}


// NAME:TYPE=VALUE. An error text, or NULL when the field was added.
const char*
AddField(BMessage* message, const char* argument)
{
	const char* colon = strchr(argument, ':');
	// The equals sign is searched from the colon on and both searches take the first match, so the
	// value may contain either character: note:string=a:b=c gives the name note, the type string
	// and the value a:b=c.
	const char* equals = colon != NULL ? strchr(colon, '=') : NULL;
	if (colon == NULL || equals == NULL || colon == argument)
		return "a field is NAME:TYPE=VALUE";
	std::string name(argument, (size_t)(colon - argument));
	std::string type(colon + 1, (size_t)(equals - colon - 1));
	const char* value = equals + 1;
	status_t status;
	if (type == "string")
		status = message->AddString(name.c_str(), value);
	else if (type == "int32") {
		long long number;
		if (!ParseInteger(value, INT32_MIN, INT32_MAX, &number))
			return "not an int32 value";
		status = message->AddInt32(name.c_str(), (int32)number);
	} else if (type == "int64") {
		long long number;
		if (!ParseInteger(value, INT64_MIN, INT64_MAX, &number))
			return "not an int64 value";
		status = message->AddInt64(name.c_str(), (int64)number);
	} else if (type == "bool") {
		bool flag;
		if (strcmp(value, "true") == 0 || strcmp(value, "1") == 0)
			flag = true;
		else if (strcmp(value, "false") == 0 || strcmp(value, "0") == 0)
			flag = false;
		else
			return "a bool is true, false, 1 or 0";
		status = message->AddBool(name.c_str(), flag);
	} else if (type == "float") {
		double number;
		if (!ParseFloating(value, &number))
			return "not a float value";
		status = message->AddFloat(name.c_str(), (float)number);
	} else if (type == "double") {
		double number;
		if (!ParseFloating(value, &number))
			return "not a double value";
		status = message->AddDouble(name.c_str(), number);
	} else
		return "TYPE is int32, int64, bool, string, float or double";
	return status == B_OK ? NULL : "the field cannot be added";
}

}	// namespace


int
main(int argc, char** argv)
{
	const char* signature = NULL;
	const char* whatText = NULL;
	std::vector<const char*> fields;
	std::vector<std::pair<std::string, std::string>> specifiers;
	bool wantReply = false;
	bigtime_t timeout = B_INFINITE_TIMEOUT;

	// Options may stand anywhere between the positional arguments; the first two positional ones
	// are the signature and WHAT, and the rest are fields.
	for (int i = 1; i < argc; i++) {
		const char* argument = argv[i];
		if (strcmp(argument, "--reply") == 0)
			wantReply = true;
		else if (strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0) {
			fputs(kUsage, stdout);
			return 0;
		} else if (strcmp(argument, "--timeout") == 0) {
			double seconds;
			// !(seconds >= 0) also catches nan, which seconds < 0 would let through. The upper
			// limit keeps the microseconds far inside the 64 bits of bigtime_t.
			if (++i >= argc || !ParseFloating(argv[i], &seconds)
				|| !(seconds >= 0) || seconds > 1e9)
				return Fail(1, "--timeout needs a number of seconds");
			// To the nearest microsecond, a half up, as llround() would
			// (no libm for that alone): at most 1e15, so the fraction is
			// exact.
			double micro = seconds * 1000000.0;
			timeout = (bigtime_t)micro;
			if (micro - (double)timeout >= 0.5)
				timeout++;
		} else if (strcmp(argument, "-s") == 0) {
			if (++i >= argc)
				return Fail(1, "-s needs PROPERTY=NAME");
			const char* equals = strchr(argv[i], '=');
			if (equals == NULL || equals == argv[i])
				return Fail(1, "a specifier is PROPERTY=NAME, not \"%s\"",
					argv[i]);
			specifiers.emplace_back(std::string(argv[i],
				(size_t)(equals - argv[i])), std::string(equals + 1));
		} else if (argument[0] == '-' && argument[1] == '-')
			return Fail(1, "unknown option %s", argument);
		else if (signature == NULL)
			signature = argument;
		else if (whatText == NULL)
			whatText = argument;
		else
			fields.push_back(argument);
	}
	if (signature == NULL || whatText == NULL) {
		fputs(kUsage, stderr);
		return 1;
	}

	uint32 what;
	if (!ParseWhat(whatText, &what))
		return Fail(1, "WHAT is a four-character code or a number, not \"%s\"",
			whatText);
	BMessage message(what);
	// Repeating a name with the same type adds another item under that name, in command line
	// order.
	for (const char* field : fields) {
		const char* error = AddField(&message, field);
		if (error != NULL) {
			fprintf(stderr, "hey: %s: %s\n", field, error);
			return 1;
		}
	}
	for (auto& specifier : specifiers)
		message.AddSpecifier(specifier.first.c_str(), specifier.second.c_str());

	status_t status;
	BMessenger messenger(signature, -1, &status);
	if (status != B_OK || !messenger.IsValid())
		return Fail(2, "no such application: %s", signature);

	int exitStatus = 0;
	if (wantReply) {
		BMessage reply;
		// The timeout is passed once for delivery and once for the reply, so --timeout 5 can wait
		// close to ten seconds in total.
		status = messenger.SendMessage(&message, &reply, timeout, timeout);
		// B_OK alone does not prove an answer: a target that discards the message without replying
		// shows up as B_NO_REPLY in the reply.
		if (status == B_OK && reply.what != B_NO_REPLY)
			BPrivate::PrintMessage(stdout, reply);
		else if (status == B_OK)
			exitStatus = Fail(3, "the application sent no reply");
	} else
		status = messenger.SendMessage(&message, (BHandler*)NULL, timeout);

	// A missing reply leaves status at B_OK, so the exit status set for it above passes through
	// this chain unchanged.
	if (status == B_TIMED_OUT || status == B_WOULD_BLOCK)
		exitStatus = Fail(3, "timed out");
	else if (status == B_BAD_TEAM_ID || status == B_BAD_PORT_ID)
		exitStatus = Fail(3, "the application went away: %s", signature);
	else if (status != B_OK)
		exitStatus = Fail(3, "sending failed: %s", strerror(EIO));
	fflush(stdout);
	BPrivate::Transport::Shutdown();
	return exitStatus;
}
