// The fourth game's bar: the health vial's pixels, the pop-up screens' slide and key pages, the
// selection flash, golden frames of the bar, its full-screen HUD and each pop-up screen, and the
// showpop command from command text.

#include <gtest/gtest.h>

#include "support/consolecapture.h"
#include "support/goldenpng.h"
#include "support/sbarscript.h"
#include "support/startedconsole.h"

#include "a_keys.h"
#include "gi.h"
#include "kestel_sbar.h"
#include "v_palette.h"
#include "w_wad.h"

using namespace testsupport;

namespace
{

// Digits 3 x 5, '#' inked.
const char *const digitRows[10][5] = {
	{ "###", "#.#", "#.#", "#.#", "###" }, { ".#.", "##.", ".#.", ".#.", "###" },
	{ "###", "..#", "###", "#..", "###" }, { "###", "..#", "###", "..#", "###" },
	{ "#.#", "#.#", "###", "..#", "..#" }, { "###", "#..", "###", "..#", "###" },
	{ "###", "#..", "###", "#.#", "###" }, { "###", "..#", "..#", "..#", "..#" },
	{ "###", "#.#", "###", "#.#", "###" }, { "###", "#.#", "###", "..#", "###" },
};

// Looks the name up first because registered textures can outlive one test. The first picture
// under a name therefore stays: a later call with the same name and different rows changes
// nothing.
void AddPicture(const char *name, const std::vector<std::vector<BYTE>> &rows)
{
	if (!TexMan.CheckForTexture(name, TEXUSE_Any).isValid())
	{
		TexMan.AddTexture(new TestTexture(rows, name));
	}
}

void AddFramed(const char *name, int w, int h, BYTE border, BYTE fill)
{
	std::vector<std::vector<BYTE>> rows(size_t(h), std::vector<BYTE>(size_t(w), fill));
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x)
			if (x == 0 || y == 0 || x == w - 1 || y == h - 1) rows[y][x] = border;
	AddPicture(name, rows);
}

// A digit picture 6 x 7: the 3 x 5 digit doubled across, one row of margin at the top.
void AddDigit(const char *name, int digit, BYTE color)
{
	// Rows 0 and 6 stay at colour 0: the five digit rows land on rows 1 to 5. Doubling maps digit
	// column 2 to columns 4 and 5, which fills the width exactly.
	std::vector<std::vector<BYTE>> rows(7, std::vector<BYTE>(6, 0));
	for (int y = 0; y < 5; ++y)
		for (int x = 0; x < 3; ++x)
			if (digitRows[digit][y][x] == '#') rows[y + 1][x * 2] = rows[y + 1][x * 2 + 1] = color;
	AddPicture(name, rows);
}

// Builds the actor text that the fixture adds through ExtraDefinitions. The icon names must match
// the pictures added in SetUp. The 23 key classes, KKey1 to KKey23, fill two key pages of ten and
// leave three for a third.
std::string KestelDefinitions()
{
	std::string defs =
		"actor ClipOfBullets : Ammo { inventory.maxamount 250 inventory.icon \"AMCLIPK\" }\n"
		"actor EnergyPod : Ammo { inventory.maxamount 400 inventory.icon \"AMPODK\" }\n"
		"actor KestelCrossbow : TGun { inventory.icon \"WXBOW\" weapon.ammotype \"ClipOfBullets\" }\n"
		"actor Mauler : TGun { inventory.icon \"WMAUL\" weapon.ammotype \"EnergyPod\" }\n"
		"actor Communicator : Inventory { inventory.icon \"ICOMM\" }\n"
		"actor Sigil : Inventory { inventory.icon \"ISIGIL\" }\n"
		"actor TMedkit : Inventory { +INVENTORY.INVBAR inventory.maxamount 9 inventory.icon \"IMEDK\" }\n"
		"actor TFlask : Inventory { +INVENTORY.INVBAR inventory.maxamount 9 inventory.icon \"IFLASK\" }\n";
	for (int i = 1; i <= 23; ++i)
	{
		char line[128];
		snprintf(line, sizeof(line), "actor KKey%d : Key { tag \"Key %d\" inventory.icon \"KKEYPIC\" }\n", i, i);
		defs += line;
	}
	return defs;
}

