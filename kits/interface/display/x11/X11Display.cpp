// X11Display.cpp: the X11 display's connection, its windows and their
// pictures (see X11Display.h). Input is in X11Input.cpp.
#include "X11Display.h"

#include "CairoLock.h"
#include "DrawingLibrary.h"

#include <Application.h>

#include <cairo-xcb.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon.h>

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>


namespace BPrivate {

namespace {

// ICCCM's WM_SIZE_HINTS and WM_HINTS flags, and Motif's decoration hint.
enum {
	kUSPosition = 1 << 0,
	kUSSize = 1 << 1,
	kPPosition = 1 << 2,
	kPSize = 1 << 3,
	kPMinSize = 1 << 4,
	kPMaxSize = 1 << 5,
	kPWinGravity = 1 << 9,
	kStaticGravity = 10,
	kInputHint = 1 << 0,
	kStateHint = 1 << 1,
	kNormalState = 1,
	kMotifFunctions = 1 << 0,
	kMotifDecorations = 1 << 1,
	kMotifResize = 1 << 1,
	kMotifMove = 1 << 2,
	kMotifMinimize = 1 << 3,
	kMotifMaximize = 1 << 4,
	kMotifClose = 1 << 5,
};

// How a grab that did not hold is tried again: 50 times, 10 ms apart.
const int kGrabAttempts = 50;
const std::chrono::milliseconds kGrabRetryDelay(10);

// Whether the server's answer to a grab says it holds; frees the answer.
template<typename Reply>
bool
grab_held(Reply* reply)
{
	bool held = reply != NULL && reply->status == XCB_GRAB_STATUS_SUCCESS;
	free(reply);
	return held;
}

const uint32 kEventMask = XCB_EVENT_MASK_EXPOSURE
	| XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_BUTTON_PRESS
	| XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION
	| XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW
	| XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE
	| XCB_EVENT_MASK_FOCUS_CHANGE;


int
pixels(float length)
{
	return std::max(1, (int)floorf(length + 0.5f) + 1);
}


bool
is_modal(window_feel feel)
{
	return feel == B_MODAL_APP_WINDOW_FEEL
		|| feel == B_MODAL_SUBSET_WINDOW_FEEL
		|| feel == B_MODAL_ALL_WINDOW_FEEL;
}


// Menus (and other windows floating above all) are placed by the kit
// itself and never managed by a window manager.
bool
is_popup(window_feel feel)
{
	return feel == B_FLOATING_ALL_WINDOW_FEEL;
}


// WM_NAME is Latin-1; what it cannot hold shows as '?' there (the
// UTF-8 title is in _NET_WM_NAME).
std::string
latin1(const char* text)
{
	std::string result;
	const unsigned char* p = (const unsigned char*)text;
	while (*p != '\0') {
		if (*p < 0x80) {
			result += (char)*p++;
			continue;
		}
		uint32 code = 0;
		int length = (*p & 0xe0) == 0xc0 ? 2 : (*p & 0xf0) == 0xe0 ? 3 : 4;
		code = *p & (0x7f >> length);
		int i = 1;
		for (; i < length && (p[i] & 0xc0) == 0x80; i++)
			code = (code << 6) | (p[i] & 0x3f);
		result += code <= 0xff && i == length ? (char)code : '?';
		p += i;
	}
	return result;
}


// The application's name for WM_CLASS: the last part of its signature,
// else the program's name.
std::string
class_name()
{
	if (be_app != NULL && be_app->Signature() != NULL) {
		const char* signature = be_app->Signature();
		const char* slash = strrchr(signature, '/');
		const char* leaf = slash != NULL ? slash + 1 : signature;
		if (leaf[0] != '\0')
			return leaf;
	}
	return program_invocation_short_name;
}

// A window's picture in memory shared with the server (MIT-SHM): the
// server copies painted rectangles straight out of it.
struct SharedPicture {
	xcb_connection_t*	connection;
	xcb_shm_seg_t		segment;
	void*				memory;
};

const cairo_user_data_key_t kSharedPictureKey = {};

// The smallest picture, in pixels, worth a shared segment.
const int32 kSharedPictureMinimum = 256 * 256;


void
free_shared_picture(void* data)
{
	SharedPicture* picture = (SharedPicture*)data;
	// The server lets the segment go after the requests before this one.
	xcb_shm_detach(picture->connection, picture->segment);
	xcb_flush(picture->connection);
	shmdt(picture->memory);
	delete picture;
}

} // namespace


X11Display::X11Display(xcb_connection_t* connection, int screenNumber,
	const char* name)
	:
	fConnection(connection),
	fScreen(NULL),
	fVisual(NULL),
	fName(name),
	fHelper(XCB_NONE),
	fGC(XCB_NONE),
	fHasShm(false),
	fImageSource(NULL),
	fHasRandR15(false),
	fHasRandR(false),
	fHasXTest(false),
	fKeyContext(NULL),
	fKeymap(NULL),
	fKeyState(NULL),
	fKeyboardDevice(-1),
	fMarkersSent(0),
	fMarkersSeen(0),
	fGrabWindow(XCB_NONE),
	fGrabChanges(0),
	fGrabThreadStarted(false),
	fLost(false)
{
	xcb_screen_iterator_t it = xcb_setup_roots_iterator(
		xcb_get_setup(connection));
	for (int i = 0; it.rem > 0; xcb_screen_next(&it), i++) {
		if (i == screenNumber || fScreen == NULL)
			fScreen = it.data;
		if (i == screenNumber)
			break;
	}
}


X11Display::~X11Display()
{
	// Never deleted once opened (see Display::Default); only a display
	// that failed to open goes, before its thread started.
	xcb_disconnect(fConnection);
}


X11Display*
X11Display::Open(const char* name, BString* error)
{
	int screenNumber = 0;
	xcb_connection_t* connection = xcb_connect(name, &screenNumber);
	int failure = xcb_connection_has_error(connection);
	if (failure != 0) {
		xcb_disconnect(connection);
		*error = failure == XCB_CONN_CLOSED_PARSE_ERR
			? "the display name is malformed"
			: "no connection (is the server running, and may this user "
				"use it?)";
		return NULL;
	}
	X11Display* display = new X11Display(connection, screenNumber, name);
	if (!display->_Init(error)) {
		delete display;
		return NULL;
	}
	return display;
}


bool
X11Display::_Init(BString* error)
{
	if (fScreen == NULL) {
		*error = "the server has no screen";
		return false;
	}
	xcb_depth_iterator_t depths = xcb_screen_allowed_depths_iterator(fScreen);
	for (; depths.rem > 0 && fVisual == NULL; xcb_depth_next(&depths)) {
		xcb_visualtype_iterator_t visuals
			= xcb_depth_visuals_iterator(depths.data);
		for (; visuals.rem > 0; xcb_visualtype_next(&visuals)) {
			if (visuals.data->visual_id == fScreen->root_visual) {
				fVisual = visuals.data;
				break;
			}
		}
	}
	if (fVisual == NULL || fScreen->root_depth < 24
		|| fVisual->_class != XCB_VISUAL_CLASS_TRUE_COLOR) {
		*error = "the screen is not true colour of depth 24 or more";
		return false;
	}

	xcb_randr_query_version_reply_t* randr = xcb_randr_query_version_reply(
		fConnection, xcb_randr_query_version(fConnection, 1, 5), NULL);
	if (randr != NULL) {
		fHasRandR = randr->major_version > 1
			|| (randr->major_version == 1 && randr->minor_version >= 3);
		fHasRandR15 = randr->major_version > 1
			|| (randr->major_version == 1 && randr->minor_version >= 5);
		free(randr);
	}
	// Shared memory when the server is on this machine and keeps depth 24
	// in 32 bits a pixel, the layout of the pictures.
	xcb_shm_query_version_reply_t* shm = xcb_shm_query_version_reply(
		fConnection, xcb_shm_query_version(fConnection), NULL);
	if (shm != NULL) {
		xcb_format_iterator_t formats = xcb_setup_pixmap_formats_iterator(
			xcb_get_setup(fConnection));
		for (; formats.rem > 0; xcb_format_next(&formats)) {
			if (formats.data->depth == fScreen->root_depth
				&& formats.data->bits_per_pixel == 32)
				fHasShm = true;
		}
		free(shm);
	}
	fGC = xcb_generate_id(fConnection);
	xcb_create_gc(fConnection, fGC, fScreen->root, 0, NULL);

	xcb_test_get_version_reply_t* xtest = xcb_test_get_version_reply(
		fConnection, xcb_test_get_version(fConnection, 2, 2), NULL);
	if (xtest != NULL) {
		fHasXTest = true;
		free(xtest);
	}
	if (!_LoadKeymap()) {
		*error = "the server's keyboard could not be read (XKB)";
		return false;
	}

	fHelper = xcb_generate_id(fConnection);
	xcb_create_window(fConnection, XCB_COPY_FROM_PARENT, fHelper,
		fScreen->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
		XCB_COPY_FROM_PARENT, 0, NULL);
	// The screen's layout may change; GetOutputs asks each time, and the
	// events only keep the connection's view current.
	if (fHasRandR) {
		xcb_randr_select_input(fConnection, fScreen->root,
			XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE);
	}
	xcb_flush(fConnection);
	if (xcb_connection_has_error(fConnection) != 0) {
		*error = "the connection broke while starting";
		return false;
	}
	fEventThread = std::thread([this] { _EventLoop(); });
	fEventThread.detach();
	return true;
}


const char*
X11Display::Name() const
{
	return "x11";
}


xcb_atom_t
X11Display::_Atom(const char* name)
{
	std::lock_guard<std::mutex> guard(fAtomLock);
	auto found = fAtoms.find(name);
	if (found != fAtoms.end())
		return found->second;
	xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(fConnection,
		xcb_intern_atom(fConnection, 0, strlen(name), name), NULL);
	xcb_atom_t atom = reply != NULL ? reply->atom : (xcb_atom_t)XCB_ATOM_NONE;
	free(reply);
	if (atom != XCB_ATOM_NONE)
		fAtoms[name] = atom;
	return atom;
}


bool
X11Display::_Lost()
{
	std::lock_guard<std::mutex> guard(fXLock);
	return fLost;
}


// #pragma mark - the screen


void
X11Display::GetOutputs(std::vector<BRect>* frames)
{
	std::vector<BRect> found;
	if (fHasRandR15 && !_Lost()) {
		// Monitors: the outputs as the desktop sees them, also the ones
		// made up with `xrandr --setmonitor`.
		xcb_randr_get_monitors_reply_t* reply = xcb_randr_get_monitors_reply(
			fConnection, xcb_randr_get_monitors(fConnection, fScreen->root,
				1), NULL);
		if (reply != NULL) {
			xcb_randr_monitor_info_iterator_t it
				= xcb_randr_get_monitors_monitors_iterator(reply);
			for (; it.rem > 0; xcb_randr_monitor_info_next(&it)) {
				xcb_randr_monitor_info_t* monitor = it.data;
				if (monitor->width == 0 || monitor->height == 0)
					continue;
				BRect frame(monitor->x, monitor->y,
					monitor->x + monitor->width - 1,
					monitor->y + monitor->height - 1);
				if (monitor->primary)
					found.insert(found.begin(), frame);
				else
					found.push_back(frame);
			}
			free(reply);
		}
	}
	if (found.empty() && fHasRandR && !_Lost()) {
		xcb_randr_get_screen_resources_current_reply_t* resources
			= xcb_randr_get_screen_resources_current_reply(fConnection,
				xcb_randr_get_screen_resources_current(fConnection,
					fScreen->root), NULL);
		xcb_randr_get_output_primary_reply_t* primary
			= xcb_randr_get_output_primary_reply(fConnection,
				xcb_randr_get_output_primary(fConnection, fScreen->root),
				NULL);
		if (resources != NULL) {
			xcb_randr_crtc_t* crtcs
				= xcb_randr_get_screen_resources_current_crtcs(resources);
			int count
				= xcb_randr_get_screen_resources_current_crtcs_length(
					resources);
			for (int i = 0; i < count; i++) {
				xcb_randr_get_crtc_info_reply_t* crtc
					= xcb_randr_get_crtc_info_reply(fConnection,
						xcb_randr_get_crtc_info(fConnection, crtcs[i],
							resources->config_timestamp), NULL);
				if (crtc == NULL)
					continue;
				if (crtc->width > 0 && crtc->height > 0) {
					BRect frame(crtc->x, crtc->y, crtc->x + crtc->width - 1,
						crtc->y + crtc->height - 1);
					bool isPrimary = false;
					xcb_randr_output_t* outputs
						= xcb_randr_get_crtc_info_outputs(crtc);
					for (int j = 0;
						j < xcb_randr_get_crtc_info_outputs_length(crtc); j++) {
						if (primary != NULL && outputs[j] == primary->output)
							isPrimary = true;
					}
					if (isPrimary)
						found.insert(found.begin(), frame);
					else
						found.push_back(frame);
				}
				free(crtc);
			}
			free(resources);
		}
		free(primary);
	}
	if (found.empty()) {
		// No RandR, or nothing on: the root window is the screen.
		xcb_get_geometry_reply_t* geometry = _Lost() ? NULL
			: xcb_get_geometry_reply(fConnection,
				xcb_get_geometry(fConnection, fScreen->root), NULL);
		int width = geometry != NULL ? geometry->width
			: fScreen->width_in_pixels;
		int height = geometry != NULL ? geometry->height
			: fScreen->height_in_pixels;
		free(geometry);
		found.push_back(BRect(0, 0, width - 1, height - 1));
	}
	frames->insert(frames->end(), found.begin(), found.end());
}


BRect
X11Display::ScreenFrame()
{
	std::vector<BRect> frames;
	GetOutputs(&frames);
	return frames[0];
}


// #pragma mark - windows


// The window's picture is an image cairo-xcb makes for the server: in
// shared memory when the server is on this machine (MIT-SHM), so copying a
// painted rectangle to the window sends no pixels through the socket.
cairo_surface_t*
X11Display::CreateSurface(int32 width, int32 height)
{
	// Small windows (menus, alerts) are made and gone again too quickly
	// for a segment of their own to pay.
	cairo_surface_t* shared = fHasShm && !_Lost()
		&& width * height >= kSharedPictureMinimum
		? _CreateSharedPicture(width, height) : NULL;
	if (shared != NULL)
		return shared;
	{
		CairoLocker locker(cairo_lock());
		if (fImageSource == NULL) {
			fImageSource = cairo_xcb_surface_create(fConnection,
				fScreen->root, fVisual, 1, 1);
		}
		cairo_surface_t* surface = cairo_surface_create_similar_image(
			fImageSource, CAIRO_FORMAT_ARGB32, width, height);
		if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS
			&& cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE
			&& cairo_image_surface_get_format(surface)
				== CAIRO_FORMAT_ARGB32) {
			cairo_t* cr = cairo_create(surface);
			cairo_set_source_rgb(cr, 1, 1, 1);
			cairo_paint(cr);
			cairo_destroy(cr);
			return surface;
		}
		cairo_surface_destroy(surface);
	}
	return NewPicture(width, height);
}


