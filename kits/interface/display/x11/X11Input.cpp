// X11Input.cpp: the X11 display's event thread (the server's input into
// the display's routing, Expose, the window manager's moves and closes),
// the keyboard through xkbcommon, and input made with XTEST for the
// `display` tool.
#include "X11Display.h"

#include <AppDefs.h>
#include <Application.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <Messenger.h>
#include <SessionLog.h>

#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>


namespace BPrivate {

namespace {

// How long an application that lost its X server may take to quit by
// itself before the display ends it.
const int kQuitGraceSeconds = 10;

// The kit's bytes for keys that have no text of their own.
struct SpecialKey {
	uint32		keysym;
	char		byte;
};

const SpecialKey kSpecialKeys[] = {
	{XKB_KEY_Return, B_ENTER}, {XKB_KEY_KP_Enter, B_ENTER},
	{XKB_KEY_Escape, B_ESCAPE}, {XKB_KEY_Tab, B_TAB},
	{XKB_KEY_ISO_Left_Tab, B_TAB}, {XKB_KEY_BackSpace, B_BACKSPACE},
	{XKB_KEY_Delete, B_DELETE}, {XKB_KEY_KP_Delete, B_DELETE},
	{XKB_KEY_Home, B_HOME}, {XKB_KEY_KP_Home, B_HOME},
	{XKB_KEY_End, B_END}, {XKB_KEY_KP_End, B_END},
	{XKB_KEY_Up, B_UP_ARROW}, {XKB_KEY_KP_Up, B_UP_ARROW},
	{XKB_KEY_Down, B_DOWN_ARROW}, {XKB_KEY_KP_Down, B_DOWN_ARROW},
	{XKB_KEY_Left, B_LEFT_ARROW}, {XKB_KEY_KP_Left, B_LEFT_ARROW},
	{XKB_KEY_Right, B_RIGHT_ARROW}, {XKB_KEY_KP_Right, B_RIGHT_ARROW},
	{XKB_KEY_Page_Up, B_PAGE_UP}, {XKB_KEY_KP_Page_Up, B_PAGE_UP},
	{XKB_KEY_Page_Down, B_PAGE_DOWN}, {XKB_KEY_KP_Page_Down, B_PAGE_DOWN},
	{XKB_KEY_Insert, B_INSERT},
};


uint32
kit_buttons(uint8 button)
{
	switch (button) {
		case 1:
			return B_PRIMARY_MOUSE_BUTTON;
		case 2:
			return B_TERTIARY_MOUSE_BUTTON;
		case 3:
			return B_SECONDARY_MOUSE_BUTTON;
		default:
			return 0;
	}
}


uint32
kit_modifiers(uint16 state)
{
	uint32 modifiers = 0;
	if ((state & XCB_MOD_MASK_SHIFT) != 0)
		modifiers |= B_SHIFT_KEY | B_LEFT_SHIFT_KEY;
	if ((state & XCB_MOD_MASK_CONTROL) != 0)
		modifiers |= B_CONTROL_KEY | B_LEFT_CONTROL_KEY;
	// Alt is the command key, as on a PC keyboard under BeOS; the logo
	// key is the option key.
	if ((state & XCB_MOD_MASK_1) != 0)
		modifiers |= B_COMMAND_KEY | B_LEFT_COMMAND_KEY;
	if ((state & XCB_MOD_MASK_4) != 0)
		modifiers |= B_OPTION_KEY | B_LEFT_OPTION_KEY;
	if ((state & XCB_MOD_MASK_LOCK) != 0)
		modifiers |= B_CAPS_LOCK;
	return modifiers;
}


// The first character of UTF-8 text as a keysym.
uint32
keysym_for(const char* bytes)
{
	const unsigned char* p = (const unsigned char*)bytes;
	if (p[1] == '\0') {
		for (const SpecialKey& key : kSpecialKeys) {
			if (key.byte == (char)p[0])
				return key.keysym;
		}
		if (p[0] == B_SPACE)
			return XKB_KEY_space;
	}
	uint32 code;
	int length;
	if (p[0] < 0x80) {
		code = p[0];
		length = 1;
	} else {
		length = (p[0] & 0xe0) == 0xc0 ? 2 : (p[0] & 0xf0) == 0xe0 ? 3 : 4;
		code = p[0] & (0x7f >> length);
		for (int i = 1; i < length; i++) {
			if ((p[i] & 0xc0) != 0x80)
				return XKB_KEY_NoSymbol;
			code = (code << 6) | (p[i] & 0x3f);
		}
	}
	if (p[length] != '\0' || code < 0x20)
		return XKB_KEY_NoSymbol;
	return xkb_utf32_to_keysym(code);
}

} // namespace


bool
X11Display::_LoadKeymap()
{
	std::lock_guard<std::mutex> guard(fKeyLock);
	if (fKeyContext == NULL) {
		if (!xkb_x11_setup_xkb_extension(fConnection,
				XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
				XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, NULL, NULL, NULL, NULL))
			return false;
		fKeyContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
		if (fKeyContext == NULL)
			return false;
		fKeyboardDevice = xkb_x11_get_core_keyboard_device_id(fConnection);
		if (fKeyboardDevice < 0)
			return false;
	}
	xkb_keymap* keymap = xkb_x11_keymap_new_from_device(fKeyContext,
		fConnection, fKeyboardDevice, XKB_KEYMAP_COMPILE_NO_FLAGS);
	if (keymap == NULL)
		return false;
	xkb_state* state = xkb_x11_state_new_from_device(keymap, fConnection,
		fKeyboardDevice);
	if (state == NULL) {
		xkb_keymap_unref(keymap);
		return false;
	}
	xkb_state_unref(fKeyState);
	xkb_keymap_unref(fKeymap);
	fKeymap = keymap;
	fKeyState = state;
	return true;
}


int32
X11Display::_IDFor(xcb_window_t xid)
{
	std::lock_guard<std::mutex> guard(fXLock);
	auto found = fByXID.find(xid);
	return found != fByXID.end() ? found->second : -1;
}


void
X11Display::_EventLoop()
{
	xcb_generic_event_t* next = NULL;
	for (;;) {
		xcb_generic_event_t* event = next != NULL ? next
			: xcb_wait_for_event(fConnection);
		next = NULL;
		if (event == NULL) {
			_ServerLost();
			return;
		}
		uint8 type = event->response_type & 0x7f;
		if (type == XCB_MOTION_NOTIFY) {
			// Only the last of the moves already here matters.
			while ((next = xcb_poll_for_queued_event(fConnection)) != NULL
				&& (next->response_type & 0x7f) == XCB_MOTION_NOTIFY) {
				free(event);
				event = next;
				next = NULL;
			}
		}
		_HandleEvent(event);
		free(event);
	}
}


void
X11Display::_HandleEvent(xcb_generic_event_t* event)
{
	switch (event->response_type & 0x7f) {
		case XCB_BUTTON_PRESS:
		{
			auto* press = (xcb_button_press_event_t*)event;
			BPoint where(press->root_x, press->root_y);
			int32 id = _IDFor(press->event);
			int32 under = GrabberID() < 0 ? id : -1;
			if (press->detail >= 4 && press->detail <= 7) {
				float dx = press->detail == 6 ? -1 : press->detail == 7 ? 1 : 0;
				float dy = press->detail == 4 ? -1 : press->detail == 5 ? 1 : 0;
				InjectWheel(where, dx, dy, under);
				break;
			}
			uint32 buttons = kit_buttons(press->detail);
			if (buttons != 0) {
				InjectMouseDown(where, buttons, 0,
					(bigtime_t)press->time * 1000, under);
			}
			break;
		}

		case XCB_BUTTON_RELEASE:
		{
			auto* release = (xcb_button_release_event_t*)event;
			uint32 buttons = kit_buttons(release->detail);
			if (buttons != 0) {
				InjectMouseUp(BPoint(release->root_x, release->root_y),
					buttons);
			}
			break;
		}

		case XCB_MOTION_NOTIFY:
		{
			auto* motion = (xcb_motion_notify_event_t*)event;
			InjectMouseMove(BPoint(motion->root_x, motion->root_y));
			break;
		}

		case XCB_ENTER_NOTIFY:
		case XCB_LEAVE_NOTIFY:
		{
			// The views see the pointer come and go through the moves.
			auto* crossing = (xcb_enter_notify_event_t*)event;
			if (crossing->mode == XCB_NOTIFY_MODE_NORMAL)
				InjectMouseMove(BPoint(crossing->root_x, crossing->root_y));
			break;
		}

		case XCB_FOCUS_IN:
		case XCB_FOCUS_OUT:
		{
			auto* focus = (xcb_focus_in_event_t*)event;
			// A grab's focus changes (an open menu) leave the window
			// active, as the headless display does.
			if (focus->mode == XCB_NOTIFY_MODE_GRAB
				|| focus->mode == XCB_NOTIFY_MODE_UNGRAB
				|| focus->detail == XCB_NOTIFY_DETAIL_POINTER
				|| focus->detail == XCB_NOTIFY_DETAIL_INFERIOR)
				break;
			int32 id = _IDFor(focus->event);
			if (id >= 0) {
				SetActiveFromServer(id,
					(event->response_type & 0x7f) == XCB_FOCUS_IN);
			}
			break;
		}

		case XCB_KEY_PRESS:
			_HandleKey((xcb_key_press_event_t*)event);
			break;

		case XCB_EXPOSE:
		{
			auto* expose = (xcb_expose_event_t*)event;
			int32 id = _IDFor(expose->window);
			if (id < 0)
				break;
			BRect rect(expose->x, expose->y, expose->x + expose->width - 1,
				expose->y + expose->height - 1);
			BRect& gathered = fExposed[id];
			gathered = gathered.IsValid() ? (gathered | rect) : rect;
			if (expose->count == 0) {
				BRect whole = gathered;
				fExposed.erase(id);
				_Repaint(id, whole);
			}
			break;
		}

		case XCB_CONFIGURE_NOTIFY:
			_HandleConfigure((xcb_configure_notify_event_t*)event);
			break;

		case XCB_REPARENT_NOTIFY:
		{
			auto* reparent = (xcb_reparent_notify_event_t*)event;
			std::lock_guard<std::mutex> guard(fXLock);
			auto found = fByXID.find(reparent->window);
			if (found != fByXID.end())
				fWindows[found->second].parent = reparent->parent;
			break;
		}

		case XCB_MAP_NOTIFY:
		case XCB_UNMAP_NOTIFY:
		{
			bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
			xcb_window_t xid = mapped
				? ((xcb_map_notify_event_t*)event)->window
				: ((xcb_unmap_notify_event_t*)event)->window;
			bool focus = false;
			int32 id = -1;
			{
				std::lock_guard<std::mutex> guard(fXLock);
				auto found = fByXID.find(xid);
				if (found == fByXID.end())
					break;
				id = found->second;
				XWindow& window = fWindows[id];
				window.viewable = mapped && window.mapped;
				focus = window.viewable && window.focusOnMap;
			}
			if (focus)
				ActivationRequested(id);
			break;
		}

		case XCB_CLIENT_MESSAGE:
		{
			auto* message = (xcb_client_message_event_t*)event;
			if (message->window == fHelper
				&& message->type == _Atom("_BEKITS_MARKER")) {
				std::lock_guard<std::mutex> guard(fMarkerLock);
				fMarkersSeen = message->data.data32[0];
				fMarkerSeen.notify_all();
				break;
			}
			if (message->type == _Atom("WM_PROTOCOLS")
				&& message->data.data32[0] == _Atom("WM_DELETE_WINDOW")) {
				// The window manager's close button: the window is asked
				// to quit, as Alt+W or a close box would.
				int32 id = _IDFor(message->window);
				if (id >= 0) {
					BMessage quit(B_QUIT_REQUESTED);
					PostToWindow(id, &quit);
				}
			}
			break;
		}

		case XCB_MAPPING_NOTIFY:
			_LoadKeymap();
			break;

		default:
			// Errors of requests nobody waits for (a window destroyed
			// while a request for it was on its way) change nothing.
			break;
	}
}


void
X11Display::_HandleConfigure(xcb_configure_notify_event_t* event)
{
	int32 id;
	xcb_window_t parent;
	{
		std::lock_guard<std::mutex> guard(fXLock);
		auto found = fByXID.find(event->window);
		if (found == fByXID.end())
			return;
		id = found->second;
		parent = fWindows[id].parent;
	}
	// Coordinates are the parent's; a window manager's own notice (sent,
	// synthetic) gives the screen's.
	int x = event->x;
	int y = event->y;
	if ((event->response_type & 0x80) == 0 && parent != fScreen->root) {
		xcb_translate_coordinates_reply_t* reply
			= xcb_translate_coordinates_reply(fConnection,
				xcb_translate_coordinates(fConnection, event->window,
					fScreen->root, 0, 0), NULL);
		if (reply == NULL)
			return;
		x = reply->dst_x;
		y = reply->dst_y;
		free(reply);
	}
	BRect frame(x, y, x + event->width - 1, y + event->height - 1);
	{
		std::lock_guard<std::mutex> guard(fXLock);
		auto found = fWindows.find(id);
		if (found == fWindows.end())
			return;
		XWindow& window = found->second;
		// The answer to one of the kit's own requests is not news.
		for (size_t i = 0; i < window.pending.size(); i++) {
			if (window.pending[i] == frame) {
				window.pending.erase(window.pending.begin(),
					window.pending.begin() + i + 1);
				return;
			}
		}
		window.pending.clear();
		if (window.frame == frame)
			return;
		window.frame = frame;
	}
	DisplayWindowState state;
	if (!GetWindowState(id, &state) || state.gone || state.frame == frame)
		return;
	BMessage moved(kMsgWindowServerFrame);
	moved.AddRect("frame", frame);
	PostToWindow(id, &moved);
}


void
X11Display::_HandleKey(xcb_key_press_event_t* event)
{
	uint32 keysym;
	char text[8] = {};
	{
		std::lock_guard<std::mutex> guard(fKeyLock);
		xkb_state_update_mask(fKeyState, event->state & 0xff, 0, 0, 0, 0,
			(event->state >> 13) & 3);
		keysym = xkb_state_key_get_one_sym(fKeyState, event->detail);
	}
	for (const SpecialKey& key : kSpecialKeys) {
		if (key.keysym == keysym)
			text[0] = key.byte;
	}
	if (text[0] == '\0' && keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F12)
		text[0] = B_FUNCTION_KEY;
	// The key's own character, also with Control held (the kit reads
	// shortcuts from the character and the modifiers).
	if (text[0] == '\0'
		&& xkb_keysym_to_utf8(keysym, text, sizeof(text)) <= 1)
		return;
	// The server gave the key to the window of the event: the one with the
	// focus, or an open menu that grabbed the keyboard.
	InjectKey(text, event->detail, kit_modifiers(event->state),
		_IDFor(event->event));
}


void
X11Display::_ServerLost()
{
	int reason = xcb_connection_has_error(fConnection);
	{
		std::lock_guard<std::mutex> guard(fXLock);
		fLost = true;
	}
	{
		std::lock_guard<std::mutex> guard(fMarkerLock);
		fMarkerSeen.notify_all();
	}
	const char* why = reason == XCB_CONN_ERROR ? "the connection broke"
		: reason == XCB_CONN_CLOSED_EXT_NOTSUPPORTED ? "an extension failed"
		: reason == XCB_CONN_CLOSED_MEM_INSUFFICIENT ? "out of memory"
		: reason == XCB_CONN_CLOSED_REQ_LEN_EXCEED ? "a request was too long"
		: "the server went away";
	session_log("display: lost the X server %s (%s); the application quits",
		fName.String(), why);
	fprintf(stderr, "%s: lost the X server %s (%s); quitting\n",
		program_invocation_short_name, fName.String(), why);
	// The application quits the way `session stop` asks it to, so what it
	// stores is stored whole; one that cannot within the grace time ends
	// without running anything more (its files are replaced atomically, so
	// a write cut short leaves the old file).
	if (be_app != NULL) {
		BMessage quit(B_QUIT_REQUESTED);
		be_app_messenger.SendMessage(&quit, (BHandler*)NULL, 1000000);
	}
	sleep(kQuitGraceSeconds);
	session_log("display: the application did not quit within %d s of "
		"losing the X server; ending it", kQuitGraceSeconds);
	_exit(EXIT_FAILURE);
}


// #pragma mark - input made by the server (XTEST)


// Waits until the event thread has handled every event the server made
// for the requests sent so far.
status_t
X11Display::_WaitForEvents()
{
	// The round trip makes the server process the fake input before the
	// marker, which then arrives after the events it made.
	free(xcb_get_input_focus_reply(fConnection,
		xcb_get_input_focus(fConnection), NULL));
	uint32 marker;
	{
		std::lock_guard<std::mutex> guard(fMarkerLock);
		marker = ++fMarkersSent;
	}
	xcb_client_message_event_t event = {};
	event.response_type = XCB_CLIENT_MESSAGE;
	event.format = 32;
	event.window = fHelper;
	event.type = _Atom("_BEKITS_MARKER");
	event.data.data32[0] = marker;
	xcb_send_event(fConnection, 0, fHelper, XCB_EVENT_MASK_NO_EVENT,
		(const char*)&event);
	xcb_flush(fConnection);
	std::unique_lock<std::mutex> lock(fMarkerLock);
	bool seen = fMarkerSeen.wait_for(lock, std::chrono::seconds(5), [&] {
		return (int32)(fMarkersSeen - marker) >= 0 || _Lost();
	});
	if (_Lost())
		return B_NOT_ALLOWED;
	return seen ? B_OK : B_TIMED_OUT;
}


status_t
X11Display::SendMouseMove(BPoint where)
{
	if (!fHasXTest)
		return B_UNSUPPORTED;
	std::lock_guard<std::mutex> guard(fSendLock);
	xcb_test_fake_input(fConnection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME,
		fScreen->root, (int16)where.x, (int16)where.y, 0);
	return _WaitForEvents();
}


status_t
X11Display::SendMouseButton(BPoint where, uint32 buttons, bool down,
	int32 clicks)
{
	if (!fHasXTest)
		return B_UNSUPPORTED;
	std::lock_guard<std::mutex> guard(fSendLock);
	if (down && clicks > 0)
		ForceNextClicks(clicks);
	xcb_test_fake_input(fConnection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME,
		fScreen->root, (int16)where.x, (int16)where.y, 0);
	const struct {
		uint32	mask;
		uint8	button;
	} kButtons[] = {
		{B_PRIMARY_MOUSE_BUTTON, 1}, {B_TERTIARY_MOUSE_BUTTON, 2},
		{B_SECONDARY_MOUSE_BUTTON, 3},
	};
	for (const auto& entry : kButtons) {
		if ((buttons & entry.mask) != 0) {
			xcb_test_fake_input(fConnection,
				down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, entry.button,
				XCB_CURRENT_TIME, fScreen->root, 0, 0, 0);
		}
	}
	return _WaitForEvents();
}


bool
X11Display::_KeycodeFor(uint32 keysym, uint8* keycode, bool* shifted)
{
	std::lock_guard<std::mutex> guard(fKeyLock);
	xkb_keycode_t last = xkb_keymap_max_keycode(fKeymap);
	for (xkb_keycode_t code = xkb_keymap_min_keycode(fKeymap);
			code <= last && code <= 255; code++) {
		// The first two levels of the first layout: plain and shifted.
		int levels = std::min<int>(2,
			xkb_keymap_num_levels_for_key(fKeymap, code, 0));
		for (int level = 0; level < levels; level++) {
			const xkb_keysym_t* syms;
			int count = xkb_keymap_key_get_syms_by_level(fKeymap, code, 0,
				level, &syms);
			for (int i = 0; i < count; i++) {
				if (syms[i] == keysym) {
					*keycode = (uint8)code;
					*shifted = level == 1;
					return true;
				}
			}
		}
	}
	return false;
}


void
X11Display::_FakeKey(uint8 keycode, bool down)
{
	xcb_test_fake_input(fConnection, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE,
		keycode, XCB_CURRENT_TIME, fScreen->root, 0, 0, 0);
}


status_t
X11Display::SendKey(const char* bytes, uint32 modifiers)
{
	if (!fHasXTest)
		return B_UNSUPPORTED;
	if (bytes == NULL || bytes[0] == '\0')
		return B_BAD_VALUE;
	uint32 keysym = keysym_for(bytes);
	uint8 keycode;
	bool shifted;
	if (keysym == XKB_KEY_NoSymbol || !_KeycodeFor(keysym, &keycode, &shifted))
		return B_NAME_NOT_FOUND;
	std::vector<uint8> held;
	const struct {
		uint32	modifier;
		uint32	keysym;
	} kModifierKeys[] = {
		{B_SHIFT_KEY, XKB_KEY_Shift_L}, {B_CONTROL_KEY, XKB_KEY_Control_L},
		{B_COMMAND_KEY, XKB_KEY_Alt_L}, {B_OPTION_KEY, XKB_KEY_Super_L},
	};
	if (shifted)
		modifiers |= B_SHIFT_KEY;
	for (const auto& entry : kModifierKeys) {
		uint8 code;
		bool unused;
		if ((modifiers & entry.modifier) != 0
			&& _KeycodeFor(entry.keysym, &code, &unused))
			held.push_back(code);
	}
	std::lock_guard<std::mutex> guard(fSendLock);
	for (uint8 code : held)
		_FakeKey(code, true);
	_FakeKey(keycode, true);
	_FakeKey(keycode, false);
	for (auto it = held.rbegin(); it != held.rend(); ++it)
		_FakeKey(*it, false);
	return _WaitForEvents();
}

} // namespace BPrivate
