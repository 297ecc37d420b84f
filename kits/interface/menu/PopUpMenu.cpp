// PopUpMenu.cpp: BPopUpMenu, a menu opened at a point of the screen.
#include <PopUpMenu.h>

#include <Message.h>
#include <Messenger.h>

#include "InterfacePrivate.h"
#include "MenuPrivate.h"
#include "PopUpRedirect.h"

using namespace BPrivate;


namespace {

// The redirect armed on this thread for its next synchronous Go.
thread_local PopUpRedirect* sRedirect = NULL;

}	// namespace


PopUpRedirect::~PopUpRedirect()
{
}


PopUpRedirect*
BPrivate::set_popup_redirect(PopUpRedirect* redirect)
{
	PopUpRedirect* previous = sRedirect;
	sRedirect = redirect;
	return previous;
}


BPopUpMenu::BPopUpMenu(const char* name, bool radioMode, bool autoRename,
	menu_layout layout)
	:
	BMenu(name, layout),
	fAutoRename(autoRename),
	fAutoDestruct(false),
	fUseWhere(false),
	fWhere(),
	fWindow(NULL)
{
	SetRadioMode(radioMode);
}


BPopUpMenu::BPopUpMenu(BMessage* archive)
	:
	BMenu(archive),
	fAutoRename(false),
	fAutoDestruct(false),
	fUseWhere(false),
	fWhere(),
	fWindow(NULL)
{
	bool flag;
	if (archive != NULL && archive->FindBool("_auto_rename", &flag) == B_OK)
		fAutoRename = flag;
}


BPopUpMenu::~BPopUpMenu()
{
	// A menu deleted while it shows closes first, without a choice; the
	// window must not be left holding a view that is going away.
	MenuWindow* window = fWindow;
	if (window != NULL) {
		fAutoDestruct = false;
		if (window->Lock())
			window->Quit();
	}
}


BArchivable*
BPopUpMenu::Instantiate(BMessage* archive)
{
	if (!validate_instantiation(archive, "BPopUpMenu"))
		return NULL;
	return new BPopUpMenu(archive);
}


status_t
BPopUpMenu::Archive(BMessage* archive, bool deep) const
{
	status_t status = BMenu::Archive(archive, deep);
	if (status == B_OK && fAutoRename)
		status = archive->AddBool("_auto_rename", true);
	return status;
}


BMenuItem*
BPopUpMenu::Go(BPoint where, bool deliversMessage, bool openAnyway,
	bool async)
{
	return _Go(where, deliversMessage, openAnyway, NULL, async);
}


BMenuItem*
BPopUpMenu::Go(BPoint where, bool deliversMessage, bool openAnyway,
	BRect clickToOpen, bool async)
{
	return _Go(where, deliversMessage, openAnyway, &clickToOpen, async);
}


void
BPopUpMenu::SetAsyncAutoDestruct(bool state)
{
	fAutoDestruct = state;
}


bool
BPopUpMenu::AsyncAutoDestruct() const
{
	return fAutoDestruct;
}


void
BPopUpMenu::MessageReceived(BMessage* message)
{
	BMenu::MessageReceived(message);
}


void
BPopUpMenu::MouseDown(BPoint where)
{
	BMenu::MouseDown(where);
}


void
BPopUpMenu::MouseUp(BPoint where)
{
	BMenu::MouseUp(where);
}


void
BPopUpMenu::MouseMoved(BPoint where, uint32 transit,
	const BMessage* dragMessage)
{
	BMenu::MouseMoved(where, transit, dragMessage);
}


void
BPopUpMenu::AttachedToWindow()
{
	BMenu::AttachedToWindow();
}


void
BPopUpMenu::DetachedFromWindow()
{
	BMenu::DetachedFromWindow();
}


BMenuItem*
BPopUpMenu::_Go(BPoint where, bool deliversMessage, bool openAnyway,
	BRect* clickToOpen, bool async)
{
	if (fWindow != NULL || Window() != NULL)
		return NULL;

	if (!async && sRedirect != NULL) {
		PopUpRedirect* redirect = sRedirect;
		sRedirect = NULL;
		BMenuItem* chosen = NULL;
		if (redirect->Redirect(this, &where, &chosen)) {
			if (chosen != NULL && deliversMessage)
				MenuTracker::InvokeChoice(chosen);
			return chosen;
		}
	}

	BPoint pointer;
	uint32 buttons = 0;
	get_mouse(&pointer, &buttons);
	if (buttons == 0 && !openAnyway) {
		// The press that asked for the menu is over already: the menu
		// would close at once, so it does not open at all.
		if (async && fAutoDestruct)
			delete this;
		return NULL;
	}

	fUseWhere = true;
	fWhere = where;
	_Layout();
	BRect frame = MenuTracker::PlaceMenu(this, where);

	std::shared_ptr<MenuGoResult> result;
	if (!async)
		result = std::make_shared<MenuGoResult>();
	MenuTracker* tracker = new MenuTracker(this, deliversMessage,
		buttons != 0, clickToOpen, result);
	MenuWindow* window = new MenuWindow(this, tracker);
	window->MoveTo(frame.LeftTop());
	window->ResizeTo(frame.Width(), frame.Height());
	fWindow = window;
	tracker->Start(window, frame);

	// The menu window takes every pointer event and key of the display
	// from the moment it shows: shown and grabbing under its lock, so its
	// thread handles nothing (no event, no settle request) before it holds
	// the grab. An event in between, such as the release of the press that
	// opened the menu, would go to the window under the pointer, and the
	// menu would wait for it for ever. Its thread cannot quit the window
	// while it is locked here; once unlocked, an asynchronous menu may be
	// chosen and gone at any moment, so this thread no longer touches it.
	window->Lock();
	window->Show();
	grab_events(window);
	window->Unlock();

	if (async)
		return NULL;

	int32 ignored;
	result->waiter.Wait(&ignored);

	BMenuItem* chosen = result->chosen;
	if (!result->windowGone && window->Lock()) {
		// Quit() from here waits for the window's thread to end; what the
		// window and its thread used is free then.
		window->Quit();
		give_back_free_memory();
	}
	fWindow = NULL;

	if (chosen != NULL && deliversMessage)
		MenuTracker::InvokeChoice(chosen);
	return chosen;
}
