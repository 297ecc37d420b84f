// Bitmap.cpp: BBitmap, pixels in memory.
#include <Bitmap.h>

#include <Message.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <new>


namespace {

// Upper bounds that keep a hostile archive from asking for absurd memory.
const int32 kMaxSide = 16384;
// Checked against the padded row length times the height, so 16384 x 16384 pixels of one byte just
// fit and the same size at four bytes is refused. The limit also keeps every byte offset within an
// int32.
const int64 kMaxBytes = 256LL * 1024 * 1024;


bool
pixel_size(color_space space, int32* size)
{
	size_t chunk;
	if (get_pixel_size_for(space, &chunk, NULL, NULL) != B_OK)
		return false;
	*size = (int32)chunk;
	return true;
}


// The colour of one pixel of the given space; transparent marks the
// pixels that B_OP_OVER leaves out.
rgb_color
read_pixel(const uint8* p, color_space space)
{
	switch (space) {
		case B_CMAP8:
			return system_colors()->color_list[*p];
		case B_GRAY8:
			return make_color(*p, *p, *p);
		// The fourth byte of this space carries no alpha and may hold anything, so the pixel is
		// read as opaque. Colour bytes lie blue first: 0, 128, 255 is red 255, green 128, blue 0.
		case B_RGB32:
			return make_color(p[2], p[1], p[0], 255);
		case B_RGBA32:
			return make_color(p[2], p[1], p[0], p[3]);
		case B_RGB24:
			return make_color(p[2], p[1], p[0]);
		case B_RGB32_BIG:
			return make_color(p[1], p[2], p[3], 255);
		case B_RGBA32_BIG:
			return make_color(p[1], p[2], p[3], p[0]);
		default:
			return make_color(0, 0, 0);
	}
}


// Tells whether a pixel holds its space's transparent marker. Only the colour bytes are compared,
// so the result doesn't depend on alpha; grey and 24-bit pixels have no marker.
bool
is_transparent(const uint8* p, color_space space)
{
	switch (space) {
		case B_CMAP8:
			return *p == B_TRANSPARENT_MAGIC_CMAP8;
		case B_RGB32:
		case B_RGBA32:
			return p[0] == B_TRANSPARENT_32_BIT.blue
				&& p[1] == B_TRANSPARENT_32_BIT.green
				&& p[2] == B_TRANSPARENT_32_BIT.red;
		default:
			return false;
	}
}


// Stores a colour in the given space. The transparent flag replaces the colour with the marker
// where the space has one; B_GRAY8 and B_RGB24 ignore the flag and store the colour itself.
void
write_pixel(uint8* p, color_space space, rgb_color color, bool transparent)
{
	switch (space) {
		case B_CMAP8:
			*p = transparent ? B_TRANSPARENT_MAGIC_CMAP8
				: index_for_color(color);
			break;
		// Weighted brightness. The weights add up to 100, so white stays 255, while pure red gives
		// 255 * 30 / 100 = 76.
		case B_GRAY8:
			*p = (uint8)((color.red * 30 + color.green * 59
				+ color.blue * 11) / 100);
			break;
		case B_RGB32:
		case B_RGBA32:
			if (transparent)
				color = B_TRANSPARENT_32_BIT;
			p[0] = color.blue;
			p[1] = color.green;
			p[2] = color.red;
			p[3] = space == B_RGB32 ? 255 : color.alpha;
			// Must follow the general alpha store above, which it overrides: a transparent pixel
			// ends up with alpha 0 even in B_RGB32.
			if (transparent)
				p[3] = 0;
			break;
		case B_RGB24:
			p[0] = color.blue;
			p[1] = color.green;
			p[2] = color.red;
			break;
		default:
			break;
	}
}


// Lists the spaces that both read_pixel() and write_pixel() handle. ImportBits() tests source and
// destination with it, since write_pixel() silently stores nothing for a space it doesn't know.
bool
can_convert(color_space space)
{
	return space == B_CMAP8 || space == B_GRAY8 || space == B_RGB32
		|| space == B_RGBA32 || space == B_RGB24;
}

} // namespace


BBitmap::BBitmap(BRect bounds, color_space space, bool acceptsViews,
	bool needsContiguous)
	:
	fBits(NULL),
	fBitsLength(0),
	fBytesPerRow(0),
	fSpace(B_NO_COLOR_SPACE),
	fFlags(0),
	fInitStatus(B_NO_INIT)
{
	uint32 flags = 0;
	if (acceptsViews)
		flags |= B_BITMAP_ACCEPTS_VIEWS;
	if (needsContiguous)
		flags |= B_BITMAP_IS_CONTIGUOUS;
	_Init(bounds, space, flags, B_ANY_BYTES_PER_ROW);
}


BBitmap::BBitmap(BRect bounds, uint32 flags, color_space space,
	int32 bytesPerRow, screen_id screenID)
	:
	fBits(NULL),
	fBitsLength(0),
	fBytesPerRow(0),
	fSpace(B_NO_COLOR_SPACE),
	fFlags(0),
	fInitStatus(B_NO_INIT)
{
	_Init(bounds, space, flags, bytesPerRow);
}


