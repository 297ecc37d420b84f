// VRNMenu.cpp: the tray icon's popup menu, built from the property store.
#include "VRNMenu.h"

#include <Menu.h>
#include <MenuItem.h>
#include <Message.h>
#include <String.h>

#include <stdlib.h>
#include <string.h>

#include "VRNConstants.h"
#include "VRNIcon.h"
#include "VRNProperty.h"


namespace {

// Labels of the check-days values, indexed by the value.
const char* const kCheckDaysLabels[] = {
	"Never",			// CHECK_NEVER
	"Weekdays",			// CHECK_WEEKDAYS
	"Everyday",			// CHECK_EVERYDAY
	"Continuously",		// CHECK_CONTINUOUSLY
};
const int32 kCheckDaysCount
	= sizeof(kCheckDaysLabels) / sizeof(kCheckDaysLabels[0]);

// The intervals the "Every" submenu offers, in seconds.
struct IntervalChoice {
	const char*		label;
	int32			seconds;
};

const IntervalChoice kIntervalChoices[] = {
	{"Minute", 60},
	{"5 Minutes", 300},
	{"10 Minutes", 600},
	{"15 Minutes", 900},
	{"30 Minutes", 1800},
	{"Hour", 3600},
};
const int32 kIntervalCount
	= sizeof(kIntervalChoices) / sizeof(kIntervalChoices[0]);

// The hour choices run in whole hours up to the last second of the day.
const int32 kSecondsPerHour = 3600;
const int32 kLastSecondOfDay = 86399;


// An item whose message goes to the property looper as its own handler.
BMenuItem*
make_item(const char* label, BMessage* message, VRNProperty* property)
{
	BMenuItem* item = new BMenuItem(label, message, 0, 0);
	item->SetTarget(property, NULL);
	return item;
}


BMessage*
make_int32_message(uint32 what, int32 data)
{
	BMessage* message = new BMessage(what);
	message->AddInt32("data", data);
	return message;
}


// "From" and "To": the 24 whole hours, marked where the value equals the
// stored time (read for each item).
BMenu*
make_hour_menu(const char* name, uint32 what, VRNProperty* property,
	int32 (VRNProperty::*storedTime)())
{
	BMenu* menu = new BMenu(name, B_ITEMS_IN_COLUMN);
	for (int32 value = 0; value <= kLastSecondOfDay;
			value += kSecondsPerHour) {
		BString label;
		label << value / kSecondsPerHour << ":00";
		BMenuItem* item = make_item(label.String(),
			make_int32_message(what, value), property);
		item->SetMarked(value == (property->*storedTime)());
		menu->AddItem(item);
	}
	return menu;
}

} // namespace


VRNMenu::VRNMenu(VRNIcon* icon)
	:
	BPopUpMenu(NULL, false, false, B_ITEMS_IN_COLUMN)
{
	VRNProperty* property = icon->Property();
	// One copy of the active name serves the whole build.
	char* active = property->ActiveAccount();

	// The accounts, in registry order. The count is read again before every
	// pass, and a name that is gone (the registry shrank meanwhile) ends the
	// list there.
	for (int32 index = 0; index < property->CountAccounts(); index++) {
		char* name = property->AccountAt(index);
		if (name == NULL)
			break;
		BMessage* message = new BMessage(MSG_SET_ACTIVE_ACCOUNT);
		message->AddString("data", name);
		BMenuItem* item = new BMenuItem(name, message, 0, 0);
		if (active != NULL && strcmp(active, name) == 0)
			item->SetMarked(true);
		item->SetTarget(property, NULL);
		AddItem(item);
		free(name);
	}

	if (property->CountAccounts() == 0) {
		BMenuItem* item = new BMenuItem("No Account", NULL, 0, 0);
		item->SetEnabled(false);
		AddItem(item);
	}

	AddSeparatorItem();
	AddItem(make_item("E-mail Settings...", new BMessage(MSG_LAUNCH_PREFS),
		property));
	AddSeparatorItem();
	AddItem(make_item("New Account", new BMessage(MSG_NEW_ACCOUNT_REQUEST),
		property));
	if (active != NULL) {
		BMessage* message = new BMessage(MSG_REMOVE_ACCOUNT_REQUEST);
		message->AddString("data", active);
		AddItem(make_item("Remove Account", message, property));
	}
	AddSeparatorItem();

	BMenu* schedule = new BMenu("Mail Schedule", B_ITEMS_IN_COLUMN);
	BMenu* checkMail = new BMenu("Check Mail", B_ITEMS_IN_COLUMN);
	for (int32 value = 0; value < kCheckDaysCount; value++) {
		BMenuItem* item = make_item(kCheckDaysLabels[value],
			make_int32_message(MSG_SET_CHECK_DAYS, value), property);
		item->SetMarked(value == property->CheckDays());
		checkMail->AddItem(item);
	}
	schedule->AddItem(checkMail);

	if (property->CheckDays() != CHECK_NEVER) {
		BMenu* every = new BMenu("Every", B_ITEMS_IN_COLUMN);
		for (int32 i = 0; i < kIntervalCount; i++) {
			BMenuItem* item = make_item(kIntervalChoices[i].label,
				make_int32_message(MSG_SET_CHECK_INTERVAL,
					kIntervalChoices[i].seconds), property);
			item->SetMarked(
				kIntervalChoices[i].seconds == property->CheckInterval());
			every->AddItem(item);
		}
		schedule->AddItem(every);
	}

	// The daily window matters only on the days with a window; every other
	// value checks all day.
	if (property->CheckDays() == CHECK_WEEKDAYS
		|| property->CheckDays() == CHECK_EVERYDAY) {
		schedule->AddItem(make_hour_menu("From", MSG_SET_CHECK_BEGIN,
			property, &VRNProperty::CheckBeginTime));
		schedule->AddItem(make_hour_menu("To", MSG_SET_CHECK_END, property,
			&VRNProperty::CheckEndTime));
	}

	AddItem(schedule);
	AddItem(make_item("Check Now", new BMessage(MSG_CHECK_NOW), property));

	free(active);
}


VRNMenu::~VRNMenu()
{
}