// Fixture that puts a real DKestelStatusBar on a 320 x 200 screen with generated pictures. SetUp
// replaces global fonts, scale factors and StatusBar, and TearDown puts them back, so a new global
// changed here needs a saved copy as well.
class KestelBar : public SBarRoomTest
{
protected:
	std::string ExtraDefinitions() override { return KestelDefinitions(); }
	std::vector<ArchiveEntry> RoomLumps() override
	{
		return { { "CONFONT", EngineResource("confont.lmp") }, { "DBIGFONT", EngineResource("dbigfont.lmp") } };
	}

	void SetUp() override
	{
		SetColorTestPalette();
		AddTextureFiller();
		for (int d = 0; d < 10; ++d)
		{
			char name[16];
			snprintf(name, sizeof(name), "INVFONG%d", d);
			AddDigit(name, d, 40);
			snprintf(name, sizeof(name), "INVFONY%d", d);
			AddDigit(name, d, 226);
		}
		AddFramed("INVBACK", 320, 32, 80, 17);
		AddFramed("INVTOP", 320, 8, 80, 18);
		AddFramed("INVPOP", 320, 104, 200, 0);
		AddFramed("INVPOP2", 320, 104, 160, 0);
		AddFramed("INVPBAK", 320, 104, 19, 19);
		AddFramed("INVPBAK2", 320, 104, 20, 20);
		AddFramed("I_MDKT", 12, 12, 196, 197);
		AddFramed("AMCLIPK", 10, 6, 100, 106);
		AddFramed("AMPODK", 8, 8, 70, 76);
		AddFramed("WXBOW", 24, 10, 140, 146);
		AddFramed("WMAUL", 28, 10, 130, 136);
		AddFramed("ICOMM", 10, 14, 50, 56);
		AddFramed("ISIGIL", 14, 14, 180, 186);
		AddFramed("IMEDK", 18, 18, 160, 164);
		AddFramed("IFLASK", 14, 18, 120, 126);
		AddFramed("KKEYPIC", 12, 8, 220, 222);
		AddFramed("ARMK", 16, 14, 30, 36);
		SBarRoomTest::SetUp();
		// A fatal assertion in the base SetUp only returns from that function, so it has to be
		// checked here before the rest relies on the room and the player.
		if (HasFatalFailure()) return;
		// The game type is changed only around V_InitFonts, so the font setup sees GAME_Tolm while
		// the bar and the tests run with the previous value.
		uint32_t savedgame = gameinfo.gametype;
		gameinfo.gametype = GAME_Tolm;
		V_InitFonts();
		gameinfo.gametype = savedgame;
		saved[0] = SmallFont;
		saved[1] = SmallFont2;
		// Text drawn with either small font now comes out in ConFont, which keeps the golden
		// frames independent of the small fonts that were loaded before.
		SmallFont = SmallFont2 = ConFont;
		savedClean[0] = CleanXfac;
		savedClean[1] = CleanYfac;
		CleanXfac = CleanYfac = 1;
		screen = std::make_unique<ScopedScreen>(320, 200);
		kbar = static_cast<DKestelStatusBar *>(CreateKestelStatusBar());
		// The global has to point at this bar too: the showpop command test never passes kbar, and
		// TearDown destroys the bar through StatusBar.
		StatusBar = kbar;
		kbar->AttachToPlayer(player);
	}
	void TearDown() override
	{
		// Undoes SetUp roughly in reverse: the bar goes before the screen, and the font pointers
		// are restored before V_ClearFonts runs.
		if (StatusBar != nullptr)
		{
			StatusBar->Destroy();
			StatusBar = nullptr;
		}
		screen.reset();
		SmallFont = saved[0];
		SmallFont2 = saved[1];
		CleanXfac = savedClean[0];
		CleanYfac = savedClean[1];
		V_ClearFonts();
		SBarRoomTest::TearDown();
	}
	void Ticks(int n)
	{
		for (int i = 0; i < n; ++i) kbar->Tick();
	}
	// Keys are numbered from 1, and n must not exceed the 23 classes that KestelDefinitions
	// declares.
	void GiveKeys(int n)
	{
		for (int i = 1; i <= n; ++i) Give(("KKey" + std::to_string(i)).c_str());
	}
	// A player with health, armour, ammunition, the sigil and three inventory items, one empty.
	void Equip()
	{
		// Health is kept both in the player and in its body, so both are set to keep them in
		// agreement. 150 is above 100, which brings the vial's second colour into the golden
		// frames.
		player->health = body->health = 150;
		ABasicArmor *armor = static_cast<ABasicArmor *>(Give("BasicArmor", 45));
		ASSERT_NE(armor, nullptr);
		armor->Amount = 45;
		armor->Icon = TexMan.CheckForTexture("ARMK", TEXUSE_Any);
		Ready("KestelCrossbow");
		Give("ClipOfBullets", 87);
		Give("Sigil");
		Give("TMedkit", 3);
		Give("TFlask", 0);
		Give("TBox", 2);
		body->InvSel = body->FindInventory(Class("TMedkit"));
	}
	// Reads a palette index, not an RGB colour. Rows are pitch bytes apart, which may be more than
	// the 320 visible pixels.
	int At(int x, int y) { return (*screen)->GetBuffer()[y * (*screen)->GetPitch() + x]; }
	void Clear() { memset((*screen)->GetBuffer(), 0, size_t((*screen)->GetPitch()) * 200); }

