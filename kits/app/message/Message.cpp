// BMessage: the what-code, the fields and the flattened form. The delivery
// state (return address, reply flags) is the app kit's, in
// MessageDelivery.cpp; this file only initialises and copies it.

#include <Message.h>

#include <DataIO.h>
#include <Entry.h>
#include <EntryRefAccess.h>
#include <KitPaths.h>
#include <MessageDelivery.h>
#include <MessageFields.h>
#include <MessageFormat.h>
#include <MessagePrinter.h>
#include <Messenger.h>
#include <MessengerAccess.h>
#include <String.h>

#include <stdio.h>
#include <string.h>

#include <memory>
#include <new>
#include <vector>

using BPrivate::MessageFields;
using namespace BPrivate::MessageFormat;

namespace {

// Streams are read in pieces of this size, so that a header claiming a
// large message costs memory only as its bytes actually arrive.
const size_t kStreamChunk = 64 * 1024;

// Turns the parser's verdict into the status a caller of Unflatten gets. The default branch would
// also turn kValid into B_BAD_DATA, so callers must test for kValid before asking here.
status_t
StatusForReason(Reason reason)
{
	switch (reason) {
		case kBadMagic:
			return B_NOT_A_MESSAGE;
		case kNoMemory:
			return B_NO_MEMORY;
		default:
			return B_BAD_DATA;
	}
}

}	// namespace


// The three reply ids start at -1 and no specifier is current. fFields is allocated here and is
// never NULL afterwards, which is why the other methods use it without a check.
BMessage::BMessage()
	:
	what(0),
	fFields(new MessageFields),
	fReplyTeam(-1),
	fReplyPort(-1),
	fReplyToken(-1),
	fDeliveryFlags(0),
	fCurrentSpecifier(-1)
{
}


BMessage::BMessage(uint32 what)
	:
	what(what),
	fFields(new MessageFields),
	fReplyTeam(-1),
	fReplyPort(-1),
	fReplyToken(-1),
	fDeliveryFlags(0),
	fCurrentSpecifier(-1)
{
}


// The fields are copied deeply, so the two messages can then change independently. The return
// address and the delivery flags come along too, unlike in a flattened message.
BMessage::BMessage(const BMessage& other)
	:
	what(other.what),
	fFields(new MessageFields(*other.fFields)),
	fReplyTeam(other.fReplyTeam),
	fReplyPort(other.fReplyPort),
	fReplyToken(other.fReplyToken),
	fDeliveryFlags(other.fDeliveryFlags),
	fCurrentSpecifier(other.fCurrentSpecifier)
{
}


BMessage::~BMessage()
{
	// A sender that waits for a reply to this message gets B_NO_REPLY
	// rather than waiting forever; this reads only the delivery state.
	BPrivate::MessageDelivery::MessageDeleted(this);
	// The fields go last, so the message is still whole while the delivery code looks at it.
	delete fFields;
}


BMessage&
BMessage::operator=(const BMessage& other)
{
	// Assigning a message to itself returns early. Without this the result would be the same, but
	// the fields would be copied for nothing and pointers handed out earlier by FindString() would
	// go stale.
	if (this == &other)
		return *this;
	// Copy first, so that a failed copy leaves this message as it was.
	MessageFields* fields = new MessageFields(*other.fFields);
	delete fFields;
	fFields = fields;
	what = other.what;
	fReplyTeam = other.fReplyTeam;
	fReplyPort = other.fReplyPort;
	fReplyToken = other.fReplyToken;
	fDeliveryFlags = other.fDeliveryFlags;
	fCurrentSpecifier = other.fCurrentSpecifier;
	return *this;
}


// #pragma mark - Fields


status_t
BMessage::GetInfo(type_code typeRequested, int32 index, char** nameFound,
	type_code* typeFound, int32* countFound) const
{
	// The index counts the fields of the requested type, not all fields. With fields of type
	// string, int32, string and a request for strings, index 1 skips the first match, passes over
	// the int32 and lands on the third field.
	if (index < 0)
		return B_BAD_INDEX;
	int32 matches = 0;
	for (int32 i = 0; i < fFields->CountFields(); i++) {
		const MessageFields::Field& field = fFields->FieldAt(i);
		if (typeRequested != B_ANY_TYPE && field.type != typeRequested)
			continue;
		// The counter goes up for a skipped match too, so after the loop it holds the number of
		// fields of this type. The statuses at the end depend on that.
		if (matches++ != index)
			continue;
		// The name is not copied: the caller gets a pointer into the field, with const cast away
		// for the signature's sake. It must be neither written to nor freed, and does not outlast
		// the field.
		if (nameFound != NULL)
			*nameFound = const_cast<char*>(field.name.c_str());
		if (typeFound != NULL)
			*typeFound = field.type;
		if (countFound != NULL)
			*countFound = field.count;
		return B_OK;
	}
	// Tells "no field of this type at all" from "fewer of them than the index asks for". An empty
	// message gives B_BAD_TYPE, even for B_ANY_TYPE.
	return matches == 0 ? B_BAD_TYPE : B_BAD_INDEX;
}


