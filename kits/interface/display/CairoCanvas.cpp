// CairoCanvas.cpp: painting window pictures with cairo (the drawing
// backend's Canvas), and bitmaps turned into cairo surfaces.
#include "DrawingLibrary.h"

#include <Bitmap.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <utility>

#include "CairoLock.h"
#include "FontPrivate.h"
#include "ViewPrivate.h"


namespace BPrivate {

namespace {

void
SetColor(cairo_t* cr, rgb_color color, bool useAlpha)
{
	cairo_set_source_rgba(cr, color.red / 255.0, color.green / 255.0,
		color.blue / 255.0, useAlpha ? color.alpha / 255.0 : 1.0);
}


bool
IsSolid(const pattern& p, uint8 value)
{
	for (int i = 0; i < 8; i++) {
		if (p.data[i] != value)
			return false;
	}
	return true;
}


// Sets the source and operator for the state's mode and the pattern.
// Returns false when the operation would draw nothing.
bool
PrepareSource(cairo_t* cr, const ViewDrawState& state,
	const pattern& p)
{
	cairo_translate(cr, state.origin.x, state.origin.y);
	bool alpha = state.mode == B_OP_ALPHA;
	rgb_color high = state.high;
	rgb_color low = state.low;
	if (state.mode == B_OP_ERASE)
		high = low;

	switch (state.mode) {
		case B_OP_INVERT:
			cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
			high = low = make_color(255, 255, 255);
			break;
		case B_OP_ADD:
			cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
			break;
		case B_OP_SUBTRACT:
			cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
			break;
		case B_OP_MIN:
			cairo_set_operator(cr, CAIRO_OPERATOR_DARKEN);
			break;
		case B_OP_MAX:
			cairo_set_operator(cr, CAIRO_OPERATOR_LIGHTEN);
			break;
		case B_OP_BLEND:
			high.alpha = low.alpha = 128;
			alpha = true;
			break;
		default:
			cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
			break;
	}

	if (IsSolid(p, 0xff)) {
		SetColor(cr, high, alpha);
		return true;
	}
	if (IsSolid(p, 0x00)) {
		if (state.mode == B_OP_OVER)
			return false;
		SetColor(cr, low, alpha);
		return true;
	}
	// An 8 x 8 pattern surface, repeated; in B_OP_OVER the low bits stay
	// transparent.
	cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
		8, 8);
	cairo_surface_flush(tile);
	uint8* bits = cairo_image_surface_get_data(tile);
	int stride = cairo_image_surface_get_stride(tile);
	for (int y = 0; y < 8; y++) {
		uint32* row = (uint32*)(bits + y * stride);
		for (int x = 0; x < 8; x++) {
			bool set = (p.data[y] & (0x80 >> x)) != 0;
			rgb_color c = set ? high : low;
			uint32 a = alpha ? c.alpha : 255;
			if (!set && state.mode == B_OP_OVER)
				a = 0;
			row[x] = (a << 24) | ((c.red * a / 255) << 16)
				| ((c.green * a / 255) << 8) | (c.blue * a / 255);
		}
	}
	cairo_surface_mark_dirty(tile);
	cairo_pattern_t* source = cairo_pattern_create_for_surface(tile);
	cairo_pattern_set_extend(source, CAIRO_EXTEND_REPEAT);
	cairo_pattern_set_filter(source, CAIRO_FILTER_NEAREST);
	// Patterns are aligned to the view's origin.
	cairo_set_source(cr, source);
	cairo_pattern_destroy(source);
	cairo_surface_destroy(tile);
	return true;
}


// A BeOS rectangle covers the pixels from left/top to right/bottom
// inclusive.
void
PixelRect(cairo_t* cr, BRect r)
{
	cairo_rectangle(cr, r.left, r.top, r.Width() + 1, r.Height() + 1);
}


void
round_rect_path(cairo_t* cr, BRect r, float xRadius, float yRadius)
{
	double x = r.left;
	double y = r.top;
	double w = r.Width() + 1;
	double h = r.Height() + 1;
	double rx = std::min<double>(fabs(xRadius), w / 2);
	double ry = std::min<double>(fabs(yRadius), h / 2);
	if (rx <= 0 || ry <= 0) {
		cairo_rectangle(cr, x, y, w, h);
		return;
	}
	cairo_new_sub_path(cr);
	cairo_save(cr);
	cairo_translate(cr, x + w - rx, y + ry);
	cairo_scale(cr, rx, ry);
	cairo_arc(cr, 0, 0, 1, -M_PI / 2, 0);
	cairo_restore(cr);
	cairo_save(cr);
	cairo_translate(cr, x + w - rx, y + h - ry);
	cairo_scale(cr, rx, ry);
	cairo_arc(cr, 0, 0, 1, 0, M_PI / 2);
	cairo_restore(cr);
	cairo_save(cr);
	cairo_translate(cr, x + rx, y + h - ry);
	cairo_scale(cr, rx, ry);
	cairo_arc(cr, 0, 0, 1, M_PI / 2, M_PI);
	cairo_restore(cr);
	cairo_save(cr);
	cairo_translate(cr, x + rx, y + ry);
	cairo_scale(cr, rx, ry);
	cairo_arc(cr, 0, 0, 1, M_PI, 3 * M_PI / 2);
	cairo_restore(cr);
	cairo_close_path(cr);
}


void
ellipse_path(cairo_t* cr, double cx, double cy, double rx, double ry,
	double start, double end)
{
	if (rx <= 0 || ry <= 0)
		return;
	cairo_save(cr);
	cairo_translate(cr, cx, cy);
	cairo_scale(cr, rx, ry);
	cairo_arc(cr, 0, 0, 1, start, end);
	cairo_restore(cr);
}


float
pen_width(const ViewDrawState& state)
{
	return state.penSize < 1 ? 1 : state.penSize;
}


// Every drawing call enters cairo under the kit's cairo lock and leaves
// the context's state as it found it. Made with a state and a pattern, it
// also sets the source; Draws() is false when the call would draw nothing.
class DrawingCall {
public:
	DrawingCall(cairo_t* cr)
		:
		fLocker(cairo_lock()),
		fContext(cr),
		fDraws(true)
	{
		cairo_save(fContext);
	}

