// The alternative HUD: the ALTHUDCF icons and its messages, the virtual screen size, the time
// line's forms, when its lines count as visible, the key rows, golden frames of a test player's
// inventory, and its settings from command text.

#include <gtest/gtest.h>

#include "support/consolecapture.h"
#include "support/goldenpng.h"
#include "support/mapinfo.h"
#include "support/sbarscript.h"
#include "support/startedconsole.h"

#include "a_artifacts.h"
#include "a_keys.h"
#include "a_weaponslots.h"
#include "am_map.h"
#include "c_cvars.h"
#include "g_game.h"
#include "gi.h"
#include "w_wad.h"
#include "r_main.h"
#include "sc_man.h"
#include "shared_hud.h"
#include "v_palette.h"
#include "support/canvas2d.h"

EXTERN_CVAR(Bool, hud_althud);
EXTERN_CVAR(Int, crosshair);
EXTERN_CVAR(Int, hud_althudscale);
EXTERN_CVAR(Int, hud_showtime);
EXTERN_CVAR(Int, hud_showlag);
EXTERN_CVAR(Int, hud_showammo);
EXTERN_CVAR(Bool, hud_showstats);
EXTERN_CVAR(Bool, hud_showscore);
EXTERN_CVAR(Bool, hud_showweapons);
EXTERN_CVAR(Bool, hud_showitems);
EXTERN_CVAR(Bool, map_point_coordinates);
EXTERN_CVAR(Bool, am_showtotaltime);
EXTERN_CVAR(Bool, am_showtime);

using namespace testsupport;

namespace
{

// The settings the tests change, put back to their defaults afterwards.
const char *const hudSettings[] = {
	"hud_althud", "hud_althudscale", "hud_showsecrets", "hud_showmonsters", "hud_showitems", "hud_showstats",
	"hud_showscore", "hud_showweapons", "hud_showammo", "hud_showtime", "hud_timecolor", "hud_showlag",
	"hud_ammo_red", "hud_ammo_yellow", "hud_health_red", "hud_health_yellow", "hud_health_green",
	"hud_armor_red", "hud_armor_yellow", "hud_armor_green", "hud_berserk_health", "hudcolor_titl",
	"hudcolor_time", "hudcolor_ltim", "hudcolor_ttim", "hudcolor_xyco", "hudcolor_statnames", "hudcolor_stats",
	"map_point_coordinates",
};

void ResetHudSettings()
{
	for (const char *name : hudSettings)
	{
		FBaseCVar *var = FindCVar(name, nullptr);
		if (var != nullptr) var->ResetToDefault();
	}
}

// A picture with a border of one colour around a fill of another, so boxes show their edges.
void AddFramedPicture(const char *name, int w, int h, BYTE border, BYTE fill)
{
	if (TexMan.CheckForTexture(name, TEXUSE_Any).isValid()) return;
	std::vector<std::vector<BYTE>> rows(size_t(h), std::vector<BYTE>(size_t(w), fill));
	for (int y = 0; y < h; ++y)
	{
		for (int x = 0; x < w; ++x)
		{
			if (x == 0 || y == 0 || x == w - 1 || y == h - 1) rows[y][x] = border;
		}
	}
	TexMan.AddTexture(new TestTexture(rows, name));
}

// Eleven numbered keys whose icons are 7 x 5 blocks of colours 131 to 141.
std::string NumberedKeys()
{
	std::string defs;
	for (int i = 1; i <= 11; ++i)
	{
		char line[96];
		snprintf(line, sizeof(line), "actor TKey%d : Key { inventory.icon \"KEYPIC%d\" }\n", i, i);
		defs += line;
	}
	return defs;
}

const char *const hudConfig =
	"// icons of the test items\n"
	"Health HPIC\n"
	"Berserk BPIC\n"
	"TClip AMCLIP TShell AMSHELL\n"
	"TCell AMCELL\n"
	"TGun WGUN\n"
	"TDouble \"WDOUBLE\"\n"
	"TBare 0\n"
	"TBlueKey NULL\n"
	"NoSuchThing WHATEVER\n"
	"Actor NOTHING\n"
	"TRedKey NOSUCHPICTURE\n";

class AltHud : public SBarRoomTest
{
protected:
	std::string ExtraDefinitions() override
	{
		return NumberedKeys() +
			"actor TJar : Inventory { +INVENTORY.INVBAR inventory.maxamount 5000 inventory.icon \"JARPIC\" }\n"
			"actor TOrb : Inventory { +INVENTORY.INVBAR inventory.maxamount 9 inventory.icon \"ORBPIC\" }\n"
			"actor TDust : Inventory { +INVENTORY.INVBAR inventory.maxamount 9 inventory.icon \"ORBPIC\" }\n"
			"actor TFeather : Inventory { +INVENTORY.INVBAR inventory.maxamount 9 inventory.icon \"FEATHPIC\" }\n";
	}
	// The fonts and the configuration, mounted with the room's map.
	std::vector<ArchiveEntry> RoomLumps() override
	{
		return { { "CONFONT", EngineResource("confont.lmp") }, { "DBIGFONT", EngineResource("dbigfont.lmp") },
			{ "ALTHUDCF", Config() } };
	}
	virtual std::string Config() { return hudConfig; }

