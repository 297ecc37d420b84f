// InterfaceDefs.h: the interface kit's shared constants and the user
// interface's standard colours.
#ifndef _INTERFACE_DEFS_H
#define _INTERFACE_DEFS_H

#include <GraphicsDefs.h>
#include <OS.h>

class BPoint;
class BRect;

// Keys, as the bytes that KeyDown() receives.
enum {
	B_BACKSPACE = 0x08,
	B_RETURN = 0x0a,
	B_ENTER = 0x0a,
	B_SPACE = 0x20,
	B_TAB = 0x09,
	B_ESCAPE = 0x1b,
	B_SUBSTITUTE = 0x1a,

	B_LEFT_ARROW = 0x1c,
	B_RIGHT_ARROW = 0x1d,
	B_UP_ARROW = 0x1e,
	B_DOWN_ARROW = 0x1f,

	B_INSERT = 0x05,
	B_DELETE = 0x7f,
	B_HOME = 0x01,
	B_END = 0x04,
	B_PAGE_UP = 0x0b,
	B_PAGE_DOWN = 0x0c,

	B_FUNCTION_KEY = 0x10,
};

// Modifier keys, in the "modifiers" field of input messages.
enum {
	B_SHIFT_KEY = 0x00000001,
	B_COMMAND_KEY = 0x00000002,
	B_CONTROL_KEY = 0x00000004,
	B_CAPS_LOCK = 0x00000008,
	B_SCROLL_LOCK = 0x00000010,
	B_NUM_LOCK = 0x00000020,
	B_OPTION_KEY = 0x00000040,
	B_MENU_KEY = 0x00000080,
	B_LEFT_SHIFT_KEY = 0x00000100,
	B_RIGHT_SHIFT_KEY = 0x00000200,
	B_LEFT_COMMAND_KEY = 0x00000400,
	B_RIGHT_COMMAND_KEY = 0x00000800,
	B_LEFT_CONTROL_KEY = 0x00001000,
	B_RIGHT_CONTROL_KEY = 0x00002000,
	B_LEFT_OPTION_KEY = 0x00004000,
	B_RIGHT_OPTION_KEY = 0x00008000,
};

// Mouse buttons, the bits of the "buttons" field of mouse messages.
enum {
	B_PRIMARY_MOUSE_BUTTON = 0x01,
	B_SECONDARY_MOUSE_BUTTON = 0x02,
	B_TERTIARY_MOUSE_BUTTON = 0x04,
};

// The pointer's movement relative to a view, as MouseMoved() reports it.
enum {
	B_ENTERED_VIEW = 0,		// the pointer came into the view
	B_INSIDE_VIEW = 1,		// it moved within the view
	B_EXITED_VIEW = 2,		// it left the view
	B_OUTSIDE_VIEW = 3,		// it moved outside the view (the view asked
							// for B_POINTER_EVENTS)
};

// Event masks for BView::SetEventMask() and SetMouseEventMask().
enum {
	B_POINTER_EVENTS = 0x00000001,	// every pointer event, inside the view
									// or not, until the buttons are up
	B_KEYBOARD_EVENTS = 0x00000002,	// every key event, focus or not
};

// Options for the event masks.
enum {
	B_LOCK_WINDOW_FOCUS = 0x00000001,	// keep the window's focus while set
	B_SUSPEND_VIEW_FOCUS = 0x00000002,	// the focus view gets no key events
	B_NO_POINTER_HISTORY = 0x00000004,	// only the latest pointer move is kept
	B_FULL_POINTER_HISTORY = 0x00000008,
};

enum orientation {
	B_HORIZONTAL = 0,
	B_VERTICAL = 1,
};

enum border_style {
	B_PLAIN_BORDER = 0,
	B_FANCY_BORDER = 1,
	B_NO_BORDER = 2,
};

enum alignment {
	B_ALIGN_LEFT = 0,
	B_ALIGN_RIGHT = 1,
	B_ALIGN_CENTER = 2,
	B_ALIGN_HORIZONTAL_CENTER = B_ALIGN_CENTER,
	B_ALIGN_HORIZONTAL_UNSET = -1,
	B_ALIGN_USE_FULL_WIDTH = -2,
};

enum vertical_alignment {
	B_ALIGN_TOP = 0x10L,
	B_ALIGN_MIDDLE = 0x20,
	B_ALIGN_BOTTOM = 0x30,
	B_ALIGN_VERTICAL_CENTER = B_ALIGN_MIDDLE,
	B_ALIGN_VERTICAL_UNSET = -1L,
	B_ALIGN_NO_VERTICAL = B_ALIGN_VERTICAL_UNSET,
	B_ALIGN_USE_FULL_HEIGHT = -2L,
};

