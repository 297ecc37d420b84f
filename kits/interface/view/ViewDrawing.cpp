// ViewDrawing.cpp: BView's drawing: its state (colours, pen, font, origin)
// and the drawing calls, each on a canvas of the window's picture through
// the drawing library. The view tree, geometry and events are in View.cpp.
#include <View.h>

#include <Bitmap.h>
#include <Window.h>

#include <memory>

#include "Display.h"
#include "DrawingBackend.h"
#include "FontPrivate.h"
#include "ViewPrivate.h"


using BPrivate::ViewData;
using BPrivate::WindowData;

// #pragma mark - drawing helpers


namespace {

// A canvas for one drawing call: the update pass's own while Draw() runs,
// else a fresh one on the window's picture, clipped to the view. Drawing on
// a view that is not attached or not visible does nothing.
class DrawContext {
public:
	// Apart from the borrowed canvas of an update pass, each early return leaves fCanvas NULL and
	// fOwned false. The caller must therefore test Canvas() before it draws, and the destructor
	// then has nothing to release.
	DrawContext(const BView* view, ViewData* data)
		:
		fCanvas(NULL),
		fOwned(false),
		fRecord(NULL)
	{
		if (data->context != NULL) {
			// Inside Draw(): the update pass holds the surface.
			fCanvas = data->context;
			// fOwned stays false on this path, so the destructor neither deletes the update pass's
			// canvas nor unlocks a surface this object did not lock.
			return;
		}
		if (data->window == NULL)
			return;
		WindowData* windowData = WindowData::Of(data->window);
		// With no display window yet, or with updates disabled, the call is dropped and not kept
		// for later.
		if (windowData->displayID < 0 || windowData->updatesDisabled > 0)
			return;
		// Tested before the surface is locked, so a view with nothing on show costs no lock.
		BRect visible = data->VisibleInWindow();
		if (!visible.IsValid())
			return;
		fRecord = BPrivate::Display::Default()->LockSurface(
			windowData->displayID);
		if (fRecord == NULL)
			return;
		// This is the whole visible part of the view, not the extent of the shape about to be
		// drawn. The destructor hands it to UnlockSurface() as the painted area.
		fPainted = visible;
		fCanvas = BPrivate::drawing_backend()->CreateCanvas(fRecord.get());
		fOwned = true;
		// The clip is in window coordinates, as VisibleInWindow() gives it. The view origin set
		// next lets callers pass points in the view's own coordinates.
		fCanvas->ClipToPixels(visible);
		fCanvas->SetViewOrigin(data->OffsetToWindow());
	}

	~DrawContext()
	{
		if (!fOwned)
			return;
		// The canvas was made on the locked record, so it has to go before the lock does.
		delete fCanvas;
		BPrivate::Display::Default()->UnlockSurface(fRecord, fPainted);
	}

	BPrivate::Canvas* Canvas() const { return fCanvas; }

private:
	BPrivate::Canvas* fCanvas;
	bool		fOwned;
	// Holding a shared reference keeps the record alive from LockSurface() to UnlockSurface(),
	// even if other holders let go of it meanwhile.
	std::shared_ptr<BPrivate::DisplayWindow> fRecord;
	BRect		fPainted;
};

} // namespace


// #pragma mark - drawing state


void
BView::SetViewColor(rgb_color color)
{
	// Setting the same colour again asks for no redraw, so repeated calls cost nothing.
	if (fData->viewColor == color)
		return;
	fData->viewColor = color;
	Invalidate();
}


void
BView::SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a)
{
	SetViewColor(make_color(r, g, b, a));
}


rgb_color
BView::ViewColor() const
{
	return fData->viewColor;
}


// Affects later drawing calls only and redraws nothing, unlike SetViewColor(). The high colour is
// part of the state that PushState() saves; the view colour is kept outside it.
void
BView::SetHighColor(rgb_color color)
{
	fData->state.high = color;
}


void
BView::SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a)
{
	SetHighColor(make_color(r, g, b, a));
}


rgb_color
BView::HighColor() const
{
	return fData->state.high;
}


void
BView::SetLowColor(rgb_color color)
{
	fData->state.low = color;
}


void
BView::SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a)
{
	SetLowColor(make_color(r, g, b, a));
}


rgb_color
BView::LowColor() const
{
	return fData->state.low;
}


