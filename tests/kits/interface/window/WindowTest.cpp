// Windows and views on the headless display: pictures, drawing modes,
// mouse messages, click counting, pointer tracking, focus and keys,
// removal during hooks, archiving, modal waits and the event grab.
#include <Bitmap.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <OS.h>
#include <Screen.h>
#include <View.h>
#include <Window.h>

#include <gtest/gtest.h>

#include <cairo.h>
#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DisplayControl.h"
#include "FontPrivate.h"
#include "InterfacePrivate.h"

using namespace BPrivate;

namespace {

// What a view saw, with the fields of the window's current message.
struct Event {
	std::string	what;
	BPoint		where;
	uint32		transit = 0;
	int32		buttons = -1;
	int32		clicks = -1;
	BPoint		viewWhere;
	BPoint		screenWhere;
	int64		when = -1;
	bool		hasModifiers = false;
	std::string	bytes;
};


class RecordingView : public BView {
public:
	RecordingView(BRect frame, const char* name, uint32 flags = B_WILL_DRAW)
		:
		BView(frame, name, B_FOLLOW_NONE, flags)
	{
	}

	virtual void MouseDown(BPoint where)
	{
		Record("down", where);
		if (fTrackPointer)
			SetMouseEventMask(B_POINTER_EVENTS);
	}

	virtual void MouseUp(BPoint where) { Record("up", where); }

	virtual void MouseMoved(BPoint where, uint32 transit, const BMessage*)
	{
		Record("moved", where, transit);
	}

	virtual void KeyDown(const char* bytes, int32 numBytes)
	{
		Event event;
		event.what = "key";
		event.bytes.assign(bytes, numBytes);
		events.push_back(event);
		BView::KeyDown(bytes, numBytes);
	}

	virtual void MakeFocus(bool focus)
	{
		BView::MakeFocus(focus);
		Event event;
		event.what = focus ? "focus" : "unfocus";
		events.push_back(event);
	}

	virtual void Draw(BRect)
	{
		draws++;
	}

	std::vector<Event> Named(const char* what)
	{
		std::vector<Event> result;
		for (const Event& event : events) {
			if (event.what == what)
				result.push_back(event);
		}
		return result;
	}

	std::vector<Event>	events;
	int32				draws = 0;
	bool				fTrackPointer = false;

private:
	void Record(const char* what, BPoint where, uint32 transit = 0)
	{
		Event event;
		event.what = what;
		event.where = where;
		event.transit = transit;
		BMessage* message = Window()->CurrentMessage();
		if (message != NULL) {
			message->FindInt32("buttons", &event.buttons);
			message->FindInt32("clicks", &event.clicks);
			message->FindPoint("be:view_where", &event.viewWhere);
			message->FindPoint("where", &event.screenWhere);
			message->FindInt64("when", &event.when);
			int32 modifiers;
			event.hasModifiers
				= message->FindInt32("modifiers", &modifiers) == B_OK;
		}
		events.push_back(event);
	}
};


// A shown window at (100, 100) of 300 by 100 pixels, quit at the end.
class WindowTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		fWindow = new BWindow(BRect(100, 100, 399, 199), "test window",
			B_TITLED_WINDOW, B_NOT_RESIZABLE);
		fView = new RecordingView(BRect(0, 0, 299, 99), "background");
		fWindow->AddChild(fView);
	}

	void TearDown() override
	{
		set_click_speed(500000);
		if (fWindow != NULL) {
			fWindow->Lock();
			fWindow->Quit();
		}
		ASSERT_EQ(settle_display(), B_OK);
	}

	void Show()
	{
		fWindow->Show();
		ASSERT_EQ(settle_display(), B_OK);
	}

	int32 WindowID() { return find_window("test window"); }

	rgb_color Pixel(int32 x, int32 y)
	{
		rgb_color color = {};
		EXPECT_EQ(get_window_pixel(WindowID(), BPoint(x, y), &color), B_OK);
		return color;
	}

	std::string TempPath(const char* name)
	{
		const char* root = getenv("VRN_TEST_ROOT");
		return std::string(root != NULL ? root : "/tmp") + "/" + name;
	}

	// The window's picture holds kTextCases as cairo draws them.
	void ExpectCairosText();
	// The window's picture is the one made (on white, of the picture's
	// size), pixel for pixel, and has ink.
	void ExpectPicture(
		const std::function<cairo_surface_t*(int, int)>& makeExpected);

	BWindow*		fWindow = NULL;
	RecordingView*	fView = NULL;
};


std::string
Describe(rgb_color c)
{
	return std::to_string(c.red) + "," + std::to_string(c.green) + ","
		+ std::to_string(c.blue);
}

} // namespace


TEST_F(WindowTest, PictureIsSavedAsPng)
{
	fView->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	Show();
	std::string path = TempPath("window.png");
	ASSERT_EQ(save_window_png(WindowID(), path.c_str()), B_OK);

	cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
	ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
	EXPECT_EQ(cairo_image_surface_get_width(png), 300);
	EXPECT_EQ(cairo_image_surface_get_height(png), 100);
	const uint8* data = cairo_image_surface_get_data(png);
	int stride = cairo_image_surface_get_stride(png);
	uint32 pixel = *(const uint32*)(data + 50 * stride + 150 * 4);
	EXPECT_EQ(pixel, 0xffd8d8d8u);
	cairo_surface_destroy(png);

	// The whole screen: the desktop colour around the window.
	std::string screenPath = TempPath("screen.png");
	ASSERT_EQ(save_screen_png(screenPath.c_str()), B_OK);
	cairo_surface_t* screen
		= cairo_image_surface_create_from_png(screenPath.c_str());
	ASSERT_EQ(cairo_surface_status(screen), CAIRO_STATUS_SUCCESS);
	BRect frame = BScreen().Frame();
	EXPECT_EQ(cairo_image_surface_get_width(screen), frame.IntegerWidth() + 1);
	data = cairo_image_surface_get_data(screen);
	stride = cairo_image_surface_get_stride(screen);
	EXPECT_EQ(*(const uint32*)(data + 150 * stride + 250 * 4), 0xffd8d8d8u);
	EXPECT_EQ(*(const uint32*)(data + 10 * stride + 10 * 4), 0xff336698u);
	cairo_surface_destroy(screen);

	EXPECT_EQ(save_window_png(9999, path.c_str()), B_BAD_VALUE);
	EXPECT_NE(save_window_png(WindowID(), "/nonexistent/dir/x.png"), B_OK);
}


namespace {

// Draws a 16 x 16 B_CMAP8 bitmap, left half red, right half transparent,
// at its origin in the given mode.
class BitmapView : public BView {
public:
	BitmapView(BRect frame, drawing_mode mode)
		:
		BView(frame, "bitmap", B_FOLLOW_NONE, B_WILL_DRAW),
		fBitmap(BRect(0, 0, 15, 15), B_CMAP8)
	{
		uint8* bits = (uint8*)fBitmap.Bits();
		for (int y = 0; y < 16; y++) {
			for (int x = 0; x < 16; x++) {
				bits[y * fBitmap.BytesPerRow() + x] = x < 8
					? index_for_color(make_color(255, 0, 0))
					: B_TRANSPARENT_MAGIC_CMAP8;
			}
		}
		SetDrawingMode(mode);
	}

