// FontFaces.cpp: the DejaVu faces through FreeType, as cairo scaled fonts,
// and the text metrics of the drawing backend.
#include "DrawingLibrary.h"

#include "CairoLock.h"
#include "FontPrivate.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <cairo-ft.h>
#include <ft2build.h>
#include <pixman.h>
#include FT_FREETYPE_H


namespace BPrivate {

std::recursive_mutex&
cairo_lock()
{
	// Never destroyed: window threads may paint while the process ends.
	static std::recursive_mutex* sLock = new std::recursive_mutex;
	return *sLock;
}


namespace {

// Marks the faces made here from the DejaVu files: their glyphs load
// unhinted, as the scaled fonts below ask, so show_text() may render them.
const cairo_user_data_key_t kOwnFaceKey = {};

// The largest mask show_text() makes for one text, in pixels; a longer
// text goes through cairo.
const int32 kMaxTextMaskSide = 8192;
const int64 kMaxTextMaskPixels = 4 * 1024 * 1024;

struct FaceTable {
	std::mutex lock;
	FT_Library library = NULL;
	std::vector<bool> loaded = std::vector<bool>(FontAccess::CountFaces());
	std::vector<cairo_font_face_t*> faces
		= std::vector<cairo_font_face_t*>(FontAccess::CountFaces());
	// (face, size bits) -> scaled font; guarded by lock. The cache is
	// bounded: when it is full it is emptied, which costs only a rebuild.
	std::map<std::pair<int32, uint32>, cairo_scaled_font_t*> scaled;
};


FaceTable&
Table()
{
	// Never destroyed: fonts are used until the process ends, also by
	// threads that outlive static destruction.
	static FaceTable* sTable = new FaceTable;
	return *sTable;
}


cairo_font_face_t*
LoadFace(FaceTable& table, int32 index)
{
	if (table.loaded[index])
		return table.faces[index];
	table.loaded[index] = true;

	cairo_font_face_t* face = NULL;
	if (table.library == NULL && FT_Init_FreeType(&table.library) != 0)
		table.library = NULL;
	if (table.library != NULL) {
		std::string path = std::string(kFontDirectory) + "/"
			+ FontAccess::FaceAt(index).file;
		FT_Face ftFace;
		if (FT_New_Face(table.library, path.c_str(), 0, &ftFace) == 0) {
			// The FreeType face lives as long as the process, like the
			// cairo face made from it.
			face = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
			cairo_font_face_set_user_data(face, &kOwnFaceKey, face, NULL);
		}
	}
	if (face == NULL || cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
		if (face != NULL)
			cairo_font_face_destroy(face);
		const FontFaceInfo& info = FontAccess::FaceAt(index);
		face = cairo_toy_font_face_create(
			strstr(info.family, "Mono") != NULL ? "monospace" : "sans-serif",
			(info.face & B_ITALIC_FACE) != 0
				? CAIRO_FONT_SLANT_OBLIQUE : CAIRO_FONT_SLANT_NORMAL,
			(info.face & B_BOLD_FACE) != 0
				? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
	}
	table.faces[index] = face;
	return face;
}

// What cairo said of one character on one scaled font.
struct GlyphInfo {
	unsigned long	index;
	double			xAdvance;
	double			yAdvance;
	bool			known = false;
};

// A glyph rendered by FreeType at the origin: its coverage, and where its
// top left corner is from the origin (left, up). Each row of values is
// kGlyphRowAlignment bytes wide or a multiple, its end past the width
// zero, so that rows are added into a text's mask that many bytes at a
// time.
const int32 kGlyphRowAlignment = 8;

struct GlyphBitmap {
	int32				left = 0;
	int32				top = 0;
	int32				width = 0;
	int32				rows = 0;
	int32				stride = 0;
	std::vector<uint8>	values;
};

// The characters of one scaled font met so far, kept as the font's user
// data and used under the cairo lock. Latin-1 is looked up directly; the
// rest is bounded: when full it is emptied, which costs only lookups.
struct GlyphCache {
	GlyphInfo		latin[256];
	std::unordered_map<uint32, GlyphInfo> others;
	// Glyph index -> its rendering (show_text), within the budget below.
	std::unordered_map<unsigned long, GlyphBitmap> bitmaps;
	size_t			bitmapBytes = 0;
};

const cairo_user_data_key_t kGlyphCacheKey = {};
const size_t kGlyphCacheOthers = 4096;

// What the renderings of all fonts together may keep: the glyphs of the
// texts a program shows again and again (menus, labels), a fraction of
// cairo's own glyph cache. Beyond it glyphs are rendered each time they
// are drawn. Counted under the cairo lock.
const size_t kGlyphBitmapBudget = 64 * 1024;
size_t sGlyphBitmapBytes = 0;


// What a kept rendering costs, its table entry included.
size_t
glyph_bitmap_size(const GlyphBitmap& bitmap)
{
	return bitmap.values.size() + sizeof(GlyphBitmap) + 32;
}


void
free_glyph_cache(void* data)
{
	GlyphCache* cache = (GlyphCache*)data;
	sGlyphBitmapBytes -= std::min(sGlyphBitmapBytes, cache->bitmapBytes);
	delete cache;
}


// The font's cache, made on first use; NULL when cairo cannot keep it.
GlyphCache*
glyph_cache(cairo_scaled_font_t* font)
{
	if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS)
		return NULL;
	GlyphCache* cache = (GlyphCache*)cairo_scaled_font_get_user_data(font,
		&kGlyphCacheKey);
	if (cache != NULL)
		return cache;
	cache = new GlyphCache;
	if (cairo_scaled_font_set_user_data(font, &kGlyphCacheKey, cache,
			free_glyph_cache) != CAIRO_STATUS_SUCCESS) {
		delete cache;
		return NULL;
	}
	return cache;
}


// Whether the font is one of the faces made here from the DejaVu files.
bool
own_face(cairo_scaled_font_t* font)
{
	return cairo_scaled_font_get_type(font) == CAIRO_FONT_TYPE_FT
		&& cairo_font_face_get_user_data(cairo_scaled_font_get_font_face(font),
			&kOwnFaceKey) != NULL;
}


// The glyph of the character in the face, as cairo finds it (through
// fontconfig's lookup): in the face's Unicode map, else in a symbol map,
// where U+0000 to U+00FF also stand at U+F000 to U+F0FF; 0 when the face
// has none. The face is left with its Unicode map selected.
FT_UInt
char_index(FT_Face face, uint32 character)
{
	if (face->charmap == NULL
		|| face->charmap->encoding != FT_ENCODING_UNICODE)
		FT_Select_Charmap(face, FT_ENCODING_UNICODE);
	FT_UInt index = face->charmap != NULL
		&& face->charmap->encoding == FT_ENCODING_UNICODE
		? FT_Get_Char_Index(face, character) : 0;
	if (index != 0 || FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) != 0)
		return index;
	index = FT_Get_Char_Index(face, character);
	if (index == 0 && character < 0x100)
		index = FT_Get_Char_Index(face, character + 0xf000);
	FT_Select_Charmap(face, FT_ENCODING_UNICODE);
	return index;
}


// The glyph and advance of the character: as cairo lays the character out
// alone, its advance is where the text after it starts. The kit's own faces
// are looked up in FreeType's map directly.
const GlyphInfo*
glyph_info(cairo_scaled_font_t* font, GlyphCache* cache,
	const unsigned char* bytes, int length, uint32 character)
{
	GlyphInfo* info;
	if (character < 256)
		info = &cache->latin[character];
	else {
		if (cache->others.size() >= kGlyphCacheOthers
			&& cache->others.count(character) == 0)
			cache->others.clear();
		info = &cache->others[character];
	}
	if (info->known)
		return info;
	cairo_glyph_t glyph = { 0, 0, 0 };
	if (own_face(font)) {
		FT_Face face = cairo_ft_scaled_font_lock_face(font);
		if (face == NULL)
			return NULL;
		glyph.index = char_index(face, character);
		cairo_ft_scaled_font_unlock_face(font);
	} else {
		cairo_glyph_t* glyphs = NULL;
		int count = 0;
		cairo_status_t status = cairo_scaled_font_text_to_glyphs(font, 0, 0,
			(const char*)bytes, length, &glyphs, &count, NULL, NULL, NULL);
		if (status == CAIRO_STATUS_SUCCESS && count == 1)
			glyph.index = glyphs[0].index;
		cairo_glyph_free(glyphs);
		if (status != CAIRO_STATUS_SUCCESS || count != 1)
			return NULL;
	}
	cairo_text_extents_t extents;
	cairo_scaled_font_glyph_extents(font, &glyph, 1, &extents);
	info->index = glyph.index;
	info->xAdvance = extents.x_advance;
	info->yAdvance = extents.y_advance;
	info->known = cairo_scaled_font_status(font) == CAIRO_STATUS_SUCCESS;
	return info->known ? info : NULL;
}

} // namespace