cairo_surface_t*
X11Display::_CreateSharedPicture(int32 width, int32 height)
{
	int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
	if (stride != width * 4)
		return NULL;
	size_t size = (size_t)stride * height;
	int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
	if (id < 0)
		return NULL;
	void* memory = shmat(id, NULL, 0);
	if (memory == (void*)-1) {
		shmctl(id, IPC_RMID, NULL);
		return NULL;
	}
	xcb_shm_seg_t segment = xcb_generate_id(fConnection);
	xcb_generic_error_t* error = xcb_request_check(fConnection,
		xcb_shm_attach_checked(fConnection, segment, id, 1));
	// Gone once both sides let it go.
	shmctl(id, IPC_RMID, NULL);
	if (error != NULL) {
		// A server elsewhere cannot share this machine's memory.
		free(error);
		shmdt(memory);
		std::lock_guard<std::mutex> guard(fXLock);
		fHasShm = false;
		return NULL;
	}
	CairoLocker locker(cairo_lock());
	cairo_surface_t* surface = cairo_image_surface_create_for_data(
		(unsigned char*)memory, CAIRO_FORMAT_ARGB32, width, height, stride);
	SharedPicture* picture = new SharedPicture{fConnection, segment, memory};
	if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS
		|| cairo_surface_set_user_data(surface, &kSharedPictureKey, picture,
			free_shared_picture) != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(surface);
		free_shared_picture(picture);
		return NULL;
	}
	cairo_t* cr = cairo_create(surface);
	cairo_set_source_rgb(cr, 1, 1, 1);
	cairo_paint(cr);
	cairo_destroy(cr);
	cairo_surface_flush(surface);
	return surface;
}


