// Gauges and lists: drawbar's fraction, clipping and interpolation, drawgem's chain, the shader
// gradients, drawkeybar's rows and drawinventorybar's boxes and arrows, drawn into a screen in
// memory and checked pixel by pixel at their bounds.

#include <gtest/gtest.h>

#include "support/sbarscript.h"

#include "a_pickups.h"
#include "d_player.h"
#include "g_level.h"
#include "v_font.h"

using namespace testsupport;

namespace
{

class SBarGauges : public SBarRoomTest
{
protected:
	void SetUp() override
	{
		SBarRoomTest::SetUp();
		screen = std::make_unique<ScopedScreen>(320, 200);
		// An empty font: the inventory bar needs one that exists.
		if (FFont::FindFont("EmptyTestFont") == nullptr) new FFont("EmptyTestFont", "", 0, 0, 0, -1);
	}
	void TearDown() override
	{
		screen.reset();
		SBarRoomTest::TearDown();
	}
	// Seven more items for the inventory bar, beside TBox.
	std::string ExtraDefinitions() override
	{
		std::string text;
		for (int i = 1; i <= 7; ++i)
			text += "actor TItem" + std::to_string(i) + " : Inventory { +INVENTORY.INVBAR inventory.icon \"BOXICON\" }\n";
		return text;
	}
	// Ticks, then draws the normal block unscaled, so bar coordinates are screen pixels.
	void Frame()
	{
		Tick();
		bar->Get()->SetScaled(false);
		(*screen)->Clear(0, 0, 320, 200, 0, 0);
		script->huds[STBAR_NORMAL]->Draw(nullptr, bar->Get(), 0, 0, FRACUNIT);
	}
	int At(int x, int y)
	{
		return (*screen)->GetBuffer()[y * (*screen)->GetPitch() + x];
	}
	// The first and last column of row y holding colour c, or -1, -1.
	std::pair<int, int> Span(int y, int c)
	{
		int first = -1, last = -1;
		for (int x = 0; x < 320; ++x)
		{
			if (At(x, y) == c)
			{
				if (first < 0) first = x;
				last = x;
			}
		}
		return { first, last };
	}
	std::unique_ptr<ScopedScreen> screen;
};

TEST_F(SBarGauges, AHorizontalBarClipsTheEmptyPart)
{
	// Health 50 of the body's 200: a quarter of the bar.
	Script(
		"drawbar \"FG100\", \"BG100\", health, horizontal, 10, 10;\n"
		"drawbar \"FG100\", \"BG100\", health, horizontal, reverse, 10, 30;\n"
		"drawbar \"FG100\", \"BG100\", health, horizontal, 10, 50, 2;\n"
		"drawbar \"FG100\", \"BG100\", health, horizontal, 10, 70, 40000;\n");
	body->health = 50;
	Frame();
	EXPECT_EQ(Command<CommandDrawBar>(0)->DrawValue(), FRACUNIT / 4);
	// Plain: the background whole, the foreground over the filled quarter from the left.
	EXPECT_EQ(Span(12, 40), std::make_pair(10, 34));
	EXPECT_EQ(Span(12, 41), std::make_pair(35, 109));
	// Reversed: the filled quarter on the right.
	EXPECT_EQ(Span(32, 40), std::make_pair(85, 109));
	// With a border: the foreground whole, the background over the empty 72 of the inner 96.
	EXPECT_EQ(Span(52, 41), std::make_pair(36, 107));
	EXPECT_EQ(At(10, 52), 40);
	EXPECT_EQ(At(35, 52), 40);
	EXPECT_EQ(At(108, 52), 40);
	// Rows inside the border band at the top keep the foreground.
	EXPECT_EQ(At(50, 50), 40);
	// A border wider than the picture leaves no inside to cover: the foreground stays whole.
	EXPECT_EQ(Span(72, 40), std::make_pair(10, 109));
}

TEST_F(SBarGauges, AVerticalBarFillsFromTheBottom)
{
	Script("drawbar \"TALL\", \"nullimage\", TClip, vertical, 10, 0;");
	Give("TClip", 50);
	Frame();
	// 50 of 200: the top 75 rows are cut away, and without a background of the same size the
	// bar's rectangle is cleared to black first.
	EXPECT_EQ(At(12, 74), At(12, 0));
	EXPECT_NE(At(12, 74), 42);
	EXPECT_EQ(At(12, 75), 42);
	EXPECT_EQ(At(12, 99), 42);
}

TEST_F(SBarGauges, ABarOfNothingAndOfHugeAmounts)
{
	Script(
		"drawbar \"FG100\", \"BG100\", ammo TCell, horizontal, 0, 0;\n"
		"drawbar \"FG100\", \"BG100\", TBox, horizontal, 0, 10;\n");
	Tick();
	EXPECT_EQ(Command<CommandDrawBar>(0)->DrawValue(), 0);
	// An amount beyond its maximum fills the bar and no more; the arithmetic stays in range.
	AInventory *box = Give("TBox", 0x7fffffff);
	box->MaxAmount = 3;
	Tick();
	EXPECT_EQ(Command<CommandDrawBar>(1)->DrawValue(), FRACUNIT);
	// A maximum below zero leaves the bar empty.
	box->MaxAmount = -3;
	Tick();
	EXPECT_EQ(Command<CommandDrawBar>(1)->DrawValue(), 0);
}

TEST_F(SBarGauges, BarInterpolationMovesAPercentOfTheBarPerTic)
{
	Script("drawbar \"FG100\", \"BG100\", health, horizontal, interpolate(10), 0, 0;");
	body->health = 0;
	Tick();
	body->health = 200;
	Tick();
	EXPECT_EQ(Command<CommandDrawBar>(0)->DrawValue(), 6553);
	for (int i = 0; i < 100; ++i) Tick();
	// Within one pixel of a 100-pixel foreground it snaps to the value.
	EXPECT_EQ(Command<CommandDrawBar>(0)->DrawValue(), FRACUNIT);
}

// The bar snaps to its value within one pixel of the foreground's width, also when it runs
// vertically: a tall bar 8 wide snaps within an eighth, a wide one 100 wide within a hundredth.
TEST_F(SBarGauges, BarInterpolationSnapsWithinAPixelOfTheWidth)
{
	Script(
		"drawbar \"FG100\", \"BG100\", health, horizontal, interpolate(10), 0, 0;\n"
		"drawbar \"TALL\", \"nullimage\", health, vertical, interpolate(10), 0, 20;\n");
	body->health = 0;
	Tick();
	body->health = 200;
	// 6553 a tic up to 45871, then a quarter of what is left: 50787, 54474, 57239, 59313, and
	// the 6223 then left is less than 8192.
	for (int i = 0; i < 12; ++i) Tick();
	EXPECT_EQ(Command<CommandDrawBar>(0)->DrawValue(), 59313 + (65536 - 59313) / 4);
	EXPECT_EQ(Command<CommandDrawBar>(1)->DrawValue(), FRACUNIT);
}

// The script's health interpolation replaces the commands' own speeds; speeds past the whole bar
// and below 1 still move the gauges and the number towards the value.
TEST_F(SBarGauges, InterpolationSpeedsComeFromTheScriptAndStayInRange)
{
	struct Case { const char *toplevel; const char *barSpeed; const char *gemSpeed; int bar; int gem; int number; };
	static const Case cases[] = {
		// Health 0 to 200: a quarter of the distance is 16384 of the bar, 25 of the gem and 50
		// of the number.
		{ "", "10", "10", 6553, 10, 10 },
		{ "interpolatehealth true, 10;", "50", "50", 6553, 10, 10 },
		{ "", "4000000", "4294967295", 16384, 1, 1 },
	};
	for (const Case &c : cases)
	{
		bar.reset();
		Script(std::string("drawbar \"FG100\", \"BG100\", health, horizontal, interpolate(") + c.barSpeed + "), 0, 0;\n"
			"drawgem interpolate(" + c.gemSpeed + "), \"CHAIN\", \"GEM\", 0, 20, 0, 10, 10;\n"
			"drawnumber 3, SmallFont, untranslated, health, interpolate(" + c.gemSpeed + "), 0, 0;\n", c.toplevel);
		body->health = 0;
		Tick();
		body->health = 200;
		Tick();
		EXPECT_EQ(Command<CommandDrawBar>(0)->DrawValue(), c.bar) << c.toplevel << c.barSpeed;
		EXPECT_EQ(Command<CommandDrawGem>(1)->DrawValue(), c.gem) << c.toplevel << c.gemSpeed;
		EXPECT_EQ(Command<CommandDrawNumber>(2)->DrawValue(), c.number) << c.toplevel << c.gemSpeed;
	}
}

TEST_F(SBarGauges, TheGemSlidesAlongTheChain)
{
	Script(
		"drawgem \"CHAIN\", \"GEM\", 0, 20, 0, 10, 10;\n"
		"drawgem reverse, \"CHAIN\", \"GEM\", 0, 20, 15, 10, 30;\n");
	body->health = 100;	// half of 200
	Frame();
	EXPECT_EQ(Command<CommandDrawGem>(0)->GoalValue(), 50);
	// slide = (120 - 20) / 100 * 50 = 50; chain size 0 never moves the chain.
	EXPECT_EQ(At(10, 10), 43);
	EXPECT_EQ(At(60, 10), 44);
	EXPECT_EQ(At(66, 10), 43);
	EXPECT_EQ(At(59, 12), 43);
	EXPECT_EQ(At(9, 11), 0);
	// Reversed it shows 100 - 50; the chain moves by slide mod 16 = 2.
	EXPECT_EQ(At(11, 32), 0);
	EXPECT_EQ(At(12, 33), 43);
}

TEST_F(SBarGauges, ShadersAreGradients)
{
	CommandDrawShader::FBarShader *h = CommandDrawShader::GetShader(false, false);
	CommandDrawShader::FBarShader *v = CommandDrawShader::GetShader(true, true);
	EXPECT_EQ(h->GetWidth(), 256);
	EXPECT_EQ(h->GetHeight(), 2);
	EXPECT_EQ(h->GetColumn(0, nullptr)[0], 255);
	EXPECT_EQ(h->GetColumn(255, nullptr)[1], 0);
	EXPECT_EQ(v->GetColumn(1, nullptr)[0], 255);
	EXPECT_EQ(v->GetColumn(1, nullptr)[255], 0);
	EXPECT_EQ(CommandDrawShader::GetShader(false, false), h);
	EXPECT_NE(SBarError("statusbar normal { drawshader 0, 5, vertical, 0, 0; }").find("Width must be greater than 1."),
		std::string::npos);
	EXPECT_NE(SBarError("statusbar normal { drawshader 5, 5, vertical, backwards, 0, 0; }")
		.find("Exspected 'reverse', got 'backwards' instead."), std::string::npos);
	EXPECT_NE(SBarError("statusbar normal { drawbar \"A\", \"B\", health, diagonal, 0, 0; }")
		.find("Unknown direction 'diagonal'."), std::string::npos);
	EXPECT_NE(SBarError("statusbar normal { drawgem \"A\", \"B\", 0, 0, -1, 0, 0; }").find("Expected"),
		std::string::npos);
	EXPECT_NE(SBarError("statusbar normal { drawgem sparkly, \"A\", \"B\", 0, 0, 1, 0, 0; }")
		.find("Unknown drawgem flag 'sparkly'."), std::string::npos);
}

TEST_F(SBarGauges, KeysAreListedInRows)
{
	Script(
		"drawkeybar 5, horizontal, 10, 0, 0, 0, 1, 8;\n"
		"drawkeybar 5, horizontal, 10, 40, 0;\n"
		"drawkeybar 5, horizontal, 10, 80, 0, 1;\n"
		"drawkeybar 5, horizontal, 10, 120, 0, 1, 1, 8;\n");
	Give("TRedKey");
	Give("TBlueKey");
	Frame();
	auto isKey = [&](int x, int y) { return At(x, y) == 47 || At(x, y) == 48; };
	// One key a row: the second starts a new row 8 lower at slot 0.
	EXPECT_TRUE(isKey(0, 1));
	EXPECT_TRUE(isKey(0, 9));
	EXPECT_FALSE(isKey(10, 1));
	EXPECT_NE(At(0, 1), At(0, 9));
	// One row: the keys 10 apart.
	EXPECT_TRUE(isKey(40, 1));
	EXPECT_TRUE(isKey(50, 1));
	EXPECT_FALSE(isKey(40, 9));
	// The first key skipped by the offset.
	EXPECT_TRUE(isKey(80, 1));
	EXPECT_FALSE(isKey(90, 1));
	EXPECT_EQ(At(80, 1), At(50, 1));
	// A skipped key counts towards the rows but starts none: the second key, drawn first, sits
	// on the first row.
	EXPECT_TRUE(isKey(120, 1));
	EXPECT_EQ(At(120, 1), At(50, 1));
	EXPECT_FALSE(isKey(120, 9));
}

TEST_F(SBarGauges, TheInventoryBarShowsBoxesItemsAndArrows)
{
	Script("drawinventorybar Tolm, alwaysshow, 3, EmptyTestFont, 10, 100;");
	Frame();
	// No items: three empty boxes 32 apart and no arrows.
	EXPECT_EQ(At(10, 100), 50);
	EXPECT_EQ(At(42, 100), 50);
	EXPECT_EQ(At(74, 100), 50);
	EXPECT_EQ(At(106, 100), 0);
	EXPECT_EQ(At(0, 100), 0);
	AInventory *box = Give("TBox", 2);
	body->InvSel = box;
	Frame();
	// The item's icon in the first box, under the selection box.
	EXPECT_EQ(At(10, 100), 51);
	EXPECT_EQ(Command<CommandDrawInventoryBar>(0)->GetCounterSpacing(bar->Get()), 32);
	EXPECT_NE(SBarError("statusbar normal { drawinventorybar Tolm, 3, NoFont, 0, 0; }").find("Unknown font 'NoFont'."),
		std::string::npos);
	EXPECT_NE(SBarError("statusbar normal { drawinventorybar Plain, 3, EmptyTestFont, 0, 0; }").find("Unknown style 'Plain'."),
		std::string::npos);
	EXPECT_NE(SBarError("statusbar normal { drawinventorybar Tolm, 100000, EmptyTestFont, 0, 0; }")
		.find("Inventory bar size must be between 0 and 1000."), std::string::npos);
}

// The arrows of a bar of 7 boxes sit at fixed distances for the style, whatever the box spacing:
// the right one while items follow the last box, the left one once the bar has scrolled.
TEST_F(SBarGauges, InventoryArrowsSitWhereTheStyleSays)
{
	struct Case { const char *style; int left; int right; int across; };
	static const Case cases[] = {
		{ "Tolm", -12, 219, 0 },
		{ "SorvuStrict", -10, 217, -1 },
		{ "Kestel", 14, 241, 0 },
	};
	Give("TBox");
	for (int i = 1; i <= 7; ++i) Give(("TItem" + std::to_string(i)).c_str());
	AInventory *last = body->FirstInv();
	while (last->NextInv() != nullptr) last = last->NextInv();
	auto isArrow = [&](int x, int y) { return At(x, y) >= 53 && At(x, y) <= 56; };
	for (const Case &c : cases)
	{
		bar.reset();
		Script(std::string("drawinventorybar ") + c.style + ", 7, EmptyTestFont, 40, 100;");
		body->InvFirst = nullptr;
		body->InvSel = body->FirstInv();
		Frame();
		EXPECT_TRUE(isArrow(40 + c.right, 100 + c.across)) << c.style;
		EXPECT_FALSE(isArrow(40 + c.right - 1, 100 + c.across)) << c.style;
		EXPECT_FALSE(isArrow(40 + c.left, 100 + c.across)) << c.style;
		body->InvSel = last;
		Frame();
		EXPECT_TRUE(isArrow(40 + c.left, 100 + c.across)) << c.style;
		EXPECT_FALSE(isArrow(40 + c.left - 1, 100 + c.across)) << c.style;
		EXPECT_FALSE(isArrow(40 + c.right, 100 + c.across)) << c.style;
	}
}

}
