// Message.h: BMessage, a what-code and named, typed fields.
//
// Each field has a name, one type code and one or more items. Fixed-size
// fields hold items of one size; the size of the first item fixes it.
// Find/Replace/Remove address items by index (0 when not given). Pointers
// handed out by Find (strings, data) point into the message and stay valid
// until the message changes or is destroyed; they need not be aligned, so
// copy data items out with memcpy. Adding to a field of another type fails
// with B_BAD_TYPE, an item of another size to a fixed-size field with
// B_BAD_VALUE; a string must end in its only NUL, a bool be 0 or 1.
//
// The flattened form is this kit's own; docs/message-format.md describes it
// and kits/app/shared/MessageFormat.h holds its constants.
//
// A message belongs to one thread at a time; the kits copy it when it crosses
// to another looper or process.
#ifndef _MESSAGE_H
#define _MESSAGE_H

#include <AppDefs.h>
#include <OS.h>
#include <SupportDefs.h>
#include <TypeConstants.h>

class BDataIO;
class BHandler;
class BMessenger;
class BPoint;
class BRect;
class BString;
struct entry_ref;

namespace BPrivate {
class MessageAccess;
class MessageFields;
class MessageDelivery;
}

// Kinds of specifier, the what-code of each message in "specifiers".
enum {
	B_NO_SPECIFIER = 0,
	B_DIRECT_SPECIFIER = 1,
	B_INDEX_SPECIFIER,
	B_REVERSE_INDEX_SPECIFIER,
	B_RANGE_SPECIFIER,
	B_REVERSE_RANGE_SPECIFIER,
	B_NAME_SPECIFIER,
	B_ID_SPECIFIER,

	B_SPECIFIERS_END = 128
};

// Upper bound for any field or message name, NUL included.
#define B_FIELD_NAME_LENGTH 255

class BMessage {
public:
			uint32			what;

							BMessage();
							BMessage(uint32 what);
							BMessage(const BMessage& other);
	virtual					~BMessage();

			BMessage&		operator=(const BMessage& other);

	// Fields.
			status_t		GetInfo(type_code typeRequested, int32 index,
								char** nameFound, type_code* typeFound,
								int32* countFound = NULL) const;
			status_t		GetInfo(const char* name, type_code* typeFound,
								int32* countFound = NULL) const;
			status_t		GetInfo(const char* name, type_code* typeFound,
								bool* fixedSize) const;
			int32			CountNames(type_code type) const;
			bool			IsEmpty() const;
			bool			IsSystem() const;
			bool			IsReply() const;
			void			PrintToStream() const;
			status_t		Rename(const char* oldEntry,
								const char* newEntry);

	// Delivery. Set by the app kit when the message is sent; not flattened.
			bool			WasDelivered() const;
			bool			IsSourceWaiting() const;
			bool			IsSourceRemote() const;
			BMessenger		ReturnAddress() const;
			const BMessage*	Previous() const;
			bool			WasDropped() const;

	// Replies go to the return address. A message gets at most one reply;
	// a second one fails with B_DUPLICATE_REPLY.
			status_t		SendReply(uint32 command,
								BHandler* replyTo = NULL);
			status_t		SendReply(BMessage* reply,
								BHandler* replyTo = NULL,
								bigtime_t timeout = B_INFINITE_TIMEOUT);
			status_t		SendReply(BMessage* reply, BMessenger replyTo,
								bigtime_t timeout = B_INFINITE_TIMEOUT);
			status_t		SendReply(uint32 command,
								BMessage* replyToReply);
			status_t		SendReply(BMessage* reply,
								BMessage* replyToReply,
								bigtime_t sendTimeout = B_INFINITE_TIMEOUT,
								bigtime_t replyTimeout
									= B_INFINITE_TIMEOUT);

	// Flattening. Unflatten replaces this message's what-code and fields,
	// and on any error leaves the message empty (what 0, no fields): it
	// returns B_NOT_A_MESSAGE for data of another format and B_BAD_DATA for
	// a damaged message, and never reads past the size it is given. The
	// size given to Unflatten(buffer, size) is that of exactly one message.
	// Fields of B_POINTER_TYPE stay out of the flattened form (an address
	// means nothing in another process). Flatten fails with B_BAD_VALUE for
	// a message past the format's size limit (64 MiB), and with
	// B_BUFFER_OVERFLOW when the buffer is smaller than FlattenedSize().
			ssize_t			FlattenedSize() const;
			status_t		Flatten(char* buffer, ssize_t size) const;
			status_t		Flatten(BDataIO* stream,
								ssize_t* size = NULL) const;
			status_t		Unflatten(const char* flatBuffer, ssize_t size);
	// Reads exactly one message off the stream (the header's total size
	// says how much) and leaves what follows it; a stream that ends early
	// gives B_BAD_DATA. Memory grows only as bytes arrive.
			status_t		Unflatten(BDataIO* stream);
	// Reads the size from the flattened header; the caller vouches that
	// the buffer holds at least that many bytes.
			status_t		Unflatten(const char* flatBuffer);

