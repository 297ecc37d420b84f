// XEmbedTray.cpp: docking the tray's items in the X server's system tray.
#include "XEmbedTray.h"

#include <InterfaceDefs.h>
#include <SessionLog.h>

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <set>
#include <string>

#include <xcb/xcb.h>

#include "CairoLock.h"
#include "MenuExport.h"

namespace BPrivate {

namespace {

// The System Tray protocol's opcode and XEmbed's flag.
const uint32 kRequestDock = 0;
// Goes into the flags word of _XEMBED_INFO in _Dock. Nothing here maps an item's window, so this
// flag is what asks the tray to show it.
const uint32 kXEmbedMapped = 1;
// WM_NORMAL_HINTS: PMinSize | PBaseSize; the record is 18 words.
const uint32 kMinSizeHint = 1 << 4;
const uint32 kBaseSizeHint = 1 << 8;
// The smallest a tray may make an item: the 16 by 16 a replicant draws.
const int32 kMinimumSize = 16;

enum { kPress, kMove, kRelease };


// Waits for the server's answer, so it costs a round trip per name. The atom is created if it
// doesn't exist yet; a failed request gives XCB_ATOM_NONE.
uint32
intern(xcb_connection_t* connection, const char* name)
{
	xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection,
		xcb_intern_atom(connection, 0, strlen(name), name), NULL);
	uint32 atom = reply != NULL ? (uint32)reply->atom : (uint32)XCB_ATOM_NONE;
	free(reply);
	return atom;
}


// X counts buttons 1 left, 2 middle, 3 right, while the kit uses mask bits. Anything else, such as
// the wheel's 4 and 5, gives 0, and _Input drops a press of 0.
uint32
buttons_of(int detail)
{
	switch (detail) {
		case 1:
			return B_PRIMARY_MOUSE_BUTTON;
		case 2:
			return B_TERTIARY_MOUSE_BUTTON;
		case 3:
			return B_SECONDARY_MOUSE_BUTTON;
		default:
			return 0;
	}
}


}	// namespace


// One tray item as the X thread knows it. fItems owns these: _ApplyItems deletes those that leave
// the list, and _Run the rest when it ends.
struct XEmbedTray::Item {
			TrayItemInfo	info;
			// 0 while the item is not docked; _Dock, _Undock and _Paint all decide by this.
			uint32			window = 0;
			int32			width = kMinimumSize;
			int32			height = kMinimumSize;
			bool			embedded = false;
			// The mask of buttons held down. While it isn't 0 the view is still owed a Release,
			// which _Input or _Undock sends.
			uint32			pressed = 0;
			// Where the picture sits in the window, and at what size.
			int32			left = 0;
			int32			top = 0;
			// The width of the picture last painted, which _Input needs to scale a pointer
			// position back to the view.
			int32			size = kMinimumSize;
};


XEmbedTray::XEmbedTray(TrayInput& input)
	:
	fInput(input),
	fWakeFD(-1),
	fRunning(false),
	fQuit(false),
	fConnection(NULL),
	fRoot(0),
	fRootVisual(0),
	fRootDepth(0),
	fSelection(0),
	fOpcode(0),
	fManager(0),
	fXEmbedInfo(0),
	fOwner(0),
	fWanted(true),
	fDocked(false),
	fKnown(false)
{
}


XEmbedTray::~XEmbedTray()
{
	Stop();
}