	virtual void Draw(BRect)
	{
		DrawBitmap(&fBitmap);
	}

private:
	BBitmap			fBitmap;
};

} // namespace


TEST_F(WindowTest, OverModeLetsTheViewColourShowThrough)
{
	struct {
		drawing_mode	mode;
		rgb_color		transparentShows;
	} cases[] = {
		{B_OP_OVER, {0, 128, 0, 255}},
		{B_OP_COPY, {0x77, 0x74, 0x77, 255}},
	};
	float x = 0;
	std::vector<BPoint> origins;
	for (const auto& c : cases) {
		BitmapView* view = new BitmapView(BRect(x, 0, x + 15, 15), c.mode);
		view->SetViewColor(make_color(0, 128, 0));
		fView->AddChild(view);
		origins.push_back(BPoint(x, 0));
		x += 20;
	}
	Show();
	for (size_t i = 0; i < origins.size(); i++) {
		BPoint origin = origins[i];
		EXPECT_EQ(Pixel(origin.x + 2, 3), make_color(255, 0, 0))
			<< Describe(Pixel(origin.x + 2, 3));
		EXPECT_EQ(Pixel(origin.x + 12, 3), cases[i].transparentShows)
			<< "mode " << cases[i].mode << ": "
			<< Describe(Pixel(origin.x + 12, 3));
	}
}


namespace {

class DrawingView : public BView {
public:
	DrawingView(BRect frame)
		:
		BView(frame, "drawing", B_FOLLOW_NONE, B_WILL_DRAW)
	{
	}

	virtual void Draw(BRect)
	{
		SetHighColor(0, 0, 255);
		FillRect(BRect(0, 0, 9, 9));
		SetHighColor(255, 0, 0);
		StrokeRect(BRect(20, 0, 29, 9));
		SetHighColor(0, 0, 0);
		StrokeLine(BPoint(40, 0), BPoint(49, 0));
		DrawString("Hello", BPoint(60, 20));
	}
};

} // namespace


TEST_F(WindowTest, FillsAndOutlinesCoverBeOSPixels)
{
	fView->SetViewColor(255, 255, 255);
	fView->AddChild(new DrawingView(BRect(0, 0, 199, 49)));
	Show();
	// FillRect(0, 0, 9, 9) covers ten by ten pixels, no more.
	EXPECT_EQ(Pixel(0, 0), make_color(0, 0, 255));
	EXPECT_EQ(Pixel(9, 9), make_color(0, 0, 255));
	EXPECT_EQ(Pixel(10, 10), make_color(255, 255, 255));
	// StrokeRect draws the outline on the edge pixels only.
	EXPECT_EQ(Pixel(20, 0), make_color(255, 0, 0));
	EXPECT_EQ(Pixel(29, 9), make_color(255, 0, 0));
	EXPECT_EQ(Pixel(25, 5), make_color(255, 255, 255));
	EXPECT_EQ(Pixel(30, 5), make_color(255, 255, 255));
	// StrokeLine includes both end points.
	EXPECT_EQ(Pixel(40, 0), make_color(0, 0, 0));
	EXPECT_EQ(Pixel(49, 0), make_color(0, 0, 0));
	EXPECT_EQ(Pixel(50, 0), make_color(255, 255, 255));
	EXPECT_EQ(Pixel(40, 1), make_color(255, 255, 255));
	// The text left ink above its baseline (row 20) and none below the
	// descent of "Hello".
	bool ink = false;
	for (int y = 10; y <= 20; y++) {
		for (int x = 60; x < 90; x++) {
			if (Pixel(x, y) != make_color(255, 255, 255))
				ink = true;
		}
	}
	EXPECT_TRUE(ink);
	EXPECT_EQ(Pixel(62, 24), make_color(255, 255, 255));
}


namespace {

// Texts that cover the glyph shapes of a menu: overlapping glyphs ("fi",
// "…"), descenders, accents, a character the faces lack (drawn as their
// missing glyph); at whole and at fractional positions, one view each (a
// band of kTextBand rows), whose origin is fractional.
struct TextCase {
	const char*	text;
	float		size;
	bool		bold;
	BPoint		where;
	rgb_color	color;
};

const TextCase kTextCases[] = {
	{ "Check Now", 12, false, BPoint(4, 14), { 0, 0, 0, 255 } },
	{ "Settings\xe2\x80\xa6 fi ff", 12, false, BPoint(150.3f, 14.6f),
		{ 0, 0, 0, 255 } },
	{ "Quit Vrennel \xe4\xb8\xad", 10, true, BPoint(4.5f, 12.25f),
		{ 20, 60, 200, 255 } },
	{ "gjpqy \xc3\x84\xc3\x96\xc3\x9c \xc3\x9f", 18, false,
		BPoint(120.7f, 16), { 200, 0, 0, 255 } },
};
const int32 kTextBand = 25;
const BPoint kTextOrigin(0.5f, 0.25f);


// The index-th band of the window's width, height rows high.
BRect
Band(int32 index, int32 height)
{
	return BRect(0, index * height, 299, index * height + height - 1);
}


class TextView : public BView {
public:
	TextView(int32 index)
		:
		BView(Band(index, kTextBand), "text", B_FOLLOW_NONE, B_WILL_DRAW),
		fCase(kTextCases[index])
	{
		BFont font(fCase.bold ? be_bold_font : be_plain_font);
		font.SetSize(fCase.size);
		SetFont(&font);
		SetHighColor(fCase.color);
		SetViewColor(255, 255, 255);
	}

	virtual void AttachedToWindow()
	{
		SetOrigin(kTextOrigin);
	}