void
X11Display::_CreateXWindow(XWindow* window, const DisplayWindowState& state)
{
	BRect frame = state.frame;
	window->xid = xcb_generate_id(fConnection);
	uint32 values[] = {
		fScreen->white_pixel,
		(uint32)(is_popup(state.feel) ? 1 : 0),
		kEventMask,
	};
	xcb_create_window(fConnection, XCB_COPY_FROM_PARENT, window->xid,
		fScreen->root, (int16)floorf(frame.left), (int16)floorf(frame.top),
		(uint16)pixels(frame.Width()), (uint16)pixels(frame.Height()), 0,
		XCB_WINDOW_CLASS_INPUT_OUTPUT, fScreen->root_visual,
		XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
		values);
	window->parent = fScreen->root;
	window->frame = frame;
	{
		CairoLocker locker(cairo_lock());
		window->target = cairo_xcb_surface_create(fConnection, window->xid,
			fVisual, pixels(frame.Width()), pixels(frame.Height()));
	}
	fByXID[window->xid] = window->id;

	// What never changes for the window.
	xcb_atom_t deleteWindow = _Atom("WM_DELETE_WINDOW");
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, window->xid,
		_Atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1, &deleteWindow);
	std::string name = class_name();
	std::string wmClass = name + '\0' + name + '\0';
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, window->xid,
		XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, wmClass.size(),
		wmClass.data());
	uint32 pid = (uint32)getpid();
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, window->xid,
		_Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
	char host[256] = "";
	gethostname(host, sizeof(host) - 1);
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, window->xid,
		XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8, strlen(host), host);
}