	void SetUp() override
	{
		SetColorTestPalette();
		AddTextureFiller();
		AddFramedPicture("HPIC", 14, 10, 180, 196);
		AddFramedPicture("BPIC", 12, 12, 160, 164);
		AddFramedPicture("HU_FRAGS", 10, 10, 33, 39);
		AddFramedPicture("AMCLIP", 8, 4, 100, 106);
		AddFramedPicture("AMSHELL", 8, 6, 120, 126);
		AddFramedPicture("AMCELL", 12, 4, 70, 76);
		AddFramedPicture("WGUN", 24, 8, 200, 206);
		AddFramedPicture("WDOUBLE", 12, 14, 140, 146);
		AddFramedPicture("ARMPIC", 16, 10, 50, 56);
		AddFramedPicture("JARPIC", 14, 22, 90, 96);
		AddFramedPicture("ORBPIC", 18, 18, 110, 116);
		AddFramedPicture("FEATHPIC", 10, 24, 150, 156);
		for (int i = 1; i <= 11; ++i)
		{
			char name[16];
			snprintf(name, sizeof(name), "KEYPIC%d", i);
			AddFramedPicture(name, 7, 5, BYTE(130 + i), BYTE(130 + i));
		}
		SBarRoomTest::SetUp();
		if (HasFatalFailure()) return;
		uint32_t savedgame = gameinfo.gametype;
		gameinfo.gametype = GAME_Tolm;
		std::string err = ErrorOf([] { V_InitFonts(); });
		gameinfo.gametype = savedgame;
		ASSERT_EQ(err, "");
		savedSmall = SmallFont;
		SmallFont = ConFont;
		ResetHudSettings();
		StatusBar = new DBaseStatusBar(0);
		StatusBar->AttachToPlayer(player);
		player->weapons.Slots[1].AddWeapon("TBare");
		player->weapons.Slots[2].AddWeapon("TGun");
		player->weapons.Slots[3].AddWeapon("TDouble");
	}
	void TearDown() override
	{
		screen.reset();
		ResetHudSettings();
		automapactive = false;
		if (StatusBar != nullptr)
		{
			StatusBar->Destroy();
			StatusBar = nullptr;
		}
		SmallFont = savedSmall;
		V_ClearFonts();
		level.MapName = "";
		level.LevelName = "";
		level.maptime = level.totaltime = 0;
		level.total_monsters = level.killed_monsters = level.total_secrets = level.found_secrets = 0;
		SBarRoomTest::TearDown();
	}
	// Reads the HUD configuration; returns what it printed.
	std::string Init()
	{
		return CaptureConsole([] { HUD_InitHud(); });
	}
	void Screen(int w, int h)
	{
		screen = std::make_unique<ScopedScreen>(w, h);
	}
	int At(int x, int y) { return (*screen)->GetBuffer()[y * (*screen)->GetPitch() + x]; }
	FTextureID Tex(const char *name) { return TexMan.CheckForTexture(name, TEXUSE_Any); }
	void SetKeyNumber(const char *cls, int number)
	{
		static_cast<AKey *>(GetDefaultByType(Class(cls)))->KeyOrder = BYTE(number);
	}

