// Tests of BMenu, BMenuItem and BPopUpMenu: the item list and its
// ownership, and popup menus tracked through injected pointer events and
// keys on the headless display.
#include <Menu.h>
#include <MenuItem.h>
#include <PopUpMenu.h>

#include "ControlsTestSupport.h"
#include "PopUpRedirect.h"

#include <string.h>

#include <functional>
#include <thread>

using namespace controls_test;
using BPrivate::inject_key;
using BPrivate::inject_mouse_down;
using BPrivate::inject_mouse_move;
using BPrivate::inject_mouse_up;

namespace {

const uint32 kMsgOne = 'Tone';
const uint32 kMsgTwo = 'Ttwo';
const uint32 kMsgAlpha = 'Talp';
const uint32 kMsgBeta = 'Tbet';


// #pragma mark - the item list


TEST(MenuItems, AddFindRemoveAndOwnership)
{
	BPopUpMenu menu(NULL, false, false);
	EXPECT_EQ(menu.CountItems(), 0);
	EXPECT_EQ(menu.ItemAt(0), (BMenuItem*)NULL);

	char label[] = "One";
	BMenuItem* one = new BMenuItem(label, new BMessage(kMsgOne));
	label[0] = 'X';
	EXPECT_STREQ(one->Label(), "One");
	ASSERT_TRUE(menu.AddItem(one));
	EXPECT_FALSE(menu.AddItem(one));
	EXPECT_EQ(one->Menu(), (BMenu*)&menu);

	ASSERT_TRUE(menu.AddSeparatorItem());
	BMenu* more = new BMenu("More");
	BMenuItem* alpha = new BMenuItem("Alpha", new BMessage(kMsgAlpha));
	more->AddItem(alpha);
	ASSERT_TRUE(menu.AddItem(more));
	// An index past the end is refused, and the item stays the caller's.
	BMenuItem* late = new BMenuItem("late", NULL);
	EXPECT_FALSE(menu.AddItem(late, 17));
	EXPECT_EQ(late->Menu(), (BMenu*)NULL);
	delete late;

	EXPECT_EQ(menu.CountItems(), 3);
	EXPECT_STREQ(menu.ItemAt(2)->Label(), "More");
	EXPECT_EQ(menu.SubmenuAt(2), more);
	EXPECT_EQ(menu.SubmenuAt(0), (BMenu*)NULL);
	EXPECT_EQ(more->Superitem(), menu.ItemAt(2));
	EXPECT_EQ(more->Supermenu(), (BMenu*)&menu);
	EXPECT_NE(dynamic_cast<BSeparatorItem*>(menu.ItemAt(1)), nullptr);
	EXPECT_FALSE(menu.ItemAt(1)->IsEnabled());

	// Found through the submenu, by label and by command.
	EXPECT_EQ(menu.FindItem("Alpha"), alpha);
	EXPECT_EQ(menu.FindItem(kMsgAlpha), alpha);
	EXPECT_EQ(menu.FindItem("alpha"), (BMenuItem*)NULL);
	EXPECT_EQ(menu.IndexOf(one), 0);
	EXPECT_EQ(menu.IndexOf(more), 2);

	// Marks are the item's own unless the menu is in radio mode.
	EXPECT_EQ(menu.FindMarked(), (BMenuItem*)NULL);
	one->SetMarked(true);
	BMenuItem* two = new BMenuItem("Two", new BMessage(kMsgTwo));
	menu.AddItem(two, 1);
	two->SetMarked(true);
	EXPECT_TRUE(one->IsMarked());
	EXPECT_EQ(menu.FindMarked(), one);
	menu.SetRadioMode(true);
	EXPECT_EQ(menu.FindMarked(), one);
	EXPECT_FALSE(two->IsMarked());
	two->SetMarked(true);
	EXPECT_FALSE(one->IsMarked());
	menu.SetRadioMode(false);

	// Removing hands the item back; the caller deletes it.
	EXPECT_TRUE(menu.RemoveItem(two));
	EXPECT_EQ(two->Menu(), (BMenu*)NULL);
	EXPECT_FALSE(menu.RemoveItem(two));
	delete two;
	EXPECT_EQ(menu.CountItems(), 3);

	// Removing a submenu deletes its item and returns the submenu.
	EXPECT_TRUE(menu.RemoveItem(more));
	EXPECT_EQ(more->Superitem(), (BMenuItem*)NULL);
	EXPECT_EQ(menu.CountItems(), 2);
	ASSERT_TRUE(menu.AddItem(more, 0));
	EXPECT_EQ(menu.SubmenuAt(0), more);

	// Deleting an item that still belongs to a menu takes it out first.
	delete one;
	EXPECT_EQ(menu.IndexOf(one), -1);
	EXPECT_EQ(menu.CountItems(), 2);
	// The menu deletes the rest (the sanitizers check nothing leaks).
}


TEST(MenuItems, ItemStateAndInvoke)
{
	BMenuItem item("Quit", new BMessage(kMsgOne), 'q', B_SHIFT_KEY);
	uint32 modifiers = 0;
	EXPECT_EQ(item.Shortcut(&modifiers), 'q');
	EXPECT_EQ(modifiers, (uint32)B_SHIFT_KEY);
	EXPECT_TRUE(item.IsEnabled());
	item.SetEnabled(false);
	EXPECT_FALSE(item.IsEnabled());
	item.SetLabel("Leave");
	EXPECT_STREQ(item.Label(), "Leave");

	// No message: nothing to send.
	BMenuItem bare("Bare", NULL);
	EXPECT_EQ(bare.Invoke(), B_BAD_VALUE);

	// A disabled submenu disables the item that opens it.
	BMenu* submenu = new BMenu("Sub");
	BMenuItem opener(submenu);
	EXPECT_STREQ(opener.Label(), "Sub");
	EXPECT_EQ(opener.Submenu(), submenu);
	submenu->SetEnabled(false);
	EXPECT_FALSE(opener.IsEnabled());

	// An item sends a copy of its message with when, source and index.
	Recorder messages;
	RecordingLooper* target = new RecordingLooper(&messages);
	target->Run();
	BMenu menu("menu");
	BMenuItem* first = new BMenuItem("First", new BMessage(kMsgOne));
	BMenuItem* second = new BMenuItem("Second", new BMessage(kMsgTwo));
	menu.AddItem(first);
	menu.AddItem(second);
	menu.SetTargetForItems(target);
	ASSERT_EQ(second->Invoke(), B_OK);
	ASSERT_TRUE(messages.WaitFor(kMsgTwo));
	BMessage sent = messages.Find(kMsgTwo);
	int32 index = -1;
	void* source = NULL;
	int64 when = 0;
	EXPECT_EQ(sent.FindInt32("index", &index), B_OK);
	EXPECT_EQ(index, 1);
	EXPECT_EQ(sent.FindPointer("source", &source), B_OK);
	EXPECT_EQ(source, (void*)second);
	EXPECT_EQ(sent.FindInt64("when", &when), B_OK);
	EXPECT_EQ(second->Message()->CountNames(B_ANY_TYPE), 0)
		<< "the item's own message is left as it was";

	// A target that is gone: the message goes nowhere.
	target->Stop();
	EXPECT_NE(first->Invoke(), B_OK);
}


// #pragma mark - popup menus


// A popup menu of a few items with a submenu, the thread that runs Go(),
// and the looper its items are targeted at.
class PopUpFixture : public ::testing::Test {
public:
	void SetUp() override
	{
		fTarget = new RecordingLooper(&fMessages);
		fTarget->Run();

		fMenu = new BPopUpMenu(NULL, false, false);
		fOne = new BMenuItem("One", new BMessage(kMsgOne));
		fTwo = new BMenuItem("Two (disabled)", new BMessage(kMsgTwo));
		fTwo->SetEnabled(false);
		fMenu->AddItem(fOne);
		fMenu->AddItem(fTwo);
		fMenu->AddSeparatorItem();
		fMore = new BMenu("More");
		fAlpha = new BMenuItem("Alpha", new BMessage(kMsgAlpha));
		fBeta = new BMenuItem("Beta", new BMessage(kMsgBeta));
		fBeta->SetMarked(true);
		fMore->AddItem(fAlpha);
		fMore->AddItem(fBeta);
		fMenu->AddItem(fMore);
		fMenu->SetTargetForItems(fTarget);
		fMore->SetTargetForItems(fTarget);
	}

