// The base status bar: its place on the screen scaled and unscaled, the crosshair flash, the
// console variables and the showpop command as command text, the number drawers over their digit
// slots and the window of inventory items.

#include <gtest/gtest.h>

#include "support/consolecapture.h"
#include "support/sbarscript.h"
#include "support/startedconsole.h"

#include "a_pickups.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "d_player.h"

EXTERN_CVAR(Bool, st_scale);
EXTERN_CVAR(Int, am_showmaplabel);
EXTERN_CVAR(Int, hud_stats_always_on);
EXTERN_CVAR(Int, hud_stats_always_on_items);
EXTERN_CVAR(Bool, idmypos);
EXTERN_CVAR(Int, paletteflash);

using namespace testsupport;

namespace
{

class BaseBar : public SBarRoomTest
{
protected:
	void TearDown() override
	{
		if (StatusBar != nullptr)
		{
			StatusBar->Destroy();
			StatusBar = nullptr;
		}
		st_scale = true;
		SBarRoomTest::TearDown();
	}
};

TEST_F(BaseBar, PlaceOnTheScreenScaledAndNot)
{
	ScopedScreen screen(640, 400);
	DBaseStatusBar *bar = new DBaseStatusBar(32);
	bar->SetScaled(false);
	EXPECT_EQ(bar->TopY, 368);
	EXPECT_EQ(ST_X, 160);
	EXPECT_EQ(ST_Y, 368);
	EXPECT_EQ(bar->GetDisplacement(), 32768);
	bar->SetScaled(true);
	EXPECT_EQ(bar->TopY, 168);
	EXPECT_EQ(ST_Y, 336);
	EXPECT_EQ(bar->LeftX, 0);
	EXPECT_EQ(bar->GetDisplacement(), 0);
	bar->Destroy();

	// A bar without height is scaled only when forced; a 320 screen is never scaled.
	DBaseStatusBar *plain = new DBaseStatusBar(0);
	plain->SetScaled(true);
	EXPECT_FALSE(plain->IsScaled);
	plain->SetScaled(true, true);
	EXPECT_TRUE(plain->IsScaled);
	plain->Destroy();
	ScopedScreen small(320, 200);
	DBaseStatusBar *narrow = new DBaseStatusBar(32);
	narrow->SetScaled(true);
	EXPECT_FALSE(narrow->IsScaled);
	EXPECT_EQ(narrow->GetDisplacement(), 0);
	narrow->Destroy();
}

TEST_F(BaseBar, TheCrosshairFlashShrinksBackInSevenTics)
{
	DBaseStatusBar *bar = new DBaseStatusBar(0);
	bar->FlashCrosshair();
	EXPECT_EQ(bar->CrosshairFactor, 134712);
	int tics = 0;
	while (bar->CrosshairFactor > FRACUNIT)
	{
		bar->Tick();
		++tics;
	}
	EXPECT_EQ(tics, 7);
	EXPECT_EQ(bar->CrosshairFactor, FRACUNIT);
	bar->Destroy();
}

TEST_F(BaseBar, ShowpopTogglesTheLogAsCommandText)
{
	ScopedStartedConsole started;
	StatusBar = new DBaseStatusBar(0);
	EXPECT_EQ(RunConsole("showpop"), "Usage: showpop <popnumber>\n");
	RunConsole("showpop 1");
	EXPECT_TRUE(StatusBar->LogVisible);
	RunConsole("showpop 1");
	EXPECT_FALSE(StatusBar->LogVisible);
	RunConsole("showpop 1");
	RunConsole("showpop -3");
	EXPECT_FALSE(StatusBar->LogVisible);
}

TEST_F(BaseBar, ConsoleVariablesAreReachableAsCommandText)
{
	ScopedStartedConsole started;
	ScopedScreen screen(640, 400);
	StatusBar = new DBaseStatusBar(32);
	RunConsole("st_scale false");
	EXPECT_FALSE(StatusBar->IsScaled);
	EXPECT_EQ(ST_Y, 368);
	RunConsole("st_scale true");
	EXPECT_TRUE(StatusBar->IsScaled);
	RunConsole("am_showmaplabel 7");
	EXPECT_EQ(*am_showmaplabel, 2);
	RunConsole("am_showmaplabel 1");
	EXPECT_EQ(*am_showmaplabel, 1);
	RunConsole("hud_stats_always_on 1; hud_stats_always_on_items 1; idmypos true");
	EXPECT_EQ(*hud_stats_always_on, 1);
	EXPECT_EQ(*hud_stats_always_on_items, 1);
	EXPECT_TRUE(idmypos);
	RunConsole("paletteflash 0; pf_ice true; pf_hazard true");
	EXPECT_EQ(*paletteflash, 12);
	RunConsole("hud_stats_always_on 0; hud_stats_always_on_items 0; idmypos false; paletteflash 0; am_showmaplabel 2");
}

// A bar whose virtual screen is a 320x200 screen pixel for pixel, with digits of one colour each.
class NumberBar : public BaseBar
{
protected:
	void SetUp() override
	{
		BaseBar::SetUp();
		screen = std::make_unique<ScopedScreen>(320, 200);
		static const char *const names[DBaseStatusBar::NUM_BASESB_IMAGES] = {
			"NLAME", "NMINUS", "ND0", "ND1", "ND2", "ND3", "ND4", "ND5", "ND6", "ND7", "ND8", "ND9", "NBMINUS",
			"NB0", "NB1", "NB2", "NB3", "NB4", "NB5", "NB6", "NB7", "NB8", "NB9", "NS0", "NS1", "NS2", "NS3",
			"NS4", "NS5", "NS6", "NS7", "NS8", "NS9" };
		for (int i = 0; i < DBaseStatusBar::NUM_BASESB_IMAGES; ++i)
		{
			if (!TexMan.CheckForTexture(names[i], TEXUSE_Any).isValid())
			{
				int w = names[i][1] == 'S' ? 3 : names[i][1] == 'B' ? 8 : 5;
				std::vector<std::vector<BYTE>> rows(4, std::vector<BYTE>(size_t(w), BYTE(100 + i)));
				TexMan.AddTexture(new TestTexture(rows, names[i]));
			}
		}
		bar = new DBaseStatusBar(200);
		bar->ImageList.Init(const_cast<const char **>(names), DBaseStatusBar::NUM_BASESB_IMAGES);
	}
	void TearDown() override
	{
		bar->Destroy();
		screen.reset();
		BaseBar::TearDown();
	}
	// The colours of row 1 from x 0 to 40 as slot numbers, '.' for nothing.
	std::string Row()
	{
		std::string out;
		for (int x = 0; x < 40; ++x)
		{
			int c = (*screen)->GetBuffer()[(*screen)->GetPitch() + x];
			out += c == 0 ? '.' : char('A' + c - 100);
		}
		(*screen)->Clear(0, 0, 320, 200, 0, 0);
		return out;
	}
	DBaseStatusBar *bar;
	std::unique_ptr<ScopedScreen> screen;
};

TEST_F(NumberBar, DigitsOfTheThreeSizes)
{
	// Slot letters: A lame, B minus, C-L digits 0-9, M big minus, N-W big digits, then the small
	// digits from X on (7 is '_').
	struct Case { int value; int which; const char *row; };
	const Case cases[] = {
		{ 5, 0, "..................HHHHH................." },
		{ 123, 0, "DDDDD....EEEEE....FFFFF................." },
		{ 1000, 0, "LLLLL....LLLLL....LLLLL................." },
		{ -5, 0, ".........BBBBB....HHHHH................." },
		{ -10, 0, "........................................" },	// slot 0 at (1, 1): row 1 is its top row
		{ 1234, 1, "........WWWWWWWWWWWWWWWWWWWWWWWW........" },
		{ -45, 1, "........MMMMMMMMRRRRRRRRSSSSSSSS........" },
		{ -123, 1, "........MMMMMMMMWWWWWWWWWWWWWWWW........" },
		{ 7, 2, "........___............................." },
		{ 40, 2, "....\\\\\\.XXX............................." },
	};
	for (const Case &c : cases)
	{
		if (c.which == 0) bar->DrINumber(c.value, 0, 1);
		else if (c.which == 1) bar->DrBNumber(c.value, 32, 1, 3);
		else bar->DrSmallNumber(c.value, 0, 1);
		EXPECT_EQ(Row(), c.row) << c.value;
	}
}

TEST_F(BaseBar, TheInventoryWindowMovesToShowTheSelection)
{
	DBaseStatusBar *bar = new DBaseStatusBar(0);
	bar->AttachToPlayer(player);
	AInventory *items[4];
	for (int i = 0; i < 4; ++i)
	{
		items[i] = static_cast<AInventory *>(Spawn("TBox"));
		items[i]->flags &= ~MF_SPECIAL;
		items[i]->AttachToOwner(body);
	}
	// Items are added at the front of the chain, so the bar's order is the reverse.
	AInventory *firstInBar = body->FirstInv();
	ASSERT_NE(firstInBar, nullptr);
	AInventory *third = firstInBar->NextInv()->NextInv();
	body->InvFirst = third;
	body->InvSel = nullptr;
	EXPECT_EQ(bar->ValidateInvFirst(6), firstInBar);
	// A selection right of a window of two scrolls it just far enough.
	body->InvFirst = firstInBar;
	body->InvSel = third->NextInv();
	EXPECT_EQ(bar->ValidateInvFirst(2), third);
	bar->Destroy();
}

}
