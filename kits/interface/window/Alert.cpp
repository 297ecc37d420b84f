// Alert.cpp: BAlert, a modal window with a text and up to three buttons.
#include <Alert.h>

#include <Button.h>
#include <Invoker.h>
#include <Message.h>
#include <Screen.h>

#include "InterfacePrivate.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

const uint32 kMsgAlertButton = '_ALB';

const float kMargin = 10.0f;
const float kButtonGap = 10.0f;
// The icon stripe and the icon in it (types other than B_EMPTY_ALERT).
const float kStripeWidth = 30.0f;
const float kIconLeft = 18.0f;
const float kIconTop = 12.0f;
const float kIconSize = 32.0f;
// The text's left edge with and without an icon.
const float kTextLeftWithIcon = kIconLeft + kIconSize + 12.0f;
const float kTextLeftPlain = kMargin;
// The narrowest alert, and the narrowest button of B_WIDTH_AS_USUAL.
const float kMinimumWidth = 310.0f;
const float kUsualButtonWidth = 75.0f;


// Breaks text into lines no wider than width in font: at spaces where it
// can, inside a word only when the word alone is too wide, and at every
// newline.
std::vector<std::string>
wrap_text(const char* text, const BFont& font, float width)
{
	std::vector<std::string> lines;
	std::string paragraph;
	const char* cursor = text;
	while (true) {
		const char* end = strchr(cursor, '\n');
		paragraph.assign(cursor, end != NULL ? end - cursor : strlen(cursor));

		std::string line;
		size_t position = 0;
		while (position <= paragraph.size()) {
			size_t space = paragraph.find(' ', position);
			if (space == std::string::npos)
				space = paragraph.size();
			std::string word = paragraph.substr(position, space - position);
			std::string candidate = line.empty() ? word : line + " " + word;
			if (font.StringWidth(candidate.c_str()) <= width) {
				line = candidate;
			} else {
				if (!line.empty())
					lines.push_back(line);
				// A word wider than the whole line is cut where it must.
				line.clear();
				for (size_t i = 0; i < word.size();) {
					size_t next = i + 1;
					while (next < word.size()
						&& ((uint8)word[next] & 0xC0) == 0x80)
						next++;
					std::string longer = line + word.substr(i, next - i);
					if (!line.empty()
						&& font.StringWidth(longer.c_str()) > width) {
						lines.push_back(line);
						line = word.substr(i, next - i);
					} else
						line = longer;
					i = next;
				}
			}
			position = space + 1;
		}
		lines.push_back(line);

		if (end == NULL)
			break;
		cursor = end + 1;
	}
	return lines;
}


// The text of the alert, drawn line by line.
class AlertTextView : public BView {
public:
	AlertTextView(BRect frame, const std::vector<std::string>& lines)
		:
		BView(frame, "_tv_", B_FOLLOW_ALL, B_WILL_DRAW),
		fLines(lines)
	{
		SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
		SetLowColor(ui_color(B_PANEL_BACKGROUND_COLOR));
		SetHighColor(ui_color(B_PANEL_TEXT_COLOR));
	}

	virtual void Draw(BRect updateRect)
	{
		font_height fontHeight;
		GetFontHeight(&fontHeight);
		float lineHeight = ceilf(fontHeight.ascent + fontHeight.descent
			+ fontHeight.leading);
		float y = ceilf(fontHeight.leading / 2 + fontHeight.ascent);
		for (const std::string& line : fLines) {
			DrawString(line.c_str(), BPoint(0, y));
			y += lineHeight;
		}
	}

private:
	std::vector<std::string> fLines;
};


// The alert's ground: the panel colour with the icon stripe on the left.
class AlertBackgroundView : public BView {
public:
	AlertBackgroundView(BRect frame, alert_type type)
		:
		BView(frame, "_master_", B_FOLLOW_ALL, B_WILL_DRAW),
		fType(type)
	{
		SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
		SetLowColor(ui_color(B_PANEL_BACKGROUND_COLOR));
		// The icon's sign is the only text this view draws. The font is
		// set here once: setting it in Draw() would ask for another Draw().
		BFont font(be_bold_font);
		font.SetSize(20);
		SetFont(&font);
	}