	void TearDown() override
	{
		// A menu still open (a failed test) is closed so the thread ends.
		if (fRunning.valid() && !Arrives(fRunning)) {
			inject_key("\x1b");
			Arrives(fRunning);
		}
		inject_mouse_up(BPoint(0, 0), B_PRIMARY_MOUSE_BUTTON
			| B_SECONDARY_MOUSE_BUTTON);
		delete fMenu;
		fTarget->Stop();
		Settle();
		for (thread_id thread : fThreads)
			EXPECT_TRUE(WaitForThreadEnd(thread));
	}

	// Remembers the threads of the menu windows that show now, to wait for
	// them at the end.
	void NoteThreads()
	{
		if (fMenu->Window() != NULL)
			fThreads.push_back(WindowThread(fMenu->Window()));
		if (fMore->Window() != NULL)
			fThreads.push_back(WindowThread(fMore->Window()));
	}

	// Presses at where (unless press is false) and opens the menu there on
	// another thread, as a window's MouseDown would.
	void Open(BPoint where, bool press = true, bool clickToOpen = true)
	{
		inject_mouse_move(where);
		if (press)
			inject_mouse_down(where, B_SECONDARY_MOUSE_BUTTON);
		Settle();
		BPopUpMenu* menu = fMenu;
		BRect rect(where.x - 5, where.y - 5, where.x + 5, where.y + 5);
		fRunning = std::async(std::launch::async, [=]() {
			return clickToOpen ? menu->Go(where, true, true, rect, false)
				: menu->Go(where, true, true, false);
		});
		ASSERT_TRUE(WaitForWindow("menu"));
		ASSERT_NE(fMenu->Window(), (BWindow*)NULL) << "the menu shows";
		NoteThreads();
	}

