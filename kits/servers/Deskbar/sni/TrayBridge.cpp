// TrayBridge.cpp: StatusNotifierItem and com.canonical.dbusmenu over sd-bus.
#include "TrayBridge.h"

#include <InterfaceDefs.h>
#include <Message.h>
#include <OS.h>
#include <SessionLog.h>

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <deque>
#include <set>

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

#include "CairoLock.h"
#include "ErrnoStatus.h"
#include "IconPixmap.h"
#include "MenuExport.h"

namespace BPrivate {

namespace {

// In StatusNotifierItem the watcher's bus name and its interface are the same string, so Register
// passes this constant for both.
const char* kWatcherName = "org.kde.StatusNotifierWatcher";
const char* kWatcherPath = "/StatusNotifierWatcher";
const char* kItemInterface = "org.kde.StatusNotifierItem";
const char* kItemPath = "/StatusNotifierItem";
const char* kMenuInterface = "com.canonical.dbusmenu";
// Item_property hands this path out as the Menu property, and _CreateItem puts the menu's vtable
// at it; both use the constant so that the panel finds the menu where the item says it is.
const char* kMenuPath = "/MenuBar";

// A panel may ask for a few properties by name; a request naming more than
// this many is not a panel's.
const size_t kMaxPropertyNames = 64;
// Items of one group request (ids, events) at most.
const size_t kMaxGroup = 4 * kMaxMenuItems;

}	// namespace


// Work for the bus thread, from any thread. Shared with the menu sessions'
// hooks, which may run after the bridge has stopped: work pushed then is
// dropped.
struct TrayBridge::Queue {
			std::mutex		lock;
			std::deque<std::function<void()>> work;	// guarded by lock
			bool			closed = false;			// guarded by lock
			// Push writes to it to wake the bus thread's event loop, which watches it for input.
			// It is made in Start and is -1 before that and after Stop.
			int				fd = -1;				// eventfd

			// Appends a job under the lock, then wakes the bus thread. Jobs run there in the order
			// they were pushed. Once closed is set the job is dropped without a wake-up.
			void			Push(std::function<void()> job)
							{
								{
									std::lock_guard<std::mutex> l(lock);
									if (closed)
										return;
									work.push_back(std::move(job));
								}
								// The eventfd adds this to its counter, so three pushes before the
								// loop wakes leave 3 there and cause one wake-up, which runs all
								// three jobs. The lock is released by then, so the woken thread
								// need not wait for it.
								uint64_t one = 1;
								ssize_t ignored = write(fd, &one, sizeof(one));
								(void)ignored;
							}
};


// A call of the panel's that waits for the window to make the menu.
struct PendingCall {
	enum Kind { kGetLayout, kAboutToShow, kAboutToShowGroup };
			// The handler that queues the call takes this reference, since sd-bus drops its own
			// when the handler returns. AnswerPending, _PeerVanished or _DestroyItem gives it back
			// when the call leaves the queue.
			sd_bus_message*	call;		// referenced
			Kind			kind;
			// AnswerPending uses parent, depth and names for kGetLayout calls, to write the reply
			// the panel asked for once the layout exists.
			int32			parent;
			int32			depth;
			std::set<std::string> names;
			// Ids of an AboutToShowGroup request that were not in the menu at the time of the
			// call; they are sent back as the second array of the late reply.
			std::vector<int32> errors;
};


// One tray icon as the panel sees it, with its own bus connection and menu state. It lives in
// fItems from _CreateItem to _DestroyItem and is handled on the bus thread, so it has no lock.
// Work coming from other threads names it by id, not by pointer, because it may be gone when the
// work runs.
struct TrayBridge::Item {
			TrayBridge*		bridge;
			int32			id;
			std::string		name;
			BView*			view;
			BRect			frame;

			// NULL when the connection could not be opened. The item then stays in fItems, so code
			// that sends through this pointer tests it first.
			sd_bus*			bus = NULL;
			std::string		busName;
			sd_bus_slot*	itemSlot = NULL;
			sd_bus_slot*	menuSlot = NULL;
			sd_bus_slot*	nameSlot = NULL;
			sd_bus_slot*	registerSlot = NULL;
			// Register is called for an item only after this is set, since the watcher is told the
			// bus name and must be able to reach the item under it.
			bool			nameOwned = false;
			bool			registered = false;

			// The menu: the last layout handed out, the session that makes
			// or shows one, the panel's calls that wait for it.
			std::shared_ptr<MenuLayout> layout;
			uint32			revision = 0;
			// The latest kExport session. It stays here after it has ended, so callers ask
			// IsWaiting before they treat it as open. Sessions of the other two modes are not kept
			// here.
			std::shared_ptr<MenuSession> session;
			bigtime_t		sessionStarted = 0;
			std::vector<PendingCall> pending;
			// One timer serves all waiting calls. It is armed for the first of them and released
			// when they are answered, so a call that joins later waits no longer than the first.
			sd_event_source* pendingTimer = NULL;
			std::string		menuPeer;		// who asked for the menu last
};


namespace {

// Writing messages: every append is checked; the first error stands.
struct Writer {
	sd_bus_message*	m;
	// Turns negative at the first failing step and makes every later step do nothing. A caller can
	// therefore write a whole message and look at this once, before sending.
	int				r = 0;

