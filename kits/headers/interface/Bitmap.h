// Bitmap.h: BBitmap, a picture in memory.
//
// The bits are one block of Bounds().IntegerHeight() rows, each
// BytesPerRow() bytes long (rows padded to 4 bytes). A new bitmap's bits
// are zero. B_CMAP8 pixels are indices into the kits' palette
// (system_colors()); index B_TRANSPARENT_MAGIC_CMAP8 (0xff) is transparent.
// B_RGB32 and B_RGBA32 store blue, green, red, alpha in that byte order.
//
// Archive fields: "_frame" (B_RECT_TYPE, the bounds), "_cspace" (int32, the
// colour space), "_data" (B_RAW_TYPE, exactly BitsLength() bytes), and
// "class" "BBitmap". The archive constructor rebuilds the bitmap from them;
// an archive without "_data" gives a valid bitmap of the given frame and
// colour space whose bits are all zero, and "_data" of the wrong size is
// ignored the same way (the archive's bits are then lost, but nothing reads
// outside them). An archive without a usable "_frame" or "_cspace" gives a
// bitmap whose InitCheck() is B_BAD_VALUE and which has no bits.
//
// Views drawing into bitmaps (acceptsViews) are not supported: the flag is
// kept and answered by IsValid() as ever, but AddChild does not exist.
//
// A BBitmap is not locked: one thread at a time.
#ifndef _BITMAP_H
#define _BITMAP_H

#include <Archivable.h>
#include <GraphicsDefs.h>
#include <Rect.h>

class BMessage;

enum {
	B_BITMAP_CLEAR_TO_WHITE = 0x00000001,
	B_BITMAP_ACCEPTS_VIEWS = 0x00000002,
	B_BITMAP_IS_AREA = 0x00000004,
	B_BITMAP_IS_LOCKED = 0x00000008 | B_BITMAP_IS_AREA,
	B_BITMAP_IS_CONTIGUOUS = 0x00000010 | B_BITMAP_IS_LOCKED,
	B_BITMAP_IS_OFFSCREEN = 0x00000020,
	B_BITMAP_WILL_OVERLAY = 0x00000040 | B_BITMAP_IS_OFFSCREEN,
	B_BITMAP_RESERVE_OVERLAY_CHANNEL = 0x00000080,
	B_BITMAP_NO_SERVER_LINK = 0x00000100,
};

#define B_ANY_BYTES_PER_ROW -1

class BBitmap : public BArchivable {
public:
	// bounds are rounded to whole pixels; a bounds that is not valid, or a
	// colour space the kits cannot hold, gives InitCheck() B_BAD_VALUE.
							BBitmap(BRect bounds, color_space space,
								bool acceptsViews = false,
								bool needsContiguous = false);
							BBitmap(BRect bounds, uint32 flags,
								color_space space,
								int32 bytesPerRow = B_ANY_BYTES_PER_ROW,
								screen_id screenID = B_MAIN_SCREEN_ID);
	// A copy of source's bounds, space and bits.
							BBitmap(const BBitmap* source,
								bool acceptsViews = false,
								bool needsContiguous = false);
							BBitmap(BMessage* data);
	virtual					~BBitmap();

	static	BArchivable*	Instantiate(BMessage* data);
	virtual	status_t		Archive(BMessage* data, bool deep = true) const;

			status_t		InitCheck() const;
			bool			IsValid() const;

	// The pixels, or NULL when not valid; owned by the bitmap.
			void*			Bits() const;
			int32			BitsLength() const;
			int32			BytesPerRow() const;
			color_space		ColorSpace() const;
	// (0, 0, width - 1, height - 1).
			BRect			Bounds() const;
			uint32			Flags() const;

	// Copies length bytes of data to the bits at offset. data in colorSpace
	// is converted to the bitmap's space when they differ (B_CMAP8,
	// B_RGB32, B_RGBA32, B_GRAY8 are understood; others give B_BAD_VALUE
	// through ImportBits). Data that would run past the end is cut off.
			void			SetBits(const void* data, int32 length,
								int32 offset, color_space colorSpace);
			status_t		ImportBits(const void* data, int32 length,
								int32 bpr, int32 offset,
								color_space colorSpace);
			status_t		ImportBits(const BBitmap* bitmap);

private:
							BBitmap(const BBitmap&);
			BBitmap&		operator=(const BBitmap&);

			void			_Init(BRect bounds, color_space space,
								uint32 flags, int32 bytesPerRow);

			uint8*			fBits;			// owned
			int32			fBitsLength;
			int32			fBytesPerRow;
			color_space		fSpace;
			BRect			fBounds;
			uint32			fFlags;
			status_t		fInitStatus;
};

#endif // _BITMAP_H
