// The automap: colour sets and their sources, the MAPINFO colour blocks, the toggle cycle, zoom
// and marks, the clipper, line colours drawn on a loaded two-room map, arrow lumps and the saved
// marks.
#include <string.h>

#include <gtest/gtest.h>

#include "support/archivefile.h"
#include "support/canvas2d.h"
#include "support/consolecapture.h"
#include "support/cputime.h"
#include "support/definitions.h"
#include "support/mapinfo.h"
#include "support/noviewrenderer.h"
#include "support/playlevel.h"
#include "support/tempfile.h"
#include "support/texturefixture.h"
#include "support/wadbuilder.h"
#include "support/xfloors.h"

#include "am_map.h"
#include "c_bind.h"
#include "c_cvars.h"
#include "a_keys.h"
#include "a_sectoraction.h"
#include "c_dispatch.h"
#include "d_event.h"
#include "d_main.h"
#include "d_net.h"
#include "d_player.h"
#include "gamedef.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "farchive.h"
#include "g_game.h"
#include "g_level.h"
#include "g_mapinfo.h"
#include "m_fixed.h"
#include "p_lnspec.h"
#include "p_maputl.h"
#include "po_man.h"
#include "gi.h"
#include "p_setup.h"
#include "r_defs.h"
#include "r_main.h"
#include "r_state.h"
#include "sc_man.h"
#include "sbar.h"
#include "teaminfo.h"
#include "textures.h"

EXTERN_CVAR(Bool, teamplay);

using namespace testsupport;

EXTERN_CVAR(Int, am_colorset);
EXTERN_CVAR(Bool, am_customcolors);
EXTERN_CVAR(Int, am_overlay);
EXTERN_CVAR(Int, am_rotate);
EXTERN_CVAR(Int, am_cheat);
EXTERN_CVAR(Int, dmflags2);
EXTERN_CVAR(Color, am_backcolor);
EXTERN_CVAR(Color, am_wallcolor);
EXTERN_CVAR(Color, am_gridcolor);
EXTERN_CVAR(Color, am_ovwallcolor);
EXTERN_CVAR(Color, am_intralevelcolor);
EXTERN_CVAR(Color, am_secretwallcolor);
EXTERN_CVAR(Color, am_specialwallcolor);
EXTERN_CVAR(Color, am_fdwallcolor);
EXTERN_CVAR(Color, am_notseencolor);
EXTERN_CVAR(Bool, am_showtriggerlines);
EXTERN_CVAR(Int, am_showalllines);
EXTERN_CVAR(Bool, am_followplayer);
EXTERN_CVAR(Bool, am_textured);
EXTERN_CVAR(Bool, hud_althud);

