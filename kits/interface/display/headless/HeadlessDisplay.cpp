// HeadlessDisplay.cpp: the display without a screen. Every window's
// picture is a cairo image surface in memory; input arrives through the
// Inject calls (DisplayControl.h, the `display` tool).
#include "DisplayBase.h"
#include "DrawingLibrary.h"

#include <stdio.h>
#include <stdlib.h>


namespace BPrivate {

namespace {

const int32 kDefaultWidth = 1024;
const int32 kDefaultHeight = 768;


// BEKITS_SCREEN="WIDTHxHEIGHT" picks the screen size; anything malformed
// or out of range leaves the default.
void
ScreenSize(int32* width, int32* height)
{
	*width = kDefaultWidth;
	*height = kDefaultHeight;
	const char* setting = getenv("BEKITS_SCREEN");
	if (setting == NULL)
		return;
	int w;
	int h;
	char extra;
	if (sscanf(setting, "%dx%d%c", &w, &h, &extra) != 2)
		return;
	if (w < 16 || h < 16 || w > 16384 || h > 16384)
		return;
	*width = w;
	*height = h;
}


class HeadlessDisplay : public DisplayBase {
public:
	HeadlessDisplay()
	{
		int32 width;
		int32 height;
		ScreenSize(&width, &height);
		fFrame.Set(0, 0, width - 1, height - 1);
	}

	virtual const char* Name() const
	{
		return "headless";
	}

	virtual BRect ScreenFrame()
	{
		return fFrame;
	}

protected:
	virtual cairo_surface_t* CreateSurface(int32 width, int32 height)
	{
		return NewPicture(width, height);
	}

	virtual void SurfaceChanged(DisplayWindow* window, BRect rect)
	{
		// The picture in memory is all there is to show.
	}

	virtual void WindowChanged(DisplayWindow* window)
	{
	}

private:
	BRect fFrame;
};

} // namespace


Display*
create_headless_display()
{
	return new HeadlessDisplay;
}

} // namespace BPrivate