enum join_mode {
	B_ROUND_JOIN = 0,
	B_MITER_JOIN,
	B_BEVEL_JOIN,
	B_BUTT_JOIN,
	B_SQUARE_JOIN,
};

enum cap_mode {
	B_ROUND_CAP = B_ROUND_JOIN,
	B_BUTT_CAP = B_BUTT_JOIN,
	B_SQUARE_CAP = B_SQUARE_JOIN,
};

#define B_DEFAULT_MITER_LIMIT 10.0F

// Workspaces: a window's workspace argument is a bit set; 0 means the
// workspace that is current when the window is shown. The headless display
// has one workspace.
#define B_CURRENT_WORKSPACE 0
#define B_ALL_WORKSPACES 0xffffffff

// The standard colours of the user interface. ui_color() answers from a
// fixed palette of the kits (the same on every machine); unknown values give
// black.
enum color_which {
	B_NO_COLOR = 0,
	B_PANEL_BACKGROUND_COLOR = 1,
	B_MENU_BACKGROUND_COLOR = 2,
	B_WINDOW_TAB_COLOR = 3,
	B_KEYBOARD_NAVIGATION_COLOR = 4,
	B_DESKTOP_COLOR = 5,
	B_MENU_SELECTION_BACKGROUND_COLOR = 6,
	B_MENU_ITEM_TEXT_COLOR = 7,
	B_MENU_SELECTED_ITEM_TEXT_COLOR = 8,
	B_MENU_SELECTED_BORDER_COLOR = 9,
	B_PANEL_TEXT_COLOR = 10,
	B_DOCUMENT_BACKGROUND_COLOR = 11,
	B_DOCUMENT_TEXT_COLOR = 12,
	B_CONTROL_BACKGROUND_COLOR = 13,
	B_CONTROL_TEXT_COLOR = 14,
	B_CONTROL_BORDER_COLOR = 15,
	B_CONTROL_HIGHLIGHT_COLOR = 16,
	B_NAVIGATION_PULSE_COLOR = 17,
	B_SHINE_COLOR = 18,
	B_SHADOW_COLOR = 19,
	B_TOOLTIP_BACKGROUND_COLOR = 20,
	B_TOOLTIP_TEXT_COLOR = 21,
	B_WINDOW_TEXT_COLOR = 22,
	B_WINDOW_INACTIVE_TAB_COLOR = 23,
	B_WINDOW_INACTIVE_TEXT_COLOR = 24,
	B_SUCCESS_COLOR = 100,
	B_FAILURE_COLOR = 101,

	B_NAVIGATION_BASE_COLOR = B_KEYBOARD_NAVIGATION_COLOR,
	B_MENU_SELECTED_BACKGROUND_COLOR = B_MENU_SELECTION_BACKGROUND_COLOR,
};

// The colour for the role; may be called from any thread.
rgb_color ui_color(color_which which);

// Tints: below 1.0 lightens towards white (B_LIGHTEN_MAX_TINT is white),
// above 1.0 darkens towards black (B_DARKEN_MAX_TINT is black).
#define B_LIGHTEN_MAX_TINT 0.0F
#define B_LIGHTEN_2_TINT 0.385F
#define B_LIGHTEN_1_TINT 0.590F
#define B_NO_TINT 1.0F
#define B_DARKEN_1_TINT 1.147F
#define B_DARKEN_2_TINT 1.295F
#define B_DARKEN_3_TINT 1.407F
#define B_DARKEN_4_TINT 1.555F
#define B_DARKEN_MAX_TINT 2.0F
#define B_DISABLED_LABEL_TINT B_DARKEN_3_TINT
#define B_HIGHLIGHT_BACKGROUND_TINT B_DARKEN_2_TINT
#define B_DISABLED_MARK_TINT B_LIGHTEN_2_TINT

// Tints each of red, green and blue by the tint: for tint < 1,
// c + (255 - c) * (1 - tint); for tint >= 1, c * (2 - tint); rounded to
// the nearest value and clamped to 0..255. Alpha is kept. A tint outside
// 0..2 is clamped into it.
rgb_color tint_color(rgb_color color, float tint);

// The double-click interval in microseconds: two presses of the same button
// within this time and a few pixels of each other make a double click.
// Always B_OK here; the interval is 500000 unless set_click_speed changed it.
status_t get_click_speed(bigtime_t* speed);
status_t set_click_speed(bigtime_t speed);

// The pointer's last position on the screen and the buttons held, as the
// display knows them. Always B_OK on the headless display.
status_t get_mouse(BPoint* where, uint32* buttons);

// The keys held at the moment (B_SHIFT_KEY ...).
uint32 modifiers();

// The number of workspaces and the current one (both 1 and 0 here).
int32 count_workspaces();
int32 current_workspace();

#endif // _INTERFACE_DEFS_H
