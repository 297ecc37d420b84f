// An application with one window for the `display` tool's test: its view
// logs every press, release and key to standard output and turns red when
// pressed with the primary button, blue with the secondary one.
#include <Application.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <View.h>
#include <Window.h>

#include <stdio.h>
#include <string.h>

namespace {

class LoggingView : public BView {
public:
	LoggingView(BRect frame)
		:
		BView(frame, "logger", B_FOLLOW_ALL, B_WILL_DRAW | B_NAVIGABLE)
	{
		SetViewColor(255, 255, 255);
	}

	virtual void AttachedToWindow()
	{
		MakeFocus(true);
	}

	virtual void MouseDown(BPoint where)
	{
		BMessage* message = Window()->CurrentMessage();
		int32 buttons = message->GetInt32("buttons", 0);
		int32 clicks = message->GetInt32("clicks", 0);
		printf("down %g %g buttons %d clicks %d\n", where.x, where.y,
			(int)buttons, (int)clicks);
		fflush(stdout);
		SetViewColor(buttons == B_SECONDARY_MOUSE_BUTTON
			? make_color(0, 0, 255) : make_color(255, 0, 0));
	}

	virtual void MouseUp(BPoint where)
	{
		printf("up %g %g\n", where.x, where.y);
		fflush(stdout);
	}

	virtual void KeyDown(const char* bytes, int32 numBytes)
	{
		printf("key");
		for (int32 i = 0; i < numBytes; i++)
			printf(" %02x", (unsigned char)bytes[i]);
		printf("\n");
		fflush(stdout);
	}
};

} // namespace


int
main()
{
	BApplication app("application/x-vnd.Vrennel-DisplayTest");
	BWindow* window = new BWindow(BRect(50, 60, 249, 159), "Display Test",
		B_TITLED_WINDOW, 0);
	LoggingView* logger = new LoggingView(window->Bounds());
	logger->AddChild(new BView(BRect(10, 20, 29, 39), "corner", B_FOLLOW_NONE,
		0));
	window->AddChild(logger);
	window->Show();
	printf("ready\n");
	fflush(stdout);
	app.Run();
	return 0;
}