// Everything that can fail is done before the thread starts, so an error leaves no thread and no
// connection behind. From then on the thread alone uses fConnection.
status_t
XEmbedTray::Start()
{
	int screenNumber = 0;
	// xcb_connect returns an object even when it fails, so the error has to be asked for, and the
	// failed connection still has to be given back with xcb_disconnect.
	fConnection = xcb_connect(NULL, &screenNumber);
	if (xcb_connection_has_error(fConnection) != 0) {
		xcb_disconnect(fConnection);
		fConnection = NULL;
		return B_ERROR;
	}
	const xcb_setup_t* setup = xcb_get_setup(fConnection);
	xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
	for (int i = 0; i < screenNumber && screens.rem > 0; i++)
		xcb_screen_next(&screens);
	if (screens.rem == 0 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST
		|| screens.data->root_depth != 24) {
		// The pictures are written as 32-bit pixels of a 24-bit screen.
		session_log("Deskbar: the X screen is not a 24-bit one of this "
			"machine's byte order; no XEmbed system tray");
		xcb_disconnect(fConnection);
		fConnection = NULL;
		return B_UNSUPPORTED;
	}
	fRoot = screens.data->root;
	fRootVisual = screens.data->root_visual;
	fRootDepth = screens.data->root_depth;

	char name[64];
	// Each screen has its own tray selection: screen 0 gives _NET_SYSTEM_TRAY_S0.
	snprintf(name, sizeof(name), "_NET_SYSTEM_TRAY_S%d", screenNumber);
	fSelection = intern(fConnection, name);
	fOpcode = intern(fConnection, "_NET_SYSTEM_TRAY_OPCODE");
	fManager = intern(fConnection, "MANAGER");
	fXEmbedInfo = intern(fConnection, "_XEMBED_INFO");

	// MANAGER comes to the root window as a structure event.
	uint32 mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
	// Asked for before _Run first looks for the selection's owner. A tray that starts in between
	// is then either found by that query or announced by its MANAGER message.
	xcb_change_window_attributes(fConnection, fRoot, XCB_CW_EVENT_MASK,
		&mask);
	xcb_flush(fConnection);

	// Non-blocking, so neither a writer nor the loop's read can get stuck on it. Several writes
	// add up in one counter and cost a single wake-up.
	fWakeFD = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	fRunning = true;
	fThread = std::thread([this]() { _Run(); });
	return B_OK;
}


void
XEmbedTray::Stop()
{
	if (!fRunning)
		return;
	fRunning = false;
	{
		// Under the queue's lock, so that _Push either gets its work in before the flag, and _Run
		// still does it, or sees the flag and drops the work.
		std::lock_guard<std::mutex> locker(fQueueLock);
		fQuit = true;
	}
	uint64_t one = 1;
	ssize_t ignored = write(fWakeFD, &one, sizeof(one));
	(void)ignored;
	// Must come before the close, since the thread polls fWakeFD. It also means this can't be
	// called from the X thread itself, and so not from fDockChanged.
	fThread.join();
	close(fWakeFD);
	fWakeFD = -1;
}


void
XEmbedTray::SetItems(const std::vector<TrayItemInfo>& items)
{
	// The list is copied into the job, because the caller's may be gone when the job runs. Jobs
	// run in the order queued, so the latest list wins.
	_Push([this, items]() { _ApplyItems(items); });
}


void
XEmbedTray::SetWanted(bool wanted)
{
	// Without a thread the field can be set directly, and the first _DockAll reads it. Once the
	// thread runs, fWanted is changed only there.
	if (!fRunning) {
		fWanted = wanted;
		return;
	}
	_Push([this, wanted]() {
		if (wanted == fWanted)
			return;
		fWanted = wanted;
		if (wanted)
			_DockAll();
		else {
			for (auto& entry : fItems)
				_Undock(entry.second);
			_SetDocked(false);
		}
	});
}


// Takes over the picture and destroys it whether or not anything changed. The comparison happens
// on the calling thread; only a changed picture is queued for the X thread.
void
XEmbedTray::IconDrawn(BView* view, cairo_surface_t* picture)
{
	IconPixmaps pixmaps = fIcons.Changed(view, picture);
	if (pixmaps != NULL) {
		// The job uses the view's address only as a key and never calls the view, which lives on
		// another thread.
		_Push([this, view, pixmaps]() {
			fPixmaps[view] = pixmaps;
			for (auto& entry : fItems) {
				if (entry.second->info.view == view)
					_Paint(entry.second);
			}
		});
	}
	CairoLocker locker(cairo_lock());
	cairo_surface_destroy(picture);
}


// Work queued before Start() isn't lost: _Run empties the queue once before it first waits.
void
XEmbedTray::_Push(std::function<void()> work)
{
	{
		std::lock_guard<std::mutex> locker(fQueueLock);
		if (fQuit)
			return;
		fQueue.push_back(std::move(work));
	}
	uint64_t one = 1;
	ssize_t ignored = write(fWakeFD, &one, sizeof(one));
	(void)ignored;
}


