// Invoker.h: BInvoker, a message and a target to send it to.
#ifndef _INVOKER_H
#define _INVOKER_H

#include <AppDefs.h>
#include <Messenger.h>

class BHandler;
class BLooper;
class BMessage;

class BInvoker {
public:
							BInvoker();
	// Takes ownership of message.
							BInvoker(BMessage* message,
								const BHandler* handler,
								const BLooper* looper = NULL);
							BInvoker(BMessage* message, BMessenger target);
	virtual					~BInvoker();

	// Takes ownership of message and deletes the one held before.
	virtual	status_t		SetMessage(BMessage* message);
			BMessage*		Message() const;
			uint32			Command() const;

	virtual	status_t		SetTarget(const BHandler* handler,
								const BLooper* looper = NULL);
	virtual	status_t		SetTarget(BMessenger messenger);
			bool			IsTargetLocal() const;
			BHandler*		Target(BLooper** looper = NULL) const;
			BMessenger		Messenger() const;

	virtual	status_t		SetHandlerForReply(BHandler* handler);
			BHandler*		HandlerForReply() const;

	// Sends message, or the invoker's own when NULL; B_BAD_VALUE when there
	// is neither.
	virtual	status_t		Invoke(BMessage* message = NULL);
			status_t		InvokeNotify(BMessage* message,
								uint32 kind = B_CONTROL_INVOKED);

			status_t		SetTimeout(bigtime_t timeout);
			bigtime_t		Timeout() const;

private:
							BInvoker(const BInvoker&);
			BInvoker&		operator=(const BInvoker&);

			BMessage*		fMessage;
			BMessenger		fMessenger;
			BHandler*		fReplyTo;
			bigtime_t		fTimeout;
};

#endif // _INVOKER_H
