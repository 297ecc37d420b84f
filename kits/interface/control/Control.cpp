// Control.cpp: BControl, the base of the views that the user operates.
#include <Control.h>

#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <Window.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Holds the state that controls share (label, value, enabled, tracking and focus flags) and turns
// a user's action into a message. Setters return early when nothing changes and otherwise redraw,
// but only while the control is in a window. Derived classes run the mouse handling: BButton sets
// tracking on a press, follows it through SetValue() and calls Invoke() on release. Archive() and
// the archive constructor mirror each other field by field.
char*
copy_label(const char* label)
{
	return label != NULL ? strdup(label) : NULL;
}

}	// namespace


BControl::BControl(BRect frame, const char* name, const char* label,
	BMessage* message, uint32 resizingMode, uint32 flags)
	:
	BView(frame, name, resizingMode, flags),
	BInvoker(message, NULL),
	fLabel(copy_label(label)),
	fValue(B_CONTROL_OFF),
	fEnabled(true),
	fFocusChanging(false),
	fTracking(false),
	fWantsNav((flags & B_NAVIGABLE) != 0)
{
	// These colours hold only until AttachedToWindow() replaces them.
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	SetLowColor(ui_color(B_PANEL_BACKGROUND_COLOR));
}


BControl::BControl(BMessage* archive)
	:
	BView(archive),
	BInvoker(),
	fLabel(NULL),
	fValue(B_CONTROL_OFF),
	fEnabled(true),
	fFocusChanging(false),
	fTracking(false),
	fWantsNav((Flags() & B_NAVIGABLE) != 0)
{
	if (archive == NULL)
		return;

	const char* label;
	// The found string belongs to the archive, so the control keeps a copy that outlives it.
	if (archive->FindString("_label", &label) == B_OK)
		fLabel = copy_label(label);

	BMessage* message = new BMessage();
	// SetMessage() hands the new message over to the invoker; when the field is missing nobody
	// takes it, so it is deleted here.
	if (archive->FindMessage("_msg", message) == B_OK)
		SetMessage(message);
	else
		delete message;

	int32 value;
	if (archive->FindInt32("_val", &value) == B_OK)
		fValue = value;

	bool disabled;
	// The archive stores the opposite of fEnabled; without the field the control stays enabled.
	if (archive->FindBool("_disable", &disabled) == B_OK)
		fEnabled = !disabled;
}


BControl::~BControl()
{
	free(fLabel);
}


BArchivable*
BControl::Instantiate(BMessage* archive)
{
	if (!validate_instantiation(archive, "BControl"))
		return NULL;
	return new BControl(archive);
}


status_t
BControl::Archive(BMessage* archive, bool deep) const
{
	status_t status = BView::Archive(archive, deep);
	// Only what differs from the constructor's defaults is written: an enabled control with value
	// B_CONTROL_OFF gets neither "_val" nor "_disable". The first failure skips the remaining
	// fields and is returned.
	if (status == B_OK && fLabel != NULL)
		status = archive->AddString("_label", fLabel);
	if (status == B_OK && Message() != NULL)
		status = archive->AddMessage("_msg", Message());
	if (status == B_OK && fValue != B_CONTROL_OFF)
		status = archive->AddInt32("_val", fValue);
	if (status == B_OK && !fEnabled)
		status = archive->AddBool("_disable", true);
	return status;
}


void
BControl::AttachedToWindow()
{
	// A control takes on the colour of what it sits on, so that its label
	// and frame blend into a panel of any colour.
	rgb_color color = ui_color(B_PANEL_BACKGROUND_COLOR);
	if (Parent() != NULL)
		color = Parent()->ViewColor();
	SetViewColor(color);
	SetLowColor(color);
	BView::AttachedToWindow();
}


void
BControl::DetachedFromWindow()
{
	// Ends a press in progress, so that a later MouseMoved() or MouseUp() in a class such as
	// BButton finds no tracking and does nothing.
	fTracking = false;
	BView::DetachedFromWindow();
}


void
BControl::AllAttached()
{
	BView::AllAttached();
}


void
BControl::AllDetached()
{
	BView::AllDetached();
}


void
BControl::MessageReceived(BMessage* message)
{
	BView::MessageReceived(message);
}


void
BControl::MakeFocus(bool focus)
{
	if (focus == IsFocus())
		return;

	// The flag is set only while BView::MakeFocus() runs, so code called from there can tell a
	// focus change through IsFocusChanging().
	fFocusChanging = true;
	BView::MakeFocus(focus);
	fFocusChanging = false;
	if (Window() != NULL)
		Invalidate();
}


