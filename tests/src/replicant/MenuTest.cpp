// MenuTest.cpp: the account menu's structure over the store's states, and a
// choice made with the pointer reaching the property looper.
#include <Looper.h>
#include <Menu.h>
#include <MenuItem.h>
#include <Message.h>
#include <String.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "DisplayControl.h"
#include "ReplicantTestSupport.h"
#include "VRNConstants.h"
#include "VRNIcon.h"
#include "VRNMenu.h"
#include "VRNProperty.h"

using namespace vrntest;

namespace {

// Reads the code's four bytes from the top down, shifting by 24, 16, 8 and 0, so it prints as it
// is spelled in source: 0x42736161 gives 'Bsaa'. Expected lines can therefore hold the code as
// plain text.
std::string
code_text(uint32 what)
{
	std::string text = "'";
	for (int shift = 24; shift >= 0; shift -= 8)
		text += (char)((what >> shift) & 0xff);
	return text + "'";
}


// One line per item: the label, " *" when marked, " (disabled)", the
// message's code and "data", and " >" for a submenu; "---" for a separator.
// Every item that carries a message must be targeted at the looper, and
// nothing else may be.
std::vector<std::string>
describe(BMenu* menu, VRNProperty* property)
{
	std::vector<std::string> lines;
	for (int32 i = 0; i < menu->CountItems(); i++) {
		BMenuItem* item = menu->ItemAt(i);
		// Tested before the label is read: a separator becomes "---" and skips the message, target
		// and shortcut checks below.
		if (dynamic_cast<BSeparatorItem*>(item) != NULL) {
			lines.push_back("---");
			continue;
		}
		std::string line = item->Label();
		if (item->IsMarked())
			line += " *";
		if (!item->IsEnabled())
			line += " (disabled)";
		BMessage* message = item->Message();
		if (message != NULL) {
			line += " " + code_text(message->what);
			const char* text;
			int32 number;
			// The string form is tried first and printed in quotes, the number without them:
			// data="Home" against data=900. A value stored with the wrong type thus changes the
			// line and fails the comparison.
			if (message->FindString("data", &text) == B_OK)
				line += std::string(" data=\"") + text + "\"";
			else if (message->FindInt32("data", &number) == B_OK)
				line += " data=" + std::to_string(number);
			// "data" is the only field a command carries.
			bool hasData = message->HasString("data")
				|| message->HasInt32("data");
			// Counts the names in the message, so a stray extra field fails here although it never
			// shows in the line. 'Bcnw' carries nothing and must count 0; 'Bsaa' with its account
			// name must count 1.
			EXPECT_EQ(hasData ? 1 : 0, message->CountNames(B_ANY_TYPE))
				<< line;
			BLooper* looper = NULL;
			// The looper must itself be the handler the item is targeted at. The looper handed
			// back through the argument is not compared.
			EXPECT_EQ((BHandler*)property, item->Target(&looper)) << line;
		} else {
			// Reached by items such as the disabled "No Account" and those that only open a
			// submenu.
			EXPECT_EQ(nullptr, item->Target()) << line;
		}
		char shortcut = item->Shortcut();
		EXPECT_EQ(0, shortcut) << line;
		if (item->Submenu() != NULL)
			line += " >";
		lines.push_back(line);
	}
	return lines;
}


// Searches this menu's own items only, so a nested menu is reached by calling again on the result.
// An item with the right label but no submenu is passed over. NULL means not found, which the
// tests also use to prove that a submenu is absent.
BMenu*
submenu(BMenu* menu, const char* label)
{
	for (int32 i = 0; i < menu->CountItems(); i++) {
		BMenuItem* item = menu->ItemAt(i);
		if (item->Submenu() != NULL && strcmp(item->Label(), label) == 0)
			return item->Submenu();
	}
	return NULL;
}


// Builds the 24 lines expected of "From" or "To". The marked value is in seconds after midnight:
// 32400 is 9 * 3600 and marks "9:00". A value that is no whole hour, such as 30600 (8:30), or -1,
// marks nothing.
std::vector<std::string>
hour_lines(uint32 what, int32 marked)
{
	std::vector<std::string> lines;
	for (int32 hour = 0; hour < 24; hour++) {
		std::string line = std::to_string(hour) + ":00";
		if (hour * 3600 == marked)
			line += " *";
		line += " " + code_text(what) + " data=" + std::to_string(hour * 3600);
		lines.push_back(line);
	}
	return lines;
}


typedef std::vector<std::string> Lines;

// Kept apart from kScheduleTail because "Remove Account" goes between the two when the store has
// an active name.
const Lines kCommandsTail = {
	"---",
	"E-mail Settings... 'Blep'",
	"---",
	"New Account 'Bnar'",
};

const Lines kScheduleTail = {
	"---",
	"Mail Schedule >",
	"Check Now 'Bcnw'",
};


Lines
concat(std::initializer_list<Lines> parts)
{
	Lines all;
	for (const Lines& part : parts)
		all.insert(all.end(), part.begin(), part.end());
	return all;
}


// One store state and the descriptions it must produce. Whether "From" and "To" exist is not a
// field: the test derives it from the state's checkDays, and reads the two marked values only when
// they do.
struct MenuCase {
	const char*	name;
	StoreState	state;
	Lines		top;			// the popup's items
	Lines		schedule;		// "Mail Schedule"
	Lines		checkMail;		// "Check Mail"
	Lines		every;			// "Every", empty when absent
	int32		beginMarked;	// the marked "From" value, -1 for none
	int32		endMarked;		// the marked "To" value, -1 for none
};


// The defaults are a 15 minute interval (900) and a window from 9:00 (32400) to 17:00 (61200), so
// a case names these values only when it is about them.
StoreState
state(std::vector<std::string> accounts, const char* active, int32 days,
	int32 interval = 900, int32 begin = 32400, int32 end = 61200)
{
	StoreState s;
	s.accounts = accounts;
	s.active = active;
	s.checkDays = days;
	s.checkInterval = interval;
	s.checkBeginTime = begin;
	s.checkEndTime = end;
	return s;
}


// The value is both the index of the label and the number in the message, so the order of the
// labels matters. Passing -1 gives the list with no mark, as expected for a store value outside 0
// to 3.
Lines
check_mail(int32 marked)
{
	const char* labels[] = {"Never", "Weekdays", "Everyday", "Continuously"};
	Lines lines;
	for (int32 value = 0; value < 4; value++) {
		std::string line = labels[value];
		if (value == marked)
			line += " *";
		line += " 'Bscd' data=" + std::to_string(value);
		lines.push_back(line);
	}
	return lines;
}


// Pairs each label with its seconds: 1800 marks "30 Minutes". An interval that is not offered,
// such as 120, is expected as every(-1), with no mark at all.
Lines
every(int32 marked)
{
	struct { const char* label; int32 seconds; } choices[] = {
		{"Minute", 60}, {"5 Minutes", 300}, {"10 Minutes", 600},
		{"15 Minutes", 900}, {"30 Minutes", 1800}, {"Hour", 3600},
	};
	Lines lines;
	for (auto& choice : choices) {
		std::string line = choice.label;
		if (choice.seconds == marked)
			line += " *";
		line += " 'Bsci' data=" + std::to_string(choice.seconds);
		lines.push_back(line);
	}
	return lines;
}


// The three shapes of "Mail Schedule". In the cases below, check days 0 give the first, 3 and the
// unknown value 7 the second, and 1 and 2 the third with its hour menus.
const Lines kScheduleNever = {"Check Mail >"};
const Lines kScheduleAllDay = {"Check Mail >", "Every >"};
const Lines kScheduleWindow = {"Check Mail >", "Every >", "From >", "To >"};

// Built at program start from the line lists above. Objects in one source file are initialized in
// the order they are defined, so those lists must stay above this table or it would copy them
// while still empty.
const MenuCase kMenuCases[] = {
	{"no accounts, no active name", state({}, NULL, 0),
		concat({{"No Account (disabled)"}, kCommandsTail, kScheduleTail}),
		kScheduleNever, check_mail(0), {}, -1, -1},
	{"no accounts but an active name", state({}, "Ghost", 0),
		concat({{"No Account (disabled)"}, kCommandsTail,
			{"Remove Account 'Brar' data=\"Ghost\""}, kScheduleTail}),
		kScheduleNever, check_mail(0), {}, -1, -1},
	{"an active name that matches none",
		state({"Home", "Work"}, "Office", 1),
		concat({{"Home 'Bsaa' data=\"Home\"", "Work 'Bsaa' data=\"Work\""},
			kCommandsTail, {"Remove Account 'Brar' data=\"Office\""},
			kScheduleTail}),
		kScheduleWindow, check_mail(1), every(900), 32400, 61200},
	{"names that differ in case only", state({"work", "Work"}, "Work", 2),
		concat({{"work 'Bsaa' data=\"work\"", "Work * 'Bsaa' data=\"Work\""},
			kCommandsTail, {"Remove Account 'Brar' data=\"Work\""},
			kScheduleTail}),
		kScheduleWindow, check_mail(2), every(900), 32400, 61200},
	{"accounts and no active name", state({"Home", "Work"}, NULL, 3),
		concat({{"Home 'Bsaa' data=\"Home\"", "Work 'Bsaa' data=\"Work\""},
			kCommandsTail, kScheduleTail}),
		kScheduleAllDay, check_mail(3), every(900), -1, -1},
	{"check days outside the choices", state({"Home"}, "Home", 7),
		concat({{"Home * 'Bsaa' data=\"Home\""}, kCommandsTail,
			{"Remove Account 'Brar' data=\"Home\""}, kScheduleTail}),
		kScheduleAllDay, check_mail(-1), every(900), -1, -1},
	{"an interval and a begin time that match no choice",
		state({}, NULL, 1, 120, 30600, 64800),
		concat({{"No Account (disabled)"}, kCommandsTail, kScheduleTail}),
		kScheduleWindow, check_mail(1), every(-1), -1, 64800},
	{"whole-hour times and another interval",
		state({}, NULL, 2, 3600, 28800, 0),
		concat({{"No Account (disabled)"}, kCommandsTail, kScheduleTail}),
		kScheduleWindow, check_mail(2), every(3600), 28800, 0},
};

} // namespace


