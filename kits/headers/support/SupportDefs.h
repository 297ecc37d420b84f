// SupportDefs.h: the basic types every kit and program uses.
#ifndef _SUPPORT_DEFS_H
#define _SUPPORT_DEFS_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <Errors.h>

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;

typedef int32 status_t;
typedef int64 bigtime_t;
typedef uint32 type_code;
typedef uint32 perform_code;

#define B_EMPTY_STRING ""

// Marks what an image (a shared library or add-on) hands out by name, such
// as a replicant's Instantiate(), so it stays visible even when the build
// hides other symbols.
#ifndef _EXPORT
#	define _EXPORT __attribute__((visibility("default")))
#endif
#ifndef _IMPORT
#	define _IMPORT
#endif

#define min_c(a, b) ((a) > (b) ? (b) : (a))
#define max_c(a, b) ((a) > (b) ? (a) : (b))

#endif // _SUPPORT_DEFS_H
