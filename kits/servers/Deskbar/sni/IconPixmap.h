// IconPixmap.h: a replicant's picture in the form StatusNotifierItem's
// IconPixmap carries it.
//
// Each pixmap is width, height and width * height pixels of ARGB32 in
// network byte order (the bytes A, R, G, B of each pixel, left to right,
// top to bottom), not premultiplied. Panels pick the size nearest their
// own, so every size they commonly ask for is offered: the 16 by 16 pixels
// a BeOS tray item draws are scaled by whole factors where one fits (32,
// 48) and smoothly otherwise (22, 24), centred when the view is not square.
#ifndef _ICON_PIXMAP_H
#define _ICON_PIXMAP_H

#include <SupportDefs.h>

#include <cairo.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class BView;

namespace BPrivate {

struct IconPixmap {
			int32			width;
			int32			height;
			std::vector<uint8> bytes;
};

static const int32 kIconSizes[] = { 16, 22, 24, 32, 48 };

// The pixmaps of a picture (a premultiplied ARGB32 image surface, as
// render_view makes it), one per kIconSizes entry.
std::vector<IconPixmap> make_icon_pixmaps(cairo_surface_t* picture);

// The pixels of a picture, to tell whether a redraw changed anything.
std::vector<uint32> picture_pixels(cairo_surface_t* picture);

typedef std::shared_ptr<std::vector<IconPixmap>> IconPixmaps;

// The last picture of each view, so that only a redraw that changed it
// makes new pixmaps. Any thread.
class IconCache {
public:
	// The pixmaps of the new picture (not taken), or NULL when it shows
	// what the last one did.
			IconPixmaps		Changed(BView* view, cairo_surface_t* picture);
	// Forgets every view but these.
			void			Keep(const std::set<BView*>& views);

private:
			std::mutex		fLock;
			std::map<BView*, std::vector<uint32>> fLast;	// guarded
};

} // namespace BPrivate

#endif // _ICON_PIXMAP_H
