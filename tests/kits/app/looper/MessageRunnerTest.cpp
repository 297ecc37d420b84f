// BMessageRunner: period, count, stopping, retiming and full queues. Timing
// is only ever checked with wide margins: ticks are counted over windows
// many times their interval.

#include "AppTestSupport.h"

#include <MessageRunner.h>
#include <Messenger.h>

#include <gtest/gtest.h>

namespace {

class RunnerTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		fLooper = new RecordingLooper("runner target");
		fLooper->Run();
		fTarget = BMessenger(fLooper);
	}

	void TearDown() override
	{
		QuitLooper(fLooper);
	}

	RecordingLooper* fLooper;
	BMessenger fTarget;
};


TEST_F(RunnerTest, CountedRunnerSendsExactlyThatMany)
{
	BMessage tick('tick');
	BMessageRunner runner(fTarget, &tick, 10000, 3);
	ASSERT_EQ(B_OK, runner.InitCheck());
	ASSERT_TRUE(WaitUntil([&] { return fLooper->Count('tick') == 3; }));
	// Many intervals later there is still no fourth.
	snooze(200000);
	EXPECT_EQ(3u, fLooper->Count('tick'));
	bigtime_t interval = 0;
	int32 count = -5;
	ASSERT_EQ(B_OK, runner.GetInfo(&interval, &count));
	EXPECT_EQ(10000, interval);
	EXPECT_EQ(0, count);
}


TEST_F(RunnerTest, OneShotSendsOnce)
{
	BMessage tick('once');
	BMessageRunner runner(fTarget, &tick, 5000, 1);
	ASSERT_TRUE(WaitUntil([&] { return fLooper->Count('once') == 1; }));
	snooze(100000);
	EXPECT_EQ(1u, fLooper->Count('once'));
}


TEST_F(RunnerTest, EndlessRunnerKeepsGoingAndStopsWhenDeleted)
{
	BMessage tick('tick');
	BMessageRunner* runner = new BMessageRunner(fTarget, &tick, 5000, -1);
	ASSERT_TRUE(WaitUntil([&] { return fLooper->Count('tick') >= 5; }));
	int32 count = 0;
	ASSERT_EQ(B_OK, runner->GetInfo(NULL, &count));
	EXPECT_EQ(-1, count);
	delete runner;
	// Whatever was sent before the delete returned may still be queued;
	// once that is handled, nothing more comes.
	ASSERT_EQ(B_OK, fLooper->PostMessage('mark'));
	ASSERT_TRUE(WaitUntil([&] { return fLooper->Count('mark') == 1; }));
	size_t atDelete = fLooper->Count('tick');
	snooze(100000);
	EXPECT_EQ(atDelete, fLooper->Count('tick'));
}


TEST_F(RunnerTest, PeriodIsRoughlyTheInterval)
{
	// 20 ms ticks over at least 400 ms: well above 2 and far below 100,
	// whatever the machine's load.
	BMessage tick('tick');
	bigtime_t start = system_time();
	{
		BMessageRunner runner(fTarget, &tick, 20000);
		snooze(400000);
	}
	bigtime_t elapsed = system_time() - start;
	size_t ticks = fLooper->Count('tick');
	EXPECT_GE(ticks, 2u);
	EXPECT_LE(ticks, (size_t)(elapsed / 20000) + 1);
}


TEST_F(RunnerTest, IntervalOfZeroOrLessSendsNothingUntilSet)
{
	BMessage tick('zero');
	BMessageRunner zero(fTarget, &tick, 0);
	BMessageRunner negative(fTarget, &tick, -1000);
	EXPECT_EQ(B_OK, zero.InitCheck());
	snooze(100000);
	EXPECT_EQ(0u, fLooper->Count('zero'));

	ASSERT_EQ(B_OK, zero.SetInterval(5000));
	ASSERT_TRUE(WaitUntil([&] { return fLooper->Count('zero') >= 2; }));
	bigtime_t interval = 0;
	ASSERT_EQ(B_OK, zero.GetInfo(&interval, NULL));
	EXPECT_EQ(5000, interval);

	ASSERT_EQ(B_OK, zero.SetInterval(0));
	ASSERT_EQ(B_OK, fLooper->PostMessage('mark'));
	ASSERT_TRUE(WaitUntil([&] { return fLooper->Count('mark') == 1; }));
	size_t stopped = fLooper->Count('zero');
	snooze(100000);
	EXPECT_EQ(stopped, fLooper->Count('zero'));
}


TEST_F(RunnerTest, SetIntervalRetimesALongRunner)
{
	BMessage tick('long');
	// An hour: it would never tick during the test.
	BMessageRunner runner(fTarget, &tick, 3600000000LL);
	snooze(50000);
	EXPECT_EQ(0u, fLooper->Count('long'));
	ASSERT_EQ(B_OK, runner.SetInterval(5000));
	ASSERT_TRUE(WaitUntil([&] { return fLooper->Count('long') >= 1; }));
}


TEST_F(RunnerTest, SetCountRestartsASpentRunner)
{
	BMessage tick('more');
	BMessageRunner runner(fTarget, &tick, 5000, 1);
	ASSERT_TRUE(WaitUntil([&] { return fLooper->Count('more') == 1; }));
	ASSERT_EQ(B_OK, runner.SetCount(2));
	ASSERT_TRUE(WaitUntil([&] { return fLooper->Count('more') == 3; }));
	snooze(50000);
	EXPECT_EQ(3u, fLooper->Count('more'));
}


// A target whose queue is full loses ticks; the runner goes on and never
// blocks the other runners.
TEST_F(RunnerTest, FullQueueDropsTicksWithoutBlocking)
{
	RecordingLooper* small = new RecordingLooper("small", 2);
	small->Run();
	ASSERT_EQ(B_OK, small->PostMessage('hold'));
	ASSERT_TRUE(WaitUntil([&] { return small->fHeld.load(); }));

	BMessage flood('fld ');
	BMessage other('othr');
	BMessageRunner blocked(BMessenger(small), &flood, 1000);
	BMessageRunner free(fTarget, &other, 5000);
	ASSERT_TRUE(WaitUntil([&] { return fLooper->Count('othr') >= 10; }));
	small->fGate.Open();
	ASSERT_EQ(B_OK, small->PostMessage('mark'));
	ASSERT_TRUE(WaitUntil([&] { return small->Count('mark') == 1; }));
	// At most two waited while it was held; later ticks came after.
	EXPECT_GE(small->Count('fld '), 2u);
	QuitLooper(small);
}


TEST_F(RunnerTest, TargetThatGoesAwayIsHarmless)
{
	RecordingLooper* shortLived = new RecordingLooper("short");
	shortLived->Run();
	BMessage tick('tick');
	BMessageRunner runner(BMessenger(shortLived), &tick, 2000);
	snooze(20000);
	QuitLooper(shortLived);
	snooze(20000);
	bigtime_t interval;
	EXPECT_EQ(B_OK, runner.GetInfo(&interval, NULL));
}


TEST(MessageRunner, NoMessageIsAnError)
{
	BMessageRunner runner(BMessenger(), NULL, 1000);
	EXPECT_EQ(B_BAD_VALUE, runner.InitCheck());
	EXPECT_EQ(B_NO_INIT, runner.SetInterval(10));
	EXPECT_EQ(B_NO_INIT, runner.GetInfo(NULL, NULL));
}

}	// namespace
