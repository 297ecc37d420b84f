// VRNConstants.h: the message codes, schedule values and names that Vrennel's
// parts share.
//
// Every code the property looper handles begins with B; codes local to one
// view or window begin with L. The hexadecimal values are part of the
// program's interface (the command line and the Deskbar send them), so they
// are spelled out beside each code and must never change.
#ifndef _VRN_CONSTANTS_H
#define _VRN_CONSTANTS_H

#include <SupportDefs.h>

// Commands handled by VRNProperty::MessageReceived.
enum {
	// From the check timer: apply the schedule rule, maybe check.
	MSG_AUTO_CHECK = 'Batc',				// 0x42617463
	// Run one check cycle now.
	MSG_CHECK_NOW = 'Bcnw',					// 0x42636E77
	// Launch the E-mail preferences application.
	MSG_LAUNCH_PREFS = 'Blep',				// 0x426C6570
	// Open a new-account dialog.
	MSG_NEW_ACCOUNT_REQUEST = 'Bnar',		// 0x426E6172
	// "data" (string): add the account and make it active.
	MSG_NEW_ACCOUNT = 'Bnax',				// 0x426E6178
	// "data" (string): ask before removing the account.
	MSG_REMOVE_ACCOUNT_REQUEST = 'Brar',	// 0x42726172
	// "which" (int32, 0 = "Ok") and "data" (string): the alert's answer.
	MSG_REMOVE_ACCOUNT = 'Brax',			// 0x42726178
	// "data" (string): switch the mail service to the account.
	MSG_SET_ACTIVE_ACCOUNT = 'Bsaa',		// 0x42736161
	// "data" (int32): seconds after local midnight.
	MSG_SET_CHECK_BEGIN = 'Bscb',			// 0x42736362
	// "data" (int32): a CHECK_* value (any value is stored).
	MSG_SET_CHECK_DAYS = 'Bscd',			// 0x42736364
	// "data" (int32): seconds after local midnight.
	MSG_SET_CHECK_END = 'Bsce',				// 0x42736365
	// "data" (int32): seconds between ticks of the check timer.
	MSG_SET_CHECK_INTERVAL = 'Bsci',		// 0x42736369
};

// Sent by the check cycle to the notifier (the tray icon), without fields.
enum {
	MSG_CHECK_BEGAN = 'Bbck',				// 0x4262636B
	MSG_CHECK_ENDED = 'Beck',				// 0x4265636B
};

// Local to one view or window.
enum {
	// The tray icon's press-and-hold timer, to the tray icon.
	MSG_OPEN_MENU = 'Lopm',					// 0x4C6F706D
	// The new-account dialog's "Ok" button and its text field.
	MSG_DIALOG_OK = 'Lokx',					// 0x4C6F6B78
	// The dialog's text field, on each change.
	MSG_DIALOG_MODIFIED = 'Lmfd',			// 0x4C6D6664
	// The dialog's "Cancel" button.
	MSG_DIALOG_CANCEL = 'Lcnl',				// 0x4C636E6C
};

// Values of "check_days": on which days automatic checks run. Any value
// outside 0 to 3 acts as CHECK_CONTINUOUSLY.
enum {
	CHECK_NEVER = 0,
	CHECK_WEEKDAYS = 1,
	CHECK_EVERYDAY = 2,
	CHECK_CONTINUOUSLY = 3,
};

// The program's signature; it also names the tray icon view and fills the
// replicant archive's "add_on" field.
#define kVrennelSignature "application/x-vnd.Sorvanti-Vrennel"

// The E-mail preferences application.
#define kEMailPrefsSignature "application/x-vnd.Be-mprf"

// The property looper's name: the command line finds the looper inside the
// Deskbar by it, so it is part of the program's interface.
#define kPropertyLooperName "Vrennel Property"

// The property file and its folder, as BeOS paths.
#define kPropertyDirectory "/boot/home/config/settings/Sorvanti/Vrennel"
#define kPropertyPath "/boot/home/config/settings/Sorvanti/Vrennel/property"

#endif // _VRN_CONSTANTS_H
