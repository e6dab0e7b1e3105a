// A map whose BEHAVIOR lump holds a compiled script module: the real level set-up loads it and
// starts its open script, which the level's thinkers then run, and the player's enter script.
#include <gtest/gtest.h>

#include "support/acsassembler.h"
#include "support/definitions.h"
#include "support/levelsetup.h"
#include "support/mapbuilder.h"
#include "support/wadbuilder.h"

#include "dthinker.h"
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

}
