// The wire frame's reader and writer (see Frame.h and docs/wire-format.md).

#include <Frame.h>

#include <MessageDelivery.h>
#include <MessageFormat.h>
#include <MessengerAccess.h>

#include <string.h>
#include <sys/mman.h>

#include <algorithm>

namespace BPrivate {

namespace {

// Builds the value from single bytes, lowest first, so it needs no alignment and gives the same
// result whatever the host's byte order: 01 02 00 00 reads as 513. The caller must have four bytes
// to read.
uint32
ReadUInt32(const uint8* bytes)
{
	return (uint32)bytes[0] | (uint32)bytes[1] << 8 | (uint32)bytes[2] << 16
		| (uint32)bytes[3] << 24;
}


uint64
ReadUInt64(const uint8* bytes)
{
	return (uint64)ReadUInt32(bytes) | (uint64)ReadUInt32(bytes + 4) << 32;
}


void
AppendUInt32(std::string* out, uint32 value)
{
	char bytes[4] = {(char)(value & 0xff), (char)((value >> 8) & 0xff),
		(char)((value >> 16) & 0xff), (char)((value >> 24) & 0xff)};
	out->append(bytes, 4);
}


void
AppendUInt64(std::string* out, uint64 value)
{
	AppendUInt32(out, (uint32)value);
	AppendUInt32(out, (uint32)(value >> 32));
}


// Writes the 16 header bytes at the offsets parse_frame_header() reads: magic at 0, version at 4,
// kind at 5, length at 8, sequence at 12. The length counts the payload alone, not the header.
void
AppendHeader(std::string* out, uint8 kind, uint32 length, uint32 sequence)
{
	AppendUInt32(out, kFrameMagic);
	out->push_back((char)kFrameVersion);
	out->push_back((char)kind);
	// These two bytes must stay 0, since the parser refuses a frame with anything else here.
	out->push_back(0);
	out->push_back(0);
	AppendUInt32(out, length);
	AppendUInt32(out, sequence);
}


}	// namespace


const char*
frame_status_name(FrameStatus status)
{
	switch (status) {
		case kFrameOK:
			return "ok";
		case kFrameEnd:
			return "end of stream";
		case kFrameCutShort:
			return "frame cut short";
		case kFrameMalformed:
			return "malformed frame";
		case kFrameOversized:
			return "oversized frame";
		case kFrameIOError:
			return "read error";
		case kFrameOverBudget:
			return "frame past the bytes allowed for incomplete frames";
	}
	return "unknown";
}


// Reads 16 bytes, so the caller must hold a whole header. The length is judged here, before any of
// the payload is read or memory is set aside for it.
FrameStatus
parse_frame_header(const uint8* bytes, FrameHeader* header)
{
	if (ReadUInt32(bytes) != kFrameMagic || bytes[4] != kFrameVersion
		|| bytes[6] != 0 || bytes[7] != 0)
		return kFrameMalformed;
	header->kind = bytes[5];
	header->length = ReadUInt32(bytes + 8);
	header->sequence = ReadUInt32(bytes + 12);
	switch (header->kind) {
		case kFrameMessage:
		case kFrameReply:
			if (header->length > kMaxFramePayload)
				return kFrameOversized;
			if (header->length < kMessagePayloadHeaderSize
					+ MessageFormat::kHeaderSize)
				return kFrameMalformed;
			return kFrameOK;
		case kFrameAck:
			return header->length == kAckPayloadSize
				? kFrameOK : kFrameMalformed;
	}
	return kFrameMalformed;
}


// #pragma mark - FrameReader


FrameReader::FrameReader(FrameSource& source, FrameBudget* budget)
	:
	fSource(source),
	fBudget(budget),
	// Not value-initialised: the pages of the buffer are only touched as
	// bytes arrive, so an idle connection costs no memory for it.
	fBuffer(new uint8[kFrameReadBuffer]),
	fStart(0),
	fEnd(0),
	fLarge(NULL),
	fLargeSize(0),
	fLargeMapped(0),
	fLargeGranted(0)
{
}


FrameReader::~FrameReader()
{
	Done();
	delete[] fBuffer;
}


// Gives back exactly what the budget granted, even for a frame that stopped halfway, then unmaps
// the pages. Next() calls this first, so a payload it handed out is valid only until the following
// Next() or Done(). Calling it twice does no harm, as every field is zeroed.
void
FrameReader::Done()
{
	if (fBudget != NULL && fLargeGranted > 0)
		fBudget->Give(fLargeGranted);
	fLargeGranted = 0;
	if (fLarge != NULL)
		munmap(fLarge, fLargeMapped);
	fLarge = NULL;
	fLargeMapped = 0;
	fLargeSize = 0;
}


// Reads until the buffer holds wanted bytes from fStart on. kFrameEnd when
// the stream ends before the first byte and atStart is set, kFrameCutShort
// when it ends later.
FrameStatus
FrameReader::Fill(size_t wanted, bool atStart)
{
	if (fEnd - fStart >= wanted)
		return kFrameOK;
	// Unread bytes move to the front only when the wanted ones would run past the buffer's end.
	// The two ranges may overlap, hence memmove. The caller must not want more than
	// kFrameReadBuffer in all.
	if (fStart + wanted > kFrameReadBuffer) {
		memmove(fBuffer, fBuffer + fStart, fEnd - fStart);
		fEnd -= fStart;
		fStart = 0;
	}
	while (fEnd - fStart < wanted) {
		// Asks for all the room left rather than just the missing bytes, so one read can bring in
		// several small frames, which later calls serve without reading again.
		ssize_t got = fSource.Read(fBuffer + fEnd, kFrameReadBuffer - fEnd);
		if (got < 0)
			return kFrameIOError;
		if (got == 0)
			return fEnd == fStart && atStart ? kFrameEnd : kFrameCutShort;
		fEnd += (size_t)got;
	}
	return kFrameOK;
}


FrameStatus
FrameReader::Next(FrameHeader* header, const uint8** payload)
{
	Done();
	// With nothing unread, starting again at the front gives the next read the whole buffer and
	// saves a move.
	if (fStart == fEnd)
		fStart = fEnd = 0;
	FrameStatus status = Fill(kFrameHeaderSize, true);
	if (status != kFrameOK)
		return status;
	status = parse_frame_header(fBuffer + fStart, header);
	if (status != kFrameOK)
		return status;
	size_t whole = kFrameHeaderSize + header->length;
	if (whole <= kFrameReadBuffer) {
		// Fill() may move the bytes within the buffer, so the payload's address is taken only
		// after it returns.
		status = Fill(whole, false);
		if (status != kFrameOK)
			return status;
		*payload = fBuffer + fStart + kFrameHeaderSize;
		fStart += whole;
		return kFrameOK;
	}

	// Larger than the buffer: gathered as it comes, into pages of its own
	// that the system provides only as bytes are written to them, so
	// memory grows with what arrived, never with what the header
	// announced; they go back whole as soon as the frame is done with.
	fStart += kFrameHeaderSize;
	// Kept apart from fLargeSize, which counts the bytes gathered so far: munmap() needs the full
	// mapped length even when the frame ends early.
	fLargeMapped = header->length;
	void* pages = mmap(NULL, fLargeMapped, PROT_READ | PROT_WRITE,
		MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (pages == MAP_FAILED) {
		fLargeMapped = 0;
		return kFrameOverBudget;
	}
	fLarge = (uint8*)pages;
	// First uses up the payload bytes that were read along with the header, then refills the
	// buffer whenever it runs empty. A stream that ends in here is a frame cut short.
	while (fLargeSize < header->length) {
		if (fStart == fEnd) {
			fStart = fEnd = 0;
			status = Fill(1, false);
			if (status != kFrameOK)
				return status;
		}
		// Stops at the frame's end so that the next frame's bytes stay in the buffer: with 100
		// bytes unread and 40 missing, 40 are copied and 60 remain for the next call.
		size_t chunk = std::min(fEnd - fStart,
			(size_t)header->length - fLargeSize);
		// The budget is asked before each copy, for the bytes that came and not for the announced
		// length. On a refusal the pages and earlier grants stay until Done() returns them.
		if (fBudget != NULL) {
			if (!fBudget->Take(chunk))
				return kFrameOverBudget;
			fLargeGranted += chunk;
		}
		memcpy(fLarge + fLargeSize, fBuffer + fStart, chunk);
		fLargeSize += chunk;
		fStart += chunk;
	}
	*payload = fLarge;
	return kFrameOK;
}


// #pragma mark - payloads


FrameStatus
parse_message_payload(const uint8* bytes, size_t size, MessageFrame* frame)
{
	if (size < kMessagePayloadHeaderSize + MessageFormat::kHeaderSize)
		return kFrameMalformed;
	frame->targetPort = (int32)ReadUInt32(bytes);
	frame->targetToken = (int32)ReadUInt32(bytes + 4);
	frame->replyTo = MessengerAccess::Make((team_id)ReadUInt32(bytes + 8),
		(int32)ReadUInt32(bytes + 12), (int32)ReadUInt32(bytes + 16));
	frame->flags = ReadUInt32(bytes + 20);
	frame->timeout = (bigtime_t)ReadUInt64(bytes + 24);
	// Refuses flags that may not travel, a timeout with its top bit set (negative once cast), and
	// negative ports. Of the negative tokens only the two named ones pass.
	if ((frame->flags & ~(uint32)kDeliveryWireMask) != 0
		|| frame->timeout < 0 || frame->targetPort < 0
		|| (frame->targetToken < 0 && frame->targetToken != B_PREFERRED_TOKEN
			&& frame->targetToken != B_NULL_TOKEN))
		return kFrameMalformed;

	const uint8* flat = bytes + kMessagePayloadHeaderSize;
	size_t flatSize = size - kMessagePayloadHeaderSize;
	// Exactly one message fills the rest: its own size field must say so.
	if (ReadUInt32(flat + MessageFormat::kTotalSizeOffset) != flatSize)
		return kFrameMalformed;
	frame->message.reset(new BMessage);
	if (frame->message->Unflatten((const char*)flat, (ssize_t)flatSize)
			!= B_OK) {
		frame->message.reset();
		return kFrameMalformed;
	}
	return kFrameOK;
}


FrameStatus
parse_ack_payload(const uint8* bytes, size_t size, status_t* status)
{
	if (size != kAckPayloadSize)
		return kFrameMalformed;
	*status = (status_t)ReadUInt32(bytes);
	return kFrameOK;
}


// Appends to out, keeping what is there. The two size errors leave out untouched, but a failing
// Flatten() comes after the header was written, so look at the status before using out.
status_t
encode_message_frame(uint32 sequence, int32 targetPort, int32 targetToken,
	const BMessenger& replyTo, uint32 flags, bigtime_t timeout,
	const BMessage& message, std::string* out, uint8 kind)
{
	ssize_t flatSize = message.FlattenedSize();
	if (flatSize < 0)
		return (status_t)flatSize;
	size_t length = kMessagePayloadHeaderSize + (size_t)flatSize;
	if (length > kMaxFramePayload)
		return B_BUFFER_OVERFLOW;
	out->reserve(out->size() + kFrameHeaderSize + length);
	AppendHeader(out, kind, (uint32)length, sequence);
	AppendUInt32(out, (uint32)targetPort);
	AppendUInt32(out, (uint32)targetToken);
	AppendUInt32(out, (uint32)replyTo.Team());
	AppendUInt32(out, (uint32)MessengerAccess::Port(replyTo));
	AppendUInt32(out, (uint32)MessengerAccess::HandlerToken(replyTo));
	// The receiver treats other flags and negative timeouts as malformed, so the flags are masked
	// here and a negative timeout is sent as 0.
	AppendUInt32(out, flags & kDeliveryWireMask);
	AppendUInt64(out, (uint64)(timeout < 0 ? 0 : timeout));
	size_t start = out->size();
	out->resize(start + (size_t)flatSize);
	return message.Flatten(&(*out)[start], flatSize);
}


void
encode_ack_frame(uint32 sequence, status_t status, std::string* out)
{
	AppendHeader(out, kFrameAck, kAckPayloadSize, sequence);
	AppendUInt32(out, (uint32)status);
}

}	// namespace BPrivate
