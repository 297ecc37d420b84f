// FakeMail.cpp: the in-memory mail service behind E-mail.h for unit tests.
#include "FakeMail.h"

#include <fstream>
#include <map>
#include <sstream>
#include <mutex>
#include <string.h>
#include <tuple>

namespace {

// User name, password and host, in that order. SetOutcome and check_for_mail must build the key
// the same way, or the lookup misses.
typedef std::tuple<std::string, std::string, std::string> Login;

struct Outcome {
	status_t	status;
	int32		count;
};

// Everything the fake service holds. Each function that touches it takes lock first, since the
// looper's thread and the test's thread both come here.
struct State {
	std::mutex						lock;
	mail_pop_account				account;
	// Kept zero-filled past the text, because get_smtp_host copies the whole array to its caller.
	char							host[B_MAX_HOST_NAME_LENGTH];
	mail_notification				notification;
	std::map<Login, Outcome>		outcomes;
	Outcome							defaultOutcome;
	std::vector<fake_mail::Call>	calls;
	// Path of the watched file; empty means no file is read.
	std::string						watched;
};

State&
TheState()
{
	// Built once, on first use, and never deleted, so a thread still running while the process
	// exits does not find it destroyed.
	static State* sState = [] {
		State* state = new State;
		memset(&state->account, 0, sizeof(state->account));
		memset(state->host, 0, sizeof(state->host));
		memset(&state->notification, 0, sizeof(state->notification));
		state->defaultOutcome = { B_OK, 0 };
		return state;
	}();
	return *sState;
}

// Turns a fixed-size field into a string. The length stops at size, so a field filled to its last
// byte without a terminating NUL is not read past its end.
std::string
Text(const char* text, size_t size)
{
	return std::string(text, strnlen(text, size));
}

// Appends one call to the record. The caller must hold the lock, and a setter must call this
// before it changes the state, because before and beforeHost are copied from the state as it is
// now.
void
Record(State& state, const char* name, const mail_pop_account* account,
	const char* host, bool save)
{
	fake_mail::Call call;
	call.name = name;
	if (account != NULL)
		call.account = *account;
	else
		memset(&call.account, 0, sizeof(call.account));
	call.host = host != NULL ? Text(host, B_MAX_HOST_NAME_LENGTH) : "";
	call.save = save;
	call.before = state.account;
	call.beforeHost = Text(state.host, sizeof(state.host));
	// Only setters change the service, so only they take a copy of the file. A file that cannot be
	// opened yields no bytes, and file stays "".
	if (!state.watched.empty() && strncmp(name, "set_", 4) == 0) {
		std::ifstream file(state.watched, std::ios::binary);
		std::ostringstream bytes;
		bytes << file.rdbuf();
		call.file = bytes.str();
	}
	state.calls.push_back(call);
}

}	// namespace


namespace fake_mail {

void
Reset()
{
	// The mutex cannot be assigned, so the fields are cleared one at a time. A field added to
	// State needs its starting value both here and in TheState.
	State& state = TheState();
	std::lock_guard<std::mutex> guard(state.lock);
	memset(&state.account, 0, sizeof(state.account));
	memset(state.host, 0, sizeof(state.host));
	memset(&state.notification, 0, sizeof(state.notification));
	state.outcomes.clear();
	state.defaultOutcome = { B_OK, 0 };
	state.calls.clear();
	state.watched.clear();
}

void
WatchFile(const std::string& path)
{
	State& state = TheState();
	std::lock_guard<std::mutex> guard(state.lock);
	state.watched = path;
}

void
SetAccount(const mail_pop_account& account)
{
	State& state = TheState();
	std::lock_guard<std::mutex> guard(state.lock);
	state.account = account;
}

mail_pop_account
Account()
{
	State& state = TheState();
	std::lock_guard<std::mutex> guard(state.lock);
	return state.account;
}

void
SetSmtpHost(const char* host)
{
	State& state = TheState();
	std::lock_guard<std::mutex> guard(state.lock);
	memset(state.host, 0, sizeof(state.host));
	// The last byte stays zero from the memset, so a host that is too long is cut but still
	// terminated.
	strncpy(state.host, host, sizeof(state.host) - 1);
}

std::string
SmtpHost()
{
	State& state = TheState();
	std::lock_guard<std::mutex> guard(state.lock);
	return Text(state.host, sizeof(state.host));
}

void
SetNotification(bool alert, bool beep)
{
	State& state = TheState();
	std::lock_guard<std::mutex> guard(state.lock);
	state.notification.alert = alert;
	state.notification.beep = beep;
}

void
SetOutcome(const char* user, const char* password, const char* host,
	status_t status, int32 count)
{
	State& state = TheState();
	std::lock_guard<std::mutex> guard(state.lock);
	// A second outcome for the same login replaces the first.
	state.outcomes[Login(user, password, host)] = { status, count };
}

void
SetDefaultOutcome(status_t status, int32 count)
{
	State& state = TheState();
	std::lock_guard<std::mutex> guard(state.lock);
	state.defaultOutcome = { status, count };
}

std::vector<Call>
Calls()
{
	State& state = TheState();
	std::lock_guard<std::mutex> guard(state.lock);
	return state.calls;
}

void
ClearCalls()
{
	State& state = TheState();
	std::lock_guard<std::mutex> guard(state.lock);
	state.calls.clear();
}


int
CountCalls(const char* name)
{
	int count = 0;
	// Calls takes the lock and returns a copy, so the loop runs unlocked. Holding the lock here as
	// well would deadlock, since std::mutex is not recursive.
	for (const Call& call : Calls()) {
		if (call.name == name)
			count++;
	}
	return count;
}

std::vector<std::string>
CheckedUsers()
{
	std::vector<std::string> users;
	for (const Call& call : Calls()) {
		if (call.name == "check_for_mail")
			users.push_back(Text(call.account.pop_name, 32));
	}
	return users;
}

std::vector<std::string>
CheckedPasswords()
{
	std::vector<std::string> passwords;
	for (const Call& call : Calls()) {
		if (call.name == "check_for_mail")
			passwords.push_back(Text(call.account.pop_password, 32));
	}
	return passwords;
}

mail_pop_account
MakeAccount(const char* user, const char* password, const char* host,
	int32 serviceCheck, char pattern)
{
	mail_pop_account account;
	// The pattern goes in first; the login fields are then zeroed and filled, and days is set
	// last. With 'a', every byte outside those fields is 'a', padding included, which lets tests
	// compare whole records with memcmp.
	memset(&account, pattern, sizeof(account));
	memset(account.pop_name, 0, sizeof(account.pop_name));
	memset(account.pop_password, 0, sizeof(account.pop_password));
	memset(account.pop_host, 0, sizeof(account.pop_host));
	strncpy(account.pop_name, user, sizeof(account.pop_name) - 1);
	strncpy(account.pop_password, password, sizeof(account.pop_password) - 1);
	strncpy(account.pop_host, host, sizeof(account.pop_host) - 1);
	account.days = serviceCheck;
	return account;
}

}	// namespace fake_mail


