// Pictures.cpp: writes the pictures of the tray icon, its menu and the
// new-account dialog, as the headless display shows them, into a folder.
//
//	replicant_pictures FOLDER
//
// Run it in a home of its own (docs/make-pictures uses tests/support/isolate):
// it writes a property file with two accounts for the menu's picture.
#include <Application.h>
#include <Menu.h>
#include <MenuItem.h>
#include <Message.h>
#include <Messenger.h>
#include <String.h>

#include <cairo.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "DisplayControl.h"
#include "ReplicantTestSupport.h"
#include "VRNAccountDialog.h"
#include "VRNConstants.h"
#include "VRNIcon.h"

using namespace vrntest;

namespace {

std::string sFolder;
// Raised by report() for each picture that could not be written; any value but 0 makes the program
// exit with 1.
int sFailures = 0;


// Counts a failure instead of stopping, so one missing picture does not keep the later ones from
// being made.
void
report(const char* leaf, bool ok)
{
	fprintf(ok ? stdout : stderr, "%s %s/%s\n", ok ? "wrote" : "FAILED",
		sFolder.c_str(), leaf);
	if (!ok)
		sFailures++;
}


std::string
path_of(const char* leaf)
{
	return sFolder + "/" + leaf;
}


// Writes the part of the surface inside rect (clipped to the surface),
// scaled by a whole factor without smoothing, so single pixels stay sharp.
bool
write_part(cairo_surface_t* source, BRect rect, int scale, const char* leaf)
{
	// Lets write_screen_part() pass on a failed screen copy unchecked; it is then reported as a
	// failed picture.
	if (source == NULL)
		return false;
	int width = cairo_image_surface_get_width(source);
	int height = cairo_image_surface_get_height(source);
	// The edges are pixel positions and both ends belong to the part, so the largest allowed right
	// edge is width - 1. A rectangle wholly outside the surface ends up with right < left or
	// bottom < top and is refused below.
	int left = rect.left < 0 ? 0 : (int)rect.left;
	int top = rect.top < 0 ? 0 : (int)rect.top;
	int right = (int)rect.right >= width ? width - 1 : (int)rect.right;
	int bottom = (int)rect.bottom >= height ? height - 1 : (int)rect.bottom;
	if (right < left || bottom < top)
		return false;

	// The + 1 counts both edges: a part from 0 to 15 at scale 8 becomes 128 pixels wide.
	cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24,
		(right - left + 1) * scale, (bottom - top + 1) * scale);
	cairo_t* cr = cairo_create(target);
	cairo_scale(cr, scale, scale);
	// Moves the part's corner to the origin. The offset is in source pixels, because the scale is
	// already set.
	cairo_set_source_surface(cr, source, -left, -top);
	// Has to follow the call that sets the source, since the filter belongs to the pattern made
	// there.
	cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
	cairo_paint(cr);
	cairo_destroy(cr);
	bool ok = cairo_surface_write_to_png(target, path_of(leaf).c_str())
		== CAIRO_STATUS_SUCCESS;
	cairo_surface_destroy(target);
	return ok;
}


bool
write_window(int32 id, int scale, const char* leaf)
{
	cairo_surface_t* picture
		= BPrivate::Display::Default()->CopyWindowPicture(id);
	if (picture == NULL)
		return false;
	// The picture's full size less 1, as write_part() takes inclusive edges. The copy is this
	// function's to destroy.
	bool ok = write_part(picture, BRect(0, 0,
		cairo_image_surface_get_width(picture) - 1,
		cairo_image_surface_get_height(picture) - 1), scale, leaf);
	cairo_surface_destroy(picture);
	return ok;
}


bool
write_screen_part(BRect rect, const char* leaf)
{
	cairo_surface_t* screen = BPrivate::Display::Default()->CopyScreenPicture();
	bool ok = write_part(screen, rect, 1, leaf);
	if (screen != NULL)
		cairo_surface_destroy(screen);
	return ok;
}


BMenuItem*
find_item(BMenu* menu, const char* label)
{
	for (int32 i = 0; i < menu->CountItems(); i++) {
		if (strcmp(menu->ItemAt(i)->Label(), label) == 0)
			return menu->ItemAt(i);
	}
	return NULL;
}


