// FontPrivate.h: the faces behind BFont, for drawing and measuring text
// (kit-private).
//
// The table of faces is libbe's; the faces themselves are loaded by the
// drawing library (DrawingBackend.h), once per process, from the DejaVu
// files of fonts-dejavu-core (kFontDirectory) through FreeType, and kept
// for the process's life. A face whose file is missing falls back to
// cairo's own sans-serif face, so text still draws, but its metrics then
// depend on the machine. Scaled fonts are cached per face and size; all
// calls are safe from any thread.
#ifndef _FONT_PRIVATE_H
#define _FONT_PRIVATE_H

#include <Font.h>

#include <string>

namespace BPrivate {

#define kFontDirectory "/usr/share/fonts/truetype/dejavu"

struct FontFaceInfo {
			const char*		family;
			const char*		style;
			const char*		file;
			uint16			face;		// B_REGULAR_FACE, B_BOLD_FACE ...
};

class FontAccess {
public:
	static	int32			CountFaces();
	static	const FontFaceInfo& FaceAt(int32 index);
	// -1 when there is no such family and style.
	static	int32			FindFace(const char* family, const char* style);
	static	int32			FaceIndex(const BFont& font)
								{ return font.fFamilyStyle; }

};

// The character that starts bytes (available of them) and the length of
// its sequence; 0 for a byte that does not start valid UTF-8 (overlong,
// a surrogate, past U+10FFFF, or cut short).
int32 decode_utf8(const unsigned char* bytes, size_t available,
	uint32* code);

// text with every byte that is not part of valid UTF-8 replaced by U+FFFD,
// and cut at the first NUL or after length bytes (length < 0: to the NUL).
// cairo refuses invalid UTF-8 and would put the font into an error state.
std::string sanitize_utf8(const char* text, int32 length = -1);

} // namespace BPrivate

#endif // _FONT_PRIVATE_H