	std::unique_ptr<ScopedScreen> screen;
	DKestelStatusBar *kbar = nullptr;
	FFont *saved[2];
	int savedClean[2];
};

// The vial: two pixel columns per point, light colour on top, dark below, transparent past the
// value.
TEST_F(KestelBar, TheVialShowsHealthInColouredPoints)
{
	// The expected colours are looked up in the current palette, so they hold only after
	// SetColorTestPalette has run in SetUp.
	const BYTE green = BYTE(ColorMatcher.Pick(180, 228, 128)), greenDark = BYTE(ColorMatcher.Pick(128, 180, 80));
	const BYTE blue = BYTE(ColorMatcher.Pick(196, 204, 252));
	const BYTE gold = BYTE(ColorMatcher.Pick(224, 188, 0));
	const BYTE red = BYTE(ColorMatcher.Pick(216, 44, 44)), redDark = BYTE(ColorMatcher.Pick(172, 28, 28));
	struct Case { int set, value; int column; BYTE top; bool inked; };
	// At 10 points columns 0 to 19 are inked and 20 is empty. Red has given way to gold at 20 and
	// gold to green at 21. At 150 the left 100 columns are green and the right 100 blue; at 200
	// blue reaches column 0. Values are clamped to 0 to 200, except 999, which is kept and drawn
	// gold.
	const Case cases[] = {
		{ 150, 150, 0, green, true }, { 150, 150, 99, green, true }, { 150, 150, 100, blue, true },
		{ 150, 150, 199, blue, true },
		{ 10, 10, 19, red, true }, { 10, 10, 20, 0, false },
		{ 20, 20, 39, gold, true }, { 21, 21, 41, green, true }, { 21, 21, 42, 0, false },
		{ 999, 999, 199, gold, true }, { -5, 0, 0, 0, false }, { 250, 200, 0, blue, true },
		{ 100, 100, 500, green, true },		// a column past the end reads the last
	};
	FHealthBar &vial = kbar->HealthGauge;
	for (const Case &c : cases)
	{
		vial.SetVial(c.set);
		EXPECT_EQ(vial.GetVial(), c.value) << c.set;
		const FTexture::Span *spans;
		const BYTE *column = vial.GetColumn(unsigned(c.column), &spans);
		if (c.inked)
		{
			EXPECT_EQ(column[0], c.top) << c.set << " column " << c.column;
			// The first span covers both rows of the vial. A length of 0 ends the span list, so an
			// empty column draws nothing.
			EXPECT_EQ(spans[0].Length, 2) << c.set << " column " << c.column;
		}
		else
		{
			EXPECT_EQ(spans[0].Length, 0) << c.set << " column " << c.column;
		}
	}
	vial.SetVial(15);
	// A changed value marks the texture as modified until GetPixels rebuilds it. The last case
	// left 100, so 15 is a real change.
	EXPECT_TRUE(vial.CheckModified());
	const BYTE *pixels = vial.GetPixels();
	EXPECT_FALSE(vial.CheckModified());
	vial.SetVial(5);
	pixels = vial.GetPixels();
	EXPECT_EQ(pixels[0], red);
	// Pixels are stored column by column, so index 1 is the lower row of column 0, not the next
	// column.
	EXPECT_EQ(pixels[1], redDark);
	vial.SetVial(60);
	pixels = vial.GetPixels();
	EXPECT_EQ(pixels[1], greenDark);
}