void
BControl::KeyDown(const char* bytes, int32 numBytes)
{
	BView::KeyDown(bytes, numBytes);
}


void
BControl::MouseDown(BPoint where)
{
	BView::MouseDown(where);
}


void
BControl::MouseUp(BPoint where)
{
	BView::MouseUp(where);
}


void
BControl::MouseMoved(BPoint where, uint32 transit,
	const BMessage* dragMessage)
{
	BView::MouseMoved(where, transit, dragMessage);
}


void
BControl::SetLabel(const char* label)
{
	// Covers NULL over NULL, and a caller passing back the pointer it got from Label().
	if (label == fLabel)
		return;
	if (label != NULL && fLabel != NULL && strcmp(label, fLabel) == 0)
		return;

	// Copy before freeing: label may point into the old text. With "Open" stored, SetLabel(Label()
	// + 1) must still read "pen".
	char* copy = copy_label(label);
	free(fLabel);
	fLabel = copy;
	if (Window() != NULL)
		Invalidate();
}


const char*
BControl::Label() const
{
	// This is the control's own buffer, NULL when there is no label; a SetLabel() that changes the
	// text frees it.
	return fLabel;
}


void
BControl::SetValue(int32 value)
{
	// BButton sets the value on each pointer move while tracking; this test keeps those calls from
	// redrawing when nothing changed.
	if (value == fValue)
		return;
	fValue = value;
	if (Window() != NULL)
		Invalidate();
}


int32
BControl::Value() const
{
	return fValue;
}


void
BControl::SetEnabled(bool enabled)
{
	if (enabled == fEnabled)
		return;
	fEnabled = enabled;
	// Disabling a control in mid-press cancels the press: BButton::MouseUp() then returns before
	// it can invoke.
	if (!fEnabled)
		fTracking = false;
	if (Window() != NULL)
		Invalidate();
}


bool
BControl::IsEnabled() const
{
	return fEnabled;
}


void
BControl::GetPreferredSize(float* width, float* height)
{
	// A bare control has no look of its own; its label is all it shows.
	font_height fontHeight;
	GetFontHeight(&fontHeight);
	float labelWidth = fLabel != NULL ? StringWidth(fLabel) : 0.0f;
	// Either pointer may be NULL when the caller wants one size only. Sizes round up: ascent 9.5,
	// descent 2.5 and leading 0.5 make 12.5, so the height is 13.
	if (width != NULL)
		*width = ceilf(labelWidth);
	if (height != NULL) {
		*height = ceilf(fontHeight.ascent + fontHeight.descent
			+ fontHeight.leading);
	}
}


void
BControl::ResizeToPreferred()
{
	float width;
	float height;
	GetPreferredSize(&width, &height);
	ResizeTo(width, height);
}


status_t
BControl::Invoke(BMessage* message)
{
	BMessage* source = message != NULL ? message : Message();
	if (source == NULL)
		return B_BAD_VALUE;

	// The fields go into a copy. Added to the stored message, they would pile up, and a second
	// invocation would carry two "when" items.
	BMessage copy(*source);
	copy.AddInt64("when", system_time());
	copy.AddPointer("source", this);
	// The value at this moment: BButton::MouseUp() switches it off before invoking, so its click
	// reports B_CONTROL_OFF.
	copy.AddInt32("be:value", fValue);

	// A control that was never given a target talks to its window, which
	// is where a dialog's controls are expected to report.
	if (Messenger() == BMessenger()) {
		BWindow* window = Window();
		// With neither a target nor a window there is nobody to send to.
		if (window == NULL)
			return B_BAD_VALUE;
		return BMessenger(window).SendMessage(&copy, HandlerForReply(),
			Timeout());
	}
	return BInvoker::Invoke(&copy);
}


BHandler*
BControl::ResolveSpecifier(BMessage* message, int32 index,
	BMessage* specifier, int32 what, const char* property)
{
	return BView::ResolveSpecifier(message, index, specifier, what,
		property);
}


status_t
BControl::GetSupportedSuites(BMessage* data)
{
	return BView::GetSupportedSuites(data);
}


bool
BControl::IsFocusChanging() const
{
	return fFocusChanging;
}


bool
BControl::IsTracking() const
{
	return fTracking;
}


void
BControl::SetTracking(bool state)
{
	fTracking = state;
}


void
BControl::SetValueNoUpdate(int32 value)
{
	// Does not redraw, unlike SetValue(); a caller whose look depends on the value must invalidate
	// the view itself.
	fValue = value;
}
