// The statistics screen: the counting stages and their timings with fixed records (single player,
// cooperative, deathmatch), skipping with a button in a tic command, the next-location and
// lingering phases, the choice of background, the background script language, and what the
// screen draws.
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "wi_stuff.h"
#include "b_bot.h"
#include "c_cvars.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "textures.h"
#include "v_font.h"
#include "w_wad.h"
#include "support/canvas2d.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/heldobject.h"
#include "support/startedconsole.h"
#include "support/netcommands.h"
#include "support/mapinfo.h"
#include "support/tempfile.h"
#include "support/testfont.h"
#include "support/texturefixture.h"

using namespace testsupport;

EXTERN_CVAR(Int, deathmatch);
EXTERN_CVAR(Bool, wi_percents);
EXTERN_CVAR(Int, wi_autoadvance);
EXTERN_CVAR(Bool, wi_noautostartmap);

namespace
{

class StatScreen : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ResetMapInfoState();
		LoadWads(dir, { {}, lumps });
		TexMan.Init();
		gameinfo.gametype = GAME_Tolm;
		gameinfo.flags = GI_MAPxx;
		gameinfo.IntermissionCounter = true;
		level = FLevelLocals();
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			players[i] = player_t();
			playeringame[i] = false;
		}
		playeringame[0] = true;
		consoleplayer = 0;
		deathmatch = 0;
		multiplayer = false;
		gameaction = ga_nothing;
		wi_autoadvance = 0;
		wi_noautostartmap = false;

		wb = wbstartstruct_t();
		wb.lastMap = "MAP01";
		wb.nextMap = "MAP02";
		wb.nextEpisode = 0;
		wb.totalKills = 10;
		wb.totalItems = 4;
		wb.totalSecrets = 2;
		wb.parTics = 60 * TICRATE;
		wb.hubTics = 90 * TICRATE;
		wb.results[0].present = 1;
		wb.results[0].killCount = 5;
		wb.results[0].itemCount = 3;
		wb.results[0].secretCount = 1;
		wb.results[0].levelTics = 30 * TICRATE;
	}
	void TearDown() override
	{
		deathmatch = 0;
		multiplayer = false;
		wi_autoadvance = 0;
		ResetMapInfoState();
		Wads.DeleteAll();
		gameaction = ga_nothing;
	}

	// Runs tics of the screen; a button held by player p in the given tic (counted from 1).
	void Tics(int n)
	{
		for (int i = 0; i < n; i++)
		{
			WI_Ticker();
			++ticsRun;
		}
	}
	// A button pressed for one tic; the release counts as seen, so the next press is new.
	void Press(int p = 0)
	{
		players[p].cmd.ucmd.buttons = BT_ATTACK;
		Tics(1);
		players[p].cmd.ucmd.buttons = 0;
		players[p].oldButtons = 0;
	}

	TempDir dir;
	std::vector<ArchiveEntry> lumps;
	wbstartstruct_t wb;
	int ticsRun = 0;
};

// Each row: after this many tics, the stage and the shown counters of the single-player table.
struct SpRow { int tic, stage, kills, items, secret, time, par; };
const SpRow spCounting[] = {
	{ 1, 1, -1, -1, -1, -1, -1 },
	{ 34, 1, -1, -1, -1, -1, -1 },
	{ 35, 2, -1, -1, -1, -1, -1 },	// the first pause lasts 35 tics
	{ 36, 2, 1, -1, -1, -1, -1 },	// counting by two
	{ 38, 3, 5, -1, -1, -1, -1 },	// reached: on to the next pause
	{ 73, 4, 5, -1, -1, -1, -1 },
	{ 75, 5, 5, 3, -1, -1, -1 },
	{ 110, 6, 5, 3, -1, -1, -1 },
	{ 111, 7, 5, 3, 1, -1, -1 },
	{ 146, 8, 5, 3, 1, -1, -1 },
	{ 147, 8, 5, 3, 1, 2, 2 },		// times count by three
	{ 157, 8, 5, 3, 1, 29, 32 },	// the level time is there, the par time still counts
	{ 167, 9, 5, 3, 1, 29, 60 },
	{ 202, 10, 5, 3, 1, 29, 60 },
	{ 500, 10, 5, 3, 1, 29, 60 },	// no automatic advance in single player
};

TEST_F(StatScreen, SinglePlayerCountsInStagesWithPauses)
{
	WI_Start(&wb);
	EXPECT_EQ(WIState::state, Counting);
	for (const SpRow &r : spCounting)
	{
		Tics(r.tic - ticsRun);
		EXPECT_EQ(WIState::sp_state, r.stage) << "tic " << r.tic;
		EXPECT_EQ(WIState::cnt_kills[0], r.kills) << "tic " << r.tic;
		EXPECT_EQ(WIState::cnt_items[0], r.items) << "tic " << r.tic;
		EXPECT_EQ(WIState::cnt_secret[0], r.secret) << "tic " << r.tic;
		EXPECT_EQ(WIState::cnt_time, r.time) << "tic " << r.tic;
		EXPECT_EQ(WIState::cnt_par, r.par) << "tic " << r.tic;
	}
	// Seconds are tics x 98 / 3500: 1050 tics show as 29 seconds, 3150 as 88.
	EXPECT_EQ(WIState::cnt_total_time, 88);
	EXPECT_EQ(WIState::state, Counting);
}