	virtual void Draw(BRect)
	{
		DrawString(fCase.text, fCase.where);
	}

private:
	const TextCase&	fCase;
};


// The same texts as cairo draws them itself with cairo_show_text(), from
// the same DejaVu files and with the kit's font options, on white.
cairo_surface_t*
CairoTexts(int width, int height, BPoint origin)
{
	cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24,
		width, height);
	cairo_t* cr = cairo_create(surface);
	cairo_set_source_rgb(cr, 1, 1, 1);
	cairo_paint(cr);
	FT_Library library;
	EXPECT_EQ(FT_Init_FreeType(&library), 0);
	std::vector<FT_Face> faces;
	for (int32 i = 0; i < (int32)(sizeof(kTextCases) / sizeof(kTextCases[0]));
			i++) {
		const TextCase& test = kTextCases[i];
		cairo_save(cr);
		cairo_translate(cr, origin.x, origin.y + i * kTextBand);
		BFont font(test.bold ? be_bold_font : be_plain_font);
		std::string path = std::string(kFontDirectory) + "/"
			+ BPrivate::FontAccess::FaceAt(
				BPrivate::FontAccess::FaceIndex(font)).file;
		FT_Face ftFace;
		EXPECT_EQ(FT_New_Face(library, path.c_str(), 0, &ftFace), 0) << path;
		faces.push_back(ftFace);
		cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ftFace,
			0);
		cairo_matrix_t fontMatrix;
		cairo_matrix_t ctm;
		cairo_matrix_init_scale(&fontMatrix, test.size, test.size);
		cairo_matrix_init_identity(&ctm);
		cairo_font_options_t* options = cairo_font_options_create();
		cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
		cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
		cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
		cairo_scaled_font_t* scaled = cairo_scaled_font_create(face,
			&fontMatrix, &ctm, options);
		cairo_font_options_destroy(options);
		cairo_set_scaled_font(cr, scaled);
		cairo_set_source_rgb(cr, test.color.red / 255.0,
			test.color.green / 255.0, test.color.blue / 255.0);
		cairo_move_to(cr, test.where.x, test.where.y + 1);
		cairo_show_text(cr, test.text);
		cairo_scaled_font_destroy(scaled);
		cairo_font_face_destroy(face);
		cairo_restore(cr);
	}
	cairo_destroy(cr);
	cairo_surface_flush(surface);
	for (FT_Face face : faces)
		FT_Done_Face(face);
	FT_Done_FreeType(library);
	return surface;
}

} // namespace


// The kit renders text itself (without cairo's glyph cache of the
// process); what it draws must be what cairo_show_text() draws, pixel for
// pixel, wherever the text stands: the first time, and again from the
// renderings the fonts kept.
TEST_F(WindowTest, TextIsCairosOwnText)
{
	fView->SetViewColor(255, 255, 255);
	for (int32 i = 0; i < (int32)(sizeof(kTextCases) / sizeof(kTextCases[0]));
			i++)
		fView->AddChild(new TextView(i));
	Show();
	for (int pass = 0; pass < 2; pass++) {
		SCOPED_TRACE(pass == 0 ? "first drawing" : "drawn again");
		if (pass == 1) {
			ASSERT_TRUE(fWindow->Lock());
			for (int32 i = 0; i < fView->CountChildren(); i++)
				fView->ChildAt(i)->Invalidate();
			fWindow->Unlock();
			ASSERT_EQ(settle_display(), B_OK);
		}
		ExpectCairosText();
	}
}


void
WindowTest::ExpectCairosText()
{
	ExpectPicture([](int width, int height) {
		return CairoTexts(width, height, kTextOrigin);
	});
}


void
WindowTest::ExpectPicture(
	const std::function<cairo_surface_t*(int, int)>& makeExpected)
{
	std::string path = TempPath("picture.png");
	ASSERT_EQ(save_window_png(WindowID(), path.c_str()), B_OK);
	cairo_surface_t* drawn = cairo_image_surface_create_from_png(path.c_str());
	ASSERT_EQ(cairo_surface_status(drawn), CAIRO_STATUS_SUCCESS);
	int width = cairo_image_surface_get_width(drawn);
	int height = cairo_image_surface_get_height(drawn);
	cairo_surface_t* expected = makeExpected(width, height);

	const uint8* drawnData = cairo_image_surface_get_data(drawn);
	const uint8* expectedData = cairo_image_surface_get_data(expected);
	int drawnStride = cairo_image_surface_get_stride(drawn);
	int expectedStride = cairo_image_surface_get_stride(expected);
	int ink = 0;
	int differing = 0;
	std::string first;
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			uint32 mine = *(const uint32*)(drawnData + y * drawnStride + x * 4)
				& 0xffffff;
			uint32 cairos = *(const uint32*)(expectedData
				+ y * expectedStride + x * 4) & 0xffffff;
			if (cairos != 0xffffff)
				ink++;
			if (mine != cairos && differing++ == 0) {
				first = std::to_string(x) + "," + std::to_string(y);
			}
		}
	}
	EXPECT_GT(ink, 200);
	EXPECT_EQ(differing, 0) << "first at " << first;
	cairo_surface_destroy(expected);
	cairo_surface_destroy(drawn);
}


namespace {

// Lines of every direction and pen, at whole and at fractional places: the
// horizontal and vertical ones whose outline lies on whole pixels are
// filled as rectangles, the others stroked.
struct LineCase {
	BPoint		from;
	BPoint		to;
	float		penSize;
	rgb_color	color;
};

const LineCase kLineCases[] = {
	{ BPoint(10, 3), BPoint(100, 3), 1, { 0, 0, 0, 255 } },
	{ BPoint(100, 7), BPoint(10, 7), 1, { 200, 0, 0, 255 } },
	{ BPoint(120, 2), BPoint(120, 40), 1, { 0, 120, 0, 255 } },
	{ BPoint(125, 40), BPoint(125, 2), 1, { 0, 0, 200, 255 } },
	{ BPoint(10, 14), BPoint(100, 14), 3, { 90, 90, 90, 255 } },
	{ BPoint(135, 2), BPoint(135, 40), 3, { 20, 60, 200, 255 } },
	{ BPoint(10, 22), BPoint(100, 22), 2, { 200, 100, 0, 255 } },
	{ BPoint(145, 40), BPoint(145, 2), 4, { 100, 0, 100, 255 } },
	{ BPoint(10.5f, 30), BPoint(100.25f, 30), 1, { 0, 0, 0, 255 } },
	{ BPoint(155, 2.5f), BPoint(155, 40), 1, { 0, 0, 0, 255 } },
	{ BPoint(170, 5), BPoint(280, 5), 0.5f, { 0, 0, 0, 255 } },
	{ BPoint(170, 10), BPoint(280, 45), 1, { 0, 100, 0, 255 } },
	{ BPoint(290, 10), BPoint(290, 10), 1, { 200, 0, 0, 255 } },
	{ BPoint(10, 40), BPoint(100, 40), 2.5f, { 0, 0, 150, 255 } },
};
const int32 kLineBand = 50;
// The views' origins: whole, then fractional.
const BPoint kLineOrigins[] = { BPoint(3, 1), BPoint(0.5f, 0.25f) };


// A view of one band of the window, at its own origin, drawing what it is
// given.
class BandView : public BView {
public:
	BandView(BRect frame, BPoint origin,
		const std::function<void(BView*)>& draw)
		:
		BView(frame, "band", B_FOLLOW_NONE, B_WILL_DRAW),
		fOrigin(origin),
		fDraw(draw)
	{
		SetViewColor(255, 255, 255);
	}

	virtual void AttachedToWindow()
	{
		SetOrigin(fOrigin);
	}

