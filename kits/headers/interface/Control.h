// Control.h: BControl, a view that the user operates and that sends a
// message when invoked.
//
// A control is a BView and a BInvoker. With no target set, Invoke() sends
// to the control's window (the window's preferred handler, i.e. the window
// itself), as BeOS does; the message sent is a copy of the control's
// message with "when" (int64), "source" (pointer, the control) and "be:value"
// (int32, Value()) added. Calls follow BView's rule: with the window
// locked once the control is attached.
#ifndef _CONTROL_H
#define _CONTROL_H

#include <Invoker.h>
#include <View.h>

class BMessage;

enum {
	B_CONTROL_OFF = 0,
	B_CONTROL_ON = 1,
};

class BControl : public BView, public BInvoker {
public:
	// label is copied (NULL: no label); message is owned from now on and
	// may be NULL.
							BControl(BRect frame, const char* name,
								const char* label, BMessage* message,
								uint32 resizingMode, uint32 flags);
	// "_label" (string), "_msg" (message), "_val" (int32), "_disable"
	// (bool) beside BView's fields.
							BControl(BMessage* archive);
	virtual					~BControl();

	static	BArchivable*	Instantiate(BMessage* archive);
	virtual	status_t		Archive(BMessage* archive,
								bool deep = true) const;

	virtual	void			AttachedToWindow();
	virtual	void			DetachedFromWindow();
	virtual	void			AllAttached();
	virtual	void			AllDetached();
	virtual	void			MessageReceived(BMessage* message);
	virtual	void			MakeFocus(bool focus = true);
	virtual	void			KeyDown(const char* bytes, int32 numBytes);
	virtual	void			MouseDown(BPoint where);
	virtual	void			MouseUp(BPoint where);
	virtual	void			MouseMoved(BPoint where, uint32 transit,
								const BMessage* dragMessage);

	// Copies the label and redraws; NULL clears it.
	virtual	void			SetLabel(const char* label);
	// The label, or NULL when there is none.
			const char*		Label() const;

	// Sets the value and redraws when it changed.
	virtual	void			SetValue(int32 value);
			int32			Value() const;

	// A disabled control draws dimmed and ignores the user.
	virtual	void			SetEnabled(bool enabled);
			bool			IsEnabled() const;

	virtual	void			GetPreferredSize(float* width, float* height);
	virtual	void			ResizeToPreferred();

	// Sends the message (see above); B_BAD_VALUE when there is none.
	virtual	status_t		Invoke(BMessage* message = NULL);

	virtual	BHandler*		ResolveSpecifier(BMessage* message, int32 index,
								BMessage* specifier, int32 what,
								const char* property);
	virtual	status_t		GetSupportedSuites(BMessage* data);

protected:
			bool			IsFocusChanging() const;
			bool			IsTracking() const;
			void			SetTracking(bool state);
			void			SetValueNoUpdate(int32 value);

private:
			char*			fLabel;		// owned
			int32			fValue;
			bool			fEnabled;
			bool			fFocusChanging;
			bool			fTracking;
			bool			fWantsNav;
};

#endif // _CONTROL_H