TEST_F(StatScreen, WithoutTheCounterEachStageEndsOnItsFirstTic)
{
	gameinfo.IntermissionCounter = false;
	WI_Start(&wb);
	const int stageAt[][2] = { { 35, 2 }, { 36, 3 }, { 71, 4 }, { 72, 5 }, { 107, 6 }, { 108, 7 }, { 143, 8 }, { 144, 9 }, { 179, 10 } };
	for (auto &r : stageAt)
	{
		Tics(r[0] - ticsRun);
		EXPECT_EQ(WIState::sp_state, r[1]) << "tic " << r[0];
	}
	EXPECT_EQ(WIState::cnt_kills[0], 5);
	EXPECT_EQ(WIState::cnt_time, 29);
	EXPECT_EQ(WIState::cnt_par, 60);
}

TEST_F(StatScreen, AButtonCompletesTheTableAndASecondLeavesIt)
{
	WI_Start(&wb);
	Tics(10);
	Press();	// during the kills pause
	EXPECT_EQ(WIState::sp_state, 10);
	EXPECT_EQ(WIState::cnt_kills[0], 5);
	EXPECT_EQ(WIState::cnt_items[0], 3);
	EXPECT_EQ(WIState::cnt_secret[0], 1);
	EXPECT_EQ(WIState::cnt_time, 29);
	EXPECT_EQ(WIState::cnt_par, 60);
	EXPECT_EQ(WIState::cnt_total_time, 88);
	EXPECT_EQ(WIState::state, Counting);

	// A held button is no new press; releasing is none either.
	players[0].cmd.ucmd.buttons = BT_ATTACK;
	players[0].oldButtons = BT_ATTACK;
	Tics(2);
	EXPECT_EQ(WIState::state, Counting);
	players[0].cmd.ucmd.buttons = 0;
	Tics(1);
	EXPECT_EQ(WIState::state, Counting);

	Press();
	EXPECT_EQ(WIState::state, ShowNextLocation);
	EXPECT_EQ(WIState::cnt, 140);
}

// The next location shows for 140 tics, then the screen lingers 10 tics and hands over.
TEST_F(StatScreen, NextLocationThenLingeringThenTheWorldIsDone)
{
	WI_Start(&wb);
	Press();
	Press();
	ASSERT_EQ(WIState::state, ShowNextLocation);
	Tics(139);
	EXPECT_EQ(WIState::state, ShowNextLocation);
	Tics(1);
	EXPECT_EQ(WIState::state, Lingering);
	Tics(9);
	EXPECT_EQ(WIState::state, Lingering);
	EXPECT_EQ(gameaction, ga_nothing);
	Tics(1);
	EXPECT_EQ(WIState::state, Leaving);
	EXPECT_EQ(gameaction, ga_worlddone);
}

TEST_F(StatScreen, TheEndOfTheGameSkipsTheNextLocation)
{
	wb.nextEpisode = -1;
	WI_Start(&wb);
	Press();
	Press();
	EXPECT_EQ(WIState::state, Leaving);
	EXPECT_EQ(gameaction, ga_worlddone);
}

// Any player in the game who wants to wait (the setting every node has in that player's user
// information) holds the last phase until a button.
TEST_F(StatScreen, APlayerWhoWantsToWaitHoldsTheLastPhase)
{
	for (int waiter : { 0, 1 })
	{
		SCOPED_TRACE(waiter);
		playeringame[1] = true;
		players[waiter].userinfo.NoAutostartMap = true;
		WI_Start(&wb);
		Press();
		Press();
		Tics(140 + 50);
		EXPECT_EQ(WIState::state, Lingering);
		Press();
		EXPECT_EQ(WIState::state, Leaving);
		players[waiter].userinfo.NoAutostartMap = false;
		playeringame[1] = false;
	}

	// The server's auto-advance ends the wait, counted from the next-location background: 5
	// seconds pass at its 176th tic, and the last phase's 10 tics run from there.
	players[1].userinfo.NoAutostartMap = true;
	playeringame[1] = true;
	wi_autoadvance = 5;
	WI_Start(&wb);
	Press();
	Press();
	ASSERT_EQ(WIState::state, ShowNextLocation);
	Tics(184);
	EXPECT_EQ(WIState::state, Lingering);
	Tics(1);
	EXPECT_EQ(WIState::state, Leaving);
	players[1].userinfo.NoAutostartMap = false;
	playeringame[1] = false;
}

// ---------------------------------------------------------------------------------------------
// Network tables

