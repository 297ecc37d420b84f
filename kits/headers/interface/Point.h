// Point.h: BPoint, a location in a coordinate system of floats.
//
// A BPoint is exactly two floats, {x, y}, with no virtual table, so it can be
// stored and flattened byte for byte (B_POINT_TYPE). Coordinates grow to the
// right (x) and downwards (y); pixel centres sit on whole numbers.
#ifndef _POINT_H
#define _POINT_H

#include <SupportDefs.h>

class BRect;

class BPoint {
public:
			float			x;
			float			y;

							BPoint() : x(0.0f), y(0.0f) {}
							BPoint(float x, float y) : x(x), y(y) {}
							BPoint(const BPoint& other)
								: x(other.x), y(other.y) {}

			BPoint&			operator=(const BPoint& other)
								{ x = other.x; y = other.y; return *this; }
			void			Set(float x, float y)
								{ this->x = x; this->y = y; }

	// Moves the point to the nearest location inside rect.
			void			ConstrainTo(BRect rect);
	// Prints "BPoint(x:..., y:...)" to standard output.
			void			PrintToStream() const;

			BPoint			operator-() const;
			BPoint			operator+(const BPoint& other) const;
			BPoint			operator-(const BPoint& other) const;
			BPoint&			operator+=(const BPoint& other);
			BPoint&			operator-=(const BPoint& other);
			bool			operator!=(const BPoint& other) const;
			bool			operator==(const BPoint& other) const;
};

// The origin, (0, 0).
extern const BPoint B_ORIGIN;

#endif // _POINT_H
