// MailCurl.cpp: the shared libcurl session setup (MailCurl.h).

#include "MailCurl.h"

#include <openssl/ssl.h>
#include <time.h>

#include <mutex>

namespace BPrivate {

namespace {

void
InitCurlOnce()
{
	static std::once_flag sOnce;
	std::call_once(sOnce, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}


long
Milliseconds(bigtime_t microseconds)
{
	if (microseconds <= 0)
		return 1;
	return (long)((microseconds + 999) / 1000);
}


bigtime_t
MonotonicNow()
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return (bigtime_t)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

// The cache of TLS sessions that every session of the process shares, and
// its locks: libcurl locks each kind of shared data it touches, the cache
// and the share itself.
std::mutex sShareLocks[CURL_LOCK_DATA_LAST];


void
LockShare(CURL*, curl_lock_data data, curl_lock_access, void*)
{
	sShareLocks[data].lock();
}


void
UnlockShare(CURL*, curl_lock_data data, void*)
{
	sShareLocks[data].unlock();
}


CURLSH*
SharedTlsSessions()
{
	static CURLSH* sShare = [] {
		CURLSH* share = curl_share_init();
		if (share != NULL) {
			curl_share_setopt(share, CURLSHOPT_LOCKFUNC, LockShare);
			curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, UnlockShare);
			curl_share_setopt(share, CURLSHOPT_SHARE,
				CURL_LOCK_DATA_SSL_SESSION);
		}
		return share;
	}();
	return sShare;
}


// Where a connection's TLS context tells whether its handshake resumed a
// session: the index of our pointer in the context's extra data.
int
ResumedIndex()
{
	static int sIndex = SSL_CTX_get_ex_new_index(0, NULL, NULL, NULL, NULL);
	return sIndex;
}


void
TlsInfo(const SSL* ssl, int where, int)
{
	if ((where & SSL_CB_HANDSHAKE_DONE) == 0)
		return;
	bool* resumed = (bool*)SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl),
		ResumedIndex());
	if (resumed != NULL)
		*resumed = SSL_session_reused(ssl) == 1;
}


CURLcode
PrepareTls(CURL*, void* context, void* resumed)
{
	SSL_CTX* tls = (SSL_CTX*)context;
	if (ResumedIndex() < 0 || SSL_CTX_set_ex_data(tls, ResumedIndex(),
			resumed) != 1)
		return CURLE_OUT_OF_MEMORY;
	SSL_CTX_set_info_callback(tls, TlsInfo);
	return CURLE_OK;
}


size_t
BodyHook(char* data, size_t size, size_t count, void* cookie)
{
	MailCurlBody* body = (MailCurlBody*)cookie;
	size_t bytes = size * count;
	if (body->text.size() + bytes > body->limit) {
		body->tooLarge = true;
		return 0;
	}
	body->text.append(data, bytes);
	return bytes;
}

}	// namespace


MailCurlSession::MailCurlSession()
	:
	fHandle(NULL),
	fResolve(NULL),
	fStart(0),
	fTlsResumed(false)
{
	InitCurlOnce();
	fHandle = curl_easy_init();
}


MailCurlSession::~MailCurlSession()
{
	if (fHandle != NULL)
		curl_easy_cleanup(fHandle);
	if (fResolve != NULL)
		curl_slist_free_all(fResolve);
}


void
MailCurlSession::SetUp(const PopServer& server, const char* plainScheme,
	const char* tlsScheme, const char* user, const char* password,
	const PopSessionOptions& options)
{
	CURL* handle = fHandle;
	pop_transport transport = TransportFor(server);
	bool v6 = server.host.find(':') != std::string::npos;
	std::string hostInURL = v6 ? "[" + server.host + "]" : server.host;
	fURL = std::string(transport == POP_TRANSPORT_IMPLICIT_TLS ? tlsScheme
		: plainScheme) + "://" + hostInURL + ":" + std::to_string(server.port)
		+ "/";

	if (server.pinLocalhost) {
		std::string entry = server.host + ":" + std::to_string(server.port)
			+ ":127.0.0.1,[::1]";
		fResolve = curl_slist_append(NULL, entry.c_str());
		curl_easy_setopt(handle, CURLOPT_RESOLVE, fResolve);
	}

	std::string protocols = std::string(plainScheme) + "," + tlsScheme;
	curl_easy_setopt(handle, CURLOPT_URL, fURL.c_str());
	curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, protocols.c_str());
	curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
	curl_easy_setopt(handle, CURLOPT_USERNAME, user);
	curl_easy_setopt(handle, CURLOPT_PASSWORD, password);

	curl_easy_setopt(handle, CURLOPT_USE_SSL,
		transport == POP_TRANSPORT_STLS_IF_OFFERED ? (long)CURLUSESSL_TRY
			: (long)CURLUSESSL_ALL);
	curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
	curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
	CURLSH* share = SharedTlsSessions();
	if (share != NULL)
		curl_easy_setopt(handle, CURLOPT_SHARE, share);
	fTlsResumed = false;
	curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, PrepareTls);
	curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, &fTlsResumed);
	// CAINFO takes the extra file; CAPATH is the system's store, a folder
	// in which OpenSSL finds an issuer by the hash of its name and reads
	// that one file. libcurl's own default would also read the system's
	// bundle of every CA (ca-certificates.crt, 144 of them) into each new
	// connection, some 20 ms of CPU a check; the folder holds the same
	// certificates (update-ca-certificates makes both).
	curl_easy_setopt(handle, CURLOPT_CAINFO, options.caFile.empty() ? NULL
		: options.caFile.c_str());
	curl_easy_setopt(handle, CURLOPT_CAPATH, options.caPath.empty() ? NULL
		: options.caPath.c_str());

	bigtime_t session = options.sessionTimeout;
	bigtime_t response = options.responseTimeout < session
		? options.responseTimeout : session;
	bigtime_t connect = options.connectTimeout < session
		? options.connectTimeout : session;
	curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(connect));
	curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, Milliseconds(session));
	// libcurl counts this one in whole seconds; the session bound above
	// still ends the session in time.
	long responseSeconds = (long)((response + 999999) / 1000000);
	curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT,
		responseSeconds > 0 ? responseSeconds : 1L);
	fStart = MonotonicNow();
}


void
MailCurlSession::CollectBody(MailCurlBody* body)
{
	curl_easy_setopt(fHandle, CURLOPT_WRITEFUNCTION, BodyHook);
	curl_easy_setopt(fHandle, CURLOPT_WRITEDATA, body);
}


bool
MailCurlSession::RestrictToTimeLeft(const PopSessionOptions& options)
{
	bigtime_t spent = MonotonicNow() - fStart;
	if (spent >= options.sessionTimeout)
		return false;
	curl_easy_setopt(fHandle, CURLOPT_TIMEOUT_MS,
		Milliseconds(options.sessionTimeout - spent));
	return true;
}

}	// namespace BPrivate