	DrawingCall(cairo_t* cr, const ViewDrawState& state, const pattern& p)
		:
		DrawingCall(cr)
	{
		fDraws = PrepareSource(cr, state, p);
	}

	~DrawingCall()
	{
		cairo_restore(fContext);
	}

	bool Draws() const { return fDraws; }

private:
	CairoLocker	fLocker;
	cairo_t*	fContext;
	bool		fDraws;
};


void
stroke(cairo_t* cr, const ViewDrawState& state)
{
	cairo_set_line_width(cr, pen_width(state));
	cairo_stroke(cr);
}


// BeOS angles are degrees, counter-clockwise from the positive x axis;
// cairo's are radians, clockwise.
void
arc_angles(float startAngle, float arcAngle, double* start, double* end)
{
	*start = -(startAngle + arcAngle) * M_PI / 180;
	*end = -startAngle * M_PI / 180;
	if (arcAngle < 0)
		std::swap(*start, *end);
}


// The pixels a horizontal or vertical line covers, as a rectangle path,
// when its outline (square caps, the pen's width) falls on whole device
// pixels: then filling it covers exactly the pixels stroking the line
// covers, without going through cairo's stroker (its pen and the maths
// library's tables it needs). False, and no path, for any other line.
bool
axis_line_rect(cairo_t* cr, BPoint pt0, BPoint pt1, float width)
{
	if ((pt0.x != pt1.x && pt0.y != pt1.y) || pt0 == pt1)
		return false;
	cairo_matrix_t matrix;
	cairo_get_matrix(cr, &matrix);
	if (matrix.xx != 1 || matrix.yy != 1 || matrix.xy != 0 || matrix.yx != 0)
		return false;
	double half = width / 2.0;
	double left = std::min(pt0.x, pt1.x) + 0.5 - half + matrix.x0;
	double top = std::min(pt0.y, pt1.y) + 0.5 - half + matrix.y0;
	double right = std::max(pt0.x, pt1.x) + 0.5 + half + matrix.x0;
	double bottom = std::max(pt0.y, pt1.y) + 0.5 + half + matrix.y0;
	if (left != floor(left) || top != floor(top) || right != floor(right)
		|| bottom != floor(bottom))
		return false;
	cairo_rectangle(cr, left - matrix.x0, top - matrix.y0, right - left,
		bottom - top);
	return true;
}


void
polygon_path(cairo_t* cr, const BPoint* points, int32 count, bool closed)
{
	cairo_new_path(cr);
	cairo_move_to(cr, points[0].x + 0.5, points[0].y + 0.5);
	for (int32 i = 1; i < count; i++)
		cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
	if (closed)
		cairo_close_path(cr);
}


// A rectangle of user space, left and top in it, right and bottom not.
struct Box {
	double	left;
	double	top;
	double	right;
	double	bottom;
};


// The box of a BeOS rectangle's pixels.
Box
pixel_box(BRect r)
{
	return Box{r.left, r.top, r.right + 1, r.bottom + 1};
}


// Fills the boxes with the context's source within its clip, as
// cairo_fill() of them would, straight into the pixels of an ARGB32 image:
// where the operator is OVER, the source one opaque colour and the boxes
// fall on whole device pixels. The rows of a colour whose bytes are all
// alike (the white of a window) are set by memset, which stores whole
// cache lines. False, having drawn nothing, when cairo must fill (also for
// a box turned inside out, which cairo fills the other way round).
bool
fill_boxes(cairo_t* cr, const Box* boxes, int count)
{
	double red;
	double green;
	double blue;
	ImageTarget target;
	if (!get_opaque_over_target(cr, &target, &red, &green, &blue)
		|| target.format != PIXMAN_a8r8g8b8)
		return false;
	cairo_matrix_t matrix;
	cairo_get_matrix(cr, &matrix);
	std::vector<pixman_box32_t> device;
	for (int i = 0; i < count; i++) {
		double left = boxes[i].left + matrix.x0;
		double top = boxes[i].top + matrix.y0;
		double right = boxes[i].right + matrix.x0;
		double bottom = boxes[i].bottom + matrix.y0;
		if (left != floor(left) || top != floor(top) || right != floor(right)
			|| bottom != floor(bottom) || right < left || bottom < top)
			return false;
		// Far outside the picture is outside it.
		double limit = 1 << 30;
		device.push_back(pixman_box32_t{
			(int32_t)std::max(-limit, std::min(limit, left)),
			(int32_t)std::max(-limit, std::min(limit, top)),
			(int32_t)std::max(-limit, std::min(limit, right)),
			(int32_t)std::max(-limit, std::min(limit, bottom))});
	}
	// The colour as cairo hands it to pixman, in 16 bits a channel, and
	// pixman fills with it.
	auto channel = [](double value) {
		return (uint32)((uint16_t)(value * 65535 + 0.5) >> 8);
	};
	uint32 pixel = 0xff000000u | (channel(red) << 16) | (channel(green) << 8)
		| channel(blue);
	bool bytesAlike = pixel == 0xffffffffu;
	cairo_surface_flush(target.surface);
	uint8* data = cairo_image_surface_get_data(target.surface);
	int stride = cairo_image_surface_get_stride(target.surface);
	int width = cairo_image_surface_get_width(target.surface);
	for (const pixman_box32_t& box : device) {
		for (const pixman_box32_t& clip : target.clip) {
			int32 left = std::max(box.x1, clip.x1);
			int32 top = std::max(box.y1, clip.y1);
			int32 right = std::min(box.x2, clip.x2);
			int32 bottom = std::min(box.y2, clip.y2);
			if (left >= right || top >= bottom)
				continue;
			if (bytesAlike && left == 0 && right == width
				&& stride == width * 4) {
				// Whole rows are one run of memory.
				memset(data + (ptrdiff_t)top * stride, 0xff,
					(size_t)(bottom - top) * stride);
			} else if (bytesAlike) {
				for (int32 y = top; y < bottom; y++) {
					memset(data + (ptrdiff_t)y * stride + left * 4, 0xff,
						(size_t)(right - left) * 4);
				}
			} else {
				pixman_fill((uint32_t*)data, stride / 4, 32, left, top,
					right - left, bottom - top, pixel);
			}
			cairo_surface_mark_dirty_rectangle(target.surface, left, top,
				right - left, bottom - top);
		}
	}
	return true;
}


// The boxes of the pixels a rectangle's outline of the pen's size covers
// (as the even-odd fill of the rectangle and the one inset by the size);
// the count of them.
int
outline_boxes(BRect r, float size, Box boxes[4])
{
	Box outer = pixel_box(r);
	BRect innerRect = r.InsetByCopy(size, size);
	if (!innerRect.IsValid()) {
		boxes[0] = outer;
		return 1;
	}
	Box inner = pixel_box(innerRect);
	boxes[0] = Box{outer.left, outer.top, outer.right, inner.top};
	boxes[1] = Box{outer.left, inner.bottom, outer.right, outer.bottom};
	boxes[2] = Box{outer.left, inner.top, inner.left, inner.bottom};
	boxes[3] = Box{inner.right, inner.top, outer.right, inner.bottom};
	return 4;
}


class CairoCanvas : public Canvas {
public:
	CairoCanvas(cairo_surface_t* surface)
	{
		CairoLocker locker(cairo_lock());
		fContext = cairo_create(surface);
	}

