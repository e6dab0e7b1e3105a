// The script, level and game specials run through the special table on a level set up with a
// compiled script module: the script arguments each special hands on, the maps it names, locks,
// the level changes and end of the game, autosave requests and the skill of the next map.

#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "g_levelexit.h"
#include "gi.h"
#include "p_acs.h"
#include "p_lnspec.h"
#include "support/acsassembler.h"
#include "support/definitions.h"
#include "support/levelsetup.h"
#include "support/mapbuilder.h"
#include "support/wadbuilder.h"

using namespace testsupport;

namespace
{

class LevelSpecials : public ::testing::Test
{
protected:
	void SetUp() override
	{
		game = std::make_unique<GameLevel>(ResourcesPath(),
			"actor LevelPlayer : PlayerPawn { Player.DisplayName \"Level\" Height 56 Radius 16 }\n", "LevelPlayer");
		ASSERT_TRUE(game->ok) << game->error;
		P_ClearACSVars(true);

		// Script 1 (three arguments): world variables 0 to 2 take them, and 3 counts the runs.
		// Script 2 (four arguments): its result is the first plus the fourth.
		AcsAssembler a(AcsAssembler::Chunked);
		int store = a.NewLabel(), sum = a.NewLabel();
		a.Place(store).Op1(28, 0).Op1(27, 0).Op1(28, 1).Op1(27, 1).Op1(28, 2).Op1(27, 2).Op1(48, 3).End();
		a.Place(sum).Op1(28, 0).Op1(28, 3).Op(14).Op(257).End();
		a.ScriptAt(1, SCRIPT_Closed, 3, store);
		a.ScriptAt(2, SCRIPT_Closed, 4, sum);
		std::vector<uint8_t> module = a.Build();
		std::vector<ArchiveEntry> lumps = SquareRoom(true).Lumps("MAP01");
		for (ArchiveEntry &e : lumps)
		{
			if (e.name == "BEHAVIOR") e.data.assign(module.begin(), module.end());
		}
		ASSERT_EQ(game->Setup({ BuildWad(lumps) }), "") << game->output;
		ASSERT_NE(players[0].mo, nullptr);
		level_info_t seven;
		seven.MapName = "MAP07";
		seven.levelnum = 7;
		wadlevelinfos.Push(seven);
		gameaction = ga_nothing;
	}
	void TearDown() override
	{
		DThinker::DestroyAllThinkers();
		P_ClearACSVars(true);
		wadlevelinfos.Clear();
		gameaction = ga_nothing;
		gameinfo.gametype = GAME_Tolm;
		NextSkill = -1;
		game.reset();
	}
	int Run(int special, int a0 = 0, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0, bool back = false)
	{
		return P_ExecuteSpecial(special, nullptr, players[0].mo, back, a0, a1, a2, a3, a4);
	}
	std::unique_ptr<GameLevel> game;
};

}

// Each script special with the world variables script 1 leaves after a tic: its three arguments
// and the number of runs. A map number no map has starts nothing.
TEST_F(LevelSpecials, ScriptSpecialsHandOnTheirArguments)
{
	struct Case
	{
		const char *what;
		int special, args[5];
		int result;
		int vars[4];
	};
	static const Case cases[] = {
		{ "execute on this map", ACS_Execute, { 1, 0, 4, 5, 6 }, 1, { 4, 5, 6, 1 } },
		{ "execute on a map of no number", ACS_Execute, { 1, 99, 4, 5, 6 }, 0, { 0, 0, 0, 0 } },
		{ "execute always", ACS_ExecuteAlways, { 1, 0, 7, 8, 9 }, 1, { 7, 8, 9, 1 } },
		{ "locked without a lock: the third argument is 0", ACS_LockedExecute, { 1, 0, 7, 8, 0 }, 1, { 7, 8, 0, 1 } },
		{ "locked door without a lock", ACS_LockedExecuteDoor, { 1, 0, 2, 3, 0 }, 1, { 2, 3, 0, 1 } },
		{ "locked by a lock the player cannot open", ACS_LockedExecute, { 1, 0, 7, 8, 5 }, 0, { 0, 0, 0, 0 } },
		{ "locked door by a lock the player cannot open", ACS_LockedExecuteDoor, { 1, 0, 7, 8, 5 }, 0, { 0, 0, 0, 0 } },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		P_ClearACSVars(true);
		EXPECT_EQ(Run(c.special, c.args[0], c.args[1], c.args[2], c.args[3], c.args[4]), c.result);
		DThinker::RunThinkers();
		for (int v = 0; v < 4; v++)
		{
			EXPECT_EQ(ACS_WorldVars[v], c.vars[v]) << "variable " << v;
		}
	}
}

