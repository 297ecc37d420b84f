// StringView.h: BStringView, a view that shows one line of text.
//
// The preferred size is the text's width in the view's font by the font's
// height (ascent + descent + leading, rounded up).
#ifndef _STRING_VIEW_H
#define _STRING_VIEW_H

#include <View.h>

class BStringView : public BView {
public:
	// text is copied; NULL shows nothing.
							BStringView(BRect frame, const char* name,
								const char* text,
								uint32 resizingMode
									= B_FOLLOW_LEFT | B_FOLLOW_TOP,
								uint32 flags = B_WILL_DRAW);
	// "_text" (string) and "_align" (int32) beside BView's fields.
							BStringView(BMessage* archive);
	virtual					~BStringView();

	static	BArchivable*	Instantiate(BMessage* archive);
	virtual	status_t		Archive(BMessage* archive,
								bool deep = true) const;

			void			SetText(const char* text);
	// The text; NULL when none was set.
			const char*		Text() const;
			void			SetAlignment(alignment flag);
			alignment		Alignment() const;

	virtual	void			AttachedToWindow();
	virtual	void			Draw(BRect updateRect);
	virtual	void			MessageReceived(BMessage* message);
	virtual	void			MouseDown(BPoint where);
	virtual	void			MouseUp(BPoint where);
	virtual	void			MouseMoved(BPoint where, uint32 transit,
								const BMessage* dragMessage);
	virtual	void			GetPreferredSize(float* width, float* height);
	virtual	void			ResizeToPreferred();

private:
			char*			fText;		// owned
			alignment		fAlign;
};

#endif // _STRING_VIEW_H