TEST_F(StatScreen, CooperativeCountsEveryoneAndWaitsForAllPlayers)
{
	multiplayer = true;
	playeringame[1] = true;
	wb.results[1].present = 1;
	wb.results[1].killCount = 2;
	wb.results[1].itemCount = 1;
	wb.results[1].secretCount = 1;
	WI_Start(&wb);
	EXPECT_EQ(WIState::ng_state, 1);
	EXPECT_EQ(WIState::dofrags, 0);
	EXPECT_EQ(WIState::cnt_kills[0], 0);
	Tics(35);
	EXPECT_EQ(WIState::ng_state, 2);
	Tics(1);
	EXPECT_EQ(WIState::cnt_kills[0], 2);
	EXPECT_EQ(WIState::cnt_kills[1], 2);	// at its goal, still counting for the other
	Tics(2);
	EXPECT_EQ(WIState::cnt_kills[0], 5);
	EXPECT_EQ(WIState::ng_state, 3);

	// A counter that reaches its goal exactly still counts one more tic: both item counters pass
	// theirs on the second tic. Without frags the secrets go straight to the last pause.
	Tics(35 + 2 + 35);
	EXPECT_EQ(WIState::cnt_items[0], 3);
	EXPECT_EQ(WIState::ng_state, 6);
	Tics(1);
	EXPECT_EQ(WIState::ng_state, 9);
	Tics(35);
	EXPECT_EQ(WIState::ng_state, 10);

	// One player's button is not enough; both are.
	Press(0);
	EXPECT_EQ(WIState::state, Counting);
	Press(1);
	EXPECT_EQ(WIState::state, ShowNextLocation);
}

TEST_F(StatScreen, CooperativeFragsAddTheirStage)
{
	multiplayer = true;
	playeringame[1] = true;
	wb.results[0].fragCounts[1] = 3;
	WI_Start(&wb);
	EXPECT_EQ(WIState::dofrags, 1);
	Press(0);
	EXPECT_EQ(WIState::ng_state, 10);
	EXPECT_EQ(WIState::cnt_frags[0], 3);
	EXPECT_EQ(WIState::cnt_kills[0], 5);
}

TEST_F(StatScreen, DeathmatchCountsFragsAndDeaths)
{
	deathmatch = 1;
	multiplayer = true;
	playeringame[1] = true;
	wb.results[0].fragCounts[1] = 4;
	wb.results[0].fragTotal = 4;
	wb.results[1].fragCounts[0] = 1;
	wb.results[1].fragCounts[1] = 3;		// suicides
	wb.results[1].fragTotal = -2;
	WI_Start(&wb);
	EXPECT_EQ(WIState::player_deaths[0], 1);
	EXPECT_EQ(WIState::player_deaths[1], 7);
	EXPECT_EQ(WIState::total_frags, 2);
	EXPECT_EQ(WIState::total_deaths, 8);
	Tics(36);
	// A negative goal is reached on the first counting tic.
	EXPECT_EQ(WIState::cnt_frags[1], -2);
	EXPECT_EQ(WIState::cnt_frags[0], 2);
	Tics(2);
	EXPECT_EQ(WIState::cnt_frags[0], 4);
	EXPECT_EQ(WIState::ng_state, 3);
	Tics(35 + 4);
	EXPECT_EQ(WIState::cnt_deaths[1], 7);
	EXPECT_EQ(WIState::ng_state, 5);
	Tics(35);
	EXPECT_EQ(WIState::ng_state, 6);
}

// A human player who has not pressed a button holds the last stage; a bot is ready without one.
TEST_F(StatScreen, BotsAreReadyButHumansMustPress)
{
	multiplayer = true;
	playeringame[1] = true;
	for (bool bot : { false, true })
	{
		players[1].bot = bot ? new DBot : nullptr;
		WI_Start(&wb);
		Press(0);
		EXPECT_EQ(WIState::ng_state, 10);
		Press(0);
		EXPECT_EQ(WIState::state, bot ? ShowNextLocation : Counting) << "bot " << bot;
		if (!bot)
		{
			Tics(1000);
			EXPECT_EQ(WIState::state, Counting) << "no automatic advance";
		}
	}
	players[1].bot = nullptr;
}

TEST_F(StatScreen, AutoAdvanceEndsANetworkTableAfterItsTime)
{
	multiplayer = true;
	playeringame[1] = true;
	wi_autoadvance = 5;
	WI_Start(&wb);
	Tics(175);
	EXPECT_EQ(WIState::state, Counting);
	Tics(1);
	// Jumps to the last stage and leaves it in the same tic.
	EXPECT_EQ(WIState::ng_state, 10);
	EXPECT_EQ(WIState::state, ShowNextLocation);

	// A time past what the tic counter holds never comes.
	wi_autoadvance = 100000000;
	WI_Start(&wb);
	Tics(400);
	EXPECT_EQ(WIState::state, Counting);
}

// ---------------------------------------------------------------------------------------------
// Backgrounds

class StatBackground : public StatScreen
{
protected:
	void SetUp() override
	{
		lumps = {
			{ "IN_EPI1", "Background WIMAP0\nSpots { E1M1 10 20 E1M8 30 40 }\n" },
			{ "IN_EPI2", "Spots { E2M1 50 60 }\nNoAutostartMap\n" },
			{ "MYSCRIPT", "Spots { X1 1 2 }\n" },
		};
		StatScreen::SetUp();
		gameinfo.flags = 0;
	}
};

