// DrawingBackend.h: the line between the interface kit's classes and the
// code that draws (kit-private).
//
// libbe holds every class of the interface kit (views, windows, controls,
// menus, alerts, bitmaps, fonts), but nothing in libbe calls cairo,
// FreeType or libpng. Everything that does lives in the drawing library,
// libbe_draw.so, beside libbe: the displays (Display.h), the painting of
// window pictures (Canvas below), the font faces and the PNG pictures.
// libbe loads it with dlopen the first time a process needs it (a window
// is made, a string is measured, the screen is asked for), so a program
// that only sends messages never loads the drawing libraries, however many
// interface classes it links (Vrennel links VRNIcon, a BView).
//
// Every call from libbe into the drawing library goes through the virtual
// functions of the classes below and of Display, never through a symbol, so
// libbe needs nothing of the drawing library at link or load time. The
// drawing library links libbe the ordinary way.
//
// Threads: drawing_backend() may be called from any thread; the first call
// loads the library once for all. The backend and its display live until
// the process ends. A Canvas belongs to the thread that made it.
#ifndef _DRAWING_BACKEND_H
#define _DRAWING_BACKEND_H

#include <Font.h>
#include <GraphicsDefs.h>
#include <Rect.h>

#include <string>

class BBitmap;

namespace BPrivate {

class Display;
struct DisplayWindow;
struct ViewDrawState;

// The file name of the drawing library, looked for in libbe's own folder.
#define kDrawingLibraryName "libbe_draw.so"
// The one symbol libbe looks up in it: BPrivate::DrawingBackend* (void).
#define kDrawingBackendSymbol "be_drawing_backend"

// One painting of a window's picture: a drawing context on the surface of
// a window whose surface lock the caller holds for the canvas's whole life.
// Coordinates start as window coordinates; SetViewOrigin moves them to a
// view's. The clip only ever narrows until Restore.
class Canvas {
public:
	virtual					~Canvas();

	// Saving and restoring the origin and the clip, nested.
	virtual	void			Save() = 0;
	virtual	void			Restore() = 0;
	// Narrows the clip to the pixels the rectangle touches (current
	// coordinates).
	virtual	void			ClipToPixels(BRect rect) = 0;
	// Coordinates become window coordinates moved by offset (a view's
	// OffsetToWindow).
	virtual	void			SetViewOrigin(BPoint offset) = 0;
	// Covers the rectangle's pixels (or the whole clip, for Clear) with an
	// opaque colour.
	virtual	void			FillOpaque(BRect rect, rgb_color color) = 0;
	virtual	void			Clear(rgb_color color) = 0;

	// BView's drawing calls in the view's coordinates, drawn with the
	// view's state (colours, drawing mode, pen size, origin, font). Each
	// leaves the canvas as it found it.
	virtual	void			StrokeLine(const ViewDrawState& state,
								BPoint from, BPoint to,
								const pattern& p) = 0;
	virtual	void			StrokeRect(const ViewDrawState& state, BRect r,
								const pattern& p) = 0;
	virtual	void			FillRect(const ViewDrawState& state, BRect r,
								const pattern& p) = 0;
	virtual	void			StrokeRoundRect(const ViewDrawState& state,
								BRect r, float xRadius, float yRadius,
								const pattern& p) = 0;
	virtual	void			FillRoundRect(const ViewDrawState& state,
								BRect r, float xRadius, float yRadius,
								const pattern& p) = 0;
	virtual	void			StrokeEllipse(const ViewDrawState& state,
								BPoint center, float xRadius, float yRadius,
								const pattern& p) = 0;
	virtual	void			FillEllipse(const ViewDrawState& state,
								BPoint center, float xRadius, float yRadius,
								const pattern& p) = 0;
	// Angles in degrees, counter-clockwise from the positive x axis.
	virtual	void			StrokeArc(const ViewDrawState& state, BRect r,
								float startAngle, float arcAngle,
								const pattern& p) = 0;
	virtual	void			FillArc(const ViewDrawState& state, BRect r,
								float startAngle, float arcAngle,
								const pattern& p) = 0;
	virtual	void			StrokePolygon(const ViewDrawState& state,
								const BPoint* points, int32 count,
								bool closed, const pattern& p) = 0;
	virtual	void			FillPolygon(const ViewDrawState& state,
								const BPoint* points, int32 count,
								const pattern& p) = 0;
	// utf8 is valid UTF-8 (sanitize_utf8); the glyphs stand on location's
	// pixel row.
	virtual	void			DrawString(const ViewDrawState& state,
								const char* utf8, BPoint location) = 0;
	// A valid bitmap and valid rectangles.
	virtual	void			DrawBitmap(const ViewDrawState& state,
								const BBitmap* bitmap, BRect source,
								BRect destination) = 0;
};


class DrawingBackend {
public:
	virtual					~DrawingBackend();

	// The process's display (headless unless another is chosen); made on
	// first use, never deleted.
	virtual	Display*		DefaultDisplay() = 0;

	// A canvas on the window's surface; the caller holds the surface lock
	// (Display::LockSurface) and deletes the canvas before handing it back.
	virtual	Canvas*			CreateCanvas(DisplayWindow* window) = 0;

	// Text metrics of a font; utf8 is valid UTF-8 (sanitize_utf8).
	virtual	float			StringWidth(const BFont& font,
								const char* utf8) = 0;
	virtual	void			GetHeight(const BFont& font,
								font_height* height) = 0;
};


// The drawing library's backend, loaded on the first call. A process
// without the library cannot show or measure anything: it is told on
// standard error why, and ends (abort), as for any library missing at
// start.
DrawingBackend* drawing_backend();

// Whether the drawing library is loaded in this process already; loads
// nothing (tests and benchmarks of the start-up path).
bool drawing_backend_loaded();

} // namespace BPrivate

#endif // _DRAWING_BACKEND_H
