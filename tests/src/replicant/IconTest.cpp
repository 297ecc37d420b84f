// IconTest.cpp: the tray icon in a tray window of its own, driven by
// injected pointer events: the menu triggers, the double-click check, the
// busy and idle colours, archiving and instantiation, and the export the
// Deskbar looks the class up by.
#include <AppFileInfo.h>
#include <Application.h>
#include <Bitmap.h>
#include <File.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <Messenger.h>
#include <Roster.h>
#include <View.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "DisplayControl.h"
#include "ReplicantTestSupport.h"
#include "VRNConstants.h"
#include "VRNIcon.h"
#include "VRNProperty.h"

using namespace vrntest;
using BPrivate::inject_mouse_down;
using BPrivate::inject_mouse_move;
using BPrivate::inject_mouse_up;
using BPrivate::settle_display;

namespace {

// A press point well inside the icon and far from every screen edge, so a
// menu opened there is not moved to fit.
const BPoint kViewPress(5, 6);
const BPoint kScreenPress(kTrayLeft + 5, kTrayTop + 6);

// How long a press must be held still before the menu opens.
const bigtime_t kMenuDelay = 300000;

// Longer than the 0.3 seconds a press must be held still, with room for a
// slow (sanitized) build to deliver the trigger if it wrongly fired.
const bigtime_t kBeyondMenuDelay = 800000;


rgb_color
idle_color()
{
	return tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), B_DARKEN_1_TINT);
}


// The mini icon of the test's own executable, which the build gives the
// program's resources.
bool
load_own_mini_icon(BBitmap* icon)
{
	app_info info;
	if (be_app->GetAppInfo(&info) != B_OK)
		return false;
	BFile file(&info.ref, B_READ_ONLY);
	BAppFileInfo appFileInfo(&file);
	return appFileInfo.GetIcon(icon, B_MINI_ICON) == B_OK;
}


// A transparent pixel of the mini icon, found in its bits.
bool
find_transparent_pixel(const BBitmap& icon, BPoint* where)
{
	const uint8* bits = (const uint8*)icon.Bits();
	for (int32 y = 0; y < 16; y++) {
		for (int32 x = 0; x < 16; x++) {
			if (bits[y * icon.BytesPerRow() + x] == B_TRANSPARENT_MAGIC_CMAP8) {
				*where = BPoint(x, y);
				return true;
			}
		}
	}
	return false;
}


class IconTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		remove_property_file();
		fTray = new TrayWindow();
		fIcon = new CountingIcon();
		fTray->Host(fIcon);
	}

	void TearDown() override
	{
		EXPECT_TRUE(close_menus());
		quit_window(fTray);
	}

	// Lets everything posted so far reach its end: the icon's window, the
	// property looper, and the notifier messages the looper sent back.
	void Settle()
	{
		ASSERT_EQ(B_OK, settle_display(kWatchdog));
		sync_looper(fIcon->Property());
		ASSERT_EQ(B_OK, settle_display(kWatchdog));
	}

	TrayWindow*		fTray;
	CountingIcon*	fIcon;
};

} // namespace


TEST_F(IconTest, SecondaryPressOpensTheMenuAtOnceAndStartsNoCheck)
{
	// Single and double secondary presses alike.
	for (int32 clicks = 1; clicks <= 2; clicks++) {
		SCOPED_TRACE(clicks);
		inject_mouse_down(kScreenPress, B_SECONDARY_MOUSE_BUTTON, clicks);
		ASSERT_TRUE(wait_for([]() { return open_root_menu() != NULL; }));
		BMenu* menu = open_root_menu();
		BRect frame = menu_screen_frame(menu);
		EXPECT_EQ(kScreenPress, frame.LeftTop());
		// Released within 5 pixels of the press (the click-to-open
		// rectangle), the menu stays open for a second click.
		inject_mouse_up(BPoint(kScreenPress.x + 4, kScreenPress.y - 4),
			B_SECONDARY_MOUSE_BUTTON);
		ASSERT_EQ(B_OK, settle_display(kWatchdog));
		EXPECT_NE(nullptr, open_root_menu());
		ASSERT_TRUE(close_menus());
		Settle();
		EXPECT_EQ(0, fIcon->checksBegan.load());
	}
}


