// Tests of the Deskbar's menu export (kits/servers/Deskbar/sni/MenuExport.h):
// a popup menu walked into the layout the panel gets, and the session that
// stands in for the menu window while the panel shows it.
#include <Menu.h>
#include <Message.h>
#include <MenuItem.h>
#include <PopUpMenu.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "MenuExport.h"

using BPrivate::MenuLayout;
using BPrivate::MenuNode;
using BPrivate::MenuSession;

namespace {

// A menu of every kind of item: plain, disabled, marked, a separator, a
// submenu in radio mode, a submenu within a submenu.
BPopUpMenu*
make_menu(bool extraFirst = false)
{
	BPopUpMenu* menu = new BPopUpMenu(NULL, false, false);
	if (extraFirst)
		menu->AddItem(new BMenuItem("Extra", new BMessage('Text')));
	menu->AddItem(new BMenuItem("Plain_Name", new BMessage('Tpln')));
	BMenuItem* disabled = new BMenuItem("Disabled", new BMessage('Tdis'));
	disabled->SetEnabled(false);
	menu->AddItem(disabled);
	BMenuItem* marked = new BMenuItem("Marked", new BMessage('Tmrk'));
	marked->SetMarked(true);
	menu->AddItem(marked);
	menu->AddSeparatorItem();
	BMenu* radio = new BMenu("Radio");
	radio->SetRadioMode(true);
	radio->AddItem(new BMenuItem("A", new BMessage('Tra ')));
	radio->AddItem(new BMenuItem("B", new BMessage('Trb ')));
	radio->ItemAt(1)->SetMarked(true);
	BMenu* deeper = new BMenu("Deeper");
	deeper->AddItem(new BMenuItem("Leaf", new BMessage('Tlef')));
	radio->AddItem(deeper);
	menu->AddItem(radio);
	return menu;
}


std::vector<std::string>
labels(const MenuLayout& layout, int32 id)
{
	std::vector<std::string> result;
	for (int32 child : layout.nodes[id].children)
		result.push_back(layout.nodes[child].separator ? "-"
			: layout.nodes[child].label);
	return result;
}


TEST(MenuExport, EveryKindOfItem)
{
	std::unique_ptr<BPopUpMenu> menu(make_menu());
	MenuLayout layout;
	std::vector<BMenuItem*> items;
	BPrivate::export_menu(menu.get(), &layout, &items);

	ASSERT_EQ(layout.nodes.size(), items.size());
	EXPECT_EQ(items[0], (BMenuItem*)NULL);
	EXPECT_EQ(labels(layout, 0), (std::vector<std::string>{ "Plain_Name",
		"Disabled", "Marked", "-", "Radio" }));
	EXPECT_TRUE(layout.nodes[0].submenu);

	struct Case {
		int32		id;
		const char*	label;
		bool		enabled, separator, submenu, marked;
		int32		toggle;
		bool		choosable;
	} cases[] = {
		{ 1, "Plain_Name", true, false, false, false,
			MenuNode::kToggleNone, true },
		{ 2, "Disabled", false, false, false, false,
			MenuNode::kToggleNone, false },
		{ 3, "Marked", true, false, false, true,
			MenuNode::kToggleCheckmark, true },
		{ 4, "", true, true, false, false, MenuNode::kToggleNone, false },
		{ 5, "Radio", true, false, true, false, MenuNode::kToggleNone,
			false },
		{ 6, "A", true, false, false, false, MenuNode::kToggleRadio, true },
		{ 7, "B", true, false, false, true, MenuNode::kToggleRadio, true },
		{ 8, "Deeper", true, false, true, false, MenuNode::kToggleRadio,
			false },
		{ 9, "Leaf", true, false, false, false, MenuNode::kToggleNone,
			true },
	};
	ASSERT_EQ(layout.nodes.size(), 10u);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.id);
		const MenuNode& node = layout.nodes[c.id];
		EXPECT_EQ(node.label, c.label);
		EXPECT_EQ(node.enabled, c.enabled);
		EXPECT_EQ(node.separator, c.separator);
		EXPECT_EQ(node.submenu, c.submenu);
		EXPECT_EQ(node.marked, c.marked);
		EXPECT_EQ(node.toggle, c.toggle);
		EXPECT_EQ(layout.IsChoosable(c.id), c.choosable);
		if (!c.separator) {
			EXPECT_STREQ(items[c.id]->Label(), c.label);
		}
	}
	EXPECT_EQ(layout.PathOf(9), (std::vector<std::string>{ "Radio",
		"Deeper", "Leaf" }));
	EXPECT_FALSE(layout.IsChoosable(0));
	EXPECT_FALSE(layout.IsChoosable(10));
	EXPECT_FALSE(layout.IsChoosable(-1));

	// The same menu again gives the same layout; a changed mark does not.
	MenuLayout again;
	BPrivate::export_menu(menu.get(), &again, &items);
	EXPECT_TRUE(layout.SameAs(again));
	menu->ItemAt(0)->SetMarked(true);
	BPrivate::export_menu(menu.get(), &again, &items);
	EXPECT_FALSE(layout.SameAs(again));
}


