// Deskbar.cpp: BDeskbar, the client side of the Deskbar's protocol
// (DeskbarProtocol.h).
#include <Deskbar.h>

#include <AppDefs.h>
#include <Message.h>
#include <Messenger.h>
#include <View.h>

#include <stdlib.h>
#include <string.h>

#include "DeskbarProtocol.h"


// Turns each call on the tray into one synchronous request to the Deskbar application. The public
// methods check their arguments, pack an id, a name or an archived view into a message, and pass
// it to _Ask(), which makes sure of the target, waits for the answer and boils it down to a
// status. Reply fields are read only after that status is B_OK. The one state kept between calls
// is the owned messenger.
BDeskbar::BDeskbar()
	:
	fMessenger(new BMessenger(kDeskbarSignature))
{
}


BDeskbar::~BDeskbar()
{
	delete fMessenger;
}


bool
BDeskbar::IsRunning() const
{
	// One look at the roster while the Deskbar we know runs; a new one is
	// looked for only when that one has gone.
	if (fMessenger->IsValid())
		return true;
	// The result overwrites the messenger even when the lookup fails, so the next call finds it
	// invalid and looks again.
	status_t status;
	*fMessenger = BMessenger(kDeskbarSignature, -1, &status);
	return status == B_OK;
}


bool
BDeskbar::HasItem(int32 id) const
{
	BMessage request(kMsgDeskbarHasItem);
	request.AddInt32("id", id);
	BMessage reply;
	// A failed request also gives false, so false does not prove that the item is absent.
	if (_Ask(&request, &reply, kDeskbarQueryTimeout) != B_OK)
		return false;
	return reply.GetBool("exists", false);
}


bool
BDeskbar::HasItem(const char* name) const
{
	if (name == NULL)
		return false;
	BMessage request(kMsgDeskbarHasItem);
	request.AddString("name", name);
	BMessage reply;
	if (_Ask(&request, &reply, kDeskbarQueryTimeout) != B_OK)
		return false;
	return reply.GetBool("exists", false);
}


uint32
BDeskbar::CountItems() const
{
	BMessage request(kMsgDeskbarCount);
	BMessage reply;
	if (_Ask(&request, &reply, kDeskbarQueryTimeout) != B_OK)
		return 0;
	int32 count = reply.GetInt32("count", 0);
	// Without the check, a count of -1 would turn into 4294967295 in the cast.
	return count > 0 ? (uint32)count : 0;
}


status_t
BDeskbar::GetItemInfo(int32 id, const char** name) const
{
	if (name == NULL)
		return B_BAD_VALUE;
	BMessage request(kMsgDeskbarItemInfo);
	request.AddInt32("id", id);
	BMessage reply;
	status_t status = _Ask(&request, &reply, kDeskbarQueryTimeout);
	if (status != B_OK)
		return status;
	const char* found;
	if (reply.FindString("name", &found) != B_OK)
		return B_BAD_REPLY;
	// The found string points into reply, which dies on return, so the caller gets a copy of its
	// own to release with free().
	char* copy = strdup(found);
	if (copy == NULL)
		return B_NO_MEMORY;
	*name = copy;
	return B_OK;
}


status_t
BDeskbar::GetItemInfo(const char* name, int32* id) const
{
	if (name == NULL || id == NULL)
		return B_BAD_VALUE;
	BMessage request(kMsgDeskbarItemInfo);
	request.AddString("name", name);
	BMessage reply;
	status_t status = _Ask(&request, &reply, kDeskbarQueryTimeout);
	if (status != B_OK)
		return status;
	return reply.FindInt32("id", id) == B_OK ? B_OK : B_BAD_REPLY;
}


status_t
BDeskbar::AddItem(BView* archivableView, int32* id)
{
	if (archivableView == NULL)
		return B_BAD_VALUE;

	BMessage archive;
	// The deep archive takes the view's children along.
	status_t status = archivableView->Archive(&archive, true);
	if (status != B_OK)
		return status;

	BMessage request(kMsgDeskbarAddItem);
	status = request.AddMessage("archive", &archive);
	if (status != B_OK)
		return status;
	BMessage reply;
	status = _Ask(&request, &reply, kDeskbarAddTimeout);
	if (status != B_OK)
		return status;
	// A missing id is an error only for a caller that asked for it.
	if (id != NULL && reply.FindInt32("id", id) != B_OK)
		return B_BAD_REPLY;
	return B_OK;
}


status_t
BDeskbar::RemoveItem(int32 id)
{
	BMessage request(kMsgDeskbarRemove);
	request.AddInt32("id", id);
	BMessage reply;
	return _Ask(&request, &reply, kDeskbarQueryTimeout);
}


status_t
BDeskbar::RemoveItem(const char* name)
{
	if (name == NULL)
		return B_BAD_VALUE;
	BMessage request(kMsgDeskbarRemove);
	request.AddString("name", name);
	BMessage reply;
	return _Ask(&request, &reply, kDeskbarQueryTimeout);
}


// Blocks the caller for up to the delivery and reply timeouts together: 10 + 10 seconds for a
// query, 10 + 60 for AddItem().
status_t
BDeskbar::_Ask(BMessage* request, BMessage* reply,
	bigtime_t replyTimeout) const
{
	if (!IsRunning())
		return B_BAD_TEAM_ID;
	status_t status = fMessenger->SendMessage(request, reply,
		kDeskbarDeliveryTimeout, replyTimeout);
	if (status != B_OK)
		return status;
	// A Deskbar that went away, or dropped the request, leaves B_NO_REPLY;
	// anything but our reply means the request was not understood.
	if (reply->what == B_NO_REPLY)
		return B_BAD_TEAM_ID;
	if (reply->what != B_REPLY)
		return B_BAD_REPLY;
	int32 error;
	if (reply->FindInt32("error", &error) != B_OK)
		return B_BAD_REPLY;
	// The Deskbar's own verdict becomes the result, so RemoveItem() can return it unchanged.
	return error;
}