TEST_F(IconTest, PrimaryDoubleClickPostsOneCheck)
{
	// The click counts are given, so that a slow machine cannot turn the
	// presses into separate single clicks.
	BPrivate::inject_click(kScreenPress, B_PRIMARY_MOUSE_BUTTON, 1);
	BPrivate::inject_click(kScreenPress, B_PRIMARY_MOUSE_BUTTON, 2);
	Settle();
	EXPECT_EQ(1, fIcon->checksBegan.load());
	EXPECT_EQ(1, fIcon->checksEnded.load());
	EXPECT_FALSE(menu_is_open());

	// A third quick press is a triple click and checks again.
	BPrivate::inject_click(kScreenPress, B_PRIMARY_MOUSE_BUTTON, 3);
	Settle();
	EXPECT_EQ(2, fIcon->checksBegan.load());
	EXPECT_EQ(2, fIcon->checksEnded.load());

	// Nothing opens later either: each release cancelled its trigger.
	snooze(kBeyondMenuDelay);
	Settle();
	EXPECT_FALSE(menu_is_open());
}


TEST_F(IconTest, TertiaryDoubleClickChecksLikePrimary)
{
	BPrivate::inject_click(kScreenPress, B_TERTIARY_MOUSE_BUTTON, 1);
	BPrivate::inject_click(kScreenPress, B_TERTIARY_MOUSE_BUTTON, 2);
	Settle();
	EXPECT_EQ(1, fIcon->checksBegan.load());
}


TEST_F(IconTest, PressHeldStillOpensTheMenuAtThePressPoint)
{
	const uint32 kButtons[] = {B_PRIMARY_MOUSE_BUTTON, B_TERTIARY_MOUSE_BUTTON};
	for (uint32 buttons : kButtons) {
		SCOPED_TRACE(buttons);
		bigtime_t pressed = system_time();
		inject_mouse_down(kScreenPress, buttons, 1);
		ASSERT_TRUE(wait_for([]() { return open_root_menu() != NULL; }));
		// The trigger cannot have fired before its 0.3 seconds.
		EXPECT_GE(system_time() - pressed, kMenuDelay);
		EXPECT_EQ(kScreenPress, menu_screen_frame(open_root_menu()).LeftTop());
		inject_mouse_up(kScreenPress, buttons);
		ASSERT_TRUE(close_menus());
	}
	Settle();
	EXPECT_EQ(0, fIcon->checksBegan.load());
}


TEST_F(IconTest, SecondPressWithoutReleaseReplacesThePendingTrigger)
{
	// A primary press, then a tertiary one before any release: only the
	// second press's trigger is left, so the menu opens once.
	inject_mouse_down(kScreenPress, B_PRIMARY_MOUSE_BUTTON, 1);
	inject_mouse_down(kScreenPress, B_TERTIARY_MOUSE_BUTTON, 1);
	ASSERT_TRUE(wait_for([]() { return open_root_menu() != NULL; }));
	EXPECT_EQ(kScreenPress, menu_screen_frame(open_root_menu()).LeftTop());
	ASSERT_TRUE(close_menus());
	inject_mouse_up(kScreenPress, B_PRIMARY_MOUSE_BUTTON
		| B_TERTIARY_MOUSE_BUTTON);

	// Nothing is left to open it again.
	snooze(kBeyondMenuDelay);
	Settle();
	EXPECT_FALSE(menu_is_open());
	EXPECT_EQ(0, fIcon->checksBegan.load());
}


TEST_F(IconTest, MovementOrReleaseBeforeTheDelayOpensNothing)
{
	struct Case {
		const char*	name;
		BPoint		moveTo;		// where the pointer goes after the press
		bool		release;	// released instead of moved
	};
	const Case kCases[] = {
		{"a fraction of a pixel right", BPoint(kScreenPress.x + 0.25f,
			kScreenPress.y), false},
		{"a fraction of a pixel down", BPoint(kScreenPress.x,
			kScreenPress.y + 0.25f), false},
		{"out of the icon", BPoint(kScreenPress.x + 40, kScreenPress.y + 40),
			false},
		{"released in place", kScreenPress, true},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name);
		inject_mouse_down(kScreenPress, B_PRIMARY_MOUSE_BUTTON, 1);
		if (c.release)
			inject_mouse_up(kScreenPress);
		else
			inject_mouse_move(c.moveTo);
		snooze(kBeyondMenuDelay);
		Settle();
		EXPECT_FALSE(menu_is_open());
		EXPECT_EQ(0, count_menu_windows());
		if (!c.release)
			inject_mouse_up(c.moveTo);
		// Back to the press point, so the next case starts the same way.
		inject_mouse_move(kScreenPress);
		Settle();
	}
	EXPECT_EQ(0, fIcon->checksBegan.load());
}