	virtual void Draw(BRect updateRect)
	{
		if (fType == B_EMPTY_ALERT)
			return;

		rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
		BRect bounds = Bounds();
		SetHighColor(tint_color(panel, B_DARKEN_1_TINT));
		FillRect(BRect(bounds.left, bounds.top, bounds.left + kStripeWidth,
			bounds.bottom));

		BRect icon(kIconLeft, kIconTop, kIconLeft + kIconSize - 1,
			kIconTop + kIconSize - 1);
		BPoint center((icon.left + icon.right) / 2,
			(icon.top + icon.bottom) / 2);
		rgb_color sign = make_color(255, 255, 255);
		switch (fType) {
			case B_INFO_ALERT:
				SetHighColor(make_color(51, 102, 187));
				FillEllipse(icon);
				break;
			case B_IDEA_ALERT:
				SetHighColor(make_color(255, 203, 0));
				FillEllipse(icon);
				sign = make_color(0, 0, 0);
				break;
			case B_WARNING_ALERT:
				SetHighColor(make_color(255, 203, 0));
				FillTriangle(BPoint(center.x, icon.top),
					BPoint(icon.right, icon.bottom), icon.LeftBottom());
				SetHighColor(make_color(120, 90, 0));
				StrokeTriangle(BPoint(center.x, icon.top),
					BPoint(icon.right, icon.bottom), icon.LeftBottom());
				sign = make_color(0, 0, 0);
				break;
			case B_STOP_ALERT:
			default:
				SetHighColor(make_color(204, 34, 34));
				FillEllipse(icon);
				break;
		}

		const char* mark = fType == B_INFO_ALERT ? "i" : "!";
		float width = StringWidth(mark);
		SetHighColor(sign);
		SetLowColor(HighColor());
		DrawString(mark, BPoint(floorf(center.x - width / 2),
			icon.bottom - (fType == B_WARNING_ALERT ? 3 : 8)));
		SetLowColor(panel);
	}

private:
	alert_type fType;
};

}	// namespace


namespace BPrivate {

// What Go() waits on. Shared, because the alert and the waiting thread
// may let go of it in either order.
class AlertWaiter {
public:
	std::shared_ptr<ModalWaiter> waiter;
};

}	// namespace BPrivate

using namespace BPrivate;


BAlert::BAlert(const char* title, const char* text, const char* button0,
	const char* button1, const char* button2, button_width width,
	alert_type type)
	:
	BWindow(BRect(0, 0, kMinimumWidth - 1, 99), title, B_MODAL_WINDOW,
		B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE
			| B_NOT_CLOSABLE)
{
	_Init(text, button0, button1, button2, width, B_EVEN_SPACING, type);
}


BAlert::BAlert(const char* title, const char* text, const char* button0,
	const char* button1, const char* button2, button_width width,
	button_spacing spacing, alert_type type)
	:
	BWindow(BRect(0, 0, kMinimumWidth - 1, 99), title, B_MODAL_WINDOW,
		B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE
			| B_NOT_CLOSABLE)
{
	_Init(text, button0, button1, button2, width, spacing, type);
}


BAlert::~BAlert()
{
	delete fInvoker;
	delete fWaiter;
	free(fText);
}


int32
BAlert::Go()
{
	// The alert's own thread cannot wait for itself.
	BWindow* window = NULL;
	if (is_window_thread(&window) && window == this)
		return -1;

	std::shared_ptr<ModalWaiter> waiter = std::make_shared<ModalWaiter>();
	fWaiter = new AlertWaiter{waiter};

	// From here on the alert may answer and delete itself at any moment:
	// only the shared rendezvous is touched.
	Show();
	int32 result = -1;
	if (waiter->Wait(&result) != B_OK)
		result = -1;
	return result;
}


status_t
BAlert::Go(BInvoker* invoker)
{
	delete fInvoker;
	fInvoker = invoker;
	Show();
	return B_OK;
}


void
BAlert::SetShortcut(int32 index, char key)
{
	if (index >= 0 && index < 3)
		fKeys[index] = key;
}


char
BAlert::Shortcut(int32 index) const
{
	if (index < 0 || index >= 3)
		return 0;
	return fKeys[index];
}


BButton*
BAlert::ButtonAt(int32 index) const
{
	if (index < 0 || index >= 3)
		return NULL;
	return fButtons[index];
}


const char*
BAlert::Text() const
{
	return fText;
}


void
BAlert::Show()
{
	if (IsHidden())
		CenterOnScreen();
	BWindow::Show();
}


void
BAlert::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (message->what == B_KEY_DOWN && !fAnswered) {
		const char* bytes;
		if (message->FindString("bytes", &bytes) == B_OK && bytes[0] != 0
			&& bytes[1] == 0) {
			for (int32 i = 0; i < 3; i++) {
				if (fButtons[i] != NULL && fKeys[i] != 0
					&& fKeys[i] == bytes[0] && fButtons[i]->IsEnabled()) {
					_Answer(i);
					return;
				}
			}
			if (bytes[0] == B_ENTER) {
				for (int32 i = 2; i >= 0; i--) {
					if (fButtons[i] == NULL)
						continue;
					if (fButtons[i]->IsEnabled())
						_Answer(i);
					return;
				}
			}
		}
	}
	BWindow::DispatchMessage(message, handler);
}


void
BAlert::Quit()
{
	// An alert closed without an answer (its application quits, a
	// B_QUIT_REQUESTED) wakes a waiting Go() with -1 and sends nothing.
	if (!fAnswered) {
		fAnswered = true;
		if (fWaiter != NULL)
			fWaiter->waiter->Done(-1);
	}
	BWindow::Quit();
}