void
XEmbedTray::_Run()
{
	_FindTray();
	while (true) {
		xcb_generic_event_t* event;
		// Has to run until NULL. xcb reads events into a queue of its own, and those left there no
		// longer make the descriptor readable, so poll() could sleep on them.
		while ((event = xcb_poll_for_event(fConnection)) != NULL) {
			_HandleEvent(event);
			free(event);
		}
		// xcb_poll_for_event also returns NULL on a broken connection; only this tells that from
		// having no events.
		if (xcb_connection_has_error(fConnection) != 0) {
			session_log("Deskbar: the connection to the X server for the "
				"system tray broke");
			_SetDocked(false);
			break;
		}
		std::vector<std::function<void()>> work;
		bool quit;
		{
			std::lock_guard<std::mutex> locker(fQueueLock);
			// Taken out in one go so that the jobs run without the lock, and other threads can
			// queue more meanwhile. The quit flag is read under the same lock, and the jobs taken
			// with it still run before the loop ends.
			work.swap(fQueue);
			quit = fQuit;
		}
		for (std::function<void()>& job : work)
			job();
		if (quit)
			break;
		// Requests the jobs made would otherwise stay in xcb's buffer while poll() waits without a
		// time limit.
		xcb_flush(fConnection);

		struct pollfd fds[2] = {
			{ xcb_get_file_descriptor(fConnection), POLLIN, 0 },
			{ fWakeFD, POLLIN, 0 },
		};
		poll(fds, 2, -1);
		if ((fds[1].revents & POLLIN) != 0) {
			uint64_t count;
			// Sets the counter back to 0; otherwise poll() would return at once every time.
			ssize_t ignored = read(fWakeFD, &count, sizeof(count));
			(void)ignored;
		}
	}

	// Destroying the windows takes them out of the tray at once.
	for (auto& entry : fItems) {
		_Undock(entry.second);
		delete entry.second;
	}
	fItems.clear();
	xcb_flush(fConnection);
	xcb_disconnect(fConnection);
	fConnection = NULL;
}


void
XEmbedTray::_FindTray()
{
	xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
		fConnection, xcb_get_selection_owner(fConnection, fSelection), NULL);
	// No reply counts as no owner.
	uint32 owner = reply != NULL ? reply->owner : 0;
	free(reply);
	// fOwner starts as 0, which is also the answer when there is no tray. Without fKnown that
	// first answer would look like no change and never reach fDockChanged.
	if (owner == fOwner && fKnown)
		return;
	fOwner = owner;
	if (owner == 0) {
		session_log("Deskbar: no XEmbed system tray on the X server");
		_SetDocked(false);
		return;
	}
	// Its window going away is the tray going away.
	uint32 mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
	xcb_change_window_attributes(fConnection, owner, XCB_CW_EVENT_MASK,
		&mask);
	// Windows docked in an earlier tray start afresh in this one.
	for (auto& entry : fItems)
		_Undock(entry.second);
	_DockAll();
}


void
XEmbedTray::_TrayGone()
{
	session_log("Deskbar: the XEmbed system tray went away");
	// Until a new tray announces itself, _Dock does nothing for items added meanwhile; _FindTray
	// docks them all later.
	fOwner = 0;
	// A tray that kept the items in its save-set hands them back to the
	// root window; they must not stay there.
	for (auto& entry : fItems)
		_Undock(entry.second);
	_SetDocked(false);
}


void
XEmbedTray::_DockAll()
{
	if (fOwner == 0 || !fWanted)
		return;
	session_log("Deskbar: tray items go to the XEmbed system tray "
		"(_NET_SYSTEM_TRAY_S owned by window 0x%x)", (unsigned)fOwner);
	for (auto& entry : fItems)
		_Dock(entry.second);
	// Docked means that a tray is there and wanted. It is reported even with no items, and without
	// waiting for the tray to take any.
	_SetDocked(true);
}


