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
// and has a looper named "Test Looper" that answers any message with
// 'lpng' carrying the what-code it got in "got".

#include <Application.h>
#include <Looper.h>
#include <Message.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace {

class NamedLooper : public BLooper {
public:
	NamedLooper() : BLooper("Test Looper") {}

	virtual void MessageReceived(BMessage* message)
	{
		BMessage reply('lpng');
		reply.AddInt32("got", (int32)message->what);
		reply.AddBool("had_specifier", message->HasSpecifiers());
		message->SendReply(&reply);
	}
};


class TestTeam : public BApplication {
public:
	TestTeam(const char* signature) : BApplication(signature) {}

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
			default:
				BApplication::MessageReceived(message);
		}
	}

private:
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
	looper->Run();
	app.Run();
	if (looper->Lock())
		looper->Quit();
	return 0;
}
