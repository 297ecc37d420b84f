// TrayInput.cpp: posting mouse events to the tray window.
#include "TrayInput.h"

#include <InterfaceDefs.h>
#include <Message.h>

#include "MenuExport.h"
#include "TrayWindow.h"

namespace BPrivate {

// Turns calls from other threads into mouse messages posted to the tray window. A press that
// carries a session files it under a fresh token and sends the token alone; the window trades it
// back through TakeRedirect, which removes the entry. The lock covers the click history, the
// redirects and the token counter, and is released before any post or Decide call.
TrayInput::TrayInput(const BMessenger& window)
	:
	fWindow(window),
	fNextToken(1)
{
}


bool
TrayInput::Press(int32 item, BPoint where, uint32 buttons,
	std::shared_ptr<MenuSession> session)
{
	bigtime_t now = system_time();
	bigtime_t speed = 500000;
	get_click_speed(&speed);
	BMessage down(B_MOUSE_DOWN);
	int32 token = 0;
	{
		std::lock_guard<std::mutex> locker(fLock);
		Clicks& clicks = fClicks[item];
		// The gap runs from the previous press, not from the first of the series. With a speed of
		// 500000, presses of one button at 0, 300000 and 900000 count 1, 2, 1, as the last gap is
		// 600000.
		if (buttons == clicks.buttons && now - clicks.last <= speed)
			clicks.count++;
		else
			clicks.count = 1;
		clicks.last = now;
		clicks.buttons = buttons;
		down.AddInt32("clicks", clicks.count);
		if (session != NULL) {
			token = fNextToken++;
			// Stored before the post, because the window's thread may ask for the token as soon as
			// the message arrives.
			fRedirects[token] = session;
			down.AddInt32(kTraySessionField, token);
		}
	}
	down.AddInt64("when", now);
	down.AddPoint("where", where);
	down.AddInt32("buttons", (int32)buttons);
	down.AddInt32("modifiers", 0);
	if (fWindow.SendMessage(&down, (BHandler*)NULL, 0) == B_OK)
		return true;
	// No message will bring this token back, so its entry goes here and the session is told at
	// once.
	if (session != NULL) {
		{
			std::lock_guard<std::mutex> locker(fLock);
			fRedirects.erase(token);
		}
		session->Decide(-1);
	}
	return false;
}


bool
TrayInput::Move(BPoint where, uint32 buttons)
{
	BMessage moved(B_MOUSE_MOVED);
	moved.AddInt64("when", system_time());
	moved.AddPoint("where", where);
	moved.AddInt32("buttons", (int32)buttons);
	moved.AddInt32("modifiers", 0);
	return fWindow.SendMessage(&moved, (BHandler*)NULL, 0) == B_OK;
}


bool
TrayInput::Release(BPoint where)
{
	BMessage up(B_MOUSE_UP);
	up.AddInt64("when", system_time());
	up.AddPoint("where", where);
	up.AddInt32("buttons", 0);
	up.AddInt32("modifiers", 0);
	return fWindow.SendMessage(&up, (BHandler*)NULL, 0) == B_OK;
}


bool
TrayInput::Place(BView* view, BPoint where)
{
	BMessage place(kMsgTrayPlace);
	place.AddPointer("view", view);
	place.AddPoint("where", where);
	return fWindow.SendMessage(&place, (BHandler*)NULL, 0) == B_OK;
}


bool
TrayInput::Click(int32 item, BPoint where, uint32 buttons,
	std::shared_ptr<MenuSession> session)
{
	if (!Press(item, where, buttons, session))
		return false;
	Release(where);
	return true;
}


std::shared_ptr<MenuSession>
TrayInput::TakeRedirect(int32 token)
{
	std::lock_guard<std::mutex> locker(fLock);
	auto found = fRedirects.find(token);
	if (found == fRedirects.end())
		return NULL;
	std::shared_ptr<MenuSession> session = found->second;
	fRedirects.erase(found);
	return session;
}


void
TrayInput::Clear()
{
	std::map<int32, std::shared_ptr<MenuSession>> redirects;
	{
		std::lock_guard<std::mutex> locker(fLock);
		// A token still in the window's queue finds nothing from here on, and TakeRedirect answers
		// NULL for it.
		redirects.swap(fRedirects);
	}
	for (auto& entry : redirects)
		entry.second->Decide(-1);
}

} // namespace BPrivate
