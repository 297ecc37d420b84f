// TestReplicant.h: replicants for the Deskbar's tests, built into an image
// of their own (libvrn_test_replicant.so) that the tests register for
// kTestReplicantSignature in the per-user application registry.
//
// TestReplicant is a well-behaved tray item: it archives with "add_on" and
// starts a looper named "Test Replicant: <view name>", which answers
// kMsgTestQuery (sent through the Deskbar with the "Looper" specifier) with
// what the view saw on the window's thread: "attached" (bool), "title" (the
// window's title), "hook_thread" (the thread AttachedToWindow ran on),
// "window_thread" (the window's own thread), "clicks" (int32, the presses
// seen). The other classes are archives the Deskbar must refuse.
#ifndef _TEST_REPLICANT_H
#define _TEST_REPLICANT_H

#include <Archivable.h>
#include <Looper.h>
#include <View.h>

#define kTestReplicantSignature "application/x-vnd.Vrennel-TestReplicant"

enum {
	kMsgTestQuery = 'TRqy',
	kMsgTestAttached = 'TRat',
	kMsgTestClicked = 'TRcl',
};

class TestReplicant : public BView {
public:
							TestReplicant(BRect frame, const char* name);
							TestReplicant(BMessage* archive);
	virtual					~TestReplicant();

	static	BArchivable*	Instantiate(BMessage* archive);
	virtual	status_t		Archive(BMessage* archive,
								bool deep = true) const;

	virtual	void			AttachedToWindow();
	virtual	void			MouseDown(BPoint where);

private:
			void			_StartLooper();

			// Answers kMsgTestQuery; quit by the destructor.
			BLooper*		fLooper;
};

// Archives like a view but is not one.
class TestArchivable : public BArchivable {
public:
							TestArchivable();
							TestArchivable(BMessage* archive);
	static	BArchivable*	Instantiate(BMessage* archive);
	virtual	status_t		Archive(BMessage* archive,
								bool deep = true) const;
};

// A view whose Instantiate refuses every archive.
class TestRefuser : public BView {
public:
							TestRefuser();
	static	BArchivable*	Instantiate(BMessage* archive);
	virtual	status_t		Archive(BMessage* archive,
								bool deep = true) const;
};

// A view whose Instantiate throws: the exception leaves the image and is
// caught in the Deskbar, each with its own copy of the C++ library.
class TestThrower : public BView {
public:
							TestThrower();
	static	BArchivable*	Instantiate(BMessage* archive);
	virtual	status_t		Archive(BMessage* archive,
								bool deep = true) const;
};

#endif // _TEST_REPLICANT_H