	// The screen centre of an item of a menu that shows.
	BPoint Center(BMenuItem* item)
	{
		return ScreenCenter(item->Menu(), item->Frame());
	}

	void MoveTo(BPoint where)
	{
		inject_mouse_move(where);
		Settle();
		NoteThreads();
	}

	void Click(BPoint where)
	{
		inject_mouse_move(where);
		inject_mouse_down(where);
		inject_mouse_up(where);
		Settle();
	}

	BMenuItem* Result()
	{
		if (!Arrives(fRunning)) {
			ADD_FAILURE() << "Go() did not return";
			// The menu still tracks: closed, so that Go() returns and the
			// test goes on instead of waiting for its time to run out.
			inject_key("\x1b");
			if (!Arrives(fRunning))
				return NULL;
		}
		return fRunning.get();
	}

	Recorder fMessages;
	RecordingLooper* fTarget = NULL;
	BPopUpMenu* fMenu = NULL;
	BMenuItem* fOne = NULL;
	BMenuItem* fTwo = NULL;
	BMenu* fMore = NULL;
	BMenuItem* fAlpha = NULL;
	BMenuItem* fBeta = NULL;
	std::future<BMenuItem*> fRunning;
	std::vector<thread_id> fThreads;
};


TEST_F(PopUpFixture, ChosenThroughASubmenu)
{
	BPoint where(200, 150);
	Open(where);

	// The menu's left-top corner is at the point.
	BWindow* window = fMenu->Window();
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(window->Frame().LeftTop(), where);
	window->Unlock();

	// Releasing the opening press inside the click-to-open rectangle
	// leaves the menu open.
	inject_mouse_up(where, B_SECONDARY_MOUSE_BUTTON);
	Settle();
	EXPECT_NE(fMenu->Window(), (BWindow*)NULL);
	EXPECT_NE(fRunning.wait_for(std::chrono::milliseconds(0)),
		std::future_status::ready);

	// Hovering over the submenu's item opens the submenu to its right.
	MoveTo(Center(fMenu->ItemAt(3)));
	ASSERT_NE(fMore->Window(), (BWindow*)NULL) << "the submenu opened";
	ASSERT_TRUE(fMore->Window()->Lock());
	BRect submenuFrame = fMore->Window()->Frame();
	fMore->Window()->Unlock();
	ASSERT_TRUE(window->Lock());
	BRect menuFrame = window->Frame();
	window->Unlock();
	EXPECT_GE(submenuFrame.left, menuFrame.right - 2);

	MoveTo(Center(fAlpha));
	ASSERT_EQ(BPrivate::save_screen_png(
		PicturePath("popup-menu.png").c_str()), B_OK);

	// Going back to an item of the outer menu closes the submenu; coming
	// back opens it again.
	MoveTo(Center(fOne));
	EXPECT_EQ(fMore->Window(), (BWindow*)NULL);
	MoveTo(Center(fMenu->ItemAt(3)));
	ASSERT_NE(fMore->Window(), (BWindow*)NULL);

	Click(Center(fBeta));
	EXPECT_EQ(Result(), fBeta);
	ASSERT_TRUE(fMessages.WaitFor(kMsgBeta));
	BMessage sent = fMessages.Find(kMsgBeta);
	int32 index = -1;
	void* source = NULL;
	int64 when = 0;
	EXPECT_EQ(sent.FindInt32("index", &index), B_OK);
	EXPECT_EQ(index, 1);
	EXPECT_EQ(sent.FindPointer("source", &source), B_OK);
	EXPECT_EQ(source, (void*)fBeta);
	EXPECT_EQ(sent.FindInt64("when", &when), B_OK);
	EXPECT_EQ(fMessages.Count(kMsgOne) + fMessages.Count(kMsgAlpha), 0u);

	// Closed: no menu window is left.
	Settle();
	EXPECT_EQ(fMenu->Window(), (BWindow*)NULL);
	EXPECT_EQ(fMore->Window(), (BWindow*)NULL);
	EXPECT_EQ(BPrivate::find_window("menu"), -1);
	EXPECT_EQ(BPrivate::find_window("More"), -1);
}


TEST_F(PopUpFixture, DragAndReleaseChooses)
{
	BPoint where(300, 200);
	Open(where);
	BPoint one = Center(fOne);
	inject_mouse_move(one);
	inject_mouse_up(one, B_SECONDARY_MOUSE_BUTTON);
	EXPECT_EQ(Result(), fOne);
	EXPECT_TRUE(fMessages.WaitFor(kMsgOne));
}


// Ways of closing a menu without a choice; none delivers anything.
TEST_F(PopUpFixture, ClosedWithoutAChoice)
{
	struct Case {
		const char* name;
		std::function<void(PopUpFixture*, BPoint)> close;
	};
	const Case cases[] = {
		{"press outside the sticky menu", [](PopUpFixture* f, BPoint where) {
			inject_mouse_up(where, B_SECONDARY_MOUSE_BUTTON);
			f->Click(BPoint(where.x - 100, where.y - 100));
		}},
		{"escape", [](PopUpFixture* f, BPoint where) {
			inject_mouse_up(where, B_SECONDARY_MOUSE_BUTTON);
			f->MoveTo(f->Center(f->fOne));
			inject_key("\x1b");
		}},
		{"release of the opening press outside", [](PopUpFixture* f,
				BPoint where) {
			inject_mouse_move(BPoint(where.x - 50, where.y + 20));
			inject_mouse_up(BPoint(where.x - 50, where.y + 20),
				B_SECONDARY_MOUSE_BUTTON);
		}},
		{"escape in an open submenu", [](PopUpFixture* f, BPoint where) {
			inject_mouse_up(where, B_SECONDARY_MOUSE_BUTTON);
			f->MoveTo(f->Center(f->fMenu->ItemAt(3)));
			f->MoveTo(f->Center(f->fAlpha));
			inject_key("\x1b");
		}},
	};

	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		BPoint where(250, 250);
		Open(where);
		test.close(this, where);
		EXPECT_EQ(Result(), (BMenuItem*)NULL);
		Settle();
		EXPECT_EQ(fMenu->Window(), (BWindow*)NULL);
		EXPECT_EQ(fMore->Window(), (BWindow*)NULL);
	}
	EXPECT_EQ(fMessages.Count(kMsgOne) + fMessages.Count(kMsgTwo)
		+ fMessages.Count(kMsgAlpha) + fMessages.Count(kMsgBeta), 0u);
}


