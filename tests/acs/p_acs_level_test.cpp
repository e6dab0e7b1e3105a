// A map whose BEHAVIOR lump holds a compiled script module: the real level set-up loads it and
// starts its open script, which the level's thinkers then run, and the player's enter script.
#include <gtest/gtest.h>

#include "support/acsassembler.h"
#include "support/definitions.h"
#include "support/levelsetup.h"
#include "support/mapbuilder.h"
#include "support/wadbuilder.h"

#include "d_player.h"
#include "dthinker.h"
#include "p_mapthings.h"
#include "p_acs.h"

using namespace testsupport;

namespace
{

const char *const LevelActors =
	"actor ScriptPlayer : PlayerPawn {\n radius 16\n height 56\n states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n";

TEST(LevelScripts, OpenScriptRunsWithTheLevel)
{
	GameLevel game(ResourcesPath(), LevelActors, "ScriptPlayer");
	ASSERT_TRUE(game.ok) << game.error;
	P_ClearACSVars(true);

	// An open script: world variable 0 = 7, one tic later world variable 1 = 6 * 7; and a closed one.
	AcsAssembler a(AcsAssembler::Chunked);
	int open = a.NewLabel(), closed = a.NewLabel();
	a.Place(open).Push(7).Op1(27, 0).Op(56).Imm(1).Push(6).Op1(30, 0).Op(16).Op1(27, 1).End();
	a.Place(closed).Push(1).Op1(27, 2).End();
	int enter = a.NewLabel();
	a.Place(enter).Op1(48, 3).End();
	a.ScriptAt(1, SCRIPT_Open, 0, open);
	a.ScriptAt(2, SCRIPT_Closed, 0, closed);
	a.ScriptAt(3, SCRIPT_Enter, 0, enter);
	std::vector<uint8_t> module = a.Build();

	std::vector<ArchiveEntry> lumps = SquareRoom(true).Lumps("MAP01");
	for (ArchiveEntry &e : lumps)
	{
		if (e.name == "BEHAVIOR") e.data.assign(module.begin(), module.end());
	}
	ASSERT_EQ(game.Setup({ BuildWad(lumps) }), "") << game.output;
	ASSERT_EQ(FBehavior::StaticModuleCount(), 1);
	EXPECT_EQ(ACS_WorldVars[0], 0);
	DThinker::RunThinkers();
	EXPECT_EQ(ACS_WorldVars[0], 7);
	EXPECT_EQ(ACS_WorldVars[1], 0);
	DThinker::RunThinkers();
	EXPECT_EQ(ACS_WorldVars[1], 42);
	EXPECT_EQ(ACS_WorldVars[2], 0);
	EXPECT_EQ(ACS_WorldVars[3], 1) << "the player entering the level starts the enter script once";
	P_ClearACSVars(true);
}

// A player respawning starts the respawn scripts with the new body; a second body for a living
// player takes the items and the old body's scripts stop, and the enter scripts start again.
TEST(LevelScripts, RespawnScriptsAndBodiesThatGiveWay)
{
	GameLevel game(ResourcesPath(), LevelActors, "ScriptPlayer");
	ASSERT_TRUE(game.ok) << game.error;
	P_ClearACSVars(true);

	AcsAssembler a(AcsAssembler::Chunked);
	int enter = a.NewLabel(), respawn = a.NewLabel(), waits = a.NewLabel();
	a.Place(enter).Op1(48, 3).End();
	a.Place(respawn).Op1(48, 4).End();
	a.Place(waits).Op(56).Imm(5).Push(1).Op1(27, 5).End();
	a.ScriptAt(3, SCRIPT_Enter, 0, enter);
	a.ScriptAt(4, SCRIPT_Respawn, 0, respawn);
	a.ScriptAt(5, SCRIPT_Closed, 0, waits);
	std::vector<uint8_t> module = a.Build();
	std::vector<ArchiveEntry> lumps = SquareRoom(true).Lumps("MAP01");
	for (ArchiveEntry &e : lumps)
	{
		if (e.name == "BEHAVIOR") e.data.assign(module.begin(), module.end());
	}
	ASSERT_EQ(game.Setup({ BuildWad(lumps) }), "") << game.output;
	DThinker::RunThinkers();
	EXPECT_EQ(ACS_WorldVars[3], 1);
	EXPECT_EQ(ACS_WorldVars[4], 0);

	// The waiting script belongs to the first body; a second body for the same living player
	// stops it.
	APlayerPawn *first = players[0].mo;
	ASSERT_NE(first, nullptr);
	P_StartScript(first, nullptr, 5, nullptr, nullptr, 0, 0);
	players[0].playerState = PST_LIVE;
	APlayerPawn *second = P_SpawnPlayer(&playerstarts[0], 0);
	ASSERT_NE(second, nullptr);
	ASSERT_NE(second, first);
	for (int i = 0; i < 10; i++) DThinker::RunThinkers();
	EXPECT_EQ(ACS_WorldVars[5], 0) << "the old body's script was stopped";
	EXPECT_EQ(ACS_WorldVars[3], 2);

	players[0].playerState = PST_REBORN;
	APlayerPawn *reborn = P_SpawnPlayer(&playerstarts[0], 0);
	ASSERT_NE(reborn, nullptr);
	DThinker::RunThinkers();
	EXPECT_EQ(ACS_WorldVars[4], 1);
	EXPECT_EQ(ACS_WorldVars[3], 2);

	// A temporary body starts nothing.
	P_SpawnPlayer(&playerstarts[0], 0, PSPAWN_TEMPPLAYER);
	DThinker::RunThinkers();
	EXPECT_EQ(ACS_WorldVars[3], 2);
	EXPECT_EQ(ACS_WorldVars[4], 1);
	P_ClearACSVars(true);
}

}
