// KeyValueFile.h: reading the app kit's small "key=value" files, one pair a
// line: the application registry's entries and the roster's records
// (kits/app/roster/KeyValueFile.cpp).
//
// A line without '=' is skipped; the key is everything before the first
// '=', the value everything after it, the line's end ("\n" or "\r\n") cut
// off. Keys the caller does not know are its to ignore, so the formats can
// grow. Thread safety: any thread.
#ifndef _KEY_VALUE_FILE_H
#define _KEY_VALUE_FILE_H

#include <functional>
#include <string>

namespace BPrivate {

// Calls pair for each key and value of the file at path, in order; false
// when the file cannot be opened, with errno saying why.
bool read_key_value_file(const std::string& path,
	const std::function<void(const char* key, const char* value)>& pair);

}	// namespace BPrivate

#endif // _KEY_VALUE_FILE_H
