// A writer killed at any moment never leaves a property file that does not
// read back: the file is always one whole flattened container, the earlier
// or the new one.
#include "PropertyHarness.h"

#include <gtest/gtest.h>

#include <random>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string
WriterPath()
{
	const char* build = getenv("VRN_BUILD_DIR");
	return std::string(build != NULL ? build : ".") + "/tests/PropertyWriter";
}


// Starts the writer and waits (bounded) until it has written once.
pid_t
StartWriter()
{
	int pipeFDs[2];
	if (pipe(pipeFDs) != 0)
		return -1;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, pipeFDs[1], 1);
	posix_spawn_file_actions_addclose(&actions, pipeFDs[0]);
	std::string path = WriterPath();
	char* argv[] = { (char*)path.c_str(), NULL };
	pid_t pid = -1;
	int result = posix_spawn(&pid, path.c_str(), &actions, NULL, argv,
		environ);
	posix_spawn_file_actions_destroy(&actions);
	close(pipeFDs[1]);
	if (result != 0) {
		close(pipeFDs[0]);
		return -1;
	}

	// The watchdog: a writer that never writes fails the test.
	fd_set set;
	FD_ZERO(&set);
	FD_SET(pipeFDs[0], &set);
	struct timeval timeout = { 20, 0 };
	char line[16] = {};
	bool ready = select(pipeFDs[0] + 1, &set, NULL, NULL, &timeout) == 1
		&& read(pipeFDs[0], line, sizeof(line) - 1) > 0;
	close(pipeFDs[0]);
	if (!ready) {
		kill(pid, SIGKILL);
		waitpid(pid, NULL, 0);
		return -1;
	}
	return pid;
}

}	// namespace


TEST(PropertyCrashTest, AWriterKilledAtRandomNeverLeavesAnUnreadableFile)
{
	std::mt19937 random(20261222);
	std::uniform_int_distribution<int> delay(0, 40000);
	int grew = 0;

	for (int round = 0; round < 40; round++) {
		SCOPED_TRACE(round);
		pid_t writer = StartWriter();
		ASSERT_GT(writer, 0) << "the writer did not start writing";
		usleep(delay(random));
		ASSERT_EQ(kill(writer, SIGKILL), 0);
		int status = 0;
		ASSERT_EQ(waitpid(writer, &status, 0), writer);
		ASSERT_TRUE(WIFSIGNALED(status));

		BMessage settings;
		ASSERT_TRUE(ReadPropertyFile(&settings))
			<< "the property file is missing or does not unflatten";
		for (const char* field : { "check_days", "check_interval",
				"check_begin_time", "check_end_time" }) {
			int32 value;
			EXPECT_EQ(settings.FindInt32(field, &value), B_OK) << field;
		}
		type_code type;
		int32 accounts = 0, records = 0, hosts = 0;
		settings.GetInfo("account", &type, &accounts);
		settings.GetInfo("pop", &type, &records);
		settings.GetInfo("smtp", &type, &hosts);
		EXPECT_EQ(accounts, records);
		EXPECT_EQ(accounts, hosts);
		if (accounts > 1)
			grew++;
	}
	// The kills came while the file was changing, not only before.
	EXPECT_GT(grew, 0);

	// The next looper reads the last whole file and leaves no temporary
	// file behind.
	{
		RunningProperty property;
		EXPECT_EQ(property.Sync(), (uint32)B_MESSAGE_NOT_UNDERSTOOD);
	}
	std::string command = "ls -A '" + PropertyDirectory() + "'";
	FILE* listing = popen(command.c_str(), "r");
	ASSERT_NE(listing, nullptr);
	char name[256];
	std::vector<std::string> names;
	while (fgets(name, sizeof(name), listing) != NULL) {
		name[strcspn(name, "\n")] = '\0';
		names.push_back(name);
	}
	pclose(listing);
	EXPECT_EQ(names, std::vector<std::string>{ "property" });
}


namespace {

// Runs the writer once under the faultfs shim with the given settings and
// returns what it printed.
std::string
RunWriterWithFault(const std::vector<std::string>& settings)
{
	std::string command = "env LD_PRELOAD='"
		+ std::string(getenv("VRN_BUILD_DIR")) + "/lib/libfaultfs.so'"
		+ " ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"
		+ " VRN_FAULT_PATH='*/Sorvanti/Vrennel/property.tmp*'";
	for (const std::string& setting : settings)
		command += " " + setting;
	command += " timeout 20 '" + WriterPath() + "' --once 3";
	FILE* output = popen(command.c_str(), "r");
	if (output == NULL)
		return "";
	std::string text;
	char buffer[256];
	while (fgets(buffer, sizeof(buffer), output) != NULL)
		text += buffer;
	pclose(output);
	return text;
}

}	// namespace


TEST(PropertyFaultTest, EveryInjectedFaultLeavesTheEarlierFileWhole)
{
	const struct {
		const char*					what;
		std::vector<std::string>	settings;
	} kFaults[] = {
		{ "the open fails", { "VRN_FAULT_OPEN=1" } },
		{ "every write fails", { "VRN_FAULT_WRITE_AFTER=0" } },
		{ "the disk fills half-way", { "VRN_FAULT_WRITE_AFTER=0",
			"VRN_FAULT_PARTIAL=1" } },
		{ "the disk goes bad", { "VRN_FAULT_WRITE_AFTER=0",
			"VRN_FAULT_ERRNO=EIO" } },
		{ "the sync fails", { "VRN_FAULT_FSYNC=1" } },
		{ "the rename fails", { "VRN_FAULT_RENAME=1" } },
	};

	ResetSettingsFolder();
	{
		RunningProperty property;
		for (int i = 0; i < 30; i++) {
			std::string name = "account " + std::to_string(i);
			property.Deliver(Command(MSG_NEW_ACCOUNT, name.c_str()));
		}
		property.Deliver(Command(MSG_SET_CHECK_DAYS, CHECK_WEEKDAYS));
	}
	std::string earlier = ReadFileBytes(PropertyPath());
	ASSERT_GT(earlier.size(), 10000u);

	for (const auto& fault : kFaults) {
		SCOPED_TRACE(fault.what);
		EXPECT_EQ(RunWriterWithFault(fault.settings), "write failed\n");
		EXPECT_EQ(ReadFileBytes(PropertyPath()), earlier);
		std::string command = "ls -A '" + PropertyDirectory() + "'";
		FILE* listing = popen(command.c_str(), "r");
		ASSERT_NE(listing, nullptr);
		std::string names;
		char name[256];
		while (fgets(name, sizeof(name), listing) != NULL)
			names += name;
		pclose(listing);
		EXPECT_EQ(names, "property\n");
	}

	// Without a fault the same run writes, so the faults were what failed.
	EXPECT_EQ(RunWriterWithFault({}), "write ok\n");
	BMessage stored;
	ASSERT_TRUE(ReadPropertyFile(&stored));
	int32 days = 0;
	EXPECT_EQ(stored.FindInt32("check_days", &days), B_OK);
	EXPECT_EQ(days, CHECK_CONTINUOUSLY);
}