BBitmap::BBitmap(const BBitmap* source, bool acceptsViews,
	bool needsContiguous)
	:
	fBits(NULL),
	fBitsLength(0),
	fBytesPerRow(0),
	fSpace(B_NO_COLOR_SPACE),
	fFlags(0),
	fInitStatus(B_NO_INIT)
{
	if (source == NULL || !source->IsValid()) {
		fInitStatus = B_BAD_VALUE;
		return;
	}
	// Taking over the source's row length gives both bitmaps the same layout and fBitsLength,
	// which is what lets a single memcpy() copy the picture.
	_Init(source->Bounds(), source->ColorSpace(), source->Flags(),
		source->BytesPerRow());
	if (fInitStatus == B_OK)
		memcpy(fBits, source->fBits, fBitsLength);
}


BBitmap::BBitmap(BMessage* data)
	:
	BArchivable(data),
	fBits(NULL),
	fBitsLength(0),
	fBytesPerRow(0),
	fSpace(B_NO_COLOR_SPACE),
	fFlags(0),
	fInitStatus(B_NO_INIT)
{
	BRect frame;
	int32 space;
	if (data == NULL || data->FindRect("_frame", &frame) != B_OK
		|| data->FindInt32("_cspace", &space) != B_OK) {
		fInitStatus = B_BAD_VALUE;
		return;
	}
	// The value is checked before it becomes a color_space: an archive
	// may hold any number.
	size_t pixel;
	// The mask only makes the cast harmless for the lookup. The second test is needed as well:
	// 0x4008 would otherwise be looked up as 0x0008 and pass.
	if (get_pixel_size_for((color_space)(space & 0x3fff), &pixel, NULL, NULL)
			!= B_OK || (space & ~0x3fff) != 0) {
		fInitStatus = B_BAD_VALUE;
		return;
	}
	int32 flags = data->GetInt32("_bmflags", 0);
	_Init(frame, (color_space)space, (uint32)flags, B_ANY_BYTES_PER_ROW);
	if (fInitStatus != B_OK)
		return;

	// Bits of the wrong size are not trusted; the bitmap stays zero-filled
	// rather than reading past the archive's data.
	const void* bits;
	ssize_t size;
	if (data->FindData("_data", B_RAW_TYPE, &bits, &size) == B_OK
		&& size == fBitsLength)
		memcpy(fBits, bits, fBitsLength);
}


BBitmap::~BBitmap()
{
	free(fBits);
}


// The caller owns the result and must check it with InitCheck(): an archive with unusable fields
// still yields an object, just not a valid one.
BArchivable*
BBitmap::Instantiate(BMessage* data)
{
	if (!validate_instantiation(data, "BBitmap"))
		return NULL;
	return new(std::nothrow) BBitmap(data);
}


status_t
BBitmap::Archive(BMessage* data, bool deep) const
{
	if (data == NULL)
		return B_BAD_VALUE;
	status_t status = BArchivable::Archive(data, deep);
	if (status != B_OK)
		return status;
	// The field names must match those read by the BMessage constructor. Each step runs only if
	// the one before succeeded, so the first error is the one returned.
	status = data->AddRect("_frame", fBounds);
	if (status == B_OK)
		status = data->AddInt32("_cspace", (int32)fSpace);
	if (status == B_OK)
		status = data->AddInt32("_bmflags", (int32)fFlags);
	if (status == B_OK && fBits != NULL)
		status = data->AddData("_data", B_RAW_TYPE, fBits, fBitsLength);
	return status;
}


// Shared by the constructors, which must have set the fields to their empty values first: nothing
// old is freed here. On failure fBits stays NULL and fInitStatus tells why.
void
BBitmap::_Init(BRect bounds, color_space space, uint32 flags,
	int32 bytesPerRow)
{
	fFlags = flags;
	int32 pixel;
	if (!bounds.IsValid() || !pixel_size(space, &pixel)
		|| !isfinite(bounds.left) || !isfinite(bounds.top)
		|| !isfinite(bounds.right) || !isfinite(bounds.bottom)) {
		fInitStatus = B_BAD_VALUE;
		return;
	}
	// Edges are inclusive, hence the + 1: 0 to 31 makes 32 pixels, and 0 to 9.6 rounds to 10 and
	// makes 11. The limit is compared as float because converting a huge value to int32 would be
	// undefined.
	float widthF = floorf(bounds.right - bounds.left + 0.5f) + 1;
	float heightF = floorf(bounds.bottom - bounds.top + 0.5f) + 1;
	if (widthF > kMaxSide || heightF > kMaxSide) {
		fInitStatus = B_BAD_VALUE;
		return;
	}
	int32 width = (int32)widthF;
	int32 height = (int32)heightF;
	// Rows are padded to a multiple of 4 bytes: 5 pixels of 3 bytes take 15, rounded up to 16. A
	// longer row asked for by the caller is kept as given.
	int32 minimumRow = ((width * pixel) + 3) & ~3;
	if (bytesPerRow < minimumRow)
		bytesPerRow = minimumRow;
	if ((int64)bytesPerRow * height > kMaxBytes) {
		fInitStatus = B_NO_MEMORY;
		return;
	}
	fBits = (uint8*)calloc(1, (size_t)bytesPerRow * height);
	if (fBits == NULL) {
		fInitStatus = B_NO_MEMORY;
		return;
	}
	// Done pixel by pixel because white is stored differently in each space, as a palette index in
	// B_CMAP8 for example.
	if ((flags & B_BITMAP_CLEAR_TO_WHITE) != 0) {
		for (int32 y = 0; y < height; y++) {
			for (int32 x = 0; x < width; x++) {
				write_pixel(fBits + y * bytesPerRow + x * pixel, space,
					make_color(255, 255, 255), false);
			}
		}
	}
	fBytesPerRow = bytesPerRow;
	fBitsLength = bytesPerRow * height;
	fSpace = space;
	// Only the size of the requested rectangle survives: (10, 10, 41, 41) becomes (0, 0, 31, 31).
	fBounds.Set(0, 0, width - 1, height - 1);
	fInitStatus = B_OK;
}