	// Scripting specifiers, kept in the field "specifiers" (B_MESSAGE_TYPE),
	// each a message whose what-code is the specifier kind and which holds
	// "property" and, by kind, "name" or "index".
			status_t		AddSpecifier(const char* property);
			status_t		AddSpecifier(const char* property, int32 index);
			status_t		AddSpecifier(const char* property, int32 index,
								int32 range);
			status_t		AddSpecifier(const char* property,
								const char* name);
			status_t		AddSpecifier(const BMessage* specifier);
	// The current specifier is the one added last; PopSpecifier moves to
	// the one before it, and HasSpecifiers is true while there is one left.
	// GetCurrentSpecifier fails with B_BAD_SCRIPT_SYNTAX when there is none;
	// the property it hands out lives as long as this message is unchanged.
			status_t		SetCurrentSpecifier(int32 index);
			status_t		GetCurrentSpecifier(int32* index,
								BMessage* specifier = NULL,
								int32* what = NULL,
								const char** property = NULL) const;
			bool			HasSpecifiers() const;
			status_t		PopSpecifier();

	// Adding.
			status_t		AddRect(const char* name, BRect rect);
			status_t		AddPoint(const char* name, BPoint point);
			status_t		AddString(const char* name, const char* string);
			status_t		AddString(const char* name,
								const BString& string);
			status_t		AddInt8(const char* name, int8 value);
			status_t		AddUInt8(const char* name, uint8 value);
			status_t		AddInt16(const char* name, int16 value);
			status_t		AddUInt16(const char* name, uint16 value);
			status_t		AddInt32(const char* name, int32 value);
			status_t		AddUInt32(const char* name, uint32 value);
			status_t		AddInt64(const char* name, int64 value);
			status_t		AddUInt64(const char* name, uint64 value);
			status_t		AddBool(const char* name, bool value);
			status_t		AddFloat(const char* name, float value);
			status_t		AddDouble(const char* name, double value);
			status_t		AddPointer(const char* name,
								const void* pointer);
			status_t		AddMessenger(const char* name,
								BMessenger messenger);
			status_t		AddRef(const char* name, const entry_ref* ref);
			status_t		AddMessage(const char* name,
								const BMessage* message);
			status_t		AddData(const char* name, type_code type,
								const void* data, ssize_t numBytes,
								bool isFixedSize = true,
								int32 count = 1);

	// Removing.
			status_t		RemoveData(const char* name, int32 index = 0);
			status_t		RemoveName(const char* name);
			status_t		MakeEmpty();

	// Finding. B_NAME_NOT_FOUND when there is no such field, B_BAD_TYPE
	// when it has another type, B_BAD_INDEX when the item is missing.
			status_t		FindRect(const char* name, BRect* rect) const;
			status_t		FindRect(const char* name, int32 index,
								BRect* rect) const;
			status_t		FindPoint(const char* name,
								BPoint* point) const;
			status_t		FindPoint(const char* name, int32 index,
								BPoint* point) const;
			status_t		FindString(const char* name,
								const char** string) const;
			status_t		FindString(const char* name, int32 index,
								const char** string) const;
			status_t		FindString(const char* name,
								BString* string) const;
			status_t		FindString(const char* name, int32 index,
								BString* string) const;
			status_t		FindInt8(const char* name, int8* value) const;
			status_t		FindInt8(const char* name, int32 index,
								int8* value) const;
			status_t		FindInt16(const char* name, int16* value) const;
			status_t		FindInt16(const char* name, int32 index,
								int16* value) const;
			status_t		FindInt32(const char* name, int32* value) const;
			status_t		FindInt32(const char* name, int32 index,
								int32* value) const;
			status_t		FindUInt32(const char* name,
								uint32* value) const;
			status_t		FindUInt32(const char* name, int32 index,
								uint32* value) const;
			status_t		FindInt64(const char* name, int64* value) const;
			status_t		FindInt64(const char* name, int32 index,
								int64* value) const;
			status_t		FindBool(const char* name, bool* value) const;
			status_t		FindBool(const char* name, int32 index,
								bool* value) const;
			status_t		FindFloat(const char* name, float* value) const;
			status_t		FindFloat(const char* name, int32 index,
								float* value) const;
			status_t		FindDouble(const char* name,
								double* value) const;
			status_t		FindDouble(const char* name, int32 index,
								double* value) const;
			status_t		FindPointer(const char* name,
								void** pointer) const;
			status_t		FindPointer(const char* name, int32 index,
								void** pointer) const;
			status_t		FindMessenger(const char* name,
								BMessenger* messenger) const;
			status_t		FindMessenger(const char* name, int32 index,
								BMessenger* messenger) const;
			status_t		FindRef(const char* name, entry_ref* ref) const;
			status_t		FindRef(const char* name, int32 index,
								entry_ref* ref) const;
			status_t		FindMessage(const char* name,
								BMessage* message) const;
			status_t		FindMessage(const char* name, int32 index,
								BMessage* message) const;
			status_t		FindData(const char* name, type_code type,
								const void** data,
								ssize_t* numBytes) const;
			status_t		FindData(const char* name, type_code type,
								int32 index, const void** data,
								ssize_t* numBytes) const;

