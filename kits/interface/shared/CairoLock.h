// CairoLock.h: one lock around every use of cairo in the interface kit
// (kit-private).
//
// cairo recycles its objects through lock-free pools and caches shared by
// all threads; the thread sanitizer cannot see the ordering those give,
// and reports the recycled memory as raced on when two window threads
// paint at once. Painting into memory is quick, so the kit simply lets one
// thread at a time into cairo. The lock is recursive and is held only for
// cairo calls, never while a view's hook runs.
//
// Order: a window's surface lock (Display::LockSurface) is taken before
// this lock, never while holding it.
#ifndef _CAIRO_LOCK_H
#define _CAIRO_LOCK_H

#include <mutex>

namespace BPrivate {

std::recursive_mutex& cairo_lock();

typedef std::lock_guard<std::recursive_mutex> CairoLocker;

} // namespace BPrivate

#endif // _CAIRO_LOCK_H