	virtual void Draw(BRect)
	{
		fDraw(this);
	}

private:
	BPoint	fOrigin;
	std::function<void(BView*)> fDraw;
};


void
DrawLines(BView* view)
{
	for (const LineCase& line : kLineCases) {
		view->SetHighColor(line.color);
		view->SetPenSize(line.penSize);
		view->StrokeLine(line.from, line.to);
	}
}


// A picture like the window's, on white, with each band's drawing (from
// its origin, clipped to the band) made by cairo.
cairo_surface_t*
CairoBands(int width, int height, int32 bandHeight, const BPoint* origins,
	int32 bands, const std::function<void(cairo_t*)>& draw)
{
	cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24,
		width, height);
	cairo_t* cr = cairo_create(surface);
	cairo_set_source_rgb(cr, 1, 1, 1);
	cairo_paint(cr);
	for (int32 band = 0; band < bands; band++) {
		cairo_save(cr);
		cairo_rectangle(cr, 0, band * bandHeight, 300, bandHeight);
		cairo_clip(cr);
		cairo_translate(cr, origins[band].x,
			origins[band].y + band * bandHeight);
		draw(cr);
		cairo_restore(cr);
	}
	cairo_destroy(cr);
	cairo_surface_flush(surface);
	return surface;
}


// kLineCases stroked by cairo, as the kit strokes a line (no antialiasing,
// square caps, at the pixels' centres), in each band of kLineOrigins.
cairo_surface_t*
CairoLines(int width, int height)
{
	return CairoBands(width, height, kLineBand, kLineOrigins, 2,
		[](cairo_t* cr) {
			for (const LineCase& line : kLineCases) {
				cairo_set_source_rgb(cr, line.color.red / 255.0,
					line.color.green / 255.0, line.color.blue / 255.0);
				cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
				cairo_set_line_width(cr, line.penSize < 1 ? 1 : line.penSize);
				cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
				cairo_move_to(cr, line.from.x + 0.5, line.from.y + 0.5);
				cairo_line_to(cr, line.to.x + 0.5, line.to.y + 0.5);
				cairo_stroke(cr);
			}
		});
}

} // namespace


// A line covers the pixels cairo's stroke of it covers, however the kit
// draws it.
TEST_F(WindowTest, LinesAreCairosOwnStrokes)
{
	fView->SetViewColor(255, 255, 255);
	for (int32 i = 0; i < 2; i++) {
		fView->AddChild(new BandView(Band(i, kLineBand), kLineOrigins[i],
			DrawLines));
	}
	Show();
	ExpectPicture(CairoLines);
}


namespace {

// Filled and outlined rectangles of every pen, at whole and at fractional
// places, opaque and not: those that fall on whole pixels in one opaque
// colour are set straight into the picture, the others filled by cairo.
struct RectCase {
	BRect		rect;
	bool		outline;
	float		penSize;
	rgb_color	color;
	drawing_mode mode;
};

const RectCase kRectCases[] = {
	{ BRect(10, 3, 60, 12), false, 1, { 0, 0, 0, 255 }, B_OP_COPY },
	{ BRect(70, 3, 70, 12), false, 1, { 200, 0, 0, 255 }, B_OP_COPY },
	{ BRect(80.5f, 3, 120.25f, 12.75f), false, 1, { 0, 120, 0, 255 },
		B_OP_COPY },
	{ BRect(130, 3, 180, 12), false, 1, { 0, 0, 0, 255 }, B_OP_OVER },
	{ BRect(140, 5, 170, 10), false, 1, { 255, 255, 255, 255 }, B_OP_COPY },
	{ BRect(190, 3, 240, 12), false, 1, { 0, 0, 200, 128 }, B_OP_ALPHA },
	{ BRect(200, 6, 230, 9), false, 1, { 0, 0, 200, 255 }, B_OP_ALPHA },
	{ BRect(10, 16, 60, 30), true, 1, { 0, 0, 200, 255 }, B_OP_COPY },
	{ BRect(70, 16, 120, 30), true, 3, { 90, 90, 90, 255 }, B_OP_COPY },
	{ BRect(130, 16, 140, 22), true, 4, { 100, 0, 100, 255 }, B_OP_COPY },
	{ BRect(150.5f, 16, 190, 30), true, 1, { 0, 0, 0, 255 }, B_OP_COPY },
	{ BRect(200, 16, 250, 30), true, 1.5f, { 200, 100, 0, 255 }, B_OP_COPY },
	{ BRect(260, 16, 290, 30), true, 0.5f, { 0, 0, 0, 255 }, B_OP_COPY },
	// Past the view's band: only what the band shows.
	{ BRect(250, 36, 330, 70), false, 1, { 20, 60, 200, 255 }, B_OP_COPY },
	{ BRect(10, 36, 100, 80), true, 2, { 0, 100, 0, 255 }, B_OP_COPY },
};
const int32 kRectBand = 50;
// The views' origins: whole, then fractional, then halves (where the
// fractional rectangles above fall on whole pixels).
const BPoint kRectOrigins[] = { BPoint(3, 1), BPoint(0.25f, 0.75f),
	BPoint(0.5f, 0.5f) };
const int32 kRectBands = 3;


void
DrawRects(BView* view)
{
	for (const RectCase& test : kRectCases) {
		view->SetDrawingMode(test.mode);
		view->SetHighColor(test.color);
		view->SetPenSize(test.penSize);
		if (test.outline)
			view->StrokeRect(test.rect);
		else
			view->FillRect(test.rect);
	}
}


// kRectCases filled by cairo, as the kit fills them (no antialiasing, an
// outline as the rectangle less the one inset by the pen), in each band.
cairo_surface_t*
CairoRects(int width, int height)
{
	return CairoBands(width, height, kRectBand, kRectOrigins, kRectBands,
		[](cairo_t* cr) {
			for (const RectCase& test : kRectCases) {
				cairo_set_source_rgba(cr, test.color.red / 255.0,
					test.color.green / 255.0, test.color.blue / 255.0,
					test.mode == B_OP_ALPHA ? test.color.alpha / 255.0 : 1.0);
				cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
				BRect r = test.rect;
				cairo_rectangle(cr, r.left, r.top, r.Width() + 1,
					r.Height() + 1);
				float size = test.penSize < 1 ? 1 : test.penSize;
				BRect inner = r.InsetByCopy(size, size);
				cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
				if (test.outline && inner.IsValid()) {
					cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
					cairo_rectangle(cr, inner.left, inner.top,
						inner.Width() + 1, inner.Height() + 1);
				}
				cairo_fill(cr);
			}
		});
}

} // namespace


// A rectangle covers the pixels cairo's fill of it covers, however the kit
// fills it.
TEST_F(WindowTest, RectsAreCairosOwnFills)
{
	fView->SetViewColor(255, 255, 255);
	for (int32 i = 0; i < kRectBands; i++) {
		fView->AddChild(new BandView(Band(i, kRectBand), kRectOrigins[i],
			DrawRects));
	}
	Show();
	ExpectPicture(CairoRects);
}


