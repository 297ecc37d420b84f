// MessageFields.h: the fields of a BMessage and the flattened form's reader
// and writer (kits/app/message/MessageFields.cpp).
//
// Items are kept in their flattened byte layout (MessageFormat.h), so that
// Flatten is a copy and Find hands out pointers into the message. Every item
// that enters, by Add, Replace or Unflatten, passes the same check
// (CheckItem), so whatever a message holds can be flattened and read back.
//
// Not thread-safe: a MessageFields belongs to its BMessage.
#ifndef _MESSAGE_FIELDS_H
#define _MESSAGE_FIELDS_H

#include <MessageFormat.h>
#include <SupportDefs.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace BPrivate {

class MessageFields {
public:
	struct Field {
		std::string			name;
		type_code			type;
		bool				fixedSize;
		// Fixed: the size of every item. Variable: unused.
		size_t				itemSize;
		int32				count;
		// The items' bytes, one after the other.
		std::string			data;
		// Variable: the offset of each item in data, plus data.size() at
		// the end (count + 1 entries). Fixed: empty.
		std::vector<size_t>	offsets;

		const char*			ItemData(int32 index) const;
		size_t				ItemSize(int32 index) const;
	};

							MessageFields();
							MessageFields(const MessageFields& other);
			MessageFields&	operator=(const MessageFields& other);

			int32			CountFields() const
								{ return (int32)fFields.size(); }
			const Field&	FieldAt(int32 index) const
								{ return fFields[(size_t)index]; }
	// NULL when there is no field of that name.
			const Field*	FindField(const char* name) const;

	// The status codes of BMessage's Add, Find, Replace and Remove.
			status_t		AddItem(const char* name, type_code type,
								const void* data, ssize_t size,
								bool fixedSize);
			status_t		FindItem(const char* name, type_code type,
								int32 index, const void** data,
								ssize_t* size) const;
			status_t		ReplaceItem(const char* name, type_code type,
								int32 index, const void* data,
								ssize_t size);
			status_t		RemoveItem(const char* name, int32 index);
			status_t		RemoveField(const char* name);
			status_t		RenameField(const char* oldName,
								const char* newName);
			void			MakeEmpty();

	// The flattened size of a message with these fields, header included.
			size_t			FlattenedSize() const;
	// Writes header and fields into buffer, which holds FlattenedSize()
	// bytes.
			void			Flatten(uint8* buffer, uint32 what,
								int32 currentSpecifier) const;

	// Reads one flattened message of exactly size bytes at the given
	// nesting depth. On success fills what, currentSpecifier and, when
	// fields is not NULL, the fields (which must be empty). On failure
	// returns the reason and leaves fields in an unspecified state; the
	// caller empties it. Allocates no more than the input justifies.
	static	MessageFormat::Reason Parse(const uint8* data, size_t size,
								int32 depth, uint32* what,
								int32* currentSpecifier,
								MessageFields* fields);

	// Whether one item of the type may be stored: its size and content
	// (NUL-terminated strings, 0/1 bools, valid nested messages at
	// depth + 1). Used by Add, Replace and Unflatten alike.
	static	MessageFormat::Reason CheckItem(type_code type,
								const uint8* data, size_t size,
								int32 depth);

	// The size every item of a type must have, or 0 when items of the type
	// may have any size.
	static	size_t			FixedSizeOfType(type_code type);

	// Whether CheckItem looks into the items of a type (bools, strings,
	// refs, messages) rather than only at their size.
	static	bool			HasContentRules(type_code type);

	// Whether fields of this type go into the flattened form. Pointers do
	// not: an address means nothing outside the process that made it.
	static	bool			IsFlattenedType(type_code type);

private:
			Field*			_FindField(const char* name);
			void			_Reindex();

			std::vector<Field>	fFields;
			std::unordered_map<std::string, size_t> fIndex;
};

// Locates the first item of a string field in a flattened message that
// Parse has accepted; NULL when there is none. Used for the specifiers'
// "property", whose text must live as long as the message that holds it.
const char* FindFlatString(const uint8* data, size_t size, const char* name);

}	// namespace BPrivate

#endif // _MESSAGE_FIELDS_H