// The properties that follow the window's title, look, feel and flags.
void
X11Display::_SetProperties(XWindow* window, const DisplayWindowState& state)
{
	xcb_window_t xid = window->xid;
	const char* title = state.title.String();
	std::string oldTitle = latin1(title);
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, xid,
		XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, oldTitle.size(),
		oldTitle.data());
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, xid,
		_Atom("_NET_WM_NAME"), _Atom("UTF8_STRING"), 8, strlen(title), title);

	const char* type = is_popup(state.feel) ? "_NET_WM_WINDOW_TYPE_POPUP_MENU"
		: is_modal(state.feel) ? "_NET_WM_WINDOW_TYPE_DIALOG"
		: "_NET_WM_WINDOW_TYPE_NORMAL";
	xcb_atom_t typeAtom = _Atom(type);
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, xid,
		_Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &typeAtom);
	if (is_modal(state.feel)) {
		xcb_atom_t modal = _Atom("_NET_WM_STATE_MODAL");
		xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, xid,
			_Atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &modal);
	}

	// Where the application put it is where it goes, the content area
	// (static gravity) at the frame's corner, whatever the decoration.
	int width = pixels(state.frame.Width());
	int height = pixels(state.frame.Height());
	uint32 hints[18] = {};
	hints[0] = kUSPosition | kUSSize | kPPosition | kPSize | kPWinGravity;
	hints[1] = (uint32)(int32)floorf(state.frame.left);
	hints[2] = (uint32)(int32)floorf(state.frame.top);
	hints[3] = width;
	hints[4] = height;
	if ((state.flags & B_NOT_RESIZABLE) == B_NOT_RESIZABLE) {
		hints[0] |= kPMinSize | kPMaxSize;
		hints[5] = hints[7] = width;
		hints[6] = hints[8] = height;
	}
	hints[17] = kStaticGravity;
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, xid,
		XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);

	uint32 wmHints[9] = {};
	wmHints[0] = kInputHint | kStateHint;
	wmHints[1] = (state.flags & B_AVOID_FOCUS) != 0 ? 0 : 1;
	wmHints[2] = kNormalState;
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, xid,
		XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, wmHints);

	// What the window manager offers: what the flags do not forbid.
	uint32 functions = 0;
	if ((state.flags & B_NOT_RESIZABLE) != B_NOT_RESIZABLE)
		functions |= kMotifResize;
	if ((state.flags & B_NOT_MOVABLE) == 0)
		functions |= kMotifMove;
	if ((state.flags & B_NOT_MINIMIZABLE) == 0)
		functions |= kMotifMinimize;
	if ((state.flags & B_NOT_ZOOMABLE) == 0
		&& (state.flags & B_NOT_RESIZABLE) != B_NOT_RESIZABLE)
		functions |= kMotifMaximize;
	if ((state.flags & B_NOT_CLOSABLE) == 0)
		functions |= kMotifClose;
	uint32 motif[5] = {kMotifFunctions | kMotifDecorations, functions,
		(uint32)(state.look == B_NO_BORDER_WINDOW_LOOK ? 0 : 1), 0, 0};
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, xid,
		_Atom("_MOTIF_WM_HINTS"), _Atom("_MOTIF_WM_HINTS"), 32, 5, motif);

	window->title = state.title;
	window->look = state.look;
	window->feel = state.feel;
	window->flags = state.flags;
}


