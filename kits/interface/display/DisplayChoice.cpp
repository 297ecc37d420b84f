// DisplayChoice.cpp: which display a process uses, chosen once when it
// first needs one.
//
//   BEKITS_DISPLAY=headless   the headless display
//   BEKITS_DISPLAY=x11        the X server $DISPLAY names; when none
//                             answers the process ends at once with an
//                             error on standard error and in the session
//                             log (no silent fallback)
//   unset or empty            X11 when $DISPLAY names a server that
//                             answers, else headless
// The choice and why is one line in the session log. `session start`
// resolves the choice once and passes BEKITS_DISPLAY on to the session's
// processes, so they all use the same display.
#include "Display.h"
#include "DrawingLibrary.h"

#include <SessionLog.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>


namespace BPrivate {

namespace {

[[noreturn]] void
give_up(const char* text)
{
	fprintf(stderr, "%s: %s\n", program_invocation_short_name, text);
	fflush(stderr);
	session_log("display: %s", text);
	// Nothing of the application has run yet that a quick end could
	// leave half done; its threads are not asked to tidy up.
	_exit(EXIT_FAILURE);
}


} // namespace


Display*
choose_display()
{
	const char* setting = getenv("BEKITS_DISPLAY");
	const char* server = getenv("DISPLAY");
	bool named = server != NULL && server[0] != '\0';
	BString error;
	char text[600];

	if (setting != NULL && strcmp(setting, "headless") == 0) {
		session_log("display: headless (BEKITS_DISPLAY=headless)");
		return create_headless_display();
	}
	if (setting != NULL && strcmp(setting, "x11") == 0) {
		if (!named)
			give_up("BEKITS_DISPLAY=x11, but $DISPLAY is not set");
		Display* display = create_x11_display(server, &error);
		if (display == NULL) {
			snprintf(text, sizeof(text),
				"BEKITS_DISPLAY=x11, but the X server %s does not answer: %s",
				server, error.String());
			give_up(text);
		}
		session_log("display: x11 on %s (BEKITS_DISPLAY=x11)", server);
		return display;
	}
	if (setting != NULL && setting[0] != '\0') {
		snprintf(text, sizeof(text),
			"BEKITS_DISPLAY=%.200s is not a display (x11 or headless)",
			setting);
		give_up(text);
	}

	if (!named) {
		session_log("display: headless ($DISPLAY is not set)");
		return create_headless_display();
	}
	Display* display = create_x11_display(server, &error);
	if (display != NULL) {
		session_log("display: x11 on %s (the server answers)", server);
		return display;
	}
	session_log("display: headless (no X server answers on %s: %s)", server,
		error.String());
	return create_headless_display();
}

} // namespace BPrivate
