// BDataIO and its positioned and in-memory forms.

#include <DataIO.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Moves whole byte counts through streams that may transfer less than asked, and gives streams a
// current position and two in-memory stores. The positioned Read and Write take the position,
// transfer through ReadAt or WriteAt, then seek forward by what was moved; the At calls leave the
// position alone. One store works inside a fixed buffer supplied by the caller, the other in heap
// memory that it grows and frees. Both keep the length of the valid bytes apart from the capacity,
// and the position may lie beyond either.
BDataIO::BDataIO()
{
}


BDataIO::~BDataIO()
{
}


// Loops because one Read may return less: for 10 bytes, reads of 4, 4 and 2 succeed together. A
// size of 0 returns B_OK without a Read, and bytesRead holds the partial count on failure too.
status_t
BDataIO::ReadExactly(void* buffer, size_t size, size_t* bytesRead)
{
	size_t total = 0;
	status_t status = B_OK;
	while (total < size) {
		ssize_t got = Read((char*)buffer + total, size - total);
		if (got < 0) {
			status = (status_t)got;
			break;
		}
		if (got == 0) {
			// The stream ended before the bytes the caller needs.
			status = B_IO_ERROR;
			break;
		}
		total += (size_t)got;
	}
	if (bytesRead != NULL)
		*bytesRead = total;
	return status;
}


status_t
BDataIO::WriteExactly(const void* buffer, size_t size, size_t* bytesWritten)
{
	size_t total = 0;
	status_t status = B_OK;
	while (total < size) {
		ssize_t put = Write((const char*)buffer + total, size - total);
		if (put < 0) {
			status = (status_t)put;
			break;
		}
		// A write that makes no progress ends the loop, which would otherwise spin forever.
		if (put == 0) {
			status = B_IO_ERROR;
			break;
		}
		total += (size_t)put;
	}
	if (bytesWritten != NULL)
		*bytesWritten = total;
	return status;
}


// #pragma mark - BPositionIO


BPositionIO::BPositionIO()
{
}


BPositionIO::~BPositionIO()
{
}


ssize_t
BPositionIO::Read(void* buffer, size_t size)
{
	off_t position = Position();
	if (position < 0)
		return (ssize_t)position;
	ssize_t got = ReadAt(position, buffer, size);
	// Advances by the bytes really read: 3 bytes read at 5 leave the position at 8. End of stream
	// and errors leave it alone.
	if (got > 0)
		Seek(position + got, SEEK_SET);
	return got;
}


ssize_t
BPositionIO::Write(const void* buffer, size_t size)
{
	off_t position = Position();
	if (position < 0)
		return (ssize_t)position;
	ssize_t put = WriteAt(position, buffer, size);
	if (put > 0)
		Seek(position + put, SEEK_SET);
	return put;
}


status_t
BPositionIO::SetSize(off_t size)
{
	return B_UNSUPPORTED;
}


status_t
BPositionIO::GetSize(off_t* size) const
{
	if (size == NULL)
		return B_BAD_VALUE;
	// Without a size of its own, a stream is as long as its end position.
	BPositionIO* self = const_cast<BPositionIO*>(this);
	off_t current = Position();
	if (current < 0)
		return (status_t)current;
	off_t end = self->Seek(0, SEEK_END);
	// Measuring moved the shared position, so it is put back before the result is checked, even if
	// seeking to the end failed.
	self->Seek(current, SEEK_SET);
	if (end < 0)
		return (status_t)end;
	*size = end;
	return B_OK;
}


// #pragma mark - BMemoryIO


BMemoryIO::BMemoryIO(void* data, size_t length)
	:
	fReadOnly(false),
	fBuffer((char*)data),
	fLength(length),
	fBufferSize(length),
	fPosition(0)
{
}


// The cast only lets both constructors share one field; fReadOnly makes WriteAt and SetSize
// refuse.
BMemoryIO::BMemoryIO(const void* data, size_t length)
	:
	fReadOnly(true),
	fBuffer((char*)data),
	fLength(length),
	fBufferSize(length),
	fPosition(0)
{
}


BMemoryIO::~BMemoryIO()
{
}


ssize_t
BMemoryIO::ReadAt(off_t position, void* buffer, size_t size)
{
	if (buffer == NULL || position < 0)
		return B_BAD_VALUE;
	if ((size_t)position >= fLength)
		return 0;
	size_t count = min_c(size, fLength - (size_t)position);
	memcpy(buffer, fBuffer + position, count);
	return (ssize_t)count;
}