void
X11Display::WindowChanged(DisplayWindow* record)
{
	DisplayWindowState state;
	if (!GetWindowState(record->id, &state) || state.gone)
		state.gone = true;
	bool focus = false;

	{
		std::lock_guard<std::mutex> guard(fXLock);
		if (fLost)
			return;
		auto found = fWindows.find(record->id);
		if (state.gone) {
			if (found == fWindows.end())
				return;
			XWindow& window = found->second;
			{
				CairoLocker locker(cairo_lock());
				cairo_surface_finish(window.target);
				cairo_surface_destroy(window.target);
			}
			if (window.copyPending)
				xcb_discard_reply(fConnection, window.copyMarker);
			xcb_destroy_window(fConnection, window.xid);
			if (fGrabWindow == window.xid)
				fGrabWindow = XCB_NONE;
			fByXID.erase(window.xid);
			fWindows.erase(found);
			xcb_flush(fConnection);
			return;
		}
		if (found == fWindows.end()) {
			// The X window is made when the window is first shown, with
			// everything it should have by then.
			if (!state.shown)
				return;
			XWindow window;
			window.id = record->id;
			window.raiseStamp = state.raiseStamp;
			found = fWindows.insert(std::make_pair(record->id, window)).first;
			_CreateXWindow(&found->second, state);
			_SetProperties(&found->second, state);
		}
		XWindow& window = found->second;

		if (state.title != window.title || state.look != window.look
			|| state.feel != window.feel || state.flags != window.flags)
			_SetProperties(&window, state);

		if (state.frame != window.frame) {
			BRect frame = state.frame;
			uint32 values[] = {
				(uint32)(int32)floorf(frame.left),
				(uint32)(int32)floorf(frame.top),
				(uint32)pixels(frame.Width()),
				(uint32)pixels(frame.Height()),
			};
			xcb_configure_window(fConnection, window.xid,
				XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y
					| XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
				values);
			if (frame.Width() != window.frame.Width()
				|| frame.Height() != window.frame.Height()) {
				CairoLocker locker(cairo_lock());
				cairo_xcb_surface_set_size(window.target,
					pixels(frame.Width()), pixels(frame.Height()));
			}
			window.pending.push_back(frame);
			if (window.pending.size() > 32)
				window.pending.pop_front();
			window.frame = frame;
		}

		if (state.shown && !window.mapped) {
			window.mapped = true;
			xcb_map_window(fConnection, window.xid);
			uint32 above = XCB_STACK_MODE_ABOVE;
			xcb_configure_window(fConnection, window.xid,
				XCB_CONFIG_WINDOW_STACK_MODE, &above);
			// A modal window is raised and gets the keyboard as soon as
			// the server shows it.
			if (is_modal(state.feel))
				window.focusOnMap = true;
			// A menu has the pointer and the keyboard from the moment the
			// server shows it (the requests follow the map in order), so
			// nothing typed at once goes elsewhere; GrabChanged confirms
			// it when the menu starts tracking.
			if (is_popup(state.feel) && fGrabWindow == XCB_NONE) {
				GrabCheck sent;
				_SendGrab(window.xid, true, true, &sent);
				xcb_discard_reply(fConnection, sent.pointer.sequence);
				xcb_discard_reply(fConnection, sent.keyboard.sequence);
				fGrabWindow = window.xid;
			}
			window.raiseStamp = state.raiseStamp;
		} else if (!state.shown && window.mapped) {
			if (fGrabWindow == window.xid) {
				fGrabWindow = XCB_NONE;
				xcb_ungrab_pointer(fConnection, XCB_CURRENT_TIME);
				xcb_ungrab_keyboard(fConnection, XCB_CURRENT_TIME);
			}
			window.mapped = false;
			window.viewable = false;
			window.focusOnMap = false;
			xcb_unmap_window(fConnection, window.xid);
		}
		if (state.shown && state.raiseStamp != window.raiseStamp) {
			window.raiseStamp = state.raiseStamp;
			uint32 above = XCB_STACK_MODE_ABOVE;
			xcb_configure_window(fConnection, window.xid,
				XCB_CONFIG_WINDOW_STACK_MODE, &above);
		}
		focus = window.focusOnMap;
		xcb_flush(fConnection);
	}
	if (focus)
		ActivationRequested(record->id);
}