void
XEmbedTray::_Dock(Item* item)
{
	if (fOwner == 0 || !fWanted || item->window != 0)
		return;
	item->window = xcb_generate_id(fConnection);
	item->width = item->height = kMinimumSize;
	item->embedded = false;
	// ParentRelative: the tray's own background shows around the picture.
	uint32 values[] = { XCB_BACK_PIXMAP_PARENT_RELATIVE,
		XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY
			| XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE
			| XCB_EVENT_MASK_BUTTON_MOTION };
	// A ParentRelative background needs the same depth as the parent's, hence the root's depth and
	// visual. The window starts as a child of the root, and the tray reparents it.
	xcb_create_window(fConnection, fRootDepth, item->window, fRoot, 0, 0,
		kMinimumSize, kMinimumSize, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
		fRootVisual, XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);

	uint32 hints[18] = {};
	hints[0] = kMinSizeHint | kBaseSizeHint;
	hints[5] = kMinimumSize;	// min width
	hints[6] = kMinimumSize;	// min height
	hints[15] = kMinimumSize;	// base width
	hints[16] = kMinimumSize;	// base height
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, item->window,
		XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
	uint32 info[2] = { 0, kXEmbedMapped };
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, item->window,
		fXEmbedInfo, fXEmbedInfo, 32, 2, info);
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, item->window,
		XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, item->info.name.size(),
		item->info.name.c_str());
	const char wmClass[] = "deskbar\0Deskbar";
	// WM_CLASS is two strings, each with its terminating null. sizeof counts both: 7 + 1 + 7 + 1 =
	// 16 bytes.
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, item->window,
		XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof(wmClass), wmClass);

	xcb_client_message_event_t request = {};
	request.response_type = XCB_CLIENT_MESSAGE;
	request.format = 32;
	request.window = fOwner;
	request.type = fOpcode;
	request.data.data32[0] = XCB_CURRENT_TIME;
	request.data.data32[1] = kRequestDock;
	request.data.data32[2] = item->window;
	// With an empty event mask the message goes to the client that created the owner window. The
	// server takes a connection's requests in order, so the properties above are set before the
	// tray hears of the window.
	xcb_send_event(fConnection, 0, fOwner, XCB_EVENT_MASK_NO_EVENT,
		(const char*)&request);
	xcb_flush(fConnection);
}


void
XEmbedTray::_Undock(Item* item)
{
	if (item->window == 0)
		return;
	if (item->pressed != 0) {
		// A press the tray's going cut short still ends for the view.
		fInput.Release(BPoint(item->info.frame.left, item->info.frame.top));
		item->pressed = 0;
	}
	xcb_destroy_window(fConnection, item->window);
	// The DestroyNotify that follows then matches no item, and a second _Undock does nothing.
	item->window = 0;
	item->embedded = false;
}


void
XEmbedTray::_SetDocked(bool docked)
{
	// The first answer counts even when it is "not docked": the Deskbar
	// then says which way its items show.
	if (docked == fDocked && fKnown)
		return;
	bool wasDocked = fDocked;
	fKnown = true;
	fDocked = docked;
	if (!docked && wasDocked)
		session_log("Deskbar: the XEmbed system tray holds no tray items now");
	if (fDockChanged)
		fDockChanged(docked);
}


XEmbedTray::Item*
XEmbedTray::_ItemOfWindow(uint32 window)
{
	// Undocked items all have window 0, so a lookup of 0 must not match one.
	for (auto& entry : fItems) {
		if (entry.second->window == window && window != 0)
			return entry.second;
	}
	return NULL;
}


void
XEmbedTray::_ApplyItems(const std::vector<TrayItemInfo>& items)
{
	std::set<int32> wanted;
	std::set<BView*> views;
	for (const TrayItemInfo& info : items) {
		wanted.insert(info.id);
		views.insert(info.view);
	}
	for (auto it = fItems.begin(); it != fItems.end();) {
		if (wanted.count(it->first) == 0) {
			_Undock(it->second);
			delete it->second;
			it = fItems.erase(it);
		} else
			++it;
	}
	for (const TrayItemInfo& info : items) {
		auto found = fItems.find(info.id);
		if (found != fItems.end()) {
			// An item that stays keeps its window and its place in the tray; only what is known
			// about it is replaced.
			found->second->info = info;
			continue;
		}
		Item* item = new Item;
		item->info = info;
		fItems[info.id] = item;
		_Dock(item);
	}
	// The keys are bare addresses. A later view at the same address would otherwise start with the
	// old one's picture.
	for (auto it = fPixmaps.begin(); it != fPixmaps.end();) {
		if (views.count(it->first) == 0)
			it = fPixmaps.erase(it);
		else
			++it;
	}
	fIcons.Keep(views);
}


