// EMailPrefsWindow.h: the E-mail preferences window (EMailPrefsWindow.cpp).
//
// The window, titled "E-mail", shows the mail service's current settings:
// the POP user name, the password (drawn as bullets, never in clear), the
// POP host, the SMTP host, the account's own "Check mail" schedule and
// whether new mail plays a sound. Revert shows the stored settings again;
// Save checks every value first (the limits of `email-prefs set`) and, when
// one is refused, shows an alert saying why and changes nothing; otherwise
// it stores them through the mail kit, with save. Closing the window quits
// the application.
//
// Threads: built on any thread, then driven by its own window thread.
#ifndef _E_MAIL_PREFS_WINDOW_H
#define _E_MAIL_PREFS_WINDOW_H

#include <Window.h>

#include <string>

class BStringView;
class BTextControl;

namespace BPrivate {

class MarkBox;

// Message codes the window's controls send it.
enum {
	kMsgPrefsSave = 'Esav',
	kMsgPrefsRevert = 'Erev',
	kMsgPrefsCheckMail = 'Echk',	// "days" (int32, B_CHECK_*)
	kMsgPrefsSound = 'Esnd',
	kMsgPrefsHostChanged = 'Ehst',	// the POP host was typed into
};

// The line under the POP host field: what the mail service makes of the
// host text, as `email-prefs show` prints it ("IMAP over TLS, folder
// Lists"), or that it reaches no server.
std::string MailHostProtocolLine(const char* popHost);

// Checks the texts of the window's fields as `email-prefs set` checks its
// options; true when all fit, else false and *why says which and why.
bool ValidateMailPrefs(const char* user, const char* password,
	const char* popHost, const char* smtpHost, std::string* why);

class EMailPrefsWindow : public BWindow {
public:
							EMailPrefsWindow();

	virtual	void			MessageReceived(BMessage* message);
	virtual	bool			QuitRequested();

private:
			void			_Revert();
			void			_Save();
			void			_SetCheckMail(int32 days);
			void			_ShowProtocol();

			BTextControl*	fUser;
			BTextControl*	fPassword;
			BTextControl*	fPopHost;
			BTextControl*	fSmtpHost;
			BStringView*	fProtocol;		// "protocol": MailHostProtocolLine
			MarkBox*		fCheckMail[4];	// indexed by B_CHECK_*
			MarkBox*		fSound;
			int32			fDays;
};

}	// namespace BPrivate

#endif // _E_MAIL_PREFS_WINDOW_H
