// Button.h: BButton, a push button that invokes its message when clicked
// (a primary press and its release, both over it) or, as the focus view or
// the window's default button, when Enter or Space is pressed. A disabled
// button ignores all of these.
#ifndef _BUTTON_H
#define _BUTTON_H

#include <Control.h>

class BButton : public BControl {
public:
	// message is owned from now on; the label is copied.
							BButton(BRect frame, const char* name,
								const char* label, BMessage* message,
								uint32 resizingMode
									= B_FOLLOW_LEFT | B_FOLLOW_TOP,
								uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
							BButton(BMessage* archive);
	virtual					~BButton();

	static	BArchivable*	Instantiate(BMessage* archive);
	virtual	status_t		Archive(BMessage* archive,
								bool deep = true) const;

	virtual	void			Draw(BRect updateRect);
	virtual	void			MouseDown(BPoint where);
	virtual	void			MouseUp(BPoint where);
	virtual	void			MouseMoved(BPoint where, uint32 transit,
								const BMessage* dragMessage);
	virtual	void			KeyDown(const char* bytes, int32 numBytes);
	virtual	void			AttachedToWindow();
	virtual	void			DetachedFromWindow();
	virtual	void			MessageReceived(BMessage* message);
	virtual	void			MakeFocus(bool focus = true);

	// Makes this the window's default button (drawn with a heavier frame).
	virtual	void			MakeDefault(bool flag);
			bool			IsDefault() const;

	virtual	void			SetLabel(const char* label);
	// The label's width plus fixed margins by the font's height (ascent +
	// descent) plus fixed margins, so a longer label gives a wider button.
	// BAlert applies its own minimum width for B_WIDTH_AS_USUAL.
	virtual	void			GetPreferredSize(float* width, float* height);
	virtual	void			ResizeToPreferred();
	virtual	status_t		Invoke(BMessage* message = NULL);

private:
			bool			fDrawAsDefault;
};

#endif // _BUTTON_H