void
XEmbedTray::_Paint(Item* item)
{
	if (item->window == 0)
		return;
	auto found = fPixmaps.find(item->info.view);
	if (found == fPixmaps.end() || found->second->empty())
		return;
	// The largest size that fits; below the smallest, the smallest, cut.
	int32 room = std::min(item->width, item->height);
	const IconPixmap* pixmap = &found->second->front();
	// With widths 16, 22 and 32 and room for 24, 22 replaces 16 and 32 is passed over. With room
	// for 12 none qualifies and the first stays.
	for (const IconPixmap& candidate : *found->second) {
		if (candidate.width <= room && candidate.width > pixmap->width)
			pixmap = &candidate;
	}
	item->size = pixmap->width;
	// A 22 wide picture in a 24 wide window starts at 1. A 16 wide one in 12 starts at -2 and
	// loses two pixels on either side.
	item->left = (item->width - pixmap->width) / 2;
	item->top = (item->height - pixmap->height) / 2;

	// Width and height 0 mean the whole window. The first 0 asks for no Expose event, which would
	// bring _HandleEvent straight back here.
	xcb_clear_area(fConnection, 0, item->window, 0, 0, 0, 0);
	xcb_gcontext_t gc = xcb_generate_id(fConnection);
	xcb_create_gc(fConnection, gc, item->window, 0, NULL);
	// Row by row, the pixels that show: transparent ones leave the tray's
	// background. A 24-bit screen of this byte order takes B, G, R, pad.
	std::vector<uint8> run;
	for (int32 y = 0; y < pixmap->height; y++) {
		const uint8* row = pixmap->bytes.data() + (size_t)y * pixmap->width * 4;
		int32 x = 0;
		while (x < pixmap->width) {
			// The first byte of a pixel is its alpha. A row with alphas 0, 0, 255, 255, 0 makes
			// one run, from 2 and two pixels long; the last pass finds only the transparent end
			// and sends nothing.
			while (x < pixmap->width && row[x * 4] == 0)
				x++;
			int32 start = x;
			run.clear();
			while (x < pixmap->width && row[x * 4] != 0) {
				run.push_back(row[x * 4 + 3]);
				run.push_back(row[x * 4 + 2]);
				run.push_back(row[x * 4 + 1]);
				run.push_back(0);
				x++;
			}
			if (x > start) {
				xcb_put_image(fConnection, XCB_IMAGE_FORMAT_Z_PIXMAP,
					item->window, gc, x - start, 1, item->left + start,
					item->top + y, 0, fRootDepth, run.size(), run.data());
			}
		}
	}
	xcb_free_gc(fConnection, gc);
	xcb_flush(fConnection);
}


void
XEmbedTray::_Input(Item* item, int kind, int detail, int x, int y,
	int rootX, int rootY)
{
	// The same point of the view as of the picture in the tray, with the
	// view's origin where the picture's is on the screen.
	BRect frame = item->info.frame;
	// BRect's Width() is one less than the pixels covered. A 16 pixel frame, 0 to 15, shown at
	// size 32 gives 16 / 32 = 0.5, so 20 pixels into the picture is 10 in the view. The clamping
	// keeps points beside the picture, or drags out of it, on the view's edge.
	float scale = (frame.Width() + 1) / std::max<int32>(item->size, 1);
	float viewX = std::min(std::max((x - item->left) * scale, 0.0f),
		frame.Width());
	float viewY = std::min(std::max((y - item->top) * scale, 0.0f),
		frame.Height());
	// rootX - x is the window's left edge on the screen. With rootX 1000, x 10 and the picture 3
	// in, the origin is at 993.
	BPoint origin(rootX - x + item->left, rootY - y + item->top);
	BPoint where(origin.x + viewX, origin.y + viewY);

	if (kind == kPress) {
		uint32 buttons = buttons_of(detail);
		if (buttons == 0)
			return;
		// The hidden tray window moves under the picture, so that a menu
		// the view opens later by itself (a press held) opens here too.
		if (item->pressed == 0)
			fInput.Place(item->info.view, origin);
		// A menu the press opens goes where the pointer is, not where the
		// Deskbar's own (hidden) window would have the view.
		std::shared_ptr<MenuSession> place = std::make_shared<MenuSession>(
			MenuSession::kPlace, MenuSession::ExportHook());
		place->SetWhere(BPoint(rootX, rootY));
		item->pressed |= buttons;
		fInput.Press(item->info.id, where, buttons, place);
	} else if (kind == kMove) {
		if (item->pressed != 0)
			fInput.Move(where, item->pressed);
	} else {
		// Only the last button up ends the press: with 1 and 3 both down, letting go of 1 leaves
		// the secondary bit and sends nothing.
		item->pressed &= ~buttons_of(detail);
		if (item->pressed == 0)
			fInput.Release(where);
	}
}


