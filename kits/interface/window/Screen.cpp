// Screen.cpp: BScreen on the display's outputs: the headless display's
// one screen, the X server's RandR monitors (the primary one first).
#include <Screen.h>

#include <Window.h>

#include "Display.h"

#include <vector>


namespace {

// Answers questions about screens from the display's list of output frames, fetched anew whenever
// it is needed. A screen's ID is an index into that list, so it is checked against the list's
// current size before use.
std::vector<BRect>
outputs()
{
	std::vector<BRect> frames;
	BPrivate::Display::Default()->GetOutputs(&frames);
	return frames;
}

} // namespace


BScreen::BScreen(screen_id id)
	:
	fID(id),
	fValid(id.id >= 0 && id.id < (int32)outputs().size())
{
}


BScreen::BScreen(BWindow* window)
	:
	fID(B_MAIN_SCREEN_ID),
	fValid(true)
{
	if (window == NULL)
		return;
	BRect frame = window->Frame();
	// The output holding the window's middle wins: a frame from 900 to 1300 has its middle at
	// 1100, so it belongs to an output starting at 1000. If none holds it, the main screen stays.
	BPoint middle((frame.left + frame.right) / 2,
		(frame.top + frame.bottom) / 2);
	std::vector<BRect> frames = outputs();
	for (size_t i = 0; i < frames.size(); i++) {
		if (frames[i].Contains(middle)) {
			fID.id = (int32)i;
			break;
		}
	}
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
	if (!fValid || fID.id + 1 >= (int32)outputs().size())
		return B_ERROR;
	fID.id++;
	return B_OK;
}


BRect
BScreen::Frame()
{
	if (!fValid)
		return BRect();
	std::vector<BRect> frames = outputs();
	// The outputs may have become fewer since the constructor ran; an index past the end gives an
	// invalid rectangle.
	if (fID.id < 0 || fID.id >= (int32)frames.size())
		return BRect();
	return frames[fID.id];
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
