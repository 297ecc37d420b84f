// BApplication: the team's main looper, its entry in the roster and its
// door for messages from other teams.

#include <Application.h>

#include <LooperState.h>
#include <Message.h>
#include <MessageDelivery.h>
#include <MessageRunner.h>
#include <MessengerAccess.h>
#include <OSPrivate.h>
#include <Registry.h>
#include <Roster.h>
#include <RosterPrivate.h>
#include <SessionLog.h>
#include <Transport.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

using BPrivate::LooperState;
using BPrivate::MessageDelivery;
namespace TokenSpace = BPrivate::TokenSpace;

BApplication* be_app = NULL;
BMessenger be_app_messenger;

namespace {

// The runner of B_PULSE, made by SetPulseRate(); one application per team.
BMessageRunner* sPulseRunner = NULL;

// The team's arguments as they were when the team started: copied while
// libbe loads, from what the C library hands the constructors of every
// library it loads (the same strings /proc/self/cmdline shows then, before
// the program could reorder or overwrite them).
std::vector<std::string>* sStartArguments = NULL;


void
CopyStartArguments(int argc, char** argv, char** /*environment*/)
{
	if (argc <= 0 || argv == NULL)
		return;
	std::vector<std::string>* copy = new(std::nothrow)
		std::vector<std::string>;
	if (copy == NULL)
		return;
	try {
		for (int i = 0; i < argc && argv[i] != NULL; i++)
			copy->push_back(argv[i]);
	} catch (const std::bad_alloc&) {
		delete copy;
		return;
	}
	sStartArguments = copy;
}


__attribute__((section(".init_array"), used))
void (*sCopyStartArguments)(int, char**, char**) = CopyStartArguments;


// The team's arguments: those copied at the start, else as the kernel has
// them now.
std::vector<std::string>
ReadArguments()
{
	if (sStartArguments != NULL)
		return *sStartArguments;
	std::vector<std::string> arguments;
	int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return arguments;
	std::string content;
	char buffer[4096];
	ssize_t got;
	while ((got = read(fd, buffer, sizeof(buffer))) > 0)
		content.append(buffer, (size_t)got);
	close(fd);
	size_t start = 0;
	while (start < content.size()) {
		size_t end = content.find('\0', start);
		if (end == std::string::npos)
			end = content.size();
		arguments.push_back(content.substr(start, end - start));
		start = end + 1;
	}
	return arguments;
}


bool
IsValidAppSignature(const char* signature)
{
	if (signature == NULL || strncasecmp(signature, "application/", 12) != 0)
		return false;
	size_t length = strlen(signature);
	if (length <= 12 || length >= B_MIME_TYPE_LENGTH)
		return false;
	for (size_t i = 0; i < length; i++) {
		unsigned char c = (unsigned char)signature[i];
		if (c <= ' ' || c >= 0x7f)
			return false;
	}
	return true;
}

}	// namespace


BApplication::BApplication(const char* signature)
	:
	BLooper(signature != NULL ? signature : "application"),
	fSignature(NULL),
	fInitStatus(B_NO_INIT),
	fPulseRate(0)
{
	_Init(signature, NULL);
}


BApplication::BApplication(const char* signature, status_t* error)
	:
	BLooper(signature != NULL ? signature : "application"),
	fSignature(NULL),
	fInitStatus(B_NO_INIT),
	fPulseRate(0)
{
	_Init(signature, error);
}


