// BArchivable and validate_instantiation.

#include <Archivable.h>

#include <InstantiationSymbol.h>
#include <Message.h>

#include <cxxabi.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <typeinfo>

namespace {

// The source-level name of a class, "VRNIcon" rather than "7VRNIcon".
std::string
DemangledName(const std::type_info& type)
{
	int status = 0;
	char* name = abi::__cxa_demangle(type.name(), NULL, NULL, &status);
	if (status != 0 || name == NULL) {
		free(name);
		return type.name();
	}
	std::string result = name;
	free(name);
	return result;
}

}	// namespace


BArchivable::BArchivable()
{
}


BArchivable::BArchivable(BMessage* from)
{
}


BArchivable::~BArchivable()
{
}


status_t
BArchivable::Archive(BMessage* into, bool deep) const
{
	if (into == NULL)
		return B_BAD_VALUE;
	// The most derived class names the archive. Each class's Archive calls
	// its base's, so the name may arrive here more than once; it is stored
	// once.
	std::string name = DemangledName(typeid(*this));
	const char* stored;
	for (int32 i = 0; into->FindString("class", i, &stored) == B_OK; i++) {
		if (name == stored)
			return B_OK;
	}
	return into->AddString("class", name.c_str());
}


BArchivable*
BArchivable::Instantiate(BMessage* from)
{
	// BArchivable itself holds nothing to rebuild; classes that can be
	// rebuilt define their own Instantiate.
	return NULL;
}


bool
validate_instantiation(BMessage* from, const char* className)
{
	if (from != NULL && className != NULL) {
		const char* name;
		for (int32 i = 0; from->FindString("class", i, &name) == B_OK; i++) {
			if (strcmp(name, className) == 0)
				return true;
		}
	}
	errno = B_BAD_VALUE;
	return false;
}


namespace BPrivate {

namespace {

bool
IsIdentifierStart(char c)
{
	return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}


bool
IsIdentifierPart(char c)
{
	return IsIdentifierStart(c) || (c >= '0' && c <= '9');
}

}	// namespace


bool
instantiation_symbol(const char* className, std::string* symbol)
{
	if (className == NULL || !IsIdentifierStart(className[0]))
		return false;
	size_t length = 0;
	for (; className[length] != '\0'; length++) {
		if (length >= kMaxClassNameLength
			|| !IsIdentifierPart(className[length]))
			return false;
	}
	// _ZN <length><name> 11Instantiate E P8BMessage: a member function of a
	// class at namespace scope taking a BMessage*.
	*symbol = "_ZN" + std::to_string(length) + className
		+ "11InstantiateEP8BMessage";
	return true;
}

}	// namespace BPrivate
