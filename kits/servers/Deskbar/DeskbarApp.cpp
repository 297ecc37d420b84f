// DeskbarApp.cpp: the Deskbar's requests, its table of items and their
// archives.
#include "DeskbarApp.h"

#include <AppDefs.h>
#include <Messenger.h>
#include <Screen.h>
#include <View.h>

#include <stdio.h>
#include <string.h>

#include "DeskbarProtocol.h"
#include "Display.h"
#include "SessionLog.h"
#include "TrayBridge.h"
#include "TrayInput.h"
#include "TrayWindow.h"
#include "XEmbedTray.h"

namespace BPrivate {

// The way the items reach the desktop changed: "sni" (bool, the
// StatusNotifierItem panel) or "xembed" (bool, the XEmbed tray).
static const uint32 kMsgTrayPath = 'DTph';


DeskbarApp::DeskbarApp(const std::string& settingsPath)
	:
	BApplication(kDeskbarSignature),
	fSettings(settingsPath),
	fWindow(NULL),
	fOnStatusNotifier(false),
	fInXEmbed(false),
	fXEmbedAnswered(false),
	fOwnWindowSaid(false),
	fNextID(1)
{
}


DeskbarApp::~DeskbarApp()
{
	// The window's thread is gone by now, so nothing calls the bridge.
	fBridge.reset();
	fXEmbed.reset();
	fInput.reset();
}


void
DeskbarApp::ReadyToRun()
{
	std::vector<BMessage> archives;
	std::string reason;
	if (fSettings.Load(&archives, &reason) != B_OK) {
		session_log("Deskbar: tray settings %s unusable: %s",
			fSettings.Path().c_str(), reason.c_str());
		fprintf(stderr, "Deskbar: tray settings %s unusable: %s\n",
			fSettings.Path().c_str(), reason.c_str());
	}

	for (BMessage& archive : archives) {
		Item item;
		if (_Build(&archive, &item) != B_OK) {
			// Kept, so that a passing failure (an image being rebuilt, say)
			// does not cost the user the item for good.
			item.id = fNextID++;
			item.archive = archive;
			item.name = archive.GetString("_name", "");
			item.view = NULL;
		}
		fItems.push_back(item);
	}

	// The first views go in before the window's thread starts, while this
	// thread still holds the new window's lock; later changes are posted.
	BRect frame;
	BMessage layout(kMsgTrayUpdate);
	_Layout(&layout, &frame);
	fWindow = new TrayWindow(frame);
	fInput.reset(new TrayInput(BMessenger(fWindow)));
	fWindow->SetInput(fInput.get());
	fBridge.reset(new TrayBridge(*fInput));
	BMessenger self(this);
	fBridge->fPanelChanged = [self](bool onPanel) {
		BMessage message(kMsgTrayPath);
		message.AddBool("sni", onPanel);
		self.SendMessage(&message, (BHandler*)NULL, 0);
	};
	status_t bridged = fBridge->Start();
	if (bridged != B_OK) {
		session_log("Deskbar: no session bus (error 0x%08x); no "
			"StatusNotifierItem panel", (unsigned)bridged);
		fBridge.reset();
	} else
		fWindow->AddHost(fBridge.get());
	// The XEmbed system tray is the X server's; the headless display has
	// none.
	if (strcmp(Display::Default()->Name(), "x11") == 0) {
		fXEmbed.reset(new XEmbedTray(*fInput));
		fXEmbed->fDockChanged = [self](bool docked) {
			BMessage message(kMsgTrayPath);
			message.AddBool("xembed", docked);
			self.SendMessage(&message, (BHandler*)NULL, 0);
		};
		// Until the session bus has said whether a watcher runs.
		fXEmbed->SetWanted(fBridge == NULL);
		if (fXEmbed->Start() != B_OK)
			fXEmbed.reset();
		else
			fWindow->AddHost(fXEmbed.get());
	}
	for (const Item& item : fItems) {
		if (item.view == NULL)
			continue;
		BMessage add(kMsgTrayUpdate);
		add.AddPointer("add", item.view);
		fWindow->Update(&add);
	}
	fWindow->Update(&layout);
	fWindow->Show();
	_UpdateBridge();
	session_log("Deskbar: running with %d tray item(s)", (int)_CountShown());
}


void
DeskbarApp::MessageReceived(BMessage* message)
{
	BMessage reply(B_REPLY);
	switch (message->what) {
		case kMsgDeskbarAddItem:
			_AddItem(message, &reply);
			break;
		case kMsgDeskbarRemove:
			_RemoveItem(message, &reply);
			break;
		case kMsgDeskbarHasItem:
			_HasItem(message, &reply);
			break;
		case kMsgDeskbarCount:
			reply.AddInt32("error", B_OK);
			reply.AddInt32("count", _CountShown());
			break;
		case kMsgDeskbarItemInfo:
			_ItemInfo(message, &reply);
			break;
		case kMsgDeskbarList:
			_List(&reply);
			break;
		case kMsgTrayPath:
			_PathChanged(message);
			return;
		default:
			BApplication::MessageReceived(message);
			return;
	}
	message->SendReply(&reply);
}


bool
DeskbarApp::QuitRequested()
{
	// Off the panel first: this also ends a menu the panel shows, which
	// would hold the window.
	if (fBridge != NULL)
		fBridge->Stop();
	if (fXEmbed != NULL)
		fXEmbed->Stop();
	if (fWindow != NULL) {
		// A view posted to the window but not yet added would be lost with
		// the window's queue. The window answers after everything posted
		// before; a window held by an open menu is not waited for long.
		BMessage sync(kMsgTraySync);
		BMessage reply;
		BMessenger(fWindow).SendMessage(&sync, &reply, 5000000, 5000000);
	}
	if (!BApplication::QuitRequested())
		return false;
	fWindow = NULL;
	return true;
}


void
DeskbarApp::_AddItem(BMessage* request, BMessage* reply)
{
	BMessage archive;
	if (request->FindMessage("archive", &archive) != B_OK) {
		reply->AddInt32("error", B_BAD_VALUE);
		return;
	}
	const char* name = archive.GetString("_name", "");
	int32 existing = name[0] != '\0' ? _FindNamed(name) : -1;
	if (existing >= 0 && fItems[existing].view != NULL) {
		reply->AddInt32("error", B_NAME_IN_USE);
		return;
	}

	Item item;
	status_t status = _Build(&archive, &item);
	if (status != B_OK) {
		reply->AddInt32("error", status);
		return;
	}
	// A stored archive of the same name that could not be rebuilt is
	// replaced in its place.
	BMessage replaced;
	if (existing >= 0) {
		replaced = fItems[existing].archive;
		fItems[existing] = item;
	} else
		fItems.push_back(item);
	status = _UpdateWindow(item.view, NULL);
	if (status != B_OK) {
		// The tray is going away; the view never reached it.
		delete item.view;
		if (existing >= 0) {
			fItems[existing].archive = replaced;
			fItems[existing].view = NULL;
		} else
			fItems.pop_back();
		reply->AddInt32("error", status);
		return;
	}
	_Save();
	_UpdateBridge();
	session_log("Deskbar: added tray item %d \"%s\"", (int)item.id,
		item.name.c_str());
	reply->AddInt32("error", B_OK);
	reply->AddInt32("id", item.id);
}


void
DeskbarApp::_RemoveItem(BMessage* request, BMessage* reply)
{
	int32 index = _FindShown(request);
	if (index < 0) {
		// A stored archive that could not be rebuilt can be dropped by
		// name too.
		const char* name;
		if (request->FindString("name", &name) == B_OK)
			index = _FindNamed(name);
	}
	if (index < 0) {
		reply->AddInt32("error", B_NAME_NOT_FOUND);
		return;
	}
	Item item = fItems[index];
	fItems.erase(fItems.begin() + index);
	if (item.view != NULL)
		_UpdateWindow(NULL, item.view);
	_Save();
	_UpdateBridge();
	session_log("Deskbar: removed tray item %d \"%s\"", (int)item.id,
		item.name.c_str());
	reply->AddInt32("error", B_OK);
}


void
DeskbarApp::_HasItem(BMessage* request, BMessage* reply)
{
	reply->AddInt32("error", B_OK);
	reply->AddBool("exists", _FindShown(request) >= 0);
}


void
DeskbarApp::_ItemInfo(BMessage* request, BMessage* reply)
{
	int32 index = _FindShown(request);
	if (index < 0) {
		reply->AddInt32("error", B_NAME_NOT_FOUND);
		return;
	}
	reply->AddInt32("error", B_OK);
	reply->AddInt32("id", fItems[index].id);
	reply->AddString("name", fItems[index].name.c_str());
}


void
DeskbarApp::_List(BMessage* reply)
{
	BMessage layout(kMsgTrayUpdate);
	BRect window;
	_Layout(&layout, &window);
	reply->AddInt32("error", B_OK);
	int32 shown = 0;
	for (const Item& item : fItems) {
		if (item.view == NULL)
			continue;
		BRect frame;
		layout.FindRect("frame", shown++, &frame);
		frame.OffsetBy(window.LeftTop());
		reply->AddInt32("id", item.id);
		reply->AddString("name", item.name.c_str());
		reply->AddRect("frame", frame);
	}
}


int32
DeskbarApp::_FindShown(BMessage* request) const
{
	int32 id;
	const char* name;
	bool byID = request->FindInt32("id", &id) == B_OK;
	if (!byID && request->FindString("name", &name) != B_OK)
		return -1;
	for (size_t i = 0; i < fItems.size(); i++) {
		if (fItems[i].view == NULL)
			continue;
		if (byID ? fItems[i].id == id : fItems[i].name == name)
			return (int32)i;
	}
	return -1;
}


int32
DeskbarApp::_FindNamed(const std::string& name) const
{
	for (size_t i = 0; i < fItems.size(); i++) {
		if (fItems[i].name == name)
			return (int32)i;
	}
	return -1;
}


int32
DeskbarApp::_CountShown() const
{
	int32 count = 0;
	for (const Item& item : fItems) {
		if (item.view != NULL)
			count++;
	}
	return count;
}


status_t
DeskbarApp::_Build(BMessage* archive, Item* item)
{
	BView* view;
	std::string reason;
	status_t status = fLoader.Instantiate(archive, &view, &reason);
	if (status != B_OK) {
		session_log("Deskbar: cannot rebuild tray item \"%s\": %s",
			archive->GetString("_name", ""), reason.c_str());
		return status;
	}
	BRect frame = view->Frame();
	item->id = fNextID++;
	item->name = view->Name() != NULL ? view->Name() : "";
	item->archive = *archive;
	item->view = view;
	item->size = BPoint(frame.Width(), frame.Height());
	return B_OK;
}


status_t
DeskbarApp::_UpdateWindow(BView* add, BView* remove)
{
	if (fWindow == NULL)
		return B_BAD_HANDLER;
	BMessage update(kMsgTrayUpdate);
	if (remove != NULL)
		update.AddPointer("remove", remove);
	if (add != NULL)
		update.AddPointer("add", add);
	BRect window;
	_Layout(&update, &window);
	return fWindow->PostMessage(&update);
}


void
DeskbarApp::_Layout(BMessage* update, BRect* window) const
{
	std::vector<BPoint> sizes;
	for (const Item& item : fItems) {
		if (item.view != NULL)
			sizes.push_back(item.size);
	}
	TrayLayout layout(sizes, BScreen().Frame());
	size_t shown = 0;
	for (const Item& item : fItems) {
		if (item.view == NULL)
			continue;
		update->AddPointer("view", item.view);
		update->AddRect("frame", layout.ItemFrame(shown++));
	}
	*window = layout.WindowFrame();
	update->AddRect("window", *window);
}


void
DeskbarApp::_Save()
{
	std::vector<BMessage> archives;
	for (const Item& item : fItems)
		archives.push_back(item.archive);
	status_t status = fSettings.Save(archives);
	if (status != B_OK) {
		// The tray is right for now; only a restart would lose the change.
		session_log("Deskbar: cannot save tray settings %s: error 0x%08x",
			fSettings.Path().c_str(), (unsigned)status);
		fprintf(stderr, "Deskbar: cannot save tray settings %s\n",
			fSettings.Path().c_str());
	}
}

}	// namespace BPrivate


