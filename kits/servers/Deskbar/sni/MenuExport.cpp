// MenuExport.cpp: walking a popup menu into a layout, and the session that
// stands in for the menu window while the panel shows it.
#include "MenuExport.h"

#include <Menu.h>
#include <MenuItem.h>
#include <PopUpMenu.h>

#include <algorithm>
#include <chrono>

namespace BPrivate {

bool
MenuLayout::IsChoosable(int32 id) const
{
	if (id <= 0 || !Has(id))
		return false;
	const MenuNode& node = nodes[id];
	return !node.separator && !node.submenu && node.enabled;
}


std::vector<std::string>
MenuLayout::PathOf(int32 id) const
{
	std::vector<std::string> path;
	// Every parent comes before its children, so this ends at the top.
	while (id > 0 && Has(id)) {
		path.insert(path.begin(), nodes[id].label);
		id = nodes[id].parent;
	}
	return path;
}


bool
MenuLayout::SameAs(const MenuLayout& other) const
{
	if (nodes.size() != other.nodes.size())
		return false;
	for (size_t i = 0; i < nodes.size(); i++) {
		const MenuNode& a = nodes[i];
		const MenuNode& b = other.nodes[i];
		if (a.parent != b.parent || a.label != b.label
			|| a.separator != b.separator || a.enabled != b.enabled
			|| a.submenu != b.submenu || a.toggle != b.toggle
			|| a.marked != b.marked || a.children != b.children)
			return false;
	}
	return true;
}


namespace {

void
walk(BMenu* menu, int32 parent, int32 depth, MenuLayout* layout,
	std::vector<BMenuItem*>* items)
{
	// In radio mode every item shows as one of a group; otherwise only a
	// marked item shows its mark, as the kit draws it.
	bool radio = menu->IsRadioMode();
	for (int32 i = 0; i < menu->CountItems(); i++) {
		if ((int32)layout->nodes.size() >= kMaxMenuItems)
			return;
		BMenuItem* item = menu->ItemAt(i);
		MenuNode node;
		node.parent = parent;
		node.separator = dynamic_cast<BSeparatorItem*>(item) != NULL;
		if (!node.separator) {
			node.label = item->Label() != NULL ? item->Label() : "";
			node.enabled = item->IsEnabled() && menu->IsEnabled();
			node.marked = item->IsMarked();
			if (radio)
				node.toggle = MenuNode::kToggleRadio;
			else if (node.marked)
				node.toggle = MenuNode::kToggleCheckmark;
		}
		BMenu* submenu = item->Submenu();
		node.submenu = submenu != NULL;
		int32 id = (int32)layout->nodes.size();
		layout->nodes.push_back(node);
		layout->nodes[parent].children.push_back(id);
		items->push_back(item);
		if (submenu != NULL && depth + 1 < kMaxMenuDepth)
			walk(submenu, id, depth + 1, layout, items);
	}
}

}	// namespace


void
export_menu(BMenu* menu, MenuLayout* layout, std::vector<BMenuItem*>* items)
{
	layout->nodes.clear();
	items->clear();
	MenuNode root;
	root.submenu = true;
	layout->nodes.push_back(root);
	items->push_back(NULL);
	walk(menu, 0, 0, layout, items);
}


std::string
dbusmenu_label(const std::string& label)
{
	std::string escaped;
	escaped.reserve(label.size());
	for (char c : label) {
		if (c == '_')
			escaped += '_';
		escaped += c;
	}
	return escaped;
}


MenuSession::MenuSession(Mode mode, ExportHook hook)
	:
	fMode(mode),
	fHook(hook),
	fChoice(-1),
	fFetchHold(kFetchHold),
	fWaiting(false),
	fOpened(false),
	fDecided(false),
	fDecision(-1)
{
}


void
MenuSession::SetChoice(std::shared_ptr<const MenuLayout> from, int32 id)
{
	fFrom = from;
	fChoice = id;
}


void
MenuSession::SetWhere(BPoint where)
{
	fWhere = where;
}


void
MenuSession::SetFetchHold(bigtime_t hold)
{
	std::lock_guard<std::mutex> locker(fLock);
	fFetchHold = hold;
}


bool
MenuSession::Redirect(BPopUpMenu* menu, BPoint* where, BMenuItem** chosen)
{
	if (fMode == kPlace) {
		*where = fWhere;
		return false;
	}

	std::shared_ptr<MenuLayout> layout = std::make_shared<MenuLayout>();
	std::vector<BMenuItem*> items;
	export_menu(menu, layout.get(), &items);
	{
		std::lock_guard<std::mutex> locker(fLock);
		fLayout = layout;
		// The panel may answer as soon as the hook hands the layout out,
		// before this thread reaches _Wait: from here on the session
		// waits, so that an "opened" or a click coming that early counts.
		if (fMode == kExport) {
			fWaiting = true;
			fStart = std::chrono::steady_clock::now();
		}
	}
	if (fHook)
		fHook(layout);

	if (fMode == kChoose) {
		// The same path, not the same id: an account added since the
		// panel's copy was made moves every later item.
		*chosen = NULL;
		if (fFrom != NULL && fFrom->IsChoosable(fChoice)) {
			std::vector<std::string> wanted = fFrom->PathOf(fChoice);
			for (size_t id = 1; id < layout->nodes.size(); id++) {
				if (layout->IsChoosable((int32)id)
					&& layout->PathOf((int32)id) == wanted) {
					*chosen = items[id];
					break;
				}
			}
		}
		return true;
	}

	*chosen = _Wait(items);
	return true;
}


BMenuItem*
MenuSession::_Wait(const std::vector<BMenuItem*>& items)
{
	std::unique_lock<std::mutex> locker(fLock);
	while (!fDecided) {
		// Opened() and Prolong() may move the end while this waits.
		std::chrono::steady_clock::time_point end = fOpened
			? fStart + std::chrono::microseconds(kOpenHold)
			: std::max(fStart + std::chrono::microseconds(fFetchHold),
				fProlonged);
		if (std::chrono::steady_clock::now() >= end) {
			fDecided = true;
			fDecision = -1;
			break;
		}
		fChanged.wait_until(locker, end);
	}
	fWaiting = false;
	int32 id = fDecision;
	if (fLayout == NULL || !fLayout->IsChoosable(id)
		|| (size_t)id >= items.size())
		return NULL;
	return items[id];
}


void
MenuSession::Opened()
{
	std::lock_guard<std::mutex> locker(fLock);
	if (!fOpened) {
		fOpened = true;
		fChanged.notify_all();
	}
}


void
MenuSession::Prolong(bigtime_t hold)
{
	std::lock_guard<std::mutex> locker(fLock);
	if (!fWaiting) {
		fFetchHold = std::max(fFetchHold, hold);
		return;
	}
	fProlonged = std::max(fProlonged, std::chrono::steady_clock::now()
		+ std::chrono::microseconds(hold));
	fChanged.notify_all();
}


void
MenuSession::Decide(int32 id)
{
	std::lock_guard<std::mutex> locker(fLock);
	if (fDecided)
		return;
	fDecided = true;
	fDecision = id;
	fChanged.notify_all();
}


bool
MenuSession::IsWaiting()
{
	std::lock_guard<std::mutex> locker(fLock);
	return fWaiting && !fDecided;
}


std::shared_ptr<MenuLayout>
MenuSession::Layout()
{
	std::lock_guard<std::mutex> locker(fLock);
	return fLayout;
}

} // namespace BPrivate
