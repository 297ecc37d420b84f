// DisplayControl.cpp: driving the process's display from tests and tools.
#include "DisplayControl.h"

#include <Looper.h>
#include <View.h>
#include <Window.h>
#include <Message.h>

#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <typeinfo>

#include <cxxabi.h>


namespace BPrivate {

void
inject_mouse_move(BPoint where)
{
	Display::Default()->InjectMouseMove(where);
}


void
inject_mouse_down(BPoint where, uint32 buttons, int32 clicks)
{
	Display::Default()->InjectMouseDown(where, buttons, clicks);
}


void
inject_mouse_up(BPoint where, uint32 buttons)
{
	Display::Default()->InjectMouseUp(where, buttons);
}


// The pointer is moved first, so that the press and the release come from a pointer already at the
// target, as with a real mouse.
void
inject_click(BPoint where, uint32 buttons, int32 clicks)
{
	Display* display = Display::Default();
	display->InjectMouseMove(where);
	display->InjectMouseDown(where, buttons, clicks);
	display->InjectMouseUp(where, buttons);
}


void
inject_key(const char* bytes, uint32 modifiers)
{
	Display::Default()->InjectKey(bytes, 0, modifiers);
}


// The UTF-8 characters of text, one string each.
static std::vector<std::string>
utf8_characters(const char* text)
{
	std::vector<std::string> characters;
	const unsigned char* p = (const unsigned char*)text;
	while (p != NULL && *p != '\0') {
		// The lead byte gives the length: 0xC3 masked with 0xE0 is 0xC0, so the character has two
		// bytes. ASCII and any byte that is no valid lead count as one.
		size_t length = 1;
		if ((*p & 0xe0) == 0xc0)
			length = 2;
		else if ((*p & 0xf0) == 0xe0)
			length = 3;
		else if ((*p & 0xf8) == 0xf0)
			length = 4;
		size_t i = 0;
		// A character cut off by the end of the text stops at the terminator instead of reading
		// past it. The first byte is not zero, so i is at least 1 and the outer loop always
		// advances.
		while (i < length && p[i] != '\0')
			i++;
		characters.push_back(std::string((const char*)p, i));
		p += i;
	}
	return characters;
}


void
inject_text(const char* text)
{
	for (const std::string& key : utf8_characters(text))
		Display::Default()->InjectKey(key.c_str(), 0, 0);
}


status_t
settle_display(bigtime_t timeout)
{
	return Display::Default()->Settle(timeout);
}


void
list_windows(std::vector<DisplayWindowInfo>* windows)
{
	if (windows != NULL)
		Display::Default()->ListWindows(windows);
}


// Takes either a position in the window list or a title. "2" means the third window listed, not
// the window whose id is 2. Returns the id, or -1 if nothing matches.
int32
find_window(const char* which)
{
	if (which == NULL)
		return -1;
	std::vector<DisplayWindowInfo> windows;
	list_windows(&windows);
	char* end;
	long index = strtol(which, &end, 10);
	// The number must fill the whole string, so "3 files" is looked up as a title. A number out of
	// range fails at once and is not tried as a title.
	if (which[0] != '\0' && *end == '\0') {
		if (index < 0 || index >= (long)windows.size())
			return -1;
		return windows[index].id;
	}
	// Searches from the end, so of several windows with the same title the one listed last is
	// found.
	for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
		if (strcmp(it->title.String(), which) == 0)
			return it->id;
	}
	return -1;
}


BWindow*
window_for_id(int32 id)
{
	return Display::Default()->WindowFor(id);
}


status_t
get_window_pixel(int32 id, BPoint where, rgb_color* color)
{
	if (color == NULL)
		return B_BAD_VALUE;
	return Display::Default()->GetPixel(id, where, color);
}


status_t
save_window_png(int32 id, const char* path)
{
	// Negative ids are refused because WritePicture() takes -1 for the whole screen, which is what
	// save_screen_png() passes.
	if (path == NULL || id < 0)
		return B_BAD_VALUE;
	return Display::Default()->WritePicture(id, path);
}


