// The scripted bar's drawing primitives: where the status-bar model and the full-screen model put
// a graphic (scaled, unscaled, from the edges, from the centre, clear instead of draw, clipped),
// how text advances with spacing and monospacing, and the coordinate type.

#include <gtest/gtest.h>

#include <vector>

#include "support/sbarscript.h"

#include "c_cvars.h"
#include "gamestat.h"
#include "g_demo.h"
#include <string.h>
#include "v_font.h"

EXTERN_CVAR(Bool, hud_scale);
EXTERN_CVAR(Bool, vid_fps);

using namespace testsupport;

namespace
{

// A font whose glyphs are solid blocks: "0" 6 wide, "1" 2 wide, both 5 high, colour 60 and 61.
class BlockFont : public FFont
{
public:
	BlockFont() : FFont(-1)
	{
		FirstChar = '0';
		LastChar = '1';
		SpaceWidth = 4;
		Height = 5;
		Glyphs.Resize(2);
		for (int i = 0; i < 2; ++i)
		{
			int w = i == 0 ? 6 : 2;
			std::vector<std::vector<BYTE>> rows(5, std::vector<BYTE>(size_t(w), BYTE(60 + i)));
			Glyphs[i].Texture = new TestTexture(rows);
			Glyphs[i].Advance = w;
		}
	}
};

// Every printable character a solid 4 x 6 block of colour 70.
class AllBlocksFont : public FFont
{
public:
	AllBlocksFont() : FFont(-1)
	{
		FirstChar = 33;
		LastChar = 126;
		SpaceWidth = 4;
		Height = 6;
		Glyphs.Resize(LastChar - FirstChar + 1);
		for (unsigned i = 0; i < Glyphs.Size(); ++i)
		{
			std::vector<std::vector<BYTE>> rows(6, std::vector<BYTE>(4, BYTE(70)));
			Glyphs[i].Texture = new TestTexture(rows);
			Glyphs[i].Advance = 5;
		}
	}
};

class SBarDraw : public SBarRoomTest
{
protected:
	void SetUp() override
	{
		SBarRoomTest::SetUp();
		savedScale = hud_scale;
		savedFps = vid_fps;
		hud_scale = false;
		vid_fps = false;
	}
	void TearDown() override
	{
		hud_scale = savedScale;
		vid_fps = savedFps;
		// The screen goes before the room, whose teardown collects the objects.
		screen.reset();
		SBarRoomTest::TearDown();
	}
	// A bar of height 32 over a screen of that size.
	void Bar(int w, int h, bool scaled, const std::string &top = "height 32;")
	{
		screen = std::make_unique<ScopedScreen>(w, h);
		Script("", top);
		bar->Get()->SetScaled(scaled, false);
		script->cleanScaleX = script->cleanScaleY = 2;
	}
	int At(int x, int y) { return (*screen)->GetBuffer()[y * (*screen)->GetPitch() + x]; }
	SBarInfoCoordinate C(int v, bool center = false) { return SBarInfoCoordinate(v, center); }
	std::unique_ptr<ScopedScreen> screen;
	bool savedScale, savedFps;
};

TEST_F(SBarDraw, TheCoordinateKeepsItsCentreFlag)
{
	SBarInfoCoordinate c(-10, true);
	EXPECT_EQ(*c, -10);
	EXPECT_TRUE(c.RelCenter());
	c += 4;
	EXPECT_EQ(*c, -6);
	EXPECT_TRUE(c.RelCenter());
	EXPECT_EQ(*(c - 10), -16);
	c.SetRelCenter(false);
	EXPECT_FALSE(c.RelCenter());
	EXPECT_EQ(c.Coordinate(), -6);
}

TEST_F(SBarDraw, TheStatusBarModelUnscaledCentresTheBar)
{
	Bar(640, 480, false);
	bar->Get()->DrawGraphic(Pic("GEM"), C(0), C(168), 0, 0, FRACUNIT, false);
	EXPECT_EQ(At(160, 448), 44);
	EXPECT_EQ(At(165, 453), 44);
	EXPECT_EQ(At(159, 448), 0);
	EXPECT_EQ(At(160, 447), 0);
}

// A demo of another version carries a warning over the bar while it plays; this version's does not.
TEST_F(SBarDraw, ADemoOfAnotherVersionIsFlaggedOverTheBar)
{
	Bar(320, 200, false);
	AllBlocksFont font;
	FFont *saved = SmallFont;
	SmallFont = &font;
	DBaseStatusBar *base = bar->Get();
	const int row = base->TopY - 40 * CleanYfac;
	auto inked = [&] {
		int n = 0;
		for (int x = 0; x < 320; ++x) n += At(x, row + 1) == 70;
		return n;
	};
	struct Case { bool playing; int version; bool warned; };
	const Case cases[] = { { true, 540, true }, { true, DEMOGAMEVERSION, false }, { false, 540, false } };
	for (const Case &c : cases)
	{
		memset((*screen)->GetBuffer(), 0, size_t((*screen)->GetPitch()) * 200);
		demoplayback = c.playing;
		demover = c.version;
		base->DrawTopStuff(HUD_StatusBar);
		EXPECT_EQ(inked() > 0, c.warned) << c.playing << " " << c.version;
	}
	demoplayback = false;
	SmallFont = saved;
}

TEST_F(SBarDraw, TheStatusBarModelScaledStretchesTheBar)
{
	Bar(640, 400, true);
	bar->Get()->DrawGraphic(Pic("GEM"), C(10), C(168), 0, 0, FRACUNIT, false);
	// Twice the size at twice the place.
	EXPECT_EQ(At(20, 336), 44);
	EXPECT_EQ(At(31, 347), 44);
	EXPECT_EQ(At(32, 347), 0);
	EXPECT_EQ(At(19, 336), 0);
}

TEST_F(SBarDraw, TheFullScreenModelCountsFromTheEdgesAndTheCentre)
{
	Bar(320, 200, false);
	bar->Get()->DrawGraphic(Pic("GEM"), C(-10), C(-10), 0, 0, FRACUNIT, true);
	EXPECT_EQ(At(310, 190), 44);
	EXPECT_EQ(At(315, 195), 44);
	EXPECT_EQ(At(309, 190), 0);
	bar->Get()->DrawGraphic(Pic("GODON"), C(-10, true), C(0), 0, 0, FRACUNIT, true);
	EXPECT_EQ(At(150, 0), 2);
	EXPECT_EQ(At(153, 3), 2);
	EXPECT_EQ(At(154, 0), 0);
	// With hud_scale the position and size grow by the script's clean scale.
	hud_scale = true;
	bar->Get()->DrawGraphic(Pic("GODOFF"), C(10), C(20), 0, 0, FRACUNIT, true);
	EXPECT_EQ(At(20, 40), 1);
	EXPECT_EQ(At(27, 47), 1);
	EXPECT_EQ(At(28, 47), 0);
	hud_scale = false;
	// The frame-rate display pushes top-right graphics down 10 rows, not bottom-right ones.
	vid_fps = true;
	bar->Get()->DrawGraphic(Pic("ONLY1"), C(-20), C(0), 0, 0, FRACUNIT, true);
	bar->Get()->DrawGraphic(Pic("ONLY2"), C(-40), C(-10), 0, 0, FRACUNIT, true);
	EXPECT_EQ(At(300, 10), 4);
	EXPECT_EQ(At(300, 0), 0);
	EXPECT_EQ(At(280, 190), 5);
}

// Coordinates past what a coordinate holds stay as far out as the script wrote them, in every
// direction, rather than wrapping round onto the screen's edges or its corner.
TEST_F(SBarDraw, HugeCoordinatesStayOffTheScreen)
{
	static const char *const coordinates[] = {
		"2147483647, 0", "0, 2147483647", "2147483647 + center, 0", "-2147483648, 0",
	};
	for (const char *xy : coordinates)
	{
		screen.reset();
		screen = std::make_unique<ScopedScreen>(320, 200);
		Script("", std::string("statusbar fullscreen, fullscreenoffsets { drawimage \"GEM\", ") + xy + "; }\n");
		script->cleanScaleX = script->cleanScaleY = 1;
		bar->Get()->Draw(HUD_Fullscreen);
		bool found = false;
		for (int y = 0; y < 200 && !found; ++y)
			for (int x = 0; x < 320 && !found; ++x)
				found = At(x, y) == 44;
		EXPECT_FALSE(found) << xy;
	}
}

TEST_F(SBarDraw, ClearFillsTheGraphicsRectangleAndClipsCut)
{
	Bar(320, 200, false);
	(*screen)->Clear(0, 0, 320, 200, 9, 0);
	bar->Get()->DrawGraphic(Pic("GEM"), C(50), C(50), 0, 0, FRACUNIT, true, false, false, 0, false, -1, -1, 0, 0, 0, 0,
		true);
	int black = At(50, 50);
	EXPECT_NE(black, 9);
	EXPECT_EQ(At(55, 55), black);
	EXPECT_EQ(At(56, 55), 9);
	EXPECT_EQ(At(55, 56), 9);
	EXPECT_EQ(At(49, 50), 9);
	// Clipping 2 from the left and 3 from the bottom.
	bar->Get()->DrawGraphic(Pic("GEM"), C(100), C(50), 0, 0, FRACUNIT, true, false, false, 0, false, -1, -1, 2 * FRACUNIT,
		0, 0, 3 * FRACUNIT);
	EXPECT_EQ(At(101, 50), 9);
	EXPECT_EQ(At(102, 50), 44);
	EXPECT_EQ(At(102, 52), 44);
	EXPECT_EQ(At(102, 53), 9);
}

TEST_F(SBarDraw, TextAdvancesWithSpacingAndMonospacing)
{
	BlockFont font;
	Bar(320, 200, false);
	// Glyphs start one pixel right of the pen (their left offset is 0), and spacing 2 is added
	// before the first character as well as after each.
	bar->Get()->DrawString(&font, "11", C(10), C(10), 0, 0, FRACUNIT, true, CR_UNTRANSLATED, 2);
	EXPECT_EQ(At(12, 10), 0);
	EXPECT_EQ(At(13, 10), 61);
	EXPECT_EQ(At(14, 10), 61);
	EXPECT_EQ(At(15, 10), 0);
	EXPECT_EQ(At(17, 10), 61);
	(*screen)->Clear(0, 0, 320, 200, 0, 0);
	// Monospaced on "0", right-aligned: a "1" sits flush with the right edge of a 6-pixel cell.
	script->spacingCharacter = '0';
	script->spacingAlignment = 2;
	bar->Get()->DrawString(&font, "11", C(10), C(30), 0, 0, FRACUNIT, true, CR_UNTRANSLATED);
	EXPECT_EQ(At(13, 30), 0);
	EXPECT_EQ(At(14, 30), 61);
	EXPECT_EQ(At(15, 30), 61);
	EXPECT_EQ(At(16, 30), 0);
	EXPECT_EQ(At(20, 30), 61);
	EXPECT_EQ(At(21, 30), 61);
	script->spacingCharacter = '\0';
}

// Which blocks a frame draws in each HUD state: the block of the state's kind (also "none" with
// the HUD off), only the pop-up in the alternative-HUD state, and the pop-up over any of them.
TEST_F(SBarDraw, EachHudStateDrawsItsBlockAndThePopup)
{
	const char *top =
		"height 32;\n"
		"createpopup log, 0, 0, none;\n"
		"statusbar none, fullscreenoffsets { drawimage \"ONLY1\", 0, 0; }\n"
		"statusbar fullscreen, fullscreenoffsets { drawimage \"ONLY2\", 0, 10; }\n"
		"statusbar popuplog, fullscreenoffsets { drawimage \"FEW\", 0, 20; }\n";
	// The colours of ONLY1, ONLY2, BOTH (the normal block) and FEW (the log pop-up).
	const int colours[] = { 4, 5, 6, 7 };
	struct { EHudState state; bool popup; std::vector<int> shown; } cases[] = {
		{ HUD_StatusBar, false, { 6 } },
		{ HUD_Fullscreen, false, { 5 } },
		{ HUD_None, false, { 4 } },
		{ HUD_AltHud, false, {} },
		{ HUD_AltHud, true, { 7 } },
		{ HUD_StatusBar, true, { 6, 7 } },
	};
	for (auto c : cases)
	{
		// The old screen goes first: its end puts back the screen it replaced.
		screen.reset();
		screen = std::make_unique<ScopedScreen>(320, 200);
		Script("drawimage \"BOTH\", 0, 168;", top);
		script->cleanScaleX = script->cleanScaleY = 1;
		if (c.popup) bar->Get()->ShowPop(1);
		bar.get()->TickAndDraw(c.state);
		std::vector<int> shown;
		for (int colour : colours)
		{
			bool found = false;
			for (int y = 0; y < 200 && !found; ++y)
				for (int x = 0; x < 320 && !found; ++x)
					found = At(x, y) == colour;
			if (found) shown.push_back(colour);
		}
		EXPECT_EQ(shown, c.shown) << "state " << int(c.state) << (c.popup ? " with the pop-up" : "");
	}
}

// An open inventory bar with no block for the status bar closes at the next frame; the full-screen
// block that has commands is drawn and keeps it open.
TEST_F(SBarDraw, AnInventoryBarWithoutCommandsClosesItself)
{
	screen = std::make_unique<ScopedScreen>(320, 200);
	Script("", "height 32;\nstatusbar inventoryfullscreen, fullscreenoffsets { drawimage \"MANY\", 0, 30; }\n");
	script->cleanScaleX = script->cleanScaleY = 1;
	player->inventoryTics = 5;
	bar->Get()->Draw(HUD_Fullscreen);
	EXPECT_EQ(player->inventoryTics, 5);
	EXPECT_EQ(At(0, 30), 8);
	bar->Get()->Draw(HUD_StatusBar);
	EXPECT_EQ(player->inventoryTics, 0);
}

// A forcescaled block in the full-screen model is drawn with hud_scale on, and the setting reads
// off again after the frame.
TEST_F(SBarDraw, AForceScaledFullScreenBlockScalesForTheFrameOnly)
{
	screen = std::make_unique<ScopedScreen>(320, 200);
	Script("", "statusbar fullscreen, forcescaled, fullscreenoffsets { drawimage \"GODOFF\", 10, 20; }\n");
	script->cleanScaleX = script->cleanScaleY = 2;
	bar->Get()->Draw(HUD_Fullscreen);
	EXPECT_EQ(At(20, 40), 1);
	EXPECT_EQ(At(27, 47), 1);
	EXPECT_FALSE(hud_scale);
}

TEST_F(SBarDraw, AWholeBarHasAStableChecksum)
{
	// Every kind of graphic command of a bar drawn into one 320x200 frame: a hash of the frame
	// catches any change of placement or clipping.
	screen = std::make_unique<ScopedScreen>(320, 200);
	Script(
		"drawimage \"FG100\", 0, 168;\n"
		"drawbar \"FG100\", \"BG100\", health, horizontal, 110, 168, 2;\n"
		"drawgem \"CHAIN\", \"GEM\", 0, 20, 15, 0, 190;\n"
		"drawimage \"BOXICON\", 250, 184, center;\n"
		"drawimage \"WIDEICON\", 290, 199, centerbottom;\n"
		"drawshader 40, 10, horizontal, 120, 180;\n",
		"height 32;");
	body->health = 140;
	Tick();
	bar->Get()->SetScaled(false);
	script->huds[STBAR_NORMAL]->Draw(nullptr, bar->Get(), 0, 0, FRACUNIT);
	uint32_t hash = 2166136261u;
	for (int y = 0; y < 200; ++y)
		for (int x = 0; x < 320; ++x)
			hash = (hash ^ At(x, y)) * 16777619u;
	// Spot checks that say what the hash stands for.
	EXPECT_EQ(At(0, 168), 40);
	EXPECT_EQ(At(250, 184), 45);
	EXPECT_EQ(At(290, 198), 46);
	EXPECT_EQ(hash, 770986413u) << "frame hash";
}

}
