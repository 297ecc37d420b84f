// Messenger.h: BMessenger, an address for messages: a handler in a looper
// of this team or of another team (process).
//
// A messenger holds tokens, never pointers, so it stays safe to use after
// its target is gone: sending then fails with B_BAD_HANDLER (local) or
// B_BAD_TEAM_ID / B_BAD_PORT_ID (remote), never hangs without a timeout
// being infinite and the target alive, and never crashes.
#ifndef _MESSENGER_H
#define _MESSENGER_H

#include <OS.h>

class BHandler;
class BLooper;
class BMessage;

namespace BPrivate {
class MessengerAccess;
}

// Handler tokens with a meaning of their own.
#define B_NULL_TOKEN (-1)
#define B_PREFERRED_TOKEN (-2)

class BMessenger {
public:
							BMessenger();
	// The application with the signature: team -1 is any running instance.
							BMessenger(const char* signature,
								team_id team = -1,
								status_t* result = NULL);
	// A local handler, or a looper (handler NULL: its preferred handler).
							BMessenger(const BHandler* handler,
								const BLooper* looper = NULL,
								status_t* result = NULL);
							BMessenger(const BMessenger& other);
							~BMessenger();

			BMessenger&		operator=(const BMessenger& other);
			bool			operator==(const BMessenger& other) const;
			bool			operator!=(const BMessenger& other) const;
			bool			operator<(const BMessenger& other) const;

			bool			IsTargetLocal() const;
	// The local target; NULL when remote or gone.
			BHandler*		Target(BLooper** looper) const;
			bool			LockTarget() const;
			status_t		LockTargetWithTimeout(bigtime_t timeout) const;

	// One-way sends; the message is copied. timeout bounds the wait for
	// room in the target's queue (B_INFINITE_TIMEOUT: until delivered).
			status_t		SendMessage(uint32 command,
								BHandler* replyTo = NULL) const;
			status_t		SendMessage(BMessage* message,
								BHandler* replyTo = NULL,
								bigtime_t timeout = B_INFINITE_TIMEOUT) const;
			status_t		SendMessage(BMessage* message,
								BMessenger replyTo,
								bigtime_t timeout = B_INFINITE_TIMEOUT) const;
	// Sends and waits for the reply. When the target goes away or drops
	// the message without replying, reply->what is B_NO_REPLY.
			status_t		SendMessage(uint32 command,
								BMessage* reply) const;
			status_t		SendMessage(BMessage* message, BMessage* reply,
								bigtime_t deliveryTimeout = B_INFINITE_TIMEOUT,
								bigtime_t replyTimeout
									= B_INFINITE_TIMEOUT) const;

	// True while the target exists (for a remote target: while its team
	// runs and has registered the looper).
			bool			IsValid() const;
			team_id			Team() const;

private:
	friend class BPrivate::MessengerAccess;

			// The raw address.
							BMessenger(team_id team, int32 port,
								int32 token);
			int32			Port() const;
			int32			HandlerToken() const;

			team_id			fTeam;
			int32			fPort;
			int32			fHandlerToken;
};

#endif // _MESSENGER_H