	Writer(sd_bus_message* message) : m(message) {}
	void Open(char type, const char* contents)
		{ if (r >= 0) r = sd_bus_message_open_container(m, type, contents); }
	void Close()
		{ if (r >= 0) r = sd_bus_message_close_container(m); }
	void String(const char* value)
		{ if (r >= 0) r = sd_bus_message_append_basic(m, 's', value); }
	void Int32(int32 value)
		{ if (r >= 0) r = sd_bus_message_append_basic(m, 'i', &value); }
	void Bool(bool value)
		{
			// For the type 'b' sd-bus reads an int through the pointer; the address of a one-byte
			// bool would make it read past the value.
			int flag = value;
			if (r >= 0)
				r = sd_bus_message_append_basic(m, 'b', &flag);
		}
	void Bytes(const std::vector<uint8>& bytes)
		{
			if (r >= 0)
				r = sd_bus_message_append_array(m, 'y', bytes.data(),
					bytes.size());
		}
	// An entry of an a{sv} dictionary: the key, then the value inside a variant. The two Close
	// calls end the variant first and the dictionary entry second.
	void EntryString(const char* key, const char* value)
		{ Open('e', "sv"); String(key); Open('v', "s"); String(value);
			Close(); Close(); }
	void EntryInt32(const char* key, int32 value)
		{ Open('e', "sv"); String(key); Open('v', "i"); Int32(value);
			Close(); Close(); }
	void EntryBool(const char* key, bool value)
		{ Open('e', "sv"); String(key); Open('v', "b"); Bool(value);
			Close(); Close(); }
};


void
write_pixmaps(Writer& w, const std::vector<IconPixmap>* pixmaps)
{
	// The array is opened and closed even when pixmaps is NULL, because the declared type still
	// needs an array. A NULL pointer thus becomes an empty list, not a missing value.
	w.Open('a', "(iiay)");
	if (pixmaps != NULL) {
		for (const IconPixmap& pixmap : *pixmaps) {
			w.Open('r', "iiay");
			w.Int32(pixmap.width);
			w.Int32(pixmap.height);
			w.Bytes(pixmap.bytes);
			w.Close();
		}
	}
	w.Close();
}


bool
wanted(const std::set<std::string>& names, const char* name)
{
	// In dbusmenu an empty list of names asks for all properties, so an empty set matches every
	// name.
	return names.empty() || names.count(name) != 0;
}


// The properties of one node, as dbusmenu names them; defaults (visible,
// enabled, a standard item) are left out, as the protocol allows.
void
write_properties(Writer& w, const MenuLayout& layout, int32 id,
	const std::set<std::string>& names)
{
	// The caller must have checked id with Has; it is used as an index as it stands.
	const MenuNode& node = layout.nodes[id];
	w.Open('a', "{sv}");
	// The root is neither a separator nor a labelled item, so for id 0 the reply carries at most
	// children-display.
	if (id != 0 && node.separator) {
		if (wanted(names, "type"))
			w.EntryString("type", "separator");
	} else if (id != 0) {
		if (wanted(names, "label"))
			w.EntryString("label", dbusmenu_label(node.label).c_str());
		if (!node.enabled && wanted(names, "enabled"))
			w.EntryBool("enabled", false);
		// A checkmark toggle is given to marked items alone, so in practice a toggle-state of 0 is
		// sent for the unmarked items of a radio menu; an unmarked item of any other menu has no
		// toggle at all.
		if (node.toggle != MenuNode::kToggleNone) {
			if (wanted(names, "toggle-type")) {
				w.EntryString("toggle-type",
					node.toggle == MenuNode::kToggleRadio
						? "radio" : "checkmark");
			}
			if (wanted(names, "toggle-state"))
				w.EntryInt32("toggle-state", node.marked ? 1 : 0);
		}
	}
	if (node.submenu && wanted(names, "children-display"))
		w.EntryString("children-display", "submenu");
	w.Close();
}


// (ia{sv}av): a node and, depth levels deep (-1: all), its children.
void
write_node(Writer& w, const MenuLayout& layout, int32 id, int32 depth,
	const std::set<std::string>& names)
{
	w.Open('r', "ia{sv}av");
	w.Int32(id);
	write_properties(w, layout, id, names);
	w.Open('a', "v");
	// With depth 1 the root lists its children, and each child is written with depth 0 and an
	// empty array. Any negative depth is passed on as -1 and never reaches 0, so the whole tree is
	// written. The recursion ends because a child's id is higher than its parent's.
	if (depth != 0) {
		for (int32 child : layout.nodes[id].children) {
			w.Open('v', "(ia{sv}av)");
			write_node(w, layout, child, depth < 0 ? -1 : depth - 1, names);
			w.Close();
		}
	}
	w.Close();
	w.Close();
}


// Reads "as" into names; false when there are too many to be a panel's.
int
read_names(sd_bus_message* m, std::set<std::string>* names)
{
	int r = sd_bus_message_enter_container(m, 'a', "s");
	if (r < 0)
		return r;
	const char* name;
	while ((r = sd_bus_message_read_basic(m, 's', &name)) > 0) {
		// Tested before the insert: once 64 different names are held, one more string ends the
		// read, even a repeated one. Callers turn -E2BIG into an invalid-arguments reply, while
		// other errors go back to sd-bus as they are.
		if (names->size() >= kMaxPropertyNames)
			return -E2BIG;
		// The set copies the string; the pointer itself leads into the message.
		names->insert(name);
	}
	if (r < 0)
		return r;
	return sd_bus_message_exit_container(m);
}


int
invalid(sd_bus_error* error, const char* text)
{
	// Returns the negative errno that belongs to the error it has set, so a handler can return the
	// result directly and sd-bus sends the error to the caller.
	return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, text);
}


// The last layout, or an empty menu when the window made none yet.
std::shared_ptr<const MenuLayout>
layout_or_empty(TrayBridge::Item* item)
{
	// Gives callers a layout that has at least node 0, so they can look up an id without a test
	// for NULL. The shared pointer also keeps the layout alive while a reply is written from it,
	// should item->layout be replaced.
	if (item->layout != NULL)
		return item->layout;
	std::shared_ptr<MenuLayout> empty = std::make_shared<MenuLayout>();
	MenuNode root;
	root.submenu = true;
	empty->nodes.push_back(root);
	empty->revision = item->revision;
	return empty;
}


int
reply_layout(sd_bus_message* call, const MenuLayout& layout, int32 parent,
	int32 depth, const std::set<std::string>& names)
{
	sd_bus_message* reply = NULL;
	int r = sd_bus_message_new_method_return(call, &reply);
	if (r < 0)
		return r;
	Writer w(reply);
	uint32 revision = layout.revision;
	if (w.r >= 0)
		w.r = sd_bus_message_append_basic(reply, 'u', &revision);
	// A call that waited may name a parent that the newly made menu no longer has; the whole menu
	// is sent then. On_get_layout has already refused unknown parents for the calls it answers at
	// once.
	write_node(w, layout, layout.Has(parent) ? parent : 0, depth, names);
	// With NULL for the bus, sd-bus sends on the connection the message belongs to, which is that
	// of the item being asked. A reply that was not written completely is not sent.
	r = w.r >= 0 ? sd_bus_send(NULL, reply, NULL) : w.r;
	sd_bus_message_unref(reply);
	return r;
}


// The StatusNotifierItem's properties.
int
item_property(sd_bus* bus, const char* path, const char* interface,
	const char* property, sd_bus_message* reply, void* userdata,
	sd_bus_error* error)
{
	// The vtable entries use offset 0, so userdata is the Item given at registration. The getter
	// appends the bare value in the type its entry declares; sd-bus puts the variant around it.
	TrayBridge::Item* item = (TrayBridge::Item*)userdata;
	Writer w(reply);
	if (strcmp(property, "Category") == 0)
		w.String("ApplicationStatus");
	else if (strcmp(property, "Id") == 0 || strcmp(property, "Title") == 0)
		w.String(item->name.c_str());
	else if (strcmp(property, "Status") == 0)
		w.String("Active");
	else if (strcmp(property, "WindowId") == 0)
		w.Int32(0);
	else if (strcmp(property, "IconPixmap") == 0)
		write_pixmaps(w, item->bridge->PixmapsOf(item->view));
	else if (strcmp(property, "OverlayIconPixmap") == 0
		|| strcmp(property, "AttentionIconPixmap") == 0)
		write_pixmaps(w, NULL);
	else if (strcmp(property, "ToolTip") == 0) {
		// The four parts are icon name, icon pixmaps, title and text. Only the title is filled,
		// with the item's name; the others are empty but must be there to match the signature.
		w.Open('r', "sa(iiay)ss");
		w.String("");
		write_pixmaps(w, NULL);
		w.String(item->name.c_str());
		w.String("");
		w.Close();
	} else if (strcmp(property, "ItemIsMenu") == 0)
		w.Bool(false);
	else if (strcmp(property, "Menu") == 0) {
		// The property is declared as an object path, so it needs the type 'o'; Writer::String
		// would append an 's', which does not match.
		if (w.r >= 0)
			w.r = sd_bus_message_append_basic(reply, 'o', kMenuPath);
	} else
		// IconName, OverlayIconName, AttentionIconName,
		// AttentionMovieName: the icon is always the pixmap.
		w.String("");
	return w.r;
}


int
menu_property(sd_bus* bus, const char* path, const char* interface,
	const char* property, sd_bus_message* reply, void* userdata,
	sd_bus_error* error)
{
	Writer w(reply);
	if (strcmp(property, "Version") == 0) {
		uint32 version = 3;
		if (w.r >= 0)
			w.r = sd_bus_message_append_basic(reply, 'u', &version);
	} else if (strcmp(property, "TextDirection") == 0)
		w.String("ltr");
	else if (strcmp(property, "Status") == 0)
		w.String("normal");
	else {
		// IconThemePath, the one remaining property in the vtable, is a list of strings and is
		// sent empty.
		w.Open('a', "s");
		w.Close();
	}
	return w.r;
}


TrayBridge::Item*
item_of(void* userdata)
{
	return (TrayBridge::Item*)userdata;
}


int
on_activate(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
	TrayBridge::Item* item = item_of(userdata);
	int32 x, y;
	int r = sd_bus_message_read(m, "ii", &x, &y);
	if (r < 0)
		return r;
	// The panel's coordinates are read but not passed on: Press aims at the middle of the item's
	// own frame. No menu session goes with this button.
	item->bridge->Press(item, B_PRIMARY_MOUSE_BUTTON, NULL);
	return sd_bus_reply_method_return(m, "");
}


int
on_secondary_activate(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
	TrayBridge::Item* item = item_of(userdata);
	int32 x, y;
	int r = sd_bus_message_read(m, "ii", &x, &y);
	if (r < 0)
		return r;
	item->bridge->Press(item, B_TERTIARY_MOUSE_BUTTON, NULL);
	return sd_bus_reply_method_return(m, "");
}


int
on_context_menu(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
	TrayBridge::Item* item = item_of(userdata);
	int32 x, y;
	int r = sd_bus_message_read(m, "ii", &x, &y);
	if (r < 0)
		return r;
	// In kPlace mode Redirect sets the point and returns before it would export anything, so the
	// session needs no hook. The kit then opens its own menu at the panel's coordinates.
	std::shared_ptr<MenuSession> session = std::make_shared<MenuSession>(
		MenuSession::kPlace, MenuSession::ExportHook());
	session->SetWhere(BPoint(x, y));
	item->bridge->Press(item, B_SECONDARY_MOUSE_BUTTON, session);
	return sd_bus_reply_method_return(m, "");
}


int
on_scroll(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
	// A tray item of this kind has no use for the wheel.
	int32 delta;
	const char* orientation;
	int r = sd_bus_message_read(m, "is", &delta, &orientation);
	if (r < 0)
		return r;
	return sd_bus_reply_method_return(m, "");
}


void
note_peer(TrayBridge::Item* item, sd_bus_message* m)
{
	// The sender can be NULL, which must not be assigned to a string. For a call through the bus
	// it is the caller's unique name, such as ":1.42", the form in which _PeerVanished later looks
	// for it.
	const char* sender = sd_bus_message_get_sender(m);
	if (sender != NULL)
		item->menuPeer = sender;
}


int
on_get_layout(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
	TrayBridge::Item* item = item_of(userdata);
	PendingCall pending;
	pending.kind = PendingCall::kGetLayout;
	int r = sd_bus_message_read(m, "ii", &pending.parent, &pending.depth);
	if (r < 0)
		return r;
	r = read_names(m, &pending.names);
	if (r == -E2BIG)
		return invalid(error, "too many property names");
	if (r < 0)
		return r;
	note_peer(item, m);
	// A read is answered at once from the last layout, without pressing the icon again. A new menu
	// is made here only while there is none at all; AboutToShow is what refreshes it.
	if (item->layout != NULL) {
		if (!item->layout->Has(pending.parent))
			return invalid(error, "no such menu item");
		return reply_layout(m, *item->layout, pending.parent, pending.depth,
			pending.names);
	}
	// Before the first menu is made only the root can be asked for.
	if (pending.parent != 0)
		return invalid(error, "no such menu item");
	// The reference keeps the call until AnswerPending replies. It must be queued before
	// StartMenu, which arms the timeout only when something is pending.
	pending.call = sd_bus_message_ref(m);
	item->pending.push_back(pending);
	item->bridge->StartMenu(item, MenuSession::kFetchHold);
	// A positive result tells sd-bus that the call is taken care of, so it sends no reply of its
	// own; the real one follows later.
	return 1;
}


int
on_get_group_properties(sd_bus_message* m, void* userdata,
	sd_bus_error* error)
{
	TrayBridge::Item* item = item_of(userdata);
	int r = sd_bus_message_enter_container(m, 'a', "i");
	if (r < 0)
		return r;
	// The set drops repeated ids and sorts the rest: a request for 5, 2, 5 is answered with 2,
	// then 5. The limit counts ids as read, so repeated ones count too.
	std::set<int32> ids;
	int32 id;
	size_t read = 0;
	while ((r = sd_bus_message_read_basic(m, 'i', &id)) > 0) {
		if (++read > kMaxGroup)
			return invalid(error, "too many ids");
		ids.insert(id);
	}
	if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0)
		return r;
	std::set<std::string> names;
	r = read_names(m, &names);
	if (r == -E2BIG)
		return invalid(error, "too many property names");
	if (r < 0)
		return r;
	note_peer(item, m);

