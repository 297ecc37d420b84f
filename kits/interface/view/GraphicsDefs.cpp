// GraphicsDefs.cpp: the kits' palette, the user interface colours, tints,
// patterns and the double-click interval.
#include <GraphicsDefs.h>
#include <InterfaceDefs.h>

#include <Point.h>

#include <atomic>
#include <mutex>

#include "Display.h"


const rgb_color B_TRANSPARENT_COLOR = {0x77, 0x74, 0x77, 0x00};
const rgb_color B_TRANSPARENT_32_BIT = {0x77, 0x74, 0x77, 0x00};

const pattern B_SOLID_HIGH = {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
	0xff}};
const pattern B_MIXED_COLORS = {{0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa,
	0x55}};
const pattern B_SOLID_LOW = {{0, 0, 0, 0, 0, 0, 0, 0}};

const screen_id B_MAIN_SCREEN_ID = {0};


namespace {

// The palette: 32 greys from black to white, the 6 x 6 x 6 colour cube
// (levels 0, 51, ..., 255), seven colours the user interface uses often,
// and the transparent index. Fixed, so that a B_CMAP8 icon means the same
// everywhere.
void
BuildPalette(color_map* map)
{
	map->id = 0;
	int32 index = 0;
	for (int32 i = 0; i < 32; i++) {
		uint8 level = (uint8)((i * 255 + 15) / 31);
		map->color_list[index++] = make_color(level, level, level);
	}
	for (int32 r = 0; r < 6; r++) {
		for (int32 g = 0; g < 6; g++) {
			for (int32 b = 0; b < 6; b++) {
				map->color_list[index++] = make_color(r * 51, g * 51,
					b * 51);
			}
		}
	}
	const rgb_color extras[] = {
		{216, 216, 216, 255},	// panel background
		{232, 232, 232, 255},	// lighter panel
		{184, 184, 184, 255},	// darker panel
		{152, 152, 152, 255},	// shadow
		{255, 203, 0, 255},		// window tab yellow
		{51, 102, 152, 255},	// desktop blue
		{0, 0, 229, 255},		// keyboard navigation
	};
	for (const rgb_color& color : extras)
		map->color_list[index++] = color;
	// index is now 255, the transparent index.
	map->color_list[index] = B_TRANSPARENT_COLOR;

	// Nearest palette colour for every 15-bit colour; the transparent
	// index never answers.
	for (int32 v = 0; v < 32768; v++) {
		int32 r = ((v >> 10) & 0x1f) * 255 / 31;
		int32 g = ((v >> 5) & 0x1f) * 255 / 31;
		int32 b = (v & 0x1f) * 255 / 31;
		int32 best = 0;
		int32 bestDistance = 1 << 30;
		for (int32 i = 0; i < 255; i++) {
			const rgb_color& p = map->color_list[i];
			int32 dr = r - p.red;
			int32 dg = g - p.green;
			int32 db = b - p.blue;
			int32 distance = dr * dr * 3 + dg * dg * 4 + db * db * 2;
			if (distance < bestDistance) {
				bestDistance = distance;
				best = i;
			}
		}
		map->index_map[v] = (uint8)best;
	}
	for (int32 i = 0; i < 255; i++) {
		rgb_color c = map->color_list[i];
		int32 v = (((255 - c.red) >> 3) << 10) | (((255 - c.green) >> 3) << 5)
			| ((255 - c.blue) >> 3);
		map->inversion_map[i] = map->index_map[v];
	}
	map->inversion_map[255] = 255;
}


std::atomic<bigtime_t> sClickSpeed(500000);

} // namespace


const color_map*
system_colors()
{
	static color_map* sMap = [] {
		color_map* map = new color_map;
		BuildPalette(map);
		return map;
	}();
	return sMap;
}


uint8
index_for_color(rgb_color color)
{
	return index_for_color(color.red, color.green, color.blue, color.alpha);
}


uint8
index_for_color(uint8 red, uint8 green, uint8 blue, uint8 alpha)
{
	// A full search rather than the 15-bit index_map: every colour of the
	// palette must find its own index, which the coarser map cannot
	// promise. 255 comparisons are cheap beside what a caller does with
	// the index.
	const color_map* map = system_colors();
	int32 best = 0;
	int32 bestDistance = 1 << 30;
	for (int32 i = 0; i < 255; i++) {
		const rgb_color& p = map->color_list[i];
		int32 dr = red - p.red;
		int32 dg = green - p.green;
		int32 db = blue - p.blue;
		int32 distance = dr * dr * 3 + dg * dg * 4 + db * db * 2;
		if (distance < bestDistance) {
			bestDistance = distance;
			best = i;
			if (distance == 0)
				break;
		}
	}
	return (uint8)best;
}


