// Geometry, colours, fonts, screens and bitmaps: the values that layout and
// drawing rely on, without windows.
#include <Bitmap.h>
#include <Font.h>
#include <GraphicsDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <Point.h>
#include <Rect.h>
#include <Screen.h>
#include <StringView.h>
#include <View.h>
#include <Window.h>

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "FontPrivate.h"


// Compares the interface kit's geometry, colours, screen, fonts, bitmaps and label layout with
// fixed expected values. Sizes and constants come first because they are part of the platform's
// binary interface, and some of them, such as the colour space, are also stored in archived
// messages. The font tests share the global be_plain_font and be_bold_font, so a test that needs
// another size or family changes a BFont of its own. The layout test at the end combines font
// metrics with a view's frame, and no test here creates a window.
TEST(GeometryTest, TypesHaveThePlatformLayout)
{
	EXPECT_EQ(sizeof(BPoint), 2 * sizeof(float));
	EXPECT_EQ(sizeof(BRect), 4 * sizeof(float));
	EXPECT_EQ(sizeof(rgb_color), 4u);
	EXPECT_EQ(B_FOLLOW_LEFT | B_FOLLOW_TOP, 0x1212u);
	EXPECT_EQ(B_FOLLOW_NONE, 0);
	EXPECT_EQ((uint32)B_WILL_DRAW, 0x20000000u);
	EXPECT_EQ((uint32)(B_WILL_DRAW | B_NAVIGABLE), 0x22000000u);
	EXPECT_EQ(B_NOT_RESIZABLE, 2);
	EXPECT_EQ(B_MODAL_WINDOW, 3);
	EXPECT_EQ(B_CURRENT_WORKSPACE, 0);
	EXPECT_EQ(B_PANEL_BACKGROUND_COLOR, 1);
	EXPECT_EQ(B_FONT_ALL, 0xFF);
	EXPECT_EQ(B_CMAP8, 4);
	EXPECT_EQ(B_OP_OVER, 1);
	EXPECT_EQ(B_TRANSPARENT_MAGIC_CMAP8, 0xff);
}


TEST(GeometryTest, RectangleOperations)
{
	BRect r(10, 20, 30, 60);
	// Width is right minus left, 30 - 10 = 20, although the rectangle covers 21 columns of pixels
	// because both edges belong to it.
	EXPECT_FLOAT_EQ(r.Width(), 20);
	EXPECT_FLOAT_EQ(r.Height(), 40);
	EXPECT_EQ(r.IntegerWidth(), 20);

	BRect moved = r;
	// The Self variants change the rectangle and return a reference to it, so calls can be
	// chained; the Copy variants below leave r unchanged.
	EXPECT_EQ(&moved.OffsetBySelf(BPoint(5, -5)), &moved);
	EXPECT_EQ(moved, BRect(15, 15, 35, 55));
	EXPECT_EQ(r.OffsetToCopy(0, 0), BRect(0, 0, 20, 40));
	// The inset applies to both sides of each axis: 10 + 2 and 30 - 2 across, 20 + 3 and 60 - 3
	// down. A negative inset grows the rectangle.
	EXPECT_EQ(r.InsetByCopy(2, 3), BRect(12, 23, 28, 57));
	EXPECT_EQ(r.InsetByCopy(-1, -1), BRect(9, 19, 31, 61));

	// Edges belong to the rectangle.
	EXPECT_TRUE(r.Contains(BPoint(10, 20)));
	EXPECT_TRUE(r.Contains(BPoint(30, 60)));
	EXPECT_FALSE(r.Contains(BPoint(30.5, 60)));
	EXPECT_TRUE(r.Contains(BRect(10, 20, 30, 60)));
	// The two rectangles share only the corner point (30, 60), and that is enough to intersect.
	EXPECT_TRUE(r.Intersects(BRect(30, 60, 40, 70)));
	EXPECT_FALSE(r.Intersects(BRect(31, 61, 40, 70)));
	EXPECT_EQ(r & BRect(25, 50, 40, 70), BRect(25, 50, 30, 60));
	EXPECT_EQ(r | BRect(0, 0, 1, 1), BRect(0, 0, 30, 60));
	// Intersecting rectangles that lie apart gives an invalid one, so callers must test IsValid()
	// before using the result.
	EXPECT_FALSE((r & BRect(40, 70, 50, 80)).IsValid());

	// A default rectangle is invalid; it neither intersects nor is contained in anything tested
	// here.
	BRect invalid;
	EXPECT_FALSE(invalid.IsValid());
	EXPECT_FALSE(invalid.Intersects(r));
	EXPECT_FALSE(r.Contains(invalid));
	// The empty frame the dialog starts its controls with is valid: one
	// pixel wide, zero units.
	EXPECT_TRUE(BRect(0, 0, 0, 0).IsValid());
}


