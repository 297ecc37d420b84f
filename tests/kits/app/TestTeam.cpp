// A small application for the app kit's tests between real processes.
//
//   TestTeam [--signature SIGNATURE] [ARGUMENTS...]
//
// Signature application/x-vnd.test-team unless given. It answers:
//   'ping' ("value" int32)   'pong' with value + 1
//   'seq ' ("sender", "seq") recorded per sender
//   'stat'                   a reply with, per sender, the "seq" items in
//                            the order they came ("sender" strings, and
//                            "seq:<sender>" int32 items)
//   'hold' ("ms" int32)      its loop sleeps that long (fills its queue)
//   'args'                   a reply with the "argv" it was given
//   'die!'                   the process ends at once, without a reply
//   'addr'                   a reply with the "looper" messenger of its
//                            Test Looper
//   'flod' ("peer" messenger, "threads", "count" int32)
//                            starts that many threads, each sending
//                            "count" one-way 'fsq ' messages to "peer",
//                            each with this team's Test Looper as "answer"
//   'dpst' ("path")          an empty 'dpst' reply at once; 100 ms later
//                            another thread of the team posts 'tuch'
//                            ("path") to the application, which makes an
//                            empty file there when it handles it
//   'fsq ' ("answer")        counted; then a synchronous 'ping' to the
//                            "answer" messenger, counted when
//                            answered (else its status and what-code are
//                            kept): a handler that waits on the other
//                            team while its own queue is full
// and has a looper named "Test Looper" that answers 'fcnt' with the flood's
// counts ("sent", "received", "answered", "error", "error_what" int32) and
// any other message with
// 'lpng' carrying the what-code it got in "got".

#include <Application.h>
#include <Looper.h>
#include <Message.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<int32> sFloodSent{0};
std::atomic<int32> sFloodReceived{0};
std::atomic<int32> sFloodAnswered{0};
// How the last unanswered 'ping' of a flood ended: its status and the
// what-code it got.
std::atomic<int32> sFloodError{0};
std::atomic<int32> sFloodErrorWhat{0};


class NamedLooper : public BLooper {
public:
	NamedLooper() : BLooper("Test Looper") {}

	virtual void MessageReceived(BMessage* message)
	{
		if (message->what == 'fcnt') {
			BMessage counts('fcnt');
			counts.AddInt32("sent", sFloodSent);
			counts.AddInt32("received", sFloodReceived);
			counts.AddInt32("answered", sFloodAnswered);
			counts.AddInt32("error", sFloodError);
			counts.AddInt32("error_what", sFloodErrorWhat);
			message->SendReply(&counts);
			return;
		}
		BMessage reply('lpng');
		reply.AddInt32("got", (int32)message->what);
		reply.AddBool("had_specifier", message->HasSpecifiers());
		message->SendReply(&reply);
	}
};


class TestTeam : public BApplication {
public:
	TestTeam(const char* signature) : BApplication(signature) {}

	void SetLooper(BLooper* looper) { fLooper = looper; }

	virtual void ArgvReceived(int32 argc, char** argv)
	{
		for (int32 i = 0; i < argc; i++)
			fArguments.push_back(argv[i]);
	}

	virtual void MessageReceived(BMessage* message)
	{
		switch (message->what) {
			case 'ping':
			{
				BMessage reply('pong');
				reply.AddInt32("value", message->GetInt32("value", 0) + 1);
				message->SendReply(&reply);
				break;
			}
			case 'seq ':
				fSequences[message->GetString("sender", "?")].push_back(
					message->GetInt32("seq", -1));
				break;
			case 'stat':
			{
				BMessage reply('stat');
				for (auto& sender : fSequences) {
					reply.AddString("sender", sender.first.c_str());
					std::string name = "seq:" + sender.first;
					for (int32 seq : sender.second)
						reply.AddInt32(name.c_str(), seq);
				}
				message->SendReply(&reply);
				break;
			}
			case 'hold':
				usleep((useconds_t)message->GetInt32("ms", 0) * 1000);
				break;
			case 'args':
			{
				BMessage reply('args');
				for (const std::string& argument : fArguments)
					reply.AddString("argv", argument.c_str());
				message->SendReply(&reply);
				break;
			}
			case 'die!':
				_exit(3);
			case 'dpst':
			{
				std::string path = message->GetString("path", "");
				BMessage reply('dpst');
				message->SendReply(&reply);
				std::thread([path] {
					usleep(100000);
					BMessage touch('tuch');
					touch.AddString("path", path.c_str());
					be_app->PostMessage(&touch);
				}).detach();
				break;
			}
			case 'tuch':
			{
				FILE* file = fopen(message->GetString("path", ""), "w");
				if (file != NULL)
					fclose(file);
				break;
			}
			case 'addr':
			{
				BMessage reply('addr');
				reply.AddMessenger("looper", BMessenger(fLooper));
				message->SendReply(&reply);
				break;
			}
			case 'flod':
				StartFlood(message);
				break;
			case 'fsq ':
			{
				sFloodReceived++;
				// Slower than the flood, so that the queue fills.
				usleep(300);
				BMessage ping('ping');
				BMessage reply;
				BMessenger answer;
				message->FindMessenger("answer", &answer);
				status_t status = answer.SendMessage(&ping, &reply);
				if (status == B_OK && reply.what == 'lpng')
					sFloodAnswered++;
				else {
					sFloodError = status;
					sFloodErrorWhat = (int32)reply.what;
				}
				break;
			}
			default:
				BApplication::MessageReceived(message);
		}
	}

private:
	void StartFlood(BMessage* message)
	{
		BMessenger peer;
		message->FindMessenger("peer", &peer);
		BMessenger answer(fLooper);
		int32 count = message->GetInt32("count", 0);
		for (int32 i = message->GetInt32("threads", 0); i > 0; i--) {
			std::thread([peer, answer, count] {
				for (int32 n = 0; n < count; n++) {
					BMessage flood('fsq ');
					flood.AddMessenger("answer", answer);
					if (peer.SendMessage(&flood, (BHandler*)NULL,
							B_INFINITE_TIMEOUT) == B_OK)
						sFloodSent++;
				}
			}).detach();
		}
	}

	BLooper* fLooper = NULL;
	std::vector<std::string> fArguments;
	std::map<std::string, std::vector<int32>> fSequences;
};

}	// namespace


int
main(int argc, char** argv)
{
	const char* signature = "application/x-vnd.test-team";
	if (argc >= 3 && strcmp(argv[1], "--signature") == 0)
		signature = argv[2];
	TestTeam app(signature);
	NamedLooper* looper = new NamedLooper;
	app.SetLooper(looper);
	looper->Run();
	app.Run();
	if (looper->Lock())
		looper->Quit();
	return 0;
}