status_t
get_pixel_size_for(color_space space, size_t* pixelChunk,
	size_t* rowAlignment, size_t* pixelsPerChunk)
{
	size_t chunk = 0;
	switch (space) {
		case B_RGB32:
		case B_RGBA32:
		case B_RGB32_BIG:
		case B_RGBA32_BIG:
			chunk = 4;
			break;
		case B_RGB24:
		case B_RGB24_BIG:
			chunk = 3;
			break;
		case B_RGB16:
		case B_RGB15:
		case B_RGBA15:
		case B_RGB16_BIG:
		case B_RGB15_BIG:
		case B_RGBA15_BIG:
			chunk = 2;
			break;
		case B_CMAP8:
		case B_GRAY8:
			chunk = 1;
			break;
		default:
			return B_BAD_VALUE;
	}
	if (pixelChunk != NULL)
		*pixelChunk = chunk;
	if (rowAlignment != NULL)
		*rowAlignment = 4;
	if (pixelsPerChunk != NULL)
		*pixelsPerChunk = 1;
	return B_OK;
}


rgb_color
ui_color(color_which which)
{
	switch (which) {
		case B_PANEL_BACKGROUND_COLOR:
		case B_MENU_BACKGROUND_COLOR:
			return make_color(216, 216, 216);
		case B_WINDOW_TAB_COLOR:
			return make_color(255, 203, 0);
		case B_KEYBOARD_NAVIGATION_COLOR:
			return make_color(0, 0, 229);
		case B_DESKTOP_COLOR:
			return make_color(51, 102, 152);
		case B_MENU_SELECTION_BACKGROUND_COLOR:
			return make_color(168, 168, 168);
		case B_MENU_ITEM_TEXT_COLOR:
		case B_MENU_SELECTED_ITEM_TEXT_COLOR:
		case B_MENU_SELECTED_BORDER_COLOR:
		case B_PANEL_TEXT_COLOR:
		case B_DOCUMENT_TEXT_COLOR:
		case B_CONTROL_TEXT_COLOR:
		case B_NAVIGATION_PULSE_COLOR:
		case B_SHADOW_COLOR:
		case B_TOOLTIP_TEXT_COLOR:
		case B_WINDOW_TEXT_COLOR:
			return make_color(0, 0, 0);
		case B_DOCUMENT_BACKGROUND_COLOR:
		case B_SHINE_COLOR:
			return make_color(255, 255, 255);
		case B_CONTROL_BACKGROUND_COLOR:
			return make_color(245, 245, 245);
		case B_CONTROL_BORDER_COLOR:
			return make_color(172, 172, 172);
		case B_CONTROL_HIGHLIGHT_COLOR:
			return make_color(102, 152, 203);
		case B_TOOLTIP_BACKGROUND_COLOR:
			return make_color(255, 255, 0);
		case B_WINDOW_INACTIVE_TAB_COLOR:
			return make_color(232, 232, 232);
		case B_WINDOW_INACTIVE_TEXT_COLOR:
			return make_color(80, 80, 80);
		case B_SUCCESS_COLOR:
			return make_color(0, 255, 0);
		case B_FAILURE_COLOR:
			return make_color(255, 0, 0);
		default:
			return make_color(0, 0, 0);
	}
}


static uint8
tint_channel(uint8 value, float tint)
{
	float result;
	if (tint < 1.0f)
		result = value + (255 - value) * (1.0f - tint);
	else
		result = value * (2.0f - tint);
	result += 0.5f;
	if (result < 0.0f)
		return 0;
	if (result > 255.0f)
		return 255;
	return (uint8)result;
}


rgb_color
tint_color(rgb_color color, float tint)
{
	// NaN fails both comparisons and is treated as no tint at all.
	if (!(tint >= 0.0f))
		tint = tint < 0.0f ? 0.0f : 1.0f;
	if (tint > 2.0f)
		tint = 2.0f;
	rgb_color result;
	result.red = tint_channel(color.red, tint);
	result.green = tint_channel(color.green, tint);
	result.blue = tint_channel(color.blue, tint);
	result.alpha = color.alpha;
	return result;
}


status_t
get_click_speed(bigtime_t* speed)
{
	if (speed == NULL)
		return B_BAD_VALUE;
	*speed = sClickSpeed.load();
	return B_OK;
}


status_t
set_click_speed(bigtime_t speed)
{
	if (speed < 0)
		return B_BAD_VALUE;
	sClickSpeed.store(speed);
	return B_OK;
}


status_t
get_mouse(BPoint* where, uint32* buttons)
{
	BPrivate::Display::Default()->GetMouse(where, buttons);
	return B_OK;
}


uint32
modifiers()
{
	return BPrivate::Display::Default()->Modifiers();
}


int32
count_workspaces()
{
	return 1;
}


int32
current_workspace()
{
	return 0;
}