TEST(GeometryTest, PointOperations)
{
	BPoint p(3, 4);
	EXPECT_EQ(p + BPoint(1, 1), BPoint(4, 5));
	EXPECT_EQ(p - BPoint(1, 1), BPoint(2, 3));
	EXPECT_EQ(-p, BPoint(-3, -4));
	// Changes p itself: x is pulled from 3 to the right edge 2, while y = 4 already lies within 0
	// to 10 and stays.
	p.ConstrainTo(BRect(0, 0, 2, 10));
	EXPECT_EQ(p, BPoint(2, 4));
}


TEST(ColorTest, TintArithmetic)
{
	// Tints above 1 scale each channel towards black by 2 - tint: B_DARKEN_1_TINT is 1.147, so 216
	// * 0.853 = 184.2 gives 184. Tints below 1 move towards white: B_LIGHTEN_2_TINT is 0.385, so
	// 100 becomes 255 - 155 * 0.385 = 195.3, giving 195. Results past either end are clamped, NaN
	// leaves the colour alone, and alpha is kept throughout, as the 77 shows.
	struct {
		rgb_color	color;
		float		tint;
		rgb_color	expected;
	} cases[] = {
		{{216, 216, 216, 255}, B_NO_TINT, {216, 216, 216, 255}},
		{{216, 216, 216, 255}, B_DARKEN_1_TINT, {184, 184, 184, 255}},
		{{216, 216, 216, 255}, B_DARKEN_2_TINT, {152, 152, 152, 255}},
		{{216, 216, 216, 255}, B_DARKEN_MAX_TINT, {0, 0, 0, 255}},
		{{216, 216, 216, 255}, B_LIGHTEN_MAX_TINT, {255, 255, 255, 255}},
		{{216, 216, 216, 255}, B_LIGHTEN_1_TINT, {232, 232, 232, 255}},
		{{100, 0, 255, 77}, B_LIGHTEN_2_TINT, {195, 157, 255, 77}},
		{{100, 0, 255, 77}, 3.0f, {0, 0, 0, 77}},
		{{100, 0, 255, 77}, -1.0f, {255, 255, 255, 77}},
		{{100, 0, 255, 77}, NAN, {100, 0, 255, 77}},
	};
	for (const auto& c : cases) {
		rgb_color result = tint_color(c.color, c.tint);
		EXPECT_EQ(result, c.expected) << "tint " << c.tint << " gave "
			<< (int)result.red << "," << (int)result.green << ","
			<< (int)result.blue << "," << (int)result.alpha;
	}
}


TEST(ColorTest, StandardColours)
{
	EXPECT_EQ(ui_color(B_PANEL_BACKGROUND_COLOR), make_color(216, 216, 216));
	EXPECT_EQ(ui_color(B_MENU_BACKGROUND_COLOR), make_color(216, 216, 216));
	EXPECT_EQ(ui_color(B_PANEL_TEXT_COLOR), make_color(0, 0, 0));
	EXPECT_EQ(ui_color(B_DOCUMENT_BACKGROUND_COLOR),
		make_color(255, 255, 255));
	// A constant that names no colour gives black instead of failing, since ui_color() has no way
	// to return an error.
	EXPECT_EQ(ui_color((color_which)9999), make_color(0, 0, 0));
	bigtime_t speed = 0;
	EXPECT_EQ(get_click_speed(&speed), B_OK);
	// In microseconds, so half a second.
	EXPECT_EQ(speed, 500000);
	EXPECT_EQ(get_click_speed(NULL), B_BAD_VALUE);
}