// The keys screen turns pages of ten while keys remain; the next press closes it.
TEST_F(KestelBar, TheKeysScreenTurnsPagesThenCloses)
{
	GiveKeys(23);
	struct Step { int ticks; int shown, next, offset, pagestart; };
	// ShowPop only records the request in NextPop; Tick carries it out. There -1 means nothing is
	// pending, 0 means close, and a positive number is the screen to open.
	kbar->ShowPop(2);
	EXPECT_EQ(kbar->NextPop, 2);
	Ticks(1);
	EXPECT_EQ(kbar->ShownPop, 2) << "nothing to slide away first";
	// The first tic only switched the screen. The slide then moves 26 a tic: three tics give -78
	// and the fourth -104.
	Ticks(3);
	EXPECT_EQ(kbar->PopOffset, -78);
	Ticks(1);
	EXPECT_EQ(kbar->PopOffset, -104) << "out in four tics";
	EXPECT_EQ(kbar->KeyPageStart, 0);
	kbar->ShowPop(2);
	EXPECT_EQ(kbar->KeyPageStart, 10);
	EXPECT_EQ(kbar->KeyPageScroll, 280);
	EXPECT_EQ(kbar->NextPop, -1);
	Ticks(5);
	EXPECT_EQ(kbar->KeyPageScroll, 155) << "the page scroll decays by 25 a tic";
	kbar->ShowPop(2);
	EXPECT_EQ(kbar->KeyPageStart, 20);
	EXPECT_EQ(kbar->ShownPop, 2);
	// The next page would start at 30, past the 23 keys, so this press asks for closing and drops
	// the scroll still running.
	kbar->ShowPop(2);
	EXPECT_EQ(kbar->NextPop, 0) << "past the last key the screen closes";
	EXPECT_EQ(kbar->KeyPageScroll, 0);
	Ticks(4);
	EXPECT_EQ(kbar->PopOffset, 0);
	// Four tics bring the offset back to 0, and only the following one clears ShownPop and the
	// request.
	Ticks(1);
	EXPECT_EQ(kbar->ShownPop, 0);
	EXPECT_EQ(kbar->NextPop, -1);
}

// Another screen while one is shown: the shown one slides back first.
TEST_F(KestelBar, AnotherScreenWaitsForTheShownOneToSlideBack)
{
	kbar->ShowPop(1);
	Ticks(5);
	ASSERT_EQ(kbar->ShownPop, 1);
	ASSERT_EQ(kbar->PopOffset, -104);
	kbar->ShowPop(3);
	// The old screen stays in ShownPop until its offset is back at 0. One more tic swaps in screen
	// 3, and the tic after that starts moving it out.
	const int offsets[] = { -78, -52, -26, 0 };
	for (int want : offsets)
	{
		Ticks(1);
		EXPECT_EQ(kbar->PopOffset, want);
		EXPECT_EQ(kbar->ShownPop, 1);
		EXPECT_EQ(kbar->PopOffsetStep, 26);
	}
	Ticks(1);
	EXPECT_EQ(kbar->ShownPop, 3);
	Ticks(1);
	EXPECT_EQ(kbar->PopOffset, -26);
	EXPECT_EQ(kbar->PopOffsetStep, -26);
	EXPECT_FALSE(kbar->MustDrawLog(HUD_StatusBar)) << "the log has its own screen";
}

TEST_F(KestelBar, TheSelectionFlashFadesOverFourteenTics)
{
	EXPECT_EQ(kbar->CursorIndex, DKestelStatusBar::imgCURS) << "INVCURS exists";
	kbar->FlashItem(nullptr);
	// 49152 is three quarters of FRACUNIT. At 4681 a tic, ten tics leave 2342 and the eleventh
	// stops at 0 instead of going negative.
	EXPECT_EQ(kbar->SelectFlash, 49152);
	Ticks(1);
	EXPECT_EQ(kbar->SelectFlash, 49152 - 4681);
	Ticks(10);
	EXPECT_EQ(kbar->SelectFlash, 0);
	kbar->ShowPop(3);
	kbar->NewGame();
	EXPECT_EQ(kbar->NextPop, -1) << "a new game closes the screens";
	EXPECT_EQ(kbar->CPlayer, player);
}