	// This does not open a menu. Before the first layout exists the empty menu is used, so at most
	// node 0 is described.
	std::shared_ptr<const MenuLayout> layout = layout_or_empty(item);
	sd_bus_message* reply = NULL;
	r = sd_bus_message_new_method_return(m, &reply);
	if (r < 0)
		return r;
	Writer w(reply);
	w.Open('a', "(ia{sv})");
	for (int32 wantedID : ids) {
		// Ids the menu does not have are left out.
		if (!layout->Has(wantedID))
			continue;
		w.Open('r', "ia{sv}");
		w.Int32(wantedID);
		write_properties(w, *layout, wantedID, names);
		w.Close();
	}
	w.Close();
	r = w.r >= 0 ? sd_bus_send(NULL, reply, NULL) : w.r;
	sd_bus_message_unref(reply);
	return r;
}


int
on_get_property(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
	TrayBridge::Item* item = item_of(userdata);
	int32 id;
	const char* name;
	int r = sd_bus_message_read(m, "is", &id, &name);
	if (r < 0)
		return r;
	std::shared_ptr<const MenuLayout> layout = layout_or_empty(item);
	if (!layout->Has(id))
		return invalid(error, "no such menu item");

	sd_bus_message* reply = NULL;
	r = sd_bus_message_new_method_return(m, &reply);
	if (r < 0)
		return r;
	const MenuNode& node = layout->nodes[id];
	Writer w(reply);
	std::string label = dbusmenu_label(node.label);
	// The root and separators have no label here, so asking for theirs ends in the error branch
	// below, as does asking for a toggle of an item without one.
	if (strcmp(name, "label") == 0 && id != 0 && !node.separator) {
		w.Open('v', "s");
		w.String(label.c_str());
		w.Close();
	} else if (strcmp(name, "enabled") == 0) {
		w.Open('v', "b");
		w.Bool(node.enabled);
		w.Close();
	} else if (strcmp(name, "visible") == 0) {
		w.Open('v', "b");
		w.Bool(true);
		w.Close();
	} else if (strcmp(name, "type") == 0) {
		w.Open('v', "s");
		w.String(node.separator ? "separator" : "standard");
		w.Close();
	} else if (strcmp(name, "toggle-type") == 0
		&& node.toggle != MenuNode::kToggleNone) {
		w.Open('v', "s");
		w.String(node.toggle == MenuNode::kToggleRadio ? "radio"
			: "checkmark");
		w.Close();
	} else if (strcmp(name, "toggle-state") == 0
		&& node.toggle != MenuNode::kToggleNone) {
		w.Open('v', "i");
		w.Int32(node.marked ? 1 : 0);
		w.Close();
	} else if (strcmp(name, "children-display") == 0 && node.submenu) {
		w.Open('v', "s");
		w.String("submenu");
		w.Close();
	} else {
		// The reply was made before the name was looked at, so it has to be released on this path,
		// which sends an error instead.
		sd_bus_message_unref(reply);
		return invalid(error, "no such property");
	}
	r = w.r >= 0 ? sd_bus_send(NULL, reply, NULL) : w.r;
	sd_bus_message_unref(reply);
	return r;
}