bool
layout_text(cairo_scaled_font_t* font, const char* utf8, double x, double y,
	std::vector<cairo_glyph_t>* glyphs, double* endX, double* endY)
{
	GlyphCache* cache = glyph_cache(font);
	if (cache == NULL)
		return false;
	size_t first = glyphs != NULL ? glyphs->size() : 0;
	const unsigned char* text = (const unsigned char*)utf8;
	const unsigned char* end = text + strlen(utf8);
	while (text < end) {
		uint32 character;
		int length = decode_utf8(text, end - text, &character);
		const GlyphInfo* info = length > 0
			? glyph_info(font, cache, text, length, character) : NULL;
		if (info == NULL) {
			if (glyphs != NULL)
				glyphs->resize(first);
			return false;
		}
		if (glyphs != NULL)
			glyphs->push_back(cairo_glyph_t{info->index, x, y});
		x += info->xAdvance;
		y += info->yAdvance;
		text += length;
	}
	*endX = x;
	*endY = y;
	return true;
}


cairo_scaled_font_t*
scaled_font(const BFont& font)
{
	CairoLocker cairoLocker(cairo_lock());
	FaceTable& table = Table();
	int32 index = FontAccess::FaceIndex(font);
	if (index < 0 || index >= FontAccess::CountFaces())
		index = 0;
	float size = font.Size();
	uint32 sizeBits;
	memcpy(&sizeBits, &size, sizeof(sizeBits));

	std::lock_guard<std::mutex> guard(table.lock);
	auto key = std::make_pair(index, sizeBits);
	auto found = table.scaled.find(key);
	if (found != table.scaled.end())
		return cairo_scaled_font_reference(found->second);

	if (table.scaled.size() >= 64) {
		for (auto& entry : table.scaled)
			cairo_scaled_font_destroy(entry.second);
		table.scaled.clear();
	}

	cairo_font_face_t* face = LoadFace(table, index);
	cairo_matrix_t fontMatrix;
	cairo_matrix_t ctm;
	cairo_matrix_init_scale(&fontMatrix, size, size);
	cairo_matrix_init_identity(&ctm);
	// Unhinted outlines and metrics: the same widths on every machine and
	// at every position.
	cairo_font_options_t* options = cairo_font_options_create();
	cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
	cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
	cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
	cairo_scaled_font_t* scaled = cairo_scaled_font_create(face, &fontMatrix,
		&ctm, options);
	cairo_font_options_destroy(options);
	table.scaled[key] = scaled;
	return cairo_scaled_font_reference(scaled);
}


