// TextControl.cpp: BTextControl, a label and a one-line text field.
#include <TextControl.h>

#include <Message.h>
#include <Window.h>

#include <math.h>
#include <string.h>

#include <algorithm>

namespace {

// The field's frame: a two-pixel bevel, then air around the text.
const float kFieldBorder = 2.0f;
const float kFieldPadding = 2.0f;
// Between the label and the field when the divider is chosen for the label.
const float kLabelGap = 6.0f;
// A field with no text still asks for room for a few characters.
const float kMinimumFieldWidth = 60.0f;


// Byte offset of the UTF-8 character before offset (0 at the start).
int32
previous_character(const char* text, int32 offset)
{
	if (offset <= 0)
		return 0;
	offset--;
	while (offset > 0 && ((uint8)text[offset] & 0xC0) == 0x80)
		offset--;
	return offset;
}


// Byte offset after the UTF-8 character at offset (length at the end).
int32
next_character(const char* text, int32 length, int32 offset)
{
	if (offset >= length)
		return length;
	offset++;
	while (offset < length && ((uint8)text[offset] & 0xC0) == 0x80)
		offset++;
	return offset;
}

}	// namespace


namespace BPrivate {

// The editable part of a text control. It only draws (the child clips
// the text to the field); keys and clicks are the control's, which stays
// the focus view.
class TextFieldView : public BView {
public:
	TextFieldView(BTextControl* control, BRect frame)
		:
		BView(frame, "_input_", B_FOLLOW_ALL, B_WILL_DRAW),
		fControl(control)
	{
		SetViewColor(ui_color(B_DOCUMENT_BACKGROUND_COLOR));
		SetLowColor(ui_color(B_DOCUMENT_BACKGROUND_COLOR));
	}

	virtual void Draw(BRect updateRect)
	{
		fControl->_DrawField(this, updateRect);
	}

	virtual void MouseDown(BPoint where)
	{
		fControl->MouseDown(ConvertToParent(where));
	}

private:
	BTextControl* fControl;
};

}	// namespace BPrivate

using namespace BPrivate;


BTextControl::BTextControl(BRect frame, const char* name, const char* label,
	const char* initialText, BMessage* message, uint32 resizingMode,
	uint32 flags)
	:
	BControl(frame, name, label, message, resizingMode, flags | B_WILL_DRAW),
	fText(initialText != NULL ? initialText : ""),
	fModificationMessage(NULL),
	fField(NULL),
	fDivider(0.0f),
	fCaret(0),
	fScroll(0.0f),
	fLabelAlign(B_ALIGN_LEFT),
	fTextAlign(B_ALIGN_LEFT),
	fHideTyping(false)
{
	if (label != NULL && label[0] != '\0')
		fDivider = ceilf(StringWidth(label)) + kLabelGap;
	fCaret = fText.Length();

	// The height is the font's, whatever the frame asked for: a dialog may
	// give a zero-height frame and count on the control to size itself.
	ResizeTo(Bounds().Width(), _FieldHeight());

	fField = new TextFieldView(this, BRect(0, 0, 0, 0));
	_LayoutField();
	AddChild(fField);
}


BTextControl::BTextControl(BMessage* archive)
	:
	BControl(archive),
	fText(""),
	fModificationMessage(NULL),
	fField(NULL),
	fDivider(0.0f),
	fCaret(0),
	fScroll(0.0f),
	fLabelAlign(B_ALIGN_LEFT),
	fTextAlign(B_ALIGN_LEFT),
	fHideTyping(false)
{
	if (archive != NULL) {
		const char* text;
		if (archive->FindString("_text", &text) == B_OK)
			fText = text;
		float divider;
		if (archive->FindFloat("_divide", &divider) == B_OK)
			fDivider = divider;
		BMessage* modification = new BMessage();
		if (archive->FindMessage("_mod_msg", modification) == B_OK)
			fModificationMessage = modification;
		else
			delete modification;
		int32 align;
		if (archive->FindInt32("_a_label", &align) == B_OK)
			fLabelAlign = (alignment)align;
		if (archive->FindInt32("_a_text", &align) == B_OK)
			fTextAlign = (alignment)align;
	}
	fCaret = fText.Length();

	// A deep archive of the view base brings back the old field too; the
	// control builds its own.
	BView* old = FindView("_input_");
	if (old != NULL && old != this) {
		old->RemoveSelf();
		delete old;
	}
	ResizeTo(Bounds().Width(), _FieldHeight());
	fField = new TextFieldView(this, BRect(0, 0, 0, 0));
	_LayoutField();
	AddChild(fField);
}


