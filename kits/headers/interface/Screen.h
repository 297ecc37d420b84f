// Screen.h: BScreen, the screen that windows are shown on.
//
// The headless display has one screen, B_MAIN_SCREEN_ID, 1024 by 768
// pixels, frame (0, 0, 1023, 767). The environment variable BEKITS_SCREEN
// ("WIDTHxHEIGHT", e.g. "1280x1024", each 16..16384) chooses another size
// for a process; a malformed value is ignored and the default used. On an
// X server the screens are its outputs (RandR monitors): B_MAIN_SCREEN_ID
// is the primary one, SetToNext goes through the others. A BScreen is a
// small handle; create it, ask, and drop it. Any thread.
#ifndef _SCREEN_H
#define _SCREEN_H

#include <GraphicsDefs.h>
#include <Rect.h>

class BWindow;

class BScreen {
public:
							BScreen(screen_id id = B_MAIN_SCREEN_ID);
	// The screen that shows the window's middle (else the main screen).
							BScreen(BWindow* window);
							~BScreen();

	// False for an id of no screen.
			bool			IsValid();
	// B_OK, or B_ERROR when not valid.
			status_t		SetToNext();

	// The screen in screen coordinates; an invalid BRect when not valid.
			BRect			Frame();
			screen_id		ID();
	// B_RGB32 for the headless display.
			color_space		ColorSpace();
			const color_map* ColorMap();
			uint8			IndexForColor(rgb_color color);
			uint8			IndexForColor(uint8 red, uint8 green,
								uint8 blue, uint8 alpha = 255);
			rgb_color		ColorForIndex(const uint8 index);
	// Always B_OK and blocks nothing: the headless display has no beam.
			status_t		WaitForRetrace();
			status_t		WaitForRetrace(bigtime_t timeout);

private:
			screen_id		fID;
			bool			fValid;
};

#endif // _SCREEN_H