TEST(ColorTest, PaletteIsFixed)
{
	const color_map* map = system_colors();
	EXPECT_EQ(map->color_list[0], make_color(0, 0, 0));
	EXPECT_EQ(map->color_list[31], make_color(255, 255, 255));
	// The colour cube: 32 + 36 r + 6 g + b with levels of 51.
	EXPECT_EQ(map->color_list[32 + 36 * 0 + 6 * 1 + 2],
		make_color(0, 51, 102));
	// 32 + 36 * 5 = 212, the cube's pure red.
	EXPECT_EQ(map->color_list[32 + 36 * 5], make_color(255, 0, 0));
	// The cube ends at 32 + 36 * 5 + 6 * 5 + 5 = 247, so this is the first entry after it. The
	// panel grey needs its own entry because 216 is not a multiple of 51.
	EXPECT_EQ(map->color_list[248], make_color(216, 216, 216));
	EXPECT_EQ(map->color_list[B_TRANSPARENT_MAGIC_CMAP8],
		B_TRANSPARENT_COLOR);
	// Every colour of the palette finds itself, and never the transparent
	// index.
	EXPECT_EQ(index_for_color(make_color(255, 0, 0)), 32 + 36 * 5);
	EXPECT_EQ(index_for_color(make_color(216, 216, 216)), 248);
	// Index 255 means "no pixel", so matching a colour must not produce it, even for the very
	// colour stored there.
	EXPECT_NE(index_for_color(B_TRANSPARENT_COLOR),
		B_TRANSPARENT_MAGIC_CMAP8);
}


TEST(ScreenTest, MainScreen)
{
	BScreen screen(B_MAIN_SCREEN_ID);
	ASSERT_TRUE(screen.IsValid());
	// The environment may select the larger screen; with any other value, or none, 1024 by 768 is
	// expected. The frame includes its edges, so 1280 columns end at 1279.
	const char* setting = getenv("BEKITS_SCREEN");
	if (setting != NULL && strcmp(setting, "1280x1024") == 0)
		EXPECT_EQ(screen.Frame(), BRect(0, 0, 1279, 1023));
	else
		EXPECT_EQ(screen.Frame(), BRect(0, 0, 1023, 767));
	screen_id other = {7};
	BScreen invalid(other);
	// An id without a screen gives an object that can still be asked for its frame, which is then
	// invalid.
	EXPECT_FALSE(invalid.IsValid());
	EXPECT_FALSE(invalid.Frame().IsValid());
}