	std::unique_ptr<ScopedScreen> screen;
	FFont *savedSmall = nullptr;
};

TEST_F(AltHud, TheConfigurationGivesIconsAndNamesWhatItRefuses)
{
	std::string printed = Init();
	EXPECT_NE(printed.find("Unknown item class 'NoSuchThing' in ALTHUDCF"), std::string::npos) << printed;
	EXPECT_NE(printed.find("Invalid item class 'Actor' in ALTHUDCF"), std::string::npos) << printed;
	struct Case { const char *cls; int kind; const char *tex; };	// kind 0 null, 1 invalid, 2 the texture
	const Case cases[] = {
		{ "TClip", 2, "AMCLIP" }, { "TShell", 2, "AMSHELL" }, { "TCell", 2, "AMCELL" },
		{ "TDouble", 2, "WDOUBLE" }, { "TBare", 1, nullptr }, { "TBlueKey", 1, nullptr },
		{ "TRedKey", 1, nullptr }, { "TBox", 0, nullptr },
	};
	for (const Case &c : cases)
	{
		FTextureID icon = GetHUDIcon(Class(c.cls));
		switch (c.kind)
		{
		case 0: EXPECT_TRUE(icon.isNull()) << c.cls; break;
		case 1: EXPECT_FALSE(icon.Exists()) << c.cls; break;
		default: EXPECT_EQ(icon, Tex(c.tex)) << c.cls; break;
		}
	}
}

// The engine's own configuration names only classes that exist.
TEST_F(AltHud, TheEnginesConfigurationNamesKnownItems)
{
	std::string text = EngineResource("filter/game-Tolm/althudcf.txt");
	ASSERT_FALSE(text.empty());
	std::string printed = CaptureConsole([&] {
		FScanner sc;
		sc.OpenMem("ALTHUDCF", text.c_str(), int(text.size()));
		HUD_ParseAltHudConfig(sc);
	});
	EXPECT_EQ(printed, "");
	for (const char *cls : { "Pistol", "BFG9000", "Chainsaw" })
	{
		EXPECT_FALSE(GetHUDIcon(Class(cls)).isNull()) << cls << " has its line";
	}
}

// A later line or lump wins; a class's icon may be set and read back directly.
TEST_F(AltHud, IconsCanBeSetAndReadBack)
{
	Init();
	SetHUDIcon(const_cast<PClass *>(Class("TBox")), Tex("AMCELL"));
	EXPECT_EQ(GetHUDIcon(Class("TBox")), Tex("AMCELL"));
	EXPECT_TRUE(GetHUDIcon(nullptr).isNull());
}

class AltHudBroken : public AltHud
{
protected:
	std::string Config() override { return "TClip AMCLIP\nTShell"; }
};

TEST_F(AltHudBroken, AClassWithoutItsPictureIsAScriptError)
{
	std::string err = ErrorOf([] { HUD_InitHud(); });
	EXPECT_NE(err.find("Missing string"), std::string::npos) << err;
}

// The item icon rules shared with the scripted bar.
TEST_F(AltHud, InventoryIconsByFlags)
{
	Init();
	AInventory *clip = Give("TClip", 5);
	clip->Icon = Tex("ARMPIC");
	struct Case { DWORD flags; const char *want; };
	const Case cases[] = {
		{ 0, "ARMPIC" }, { DI_ALTICONFIRST, "AMCLIP" }, { DI_SKIPICON, "AMCLIP" },
		{ DI_ALTICONFIRST | DI_SKIPALTICON, "ARMPIC" },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(GetInventoryIcon(clip, c.flags), Tex(c.want)) << c.flags;
	}
	EXPECT_FALSE(GetInventoryIcon(clip, DI_SKIPICON | DI_SKIPALTICON | DI_SKIPSPAWN).isValid());
	EXPECT_FALSE(GetInventoryIcon(nullptr, 0).isValid());
}

TEST_F(AltHud, TheVirtualScreenFollowsTheScaleSetting)
{
	struct Case { int w, h, scale, hw, hh; };
	const Case cases[] = {
		{ 1920, 1080, 1, 960, 450 }, { 1920, 1080, 2, 960, 540 }, { 1920, 1080, 0, 1920, 1080 },
		{ 1280, 960, 1, 640, 400 }, { 640, 480, 2, 640, 480 }, { 640, 480, 1, 640, 480 },
	};
	for (const Case &c : cases)
	{
		hud_althudscale = c.scale;
		int hw, hh;
		HUD_ComputeSize(c.w, c.h, hw, hh);
		EXPECT_EQ(hw, c.hw) << c.w << "x" << c.h << " scale " << c.scale;
		EXPECT_EQ(hh, c.hh) << c.w << "x" << c.h << " scale " << c.scale;
	}
}

TEST_F(AltHud, TheTimeLineForms)
{
	level.time = 35 * 100 + 17;		// hub time: its tic within the second gives the milliseconds
	// The level clocks run at 98 seconds per 3500 tics.
	level.maptime = 3661 * 3500 / 98;
	level.totaltime = 7322 * 3500 / 98;
	struct Case { int setting; const char *text; };
	const Case cases[] = {
		{ 1, "01:01:01.476" }, { 2, "01:01:01" }, { 3, "01:01" }, { 4, "00:01:38" }, { 5, "00:01" },
		{ 6, "02:02:02" }, { 7, "02:02" },
	};
	for (const Case &c : cases)
	{
		EXPECT_STREQ(HUD_FormatTime(c.setting).GetChars(), c.text) << c.setting;
	}
	level.time = 35 * 100 + 34;
	EXPECT_STREQ(HUD_FormatTime(1).GetChars(), "01:01:01.952") << "the milliseconds never pass 952";
	EXPECT_EQ(HUD_FormatTime(8).Len(), 8u);
	EXPECT_EQ(HUD_FormatTime(9).Len(), 5u);
	level.time = 10;
}

TEST_F(AltHud, TheTimeAndLatencyLinesShowOnlyOverTheFullView)
{
	Screen(320, 200);
	int savedHeight = viewheight, savedBlocks = setblocks;
	struct Case { bool althud, automap; int height, blocks, showtime, showlag; bool time, lag; };
	const Case cases[] = {
		{ true, false, 200, 11, 1, 2, true, true },
		{ true, false, 200, 11, 9, 1, true, false },	// latency 1: only in a network game
		{ true, false, 200, 11, 10, 0, false, false },
		{ true, false, 200, 12, 1, 2, false, false },
		{ true, false, 168, 11, 1, 2, false, false },
		{ true, true, 200, 11, 1, 2, false, false },
		{ false, false, 200, 11, 1, 2, false, false },
	};
	for (const Case &c : cases)
	{
		hud_althud = c.althud;
		automapactive = c.automap;
		viewheight = c.height;
		setblocks = c.blocks;
		hud_showtime = c.showtime;
		hud_showlag = c.showlag;
		EXPECT_EQ(ST_IsTimeVisible(), c.time) << c.althud << c.automap << " " << c.height << " " << c.blocks << " " << c.showtime;
		EXPECT_EQ(ST_IsLatencyVisible(), c.lag) << c.althud << c.automap << " " << c.height << " " << c.blocks << " " << c.showlag;
	}
	viewheight = savedHeight;
	setblocks = savedBlocks;
}

// Numbered keys go right to left in rows of ten, the eleventh on the row above.
TEST_F(AltHud, ElevenKeysFillARowAndStartAnother)
{
	for (int i = 1; i <= 11; ++i)
	{
		char cls[16];
		snprintf(cls, sizeof(cls), "TKey%d", i);
		SetKeyNumber(cls, i);
		Give(cls);
	}
	Init();
	Screen(640, 400);
	hud_showweapons = false;
	DrawHUD();
	// Box i (0 first) of the bottom row starts at x = 636 - 9 (i + 1); the 7 x 5 icon, drawn at
	// three quarters opacity, sits at the bottom centre of its 8 x 10 box: x to x + 6, rows 395-399.
	// The highest key number comes first, so each box's colour differs from the next.
	for (int i = 0; i < 10; ++i)
	{
		int x = 636 - 9 * (i + 1);
		EXPECT_NE(At(x, 395), 0) << "box " << i;
		EXPECT_NE(At(x + 6, 399), 0) << "box " << i;
		EXPECT_EQ(At(x + 7, 397), 0) << "box " << i;
		EXPECT_EQ(At(x, 394), 0) << "box " << i;
		if (i > 0) EXPECT_NE(At(x, 397), At(x + 9, 397)) << "box " << i;
	}
	EXPECT_NE(At(627, 384), 0) << "the key numbered 1 starts the row above";
	EXPECT_NE(At(633, 388), 0);
	EXPECT_EQ(At(618, 386), 0) << "and is alone there";
	EXPECT_EQ(At(627, 383), 0);
	for (int i = 1; i <= 11; ++i) SetKeyNumber(("TKey" + std::to_string(i)).c_str(), 0);
}

// The bar draws nothing over the alternative HUD, so the HUD draws the crosshair itself: at the
// centre of the view while the viewer's camera is a player's body.
TEST_F(AltHud, TheCrosshairIsDrawnOverTheHud)
{
	Init();
	Screen(320, 200);
	int savedCross = crosshair;
	gamestate_t savedState = gamestate;
	gamestate = GS_LEVEL;
	std::vector<std::vector<BYTE>> dot(3, std::vector<BYTE>(3, BYTE(200)));
	TestTexture *picture = new TestTexture(dot, "TESTXHR");
	picture->LeftOffset = picture->TopOffset = 1;
	TexMan.AddTexture(picture);
	players[consoleplayer].camera = body;
	crosshair = 1;
	CrosshairNum = 1;
	CrosshairImage = picture;
	viewwindowx = viewwindowy = 0;
	viewwidth = 320;
	viewheight = 200;
	struct Case { bool camera; bool drawn; };
	for (const Case &c : { Case{ true, true }, Case{ false, false } })
	{
		(*screen)->Clear(0, 0, 320, 200, 0, 0);
		players[consoleplayer].camera = c.camera ? body : nullptr;
		player->camera = players[consoleplayer].camera;
		DrawHUD();
		EXPECT_EQ(At(160, 100) != 0, c.drawn) << c.camera;
	}
	players[consoleplayer].camera = player->camera = body;
	CrosshairImage = nullptr;
	CrosshairNum = 0;
	crosshair = savedCross;
	gamestate = savedState;
}

// The full HUD of a test player: statistics, berserk health, armour, two keys, the ammunition of
// every slot weapon, the weapons owned and the inventory row with the selected box.
TEST_F(AltHud, GoldenInventory)
{
	SetKeyNumber("TRedKey", 1);
	SetKeyNumber("TBlueKey", 2);
	Init();
	// The configuration hid both keys; the red one gets its own icon back.
	SetHUDIcon(const_cast<PClass *>(Class("TRedKey")), FNullTextureID());
	Screen(640, 400);
	level.total_monsters = 10;
	level.killed_monsters = 4;
	level.total_secrets = 3;
	level.found_secrets = 1;
	level.maptime = 35 * 75;
	hud_showstats = true;
	hud_showscore = true;
	hud_showtime = 2;
	viewheight = 400;
	int savedBlocks = setblocks;
	setblocks = 11;
	hud_althud = true;
	player->health = body->health = 75;
	body->Score = 1200;
	body->accuracy = 30;
	body->stamina = 20;
	Give("PowerStrength");
	ABasicArmor *armor = body->FindInventory<ABasicArmor>();
	if (armor == nullptr)
	{
		armor = static_cast<ABasicArmor *>(Give("BasicArmor", 60));
	}
	ASSERT_NE(armor, nullptr);
	armor->Amount = 60;
	armor->Icon = Tex("ARMPIC");
	Give("TRedKey");
	Give("TBlueKey");
	Ready("TGun");
	Give("TClip", 150);
	Give("TShell", 10);
	Give("TDouble");
	Give("TBare");
	AInventory *box = Give("TBox", 3);
	body->InvSel = box;
	DrawHUD();
	setblocks = savedBlocks;
	ExpectGoldenPNG(screen->Get(), "g_shared/althud_inventory.png");
	SetKeyNumber("TRedKey", 0);
	SetKeyNumber("TBlueKey", 0);
}

// The inventory row of a narrow screen: three boxes, the arrows on both sides while items lie
// beyond them, an empty item left out, a large amount right-aligned in its box.
TEST_F(AltHud, GoldenInventoryRowWithArrows)
{
	Init();
	Screen(400, 200);
	hud_showweapons = false;
	Give("TFeather", 1);
	Give("TDust", 0);
	Give("TOrb", 4);
	Give("TJar", 1500);
	Give("TBox", 2);
	body->InvSel = body->FindInventory(Class("TJar"));
	body->InvFirst = body->FindInventory(Class("TOrb"));
	DrawHUD();
	ExpectGoldenPNG(screen->Get(), "g_shared/althud_inventory_row.png");
}

// Deathmatch: frags above the health, no keys, only the ready weapon's ammunition, low health.
TEST_F(AltHud, GoldenDeathmatch)
{
	Init();
	Screen(640, 400);
	deathmatch = 1;
	hud_showammo = 0;
	hud_showweapons = false;
	player->health = body->health = 15;
	player->fragCount = 7;
	Give("TRedKey");
	Ready("TDouble");
	Give("TShell", 12);
	Give("TClip", 0);
	DrawHUD();
	ExpectGoldenPNG(screen->Get(), "g_shared/althud_deathmatch.png");
}

// With the automap up only the times, the map name and the coordinates are drawn.
TEST_F(AltHud, GoldenAutomapTexts)
{
	Init();
	Screen(640, 400);
	automapactive = true;
	map_point_coordinates = false;
	am_showtime = true;
	am_showtotaltime = true;
	level.MapName = "MAP07";
	level.LevelName = "Test Hall";
	level.maptime = 35 * 61;
	level.totaltime = 35 * 3725;
	Give("TClip", 50);
	DrawHUD();
	ExpectGoldenPNG(screen->Get(), "g_shared/althud_automap.png");
	// Nothing of the player's HUD: the left half's lower rows stay empty apart from the name.
	EXPECT_EQ(At(20, 360), 0);
}

TEST(AltHudSettings, AreSetFromCommandText)
{
	ScopedStartedConsole started;
	for (const char *name : hudSettings)
	{
		EXPECT_NE(FindCVar(name, nullptr), nullptr) << name;
	}
	RunConsole("hud_althud 1; hud_althudscale 0; hud_showtime 4; hud_showammo 1; map_point_coordinates false");
	EXPECT_TRUE(hud_althud);
	EXPECT_EQ(hud_althudscale, 0);
	EXPECT_EQ(hud_showtime, 4);
	EXPECT_EQ(hud_showammo, 1);
	EXPECT_FALSE(map_point_coordinates);
	std::string out = RunConsole("hud_showitems");
	EXPECT_NE(out.find("false"), std::string::npos) << out;
	ResetHudSettings();
	EXPECT_FALSE(hud_althud);
	EXPECT_EQ(hud_althudscale, 2);
}

}