namespace
{

uint32_t RGB(const AMColor &c)
{
	return c.rgb & 0xFFFFFF;
}

// Each row: a value of am_colorset, and what three roles of the full map must be.
struct SetCase { int colorset; uint32_t wall, background; bool teleportSet, showLocks; };
const SetCase setCases[] = {
	{ 1, 0xFC0000, 0x000000, false, false },
	{ 2, 0xC7C3C3, 0x000000, false, false },
	{ 3, 0x4B3210, 0x6C5440, false, true },
	{ 0, 0x2C1808, 0x6C5440, true, true },
};

class AutomapColors : public ::testing::Test
{
protected:
	void SetUp() override
	{
		SetColorTestPalette();
		AMMod.definedByMapinfo = false;
		AMModOverlay.definedByMapinfo = false;
	}
	void TearDown() override
	{
		am_colorset = 0;
		am_customcolors = true;
		AMMod.definedByMapinfo = false;
		AMModOverlay.definedByMapinfo = false;
		RestoreColors();
	}
	// Commands given during start-up wait for its end; this one has to run now.
	static void RestoreColors()
	{
		gamestate_t saved = gamestate;
		gamestate = GS_FULLCONSOLE;
		AddCommandString("am_restorecolors");
		gamestate = saved;
	}
};

TEST_F(AutomapColors, EachColorSetFillsTheFullMap)
{
	for (const SetCase &c : setCases)
	{
		am_colorset = c.colorset;
		AM_initColors(false);
		EXPECT_EQ(RGB(AMColors[AMC_WallColor]), c.wall) << "set " << c.colorset;
		EXPECT_EQ(RGB(AMColors[AMC_Background]), c.background) << "set " << c.colorset;
		EXPECT_EQ(AMColors.isValid(AMC_IntraTeleportColor), c.teleportSet) << "set " << c.colorset;
		EXPECT_EQ(AMColors.showLocks, c.showLocks) << "set " << c.colorset;
	}
}

TEST_F(AutomapColors, TheOverlayTakesItsOwnVariables)
{
	am_colorset = 1;
	AM_initColors(true);
	EXPECT_EQ(RGB(AMColors[AMC_WallColor]), 0x00FF00u) << "am_ovwallcolor, whatever the base set";
}

// Each row: the background, and the colour of translucent players' arrows made from it.
struct AlmostCase { uint32_t back, almost; };
const AlmostCase almostCases[] = {
	{ 0x6C5440, 0x5C4430 }, { 0x000000, 0x101010 }, { 0x0F1020, 0x1F0010 },
};

TEST_F(AutomapColors, TheAlmostBackgroundIsDerivedFromTheBackground)
{
	for (const AlmostCase &c : almostCases)
	{
		am_backcolor = c.back;
		AM_initColors(false);
		EXPECT_EQ(RGB(AMColors[AMC_AlmostBackgroundColor]), c.almost) << std::hex << c.back;
	}
}

void ParseColors(const char *text, bool overlay)
{
	FMapInfoParser parser;
	parser.sc.OpenString("MAPINFO", text);
	parser.sc.SetCMode(true);
	parser.ParseAMColors(overlay);
}

TEST_F(AutomapColors, MapinfoBlocksOverrideUnlessSwitchedOff)
{
	ParseColors("{ base = \"tolm\" WallColor = \"#00ff00\" showlocks = true LockedColor = \"20 40 60\" }", false);
	EXPECT_TRUE(AMMod.definedByMapinfo);
	EXPECT_TRUE(AMMod.showLocks);
	EXPECT_EQ(RGB(AMMod[AMC_WallColor]), 0x00FF00u);
	EXPECT_EQ(RGB(AMMod[AMC_LockedColor]), 0x204060u) << "three hex numbers";
	EXPECT_EQ(RGB(AMMod[AMC_Background]), 0x000000u) << "from the base set";

	AM_initColors(false);
	EXPECT_EQ(RGB(AMColors[AMC_WallColor]), 0x00FF00u);
	am_customcolors = false;
	AM_initColors(false);
	EXPECT_EQ(RGB(AMColors[AMC_WallColor]), 0x2C1808u) << "the variables again";
}

// Each row: a colour block with an error, and a piece of the message it must give.
struct BadBlock { const char *text, *message; };
const BadBlock badBlocks[] = {
	{ "{ WallColor = \"#ff0000\" base = \"tolm\" }", "'base' must be specified before the first color" },
	{ "{ base = \"plain\" }", "Unknown value for 'base'" },
	{ "{ WallColour = \"#ff0000\" }", "Unknown key 'WallColour'" },
};

TEST_F(AutomapColors, BadBlocksAreScriptErrors)
{
	for (const BadBlock &b : badBlocks)
	{
		try
		{
			ParseColors(b.text, false);
			ADD_FAILURE() << b.text << " was accepted";
		}
		catch (const CRecoverableError &err)
		{
			EXPECT_NE(strstr(err.GetMessage(), b.message), nullptr) << err.GetMessage();
		}
	}
}

// A block read from a MAPINFO lump: one that only turns locks on gives a black background and
// white for everything else, a base named in capitals is taken, and the old syntax refuses both.
TEST_F(AutomapColors, MapinfoLumpsFillTheSets)
{
	testsupport::TempDir dir;
	testsupport::ParseMapInfoText(dir,
		"automap { showlocks = true }\n"
		"automap_overlay { BASE = \"KESTEL\" AlmostBackgroundColor = \"#123456\" }\n");
	EXPECT_TRUE(AMMod.definedByMapinfo);
	EXPECT_TRUE(AMMod.showLocks);
	EXPECT_EQ(RGB(AMMod[AMC_Background]), 0x000000u);
	for (int role = 1; role < AM_NUM_COLORS; ++role)
	{
		EXPECT_EQ(RGB(AMMod[role]), 0xFFFFFFu) << ColorNames[role];
	}
	EXPECT_TRUE(AMModOverlay.definedByMapinfo);
	EXPECT_FALSE(AMModOverlay.showLocks);
	EXPECT_EQ(RGB(AMModOverlay[AMC_WallColor]), 0xC7C3C3u);
	EXPECT_FALSE(AMModOverlay.isValid(AMC_IntraTeleportColor));
	EXPECT_EQ(RGB(AMModOverlay[AMC_AlmostBackgroundColor]), 0x123456u);
	AM_initColors(true);
	EXPECT_EQ(RGB(AMColors[AMC_AlmostBackgroundColor]), 0x123456u);

	std::string err = testsupport::ErrorOf([&] {
		testsupport::ParseMapInfoText(dir, "automap { }\n", FMapInfoParser::FMT_Old);
	});
	EXPECT_NE(err.find("automap colorset definitions not supported with old MAPINFO syntax"), std::string::npos)
		<< err;
}

// The shared background, grid and crosshair variables stand in both lists and end at their defaults.
TEST_F(AutomapColors, RestoreColorsResetsBothLists)
{
	am_backcolor = 0x010203;
	am_gridcolor = 0x040506;
	am_wallcolor = 0x070809;
	am_ovwallcolor = 0x0A0B0C;
	RestoreColors();
	EXPECT_EQ(uint32_t(am_backcolor) & 0xFFFFFF, 0x6C5440u);
	EXPECT_EQ(uint32_t(am_gridcolor) & 0xFFFFFF, 0x8B5A2Bu);
	EXPECT_EQ(uint32_t(am_wallcolor) & 0xFFFFFF, 0x2C1808u);
	EXPECT_EQ(uint32_t(am_ovwallcolor) & 0xFFFFFF, 0x00FF00u);
}

// ---------------------------------------------------------------------------------------------
// A loaded map with a player, a screen and the map's arrow

class AutomapView : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions("actor Walker : PlayerPawn { Radius 16 Height 56 }\n");
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		SetColorTestPalette();
		// The arrow lump and the first mark digit, which AM_StaticInit looks for.
		MountWads(dir, { WadBuilder().Add("MAPARROW", "(-1, 0), (1, 0)\n(1, 0), (0.5, 0.5)\n").Build() });
		gameinfo.MapArrow = "MAPARROW";
		gameinfo.CheatMapArrow = "";
		TexMan.Init();
		digit = TexMan.AddTexture(NewSolidTexture("AMMNUM0", TEXUSE_Graphic, 4, 4, 200));
		AM_StaticInit();

		level.reset(new PlayLevel(TwoRooms(16)));
		ASSERT_TRUE(level->ok);
		body = level->Place("Walker", 128, 128);
		ASSERT_NE(body, nullptr);
		playeringame[0] = true;
		consoleplayer = 0;
		players[0].camera = body;
		players[0].mo = static_cast<APlayerPawn *>(body);

