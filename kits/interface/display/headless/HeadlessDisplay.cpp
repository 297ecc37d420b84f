// HeadlessDisplay.cpp: the display without a screen. Every window's
// picture is a cairo image surface in memory; input arrives through the
// Inject calls (DisplayControl.h, the `display` tool).
#include "CairoLock.h"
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

	virtual BRect ScreenFrame() const
	{
		return fFrame;
	}

protected:
	virtual cairo_surface_t* CreateSurface(int32 width, int32 height)
	{
		CairoLocker locker(cairo_lock());
		cairo_surface_t* surface = cairo_image_surface_create(
			CAIRO_FORMAT_ARGB32, width, height);
		if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
			// Too large for memory: a one-pixel picture keeps the window
			// usable without one.
			cairo_surface_destroy(surface);
			surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
		}
		// A new window is white until it paints.
		cairo_t* cr = cairo_create(surface);
		cairo_set_source_rgb(cr, 1, 1, 1);
		cairo_paint(cr);
		cairo_destroy(cr);
		return surface;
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