TEST_F(IconTest, NotifierMessagesSwitchTheBackground)
{
	BBitmap icon(BRect(0, 0, 15, 15), B_CMAP8);
	ASSERT_TRUE(load_own_mini_icon(&icon))
		<< "the test executable carries the program's resources";
	BPoint transparent;
	ASSERT_TRUE(find_transparent_pixel(icon, &transparent))
		<< "the mini icon lets the tray show through somewhere";

	struct Step {
		uint32		what;
		rgb_color	expected;
	};
	const Step kSteps[] = {
		{0, idle_color()},
		{MSG_CHECK_BEGAN, make_color(255, 0, 0, 255)},
		{MSG_CHECK_ENDED, idle_color()},
		{MSG_CHECK_BEGAN, make_color(255, 0, 0, 255)},
		{MSG_CHECK_BEGAN, make_color(255, 0, 0, 255)},
		{MSG_CHECK_ENDED, idle_color()},
	};
	for (const Step& step : kSteps) {
		SCOPED_TRACE(step.what);
		if (step.what != 0) {
			ASSERT_EQ(B_OK, BMessenger(fIcon).SendMessage(step.what));
		}
		Settle();
		rgb_color pixel;
		ASSERT_EQ(B_OK, BPrivate::get_window_pixel(fTray->DisplayID(),
			transparent, &pixel));
		EXPECT_EQ(step.expected.red, pixel.red);
		EXPECT_EQ(step.expected.green, pixel.green);
		EXPECT_EQ(step.expected.blue, pixel.blue);
	}

	// An opaque pixel shows the icon, not the background.
	const uint8* bits = (const uint8*)icon.Bits();
	for (int32 y = 0; y < 16; y++) {
		for (int32 x = 0; x < 16; x++) {
			uint8 index = bits[y * icon.BytesPerRow() + x];
			if (index == B_TRANSPARENT_MAGIC_CMAP8)
				continue;
			rgb_color expected = system_colors()->color_list[index];
			rgb_color pixel;
			ASSERT_EQ(B_OK, BPrivate::get_window_pixel(fTray->DisplayID(),
				BPoint(x, y), &pixel));
			ASSERT_EQ(expected.red, pixel.red) << x << "," << y;
			ASSERT_EQ(expected.green, pixel.green) << x << "," << y;
			ASSERT_EQ(expected.blue, pixel.blue) << x << "," << y;
		}
	}
}


// #pragma mark - without a window


TEST(IconBuild, PlainConstructorSettingsAndMiniIcon)
{
	VRNIcon* icon = new VRNIcon();
	EXPECT_EQ(BRect(0, 0, 15, 15), icon->Frame());
	EXPECT_STREQ(kVrennelSignature, icon->Name());
	EXPECT_EQ((uint32)B_FOLLOW_NONE, icon->ResizingMode());
	EXPECT_EQ((uint32)B_WILL_DRAW, icon->Flags());
	EXPECT_EQ(idle_color(), icon->ViewColor());
	EXPECT_EQ(B_OP_OVER, icon->DrawingMode());
	ASSERT_NE(nullptr, icon->Property());
	EXPECT_STREQ(kPropertyLooperName, icon->Property()->Name());
	EXPECT_EQ(icon->Property()->Thread() >= 0, true)
		<< "the constructor starts the looper";

	// The bitmap holds the executable's own mini icon.
	BMessage archive;
	ASSERT_EQ(B_OK, icon->Archive(&archive, true));
	BMessage iconArchive;
	ASSERT_EQ(B_OK, archive.FindMessage("icon", &iconArchive));
	BBitmap drawn(&iconArchive);
	ASSERT_TRUE(drawn.IsValid());
	EXPECT_EQ(B_CMAP8, drawn.ColorSpace());
	EXPECT_EQ(BRect(0, 0, 15, 15), drawn.Bounds());
	BBitmap own(BRect(0, 0, 15, 15), B_CMAP8);
	ASSERT_TRUE(load_own_mini_icon(&own));
	ASSERT_EQ(own.BitsLength(), drawn.BitsLength());
	EXPECT_EQ(0, memcmp(own.Bits(), drawn.Bits(), own.BitsLength()));
	delete icon;
}


