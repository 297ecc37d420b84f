// BMessage's point and rectangle fields. They live in the interface kit,
// beside the geometry they carry, so that the app kit's message knows no
// interface type: a point is two floats (x, y) and a rectangle four (left,
// top, right, bottom), stored as B_POINT_TYPE and B_RECT_TYPE items.

#include <Message.h>

#include <Point.h>
#include <Rect.h>

#include <string.h>

namespace {

// Copies one item of exactly sizeof(T) bytes out of the message.
template<typename T>
status_t
FindGeometry(const BMessage& message, const char* name, type_code type,
	int32 index, T* value)
{
	const void* data;
	ssize_t size;
	status_t status = message.FindData(name, type, index, &data, &size);
	if (status != B_OK)
		return status;
	if ((size_t)size != sizeof(T))
		return B_BAD_DATA;
	memcpy(value, data, sizeof(T));
	return B_OK;
}

}	// namespace


status_t
BMessage::AddRect(const char* name, BRect rect)
{
	float values[4] = {rect.left, rect.top, rect.right, rect.bottom};
	return AddData(name, B_RECT_TYPE, values, sizeof(values));
}


status_t
BMessage::AddPoint(const char* name, BPoint point)
{
	float values[2] = {point.x, point.y};
	return AddData(name, B_POINT_TYPE, values, sizeof(values));
}


status_t
BMessage::FindRect(const char* name, BRect* rect) const
{
	return FindRect(name, 0, rect);
}


status_t
BMessage::FindRect(const char* name, int32 index, BRect* rect) const
{
	if (rect == NULL)
		return B_BAD_VALUE;
	float values[4];
	status_t status = FindGeometry(*this, name, B_RECT_TYPE, index, &values);
	if (status != B_OK)
		return status;
	rect->left = values[0];
	rect->top = values[1];
	rect->right = values[2];
	rect->bottom = values[3];
	return B_OK;
}


status_t
BMessage::FindPoint(const char* name, BPoint* point) const
{
	return FindPoint(name, 0, point);
}


status_t
BMessage::FindPoint(const char* name, int32 index, BPoint* point) const
{
	if (point == NULL)
		return B_BAD_VALUE;
	float values[2];
	status_t status = FindGeometry(*this, name, B_POINT_TYPE, index, &values);
	if (status != B_OK)
		return status;
	point->x = values[0];
	point->y = values[1];
	return B_OK;
}


status_t
BMessage::ReplaceRect(const char* name, BRect rect)
{
	return ReplaceRect(name, 0, rect);
}


status_t
BMessage::ReplaceRect(const char* name, int32 index, BRect rect)
{
	float values[4] = {rect.left, rect.top, rect.right, rect.bottom};
	return ReplaceData(name, B_RECT_TYPE, index, values, sizeof(values));
}


status_t
BMessage::ReplacePoint(const char* name, BPoint point)
{
	return ReplacePoint(name, 0, point);
}


status_t
BMessage::ReplacePoint(const char* name, int32 index, BPoint point)
{
	float values[2] = {point.x, point.y};
	return ReplaceData(name, B_POINT_TYPE, index, values, sizeof(values));
}
