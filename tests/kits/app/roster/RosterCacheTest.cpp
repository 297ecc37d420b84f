// The roster as a long-lived process sees it: read once, then kept current
// as teams come, go, die without leaving or register again, also in a
// child forked from the process that read it. Real TestTeam processes,
// started through the roster.
#include "AppTestSupport.h"

#include <AppDefs.h>
#include <Messenger.h>
#include <Roster.h>
#include <RosterPrivate.h>
#include <SessionFolder.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

const char* kSignature = "application/x-vnd.test-team";


std::string
RecordPath(team_id team)
{
	return BPrivate::session_folder_path() + "/roster/" + std::to_string(team);
}


bool
Exists(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}


team_id
LaunchTeam()
{
	team_id team = -1;
	if (be_roster->Launch(kSignature, 0, (const char**)NULL, &team) != B_OK)
		return -1;
	if (!WaitUntil([&] { return BPrivate::is_team_registered(team); }))
		return -1;
	return team;
}


// Kills the team and waits until its process is gone (the roster's
// launches are not this process's children).
bool
EndTeam(team_id team)
{
	kill(team, SIGKILL);
	waitpid(team, NULL, WNOHANG);
	return WaitUntil([&] { return !BPrivate::is_process_alive(team, 0); });
}

}	// namespace


TEST(RosterCacheTest, FollowsTeamsAsTheyComeAndGo)
{
	// Read once with nothing running.
	EXPECT_FALSE(be_roster->IsRunning(kSignature));
	EXPECT_TRUE(BPrivate::running_apps().empty());

	team_id first = LaunchTeam();
	ASSERT_GT(first, 0) << "the team that registered after the roster was "
		"read is not seen";
	team_id second = LaunchTeam();
	ASSERT_GT(second, 0);
	ASSERT_EQ(2u, BPrivate::running_apps().size());
	EXPECT_EQ(first, BPrivate::running_apps()[0].team) << "oldest first";

	// Quitting removes the record; dying leaves it, and the first reader
	// after the death removes it.
	EXPECT_EQ(B_OK, BMessenger(kSignature, first).SendMessage(
		B_QUIT_REQUESTED));
	ASSERT_TRUE(WaitUntil([&] {
		return !BPrivate::is_team_registered(first);
	}));
	ASSERT_TRUE(EndTeam(second));
	EXPECT_FALSE(BPrivate::is_team_registered(second));
	EXPECT_FALSE(Exists(RecordPath(second)));
	EXPECT_FALSE(be_roster->IsRunning(kSignature));
}


TEST(RosterCacheTest, RecordsOfOtherProcessesAreNotTaken)
{
	ASSERT_TRUE(BPrivate::running_apps().empty());
	// A record naming a live process that started at another time: its id
	// was taken by someone else.
	pid_t sleeper = fork();
	ASSERT_GE(sleeper, 0);
	if (sleeper == 0) {
		execlp("sleep", "sleep", "30", (char*)NULL);
		_exit(127);
	}
	BPrivate::RosterRecord record;
	record.signature = kSignature;
	record.team = sleeper;
	record.port = 1;
	record.flags = 0;
	record.socket = "/nonexistent";
	record.executable = "/bin/false";
	ASSERT_TRUE(WaitUntil([&] {
		return BPrivate::process_start_time(sleeper) != 0;
	}));
	record.startTime = BPrivate::process_start_time(sleeper) + 1;
	ASSERT_EQ(B_OK, BPrivate::register_team(record));
	EXPECT_FALSE(BPrivate::is_team_registered(sleeper));
	EXPECT_FALSE(Exists(RecordPath(sleeper)));

	// The same process's own record, registered again with another port,
	// is read anew.
	record.startTime = BPrivate::process_start_time(sleeper);
	ASSERT_EQ(B_OK, BPrivate::register_team(record));
	BPrivate::RosterRecord found;
	ASSERT_EQ(B_OK, BPrivate::find_running_app(kSignature, -1, &found));
	EXPECT_EQ(1, found.port);
	record.port = 2;
	ASSERT_EQ(B_OK, BPrivate::register_team(record));
	ASSERT_TRUE(WaitUntil([&] {
		return BPrivate::find_running_app(kSignature, -1, &found) == B_OK
			&& found.port == 2;
	}));
	kill(sleeper, SIGKILL);
	ASSERT_EQ(sleeper, waitpid(sleeper, NULL, 0));
	EXPECT_FALSE(BPrivate::is_team_registered(sleeper));
}


TEST(RosterCacheTest, AForkedChildKeepsItsParentsRosterCurrent)
{
	// The parent has read the roster; a child forked from it reads it too
	// (with what it inherited) before a team comes. Both then see the team.
	ASSERT_TRUE(BPrivate::running_apps().empty());
	int ready[2];
	ASSERT_EQ(0, pipe(ready));
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		close(ready[0]);
		bool empty = BPrivate::running_apps().empty();
		char byte = 1;
		if (write(ready[1], &byte, 1) != 1)
			_exit(3);
		bool seen = WaitUntil([] {
			return be_roster->IsRunning(kSignature);
		});
		_exit(empty && seen ? 0 : 1);
	}
	close(ready[1]);
	char byte;
	ASSERT_EQ(1, read(ready[0], &byte, 1));
	close(ready[0]);

	team_id team = LaunchTeam();
	ASSERT_GT(team, 0);
	int status = -1;
	ASSERT_EQ(child, waitpid(child, &status, 0));
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
		<< "the child did not see the team";
	// The child drained nothing of the parent's notices.
	EXPECT_TRUE(be_roster->IsRunning(kSignature));
	ASSERT_TRUE(EndTeam(team));
	EXPECT_FALSE(be_roster->IsRunning(kSignature));
}