// Either result pointer may be NULL when the caller has no use for it; AddSpecifier() asks for the
// count alone this way. On an error both are left untouched.
status_t
BMessage::GetInfo(const char* name, type_code* typeFound,
	int32* countFound) const
{
	if (name == NULL)
		return B_BAD_VALUE;
	const MessageFields::Field* field = fFields->FindField(name);
	if (field == NULL)
		return B_NAME_NOT_FOUND;
	if (typeFound != NULL)
		*typeFound = field->type;
	if (countFound != NULL)
		*countFound = field->count;
	return B_OK;
}


// Differs from the overload above in its last parameter: the type of the pointer passed, bool* or
// int32*, decides whether the caller learns the fixed-size flag or the item count.
status_t
BMessage::GetInfo(const char* name, type_code* typeFound,
	bool* fixedSize) const
{
	if (name == NULL)
		return B_BAD_VALUE;
	const MessageFields::Field* field = fFields->FindField(name);
	if (field == NULL)
		return B_NAME_NOT_FOUND;
	if (typeFound != NULL)
		*typeFound = field->type;
	if (fixedSize != NULL)
		*fixedSize = field->fixedSize;
	return B_OK;
}


// Counts fields, not items: a name holding three strings adds one to the result.
int32
BMessage::CountNames(type_code type) const
{
	int32 count = 0;
	for (int32 i = 0; i < fFields->CountFields(); i++) {
		if (type == B_ANY_TYPE || fFields->FieldAt(i).type == type)
			count++;
	}
	return count;
}


// Looks at the fields alone. A message that carries just a what-code counts as empty.
bool
BMessage::IsEmpty() const
{
	return fFields->CountFields() == 0;
}


bool
BMessage::IsSystem() const
{
	// System codes are '_' followed by three upper-case letters ('_QRQ').
	char a = (char)(what >> 24);
	// The casts cut off the higher bytes, so each variable holds one character of the code, the
	// leftmost one first.
	char b = (char)(what >> 16);
	char c = (char)(what >> 8);
	char d = (char)what;
	// '_ABC' passes, while '_AB1' fails on its last character and 'ABCD' on its first.
	return a == '_' && b >= 'A' && b <= 'Z' && c >= 'A' && c <= 'Z'
		&& d >= 'A' && d <= 'Z';
}


void
BMessage::PrintToStream() const
{
	BPrivate::PrintMessage(stdout, *this, 0);
}


status_t
BMessage::Rename(const char* oldEntry, const char* newEntry)
{
	// The field renamed may be the specifiers' own. Once it has another name the message has no
	// specifiers left, and the clamp then sets the current index to -1. After a failed rename the
	// clamp changes nothing.
	status_t status = fFields->RenameField(oldEntry, newEntry);
	_ClampSpecifier();
	return status;
}


// #pragma mark - Flattening


ssize_t
BMessage::FlattenedSize() const
{
	// The size is reported without a check against kMaxTotalSize; the Flatten() methods are where
	// a message that is too large gets refused.
	return (ssize_t)fFields->FlattenedSize();
}


status_t
BMessage::Flatten(char* buffer, ssize_t size) const
{
	if (buffer == NULL || size < 0)
		return B_BAD_VALUE;
	// The limit is tested before the buffer, so a message too large for the format gives
	// B_BAD_VALUE whatever the buffer's size. B_BUFFER_OVERFLOW thus means that a larger buffer
	// would do.
	size_t needed = fFields->FlattenedSize();
	if (needed > kMaxTotalSize)
		return B_BAD_VALUE;
	if ((size_t)size < needed)
		return B_BUFFER_OVERFLOW;
	// The what-code and the current specifier are handed over along with the fields, so a script
	// half resolved continues at the same place after unflattening. The return address and
	// delivery flags are not passed.
	fFields->Flatten((uint8*)buffer, what, fCurrentSpecifier);
	return B_OK;
}


status_t
BMessage::Flatten(BDataIO* stream, ssize_t* size) const
{
	if (stream == NULL)
		return B_BAD_VALUE;
	size_t needed = fFields->FlattenedSize();
	if (needed > kMaxTotalSize)
		return B_BAD_VALUE;
	// The message is flattened in memory first and reaches the stream in one write. The allocation
	// does not throw, so running out of memory comes back as a status.
	std::unique_ptr<uint8[]> buffer(new(std::nothrow) uint8[needed]);
	if (!buffer)
		return B_NO_MEMORY;
	fFields->Flatten(buffer.get(), what, fCurrentSpecifier);
	size_t written = 0;
	status_t status = stream->WriteExactly(buffer.get(), needed, &written);
	// Set after a failed write as well, so the caller can tell how much went out. The earlier
	// error returns leave *size alone.
	if (size != NULL)
		*size = (ssize_t)written;
	return status;
}