TEST(MenuStructure, FollowsTheStore)
{
	for (const MenuCase& c : kMenuCases) {
		SCOPED_TRACE(c.name);
		// Written before the icon is built, because building the icon also builds the property
		// looper whose state the menu is to show.
		write_property_file(c.state);
		VRNIcon* icon = new VRNIcon();
		VRNProperty* property = icon->Property();
		// The menu is never opened here; the descriptions come from the items it has right after
		// construction.
		VRNMenu* menu = new VRNMenu(icon);

		EXPECT_EQ(c.top, describe(menu, property));
		BMenu* schedule = submenu(menu, "Mail Schedule");
		// Stops the test here, since describe() would go through a null pointer otherwise.
		ASSERT_NE(nullptr, schedule);
		EXPECT_EQ(c.schedule, describe(schedule, property));
		BMenu* checkMail = submenu(schedule, "Check Mail");
		ASSERT_NE(nullptr, checkMail);
		EXPECT_EQ(c.checkMail, describe(checkMail, property));

		BMenu* everyMenu = submenu(schedule, "Every");
		// An empty list means that the submenu must be absent. When it is wanted but missing, a
		// failure is recorded without calling describe() on NULL, and the rest of the case still
		// runs.
		if (c.every.empty())
			EXPECT_EQ(nullptr, everyMenu);
		else if (everyMenu != NULL)
			EXPECT_EQ(c.every, describe(everyMenu, property));
		else
			ADD_FAILURE() << "no \"Every\"";

		BMenu* from = submenu(schedule, "From");
		BMenu* to = submenu(schedule, "To");
		bool window = c.state.checkDays == CHECK_WEEKDAYS
			|| c.state.checkDays == CHECK_EVERYDAY;
		if (window) {
			ASSERT_NE(nullptr, from);
			ASSERT_NE(nullptr, to);
			// With a begin time of 30600 the expected mark is -1, so all 24 hours must be listed
			// with none marked.
			EXPECT_EQ(hour_lines(MSG_SET_CHECK_BEGIN, c.beginMarked),
				describe(from, property));
			EXPECT_EQ(hour_lines(MSG_SET_CHECK_END, c.endMarked),
				describe(to, property));
		} else {
			EXPECT_EQ(nullptr, from);
			EXPECT_EQ(nullptr, to);
		}

		// The menu goes first, as its items are targeted at the looper that belongs to the icon.
		delete menu;
		delete icon;
	}
	remove_property_file();
}


