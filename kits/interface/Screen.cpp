// Screen.cpp: BScreen on the display's one screen.
#include <Screen.h>

#include "Display.h"


// Describes the display's one screen. The constructors settle fValid, and an ID other than the
// main screen's makes the object invalid; Frame() then gives an empty BRect and ColorSpace() gives
// B_NO_COLOR_SPACE. The colour lookups use the system palette and do not depend on fValid.
BScreen::BScreen(screen_id id)
	:
	fID(id),
	fValid(id.id == B_MAIN_SCREEN_ID.id)
{
}


BScreen::BScreen(BWindow* window)
	:
	fID(B_MAIN_SCREEN_ID),
	fValid(true)
{
}


BScreen::~BScreen()
{
}


bool
BScreen::IsValid()
{
	return fValid;
}


status_t
BScreen::SetToNext()
{
	// There is no other screen.
	return B_ERROR;
}


BRect
BScreen::Frame()
{
	if (!fValid)
		return BRect();
	return BPrivate::Display::Default()->ScreenFrame();
}


screen_id
BScreen::ID()
{
	return fID;
}


color_space
BScreen::ColorSpace()
{
	return fValid ? B_RGB32 : B_NO_COLOR_SPACE;
}


const color_map*
BScreen::ColorMap()
{
	return system_colors();
}


uint8
BScreen::IndexForColor(rgb_color color)
{
	return index_for_color(color);
}


uint8
BScreen::IndexForColor(uint8 red, uint8 green, uint8 blue, uint8 alpha)
{
	return index_for_color(red, green, blue, alpha);
}


rgb_color
BScreen::ColorForIndex(const uint8 index)
{
	// A uint8 index runs from 0 to 255, which matches the 256 entries of color_list.
	return system_colors()->color_list[index];
}


status_t
BScreen::WaitForRetrace()
{
	return B_OK;
}


status_t
BScreen::WaitForRetrace(bigtime_t timeout)
{
	return B_OK;
}