TEST(FontTest, SystemFontsAndMetrics)
{
	font_family family;
	font_style style;
	be_plain_font->GetFamilyAndStyle(&family, &style);
	EXPECT_STREQ(family, "DejaVu Sans");
	EXPECT_STREQ(style, "Book");
	be_bold_font->GetFamilyAndStyle(&family, &style);
	EXPECT_STREQ(family, "DejaVu Sans");
	EXPECT_STREQ(style, "Bold");
	EXPECT_FLOAT_EQ(be_plain_font->Size(), 12);
	EXPECT_FLOAT_EQ(be_bold_font->Size(), 12);

	const char* text = "Enter New Account Name.";
	float plain = be_plain_font->StringWidth(text);
	float bold = be_bold_font->StringWidth(text);
	EXPECT_GT(plain, 100);
	EXPECT_LT(plain, 200);
	EXPECT_GT(bold, plain);
	// Widths add up: nothing is hinted to the pixel grid.
	EXPECT_NEAR(be_plain_font->StringWidth("AB"),
		be_plain_font->StringWidth("A") + be_plain_font->StringWidth("B"),
		0.01);
	// The second argument limits the text to its first five bytes, here "Enter".
	EXPECT_FLOAT_EQ(be_plain_font->StringWidth(text, 5),
		be_plain_font->StringWidth("Enter"));
	EXPECT_EQ(be_plain_font->StringWidth(NULL), 0);
	EXPECT_EQ(be_plain_font->StringWidth(""), 0);

	font_height height;
	be_plain_font->GetHeight(&height);
	// Only plausible ranges are checked here for the plain font; the layout test pins exact
	// numbers for the bold one.
	EXPECT_GT(height.ascent, 9);
	EXPECT_LT(height.ascent, 13);
	EXPECT_GT(height.descent, 2);
	EXPECT_LT(height.descent, 5);
	EXPECT_GE(height.leading, 0);

	// A bigger size scales the width.
	BFont big(be_plain_font);
	// 24 is twice the default size of 12, so an unhinted width must double. The change is made on
	// a copy because be_plain_font is shared by the whole program.
	big.SetSize(24);
	EXPECT_NEAR(big.StringWidth(text), 2 * plain, 0.05);
	// Sizes below the minimum are raised to 1, so measuring never sees a zero or negative size.
	big.SetSize(-3);
	EXPECT_FLOAT_EQ(big.Size(), 1);
}


TEST(FontTest, BadTextIsMeasuredNotRefused)
{
	// Invalid UTF-8 must not put the shared font into an error state.
	float before = be_plain_font->StringWidth("abc");
	// The literal is split so that the "c" is not read as a further hex digit of \xfe.
	EXPECT_GT(be_plain_font->StringWidth("a\xff\xfe" "c"), 0);
	// The first two bytes of a three-byte sequence, cut off by the end of the string.
	EXPECT_GT(be_plain_font->StringWidth("\xe2\x82"), 0);
	EXPECT_FLOAT_EQ(be_plain_font->StringWidth("abc"), before);
	// Each bad byte becomes U+FFFD, encoded as EF BF BD, while valid sequences pass unchanged. C0
	// 80 is an overlong form of NUL and is rejected byte by byte, hence two replacements.
	EXPECT_EQ(BPrivate::sanitize_utf8("a\xff" "b"), "a\xef\xbf\xbd" "b");
	EXPECT_EQ(BPrivate::sanitize_utf8("\xc3\xa9"), "\xc3\xa9");
	EXPECT_EQ(BPrivate::sanitize_utf8("\xc0\x80"),
		"\xef\xbf\xbd\xef\xbf\xbd");
}


TEST(FontTest, WidthsHoldAcrossScriptsAndManyFonts)
{
	// Latin-1, beyond it, a character the faces lack, a combining mark.
	const char* texts[] = {"Account 3: user3@mail.example.org",
		"\xc3\x9c" "n" "\xc3\xaf" "c" "\xc3\xb6" "d" "\xc3\xa9 \xe2\x82\xac\xc2\xbd",
		"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\xf0\x9f\x98\x80",
		"e\xcc\x81"};
	// More sizes than the fonts kept at once: the second round measures
	// with fonts made again.
	std::vector<float> widths;
	// The first round records 80 sizes times 5 texts, 400 widths; the second compares against them
	// through next. Both rounds must therefore visit sizes and texts in the same order.
	for (int round = 0; round < 2; round++) {
		size_t next = 0;
		for (int size = 6; size < 86; size++) {
			BFont font(be_plain_font);
			font.SetSize(size);
			for (const char* text : texts) {
				float width = font.StringWidth(text);
				if (round == 0) {
					EXPECT_GT(width, 0) << text << " at " << size;
					widths.push_back(width);
				} else
					EXPECT_FLOAT_EQ(width, widths[next++]) << text;
			}
		}
	}
	// A text's width is where its last character's advance ends.
	EXPECT_FLOAT_EQ(be_plain_font->StringWidth("\xc3\xa9\xe6\x97\xa5"),
		be_plain_font->StringWidth("\xc3\xa9")
			+ be_plain_font->StringWidth("\xe6\x97\xa5"));
}