namespace {

// The coverage of one glyph as FreeType renders it, placed in device
// pixels: its top left corner at (left, top). values is the glyph's
// rendering, kept by the font's cache or by the caller.
struct GlyphCoverage {
	int32					left;
	int32					top;
	int32					width;
	int32					rows;
	int32					stride;
	const uint8*			values;
};


// Renders the glyph as cairo's image backend would for this font (outline
// loaded unhinted, grey coverage); false when it is not a plain grey
// outline.
bool
render_glyph(FT_Face face, unsigned long index, GlyphBitmap* bitmap)
{
	if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING) != 0
		|| face->glyph->format != FT_GLYPH_FORMAT_OUTLINE
		|| FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
		return false;
	const FT_GlyphSlot slot = face->glyph;
	const FT_Bitmap& rendering = slot->bitmap;
	bitmap->left = slot->bitmap_left;
	bitmap->top = slot->bitmap_top;
	bitmap->width = (int32)rendering.width;
	bitmap->rows = (int32)rendering.rows;
	if (bitmap->width == 0 || bitmap->rows == 0)
		return true;
	if (rendering.pixel_mode != FT_PIXEL_MODE_GRAY
		|| rendering.num_grays != 256
		|| rendering.pitch < (int)rendering.width)
		return false;
	bitmap->stride = (bitmap->width + kGlyphRowAlignment - 1)
		/ kGlyphRowAlignment * kGlyphRowAlignment;
	bitmap->values.assign((size_t)bitmap->stride * bitmap->rows, 0);
	for (int32 row = 0; row < bitmap->rows; row++) {
		memcpy(&bitmap->values[(size_t)row * bitmap->stride],
			rendering.buffer + (ptrdiff_t)row * rendering.pitch,
			bitmap->width);
	}
	return true;
}