// Replaces the what-code, fields and current specifier with those in the buffer. On any error the
// message ends up empty with a what-code of 0, so callers lose the old contents even then. The
// return address and delivery flags are not touched in either case.
status_t
BMessage::Unflatten(const char* flatBuffer, ssize_t size)
{
	if (flatBuffer == NULL || size < 0) {
		what = 0;
		MakeEmpty();
		return B_BAD_VALUE;
	}
	// Parsing fills a separate set of fields, which is swapped in after the whole buffer has
	// proved valid. Half-parsed fields therefore never show up in this message.
	std::unique_ptr<MessageFields> fields(new(std::nothrow) MessageFields);
	if (!fields) {
		what = 0;
		MakeEmpty();
		return B_NO_MEMORY;
	}
	uint32 newWhat;
	int32 current;
	Reason reason = MessageFields::Parse((const uint8*)flatBuffer,
		(size_t)size, 0, &newWhat, &current, fields.get());
	if (reason != kValid) {
		what = 0;
		MakeEmpty();
		return StatusForReason(reason);
	}
	delete fFields;
	// release() gives up the unique_ptr's ownership; from here on the message's destructor frees
	// the fields.
	fFields = fields.release();
	what = newWhat;
	fCurrentSpecifier = current;
	return B_OK;
}


status_t
BMessage::Unflatten(const char* flatBuffer)
{
	if (flatBuffer == NULL) {
		what = 0;
		MakeEmpty();
		return B_BAD_VALUE;
	}
	// The caller vouches for a whole message; check the magic before
	// trusting the size that follows it.
	uint32 magic;
	// Copied with memcpy because the buffer need not be aligned for a uint32. At least the header
	// must be readable here, since no size was given to check against.
	memcpy(&magic, flatBuffer + kMagicOffset, sizeof(magic));
	if (magic != kMagic) {
		what = 0;
		MakeEmpty();
		return B_NOT_A_MESSAGE;
	}
	uint32 total;
	memcpy(&total, flatBuffer + kTotalSizeOffset, sizeof(total));
	// The size comes from the data itself, so it has to lie between a bare header and the format's
	// limit before it is used as the buffer's length.
	if (total > kMaxTotalSize || total < kHeaderSize) {
		what = 0;
		MakeEmpty();
		return B_BAD_DATA;
	}
	return Unflatten(flatBuffer, (ssize_t)total);
}


// Reads one message and no byte beyond it: first the header, then as much as the header's total
// size calls for. Several messages written one after another can thus be read back in turn.
// Failures empty this message, as in the buffer form.
status_t
BMessage::Unflatten(BDataIO* stream)
{
	if (stream == NULL) {
		what = 0;
		MakeEmpty();
		return B_BAD_VALUE;
	}

	std::vector<char> buffer;
	status_t status = B_OK;
	try {
		buffer.resize(kHeaderSize);
		size_t got = 0;
		// The returned status is not looked at; the number of bytes that arrived decides how to go
		// on.
		stream->ReadExactly(buffer.data(), kHeaderSize, &got);
		if (got < kHeaderSize) {
			// Too short for a header: let the parser say whether it is
			// foreign data or a cut message.
			return Unflatten(buffer.data(), (ssize_t)got);
		}
		uint32 magic;
		uint32 total;
		memcpy(&magic, buffer.data() + kMagicOffset, sizeof(magic));
		memcpy(&total, buffer.data() + kTotalSizeOffset, sizeof(total));
		// A header that fails these tests ends the reading before any of the body is fetched. The
		// parser gets just the header's bytes and picks the status.
		if (magic != kMagic || total > kMaxTotalSize || total < kHeaderSize)
			return Unflatten(buffer.data(), (ssize_t)kHeaderSize);

		while (buffer.size() < total) {
			// The last piece is cut to what remains, so the loop ends exactly at the total. With
			// 150 KiB still to come the pieces are 64, 64 and 22 KiB.
			size_t chunk = min_c(kStreamChunk, total - buffer.size());
			size_t had = buffer.size();
			buffer.resize(had + chunk);
			got = 0;
			stream->ReadExactly(buffer.data() + had, chunk, &got);
			if (got < chunk) {
				// The stream ended early. Dropping the unfilled tail keeps the zero bytes that
				// resize() put there from being parsed as message data; the parser sees the
				// shorter length instead.
				buffer.resize(had + got);
				break;
			}
		}
	} catch (const std::bad_alloc&) {
		// resize() throws when memory runs out. Caught here, it becomes a status like the other
		// failures.
		status = B_NO_MEMORY;
	}
	if (status != B_OK) {
		what = 0;
		MakeEmpty();
		return status;
	}
	return Unflatten(buffer.data(), (ssize_t)buffer.size());
}


// #pragma mark - Specifiers


status_t
BMessage::AddSpecifier(const char* property)
{
	// The four overloads that take a property each build a small message whose what-code tells the
	// kind of specifier, then pass it to the overload taking a message. If a field cannot be
	// added, that error is returned and this message stays unchanged.
	if (property == NULL)
		return B_BAD_VALUE;
	BMessage specifier(B_DIRECT_SPECIFIER);
	status_t status = specifier.AddString("property", property);
	return status == B_OK ? AddSpecifier(&specifier) : status;
}


status_t
BMessage::AddSpecifier(const char* property, int32 index)
{
	if (property == NULL)
		return B_BAD_VALUE;
	BMessage specifier(B_INDEX_SPECIFIER);
	status_t status = specifier.AddString("property", property);
	if (status == B_OK)
		status = specifier.AddInt32("index", index);
	return status == B_OK ? AddSpecifier(&specifier) : status;
}