TEST(MenuStructure, ReadsTheStoreAsCommandsChangedIt)
{
	// The store built by the looper's own commands rather than a file: the
	// next menu shows what the looper holds by then.
	remove_property_file();
	VRNIcon* icon = new VRNIcon();
	VRNProperty* property = icon->Property();

	BMessage days(MSG_SET_CHECK_DAYS);
	days.AddInt32("data", CHECK_EVERYDAY);
	BMessage interval(MSG_SET_CHECK_INTERVAL);
	interval.AddInt32("data", 1800);
	BMessage begin(MSG_SET_CHECK_BEGIN);
	// 7 * 3600 is 25200 and must mark "7:00"; the end time below, 23 * 3600 or 82800, must mark
	// "23:00", the last line of its menu.
	begin.AddInt32("data", 7 * 3600);
	BMessage end(MSG_SET_CHECK_END);
	end.AddInt32("data", 23 * 3600);
	BMessage* commands[] = {&days, &interval, &begin, &end};
	for (BMessage* command : commands)
		ASSERT_EQ(B_OK, property->PostMessage(command));
	// Posting only queues the commands. Without this wait the menu could be built before the
	// looper has handled all four, and show older values.
	sync_looper(property);

	VRNMenu* menu = new VRNMenu(icon);
	BMenu* schedule = submenu(menu, "Mail Schedule");
	ASSERT_NE(nullptr, schedule);
	EXPECT_EQ(kScheduleWindow, describe(schedule, property));
	EXPECT_EQ(check_mail(CHECK_EVERYDAY),
		describe(submenu(schedule, "Check Mail"), property));
	EXPECT_EQ(every(1800), describe(submenu(schedule, "Every"), property));
	EXPECT_EQ(hour_lines(MSG_SET_CHECK_BEGIN, 7 * 3600),
		describe(submenu(schedule, "From"), property));
	EXPECT_EQ(hour_lines(MSG_SET_CHECK_END, 23 * 3600),
		describe(submenu(schedule, "To"), property));
	delete menu;
	delete icon;
	remove_property_file();
}


