// MenuExport.h: a replicant's popup menu shown by the desktop's panel
// through com.canonical.dbusmenu.
//
// The panel draws the menu itself; all it gets is a tree of items with
// their labels and states (MenuLayout), and it answers with the id of the
// item the user clicked. The replicant builds and opens its BPopUpMenu as
// always: the bridge sends it a press with a MenuSession armed as the
// popup redirect (PopUpRedirect.h), so that Go hands the finished menu to
// the session instead of opening a window.
//
// Threads: Redirect runs on the replicant's window thread, which it holds
// while the panel shows the menu (as Go does for the kit's own menu
// window); every other call comes from the bridge's bus thread. The session
// never waits for the bus thread, and the bus thread never waits for the
// window: a session ends by itself when the panel says nothing (kFetchHold,
// kOpenHold), so a panel that never answers or vanishes mid-menu leaves Go
// returning NULL.
#ifndef _MENU_EXPORT_H
#define _MENU_EXPORT_H

#include <OS.h>
#include <Point.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PopUpRedirect.h"

class BMenu;
class BMenuItem;

namespace BPrivate {

// One item of an exported menu; node 0 is the menu itself.
struct MenuNode {
	enum {
		kToggleNone = 0,
		kToggleCheckmark,
		kToggleRadio,
	};
			int32			parent = -1;
			std::string		label;
			bool			separator = false;
			bool			enabled = true;
			bool			submenu = false;
			int32			toggle = kToggleNone;
			bool			marked = false;
			std::vector<int32> children;
};

// A menu as the panel sees it. Ids are the nodes' indices, given in the
// order of a walk from the top, so that two openings of an unchanged menu
// give the same ids.
struct MenuLayout {
	// Set by the bridge when the layout is published.
			uint32			revision = 0;
			std::vector<MenuNode> nodes;

			bool			Has(int32 id) const
								{ return id >= 0
									&& (size_t)id < nodes.size(); }
	// An item the user can choose: enabled, neither a separator nor a
	// submenu's item.
			bool			IsChoosable(int32 id) const;
	// The labels from the top down to id, which name an item across two
	// openings of a menu whose other items changed meanwhile.
			std::vector<std::string> PathOf(int32 id) const;
			bool			SameAs(const MenuLayout& other) const;
};

// Menus larger than this are cut off where they pass it: a replicant gone
// wrong must not make the Deskbar send the panel a menu without end.
static const int32 kMaxMenuItems = 4096;
static const int32 kMaxMenuDepth = 16;

// Walks menu into layout; items[id] is the item of each node (NULL for
// node 0). Window thread, the menu not shown.
void export_menu(BMenu* menu, MenuLayout* layout,
	std::vector<BMenuItem*>* items);

// dbusmenu labels use '_' for the mnemonic: a literal one is doubled.
std::string dbusmenu_label(const std::string& label);

class MenuSession : public PopUpRedirect {
public:
	enum Mode {
		// Hand the layout to the panel and wait for its choice.
		kExport,
		// The panel chose an item of an earlier opening: pick the item of
		// the same path in this one, at once.
		kChoose,
		// The kit's own menu, opened at a point the panel gave.
		kPlace,
	};

	// Called on the window thread with each new layout; must not block.
	typedef std::function<void(std::shared_ptr<MenuLayout>)> ExportHook;

							MenuSession(Mode mode, ExportHook hook);

	// kChoose: the item to pick, as a node of an earlier layout.
			void			SetChoice(std::shared_ptr<const MenuLayout> from,
								int32 id);
	// kPlace: where the menu opens (screen coordinates).
			void			SetWhere(BPoint where);
	// kExport: how long Go waits for a sign that the panel shows the menu
	// (kFetchHold unless set).
			void			SetFetchHold(bigtime_t hold);

	virtual	bool			Redirect(BPopUpMenu* menu, BPoint* where,
								BMenuItem** chosen);

	// Bus thread. The panel said it shows the menu (the "opened" event;
	// such a panel also says when it closes): wait for its choice longer.
	// Panels that say neither (AboutToShow alone) get kFetchHold, and a
	// later click is served by a new opening (kChoose).
			void			Opened();
	// The panel's answer: a choosable id of Layout(), or -1 for none. The
	// first answer counts.
			void			Decide(int32 id);
	// Bus thread. The panel asked again (AboutToShow, or a read while an
	// opening is on its way): hold at least this long from now, or from
	// the moment the layout is handed out if it is not yet.
			void			Prolong(bigtime_t hold);
	// Go waits in this session for the panel's answer: from the moment the
	// layout is handed to the hook until an answer or the end of the hold.
			bool			IsWaiting();
	// The layout handed out; NULL before.
			std::shared_ptr<MenuLayout> Layout();
			Mode			SessionMode() const { return fMode; }

	// The panel merely read the layout (it does so when an item appears):
	// Go returns NULL after this long without a sign that it shows.
	static constexpr bigtime_t kFetchHold = 500000;
	// The panel asked with AboutToShow: it is about to show the menu, and
	// its "opened" may take a moment to come.
	static constexpr bigtime_t kShowHold = 2000000;
	// The panel shows the menu: an answer is awaited this long at most.
	static constexpr bigtime_t kOpenHold = 15000000;

private:
			BMenuItem*		_Wait(const std::vector<BMenuItem*>& items);

			const Mode		fMode;
			ExportHook		fHook;
			BPoint			fWhere;
			std::shared_ptr<const MenuLayout> fFrom;
			int32			fChoice;

			std::mutex		fLock;
			std::condition_variable fChanged;
			// Guarded by fLock.
			std::shared_ptr<MenuLayout> fLayout;
			bigtime_t		fFetchHold;
			bool			fWaiting;
			std::chrono::steady_clock::time_point fStart;
			std::chrono::steady_clock::time_point fProlonged;
			bool			fOpened;
			bool			fDecided;
			int32			fDecision;
};

} // namespace BPrivate

#endif // _MENU_EXPORT_H