BTextControl::~BTextControl()
{
	delete fModificationMessage;
}


BArchivable*
BTextControl::Instantiate(BMessage* archive)
{
	if (!validate_instantiation(archive, "BTextControl"))
		return NULL;
	return new BTextControl(archive);
}


status_t
BTextControl::Archive(BMessage* archive, bool deep) const
{
	// The field is rebuilt by the archive constructor, so children are
	// left out.
	status_t status = BControl::Archive(archive, false);
	if (status == B_OK)
		status = archive->AddString("_text", fText.String());
	if (status == B_OK)
		status = archive->AddFloat("_divide", fDivider);
	if (status == B_OK && fModificationMessage != NULL)
		status = archive->AddMessage("_mod_msg", fModificationMessage);
	if (status == B_OK && fLabelAlign != B_ALIGN_LEFT)
		status = archive->AddInt32("_a_label", fLabelAlign);
	if (status == B_OK && fTextAlign != B_ALIGN_LEFT)
		status = archive->AddInt32("_a_text", fTextAlign);
	return status;
}


void
BTextControl::SetText(const char* text)
{
	fText = text != NULL ? text : "";
	fCaret = fText.Length();
	fScroll = 0.0f;
	_ScrollToCaret();
	if (fField != NULL && Window() != NULL)
		fField->Invalidate();
}


const char*
BTextControl::Text() const
{
	return fText.String();
}


void
BTextControl::SetModificationMessage(BMessage* message)
{
	if (message == fModificationMessage)
		return;
	delete fModificationMessage;
	fModificationMessage = message;
}


BMessage*
BTextControl::ModificationMessage() const
{
	return fModificationMessage;
}


void
BTextControl::SetDivider(float position)
{
	fDivider = std::max(0.0f, position);
	_LayoutField();
	if (Window() != NULL)
		Invalidate();
}


float
BTextControl::Divider() const
{
	return fDivider;
}


void
BTextControl::SetAlignment(alignment label, alignment text)
{
	fLabelAlign = label;
	fTextAlign = text;
	if (Window() != NULL) {
		Invalidate();
		fField->Invalidate();
	}
}


void
BTextControl::GetAlignment(alignment* label, alignment* text) const
{
	if (label != NULL)
		*label = fLabelAlign;
	if (text != NULL)
		*text = fTextAlign;
}


void
BTextControl::Draw(BRect updateRect)
{
	BRect bounds = Bounds();
	rgb_color panel = LowColor();
	bool enabled = IsEnabled();

	const char* label = Label();
	if (label != NULL && label[0] != '\0' && fDivider > 0) {
		font_height fontHeight;
		GetFontHeight(&fontHeight);
		float width = StringWidth(label);
		float x = 0;
		if (fLabelAlign == B_ALIGN_RIGHT)
			x = fDivider - kLabelGap - width;
		else if (fLabelAlign == B_ALIGN_CENTER)
			x = floorf((fDivider - kLabelGap - width) / 2);
		float y = kFieldBorder + kFieldPadding
			+ ceilf(fontHeight.leading / 2 + fontHeight.ascent);
		SetHighColor(enabled ? ui_color(B_CONTROL_TEXT_COLOR)
			: tint_color(panel, B_DISABLED_LABEL_TINT));
		DrawString(label, BPoint(x, y));
	}

	// The field's bevel: shaded along the top and left, light along the
	// bottom and right, as a well sunk into the panel. The focus shows as
	// an inner frame in the navigation colour.
	BRect field(fDivider, bounds.top, bounds.right, bounds.bottom);
	SetHighColor(tint_color(panel, B_DARKEN_1_TINT));
	StrokeLine(field.LeftBottom(), field.LeftTop());
	StrokeLine(field.LeftTop(), field.RightTop());
	SetHighColor(tint_color(panel, B_LIGHTEN_MAX_TINT));
	StrokeLine(BPoint(field.left + 1, field.bottom), field.RightBottom());
	StrokeLine(field.RightBottom(), BPoint(field.right, field.top + 1));

	BRect inner = field.InsetByCopy(1, 1);
	if (IsFocus() && enabled)
		SetHighColor(ui_color(B_KEYBOARD_NAVIGATION_COLOR));
	else
		SetHighColor(tint_color(panel, enabled ? B_DARKEN_3_TINT
			: B_DARKEN_2_TINT));
	StrokeRect(inner);
}


