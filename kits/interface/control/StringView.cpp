// StringView.cpp: BStringView, one line of text.
#include <StringView.h>

#include <Message.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>


// Shows one line of text, holding its own heap copy of the string (made with strdup, released with
// free) and an alignment. The text may be NULL; that is kept apart from an empty string, though
// neither draws anything. The setters skip unchanged values and ask for a redraw only while
// attached to a window, and Draw() then measures and places the text afresh. Archive() and the
// archive constructor must agree on the field names and defaults.
BStringView::BStringView(BRect frame, const char* name, const char* text,
	uint32 resizingMode, uint32 flags)
	:
	BView(frame, name, resizingMode, flags | B_WILL_DRAW),
	fText(text != NULL ? strdup(text) : NULL),
	fAlign(B_ALIGN_LEFT)
{
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	SetLowColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	SetHighColor(ui_color(B_PANEL_TEXT_COLOR));
}


BStringView::BStringView(BMessage* archive)
	:
	BView(archive),
	fText(NULL),
	fAlign(B_ALIGN_LEFT)
{
	if (archive == NULL)
		return;
	const char* text;
	// The found string belongs to the message, so the view needs a copy that outlives it.
	if (archive->FindString("_text", &text) == B_OK)
		fText = strdup(text);
	int32 align;
	if (archive->FindInt32("_align", &align) == B_OK)
		fAlign = (alignment)align;
}


BStringView::~BStringView()
{
	free(fText);
}


BArchivable*
BStringView::Instantiate(BMessage* archive)
{
	if (!validate_instantiation(archive, "BStringView"))
		return NULL;
	return new BStringView(archive);
}


status_t
BStringView::Archive(BMessage* archive, bool deep) const
{
	status_t status = BView::Archive(archive, deep);
	if (status == B_OK && fText != NULL)
		status = archive->AddString("_text", fText);
	// Left is what the archive constructor assumes when the field is absent.
	if (status == B_OK && fAlign != B_ALIGN_LEFT)
		status = archive->AddInt32("_align", fAlign);
	return status;
}


void
BStringView::SetText(const char* text)
{
	// Catches Text() handed straight back, and NULL set over NULL.
	if (text == fText)
		return;
	if (text != NULL && fText != NULL && strcmp(text, fText) == 0)
		return;
	// Copy before freeing: text may point into the old string, as Text() + 1 does.
	char* copy = text != NULL ? strdup(text) : NULL;
	free(fText);
	fText = copy;
	if (Window() != NULL)
		Invalidate();
}


const char*
BStringView::Text() const
{
	return fText;
}


void
BStringView::SetAlignment(alignment flag)
{
	if (flag == fAlign)
		return;
	fAlign = flag;
	if (Window() != NULL)
		Invalidate();
}


alignment
BStringView::Alignment() const
{
	return fAlign;
}


void
BStringView::AttachedToWindow()
{
	// Sitting on a panel, the text takes the panel's colour as its ground.
	if (Parent() != NULL) {
		SetViewColor(Parent()->ViewColor());
		SetLowColor(Parent()->ViewColor());
	}
	BView::AttachedToWindow();
}


void
BStringView::Draw(BRect updateRect)
{
	if (fText == NULL || fText[0] == '\0')
		return;

	BRect bounds = Bounds();
	font_height fontHeight;
	GetFontHeight(&fontHeight);
	float width = StringWidth(fText);

	float x = bounds.left;
	// Bounds cover Width() + 1 pixels: from 0 to 99, a text 40 wide starts at 60 when
	// right-aligned and at 30 when centred. Text wider than the view starts left of it.
	if (fAlign == B_ALIGN_RIGHT)
		x = bounds.right + 1 - width;
	else if (fAlign == B_ALIGN_CENTER)
		x = bounds.left + floorf((bounds.Width() + 1 - width) / 2);

	// The baseline sits where the preferred height puts it: the ascent
	// below the top, the leading split above and below the line.
	float y = bounds.top + ceilf(fontHeight.leading / 2 + fontHeight.ascent);
	DrawString(fText, BPoint(x, y));
}


void
BStringView::MessageReceived(BMessage* message)
{
	BView::MessageReceived(message);
}


void
BStringView::MouseDown(BPoint where)
{
	BView::MouseDown(where);
}


void
BStringView::MouseUp(BPoint where)
{
	BView::MouseUp(where);
}


void
BStringView::MouseMoved(BPoint where, uint32 transit,
	const BMessage* dragMessage)
{
	BView::MouseMoved(where, transit, dragMessage);
}


void
BStringView::GetPreferredSize(float* width, float* height)
{
	font_height fontHeight;
	GetFontHeight(&fontHeight);
	// Without text the width is zero, but the height is still one line of the font.
	if (width != NULL)
		*width = fText != NULL ? StringWidth(fText) : 0.0f;
	if (height != NULL) {
		*height = ceilf(fontHeight.ascent + fontHeight.descent
			+ fontHeight.leading);
	}
}


void
BStringView::ResizeToPreferred()
{
	float width;
	float height;
	// This call is virtual, so a subclass's own preferred size is applied.
	GetPreferredSize(&width, &height);
	ResizeTo(width, height);
}
