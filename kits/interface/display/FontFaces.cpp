// FontFaces.cpp: the DejaVu faces through FreeType, as cairo scaled fonts,
// and the text metrics of the drawing backend.
#include "DrawingLibrary.h"

#include "CairoLock.h"
#include "FontPrivate.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <cairo-ft.h>
#include <ft2build.h>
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

} // namespace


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
// pixels: its top left corner at (left, top).
struct GlyphCoverage {
	int32					left;
	int32					top;
	int32					width;
	int32					rows;
	std::vector<uint8>		values;
};


// Renders the glyphs as cairo's image backend would for this font (outline
// loaded unhinted, grey coverage, origin rounded to the nearest pixel);
// false when a glyph is not a plain grey outline, which cairo then draws.
bool
render_glyphs(cairo_scaled_font_t* font, const cairo_glyph_t* glyphs,
	int count, double offsetX, double offsetY,
	std::vector<GlyphCoverage>* coverage)
{
	FT_Face face = cairo_ft_scaled_font_lock_face(font);
	if (face == NULL)
		return false;
	bool rendered = true;
	for (int i = 0; i < count && rendered; i++) {
		if (FT_Load_Glyph(face, glyphs[i].index, FT_LOAD_NO_HINTING) != 0
			|| face->glyph->format != FT_GLYPH_FORMAT_OUTLINE
			|| FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
			rendered = false;
			break;
		}
		const FT_GlyphSlot slot = face->glyph;
		const FT_Bitmap& bitmap = slot->bitmap;
		if (bitmap.width == 0 || bitmap.rows == 0)
			continue;
		if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.num_grays != 256
			|| bitmap.pitch < (int)bitmap.width) {
			rendered = false;
			break;
		}
		GlyphCoverage glyph;
		// cairo rounds a glyph's origin half up, as floor(x + 0.5).
		glyph.left = (int32)floor(glyphs[i].x + offsetX + 0.5)
			+ slot->bitmap_left;
		glyph.top = (int32)floor(glyphs[i].y + offsetY + 0.5)
			- slot->bitmap_top;
		glyph.width = (int32)bitmap.width;
		glyph.rows = (int32)bitmap.rows;
		glyph.values.resize((size_t)glyph.width * glyph.rows);
		for (int32 row = 0; row < glyph.rows; row++) {
			memcpy(&glyph.values[(size_t)row * glyph.width],
				bitmap.buffer + (ptrdiff_t)row * bitmap.pitch, glyph.width);
		}
		coverage->push_back(std::move(glyph));
	}
	cairo_ft_scaled_font_unlock_face(font);
	return rendered;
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
	cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width,
		height);
	if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(mask);
		return false;
	}
	cairo_surface_flush(mask);
	uint8* data = cairo_image_surface_get_data(mask);
	int stride = cairo_image_surface_get_stride(mask);
	for (const GlyphCoverage& glyph : coverage) {
		for (int32 row = 0; row < glyph.rows; row++) {
			uint8* target = data + (ptrdiff_t)(glyph.top - top + row) * stride
				+ (glyph.left - left);
			const uint8* source = &glyph.values[(size_t)row * glyph.width];
			for (int32 column = 0; column < glyph.width; column++) {
				int sum = target[column] + source[column];
				target[column] = (uint8)(sum > 255 ? 255 : sum);
			}
		}
	}
	cairo_surface_mark_dirty(mask);

	cairo_pattern_t* pattern = cairo_pattern_create_for_surface(mask);
	cairo_surface_destroy(mask);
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
		|| cairo_scaled_font_get_type(font) != CAIRO_FONT_TYPE_FT
		|| cairo_font_face_get_user_data(cairo_scaled_font_get_font_face(font),
			&kOwnFaceKey) == NULL) {
		cairo_show_text(cr, utf8);
		return;
	}
	cairo_glyph_t* glyphs = NULL;
	int count = 0;
	if (cairo_scaled_font_text_to_glyphs(font, x, y, utf8, -1, &glyphs, &count,
			NULL, NULL, NULL) != CAIRO_STATUS_SUCCESS) {
		cairo_new_path(cr);
		return;
	}
	std::vector<GlyphCoverage> coverage;
	bool drawn = render_glyphs(font, glyphs, count, matrix.x0, matrix.y0,
		&coverage) && paint_coverage(cr, coverage);
	cairo_glyph_free(glyphs);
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
	cairo_text_extents_t extents;
	cairo_scaled_font_text_extents(scaled, utf8, &extents);
	cairo_scaled_font_destroy(scaled);
	return (float)extents.x_advance;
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
