// BApplication inside one process: its loop, quitting the BeOS way, the
// "Looper" specifier, and its entry in the roster. One application per
// process, so this is one test with steps.

#include "AppTestSupport.h"

#include <Application.h>
#include <OSPrivate.h>
#include <Roster.h>

#include <gtest/gtest.h>

#include <string.h>
#include <thread>

namespace {

class TestApp : public BApplication {
public:
	TestApp() : BApplication("application/x-vnd.test-inprocess") {}

	virtual void ReadyToRun()
	{
		fReady = true;
	}

	virtual bool QuitRequested()
	{
		fQuitAsked++;
		return fAllowQuit;
	}

	virtual void MessageReceived(BMessage* message)
	{
		if (message->what == 'appm')
			fAppMessages++;
		else
			BApplication::MessageReceived(message);
	}

	std::atomic<bool> fReady{false};
	std::atomic<int32> fQuitAsked{0};
	std::atomic<bool> fAllowQuit{false};
	std::atomic<int32> fAppMessages{0};
};


TEST(Application, RunsUntilQuitIsAcceptedAndResolvesLoopers)
{
	TestApp app;
	ASSERT_EQ(B_OK, app.InitCheck());
	EXPECT_EQ(&app, be_app);
	EXPECT_STREQ("application/x-vnd.test-inprocess", app.Signature());
	EXPECT_TRUE(be_app_messenger.IsValid());
	EXPECT_TRUE(be_roster->IsRunning("application/x-vnd.test-inprocess"));
	EXPECT_TRUE(be_roster->IsRunning("APPLICATION/X-VND.TEST-INPROCESS"));
	EXPECT_EQ(current_team(),
		be_roster->TeamFor("application/x-vnd.test-inprocess"));

	RecordingLooper* named = new RecordingLooper("Named Looper");
	named->Run();

	std::atomic<bool> done(false);
	std::atomic<int> failures(0);
	std::thread driver([&] {
		auto check = [&](bool ok) { if (!ok) failures++; };
		check(WaitUntil([&] { return app.fReady.load(); }));
		check(be_app_messenger.SendMessage('appm') == B_OK);

		// A command for a named looper, by the "Looper" specifier.
		BMessage ping('ping');
		ping.AddInt32("value", 6);
		ping.AddSpecifier("Looper", "Named Looper");
		BMessage reply;
		check(be_app_messenger.SendMessage(&ping, &reply) == B_OK);
		check(reply.what == 'pong');
		check(reply.GetInt32("value", 0) == 7);
		check(named->Count('ping') == 1);

		// No looper of that name: an error reply, and nobody else sees it.
		BMessage lost('lost');
		lost.AddSpecifier("Looper", "Nobody");
		check(be_app_messenger.SendMessage(&lost, &reply) == B_OK);
		check(reply.what == B_MESSAGE_NOT_UNDERSTOOD);
		check(reply.GetInt32("error", 0) == B_NAME_NOT_FOUND);
		check(named->Count('lost') == 0);
		check(app.fAppMessages == 1);

		// One way, as the command line sends: it still arrives.
		BMessage oneWay('oneW');
		oneWay.AddSpecifier("Looper", "Named Looper");
		check(be_app_messenger.SendMessage(&oneWay) == B_OK);
		check(WaitUntil([&] { return named->Count('oneW') == 1; }));

		// The application refuses once, then accepts.
		BMessage quit(B_QUIT_REQUESTED);
		check(be_app_messenger.SendMessage(&quit, &reply) == B_OK);
		check(reply.GetBool("result", true) == false);
		check(app.fQuitAsked == 1);
		app.fAllowQuit = true;
		check(be_app_messenger.SendMessage(B_QUIT_REQUESTED) == B_OK);
		done = true;
	});

	app.Run();
	driver.join();
	EXPECT_TRUE(done.load());
	EXPECT_EQ(0, failures.load());
	EXPECT_EQ(2, app.fQuitAsked.load());

	app_info info;
	ASSERT_EQ(B_OK, app.GetAppInfo(&info));
	EXPECT_EQ(current_team(), info.team);
	EXPECT_STREQ("application/x-vnd.test-inprocess", info.signature);
	ASSERT_NE(nullptr, info.ref.name);
	QuitLooper(named);
}

}	// namespace