void
BTextControl::MouseDown(BPoint where)
{
	if (!IsEnabled())
		return;
	if (!IsFocus())
		MakeFocus(true);

	// Put the caret at the character boundary nearest to the click.
	BPoint inField = where - BPoint(fDivider + kFieldBorder, kFieldBorder);
	float target = inField.x - kFieldPadding + fScroll;
	const char* text = fText.String();
	int32 length = fText.Length();
	BString shown = _ShownText();
	int32 best = 0;
	float bestDistance = fabsf(target);
	for (int32 offset = next_character(text, length, 0); offset <= length;
			offset = next_character(text, length, offset)) {
		float distance = fabsf(StringWidth(shown.String(),
			_ShownOffset(offset)) - target);
		if (distance < bestDistance) {
			best = offset;
			bestDistance = distance;
		}
		if (offset == length)
			break;
	}
	fCaret = best;
	_ScrollToCaret();
	if (Window() != NULL)
		fField->Invalidate();
}


void
BTextControl::KeyDown(const char* bytes, int32 numBytes)
{
	if (!IsEnabled() || bytes == NULL || numBytes <= 0) {
		BControl::KeyDown(bytes, numBytes);
		return;
	}

	const char* text = fText.String();
	int32 length = fText.Length();
	bool changed = false;
	bool moved = false;

	switch ((uint8)bytes[0]) {
		case B_ENTER:
			Invoke();
			return;

		case B_BACKSPACE:
			if (fCaret > 0) {
				int32 start = previous_character(text, fCaret);
				fText.Remove(start, fCaret - start);
				fCaret = start;
				changed = true;
			}
			break;

		case B_DELETE:
			if (fCaret < length) {
				int32 end = next_character(text, length, fCaret);
				fText.Remove(fCaret, end - fCaret);
				changed = true;
			}
			break;

		case B_LEFT_ARROW:
			fCaret = previous_character(text, fCaret);
			moved = true;
			break;
		case B_RIGHT_ARROW:
			fCaret = next_character(text, length, fCaret);
			moved = true;
			break;
		case B_HOME:
		case B_UP_ARROW:
			fCaret = 0;
			moved = true;
			break;
		case B_END:
		case B_DOWN_ARROW:
			fCaret = length;
			moved = true;
			break;

		default:
			if ((uint8)bytes[0] < B_SPACE) {
				// Tab, Escape and the other control keys are the window's.
				BControl::KeyDown(bytes, numBytes);
				return;
			}
			fText.Insert(BString(bytes, numBytes).String(), fCaret);
			fCaret += (int32)strnlen(bytes, numBytes);
			changed = true;
			break;
	}

	if (changed || moved) {
		_ScrollToCaret();
		if (Window() != NULL)
			fField->Invalidate();
	}
	if (changed)
		_TextChanged();
}


void
BTextControl::AttachedToWindow()
{
	BControl::AttachedToWindow();
	BFont font;
	GetFont(&font);
	fField->SetFont(&font);
	_LayoutField();
}


void
BTextControl::MakeFocus(bool focus)
{
	BControl::MakeFocus(focus);
	if (Window() != NULL)
		fField->Invalidate();
}


void
BTextControl::SetEnabled(bool enabled)
{
	BControl::SetEnabled(enabled);
	if (Window() != NULL)
		fField->Invalidate();
}


void
BTextControl::MessageReceived(BMessage* message)
{
	BControl::MessageReceived(message);
}


void
BTextControl::FrameResized(float newWidth, float newHeight)
{
	_LayoutField();
	_ScrollToCaret();
	BControl::FrameResized(newWidth, newHeight);
}


void
BTextControl::GetPreferredSize(float* width, float* height)
{
	if (width != NULL) {
		float field = std::max(kMinimumFieldWidth,
			ceilf(StringWidth(_ShownText().String())));
		float labelPart = 0.0f;
		const char* label = Label();
		if (label != NULL && label[0] != '\0')
			labelPart = std::max(fDivider, ceilf(StringWidth(label))
				+ kLabelGap);
		*width = labelPart + field + 2 * (kFieldBorder + kFieldPadding);
	}
	if (height != NULL)
		*height = _FieldHeight();
}


void
BTextControl::ResizeToPreferred()
{
	float width;
	float height;
	GetPreferredSize(&width, &height);
	ResizeTo(width, height);
	_LayoutField();
}


void
BTextControl::SetFont(const BFont* font, uint32 mask)
{
	BControl::SetFont(font, mask);
	if (fField != NULL) {
		BFont current;
		GetFont(&current);
		fField->SetFont(&current);
	}
	ResizeTo(Bounds().Width(), _FieldHeight());
	_LayoutField();
	_ScrollToCaret();
}