	virtual ~CairoCanvas()
	{
		CairoLocker locker(cairo_lock());
		cairo_destroy(fContext);
	}

	virtual void Save()
	{
		CairoLocker locker(cairo_lock());
		cairo_save(fContext);
	}

	virtual void Restore()
	{
		CairoLocker locker(cairo_lock());
		cairo_restore(fContext);
	}

	virtual void ClipToPixels(BRect rect)
	{
		CairoLocker locker(cairo_lock());
		double left = floor(rect.left);
		double top = floor(rect.top);
		cairo_rectangle(fContext, left, top, floor(rect.right) - left + 1,
			floor(rect.bottom) - top + 1);
		cairo_clip(fContext);
	}

	virtual void SetViewOrigin(BPoint offset)
	{
		CairoLocker locker(cairo_lock());
		cairo_identity_matrix(fContext);
		cairo_translate(fContext, offset.x, offset.y);
	}

	virtual void FillOpaque(BRect rect, rgb_color color)
	{
		DrawingCall call(fContext);
		cairo_set_source_rgb(fContext, color.red / 255.0,
			color.green / 255.0, color.blue / 255.0);
		Box box = pixel_box(rect);
		if (fill_boxes(fContext, &box, 1))
			return;
		PixelRect(fContext, rect);
		cairo_fill(fContext);
	}

