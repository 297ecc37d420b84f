// BHandler: a named receiver of messages with a process-wide token.

#include <Handler.h>

#include <Looper.h>
#include <LooperState.h>
#include <Message.h>
#include <MessageDelivery.h>
#include <Messenger.h>

#include <stdlib.h>
#include <string.h>

namespace TokenSpace = BPrivate::TokenSpace;


BHandler::BHandler(const char* name)
	:
	BArchivable(),
	fToken(TokenSpace::NewHandlerToken(this)),
	fName(name != NULL ? strdup(name) : NULL),
	fLooper(NULL),
	fNextHandler(NULL)
{
}


BHandler::BHandler(BMessage* data)
	:
	BArchivable(data),
	fToken(TokenSpace::NewHandlerToken(this)),
	fName(NULL),
	fLooper(NULL),
	fNextHandler(NULL)
{
	const char* name = NULL;
	if (data != NULL && data->FindString("_name", &name) == B_OK)
		fName = strdup(name);
}


BHandler::~BHandler()
{
	// A handler still in a looper leaves it first, so that the looper never
	// dispatches to freed memory. The caller holds the looper's lock, as the
	// platform requires for deleting a handler.
	if (fLooper != NULL && fLooper != this)
		fLooper->RemoveHandler(this);
	TokenSpace::RemoveHandler(fToken);
	free(fName);
}


BArchivable*
BHandler::Instantiate(BMessage* data)
{
	if (!validate_instantiation(data, "BHandler"))
		return NULL;
	return new BHandler(data);
}


status_t
BHandler::Archive(BMessage* data, bool deep) const
{
	status_t status = BArchivable::Archive(data, deep);
	if (status != B_OK)
		return status;
	if (fName != NULL)
		status = data->AddString("_name", fName);
	return status;
}


void
BHandler::MessageReceived(BMessage* message)
{
	if (fNextHandler != NULL) {
		fNextHandler->MessageReceived(message);
		return;
	}
	if (message == NULL)
		return;
	if (message->what == B_GET_SUPPORTED_SUITES) {
		BMessage reply(B_REPLY);
		GetSupportedSuites(&reply);
		message->SendReply(&reply);
		return;
	}
	if (BPrivate::MessageDelivery::IsReplyOwed(message)) {
		BMessage reply(B_MESSAGE_NOT_UNDERSTOOD);
		reply.AddInt32("error", B_BAD_SCRIPT_SYNTAX);
		reply.AddString("message", "Didn't understand the message.");
		message->SendReply(&reply);
	}
}


BLooper*
BHandler::Looper() const
{
	return fLooper;
}


void
BHandler::SetName(const char* name)
{
	free(fName);
	fName = name != NULL ? strdup(name) : NULL;
	if (BLooper* looper = dynamic_cast<BLooper*>(this))
		TokenSpace::SetLooperName(looper, name);
}


const char*
BHandler::Name() const
{
	return fName;
}


void
BHandler::SetNextHandler(BHandler* handler)
{
	// The chain stays inside one looper, as the platform has it.
	if (handler == this)
		return;
	if (handler != NULL && fLooper != NULL && handler->Looper() != fLooper)
		return;
	fNextHandler = handler;
}


BHandler*
BHandler::NextHandler() const
{
	return fNextHandler;
}


bool
BHandler::LockLooper()
{
	return LockLooperWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}


status_t
BHandler::LockLooperWithTimeout(bigtime_t timeout)
{
	// The handler may move to another looper while we wait, so the lock is
	// taken through the looper's port and the handler's looper checked again
	// once we hold it.
	int32 port = TokenSpace::PortForHandler(fToken);
	if (port < 0)
		return B_BAD_VALUE;
	status_t status;
	BLooper* looper = TokenSpace::LockLooper(port, timeout, &status);
	if (looper == NULL)
		return status;
	if (TokenSpace::PortForHandler(fToken) != port) {
		looper->Unlock();
		return B_MISMATCHED_VALUES;
	}
	return B_OK;
}


void
BHandler::UnlockLooper()
{
	if (fLooper != NULL)
		fLooper->Unlock();
}


BHandler*
BHandler::ResolveSpecifier(BMessage* message, int32 index,
	BMessage* specifier, int32 what, const char* property)
{
	if (property != NULL
		&& (strcmp(property, "Suites") == 0
			|| strcmp(property, "Messenger") == 0
			|| strcmp(property, "InternalName") == 0)) {
		return this;
	}
	if (message != NULL && BPrivate::MessageDelivery::IsReplyOwed(message)) {
		BMessage reply(B_MESSAGE_NOT_UNDERSTOOD);
		reply.AddInt32("error", B_BAD_SCRIPT_SYNTAX);
		reply.AddString("message", "Didn't understand the specifier(s)");
		message->SendReply(&reply);
	}
	return NULL;
}


status_t
BHandler::GetSupportedSuites(BMessage* data)
{
	if (data == NULL)
		return B_BAD_VALUE;
	return data->AddString("suites", "suite/vnd.Be-handler");
}


int32
BHandler::Token() const
{
	return fToken;
}


void
BHandler::_SetLooper(BLooper* looper)
{
	fLooper = looper;
	int32 port = -1;
	if (looper != NULL && looper->fState != NULL)
		port = looper->fState->fPort->ID();
	TokenSpace::SetHandlerPort(fToken, port);
}
