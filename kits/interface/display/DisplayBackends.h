// DisplayBackends.h: how DisplayChoice.cpp makes each display backend
// (private to kits/interface/display/). A new backend is a folder of its
// own beside headless/ and x11/ with one maker declared here.
#ifndef _DISPLAY_BACKENDS_H
#define _DISPLAY_BACKENDS_H

#include <String.h>

namespace BPrivate {

class Display;

// Pictures in memory, input injected.
Display* create_headless_display();

// A connection to the X server that $DISPLAY names (NULL: the default
// one); NULL with the reason in error when no server answers or it lacks
// what the kit needs.
Display* create_x11_display(const char* name, BString* error);

} // namespace BPrivate

#endif // _DISPLAY_BACKENDS_H