TEST_F(PopUpFixture, DisabledItemsAndSeparatorsAreNotChosen)
{
	BPoint where(250, 250);
	Open(where);
	inject_mouse_up(where, B_SECONDARY_MOUSE_BUTTON);

	// Clicks on the disabled item, the separator and the submenu's item
	// leave the menu open.
	Click(Center(fTwo));
	Click(Center(fMenu->ItemAt(2)));
	Click(Center(fMenu->ItemAt(3)));
	EXPECT_NE(fRunning.wait_for(std::chrono::milliseconds(0)),
		std::future_status::ready);
	EXPECT_NE(fMenu->Window(), (BWindow*)NULL);

	// The keyboard skips them too: Home goes to "One", Down to "More".
	inject_key("\x01");
	inject_key("\x1f");
	inject_key("\x1d");		// right arrow opens "More"
	inject_key("\x1f");		// Alpha -> Beta
	inject_key("\n");
	EXPECT_EQ(Result(), fBeta);
	EXPECT_TRUE(fMessages.WaitFor(kMsgBeta));
	EXPECT_EQ(fMessages.Count(kMsgTwo), 0u);
}


// The check mark shows: the pixels of a marked item's mark column differ
// from an unmarked one's.
TEST_F(PopUpFixture, MarkedItemShowsACheckMark)
{
	fMore->RemoveItem(fAlpha);
	fMenu->AddItem(fAlpha, 0);
	fAlpha->SetMarked(true);
	BPoint where(100, 100);
	Open(where);
	inject_mouse_up(where, B_SECONDARY_MOUSE_BUTTON);
	Settle();

	int32 id = BPrivate::find_window("menu");
	ASSERT_GE(id, 0);
	auto darkPixels = [&](BMenuItem* item) {
		BRect frame = item->Frame();
		int32 dark = 0;
		for (float x = frame.left + 2; x < frame.left + 18; x++) {
			for (float y = frame.top; y <= frame.bottom; y++) {
				rgb_color color;
				if (BPrivate::get_window_pixel(id, BPoint(x, y), &color) == B_OK
					&& color.red + color.green + color.blue < 300)
					dark++;
			}
		}
		return dark;
	};
	EXPECT_GT(darkPixels(fAlpha), 4);
	EXPECT_EQ(darkPixels(fOne), 0);

	inject_key("\x1b");
	EXPECT_EQ(Result(), (BMenuItem*)NULL);
}


