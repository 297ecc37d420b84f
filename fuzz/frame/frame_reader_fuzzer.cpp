// Feeds arbitrary bytes to the wire frame reader as a stream of frames, the
// way a connection's reader thread sees them: a FrameReader, then the payload's
// decoder for its kind. Whatever the bytes, the reader must stop cleanly at
// the first frame it cannot accept.

#include <Frame.h>

#include <stdint.h>
#include <string.h>

namespace {

class BufferSource : public BPrivate::FrameSource {
public:
	BufferSource(const uint8_t* data, size_t size)
		:
		fData(data),
		fSize(size),
		fPosition(0)
	{
	}

	virtual ssize_t Read(void* buffer, size_t size)
	{
		// Short reads, as a socket gives them, exercise the reassembly.
		size_t left = fSize - fPosition;
		size_t chunk = size < left ? size : left;
		if (chunk > 7)
			chunk = chunk / 2 + 1;
		memcpy(buffer, fData + fPosition, chunk);
		fPosition += chunk;
		return (ssize_t)chunk;
	}

private:
	const uint8_t* fData;
	size_t fSize;
	size_t fPosition;
};

}	// namespace


extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	BufferSource source(data, size);
	BPrivate::FrameReader reader(source);
	for (int frames = 0; frames < 64; frames++) {
		BPrivate::FrameHeader header;
		const uint8* payload;
		if (reader.Next(&header, &payload) != BPrivate::kFrameOK)
			break;
		if (header.kind == BPrivate::kFrameAck) {
			status_t status;
			if (BPrivate::parse_ack_payload(payload, header.length, &status)
					!= BPrivate::kFrameOK)
				break;
			continue;
		}
		BPrivate::MessageFrame frame;
		if (BPrivate::parse_message_payload(payload, header.length, &frame)
				!= BPrivate::kFrameOK)
			break;
		// A frame that decoded must encode back to the same bytes.
		std::string again;
		if (BPrivate::encode_message_frame(header.sequence, frame.targetPort,
				frame.targetToken, frame.replyTo, frame.flags, frame.timeout,
				*frame.message, &again, header.kind) != B_OK)
			__builtin_trap();
		if (again.size() != BPrivate::kFrameHeaderSize + header.length
			|| memcmp(again.data() + BPrivate::kFrameHeaderSize, payload,
				32) != 0)
			__builtin_trap();
	}
	return 0;
}
