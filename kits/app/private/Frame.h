// Frame.h: the wire frame, one message or acknowledgement between two teams
// on a Unix stream socket (kits/app/transport/Frame.cpp). docs/wire-format.md
// describes it in full, with a worked example; change the two together.
//
// All integers are little-endian and of fixed width. A frame is:
//
//   header   (kFrameHeaderSize bytes)
//     uint32 magic              kFrameMagic, the bytes "BKWF"
//     uint8  version            kFrameVersion
//     uint8  kind               kFrameMessage, kFrameAck or kFrameReply
//     uint16 reserved           0
//     uint32 payload length     bytes after the header, at most
//                               kMaxFramePayload; exactly the kind's size
//                               for an acknowledgement
//     uint32 sequence           chosen by the sender of a message; an
//                               acknowledgement repeats it
//   payload of a message
//     int32  target port        the looper's port inside the receiving team
//     int32  target token       a handler token, or B_PREFERRED_TOKEN
//     int32  reply team         the return address (team -1: none)
//     int32  reply port
//     int32  reply token
//     uint32 delivery flags     only the bits of kDeliveryWireMask
//     int64  timeout            microseconds the receiver may wait for room
//                               in the target's queue; B_INFINITE_TIMEOUT
//                               or 0 .. ; negative values are malformed
//     flattened message         exactly one, filling the rest of the
//                               payload (docs/message-format.md)
//   payload of an acknowledgement
//     int32  status             B_OK when the message is in the target's
//                               queue, else why not (B_BAD_PORT_ID, ...)
//   payload of a reply          the same as a message's; target port
//                               kCallPort, target token the number of the
//                               call that waits for it in the receiving
//                               team; the header's sequence repeats that
//                               number. Never acknowledged.
//
// A frame that breaks any of these rules is malformed; the reader drops it
// and the connection is closed.
#ifndef _FRAME_H
#define _FRAME_H

#include <Message.h>
#include <Messenger.h>

#include <memory>
#include <string>

namespace BPrivate {

// "BKWF" read as a little-endian uint32.
const uint32 kFrameMagic = 0x46574B42;
const uint8 kFrameVersion = 1;

enum {
	kFrameMessage = 1,
	kFrameAck = 2,
	kFrameReply = 3,
};

// The target port of a reply: no looper has it (looper ports count from
// 1). A return address (team, kCallPort, call) names a synchronous call
// that waits in that team; replies to it travel as kFrameReply.
const int32 kCallPort = 0;

const size_t kFrameHeaderSize = 16;
const size_t kMessagePayloadHeaderSize = 32;
const size_t kAckPayloadSize = 4;
// The largest payload accepted: 16 MiB, well past any message the kits
// send, and small enough that a hostile length cannot exhaust memory.
const size_t kMaxFramePayload = 16 * 1024 * 1024;

struct FrameHeader {
			uint8			kind;
			uint32			length;
			uint32			sequence;
};

struct MessageFrame {
			int32			targetPort;
			int32			targetToken;
			BMessenger		replyTo;
			uint32			flags;
			bigtime_t		timeout;
			// Made by parse_message_payload; whoever takes it owns it.
			std::unique_ptr<BMessage> message;
};

// Where frames come from: a socket, or a buffer for tests and the fuzzer.
class FrameSource {
public:
	virtual					~FrameSource() {}
	// Reads up to size bytes; 0 at the end of the stream, a negative
	// status_t on error.
	virtual	ssize_t			Read(void* buffer, size_t size) = 0;
};

// What a payload larger than the read buffer may take. The reader asks
// before every chunk it adds and gives the bytes back once the frame is
// done with; a refusal ends the reading with kFrameOverBudget.
class FrameBudget {
public:
	virtual					~FrameBudget() {}
	virtual	bool			Take(size_t bytes) = 0;
	virtual	void			Give(size_t bytes) = 0;
};

// Why reading a frame stopped.
enum FrameStatus {
	kFrameOK = 0,
	// The stream ended between frames: the peer closed the connection.
	kFrameEnd,
	// The stream ended inside a frame.
	kFrameCutShort,
	// Bad magic, version, kind, reserved bits or payload length.
	kFrameMalformed,
	// The payload length is past kMaxFramePayload.
	kFrameOversized,
	// The stream reported an error.
	kFrameIOError,
	// The frame's payload would pass what its FrameBudget allows.
	kFrameOverBudget,
};

const char* frame_status_name(FrameStatus status);

// Checks and decodes a frame header.
FrameStatus parse_frame_header(const uint8* bytes, FrameHeader* header);

// The size of a FrameReader's buffer: a frame that fits (header and
// payload) costs one read, and a burst of small frames shares one.
const size_t kFrameReadBuffer = 64 * 1024;

// Reads frames off a source. Memory grows with the bytes that arrived,
// never with a length the peer announced: a frame that fits the buffer is
// read into it and handed out in place; a larger payload is gathered chunk
// by chunk as it comes into pages mapped for it (the system backs them only
// once written), each chunk granted by the budget.
//
// One thread at a time; the source must outlive the reader.
class FrameReader {
public:
							FrameReader(FrameSource& source,
								FrameBudget* budget = NULL);
							~FrameReader();

	// Reads the next frame. On kFrameOK *payload points at header->length
	// bytes that stay valid until the next call.
			FrameStatus		Next(FrameHeader* header, const uint8** payload);
	// The payload last handed out is no longer needed: a large one is freed
	// and its bytes go back to the budget now rather than at the next read.
			void			Done();

	// Whether whole frames or the beginning of one wait in the buffer.
			bool			HasBuffered() const { return fEnd > fStart; }

private:
			FrameStatus		Fill(size_t wanted, bool atStart);

			FrameSource&	fSource;
			FrameBudget*	fBudget;
			uint8*			fBuffer;
			size_t			fStart;
			size_t			fEnd;
			// A payload larger than the buffer: its pages, the bytes that
			// arrived, the length mapped, and what of it the budget granted.
			uint8*			fLarge;
			size_t			fLargeSize;
			size_t			fLargeMapped;
			size_t			fLargeGranted;
};

// Decodes a message (or reply) payload; kFrameMalformed for anything but
// exactly one well-formed flattened message after a valid payload header.
FrameStatus parse_message_payload(const uint8* payload, size_t size,
	MessageFrame* frame);
FrameStatus parse_ack_payload(const uint8* payload, size_t size,
	status_t* status);

// Appends a whole frame to out. kind is kFrameMessage or kFrameReply.
status_t encode_message_frame(uint32 sequence, int32 targetPort,
	int32 targetToken, const BMessenger& replyTo, uint32 flags,
	bigtime_t timeout, const BMessage& message, std::string* out,
	uint8 kind = kFrameMessage);
void encode_ack_frame(uint32 sequence, status_t status, std::string* out);

}	// namespace BPrivate

#endif // _FRAME_H
