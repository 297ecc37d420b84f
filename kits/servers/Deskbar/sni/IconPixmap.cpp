// IconPixmap.cpp: scaling a replicant's picture to the panel's sizes.
#include "IconPixmap.h"

#include <algorithm>

#include "CairoLock.h"

namespace BPrivate {

namespace {

// Turns a cairo picture into unpremultiplied icon bytes at the panel's sizes, and remembers each
// view's last pixels so that an unchanged redraw costs no scaling. IconCache::Changed copies the
// pixels, compares them, and only on a difference calls make_icon_pixmaps, which runs scaled once
// per size. The cairo lock is taken by make_icon_pixmaps and picture_pixels; scaled relies on its
// caller holding it.
IconPixmap
scaled(cairo_surface_t* picture, int32 size)
{
	int width = cairo_image_surface_get_width(picture);
	int height = cairo_image_surface_get_height(picture);
	int longest = std::max(width, height);

	IconPixmap pixmap;
	pixmap.width = size;
	pixmap.height = size;
	// Zero bytes are transparent pixels, so a picture without extent still yields an icon of the
	// full size.
	pixmap.bytes.assign((size_t)size * size * 4, 0);
	if (longest <= 0)
		return pixmap;

	cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
		size, size);
	cairo_t* cr = cairo_create(target);
	// The longer side fills the icon and the shorter is centred: 16 by 8 at size 48 gives scale 3,
	// a 48 by 24 image and an offset of (0, 12). Translating before scaling keeps that offset in
	// target pixels.
	double scale = (double)size / longest;
	cairo_translate(cr, (size - width * scale) / 2, (size - height * scale) / 2);
	cairo_scale(cr, scale, scale);
	cairo_set_source_surface(cr, picture, 0, 0);
	// Whole factors keep the pixel art's edges sharp.
	cairo_pattern_set_filter(cairo_get_source(cr),
		size % longest == 0 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
	cairo_rectangle(cr, 0, 0, width, height);
	cairo_fill(cr);
	cairo_destroy(cr);
	cairo_surface_flush(target);

	const uint8* data = cairo_image_surface_get_data(target);
	int stride = cairo_image_surface_get_stride(target);
	uint8* out = pixmap.bytes.data();
	for (int y = 0; y < size; y++) {
		const uint32* row = (const uint32*)(data + (size_t)y * stride);
		for (int x = 0; x < size; x++) {
			uint32 pixel = row[x];
			uint32 alpha = pixel >> 24;
			uint32 red = (pixel >> 16) & 0xff;
			uint32 green = (pixel >> 8) & 0xff;
			uint32 blue = pixel & 0xff;
			// Undoes the premultiplication, rounding to nearest: alpha 128 with red 64 gives (64 *
			// 255 + 64) / 128 = 128. Alpha 0 would divide by zero, and 255 needs no change.
			if (alpha != 0 && alpha != 255) {
				red = std::min<uint32>(255, (red * 255 + alpha / 2) / alpha);
				green = std::min<uint32>(255,
					(green * 255 + alpha / 2) / alpha);
				blue = std::min<uint32>(255, (blue * 255 + alpha / 2) / alpha);
			}
			*out++ = (uint8)alpha;
			*out++ = (uint8)red;
			*out++ = (uint8)green;
			*out++ = (uint8)blue;
		}
	}
	cairo_surface_destroy(target);
	return pixmap;
}

}	// namespace


std::vector<IconPixmap>
make_icon_pixmaps(cairo_surface_t* picture)
{
	CairoLocker locker(cairo_lock());
	std::vector<IconPixmap> pixmaps;
	for (int32 size : kIconSizes)
		pixmaps.push_back(scaled(picture, size));
	return pixmaps;
}


std::vector<uint32>
picture_pixels(cairo_surface_t* picture)
{
	CairoLocker locker(cairo_lock());
	cairo_surface_flush(picture);
	int width = cairo_image_surface_get_width(picture);
	int height = cairo_image_surface_get_height(picture);
	int stride = cairo_image_surface_get_stride(picture);
	const uint8* data = cairo_image_surface_get_data(picture);
	std::vector<uint32> pixels;
	pixels.reserve((size_t)width * height + 2);
	// The size goes first so that pictures of different shape never compare equal, such as 2 by 8
	// and 4 by 4 with the same 16 pixels.
	pixels.push_back((uint32)width);
	pixels.push_back((uint32)height);
	for (int y = 0; y < height; y++) {
		const uint32* row = (const uint32*)(data + (size_t)y * stride);
		pixels.insert(pixels.end(), row, row + width);
	}
	return pixels;
}



IconPixmaps
IconCache::Changed(BView* view, cairo_surface_t* picture)
{
	std::vector<uint32> pixels = picture_pixels(picture);
	{
		std::lock_guard<std::mutex> locker(fLock);
		// A view not seen before gets an empty entry, which differs from every picture because
		// those hold at least the two size values.
		std::vector<uint32>& last = fLast[view];
		if (last == pixels)
			return NULL;
		last.swap(pixels);
	}
	return std::make_shared<std::vector<IconPixmap>>(
		make_icon_pixmaps(picture));
}


// Entries are keyed by address alone. If a removed view's entry stayed, a new view at the same
// address with the same picture would count as unchanged and get no pixmaps.
void
IconCache::Keep(const std::set<BView*>& views)
{
	std::lock_guard<std::mutex> locker(fLock);
	for (auto it = fLast.begin(); it != fLast.end();) {
		if (views.count(it->first) == 0)
			it = fLast.erase(it);
		else
			++it;
	}
}

} // namespace BPrivate