void
BTextControl::_LayoutField()
{
	if (fField == NULL)
		return;
	BRect bounds = Bounds();
	BRect frame(fDivider + kFieldBorder, kFieldBorder,
		bounds.right - kFieldBorder, bounds.bottom - kFieldBorder);
	fField->MoveTo(frame.LeftTop());
	fField->ResizeTo(std::max(0.0f, frame.Width()),
		std::max(0.0f, frame.Height()));
}


void
BTextControl::_DrawField(BView* field, BRect updateRect)
{
	BRect bounds = field->Bounds();
	bool enabled = IsEnabled();
	rgb_color ground = enabled ? ui_color(B_DOCUMENT_BACKGROUND_COLOR)
		: tint_color(LowColor(), B_LIGHTEN_1_TINT);
	field->SetHighColor(ground);
	field->FillRect(bounds);
	field->SetLowColor(ground);

	font_height fontHeight;
	field->GetFontHeight(&fontHeight);
	float baseline = bounds.top + kFieldPadding
		+ ceilf(fontHeight.leading / 2 + fontHeight.ascent);
	float x = bounds.left + kFieldPadding - fScroll;

	BString shown = _ShownText();
	float textWidth = field->StringWidth(shown.String());
	float visible = bounds.Width() + 1 - 2 * kFieldPadding;
	if (textWidth < visible) {
		if (fTextAlign == B_ALIGN_RIGHT)
			x = bounds.left + kFieldPadding + visible - textWidth;
		else if (fTextAlign == B_ALIGN_CENTER)
			x = bounds.left + kFieldPadding + floorf((visible - textWidth) / 2);
	}

	field->SetHighColor(enabled ? ui_color(B_DOCUMENT_TEXT_COLOR)
		: tint_color(ground, B_DISABLED_LABEL_TINT));
	if (fText.Length() > 0)
		field->DrawString(shown.String(), BPoint(x, baseline));

	if (IsFocus() && enabled) {
		float caretX = floorf(x + field->StringWidth(shown.String(),
			_ShownOffset(fCaret)));
		field->SetHighColor(ui_color(B_DOCUMENT_TEXT_COLOR));
		field->StrokeLine(BPoint(caretX, baseline - fontHeight.ascent),
			BPoint(caretX, baseline + fontHeight.descent));
	}
}


void
BTextControl::_ScrollToCaret()
{
	if (fField == NULL)
		return;
	float visible = fField->Bounds().Width() + 1 - 2 * kFieldPadding - 1;
	if (visible <= 0) {
		fScroll = 0;
		return;
	}
	BFont font;
	GetFont(&font);
	BString shown = _ShownText();
	float caretX = font.StringWidth(shown.String(), _ShownOffset(fCaret));
	float textWidth = font.StringWidth(shown.String());

	// Keep the caret in view, and no more empty room after the text's end
	// than the field needs.
	if (caretX - fScroll > visible)
		fScroll = caretX - visible;
	if (caretX < fScroll)
		fScroll = caretX;
	if (textWidth - fScroll < visible)
		fScroll = std::max(0.0f, textWidth - visible);
}


void
BTextControl::_TextChanged()
{
	if (fModificationMessage != NULL)
		BControl::Invoke(fModificationMessage);
}


float
BTextControl::_FieldHeight() const
{
	font_height fontHeight;
	GetFontHeight(&fontHeight);
	// A Height() value: the frame covers one pixel more.
	return ceilf(fontHeight.ascent + fontHeight.descent + fontHeight.leading)
		+ 2 * (kFieldBorder + kFieldPadding) - 1;
}


void
BTextControl::SetHideTyping(bool hide)
{
	if (hide == fHideTyping)
		return;
	fHideTyping = hide;
	_ScrollToCaret();
	if (Window() != NULL && fField != NULL)
		fField->Invalidate();
}


bool
BTextControl::IsTypingHidden() const
{
	return fHideTyping;
}


// The text as the field draws it: itself, or with hiding on one bullet
// (U+2022) for every UTF-8 character.
BString
BTextControl::_ShownText() const
{
	if (!fHideTyping)
		return fText;
	BString shown;
	const char* text = fText.String();
	int32 length = fText.Length();
	for (int32 offset = 0; offset < length;
			offset = next_character(text, length, offset))
		shown << "\xE2\x80\xA2";
	return shown;
}


// The byte offset into _ShownText() of the character at the byte offset
// into the real text.
int32
BTextControl::_ShownOffset(int32 offset) const
{
	if (!fHideTyping)
		return offset;
	const char* text = fText.String();
	int32 length = fText.Length();
	int32 characters = 0;
	for (int32 at = 0; at < offset && at < length;
			at = next_character(text, length, at))
		characters++;
	return characters * 3;
}
