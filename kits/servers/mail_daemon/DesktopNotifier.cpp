// DesktopNotifier.cpp: notifications through org.freedesktop.Notifications
// (DesktopNotifier.h).

#include "DesktopNotifier.h"

#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

namespace BPrivate {

namespace {

const char kService[] = "org.freedesktop.Notifications";
const char kPath[] = "/org/freedesktop/Notifications";
const char kInterface[] = "org.freedesktop.Notifications";

const char kApplicationName[] = "Mail";
const char kIcon[] = "mail-unread";
const char kPreferencesAction[] = "email-prefs";

// The poll timeout for sd-bus's next deadline (CLOCK_MONOTONIC, in
// microseconds; UINT64_MAX for none): -1 waits for the file descriptors.
int
PollTimeout(uint64_t deadline)
{
	if (deadline == UINT64_MAX)
		return -1;
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	uint64_t current = (uint64_t)now.tv_sec * 1000000 + now.tv_nsec / 1000;
	if (deadline <= current)
		return 0;
	uint64_t milliseconds = (deadline - current + 999) / 1000;
	return milliseconds > 1000000 ? 1000000 : (int)milliseconds;
}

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
	fQuitting(false),
	fWake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
	fListener = std::thread(&DesktopNotifier::_Listen, this);
}


DesktopNotifier::~DesktopNotifier()
{
	fQuitting = true;
	_WakeListener();
	fListener.join();
	if (fWake >= 0)
		close(fWake);
	std::lock_guard<std::mutex> hold(fLock);
	_Disconnect();
}


status_t
DesktopNotifier::Notify(const std::string& summary, const std::string& body,
	std::string* reason)
{
	status_t status;
	{
		std::lock_guard<std::mutex> hold(fLock);
		status = _Notify(summary, body, reason);
	}
	_WakeListener();
	return status;
}


// With fLock held.
status_t
DesktopNotifier::_Notify(const std::string& summary, const std::string& body,
	std::string* reason)
{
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


// Makes the listener look at the connection again: it may be new, and
// sd_bus_call may have read signals that wait in its queue.
void
DesktopNotifier::_WakeListener()
{
	uint64_t one = 1;
	if (fWake >= 0 && write(fWake, &one, sizeof(one)) != sizeof(one)) {
		// Only an overflowing counter fails, and that leaves it readable.
	}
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


// Sleeps until the bus has something for it, sd-bus's next deadline comes,
// or Notify() or the destructor wakes it.
void
DesktopNotifier::_Listen()
{
	while (!fQuitting) {
		struct pollfd waits[2] = {
			{ fWake, POLLIN, 0 },
			{ -1, 0, 0 },
		};
		int timeout = -1;
		{
			std::lock_guard<std::mutex> hold(fLock);
			if (fBus != NULL) {
				while (sd_bus_process(fBus, NULL) > 0) {
				}
				if (sd_bus_is_open(fBus) <= 0) {
					_Disconnect();
				} else {
					int events = sd_bus_get_events(fBus);
					uint64_t deadline = UINT64_MAX;
					waits[1].fd = sd_bus_get_fd(fBus);
					waits[1].events = events > 0 ? (short)events : POLLIN;
					if (sd_bus_get_timeout(fBus, &deadline) >= 0)
						timeout = PollTimeout(deadline);
				}
			}
		}
		if (fWake < 0 && timeout < 0) {
			// No way to be woken: look again now and then, so that the
			// notifier can still end.
			timeout = 100;
		}
		if (poll(waits, 2, timeout) > 0 && (waits[0].revents & POLLIN) != 0) {
			uint64_t count;
			if (read(fWake, &count, sizeof(count)) < 0) {
				// Already drained; nothing to do.
			}
		}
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