TEST(MenuExport, LabelsEscapeTheMnemonic)
{
	EXPECT_EQ(BPrivate::dbusmenu_label("Plain"), "Plain");
	EXPECT_EQ(BPrivate::dbusmenu_label("a_b__c"), "a__b____c");
	EXPECT_EQ(BPrivate::dbusmenu_label(""), "");
}


TEST(MenuExport, HugeMenusAreCutOff)
{
	BPopUpMenu menu(NULL, false, false);
	for (int i = 0; i < BPrivate::kMaxMenuItems + 100; i++)
		menu.AddItem(new BMenuItem("x", NULL));
	// A chain of submenus deeper than the limit.
	BMenu* parent = &menu;
	for (int i = 0; i < BPrivate::kMaxMenuDepth + 5; i++) {
		BMenu* child = new BMenu("deep");
		parent->AddItem(child);
		parent = child;
	}
	MenuLayout layout;
	std::vector<BMenuItem*> items;
	BPrivate::export_menu(&menu, &layout, &items);
	EXPECT_EQ((int32)layout.nodes.size(), BPrivate::kMaxMenuItems);

	BPopUpMenu chain(NULL, false, false);
	parent = &chain;
	for (int i = 0; i < BPrivate::kMaxMenuDepth + 5; i++) {
		BMenu* child = new BMenu("deep");
		parent->AddItem(child);
		parent = child;
	}
	BPrivate::export_menu(&chain, &layout, &items);
	EXPECT_EQ((int32)layout.nodes.size(), BPrivate::kMaxMenuDepth + 1);
}


// The session as Go uses it, with the panel's answers from another thread.
struct SessionRun {
	std::shared_ptr<MenuSession> session;
	std::promise<std::shared_ptr<MenuLayout>> exported;

	SessionRun(MenuSession::Mode mode)
	{
		session = std::make_shared<MenuSession>(mode,
			[this](std::shared_ptr<MenuLayout> layout) {
				exported.set_value(layout);
			});
	}

	BMenuItem* Run(BPopUpMenu* menu)
	{
		BPoint where(10, 10);
		BMenuItem* chosen = NULL;
		EXPECT_TRUE(session->Redirect(menu, &where, &chosen));
		return chosen;
	}
};


TEST(MenuSession, ThePanelsChoiceIsReturned)
{
	std::unique_ptr<BPopUpMenu> menu(make_menu());
	SessionRun run(MenuSession::kExport);
	std::future<std::shared_ptr<MenuLayout>> exported
		= run.exported.get_future();
	std::future<BMenuItem*> chosen = std::async(std::launch::async,
		[&]() { return run.Run(menu.get()); });
	std::shared_ptr<MenuLayout> layout = exported.get();
	run.session->Opened();
	while (!run.session->IsWaiting())
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	// Longer than a mere read of the menu would be held.
	std::this_thread::sleep_for(std::chrono::microseconds(
		MenuSession::kFetchHold + 200000));
	EXPECT_TRUE(run.session->IsWaiting());
	EXPECT_EQ(run.session->Layout(), layout);
	run.session->Decide(9);
	run.session->Decide(1);		// only the first answer counts
	BMenuItem* item = chosen.get();
	ASSERT_NE(item, (BMenuItem*)NULL);
	EXPECT_STREQ(item->Label(), "Leaf");
	EXPECT_FALSE(run.session->IsWaiting());
}