TEST_F(WindowTest, InvalidateRedrawsOnTheWindowThread)
{
	Show();
	ASSERT_TRUE(fWindow->Lock());
	int32 before = fView->draws;
	EXPECT_GE(before, 1);
	fView->SetViewColor(make_color(10, 20, 30));
	fWindow->Unlock();
	ASSERT_EQ(settle_display(), B_OK);
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_GT(fView->draws, before);
	fWindow->Unlock();
	EXPECT_EQ(Pixel(5, 5), make_color(10, 20, 30));
}


TEST_F(WindowTest, MouseMessagesCarryTheirFields)
{
	Show();
	bigtime_t start = system_time();
	inject_click(BPoint(150, 130));
	ASSERT_EQ(settle_display(), B_OK);
	ASSERT_TRUE(fWindow->Lock());
	std::vector<Event> downs = fView->Named("down");
	std::vector<Event> ups = fView->Named("up");
	fWindow->Unlock();
	ASSERT_EQ(downs.size(), 1u);
	ASSERT_EQ(ups.size(), 1u);
	const Event& down = downs[0];
	EXPECT_EQ(down.where, BPoint(50, 30));
	EXPECT_EQ(down.viewWhere, BPoint(50, 30));
	EXPECT_EQ(down.screenWhere, BPoint(150, 130));
	EXPECT_EQ(down.buttons, B_PRIMARY_MOUSE_BUTTON);
	EXPECT_EQ(down.clicks, 1);
	EXPECT_GE(down.when, start);
	EXPECT_TRUE(down.hasModifiers);
	// The release reports the buttons still held: none.
	EXPECT_EQ(ups[0].buttons, 0);
	EXPECT_EQ(ups[0].viewWhere, BPoint(50, 30));

	// A secondary press says so.
	inject_click(BPoint(160, 130), B_SECONDARY_MOUSE_BUTTON);
	ASSERT_EQ(settle_display(), B_OK);
	ASSERT_TRUE(fWindow->Lock());
	downs = fView->Named("down");
	fWindow->Unlock();
	ASSERT_EQ(downs.size(), 2u);
	EXPECT_EQ(downs[1].buttons, B_SECONDARY_MOUSE_BUTTON);
}


TEST_F(WindowTest, ClickCounting)
{
	Show();
	struct Step {
		BPoint	where;
		uint32	buttons;
		bigtime_t pauseBefore;
		int32	expectedClicks;
	};
	// The click speed is shortened so that a "slow" second press needs
	// only a short pause.
	set_click_speed(200000);
	Step steps[] = {
		{BPoint(150, 130), B_PRIMARY_MOUSE_BUTTON, 0, 1},
		{BPoint(150, 130), B_PRIMARY_MOUSE_BUTTON, 0, 2},
		{BPoint(152, 131), B_PRIMARY_MOUSE_BUTTON, 0, 3},
		{BPoint(152, 131), B_PRIMARY_MOUSE_BUTTON, 300000, 1},
		{BPoint(152, 131), B_SECONDARY_MOUSE_BUTTON, 0, 1},
		{BPoint(152, 131), B_PRIMARY_MOUSE_BUTTON, 0, 1},
		{BPoint(170, 131), B_PRIMARY_MOUSE_BUTTON, 0, 1},
		{BPoint(170, 131), B_PRIMARY_MOUSE_BUTTON, 0, 2},
	};
	for (const Step& step : steps) {
		if (step.pauseBefore > 0)
			snooze(step.pauseBefore);
		inject_click(step.where, step.buttons);
	}
	ASSERT_EQ(settle_display(), B_OK);
	ASSERT_TRUE(fWindow->Lock());
	std::vector<Event> downs = fView->Named("down");
	fWindow->Unlock();
	ASSERT_EQ(downs.size(), sizeof(steps) / sizeof(steps[0]));
	for (size_t i = 0; i < downs.size(); i++)
		EXPECT_EQ(downs[i].clicks, steps[i].expectedClicks) << "press " << i;

	// The tool may force the count.
	inject_click(BPoint(100, 160), B_PRIMARY_MOUSE_BUTTON, 2);
	ASSERT_EQ(settle_display(), B_OK);
	ASSERT_TRUE(fWindow->Lock());
	downs = fView->Named("down");
	fWindow->Unlock();
	EXPECT_EQ(downs.back().clicks, 2);
}


TEST_F(WindowTest, PointerEventsFollowTheViewOutside)
{
	RecordingView* tracker = new RecordingView(BRect(10, 10, 49, 49),
		"tracker");
	tracker->fTrackPointer = true;
	fView->AddChild(tracker);
	RecordingView* plain = new RecordingView(BRect(100, 10, 139, 49),
		"plain");
	fView->AddChild(plain);
	Show();

	// The tracker asked for B_POINTER_EVENTS: it hears the moves and the
	// release far outside the window.
	inject_mouse_down(BPoint(120, 120));
	inject_mouse_move(BPoint(600, 500));
	inject_mouse_up(BPoint(700, 600));
	// The plain view does not: its release outside goes nowhere.
	inject_mouse_down(BPoint(210, 120));
	inject_mouse_up(BPoint(700, 600));
	ASSERT_EQ(settle_display(), B_OK);

	ASSERT_TRUE(fWindow->Lock());
	std::vector<Event> trackerUps = tracker->Named("up");
	std::vector<Event> trackerMoves = tracker->Named("moved");
	std::vector<Event> plainUps = plain->Named("up");
	std::vector<Event> plainDowns = plain->Named("down");
	fWindow->Unlock();
	ASSERT_EQ(trackerUps.size(), 1u);
	// Window (600, 500) - window origin (100, 100) - view origin (10, 10).
	EXPECT_EQ(trackerUps[0].where, BPoint(590, 490));
	EXPECT_EQ(trackerUps[0].screenWhere, BPoint(700, 600));
	bool sawOutside = false;
	for (const Event& move : trackerMoves) {
		if (move.where == BPoint(490, 390))
			sawOutside = move.transit == B_EXITED_VIEW
				|| move.transit == B_OUTSIDE_VIEW;
	}
	EXPECT_TRUE(sawOutside);
	EXPECT_EQ(plainDowns.size(), 1u);
	EXPECT_TRUE(plainUps.empty());
}


TEST_F(WindowTest, EnterAndExitTransits)
{
	RecordingView* inner = new RecordingView(BRect(10, 10, 49, 49), "inner");
	fView->AddChild(inner);
	Show();
	inject_mouse_move(BPoint(120, 120));
	inject_mouse_move(BPoint(125, 125));
	inject_mouse_move(BPoint(200, 180));
	ASSERT_EQ(settle_display(), B_OK);
	ASSERT_TRUE(fWindow->Lock());
	std::vector<Event> moves = inner->Named("moved");
	fWindow->Unlock();
	ASSERT_EQ(moves.size(), 3u);
	EXPECT_EQ(moves[0].transit, (uint32)B_ENTERED_VIEW);
	EXPECT_EQ(moves[1].transit, (uint32)B_INSIDE_VIEW);
	EXPECT_EQ(moves[2].transit, (uint32)B_EXITED_VIEW);
}