		scr.reset(new ScopedScreen(320, 200));
		ST_Y = 200;
		gamestate = GS_LEVEL;
		viewactive = true;
		AM_LevelInit();
	}
	void TearDown() override
	{
		AM_Stop();
		am_overlay = 0;
		am_cheat = 0;
		gamestate = GS_STARTUP;
		dmflags2 = 0;
		am_followplayer = true;
		scr.reset();
		players[0].camera = nullptr;
		players[0].mo = nullptr;
		level.reset();
	}

	TempDir dir;
	FTextureID digit;
	std::unique_ptr<PlayLevel> level;
	AActor *body = nullptr;
	std::unique_ptr<ScopedScreen> scr;
};

// Each row: am_overlay, and the states after each toggle: 'o' overlay, 'f' full map, '-' off.
struct ToggleCase { int overlay; const char *states; };
const ToggleCase toggleCases[] = {
	{ 0, "f-f-" }, { 1, "of-o" }, { 2, "o-o-" },
};

TEST_F(AutomapView, ToggleCyclesByTheOverlaySetting)
{
	for (const ToggleCase &c : toggleCases)
	{
		am_overlay = c.overlay;
		for (const char *s = c.states; *s != 0; ++s)
		{
			AM_ToggleMap();
			char state = !automapactive ? '-' : viewactive ? 'o' : 'f';
			EXPECT_EQ(state, *s) << "am_overlay " << c.overlay << " toggle " << (s - c.states + 1);
		}
		AM_Stop();
	}
}

TEST_F(AutomapView, NoAutomapRuleKeepsItClosed)
{
	gamestate = GS_STARTUP;	// server settings change at once only outside a game
	dmflags2 = DF2_NO_AUTOMAP;
	gamestate = GS_LEVEL;
	AM_ToggleMap();
	EXPECT_FALSE(automapactive);
}

TEST_F(AutomapView, ZoomMultipliesTheScaleAndStopsAtTheLimits)
{
	AM_ToggleMap();
	int32_t before = scale_mtof;
	AddCommandString("am_zoom 2");
	AM_Ticker();
	EXPECT_EQ(scale_mtof, int32_t((int64_t(before) * int(4177.92 * 2)) >> 12));
	for (int i = 0; i < 40; ++i)
	{
		AddCommandString("am_zoom 4");
		AM_Ticker();
	}
	EXPECT_EQ(scale_mtof, max_scale_mtof);
	for (int i = 0; i < 40; ++i)
	{
		AddCommandString("am_zoom -4");
		AM_Ticker();
	}
	EXPECT_EQ(scale_mtof, min_scale_mtof);
}

// A typed factor of any size zooms in or out by as much as the limits allow; it never wraps
// round into the opposite direction.
TEST_F(AutomapView, AnExtremeZoomFactorStopsAtTheLimit)
{
	AM_ToggleMap();
	struct { const char *command; bool in; } cases[] = {
		{ "am_zoom 100000", true }, { "am_zoom 1e12", true }, { "am_zoom 1e300", true },
		{ "am_zoom -1e12", false }, { "am_zoom -1e300", false }, { "am_zoom -1e-30", true },
	};
	for (const auto &c : cases)
	{
		AddCommandString("am_zoom 4");
		AM_Ticker();
		AddCommandString(c.command);
		AM_Ticker();
		EXPECT_EQ(scale_mtof, c.in ? max_scale_mtof : min_scale_mtof) << c.command;
		// Again from the far end: the product of the largest scale and factor must not wrap either.
		AddCommandString(c.command);
		AM_Ticker();
		EXPECT_EQ(scale_mtof, c.in ? max_scale_mtof : min_scale_mtof) << c.command << " twice";
	}
}

TEST_F(AutomapView, TheEleventhMarkOverwritesTheFirst)
{
	AM_ToggleMap();
	std::string out = CaptureConsole([] {
		for (int i = 0; i < 11; ++i) AddCommandString("am_setmark");
	});
	EXPECT_EQ(markpointnum, 1);
	EXPECT_NE(out.find(" 9\n"), std::string::npos) << out;
	EXPECT_NE(out.find(" 0\n"), std::string::npos) << "the tenth mark reports slot 0: " << out;
	EXPECT_EQ(out.find("10\n"), std::string::npos) << out;
	for (const FAMMark &m : markpoints) EXPECT_NE(m.x, -1);
	AddCommandString("am_clearmarks");
	for (const FAMMark &m : markpoints) EXPECT_EQ(m.x, -1);
	EXPECT_EQ(markpointnum, 0);
}

TEST_F(AutomapView, MarksAndScaleRoundTripThroughAnArchive)
{
	AM_ToggleMap();
	AddCommandString("am_setmark");
	AddCommandString("am_setmark");
	int32_t scale = scale_mtof;
	FAMMark first = markpoints[0];

	Bytes bytes = Store([](FArchive &arc) { AM_SerializeMarkers(arc); });
	AM_clearMarks();
	scale_mtof = 1;
	Load(bytes, [](FArchive &arc) { AM_SerializeMarkers(arc); });
	EXPECT_EQ(markpointnum, 2);
	EXPECT_EQ(markpoints[0].x, first.x);
	EXPECT_EQ(markpoints[0].y, first.y);
	EXPECT_EQ(scale_mtof, scale);
}