bool
X11Display::_HasWindowManager()
{
	xcb_get_property_reply_t* reply = xcb_get_property_reply(fConnection,
		xcb_get_property(fConnection, 0, fScreen->root,
			_Atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1), NULL);
	bool found = reply != NULL && xcb_get_property_value_length(reply) == 4;
	free(reply);
	return found;
}


// Gives the window the keyboard: through the window manager when there is
// one (which raises it too), and directly once the server shows it.
// Called with fXLock held.
void
X11Display::_SetFocus(XWindow* window)
{
	if ((window->flags & B_AVOID_FOCUS) != 0 || !window->mapped)
		return;
	if (!window->viewable) {
		window->focusOnMap = true;
		return;
	}
	window->focusOnMap = false;
	xcb_set_input_focus(fConnection, XCB_INPUT_FOCUS_PARENT, window->xid,
		XCB_CURRENT_TIME);
	uint32 above = XCB_STACK_MODE_ABOVE;
	xcb_configure_window(fConnection, window->xid,
		XCB_CONFIG_WINDOW_STACK_MODE, &above);
}


void
X11Display::ActivationRequested(int32 id)
{
	bool managed = _HasWindowManager();
	xcb_atom_t active = _Atom("_NET_ACTIVE_WINDOW");
	std::lock_guard<std::mutex> guard(fXLock);
	auto found = fWindows.find(id);
	if (fLost || found == fWindows.end())
		return;
	XWindow& window = found->second;
	if ((window.flags & B_AVOID_FOCUS) != 0 || !window.mapped)
		return;
	if (managed && !is_popup(window.feel)) {
		xcb_client_message_event_t event = {};
		event.response_type = XCB_CLIENT_MESSAGE;
		event.format = 32;
		event.window = window.xid;
		event.type = active;
		event.data.data32[0] = 1;		// from an application
		event.data.data32[1] = XCB_CURRENT_TIME;
		xcb_send_event(fConnection, 0, fScreen->root,
			XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT
				| XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, (const char*)&event);
	}
	_SetFocus(&window);
	xcb_flush(fConnection);
}