// One event; false for an id the menu does not have.
bool
handle_event(TrayBridge::Item* item, int32 id, const char* event)
{
	std::shared_ptr<const MenuLayout> layout = layout_or_empty(item);
	if (!layout->Has(id))
		return false;
	std::shared_ptr<MenuSession> session = item->session;
	// The panel's ids belong to item->layout. A session can already be waiting with a newer layout
	// whose Exported job has not run yet; an id from the old one could then name another item, so
	// the session counts as live only when both are the same object.
	bool live = session != NULL && session->IsWaiting()
		&& session->Layout() == item->layout;
	if (strcmp(event, "clicked") == 0) {
		// A click on a separator, a disabled item or a submenu's item is accepted and ignored; the
		// id exists, so it is no error.
		if (!layout->IsChoosable(id))
			return true;
		// While Go still waits, the click is its answer. After the hold has run out the
		// replicant's menu is gone, so Choose opens it again and picks the item by its path.
		if (live)
			session->Decide(id);
		else
			item->bridge->Choose(item, id);
	} else if (strcmp(event, "opened") == 0) {
		if (live)
			session->Opened();
	} else if (strcmp(event, "closed") == 0) {
		// Submenus closing mean nothing; the whole menu closing without a
		// choice ends Go with NULL.
		if (live && id == 0)
			session->Decide(-1);
	}
	return true;
}


int
read_event(sd_bus_message* m, int32* id, const char** event)
{
	// The event string points into the message, so it may be used only as long as the message
	// lives. The handlers use it before they return.
	int r = sd_bus_message_read(m, "is", id, event);
	if (r < 0)
		return r;
	// The data and the time stamp say nothing the bridge uses.
	r = sd_bus_message_skip(m, "v");
	if (r < 0)
		return r;
	uint32 timestamp;
	return sd_bus_message_read(m, "u", &timestamp);
}


int
on_event(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
	TrayBridge::Item* item = item_of(userdata);
	int32 id;
	const char* event;
	int r = read_event(m, &id, &event);
	if (r < 0)
		return r;
	note_peer(item, m);
	// Unlike EventGroup, which can list unknown ids in its reply, a single event has nothing but
	// an error to report one with.
	if (!handle_event(item, id, event))
		return invalid(error, "no such menu item");
	return sd_bus_reply_method_return(m, "");
}


int
on_event_group(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
	TrayBridge::Item* item = item_of(userdata);
	note_peer(item, m);
	int r = sd_bus_message_enter_container(m, 'a', "(isvu)");
	if (r < 0)
		return r;
	std::vector<int32> errors;
	size_t read = 0;
	while ((r = sd_bus_message_enter_container(m, 'r', "isvu")) > 0) {
		if (++read > kMaxGroup)
			return invalid(error, "too many events");
		int32 id;
		const char* event;
		if ((r = read_event(m, &id, &event)) < 0
			|| (r = sd_bus_message_exit_container(m)) < 0)
			return r;
		if (!handle_event(item, id, event))
			errors.push_back(id);
	}
	if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0)
		return r;
	// An error is sent only if no event had a known id. With 3 events and 1 unknown id the reply
	// is a list of that one id; with 3 of 3 unknown the call fails. An empty group gets an empty
	// list, hence the test of read.
	if (read > 0 && errors.size() == read)
		return invalid(error, "no such menu items");
	sd_bus_message* reply = NULL;
	r = sd_bus_message_new_method_return(m, &reply);
	if (r < 0)
		return r;
	r = sd_bus_message_append_array(reply, 'i', errors.data(),
		errors.size() * sizeof(int32));
	if (r >= 0)
		r = sd_bus_send(NULL, reply, NULL);
	sd_bus_message_unref(reply);
	return r;
}


// The panel is about to show the menu (id 0) or one of its submenus. The
// whole menu is made anew from the replicant then, so it shows the state
// of the moment it opens; submenus are part of it already.
int
on_about_to_show(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
	TrayBridge::Item* item = item_of(userdata);
	int32 id;
	int r = sd_bus_message_read(m, "i", &id);
	if (r < 0)
		return r;
	note_peer(item, m);
	std::shared_ptr<const MenuLayout> layout = layout_or_empty(item);
	if (!layout->Has(id))
		return invalid(error, "no such menu item");
	std::shared_ptr<MenuSession> session = item->session;
	// For id 0 the second half of the test must have been true to get here, so session is not NULL
	// where it is prolonged below.
	if (id != 0 || (session != NULL && session->IsWaiting())) {
		// An opening made for a mere read is waiting: the panel is about
		// to show it after all.
		if (id == 0)
			session->Prolong(MenuSession::kShowHold);
		// False tells the panel that it need not fetch the layout again.
		return sd_bus_reply_method_return(m, "b", 0);
	}
	// No session is waiting, so a fresh menu is made and the answer is held back until Exported
	// delivers it or the timer runs out. By the time the panel hears "true" the new layout can be
	// fetched.
	PendingCall pending;
	pending.kind = PendingCall::kAboutToShow;
	pending.parent = 0;
	pending.depth = -1;
	pending.call = sd_bus_message_ref(m);
	item->pending.push_back(pending);
	item->bridge->StartMenu(item, MenuSession::kShowHold);
	return 1;
}


int
on_about_to_show_group(sd_bus_message* m, void* userdata,
	sd_bus_error* error)
{
	TrayBridge::Item* item = item_of(userdata);
	note_peer(item, m);
	int r = sd_bus_message_enter_container(m, 'a', "i");
	if (r < 0)
		return r;
	std::shared_ptr<const MenuLayout> layout = layout_or_empty(item);
	PendingCall pending;
	pending.kind = PendingCall::kAboutToShowGroup;
	bool root = false;
	int32 id;
	size_t read = 0;
	while ((r = sd_bus_message_read_basic(m, 'i', &id)) > 0) {
		if (++read > kMaxGroup)
			return invalid(error, "too many ids");
		// Unknown ids are collected, not refused, because the reply has an array for them. Known
		// submenus need nothing, as they are part of the whole menu; only the root asks for a new
		// one.
		if (!layout->Has(id)) {
			if (pending.errors.size() < kMaxGroup)
				pending.errors.push_back(id);
		} else if (id == 0)
			root = true;
	}
	if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0)
		return r;
	std::shared_ptr<MenuSession> session = item->session;
	// The hold is prolonged first and the session asked again afterwards: if it ended in between,
	// the next test fails and a new menu is started instead.
	if (root && session != NULL && session->IsWaiting())
		session->Prolong(MenuSession::kShowHold);
	if (!root || (session != NULL && session->IsWaiting())) {
		sd_bus_message* reply = NULL;
		r = sd_bus_message_new_method_return(m, &reply);
		if (r < 0)
			return r;
		// The first array lists menus that need a new fetch, and there are none here. The second
		// lists the ids that were not found.
		r = sd_bus_message_append_array(reply, 'i', NULL, 0);
		if (r >= 0)
			r = sd_bus_message_append_array(reply, 'i', pending.errors.data(),
				pending.errors.size() * sizeof(int32));
		if (r >= 0)
			r = sd_bus_send(NULL, reply, NULL);
		sd_bus_message_unref(reply);
		return r;
	}
	pending.call = sd_bus_message_ref(m);
	item->pending.push_back(pending);
	item->bridge->StartMenu(item, MenuSession::kShowHold);
	return 1;
}


