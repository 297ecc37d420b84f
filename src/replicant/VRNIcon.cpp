// VRNIcon.cpp: the tray icon view.
#include "VRNIcon.h"

#include <AppFileInfo.h>
#include <Application.h>
#include <Bitmap.h>
#include <File.h>
#include <InterfaceDefs.h>
#include <Looper.h>
#include <Message.h>
#include <MessageRunner.h>
#include <Messenger.h>
#include <Rect.h>
#include <Roster.h>
#include <Window.h>

#include "VRNConstants.h"
#include "VRNMenu.h"
#include "VRNProperty.h"


namespace {

// The view's frame and the bitmap's: 16 by 16 pixels.
const BRect kIconFrame(0, 0, 15, 15);

// How long a press must be held still before the menu opens.
const bigtime_t kMenuDelay = 300000;

// The rectangle around the press, in screen coordinates once offset, inside
// which releasing the opening press leaves the menu open.
const BRect kClickToOpen(-5.0f, -5.0f, 5.0f, 5.0f);

// Computed afresh each time, so the icon follows the current panel colour.
rgb_color
idle_color()
{
	return tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), B_DARKEN_1_TINT);
}


rgb_color
busy_color()
{
	return make_color(255, 0, 0, 255);
}

} // namespace


VRNIcon::VRNIcon()
	:
	BView(kIconFrame, kVrennelSignature, B_FOLLOW_NONE, B_WILL_DRAW),
	fBitmap(NULL),
	fProperty(NULL),
	fMenuTrigger(NULL)
{
	SetViewColor(idle_color());
	SetDrawingMode(B_OP_OVER);

	fBitmap = new BBitmap(kIconFrame, B_CMAP8, false, false);

	// The picture is the running application's own mini icon. Whatever
	// fails on the way leaves the bitmap as it was created. Without an
	// application object (a program that builds the icon before its
	// BApplication) there is no file to read.
	if (be_app != NULL) {
		app_info info;
		be_app->GetAppInfo(&info);
		BFile file;
		file.SetTo(&info.ref, B_READ_ONLY);
		BAppFileInfo appFileInfo;
		appFileInfo.SetTo(&file);
		appFileInfo.GetIcon(fBitmap, B_MINI_ICON);
	}

	fProperty = new VRNProperty();
	fProperty->SetNotifier(this);
	fProperty->Run();
}


VRNIcon::VRNIcon(BMessage* archive)
	:
	BView(archive),
	fBitmap(NULL),
	fProperty(NULL),
	fMenuTrigger(NULL)
{
	Unarchive(archive);
	SetViewColor(idle_color());

	fProperty = new VRNProperty();
	fProperty->SetNotifier(this);
	fProperty->Run();
}


VRNIcon::~VRNIcon()
{
	delete fBitmap;
	fBitmap = NULL;

	// Quit() needs the lock when called from another thread; it waits for
	// the message the looper is handling and deletes the looper.
	fProperty->Lock();
	fProperty->Quit();
	fProperty = NULL;

	ResetMenuTrigger();
}


BArchivable*
VRNIcon::Instantiate(BMessage* archive)
{
	if (!validate_instantiation(archive, "VRNIcon"))
		return NULL;
	return new VRNIcon(archive);
}


status_t
VRNIcon::Archive(BMessage* archive, bool deep) const
{
	archive->AddString("add_on", kVrennelSignature);
	if (deep && fBitmap != NULL) {
		BMessage iconArchive;
		fBitmap->Archive(&iconArchive, true);
		archive->AddMessage("icon", &iconArchive);
	}
	BView::Archive(archive, deep);

	// A replicant that cannot carry its picture is still a working icon;
	// the host gets the archive as far as it could be made.
	return B_OK;
}


void
VRNIcon::Unarchive(BMessage* archive)
{
	// Without an "icon" field the bitmap is built from an empty message,
	// which gives a bitmap that is not valid and draws nothing.
	BMessage iconArchive;
	archive->FindMessage("icon", &iconArchive);
	delete fBitmap;
	fBitmap = new BBitmap(&iconArchive);
}


void
VRNIcon::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case MSG_OPEN_MENU:
			// A trigger that was cancelled after it had already sent its
			// message still opens the menu: the press was held long enough.
			ResetMenuTrigger();
			OpenMenu(fPressPoint);
			break;

		case MSG_CHECK_BEGAN:
			SetViewColor(busy_color());
			Invalidate();
			break;

		case MSG_CHECK_ENDED:
			SetViewColor(idle_color());
			Invalidate();
			break;

		default:
			BView::MessageReceived(message);
			break;
	}
}


void
VRNIcon::Draw(BRect updateRect)
{
	// The pen stays at the view's origin; in B_OP_OVER the transparent
	// pixels let the view colour show.
	DrawBitmap(fBitmap);
}


void
VRNIcon::MouseDown(BPoint where)
{
	int32 buttons = 0;
	int32 clicks = 1;
	BMessage* current = Looper() != NULL ? Looper()->CurrentMessage() : NULL;
	if (current != NULL) {
		current->FindInt32("buttons", &buttons);
		current->FindInt32("clicks", &clicks);
	}

	// The secondary button comes first, so that a secondary double click
	// opens the menu and starts no check.
	if ((buttons & B_SECONDARY_MOUSE_BUTTON) != 0) {
		OpenMenu(where);
		return;
	}

	if (clicks > 1) {
		fProperty->PostMessage(MSG_CHECK_NOW);
		return;
	}

	// A single press: wait whether it is held still long enough. A trigger
	// still pending from an earlier press is replaced, not leaked.
	fPressPoint = where;
	SetMouseEventMask(B_POINTER_EVENTS, 0);
	ResetMenuTrigger();
	BMessage openMenu(MSG_OPEN_MENU);
	fMenuTrigger = new BMessageRunner(BMessenger(this), &openMenu, kMenuDelay,
		1);
}


void
VRNIcon::MouseUp(BPoint where)
{
	ResetMenuTrigger();
}


void
VRNIcon::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage)
{
	BPoint viewWhere = where;
	BMessage* current = Looper() != NULL ? Looper()->CurrentMessage() : NULL;
	if (current != NULL)
		current->FindPoint("be:view_where", &viewWhere);

	// Any movement at all, even by a fraction of a pixel, means the press
	// is not being held still.
	if (viewWhere != fPressPoint)
		ResetMenuTrigger();
}


void
VRNIcon::OpenMenu(BPoint where)
{
	ConvertToScreen(&where);

	VRNMenu* menu = new VRNMenu(this);
	BRect clickToOpen = kClickToOpen;
	clickToOpen.OffsetBySelf(where);
	// Blocks until the menu has closed; the chosen item's message has then
	// been delivered to the property looper.
	menu->Go(where, true, true, clickToOpen, false);
	delete menu;
}


VRNProperty*
VRNIcon::Property() const
{
	return fProperty;
}


void
VRNIcon::ResetMenuTrigger()
{
	delete fMenuTrigger;
	fMenuTrigger = NULL;
}