TEST(MenuSession, NoChoiceGivesNull)
{
	struct Case {
		const char*	what;
		bool		opened;
		int32		decision;	// -2: none
	} cases[] = {
		{ "closed", true, -1 },
		{ "a separator", true, 4 },
		{ "a disabled item", true, 2 },
		{ "a submenu", true, 5 },
		{ "an id past the end", true, 99 },
		{ "a panel that only read the menu", false, -2 },
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		std::unique_ptr<BPopUpMenu> menu(make_menu());
		SessionRun run(MenuSession::kExport);
		std::future<std::shared_ptr<MenuLayout>> exported
			= run.exported.get_future();
		if (c.opened)
			run.session->Opened();
		std::chrono::steady_clock::time_point start
			= std::chrono::steady_clock::now();
		std::future<BMenuItem*> chosen = std::async(std::launch::async,
			[&]() { return run.Run(menu.get()); });
		exported.get();
		if (c.decision != -2)
			run.session->Decide(c.decision);
		EXPECT_EQ(chosen.get(), (BMenuItem*)NULL);
		if (c.decision == -2) {
			EXPECT_GE(std::chrono::steady_clock::now() - start,
				std::chrono::microseconds(MenuSession::kFetchHold));
		}
	}
}


// The bridge takes the panel's "opened" and clicks for the session's own
// only while it waits; the panel may send them the moment the layout is
// out, before Go's thread has come back from handing it over.
TEST(MenuSession, WaitsFromTheMomentTheLayoutIsOut)
{
	std::unique_ptr<BPopUpMenu> menu(make_menu());
	std::shared_ptr<MenuSession> session;
	bool waitingInHook = false;
	session = std::make_shared<MenuSession>(MenuSession::kExport,
		[&](std::shared_ptr<MenuLayout>) {
			waitingInHook = session->IsWaiting();
			session->Decide(1);
		});
	BPoint where(10, 10);
	BMenuItem* chosen = NULL;
	EXPECT_TRUE(session->Redirect(menu.get(), &where, &chosen));
	EXPECT_TRUE(waitingInHook);
	ASSERT_NE(chosen, (BMenuItem*)NULL);
	EXPECT_STREQ(chosen->Label(), "Plain_Name");
}


// A panel that read the menu and then asks to show it: the short hold of a
// read grows to that of an AboutToShow, whether the ask comes before the
// layout is out or while Go waits.
TEST(MenuSession, ProlongedHold)
{
	for (bool early : { true, false }) {
		SCOPED_TRACE(early ? "before the layout is out" : "while Go waits");
		std::unique_ptr<BPopUpMenu> menu(make_menu());
		SessionRun run(MenuSession::kExport);
		std::future<std::shared_ptr<MenuLayout>> exported
			= run.exported.get_future();
		if (early)
			run.session->Prolong(MenuSession::kShowHold);
		std::future<BMenuItem*> chosen = std::async(std::launch::async,
			[&]() { return run.Run(menu.get()); });
		exported.get();
		if (!early)
			run.session->Prolong(MenuSession::kShowHold);
		std::this_thread::sleep_for(std::chrono::microseconds(
			MenuSession::kFetchHold + 300000));
		EXPECT_TRUE(run.session->IsWaiting());
		run.session->Decide(1);
		BMenuItem* item = chosen.get();
		ASSERT_NE(item, (BMenuItem*)NULL);
		EXPECT_STREQ(item->Label(), "Plain_Name");
	}
}


TEST(MenuSession, AnEarlierChoiceIsFoundByItsPath)
{
	std::unique_ptr<BPopUpMenu> before(make_menu());
	std::shared_ptr<MenuLayout> layout = std::make_shared<MenuLayout>();
	std::vector<BMenuItem*> items;
	BPrivate::export_menu(before.get(), layout.get(), &items);

	// An item added at the top since moves every id by one.
	std::unique_ptr<BPopUpMenu> after(make_menu(true));
	struct Case {
		int32		id;
		const char*	expected;
	} cases[] = {
		{ 9, "Leaf" }, { 1, "Plain_Name" }, { 7, "B" }, { 2, NULL },
		{ 5, NULL }, { 4, NULL }, { 1234, NULL },
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.id);
		SessionRun run(MenuSession::kChoose);
		run.session->SetChoice(layout, c.id);
		BMenuItem* chosen = run.Run(after.get());
		if (c.expected == NULL)
			EXPECT_EQ(chosen, (BMenuItem*)NULL);
		else {
			ASSERT_NE(chosen, (BMenuItem*)NULL);
			EXPECT_STREQ(chosen->Label(), c.expected);
		}
	}
}

}	// namespace