// #pragma mark - choosing with the pointer


namespace {

// Moves the pointer onto the item and waits until the display has handled
// it; for an item that opens a submenu, until the submenu's window shows.
bool
hover(BMenuItem* item)
{
	BRect frame = item_screen_frame(item);
	if (!frame.IsValid())
		return false;
	// The menu windows are counted through the display, which also orders
	// the submenu's setup before the test looks into it.
	int32 open = count_menu_windows();
	BPrivate::inject_mouse_move(BPoint(frame.left + 8,
		(frame.top + frame.bottom) / 2));
	// A plain item opens no window, so there is nothing to count and settling the display is
	// enough.
	if (item->Submenu() == NULL)
		return BPrivate::settle_display(kWatchdog) == B_OK;
	return wait_for([open]() { return count_menu_windows() > open; })
		&& BPrivate::settle_display(kWatchdog) == B_OK;
}


// Unlike submenu(), this also finds items that open nothing, such as "Check Now". The first match
// wins; NULL means there is none.
BMenuItem*
find_item(BMenu* menu, const char* label)
{
	for (int32 i = 0; i < menu->CountItems(); i++) {
		if (strcmp(menu->ItemAt(i)->Label(), label) == 0)
			return menu->ItemAt(i);
	}
	return NULL;
}

} // namespace


