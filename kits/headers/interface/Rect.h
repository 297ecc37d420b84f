// Rect.h: BRect, an axis-aligned rectangle of floats.
//
// A BRect is exactly four floats, {left, top, right, bottom}, with no
// virtual table (B_RECT_TYPE flattens it byte for byte). Both edges belong to
// the rectangle, as in BeOS: the rectangle (0, 0, 9, 9) covers ten by ten
// pixels, while Width() is right - left = 9. A rectangle is valid while
// left <= right and top <= bottom; the default constructor makes the
// invalid rectangle (0, 0, -1, -1). Operations on invalid rectangles are
// defined (no crash) but mean little; Intersects() and Contains() are false
// for them.
#ifndef _RECT_H
#define _RECT_H

#include <Point.h>

class BRect {
public:
			float			left;
			float			top;
			float			right;
			float			bottom;

							BRect()
								: left(0), top(0), right(-1), bottom(-1) {}
							BRect(float l, float t, float r, float b)
								: left(l), top(t), right(r), bottom(b) {}
							BRect(const BRect& other)
								: left(other.left), top(other.top),
								  right(other.right), bottom(other.bottom) {}
							BRect(BPoint leftTop, BPoint rightBottom)
								: left(leftTop.x), top(leftTop.y),
								  right(rightBottom.x),
								  bottom(rightBottom.y) {}

			BRect&			operator=(const BRect& other);
			void			Set(float l, float t, float r, float b);

			BPoint			LeftTop() const { return BPoint(left, top); }
			BPoint			RightBottom() const
								{ return BPoint(right, bottom); }
			BPoint			LeftBottom() const { return BPoint(left, bottom); }
			BPoint			RightTop() const { return BPoint(right, top); }
			void			SetLeftTop(const BPoint point);
			void			SetRightBottom(const BPoint point);
			void			SetLeftBottom(const BPoint point);
			void			SetRightTop(const BPoint point);

	// right - left and bottom - top.
			float			Width() const { return right - left; }
			float			Height() const { return bottom - top; }
	// Width() and Height() rounded up to whole numbers (one less than the
	// pixels covered).
			int32			IntegerWidth() const;
			int32			IntegerHeight() const;

	// Moves the rectangle so that its left-top corner is at the point.
			void			MoveTo(BPoint point);
			void			MoveTo(float x, float y);
	// Shrinks (positive) or grows (negative) by dx on the left and right
	// and dy on the top and bottom.
			void			InsetBy(BPoint point);
			void			InsetBy(float dx, float dy);
	// Translates by (dx, dy).
			void			OffsetBy(BPoint point);
			void			OffsetBy(float dx, float dy);
			void			OffsetTo(BPoint point);
			void			OffsetTo(float x, float y);

	// The same operations, returning the changed rectangle itself...
			BRect&			InsetBySelf(BPoint point);
			BRect&			InsetBySelf(float dx, float dy);
			BRect&			OffsetBySelf(BPoint point);
			BRect&			OffsetBySelf(float dx, float dy);
			BRect&			OffsetToSelf(BPoint point);
			BRect&			OffsetToSelf(float x, float y);
	// ...or a changed copy, leaving this one alone.
			BRect			InsetByCopy(BPoint point) const;
			BRect			InsetByCopy(float dx, float dy) const;
			BRect			OffsetByCopy(BPoint point) const;
			BRect			OffsetByCopy(float dx, float dy) const;
			BRect			OffsetToCopy(BPoint point) const;
			BRect			OffsetToCopy(float x, float y) const;

			bool			operator==(BRect other) const;
			bool			operator!=(BRect other) const;
	// Intersection (&) and the smallest rectangle holding both (|). The
	// intersection of disjoint rectangles is invalid.
			BRect			operator&(BRect other) const;
			BRect			operator|(BRect other) const;

			bool			IsValid() const
								{ return left <= right && top <= bottom; }
	// True when the rectangles share at least one point (edges included).
			bool			Intersects(BRect rect) const;
	// Edges count as inside.
			bool			Contains(BPoint point) const;
			bool			Contains(BRect rect) const;

	// Prints "BRect(l:..., t:..., r:..., b:...)" to standard output.
			void			PrintToStream() const;
};

#endif // _RECT_H