TEST_F(StatBackground, EpisodeScriptsForLeavingAndEntering)
{
	wb.lastMap = "E1M8";
	wb.nextMap = "E2M1";
	WI_Start(&wb);
	ASSERT_EQ(WI_Spots().Size(), 2u);
	EXPECT_STREQ(WI_Spots()[1].mapName, "E1M8");
	EXPECT_EQ(WI_MapToIndex("e1m8"), 1);
	EXPECT_EQ(WI_MapToIndex("E1M5"), 2);
	EXPECT_FALSE(WIState::noautostartmap);
	Press();
	Press();
	ASSERT_EQ(WI_Spots().Size(), 1u);
	EXPECT_STREQ(WI_Spots()[0].mapName, "E2M1");
	EXPECT_TRUE(WIState::noautostartmap);
}

// Each row: maps left and entered, an exit picture of the map left, and the spot the
// next-location view must have (null: none).
struct ChoiceCase { const char *last, *next, *exitpic; const char *spot; };
const ChoiceCase choiceCases[] = {
	{ "E1M3", "E4M1", "", nullptr },				// into the fourth episode: the plain picture
	{ "E4M1", "E4M2", "$MYSCRIPT", "X1" },			// the exit background stays
	{ "MAP01", "E1M2", "$MYSCRIPT", "E1M1" },		// an episode map brings its own script
	{ "MAP01", "MAP02", "$MYSCRIPT", "X1" },		// an exit picture stays for the next location
};

TEST_F(StatBackground, TheNextLocationKeepsOrReplacesTheExitBackground)
{
	for (const ChoiceCase &c : choiceCases)
	{
		level_info_t &info = wadlevelinfos[wadlevelinfos.Reserve(1)];
		info.Reset();
		info.MapName = c.last;
		info.ExitPic = c.exitpic;
		level.info = &info;
		wb.lastMap = c.last;
		wb.nextMap = c.next;
		WI_Start(&wb);
		Press();
		Press();
		ASSERT_EQ(WIState::state, ShowNextLocation) << c.last;
		if (c.spot == nullptr)
		{
			EXPECT_EQ(WI_Spots().Size(), 0u) << c.last << " to " << c.next;
		}
		else
		{
			ASSERT_GE(WI_Spots().Size(), 1u) << c.last << " to " << c.next;
			EXPECT_STREQ(WI_Spots()[0].mapName, c.spot) << c.last << " to " << c.next;
		}
		level.info = nullptr;
		wadlevelinfos.Clear();
	}
}

// The second game's episode maps, as the engine's archive gives them: entering a map of an
// episode shows that episode's nine spots with the pointer on the next map.
class SecondGameBackground : public StatScreen
{
protected:
	void SetUp() override
	{
		for (int e = 1; e <= 3; ++e)
		{
			std::ifstream in(ResourcesPath() + "/filter/game-Umbrane/in_qrv" + std::to_string(e) + ".txt");
			std::stringstream text;
			text << in.rdbuf();
			lumps.push_back({ "IN_QRV" + std::to_string(e), text.str() });
		}
		StatScreen::SetUp();
		gameinfo.gametype = GAME_Umbrane;
		gameinfo.flags = 0;
	}
};

TEST_F(SecondGameBackground, EachEpisodeMapHasItsNineSpots)
{
	struct Case { const char *last, *next; int index, x, y; };
	const Case cases[] = {
		{ "E1M3", "E1M4", 3, 159, 95 },
		{ "E2M8", "E2M9", 8, 279, 106 },
		{ "E3M1", "E3M2", 1, 124, 103 },
	};
	for (const Case &c : cases)
	{
		wb.lastMap = c.last;
		wb.nextMap = c.next;
		WI_Start(&wb);
		Press();
		Press();
		ASSERT_EQ(WIState::state, ShowNextLocation) << c.next;
		ASSERT_EQ(WI_Spots().Size(), 9u) << c.next;
		int i = WI_MapToIndex(c.next);
		ASSERT_EQ(i, c.index) << c.next;
		EXPECT_EQ(WI_Spots()[i].x, c.x) << c.next;
		EXPECT_EQ(WI_Spots()[i].y, c.y) << c.next;
		EXPECT_EQ(WI_Spots()[0].mapName[1], c.next[1]) << c.next;
	}
}