// Sd-bus checks a call's arguments against these signatures before it calls a handler, so the read
// calls in the handlers must match them. Properties marked CONST may be cached by clients for as
// long as the item exists; the others have no such mark, and a new icon is announced by the
// NewIcon signal.
const sd_bus_vtable kItemVTable[] = {
	SD_BUS_VTABLE_START(0),
	SD_BUS_PROPERTY("Category", "s", item_property, 0,
		SD_BUS_VTABLE_PROPERTY_CONST),
	SD_BUS_PROPERTY("Id", "s", item_property, 0,
		SD_BUS_VTABLE_PROPERTY_CONST),
	SD_BUS_PROPERTY("Title", "s", item_property, 0,
		SD_BUS_VTABLE_PROPERTY_CONST),
	SD_BUS_PROPERTY("Status", "s", item_property, 0, 0),
	SD_BUS_PROPERTY("WindowId", "i", item_property, 0,
		SD_BUS_VTABLE_PROPERTY_CONST),
	SD_BUS_PROPERTY("IconName", "s", item_property, 0, 0),
	SD_BUS_PROPERTY("IconPixmap", "a(iiay)", item_property, 0, 0),
	SD_BUS_PROPERTY("OverlayIconName", "s", item_property, 0, 0),
	SD_BUS_PROPERTY("OverlayIconPixmap", "a(iiay)", item_property, 0, 0),
	SD_BUS_PROPERTY("AttentionIconName", "s", item_property, 0, 0),
	SD_BUS_PROPERTY("AttentionIconPixmap", "a(iiay)", item_property, 0, 0),
	SD_BUS_PROPERTY("AttentionMovieName", "s", item_property, 0, 0),
	SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", item_property, 0, 0),
	SD_BUS_PROPERTY("ItemIsMenu", "b", item_property, 0,
		SD_BUS_VTABLE_PROPERTY_CONST),
	SD_BUS_PROPERTY("Menu", "o", item_property, 0,
		SD_BUS_VTABLE_PROPERTY_CONST),
	SD_BUS_METHOD("ContextMenu", "ii", "", on_context_menu, 0),
	SD_BUS_METHOD("Activate", "ii", "", on_activate, 0),
	SD_BUS_METHOD("SecondaryActivate", "ii", "", on_secondary_activate, 0),
	SD_BUS_METHOD("Scroll", "is", "", on_scroll, 0),
	SD_BUS_SIGNAL("NewTitle", "", 0),
	SD_BUS_SIGNAL("NewIcon", "", 0),
	SD_BUS_SIGNAL("NewAttentionIcon", "", 0),
	SD_BUS_SIGNAL("NewOverlayIcon", "", 0),
	SD_BUS_SIGNAL("NewToolTip", "", 0),
	SD_BUS_SIGNAL("NewStatus", "s", 0),
	SD_BUS_VTABLE_END
};


// GetLayout, AboutToShow and AboutToShowGroup may answer after their handlers have returned; the
// remaining methods reply at once from the last layout.
const sd_bus_vtable kMenuVTable[] = {
	SD_BUS_VTABLE_START(0),
	SD_BUS_PROPERTY("Version", "u", menu_property, 0,
		SD_BUS_VTABLE_PROPERTY_CONST),
	SD_BUS_PROPERTY("TextDirection", "s", menu_property, 0,
		SD_BUS_VTABLE_PROPERTY_CONST),
	SD_BUS_PROPERTY("Status", "s", menu_property, 0, 0),
	SD_BUS_PROPERTY("IconThemePath", "as", menu_property, 0,
		SD_BUS_VTABLE_PROPERTY_CONST),
	SD_BUS_METHOD("GetLayout", "iias", "u(ia{sv}av)", on_get_layout, 0),
	SD_BUS_METHOD("GetGroupProperties", "aias", "a(ia{sv})",
		on_get_group_properties, 0),
	SD_BUS_METHOD("GetProperty", "is", "v", on_get_property, 0),
	SD_BUS_METHOD("Event", "isvu", "", on_event, 0),
	SD_BUS_METHOD("EventGroup", "a(isvu)", "ai", on_event_group, 0),
	SD_BUS_METHOD("AboutToShow", "i", "b", on_about_to_show, 0),
	SD_BUS_METHOD("AboutToShowGroup", "ai", "aiai", on_about_to_show_group,
		0),
	SD_BUS_SIGNAL("ItemsPropertiesUpdated", "a(ia{sv})a(ias)", 0),
	SD_BUS_SIGNAL("LayoutUpdated", "ui", 0),
	SD_BUS_SIGNAL("ItemActivationRequested", "iu", 0),
	SD_BUS_VTABLE_END
};


int
on_wake(sd_event_source* source, int fd, uint32_t revents, void* userdata)
{
	// Points to the function that fWakeHook owns; it must exist as long as the event loop can call
	// this.
	std::function<void()>* run = (std::function<void()>*)userdata;
	(*run)();
	return 0;
}


int
on_name_owner_changed(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
	const char* name;
	const char* oldOwner;
	const char* newOwner;
	// A signal that cannot be read is ignored. Zero lets sd-bus go on to other handlers of the
	// same message.
	if (sd_bus_message_read(m, "sss", &name, &oldOwner, &newOwner) < 0)
		return 0;
	((TrayBridge*)userdata)->NameOwnerChanged(name, oldOwner, newOwner);
	return 0;
}


int
on_watcher_owner(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
	const char* owner = NULL;
	// GetNameOwner fails with an error when nobody owns the name, so an error reply is the usual
	// sign that no watcher runs. WatcherOwner gets NULL for it.
	if (sd_bus_message_is_method_error(m, NULL)
		|| sd_bus_message_read(m, "s", &owner) < 0)
		owner = NULL;
	((TrayBridge*)userdata)->WatcherOwner(owner);
	return 0;
}


int
on_name_acquired(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
	TrayBridge::Item* item = item_of(userdata);
	// The reply has come, so the slot is done with. The unref returns NULL, which leaves nothing
	// for _DestroyItem to release a second time.
	item->nameSlot = sd_bus_slot_unref(item->nameSlot);
	const sd_bus_error* failure = sd_bus_message_get_error(m);
	if (failure != NULL) {
		session_log("Deskbar: tray item %d cannot own the bus name %s: %s",
			(int)item->id, item->busName.c_str(), failure->message);
		return 0;
	}
	item->nameOwned = true;
	// The watcher may be known before or after this reply. If it is known, the item registers now;
	// otherwise _WatcherAppeared does it when one comes, because nameOwned is set.
	if (item->bridge->HasWatcher())
		item->bridge->Register(item);
	return 0;
}


int
on_registered(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
	TrayBridge::Item* item = item_of(userdata);
	// Cleared whether the watcher accepted or not, so that the slot stands for a registration
	// under way and nothing else.
	item->registerSlot = sd_bus_slot_unref(item->registerSlot);
	const sd_bus_error* failure = sd_bus_message_get_error(m);
	if (failure != NULL) {
		session_log("Deskbar: the StatusNotifierWatcher did not take tray "
			"item %d \"%s\": %s", (int)item->id, item->name.c_str(),
			failure->message);
		return 0;
	}
	item->registered = true;
	session_log("Deskbar: tray item %d \"%s\" is on the panel as %s",
		(int)item->id, item->name.c_str(), item->busName.c_str());
	return 0;
}