TEST_F(PopUpFixture, RadioModeMarksTheChoice)
{
	fMenu->SetRadioMode(true);
	fMenu->RemoveItem(fTwo);
	delete fTwo;
	fTwo = NULL;
	BPoint where(400, 300);
	Open(where);
	inject_mouse_up(where, B_SECONDARY_MOUSE_BUTTON);
	Click(Center(fOne));
	EXPECT_EQ(Result(), fOne);
	EXPECT_TRUE(fOne->IsMarked());
	EXPECT_EQ(fMenu->FindMarked(), fOne);
}


TEST_F(PopUpFixture, KeptOnTheScreen)
{
	BPoint where(1020, 765);
	Open(where, true, false);
	BWindow* window = fMenu->Window();
	ASSERT_TRUE(window->Lock());
	BRect frame = window->Frame();
	window->Unlock();
	EXPECT_LE(frame.right, 1023);
	EXPECT_LE(frame.bottom, 767);
	EXPECT_GE(frame.left, 0);

	// The submenu has no room on the right: it opens on the left.
	inject_mouse_up(where, B_SECONDARY_MOUSE_BUTTON);
	MoveTo(Center(fMenu->ItemAt(3)));
	ASSERT_NE(fMore->Window(), (BWindow*)NULL);
	ASSERT_TRUE(fMore->Window()->Lock());
	BRect submenu = fMore->Window()->Frame();
	fMore->Window()->Unlock();
	EXPECT_LE(submenu.right, frame.left + 2);
	inject_key("\x1b");
	EXPECT_EQ(Result(), (BMenuItem*)NULL);
}


