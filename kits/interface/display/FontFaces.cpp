// FontFaces.cpp: the DejaVu faces through FreeType, as cairo scaled fonts,
// and the text metrics of the drawing backend.
#include "DrawingLibrary.h"

#include "CairoLock.h"
#include "FontPrivate.h"

#include <string.h>

#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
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

// The characters of one scaled font met so far, kept as the font's user
// data and used under the cairo lock. Latin-1 is looked up directly; the
// rest is bounded: when full it is emptied, which costs only lookups.
struct GlyphCache {
	GlyphInfo		latin[256];
	std::unordered_map<uint32, GlyphInfo> others;
};

const cairo_user_data_key_t kGlyphCacheKey = {};
const size_t kGlyphCacheOthers = 4096;


void
free_glyph_cache(void* data)
{
	delete (GlyphCache*)data;
}


// The next character of valid UTF-8 and its length; 0 at a byte that
// cannot start one, or one cut short.
int
next_character(const unsigned char* text, uint32* character)
{
	uint32 c = text[0];
	int length = c < 0x80 ? 1 : (c & 0xe0) == 0xc0 ? 2
		: (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
	if (length == 0 || (length > 1 && c < 0xc2))
		return 0;
	c = length == 1 ? c : c & (0x7f >> length);
	for (int i = 1; i < length; i++) {
		if ((text[i] & 0xc0) != 0x80)
			return 0;
		c = (c << 6) | (text[i] & 0x3f);
	}
	*character = c;
	return length;
}


// The glyph and advance of the character: as cairo lays the character out
// alone, its advance is where the text after it starts.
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
	cairo_glyph_t* glyphs = NULL;
	int count = 0;
	cairo_status_t status = cairo_scaled_font_text_to_glyphs(font, 0, 0,
		(const char*)bytes, length, &glyphs, &count, NULL, NULL, NULL);
	if (status != CAIRO_STATUS_SUCCESS || count != 1) {
		cairo_glyph_free(glyphs);
		return NULL;
	}
	cairo_text_extents_t extents;
	cairo_scaled_font_glyph_extents(font, glyphs, 1, &extents);
	info->index = glyphs[0].index;
	info->xAdvance = extents.x_advance;
	info->yAdvance = extents.y_advance;
	info->known = cairo_scaled_font_status(font) == CAIRO_STATUS_SUCCESS;
	cairo_glyph_free(glyphs);
	return info->known ? info : NULL;
}

} // namespace


bool
layout_text(cairo_scaled_font_t* font, const char* utf8, double x, double y,
	std::vector<cairo_glyph_t>* glyphs, double* endX, double* endY)
{
	if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS)
		return false;
	GlyphCache* cache = (GlyphCache*)cairo_scaled_font_get_user_data(font,
		&kGlyphCacheKey);
	if (cache == NULL) {
		cache = new GlyphCache;
		if (cairo_scaled_font_set_user_data(font, &kGlyphCacheKey, cache,
				free_glyph_cache) != CAIRO_STATUS_SUCCESS) {
			delete cache;
			return false;
		}
	}
	size_t first = glyphs != NULL ? glyphs->size() : 0;
	const unsigned char* text = (const unsigned char*)utf8;
	while (*text != '\0') {
		uint32 character;
		int length = next_character(text, &character);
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
