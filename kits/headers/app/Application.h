// Application.h: BApplication, the looper of a team's main thread.
//
// One BApplication per process, reachable as be_app. Its constructor
// registers the team in the session's roster under its signature and flags
// and starts listening for messages from other teams; when the process was
// given arguments, a B_ARGV_RECEIVED message with them is queued first, ahead
// of anything the derived constructor posts. Run() turns the calling thread
// into the application's loop and returns after B_QUIT_REQUESTED was
// accepted (QuitRequested() returned true); the team then leaves the roster.
//
// Scripting: a message carrying the specifier ("Looper", name) is handed on
// to the looper of that name in this team, as if posted there. When no
// looper has the name, a waiting sender gets a B_MESSAGE_NOT_UNDERSTOOD reply
// with "error" B_NAME_NOT_FOUND, and the message goes nowhere else.
#ifndef _APPLICATION_H
#define _APPLICATION_H

#include <Looper.h>
#include <Messenger.h>

class BWindow;
struct app_info;

class BApplication : public BLooper {
public:
							BApplication(const char* signature);
							BApplication(const char* signature,
								status_t* error);
	virtual					~BApplication();

			status_t		InitCheck() const;
			const char*		Signature() const;

	virtual	thread_id		Run();
	virtual	void			Quit();
	virtual	bool			QuitRequested();

	virtual	void			ReadyToRun();
	// argv[0] is the program. The strings live as long as the call.
	virtual	void			ArgvReceived(int32 argc, char** argv);
	virtual	void			AppActivated(bool active);
	virtual	void			RefsReceived(BMessage* message);
	virtual	void			AboutRequested();
	virtual	void			Pulse();

	virtual	void			MessageReceived(BMessage* message);
	virtual	void			DispatchMessage(BMessage* message,
								BHandler* handler);
	virtual	BHandler*		ResolveSpecifier(BMessage* message, int32 index,
								BMessage* specifier, int32 what,
								const char* property);

			status_t		GetAppInfo(app_info* info) const;

			int32			CountWindows() const;
			BWindow*		WindowAt(int32 index) const;
			int32			CountLoopers() const;
			BLooper*		LooperAt(int32 index) const;

			void			SetPulseRate(bigtime_t rate);

private:
			void			_Init(const char* signature, status_t* error);

			char*			fSignature;
			status_t		fInitStatus;
			bigtime_t		fPulseRate;
};

extern BApplication* be_app;
extern BMessenger be_app_messenger;

#endif // _APPLICATION_H
