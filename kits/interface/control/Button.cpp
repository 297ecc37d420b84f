// Button.cpp: BButton, the push button.
#include <Button.h>

#include <Message.h>
#include <Window.h>

#include <math.h>
#include <string.h>

namespace {

// Room around the label: the bevel, the default button's outer frame and
// some air. The same margins serve drawing and the preferred size.
const float kHorizontalPadding = 12.0f;
const float kVerticalPadding = 6.0f;
// The default button's heavier frame sits in this outer ring, which every
// button keeps free so that making a button the default does not move it.
const float kDefaultRing = 2.0f;


uint32
current_buttons(BView* view)
{
	BWindow* window = view->Window();
	BMessage* message = window != NULL ? window->CurrentMessage() : NULL;
	int32 buttons = 0;
	if (message == NULL || message->FindInt32("buttons", &buttons) != B_OK)
		return B_PRIMARY_MOUSE_BUTTON;
	return (uint32)buttons;
}

}	// namespace


BButton::BButton(BRect frame, const char* name, const char* label,
	BMessage* message, uint32 resizingMode, uint32 flags)
	:
	BControl(frame, name, label, message, resizingMode, flags | B_WILL_DRAW),
	fDrawAsDefault(false)
{
}


BButton::BButton(BMessage* archive)
	:
	BControl(archive),
	fDrawAsDefault(false)
{
	bool isDefault;
	if (archive != NULL && archive->FindBool("_default", &isDefault) == B_OK)
		fDrawAsDefault = isDefault;
}


BButton::~BButton()
{
}


BArchivable*
BButton::Instantiate(BMessage* archive)
{
	if (!validate_instantiation(archive, "BButton"))
		return NULL;
	return new BButton(archive);
}


status_t
BButton::Archive(BMessage* archive, bool deep) const
{
	status_t status = BControl::Archive(archive, deep);
	if (status == B_OK && fDrawAsDefault)
		status = archive->AddBool("_default", true);
	return status;
}


void
BButton::Draw(BRect updateRect)
{
	BRect bounds = Bounds();
	rgb_color panel = LowColor();
	bool enabled = IsEnabled();
	bool pressed = Value() != B_CONTROL_OFF;

	rgb_color outline = tint_color(panel,
		enabled ? B_DARKEN_4_TINT : B_DARKEN_2_TINT);
	rgb_color face = pressed ? tint_color(panel, B_DARKEN_2_TINT)
		: tint_color(panel, B_LIGHTEN_1_TINT);
	rgb_color shine = pressed ? tint_color(panel, B_DARKEN_3_TINT)
		: tint_color(panel, B_LIGHTEN_MAX_TINT);
	rgb_color shadow = pressed ? tint_color(panel, B_DARKEN_1_TINT)
		: tint_color(panel, B_DARKEN_2_TINT);

	if (fDrawAsDefault) {
		SetHighColor(tint_color(panel, enabled ? B_DARKEN_3_TINT
			: B_DARKEN_1_TINT));
		StrokeRoundRect(bounds.InsetByCopy(0.5f, 0.5f), 3.0f, 3.0f);
		StrokeRoundRect(bounds.InsetByCopy(1.5f, 1.5f), 3.0f, 3.0f);
	}

	BRect frame = bounds.InsetByCopy(kDefaultRing, kDefaultRing);
	SetHighColor(face);
	FillRect(frame.InsetByCopy(1, 1));

	// The bevel: light along the top and left, shaded along the bottom and
	// right, inverted while the button is held down.
	BRect inner = frame.InsetByCopy(1, 1);
	SetHighColor(shine);
	StrokeLine(inner.LeftBottom(), inner.LeftTop());
	StrokeLine(inner.LeftTop(), inner.RightTop());
	SetHighColor(shadow);
	StrokeLine(BPoint(inner.left + 1, inner.bottom), inner.RightBottom());
	StrokeLine(inner.RightBottom(), BPoint(inner.right, inner.top + 1));

	SetHighColor(outline);
	StrokeRoundRect(frame, 2.0f, 2.0f);

	const char* label = Label();
	if (label == NULL || label[0] == '\0')
		return;

	font_height fontHeight;
	GetFontHeight(&fontHeight);
	float textWidth = StringWidth(label);
	float x = floorf(bounds.left + (bounds.Width() + 1 - textWidth) / 2);
	float y = floorf(bounds.top + (bounds.Height() + 1 - fontHeight.ascent
		- fontHeight.descent) / 2 + fontHeight.ascent);

	rgb_color text = ui_color(B_CONTROL_TEXT_COLOR);
	if (!enabled)
		text = tint_color(panel, B_DISABLED_LABEL_TINT);
	SetLowColor(face);
	SetHighColor(text);
	DrawString(label, BPoint(x, y));
	SetLowColor(panel);

	// Keyboard focus: a line under the label in the navigation colour.
	if (IsFocus() && Window() != NULL && Window()->IsActive()) {
		SetHighColor(ui_color(B_KEYBOARD_NAVIGATION_COLOR));
		StrokeLine(BPoint(x, y + 2), BPoint(x + textWidth, y + 2));
	}
}


