// DataIO.h: byte streams. BDataIO reads and writes in sequence; BPositionIO
// adds a position; BMemoryIO and BMallocIO keep their bytes in memory.
//
// Read and Write return the number of bytes moved (0 at the end of the data)
// or a negative status_t.
#ifndef _DATA_IO_H
#define _DATA_IO_H

#include <SupportDefs.h>

class BDataIO {
public:
							BDataIO();
	virtual					~BDataIO();

	virtual	ssize_t			Read(void* buffer, size_t size) = 0;
	virtual	ssize_t			Write(const void* buffer, size_t size) = 0;

	// Loop over Read/Write until all bytes moved; B_PARTIAL... is reported as
	// B_IO_ERROR when the stream ends early.
			status_t		ReadExactly(void* buffer, size_t size,
								size_t* bytesRead = NULL);
			status_t		WriteExactly(const void* buffer, size_t size,
								size_t* bytesWritten = NULL);

private:
							BDataIO(const BDataIO&);
			BDataIO&		operator=(const BDataIO&);
};

class BPositionIO : public BDataIO {
public:
							BPositionIO();
	virtual					~BPositionIO();

	// Read and Write at the current position, moving it.
	virtual	ssize_t			Read(void* buffer, size_t size);
	virtual	ssize_t			Write(const void* buffer, size_t size);

	virtual	ssize_t			ReadAt(off_t position, void* buffer,
								size_t size) = 0;
	virtual	ssize_t			WriteAt(off_t position, const void* buffer,
								size_t size) = 0;

	// seekMode is SEEK_SET, SEEK_CUR or SEEK_END; returns the new position
	// or a negative status_t.
	virtual	off_t			Seek(off_t position, uint32 seekMode) = 0;
	virtual	off_t			Position() const = 0;

	virtual	status_t		SetSize(off_t size);
	virtual	status_t		GetSize(off_t* size) const;
};

// A fixed buffer owned by the caller, who keeps it alive while in use.
class BMemoryIO : public BPositionIO {
public:
							BMemoryIO(void* data, size_t length);
							BMemoryIO(const void* data, size_t length);
	virtual					~BMemoryIO();

	virtual	ssize_t			ReadAt(off_t position, void* buffer,
								size_t size);
	virtual	ssize_t			WriteAt(off_t position, const void* buffer,
								size_t size);
	virtual	off_t			Seek(off_t position, uint32 seekMode);
	virtual	off_t			Position() const;
	virtual	status_t		SetSize(off_t size);

private:
			bool			fReadOnly;
			char*			fBuffer;
			size_t			fLength;
			size_t			fBufferSize;
			size_t			fPosition;
};

// A buffer that grows as it is written; owns its memory.
class BMallocIO : public BPositionIO {
public:
							BMallocIO();
	virtual					~BMallocIO();

	virtual	ssize_t			ReadAt(off_t position, void* buffer,
								size_t size);
	virtual	ssize_t			WriteAt(off_t position, const void* buffer,
								size_t size);
	virtual	off_t			Seek(off_t position, uint32 seekMode);
	virtual	off_t			Position() const;
	virtual	status_t		SetSize(off_t size);
			void			SetBlockSize(size_t blockSize);

			const void*		Buffer() const;
			size_t			BufferLength() const;

private:
			size_t			fBlockSize;
			size_t			fMallocSize;
			size_t			fLength;
			char*			fData;
			off_t			fPosition;
};

#endif // _DATA_IO_H
