// The tic clock, driven by a clock the test sets: both clocks' counting, freezing and waiting, and
// the tic fraction.
#include <gtest/gtest.h>

#include <stdint.h>

#include "i_timer.h"

namespace
{
uint32_t FakeNow;
uint32_t FakeClock()
{
	return FakeNow;
}

class TicClock : public ::testing::Test
{
protected:
	void SetUp() override
	{
		I_SetMSClock(FakeClock);
		FakeNow = 0;
		BaseTime = 0;
		TicStart = 0;
		TicFrozen = 0;
		tics = 0;
		sig_start = 0;
	}
	void TearDown() override
	{
		I_SetMSClock(nullptr);
		BaseTime = 0;
		TicStart = 0;
		TicFrozen = 0;
		tics = 0;
	}
};
}

TEST_F(TicClock, PolledCountsThirtyFiveTicsASecond)
{
	struct Case { uint32_t ms; int tic; };
	static const Case cases[] = {
		{ 0, 0 }, { 28, 0 }, { 29, 1 }, { 1000, 35 }, { 2857, 99 }, { 2858, 100 }, { 60000, 2100 },
	};
	for (const Case &c : cases)
	{
		FakeNow = c.ms;
		EXPECT_EQ(I_GetTimePolled(false), c.tic) << "at " << c.ms << " ms";
	}
	// The base time moves the origin.
	BaseTime = 1000;
	FakeNow = 2000;
	EXPECT_EQ(I_GetTimePolled(false), 35);
}

TEST_F(TicClock, PolledRecordsTheTicStartOnlyWhenAsked)
{
	FakeNow = 500;
	I_GetTimePolled(false);
	EXPECT_EQ(TicStart, 0);
	I_GetTimePolled(true);
	EXPECT_EQ(TicStart, 500);
}

TEST_F(TicClock, PolledFreezeForTwoSecondsGoesOnFromWhereItStopped)
{
	FakeNow = 2858;
	ASSERT_EQ(I_GetTimePolled(false), 100);
	I_FreezeTimePolled(true);
	FakeNow += 1000;
	EXPECT_EQ(I_GetTimePolled(false), 100);
	FakeNow += 1000;
	EXPECT_EQ(I_GetTimePolled(false), 100);
	I_FreezeTimePolled(false);
	EXPECT_EQ(I_GetTimePolled(false), 100);
	EXPECT_EQ(BaseTime, 2000);
	FakeNow += 1000;
	EXPECT_EQ(I_GetTimePolled(false), 135);
}

TEST_F(TicClock, PolledWaitReturnsOnceThePreviousTicIsPassed)
{
	FakeNow = 1000;
	EXPECT_EQ(I_WaitForTicPolled(34), 35);
}

TEST_F(TicClock, SignalCountsOneTicPerSignalAndNotWhileFrozen)
{
	FakeNow = 100;
	I_HandleAlarm(0);
	FakeNow = 128;
	I_HandleAlarm(0);
	EXPECT_EQ(I_GetTimeSignaled(false), 2);
	EXPECT_EQ(sig_start, 128);

	I_FreezeTimeSignaled(true);
	EXPECT_EQ(TicFrozen, 1);
	FakeNow = 157;
	I_HandleAlarm(0);
	I_HandleAlarm(0);
	EXPECT_EQ(I_GetTimeSignaled(false), 2);
	I_FreezeTimeSignaled(false);
	I_HandleAlarm(0);
	EXPECT_EQ(I_GetTimeSignaled(false), 3);
}

TEST_F(TicClock, SignalTicStartIsTheTimeOfTheLastSignal)
{
	FakeNow = 300;
	I_HandleAlarm(0);
	FakeNow = 320;
	EXPECT_EQ(I_GetTimeSignaled(true), 1);
	EXPECT_EQ(TicStart, 300);
}

TEST_F(TicClock, SignalWaitReturnsWhenTheCountIsAboveThePrevious)
{
	// The handler posts once per signal; a wait for a tic already counted returns at once.
	I_HandleAlarm(0);
	I_HandleAlarm(0);
	EXPECT_EQ(I_WaitForTicSignaled(1), 2);
	EXPECT_EQ(I_WaitForTicSignaled(0), 2);
}

TEST_F(TicClock, FractionOfTheCurrentTic)
{
	struct Case { uint32_t after; fixed_t frac; };
	static const Case cases[] = {
		{ 0, 0 }, { 14, 32112 }, { 28, 64225 }, { 29, 65536 }, { 40, 65536 },
		// A stall of seconds stays a full tic instead of wrapping to a small fraction.
		{ 2000, 65536 }, { 100000, 65536 },
	};
	for (const Case &c : cases)
	{
		TicStart = 5000;
		FakeNow = 5000 + c.after;
		uint32_t next = 0;
		EXPECT_EQ(I_GetTimeFrac(&next), c.frac) << c.after << " ms after the tic start";
		EXPECT_EQ(next, 5028u);
	}
	// A start ahead of the clock reads as a full tic.
	TicStart = 6000;
	FakeNow = 5990;
	EXPECT_EQ(I_GetTimeFrac(nullptr), 65536);
}

TEST_F(TicClock, FractionBeforeAnyTicStartIsAFullTic)
{
	FakeNow = 12345;
	EXPECT_EQ(I_GetTimeFrac(nullptr), 65536);
}

TEST_F(TicClock, MillisecondsCountFromTheBaseTime)
{
	FakeNow = 7000;
	BaseTime = 2000;
	EXPECT_EQ(I_MSTime(), 5000u);
	EXPECT_EQ(I_FPSTime(), 7000u);
	// Before the base time the count wraps around as an unsigned number.
	FakeNow = 1000;
	EXPECT_EQ(I_MSTime(), uint32_t(-1000));
}

TEST(TicClockSetUp, InitPointsAtTheSelectorsThatChooseOnFirstUse)
{
	EXPECT_EQ(I_GetTime, nullptr);
	I_InitTimer();
	ASSERT_NE(I_GetTime, nullptr);
	ASSERT_NE(I_WaitForTic, nullptr);
	ASSERT_NE(I_FreezeTime, nullptr);
	int now = I_GetTime(false);
	// The interval timer is available here, so the signal clock was chosen; the wait returns
	// after the next signal.
	EXPECT_EQ(I_GetTime, I_GetTimeSignaled);
	EXPECT_EQ(I_WaitForTic, I_WaitForTicSignaled);
	EXPECT_GT(I_WaitForTic(now), now);
	I_ShutdownTimer();
}