void
XEmbedTray::_HandleEvent(void* generic)
{
	xcb_generic_event_t* event = (xcb_generic_event_t*)generic;
	// The top bit marks events sent by other clients. MANAGER arrives that way, as 33 + 128 = 161,
	// and would match no case with the bit left on. Errors have type 0 and fall through unhandled.
	switch (event->response_type & 0x7f) {
		case XCB_EXPOSE:
		{
			xcb_expose_event_t* expose = (xcb_expose_event_t*)event;
			Item* item = _ItemOfWindow(expose->window);
			// The server sends one event per uncovered rectangle, counting down to 0. _Paint draws
			// the whole picture, so once, at the last, is enough.
			if (item != NULL && expose->count == 0)
				_Paint(item);
			break;
		}
		case XCB_CONFIGURE_NOTIFY:
		{
			xcb_configure_notify_event_t* configure
				= (xcb_configure_notify_event_t*)event;
			Item* item = _ItemOfWindow(configure->window);
			// This event comes for moves too; only a new size needs another picture.
			if (item != NULL && (configure->width != item->width
					|| configure->height != item->height)) {
				item->width = configure->width;
				item->height = configure->height;
				_Paint(item);
			}
			break;
		}
		case XCB_REPARENT_NOTIFY:
		{
			xcb_reparent_notify_event_t* reparent
				= (xcb_reparent_notify_event_t*)event;
			Item* item = _ItemOfWindow(reparent->window);
			// Being handed back to the root is not embedding. The flag keeps the log to one line
			// per docking.
			if (item != NULL && reparent->parent != fRoot && !item->embedded) {
				item->embedded = true;
				session_log("Deskbar: tray item %d \"%s\" is in the XEmbed "
					"system tray", (int)item->info.id,
					item->info.name.c_str());
			}
			break;
		}
		case XCB_DESTROY_NOTIFY:
		{
			xcb_destroy_notify_event_t* destroy
				= (xcb_destroy_notify_event_t*)event;
			if (destroy->window == fOwner && fOwner != 0)
				_TrayGone();
			else if (Item* item = _ItemOfWindow(destroy->window)) {
				// The window was destroyed by someone else, so its id is forgotten here and
				// _Undock won't destroy it again.
				item->window = 0;
				item->embedded = false;
			}
			break;
		}
		case XCB_CLIENT_MESSAGE:
		{
			xcb_client_message_event_t* message
				= (xcb_client_message_event_t*)event;
			// A tray that starts (again) says so to every client.
			if (message->type == fManager
				&& message->data.data32[1] == fSelection)
				_FindTray();
			break;
		}
		case XCB_BUTTON_PRESS:
		case XCB_BUTTON_RELEASE:
		{
			xcb_button_press_event_t* button
				= (xcb_button_press_event_t*)event;
			Item* item = _ItemOfWindow(button->event);
			if (item != NULL) {
				_Input(item, (event->response_type & 0x7f) == XCB_BUTTON_PRESS
					? kPress : kRelease, button->detail, button->event_x,
					button->event_y, button->root_x, button->root_y);
			}
			break;
		}
		case XCB_MOTION_NOTIFY:
		{
			xcb_motion_notify_event_t* motion
				= (xcb_motion_notify_event_t*)event;
			Item* item = _ItemOfWindow(motion->event);
			if (item != NULL) {
				// Motion has no button of its own; _Input takes the held ones from item->pressed.
				_Input(item, kMove, 0, motion->event_x, motion->event_y,
					motion->root_x, motion->root_y);
			}
			break;
		}
	}
}

} // namespace BPrivate