TEST_F(WindowTest, FocusAndKeys)
{
	RecordingView* first = new RecordingView(BRect(0, 0, 49, 49), "first",
		B_WILL_DRAW | B_NAVIGABLE);
	RecordingView* second = new RecordingView(BRect(60, 0, 99, 49), "second",
		B_WILL_DRAW | B_NAVIGABLE);
	fView->AddChild(first);
	fView->AddChild(second);
	Show();

	// Keys without a focus view go nowhere.
	inject_text("x");
	ASSERT_EQ(settle_display(), B_OK);
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_TRUE(fView->Named("key").empty());
	EXPECT_EQ(fWindow->CurrentFocus(), nullptr);
	first->MakeFocus(true);
	EXPECT_TRUE(first->IsFocus());
	EXPECT_EQ(fWindow->CurrentFocus(), first);
	fWindow->Unlock();

	inject_text("a\xc3\xa9");
	inject_key("\t");
	inject_key("\n");
	ASSERT_EQ(settle_display(), B_OK);
	ASSERT_TRUE(fWindow->Lock());
	std::vector<Event> firstKeys = first->Named("key");
	std::vector<Event> secondKeys = second->Named("key");
	EXPECT_EQ(fWindow->CurrentFocus(), second);
	EXPECT_FALSE(first->IsFocus());
	EXPECT_EQ(first->Named("unfocus").size(), 1u);
	fWindow->Unlock();
	ASSERT_EQ(firstKeys.size(), 3u);
	EXPECT_EQ(firstKeys[0].bytes, "a");
	EXPECT_EQ(firstKeys[1].bytes, "\xc3\xa9");
	EXPECT_EQ(firstKeys[2].bytes, "\t");
	ASSERT_EQ(secondKeys.size(), 1u);
	EXPECT_EQ(secondKeys[0].bytes, "\n");

	// Shift-Tab goes back.
	inject_key("\t", B_SHIFT_KEY);
	ASSERT_EQ(settle_display(), B_OK);
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_EQ(fWindow->CurrentFocus(), first);
	fWindow->Unlock();
}


namespace {

// Removes and deletes itself in its own MouseDown.
class SelfRemovingView : public BView {
public:
	SelfRemovingView(BRect frame, std::atomic<int>* removed)
		:
		BView(frame, "self-removing", B_FOLLOW_NONE, B_WILL_DRAW),
		fRemoved(removed)
	{
	}

	virtual void MouseDown(BPoint)
	{
		SetMouseEventMask(B_POINTER_EVENTS);
		MakeFocus(true);
		RemoveSelf();
		(*fRemoved)++;
		delete this;
	}

	virtual void Draw(BRect)
	{
		FillRect(Bounds());
	}

private:
	std::atomic<int>*	fRemoved;
};

} // namespace


TEST_F(WindowTest, ViewRemovedDuringItsOwnHook)
{
	std::atomic<int> removed(0);
	fView->AddChild(new SelfRemovingView(BRect(10, 10, 49, 49), &removed));
	Show();
	inject_mouse_down(BPoint(120, 120));
	inject_mouse_move(BPoint(130, 130));
	inject_mouse_up(BPoint(130, 130));
	inject_text("abc");
	inject_click(BPoint(120, 120));
	ASSERT_EQ(settle_display(), B_OK);
	EXPECT_EQ(removed.load(), 1);
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_EQ(fWindow->FindView("self-removing"), nullptr);
	EXPECT_EQ(fWindow->CurrentFocus(), nullptr);
	// The second click reached the background instead.
	EXPECT_EQ(fView->Named("down").size(), 1u);
	fWindow->Unlock();
	// The area the view covered shows the background again.
	EXPECT_EQ(Pixel(20, 20), make_color(255, 255, 255));
}


TEST_F(WindowTest, EventsOutsideEveryWindowAreDropped)
{
	Show();
	BRect screen = BScreen().Frame();
	inject_click(BPoint(screen.right - 2, screen.bottom - 2));
	inject_click(BPoint(-50, -50));
	inject_key("q");
	ASSERT_EQ(settle_display(), B_OK);
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_TRUE(fView->Named("down").empty());
	fWindow->Unlock();
	BPoint where;
	uint32 buttons = 99;
	EXPECT_EQ(get_mouse(&where, &buttons), B_OK);
	EXPECT_EQ(where, BPoint(-50, -50));
	EXPECT_EQ(buttons, 0u);
}


