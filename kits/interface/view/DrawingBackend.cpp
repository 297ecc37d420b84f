// DrawingBackend.cpp: loading the drawing library on first need (libbe's
// side of DrawingBackend.h).
#include "DrawingBackend.h"

#include "Display.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <string>


namespace BPrivate {

Display::~Display()
{
}


Canvas::~Canvas()
{
}


DrawingBackend::~DrawingBackend()
{
}


namespace {

std::atomic<DrawingBackend*> sBackend(NULL);


// libbe's own folder, where the build and the installed layout both put
// the drawing library.
std::string
LibraryFolder()
{
	Dl_info info;
	if (dladdr((void*)&drawing_backend, &info) == 0
		|| info.dli_fname == NULL)
		return std::string();
	std::string path = info.dli_fname;
	size_t slash = path.rfind('/');
	if (slash == std::string::npos)
		return std::string();
	return path.substr(0, slash + 1);
}


DrawingBackend*
LoadBackend()
{
	std::string path = LibraryFolder() + kDrawingLibraryName;
	// RTLD_GLOBAL: the displays' and canvases' type information is then
	// one for the whole process, whoever else links the library.
	void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
	if (library == NULL) {
		fprintf(stderr, "libbe: cannot load the drawing library %s: %s\n",
			path.c_str(), dlerror());
		abort();
	}
	typedef DrawingBackend* (*EntryPoint)();
	EntryPoint entry = (EntryPoint)dlsym(library, kDrawingBackendSymbol);
	DrawingBackend* backend = entry != NULL ? entry() : NULL;
	if (backend == NULL) {
		fprintf(stderr, "libbe: %s has no drawing backend (%s)\n",
			path.c_str(), kDrawingBackendSymbol);
		abort();
	}
	// The library stays loaded for the process's life.
	return backend;
}

} // namespace


DrawingBackend*
drawing_backend()
{
	DrawingBackend* backend = sBackend.load(std::memory_order_acquire);
	if (backend != NULL)
		return backend;
	static std::once_flag sOnce;
	std::call_once(sOnce, [] {
		sBackend.store(LoadBackend(), std::memory_order_release);
	});
	return sBackend.load(std::memory_order_acquire);
}


bool
drawing_backend_loaded()
{
	return sBackend.load(std::memory_order_acquire) != NULL;
}


Display*
Display::Default()
{
	return drawing_backend()->DefaultDisplay();
}

} // namespace BPrivate
