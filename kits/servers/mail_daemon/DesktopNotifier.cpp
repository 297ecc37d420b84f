// DesktopNotifier.cpp: notifications through org.freedesktop.Notifications
// (DesktopNotifier.h).

#include "DesktopNotifier.h"

#include <poll.h>
#include <string.h>
#include <systemd/sd-bus.h>

namespace BPrivate {

namespace {

const char kService[] = "org.freedesktop.Notifications";
const char kPath[] = "/org/freedesktop/Notifications";
const char kInterface[] = "org.freedesktop.Notifications";

const char kApplicationName[] = "Mail";
const char kIcon[] = "mail-unread";
const char kPreferencesAction[] = "email-prefs";

// How often the listener looks at the connection when nothing woke it, so
// that signals read while Notify() waited for its answer are handled soon,
// and the notifier ends soon after it is asked to.
const int kListenIntervalMs = 100;

}	// namespace


struct DesktopNotifierSignals {
	static int ActionInvoked(sd_bus_message* message, void* cookie,
		sd_bus_error* error)
	{
		uint32 id = 0;
		const char* action = NULL;
		if (sd_bus_message_read(message, "us", &id, &action) >= 0
			&& action != NULL)
			((DesktopNotifier*)cookie)->_ActionInvoked(id, action);
		return 0;
	}
};


DesktopNotifier::DesktopNotifier(std::function<void()> openPreferences)
	:
	fOpenPreferences(std::move(openPreferences)),
	fBus(NULL),
	fMatch(NULL),
	fLastId(0),
	fQuitting(false)
{
	fListener = std::thread(&DesktopNotifier::_Listen, this);
}


DesktopNotifier::~DesktopNotifier()
{
	fQuitting = true;
	fListener.join();
	std::lock_guard<std::mutex> hold(fLock);
	_Disconnect();
}


status_t
DesktopNotifier::Notify(const std::string& summary, const std::string& body,
	std::string* reason)
{
	std::lock_guard<std::mutex> hold(fLock);
	status_t status = _Connect(reason);
	if (status != B_OK)
		return status;

	sd_bus_message* call = NULL;
	sd_bus_message* reply = NULL;
	sd_bus_error error = SD_BUS_ERROR_NULL;
	int result = sd_bus_message_new_method_call(fBus, &call, kService, kPath,
		kInterface, "Notify");
	if (result >= 0) {
		result = sd_bus_message_append(call, "susss", kApplicationName,
			fLastId, kIcon, summary.c_str(), body.c_str());
	}
	if (result >= 0) {
		// Actions are pairs of key and label; "default" is a click on the
		// notification itself.
		result = sd_bus_message_append(call, "as", 4, "default",
			"E-mail Settings", kPreferencesAction, "E-mail Settings");
	}
	if (result >= 0) {
		result = sd_bus_message_append(call, "a{sv}", 1, "category", "s",
			"email.arrived");
	}
	if (result >= 0)
		result = sd_bus_message_append(call, "i", -1);
	if (result >= 0)
		result = sd_bus_call(fBus, call, kNotifyTimeout, &error, &reply);
	uint32 id = 0;
	if (result >= 0)
		result = sd_bus_message_read(reply, "u", &id);

	if (result < 0 && reason != NULL) {
		*reason = sd_bus_error_is_set(&error) ? error.name
			: std::string(strerror(-result));
	}
	sd_bus_error_free(&error);
	sd_bus_message_unref(reply);
	sd_bus_message_unref(call);
	if (result < 0) {
		// A connection that broke is opened anew next time.
		if (fBus != NULL && sd_bus_is_open(fBus) <= 0)
			_Disconnect();
		return B_ERROR;
	}
	fLastId = id;
	return B_OK;
}


uint32
DesktopNotifier::LastId()
{
	std::lock_guard<std::mutex> hold(fLock);
	return fLastId;
}


// With fLock held.
status_t
DesktopNotifier::_Connect(std::string* reason)
{
	if (fBus != NULL)
		return B_OK;
	sd_bus* bus = NULL;
	int result = sd_bus_open_user(&bus);
	if (result < 0) {
		if (reason != NULL)
			*reason = std::string("no session bus: ") + strerror(-result);
		return B_ERROR;
	}
	// Any sender: the server may answer from a name of its own, and an
	// action of a notification that is not the last one is ignored anyway.
	result = sd_bus_match_signal(bus, &fMatch, NULL, kPath, kInterface,
		"ActionInvoked", &DesktopNotifierSignals::ActionInvoked, this);
	if (result < 0) {
		if (reason != NULL)
			*reason = std::string("cannot watch the server: ")
				+ strerror(-result);
		sd_bus_flush_close_unref(bus);
		return B_ERROR;
	}
	fBus = bus;
	return B_OK;
}


// With fLock held.
void
DesktopNotifier::_Disconnect()
{
	fMatch = sd_bus_slot_unref(fMatch);
	if (fBus != NULL)
		fBus = sd_bus_flush_close_unref(fBus);
}


void
DesktopNotifier::_Listen()
{
	while (!fQuitting) {
		int fd = -1;
		{
			std::lock_guard<std::mutex> hold(fLock);
			if (fBus != NULL) {
				while (sd_bus_process(fBus, NULL) > 0) {
				}
				if (sd_bus_is_open(fBus) <= 0)
					_Disconnect();
				else
					fd = sd_bus_get_fd(fBus);
			}
		}
		struct pollfd wait = { fd, POLLIN, 0 };
		poll(&wait, fd >= 0 ? 1 : 0, kListenIntervalMs);
	}
}


// On the listener thread, with fLock held (inside sd_bus_process).
void
DesktopNotifier::_ActionInvoked(uint32 id, const char* action)
{
	if (id == 0 || id != fLastId)
		return;
	if ((strcmp(action, "default") == 0
			|| strcmp(action, kPreferencesAction) == 0) && fOpenPreferences)
		fOpenPreferences();
}

}	// namespace BPrivate
