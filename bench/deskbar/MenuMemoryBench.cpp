// The Deskbar's resident memory before and after 100 openings of Vrennel's
// menu: in a real session (session start, then Vrennel installs its icon),
// the menu is opened with a secondary click on the icon and closed with
// Escape, through the Deskbar's display looper (as the `display` tool
// drives it), each time waiting until the menu's window is shown and gone
// again. The goal: after the openings within 5% of before (a Deskbar that
// kept the heap its menus had freed held about 1.5 MB more). Also printed:
// the growth from the first opening on, which leaves out what the first
// text drawn in the process brings in for good (the font faces, the code
// of FreeType and cairo's text paths), and the growth of the Deskbar's
// anonymous memory (heap and stacks, what the process alone keeps; the
// rest of the resident set is pages of libraries and the font file that
// the page cache holds for every process mapping them), and what the
// first opening added, mapping by mapping.
//
// Runs in the home bench/run gives it (tests/support/isolate).

#include <AppDefs.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <Rect.h>

#include <DeskbarProtocol.h>
#include <DisplayControl.h>
#include <RosterPrivate.h>

#include "Processes.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace BPrivate;

namespace {

const int kOpenings = 100;
const bigtime_t kWatchdog = 20000000;


status_t
AskDisplay(BMessage* request, BMessage* reply)
{
	request->AddSpecifier("Looper", kDisplayLooperName);
	status_t status = BMessenger(kDeskbarSignature).SendMessage(request, reply,
		kWatchdog, kWatchdog);
	if (status != B_OK)
		return status;
	return reply->GetInt32("error", B_ERROR);
}


int32
ShownWindows()
{
	BMessage request(kMsgDisplayWindows);
	BMessage reply;
	if (AskDisplay(&request, &reply) != B_OK)
		return -1;
	int32 shown = 0;
	bool flag;
	for (int32 i = 0; reply.FindBool("shown", i, &flag) == B_OK; i++) {
		if (flag)
			shown++;
	}
	return shown;
}


bool
WaitForShown(int32 count)
{
	bigtime_t deadline = system_time() + kWatchdog;
	while (ShownWindows() != count) {
		if (system_time() > deadline)
			return false;
		snooze(2000);
	}
	return true;
}


bool
IconCenter(BPoint* center)
{
	bigtime_t deadline = system_time() + kWatchdog;
	while (system_time() < deadline) {
		BMessage request(kMsgDeskbarList);
		BMessage reply;
		if (BMessenger(kDeskbarSignature).SendMessage(&request, &reply,
				kDeskbarDeliveryTimeout, kDeskbarQueryTimeout) == B_OK) {
			const char* name;
			for (int32 i = 0; reply.FindString("name", i, &name) == B_OK;
					i++) {
				BRect frame;
				if (strcmp(name, "application/x-vnd.Sorvanti-Vrennel") == 0
					&& reply.FindRect("frame", i, &frame) == B_OK) {
					*center = BPoint((frame.left + frame.right) / 2,
						(frame.top + frame.bottom) / 2);
					return true;
				}
			}
		}
		snooze(50000);
	}
	return false;
}


bool
Settle()
{
	BMessage request(kMsgDisplaySettle);
	BMessage reply;
	return AskDisplay(&request, &reply) == B_OK;
}


bool
OpenAndCloseMenu(BPoint center, int32 base)
{
	BMessage click(kMsgDisplayClick);
	click.AddPoint("where", center);
	click.AddInt32("buttons", B_SECONDARY_MOUSE_BUTTON);
	click.AddInt32("clicks", 1);
	BMessage reply;
	if (AskDisplay(&click, &reply) != B_OK || !WaitForShown(base + 1))
		return false;
	BMessage key(kMsgDisplayKey);
	key.AddString("bytes", "\x1b");
	BMessage keyReply;
	return AskDisplay(&key, &keyReply) == B_OK && WaitForShown(base);
}

// What the first opening added to the resident set, by mapping, largest
// first: the code of the libraries the first text runs, the pages of the
// font file it reads, the heap.
void
PrintGrowth(const std::map<std::string, long>& before,
	const std::map<std::string, long>& after)
{
	std::vector<std::pair<long, std::string>> growth;
	for (const auto& entry : after) {
		auto found = before.find(entry.first);
		long added = entry.second
			- (found != before.end() ? found->second : 0);
		if (added != 0)
			growth.emplace_back(added, entry.first);
	}
	std::sort(growth.rbegin(), growth.rend());
	printf("the first opening added (KiB):");
	for (const auto& entry : growth)
		printf(" %s %+ld;", entry.second.c_str(), entry.first);
	printf("\n");
}

}	// namespace