	virtual void Clear(rgb_color color)
	{
		DrawingCall call(fContext);
		cairo_set_source_rgb(fContext, color.red / 255.0,
			color.green / 255.0, color.blue / 255.0);
		// All of the picture, in user space.
		cairo_surface_t* surface = cairo_get_target(fContext);
		double left = 0;
		double top = 0;
		cairo_device_to_user(fContext, &left, &top);
		Box all = {left, top,
			left + cairo_image_surface_get_width(surface),
			top + cairo_image_surface_get_height(surface)};
		if (fill_boxes(fContext, &all, 1))
			return;
		cairo_paint(fContext);
	}

	virtual void StrokeLine(const ViewDrawState& state, BPoint pt0,
		BPoint pt1, const pattern& p)
	{
		cairo_t* cr = fContext;
		DrawingCall call(cr, state, p);
		if (!call.Draws())
			return;
		cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
		if (axis_line_rect(cr, pt0, pt1, pen_width(state))) {
			cairo_fill(cr);
			return;
		}
		cairo_set_line_width(cr, pen_width(state));
		cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
		// Pixel centres lie at +0.5 in cairo's space.
		cairo_move_to(cr, pt0.x + 0.5, pt0.y + 0.5);
		cairo_line_to(cr, pt1.x + 0.5, pt1.y + 0.5);
		cairo_stroke(cr);
	}

