// MailCurl.h: the libcurl session setup that POP3 and IMAP share
// (MailCurl.cpp): the transport rules of Pop3Session.h (TLS, STLS or
// STARTTLS required, plain text only to loopback, certificates verified),
// the name "localhost" pinned to the loopback addresses, the credentials
// and the time bounds.
//
// TLS sessions are resumed where the server allows it: every session of
// the process keeps the TLS sessions it made in one cache, shared under
// a lock, and offers a server the one it had with that same server (the
// same name, port and scheme, verified against the same trust anchors).
// A server that does not resume answers with a full handshake, which
// verifies its certificate as the first session did. No data is ever sent
// before the handshake ends (no early data).
//
// Thread safety: any thread; one MailCurlSession per thread at a time.
#ifndef _MAIL_CURL_H
#define _MAIL_CURL_H

#include "Pop3Session.h"

#include <curl/curl.h>

namespace BPrivate {

// The answer lines a command sends, kept up to a limit: the write hook
// refuses more, which ends the transfer (CURLE_WRITE_ERROR).
struct MailCurlBody {
	std::string	text;
	size_t		limit;
	bool		tooLarge;

	explicit	MailCurlBody(size_t limit_)
					: limit(limit_), tooLarge(false) {}
};

// One libcurl easy handle and what it must outlive.
class MailCurlSession {
public:
							MailCurlSession();
							~MailCurlSession();

			CURL*			Handle() const { return fHandle; }

	// Sets up the handle for server by the transport rules, speaking
	// plainScheme or tlsScheme ("pop3"/"pop3s", "imap"/"imaps") to its
	// root URL. The password goes to CURLOPT_PASSWORD only. The strings
	// must outlive the session.
			void			SetUp(const PopServer& server,
								const char* plainScheme, const char* tlsScheme,
								const char* user, const char* password,
								const PopSessionOptions& options);

	// Sends what the server answers into *body, which must outlive the
	// transfers.
			void			CollectBody(MailCurlBody* body);

	// Shortens the whole session's bound to what is left of it after the
	// time since SetUp; false when nothing is left.
			bool			RestrictToTimeLeft(
								const PopSessionOptions& options);

	// Whether the last TLS handshake of the session resumed an earlier
	// TLS session (false without TLS).
			bool			TlsResumed() const { return fTlsResumed; }

private:
			CURL*			fHandle;
			curl_slist*		fResolve;
			std::string		fURL;
			bigtime_t		fStart;
			bool			fTlsResumed;
};

}	// namespace BPrivate

#endif // _MAIL_CURL_H