int
main()
{
	const char* build = getenv("VRN_BUILD_DIR");
	std::string bin = std::string(build != NULL ? build : VRN_BUILD_DIR)
		+ "/bin/";
	if (bench::Run({ bin + "session", "start" }) != 0) {
		fprintf(stderr, "MenuMemoryBench: session start failed\n");
		return 1;
	}
	int status = 1;
	BPoint center;
	BPrivate::RosterRecord deskbar;
	int32 base;
	if (bench::Run({ bin + "Vrennel" }) != 0 || !IconCenter(&center)) {
		fprintf(stderr, "MenuMemoryBench: the icon did not come\n");
	} else if (BPrivate::find_running_app(kDeskbarSignature, -1, &deskbar)
			!= B_OK || !Settle() || (base = ShownWindows()) < 1) {
		fprintf(stderr, "MenuMemoryBench: no Deskbar window\n");
	} else {
		sleep(1);
		long before = bench::ResidentKiB(deskbar.team);
		long anonymousBefore = bench::AnonymousKiB(deskbar.team);
		std::map<std::string, long> mappingsBefore
			= bench::ResidentByMapping(deskbar.team);
		std::map<std::string, long> mappingsAfterFirst;
		long afterFirst = -1;
		int opened = 0;
		for (; opened < kOpenings; opened++) {
			if (!OpenAndCloseMenu(center, base))
				break;
			if (opened == 0) {
				Settle();
				afterFirst = bench::ResidentKiB(deskbar.team);
				mappingsAfterFirst = bench::ResidentByMapping(deskbar.team);
			}
		}
		Settle();
		sleep(1);
		long after = bench::ResidentKiB(deskbar.team);
		long anonymousAfter = bench::AnonymousKiB(deskbar.team);
		if (opened < kOpenings) {
			fprintf(stderr, "MenuMemoryBench: the menu did not open and close "
				"(opening %d)\n", opened + 1);
		} else if (before > 0 && after > 0) {
			printf("Deskbar resident: %ld KiB before, %ld KiB after the first "
				"opening, %ld KiB after %d\n", before, afterFirst, after,
				kOpenings);
			printf("goal: Deskbar RSS after %d menu openings vs before: %+.1f%% "
				"(%+ld KiB; was +1.5 MB; goal within 5%%); vs after the first "
				"opening: %+.1f%%\n", kOpenings,
				(after - before) * 100.0 / before, after - before,
				afterFirst > 0 ? (after - afterFirst) * 100.0 / afterFirst : 0);
			PrintGrowth(mappingsBefore, mappingsAfterFirst);
			if (anonymousBefore > 0 && anonymousAfter > 0) {
				printf("Deskbar anonymous memory: %ld KiB before, %ld KiB after "
					"%d openings: %+ld KiB (%+.1f%% of the resident set "
					"before)\n", anonymousBefore, anonymousAfter, kOpenings,
					anonymousAfter - anonymousBefore,
					(anonymousAfter - anonymousBefore) * 100.0 / before);
			}
			status = 0;
		}
	}
	bench::Run({ bin + "session", "stop" });
	return status;
}