void
icon_pictures(TrayWindow* tray, CountingIcon* icon)
{
	BPrivate::settle_display(kWatchdog);
	report("tray-icon-idle.png", write_window(tray->DisplayID(), 1,
		"tray-icon-idle.png"));
	report("tray-icon-idle-8x.png", write_window(tray->DisplayID(), 8,
		"tray-icon-idle-8x.png"));

	BMessenger(icon).SendMessage(MSG_CHECK_BEGAN);
	// Lets the icon's window handle the message and redraw before the picture is copied.
	BPrivate::settle_display(kWatchdog);
	report("tray-icon-busy.png", write_window(tray->DisplayID(), 1,
		"tray-icon-busy.png"));
	report("tray-icon-busy-8x.png", write_window(tray->DisplayID(), 8,
		"tray-icon-busy-8x.png"));

	// Back to the idle background, because the menu's picture taken next also includes the icon.
	BMessenger(icon).SendMessage(MSG_CHECK_ENDED);
	BPrivate::settle_display(kWatchdog);
}


void
menu_picture()
{
	BPoint press(kTrayLeft + 8, kTrayTop + 8);
	BPrivate::inject_mouse_down(press, B_SECONDARY_MOUSE_BUTTON, 1);
	BPrivate::inject_mouse_up(press, B_SECONDARY_MOUSE_BUTTON);
	bool ok = wait_for([]() { return open_root_menu() != NULL; });
	BPrivate::settle_display(kWatchdog);
	// If the menu did not open, root and schedule stay NULL and the picture is reported as failed.
	BMenu* root = ok ? open_root_menu() : NULL;
	BMenuItem* schedule = root != NULL ? find_item(root, "Mail Schedule")
		: NULL;
	if (schedule != NULL) {
		BRect frame = item_screen_frame(schedule);
		BPrivate::inject_mouse_move(BPoint(frame.left + 8,
			(frame.top + frame.bottom) / 2));
		BMenu* sub = schedule->Submenu();
		// More than one window means that the submenu shows beside the root menu.
		ok = wait_for([]() { return count_menu_windows() > 1; });
		BPrivate::settle_display(kWatchdog);
		BRect area = menu_screen_frame(root);
		// Joins both menus and the 16 by 16 pixel icon into one area, then a negative inset widens
		// it by 12 pixels on each side. Whatever passes the screen's edge is clipped in
		// write_part().
		area = area | menu_screen_frame(sub);
		area = area | BRect(kTrayLeft, kTrayTop, kTrayLeft + 15,
			kTrayTop + 15);
		area.InsetBy(-12, -12);
		ok = ok && write_screen_part(area, "menu.png");
	} else {
		ok = false;
	}
	report("menu.png", ok);
	// Runs on success and failure alike, so no menu is left open over the dialog pictured next.
	close_menus();
}


void
dialog_picture()
{
	RecordingLooper* target = new RecordingLooper();
	target->Run();
	VRNAccountDialog* dialog = new VRNAccountDialog(target,
		new BMessage(MSG_NEW_ACCOUNT));
	dialog->Go();
	BPrivate::settle_display(kWatchdog);
	BPrivate::inject_text("Work");
	BPrivate::settle_display(kWatchdog);
	// The dialog runs in a thread of its own, so its frame is read under its lock.
	dialog->Lock();
	BRect frame = dialog->Frame();
	dialog->Unlock();
	frame.InsetBy(-12, -12);
	report("account-dialog.png", write_screen_part(frame,
		"account-dialog.png"));
	quit_window(dialog);
	// A looper must be locked when Quit() is called, and Quit() deletes it, so there is no unlock
	// or delete afterwards. The dialog that was given this target is gone by then.
	target->Lock();
	target->Quit();
}

} // namespace


// Returns 0 when every picture was written, 1 when at least one failed and 2 for a wrong number of
// arguments.
int
main(int argc, char** argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
		return 2;
	}
	sFolder = argv[1];

	// Windows need an application object, so it is created before the first of them.
	BApplication application("application/x-vnd.Sorvanti-Vrennel-Pictures");

	StoreState state;
	state.accounts = {"Home", "Work"};
	state.active = "Work";
	state.checkDays = 1;
	// Must come before the icon is created, since the icon brings the property looper that the
	// menu takes its accounts from.
	write_property_file(state);

	TrayWindow* tray = new TrayWindow();
	CountingIcon* icon = new CountingIcon();
	tray->Host(icon);

	icon_pictures(tray, icon);
	menu_picture();
	dialog_picture();

	quit_window(tray);
	remove_property_file();
	return sFailures == 0 ? 0 : 1;
}