	virtual void StrokeRect(const ViewDrawState& state, BRect r,
		const pattern& p)
	{
		cairo_t* cr = fContext;
		DrawingCall call(cr, state, p);
		if (!call.Draws())
			return;
		float size = pen_width(state);
		Box boxes[4];
		if (fill_boxes(cr, boxes, outline_boxes(r, size, boxes)))
			return;
		cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
		// The outline lies inside the rectangle's pixels.
		PixelRect(cr, r);
		BRect inner = r.InsetByCopy(size, size);
		if (inner.IsValid()) {
			cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
			PixelRect(cr, inner);
		}
		cairo_fill(cr);
	}

	virtual void FillRect(const ViewDrawState& state, BRect r,
		const pattern& p)
	{
		cairo_t* cr = fContext;
		DrawingCall call(cr, state, p);
		if (!call.Draws())
			return;
		Box box = pixel_box(r);
		if (fill_boxes(cr, &box, 1))
			return;
		cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
		PixelRect(cr, r);
		cairo_fill(cr);
	}

	virtual void StrokeRoundRect(const ViewDrawState& state, BRect r,
		float xRadius, float yRadius, const pattern& p)
	{
		cairo_t* cr = fContext;
		DrawingCall call(cr, state, p);
		if (!call.Draws())
			return;
		float size = pen_width(state);
		round_rect_path(cr, r.InsetByCopy(size / 2 - 0.5f, size / 2 - 0.5f),
			xRadius, yRadius);
		stroke(cr, state);
	}

	virtual void FillRoundRect(const ViewDrawState& state, BRect r,
		float xRadius, float yRadius, const pattern& p)
	{
		cairo_t* cr = fContext;
		DrawingCall call(cr, state, p);
		if (!call.Draws())
			return;
		round_rect_path(cr, r, xRadius, yRadius);
		cairo_fill(cr);
	}

	virtual void StrokeEllipse(const ViewDrawState& state, BPoint center,
		float xRadius, float yRadius, const pattern& p)
	{
		cairo_t* cr = fContext;
		DrawingCall call(cr, state, p);
		if (!call.Draws())
			return;
		cairo_new_path(cr);
		ellipse_path(cr, center.x + 0.5, center.y + 0.5, xRadius, yRadius, 0,
			2 * M_PI);
		cairo_close_path(cr);
		stroke(cr, state);
	}

	virtual void FillEllipse(const ViewDrawState& state, BPoint center,
		float xRadius, float yRadius, const pattern& p)
	{
		cairo_t* cr = fContext;
		DrawingCall call(cr, state, p);
		if (!call.Draws())
			return;
		cairo_new_path(cr);
		// The filled ellipse covers the pixels of its bounding rectangle's
		// inclusive edges: half a pixel more each way.
		ellipse_path(cr, center.x + 0.5, center.y + 0.5, xRadius + 0.5,
			yRadius + 0.5, 0, 2 * M_PI);
		cairo_close_path(cr);
		cairo_fill(cr);
	}

	virtual void StrokeArc(const ViewDrawState& state, BRect r,
		float startAngle, float arcAngle, const pattern& p)
	{
		cairo_t* cr = fContext;
		DrawingCall call(cr, state, p);
		if (!call.Draws())
			return;
		double start;
		double end;
		arc_angles(startAngle, arcAngle, &start, &end);
		cairo_new_path(cr);
		ellipse_path(cr, (r.left + r.right) / 2 + 0.5,
			(r.top + r.bottom) / 2 + 0.5, r.Width() / 2, r.Height() / 2,
			start, end);
		stroke(cr, state);
	}

	virtual void FillArc(const ViewDrawState& state, BRect r,
		float startAngle, float arcAngle, const pattern& p)
	{
		cairo_t* cr = fContext;
		DrawingCall call(cr, state, p);
		if (!call.Draws())
			return;
		double start;
		double end;
		arc_angles(startAngle, arcAngle, &start, &end);
		double cx = (r.left + r.right) / 2 + 0.5;
		double cy = (r.top + r.bottom) / 2 + 0.5;
		cairo_new_path(cr);
		cairo_move_to(cr, cx, cy);
		ellipse_path(cr, cx, cy, r.Width() / 2 + 0.5, r.Height() / 2 + 0.5,
			start, end);
		cairo_close_path(cr);
		cairo_fill(cr);
	}

