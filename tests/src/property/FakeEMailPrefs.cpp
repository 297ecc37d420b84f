// FakeEMailPrefs.cpp: an application registered under the E-mail
// preferences' signature for the switch tests. It appends "launched PID" to
// $HOME/mprf.log when it starts and "quit PID" when it accepts a quit
// request. While the file $HOME/mprf.stubborn exists it refuses to quit,
// like a preferences window with unsaved changes that never answers.
#include <Application.h>

#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

namespace {

std::string
HomeFile(const char* leaf)
{
	const char* home = getenv("HOME");
	return std::string(home != NULL ? home : ".") + "/" + leaf;
}


void
Note(const char* what)
{
	FILE* log = fopen(HomeFile("mprf.log").c_str(), "a");
	if (log == NULL)
		return;
	fprintf(log, "%s %d\n", what, (int)getpid());
	fclose(log);
}


class FakeEMailPrefs : public BApplication {
public:
	FakeEMailPrefs()
		:
		BApplication("application/x-vnd.Be-mprf")
	{
	}

	virtual void ReadyToRun()
	{
		Note("launched");
	}

	virtual bool QuitRequested()
	{
		if (access(HomeFile("mprf.stubborn").c_str(), F_OK) == 0)
			return false;
		Note("quit");
		return true;
	}
};

}	// namespace


int
main()
{
	FakeEMailPrefs app;
	app.Run();
	return 0;
}