TEST(IconBuild, ArchivesWithAndWithoutDeep)
{
	VRNIcon* icon = new VRNIcon();

	for (int deep = 0; deep <= 1; deep++) {
		SCOPED_TRACE(deep);
		BMessage archive;
		EXPECT_EQ(B_OK, icon->Archive(&archive, deep != 0));

		// "add_on" comes first, then "icon" when deep, then the view's.
		char* name;
		type_code type;
		ASSERT_EQ(B_OK, archive.GetInfo(B_ANY_TYPE, 0, &name, &type));
		EXPECT_STREQ("add_on", name);
		EXPECT_EQ((type_code)B_STRING_TYPE, type);
		EXPECT_STREQ(kVrennelSignature, archive.GetString("add_on", ""));
		if (deep) {
			ASSERT_EQ(B_OK, archive.GetInfo(B_ANY_TYPE, 1, &name, &type));
			EXPECT_STREQ("icon", name);
			EXPECT_EQ((type_code)B_MESSAGE_TYPE, type);
			BMessage iconArchive;
			ASSERT_EQ(B_OK, archive.FindMessage("icon", &iconArchive));
			EXPECT_TRUE(validate_instantiation(&iconArchive, "BBitmap"));
		} else {
			EXPECT_FALSE(archive.HasMessage("icon"));
		}
		EXPECT_STREQ("VRNIcon", archive.GetString("class", ""));
		EXPECT_STREQ(kVrennelSignature, archive.GetString("_name", ""));

		// Rebuilt, the icon keeps the view's settings and starts a looper
		// of its own. Without "icon" its bitmap is empty and not valid.
		BArchivable* object = VRNIcon::Instantiate(&archive);
		VRNIcon* copy = dynamic_cast<VRNIcon*>(object);
		ASSERT_NE(nullptr, copy);
		EXPECT_EQ(BRect(0, 0, 15, 15), copy->Frame());
		EXPECT_STREQ(kVrennelSignature, copy->Name());
		EXPECT_EQ((uint32)B_WILL_DRAW, copy->Flags());
		EXPECT_EQ(idle_color(), copy->ViewColor());
		ASSERT_NE(nullptr, copy->Property());
		EXPECT_NE(icon->Property(), copy->Property());

		BMessage again;
		copy->Archive(&again, true);
		BMessage original;
		BMessage rebuilt;
		icon->Archive(&original, true);
		original.FindMessage("icon", &original);
		again.FindMessage("icon", &rebuilt);
		BBitmap before(&original);
		BBitmap after(&rebuilt);
		if (deep) {
			ASSERT_TRUE(after.IsValid());
			ASSERT_EQ(before.BitsLength(), after.BitsLength());
			EXPECT_EQ(0, memcmp(before.Bits(), after.Bits(),
				before.BitsLength()));
		} else {
			EXPECT_FALSE(after.IsValid());
		}
		delete copy;
	}
	delete icon;
}


TEST(IconBuild, InstantiateRefusesAnotherClass)
{
	BView view(BRect(0, 0, 15, 15), "plain", B_FOLLOW_NONE, B_WILL_DRAW);
	BMessage viewArchive;
	ASSERT_EQ(B_OK, view.Archive(&viewArchive, true));
	EXPECT_EQ(nullptr, VRNIcon::Instantiate(&viewArchive));

	// An icon's archive with its class name changed is refused too, and
	// builds no looper.
	VRNIcon* icon = new VRNIcon();
	BMessage archive;
	icon->Archive(&archive, true);
	delete icon;
	archive.RemoveName("class");
	archive.AddString("class", "VRNIconImpostor");
	int32 loopers = be_app->CountLoopers();
	EXPECT_EQ(nullptr, VRNIcon::Instantiate(&archive));
	EXPECT_EQ(loopers, be_app->CountLoopers());

	BMessage empty;
	EXPECT_EQ(nullptr, VRNIcon::Instantiate(&empty));
}


TEST(IconBuild, ImageExportsInstantiateUnderItsCxxName)
{
	// What the Deskbar does once the archive's "add_on" led it to the
	// image: look the class's Instantiate up by its mangled name.
	// The image is the library that holds the class's code.
	Dl_info info;
	ASSERT_NE(0, dladdr((void*)&VRNIcon::Instantiate, &info));
	std::string path = info.dli_fname;
	EXPECT_NE(std::string::npos, path.find("libvrennel.so")) << path;
	void* image = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(nullptr, image) << dlerror();
	void* symbol = dlsym(image, "_ZN7VRNIcon11InstantiateEP8BMessage");
	ASSERT_NE(nullptr, symbol) << dlerror();
	instantiation_func instantiate = (instantiation_func)symbol;
	EXPECT_EQ((void*)&VRNIcon::Instantiate, (void*)instantiate);

	VRNIcon icon;
	BMessage archive;
	icon.Archive(&archive, true);
	BArchivable* object = instantiate(&archive);
	EXPECT_NE(nullptr, dynamic_cast<VRNIcon*>(object));
	delete object;
	dlclose(image);
}