int
on_pending_timeout(sd_event_source* source, uint64_t usec, void* userdata)
{
	TrayBridge::Item* item = item_of(userdata);
	// AnswerPending releases the timer too; since it is NULL by then, that does nothing.
	item->pendingTimer = sd_event_source_unref(item->pendingTimer);
	item->bridge->AnswerPending(item, true);
	return 0;
}

}	// namespace


TrayBridge::TrayBridge(TrayInput& input)
	:
	fInput(input),
	fQueue(std::make_shared<Queue>()),
	fRunning(false),
	fEvent(NULL),
	fControl(NULL)
{
}


TrayBridge::~TrayBridge()
{
	Stop();
}


status_t
TrayBridge::Start()
{
	if (fRunning)
		return B_OK;
	// This connection only follows the watcher and the panel's comings and goings. The items open
	// their own in _CreateItem, all attached to the same event loop, so that every callback runs
	// on the one bus thread.
	int r = sd_bus_open_user(&fControl);
	if (r < 0) {
		fControl = NULL;
		return StatusForErrno(-r);
	}
	fQueue->fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	if (fQueue->fd < 0 || sd_event_new(&fEvent) < 0) {
		fControl = sd_bus_flush_close_unref(fControl);
		return B_NO_MEMORY;
	}
	sd_bus_set_method_call_timeout(fControl, kCallTimeout);
	sd_bus_attach_event(fControl, fEvent, SD_EVENT_PRIORITY_NORMAL);

	// The wake-up function keeps its own share of the queue, as the menu hooks do, and so does not
	// depend on the bridge's member.
	std::shared_ptr<Queue> queue = fQueue;
	// The loop's wake-up: everything queued runs on the bus thread.
	auto run = new std::function<void()>([queue]() {
		// Reading sets the counter back to 0 and must come before the jobs are taken. In the other
		// order, a push between the two steps would have its wake-up read away and its job left
		// lying until the next push.
		uint64_t count;
		ssize_t ignored = read(queue->fd, &count, sizeof(count));
		(void)ignored;
		std::deque<std::function<void()>> work;
		{
			std::lock_guard<std::mutex> locker(queue->lock);
			// The jobs are moved out and run without the lock, so a job may push further work
			// without a deadlock. Such work waits for the next wake-up.
			work.swap(queue->work);
		}
		for (std::function<void()>& job : work)
			job();
	});
	sd_event_source* wake = NULL;
	sd_event_add_io(fEvent, &wake, fQueue->fd, EPOLLIN, on_wake, run);
	// A floating source is held by the event loop itself, so the reference can be given up on the
	// next line and the source lives until the loop is freed. The function it calls is not part of
	// it and stays in fWakeHook.
	sd_event_source_set_floating(wake, 1);
	sd_event_source_unref(wake);
	fWakeHook.reset(run);

	// The match is asked for before the current owner. The bus handles both in that order, so a
	// watcher that appears in between is reported by the signal and is not missed.
	sd_bus_match_signal_async(fControl, NULL, "org.freedesktop.DBus",
		"/org/freedesktop/DBus", "org.freedesktop.DBus", "NameOwnerChanged",
		on_name_owner_changed, NULL, this);
	sd_bus_call_method_async(fControl, NULL, "org.freedesktop.DBus",
		"/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
		on_watcher_owner, this, "s", kWatcherName);

	// Set before the thread starts; it makes a second Start return at once and tells Stop that
	// there is a thread to join.
	fRunning = true;
	fThread = std::thread([this]() { sd_event_loop(fEvent); });
	return B_OK;
}


// Shuts down in a fixed order: the bus thread destroys the items and leaves its loop, the thread
// is joined, the queue is closed, and only then are the connection, the loop and the eventfd
// released. It must not be called on the bus thread, which it joins.
void
TrayBridge::Stop()
{
	if (!fRunning)
		return;
	fRunning = false;
	// The items belong to the bus thread, so they are destroyed there, after the work queued
	// earlier. Sessions that still wait are answered with -1 on the way and let their window
	// threads go on.
	_Push([this]() {
		std::map<int32, Item*> items;
		items.swap(fItems);
		for (auto& entry : items)
			_DestroyItem(entry.second);
		if (!fWatcher.empty())
			session_log("Deskbar: tray items taken off the panel");
		sd_event_exit(fEvent, 0);
	});
	fThread.join();
	{
		std::lock_guard<std::mutex> locker(fQueue->lock);
		// From here on the hooks of sessions that outlive the bridge push nothing. Jobs that came
		// too late for the loop are cleared, since they hold a pointer to the bridge.
		fQueue->closed = true;
		fQueue->work.clear();
	}
	fInput.Clear();
	fControl = sd_bus_flush_close_unref(fControl);
	fEvent = sd_event_unref(fEvent);
	close(fQueue->fd);
	fQueue->fd = -1;
	// Released after the event loop, whose wake-up source holds a bare pointer to this function.
	fWakeHook.reset();
}


void
TrayBridge::SetItems(const std::vector<ItemInfo>& items)
{
	// The list is copied into the job, so the caller may change or free its own right away.
	// Changes take effect later, on the bus thread.
	_Push([this, items]() { _ApplyItems(items); });
}


// Takes over one reference to the picture and drops it whether or not the icon changed. The
// pixmaps are worked out on the calling thread; only a non-NULL result is sent to the bus thread,
// so an icon drawn again without a change causes no bus traffic.
void
TrayBridge::IconDrawn(BView* view, cairo_surface_t* picture)
{
	IconPixmaps pixmaps = fIcons.Changed(view, picture);
	if (pixmaps != NULL)
		_Push([this, view, pixmaps]() { IconsChanged(view, pixmaps); });
	// The picture is released under the cairo lock, which is taken after the job has been pushed
	// and so is not held during that step.
	CairoLocker locker(cairo_lock());
	cairo_surface_destroy(picture);
}


void
TrayBridge::_Push(std::function<void()> work)
{
	fQueue->Push(std::move(work));
}


// Brings fItems in line with the list by comparing ids: with items 1 and 2 present and a list of 2
// and 3, item 1 is destroyed, item 2 gets its new frame and item 3 is created. An item that stays
// keeps its connection, its menu and its place on the panel.
void
TrayBridge::_ApplyItems(const std::vector<ItemInfo>& items)
{
	std::set<int32> wanted;
	for (const ItemInfo& info : items)
		wanted.insert(info.id);
	for (auto it = fItems.begin(); it != fItems.end();) {
		if (wanted.count(it->first) == 0) {
			Item* item = it->second;
			// Taken out of the map before it is destroyed, so that a lookup by id no longer finds
			// it; erase also returns the next valid iterator.
			it = fItems.erase(it);
			_DestroyItem(item);
		} else
			++it;
	}
	for (const ItemInfo& info : items) {
		Item* item = _FindItem(info.id);
		if (item == NULL)
			_CreateItem(info);
		else
			item->frame = info.frame;
	}
	// Pictures of views that left the tray go with them.
	std::set<BView*> views;
	for (const ItemInfo& info : items)
		views.insert(info.view);
	for (auto it = fPixmaps.begin(); it != fPixmaps.end();) {
		if (views.count(it->first) == 0)
			it = fPixmaps.erase(it);
		else
			++it;
	}
	// Gives the icon cache the same set of views, so that it and fPixmaps are cut down together.
	fIcons.Keep(views);
}