void
BButton::MouseDown(BPoint where)
{
	if (!IsEnabled())
		return;
	if ((current_buttons(this) & B_PRIMARY_MOUSE_BUTTON) == 0)
		return;

	// Follow the pointer until the button comes up: the button shows
	// pressed while the pointer is over it and fires only on a release
	// over it.
	SetTracking(true);
	SetValue(B_CONTROL_ON);
	SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS);
}


void
BButton::MouseMoved(BPoint where, uint32 transit,
	const BMessage* dragMessage)
{
	if (!IsTracking())
		return;
	SetValue(Bounds().Contains(where) ? B_CONTROL_ON : B_CONTROL_OFF);
}


void
BButton::MouseUp(BPoint where)
{
	if (!IsTracking())
		return;

	SetTracking(false);
	bool inside = Bounds().Contains(where);
	SetValue(B_CONTROL_OFF);
	if (inside && IsEnabled())
		Invoke();
}


void
BButton::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes == 1 && (bytes[0] == B_SPACE || bytes[0] == B_ENTER)
		&& IsEnabled()) {
		Invoke();
		return;
	}
	BControl::KeyDown(bytes, numBytes);
}


void
BButton::AttachedToWindow()
{
	BControl::AttachedToWindow();
	if (fDrawAsDefault && Window() != NULL)
		Window()->SetDefaultButton(this);
}


void
BButton::DetachedFromWindow()
{
	// A window must never keep a default button that has left it; the
	// button stays marked as default and claims the role again when it is
	// attached to a window once more.
	BWindow* window = Window();
	if (window != NULL && window->DefaultButton() == this) {
		bool wasDefault = fDrawAsDefault;
		window->SetDefaultButton(NULL);
		fDrawAsDefault = wasDefault;
	}
	BControl::DetachedFromWindow();
}


void
BButton::MessageReceived(BMessage* message)
{
	BControl::MessageReceived(message);
}


void
BButton::MakeFocus(bool focus)
{
	BControl::MakeFocus(focus);
}


void
BButton::MakeDefault(bool flag)
{
	if (flag == fDrawAsDefault)
		return;

	// The flag changes first: the window may call back into MakeDefault()
	// of this button or of the one that was the default before.
	fDrawAsDefault = flag;
	BWindow* window = Window();
	if (window != NULL) {
		if (flag && window->DefaultButton() != this)
			window->SetDefaultButton(this);
		else if (!flag && window->DefaultButton() == this)
			window->SetDefaultButton(NULL);
		Invalidate();
	}
}


bool
BButton::IsDefault() const
{
	return fDrawAsDefault;
}


void
BButton::SetLabel(const char* label)
{
	BControl::SetLabel(label);
}


void
BButton::GetPreferredSize(float* width, float* height)
{
	font_height fontHeight;
	GetFontHeight(&fontHeight);
	const char* label = Label();
	float labelWidth = label != NULL ? StringWidth(label) : 0.0f;

	// Sizes are Width()/Height() values (the frame spans one pixel more).
	if (width != NULL)
		*width = ceilf(labelWidth) + 2 * (kHorizontalPadding + kDefaultRing);
	if (height != NULL) {
		*height = ceilf(fontHeight.ascent + fontHeight.descent)
			+ 2 * (kVerticalPadding + kDefaultRing) - 1;
	}
}


void
BButton::ResizeToPreferred()
{
	BControl::ResizeToPreferred();
}


status_t
BButton::Invoke(BMessage* message)
{
	return BControl::Invoke(message);
}