TEST(FontTest, FamiliesAndStyles)
{
	BFont font;
	EXPECT_EQ(font.SetFamilyAndStyle("DejaVu Sans Mono", "Bold"), B_OK);
	// A failed lookup must leave the font as it was: the family read next is still the monospaced
	// one. Passing NULL for the style skips that answer.
	EXPECT_EQ(font.SetFamilyAndStyle("Comic Sans", "Book"), B_NAME_NOT_FOUND);
	font_family family;
	font.GetFamilyAndStyle(&family, NULL);
	EXPECT_STREQ(family, "DejaVu Sans Mono");
	// A fixed font gives every character the same advance.
	EXPECT_FLOAT_EQ(font.StringWidth("iiii"), font.StringWidth("WWWW"));
	// Depends on the set of fonts the kit offers, so adding or removing a family changes this
	// number.
	EXPECT_EQ(count_font_families(), 3);
}


TEST(BitmapTest, Construction)
{
	BBitmap icon(BRect(0, 0, 15, 15), B_CMAP8);
	ASSERT_EQ(icon.InitCheck(), B_OK);
	EXPECT_TRUE(icon.IsValid());
	EXPECT_EQ(icon.Bounds(), BRect(0, 0, 15, 15));
	EXPECT_EQ(icon.BytesPerRow(), 16);
	EXPECT_EQ(icon.BitsLength(), 256);
	EXPECT_EQ(icon.ColorSpace(), B_CMAP8);
	for (int32 i = 0; i < icon.BitsLength(); i++)
		ASSERT_EQ(((uint8*)icon.Bits())[i], 0);

	// Rows are padded to four bytes.
	BBitmap odd(BRect(0, 0, 4, 1), B_CMAP8);
	EXPECT_EQ(odd.BytesPerRow(), 8);
	BBitmap rgb(BRect(10, 10, 12, 12), B_RGB32);
	EXPECT_EQ(rgb.BytesPerRow(), 12);
	// The bitmap keeps the size but not the position it was given; its bounds start at the origin.
	EXPECT_EQ(rgb.Bounds(), BRect(0, 0, 2, 2));

	// Bounds or colour spaces that allow no bitmap. The huge one would need 100001 * 100001 * 4
	// bytes, about 40 GB. Construction must not crash, and Bits() must be NULL so that a missed
	// InitCheck() cannot be taken for usable memory.
	struct {
		BRect		bounds;
		color_space	space;
	} bad[] = {
		{BRect(), B_CMAP8},
		{BRect(0, 0, 15, 15), B_NO_COLOR_SPACE},
		{BRect(0, 0, 15, 15), (color_space)0x1234},
		{BRect(0, 0, 100000, 100000), B_RGB32},
		{BRect(0, 0, NAN, 3), B_RGB32},
	};
	for (const auto& c : bad) {
		BBitmap bitmap(c.bounds, c.space);
		EXPECT_NE(bitmap.InitCheck(), B_OK);
		EXPECT_FALSE(bitmap.IsValid());
		EXPECT_EQ(bitmap.Bits(), (void*)NULL);
	}
}


