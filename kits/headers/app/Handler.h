// Handler.h: BHandler, the object a looper hands messages to.
//
// A handler belongs to at most one looper (AddHandler). Each handler has a
// process-wide token that messengers use to find it; the token dies with the
// handler, so a messenger to a deleted handler fails with B_BAD_HANDLER and
// never touches freed memory.
#ifndef _HANDLER_H
#define _HANDLER_H

#include <Archivable.h>

class BLooper;
class BMessage;

namespace BPrivate {
class HandlerAccess;
}

#define B_OBSERVE_WHAT_CHANGE "be:observe_change_what"
#define B_OBSERVE_ORIGINAL_WHAT "be:observe_orig_what"

class BHandler : public BArchivable {
public:
							BHandler(const char* name = NULL);
							BHandler(BMessage* data);
	virtual					~BHandler();

	static	BArchivable*	Instantiate(BMessage* data);
	virtual	status_t		Archive(BMessage* data, bool deep = true) const;

	// The default answers messages nobody handles: a message whose sender
	// waits gets a B_MESSAGE_NOT_UNDERSTOOD reply; others are passed to the
	// next handler, if any, and else dropped.
	virtual	void			MessageReceived(BMessage* message);

			BLooper*		Looper() const;
			void			SetName(const char* name);
			const char*		Name() const;
	virtual	void			SetNextHandler(BHandler* handler);
			BHandler*		NextHandler() const;

			bool			LockLooper();
			status_t		LockLooperWithTimeout(bigtime_t timeout);
			void			UnlockLooper();

	virtual	BHandler*		ResolveSpecifier(BMessage* message, int32 index,
								BMessage* specifier, int32 what,
								const char* property);
	virtual	status_t		GetSupportedSuites(BMessage* data);

private:
	friend class BLooper;
	friend class BPrivate::HandlerAccess;

			// The process-wide token of this handler.
			int32			Token() const;

			void			_SetLooper(BLooper* looper);

			int32			fToken;
			char*			fName;
			BLooper*		fLooper;
			BHandler*		fNextHandler;
};

#endif // _HANDLER_H