	virtual void StrokePolygon(const ViewDrawState& state,
		const BPoint* points, int32 count, bool closed, const pattern& p)
	{
		cairo_t* cr = fContext;
		DrawingCall call(cr, state, p);
		if (!call.Draws())
			return;
		polygon_path(cr, points, count, closed);
		stroke(cr, state);
	}

	virtual void FillPolygon(const ViewDrawState& state,
		const BPoint* points, int32 count, const pattern& p)
	{
		cairo_t* cr = fContext;
		DrawingCall call(cr, state, p);
		if (!call.Draws())
			return;
		polygon_path(cr, points, count, true);
		cairo_fill(cr);
	}

	virtual void DrawString(const ViewDrawState& state, const char* utf8,
		BPoint location)
	{
		cairo_t* cr = fContext;
		DrawingCall call(cr, state, B_SOLID_HIGH);
		if (!call.Draws())
			return;
		cairo_scaled_font_t* font = scaled_font(state.font);
		cairo_set_scaled_font(cr, font);
		// The glyphs stand on the pixel row of the location, as in BeOS: in
		// cairo's space that row ends at y + 1.
		show_text(cr, font, location.x, location.y + 1, utf8);
		cairo_scaled_font_destroy(font);
	}

	virtual void DrawBitmap(const ViewDrawState& state,
		const BBitmap* bitmap, BRect srcRect, BRect dstRect)
	{
		cairo_t* cr = fContext;
		DrawingCall call(cr);
		cairo_surface_t* image = surface_for_bitmap(bitmap, state.mode);
		if (image == NULL)
			return;
		cairo_translate(cr, state.origin.x, state.origin.y);
		double scaleX = (dstRect.Width() + 1) / (srcRect.Width() + 1);
		double scaleY = (dstRect.Height() + 1) / (srcRect.Height() + 1);
		cairo_rectangle(cr, dstRect.left, dstRect.top, dstRect.Width() + 1,
			dstRect.Height() + 1);
		cairo_clip(cr);
		cairo_translate(cr, dstRect.left, dstRect.top);
		cairo_scale(cr, scaleX, scaleY);
		cairo_set_source_surface(cr, image, -srcRect.left, -srcRect.top);
		cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
		cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
		cairo_paint(cr);
		cairo_surface_destroy(image);
	}

private:
	cairo_t*	fContext;
};

} // namespace


bool
get_opaque_over_target(cairo_t* cr, ImageTarget* target, double* red,
	double* green, double* blue)
{
	double alpha;
	return cairo_get_operator(cr) == CAIRO_OPERATOR_OVER
		&& cairo_pattern_get_rgba(cairo_get_source(cr), red, green, blue,
			&alpha) == CAIRO_STATUS_SUCCESS
		&& alpha == 1.0 && get_image_target(cr, target);
}