void
BView::SetDrawingMode(drawing_mode mode)
{
	// A value outside the range of modes is ignored and the old mode stays. The test relies on
	// B_OP_COPY being the first mode and B_OP_ALPHA the last.
	if (mode < B_OP_COPY || mode > B_OP_ALPHA)
		return;
	fData->state.mode = mode;
}


drawing_mode
BView::DrawingMode() const
{
	return fData->state.mode;
}


void
BView::SetBlendingMode(source_alpha srcAlpha, alpha_function alphaFunc)
{
	fData->state.sourceAlpha = srcAlpha;
	fData->state.alphaFunction = alphaFunc;
}


void
BView::GetBlendingMode(source_alpha* srcAlpha,
	alpha_function* alphaFunc) const
{
	// Either pointer may be NULL when the caller wants only the other value.
	if (srcAlpha != NULL)
		*srcAlpha = fData->state.sourceAlpha;
	if (alphaFunc != NULL)
		*alphaFunc = fData->state.alphaFunction;
}


void
BView::SetPenSize(float size)
{
	// Negative sizes become 0. So does NaN, because its comparison with 0 is false.
	fData->state.penSize = size > 0 ? size : 0;
}


float
BView::PenSize() const
{
	return fData->state.penSize;
}


// Replaces the origin and does not add to the one before: after (10, 10) and then (5, 5) it is (5,
// 5).
void
BView::SetOrigin(BPoint pt)
{
	fData->state.origin = pt;
}


void
BView::SetOrigin(float x, float y)
{
	SetOrigin(BPoint(x, y));
}


BPoint
BView::Origin() const
{
	return fData->state.origin;
}


// Saves a copy of the whole state, including pen location, origin and font, and leaves the current
// values in force. Changes made afterwards last until the matching PopState().
void
BView::PushState()
{
	fData->stateStack.push_back(fData->state);
}


void
BView::PopState()
{
	// A pop without a push is ignored and keeps the current state; calling back() on an empty
	// stack would be undefined.
	if (fData->stateStack.empty())
		return;
	fData->state = fData->stateStack.back();
	fData->stateStack.pop_back();
}


// Takes over only the font attributes named in mask and keeps the others, so B_FONT_SIZE alone
// changes the size and leaves family, style and face as they were. A NULL font changes nothing.
void
BView::SetFont(const BFont* font, uint32 mask)
{
	if (font == NULL)
		return;
	BFont& current = fData->state.font;
	if (mask == B_FONT_ALL) {
		current = *font;
	} else {
		if ((mask & B_FONT_FAMILY_AND_STYLE) != 0) {
			font_family family;
			font_style style;
			font->GetFamilyAndStyle(&family, &style);
			current.SetFamilyAndStyle(family, style);
		}
		if ((mask & B_FONT_SIZE) != 0)
			current.SetSize(font->Size());
		if ((mask & B_FONT_SHEAR) != 0)
			current.SetShear(font->Shear());
		if ((mask & B_FONT_ROTATION) != 0)
			current.SetRotation(font->Rotation());
		if ((mask & B_FONT_SPACING) != 0)
			current.SetSpacing(font->Spacing());
		if ((mask & B_FONT_ENCODING) != 0)
			current.SetEncoding(font->Encoding());
		if ((mask & B_FONT_FACE) != 0)
			current.SetFace(font->Face());
		if ((mask & B_FONT_FLAGS) != 0)
			current.SetFlags(font->Flags());
	}
	// Runs even when the font is the same as before, so calling this from Draw() would keep asking
	// for another Draw().
	Invalidate();
}


void
BView::GetFont(BFont* font) const
{
	if (font != NULL)
		*font = fData->state.font;
}


// Unlike SetFont(), this asks for no redraw; the new size shows in the text drawn after it.
void
BView::SetFontSize(float size)
{
	fData->state.font.SetSize(size);
}


void
BView::GetFontHeight(font_height* height) const
{
	fData->state.font.GetHeight(height);
}


float
BView::StringWidth(const char* string) const
{
	return fData->state.font.StringWidth(string);
}


float
BView::StringWidth(const char* string, int32 length) const
{
	return fData->state.font.StringWidth(string, length);
}


void
BView::MovePenTo(BPoint pt)
{
	fData->state.pen = pt;
}


void
BView::MovePenTo(float x, float y)
{
	MovePenTo(BPoint(x, y));
}