status_t
BMessage::AddSpecifier(const char* property, int32 index, int32 range)
{
	// A negative range is refused, but the index is stored as given, negative or not.
	if (property == NULL || range < 0)
		return B_BAD_VALUE;
	BMessage specifier(B_RANGE_SPECIFIER);
	status_t status = specifier.AddString("property", property);
	if (status == B_OK)
		status = specifier.AddInt32("index", index);
	if (status == B_OK)
		status = specifier.AddInt32("range", range);
	return status == B_OK ? AddSpecifier(&specifier) : status;
}


status_t
BMessage::AddSpecifier(const char* property, const char* name)
{
	if (property == NULL || name == NULL)
		return B_BAD_VALUE;
	BMessage specifier(B_NAME_SPECIFIER);
	status_t status = specifier.AddString("property", property);
	if (status == B_OK)
		status = specifier.AddString("name", name);
	return status == B_OK ? AddSpecifier(&specifier) : status;
}


status_t
BMessage::AddSpecifier(const BMessage* specifier)
{
	if (specifier == NULL)
		return B_BAD_VALUE;
	// The specifier is stored as flattened bytes, so the caller keeps its message and may change
	// or delete it afterwards.
	status_t status = AddMessage(B_SPECIFIERS_FIELD, specifier);
	if (status != B_OK)
		return status;
	// Resolution starts at the specifier added last.
	int32 count = 0;
	GetInfo(B_SPECIFIERS_FIELD, (type_code*)NULL, &count);
	// With two specifiers present, adding a third gives a count of 3 and a current index of 2.
	// This also undoes earlier pops, because the index is worked out from the count and not from
	// its old value.
	fCurrentSpecifier = count - 1;
	return B_OK;
}


status_t
BMessage::SetCurrentSpecifier(int32 index)
{
	type_code type;
	int32 count = 0;
	// A field of this name holding something other than messages counts as no specifiers.
	if (GetInfo(B_SPECIFIERS_FIELD, &type, &count) != B_OK
		|| type != B_MESSAGE_TYPE)
		return B_BAD_INDEX;
	// Valid indices run from 0 to count - 1. The "none left" state of -1 cannot be set here;
	// PopSpecifier() leads to it.
	if (index < 0 || index >= count)
		return B_BAD_INDEX;
	fCurrentSpecifier = index;
	return B_OK;
}


status_t
BMessage::GetCurrentSpecifier(int32* index, BMessage* specifier,
	int32* what, const char** property) const
{
	// Either there were no specifiers or they have all been popped. The results are left
	// untouched.
	if (fCurrentSpecifier < 0)
		return B_BAD_SCRIPT_SYNTAX;
	const void* data;
	ssize_t size;
	status_t status = fFields->FindItem(B_SPECIFIERS_FIELD, B_MESSAGE_TYPE,
		fCurrentSpecifier, &data, &size);
	if (status != B_OK)
		return B_BAD_SCRIPT_SYNTAX;
	if (specifier != NULL) {
		// This replaces the contents of the caller's message. If it fails, that message is left
		// empty and the remaining results are not filled in.
		status = specifier->Unflatten((const char*)data, size);
		if (status != B_OK)
			return status;
	}
	if (index != NULL)
		*index = fCurrentSpecifier;
	if (what != NULL) {
		uint32 kind;
		// The parameter what hides the member of that name, so this is the specifier's code and
		// not this message's own. It is read straight from the flattened bytes, which works
		// without the caller asking for the specifier itself.
		memcpy(&kind, (const uint8*)data + kWhatOffset, sizeof(kind));
		*what = (int32)kind;
	}
	if (property != NULL) {
		// Points into this message's copy of the specifier, which lives as
		// long as the message is not changed.
		*property = BPrivate::FindFlatString((const uint8*)data,
			(size_t)size, "property");
	}
	return B_OK;
}


// True while a specifier is still to be resolved. After the last pop this is false even though the
// specifiers are still stored in the message.
bool
BMessage::HasSpecifiers() const
{
	return fCurrentSpecifier >= 0;
}


status_t
BMessage::PopSpecifier()
{
	if (fCurrentSpecifier < 0)
		return B_BAD_VALUE;
	// Only the index moves; the specifier stays in its field and can be made current again with
	// SetCurrentSpecifier(). Popping at index 0 gives -1, and one more pop fails.
	fCurrentSpecifier--;
	return B_OK;
}


// Keeps the current index below the number of specifiers after fields were removed or renamed. It
// lowers the index but never raises it: with index 2, two specifiers left give 1 and none left
// gives -1, while an index of 0 with two left stays 0.
void
BMessage::_ClampSpecifier()
{
	type_code type;
	int32 count = 0;
	if (GetInfo(B_SPECIFIERS_FIELD, &type, &count) != B_OK
		|| type != B_MESSAGE_TYPE)
		count = 0;
	if (fCurrentSpecifier >= count)
		fCurrentSpecifier = count - 1;
}


// #pragma mark - Adding


