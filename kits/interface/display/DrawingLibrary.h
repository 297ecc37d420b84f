// DrawingLibrary.h: what the parts of the drawing library (libbe_draw.so)
// share among themselves; libbe never includes it (DrawingBackend.h is
// the line between the two).
#ifndef _DRAWING_LIBRARY_H
#define _DRAWING_LIBRARY_H

#include <Bitmap.h>
#include <Font.h>
#include <String.h>

#include <cairo.h>
#include <pixman.h>

#include <vector>

#include "DrawingBackend.h"

namespace BPrivate {

class Display;

// The displays (siblings in display/, each a folder of its own). Each
// returns a new display the caller owns.
// Pictures in memory, input injected.
Display* create_headless_display();
// A connection to the X server that the display name ($DISPLAY) names;
// NULL with the reason in error when no server answers or it lacks what
// the kit needs.
Display* create_x11_display(const char* name, BString* error);
// The one BEKITS_DISPLAY and $DISPLAY choose (DisplayChoice.cpp).
Display* choose_display();

// A canvas drawing into the surface with cairo.
Canvas* create_cairo_canvas(cairo_surface_t* surface);

// The context's target as pixman may draw on it straight, where cairo
// would draw the same pixels: an image surface drawn on directly (no
// group, no device offset or scale) in a format pixman shares, user space
// only translated, and the clip whole pixels (clip, in device pixels).
struct ImageTarget {
	cairo_surface_t*		surface;
	pixman_format_code_t	format;
	std::vector<pixman_box32_t> clip;
};

// Fills target as it stands (false: cairo must draw). The caller holds
// the cairo lock, flushes the surface before drawing on it and marks what
// it drew dirty after.
bool get_image_target(cairo_t* cr, ImageTarget* target);

// As get_image_target, where the context also draws one opaque colour with
// OVER (its channels, 0 to 1, in red, green and blue): what pixman may fill
// or composite straight in cairo's place.
bool get_opaque_over_target(cairo_t* cr, ImageTarget* target, double* red,
	double* green, double* blue);

// A premultiplied ARGB32 cairo surface holding the bitmap as the drawing
// mode sees it; NULL for an invalid bitmap. The caller destroys it.
cairo_surface_t* surface_for_bitmap(const BBitmap* bitmap, drawing_mode mode);

// A scaled font for the BFont, with one reference for the caller
// (cairo_scaled_font_destroy it). Never NULL; in the worst case a font in
// cairo's error state, which draws nothing. Takes the cairo lock.
cairo_scaled_font_t* scaled_font(const BFont& font);

// Draws the text with the context's source and operator, its first glyph's
// origin at (x, y) in user space, as cairo_show_text() would. Where the
// context maps user space to device pixels by a translation and the font
// is a FreeType one, the glyphs are rendered here, added into one mask for
// the text and painted through it (by pixman itself where the target is a
// plain image surface and the source one opaque colour, as cairo's own
// text path composites): cairo's own text path keeps a glyph
// cache of the process (256 KiB) from the first text drawn on an image
// until the process ends. Else the text goes to cairo_show_text(). The
// caller holds the cairo lock.
void show_text(cairo_t* cr, cairo_scaled_font_t* font, double x, double y,
	const char* utf8);

// Lays the text out on one of those fonts as cairo's text calls do, each
// character's glyph where the advances of those before it end, starting at
// (x, y); the glyphs are added to glyphs unless it is NULL, and (*endX,
// *endY) is where the text ends. Each character's glyph and advance are
// asked of cairo once and kept with the font, so text drawn again and
// again is not looked up in the font each time. false when cairo's own
// calls must do it (the text is not valid UTF-8, or cairo refuses a
// character); nothing is added then. The caller holds the cairo lock.
bool layout_text(cairo_scaled_font_t* font, const char* utf8, double x,
	double y, std::vector<cairo_glyph_t>* glyphs, double* endX,
	double* endY);

// The text metrics the backend answers with; utf8 is valid UTF-8.
float font_string_width(const BFont& font, const char* utf8);
void font_get_height(const BFont& font, font_height* height);

} // namespace BPrivate

#endif // _DRAWING_LIBRARY_H
