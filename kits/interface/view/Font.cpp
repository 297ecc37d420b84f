// Font.cpp: BFont on the DejaVu faces; the drawing library measures them.
#include <Font.h>

#include <math.h>
#include <stdio.h>
#include <string.h>


#include "DrawingBackend.h"
#include "FontPrivate.h"


namespace BPrivate {

// A row's index is the value BFont keeps in fFamilyStyle, so reordering rows changes what a stored
// value means. Row 0 is both the constructor's default and FaceAt's fallback. Each family has a
// "Book" row, which the style fallbacks below rely on; the families are listed again in
// get_font_family.
static const FontFaceInfo kFaces[] = {
	{"DejaVu Sans", "Book", "DejaVuSans.ttf", B_REGULAR_FACE},
	{"DejaVu Sans", "Bold", "DejaVuSans-Bold.ttf", B_BOLD_FACE},
	{"DejaVu Sans", "Oblique", "DejaVuSans-Oblique.ttf", B_ITALIC_FACE},
	{"DejaVu Sans", "Bold Oblique", "DejaVuSans-BoldOblique.ttf",
		B_BOLD_FACE | B_ITALIC_FACE},
	{"DejaVu Sans Mono", "Book", "DejaVuSansMono.ttf", B_REGULAR_FACE},
	{"DejaVu Sans Mono", "Bold", "DejaVuSansMono-Bold.ttf", B_BOLD_FACE},
	{"DejaVu Serif", "Book", "DejaVuSerif.ttf", B_REGULAR_FACE},
	{"DejaVu Serif", "Bold", "DejaVuSerif-Bold.ttf", B_BOLD_FACE},
};
static const int32 kFaceCount = sizeof(kFaces) / sizeof(kFaces[0]);

int32
FontAccess::CountFaces()
{
	return kFaceCount;
}


// An index outside the table yields row 0, so callers can use the reference without a check of
// their own.
const FontFaceInfo&
FontAccess::FaceAt(int32 index)
{
	if (index < 0 || index >= kFaceCount)
		index = 0;
	return kFaces[index];
}


// Names must match exactly, case included. Returns -1 for a NULL name or an unknown pair.
int32
FontAccess::FindFace(const char* family, const char* style)
{
	if (family == NULL || style == NULL)
		return -1;
	for (int32 i = 0; i < kFaceCount; i++) {
		if (strcmp(kFaces[i].family, family) == 0
			&& strcmp(kFaces[i].style, style) == 0)
			return i;
	}
	return -1;
}


// Returns the number of bytes used, 1 to 4, or 0 for empty or malformed input, in which case *code
// is left untouched. For e2 82 ac, need is 2 and the lead byte gives 2; the next bytes make it
// 0x82 and then 0x20ac, and the result is 3.
int32
decode_utf8(const unsigned char* bytes, size_t available, uint32* code)
{
	if (available == 0)
		return 0;
	unsigned char c = bytes[0];
	size_t need;
	// The smallest code point that needs this many bytes. It rejects overlong forms: c0 80 decodes
	// to 0, which is below 0x80.
	uint32 minimum;
	if (c < 0x80) {
		*code = c;
		return 1;
	} else if ((c & 0xe0) == 0xc0) {
		need = 1;
		minimum = 0x80;
	} else if ((c & 0xf0) == 0xe0) {
		need = 2;
		minimum = 0x800;
	} else if ((c & 0xf8) == 0xf0) {
		need = 3;
		minimum = 0x10000;
	} else
		return 0;
	// A sequence cut short by the end counts as invalid.
	uint32 value = c & (0x3f >> need);
	// The length test comes first, so no byte beyond available is read.
	for (size_t k = 1; k <= need; k++) {
		if (k >= available || (bytes[k] & 0xc0) != 0x80)
			return 0;
		value = (value << 6) | (bytes[k] & 0x3f);
	}
	// Surrogates and values above 0x10ffff are not characters, even when their bytes are well
	// formed.
	if (value < minimum || value > 0x10ffff
		|| (value >= 0xd800 && value <= 0xdfff))
		return 0;
	*code = value;
	return (int32)need + 1;
}


// Copies valid sequences unchanged and puts U+FFFD in place of each byte that starts none. A
// negative length means up to the NUL; otherwise length counts bytes, and an earlier NUL still
// ends the text. NULL gives an empty string.
std::string
sanitize_utf8(const char* text, int32 length)
{
	std::string result;
	if (text == NULL)
		return result;
	size_t end = length < 0 ? strlen(text) : strnlen(text, (size_t)length);
	const unsigned char* bytes = (const unsigned char*)text;
	static const char kReplacement[] = "\xef\xbf\xbd";
	size_t i = 0;
	while (i < end) {
		uint32 code;
		int32 sequence = decode_utf8(bytes + i, end - i, &code);
		if (sequence == 0) {
			result += kReplacement;
			// Skipping just one byte keeps whatever valid text follows: e2 41 becomes U+FFFD and
			// "A", while a lone e2 82 becomes two replacements.
			i++;
			continue;
		}
		result.append(text + i, sequence);
		i += sequence;
	}
	return result;
}

} // namespace BPrivate