status_t
BMessage::AddString(const char* name, const char* string)
{
	if (string == NULL)
		return B_BAD_VALUE;
	// The terminating zero is stored too, so "abc" takes 4 bytes. FindString() hands out the
	// stored bytes as a C string and needs it there. Strings vary in length, hence no fixed size.
	return AddData(name, B_STRING_TYPE, string, (ssize_t)strlen(string) + 1,
		false);
}


status_t
BMessage::AddString(const char* name, const BString& string)
{
	return AddString(name, string.String());
}


status_t
BMessage::AddInt8(const char* name, int8 value)
{
	return AddData(name, B_INT8_TYPE, &value, sizeof(value));
}


status_t
BMessage::AddUInt8(const char* name, uint8 value)
{
	return AddData(name, B_UINT8_TYPE, &value, sizeof(value));
}


status_t
BMessage::AddInt16(const char* name, int16 value)
{
	return AddData(name, B_INT16_TYPE, &value, sizeof(value));
}


status_t
BMessage::AddUInt16(const char* name, uint16 value)
{
	return AddData(name, B_UINT16_TYPE, &value, sizeof(value));
}


status_t
BMessage::AddInt32(const char* name, int32 value)
{
	return AddData(name, B_INT32_TYPE, &value, sizeof(value));
}


status_t
BMessage::AddUInt32(const char* name, uint32 value)
{
	return AddData(name, B_UINT32_TYPE, &value, sizeof(value));
}


status_t
BMessage::AddInt64(const char* name, int64 value)
{
	return AddData(name, B_INT64_TYPE, &value, sizeof(value));
}


status_t
BMessage::AddUInt64(const char* name, uint64 value)
{
	return AddData(name, B_UINT64_TYPE, &value, sizeof(value));
}


status_t
BMessage::AddBool(const char* name, bool value)
{
	// Stored as one byte of 0 or 1, independent of how the compiler lays out a bool. FindBool()
	// reads the same single byte.
	uint8 byte = value ? 1 : 0;
	return AddData(name, B_BOOL_TYPE, &byte, sizeof(byte));
}


status_t
BMessage::AddFloat(const char* name, float value)
{
	return AddData(name, B_FLOAT_TYPE, &value, sizeof(value));
}


status_t
BMessage::AddDouble(const char* name, double value)
{
	return AddData(name, B_DOUBLE_TYPE, &value, sizeof(value));
}


status_t
BMessage::AddPointer(const char* name, const void* pointer)
{
	// Widened to 64 bits, so the item has the same size whatever the pointer size of the build.
	// Only the address is stored; what it points to is neither copied nor owned.
	uint64 value = (uint64)(uintptr_t)pointer;
	return AddData(name, B_POINTER_TYPE, &value, sizeof(value));
}


status_t
BMessage::AddMessenger(const char* name, BMessenger messenger)
{
	// Team, port and handler token, 12 bytes in this order. FindMessenger() and ReplaceMessenger()
	// use the same layout, so the three must change together.
	int32 values[3] = {messenger.Team(),
		BPrivate::MessengerAccess::Port(messenger),
		BPrivate::MessengerAccess::HandlerToken(messenger)};
	return AddData(name, B_MESSENGER_TYPE, values, sizeof(values));
}


status_t
BMessage::AddRef(const char* name, const entry_ref* ref)
{
	// A ref is stored as its path, with the terminating zero. One that has no path cannot be
	// stored.
	if (ref == NULL || BPrivate::EntryRefAccess::Path(*ref) == NULL)
		return B_BAD_VALUE;
	return AddData(name, B_REF_TYPE, BPrivate::EntryRefAccess::Path(*ref),
		(ssize_t)strlen(BPrivate::EntryRefAccess::Path(*ref)) + 1,
		false);
}


status_t
BMessage::AddMessage(const char* name, const BMessage* message)
{
	if (message == NULL)
		return B_BAD_VALUE;
	// The nested message is stored as a flattened snapshot: later changes to it do not show here,
	// and its return address is not included. As the snapshot is complete before the field is
	// added, a message can even be added to itself.
	size_t size = message->fFields->FlattenedSize();
	if (size > kMaxTotalSize)
		return B_BAD_VALUE;
	std::unique_ptr<uint8[]> buffer(new(std::nothrow) uint8[size]);
	if (!buffer)
		return B_NO_MEMORY;
	message->fFields->Flatten(buffer.get(), message->what,
		message->fCurrentSpecifier);
	return AddData(name, B_MESSAGE_TYPE, buffer.get(), (ssize_t)size, false);
}


status_t
BMessage::AddData(const char* name, type_code type, const void* data,
	ssize_t numBytes, bool isFixedSize, int32 count)
{
	// count is BeOS's hint for how many items will follow; the fields grow
	// as needed, so it is not used.
	return fFields->AddItem(name, type, data, numBytes, isFixedSize);
}


// #pragma mark - Removing


status_t
BMessage::RemoveData(const char* name, int32 index)
{
	status_t status = fFields->RemoveItem(name, index);
	// Removing an item of the specifiers field can leave the current index past its end.
	_ClampSpecifier();
	return status;
}


