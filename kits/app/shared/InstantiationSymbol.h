// InstantiationSymbol.h: the one rule for finding `<Class>::Instantiate` by
// a class's name (kits/app/message/Archivable.cpp), for the views a window
// rebuilds from archives and the replicants the Deskbar loads from images.
//
// As on the platform, only a class at namespace scope with a plain
// identifier for a name qualifies; its static Instantiate(BMessage*) is
// found by the C++ (Itanium ABI) name the compiler gives it.
#ifndef _INSTANTIATION_SYMBOL_H
#define _INSTANTIATION_SYMBOL_H

#include <stddef.h>

#include <string>

namespace BPrivate {

// Longer class names are refused rather than looked up.
const size_t kMaxClassNameLength = 128;

// The mangled name of `className::Instantiate(BMessage*)`; false (and
// symbol untouched) when className is NULL, empty, not a plain identifier
// or longer than kMaxClassNameLength.
bool instantiation_symbol(const char* className, std::string* symbol);

}	// namespace BPrivate

#endif // _INSTANTIATION_SYMBOL_H