void
BView::MovePenBy(float x, float y)
{
	fData->state.pen.x += x;
	fData->state.pen.y += y;
}


BPoint
BView::PenLocation() const
{
	return fData->state.pen;
}


// #pragma mark - drawing


void
BView::StrokeLine(BPoint toPt, ::pattern p)
{
	// The pen is passed by value, so the start point survives the other overload moving the pen.
	// With the pen at (10, 10), a line to (50, 10) starts at (10, 10) and leaves the pen at (50,
	// 10).
	StrokeLine(fData->state.pen, toPt, p);
}


void
BView::StrokeLine(BPoint pt0, BPoint pt1, ::pattern p)
{
	// The pen moves before the canvas is asked for, so a chain of StrokeLine() calls keeps its
	// position even while the view is hidden or detached.
	fData->state.pen = pt1;
	DrawContext context(this, fData);
	if (context.Canvas() != NULL)
		context.Canvas()->StrokeLine(fData->state, pt0, pt1, p);
}


void
BView::StrokeRect(BRect r, ::pattern p)
{
	// Rejected before a DrawContext exists, so an invalid rectangle takes no surface lock. The
	// other rectangle calls with this test do the same.
	if (!r.IsValid())
		return;
	DrawContext context(this, fData);
	if (context.Canvas() != NULL)
		context.Canvas()->StrokeRect(fData->state, r, p);
}


void
BView::FillRect(BRect r, ::pattern p)
{
	if (!r.IsValid())
		return;
	DrawContext context(this, fData);
	if (context.Canvas() != NULL)
		context.Canvas()->FillRect(fData->state, r, p);
}


void
BView::StrokeRoundRect(BRect r, float xRadius, float yRadius, ::pattern p)
{
	if (!r.IsValid())
		return;
	DrawContext context(this, fData);
	if (context.Canvas() != NULL) {
		context.Canvas()->StrokeRoundRect(fData->state, r, xRadius, yRadius,
			p);
	}
}


void
BView::FillRoundRect(BRect r, float xRadius, float yRadius, ::pattern p)
{
	if (!r.IsValid())
		return;
	DrawContext context(this, fData);
	if (context.Canvas() != NULL) {
		context.Canvas()->FillRoundRect(fData->state, r, xRadius, yRadius,
			p);
	}
}


void
BView::StrokeEllipse(BPoint center, float xRadius, float yRadius,
	::pattern p)
{
	DrawContext context(this, fData);
	if (context.Canvas() != NULL) {
		context.Canvas()->StrokeEllipse(fData->state, center, xRadius,
			yRadius, p);
	}
}


// Turns the rectangle into a centre and two radii. BRect(0, 0, 31, 31) has a Width() of 31, which
// gives the centre (15.5, 15.5) and radii of 15.5, so the outline reaches the rectangle's edges.
void
BView::StrokeEllipse(BRect r, ::pattern p)
{
	StrokeEllipse(BPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2),
		r.Width() / 2, r.Height() / 2, p);
}


void
BView::FillEllipse(BPoint center, float xRadius, float yRadius, ::pattern p)
{
	DrawContext context(this, fData);
	if (context.Canvas() != NULL) {
		context.Canvas()->FillEllipse(fData->state, center, xRadius, yRadius,
			p);
	}
}


void
BView::FillEllipse(BRect r, ::pattern p)
{
	FillEllipse(BPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2),
		r.Width() / 2, r.Height() / 2, p);
}


void
BView::StrokeArc(BRect r, float startAngle, float arcAngle, ::pattern p)
{
	DrawContext context(this, fData);
	if (context.Canvas() != NULL) {
		context.Canvas()->StrokeArc(fData->state, r, startAngle, arcAngle,
			p);
	}
}


void
BView::FillArc(BRect r, float startAngle, float arcAngle, ::pattern p)
{
	DrawContext context(this, fData);
	if (context.Canvas() != NULL)
		context.Canvas()->FillArc(fData->state, r, startAngle, arcAngle, p);
}


void
BView::StrokeTriangle(BPoint pt1, BPoint pt2, BPoint pt3, ::pattern p)
{
	BPoint points[3] = {pt1, pt2, pt3};
	// Passing true for closed adds the third side, from pt3 back to pt1.
	StrokePolygon(points, 3, true, p);
}