status_t
BMessage::RemoveName(const char* name)
{
	status_t status = fFields->RemoveField(name);
	_ClampSpecifier();
	return status;
}


// The what-code and the delivery state survive; the Unflatten() methods therefore reset what
// themselves when they fail.
status_t
BMessage::MakeEmpty()
{
	fFields->MakeEmpty();
	fCurrentSpecifier = -1;
	return B_OK;
}


// #pragma mark - Finding


namespace {

// Copies one item of exactly sizeof(T) bytes out of the message.
template<typename T>
status_t
FindValue(const MessageFields* fields, const char* name, type_code type,
	int32 index, T* value)
{
	if (value == NULL)
		return B_BAD_VALUE;
	const void* data;
	ssize_t size;
	status_t status = fields->FindItem(name, type, index, &data, &size);
	if (status != B_OK)
		return status;
	// The item must have exactly the size of T, or memcpy would read past its end or copy just a
	// part of it. *value stays as it was on this and the other errors.
	if ((size_t)size != sizeof(T))
		return B_BAD_DATA;
	memcpy(value, data, sizeof(T));
	return B_OK;
}

}	// namespace


status_t
BMessage::FindString(const char* name, const char** string) const
{
	return FindString(name, 0, string);
}


// The string is not copied. The pointer leads into the message's own data and holds until the
// message is changed or deleted; the BString overloads make a copy that outlives it.
status_t
BMessage::FindString(const char* name, int32 index,
	const char** string) const
{
	if (string == NULL)
		return B_BAD_VALUE;
	const void* data;
	ssize_t size;
	status_t status = fFields->FindItem(name, B_STRING_TYPE, index, &data,
		&size);
	if (status == B_OK)
		*string = (const char*)data;
	return status;
}


status_t
BMessage::FindString(const char* name, BString* string) const
{
	return FindString(name, 0, string);
}


status_t
BMessage::FindString(const char* name, int32 index, BString* string) const
{
	if (string == NULL)
		return B_BAD_VALUE;
	const char* text;
	status_t status = FindString(name, index, &text);
	if (status == B_OK)
		string->SetTo(text);
	return status;
}


// The forms without an index read item 0 of the field; this holds for the other Find methods as
// well.
status_t
BMessage::FindInt8(const char* name, int8* value) const
{
	return FindValue(fFields, name, B_INT8_TYPE, 0, value);
}


status_t
BMessage::FindInt8(const char* name, int32 index, int8* value) const
{
	return FindValue(fFields, name, B_INT8_TYPE, index, value);
}


status_t
BMessage::FindInt16(const char* name, int16* value) const
{
	return FindValue(fFields, name, B_INT16_TYPE, 0, value);
}


status_t
BMessage::FindInt16(const char* name, int32 index, int16* value) const
{
	return FindValue(fFields, name, B_INT16_TYPE, index, value);
}


status_t
BMessage::FindInt32(const char* name, int32* value) const
{
	return FindValue(fFields, name, B_INT32_TYPE, 0, value);
}


status_t
BMessage::FindInt32(const char* name, int32 index, int32* value) const
{
	return FindValue(fFields, name, B_INT32_TYPE, index, value);
}


status_t
BMessage::FindUInt32(const char* name, uint32* value) const
{
	return FindValue(fFields, name, B_UINT32_TYPE, 0, value);
}


status_t
BMessage::FindUInt32(const char* name, int32 index, uint32* value) const
{
	return FindValue(fFields, name, B_UINT32_TYPE, index, value);
}


status_t
BMessage::FindInt64(const char* name, int64* value) const
{
	return FindValue(fFields, name, B_INT64_TYPE, 0, value);
}


status_t
BMessage::FindInt64(const char* name, int32 index, int64* value) const
{
	return FindValue(fFields, name, B_INT64_TYPE, index, value);
}


status_t
BMessage::FindBool(const char* name, bool* value) const
{
	return FindBool(name, 0, value);
}


status_t
BMessage::FindBool(const char* name, int32 index, bool* value) const
{
	if (value == NULL)
		return B_BAD_VALUE;
	// Read as a byte first, so that a stored value other than 0 or 1 becomes a proper true and is
	// never loaded into a bool directly.
	uint8 byte;
	status_t status = FindValue(fFields, name, B_BOOL_TYPE, index, &byte);
	if (status == B_OK)
		*value = byte != 0;
	return status;
}


status_t
BMessage::FindFloat(const char* name, float* value) const
{
	return FindValue(fFields, name, B_FLOAT_TYPE, 0, value);
}


status_t
BMessage::FindFloat(const char* name, int32 index, float* value) const
{
	return FindValue(fFields, name, B_FLOAT_TYPE, index, value);
}


status_t
BMessage::FindDouble(const char* name, double* value) const
{
	return FindValue(fFields, name, B_DOUBLE_TYPE, 0, value);
}


status_t
BMessage::FindDouble(const char* name, int32 index, double* value) const
{
	return FindValue(fFields, name, B_DOUBLE_TYPE, index, value);
}


status_t
BMessage::FindPointer(const char* name, void** pointer) const
{
	return FindPointer(name, 0, pointer);
}