TEST_F(KestelBar, GoldenMainBar)
{
	Equip();
	kbar->Draw(HUD_StatusBar);
	ExpectGoldenPNG(screen->Get(), "g_shared/kestel_bar.png");
	// God mode fills the vial with gold.
	Clear();
	player->cheatFlags |= CF_GODMODE;
	kbar->Draw(HUD_StatusBar);
	EXPECT_EQ(kbar->HealthGauge.GetVial(), 999);
	// The 32-row bar starts at y 168 on a 200-row screen, and the vial at x 49. Its last column
	// would be blue at 150 health, so gold here shows that god mode overrides the real value.
	EXPECT_EQ(At(49 + 199, 168 + 4), ColorMatcher.Pick(224, 188, 0));
}

// The full-screen HUD with the inventory row open: the empty item is dimmed.
TEST_F(KestelBar, GoldenFullScreenWithInventoryRow)
{
	Equip();
	player->inventoryTics = 35;
	kbar->Draw(HUD_Fullscreen);
	ExpectGoldenPNG(screen->Get(), "g_shared/kestel_fullscreen.png");
	// Without the row: the selected item and its amount at the bottom right.
	Clear();
	player->inventoryTics = 0;
	// No tic runs between this and the drawing, so the golden frame holds the flash at its full
	// starting strength.
	kbar->FlashItem(nullptr);
	kbar->Draw(HUD_Fullscreen);
	ExpectGoldenPNG(screen->Get(), "g_shared/kestel_fullscreen_selected.png");
}

// Each pop-up screen fully out over the bar.
TEST_F(KestelBar, GoldenPopUpScreens)
{
	Equip();
	GiveKeys(12);
	Give("Communicator");
	Give("Mauler");
	Give("EnergyPod", 120);
	body->accuracy = 40;
	body->stamina = 15;
	player->SetLogText("Find the power coupling and bring it to the governor.");
	level.time = 35 * 125;
	struct Case { int pop, presses; const char *golden; };
	const Case cases[] = {
		{ 1, 1, "g_shared/kestel_pop_log.png" },
		{ 2, 1, "g_shared/kestel_pop_keys.png" },
		{ 2, 2, "g_shared/kestel_pop_keys_page2.png" },
		{ 3, 1, "g_shared/kestel_pop_status.png" },
	};
	for (const Case &c : cases)
	{
		// Closes what the previous case left open. Otherwise the third case would find the keys
		// screen already shown, and its first press would turn the page instead of opening it.
		kbar->DoCommonInit();
		for (int i = 0; i < c.presses; ++i)
		{
			kbar->ShowPop(c.pop);
			// Twenty tics outlast both movements: five to switch and slide out, and twelve for a
			// page scroll of 280 to run down at 25 a tic.
			Ticks(20);
		}
		Clear();
		kbar->Draw(HUD_StatusBar);
		ExpectGoldenPNG(screen->Get(), c.golden);
	}
	level.time = 10;
}

// The fourth game without a status bar script of its own gets this bar.
TEST_F(KestelBar, TheFourthGameGetsThisBar)
{
	// The script is removed first so that CreateBarForGame has to choose by game type.
	FreeSBarInfoScript();
	uint32_t savedgame = gameinfo.gametype;
	gameinfo.gametype = GAME_Kestel;
	DBaseStatusBar *made = SBarInfo::CreateBarForGame();
	gameinfo.gametype = savedgame;
	EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(DKestelStatusBar)));
	EXPECT_EQ(made->BarHeight, 32);
	// This bar is separate from the fixture's, which StatusBar still holds, so the test destroys
	// it itself.
	made->Destroy();
}

TEST_F(KestelBar, ShowpopFromCommandText)
{
	ScopedStartedConsole started;
	RunConsole("showpop 3");
	EXPECT_EQ(kbar->NextPop, 3);
	Ticks(1);
	EXPECT_EQ(kbar->ShownPop, 3);
	// Asking again for the screen already shown closes it; only the keys screen turns pages first.
	RunConsole("showpop 3");
	EXPECT_EQ(kbar->NextPop, 0);
	std::string out = RunConsole("showpop");
	EXPECT_NE(out.find("Usage: showpop <popnumber>"), std::string::npos) << out;
}

}