TEST_F(StatBackground, AMissingScriptIsNamedAndFallsBack)
{
	level_info_t &info = wadlevelinfos[wadlevelinfos.Reserve(1)];
	info.Reset();
	info.ExitPic = "$NOSCRIPT";
	level.info = &info;
	std::string out = CaptureConsole([&] { WI_Start(&wb); });
	EXPECT_NE(out.find("Intermission script NOSCRIPT not found!"), std::string::npos) << out;
	level.info = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The script language

class StatScript : public StatScreen
{
protected:
	void Load(const std::string &script)
	{
		lumps = { { "TESTSCR", script } };
		StatScreen::SetUp();
		level_info_t &info = wadlevelinfos[wadlevelinfos.Reserve(1)];
		info.Reset();
		info.ExitPic = "$TESTSCR";
		level.info = &info;
	}
	void SetUp() override {}
	void TearDown() override
	{
		level.info = nullptr;
		StatScreen::TearDown();
	}
};

TEST_F(StatScript, EntriesConditionsAndFrames)
{
	std::string frames;
	for (int i = 0; i < 25; i++)
	{
		frames += " F" + std::to_string(i);
	}
	Load("Pointer P1 P2\n"
		"Splat S\n"
		"Animation 1 2 3 ONCE {" + frames + " }\n"
		"Animation 4 5 0 A1\n"
		"IfTravelling MAP01 MAP02 Pic 7 8 P\n"
		"IfNotTravelling MAP01 MAP02 Pic 7 8 P\n"
		"IfEntering MAP02 Pic 9 9 P\n"
		"IfLeaving MAP01 Pic 9 9 P\n");
	WI_Start(&wb);
	EXPECT_EQ(WI_Pointers().Size(), 2u);
	const TArray<in_anim_t> &a = WI_Animations();
	ASSERT_EQ(a.Size(), 6u);
	EXPECT_EQ(a[0].frameCount, 20);			// frames past twenty are dropped
	EXPECT_TRUE(a[0].playOnce);
	EXPECT_EQ(a[0].period, 3);
	EXPECT_EQ(a[0].frame, -1);
	EXPECT_GE(a[0].nextTic, 1);
	EXPECT_LE(a[0].nextTic, 3);
	EXPECT_EQ(a[1].period, 1);				// a period below one tic counts as one
	EXPECT_EQ(a[2].frame, 0);
	EXPECT_TRUE(WI_AnimationShown(a[2]));	// leaving MAP01 for MAP02
	EXPECT_FALSE(WI_AnimationShown(a[3]));
	EXPECT_FALSE(WI_AnimationShown(a[4]));	// entering only once the table is done
	EXPECT_TRUE(WI_AnimationShown(a[5]));

	// A once-only animation stops on its last frame; others wrap.
	Tics(200);
	EXPECT_EQ(WI_Animations()[0].frame, 19);
	EXPECT_GE(WI_Animations()[1].frame, 0);
	Press();
	Press();
	// The entering background is the default here, which keeps the exit script.
	ASSERT_EQ(WI_Animations().Size(), 6u);
	EXPECT_TRUE(WI_AnimationShown(WI_Animations()[4]));
	EXPECT_FALSE(WI_AnimationShown(WI_Animations()[5]));
}

// Each row: a broken script and the words its error must hold.
struct ScriptError { const char *script; const char *message; };
const ScriptError scriptErrors[] = {
	{ "Wobble 1 2\n", "Wobble" },
	{ "IfVisited MAP01 Background X\n", "Unknown token Background in intermission script" },
	{ "Pic 1 two X\n", "numeric" },
	{ "Spots { MAP01 1\n", "" },
};

TEST_F(StatScript, BrokenScriptsAreScriptErrors)
{
	for (const ScriptError &c : scriptErrors)
	{
		Load(c.script);
		std::string err = ErrorOf([&] { WI_Start(&wb); });
		EXPECT_NE(err.find("TESTSCR"), std::string::npos) << c.script << " -> " << err;
		EXPECT_NE(err.find(c.message), std::string::npos) << c.script << " -> " << err;
		level.info = nullptr;
		StatScreen::TearDown();
	}
}

// ---------------------------------------------------------------------------------------------
// Drawing

class StatDrawing : public StatScreen
{
protected:
	void SetUp() override
	{
		StatScreen::SetUp();
		SetColorTestPalette();
		saved[0] = SmallFont; saved[1] = BigFont; saved[2] = IntermissionFont;
		SmallFont = &font; BigFont = &font; IntermissionFont = &font;
		TexMan.AddTexture(NewSolidTexture("INTERPIC", TEXUSE_Graphic, 320, 200, 40));
	}
	void TearDown() override
	{
		SmallFont = saved[0]; BigFont = saved[1]; IntermissionFont = saved[2];
		StatScreen::TearDown();
	}
	TestFont font;
	FFont *saved[3];
};

TEST_F(StatDrawing, TheBackgroundFillsTheScreenInEveryPhase)
{
	ScopedScreen scr(320, 200);
	WI_Start(&wb);
	for (int phase = 0; phase < 3; phase++)
	{
		WI_Drawer();
		EXPECT_EQ(scr->GetBuffer()[0], 40) << "phase " << phase;
		EXPECT_EQ(scr->GetBuffer()[199 * scr->GetPitch() + 319], 40) << "phase " << phase;
		Press();
	}
	EXPECT_EQ(WIState::state, Lingering);
}

TEST_F(StatDrawing, NetworkTablesDrawWithoutAPicture)
{
	ScopedScreen scr(320, 200);
	multiplayer = true;
	playeringame[1] = true;
	TexMan.AddTexture(NewSolidTexture("FLOOR7_2", TEXUSE_Flat, 64, 64, 50));
	WI_Start(&wb);
	Tics(300);
	WI_Drawer();
	deathmatch = 1;
	WI_Start(&wb);
	Tics(300);
	WI_Drawer();
	EXPECT_EQ(scr->GetBuffer()[0], 40);
}

}

