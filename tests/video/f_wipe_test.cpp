// Tests of the screen wipes: each wipe stepped on a small screen from a seeded random stream.

#include <gtest/gtest.h>

#include <string.h>

#include "f_wipe.h"
#include "m_random.h"
#include "v_video.h"
#include "support/canvas2d.h"
#include "v_palette.h"

using namespace testsupport;

namespace
{

class WipeTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		SetColorTestPalette();
		M_Random.Init(1234);
	}
	void TearDown() override
	{
		wipe_Cleanup();
	}

	// Old screen all index a, new screen all index b; the wipe started and ended.
	void Start(ScopedScreen &scr, int type, BYTE a, BYTE b)
	{
		int w = scr->GetWidth(), h = scr->GetHeight();
		scr->Clear(0, 0, w, h, a, 0);
		ASSERT_TRUE(wipe_StartScreen(type));
		scr->Clear(0, 0, w, h, b, 0);
		wipe_EndScreen();
	}

	static int Count(DCanvas *canvas, BYTE value)
	{
		int n = 0;
		for (int y = 0; y < canvas->GetHeight(); ++y)
			for (int x = 0; x < canvas->GetWidth(); ++x)
				n += canvas->GetBuffer()[y * canvas->GetPitch() + x] == value;
		return n;
	}
};

TEST_F(WipeTest, TypesAreClamped)
{
	ScopedScreen scr(8, 4);
	EXPECT_TRUE(wipe_StartScreen(7));
	EXPECT_EQ(CurrentWipeType, wipe_Fade);
	wipe_Cleanup();
	EXPECT_FALSE(wipe_StartScreen(-1));
	EXPECT_EQ(CurrentWipeType, wipe_None);
	EXPECT_TRUE(wipe_ScreenWipe(1)) << "no wipe is always complete";
}

TEST_F(WipeTest, CrossfadeTakesThirtyThreeSteps)
{
	ScopedScreen scr(4, 2);
	BYTE black = GPalette.NearestBlack, white = GPalette.NearestWhite;
	Start(scr, wipe_Fade, black, white);
	EXPECT_EQ(Count(scr.Get(), black), 8) << "the old picture is put back";

	int steps = 0;
	int lastred = -1;
	while (!wipe_ScreenWipe(1))
	{
		++steps;
		int red = GPalette.Entries[scr->GetBuffer()[0]].GetRed();
		EXPECT_GE(red, lastred) << "the fade moves towards the new picture at step " << steps;
		lastred = red;
		ASSERT_LT(steps, 100);
	}
	EXPECT_EQ(steps + 1, 33) << "levels 2 to 64 are mixed, the 33rd step shows the new picture";
	EXPECT_EQ(Count(scr.Get(), white), 8);
}

TEST_F(WipeTest, MeltGolden)
{
	// An odd width: the last pixel column goes down with the last melt column.
	ScopedScreen scr(9, 4);
	Start(scr, wipe_Melt, 0x21, 0x42);
	wipe_ScreenWipe(1);
	EXPECT_EQ(CanvasText(scr.Get()),
		"21 21 21 21 21 21 21 21 21\n"
		"21 21 21 21 21 21 21 21 21\n"
		"21 21 21 21 21 21 21 21 21\n"
		"21 21 21 21 21 21 21 21 21\n");
	for (int i = 0; i < 16; ++i) wipe_ScreenWipe(1);
	EXPECT_EQ(CanvasText(scr.Get()),
		"42 42 42 42 42 42 42 42 42\n"
		"42 42 42 42 42 42 42 42 42\n"
		"21 21 21 21 21 21 21 21 21\n"
		"21 21 21 21 21 21 21 21 21\n");
	int ticks = 17;
	while (!wipe_ScreenWipe(1))
	{
		++ticks;
		ASSERT_LT(ticks, 100);
	}
	EXPECT_EQ(Count(scr.Get(), 0x42), 36);
	// The slowest column waits at most 15 ticks, then needs 5 + 22 ticks to reach 200.
	EXPECT_LE(ticks, 15 + 5 + 22 + 1);
}

TEST_F(WipeTest, MeltIsTheSameForTheSameSeed)
{
	std::string first;
	for (int run = 0; run < 2; ++run)
	{
		M_Random.Init(99);
		ScopedScreen scr(320, 20);
		Start(scr, wipe_Melt, 5, 200);
		for (int i = 0; i < 24; ++i) wipe_ScreenWipe(1);
		std::string text = CanvasText(scr.Get());
		if (run == 0) first = text;
		else EXPECT_EQ(text, first);
		wipe_Cleanup();
	}
}

TEST_F(WipeTest, BurnEndsByFortyOneTicks)
{
	ScopedScreen scr(16, 10);
	Start(scr, wipe_Burn, GPalette.NearestBlack, GPalette.NearestWhite);
	int ticks = 0;
	while (!wipe_ScreenWipe(1))
	{
		++ticks;
		ASSERT_LT(ticks, 100);
	}
	EXPECT_LE(ticks + 1, 41);
	EXPECT_GT(Count(scr.Get(), GPalette.NearestWhite), 0) << "the new picture shows where it burnt";
}

TEST_F(WipeTest, BurnGolden)
{
	ScopedScreen scr(8, 4);
	voop = 0;	// as at program start, whatever burned before
	Start(scr, wipe_Burn, 0x10, 0xe7);
	for (int i = 0; i < 12; ++i) wipe_ScreenWipe(1);
	// The fire has risen into the lower half: the new picture where it burns hot, mixes where it
	// is cooler, the old picture where it has not reached.
	EXPECT_EQ(CanvasText(scr.Get()),
		"10 10 10 10 10 10 10 10\n"
		"10 10 10 10 10 10 10 10\n"
		"03 0e 02 03 05 0d 06 10\n"
		"ea f1 f1 f6 f4 f6 0e e9\n");
}

TEST_F(WipeTest, ScreenWipeLeavesEachStepLockedForItsUpdate)
{
	// The screen holds the frame's one lock, as the display loop leaves it when a wipe starts;
	// Unlock stands for the Update that presents each step.
	ScopedScreen scr(4, 2);
	scr->Clear(0, 0, 4, 2, 0x21, 0);
	ASSERT_TRUE(scr->WipeStartScreen(wipe_Fade));
	scr->Clear(0, 0, 4, 2, 0x42, 0);
	scr->WipeEndScreen();
	EXPECT_FALSE(scr->IsLocked()) << "the frame's lock is given back when the new picture is taken";
	for (int step = 1; step <= 3; ++step)
	{
		scr->WipeDo(1);
		ASSERT_TRUE(scr->IsLocked()) << "the console and menus are drawn over step " << step;
		scr->Unlock();
		ASSERT_FALSE(scr->IsLocked()) << "step " << step << " is presented";
	}
	scr->WipeCleanup();
	scr->Lock(true);	// the fixture's own lock, which it gives back
}

}
