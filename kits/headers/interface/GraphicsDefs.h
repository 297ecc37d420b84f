// GraphicsDefs.h: colours, colour spaces, drawing modes and patterns.
#ifndef _GRAPHICS_DEFS_H
#define _GRAPHICS_DEFS_H

#include <SupportDefs.h>

// An 8-bit-per-channel colour. alpha 255 is opaque. Four bytes in the order
// red, green, blue, alpha (B_RGB_COLOR_TYPE flattens it as they stand).
struct rgb_color {
			uint8			red;
			uint8			green;
			uint8			blue;
			uint8			alpha;

			rgb_color&		set_to(uint8 r, uint8 g, uint8 b, uint8 a = 255)
							{
								red = r;
								green = g;
								blue = b;
								alpha = a;
								return *this;
							}
			bool			operator==(const rgb_color& other) const
							{
								return red == other.red
									&& green == other.green
									&& blue == other.blue
									&& alpha == other.alpha;
							}
			bool			operator!=(const rgb_color& other) const
							{ return !(*this == other); }
};

// Builds an rgb_color in one expression.
static inline rgb_color
make_color(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255)
{
	rgb_color color = {red, green, blue, alpha};
	return color;
}

// The kits' 256-colour palette for B_CMAP8 bitmaps: index_map() and
// color_map() translate (see Bitmap.h). Index B_TRANSPARENT_MAGIC_CMAP8 is
// transparent.
struct color_map {
			int32			id;
			rgb_color		color_list[256];
			uint8			inversion_map[256];
			uint8			index_map[32768];
};

// The palette itself; never NULL, never changes.
const color_map* system_colors();
// The palette index nearest to the colour (alpha is ignored; never 0xff).
uint8 index_for_color(rgb_color color);
uint8 index_for_color(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255);

// Pixels of these values are transparent in B_CMAP8 and in 32-bit bitmaps
// drawn with B_OP_OVER.
#define B_TRANSPARENT_MAGIC_CMAP8 0xff
#define B_TRANSPARENT_8_BIT 0xff
extern const rgb_color B_TRANSPARENT_COLOR;
extern const rgb_color B_TRANSPARENT_32_BIT;
#define B_TRANSPARENT_MAGIC_RGBA32 0x00777477

// Pixel layouts. The 32-bit spaces are stored little endian: the bytes of a
// pixel are blue, green, red, alpha.
enum color_space {
	B_NO_COLOR_SPACE = 0x0000,
	B_RGB32 = 0x0008,			// B, G, R, unused
	B_RGBA32 = 0x2008,			// B, G, R, A
	B_RGB24 = 0x0003,			// B, G, R
	B_RGB16 = 0x0005,			// 5 bits red, 6 green, 5 blue
	B_RGB15 = 0x0010,
	B_RGBA15 = 0x2010,
	B_CMAP8 = 0x0004,			// one byte: an index into system_colors()
	B_GRAY8 = 0x0002,
	B_GRAY1 = 0x0001,
	B_RGB32_BIG = 0x1008,
	B_RGBA32_BIG = 0x3008,
	B_RGB24_BIG = 0x1003,
	B_RGB16_BIG = 0x1005,
	B_RGB15_BIG = 0x1010,
	B_RGBA15_BIG = 0x3010,
	B_RGB32_LITTLE = B_RGB32,
	B_RGBA32_LITTLE = B_RGBA32,
	B_RGB24_LITTLE = B_RGB24,
	B_RGB16_LITTLE = B_RGB16,
	B_RGB15_LITTLE = B_RGB15,
	B_RGBA15_LITTLE = B_RGBA15,
};

// Bytes per pixel-row alignment and pixel size of a colour space. Returns
// B_BAD_VALUE for spaces the kits do not draw.
status_t get_pixel_size_for(color_space space, size_t* pixelChunk,
	size_t* rowAlignment, size_t* pixelsPerChunk);

// How a drawing operation combines its colour with what is there.
enum drawing_mode {
	B_OP_COPY = 0,		// the source replaces the destination
	B_OP_OVER = 1,		// transparent source pixels leave the destination
	B_OP_ERASE = 2,		// source pixels that are not transparent paint the
						// low colour
	B_OP_INVERT = 3,	// the destination is inverted where the source draws
	B_OP_ADD = 4,
	B_OP_SUBTRACT = 5,
	B_OP_BLEND = 6,		// the average of source and destination
	B_OP_MIN = 7,
	B_OP_MAX = 8,
	B_OP_SELECT = 9,
	B_OP_ALPHA = 10,	// the source's alpha channel blends it over
};

enum source_alpha {
	B_PIXEL_ALPHA = 0,
	B_CONSTANT_ALPHA = 1,
};

enum alpha_function {
	B_ALPHA_OVERLAY = 0,
	B_ALPHA_COMPOSITE = 1,
};

// An 8 by 8 bit pattern: set bits paint the high colour, clear bits the
// low colour.
struct pattern {
			uint8			data[8];
};

extern const pattern B_SOLID_HIGH;		// all high colour
extern const pattern B_MIXED_COLORS;	// a checkerboard of both
extern const pattern B_SOLID_LOW;		// all low colour

// Identifies a screen; only B_MAIN_SCREEN_ID exists.
struct screen_id {
			int32			id;
};

extern const screen_id B_MAIN_SCREEN_ID;

#endif // _GRAPHICS_DEFS_H