status_t
BBitmap::InitCheck() const
{
	return fInitStatus;
}


bool
BBitmap::IsValid() const
{
	return fInitStatus == B_OK && fBits != NULL;
}


void*
BBitmap::Bits() const
{
	return fBits;
}


int32
BBitmap::BitsLength() const
{
	return fBitsLength;
}


int32
BBitmap::BytesPerRow() const
{
	return fBytesPerRow;
}


color_space
BBitmap::ColorSpace() const
{
	return fSpace;
}


BRect
BBitmap::Bounds() const
{
	return fBounds;
}


uint32
BBitmap::Flags() const
{
	return fFlags;
}


void
BBitmap::SetBits(const void* data, int32 length, int32 offset,
	color_space colorSpace)
{
	if (!IsValid() || data == NULL || length <= 0 || offset < 0)
		return;
	// Equal spaces mean a plain byte copy, so the data must already have this bitmap's row layout.
	// Excess is cut off: 100 bytes at offset 1000 of a 1024 byte bitmap copy 24.
	if (colorSpace == fSpace) {
		if (offset >= fBitsLength)
			return;
		int32 count = length;
		if (count > fBitsLength - offset)
			count = fBitsLength - offset;
		memcpy(fBits + offset, data, count);
		return;
	}
	int32 sourcePixel;
	if (!pixel_size(colorSpace, &sourcePixel))
		return;
	int32 width = fBounds.IntegerWidth() + 1;
	// The source rows are taken to be padded to 4 bytes, as _Init() does by default. Callers with
	// another row length use ImportBits() directly.
	int32 sourceRow = ((width * sourcePixel) + 3) & ~3;
	ImportBits(data, length, sourceRow, offset, colorSpace);
}


// Converts pixel by pixel until the data or the bitmap ends. Data that is too short leaves the
// remaining pixels unchanged, and surplus data is ignored; both return B_OK.
status_t
BBitmap::ImportBits(const void* data, int32 length, int32 bpr, int32 offset,
	color_space colorSpace)
{
	if (!IsValid())
		return B_NO_INIT;
	int32 sourcePixel;
	int32 pixel;
	if (data == NULL || length < 0 || offset < 0
		|| !pixel_size(colorSpace, &sourcePixel) || !can_convert(colorSpace)
		|| !can_convert(fSpace) || !pixel_size(fSpace, &pixel))
		return B_BAD_VALUE;
	int32 width = fBounds.IntegerWidth() + 1;
	int32 height = fBounds.IntegerHeight() + 1;
	if (bpr < width * sourcePixel)
		bpr = width * sourcePixel;

	// offset counts destination bytes; it picks the first pixel written.
	int32 first = offset / pixel;
	const uint8* source = (const uint8*)data;
	for (int32 sy = 0; ; sy++) {
		int32 rowStart = sy * bpr;
		if (rowStart >= length)
			break;
		for (int32 sx = 0; sx < width; sx++) {
			int32 at = rowStart + sx * sourcePixel;
			// An incomplete pixel at the end of the data is not read.
			if (at + sourcePixel > length)
				break;
			// Pixels are numbered across rows, so a start inside a row wraps: with width 4 and
			// first 2, the source pixel at sx 3 of row 0 gets number 5, which is row 1, column 1.
			int32 target = first + sy * width + sx;
			int32 ty = target / width;
			int32 tx = target % width;
			if (ty >= height)
				return B_OK;
			const uint8* s = source + at;
			write_pixel(fBits + ty * fBytesPerRow + tx * pixel, fSpace,
				read_pixel(s, colorSpace), is_transparent(s, colorSpace));
		}
	}
	return B_OK;
}


status_t
BBitmap::ImportBits(const BBitmap* bitmap)
{
	if (bitmap == NULL || !bitmap->IsValid())
		return B_BAD_VALUE;
	// There is no scaling or clipping between bitmaps; both must have the same size.
	if (bitmap->Bounds() != Bounds())
		return B_BAD_VALUE;
	return ImportBits(bitmap->Bits(), bitmap->BitsLength(),
		bitmap->BytesPerRow(), 0, bitmap->ColorSpace());
}