void
BApplication::_Init(const char* signature, status_t* error)
{
	fSignature = strdup(signature != NULL ? signature : "");
	if (be_app != NULL) {
		fInitStatus = B_ALREADY_RUNNING;
		if (error != NULL)
			*error = fInitStatus;
		return;
	}
	be_app = this;
	be_app_messenger = BPrivate::messenger_for_looper(this);

	if (!IsValidAppSignature(signature)) {
		fInitStatus = B_BAD_VALUE;
		if (error != NULL)
			*error = fInitStatus;
		return;
	}

	// The launch's arguments come first, then the signal that launching is
	// over, ahead of anything a derived constructor posts.
	std::vector<std::string> arguments = ReadArguments();
	if (arguments.size() > 1) {
		BMessage argv(B_ARGV_RECEIVED);
		argv.AddInt32("argc", (int32)arguments.size());
		for (const std::string& argument : arguments)
			argv.AddString("argv", argument.c_str());
		PostMessage(&argv);
	}
	PostMessage(B_READY_TO_RUN);

	// Other teams reach us through the socket, which must listen before the
	// roster names us.
	std::string socketPath;
	status_t status = BPrivate::Transport::Listen(&socketPath);
	if (status == B_OK) {
		BPrivate::RosterRecord record;
		record.signature = fSignature;
		record.team = current_team();
		record.port = BPrivate::MessengerAccess::Port(be_app_messenger);
		record.flags = B_MULTIPLE_LAUNCH;
		BPrivate::find_registry_flags(fSignature, &record.flags);
		record.socket = socketPath;
		char executable[B_PATH_NAME_LENGTH];
		ssize_t length = readlink("/proc/self/exe", executable,
			sizeof(executable) - 1);
		if (length > 0) {
			executable[length] = '\0';
			record.executable = executable;
		}
		record.startTime = BPrivate::process_start_time(record.team);
		status = BPrivate::register_team(record);
		if (status == B_OK)
			BPrivate::Transport::Published();
	}
	if (status != B_OK) {
		// The application still runs for itself; other teams cannot reach
		// it. Say so once, where a user starting it from a shell sees it.
		fprintf(stderr, "%s: not registered in the session: %s\n",
			fSignature, strerror(status == B_PERMISSION_DENIED
				? EACCES : EIO));
	}
	fInitStatus = status;
	if (error != NULL)
		*error = status;
}


BApplication::~BApplication()
{
	delete sPulseRunner;
	sPulseRunner = NULL;
	if (be_app == this) {
		BPrivate::unregister_team(current_team());
		BPrivate::Transport::Shutdown();
		be_app = NULL;
		be_app_messenger = BMessenger();
	}
	free(fSignature);
}


status_t
BApplication::InitCheck() const
{
	return fInitStatus;
}


const char*
BApplication::Signature() const
{
	return fSignature;
}


thread_id
BApplication::Run()
{
	LooperState* state = fState;
	if (state->fRunCalled)
		return B_BAD_THREAD_STATE;
	state->fRunCalled = true;
	thread_id self = find_thread(NULL);
	state->fPort->SetReader(self);
	state->fThread = self;
	if (state->fConstructionLock && state->fLock->IsOwnedByCaller()) {
		state->fConstructionLock = false;
		state->fLock->Release();
	}

	// Quit() before Run() leaves nothing to do.
	if (!state->fQuitOnOwnThread && !state->fLock->IsQuitting())
		state->Loop();

	// The loop ends holding the lock when Quit() came from this thread.
	while (state->fLock->IsOwnedByCaller() && state->fLock->Count() > 0)
		state->fLock->Release();
	return self;
}


void
BApplication::Quit()
{
	LooperState* state = fState;
	thread_id self = find_thread(NULL);
	if (!state->fRunCalled || state->fThread == self) {
		// The loop ends after the current message; Run() returns then.
		state->fQuitOnOwnThread = true;
		return;
	}
	state->fLock->SetQuitting();
	BMessage* wakeUp = new BMessage(_QUIT_);
	if (state->fPort->Write(wakeUp, B_PREFERRED_TOKEN, 0, true) != B_OK)
		delete wakeUp;
}


bool
BApplication::QuitRequested()
{
	// Every window is asked in turn; one that refuses keeps the application
	// running. The windows are found by port and locked through it, so one
	// that goes away meanwhile is simply skipped.
	std::vector<int32> ports;
	for (int32 i = 0; i < TokenSpace::CountLoopers(); i++) {
		BLooper* looper = TokenSpace::LooperAt(i);
		if (looper != NULL && looper != this
			&& BPrivate::looper_is_window(looper)) {
			ports.push_back(BPrivate::MessengerAccess::Port(
				BPrivate::messenger_for_looper(looper)));
		}
	}
	for (int32 port : ports) {
		status_t status;
		BLooper* window = TokenSpace::LockLooper(port, B_INFINITE_TIMEOUT,
			&status);
		if (window == NULL)
			continue;
		if (!window->QuitRequested()) {
			window->Unlock();
			return false;
		}
		window->Quit();
	}
	return true;
}


void
BApplication::ReadyToRun()
{
}


void
BApplication::ArgvReceived(int32 argc, char** argv)
{
}


void
BApplication::AppActivated(bool active)
{
}


void
BApplication::RefsReceived(BMessage* message)
{
}


void
BApplication::AboutRequested()
{
}


void
BApplication::Pulse()
{
}


void
BApplication::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}