TEST_F(PopUpFixture, WindowBelowQuitsWhileTheMenuTracks)
{
	Recorder windowMessages;
	RecordingWindow* below = new RecordingWindow(BRect(150, 150, 449, 349),
		&windowMessages);
	below->Show();
	BPoint where(200, 200);
	Open(where);
	inject_mouse_up(where, B_SECONDARY_MOUSE_BUTTON);
	below->Close();
	Settle();
	Click(Center(fOne));
	EXPECT_EQ(Result(), fOne);
	EXPECT_TRUE(fMessages.WaitFor(kMsgOne));
}


TEST_F(PopUpFixture, ItemWhoseTargetIsGone)
{
	Recorder goneMessages;
	RecordingLooper* gone = new RecordingLooper(&goneMessages);
	gone->Run();
	fOne->SetTarget(gone);
	gone->Stop();
	BPoint where(200, 200);
	Open(where);
	inject_mouse_up(where, B_SECONDARY_MOUSE_BUTTON);
	Click(Center(fOne));
	EXPECT_EQ(Result(), fOne);
	Settle();
	EXPECT_EQ(fMessages.Count(kMsgOne), 0u);
}


TEST_F(PopUpFixture, NotOpenedAgainWhileItShows)
{
	BPoint where(200, 200);
	Open(where);
	EXPECT_EQ(fMenu->Go(where, true, true, false), (BMenuItem*)NULL);
	inject_key("\x1b");
	EXPECT_EQ(Result(), (BMenuItem*)NULL);
}


// The way a tray icon opens its menu: Go() from a view's MouseDown, on the
// window's thread with the window locked, blocking that thread until the
// menu closes.
class MenuOpeningView : public BView {
public:
	MenuOpeningView(BRect frame, BPopUpMenu* menu)
		: BView(frame, "opener", B_FOLLOW_ALL, B_WILL_DRAW), fMenu(menu) {}

	virtual void MouseDown(BPoint where)
	{
		BPoint screen = ConvertToScreen(where);
		BRect clickToOpen(-5, -5, 5, 5);
		clickToOpen.OffsetBy(screen);
		BMenuItem* chosen = fMenu->Go(screen, true, true, clickToOpen, false);
		fChosen.set_value(chosen);
	}

	std::promise<BMenuItem*> fChosen;

private:
	BPopUpMenu* fMenu;
};