TEST(MenuChoice, PointerChoiceReachesTheLooper)
{
	// Starts from weekdays, so that "Continuously" is a real change and the hour menus have
	// something to disappear from.
	write_property_file(state({"Home", "Work"}, "Home", CHECK_WEEKDAYS));
	TrayWindow* tray = new TrayWindow();
	CountingIcon* icon = new CountingIcon();
	tray->Host(icon);
	VRNProperty* property = icon->Property();

	// Mail Schedule > Check Mail > Continuously.
	BPoint press(kTrayLeft + 8, kTrayTop + 8);
	BPrivate::inject_mouse_down(press, B_SECONDARY_MOUSE_BUTTON, 1);
	BPrivate::inject_mouse_up(press, B_SECONDARY_MOUSE_BUTTON);
	ASSERT_TRUE(wait_for([]() { return open_root_menu() != NULL; }));
	ASSERT_EQ(B_OK, BPrivate::settle_display(kWatchdog));
	BMenu* root = open_root_menu();
	BMenuItem* schedule = find_item(root, "Mail Schedule");
	ASSERT_NE(nullptr, schedule);
	// The path is walked level by level: each hover waits for the next submenu's window, and the
	// following hover needs a valid screen frame from an item inside it.
	ASSERT_TRUE(hover(schedule));
	BMenuItem* checkMail = find_item(schedule->Submenu(), "Check Mail");
	ASSERT_NE(nullptr, checkMail);
	ASSERT_TRUE(hover(checkMail));
	BMenuItem* continuously = find_item(checkMail->Submenu(), "Continuously");
	ASSERT_NE(nullptr, continuously);
	ASSERT_TRUE(hover(continuously));
	BRect frame = item_screen_frame(continuously);
	BPoint target(frame.left + 8, (frame.top + frame.bottom) / 2);
	BPrivate::inject_mouse_down(target, B_PRIMARY_MOUSE_BUTTON, 1);
	BPrivate::inject_mouse_up(target, B_PRIMARY_MOUSE_BUTTON);

	// The menu closes, Go() returns, and the looper got the choice.
	ASSERT_TRUE(wait_for([]() { return !menu_is_open(); }));
	ASSERT_EQ(B_OK, BPrivate::settle_display(kWatchdog));
	// The choice travels as a message, so a closed menu does not yet mean that the looper has
	// handled it.
	sync_looper(property);
	EXPECT_EQ(CHECK_CONTINUOUSLY, property->CheckDays());
	EXPECT_EQ(0, count_menu_windows());

	// The next opening shows the new value; "Check Now" then runs a check.
	BPrivate::inject_mouse_down(press, B_SECONDARY_MOUSE_BUTTON, 1);
	BPrivate::inject_mouse_up(press, B_SECONDARY_MOUSE_BUTTON);
	ASSERT_TRUE(wait_for([]() { return open_root_menu() != NULL; }));
	ASSERT_EQ(B_OK, BPrivate::settle_display(kWatchdog));
	// Fetched again, because the earlier pointer belongs to the menu of the first opening.
	root = open_root_menu();
	// "From" and "To" must be gone now that the looper holds the continuous setting.
	EXPECT_EQ(kScheduleAllDay,
		describe(find_item(root, "Mail Schedule")->Submenu(), property));
	BMenuItem* checkNow = find_item(root, "Check Now");
	ASSERT_NE(nullptr, checkNow);
	ASSERT_TRUE(hover(checkNow));
	frame = item_screen_frame(checkNow);
	target = BPoint(frame.left + 8, (frame.top + frame.bottom) / 2);
	BPrivate::inject_mouse_down(target, B_PRIMARY_MOUSE_BUTTON, 1);
	BPrivate::inject_mouse_up(target, B_PRIMARY_MOUSE_BUTTON);
	ASSERT_TRUE(wait_for([]() { return !menu_is_open(); }));
	ASSERT_EQ(B_OK, BPrivate::settle_display(kWatchdog));
	sync_looper(property);
	// Settled a second time after the looper is synced: the check's began and ended messages go
	// back from the looper to the icon, which counts them in its window.
	ASSERT_EQ(B_OK, BPrivate::settle_display(kWatchdog));
	EXPECT_EQ(1, icon->checksBegan.load());
	EXPECT_EQ(1, icon->checksEnded.load());

	quit_window(tray);
	remove_property_file();
}
