// The roster as a long-lived process sees it: read for its first questions,
// then watched, and kept current as teams come, go, die without leaving or
// register again, also in a child forked from the process that read it,
// and in one that runs out of descriptors. Real TestTeam processes, started
// through the roster.
#include "AppTestSupport.h"

#include <AppDefs.h>
#include <Messenger.h>
#include <Roster.h>
#include <RosterPrivate.h>
#include <SessionFolder.h>

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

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


TEST(RosterCacheTest, AReaderOutOfDescriptorsKeepsTheTeamsItKnew)
{
	// A process that cannot open /proc, the folder or a record for a while
	// cannot tell whether a team ended: it must neither drop the team's
	// record (lost to every process for good) nor take the folder for
	// empty, and it sees what changed once it can read again.
	team_id team = LaunchTeam();
	ASSERT_GT(team, 0);
	int toParent[2];
	int toChild[2];
	ASSERT_EQ(0, pipe(toParent));
	ASSERT_EQ(0, pipe(toChild));
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		close(toParent[0]);
		close(toChild[1]);
		int failures = 0;
		if (!BPrivate::is_team_registered(team))
			failures |= 1;
		// Every descriptor the limit allows is taken.
		struct rlimit limit;
		getrlimit(RLIMIT_NOFILE, &limit);
		limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 256);
		setrlimit(RLIMIT_NOFILE, &limit);
		std::vector<int> held;
		int fd;
		while ((fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0)
			held.push_back(fd);
		if (errno != EMFILE)
			failures |= 2;
		if (!BPrivate::is_team_registered(team))
			failures |= 4;
		// Another team comes while the folder cannot be read.
		char byte = 1;
		if (write(toParent[1], &byte, 1) != 1 || read(toChild[0], &byte, 1) != 1)
			_exit(64);
		team_id second = 0;
		if (read(toChild[0], &second, sizeof(second)) != sizeof(second))
			_exit(64);
		if (!BPrivate::is_team_registered(team))
			failures |= 8;
		for (int descriptor : held)
			close(descriptor);
		if (!BPrivate::is_team_registered(second))
			failures |= 16;
		_exit(failures);
	}
	close(toParent[1]);
	close(toChild[0]);
	char byte = 0;
	ASSERT_EQ(1, read(toParent[0], &byte, 1));
	team_id second = LaunchTeam();
	EXPECT_GT(second, 0);
	ASSERT_EQ(1, write(toChild[1], &byte, 1));
	ASSERT_EQ((ssize_t)sizeof(second), write(toChild[1], &second,
		sizeof(second)));
	close(toParent[0]);
	close(toChild[1]);
	int status = -1;
	ASSERT_EQ(child, waitpid(child, &status, 0));
	ASSERT_TRUE(WIFEXITED(status));
	int failures = WEXITSTATUS(status);
	EXPECT_EQ(0, failures & 1) << "the child did not see the team at first";
	EXPECT_EQ(0, failures & 2) << "the child's descriptors did not run out";
	EXPECT_EQ(0, failures & 4) << "the team was taken for ended while "
		"/proc could not be opened";
	EXPECT_EQ(0, failures & 8) << "the team was lost when the changed "
		"folder could not be read";
	EXPECT_EQ(0, failures & 16) << "the team that came meanwhile was not "
		"seen once the folder could be read again";
	EXPECT_NE(64, failures);
	EXPECT_TRUE(Exists(RecordPath(team)))
		<< "the record of a running team was removed";
	EXPECT_TRUE(BPrivate::is_team_registered(team));
	ASSERT_TRUE(EndTeam(team));
	if (second > 0) {
		ASSERT_TRUE(EndTeam(second));
	}
	EXPECT_TRUE(BPrivate::running_apps().empty());
}


TEST(RosterCacheTest, AProcessThatAsksAFewTimesSeesTeamsComeAndDie)
{
	// A child forked now starts without a watch, as a command does: its
	// questions about one team read that team's record. A running team is
	// found (also by signature and id, and not under another signature);
	// one killed, its record left behind, is not, and its record goes.
	team_id live = LaunchTeam();
	ASSERT_GT(live, 0);
	team_id killed = LaunchTeam();
	ASSERT_GT(killed, 0);
	ASSERT_TRUE(EndTeam(killed));
	ASSERT_TRUE(Exists(RecordPath(killed))) << "a killed team left no record";
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		int failures = 0;
		if (!BPrivate::is_team_registered(live))
			failures |= 1;
		if (BPrivate::is_team_registered(killed))
			failures |= 2;
		if (Exists(RecordPath(killed)))
			failures |= 4;
		BPrivate::RosterRecord found;
		if (BPrivate::find_running_app(kSignature, live, &found) != B_OK
			|| found.team != live)
			failures |= 8;
		if (BPrivate::find_running_app("application/x-vnd.test-other", live,
				&found) == B_OK)
			failures |= 16;
		_exit(failures);
	}
	int status = -1;
	ASSERT_EQ(child, waitpid(child, &status, 0));
	ASSERT_TRUE(WIFEXITED(status));
	int failures = WEXITSTATUS(status);
	EXPECT_EQ(0, failures & 1) << "the running team was not found";
	EXPECT_EQ(0, failures & 2) << "the killed team was taken for running";
	EXPECT_EQ(0, failures & 4) << "the killed team's record stayed";
	EXPECT_EQ(0, failures & 8) << "the team was not found by signature and id";
	EXPECT_EQ(0, failures & 16) << "the team was found under another signature";
	ASSERT_TRUE(EndTeam(live));
	EXPECT_TRUE(BPrivate::running_apps().empty());
}