// Pan keys: while following they are not the map's, so they reach the game; while not following,
// a press pans and a held key moves the window a step a tic.
TEST_F(AutomapView, PanKeysPanOnlyWhileNotFollowing)
{
	const int key = 'j';
	AutomapBindings.SetBind(key, "+am_panleft");
	Bindings.SetBind(key, "+attack");
	AM_ToggleMap();
	ASSERT_FALSE(viewactive);
	event_t press = {};
	press.type = EV_KeyDown;
	press.data1 = key;
	event_t release = press;
	release.type = EV_KeyUp;

	am_followplayer = true;
	EXPECT_FALSE(AM_Responder(&press, false));
	EXPECT_FALSE(Button_AM_PanLeft.bDown);

	am_followplayer = false;
	int32_t x = m_x;
	EXPECT_TRUE(AM_Responder(&press, false));
	EXPECT_TRUE(Button_AM_PanLeft.bDown);
	AM_Ticker();
	EXPECT_LT(m_x, x);
	// The release is the map's, but the game's own button on the key must see it too.
	EXPECT_FALSE(AM_Responder(&release, false));
	EXPECT_FALSE(Button_AM_PanLeft.bDown);
	EXPECT_TRUE(AM_Responder(&release, true));
	AutomapBindings.SetBind(key, "");
	Bindings.SetBind(key, "");
}

// Panning far to the left stops with the window's centre on the map's left edge, unless the map
// turns with the camera.
TEST_F(AutomapView, TheWindowCentreStaysOnTheMapUnlessItRotates)
{
	struct { int rotate; bool clamped; } cases[] = { { 0, true }, { 1, false }, { 2, true }, { 3, false } };
	body->angle = ANG90;	// facing up, so a turning map pans the same way
	for (const auto &c : cases)
	{
		am_rotate = c.rotate;
		am_followplayer = false;
		AM_ToggleMap();
		ASSERT_FALSE(viewactive);
		Button_AM_PanLeft.bDown = true;
		for (int i = 0; i < 2000; ++i) AM_Ticker();
		Button_AM_PanLeft.bDown = false;
		if (c.clamped)
			EXPECT_EQ(m_x + m_w / 2, min_x) << "am_rotate " << c.rotate;
		else
			EXPECT_LT(m_x + m_w / 2, min_x) << "am_rotate " << c.rotate;
		EXPECT_EQ(m_x2, m_x + m_w);
		AM_Stop();
	}
	am_rotate = 0;
}

// A turning map panned on and on, zoomed all the way out: the window never wraps round to the far
// side, and the grid over it is still drawn.
TEST_F(AutomapView, AMapPannedWithoutEndDoesNotWrapRound)
{
	am_rotate = 1;
	body->angle = ANG90;
	am_followplayer = false;
	grid = 1;
	AM_ToggleMap();
	f_w = 320;
	f_h = 200;
	AM_minOutWindowScale();
	AM_activateNewScale();
	Button_AM_PanRight.bDown = true;
	int64_t centre = int64_t(m_x) + m_w / 2;
	for (int i = 0; i < 200000; ++i)
	{
		AM_Ticker();
		int64_t now = int64_t(m_x) + m_w / 2;
		ASSERT_GE(now, centre) << "tic " << i;
		ASSERT_EQ(int64_t(m_x2), int64_t(m_x) + m_w) << "tic " << i;
		centre = now;
	}
	Button_AM_PanRight.bDown = false;
	EXPECT_GT(centre, int64_t(max_x) * 16) << "the window still goes far past the map";
	double start = ThreadCpuSeconds();
	AM_Drawer();
	EXPECT_LT(ThreadCpuSeconds() - start, CpuBudget(1.0));
	grid = 0;
	am_rotate = 0;
}

// A window whose grid reaches to within a block of the end of the 32-bit range: the grid steps
// must not wrap round below the window's far edge, or the drawing never ends.
TEST_F(AutomapView, AGridAtTheEndOfTheRangeIsDrawnInTime)
{
	am_followplayer = false;
	grid = 1;
	AM_ToggleMap();
	f_w = 320;
	f_h = 200;
	AM_activateNewScale();
	const int32_t diag = int32_t(sqrt(double(m_w) * m_w + double(m_h) * m_h));
	for (int turn = 0; turn < 2; ++turn)
	{
		am_rotate = turn;
		// The grid's far edge one unit short of the largest coordinate, on both axes.
		m_x = INT32_MAX - 1 - (diag - (diag - m_w) / 2);
		m_y = INT32_MAX - 1 - (diag - (diag - m_h) / 2);
		double start = ThreadCpuSeconds();
		AM_Drawer();
		EXPECT_LT(ThreadCpuSeconds() - start, CpuBudget(1.0)) << "rotating " << turn;
	}
	grid = 0;
	am_rotate = 0;
}

// A damaged savegame's next-mark slot and scale: the slot must index the ten marks, the scale
// must be positive; what fails is not taken (slot 0, the level's own scale).
TEST_F(AutomapView, ADamagedMarksRecordLoadsInRange)
{
	struct { int32_t next, scale; int32_t wantNext; bool keepsScale; } cases[] = {
		{ 10, 4096, 0, false }, { -1, 4096, 0, false }, { 0x7FFFFFFF, 0, 0, true },
		{ 9, -4096, 9, true }, { 3, 100, 3, false },
		// The 320-pixel screen would span 320 x 2^24 map units, past the 32-bit range.
		{ 4, 1, 4, true },
	};
	for (const auto &c : cases)
	{
		AM_LevelInit();
		int32_t levelscale = scale_mtof;
		Bytes bytes = Store([&c](FArchive &arc) {
			int32_t next = c.next, scale = c.scale, inverse = 12345;
			arc << next;
			for (int i = 0; i < AM_NUMMARKPOINTS; ++i)
			{
				int32_t x = i * 16, y = i * 32;
				arc << x << y;
			}
			arc << scale << inverse;
		});
		Load(bytes, [](FArchive &arc) { AM_SerializeMarkers(arc); });
		EXPECT_EQ(markpointnum, c.wantNext) << c.next;
		EXPECT_EQ(markpoints[9].y, 9 * 32);
		EXPECT_EQ(scale_mtof, c.keepsScale ? levelscale : c.scale) << c.scale;
		EXPECT_EQ(scale_ftom, SafeDivScale12(4096, scale_mtof)) << c.scale;
		// The next mark lands in a slot of the ten.
		ASSERT_TRUE(AM_addMark());
		EXPECT_GE(markpointnum, 0);
		EXPECT_LT(markpointnum, int(AM_NUMMARKPOINTS));
	}
}