status_t
BMessage::FindPointer(const char* name, int32 index, void** pointer) const
{
	if (pointer == NULL)
		return B_BAD_VALUE;
	uint64 value;
	status_t status = FindValue(fFields, name, B_POINTER_TYPE, index, &value);
	if (status == B_OK)
		*pointer = (void*)(uintptr_t)value;
	return status;
}


status_t
BMessage::FindMessenger(const char* name, BMessenger* messenger) const
{
	return FindMessenger(name, 0, messenger);
}


status_t
BMessage::FindMessenger(const char* name, int32 index,
	BMessenger* messenger) const
{
	if (messenger == NULL)
		return B_BAD_VALUE;
	// T becomes int32[3] in FindValue(), so its size test demands the full 12 bytes before a
	// messenger is made from them.
	int32 values[3];
	status_t status = FindValue(fFields, name, B_MESSENGER_TYPE, index,
		&values);
	if (status == B_OK)
		*messenger = BPrivate::MessengerAccess::Make(values[0], values[1],
			values[2]);
	return status;
}


status_t
BMessage::FindRef(const char* name, entry_ref* ref) const
{
	return FindRef(name, 0, ref);
}


status_t
BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const
{
	if (ref == NULL)
		return B_BAD_VALUE;
	const void* data;
	ssize_t size;
	status_t status = fFields->FindItem(name, B_REF_TYPE, index, &data,
		&size);
	if (status != B_OK)
		return status;
	// The path is turned back into a ref here, so the call can fail although the item was found;
	// the status is then that of the conversion.
	return BPrivate::RefForLinuxPath((const char*)data, ref);
}


status_t
BMessage::FindMessage(const char* name, BMessage* message) const
{
	return FindMessage(name, 0, message);
}


status_t
BMessage::FindMessage(const char* name, int32 index, BMessage* message) const
{
	if (message == NULL)
		return B_BAD_VALUE;
	const void* data;
	ssize_t size;
	status_t status = fFields->FindItem(name, B_MESSAGE_TYPE, index, &data,
		&size);
	if (status != B_OK)
		return status;
	// A missing item leaves the caller's message alone, but one that fails to parse empties it.
	// The caller's message keeps its own return address either way.
	return message->Unflatten((const char*)data, size);
}


status_t
BMessage::FindData(const char* name, type_code type, const void** data,
	ssize_t* numBytes) const
{
	return FindData(name, type, 0, data, numBytes);
}


status_t
BMessage::FindData(const char* name, type_code type, int32 index,
	const void** data, ssize_t* numBytes) const
{
	// The data pointer is required. What it receives points into this message, so it must not be
	// freed or used after a change.
	if (data == NULL)
		return B_BAD_VALUE;
	return fFields->FindItem(name, type, index, data, numBytes);
}


// #pragma mark - Replacing


status_t
BMessage::ReplaceString(const char* name, const char* string)
{
	return ReplaceString(name, 0, string);
}


status_t
BMessage::ReplaceString(const char* name, int32 index, const char* string)
{
	if (string == NULL)
		return B_BAD_VALUE;
	// The new string may have another length than the old one; its size is passed along,
	// terminating zero included.
	return ReplaceData(name, B_STRING_TYPE, index, string,
		(ssize_t)strlen(string) + 1);
}


status_t
BMessage::ReplaceString(const char* name, const BString& string)
{
	return ReplaceString(name, 0, string.String());
}


status_t
BMessage::ReplaceString(const char* name, int32 index, const BString& string)
{
	return ReplaceString(name, index, string.String());
}


status_t
BMessage::ReplaceInt8(const char* name, int8 value)
{
	return ReplaceData(name, B_INT8_TYPE, 0, &value, sizeof(value));
}


status_t
BMessage::ReplaceInt16(const char* name, int16 value)
{
	return ReplaceData(name, B_INT16_TYPE, 0, &value, sizeof(value));
}


status_t
BMessage::ReplaceInt32(const char* name, int32 value)
{
	return ReplaceData(name, B_INT32_TYPE, 0, &value, sizeof(value));
}


status_t
BMessage::ReplaceInt32(const char* name, int32 index, int32 value)
{
	return ReplaceData(name, B_INT32_TYPE, index, &value, sizeof(value));
}


status_t
BMessage::ReplaceInt64(const char* name, int64 value)
{
	return ReplaceData(name, B_INT64_TYPE, 0, &value, sizeof(value));
}


status_t
BMessage::ReplaceInt64(const char* name, int32 index, int64 value)
{
	return ReplaceData(name, B_INT64_TYPE, index, &value, sizeof(value));
}


status_t
BMessage::ReplaceBool(const char* name, bool value)
{
	return ReplaceBool(name, 0, value);
}


status_t
BMessage::ReplaceBool(const char* name, int32 index, bool value)
{
	uint8 byte = value ? 1 : 0;
	return ReplaceData(name, B_BOOL_TYPE, index, &byte, sizeof(byte));
}


status_t
BMessage::ReplaceFloat(const char* name, float value)
{
	return ReplaceData(name, B_FLOAT_TYPE, 0, &value, sizeof(value));
}


