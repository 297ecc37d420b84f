// MessagePrinter.h: the text form of a message, shared by the `message`
// tool, `hey --reply` and BMessage::PrintToStream (kits/app/message/MessagePrinter.cpp).
//
//   what 0xHHHHHHHH
//   NAME[I] TYPE VALUE            one line per item, in field order
//
// int types in decimal, float and double in the shortest form that reads
// back as the same value, bool true/false, strings
// in double quotes with C escapes, raw and unknown types as "raw N" (or
// "'CODE' N") and N bytes of lower-case hex, points and rects as their
// floats, messengers as team/port/token, nested messages as their own
// lines indented by two more spaces below their item line.
#ifndef _MESSAGE_PRINTER_H
#define _MESSAGE_PRINTER_H

#include <SupportDefs.h>

#include <stdio.h>

#include <string>

class BMessage;

namespace BPrivate {

// Writes the message; each line starts with indent spaces.
void PrintMessage(FILE* out, const BMessage& message, int indent = 0);

// The same text as a string.
std::string FormatMessage(const BMessage& message, int indent = 0);

// The short name of a type code ("int32", "string", ...), or NULL for a
// type without one.
const char* ShortTypeName(type_code type);

}	// namespace BPrivate

#endif // _MESSAGE_PRINTER_H
