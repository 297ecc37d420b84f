// TrayBridge.h: the Deskbar's tray items on the desktop's own panel, as
// StatusNotifierItems with com.canonical.dbusmenu menus (docs/deskbar.md).
//
// The Deskbar keeps hosting every replicant in its tray window exactly as
// before; the bridge shows each one on the panel as well and turns what the
// panel does back into the replicant's own events:
// - the icon is the view's own drawing (render_view after every update of
//   the window), offered at the panel's sizes (IconPixmap.h); NewIcon is
//   emitted whenever the picture changed;
// - Activate is a primary press and release at the view's centre (two
//   within the click speed make a double click), SecondaryActivate a
//   tertiary one, ContextMenu a secondary one whose menu opens as the kit's
//   popup at the panel's point;
// - the menu the panel draws itself comes from a secondary press whose
//   BPopUpMenu::Go is redirected to a MenuSession (MenuExport.h).
//
// Threads: one bus thread of the bridge's own runs every D-Bus connection
// (sd-bus on an sd-event loop): a control connection that follows the
// StatusNotifierWatcher's name, and one connection per item, whose name
// org.kde.StatusNotifierItem-<pid>-<id> goes when the item goes, so the
// panel drops it at once. Other threads only queue work for it. The bus
// thread never waits for the tray window: presses are posted without
// waiting for room, menus are answered when the window has made them, and
// every D-Bus call the bridge makes is bounded in time.
#ifndef _TRAY_BRIDGE_H
#define _TRAY_BRIDGE_H

#include <Messenger.h>
#include <Rect.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../TrayInput.h"
#include "IconPixmap.h"
#include "../TrayWindow.h"

typedef struct sd_bus sd_bus;
typedef struct sd_event sd_event;

namespace BPrivate {

class MenuSession;

class TrayBridge : public TrayHost {
public:
	typedef TrayItemInfo ItemInfo;

	// input: how presses reach the tray window (not owned; outlives the
	// bridge).
							TrayBridge(TrayInput& input);
	virtual					~TrayBridge();

	// Connects to the session bus, at the address every D-Bus client of
	// the session uses, and starts the bus thread. An error when there is
	// no session bus: the tray then shows only in the Deskbar's window.
			status_t		Start();
	// Takes every item off the panel (their names go, which watchers
	// follow) and ends the bus thread. Any thread but the bus thread; a
	// menu waiting for the panel returns NULL.
			void			Stop();

	// The items of the tray, in their order (any thread; the latest call
	// wins). New ones appear on the panel, gone ones leave it.
			void			SetItems(const std::vector<ItemInfo>& items);

	// Called on the bus thread whenever the items start or stop showing on
	// the panel (a watcher came or went). Set before Start().
			std::function<void(bool onPanel)> fPanelChanged;
	// Called on the bus thread right after an item's NewIcon went out
	// (benchmarks measure from a redraw to here). Set before Start().
			std::function<void(int32 id)> fIconEmitted;

	// TrayHost, window thread.
	virtual	void			IconDrawn(BView* view, cairo_surface_t* picture);

	// How long a call of the bridge's own may take; and how long a panel
	// waits for a menu that the window is slow to make (it then gets the
	// last one made, or an empty one).
	static constexpr uint64 kCallTimeout = 5000000;
	static constexpr uint64 kMenuWait = 5000000;

	struct Item;
	struct Queue;

private:
	friend struct Item;

			void			_Push(std::function<void()> work);
			void			_ApplyItems(const std::vector<ItemInfo>& items);
			void			_CreateItem(const ItemInfo& info);
			void			_DestroyItem(Item* item);
			Item*			_FindItem(int32 id);
			void			_WatcherAppeared(const std::string& owner);
			void			_WatcherVanished();
			void			_PeerVanished(const std::string& name);
			std::shared_ptr<MenuSession> _NewSession(Item* item,
								int32 mode);

public:
	// The bus thread's handlers (static trampolines call these).
			void			Register(Item* item);
			void			Press(Item* item, uint32 buttons,
								std::shared_ptr<MenuSession> session);
			void			StartMenu(Item* item, bigtime_t hold);
			void			Choose(Item* item, int32 id);
			void			Exported(int32 itemID,
								std::shared_ptr<MenuSession> session,
								std::shared_ptr<struct MenuLayout> layout);
			void			AnswerPending(Item* item, bool timedOut);
			void			IconsChanged(BView* view,
								std::shared_ptr<std::vector<IconPixmap>>
									pixmaps);
			void			NameOwnerChanged(const char* name,
								const char* oldOwner, const char* newOwner);
			void			WatcherOwner(const char* owner);
			const std::vector<IconPixmap>* PixmapsOf(BView* view) const;

			sd_event*		Event() const { return fEvent; }
			bool			HasWatcher() const
								{ return !fWatcher.empty(); }

private:
			TrayInput&		fInput;
			std::shared_ptr<Queue> fQueue;
			std::thread		fThread;
			bool			fRunning;

			// The bus thread's own.
			sd_event*		fEvent;
			sd_bus*			fControl;
			std::unique_ptr<std::function<void()>> fWakeHook;
			std::string		fWatcher;		// its unique name; empty: none
			std::map<int32, Item*> fItems;
			std::map<BView*, std::shared_ptr<std::vector<IconPixmap>>>
							fPixmaps;

			IconCache		fIcons;
};

} // namespace BPrivate

#endif // _TRAY_BRIDGE_H