// #pragma mark - E-mail.h


status_t
check_for_mail(int32* incomingCount)
{
	State& state = TheState();
	std::lock_guard<std::mutex> guard(state.lock);
	Record(state, "check_for_mail", &state.account, NULL, false);
	// The key comes from the account held at this moment. After SetOutcome("alice", "apw",
	// "pop.a", B_OK, 3), a check while that login is set stores 3 and returns B_OK; another
	// password falls back to the default.
	Login login(Text(state.account.pop_name, 32),
		Text(state.account.pop_password, 32),
		Text(state.account.pop_host, 64));
	Outcome outcome = state.defaultOutcome;
	auto found = state.outcomes.find(login);
	if (found != state.outcomes.end())
		outcome = found->second;
	// The count is stored even when the outcome's status is an error.
	if (incomingCount != NULL)
		*incomingCount = outcome.count;
	return outcome.status;
}

status_t
send_queued_mail(void)
{
	return B_OK;
}

int32
count_pop_accounts(void)
{
	return 1;
}

status_t
get_pop_account(mail_pop_account* account, int32 index)
{
	State& state = TheState();
	std::lock_guard<std::mutex> guard(state.lock);
	*account = state.account;
	// Recorded after the copy, so the call shows the record handed out.
	Record(state, "get_pop_account", account, NULL, false);
	return index == 0 ? B_OK : B_BAD_INDEX;
}

status_t
set_pop_account(mail_pop_account* account, int32 index, bool save)
{
	State& state = TheState();
	std::lock_guard<std::mutex> guard(state.lock);
	// Recorded ahead of the index check, so a refused call counts too, though it leaves the
	// account unchanged.
	Record(state, "set_pop_account", account, NULL, save);
	if (index != 0)
		return B_BAD_INDEX;
	state.account = *account;
	return B_OK;
}

status_t
get_smtp_host(char* host)
{
	State& state = TheState();
	std::lock_guard<std::mutex> guard(state.lock);
	// Copies the full array, so the caller's buffer must have room for B_MAX_HOST_NAME_LENGTH
	// bytes however short the host is.
	memcpy(host, state.host, sizeof(state.host));
	Record(state, "get_smtp_host", NULL, host, false);
	return B_OK;
}

status_t
set_smtp_host(char* host, bool save)
{
	State& state = TheState();
	std::lock_guard<std::mutex> guard(state.lock);
	// Must come before the memset, or beforeHost would be empty instead of the old host.
	Record(state, "set_smtp_host", NULL, host, save);
	memset(state.host, 0, sizeof(state.host));
	strncpy(state.host, host, sizeof(state.host) - 1);
	return B_OK;
}

status_t
get_mail_notification(mail_notification* notification)
{
	State& state = TheState();
	std::lock_guard<std::mutex> guard(state.lock);
	*notification = state.notification;
	Record(state, "get_mail_notification", NULL, NULL, false);
	return B_OK;
}

status_t
set_mail_notification(mail_notification* notification, bool save)
{
	State& state = TheState();
	std::lock_guard<std::mutex> guard(state.lock);
	state.notification = *notification;
	return B_OK;
}