TEST_F(PopUpFixture, OpenedFromAWindowThread)
{
	Recorder windowMessages;
	RecordingWindow* window = new RecordingWindow(BRect(50, 50, 249, 149),
		&windowMessages);
	MenuOpeningView* opener = new MenuOpeningView(window->Bounds(), fMenu);
	window->Background()->AddChild(opener);
	std::future<BMenuItem*> chosen = opener->fChosen.get_future();
	window->Show();
	Settle();

	BPoint where(100, 100);
	inject_mouse_move(where);
	inject_mouse_down(where, B_SECONDARY_MOUSE_BUTTON);
	ASSERT_TRUE(WaitForWindow("menu"));
	NoteThreads();
	inject_mouse_up(where, B_SECONDARY_MOUSE_BUTTON);
	// The window whose thread waits in Go() still answers the display.
	Settle();
	Click(Center(fOne));

	ASSERT_TRUE(Arrives(chosen));
	EXPECT_EQ(chosen.get(), fOne);
	EXPECT_TRUE(fMessages.WaitFor(kMsgOne));
	window->Close();
}


// A host that shows the menu itself (the Deskbar's panel bridge): it sees
// the whole menu, and what it picks is what Go returns and delivers.
class PickingRedirect : public BPrivate::PopUpRedirect {
public:
	PickingRedirect(const char* pick, BPoint move = BPoint(-1, -1))
		: fPick(pick), fMove(move) {}

	virtual bool Redirect(BPopUpMenu* menu, BPoint* where, BMenuItem** chosen)
	{
		fCalls++;
		fMenu = menu;
		fWhere = *where;
		if (fPick == NULL) {
			*where = fMove;
			return false;
		}
		*chosen = menu->FindItem(fPick);
		return true;
	}

	const char*	fPick;
	BPoint		fMove;
	int			fCalls = 0;
	BPopUpMenu*	fMenu = NULL;
	BPoint		fWhere;
};


TEST_F(PopUpFixture, RedirectedGoReturnsTheHostsChoice)
{
	PickingRedirect redirect("Alpha");
	EXPECT_EQ(BPrivate::set_popup_redirect(&redirect),
		(BPrivate::PopUpRedirect*)NULL);
	BMenuItem* chosen = fMenu->Go(BPoint(40, 30), true, true,
		BRect(35, 25, 45, 35), false);
	EXPECT_EQ(chosen, fAlpha);
	EXPECT_EQ(redirect.fCalls, 1);
	EXPECT_EQ(redirect.fMenu, fMenu);
	EXPECT_EQ(redirect.fWhere, BPoint(40, 30));
	EXPECT_EQ(fMenu->Window(), (BWindow*)NULL) << "no menu window opened";
	EXPECT_TRUE(fMessages.WaitFor(kMsgAlpha));

	// One Go only: the next opens as usual.
	EXPECT_EQ(BPrivate::set_popup_redirect(NULL),
		(BPrivate::PopUpRedirect*)NULL);
	Open(BPoint(60, 60));
	EXPECT_EQ(redirect.fCalls, 1);
	inject_key("\x1b");
	EXPECT_EQ(Result(), (BMenuItem*)NULL);
}


TEST_F(PopUpFixture, RedirectMovesTheKitsOwnMenu)
{
	PickingRedirect redirect(NULL, BPoint(300, 200));
	BPoint where(40, 30);
	inject_mouse_move(where);
	Settle();
	BPopUpMenu* menu = fMenu;
	fRunning = std::async(std::launch::async, [&redirect, menu, where]() {
		BPrivate::set_popup_redirect(&redirect);
		return menu->Go(where, true, true, false);
	});
	ASSERT_TRUE(WaitForWindow("menu"));
	NoteThreads();
	ASSERT_NE(fMenu->Window(), (BWindow*)NULL);
	EXPECT_EQ(fMenu->Window()->Frame().LeftTop(), BPoint(300, 200));
	Click(Center(fOne));
	EXPECT_EQ(Result(), fOne);
	EXPECT_TRUE(fMessages.WaitFor(kMsgOne));
}


TEST(PopUpMenu, NoButtonHeldAndNotOpenAnyway)
{
	BPopUpMenu menu("popup");
	menu.AddItem(new BMenuItem("One", NULL));
	inject_mouse_up(BPoint(0, 0), B_PRIMARY_MOUSE_BUTTON
		| B_SECONDARY_MOUSE_BUTTON);
	Settle();
	EXPECT_EQ(menu.Go(BPoint(100, 100), true, false, false),
		(BMenuItem*)NULL);
	EXPECT_EQ(menu.Window(), (BWindow*)NULL);
}


