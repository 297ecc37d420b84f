// DrawingLibrary.cpp: the drawing library's entry point, the backend that
// libbe finds with dlsym (DrawingBackend.h).
#include "DrawingLibrary.h"

#include "Display.h"


namespace BPrivate {

namespace {

class CairoBackend : public DrawingBackend {
public:
	virtual Display* DefaultDisplay()
	{
		// Never deleted: window threads may still use it while the process
		// ends.
		static Display* sDisplay = choose_display();
		return sDisplay;
	}

	virtual Canvas* CreateCanvas(DisplayWindow* window)
	{
		return create_cairo_canvas(window->surface);
	}

	virtual float StringWidth(const BFont& font, const char* utf8)
	{
		return font_string_width(font, utf8);
	}

	virtual void GetHeight(const BFont& font, font_height* height)
	{
		font_get_height(font, height);
	}
};

} // namespace

} // namespace BPrivate


extern "C" BPrivate::DrawingBackend*
be_drawing_backend()
{
	// Never deleted, like the display it makes.
	static BPrivate::DrawingBackend* sBackend = new BPrivate::CairoBackend;
	return sBackend;
}
