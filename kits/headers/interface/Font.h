// Font.h: BFont, a typeface at a size, and the system fonts.
//
// The kits draw text with Debian's DejaVu fonts through cairo and FreeType,
// with hinting off, so that widths and heights are the same on every
// machine. Families and styles:
//   "DejaVu Sans"       "Book", "Bold", "Oblique", "Bold Oblique"
//   "DejaVu Sans Mono"  "Book", "Bold"
//   "DejaVu Serif"      "Book", "Bold"
// Sizes are in points, one point per pixel (72 dpi).
//
// The system fonts, which live as long as the process (they are never
// deleted; do not delete them):
//   be_plain_font  DejaVu Sans Book, 12 points
//   be_bold_font   DejaVu Sans Bold, 12 points
//   be_fixed_font  DejaVu Sans Mono Book, 12 points
//
// A BFont is a plain value; copy it freely. Measuring may be done from any
// thread.
#ifndef _FONT_H
#define _FONT_H

#include <InterfaceDefs.h>
#include <SupportDefs.h>

namespace BPrivate {
class FontAccess;
}

#define B_FONT_FAMILY_LENGTH 63
#define B_FONT_STYLE_LENGTH 63
typedef char font_family[B_FONT_FAMILY_LENGTH + 1];
typedef char font_style[B_FONT_STYLE_LENGTH + 1];

// Which parts of a font SetFont() takes over.
enum {
	B_FONT_FAMILY_AND_STYLE = 0x00000001,
	B_FONT_SIZE = 0x00000002,
	B_FONT_SHEAR = 0x00000004,
	B_FONT_ROTATION = 0x00000008,
	B_FONT_SPACING = 0x00000010,
	B_FONT_ENCODING = 0x00000020,
	B_FONT_FACE = 0x00000040,
	B_FONT_FLAGS = 0x00000080,
	B_FONT_ALL = 0x000000FF,
};

// Faces, as bits.
enum {
	B_ITALIC_FACE = 0x0001,
	B_UNDERSCORE_FACE = 0x0002,
	B_NEGATIVE_FACE = 0x0004,
	B_OUTLINED_FACE = 0x0008,
	B_STRIKEOUT_FACE = 0x0010,
	B_BOLD_FACE = 0x0020,
	B_REGULAR_FACE = 0x0040,
};

enum {
	B_CHAR_SPACING = 0,
	B_STRING_SPACING = 1,
	B_BITMAP_SPACING = 2,
	B_FIXED_SPACING = 3,
};

enum {
	B_UNICODE_UTF8 = 0,
};

// Distances from the baseline up (ascent) and down (descent) and the gap
// between lines (leading), in pixels.
struct font_height {
			float			ascent;
			float			descent;
			float			leading;
};

class BFont {
public:
	// A copy of be_plain_font.
							BFont();
							BFont(const BFont& font);
							BFont(const BFont* font);

			BFont&			operator=(const BFont& font);
			bool			operator==(const BFont& font) const;
			bool			operator!=(const BFont& font) const;

	// B_NAME_NOT_FOUND (font unchanged) for a family or style the kits do
	// not have; a NULL style keeps the style when the family has it, else
	// takes "Book".
			status_t		SetFamilyAndStyle(const font_family family,
								const font_style style);
			void			GetFamilyAndStyle(font_family* family,
								font_style* style) const;
	// Sets the family and the style that matches face (B_BOLD_FACE,
	// B_ITALIC_FACE, B_REGULAR_FACE).
			status_t		SetFamilyAndFace(const font_family family,
								uint16 face);
			void			SetFace(uint16 face);
			uint16			Face() const;

	// Sizes below 1 become 1, above 10000 become 10000.
			void			SetSize(float size);
			float			Size() const;
			void			SetShear(float shear);
			float			Shear() const;
			void			SetRotation(float rotation);
			float			Rotation() const;
			void			SetSpacing(uint8 spacing);
			uint8			Spacing() const;
			void			SetEncoding(uint8 encoding);
			uint8			Encoding() const;
			void			SetFlags(uint32 flags);
			uint32			Flags() const;

	// The advance width of UTF-8 text in pixels: what DrawString moves the
	// pen by. NULL gives 0. length counts bytes; invalid UTF-8 is measured
	// as drawn (each bad byte as a replacement character).
			float			StringWidth(const char* string) const;
			float			StringWidth(const char* string,
								int32 length) const;
			void			GetStringWidths(const char* stringArray[],
								const int32 lengthArray[],
								int32 numStrings,
								float widthArray[]) const;
			void			GetHeight(font_height* height) const;

			void			PrintToStream() const;

private:
	friend class BPrivate::FontAccess;

			int32			fFamilyStyle;	// index of the face (kits/interface/private/FontPrivate.h)
			float			fSize;
			float			fShear;
			float			fRotation;
			uint8			fSpacing;
			uint8			fEncoding;
			uint16			fFace;
			uint32			fFlags;
};

extern const BFont* be_plain_font;
extern const BFont* be_bold_font;
extern const BFont* be_fixed_font;

int32 count_font_families();
status_t get_font_family(int32 index, font_family* name,
	uint32* flags = NULL);
int32 count_font_styles(font_family name);
status_t get_font_style(font_family family, int32 index, font_style* name,
	uint32* flags = NULL);

#endif // _FONT_H