TEST_F(AutomapView, TheClipperKeepsTheLeftEdgeAndDropsTheRightOne)
{
	f_w = 320;
	f_h = 200;
	AM_ToggleMap();
	AM_activateNewScale();
	fline_t fl;
	// A vertical line exactly on the window's left edge is inside.
	mline_t left = { { m_x, m_y + m_h / 4 }, { m_x, m_y + m_h / 2 } };
	ASSERT_TRUE(AM_clipMline(&left, &fl));
	EXPECT_EQ(fl.a.x, 0);
	// One wholly past the right edge is not.
	mline_t right = { { m_x2 + 16, m_y }, { m_x2 + 64, m_y2 } };
	EXPECT_FALSE(AM_clipMline(&right, &fl));
	// A line across the whole window is cut to it.
	mline_t across = { { m_x - 100000, m_y + m_h / 2 }, { m_x2 + 100000, m_y + m_h / 2 } };
	ASSERT_TRUE(AM_clipMline(&across, &fl));
	EXPECT_EQ(std::min(fl.a.x, fl.b.x), 0);
	EXPECT_EQ(std::max(fl.a.x, fl.b.x), f_w - 1);
}

// Counts the pixels of the canvas that hold the colour's palette index.
int CountPixels(const AMColor &c)
{
	int n = 0;
	const BYTE *p = screen->GetBuffer();
	for (int y = 0; y < screen->GetHeight(); ++y)
	{
		for (int x = 0; x < screen->GetWidth(); ++x)
		{
			n += p[y * screen->GetPitch() + x] == c.paletteIndex;
		}
	}
	return n;
}

TEST_F(AutomapView, LinesAreDrawnInTheColourOfWhatTheyAre)
{
	am_colorset = 1;	// walls red, floor differences brown, the player white
	AM_ToggleMap();
	ASSERT_TRUE(automapactive);
	ASSERT_FALSE(viewactive);

	// Nothing seen yet: only the background and the player.
	AM_Drawer();
	AM_initColors(false);
	EXPECT_EQ(CountPixels(AMColors[AMC_WallColor]), 0);
	EXPECT_GT(CountPixels(AMColors[AMC_YourColor]), 0) << "the arrow";

	// Seen lines: the one-sided walls in the wall colour, the step between the rooms in the
	// floor-difference colour.
	for (int i = 0; i < numlines; ++i) lines[i].flags |= ML_MAPPED;
	AM_Drawer();
	int walls = CountPixels(AMColors[AMC_WallColor]);
	int step = CountPixels(AMColors[AMC_FDWallColor]);
	EXPECT_GT(walls, 100);
	EXPECT_GT(step, 10);

	// A hidden line stays hidden.
	for (int i = 0; i < numlines; ++i) lines[i].flags |= ML_DONTDRAW;
	AM_Drawer();
	EXPECT_EQ(CountPixels(AMColors[AMC_WallColor]), 0);
	EXPECT_EQ(CountPixels(AMColors[AMC_FDWallColor]), 0);
	am_colorset = 0;
}

// What the walls' colours depend on besides their heights: the secret flag hides a two-sided line
// as a wall unless a cheat level is on, a door special is no trigger, and unseen lines show only
// with the all-map item.
TEST_F(AutomapView, SecretTriggerAndUnseenLinesTakeTheirColours)
{
	am_colorset = 0;
	// Colours nothing else on the map has, and a background that blends them only into darker ones.
	am_backcolor = 0x000000;
	am_wallcolor = 0xFF0000;
	am_secretwallcolor = 0x00FF00;
	am_specialwallcolor = 0x0000FF;
	am_fdwallcolor = 0xFFFF00;
	am_notseencolor = 0x00FFFF;
	am_showtriggerlines = true;
	AM_ToggleMap();
	ASSERT_TRUE(automapactive);
	ASSERT_FALSE(viewactive);

	// Each row: the lines' flags, special, the cheat level and the all-map flag, then which of the
	// colours wall, secret wall, trigger, floor step and not seen appear.
	struct Case { DWORD flags; int special; int cheat; bool allmap; const char *seen; };
	const Case cases[] = {
		{ ML_MAPPED | ML_SECRET, 0, 0, false, "w----" },
		{ ML_MAPPED | ML_SECRET, 0, 1, false, "ws---" },
		{ ML_MAPPED, Door_Open, 0, false, "w--f-" },
		{ ML_MAPPED, Floor_LowerByValue, 0, false, "--t--" },
		{ 0, 0, 0, true, "----n" },
		{ 0, 0, 0, false, "-----" },
	};
	const int roles[] = { AMC_WallColor, AMC_SecretWallColor, AMC_SpecialWallColor, AMC_FDWallColor, AMC_NotSeenColor };
	for (const Case &c : cases)
	{
		for (int i = 0; i < numlines; ++i)
		{
			lines[i].flags = (lines[i].flags & ~(ML_MAPPED | ML_SECRET)) | c.flags;
			lines[i].special = c.special;
			lines[i].activation = SPAC_Use;
		}
		am_cheat = c.cheat;
		if (c.allmap) ::level.flags2 |= LEVEL2_ALLMAP;
		else ::level.flags2 &= ~LEVEL2_ALLMAP;
		AM_Drawer();
		AM_initColors(false);
		std::string seen;
		for (int k = 0; k < 5; ++k)
		{
			seen += CountPixels(AMColors[roles[k]]) > 0 ? "wstfn"[k] : '-';
		}
		EXPECT_EQ(seen, c.seen) << "flags " << c.flags << " special " << c.special << " cheat " << c.cheat;
	}
	::level.flags2 &= ~LEVEL2_ALLMAP;
	am_showtriggerlines = false;
	AddCommandString("am_restorecolors");
}

