// DeskbarProtocol.h: the messages between BDeskbar (kits/be_apps/Deskbar.cpp)
// and the Deskbar service (kits/servers/Deskbar/).
//
// Every request goes to the Deskbar application (kDeskbarSignature) and is
// answered with one B_REPLY holding "error" (int32, a status_t: B_OK or the
// reason) and, by request, the fields below. An item is addressed either by
// "id" (int32) or by "name" (string); when both are given, "id" counts.
//
// request              fields                  reply fields (on B_OK)
// kMsgDeskbarAddItem   "archive" (message)     "id"
// kMsgDeskbarHasItem   "id" | "name"           "exists" (bool)
// kMsgDeskbarRemove    "id" | "name"           -
// kMsgDeskbarCount     -                       "count" (int32)
// kMsgDeskbarItemInfo  "id" | "name"           "id", "name"
// kMsgDeskbarList      -                       per item, in tray order:
//                                              "id", "name", "frame" (rect,
//                                              screen coordinates)
//
// The "archive" of kMsgDeskbarAddItem is a view's deep archive: "class"
// names the class, "add_on" the signature of the application whose
// registered image holds it. The Deskbar loads only registered images;
// nothing in a request names a file.
#ifndef _DESKBAR_PROTOCOL_H
#define _DESKBAR_PROTOCOL_H

#include <SupportDefs.h>

#define kDeskbarSignature "application/x-vnd.Be-TSKB"

enum {
	kMsgDeskbarAddItem = 'DBad',
	kMsgDeskbarHasItem = 'DBhs',
	kMsgDeskbarRemove = 'DBrm',
	kMsgDeskbarCount = 'DBct',
	kMsgDeskbarItemInfo = 'DBin',
	kMsgDeskbarList = 'DBls',
};

// How long BDeskbar waits to hand a request over, and for the answer. Adding
// an item loads an image and builds the view, which takes longer than a
// query, most of all under a sanitizer.
static const bigtime_t kDeskbarDeliveryTimeout = 10000000;
static const bigtime_t kDeskbarQueryTimeout = 10000000;
static const bigtime_t kDeskbarAddTimeout = 60000000;

#endif // _DESKBAR_PROTOCOL_H