void
TrayBridge::_CreateItem(const ItemInfo& info)
{
	Item* item = new Item;
	item->bridge = this;
	item->id = info.id;
	item->name = info.name;
	item->view = info.view;
	item->frame = info.frame;
	// Entered into the map before the connection is opened; an item that gets none is thus still
	// known and is destroyed like the others.
	fItems[info.id] = item;

	char name[96];
	// Process 1234 and item 7 give "org.kde.StatusNotifierItem-1234-7". The fixed part has 27
	// characters and two ints need at most 11 each, so with the dash and the final null 51 of the
	// 96 bytes can be used.
	snprintf(name, sizeof(name), "org.kde.StatusNotifierItem-%d-%d",
		(int)getpid(), (int)info.id);
	item->busName = name;

	// Every item serves the same two object paths, and one connection cannot hold the same
	// interface twice at a path. Hence a connection for each item.
	int r = sd_bus_open_user(&item->bus);
	if (r < 0) {
		item->bus = NULL;
		session_log("Deskbar: tray item %d gets no bus connection: %s",
			(int)info.id, strerror(-r));
		return;
	}
	sd_bus_set_method_call_timeout(item->bus, kCallTimeout);
	sd_bus_attach_event(item->bus, fEvent, SD_EVENT_PRIORITY_NORMAL);
	// Both objects are in place before the name is requested, so a panel that calls as soon as the
	// name appears finds them. The item is their userdata, which is why _DestroyItem releases the
	// slots before it deletes the item.
	sd_bus_add_object_vtable(item->bus, &item->itemSlot, kItemPath,
		kItemInterface, kItemVTable, item);
	sd_bus_add_object_vtable(item->bus, &item->menuSlot, kMenuPath,
		kMenuInterface, kMenuVTable, item);
	sd_bus_request_name_async(item->bus, &item->nameSlot, name, 0,
		on_name_acquired, item);
}


// Releases everything that can still call back with this item as userdata, then the connection,
// then the item itself. The caller must have taken it out of fItems already. A layout that arrives
// later finds no item under the id, and Exported ends its session.
void
TrayBridge::_DestroyItem(Item* item)
{
	// A menu the panel shows for it ends without a choice.
	if (item->session != NULL)
		item->session->Decide(-1);
	// These calls are released without an answer, as the connection they came in on is closed
	// below.
	for (PendingCall& pending : item->pending)
		sd_bus_message_unref(pending.call);
	item->pending.clear();
	item->pendingTimer = sd_event_source_unref(item->pendingTimer);
	item->registerSlot = sd_bus_slot_unref(item->registerSlot);
	item->nameSlot = sd_bus_slot_unref(item->nameSlot);
	item->itemSlot = sd_bus_slot_unref(item->itemSlot);
	item->menuSlot = sd_bus_slot_unref(item->menuSlot);
	if (item->bus != NULL) {
		// Closing the connection takes its name away, and the watcher
		// drops the item from the panel at that moment.
		sd_bus_detach_event(item->bus);
		item->bus = sd_bus_flush_close_unref(item->bus);
		if (item->registered) {
			session_log("Deskbar: tray item %d \"%s\" left the panel",
				(int)item->id, item->name.c_str());
		}
	}
	delete item;
}


TrayBridge::Item*
TrayBridge::_FindItem(int32 id)
{
	auto found = fItems.find(id);
	return found != fItems.end() ? found->second : NULL;
}


void
TrayBridge::WatcherOwner(const char* owner)
{
	if (owner != NULL && owner[0] != '\0')
		_WatcherAppeared(owner);
	else {
		session_log("Deskbar: no StatusNotifierWatcher on the session bus");
		// Reported although there was no watcher before either, so that the receiver learns the
		// state at the start and not only later changes.
		if (fPanelChanged)
			fPanelChanged(false);
	}
}


void
TrayBridge::_WatcherAppeared(const std::string& owner)
{
	// The same owner can be reported by the signal and by the reply to GetNameOwner; the second
	// report must not register everything again.
	if (fWatcher == owner)
		return;
	fWatcher = owner;
	session_log("Deskbar: tray items go to the desktop's panel through "
		"StatusNotifierItem (watcher %s)", owner.c_str());
	for (auto& entry : fItems) {
		// A new watcher has not accepted the item yet. Items still waiting for their bus name are
		// left to on_name_acquired.
		entry.second->registered = false;
		if (entry.second->nameOwned)
			Register(entry.second);
	}
	if (fPanelChanged)
		fPanelChanged(true);
}


void
TrayBridge::_WatcherVanished()
{
	// Without a watcher there is nothing to take back, and the panel's absence is not reported a
	// second time.
	if (fWatcher.empty())
		return;
	fWatcher.clear();
	session_log("Deskbar: the StatusNotifierWatcher left the session bus");
	for (auto& entry : fItems) {
		Item* item = entry.second;
		item->registered = false;
		// Drops a registration still under way, so that a late reply from the old watcher cannot
		// mark the item as registered.
		item->registerSlot = sd_bus_slot_unref(item->registerSlot);
	}
	if (fPanelChanged)
		fPanelChanged(false);
}


void
TrayBridge::_PeerVanished(const std::string& name)
{
	for (auto& entry : fItems) {
		Item* item = entry.second;
		// Only the peer that last asked for this item's menu is followed; another client that
		// leaves the bus must not end a menu the panel is showing.
		if (item->menuPeer != name)
			continue;
		// The panel that asked for the menu is gone mid-menu: Go ends
		// without a choice, and its calls are nobody's to answer.
		if (item->session != NULL)
			item->session->Decide(-1);
		for (auto it = item->pending.begin(); it != item->pending.end();) {
			const char* sender = sd_bus_message_get_sender(it->call);
			// Calls of other clients may wait in the same list, so each sender is compared. The
			// others stay and are answered by AnswerPending.
			if (sender != NULL && name == sender) {
				sd_bus_message_unref(it->call);
				it = item->pending.erase(it);
			} else
				++it;
		}
		item->menuPeer.clear();
	}
}


void
TrayBridge::NameOwnerChanged(const char* name, const char* oldOwner,
	const char* newOwner)
{
	if (strcmp(name, kWatcherName) == 0) {
		if (newOwner[0] != '\0') {
			// A new watcher (a panel restarted) knows nothing of the
			// items: they register with it again.
			fWatcher.clear();
			_WatcherAppeared(newOwner);
		} else
			_WatcherVanished();
	} else if (name[0] == ':' && newOwner[0] == '\0')
		_PeerVanished(name);
}


void
TrayBridge::Register(Item* item)
{
	if (item->bus == NULL)
		return;
	// Releasing the slot of an earlier call cancels it, so on_registered runs for the latest
	// registration only.
	item->registerSlot = sd_bus_slot_unref(item->registerSlot);
	int r = sd_bus_call_method_async(item->bus, &item->registerSlot,
		kWatcherName, kWatcherPath, kWatcherName,
		"RegisterStatusNotifierItem", on_registered, item, "s",
		item->busName.c_str());
	if (r < 0) {
		session_log("Deskbar: cannot register tray item %d: %s",
			(int)item->id, strerror(-r));
	}
}


void
TrayBridge::Press(Item* item, uint32 buttons,
	std::shared_ptr<MenuSession> session)
{
	// The middle of the frame: left 100 and right 116 give x = 108.
	BPoint center((item->frame.left + item->frame.right) / 2,
		(item->frame.top + item->frame.bottom) / 2);
	// Click refuses when it cannot take the press. A call of the panel's that waits for this menu
	// is then answered by the pending timer, since no layout comes.
	if (!fInput.Click(item->id, center, buttons, session)) {
		session_log("Deskbar: tray item %d is busy; the panel's press is "
			"dropped", (int)item->id);
	}
}