	// Replacing an existing item.
			status_t		ReplaceRect(const char* name, BRect rect);
			status_t		ReplaceRect(const char* name, int32 index,
								BRect rect);
			status_t		ReplacePoint(const char* name, BPoint point);
			status_t		ReplacePoint(const char* name, int32 index,
								BPoint point);
			status_t		ReplaceString(const char* name,
								const char* string);
			status_t		ReplaceString(const char* name, int32 index,
								const char* string);
			status_t		ReplaceString(const char* name,
								const BString& string);
			status_t		ReplaceString(const char* name, int32 index,
								const BString& string);
			status_t		ReplaceInt8(const char* name, int8 value);
			status_t		ReplaceInt16(const char* name, int16 value);
			status_t		ReplaceInt32(const char* name, int32 value);
			status_t		ReplaceInt32(const char* name, int32 index,
								int32 value);
			status_t		ReplaceInt64(const char* name, int64 value);
			status_t		ReplaceInt64(const char* name, int32 index,
								int64 value);
			status_t		ReplaceBool(const char* name, bool value);
			status_t		ReplaceBool(const char* name, int32 index,
								bool value);
			status_t		ReplaceFloat(const char* name, float value);
			status_t		ReplaceDouble(const char* name, double value);
			status_t		ReplacePointer(const char* name,
								const void* pointer);
			status_t		ReplaceMessenger(const char* name,
								BMessenger messenger);
			status_t		ReplaceMessage(const char* name,
								const BMessage* message);
			status_t		ReplaceMessage(const char* name, int32 index,
								const BMessage* message);
			status_t		ReplaceData(const char* name, type_code type,
								const void* data, ssize_t numBytes);
			status_t		ReplaceData(const char* name, type_code type,
								int32 index, const void* data,
								ssize_t numBytes);

			bool			HasRect(const char* name, int32 n = 0) const;
			bool			HasPoint(const char* name, int32 n = 0) const;
			bool			HasString(const char* name, int32 n = 0) const;
			bool			HasInt8(const char* name, int32 n = 0) const;
			bool			HasInt16(const char* name, int32 n = 0) const;
			bool			HasInt32(const char* name, int32 n = 0) const;
			bool			HasInt64(const char* name, int32 n = 0) const;
			bool			HasBool(const char* name, int32 n = 0) const;
			bool			HasFloat(const char* name, int32 n = 0) const;
			bool			HasDouble(const char* name, int32 n = 0) const;
			bool			HasPointer(const char* name, int32 n = 0) const;
			bool			HasMessenger(const char* name,
								int32 n = 0) const;
			bool			HasMessage(const char* name, int32 n = 0) const;
			bool			HasData(const char* name, type_code type,
								int32 n = 0) const;

	// Convenience readers with a default.
			int32			GetInt32(const char* name,
								int32 defaultValue) const;
			bool			GetBool(const char* name,
								bool defaultValue) const;
			const char*		GetString(const char* name,
								const char* defaultValue) const;

private:
	friend class BPrivate::MessageAccess;
	friend class BPrivate::MessageDelivery;

			// Keeps the current specifier inside "specifiers" after items
			// of that field were removed or renamed away.
			void			_ClampSpecifier();

			// The fields; owned. Implementation in kits/app/message/Message.cpp.
			BPrivate::MessageFields* fFields;

			// Delivery state (kits/app/private/MessageDelivery.h): the return
			// address and flags set by the app kit when the message is
			// sent. Copied with the message, never flattened into files.
			team_id			fReplyTeam;
			int32			fReplyPort;
			int32			fReplyToken;
			uint32			fDeliveryFlags;
			int32			fCurrentSpecifier;
};

#endif // _MESSAGE_H
