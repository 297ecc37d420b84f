// icons: writes the icons an executable carries in its resources (the mini
// icon, 16 by 16, and the large icon, 32 by 32) as the desktop's icon theme
// wants them: PREFIX-SIZE.png for each size asked for (16 is the mini icon,
// every other size the large icon scaled by whole pixels, nearest first, so
// the picture stays crisp) and PREFIX.svg, the large icon drawn one square
// per pixel, the same picture at any size.
//
//   icons EXECUTABLE PREFIX SIZE...
//
// Transparent pixels (B_TRANSPARENT_MAGIC_CMAP8) are fully transparent.
// Exit status 1 with a line on standard error when the executable has no
// such icon or a file cannot be written.

#include <AppFileInfo.h>
#include <Bitmap.h>
#include <File.h>
#include <GraphicsDefs.h>

#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

struct Pixel {
	uint8	red;
	uint8	green;
	uint8	blue;
	uint8	alpha;
};


bool
ReadIcon(BAppFileInfo& info, icon_size which, int side, Pixel* pixels)
{
	BBitmap bitmap(BRect(0, 0, side - 1, side - 1), B_CMAP8);
	if (bitmap.InitCheck() != B_OK || info.GetIcon(&bitmap, which) != B_OK)
		return false;
	const color_map* map = system_colors();
	const uint8* bits = (const uint8*)bitmap.Bits();
	for (int y = 0; y < side; y++) {
		for (int x = 0; x < side; x++) {
			uint8 index = bits[y * bitmap.BytesPerRow() + x];
			rgb_color color = map->color_list[index];
			Pixel& pixel = pixels[y * side + x];
			pixel.red = color.red;
			pixel.green = color.green;
			pixel.blue = color.blue;
			pixel.alpha = index == B_TRANSPARENT_MAGIC_CMAP8 ? 0 : 255;
		}
	}
	return true;
}


// The picture of side by side pixels scaled to size by nearest pixel.
bool
WritePng(const std::string& path, const Pixel* pixels, int side, int size)
{
	std::vector<Pixel> scaled((size_t)size * size);
	for (int y = 0; y < size; y++) {
		for (int x = 0; x < size; x++)
			scaled[(size_t)y * size + x] = pixels[(y * side / size) * side
				+ x * side / size];
	}
	png_image image;
	memset(&image, 0, sizeof(image));
	image.version = PNG_IMAGE_VERSION;
	image.width = size;
	image.height = size;
	image.format = PNG_FORMAT_RGBA;
	return png_image_write_to_file(&image, path.c_str(), 0, scaled.data(), 0,
		NULL) != 0;
}


// One rectangle per run of equal pixels in a row keeps the file small.
bool
WriteSvg(const std::string& path, const Pixel* pixels, int side)
{
	FILE* file = fopen(path.c_str(), "w");
	if (file == NULL)
		return false;
	fprintf(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
		"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\""
		" viewBox=\"0 0 %d %d\" shape-rendering=\"crispEdges\">\n",
		side, side, side, side);
	for (int y = 0; y < side; y++) {
		int x = 0;
		while (x < side) {
			const Pixel& first = pixels[y * side + x];
			int end = x + 1;
			while (end < side
				&& memcmp(&pixels[y * side + end], &first, sizeof(Pixel)) == 0)
				end++;
			if (first.alpha != 0) {
				fprintf(file, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"1\""
					" fill=\"#%02x%02x%02x\"/>\n", x, y, end - x, first.red,
					first.green, first.blue);
			}
			x = end;
		}
	}
	fprintf(file, "</svg>\n");
	return fclose(file) == 0;
}

}	// namespace


int
main(int argc, char** argv)
{
	if (argc < 4) {
		fprintf(stderr, "usage: icons EXECUTABLE PREFIX SIZE...\n");
		return 1;
	}
	BFile file(argv[1], B_READ_ONLY);
	BAppFileInfo info(&file);
	if (file.InitCheck() != B_OK || info.InitCheck() != B_OK) {
		fprintf(stderr, "icons: cannot read the resources of %s\n", argv[1]);
		return 1;
	}
	Pixel mini[16 * 16];
	Pixel large[32 * 32];
	if (!ReadIcon(info, B_MINI_ICON, 16, mini)
		|| !ReadIcon(info, B_LARGE_ICON, 32, large)) {
		fprintf(stderr, "icons: %s carries no mini and large icon\n", argv[1]);
		return 1;
	}
	std::string prefix = argv[2];
	for (int i = 3; i < argc; i++) {
		char* end;
		long size = strtol(argv[i], &end, 10);
		if (end == argv[i] || *end != '\0' || size < 16 || size > 1024) {
			fprintf(stderr, "icons: a size is 16 to 1024 pixels, not %s\n",
				argv[i]);
			return 1;
		}
		std::string path = prefix + "-" + argv[i] + ".png";
		bool ok = size == 16 ? WritePng(path, mini, 16, 16)
			: WritePng(path, large, 32, (int)size);
		if (!ok) {
			fprintf(stderr, "icons: cannot write %s\n", path.c_str());
			return 1;
		}
	}
	if (!WriteSvg(prefix + ".svg", large, 32)) {
		fprintf(stderr, "icons: cannot write %s.svg\n", argv[2]);
		return 1;
	}
	return 0;
}