// A line with a lock number of its own is drawn as locked without any locked special. A colour set
// that shows locks draws it in the lock's map colour, or in the locked colour when the lock's
// definition gives none; other sets always use the locked colour.
TEST_F(AutomapView, LockedLinesTakeTheLocksColourOrTheLockedColour)
{
	FScanner sc;
	sc.OpenString("LOCKDEFS", "lock 1 { mapcolor 0 0 255 }\nlock 2 { message \"shut\" }\n");
	ClearLocks();
	P_ParseLockDefs(sc);
	const AMColor blue = AMColor::FromRGB(0, 0, 255);

	// Each row: am_colorset, the lines' lock number, and whether the lock's own colour is expected.
	struct Case { int colorset; int lock; bool lockColour; };
	const Case cases[] = { { 3, 1, true }, { 3, 2, false }, { 1, 1, false }, { 3, 9, false } };
	for (int i = 0; i < numlines; ++i) lines[i].flags |= ML_MAPPED;
	AM_ToggleMap();
	ASSERT_TRUE(automapactive);
	for (const Case &c : cases)
	{
		am_colorset = c.colorset;
		for (int i = 0; i < numlines; ++i) lines[i].locknumber = c.lock;
		AM_Drawer();
		AM_initColors(false);
		const AMColor &expected = c.lockColour ? blue : AMColors[AMC_LockedColor];
		EXPECT_GT(CountPixels(expected), 100) << "set " << c.colorset << " lock " << c.lock;
		if (!c.lockColour)
		{
			EXPECT_EQ(CountPixels(blue), 0) << "set " << c.colorset << " lock " << c.lock;
		}
	}
	for (int i = 0; i < numlines; ++i) lines[i].locknumber = 0;
	am_colorset = 0;
	ClearLocks();
}

// A sector's actions make its lines teleporters on the map; the chain of actions ends at a link
// that holds another kind of actor, which is never taken for an action.
TEST_F(AutomapView, TheSectorActionChainEndsAtAForeignLink)
{
	for (int i = 0; i < numlines; ++i) lines[i].flags |= ML_MAPPED;
	// Spawned where it stands: an action joins the chain of the sector it is spawned in.
	AActor *action = AActor::StaticSpawn(PClass::FindClass("SecActEnter"), 128 * FRACUNIT, 128 * FRACUNIT, 0, NO_REPLACE);
	ASSERT_NE(action, nullptr);
	ASSERT_EQ(action->Sector->SecActTarget.Get(), action);
	// The body can set off an action and, were it taken for one, could set off itself.
	body->player = &players[0];
	const ActorFlags bodyflags = body->flags;
	body->flags &= ~MF_FRIENDLY;
	am_intralevelcolor = 0xFF00FF;	// a colour nothing else on this map has
	AM_ToggleMap();
	ASSERT_TRUE(automapactive);

	// Each row: the action's special, the special of the body its link points at, and whether the
	// rooms' common line is drawn as a teleporter.
	struct Case { int actionSpecial; int linkedSpecial; bool teleport; };
	const Case cases[] = { { Teleport, 0, true }, { 0, Teleport, false }, { 0, 0, false } };
	for (const Case &c : cases)
	{
		action->special = c.actionSpecial;
		body->special = c.linkedSpecial;
		action->tracer = c.linkedSpecial != 0 ? body : nullptr;
		AM_Drawer();
		AM_initColors(false);
		EXPECT_EQ(CountPixels(AMColors[AMC_IntraTeleportColor]) > 0, c.teleport)
			<< "action " << c.actionSpecial << " linked " << c.linkedSpecial;
	}
	// A chain linked back onto itself is looked at once round, not walked for ever.
	action->special = 0;
	action->tracer = action;
	AM_Drawer();
	AM_initColors(false);
	EXPECT_EQ(CountPixels(AMColors[AMC_IntraTeleportColor]), 0);
	action->tracer = nullptr;
	body->special = 0;
	body->player = nullptr;
	body->flags = bodyflags;
	am_intralevelcolor.ResetToDefault();
}

// In a network game each arrow has the player's colour as the scoreboard shows it: in team play
// that is the team's colour, not the one the player picked.
TEST_F(AutomapView, PlayerArrowsTakeTheTeamColour)
{
	FScanner sc;
	sc.OpenString("TEAMINFO", "Team \"Red\" { PlayerColor \"ff 00 00\" }");
	TeamLibrary.ParseTeamInfoText(sc);
	players[0].userinfo.Team = 0;
	players[0].userinfo.ColorChanged(0x0000FFu);
	players[0].userinfo.ColorSet = -1;
	AMColor red = AMColor::FromRGB(255, 0, 0), blue = AMColor::FromRGB(0, 0, 255);
	ASSERT_NE(red.paletteIndex, blue.paletteIndex);
	multiplayer = true;
	AM_ToggleMap();
	ASSERT_TRUE(automapactive);

	AM_Drawer();
	EXPECT_GT(CountPixels(blue), 0) << "without teams the player's own colour";
	EXPECT_EQ(CountPixels(red), 0);
	gamestate = GS_STARTUP;	// server settings change at once only outside a game
	teamplay = true;
	gamestate = GS_LEVEL;
	AM_Drawer();
	EXPECT_GT(CountPixels(red), 0) << "the team's colour";
	EXPECT_EQ(CountPixels(blue), 0);

	gamestate = GS_STARTUP;
	teamplay = false;
	multiplayer = false;
	players[0].userinfo.Reset();
	TeamLibrary.ClearTeams();
}

