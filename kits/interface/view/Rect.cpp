// Rect.cpp: BRect.
#include <Rect.h>

#include <math.h>
#include <stdio.h>


// Implements BRect as four independent edges: setting, moving, insetting, comparing, combining and
// hit testing. The edges are inclusive coordinates, and nothing here reorders them, so a rectangle
// may become invalid through a setter, an inset or an intersection. The in-place methods do the
// arithmetic; the Self variants call them and return the object, while the Copy variants call them
// on a copy and leave the original alone.
BRect&
BRect::operator=(const BRect& other)
{
	left = other.left;
	top = other.top;
	right = other.right;
	bottom = other.bottom;
	return *this;
}


void
BRect::Set(float l, float t, float r, float b)
{
	left = l;
	top = t;
	right = r;
	bottom = b;
}


void
BRect::SetLeftTop(const BPoint point)
{
	left = point.x;
	top = point.y;
}


void
BRect::SetRightBottom(const BPoint point)
{
	right = point.x;
	bottom = point.y;
}


void
BRect::SetLeftBottom(const BPoint point)
{
	left = point.x;
	bottom = point.y;
}


void
BRect::SetRightTop(const BPoint point)
{
	right = point.x;
	top = point.y;
}


// Rounds the distance between the edges up, without adding one for the inclusive edge: from 0 to
// 10.2 gives 11.
int32
BRect::IntegerWidth() const
{
	return (int32)ceilf(right - left);
}


int32
BRect::IntegerHeight() const
{
	return (int32)ceilf(bottom - top);
}


void
BRect::MoveTo(BPoint point)
{
	OffsetTo(point);
}


void
BRect::MoveTo(float x, float y)
{
	OffsetTo(x, y);
}


void
BRect::InsetBy(BPoint point)
{
	InsetBy(point.x, point.y);
}


// Positive values shrink and negative ones grow. Insetting a width of 10 by 6 leaves the right
// edge 2 left of the left edge.
void
BRect::InsetBy(float dx, float dy)
{
	left += dx;
	right -= dx;
	top += dy;
	bottom -= dy;
}


void
BRect::OffsetBy(BPoint point)
{
	OffsetBy(point.x, point.y);
}


void
BRect::OffsetBy(float dx, float dy)
{
	left += dx;
	right += dx;
	top += dy;
	bottom += dy;
}


void
BRect::OffsetTo(BPoint point)
{
	OffsetTo(point.x, point.y);
}


void
BRect::OffsetTo(float x, float y)
{
	// The far edges must be computed first, while left and top still hold the old values that give
	// the size.
	right = x + (right - left);
	bottom = y + (bottom - top);
	left = x;
	top = y;
}


BRect&
BRect::InsetBySelf(BPoint point)
{
	InsetBy(point);
	return *this;
}


BRect&
BRect::InsetBySelf(float dx, float dy)
{
	InsetBy(dx, dy);
	return *this;
}


BRect&
BRect::OffsetBySelf(BPoint point)
{
	OffsetBy(point);
	return *this;
}


BRect&
BRect::OffsetBySelf(float dx, float dy)
{
	OffsetBy(dx, dy);
	return *this;
}


BRect&
BRect::OffsetToSelf(BPoint point)
{
	OffsetTo(point);
	return *this;
}


BRect&
BRect::OffsetToSelf(float x, float y)
{
	OffsetTo(x, y);
	return *this;
}


BRect
BRect::InsetByCopy(BPoint point) const
{
	BRect copy(*this);
	copy.InsetBy(point);
	return copy;
}


BRect
BRect::InsetByCopy(float dx, float dy) const
{
	BRect copy(*this);
	copy.InsetBy(dx, dy);
	return copy;
}


BRect
BRect::OffsetByCopy(BPoint point) const
{
	BRect copy(*this);
	copy.OffsetBy(point);
	return copy;
}


BRect
BRect::OffsetByCopy(float dx, float dy) const
{
	BRect copy(*this);
	copy.OffsetBy(dx, dy);
	return copy;
}


BRect
BRect::OffsetToCopy(BPoint point) const
{
	BRect copy(*this);
	copy.OffsetTo(point);
	return copy;
}


BRect
BRect::OffsetToCopy(float x, float y) const
{
	BRect copy(*this);
	copy.OffsetTo(x, y);
	return copy;
}


bool
BRect::operator==(BRect other) const
{
	return left == other.left && top == other.top && right == other.right
		&& bottom == other.bottom;
}


bool
BRect::operator!=(BRect other) const
{
	return !(*this == other);
}


namespace {

// fmaxf() and fminf() (a NaN gives way to the other value), written out so
// that libbe needs nothing of libm, which every program would load for them.
inline float
Larger(float a, float b)
{
	// A NaN in b is caught by b != b; a NaN in a fails the comparison, so b is returned.
	return a > b || b != b ? a : b;
}


inline float
Smaller(float a, float b)
{
	return a < b || b != b ? a : b;
}

}	// namespace


// Disjoint rectangles give an invalid result: 0 to 10 and 20 to 30 yield left 20, right 10.
BRect
BRect::operator&(BRect other) const
{
	return BRect(Larger(left, other.left), Larger(top, other.top),
		Smaller(right, other.right), Smaller(bottom, other.bottom));
}


BRect
BRect::operator|(BRect other) const
{
	// Validity is not tested, so an invalid operand still contributes its edges.
	return BRect(Smaller(left, other.left), Smaller(top, other.top),
		Larger(right, other.right), Larger(bottom, other.bottom));
}


bool
BRect::Intersects(BRect rect) const
{
	if (!IsValid() || !rect.IsValid())
		return false;
	// Strict comparisons make rectangles that merely share an edge or a corner intersect.
	return !(rect.left > right || rect.right < left || rect.top > bottom
		|| rect.bottom < top);
}


bool
BRect::Contains(BPoint point) const
{
	return point.x >= left && point.x <= right && point.y >= top
		&& point.y <= bottom;
}


bool
BRect::Contains(BRect rect) const
{
	if (!IsValid() || !rect.IsValid())
		return false;
	return rect.left >= left && rect.right <= right && rect.top >= top
		&& rect.bottom <= bottom;
}


void
BRect::PrintToStream() const
{
	printf("BRect(l:%.1f, t:%.1f, r:%.1f, b:%.1f)\n", left, top, right,
		bottom);
}
