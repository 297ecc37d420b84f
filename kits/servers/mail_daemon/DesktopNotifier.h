// DesktopNotifier.h: new mail announced through the desktop's notification
// server, org.freedesktop.Notifications on the session bus
// (DesktopNotifier.cpp), through sd-bus.
//
// One notification at a time: each Notify() replaces the one shown before
// (its replaces_id is the id the server gave the last one), so checks that
// keep finding mail do not pile notifications up. The notification offers
// the action "E-mail Settings"; choosing it, or clicking the notification
// itself ("default"), calls the open-preferences function given to the
// constructor.
//
// Bounds: every call to the server waits at most kNotifyTimeout; a session
// bus that is not there, a server that does not run or does not answer in
// time makes Notify() fail, and the caller shows its own alert instead.
// The connection is opened on the first Notify() and kept; a broken one is
// dropped and opened again on the next.
//
// Threads: Notify() from one thread at a time (mail_daemon's application
// thread). A listener thread of the notifier's own dispatches the server's
// signals; it and Notify() share the connection under fLock. The listener
// sleeps until the bus or Notify() wakes it (no polling: an idle daemon
// stays asleep). The
// open-preferences function runs on the listener thread.
#ifndef _DESKTOP_NOTIFIER_H
#define _DESKTOP_NOTIFIER_H

#include <SupportDefs.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

struct sd_bus;
struct sd_bus_slot;

namespace BPrivate {

// How long the notification server may take to answer.
static const bigtime_t kNotifyTimeout = 3000000;

class DesktopNotifier {
public:
							DesktopNotifier(
								std::function<void()> openPreferences);
							~DesktopNotifier();

	// Shows the notification, replacing the one before. B_OK once the
	// server took it; otherwise an error, and *reason (when not NULL) says
	// what happened, for the log ("no session bus", the D-Bus error name).
			status_t		Notify(const std::string& summary,
								const std::string& body,
								std::string* reason = NULL);

	// The id the server gave the notification shown last; 0 before any.
			uint32			LastId();

private:
							DesktopNotifier(const DesktopNotifier&);
			DesktopNotifier& operator=(const DesktopNotifier&);

			status_t		_Notify(const std::string& summary,
								const std::string& body, std::string* reason);
			void			_WakeListener();
			status_t		_Connect(std::string* reason);
			void			_Disconnect();
			void			_Listen();
			// The server's ActionInvoked signal, on the listener thread
			// with fLock held.
			void			_ActionInvoked(uint32 id, const char* action);
	friend	struct DesktopNotifierSignals;

			std::function<void()> fOpenPreferences;
			std::mutex		fLock;
			// The session bus connection and the signal match; owned,
			// guarded by fLock.
			sd_bus*			fBus;
			sd_bus_slot*	fMatch;
			// The last notification's id; guarded by fLock.
			uint32			fLastId;
			std::atomic<bool> fQuitting;
			// An eventfd that wakes the listener from its poll.
			int				fWake;
			std::thread		fListener;
};

}	// namespace BPrivate

#endif // _DESKTOP_NOTIFIER_H
