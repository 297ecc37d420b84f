// Alert.h: BAlert, a small modal window with a text and up to three
// buttons.
//
// An alert deletes itself when closed: after Go() returns, or, with an
// invoker, after it has sent the invoker's message. The buttons are indexed
// 0, 1, 2 from left to right as given, right-aligned at the bottom; the
// last one given is the default button (heavier frame; Enter presses it).
// Escape presses the button set with SetShortcut(index, B_ESCAPE), if any;
// other shortcut keys work the same way. The window is centred on the main
// screen when shown, with an icon stripe on the left for every type but
// B_EMPTY_ALERT, and the text wrapped at word boundaries ("\n" breaks a
// line). Views are named "_tv_" (the text) and "_b0_", "_b1_", "_b2_" (the
// buttons), so tests can find them with FindView().
//
// Threads: like every looper, a new alert is locked by the thread that built
// it until it runs, so build it on the thread that calls Go(). Go() may be
// called from any thread but the alert's own; the answer is given on the
// alert's thread.
#ifndef _ALERT_H
#define _ALERT_H

#include <Window.h>

class BButton;
class BInvoker;

namespace BPrivate {
class AlertWaiter;
}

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
	// The alert's text as given (a kits extension: there is no BTextView
	// to ask); never NULL.
			const char*		Text() const;

	// Shows the alert centred on the main screen.
	virtual	void			Show();
	virtual	void			DispatchMessage(BMessage* message,
								BHandler* handler);
	virtual	void			Quit();

	virtual	void			MessageReceived(BMessage* message);
	virtual	void			FrameResized(float newWidth, float newHeight);
	virtual	bool			QuitRequested();

private:
			void			_Init(const char* text, const char* button0,
								const char* button1, const char* button2,
								button_width width, button_spacing spacing,
								alert_type type);
	// Answers with the button of the index and closes the alert (on the
	// alert's thread).
			void			_Answer(int32 index);

			BButton*		fButtons[3];	// owned by the view tree
			char			fKeys[3];
			char*			fText;			// owned
			BInvoker*		fInvoker;		// owned
			alert_type		fType;
			// Go()'s rendezvous, shared with the waiting thread so that it
			// outlives whichever side lets go last; NULL when nobody waits.
			BPrivate::AlertWaiter* fWaiter;
			bool			fAnswered;
};

#endif // _ALERT_H
