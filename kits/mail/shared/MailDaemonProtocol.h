// MailDaemonProtocol.h: the messages between the mail kit and mail_daemon
// (application/x-vnd.Be-POST). Private to the mail kit and the daemon.
//
// Every request waits for its reply; the daemon serves requests one at a
// time, in the order they arrive, on its application thread.
//
//   kMsgCheckMail 'Mchk'       no fields: check the current POP account.
//     reply kMsgMailReply 'Mrep' "status" int32 (B_OK or B_MAIL_*),
//                                "count" int32 (new messages, with B_OK)
//   kMsgSendQueuedMail 'Msnd'  no fields: send what waits in the outgoing
//                              queue. The service keeps no outgoing queue
//                              (nothing in the mail kit queues mail), so
//                              the reply's "status" is B_OK: nothing waits.
//
// A request the daemon does not know gets B_MESSAGE_NOT_UNDERSTOOD.
#ifndef _MAIL_DAEMON_PROTOCOL_H
#define _MAIL_DAEMON_PROTOCOL_H

#include <SupportDefs.h>

namespace BPrivate {

#define B_MAIL_DAEMON_SIGNATURE "application/x-vnd.Be-POST"
#define B_MAIL_PREFS_SIGNATURE "application/x-vnd.Be-mprf"

enum {
	kMsgCheckMail = 'Mchk',
	kMsgSendQueuedMail = 'Msnd',
	kMsgMailReply = 'Mrep',
};

static const char* const kMailStatusField = "status";
static const char* const kMailCountField = "count";

}	// namespace BPrivate

#endif // _MAIL_DAEMON_PROTOCOL_H