// Asks for pointer and keyboard, or what of them is named, for the
// window: the holder (an open menu) gets every press, also outside it, and
// every key. Only sent; the server's answers come with the cookies.
// Called with fXLock held.
void
X11Display::_SendGrab(xcb_window_t xid, bool pointer, bool keyboard,
	GrabCheck* check)
{
	if (pointer) {
		check->pointer = xcb_grab_pointer(fConnection, 0, xid,
			XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE
				| XCB_EVENT_MASK_POINTER_MOTION,
			XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
			XCB_CURRENT_TIME);
	}
	if (keyboard) {
		check->keyboard = xcb_grab_keyboard(fConnection, 0, xid,
			XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
	}
}


// The grab goes to the server in order after everything the holder's
// window asked before (its map), and nothing waits for the answer: the
// window's thread may paint the menu at once. The grab thread reads the
// answer and tries again for a moment what did not hold (the window not
// yet viewable, another client's grab not yet over).
void
X11Display::GrabChanged(int32 holder)
{
	bool startThread = false;
	{
		std::lock_guard<std::mutex> guard(fXLock);
		if (fLost)
			return;
		fGrabChanges++;
		xcb_window_t xid = XCB_NONE;
		auto found = fWindows.find(holder);
		if (found != fWindows.end() && found->second.mapped)
			xid = found->second.xid;
		if (xid == XCB_NONE) {
			fGrabWindow = XCB_NONE;
			xcb_ungrab_pointer(fConnection, XCB_CURRENT_TIME);
			xcb_ungrab_keyboard(fConnection, XCB_CURRENT_TIME);
			xcb_flush(fConnection);
			return;
		}
		GrabCheck check;
		check.xid = xid;
		check.change = fGrabChanges;
		_SendGrab(xid, true, true, &check);
		xcb_flush(fConnection);
		fGrabWindow = xid;
		std::lock_guard<std::mutex> checks(fGrabCheckLock);
		fGrabChecks.push_back(check);
		startThread = !fGrabThreadStarted;
		fGrabThreadStarted = true;
	}
	fGrabCheckAdded.notify_one();
	// Like the event thread, it lives as long as the display, which is
	// never deleted once open.
	if (startThread)
		std::thread([this] { _CheckGrabs(); }).detach();
}


// The grab thread: reads the answers to the grabs sent, and while the
// holder stays the same, tries again every kGrabRetryDelay what did not
// hold, kGrabAttempts times in all; a grab that never holds leaves the
// display without one, so that the next menu shown grabs again.
void
X11Display::_CheckGrabs()
{
	for (;;) {
		GrabCheck check;
		{
			std::unique_lock<std::mutex> lock(fGrabCheckLock);
			fGrabCheckAdded.wait(lock, [this] {
				return !fGrabChecks.empty();
			});
			check = fGrabChecks.front();
			fGrabChecks.pop_front();
		}
		bool pointer = false;
		bool keyboard = false;
		bool current = true;
		for (int attempt = 1; current; attempt++) {
			if (!pointer) {
				pointer = grab_held(xcb_grab_pointer_reply(fConnection,
					check.pointer, NULL));
			}
			if (!keyboard) {
				keyboard = grab_held(xcb_grab_keyboard_reply(fConnection,
					check.keyboard, NULL));
			}
			if ((pointer && keyboard) || attempt >= kGrabAttempts)
				break;
			{
				// A new holder ends the waiting at once.
				std::unique_lock<std::mutex> lock(fGrabCheckLock);
				fGrabCheckAdded.wait_for(lock, kGrabRetryDelay, [this] {
					return !fGrabChecks.empty();
				});
			}
			std::lock_guard<std::mutex> guard(fXLock);
			current = !fLost && fGrabChanges == check.change
				&& xcb_connection_has_error(fConnection) == 0;
			if (current) {
				_SendGrab(check.xid, !pointer, !keyboard, &check);
				xcb_flush(fConnection);
			}
		}
		if (current && !(pointer && keyboard)) {
			std::lock_guard<std::mutex> guard(fXLock);
			if (fGrabChanges == check.change && fGrabWindow == check.xid)
				fGrabWindow = XCB_NONE;
		}
	}
}


void
X11Display::SurfaceChanged(DisplayWindow* record, BRect rect)
{
	std::lock_guard<std::mutex> guard(fXLock);
	auto found = fWindows.find(record->id);
	if (fLost || found == fWindows.end() || !found->second.mapped)
		return;
	CairoLocker locker(cairo_lock());
	int width = cairo_image_surface_get_width(record->surface);
	int height = cairo_image_surface_get_height(record->surface);
	int left = std::max(0, (int)floorf(rect.left));
	int top = std::max(0, (int)floorf(rect.top));
	int right = std::min(width, (int)floorf(rect.right) + 1);
	int bottom = std::min(height, (int)floorf(rect.bottom) + 1);
	if (right <= left || bottom <= top)
		return;
	SharedPicture* shared = (SharedPicture*)cairo_surface_get_user_data(
		record->surface, &kSharedPictureKey);
	if (shared != NULL) {
		// The server copies the rectangle out of the shared picture; the
		// next lock of the picture waits until it has (LockSurface). The
		// marker's reply says so; it is read by the event thread as soon
		// as it comes, so a lock after the copy does not wait for it.
		xcb_shm_put_image(fConnection, found->second.xid, fGC, width, height,
			left, top, right - left, bottom - top, left, top,
			fScreen->root_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
			shared->segment, 0);
		XWindow& window = found->second;
		if (window.copyPending)
			xcb_discard_reply(fConnection, window.copyMarker);
		window.copyMarker = xcb_get_input_focus(fConnection).sequence;
		window.copyPending = true;
		xcb_flush(fConnection);
		return;
	}
	cairo_t* cr = cairo_create(found->second.target);
	cairo_rectangle(cr, left, top, right - left, bottom - top);
	cairo_clip(cr);
	cairo_set_source_surface(cr, record->surface, 0, 0);
	cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
	cairo_paint(cr);
	cairo_destroy(cr);
	cairo_surface_flush(found->second.target);
	xcb_flush(fConnection);
}


// Nobody paints into a shared picture while the server may still be
// copying out of it: the lock waits for the reply to the marker sent after
// the last copy (SurfaceChanged). Usually it is here already, and only a
// lock right after a copy waits.
std::shared_ptr<DisplayWindow>
X11Display::LockSurface(int32 id)
{
	std::shared_ptr<DisplayWindow> record = DisplayBase::LockSurface(id);
	if (record == NULL)
		return record;
	bool pending = false;
	xcb_get_input_focus_cookie_t marker;
	{
		std::lock_guard<std::mutex> guard(fXLock);
		auto found = fWindows.find(id);
		if (found != fWindows.end() && found->second.copyPending) {
			pending = !fLost;
			marker.sequence = found->second.copyMarker;
			if (!pending)
				xcb_discard_reply(fConnection, marker.sequence);
			found->second.copyPending = false;
		}
	}
	// The surface lock keeps other copies of this picture out meanwhile.
	if (pending)
		free(xcb_get_input_focus_reply(fConnection, marker, NULL));
	return record;
}


// Paints the rectangle of the window from its surface (Expose), on the
// event thread. A surface nothing was drawn into yet is the white the
// server itself fills the window with; the window's first paint is copied
// when it is made, and a copy of the white would only hold that paint up
// until the server is done with it.
void
X11Display::_Repaint(int32 id, BRect rect)
{
	std::shared_ptr<DisplayWindow> record = LockSurface(id);
	if (record == NULL)
		return;
	if (!record->painted) {
		UnlockSurface(record, BRect());
		return;
	}
	SurfaceChanged(record.get(), rect);
	UnlockSurface(record, BRect());
}


void
X11Display::SyncScreen()
{
	if (_Lost())
		return;
	free(xcb_get_input_focus_reply(fConnection,
		xcb_get_input_focus(fConnection), NULL));
}


// #pragma mark - pictures


cairo_surface_t*
X11Display::_ReadPixels(xcb_drawable_t drawable, int x, int y, int width,
	int height)
{
	if (width <= 0 || height <= 0 || _Lost())
		return NULL;
	xcb_get_image_reply_t* reply = xcb_get_image_reply(fConnection,
		xcb_get_image(fConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, x, y,
			width, height, ~0u), NULL);
	if (reply == NULL)
		return NULL;
	const uint8* data = xcb_get_image_data(reply);
	int length = xcb_get_image_data_length(reply);
	int stride = height > 0 ? length / height : 0;
	// The server's pixels are 32 bits of 0xXXRRGGBB at depth 24 or 32.
	if (stride < width * 4) {
		free(reply);
		return NULL;
	}
	CairoLocker locker(cairo_lock());
	cairo_surface_t* picture = cairo_image_surface_create(
		CAIRO_FORMAT_ARGB32, width, height);
	uint8* target = cairo_image_surface_get_data(picture);
	int targetStride = cairo_image_surface_get_stride(picture);
	for (int row = 0; row < height; row++) {
		const uint32* from = (const uint32*)(data + row * stride);
		uint32* to = (uint32*)(target + row * targetStride);
		for (int column = 0; column < width; column++)
			to[column] = from[column] | 0xff000000u;
	}
	cairo_surface_mark_dirty(picture);
	free(reply);
	return picture;
}


cairo_surface_t*
X11Display::CopyWindowPicture(int32 id)
{
	xcb_window_t xid = XCB_NONE;
	bool viewable = false;
	{
		std::lock_guard<std::mutex> guard(fXLock);
		auto found = fWindows.find(id);
		if (found != fWindows.end()) {
			xid = found->second.xid;
			viewable = found->second.viewable;
		}
	}
	// What the server shows of the window; its picture in memory while
	// the server does not show it.
	if (xid == XCB_NONE || !viewable)
		return CopySurfacePicture(id);
	xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(fConnection,
		xcb_get_geometry(fConnection, xid), NULL);
	if (geometry == NULL)
		return CopySurfacePicture(id);
	cairo_surface_t* picture = _ReadPixels(xid, 0, 0, geometry->width,
		geometry->height);
	free(geometry);
	return picture != NULL ? picture : CopySurfacePicture(id);
}


cairo_surface_t*
X11Display::CopyScreenPicture()
{
	xcb_get_geometry_reply_t* geometry = _Lost() ? NULL
		: xcb_get_geometry_reply(fConnection,
			xcb_get_geometry(fConnection, fScreen->root), NULL);
	if (geometry == NULL)
		return NULL;
	cairo_surface_t* picture = _ReadPixels(fScreen->root, 0, 0,
		geometry->width, geometry->height);
	free(geometry);
	return picture;
}


Display*
create_x11_display(const char* name, BString* error)
{
	return X11Display::Open(name, error);
}

} // namespace BPrivate