namespace BPrivate {

void
DeskbarApp::_PathChanged(BMessage* message)
{
	bool flag;
	if (message->FindBool("sni", &flag) == B_OK) {
		fOnStatusNotifier = flag;
		// A StatusNotifierItem panel wins; the XEmbed tray is for panels
		// without one. The window goes back where the layout has it, which
		// the panel's presses count from (the XEmbed tray moves it).
		if (fXEmbed != NULL)
			fXEmbed->SetWanted(!flag);
	}
	if (message->FindBool("xembed", &flag) == B_OK) {
		fInXEmbed = flag;
		fXEmbedAnswered = true;
	}
	bool onPanel = fOnStatusNotifier || fInXEmbed;
	// The window goes back where the layout has it, which the panel's
	// presses count from (the XEmbed tray moves it under its pictures).
	_UpdateWindow(NULL, NULL);
	// The XEmbed tray may still be docking the items the bus did not take.
	if (!onPanel && fXEmbed != NULL && !fXEmbedAnswered)
		return;
	if (!onPanel && fOwnWindowSaid)
		return;
	fOwnWindowSaid = !onPanel;
	if (!onPanel)
		session_log("Deskbar: tray items show in the Deskbar's own window");
	BMessage update(kMsgTrayOnPanel);
	update.AddBool("on_panel", onPanel);
	if (fWindow != NULL)
		fWindow->PostMessage(&update);
}


void
DeskbarApp::_UpdateBridge()
{
	if (fBridge == NULL && fXEmbed == NULL)
		return;
	BMessage layout(kMsgTrayUpdate);
	BRect window;
	_Layout(&layout, &window);
	std::vector<TrayBridge::ItemInfo> items;
	int32 shown = 0;
	for (const Item& item : fItems) {
		if (item.view == NULL)
			continue;
		BRect frame;
		layout.FindRect("frame", shown++, &frame);
		frame.OffsetBy(window.LeftTop());
		items.push_back({ item.id, item.name, item.view, frame });
	}
	if (fBridge != NULL)
		fBridge->SetItems(items);
	if (fXEmbed != NULL)
		fXEmbed->SetItems(items);
}

}	// namespace BPrivate
