// VRNAccountDialog.h: the small modal window that asks for the name of a
// new account.
//
// The property looper opens one for every MSG_NEW_ACCOUNT_REQUEST; several
// may be open at once, each on its own. When the user confirms a non-empty
// name (the "Ok" button, or Enter in the field), the dialog adds the name,
// exactly as typed, as the string field "data" to its reply message, sends
// the reply to its target and closes. "Cancel" closes it without a reply.
// "Ok" is enabled exactly while the field holds text.
//
// Threads: the constructor and Go() run on the opener's thread (the
// property looper's). Show() starts the window's own thread, on which
// MessageReceived() runs; after that Go() touches the views only with the
// window locked.
//
// Ownership: the dialog owns its reply message (deleted by the destructor)
// and ends itself with Quit(); the opener keeps no pointer to it once Go()
// has returned. The target is not owned: the dialog reaches it through a
// BMessenger made in the constructor, so a dialog whose target has gone
// away sends nothing and touches no freed memory.
#ifndef _VRN_ACCOUNT_DIALOG_H
#define _VRN_ACCOUNT_DIALOG_H

#include <Messenger.h>
#include <Window.h>

class BButton;
class BHandler;
class BMessage;
class BTextControl;

class VRNAccountDialog : public BWindow {
public:
	// Builds the hidden window and its views. target receives the reply and
	// must be attached to a looper by the time the user confirms; reply is
	// owned by the dialog from now on (NULL: the dialog never replies).
							VRNAccountDialog(BHandler* target,
								BMessage* reply);
	// Deletes the reply message.
	virtual					~VRNAccountDialog();

	// MSG_DIALOG_OK, MSG_DIALOG_MODIFIED and MSG_DIALOG_CANCEL; everything
	// else goes to BWindow::MessageReceived().
	virtual	void			MessageReceived(BMessage* message);

	// Places the window on the main screen (centred horizontally, a third
	// of the free height above it), shows it and gives the field the
	// keyboard focus.
			void			Go();

private:
							VRNAccountDialog(const VRNAccountDialog&);
			VRNAccountDialog& operator=(const VRNAccountDialog&);

			// The reply's destination; a messenger, so that a target that is
			// gone makes the send fail instead of crash.
			BMessenger		fTarget;
			// Owned; copied by each send.
			BMessage*		fReply;
			// Both owned by the window's view tree.
			BTextControl*	fTextControl;
			BButton*		fOkButton;
};

#endif // _VRN_ACCOUNT_DIALOG_H
