// String.h: BString, a growable NUL-terminated byte string.
//
// A BString never hands out NULL: String() of an empty string is "". Lengths
// are in bytes. Not thread-safe; a string belongs to one thread at a time.
#ifndef _B_STRING_H
#define _B_STRING_H

#include <SupportDefs.h>

#include <string>

// Keeps text in a std::string behind an interface that counts in int32 and takes plain C strings
// as readily as other BStrings. The calls that change the text return a BString reference, so they
// can be chained, as in line << "item " << 3. Comparing, searching and reading single bytes are
// const and leave the text alone.
class BString {
public:
							BString();
							// Not explicit, so a C string turns into a BString by itself wherever
							// a const BString& is expected.
							BString(const char* string);
							BString(const char* string, int32 maxLength);
							BString(const BString& other);
							// Not virtual: an object of a derived class must not be deleted
							// through a BString pointer.
							~BString();

			const char*		String() const;
			int32			Length() const;
			bool			IsEmpty() const;
			int32			CountChars() const;

			BString&		operator=(const BString& string);
			BString&		operator=(const char* string);
			// An integer converts to char here: s = 65 picks this overload and passes 'A', not the
			// text "65". Use operator<< to write a number.
			BString&		operator=(char c);
			BString&		SetTo(const char* string);
			BString&		SetTo(const char* string, int32 maxLength);
			BString&		SetTo(const BString& string);
			BString&		SetTo(char c, int32 count);

			BString&		operator+=(const BString& string);
			BString&		operator+=(const char* string);
			BString&		operator+=(char c);
			BString&		Append(const BString& string);
			BString&		Append(const char* string);
			BString&		Append(const char* string, int32 length);
			BString&		Append(char c, int32 count);
			BString&		Prepend(const char* string);
			BString&		Prepend(const BString& string);
			BString&		Insert(const char* string, int32 position);

			BString&		Truncate(int32 newLength, bool lazy = true);
			BString&		Remove(int32 from, int32 length);
			BString&		RemoveFirst(const char* string);
			BString&		RemoveAll(const char* string);
			BString&		ReplaceAll(const char* replaceThis,
								const char* withThis);
			BString&		Trim();
			BString&		ToLower();
			BString&		ToUpper();
			BString&		MakeEmpty();

			int				Compare(const BString& string) const;
			int				Compare(const char* string) const;
			int				Compare(const char* string, int32 length) const;
			int				ICompare(const char* string) const;
			bool			operator==(const BString& string) const;
			bool			operator==(const char* string) const;
			bool			operator!=(const BString& string) const;
			bool			operator!=(const char* string) const;
			bool			operator<(const BString& string) const;

			int32			FindFirst(const char* string,
								int32 fromOffset = 0) const;
			int32			FindFirst(char c, int32 fromOffset = 0) const;
			int32			FindLast(const char* string) const;
			int32			FindLast(char c) const;
			bool			StartsWith(const char* prefix) const;
			bool			EndsWith(const char* suffix) const;
			// This string is const; the result goes into the string given as into.
			BString&		CopyInto(BString& into, int32 fromOffset,
								int32 length) const;

			// Returns the byte by value, so it cannot be used to change the string.
			char			operator[](int32 index) const;
			char			ByteAt(int32 index) const;

			// Appends text, or a number in decimal.
			BString&		operator<<(const char* string);
			BString&		operator<<(const BString& string);
			BString&		operator<<(char c);
			// int8 and uint8 values are promoted to int and land here, so (uint8)65 is appended as
			// "65", while a plain char 'A' takes the char overload.
			BString&		operator<<(int value);
			BString&		operator<<(unsigned int value);
			BString&		operator<<(long value);
			BString&		operator<<(unsigned long value);
			BString&		operator<<(long long value);
			BString&		operator<<(unsigned long long value);
			BString&		operator<<(float value);
			BString&		operator<<(double value);

private:
			std::string		fString;
};

// A member operator needs a BString on its left; these serve comparisons that start with a C
// string, such as "Beep" == name.
bool operator==(const char* a, const BString& b);
bool operator!=(const char* a, const BString& b);

#endif // _B_STRING_H