// Makes sure a kExport session is on its way and that the waiting calls have a time limit. The
// caller queues its call first. The layout comes back through the session's hook to Exported,
// which answers all waiting calls together.
void
TrayBridge::StartMenu(Item* item, bigtime_t hold)
{
	std::shared_ptr<MenuSession> current = item->session;
	// An opening counts as on its way while it has no layout and is younger than kMenuWait. After
	// that the press is taken as lost and a new one is made, so one dropped press cannot block the
	// menu for good.
	if (current != NULL && current->SessionMode() == MenuSession::kExport
		&& current->Layout() == NULL
		&& system_time() - item->sessionStarted < (bigtime_t)kMenuWait) {
		// One is on its way already; its layout answers this call too.
		current->Prolong(hold);
	} else {
		std::shared_ptr<MenuSession> made = _NewSession(item,
			MenuSession::kExport);
		// Set before the press, because the window thread may reach Redirect as soon as the press
		// is delivered.
		made->SetFetchHold(hold);
		if (item->session != NULL)
			item->session->Decide(-1);
		item->session = made;
		item->sessionStarted = system_time();
		Press(item, B_SECONDARY_MOUSE_BUTTON, made);
	}
	if (item->pendingTimer == NULL && !item->pending.empty()) {
		// The time is relative to now. An accuracy of 0 selects sd-event's default, so the timer
		// may fire a little late.
		sd_event_add_time_relative(fEvent, &item->pendingTimer,
			CLOCK_MONOTONIC, kMenuWait, 0, on_pending_timeout, item);
	}
}


// Serves a click that comes after the menu's session has ended. The replicant is pressed again,
// and Redirect returns at once the item whose labels match those of id in the layout the panel
// saw. The session is not stored in the item, because nobody answers it.
void
TrayBridge::Choose(Item* item, int32 id)
{
	std::shared_ptr<MenuSession> session = _NewSession(item,
		MenuSession::kChoose);
	session->SetChoice(item->layout, id);
	Press(item, B_SECONDARY_MOUSE_BUTTON, session);
}


std::shared_ptr<MenuSession>
TrayBridge::_NewSession(Item* item, int32 mode)
{
	// The hook runs on the window thread and names its own session, which
	// it must not keep alive: a weak pointer, set once the session exists.
	std::shared_ptr<Queue> queue = fQueue;
	int32 id = item->id;
	// The session does not exist yet when its hook is made, so the hook gets a shared box that is
	// filled further down. With a strong pointer in the box, session and hook would keep each
	// other alive forever.
	auto self = std::make_shared<std::weak_ptr<MenuSession>>();
	std::shared_ptr<MenuSession> session = std::make_shared<MenuSession>(
		(MenuSession::Mode)mode,
		[this, queue, id, self](std::shared_ptr<MenuLayout> layout) {
			std::weak_ptr<MenuSession> weak = *self;
			// Runs on the window thread and only hands the layout over, as the hook must not
			// block. The item is looked up by id on the bus thread, because it may be destroyed in
			// the meantime.
			queue->Push([this, id, weak, layout]() {
				Exported(id, weak.lock(), layout);
			});
		});
	*self = session;
	return session;
}


// Makes a new layout the item's current one and answers the calls that wait for it. Layouts of
// kChoose sessions arrive here too, so the panel also learns of changes seen during a late click.
void
TrayBridge::Exported(int32 itemID, std::shared_ptr<MenuSession> session,
	std::shared_ptr<MenuLayout> layout)
{
	Item* item = _FindItem(itemID);
	if (item == NULL) {
		// Nobody is left to answer the session, so the window thread is let go now and need not
		// wait for the hold to end.
		if (session != NULL)
			session->Decide(-1);
		return;
	}
	bool changed = item->layout == NULL || !layout->SameAs(*item->layout);
	// With a last revision of 4, an equal menu is published as 4 again and a changed one as 5.
	layout->revision = changed ? ++item->revision : item->revision;
	// Replaced even when the contents are equal: handle_event compares this pointer with the
	// session's layout to see whether a click belongs to the waiting session.
	item->layout = layout;
	if (changed && item->bus != NULL) {
		// The parent 0 says that the whole menu may have changed. An equal layout sends no signal
		// and so spares the panel a new fetch.
		sd_bus_emit_signal(item->bus, kMenuPath, kMenuInterface,
			"LayoutUpdated", "ui", layout->revision, (int32)0);
	}
	AnswerPending(item, false);
}


void
TrayBridge::AnswerPending(Item* item, bool timedOut)
{
	if (timedOut && !item->pending.empty()) {
		session_log("Deskbar: tray item %d made no menu in time; the panel "
			"gets the last one", (int)item->id);
	}
	std::vector<PendingCall> pending;
	// The list is emptied before any reply is sent; the calls handled below belong to this
	// function, which drops their references.
	pending.swap(item->pending);
	item->pendingTimer = sd_event_source_unref(item->pendingTimer);
	std::shared_ptr<const MenuLayout> layout = layout_or_empty(item);
	for (PendingCall& call : pending) {
		switch (call.kind) {
			case PendingCall::kGetLayout:
				reply_layout(call.call, *layout, call.parent, call.depth,
					call.names);
				break;
			case PendingCall::kAboutToShow:
				// Always worth fetching again: the menu was made just now.
				sd_bus_reply_method_return(call.call, "b", !timedOut);
				break;
			case PendingCall::kAboutToShowGroup:
			{
				sd_bus_message* reply = NULL;
				if (sd_bus_message_new_method_return(call.call, &reply) < 0)
					break;
				int32 root = 0;
				// The first array holds the root's id when a new menu was made, and has zero
				// bytes, hence no entries, after a timeout.
				if (sd_bus_message_append_array(reply, 'i', &root,
						timedOut ? 0 : sizeof(root)) >= 0
					&& sd_bus_message_append_array(reply, 'i',
						call.errors.data(),
						call.errors.size() * sizeof(int32)) >= 0)
					sd_bus_send(NULL, reply, NULL);
				sd_bus_message_unref(reply);
				break;
			}
		}
		sd_bus_message_unref(call.call);
	}
}


void
TrayBridge::IconsChanged(BView* view,
	std::shared_ptr<std::vector<IconPixmap>> pixmaps)
{
	// The map shares ownership of the pixmaps. View serves as a key and is compared here, never
	// called, since this runs outside its window's thread.
	fPixmaps[view] = pixmaps;
	for (auto& entry : fItems) {
		Item* item = entry.second;
		if (item->view != view || item->bus == NULL)
			continue;
		// The signal carries no data; a panel reads IconPixmap again, which must therefore be
		// stored first.
		sd_bus_emit_signal(item->bus, kItemPath, kItemInterface, "NewIcon",
			"");
		if (fIconEmitted)
			fIconEmitted(item->id);
	}
}


// The pointer stays good until the view's entry is replaced or erased, so it is meant for
// immediate use on the bus thread. NULL means that no picture has come yet, and write_pixmaps
// sends an empty list for it.
const std::vector<IconPixmap>*
TrayBridge::PixmapsOf(BView* view) const
{
	auto found = fPixmaps.find(view);
	return found != fPixmaps.end() ? found->second.get() : NULL;
}

} // namespace BPrivate