// Renders the glyphs as cairo's image backend would for this font (origin
// rounded to the nearest pixel); false when a glyph is not a plain grey
// outline, which cairo then draws. A glyph's rendering does not depend on
// where it stands, so the font's cache keeps it while the budget lasts;
// the rest is rendered into rendered, which must outlive coverage.
bool
render_glyphs(cairo_scaled_font_t* font, const cairo_glyph_t* glyphs,
	int count, double offsetX, double offsetY,
	std::vector<GlyphCoverage>* coverage, std::deque<GlyphBitmap>* rendered)
{
	GlyphCache* cache = glyph_cache(font);
	FT_Face face = NULL;
	bool drawable = true;
	for (int i = 0; i < count && drawable; i++) {
		const GlyphBitmap* bitmap = NULL;
		if (cache != NULL) {
			auto found = cache->bitmaps.find(glyphs[i].index);
			if (found != cache->bitmaps.end())
				bitmap = &found->second;
		}
		if (bitmap == NULL) {
			if (face == NULL)
				face = cairo_ft_scaled_font_lock_face(font);
			GlyphBitmap made;
			if (face == NULL || !render_glyph(face, glyphs[i].index, &made)) {
				drawable = false;
				break;
			}
			size_t size = glyph_bitmap_size(made);
			if (cache != NULL && sGlyphBitmapBytes + size <= kGlyphBitmapBudget) {
				sGlyphBitmapBytes += size;
				cache->bitmapBytes += size;
				bitmap = &cache->bitmaps.emplace(glyphs[i].index,
					std::move(made)).first->second;
			} else {
				rendered->push_back(std::move(made));
				bitmap = &rendered->back();
			}
		}
		if (bitmap->width == 0 || bitmap->rows == 0)
			continue;
		GlyphCoverage glyph;
		// cairo rounds a glyph's origin half up, as floor(x + 0.5).
		glyph.left = (int32)floor(glyphs[i].x + offsetX + 0.5) + bitmap->left;
		glyph.top = (int32)floor(glyphs[i].y + offsetY + 0.5) - bitmap->top;
		glyph.width = bitmap->width;
		glyph.stride = bitmap->stride;
		glyph.rows = bitmap->rows;
		glyph.values = bitmap->values.data();
		coverage->push_back(glyph);
	}
	if (face != NULL)
		cairo_ft_scaled_font_unlock_face(font);
	return drawable;
}


