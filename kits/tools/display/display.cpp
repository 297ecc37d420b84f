// display: drives the display of a running application from a shell,
// through the kit-private messages of DisplayControl.h. On the headless
// display the input is injected and the pictures are the kit's own; on
// X11 the server makes the input (XTEST: the pointer really moves) and the
// pictures are read back from the server (docs/display.md).
//
//   display [--app SIGNATURE] [--timeout SECONDS] COMMAND [ARGUMENTS]
//
//   windows                      one line per window, bottom to top:
//                                INDEX ID shown|hidden active|- L T R B TITLE
//   click X Y [--button B] [--clicks N]
//   press X Y [--button B]       press (and hold) a button
//   release X Y [--button B]
//   move X Y
//   type TEXT                    each character as a key
//   key NAME [--shift] [--command] [--control] [--option]
//                                Enter, Escape, Backspace, Tab, Space, Delete,
//                                Home, End, Up, Down, Left, Right, PageUp,
//                                PageDown, or a single character
//   shot WINDOW FILE.png         WINDOW: a title or an index of `windows`
//   screen FILE.png              the whole screen
//   settle                       wait until every window is idle
//   views WINDOW                 one line per view, in tree order:
//                                DEPTH L T R B shown|hidden CLASS NAME
//                                (frame in screen coordinates)
//
// B is primary, secondary, tertiary or a button mask (1, 2, 4). The
// application defaults to the Deskbar (application/x-vnd.Be-TSKB). Input
// commands return once the application has handled the input and redrawn.
// Exit status 0 on success, 1 on failure with a line on standard error.
#include <InterfaceDefs.h>
#include <Message.h>
#include <Messenger.h>
#include <Rect.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "DisplayControl.h"

using namespace BPrivate;

namespace {

const char* kDefaultApp = "application/x-vnd.Be-TSKB";


void
usage(FILE* stream)
{
	fprintf(stream,
		"usage: display [--app SIGNATURE] [--timeout SECONDS] COMMAND ...\n"
		"  windows\n"
		"  click X Y [--button primary|secondary|tertiary|N] [--clicks N]\n"
		"  press X Y [--button B]\n"
		"  release X Y [--button B]\n"
		"  move X Y\n"
		"  type TEXT\n"
		"  key Enter|Escape|Backspace|Tab|Space|Delete|Home|End|Up|Down|"
		"Left|Right|PageUp|PageDown|CHAR\n"
		"      [--shift] [--command] [--control] [--option]\n"
		"  shot WINDOW FILE.png\n"
		"  screen FILE.png\n"
		"  settle\n"
		"  views WINDOW\n");
}


bool
parse_float(const char* text, float* value)
{
	char* end;
	errno = 0;
	double parsed = strtod(text, &end);
	if (end == text || *end != '\0' || errno == ERANGE)
		return false;
	*value = (float)parsed;
	return true;
}


bool
parse_int(const char* text, long minimum, long maximum, long* value)
{
	char* end;
	errno = 0;
	long parsed = strtol(text, &end, 0);
	if (end == text || *end != '\0' || errno == ERANGE || parsed < minimum
		|| parsed > maximum)
		return false;
	*value = parsed;
	return true;
}


bool
parse_button(const char* text, int32* buttons)
{
	if (strcmp(text, "primary") == 0)
		*buttons = B_PRIMARY_MOUSE_BUTTON;
	else if (strcmp(text, "secondary") == 0)
		*buttons = B_SECONDARY_MOUSE_BUTTON;
	else if (strcmp(text, "tertiary") == 0)
		*buttons = B_TERTIARY_MOUSE_BUTTON;
	else {
		long value;
		if (!parse_int(text, 1, 7, &value))
			return false;
		*buttons = (int32)value;
	}
	return true;
}


struct KeyName {
	const char*	name;
	const char*	bytes;
};

const KeyName kKeys[] = {
	{"Enter", "\n"}, {"Return", "\n"}, {"Escape", "\x1b"},
	{"Backspace", "\x08"}, {"Tab", "\t"}, {"Space", " "},
	{"Delete", "\x7f"}, {"Home", "\x01"}, {"End", "\x04"},
	{"Up", "\x1e"}, {"Down", "\x1f"}, {"Left", "\x1c"}, {"Right", "\x1d"},
	{"PageUp", "\x0b"}, {"PageDown", "\x0c"},
};


bool
write_file(const char* path, const void* data, size_t size)
{
	FILE* file = fopen(path, "wb");
	if (file == NULL)
		return false;
	bool ok = fwrite(data, 1, size, file) == size;
	if (fclose(file) != 0)
		ok = false;
	return ok;
}


int
fail(const char* format, const char* argument = "")
{
	fprintf(stderr, "display: ");
	fprintf(stderr, format, argument);
	fprintf(stderr, "\n");
	return 1;
}

} // namespace