namespace
{

// A font whose every glyph is a 3 x 2 block of the palette index that equals its character code,
// so a drawn row reads back as the text it shows.
class CodeFont : public TestFont
{
public:
	CodeFont() : TestFont(3, 2)
	{
		for (int code = FirstChar; code <= LastChar; code++)
		{
			if (code == ' ')
			{
				continue;
			}
			BYTE c = BYTE(code);
			Glyphs[code - FirstChar].Texture = new TestTexture({ { c, c, c }, { c, c, c } });
		}
	}
	// The font deletes its glyphs.
};

// The row as CanvasText writes it: each character of the text one pixel, '.' the background.
std::string Row(const std::string &pixels, BYTE bg)
{
	static const char digits[] = "0123456789abcdef";
	std::string text;
	for (size_t i = 0; i < pixels.size(); i++)
	{
		BYTE b = pixels[i] == '.' ? bg : BYTE(pixels[i]);
		if (b == 0) text += " .";
		else { text += digits[b >> 4]; text += digits[b & 15]; }
		text += i + 1 < pixels.size() ? " " : "\n";
	}
	return text;
}

// Each row: after this many tics, with percentages or counts, what the kills line shows at
// x 256-271 and the time and par lines at x 134-153 and 296-313 (row 168).
struct Frame { int tic; bool percents, press; const char *kills, *time, *par; };
const Frame frames[] = {
	{ 36, true, false, ".....111000%%%..", "....................", ".................." },
	{ 38, true, false, ".....555000%%%..", "....................", ".................." },
	{ 38, false, false, "..555///111000..", "....................", ".................." },
	{ 147, true, false, ".....555000%%%..", ".....000:::.000222..", "...000:::.000222.." },
	{ 167, true, false, ".....555000%%%..", ".....000:::.222999..", "...111:::.000222.." },
	// A button shows the final table: the par time of an hour and a minute gets its hours.
	{ 10, true, true, ".....555000%%%..", ".....000:::.222999..", "000111:::.000000.." },
};

TEST_F(StatDrawing, TheSinglePlayerTableAtItsCountingSteps)
{
	CodeFont codes;
	IntermissionFont = &codes;
	ScopedScreen scr(320, 200);
	for (const Frame &f : frames)
	{
		wi_percents = f.percents;
		wb.parTics = 60 * 60 * TICRATE + 60 * TICRATE;	// an hour and a minute: "1:00:.."
		WI_Start(&wb);
		ticsRun = 0;
		Tics(f.tic);
		if (f.press)
		{
			Press();
		}
		WI_Drawer();
		BYTE bg = scr->GetBuffer()[0];
		EXPECT_EQ(CanvasText(scr.Get(), 256, 50, 16, 1), Row(f.kills, bg)) << "tic " << f.tic;
		EXPECT_EQ(CanvasText(scr.Get(), 134, 168, 20, 1), Row(f.time, bg)) << "tic " << f.tic;
		EXPECT_EQ(CanvasText(scr.Get(), 296, 168, 18, 1), Row(f.par, bg)) << "tic " << f.tic;
	}
	wi_percents = true;
	IntermissionFont = &font;
}

// Each row: the console player's kills against the level's, the suck time in hours, the level's
// and the game's time in seconds; what the kills line shows at x 256-271 and whether "SUCKS"
// stands above the level time.
struct FinalCase { int kills, total, suckHours, levelSeconds, hubSeconds; const char *killsRow; bool sucks; };
const FinalCase finalCases[] = {
	{ 5, 0, 1, 3600, 3600, "..111000000%%%..", true },			// no monsters: 100%
	{ 5, 10, 1, 3599, 7200, ".....555000%%%..", false },			// the total time never sucks
	{ 30000000, 30000000, 1000000, 3600, 3600, "..111000000%%%..", false },
	{ 5, 10, 0, 7200, 7200, ".....555000%%%..", false },
};

TEST_F(StatDrawing, TheFinishedTableShowsPercentagesAndSucks)
{
	CodeFont codes;
	IntermissionFont = &codes;
	BigFont = &codes;
	ScopedScreen scr(320, 200);
	for (const FinalCase &c : finalCases)
	{
		wb.totalKills = c.total;
		wb.results[0].killCount = c.kills;
		wb.suckHours = c.suckHours;
		// The fewest tics that make the seconds.
		wb.results[0].levelTics = (c.levelSeconds * 3500 + 97) / 98;
		wb.hubTics = (c.hubSeconds * 3500 + 97) / 98;
		WI_Start(&wb);
		Tics(1);
		Press();
		ASSERT_EQ(WIState::cnt_time, c.levelSeconds);
		WI_Drawer();
		BYTE bg = scr->GetBuffer()[0];
		EXPECT_EQ(CanvasText(scr.Get(), 256, 50, 16, 1), Row(c.killsRow, bg)) << c.kills << " of " << c.total;
		// "SUCKS" right-aligned at the time, its glyphs' height and 2 above it; the total time
		// below would put it at row 167.
		bool above = false, aboveTotal = false;
		for (int x = 0; x < 160; x++)
		{
			above |= scr->GetBuffer()[164 * scr->GetPitch() + x] == 'S';
			aboveTotal |= scr->GetBuffer()[167 * scr->GetPitch() + x] == 'S';
		}
		EXPECT_EQ(above, c.sucks) << c.suckHours << " hours, " << c.levelSeconds << " seconds";
		EXPECT_FALSE(aboveTotal) << c.suckHours << " hours, " << c.hubSeconds << " seconds";
	}
	IntermissionFont = &font;
	BigFont = &font;
}

// Each row: a level-name picture's height and its opaque rows from the top, and the row where the
// finished line starts (-1: it does not fit above the table and is left out).
struct NamePicCase { int height, opaque, finishedRow; };
const NamePicCase namePicCases[] = {
	{ 60, 10, 12 },		// taller than 50: measured by its opaque rows
	{ 40, 10, 42 },		// otherwise by its height
	{ 60, 50, -1 },
};

TEST_F(StatDrawing, ATallNamePictureIsMeasuredByItsOpaqueRows)
{
	CodeFont codes;
	IntermissionFont = &codes;
	BigFont = &codes;
	ScopedScreen scr(320, 200);
	for (const NamePicCase &c : namePicCases)
	{
		std::vector<std::vector<BYTE>> rows(c.height, std::vector<BYTE>(4, 0));
		for (int y = 0; y < c.opaque; y++)
		{
			rows[y].assign(4, 90);
		}
		TestTexture pic(rows);
		wb.lastNamePic = &pic;
		WI_Start(&wb);
		Tics(1);
		WI_Drawer();
		// The line's text is its key here, in glyphs of their character's colour.
		int found = -1;
		for (int y = 0; y < 100 && found < 0; y++)
		{
			for (int x = 0; x < 320; x++)
			{
				if (scr->GetBuffer()[y * scr->GetPitch() + x] == 'W')
				{
					found = y;
					break;
				}
			}
		}
		EXPECT_EQ(found, c.finishedRow) << c.height << " rows, " << c.opaque << " opaque";
		wb.lastNamePic = nullptr;
	}
	IntermissionFont = &font;
	BigFont = &font;
}

// The pointer at a spot: the first picture that stays wholly on the 320x200 screen there.
class StatPointer : public StatDrawing
{
protected:
	void SetUp() override
	{
		lumps = { { "PTRSCR", "Background INTERPIC\nPointer BIG SMALL\n"
			"Spots { A 279 100 B 280 100 C 317 100 D 100 159 E 100 160 }\n" } };
		StatDrawing::SetUp();
		TexMan.AddTexture(NewSolidTexture("BIG", TEXUSE_Graphic, 40, 40, 60));
		TexMan.AddTexture(NewSolidTexture("SMALL", TEXUSE_Graphic, 4, 4, 70));
		level_info_t &info = wadlevelinfos[wadlevelinfos.Reserve(1)];
		info.Reset();
		info.ExitPic = "$PTRSCR";
		level.info = &info;
	}
	void TearDown() override
	{
		level.info = nullptr;
		StatDrawing::TearDown();
	}
};

TEST_F(StatPointer, APictureCrossingTheEdgeGivesWayToTheNext)
{
	ScopedScreen scr(320, 200);
	WI_Start(&wb);
	Tics(100);
	Press();
	Press();
	ASSERT_EQ(WIState::state, ShowNextLocation);
	// The exit background stays for the next location, but its clock starts again.
	EXPECT_EQ(WI_Pointers().Size(), 2u);
	EXPECT_LE(WIState::bcnt, 1);

	// Each row: the map entered and the colour just inside its spot (40: no pointer there).
	static const struct { const char *map; int x, y; BYTE colour; } cases[] = {
		{ "A", 279, 100, 60 },	// the big pointer ends on the last column
		{ "B", 280, 100, 70 },	// one further it would leave the screen
		{ "C", 317, 100, 40 },	// neither fits
		{ "D", 100, 159, 60 },	// the last row
		{ "E", 100, 160, 70 },
	};
	for (const auto &c : cases)
	{
		wb.nextMap = c.map;
		WIState::snl_pointeron = true;
		WI_Drawer();
		EXPECT_EQ(scr->GetBuffer()[(c.y + 2) * scr->GetPitch() + c.x + 2], c.colour) << c.map;
	}
}

}