// Paints the context's source through the mask (A8, its top left corner
// at (left, top) in device pixels) with pixman, as cairo_mask() would and
// cairo's own text path does, without cairo's work around the one
// composite: where pixman may draw on the target straight, the operator
// is OVER and the source one opaque colour. False, having drawn nothing,
// when that is not so.
bool
mask_onto_image(cairo_t* cr, cairo_surface_t* mask, int32 left, int32 top)
{
	double red;
	double green;
	double blue;
	ImageTarget target;
	if (!get_opaque_over_target(cr, &target, &red, &green, &blue))
		return false;

	cairo_surface_flush(target.surface);
	cairo_surface_flush(mask);
	pixman_image_t* destination = pixman_image_create_bits(target.format,
		cairo_image_surface_get_width(target.surface),
		cairo_image_surface_get_height(target.surface),
		(uint32_t*)cairo_image_surface_get_data(target.surface),
		cairo_image_surface_get_stride(target.surface));
	int32 width = cairo_image_surface_get_width(mask);
	int32 height = cairo_image_surface_get_height(mask);
	pixman_image_t* coverage = pixman_image_create_bits(PIXMAN_a8, width,
		height, (uint32_t*)cairo_image_surface_get_data(mask),
		cairo_image_surface_get_stride(mask));
	// The colour as cairo hands a solid source to pixman.
	pixman_color_t colour = {(uint16_t)(red * 65535 + 0.5),
		(uint16_t)(green * 65535 + 0.5), (uint16_t)(blue * 65535 + 0.5),
		0xffff};
	pixman_image_t* source = pixman_image_create_solid_fill(&colour);
	bool drawn = destination != NULL && coverage != NULL && source != NULL;
	if (drawn) {
		pixman_region32_t region;
		pixman_region32_init_rects(&region, target.clip.data(),
			(int)target.clip.size());
		pixman_image_set_clip_region32(destination, &region);
		pixman_region32_fini(&region);
		pixman_image_composite32(PIXMAN_OP_OVER, source, coverage,
			destination, 0, 0, 0, 0, left, top, width, height);
		cairo_surface_mark_dirty_rectangle(target.surface, left, top, width,
			height);
	}
	for (pixman_image_t* image : {destination, coverage, source}) {
		if (image != NULL)
			pixman_image_unref(image);
	}
	return drawn;
}


// Each of the eight bytes of a and b added, at most 255.
uint64
saturated_sum(uint64 a, uint64 b)
{
	const uint64 high = 0x8080808080808080ull;
	uint64 low = (a & ~high) + (b & ~high);
	uint64 sum = low ^ ((a ^ b) & high);
	uint64 carry = ((a & b) | ((a | b) & ~sum)) & high;
	return sum | ((carry >> 7) * 0xff);
}


// Paints the context's source through the glyphs' coverage, added (and
// saturated) into one mask, as cairo composites a text's glyphs. False
// when the mask would be too large.
bool
paint_coverage(cairo_t* cr, const std::vector<GlyphCoverage>& coverage)
{
	if (coverage.empty())
		return true;
	int32 left = coverage[0].left;
	int32 top = coverage[0].top;
	int32 right = left + coverage[0].width;
	int32 bottom = top + coverage[0].rows;
	for (const GlyphCoverage& glyph : coverage) {
		left = std::min(left, glyph.left);
		top = std::min(top, glyph.top);
		right = std::max(right, glyph.left + glyph.width);
		bottom = std::max(bottom, glyph.top + glyph.rows);
	}
	int32 width = right - left;
	int32 height = bottom - top;
	if (width > kMaxTextMaskSide || height > kMaxTextMaskSide
		|| (int64)width * height > kMaxTextMaskPixels)
		return false;
	// Each row has room past the width for the last bytes of a glyph's
	// padded row, which add nothing.
	int stride = (width + kGlyphRowAlignment + 3) / 4 * 4;
	std::vector<uint8> data((size_t)stride * height);
	cairo_surface_t* mask = cairo_image_surface_create_for_data(data.data(),
		CAIRO_FORMAT_A8, width, height, stride);
	if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(mask);
		return false;
	}
	for (const GlyphCoverage& glyph : coverage) {
		for (int32 row = 0; row < glyph.rows; row++) {
			uint8* target = &data[(size_t)(glyph.top - top + row) * stride
				+ (glyph.left - left)];
			const uint8* source = &glyph.values[(size_t)row * glyph.stride];
			for (int32 column = 0; column < glyph.width;
					column += kGlyphRowAlignment) {
				uint64 sum;
				uint64 more;
				memcpy(&sum, target + column, sizeof(sum));
				memcpy(&more, source + column, sizeof(more));
				sum = saturated_sum(sum, more);
				memcpy(target + column, &sum, sizeof(sum));
			}
		}
	}
	cairo_surface_mark_dirty(mask);
	bool drawn = mask_onto_image(cr, mask, left, top);
	if (drawn) {
		cairo_surface_finish(mask);
		cairo_surface_destroy(mask);
		return true;
	}

	cairo_pattern_t* pattern = cairo_pattern_create_for_surface(mask);
	cairo_matrix_t placement;
	cairo_matrix_init_translate(&placement, -left, -top);
	cairo_pattern_set_matrix(pattern, &placement);
	cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
	cairo_matrix_t matrix;
	cairo_get_matrix(cr, &matrix);
	cairo_identity_matrix(cr);
	cairo_mask(cr, pattern);
	cairo_set_matrix(cr, &matrix);
	cairo_pattern_destroy(pattern);
	// Nothing of cairo's keeps the mask's memory past here.
	cairo_surface_finish(mask);
	cairo_surface_destroy(mask);
	return true;
}

} // namespace