int
main(int argc, char** argv)
{
	const char* app = kDefaultApp;
	bigtime_t timeout = 10000000;
	std::vector<const char*> words;
	int32 buttons = B_PRIMARY_MOUSE_BUTTON;
	long clicks = 0;
	int32 modifiers = 0;
	for (int i = 1; i < argc; i++) {
		const char* arg = argv[i];
		if (strcmp(arg, "--app") == 0 && i + 1 < argc)
			app = argv[++i];
		else if (strcmp(arg, "--timeout") == 0 && i + 1 < argc) {
			float seconds;
			if (!parse_float(argv[++i], &seconds) || !(seconds > 0)
				|| seconds > 3600)
				return fail("bad --timeout: %s", argv[i]);
			timeout = (bigtime_t)(seconds * 1000000);
		} else if (strcmp(arg, "--button") == 0 && i + 1 < argc) {
			if (!parse_button(argv[++i], &buttons))
				return fail("bad --button: %s", argv[i]);
		} else if (strcmp(arg, "--clicks") == 0 && i + 1 < argc) {
			if (!parse_int(argv[++i], 1, 100, &clicks))
				return fail("bad --clicks: %s", argv[i]);
		} else if (strcmp(arg, "--shift") == 0)
			modifiers |= B_SHIFT_KEY;
		else if (strcmp(arg, "--command") == 0)
			modifiers |= B_COMMAND_KEY;
		else if (strcmp(arg, "--control") == 0)
			modifiers |= B_CONTROL_KEY;
		else if (strcmp(arg, "--option") == 0)
			modifiers |= B_OPTION_KEY;
		else if (strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0) {
			usage(stdout);
			return 0;
		} else if (arg[0] == '-' && arg[1] == '-') {
			usage(stderr);
			return 1;
		} else
			words.push_back(arg);
	}
	if (words.empty()) {
		usage(stderr);
		return 1;
	}

	std::string command = words[0];
	BMessage request;
	const char* outputPath = NULL;
	auto needs = [&](size_t count) { return words.size() == count + 1; };
	auto point = [&](BMessage* message) {
		float x;
		float y;
		if (!parse_float(words[1], &x) || !parse_float(words[2], &y))
			return false;
		message->AddPoint("where", BPoint(x, y));
		return true;
	};

	if (command == "windows" && needs(0))
		request.what = kMsgDisplayWindows;
	else if (command == "settle" && needs(0))
		request.what = kMsgDisplaySettle;
	else if ((command == "click" || command == "press"
			|| command == "release" || command == "move") && needs(2)) {
		request.what = command == "click" ? kMsgDisplayClick
			: command == "press" ? kMsgDisplayPress
			: command == "release" ? kMsgDisplayRelease : kMsgDisplayMove;
		if (!point(&request))
			return fail("bad coordinates for %s", command.c_str());
		request.AddInt32("buttons", buttons);
		request.AddInt32("clicks", (int32)clicks);
	} else if (command == "type" && needs(1)) {
		request.what = kMsgDisplayType;
		request.AddString("text", words[1]);
	} else if (command == "key" && needs(1)) {
		request.what = kMsgDisplayKey;
		const char* bytes = NULL;
		for (const KeyName& key : kKeys) {
			if (strcmp(key.name, words[1]) == 0)
				bytes = key.bytes;
		}
		if (bytes == NULL && strlen(words[1]) == 1)
			bytes = words[1];
		if (bytes == NULL)
			return fail("unknown key: %s", words[1]);
		request.AddString("bytes", bytes);
		request.AddInt32("modifiers", modifiers);
	} else if (command == "shot" && needs(2)) {
		request.what = kMsgDisplayShot;
		request.AddString("window", words[1]);
		outputPath = words[2];
	} else if (command == "views" && needs(1)) {
		request.what = kMsgDisplayViews;
		request.AddString("window", words[1]);
	} else if (command == "screen" && needs(1)) {
		request.what = kMsgDisplayScreen;
		outputPath = words[1];
	} else {
		usage(stderr);
		return 1;
	}
	// The application settles within the tool's own time limit.
	request.AddInt64("timeout", timeout / 2);
	request.AddSpecifier("Looper", kDisplayLooperName);

	status_t status;
	BMessenger target(app, -1, &status);
	if (status != B_OK || !target.IsValid())
		return fail("no running application %s", app);
	BMessage reply;
	status = target.SendMessage(&request, &reply, timeout, timeout);
	if (status != B_OK)
		return fail("cannot reach the application: %s", strerror(errno));
	if (reply.what != B_REPLY) {
		return fail("%s has no display (or did not answer)", app);
	}
	int32 error = reply.GetInt32("error", B_ERROR);
	if (error != B_OK) {
		const char* reason = error == B_NAME_NOT_FOUND ? "no such window"
			: error == B_TIMED_OUT ? "the display did not settle in time"
			: error == B_BAD_VALUE ? "bad request" : "failed";
		return fail("%s", reason);
	}

	if (request.what == kMsgDisplayWindows) {
		int32 id;
		for (int32 i = 0; reply.FindInt32("id", i, &id) == B_OK; i++) {
			const char* title = "";
			BRect frame;
			bool shown = false;
			bool active = false;
			reply.FindString("title", i, &title);
			reply.FindRect("frame", i, &frame);
			reply.FindBool("shown", i, &shown);
			reply.FindBool("active", i, &active);
			printf("%d %d %s %s %g %g %g %g %s\n", (int)i, (int)id,
				shown ? "shown" : "hidden", active ? "active" : "-",
				frame.left, frame.top, frame.right, frame.bottom, title);
		}
	} else if (request.what == kMsgDisplayViews) {
		const char* name;
		for (int32 i = 0; reply.FindString("name", i, &name) == B_OK; i++) {
			const char* className = "";
			BRect frame;
			bool hidden = false;
			reply.FindString("class", i, &className);
			reply.FindRect("frame", i, &frame);
			reply.FindBool("hidden", i, &hidden);
			int32 depth = 0;
			reply.FindInt32("depth", i, &depth);
			printf("%d %g %g %g %g %s %s %s\n",
				(int)depth, frame.left, frame.top,
				frame.right, frame.bottom, hidden ? "hidden" : "shown",
				className, name);
		}
	} else if (outputPath != NULL) {
		const void* data;
		ssize_t size;
		if (reply.FindData("png", B_RAW_TYPE, &data, &size) != B_OK)
			return fail("the reply holds no picture");
		if (!write_file(outputPath, data, size))
			return fail("cannot write %s", outputPath);
	}
	return 0;
}
