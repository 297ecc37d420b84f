// main.cpp: Vrennel's executable. Everything it does happens in
// VRNApplication: install the tray icon when the Deskbar lacks it, handle
// the options, quit.
#include "VRNApplication.h"


int
main()
{
	// The platform hands the launch's arguments to ArgvReceived.
	VRNApplication application;
	application.Run();
	return application.ExitStatus();
}