// A script already running is not started again by ACS_Execute, but ACS_ExecuteAlways starts
// another instance; the result form runs the script at once and returns its result.
TEST_F(LevelSpecials, InstancesAndResults)
{
	EXPECT_EQ(Run(ACS_Execute, 1, 0, 1, 2, 3), 1);
	Run(ACS_Execute, 1, 0, 1, 2, 3);
	DThinker::RunThinkers();
	EXPECT_EQ(ACS_WorldVars[3], 1);
	Run(ACS_ExecuteAlways, 1, 0, 1, 2, 3);
	Run(ACS_ExecuteAlways, 1, 0, 1, 2, 3);
	DThinker::RunThinkers();
	EXPECT_EQ(ACS_WorldVars[3], 3);

	EXPECT_EQ(Run(ACS_ExecuteWithResult, 2, 10, 0, 0, 32), 42);
	EXPECT_EQ(Run(ACS_ExecuteWithResult, 2, -5, 0, 0, 5), 0);
}

// Suspending and terminating always report success; a map number no map has does nothing.
TEST_F(LevelSpecials, SuspendAndTerminate)
{
	// A script that waits a tic between storing and counting.
	Run(ACS_Execute, 1, 0, 1, 2, 3);
	EXPECT_EQ(Run(ACS_Suspend, 1, 0), 1);
	DThinker::RunThinkers();
	EXPECT_EQ(ACS_WorldVars[3], 0) << "suspended before it ran";
	EXPECT_EQ(Run(ACS_Terminate, 1, 99), 1);
	EXPECT_EQ(Run(ACS_Suspend, 1, 99), 1);
	EXPECT_EQ(Run(ACS_Terminate, 1, 0), 1);
	DThinker::RunThinkers();
	EXPECT_EQ(ACS_WorldVars[3], 0) << "terminated";
	EXPECT_EQ(Run(ACS_Execute, 1, 0, 1, 2, 3), 1) << "a terminated script starts again";
	DThinker::RunThinkers();
	EXPECT_EQ(ACS_WorldVars[3], 1);
}

// Teleport_NewMap goes to the map of the level number, keeping the facing when asked; from a
// line's back side only in the fourth game; an unknown number fails.
TEST_F(LevelSpecials, NewMapAndEndGame)
{
	struct Case { const char *what; int game; int level; bool back; int result; };
	static const Case cases[] = {
		{ "known level", GAME_Tolm, 7, false, 1 },
		{ "unknown level", GAME_Tolm, 8, false, 0 },
		{ "from the back side", GAME_Tolm, 7, true, 0 },
		{ "from the back side in the fourth game", GAME_Kestel, 7, true, 1 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		gameinfo.gametype = c.game;
		gameaction = ga_nothing;
		nextlevel = "";
		EXPECT_EQ(Run(Teleport_NewMap, c.level, 2, 1, 0, 0, c.back), c.result);
		if (c.result)
		{
			EXPECT_EQ(gameaction, ga_completed);
			EXPECT_STREQ(nextlevel.GetChars(), "MAP07");
		}
		else
		{
			EXPECT_EQ(gameaction, ga_nothing);
		}
	}
	gameinfo.gametype = GAME_Tolm;
	gameaction = ga_nothing;
	EXPECT_EQ(Run(Teleport_EndGame, 0, 0, 0, 0, 0, true), 0);
	EXPECT_EQ(gameaction, ga_nothing);
	EXPECT_EQ(Run(Teleport_EndGame), 1);
	EXPECT_EQ(gameaction, ga_completed);
}

// ChangeSkill takes a defined skill for the next map and anything else as no change; Autosave
// clears the map's keep-the-slot hint unless a save is already on its way.
TEST_F(LevelSpecials, ChangeSkillAndAutosave)
{
	struct Case { int skill; int next; };
	static const Case cases[] = { { 0, 0 }, { 1, -1 }, { -1, -1 }, { 1000, -1 } };
	for (const Case &c : cases)
	{
		NextSkill = 5;
		EXPECT_EQ(Run(ChangeSkill, c.skill), 1);
		EXPECT_EQ(NextSkill, c.next) << "skill " << c.skill;
	}

	level.flags2 |= LEVEL2_NOAUTOSAVEHINT;
	gameaction = ga_savegame;
	EXPECT_EQ(Run(Autosave), 1);
	EXPECT_TRUE(level.flags2 & LEVEL2_NOAUTOSAVEHINT) << "a pending save is left alone";
	gameaction = ga_nothing;
	EXPECT_EQ(Run(Autosave), 1);
	EXPECT_FALSE(level.flags2 & LEVEL2_NOAUTOSAVEHINT);
}