using BPrivate::FontAccess;


static const float kDefaultSize = 12.0f;


// Face index 0 and B_REGULAR_FACE must agree, as both describe the table's first row. A shear of
// 90 degrees is upright.
BFont::BFont()
	:
	fFamilyStyle(0),
	fSize(kDefaultSize),
	fShear(90.0f),
	fRotation(0.0f),
	fSpacing(B_BITMAP_SPACING),
	fEncoding(B_UNICODE_UTF8),
	fFace(B_REGULAR_FACE),
	fFlags(0)
{
}


BFont::BFont(const BFont& font)
{
	*this = font;
}


// Delegating first means a NULL font leaves the defaults in place.
BFont::BFont(const BFont* font)
	:
	BFont()
{
	if (font != NULL)
		*this = *font;
}


BFont&
BFont::operator=(const BFont& font)
{
	fFamilyStyle = font.fFamilyStyle;
	fSize = font.fSize;
	fShear = font.fShear;
	fRotation = font.fRotation;
	fSpacing = font.fSpacing;
	fEncoding = font.fEncoding;
	fFace = font.fFace;
	fFlags = font.fFlags;
	return *this;
}


bool
BFont::operator==(const BFont& font) const
{
	return fFamilyStyle == font.fFamilyStyle && fSize == font.fSize
		&& fShear == font.fShear && fRotation == font.fRotation
		&& fSpacing == font.fSpacing && fEncoding == font.fEncoding
		&& fFace == font.fFace && fFlags == font.fFlags;
}


bool
BFont::operator!=(const BFont& font) const
{
	return !(*this == font);
}


// A NULL argument keeps that part of the current face. If the kept style does not exist in the new
// family, "Book" is used: DejaVu Sans Oblique moved to DejaVu Serif becomes Serif Book. A style
// named explicitly gets no such fallback; the call fails and the font stays as it was.
status_t
BFont::SetFamilyAndStyle(const font_family family, const font_style style)
{
	const char* familyName = family != NULL
		? family : FontAccess::FaceAt(fFamilyStyle).family;
	const char* styleName = style;
	if (styleName == NULL) {
		styleName = FontAccess::FaceAt(fFamilyStyle).style;
		if (FontAccess::FindFace(familyName, styleName) < 0)
			styleName = "Book";
	}
	int32 index = FontAccess::FindFace(familyName, styleName);
	if (index < 0)
		return B_NAME_NOT_FOUND;
	fFamilyStyle = index;
	fFace = FontAccess::FaceAt(index).face;
	return B_OK;
}


void
BFont::GetFamilyAndStyle(font_family* family, font_style* style) const
{
	const BPrivate::FontFaceInfo& info = FontAccess::FaceAt(fFamilyStyle);
	if (family != NULL)
		snprintf(*family, sizeof(font_family), "%s", info.family);
	if (style != NULL)
		snprintf(*style, sizeof(font_style), "%s", info.style);
}


// Bits other than bold and italic have no influence on the style chosen.
static const char*
style_for_face(uint16 face)
{
	bool bold = (face & B_BOLD_FACE) != 0;
	bool italic = (face & B_ITALIC_FACE) != 0;
	if (bold && italic)
		return "Bold Oblique";
	if (bold)
		return "Bold";
	if (italic)
		return "Oblique";
	return "Book";
}


// Falls back to "Book" when the family lacks the wanted style, so bold and italic together on
// DejaVu Serif give Book, not Bold.
status_t
BFont::SetFamilyAndFace(const font_family family, uint16 face)
{
	const char* familyName = family != NULL
		? family : FontAccess::FaceAt(fFamilyStyle).family;
	int32 index = FontAccess::FindFace(familyName, style_for_face(face));
	if (index < 0)
		index = FontAccess::FindFace(familyName, "Book");
	if (index < 0)
		return B_NAME_NOT_FOUND;
	fFamilyStyle = index;
	// Takes the face of the row found, not the one requested, so Face() reports what is really
	// used.
	fFace = FontAccess::FaceAt(index).face;
	return B_OK;
}


void
BFont::SetFace(uint16 face)
{
	// The status can be ignored: the current family is always in the table and has a "Book" row to
	// fall back on.
	SetFamilyAndFace(NULL, face);
}


uint16
BFont::Face() const
{
	return fFace;
}


void
BFont::SetSize(float size)
{
	// NaN fails the first comparison and becomes the smallest size.
	if (!(size >= 1.0f))
		size = 1.0f;
	// Positive infinity ends up here too.
	if (size > 10000.0f)
		size = 10000.0f;
	fSize = size;
}