TEST(PopUpMenu, AsynchronousWithAutoDestruct)
{
	Recorder messages;
	RecordingLooper* target = new RecordingLooper(&messages);
	target->Run();

	BPopUpMenu* menu = new BPopUpMenu(NULL, false, false);
	BMenuItem* one = new BMenuItem("One", new BMessage(kMsgOne));
	one->SetTarget(target);
	menu->AddItem(one);
	menu->SetAsyncAutoDestruct(true);

	BPoint where(500, 400);
	EXPECT_EQ(menu->Go(where, true, true, true), (BMenuItem*)NULL);
	ASSERT_TRUE(WaitForWindow("menu"));
	thread_id thread = WindowThread(menu->Window());
	int32 id = BPrivate::find_window("menu");
	ASSERT_GE(id, 0);
	std::vector<BPrivate::DisplayWindowInfo> windows;
	BPrivate::list_windows(&windows);
	BRect frame;
	for (const auto& info : windows) {
		if (info.id == id)
			frame = info.frame;
	}
	// The first item lies just below the menu's top edge.
	BPoint first(frame.left + 20, frame.top + 8);
	inject_mouse_move(first);
	inject_mouse_down(first);
	inject_mouse_up(first);
	EXPECT_TRUE(messages.WaitFor(kMsgOne));
	Settle();
	// The menu deleted itself (the sanitizers would see a leak or a
	// second deletion).
	EXPECT_EQ(BPrivate::find_window("menu"), -1);
	EXPECT_TRUE(WaitForThreadEnd(thread));
	target->Stop();
}


TEST(PopUpMenu, DeletedWhileItShows)
{
	BPopUpMenu* menu = new BPopUpMenu(NULL, false, false);
	menu->AddItem(new BMenuItem("One", new BMessage(kMsgOne)));
	EXPECT_EQ(menu->Go(BPoint(100, 100), true, true, true), (BMenuItem*)NULL);
	ASSERT_TRUE(WaitForWindow("menu"));
	thread_id thread = WindowThread(menu->Window());
	delete menu;
	Settle();
	EXPECT_EQ(BPrivate::find_window("menu"), -1);
	EXPECT_TRUE(WaitForThreadEnd(thread));
}


TEST(PopUpMenu, TallerThanTheScreenScrollsToTheLastItem)
{
	Recorder messages;
	RecordingLooper* target = new RecordingLooper(&messages);
	target->Run();
	BPopUpMenu menu(NULL, false, false);
	for (int32 i = 0; i < 200; i++) {
		BMessage* message = new BMessage(kMsgOne);
		message->AddInt32("number", i);
		menu.AddItem(new BMenuItem(std::to_string(i).c_str(), message));
	}
	menu.SetTargetForItems(target);

	std::future<BMenuItem*> running = std::async(std::launch::async, [&]() {
		return menu.Go(BPoint(10, 10), true, true, false);
	});
	ASSERT_TRUE(WaitForWindow("menu"));
	BWindow* window = menu.Window();
	ASSERT_NE(window, (BWindow*)NULL);
	thread_id thread = WindowThread(window);
	ASSERT_TRUE(window->Lock());
	EXPECT_LE(window->Frame().Height(), 767);
	window->Unlock();

	inject_key("\x04");		// End
	inject_key("\n");
	ASSERT_TRUE(Arrives(running));
	EXPECT_EQ(running.get(), menu.ItemAt(199));
	ASSERT_TRUE(messages.WaitFor(kMsgOne));
	int32 number = -1;
	messages.Find(kMsgOne).FindInt32("number", &number);
	EXPECT_EQ(number, 199);
	EXPECT_TRUE(WaitForThreadEnd(thread));
	target->Stop();
}

}	// namespace