void
show_text(cairo_t* cr, cairo_scaled_font_t* font, double x, double y,
	const char* utf8)
{
	// cairo keeps the current point in fixed point and places a text's
	// glyphs from there; so do we.
	cairo_move_to(cr, x, y);
	cairo_get_current_point(cr, &x, &y);
	cairo_matrix_t matrix;
	cairo_get_matrix(cr, &matrix);
	bool translation = matrix.xx == 1 && matrix.yy == 1 && matrix.xy == 0
		&& matrix.yx == 0;
	if (!translation || cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS
		|| !own_face(font)) {
		cairo_show_text(cr, utf8);
		return;
	}
	std::vector<cairo_glyph_t> glyphs;
	double endX;
	double endY;
	if (!layout_text(font, utf8, x, y, &glyphs, &endX, &endY)) {
		cairo_glyph_t* laidOut = NULL;
		int count = 0;
		if (cairo_scaled_font_text_to_glyphs(font, x, y, utf8, -1, &laidOut,
				&count, NULL, NULL, NULL) != CAIRO_STATUS_SUCCESS) {
			cairo_new_path(cr);
			return;
		}
		glyphs.assign(laidOut, laidOut + count);
		cairo_glyph_free(laidOut);
	}
	std::vector<GlyphCoverage> coverage;
	std::deque<GlyphBitmap> rendered;
	bool drawn = render_glyphs(font, glyphs.data(), (int)glyphs.size(),
		matrix.x0, matrix.y0, &coverage, &rendered)
		&& paint_coverage(cr, coverage);
	if (!drawn)
		cairo_show_text(cr, utf8);
	else
		cairo_new_path(cr);
}


float
font_string_width(const BFont& font, const char* utf8)
{
	CairoLocker locker(cairo_lock());
	cairo_scaled_font_t* scaled = scaled_font(font);
	// From the origin, where the text ends is its advance.
	double width;
	double height;
	if (!layout_text(scaled, utf8, 0, 0, NULL, &width, &height)) {
		cairo_text_extents_t extents;
		cairo_scaled_font_text_extents(scaled, utf8, &extents);
		width = extents.x_advance;
	}
	cairo_scaled_font_destroy(scaled);
	return (float)width;
}


void
font_get_height(const BFont& font, font_height* height)
{
	CairoLocker locker(cairo_lock());
	cairo_scaled_font_t* scaled = scaled_font(font);
	cairo_font_extents_t extents;
	cairo_scaled_font_extents(scaled, &extents);
	cairo_scaled_font_destroy(scaled);
	height->ascent = (float)extents.ascent;
	height->descent = (float)extents.descent;
	float leading = (float)(extents.height - extents.ascent
		- extents.descent);
	height->leading = leading > 0.0f ? leading : 0.0f;
}

} // namespace BPrivate
