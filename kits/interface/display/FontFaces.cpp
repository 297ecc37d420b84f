// FontFaces.cpp: the DejaVu faces through FreeType, as cairo scaled fonts,
// and the text metrics of the drawing backend.
#include "DrawingLibrary.h"

#include "CairoLock.h"
#include "FontPrivate.h"

#include <string.h>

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