status_t
save_screen_png(const char* path)
{
	if (path == NULL)
		return B_BAD_VALUE;
	return Display::Default()->WritePicture(-1, path);
}


status_t
window_png_data(int32 id, std::string* png)
{
	if (png == NULL)
		return B_BAD_VALUE;
	return Display::Default()->PictureData(id, png);
}


namespace {

std::string
class_name(const BView* view)
{
	int status = 0;
	// typeid on the dereferenced view gives its actual class, not BView. The demangler allocates
	// the name with malloc(), so it is released with free() once result holds a copy.
	char* name = abi::__cxa_demangle(typeid(*view).name(), NULL, NULL,
		&status);
	std::string result = status == 0 && name != NULL ? name
		: typeid(*view).name();
	free(name);
	return result;
}


// Adds one view and then its children, depth first. The fields run in parallel: the value at index
// n of each belongs to the same view, and depth lets the receiver rebuild the tree. The window
// must be locked throughout the walk.
void
add_views(BMessage* reply, BView* view, int32 depth)
{
	// A view without a name still adds an empty one; skipping it would shift the names of all
	// later views against the other fields.
	reply->AddString("name", view->Name() != NULL ? view->Name() : "");
	reply->AddString("class", class_name(view).c_str());
	reply->AddInt32("depth", depth);
	reply->AddRect("frame", view->ConvertToScreen(view->Bounds()));
	reply->AddBool("hidden", view->IsHidden());
	for (int32 i = 0; i < view->CountChildren(); i++)
		add_views(reply, view->ChildAt(i), depth + 1);
}


// Answers the `display` tool's messages in this process.
class DisplayControlLooper : public BLooper {
public:
	DisplayControlLooper()
		:
		BLooper(kDisplayLooperName)
	{
	}