// In deathmatch another player's arrow is shown only when the view follows that player or a demo
// plays back; a console player without a body sees no one else.
TEST_F(AutomapView, DeathmatchShowsOnlyTheWatchedPlayerOutsideDemos)
{
	AActor *other = level->Place("Walker", 160, 160);
	ASSERT_NE(other, nullptr);
	playeringame[1] = true;
	players[1].mo = static_cast<APlayerPawn *>(other);
	other->player = &players[1];
	body->player = &players[0];
	players[0].userinfo.ColorChanged(0x0000FFu);
	players[0].userinfo.ColorSet = -1;
	players[1].userinfo.ColorChanged(0x00FF00u);
	players[1].userinfo.ColorSet = -1;
	const AMColor green = AMColor::FromRGB(0, 255, 0);
	multiplayer = true;
	gamestate = GS_STARTUP;	// server settings change at once only outside a game
	deathmatch = 1;
	gamestate = GS_LEVEL;
	AM_ToggleMap();
	ASSERT_TRUE(automapactive);

	// Each row: the console player's body and camera, demo playback, and whether the other player
	// is drawn.
	struct Case { bool ownBody; bool watchOther; bool demo; bool shown; };
	const Case cases[] = {
		{ true, false, false, false }, { true, true, false, true }, { true, false, true, true },
		{ false, false, false, false },
	};
	for (const Case &c : cases)
	{
		players[0].mo = c.ownBody ? static_cast<APlayerPawn *>(body) : nullptr;
		players[0].camera = c.watchOther ? other : c.ownBody ? body : nullptr;
		demoplayback = c.demo;
		AM_Drawer();
		EXPECT_EQ(CountPixels(green) > 0, c.shown)
			<< "own body " << c.ownBody << " watching " << c.watchOther << " demo " << c.demo;
	}
	demoplayback = false;
	gamestate = GS_STARTUP;
	deathmatch = 0;
	gamestate = GS_LEVEL;
	multiplayer = false;
	playeringame[1] = false;
	players[1].mo = nullptr;
	players[0].userinfo.Reset();
	players[1].userinfo.Reset();
	body->player = nullptr;
	other->player = nullptr;
}

// Textured floors show the top of a 3D floor that lies below the eye in place of the sector's
// floor; one above the eye, or one whose planes are not drawn, leaves the floor showing.
TEST_F(AutomapView, TexturedFloorsShowTheTopOfA3DFloorBelowTheEye)
{
	static const struct { int top; DWORD flags; bool shown; } rows[] = {
		{ 24, FF_EXISTS | FF_SOLID | FF_RENDERPLANES, true },
		{ 100, FF_EXISTS | FF_SOLID | FF_RENDERPLANES, false },
		{ 24, FF_EXISTS | FF_SOLID, false },
	};
	TexMan.AddTexture(NewSolidTexture("AMLAYER", TEXUSE_Flat, 64, 64, 201));
	am_textured = true;
	textured = true;
	const bool oldgl = hasglnodes;
	hasglnodes = true;
	for (int i = 0; i < numsubsectors; ++i) subsectors[i].flags |= SSECF_DRAWN;
	AM_ToggleMap();
	ASSERT_TRUE(automapactive);
	viewsector = nullptr;
	viewz = 41 * FRACUNIT;
	auto picture = []() {
		AM_Drawer();
		std::string pixels;
		for (int y = 0; y < screen->GetHeight(); ++y)
		{
			pixels.append(reinterpret_cast<const char *>(screen->GetBuffer() + y * screen->GetPitch()), screen->GetWidth());
		}
		return pixels;
	};
	const std::string floor = picture();
	for (const auto &row : rows)
	{
		SolidLayer solid(&sectors[0], &sectors[1], 8, row.top, "AMLAYER");
		solid.ff.flags = row.flags;
		solid.ff.alpha = 255;
		EXPECT_EQ(picture() != floor, row.shown) << row.top << " " << row.flags;
	}
	EXPECT_EQ(picture(), floor) << "without the layer";
	hasglnodes = oldgl;
	am_textured = false;
}

// am_showsubsector outlines one subsector in yellow and the polyobject pieces linked into it in
// red; pieces in other subsectors are not drawn.
TEST_F(AutomapView, TheShownSubsectorCarriesItsPolyobjectPieces)
{
	AM_ToggleMap();
	ASSERT_TRUE(automapactive);
	AMColor yellow = AMColor::FromRGB(255, 255, 0), red = AMColor::FromRGB(255, 0, 0);
	ASSERT_NE(yellow.paletteIndex, red.paletteIndex);
	subsector_t *here = R_PointInSubsector(128 * FRACUNIT, 128 * FRACUNIT);
	int ss = int(here - subsectors);
	subsector_t *other = &subsectors[ss == 0 ? 1 : 0];

	// One polyobject with a piece in the shown subsector and one elsewhere.
	FPolyObj *savedPolys = polyobjs;
	int savedCount = po_NumPolyobjs;
	FPolyObj poly;
	FPolyNode inside, outside;
	inside.poly = outside.poly = &poly;
	inside.subsector = here;
	outside.subsector = other;
	inside.snext = &outside;
	outside.snext = nullptr;
	FPolySeg seg;
	seg.pointA.x = 100 * FRACUNIT; seg.pointA.y = 100 * FRACUNIT;
	seg.pointB.x = 160 * FRACUNIT; seg.pointB.y = 100 * FRACUNIT;
	seg.wall = nullptr;
	inside.segs.Push(seg);
	seg.pointA.y = seg.pointB.y = 2000 * FRACUNIT;
	outside.segs.Push(seg);
	poly.subsectorlinks = &inside;
	polyobjs = &poly;
	po_NumPolyobjs = 1;

	struct Case { int shown; bool outline, piece; };
	const Case cases[] = { { -1, false, false }, { ss, true, true }, { int(other - subsectors), true, false } };
	for (const Case &c : cases)
	{
		RunConsole(("am_showsubsector " + std::to_string(c.shown)).c_str());
		AM_Drawer();
		EXPECT_EQ(CountPixels(yellow) > 0, c.outline) << c.shown;
		EXPECT_EQ(CountPixels(red) > 0, c.piece) << c.shown;
	}
	RunConsole("am_showsubsector -1");
	poly.subsectorlinks = nullptr;
	polyobjs = savedPolys;
	po_NumPolyobjs = savedCount;
}