bool
get_image_target(cairo_t* cr, ImageTarget* target)
{
	cairo_surface_t* surface = cairo_get_target(cr);
	if (cairo_get_group_target(cr) != surface
		|| cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
		return false;
	switch (cairo_image_surface_get_format(surface)) {
		case CAIRO_FORMAT_ARGB32:
			target->format = PIXMAN_a8r8g8b8;
			break;
		case CAIRO_FORMAT_RGB24:
			target->format = PIXMAN_x8r8g8b8;
			break;
		default:
			return false;
	}
	double offsetX;
	double offsetY;
	cairo_surface_get_device_offset(surface, &offsetX, &offsetY);
	double scaleX;
	double scaleY;
	cairo_surface_get_device_scale(surface, &scaleX, &scaleY);
	cairo_matrix_t matrix;
	cairo_get_matrix(cr, &matrix);
	if (offsetX != 0 || offsetY != 0 || scaleX != 1 || scaleY != 1
		|| matrix.xx != 1 || matrix.yy != 1 || matrix.xy != 0
		|| matrix.yx != 0)
		return false;
	target->surface = surface;

	// The clip in device pixels, within the surface.
	int width = cairo_image_surface_get_width(surface);
	int height = cairo_image_surface_get_height(surface);
	cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
	bool whole = clip->status == CAIRO_STATUS_SUCCESS;
	target->clip.clear();
	for (int i = 0; whole && i < clip->num_rectangles; i++) {
		const cairo_rectangle_t& r = clip->rectangles[i];
		double x1 = std::max(0.0, r.x + matrix.x0);
		double y1 = std::max(0.0, r.y + matrix.y0);
		double x2 = std::min((double)width, r.x + r.width + matrix.x0);
		double y2 = std::min((double)height, r.y + r.height + matrix.y0);
		whole = x1 == floor(x1) && y1 == floor(y1) && x2 == floor(x2)
			&& y2 == floor(y2);
		if (whole && x1 < x2 && y1 < y2) {
			target->clip.push_back(pixman_box32_t{(int32_t)x1, (int32_t)y1,
				(int32_t)x2, (int32_t)y2});
		}
	}
	cairo_rectangle_list_destroy(clip);
	return whole;
}


cairo_surface_t*
surface_for_bitmap(const BBitmap* bitmap, drawing_mode mode)
{
	if (bitmap == NULL || !bitmap->IsValid())
		return NULL;
	int32 width = bitmap->Bounds().IntegerWidth() + 1;
	int32 height = bitmap->Bounds().IntegerHeight() + 1;
	cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
		width, height);
	if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(surface);
		return NULL;
	}
	cairo_surface_flush(surface);
	uint8* target = cairo_image_surface_get_data(surface);
	int stride = cairo_image_surface_get_stride(surface);
	const uint8* source = (const uint8*)bitmap->Bits();
	int32 bpr = bitmap->BytesPerRow();
	color_space space = bitmap->ColorSpace();
	const color_map* palette = system_colors();
	bool keepsTransparency = mode == B_OP_OVER || mode == B_OP_ALPHA
		|| mode == B_OP_ERASE || mode == B_OP_INVERT || mode == B_OP_SELECT;

	for (int32 y = 0; y < height; y++) {
		const uint8* s = source + y * bpr;
		uint32* t = (uint32*)(target + y * stride);
		for (int32 x = 0; x < width; x++) {
			rgb_color c;
			bool transparent = false;
			switch (space) {
				case B_CMAP8:
					c = palette->color_list[s[x]];
					c.alpha = 255;
					transparent = s[x] == B_TRANSPARENT_MAGIC_CMAP8;
					break;
				case B_GRAY8:
					c = make_color(s[x], s[x], s[x]);
					break;
				case B_RGB32:
				case B_RGBA32:
				{
					const uint8* p = s + x * 4;
					c = make_color(p[2], p[1], p[0],
						space == B_RGBA32 ? p[3] : 255);
					transparent = p[0] == B_TRANSPARENT_32_BIT.blue
						&& p[1] == B_TRANSPARENT_32_BIT.green
						&& p[2] == B_TRANSPARENT_32_BIT.red;
					if (space == B_RGBA32 && mode == B_OP_OVER && p[3] == 0)
						transparent = true;
					break;
				}
				case B_RGB24:
				{
					const uint8* p = s + x * 3;
					c = make_color(p[2], p[1], p[0]);
					break;
				}
				default:
					c = make_color(0, 0, 0);
					break;
			}
			uint32 a;
			if (transparent && keepsTransparency)
				a = 0;
			else if (mode == B_OP_ALPHA)
				a = c.alpha;
			else
				a = 255;
			t[x] = (a << 24) | ((c.red * a / 255) << 16)
				| ((c.green * a / 255) << 8) | (c.blue * a / 255);
		}
	}
	cairo_surface_mark_dirty(surface);
	return surface;
}


Canvas*
create_cairo_canvas(cairo_surface_t* surface)
{
	return new CairoCanvas(surface);
}

} // namespace BPrivate