TEST(BitmapTest, ArchiveRoundTrip)
{
	BBitmap icon(BRect(0, 0, 15, 15), B_CMAP8);
	uint8* bits = (uint8*)icon.Bits();
	// Each byte value occurs once, so a lost, shifted or altered byte shows in the comparison at
	// the end.
	for (int32 i = 0; i < 256; i++)
		bits[i] = (uint8)i;

	BMessage archive;
	ASSERT_EQ(icon.Archive(&archive), B_OK);
	EXPECT_TRUE(validate_instantiation(&archive, "BBitmap"));
	BRect frame;
	EXPECT_EQ(archive.FindRect("_frame", &frame), B_OK);
	EXPECT_EQ(frame, BRect(0, 0, 15, 15));
	// The colour space travels as a plain int32, so the numeric values of the constants must stay
	// fixed for archives to remain readable.
	EXPECT_EQ(archive.GetInt32("_cspace", 0), B_CMAP8);

	// Through the flattened form, as the Deskbar receives it.
	ssize_t size = archive.FlattenedSize();
	ASSERT_GT(size, 0);
	std::string flat(size, '\0');
	ASSERT_EQ(archive.Flatten(&flat[0], size), B_OK);
	BMessage copy;
	ASSERT_EQ(copy.Unflatten(flat.data(), size), B_OK);

	BArchivable* object = BBitmap::Instantiate(&copy);
	// Instantiate() returns the base class, and the new object belongs to the caller, who deletes
	// it below.
	BBitmap* rebuilt = dynamic_cast<BBitmap*>(object);
	ASSERT_NE(rebuilt, nullptr);
	EXPECT_EQ(rebuilt->Bounds(), icon.Bounds());
	EXPECT_EQ(rebuilt->ColorSpace(), B_CMAP8);
	EXPECT_EQ(memcmp(rebuilt->Bits(), icon.Bits(), 256), 0);
	delete rebuilt;

	BMessage notABitmap;
	notABitmap.AddString("class", "BView");
	// An archive of another class gives no object rather than a bitmap with default values.
	EXPECT_EQ(BBitmap::Instantiate(&notABitmap), nullptr);
}


TEST(BitmapTest, DamagedArchives)
{
	// No bits: a valid bitmap of the frame and space, zero-filled.
	BMessage noBits;
	noBits.AddString("class", "BBitmap");
	noBits.AddRect("_frame", BRect(0, 0, 15, 15));
	noBits.AddInt32("_cspace", B_CMAP8);
	BBitmap empty(&noBits);
	ASSERT_TRUE(empty.IsValid());
	EXPECT_EQ(empty.BitsLength(), 256);
	for (int32 i = 0; i < 256; i++)
		ASSERT_EQ(((uint8*)empty.Bits())[i], 0);

	// Bits of the wrong size are not used.
	BMessage shortBits(noBits);
	// Ten bytes where 256 are needed. The first is 1, so finding 0 in the bitmap shows that the
	// short data was ignored as a whole, not copied as far as it went.
	uint8 few[10] = {1, 2, 3};
	shortBits.AddData("_data", B_RAW_TYPE, few, sizeof(few));
	BBitmap cut(&shortBits);
	ASSERT_TRUE(cut.IsValid());
	EXPECT_EQ(((uint8*)cut.Bits())[0], 0);

	// Each case leaves out or spoils either the frame or the colour space; neither has a default,
	// so the bitmap must be invalid.
	struct {
		const char*	what;
		// When false the field is left out of the archive and frameValue is not used; space works
		// the same way for spaceValue.
		bool		frame;
		BRect		frameValue;
		bool		space;
		int32		spaceValue;
	} cases[] = {
		{"no frame", false, BRect(), true, B_CMAP8},
		{"no colour space", true, BRect(0, 0, 15, 15), false, 0},
		{"invalid frame", true, BRect(5, 5, 1, 1), true, B_CMAP8},
		{"unknown space", true, BRect(0, 0, 15, 15), true, 12345},
		{"huge frame", true, BRect(0, 0, 1e9, 1e9), true, B_RGB32},
	};
	for (const auto& c : cases) {
		BMessage archive;
		archive.AddString("class", "BBitmap");
		if (c.frame)
			archive.AddRect("_frame", c.frameValue);
		if (c.space)
			archive.AddInt32("_cspace", c.spaceValue);
		BBitmap bitmap(&archive);
		EXPECT_FALSE(bitmap.IsValid()) << c.what;
		EXPECT_NE(bitmap.InitCheck(), B_OK) << c.what;
	}
}