// Each row: am_showalllines, how many of the counted lines are hidden, and the state it gives.
struct ShowAllCase { int value; int hidden; bool enabled; };
const ShowAllCase showAllCases[] = {
	{ -1, 0, false }, { 0, 0, true }, { 50, 0, false }, { 1, 100, true },
};

TEST_F(AutomapView, ShowAllLinesFollowsTheShareOfHiddenLines)
{
	for (const ShowAllCase &c : showAllCases)
	{
		for (int i = 0; i < numlines; ++i)
		{
			lines[i].flags = c.hidden == 100 ? (lines[i].flags | ML_DONTDRAW) : (lines[i].flags & ~ML_DONTDRAW);
		}
		am_showalllines = c.value;
		AM_RecalcShowAllLines();	// the variable's change callback, which tests run by hand
		EXPECT_EQ(am_showallenabled, c.enabled) << "value " << c.value << " hidden " << c.hidden;
	}
	am_showalllines = -1;
}

// The lines in front of a sector that gives another its heights are left out of the count: with
// every other line hidden, all counted lines are hidden.
TEST_F(AutomapView, ShowAllLinesLeavesOutHeightControlSectors)
{
	ASSERT_GE(numsectors, 2);
	for (int i = 0; i < numlines; ++i)
	{
		lines[i].flags = lines[i].frontsector == &sectors[0] ? (lines[i].flags & ~ML_DONTDRAW) : (lines[i].flags | ML_DONTDRAW);
	}
	am_showalllines = 100;
	AM_RecalcShowAllLines();
	EXPECT_FALSE(am_showallenabled) << "the first room's lines count while nothing takes its heights";
	sectors[1].heightsec = &sectors[0];
	AM_RecalcShowAllLines();
	EXPECT_TRUE(am_showallenabled);
	sectors[1].heightsec = nullptr;
	am_showalllines = -1;
}

// Each row: an arrow lump's text and the end points of its first line in map units.
struct ArrowCase { const char *text; int32_t ax, ay, bx, by; };
const ArrowCase arrowCases[] = {
	{ "(1, 0), (0, -1)", 74898, 0, 0, -74898 },
	{ "(0.5, 2)\n,\n(-0.25, 0)", 37449, 149796, -18724, 0 },	// halfway rounds up
	// Shapes past the range of map units are clamped to it.
	{ "(30000, -30000), (1e300, -1e300)", INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN },
};

TEST(AutomapArrows, ArrowLumpsScaleTheirUnits)
{
	for (const ArrowCase &c : arrowCases)
	{
		TempDir dir;
		MountWads(dir, { WadBuilder().Add("ARROW", c.text).Build() });
		TArray<mline_t> list;
		AM_ParseArrow(list, "ARROW");
		ASSERT_EQ(list.Size(), 1u) << c.text;
		EXPECT_EQ(list[0].a.x, c.ax) << c.text;
		EXPECT_EQ(list[0].a.y, c.ay) << c.text;
		EXPECT_EQ(list[0].b.x, c.bx) << c.text;
		EXPECT_EQ(list[0].b.y, c.by) << c.text;
	}
}

TEST(AutomapArrows, AMissingLumpLeavesTheListEmptyAndBadTextIsAnError)
{
	TempDir dir;
	MountWads(dir, { WadBuilder().Add("ARROW", "(1, 0) (0, 1)").Build() });
	TArray<mline_t> list;
	AM_ParseArrow(list, "NOSUCHLM");
	EXPECT_EQ(list.Size(), 0u);
	EXPECT_THROW(AM_ParseArrow(list, "ARROW"), CRecoverableError);
}

}	// namespace

// The full-screen map is drawn down to the status bar's top row; under the alternative HUD a view
// as high as the screen has no bar below it, so the map takes the whole height for that frame.
TEST_F(AutomapView, TheFullMapUnderTheAlternativeHudTakesTheWholeHeight)
{
	NoViewRenderer renderer;
	const int savedtic = gametic;
	gametic = 1;
	wipegamestate = GS_LEVEL;
	setsizeneeded = false;
	viewwindowx = viewwindowy = 0;
	viewwidth = 320;
	AM_ToggleMap();
	ASSERT_TRUE(automapactive);
	ASSERT_FALSE(viewactive);

	// Each row: the alternative HUD, the view's height, and the map's height in the frame.
	struct Case { bool althud; int viewheight; int mapheight; };
	const Case cases[] = { { false, 200, 168 }, { true, 200, 200 }, { true, 168, 168 } };
	for (const Case &c : cases)
	{
		hud_althud = c.althud;
		viewheight = c.viewheight;
		ST_Y = 168;
		D_Display();
		EXPECT_EQ(f_h, c.mapheight) << "althud " << c.althud << ", view height " << c.viewheight;
		EXPECT_EQ(ST_Y, 168) << "the bar's top row comes back after the frame";
	}
	hud_althud = false;
	gametic = savedtic;
	wipegamestate = GS_DEMOSCREEN;
}