status_t
BMessage::ReplaceDouble(const char* name, double value)
{
	return ReplaceData(name, B_DOUBLE_TYPE, 0, &value, sizeof(value));
}


status_t
BMessage::ReplacePointer(const char* name, const void* pointer)
{
	uint64 value = (uint64)(uintptr_t)pointer;
	return ReplaceData(name, B_POINTER_TYPE, 0, &value, sizeof(value));
}


status_t
BMessage::ReplaceMessenger(const char* name, BMessenger messenger)
{
	// Must list the same three values in the same order as AddMessenger(), because FindMessenger()
	// reads both.
	int32 values[3] = {messenger.Team(),
		BPrivate::MessengerAccess::Port(messenger),
		BPrivate::MessengerAccess::HandlerToken(messenger)};
	return ReplaceData(name, B_MESSENGER_TYPE, 0, values, sizeof(values));
}


status_t
BMessage::ReplaceMessage(const char* name, const BMessage* message)
{
	return ReplaceMessage(name, 0, message);
}


status_t
BMessage::ReplaceMessage(const char* name, int32 index,
	const BMessage* message)
{
	if (message == NULL)
		return B_BAD_VALUE;
	size_t size = message->fFields->FlattenedSize();
	if (size > kMaxTotalSize)
		return B_BAD_VALUE;
	std::unique_ptr<uint8[]> buffer(new(std::nothrow) uint8[size]);
	if (!buffer)
		return B_NO_MEMORY;
	// As in AddMessage(), the new content is flattened before this message is touched. A failure
	// up to here leaves the old item in place.
	message->fFields->Flatten(buffer.get(), message->what,
		message->fCurrentSpecifier);
	return ReplaceData(name, B_MESSAGE_TYPE, index, buffer.get(),
		(ssize_t)size);
}


status_t
BMessage::ReplaceData(const char* name, type_code type, const void* data,
	ssize_t numBytes)
{
	return ReplaceData(name, type, 0, data, numBytes);
}


status_t
BMessage::ReplaceData(const char* name, type_code type, int32 index,
	const void* data, ssize_t numBytes)
{
	return fFields->ReplaceItem(name, type, index, data, numBytes);
}


// #pragma mark - Has


bool
BMessage::HasData(const char* name, type_code type, int32 n) const
{
	// Looks the item up without fetching it: both result pointers are NULL, and the status alone
	// answers. The typed Has methods below differ just in the type code they pass, and they do not
	// check the item's size.
	return fFields->FindItem(name, type, n, NULL, NULL) == B_OK;
}


bool
BMessage::HasRect(const char* name, int32 n) const
{
	return HasData(name, B_RECT_TYPE, n);
}


bool
BMessage::HasPoint(const char* name, int32 n) const
{
	return HasData(name, B_POINT_TYPE, n);
}


bool
BMessage::HasString(const char* name, int32 n) const
{
	return HasData(name, B_STRING_TYPE, n);
}


bool
BMessage::HasInt8(const char* name, int32 n) const
{
	return HasData(name, B_INT8_TYPE, n);
}


bool
BMessage::HasInt16(const char* name, int32 n) const
{
	return HasData(name, B_INT16_TYPE, n);
}


bool
BMessage::HasInt32(const char* name, int32 n) const
{
	return HasData(name, B_INT32_TYPE, n);
}


bool
BMessage::HasInt64(const char* name, int32 n) const
{
	return HasData(name, B_INT64_TYPE, n);
}


bool
BMessage::HasBool(const char* name, int32 n) const
{
	return HasData(name, B_BOOL_TYPE, n);
}


bool
BMessage::HasFloat(const char* name, int32 n) const
{
	return HasData(name, B_FLOAT_TYPE, n);
}


bool
BMessage::HasDouble(const char* name, int32 n) const
{
	return HasData(name, B_DOUBLE_TYPE, n);
}


bool
BMessage::HasPointer(const char* name, int32 n) const
{
	return HasData(name, B_POINTER_TYPE, n);
}


bool
BMessage::HasMessenger(const char* name, int32 n) const
{
	return HasData(name, B_MESSENGER_TYPE, n);
}


bool
BMessage::HasMessage(const char* name, int32 n) const
{
	return HasData(name, B_MESSAGE_TYPE, n);
}


// #pragma mark - Readers with a default


int32
BMessage::GetInt32(const char* name, int32 defaultValue) const
{
	// Left uninitialised on purpose of the test below: it is read only if the lookup succeeded. A
	// missing field and an item of the wrong size both give the default, so the caller cannot tell
	// them apart.
	int32 value;
	return FindInt32(name, &value) == B_OK ? value : defaultValue;
}


bool
BMessage::GetBool(const char* name, bool defaultValue) const
{
	bool value;
	return FindBool(name, &value) == B_OK ? value : defaultValue;
}


// The result is either a pointer into this message, good until the message changes, or the
// caller's own default, which may be NULL. It is not the caller's to free.
const char*
BMessage::GetString(const char* name, const char* defaultValue) const
{
	const char* value;
	return FindString(name, &value) == B_OK ? value : defaultValue;
}