	virtual void MessageReceived(BMessage* message)
	{
		BMessage reply(B_REPLY);
		status_t status = B_OK;
		// In microseconds, so five seconds unless the message brings a positive timeout of its
		// own.
		bigtime_t timeout = 5000000;
		int64 requested;
		if (message->FindInt64("timeout", &requested) == B_OK
			&& requested > 0)
			timeout = requested;
		BPoint where;
		// Only noted here, since not every command needs a point; those that do answer B_BAD_VALUE
		// without one.
		bool hasWhere = message->FindPoint("where", &where) == B_OK;
		uint32 buttons = (uint32)message->GetInt32("buttons",
			B_PRIMARY_MOUSE_BUTTON);
		int32 clicks = message->GetInt32("clicks", 0);
		// Input commands leave this true, so the reply waits until their effects have settled.
		// Commands that only report, or that settle beforehand, clear it.
		bool settle = true;
		Display* display = Display::Default();

		switch (message->what) {
			case kMsgDisplayWindows:
			{
				std::vector<DisplayWindowInfo> windows;
				list_windows(&windows);
				for (const DisplayWindowInfo& info : windows) {
					reply.AddInt32("id", info.id);
					reply.AddString("title", info.title);
					reply.AddRect("frame", info.frame);
					reply.AddBool("shown", info.shown);
					reply.AddBool("active", info.active);
					reply.AddInt32("feel", (int32)info.feel);
				}
				settle = false;
				break;
			}
			// Input as a user makes it: on a real display the server
			// makes it, so it goes wherever a user's would.
			case kMsgDisplayMove:
				if (hasWhere)
					status = display->SendMouseMove(where);
				else
					status = B_BAD_VALUE;
				break;
			case kMsgDisplayPress:
				if (hasWhere)
					status = display->SendMouseButton(where, buttons, true,
						clicks);
				else
					status = B_BAD_VALUE;
				break;
			case kMsgDisplayRelease:
				if (hasWhere)
					status = display->SendMouseButton(where, buttons, false,
						0);
				else
					status = B_BAD_VALUE;
				break;
			case kMsgDisplayClick:
				if (hasWhere) {
					status = display->SendMouseButton(where, buttons, true,
						clicks);
					// The release is sent only after a successful press, and its status then
					// becomes the status of the click.
					if (status == B_OK) {
						status = display->SendMouseButton(where, buttons,
							false, 0);
					}
				} else
					status = B_BAD_VALUE;
				break;
			case kMsgDisplayKey:
			{
				const char* bytes;
				if (message->FindString("bytes", &bytes) == B_OK
					&& bytes[0] != '\0')
					status = display->SendKey(bytes,
						(uint32)message->GetInt32("modifiers", 0));
				else
					status = B_BAD_VALUE;
				break;
			}
			case kMsgDisplayType:
			{
				const char* text;
				if (message->FindString("text", &text) == B_OK) {
					for (const std::string& key : utf8_characters(text)) {
						status = display->SendKey(key.c_str(), 0);
						// The first key that fails ends the typing, and its error is what the
						// reply carries; the characters before it have already been sent.
						if (status != B_OK)
							break;
					}
				} else
					status = B_BAD_VALUE;
				break;
			}
			case kMsgDisplayShot:
			case kMsgDisplayScreen:
			{
				// The picture is taken as the display stands once it has
				// settled.
				settle_display(timeout);
				settle = false;
				// Stays -1 for kMsgDisplayScreen, which makes window_png_data() return the whole
				// screen.
				int32 id = -1;
				if (message->what == kMsgDisplayShot) {
					const char* which;
					if (message->FindString("window", &which) != B_OK) {
						status = B_BAD_VALUE;
						break;
					}
					id = find_window(which);
					if (id < 0) {
						status = B_NAME_NOT_FOUND;
						break;
					}
				}
				std::string png;
				status = window_png_data(id, &png);
				if (status == B_OK) {
					// The last argument says that the items are not of a fixed size, as the length
					// of a PNG varies with its content.
					reply.AddData("png", B_RAW_TYPE, png.data(), png.size(),
						false);
				}
				break;
			}
			// Does nothing itself: settle is still true, so the wait after the switch does the
			// work and supplies the status.
			case kMsgDisplaySettle:
				break;
			case kMsgDisplayViews:
			{
				settle_display(timeout);
				settle = false;
				const char* which;
				int32 id = message->FindString("window", &which) == B_OK
					? find_window(which) : -1;
				BWindow* window = id >= 0 ? window_for_id(id) : NULL;
				if (window == NULL) {
					status = B_NAME_NOT_FOUND;
					break;
				}
				// The window may quit meanwhile; its messenger-checked lock
				// fails then instead of touching freed memory.
				BMessenger messenger(window, window);
				// The lock keeps the view tree from changing while add_views() walks it. The
				// timeout keeps a busy window from blocking this looper forever.
				status = messenger.LockTargetWithTimeout(timeout);
				if (status != B_OK)
					break;
				for (int32 i = 0; i < window->CountChildren(); i++)
					add_views(&reply, window->ChildAt(i), 0);
				window->Unlock();
				break;
			}
			default:
				BLooper::MessageReceived(message);
				// Returns without the reply built here, leaving an unknown message wholly to
				// BLooper.
				return;
		}
		// A command that failed is answered at once, so its error is not replaced by the result of
		// the wait.
		if (status == B_OK && settle)
			status = settle_display(timeout);
		// Each command handled above gets this field, B_OK on success, so the sender can tell an
		// empty result from a failure.
		reply.AddInt32("error", status);
		message->SendReply(&reply);
	}
};

} // namespace


void
start_display_control()
{
	// However many threads call this, and however often, only one looper is started; a caller
	// arriving during the start waits until it is done.
	static std::once_flag sStarted;
	std::call_once(sStarted, [] {
		// Runs for the life of the process, like the display itself.
		DisplayControlLooper* looper = new DisplayControlLooper;
		looper->Run();
	});
}

} // namespace BPrivate
