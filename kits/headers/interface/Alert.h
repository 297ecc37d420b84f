// Alert.h: BAlert, a small modal window with a text and up to three
// buttons.
//
// An alert deletes itself when closed: after Go() returns, or, with an
// invoker, after it has sent the invoker's message. The buttons are indexed
// 0, 1, 2 from left to right as given; the last one given is the default
// button (Enter). Escape presses the button set with SetShortcut(index,
// B_ESCAPE), if any.
#ifndef _ALERT_H
#define _ALERT_H

#include <Window.h>

class BButton;
class BInvoker;
class BStringView;

enum alert_type {
	B_EMPTY_ALERT = 0,
	B_INFO_ALERT = 1,
	B_IDEA_ALERT = 2,
	B_WARNING_ALERT = 3,
	B_STOP_ALERT = 4,
};

enum button_spacing {
	B_EVEN_SPACING = 0,
	B_OFFSET_SPACING = 1,
};

enum button_width {
	B_WIDTH_AS_USUAL = 0,		// every button at least a standard width
	B_WIDTH_FROM_WIDEST = 1,	// all as wide as the widest label needs
	B_WIDTH_FROM_LABEL = 2,		// each as wide as its own label needs
};

class BAlert : public BWindow {
public:
	// The strings are copied; button1 and button2 may be NULL.
							BAlert(const char* title, const char* text,
								const char* button0,
								const char* button1 = NULL,
								const char* button2 = NULL,
								button_width width = B_WIDTH_AS_USUAL,
								alert_type type = B_INFO_ALERT);
							BAlert(const char* title, const char* text,
								const char* button0, const char* button1,
								const char* button2, button_width width,
								button_spacing spacing,
								alert_type type = B_INFO_ALERT);
	virtual					~BAlert();

	// Shows the alert and blocks the caller until a button is pressed;
	// returns its index (or -1 when the alert closed otherwise), and the
	// alert is gone. Called from a window's thread, that window keeps being
	// redrawn while it waits. Called from the alert's own thread: -1.
			int32			Go();
	// Shows the alert and returns B_OK at once. When a button is pressed,
	// a copy of the invoker's message with the int32 field "which" (the
	// button's index) is sent to the invoker's target; then the invoker
	// and the alert are deleted. The alert owns the invoker from now on
	// (NULL: nothing is sent).
			status_t		Go(BInvoker* invoker);

	// Key (B_ESCAPE, or a character) that presses the button.
			void			SetShortcut(int32 index, char key);
			char			Shortcut(int32 index) const;
	// The button of the index, or NULL.
			BButton*		ButtonAt(int32 index) const;

	virtual	void			MessageReceived(BMessage* message);
	virtual	void			FrameResized(float newWidth, float newHeight);
	virtual	bool			QuitRequested();

private:
			void			_Init(const char* text, const char* button0,
								const char* button1, const char* button2,
								button_width width, button_spacing spacing,
								alert_type type);

			BButton*		fButtons[3];	// owned by the view tree
			char			fKeys[3];
			BStringView*	fTextView;		// owned by the view tree
			BInvoker*		fInvoker;		// owned
			alert_type		fType;
			// Go()'s wait: released with the pressed index; kits-private.
			int32*			fResult;
			void*			fWaiter;
};

#endif // _ALERT_H