void
BApplication::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (message == NULL || handler != this) {
		BLooper::DispatchMessage(message, handler);
		return;
	}
	switch (message->what) {
		case B_ARGV_RECEIVED:
		{
			int32 argc = 0;
			type_code type;
			if (message->GetInfo("argv", &type, &argc) != B_OK
				|| type != B_STRING_TYPE || argc <= 0)
				return;
			std::vector<std::string> storage;
			for (int32 i = 0; i < argc; i++) {
				const char* argument = "";
				message->FindString("argv", i, &argument);
				storage.push_back(argument);
			}
			std::vector<char*> argv;
			for (std::string& argument : storage)
				argv.push_back(&argument[0]);
			argv.push_back(NULL);
			ArgvReceived(argc, argv.data());
			return;
		}
		case B_READY_TO_RUN:
			ReadyToRun();
			return;
		case B_REFS_RECEIVED:
			RefsReceived(message);
			return;
		case B_ABOUT_REQUESTED:
			AboutRequested();
			return;
		case B_PULSE:
			Pulse();
			return;
		case B_APP_ACTIVATED:
		{
			bool active = true;
			message->FindBool("active", &active);
			AppActivated(active);
			return;
		}
	}
	BLooper::DispatchMessage(message, handler);
}


BHandler*
BApplication::ResolveSpecifier(BMessage* message, int32 index,
	BMessage* specifier, int32 what, const char* property)
{
	if (property == NULL || strcmp(property, "Looper") != 0) {
		return BLooper::ResolveSpecifier(message, index, specifier, what,
			property);
	}

	int32 port = -1;
	const char* name = NULL;
	int32 looperIndex;
	if (what == B_NAME_SPECIFIER
		&& specifier->FindString("name", &name) == B_OK)
		port = TokenSpace::PortForLooperName(name);
	else if (what == B_INDEX_SPECIFIER
		&& specifier->FindInt32("index", &looperIndex) == B_OK) {
		BLooper* looper = TokenSpace::LooperAt(looperIndex);
		if (looper != NULL)
			port = BPrivate::MessengerAccess::Port(
				BPrivate::messenger_for_looper(looper));
	}

	status_t status = B_NAME_NOT_FOUND;
	if (port == fState->fPort->ID()) {
		message->PopSpecifier();
		return this;
	}
	if (port >= 0) {
		// Handed on as if posted to that looper: the return address stays
		// the original sender's, so its reply goes straight back.
		message->PopSpecifier();
		status = BPrivate::deliver_local(port, B_PREFERRED_TOKEN, message,
			MessageDelivery::ReturnAddress(message),
			MessageDelivery::Flags(message) & ~BPrivate::kDeliveryDelivered,
			B_INFINITE_TIMEOUT);
		if (status == B_OK) {
			MessageDelivery::AddFlags(message, BPrivate::kDeliveryReplied);
			return NULL;
		}
		status = B_NAME_NOT_FOUND;
	}
	if (MessageDelivery::IsReplyOwed(message)) {
		BMessage reply(B_MESSAGE_NOT_UNDERSTOOD);
		reply.AddInt32("error", status);
		reply.AddString("message", name != NULL
			? (std::string("No looper named \"") + name + "\"").c_str()
			: "No such looper");
		message->SendReply(&reply);
	}
	return NULL;
}


status_t
BApplication::GetAppInfo(app_info* info) const
{
	if (info == NULL)
		return B_BAD_VALUE;
	return be_roster->GetRunningAppInfo(current_team(), info);
}


int32
BApplication::CountWindows() const
{
	int32 count = 0;
	for (int32 i = 0; i < TokenSpace::CountLoopers(); i++) {
		BLooper* looper = TokenSpace::LooperAt(i);
		if (looper != NULL && BPrivate::looper_is_window(looper))
			count++;
	}
	return count;
}


BWindow*
BApplication::WindowAt(int32 index) const
{
	for (int32 i = 0; i < TokenSpace::CountLoopers(); i++) {
		BLooper* looper = TokenSpace::LooperAt(i);
		if (looper == NULL || !BPrivate::looper_is_window(looper))
			continue;
		if (index-- == 0)
			return BPrivate::window_for_looper(looper);
	}
	return NULL;
}


int32
BApplication::CountLoopers() const
{
	return TokenSpace::CountLoopers();
}


BLooper*
BApplication::LooperAt(int32 index) const
{
	return TokenSpace::LooperAt(index);
}


void
BApplication::SetPulseRate(bigtime_t rate)
{
	fPulseRate = rate;
	delete sPulseRunner;
	sPulseRunner = NULL;
	if (rate > 0) {
		BMessage pulse(B_PULSE);
		sPulseRunner = new BMessageRunner(be_app_messenger, &pulse, rate);
	}
}