TEST(BitmapTest, ConvertingBits)
{
	// Palette indices for red, transparent, black and white, one pixel each.
	uint8 indices[4] = {32 + 36 * 5, B_TRANSPARENT_MAGIC_CMAP8, 0, 31};
	BBitmap rgb(BRect(0, 0, 3, 0), B_RGBA32);
	// The source is in another colour space than the bitmap, so every index is looked up and
	// becomes four bytes; four bytes of input fill sixteen.
	rgb.SetBits(indices, 4, 0, B_CMAP8);
	const uint8* p = (const uint8*)rgb.Bits();
	// Blue, green, red, alpha.
	EXPECT_EQ(p[2], 255);
	EXPECT_EQ(p[1], 0);
	EXPECT_EQ(p[3], 255);
	// The second pixel starts at byte 4. The transparent index must become the 32-bit transparent
	// colour with alpha 0, not an opaque palette colour.
	EXPECT_EQ(p[4 + 0], B_TRANSPARENT_32_BIT.blue);
	EXPECT_EQ(p[4 + 3], 0);
	EXPECT_EQ(p[8 + 2], 0);
	EXPECT_EQ(p[12 + 2], 255);

	// Copying past the end stops at the end.
	BBitmap small(BRect(0, 0, 1, 0), B_CMAP8);
	uint8 many[64];
	memset(many, 7, sizeof(many));
	small.SetBits(many, sizeof(many), 0, B_CMAP8);
	EXPECT_EQ(((uint8*)small.Bits())[0], 7);
	// An offset past the end and a NULL source are simply ignored. Nothing is compared afterwards;
	// the calls just have to return.
	small.SetBits(many, 4, 100, B_CMAP8);
	small.SetBits(NULL, 4, 0, B_CMAP8);
}


// The dialog's label, as the new-account dialog lays it out: the sizes come
// from the DejaVu fonts unhinted, so they are the same on every machine
// that has Debian's fonts-dejavu-core.
TEST(LayoutTest, StringViewPreferredSizeFromItsFont)
{
	font_height height;
	be_bold_font->GetHeight(&height);
	// Exact values for the 12 point bold face. Another font version or hinting would move them,
	// and the frame expected below with them.
	EXPECT_NEAR(height.ascent, 11.1387, 0.001);
	EXPECT_NEAR(height.descent, 2.8301, 0.001);
	EXPECT_NEAR(be_bold_font->StringWidth("Enter New Account Name."), 176.2559,
		0.001);
	EXPECT_NEAR(be_plain_font->StringWidth("Cancel"), 40.6523, 0.001);

	BStringView label(BRect(0, 0, 0, 0), NULL, "Enter New Account Name.",
		B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
	// The font has to be set before ResizeToPreferred(), which measures the text with the view's
	// current font. Moving first is harmless, since resizing keeps the left top corner.
	label.SetFont(be_bold_font, B_FONT_ALL);
	label.MoveTo(10, 10);
	label.ResizeToPreferred();
	BRect frame = label.Frame();
	EXPECT_FLOAT_EQ(frame.left, 10);
	EXPECT_FLOAT_EQ(frame.top, 10);
	EXPECT_NEAR(frame.Width(),
		be_bold_font->StringWidth("Enter New Account Name."), 0.001);
	// The height is rounded up to a whole unit, from 11.1387 + 2.8301 = 13.9688 plus the leading,
	// while the width above stays fractional.
	EXPECT_FLOAT_EQ(frame.Height(),
		ceilf(height.ascent + height.descent + height.leading));

	// The plain font gives a narrower label of the same height.
	BStringView plain(BRect(0, 0, 0, 0), NULL, "Enter New Account Name.");
	plain.ResizeToPreferred();
	EXPECT_LT(plain.Frame().Width(), frame.Width());
	EXPECT_FLOAT_EQ(plain.Frame().Height(), frame.Height());
}