float
BFont::Size() const
{
	return fSize;
}


void
BFont::SetShear(float shear)
{
	fShear = shear;
}


float
BFont::Shear() const
{
	return fShear;
}


void
BFont::SetRotation(float rotation)
{
	fRotation = rotation;
}


float
BFont::Rotation() const
{
	return fRotation;
}


void
BFont::SetSpacing(uint8 spacing)
{
	fSpacing = spacing;
}


uint8
BFont::Spacing() const
{
	return fSpacing;
}


void
BFont::SetEncoding(uint8 encoding)
{
	fEncoding = encoding;
}


uint8
BFont::Encoding() const
{
	return fEncoding;
}


void
BFont::SetFlags(uint32 flags)
{
	fFlags = flags;
}


uint32
BFont::Flags() const
{
	return fFlags;
}


float
BFont::StringWidth(const char* string) const
{
	return StringWidth(string, -1);
}


// The length is in bytes, negative for the whole string. Malformed bytes are measured as
// replacement characters. Empty input returns before the drawing library is needed.
float
BFont::StringWidth(const char* string, int32 length) const
{
	if (string == NULL || length == 0)
		return 0.0f;
	std::string text = BPrivate::sanitize_utf8(string, length);
	if (text.empty())
		return 0.0f;
	return BPrivate::drawing_backend()->StringWidth(*this, text.c_str());
}


void
BFont::GetStringWidths(const char* stringArray[], const int32 lengthArray[],
	int32 numStrings, float widthArray[]) const
{
	if (stringArray == NULL || lengthArray == NULL || widthArray == NULL)
		return;
	// Lengths follow StringWidth's rules, entry by entry; a NULL string gets width 0.
	for (int32 i = 0; i < numStrings; i++)
		widthArray[i] = StringWidth(stringArray[i], lengthArray[i]);
}


void
BFont::GetHeight(font_height* height) const
{
	if (height == NULL)
		return;
	BPrivate::drawing_backend()->GetHeight(*this, height);
}


void
BFont::PrintToStream() const
{
	const BPrivate::FontFaceInfo& info = FontAccess::FaceAt(fFamilyStyle);
	printf("BFont(%s, %s, %.1f)\n", info.family, info.style, fSize);
}


namespace {

// Runs during static initialization and touches just the face table, so building the system fonts
// does not load the drawing library.
BFont
MakeSystemFont(const char* family, const char* style)
{
	BFont font;
	font.SetFamilyAndStyle(family, style);
	font.SetSize(kDefaultSize);
	return font;
}

// The system fonts live in static storage for the whole process.
const BFont sPlainFont = MakeSystemFont("DejaVu Sans", "Book");
const BFont sBoldFont = MakeSystemFont("DejaVu Sans", "Bold");
const BFont sFixedFont = MakeSystemFont("DejaVu Sans Mono", "Book");

} // namespace


const BFont* be_plain_font = &sPlainFont;
const BFont* be_bold_font = &sBoldFont;
const BFont* be_fixed_font = &sFixedFont;


int32
count_font_families()
{
	// Must equal the number of entries in kFamilies below and of distinct families in kFaces.
	return 3;
}


status_t
get_font_family(int32 index, font_family* name, uint32* flags)
{
	static const char* const kFamilies[] = {"DejaVu Sans",
		"DejaVu Sans Mono", "DejaVu Serif"};
	if (index < 0 || index >= 3 || name == NULL)
		return B_BAD_VALUE;
	snprintf(*name, sizeof(font_family), "%s", kFamilies[index]);
	// Index 1 is DejaVu Sans Mono, so this test depends on the order of kFamilies.
	if (flags != NULL)
		*flags = index == 1 ? 1 : 0;
	return B_OK;
}


// An unknown family simply counts 0.
int32
count_font_styles(font_family name)
{
	int32 count = 0;
	for (int32 i = 0; i < FontAccess::CountFaces(); i++) {
		if (strcmp(FontAccess::FaceAt(i).family, name) == 0)
			count++;
	}
	return count;
}


status_t
get_font_style(font_family family, int32 index, font_style* name,
	uint32* flags)
{
	if (name == NULL || index < 0)
		return B_BAD_VALUE;
	for (int32 i = 0; i < FontAccess::CountFaces(); i++) {
		if (strcmp(FontAccess::FaceAt(i).family, family) != 0)
			continue;
		// Only rows of the family use up the index. For DejaVu Serif and index 1, row 6 lowers it
		// to 0 and row 7, "Bold", is returned.
		if (index-- == 0) {
			snprintf(*name, sizeof(font_style), "%s",
				FontAccess::FaceAt(i).style);
			if (flags != NULL)
				*flags = 0;
			return B_OK;
		}
	}
	// Reached for an unknown family as well as for an index past its last style.
	return B_NAME_NOT_FOUND;
}