ssize_t
BMemoryIO::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (fReadOnly)
		return B_NOT_ALLOWED;
	if (buffer == NULL || position < 0)
		return B_BAD_VALUE;
	// Capacity is the limit here, not fLength, so a shortened stream can be filled again. With a
	// 10-byte buffer, writing 5 bytes at 8 stores 2, and the next write at 10 overflows.
	if ((size_t)position >= fBufferSize)
		return size == 0 ? 0 : B_BUFFER_OVERFLOW;
	size_t count = min_c(size, fBufferSize - (size_t)position);
	memcpy(fBuffer + position, buffer, count);
	if ((size_t)position + count > fLength)
		fLength = (size_t)position + count;
	return (ssize_t)count;
}


off_t
BMemoryIO::Seek(off_t position, uint32 seekMode)
{
	off_t base;
	switch (seekMode) {
		case SEEK_SET:
			base = 0;
			break;
		case SEEK_CUR:
			base = (off_t)fPosition;
			break;
		case SEEK_END:
			base = (off_t)fLength;
			break;
		default:
			return B_BAD_VALUE;
	}
	// SEEK_END with -3 on a length of 10 gives 7. A target past the end is accepted, and reads
	// there return 0.
	off_t target = base + position;
	if (target < 0)
		return B_BAD_VALUE;
	fPosition = (size_t)target;
	return target;
}


off_t
BMemoryIO::Position() const
{
	return (off_t)fPosition;
}


status_t
BMemoryIO::SetSize(off_t size)
{
	if (fReadOnly)
		return B_NOT_ALLOWED;
	if (size < 0 || (size_t)size > fBufferSize)
		return B_BAD_VALUE;
	fLength = (size_t)size;
	return B_OK;
}


// #pragma mark - BMallocIO


BMallocIO::BMallocIO()
	:
	fBlockSize(256),
	fMallocSize(0),
	fLength(0),
	fData(NULL),
	fPosition(0)
{
}


BMallocIO::~BMallocIO()
{
	free(fData);
}


ssize_t
BMallocIO::ReadAt(off_t position, void* buffer, size_t size)
{
	if (buffer == NULL || position < 0)
		return B_BAD_VALUE;
	if ((size_t)position >= fLength)
		return 0;
	size_t count = min_c(size, fLength - (size_t)position);
	memcpy(buffer, fData + position, count);
	return (ssize_t)count;
}


ssize_t
BMallocIO::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (buffer == NULL || position < 0)
		return B_BAD_VALUE;
	// Returns before any growth, so an empty write past the end does not lengthen the data.
	if (size == 0)
		return 0;
	size_t end = (size_t)position + size;
	// The sum wrapped around size_t, and a small end would skip the growth before the copy.
	if (end < size)
		return B_BAD_VALUE;
	if (end > fLength) {
		status_t status = SetSize((off_t)end);
		if (status != B_OK)
			return status;
	}
	memcpy(fData + position, buffer, size);
	return (ssize_t)size;
}


off_t
BMallocIO::Seek(off_t position, uint32 seekMode)
{
	off_t base;
	switch (seekMode) {
		case SEEK_SET:
			base = 0;
			break;
		case SEEK_CUR:
			base = fPosition;
			break;
		case SEEK_END:
			base = (off_t)fLength;
			break;
		default:
			return B_BAD_VALUE;
	}
	off_t target = base + position;
	if (target < 0)
		return B_BAD_VALUE;
	fPosition = target;
	return target;
}


off_t
BMallocIO::Position() const
{
	return fPosition;
}


status_t
BMallocIO::SetSize(off_t size)
{
	if (size < 0)
		return B_BAD_VALUE;
	size_t newLength = (size_t)size;
	if (newLength > fMallocSize) {
		// Grow by whole blocks, at least doubling, so that many small
		// writes cost amortised constant time.
		size_t blocks = (newLength + fBlockSize - 1) / fBlockSize;
		// With 256-byte blocks, 300 bytes get 512; growing to 600 needs 768, but doubling raises
		// that to 1024.
		size_t newSize = blocks * fBlockSize;
		if (newSize < fMallocSize * 2)
			newSize = fMallocSize * 2;
		// The result is held apart so that fData stays valid and owned when realloc fails.
		char* grown = (char*)realloc(fData, newSize);
		if (grown == NULL)
			return B_NO_MEMORY;
		fData = grown;
		fMallocSize = newSize;
	}
	// Clears gaps left by writes past the end, and also old bytes that an earlier shrink left in
	// the block.
	if (newLength > fLength)
		memset(fData + fLength, 0, newLength - fLength);
	fLength = newLength;
	return B_OK;
}


void
BMallocIO::SetBlockSize(size_t blockSize)
{
	// SetSize divides by the block size, so it must not be 0.
	fBlockSize = blockSize == 0 ? 1 : blockSize;
}


// NULL until the first growth; a later growth may move the block and leave this pointer dangling.
const void*
BMallocIO::Buffer() const
{
	return fData;
}


size_t
BMallocIO::BufferLength() const
{
	return fLength;
}