TEST_F(WindowTest, ViewGeometryAndConversion)
{
	BView* child = new BView(BRect(10, 20, 59, 39), "child",
		B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
	fView->AddChild(child);
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_EQ(child->Bounds(), BRect(0, 0, 49, 19));
	EXPECT_EQ(child->Frame(), BRect(10, 20, 59, 39));
	EXPECT_EQ(child->ConvertToScreen(BPoint(1, 2)), BPoint(111, 122));
	EXPECT_EQ(child->ConvertFromScreen(BPoint(111, 122)), BPoint(1, 2));
	EXPECT_EQ(child->ConvertToParent(BPoint(1, 2)), BPoint(11, 22));
	BPoint p(0, 0);
	child->ConvertToScreen(&p);
	EXPECT_EQ(p, BPoint(110, 120));
	child->MoveTo(5, 6);
	child->ResizeTo(10, 11);
	EXPECT_EQ(child->Frame(), BRect(5, 6, 15, 17));
	EXPECT_EQ(child->Window(), fWindow);
	EXPECT_EQ(child->Parent(), fView);
	EXPECT_EQ(fView->CountChildren(), 1);
	EXPECT_EQ(fView->ChildAt(0), child);
	EXPECT_EQ(fWindow->FindView("child"), child);
	EXPECT_EQ(fWindow->FindView(BPoint(7, 8)), child);
	EXPECT_EQ(fWindow->FindView(BPoint(200, 8)), fView);
	EXPECT_EQ(fWindow->Frame(), BRect(100, 100, 399, 199));
	EXPECT_EQ(fWindow->Bounds(), BRect(0, 0, 299, 99));

	// A window moved as the dialog does it: exact floats, no rounding.
	fWindow->MoveTo(361.5f, 222.333f);
	EXPECT_FLOAT_EQ(fWindow->Frame().left, 361.5f);
	EXPECT_FLOAT_EQ(fWindow->Frame().top, 222.333f);
	EXPECT_FLOAT_EQ(fWindow->Frame().Width(), 299);

	// A parent's resize moves children by their resizing modes.
	BView* pinned = new BView(BRect(200, 50, 249, 79), "pinned",
		_rule_(_VIEW_BOTTOM_, _VIEW_RIGHT_, _VIEW_BOTTOM_, _VIEW_RIGHT_), 0);
	fView->AddChild(pinned);
	fView->ResizeBy(20, 10);
	EXPECT_EQ(pinned->Frame(), BRect(220, 60, 269, 89));
	EXPECT_TRUE(child->RemoveSelf());
	EXPECT_EQ(child->Window(), nullptr);
	EXPECT_FALSE(child->RemoveSelf());
	fWindow->Unlock();
	delete child;
}


TEST(ViewArchiveTest, RoundTrip)
{
	BView* view = new BView(BRect(1, 2, 17, 18), "icon", B_FOLLOW_NONE,
		B_WILL_DRAW | B_PULSE_NEEDED);
	view->SetViewColor(make_color(1, 2, 3));
	view->SetHighColor(make_color(4, 5, 6));
	view->SetDrawingMode(B_OP_OVER);
	view->SetFont(be_bold_font);
	view->AddChild(new BView(BRect(0, 0, 3, 3), "child", B_FOLLOW_ALL, 0));

	BMessage archive;
	ASSERT_EQ(view->Archive(&archive, true), B_OK);
	EXPECT_TRUE(validate_instantiation(&archive, "BView"));
	EXPECT_TRUE(archive.HasMessage("_views"));
	BMessage shallow;
	ASSERT_EQ(view->Archive(&shallow, false), B_OK);
	EXPECT_FALSE(shallow.HasMessage("_views"));

	BView* rebuilt = dynamic_cast<BView*>(BView::Instantiate(&archive));
	ASSERT_NE(rebuilt, nullptr);
	EXPECT_STREQ(rebuilt->Name(), "icon");
	EXPECT_EQ(rebuilt->Frame(), BRect(1, 2, 17, 18));
	EXPECT_EQ(rebuilt->ResizingMode(), (uint32)B_FOLLOW_NONE);
	EXPECT_EQ(rebuilt->Flags(), (uint32)(B_WILL_DRAW | B_PULSE_NEEDED));
	EXPECT_EQ(rebuilt->ViewColor(), make_color(1, 2, 3));
	EXPECT_EQ(rebuilt->HighColor(), make_color(4, 5, 6));
	EXPECT_EQ(rebuilt->DrawingMode(), B_OP_OVER);
	BFont font;
	rebuilt->GetFont(&font);
	EXPECT_EQ(font, *be_bold_font);
	ASSERT_EQ(rebuilt->CountChildren(), 1);
	EXPECT_STREQ(rebuilt->ChildAt(0)->Name(), "child");
	EXPECT_EQ(rebuilt->ChildAt(0)->ResizingMode(), (uint32)B_FOLLOW_ALL);
	delete rebuilt;
	delete view;

	// Damaged archives rebuild what they can; unknown children are
	// skipped.
	BMessage damaged;
	damaged.AddString("class", "BView");
	damaged.AddInt32("_dmode", 999);
	BMessage unknownChild;
	unknownChild.AddString("class", "NoSuchViewClass");
	damaged.AddMessage("_views", &unknownChild);
	BView* partial = dynamic_cast<BView*>(BView::Instantiate(&damaged));
	ASSERT_NE(partial, nullptr);
	EXPECT_EQ(partial->DrawingMode(), B_OP_COPY);
	EXPECT_EQ(partial->CountChildren(), 0);
	delete partial;
}


namespace {

// Blocks its window's thread in a modal wait on its first press.
class BlockingView : public BView {
public:
	BlockingView(BRect frame, ModalWaiter* waiter)
		:
		BView(frame, "blocking", B_FOLLOW_NONE, B_WILL_DRAW),
		fWaiter(waiter)
	{
	}

	virtual void MouseDown(BPoint)
	{
		blocked = true;
		int32 result = -1;
		status = fWaiter->Wait(&result, 20000000);
		this->result = result;
		blocked = false;
	}

	std::atomic<bool>	blocked{false};
	std::atomic<int32>	result{-1};
	status_t			status = B_ERROR;

private:
	ModalWaiter*		fWaiter;
};

} // namespace


TEST_F(WindowTest, SettleGoesOnWhileAWindowBlocksInAModalWait)
{
	ModalWaiter waiter;
	BlockingView* view = new BlockingView(BRect(0, 0, 99, 99), &waiter);
	fView->AddChild(view);
	Show();

	inject_click(BPoint(110, 110));
	// The window's thread is blocked inside MouseDown, yet the display
	// settles, and a second window keeps working meanwhile.
	ASSERT_EQ(settle_display(2000000), B_OK);
	EXPECT_TRUE(view->blocked.load());

	BWindow* other = new BWindow(BRect(500, 500, 599, 599), "other",
		B_MODAL_WINDOW, 0);
	RecordingView* otherView = new RecordingView(BRect(0, 0, 99, 99), "ov");
	other->AddChild(otherView);
	other->Show();
	inject_click(BPoint(550, 550));
	ASSERT_EQ(settle_display(2000000), B_OK);
	ASSERT_TRUE(other->Lock());
	EXPECT_EQ(otherView->Named("down").size(), 1u);
	other->Quit();

	waiter.Done(7);
	ASSERT_EQ(settle_display(), B_OK);
	EXPECT_FALSE(view->blocked.load());
	EXPECT_EQ(view->result.load(), 7);
	EXPECT_EQ(view->status, B_OK);

	// A wait that nobody ends times out.
	ModalWaiter lonely;
	int32 result = 0;
	EXPECT_EQ(lonely.Wait(&result, 20000), B_TIMED_OUT);
	// Done before Wait is kept.
	ModalWaiter early;
	early.Done(3);
	EXPECT_EQ(early.Wait(&result, 0), B_OK);
	EXPECT_EQ(result, 3);
}


TEST_F(WindowTest, GrabSendsEveryEventToTheMenuWindow)
{
	Show();
	BWindow* menu = new BWindow(BRect(600, 100, 699, 199), "menu",
		B_NO_BORDER_WINDOW_LOOK, B_FLOATING_ALL_WINDOW_FEEL, B_AVOID_FOCUS);
	RecordingView* menuView = new RecordingView(BRect(0, 0, 99, 99), "items");
	menuView->SetEventMask(B_POINTER_EVENTS);
	menu->AddChild(menuView);

	// Only shown windows can grab.
	EXPECT_EQ(grab_events(menu), B_BAD_VALUE);
	menu->Show();
	ASSERT_EQ(settle_display(), B_OK);
	// A menu never takes the focus from the window that opened it.
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_TRUE(fWindow->IsActive());
	fWindow->Unlock();

	// The press that opened the menu started in the test window.
	inject_mouse_down(BPoint(150, 150));
	ASSERT_EQ(grab_events(menu), B_OK);
	EXPECT_EQ(events_grabber(), menu);
	inject_mouse_move(BPoint(160, 150));
	inject_mouse_up(BPoint(160, 150));
	inject_click(BPoint(900, 700));
	inject_key("\x1b");
	ASSERT_EQ(settle_display(), B_OK);

	ASSERT_TRUE(menu->Lock());
	EXPECT_EQ(menuView->Named("up").size(), 2u);
	EXPECT_EQ(menuView->Named("down").size(), 1u);
	EXPECT_FALSE(menuView->Named("moved").empty());
	menu->Unlock();
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_EQ(fView->Named("down").size(), 1u);
	EXPECT_TRUE(fView->Named("up").empty());
	fWindow->Unlock();

	// The window under the menu quits while the menu tracks: the menu
	// goes on; then the menu quits, and its grab goes with it.
	fWindow->Lock();
	fWindow->Quit();
	fWindow = NULL;
	inject_click(BPoint(150, 150));
	ASSERT_EQ(settle_display(), B_OK);
	ASSERT_TRUE(menu->Lock());
	EXPECT_EQ(menuView->Named("down").size(), 2u);
	menu->Quit();
	EXPECT_EQ(events_grabber(), nullptr);
	inject_click(BPoint(650, 150));
	ASSERT_EQ(settle_display(), B_OK);
}


TEST_F(WindowTest, PressActivatesTheWindowUnderIt)
{
	Show();
	BWindow* second = new BWindow(BRect(500, 100, 599, 199), "second",
		B_TITLED_WINDOW, 0);
	RecordingView* secondView = new RecordingView(BRect(0, 0, 99, 99),
		"second view", B_WILL_DRAW | B_NAVIGABLE);
	second->AddChild(secondView);
	secondView->MakeFocus(true);
	second->Show();
	ASSERT_EQ(settle_display(), B_OK);
	ASSERT_TRUE(second->Lock());
	EXPECT_TRUE(second->IsActive());
	second->Unlock();

	// A press on the first window makes it active: keys go there now.
	ASSERT_TRUE(fWindow->Lock());
	fView->SetFlags(fView->Flags() | B_NAVIGABLE);
	fView->MakeFocus(true);
	fWindow->Unlock();
	inject_click(BPoint(150, 150));
	inject_text("k");
	ASSERT_EQ(settle_display(), B_OK);
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_TRUE(fWindow->IsActive());
	EXPECT_EQ(fView->Named("key").size(), 1u);
	fWindow->Unlock();
	ASSERT_TRUE(second->Lock());
	EXPECT_FALSE(second->IsActive());
	EXPECT_TRUE(secondView->Named("key").empty());
	second->Quit();
}


TEST_F(WindowTest, NestedViewsPaintAtTheirOwnOffsets)
{
	fView->SetViewColor(255, 255, 255);
	BView* child = new BView(BRect(20, 20, 119, 79), "child", B_FOLLOW_NONE,
		B_WILL_DRAW);
	child->SetViewColor(0, 0, 255);
	BView* grandchild = new BView(BRect(10, 10, 29, 29), "grandchild",
		B_FOLLOW_NONE, B_WILL_DRAW);
	grandchild->SetViewColor(255, 0, 0);
	BView* deeper = new BView(BRect(5, 5, 9, 9), "deeper", B_FOLLOW_NONE,
		B_WILL_DRAW);
	deeper->SetViewColor(0, 255, 0);
	grandchild->AddChild(deeper);
	child->AddChild(grandchild);
	fView->AddChild(child);
	Show();
	EXPECT_EQ(Pixel(21, 21), make_color(0, 0, 255));
	EXPECT_EQ(Pixel(30, 30), make_color(255, 0, 0));
	EXPECT_EQ(Pixel(49, 49), make_color(255, 0, 0));
	EXPECT_EQ(Pixel(35, 35), make_color(0, 255, 0));
	EXPECT_EQ(Pixel(39, 39), make_color(0, 255, 0));
	EXPECT_EQ(Pixel(50, 50), make_color(0, 0, 255));
	EXPECT_EQ(Pixel(12, 12), make_color(255, 255, 255));
	// Drawing outside Draw lands in the same place.
	ASSERT_TRUE(fWindow->Lock());
	deeper->SetHighColor(0, 0, 0);
	deeper->FillRect(deeper->Bounds());
	fWindow->Unlock();
	EXPECT_EQ(Pixel(37, 37), make_color(0, 0, 0));
	EXPECT_EQ(Pixel(40, 40), make_color(255, 0, 0));
}


namespace {

class PulsingView : public BView {
public:
	PulsingView(BRect frame)
		:
		BView(frame, "pulsing", B_FOLLOW_NONE, B_WILL_DRAW | B_PULSE_NEEDED)
	{
	}

	virtual void Pulse() { pulses++; }

	std::atomic<int> pulses{0};
};

} // namespace


TEST_F(WindowTest, ViewsThatNeedPulsesGetThem)
{
	PulsingView* pulsing = new PulsingView(BRect(0, 0, 9, 9));
	fView->AddChild(pulsing);
	fWindow->SetPulseRate(20000);
	Show();
	// Watchdog: five seconds for three pulses 20 ms apart.
	bigtime_t deadline = system_time() + 5000000;
	while (pulsing->pulses.load() < 3 && system_time() < deadline)
		snooze(10000);
	EXPECT_GE(pulsing->pulses.load(), 3);
	EXPECT_EQ(fWindow->PulseRate(), 20000);
	// Without the flag the pulses stop.
	ASSERT_TRUE(fWindow->Lock());
	pulsing->SetFlags(B_WILL_DRAW);
	fWindow->Unlock();
	ASSERT_EQ(settle_display(), B_OK);
	int before = pulsing->pulses.load();
	snooze(100000);
	EXPECT_LE(pulsing->pulses.load(), before + 1);
}


namespace {

// Records the attach and detach hooks of a small tree in one shared list.
class HookView : public BView {
public:
	HookView(const char* name, std::vector<std::string>* log)
		:
		BView(BRect(0, 0, 9, 9), name, B_FOLLOW_NONE, 0),
		fLog(log)
	{
	}

	virtual void AttachedToWindow() { Note("attached"); }
	virtual void AllAttached() { Note("all-attached"); }
	virtual void DetachedFromWindow() { Note("detached"); }
	virtual void AllDetached() { Note("all-detached"); }

private:
	void Note(const char* what)
	{
		fLog->push_back(std::string(what) + " " + Name()
			+ (Window() != NULL ? "" : " (no window)"));
	}

	std::vector<std::string>* fLog;
};

} // namespace


TEST_F(WindowTest, AttachAndDetachHooksRunInTreeOrder)
{
	std::vector<std::string> log;
	HookView* parent = new HookView("parent", &log);
	parent->AddChild(new HookView("child", &log));
	EXPECT_TRUE(log.empty());
	Show();
	ASSERT_TRUE(fWindow->Lock());
	fView->AddChild(parent);
	std::vector<std::string> attached = {"attached parent", "attached child",
		"all-attached child", "all-attached parent"};
	EXPECT_EQ(log, attached);
	log.clear();
	EXPECT_TRUE(parent->RemoveSelf());
	std::vector<std::string> detached = {"detached parent", "detached child",
		"all-detached child", "all-detached parent"};
	EXPECT_EQ(log, detached);
	EXPECT_EQ(parent->Window(), nullptr);
	EXPECT_EQ(parent->ChildAt(0)->Window(), nullptr);
	fWindow->Unlock();
	delete parent;
}