void
BView::FillTriangle(BPoint pt1, BPoint pt2, BPoint pt3, ::pattern p)
{
	BPoint points[3] = {pt1, pt2, pt3};
	FillPolygon(points, 3, p);
}


void
BView::StrokePolygon(const BPoint* ptArray, int32 numPts, bool closed,
	::pattern p)
{
	// Two points are enough for an outline, while FillPolygon() needs three to enclose an area.
	if (ptArray == NULL || numPts < 2)
		return;
	DrawContext context(this, fData);
	if (context.Canvas() != NULL) {
		context.Canvas()->StrokePolygon(fData->state, ptArray, numPts,
			closed, p);
	}
}


void
BView::FillPolygon(const BPoint* ptArray, int32 numPts, ::pattern p)
{
	if (ptArray == NULL || numPts < 3)
		return;
	DrawContext context(this, fData);
	if (context.Canvas() != NULL)
		context.Canvas()->FillPolygon(fData->state, ptArray, numPts, p);
}


void
BView::DrawString(const char* string, BPoint location)
{
	DrawString(string, -1, location);
}


void
BView::DrawString(const char* string)
{
	// Starts at the pen, which the full overload then moves past the text, so successive calls
	// write one continuous run.
	DrawString(string, -1, fData->state.pen);
}


// The overloads without a length come here with -1 for the whole string. A NULL string returns
// before the pen is touched.
void
BView::DrawString(const char* string, int32 length, BPoint location)
{
	if (string == NULL)
		return;
	std::string text = BPrivate::sanitize_utf8(string, length);
	// Measured on the sanitized text, the same bytes that are drawn, so the pen ends where the
	// visible text does.
	float width = fData->state.font.StringWidth(text.c_str());
	// The pen moves along the baseline even if nothing can be drawn. Text 33 wide drawn at (20,
	// 50) leaves it at (53, 50). Empty text still moves it to location.
	fData->state.pen = BPoint(location.x + width, location.y);
	if (text.empty())
		return;
	DrawContext context(this, fData);
	if (context.Canvas() != NULL)
		context.Canvas()->DrawString(fData->state, text.c_str(), location);
}


void
BView::DrawString(const char* string, int32 length)
{
	DrawString(string, length, fData->state.pen);
}


void
BView::DrawBitmap(const BBitmap* aBitmap, BPoint where)
{
	if (aBitmap == NULL || !aBitmap->IsValid())
		return;
	// The destination has the size of the bitmap, so nothing is scaled. Bounds of (0, 0, 31, 31)
	// drawn at (100, 40) give the destination (100, 40, 131, 71).
	BRect bounds = aBitmap->Bounds();
	DrawBitmap(aBitmap, bounds, bounds.OffsetToCopy(where));
}


// Uses the pen as the left top corner and, unlike DrawString(), does not advance it.
void
BView::DrawBitmap(const BBitmap* aBitmap)
{
	DrawBitmap(aBitmap, fData->state.pen);
}


void
BView::DrawBitmap(const BBitmap* aBitmap, BRect dstRect)
{
	if (aBitmap == NULL || !aBitmap->IsValid())
		return;
	DrawBitmap(aBitmap, aBitmap->Bounds(), dstRect);
}


// The other DrawBitmap() overloads end here. srcRect is in the bitmap's coordinates and dstRect in
// the view's, and their sizes may differ.
void
BView::DrawBitmap(const BBitmap* aBitmap, BRect srcRect, BRect dstRect)
{
	if (aBitmap == NULL || !aBitmap->IsValid() || !srcRect.IsValid()
		|| !dstRect.IsValid())
		return;
	DrawContext context(this, fData);
	if (context.Canvas() != NULL) {
		context.Canvas()->DrawBitmap(fData->state, aBitmap, srcRect,
			dstRect);
	}
}


// Draws before it returns, exactly as DrawBitmap() does, so the caller need not keep the bitmap
// unchanged until a Sync().
void
BView::DrawBitmapAsync(const BBitmap* aBitmap, BPoint where)
{
	DrawBitmap(aBitmap, where);
}


void
BView::DrawBitmapAsync(const BBitmap* aBitmap)
{
	DrawBitmap(aBitmap);
}


// The drawing calls above queue nothing in the view, so there is nothing to wait for here.
void
BView::Sync() const
{
}


void
BView::Flush() const
{
}