namespace
{

// The screen's settings are console variables that command text reaches.
TEST(StatSettings, AreSetFromCommandText)
{
	ScopedStartedConsole started;
	RunConsole("wi_percents false");
	EXPECT_FALSE(wi_percents);
	{
		// A server setting travels as a net command, carried out by the tic that brings it.
		FNetCommandCapture capture;
		RunConsole("wi_autoadvance 7");
		capture.Run(0);
	}
	EXPECT_EQ(wi_autoadvance, 7);
	RunConsole("wi_noautostartmap true");
	EXPECT_TRUE(wi_noautostartmap);
	std::string out = RunConsole("wi_showtotaltime");
	EXPECT_NE(out.find("true"), std::string::npos) << out;
	RunConsole("wi_percents true; wi_noautostartmap false");
	wi_autoadvance = 0;
}

}

namespace
{

// The row of the canvas where a colour first shows, -1 when it never does.
int FirstRowOf(DCanvas *canvas, BYTE color)
{
	for (int y = 0; y < canvas->GetHeight(); y++)
	{
		for (int x = 0; x < canvas->GetWidth(); x++)
		{
			if (canvas->GetBuffer()[y * canvas->GetPitch() + x] == color)
			{
				return y;
			}
		}
	}
	return -1;
}

// The lines of the canvas that show any of the given characters, top to bottom, each read left to
// right as those characters alone (a CodeFont glyph is three pixels wide and two rows high).
std::vector<std::string> LinesOf(DCanvas *canvas, const std::string &chars)
{
	std::vector<std::string> lines;
	std::string above;
	for (int y = 0; y < canvas->GetHeight(); y++)
	{
		const BYTE *row = canvas->GetBuffer() + y * canvas->GetPitch();
		std::string line;
		for (int x = 0; x < canvas->GetWidth(); x++)
		{
			if (row[x] != 0 && chars.find(char(row[x])) != std::string::npos)
			{
				line += char(row[x]);
				x += 2;
			}
		}
		if (!line.empty() && line != above)
		{
			lines.push_back(line);
		}
		above = line;
	}
	return lines;
}

// The cooperative table when monsters spawned during the level brought the first player's kills
// past the level's count: the percentage passes 100 and the negative missed count is left out.
// Without percentages each row shows its counts alone, since the totals have their own row.
TEST_F(StatDrawing, CooperativeRowsMissedAndTotals)
{
	CodeFont codes;
	SmallFont = &codes;
	ScopedScreen scr(320, 200);
	multiplayer = true;
	playeringame[1] = true;
	wb.results[0].killCount = 12;
	struct Case { bool percents; std::vector<std::string> lines; };
	const Case cases[] = {
		{ true, { "120%75%50%", "0%0%0%", "25%50%", "1042" } },
		{ false, { "1231", "000", "11", "1042" } },
	};
	for (const Case &c : cases)
	{
		wi_percents = c.percents;
		WI_Start(&wb);
		Press();
		ASSERT_EQ(WIState::ng_state, 10);
		WI_Drawer();
		EXPECT_EQ(LinesOf(scr.Get(), "0123456789%/-"), c.lines) << "percents " << c.percents;
	}
	wi_percents = true;
	SmallFont = &font;
}

// The deathmatch table's level time, in hours, minutes and seconds, also past a week of play.
TEST_F(StatDrawing, DeathmatchLevelTime)
{
	CodeFont codes;
	SmallFont = &codes;
	ScopedScreen scr(320, 200);
	deathmatch = 1;
	multiplayer = true;
	playeringame[1] = true;
	struct Case { int tics; const char *shown; };
	const Case cases[] = {
		{ 130375, ":01:00:50" },		// 3650 seconds
		{ 30000000, ":233:20:00" },		// 840000 seconds
	};
	for (const Case &c : cases)
	{
		wb.results[0].levelTics = c.tics;
		WI_Start(&wb);
		Press();
		WI_Drawer();
		std::vector<std::string> lines = LinesOf(scr.Get(), "0123456789:-");
		ASSERT_FALSE(lines.empty());
		EXPECT_EQ(lines.back(), c.shown) << c.tics;
	}
	SmallFont = &font;
}

// Deathmatch rows follow the scoreboard: most frags first, then names regardless of case.
TEST_F(StatDrawing, DeathmatchRowsAreSortedByFragsThenName)
{
	CodeFont codes;
	SmallFont = &codes;
	ScopedScreen scr(320, 200);
	deathmatch = 1;
	multiplayer = true;
	const char *names[] = { "q", "R", "P" };
	const int frags[] = { 1, 5, 1 };
	for (int i = 0; i < 3; i++)
	{
		playeringame[i] = true;
		players[i].userinfo.Name = names[i];
		wb.results[i].fragTotal = frags[i];
	}
	WI_Start(&wb);
	Press();
	WI_Drawer();
	int r = FirstRowOf(scr.Get(), 'R'), p = FirstRowOf(scr.Get(), 'P'), q = FirstRowOf(scr.Get(), 'q');
	ASSERT_GE(r, 0);
	EXPECT_LT(r, p);
	EXPECT_LT(p, q);
	SmallFont = &font;
}

}

