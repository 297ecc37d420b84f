// TestReplicant.cpp: the test image's classes.
#include "TestReplicant.h"

#include <Message.h>
#include <Window.h>

#include <stdexcept>
#include <string>

namespace {

// Keeps what the view reported from the window's thread.
class ReporterLooper : public BLooper {
public:
	ReporterLooper(const char* name)
		:
		BLooper(name),
		fAttached(false),
		fHookThread(-1),
		fWindowThread(-1),
		fClicks(0)
	{
	}

	virtual void MessageReceived(BMessage* message)
	{
		// Reports and queries pass through this looper's one message queue, so the fields need no
		// lock of their own, and a query queued after a click already counts it.
		switch (message->what) {
			case kMsgTestAttached:
				fAttached = true;
				fTitle = message->GetString("title", "");
				fHookThread = message->GetInt32("hook_thread", -1);
				fWindowThread = message->GetInt32("window_thread", -1);
				break;
			case kMsgTestClicked:
				fClicks++;
				break;
			case kMsgTestQuery:
			{
				BMessage reply(B_REPLY);
				reply.AddBool("attached", fAttached);
				reply.AddString("title", fTitle.c_str());
				reply.AddInt32("hook_thread", fHookThread);
				reply.AddInt32("window_thread", fWindowThread);
				reply.AddInt32("clicks", fClicks);
				message->SendReply(&reply);
				break;
			}
			default:
				BLooper::MessageReceived(message);
				break;
		}
	}

private:
	bool		fAttached;
	std::string	fTitle;
	// Both thread ids stay -1 until the attach report arrives, so an early query answers
	// "attached" false, an empty title and -1 twice.
	int32		fHookThread;
	int32		fWindowThread;
	int32		fClicks;
};

}	// namespace


TestReplicant::TestReplicant(BRect frame, const char* name)
	:
	BView(frame, name, B_FOLLOW_NONE, B_WILL_DRAW),
	fLooper(NULL)
{
	_StartLooper();
}


TestReplicant::TestReplicant(BMessage* archive)
	:
	BView(archive),
	fLooper(NULL)
{
	_StartLooper();
}


TestReplicant::~TestReplicant()
{
	// Quit() must be called with the looper locked. It also deletes the looper, so no delete
	// follows and fLooper must not be used afterwards.
	fLooper->Lock();
	fLooper->Quit();
}


BArchivable*
TestReplicant::Instantiate(BMessage* archive)
{
	if (!validate_instantiation(archive, "TestReplicant"))
		return NULL;
	return new TestReplicant(archive);
}


status_t
TestReplicant::Archive(BMessage* archive, bool deep) const
{
	archive->AddString("add_on", kTestReplicantSignature);
	return BView::Archive(archive, deep);
}


void
TestReplicant::AttachedToWindow()
{
	BMessage attached(kMsgTestAttached);
	attached.AddString("title", Window()->Title());
	// find_thread(NULL) gives the calling thread, so the two ids are equal exactly when this hook
	// runs in the window's own thread.
	attached.AddInt32("hook_thread", find_thread(NULL));
	attached.AddInt32("window_thread", Window()->Thread());
	fLooper->PostMessage(&attached);
}


void
TestReplicant::MouseDown(BPoint where)
{
	fLooper->PostMessage(kMsgTestClicked);
}


void
TestReplicant::_StartLooper()
{
	// BView's constructor has already set the name, from the argument or the archive, so a view
	// named "one" gets the looper "Test Replicant: one". The check matters because a std::string
	// cannot be built from NULL.
	std::string name = std::string("Test Replicant: ")
		+ (Name() != NULL ? Name() : "");
	fLooper = new ReporterLooper(name.c_str());
	fLooper->Run();
}


TestArchivable::TestArchivable()
{
}


TestArchivable::TestArchivable(BMessage* archive)
	:
	BArchivable(archive)
{
}


BArchivable*
TestArchivable::Instantiate(BMessage* archive)
{
	if (!validate_instantiation(archive, "TestArchivable"))
		return NULL;
	return new TestArchivable(archive);
}


status_t
TestArchivable::Archive(BMessage* archive, bool deep) const
{
	BArchivable::Archive(archive, deep);
	archive->AddString("add_on", kTestReplicantSignature);
	// BView archives its name under "_name" too, so this archive carries a name like a view's
	// although no BView can come out of it.
	archive->AddString("_name", "archivable");
	return B_OK;
}


TestRefuser::TestRefuser()
	:
	BView(BRect(0, 0, 15, 15), "refuser", B_FOLLOW_NONE, 0)
{
}


BArchivable*
TestRefuser::Instantiate(BMessage* archive)
{
	// Archive() below still succeeds, so the refusal shows only when the archive is instantiated.
	return NULL;
}


status_t
TestRefuser::Archive(BMessage* archive, bool deep) const
{
	archive->AddString("add_on", kTestReplicantSignature);
	return BView::Archive(archive, deep);
}


TestThrower::TestThrower()
	:
	BView(BRect(0, 0, 15, 15), "thrower", B_FOLLOW_NONE, 0)
{
}


BArchivable*
TestThrower::Instantiate(BMessage* archive)
{
	// Thrown before the archive is looked at, so its contents make no difference.
	throw std::runtime_error("the archive is not to be read");
}


status_t
TestThrower::Archive(BMessage* archive, bool deep) const
{
	archive->AddString("add_on", kTestReplicantSignature);
	return BView::Archive(archive, deep);
}