void
BAlert::MessageReceived(BMessage* message)
{
	if (message->what == kMsgAlertButton) {
		int32 which;
		if (message->FindInt32("which", &which) == B_OK)
			_Answer(which);
		return;
	}
	BWindow::MessageReceived(message);
}


void
BAlert::FrameResized(float newWidth, float newHeight)
{
	BWindow::FrameResized(newWidth, newHeight);
}


bool
BAlert::QuitRequested()
{
	return true;
}


void
BAlert::_Answer(int32 index)
{
	if (fAnswered)
		return;
	fAnswered = true;

	if (fInvoker != NULL && fInvoker->Message() != NULL) {
		BMessage answer(*fInvoker->Message());
		answer.AddInt32("which", index);
		fInvoker->Invoke(&answer);
	}
	if (fWaiter != NULL)
		fWaiter->waiter->Done(index);
	Quit();
}


void
BAlert::_Init(const char* text, const char* button0, const char* button1,
	const char* button2, button_width width, button_spacing spacing,
	alert_type type)
{
	fText = strdup(text != NULL ? text : "");
	fInvoker = NULL;
	fType = type;
	fWaiter = NULL;
	fAnswered = false;
	for (int32 i = 0; i < 3; i++) {
		fButtons[i] = NULL;
		fKeys[i] = 0;
	}

	// A later label only counts when the earlier ones are there, so the
	// indexes stay dense.
	const char* labels[3] = {button0, button1, button2};
	int32 count = 0;
	while (count < 3 && labels[count] != NULL)
		count++;
	if (count == 0) {
		labels[0] = "Ok";
		count = 1;
	}

	float buttonWidths[3] = {0, 0, 0};
	float buttonHeight = 0;
	float widest = 0;
	for (int32 i = 0; i < count; i++) {
		BMessage* message = new BMessage(kMsgAlertButton);
		message->AddInt32("which", i);
		char name[16];
		snprintf(name, sizeof(name), "_b%d_", (int)i);
		fButtons[i] = new BButton(BRect(0, 0, 0, 0), name, labels[i], message,
			B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
		fButtons[i]->GetPreferredSize(&buttonWidths[i], &buttonHeight);
		widest = std::max(widest, buttonWidths[i]);
	}
	for (int32 i = 0; i < count; i++) {
		if (width == B_WIDTH_FROM_WIDEST)
			buttonWidths[i] = widest;
		else if (width == B_WIDTH_AS_USUAL)
			buttonWidths[i] = std::max(buttonWidths[i], kUsualButtonWidth);
	}

	float buttonsTotal = 0;
	for (int32 i = 0; i < count; i++)
		buttonsTotal += buttonWidths[i] + 1;
	buttonsTotal += kButtonGap * (count - 1);
	if (spacing == B_OFFSET_SPACING && count > 1)
		buttonsTotal += kButtonGap * 2;

	float textLeft = type == B_EMPTY_ALERT ? kTextLeftPlain
		: kTextLeftWithIcon;
	float windowWidth = std::max(kMinimumWidth,
		textLeft + buttonsTotal + kMargin);

	font_height fontHeight;
	be_plain_font->GetHeight(&fontHeight);
	float lineHeight = ceilf(fontHeight.ascent + fontHeight.descent
		+ fontHeight.leading);
	float textWidth = windowWidth - textLeft - kMargin;
	std::vector<std::string> lines = wrap_text(fText, *be_plain_font,
		textWidth);
	float textHeight = lineHeight * lines.size();

	float windowHeight = kMargin + textHeight + kMargin + buttonHeight + 1
		+ kMargin;
	if (type != B_EMPTY_ALERT)
		windowHeight = std::max(windowHeight, kIconTop + kIconSize + kMargin
			+ buttonHeight + 1 + kMargin);
	ResizeTo(windowWidth - 1, ceilf(windowHeight) - 1);

	BRect bounds = Bounds();
	AlertBackgroundView* background = new AlertBackgroundView(bounds, type);
	AddChild(background);
	background->AddChild(new AlertTextView(BRect(textLeft, kMargin,
		textLeft + textWidth - 1, kMargin + std::max(textHeight, 1.0f) - 1),
		lines));

	// Right to left from the last button, which is the default.
	float right = bounds.right - kMargin;
	float top = bounds.bottom - kMargin - buttonHeight;
	for (int32 i = count - 1; i >= 0; i--) {
		if (spacing == B_OFFSET_SPACING && i == 0 && count > 1)
			right -= kButtonGap * 2;
		fButtons[i]->ResizeTo(buttonWidths[i], buttonHeight);
		fButtons[i]->MoveTo(right - buttonWidths[i], top);
		right -= buttonWidths[i] + 1 + kButtonGap;
	}
	for (int32 i = 0; i < count; i++)
		background->AddChild(fButtons[i]);
	fButtons[count - 1]->MakeDefault(true);
}