namespace
{

// The network tables share the scoreboard's measures: a body's score icon widens the icon column
// and is drawn at the start of its row, in the cooperative and the deathmatch table alike.
TEST_F(StatDrawing, ScoreIconsStartTheirRows)
{
	ASSERT_TRUE(LoadDefinitions(std::vector<std::string>{}).ok);
	HeldObject<AActor> held(testsupport::Spawn("PlayerPawn"));
	ASSERT_NE(held.Get(), nullptr);
	APlayerPawn *body = static_cast<APlayerPawn *>(held.Get());
	TexMan.AddTexture(NewSolidTexture("SCOREICO", TEXUSE_Graphic, 12, 6, 77));
	body->ScoreIcon = TexMan.CheckForTexture("SCOREICO", TEXUSE_Any);
	ASSERT_TRUE(body->ScoreIcon.isValid());
	players[0].mo = body;
	multiplayer = true;
	playeringame[1] = true;
	auto iconPixels = [](DCanvas *canvas) {
		int n = 0;
		for (int y = 0; y < canvas->GetHeight(); y++)
			for (int x = 0; x < canvas->GetWidth(); x++)
				n += canvas->GetBuffer()[y * canvas->GetPitch() + x] == 77;
		return n;
	};
	// Wide enough for the cooperative table's three columns in the test font.
	ScopedScreen scr(640, 400);
	for (int dm : { 0, 1 })
	{
		deathmatch = dm;
		WI_Start(&wb);
		Tics(40);
		WI_Drawer();
		EXPECT_EQ(iconPixels(scr.Get()), 12 * 6) << "deathmatch " << dm;
	}
	players[0].mo = nullptr;
}

}
