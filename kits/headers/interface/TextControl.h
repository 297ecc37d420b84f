// TextControl.h: BTextControl, a label and a one-line editable text field.
//
// The control does its own editing (no BTextView): it takes the focus on a
// click (the control itself is the focus view), inserts typed UTF-8 text at
// the caret, and understands Backspace, Delete, the left and right arrows,
// Home and End. Enter invokes the control's message; every change of the
// text by the user sends the modification message (SetText() sends none,
// so a handler may set the text without hearing about it). Both go to the
// target, or to the window when no target was set, with "when", "source"
// and "be:value" added as BControl::Invoke() does. Text longer than the
// field scrolls inside it so that the caret stays visible; the text itself
// is never cut. The field is a child view named "_input_" that only draws.
// The frame's height is the control's own: it grows or shrinks to what its
// font needs when the control is created and when the font changes.
// A disabled control ignores the keyboard and the mouse.
#ifndef _TEXT_CONTROL_H
#define _TEXT_CONTROL_H

#include <Control.h>
#include <String.h>

namespace BPrivate {
class TextFieldView;
}

class BTextControl : public BControl {
public:
	// label and text are copied (NULL as empty); message is owned from
	// now on and may be NULL.
							BTextControl(BRect frame, const char* name,
								const char* label, const char* initialText,
								BMessage* message,
								uint32 resizingMode
									= B_FOLLOW_LEFT | B_FOLLOW_TOP,
								uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
							BTextControl(BMessage* archive);
	virtual					~BTextControl();

	static	BArchivable*	Instantiate(BMessage* archive);
	virtual	status_t		Archive(BMessage* archive,
								bool deep = true) const;

	// Replaces the text (sending no modification message); NULL as empty.
	virtual	void			SetText(const char* text);
	// The current text; never NULL.
			const char*		Text() const;

	// With hiding on, the field draws one bullet per character instead of
	// the text (for passwords); Text() still returns the real text, and the
	// caret, clicks and scrolling follow the bullets. Off by default.
			void			SetHideTyping(bool hide);
			bool			IsTypingHidden() const;

	// The message sent (a copy each time) whenever the user changes the
	// text; owned from now on; NULL stops it.
	virtual	void			SetModificationMessage(BMessage* message);
			BMessage*		ModificationMessage() const;

	// The x (in the control's coordinates) where the label ends and the
	// field begins; 0 gives the field the whole width.
	virtual	void			SetDivider(float position);
			float			Divider() const;
	virtual	void			SetAlignment(alignment label, alignment text);
			void			GetAlignment(alignment* label,
								alignment* text) const;

	virtual	void			Draw(BRect updateRect);
	virtual	void			MouseDown(BPoint where);
	virtual	void			KeyDown(const char* bytes, int32 numBytes);
	virtual	void			AttachedToWindow();
	virtual	void			MakeFocus(bool focus = true);
	virtual	void			SetEnabled(bool enabled);
	virtual	void			MessageReceived(BMessage* message);
	virtual	void			FrameResized(float newWidth, float newHeight);
	virtual	void			GetPreferredSize(float* width, float* height);
	virtual	void			ResizeToPreferred();
	virtual	void			SetFont(const BFont* font,
								uint32 mask = B_FONT_ALL);

private:
	friend class BPrivate::TextFieldView;

			void			_LayoutField();
			void			_DrawField(BView* field, BRect updateRect);
			void			_ScrollToCaret();
			void			_TextChanged();
			float			_FieldHeight() const;
			BString			_ShownText() const;
			int32			_ShownOffset(int32 offset) const;

			BString			fText;
			BMessage*		fModificationMessage;	// owned
			BPrivate::TextFieldView* fField;	// owned by the view tree
			float			fDivider;
			int32			fCaret;			// byte offset into fText
			float			fScroll;		// how far the text is scrolled
			alignment		fLabelAlign;
			alignment		fTextAlign;
			bool			fHideTyping;
};

#endif // _TEXT_CONTROL_H
