// Loading scripts from a map's header while the map is set up: the [scripts] and [level info]
// sections, QSGLOBAL, the drowning rule, the ignore key, the things scripts name by index, and the
// level script's first run.

#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "support/definitions.h"
#include "support/levelsetup.h"
#include "support/mapbuilder.h"
#include "support/scripttext.h"
#include "support/wadbuilder.h"
#include "actor.h"
#include "g_level.h"
#include "t_script.h"

using namespace testsupport;

namespace
{

const char *const TestActors =
	"actor ScriptPlayer : PlayerPawn {\n radius 16\n height 56\n states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n"
	"actor ScriptLamp 2028 {\n radius 16\n height 16\n states {\n Spawn:\n  COLU A -1\n  stop\n }\n}\n";

class QsLoad : public ::testing::Test
{
protected:
	void SetUp() override
	{
		game = std::make_unique<GameLevel>(ResourcesPath(), TestActors, "ScriptPlayer");
		ASSERT_TRUE(game->ok) << game->error;
	}
	void TearDown() override
	{
		game.reset();
	}
	// The square room with two lamps (and one thing of no class), its header holding header, and
	// further lumps of the WAD after it.
	std::string Setup(const std::string &header, const std::vector<ArchiveEntry> &extra = {})
	{
		MapBuilder map = SquareRoom();
		MapThing lamp;
		lamp.type = 2028;
		lamp.x = 32;
		lamp.y = 32;
		map.Thing(lamp);
		lamp.type = 29999;
		map.Thing(lamp);
		lamp.type = 2028;
		lamp.x = -32;
		map.Thing(lamp);
		std::vector<ArchiveEntry> lumps = map.Lumps("MAP01");
		lumps[0].data = header;
		lumps.insert(lumps.end(), extra.begin(), extra.end());
		// The level set-up alone does not read the map definition's air supply: give it one.
		level.airsupply = 700;
		std::string error = game->Setup({ BuildWad(lumps) });
		output = game->output;
		return error;
	}
	std::unique_ptr<GameLevel> game;
	std::string output;
};

}

TEST_F(QsLoad, HeaderSetsTheLevelAndRunsTheLevelScript)
{
	ASSERT_EQ(Setup("; a comment line\n[level info]\r\nlevelname = The Hall // old name\n  gravity = 50\n"
		"partime = 45\nnextlevel = MAP07\nnextsecret = MAP09\nunknownkey = 1\n[Scripts]\nint n = 5;\n"
		"print(\"level script ran \", n);\nscript 1\n{\nprint(\"one\");\n}\n"), "") << output;
	EXPECT_NE(output.find("level script ran 5\n"), std::string::npos) << output;
	EXPECT_STREQ(level.LevelName.GetChars(), "The Hall ");
	EXPECT_FLOAT_EQ(level.gravity, 400.f);
	EXPECT_EQ(level.partime, 45);
	EXPECT_STREQ(level.NextMap.GetChars(), "MAP07");
	EXPECT_STREQ(level.NextSecretMap.GetChars(), "MAP09");

	DQuindleThinker *th = DQuindleThinker::ActiveThinker;
	ASSERT_NE(th, nullptr);
	EXPECT_EQ(VariableText(th->levelScript, "n"), "int:5");
	ASSERT_NE(th->levelScript->childScripts[1], nullptr);
	// A classic map with scripts in its own header and no drown key does not drown.
	EXPECT_EQ(level.airsupply, 0);
}

TEST_F(QsLoad, ScriptsNameMapThingsBySpawnIndex)
{
	ASSERT_EQ(Setup("[scripts]\n"), "") << output;
	DQuindleThinker *th = DQuindleThinker::ActiveThinker;
	ASSERT_NE(th, nullptr);
	// Every map thing has its entry, also the one that did not spawn.
	ASSERT_GE(th->spawnedThings.Size(), 3u);
	unsigned n = th->spawnedThings.Size();
	EXPECT_EQ(th->spawnedThings[n - 2], nullptr);
	ASSERT_NE(th->spawnedThings[n - 1], nullptr);
	EXPECT_STREQ(th->spawnedThings[n - 1]->GetClass()->TypeName.GetChars(), "ScriptLamp");
	EXPECT_EQ(Eval("mobjvalue(" + std::to_string(n - 1) + ")"), "mobj");
	EXPECT_EQ(Eval("stringvalue(mobjvalue(" + std::to_string(n - 1) + "))"), "string:ScriptLamp");
	EXPECT_EQ(Eval("stringvalue(mobjvalue(" + std::to_string(n) + "))"), "string:<no object>");
}

TEST_F(QsLoad, LevelInfoAloneMakesNoThinker)
{
	ASSERT_EQ(Setup("[level info]\nlevelname = Only Info\n"), "") << output;
	EXPECT_EQ(DQuindleThinker::ActiveThinker, nullptr);
	EXPECT_STREQ(level.LevelName.GetChars(), "Only Info");
}

TEST_F(QsLoad, IgnoreStopsReadingTheHeader)
{
	ASSERT_EQ(Setup("[level info]\nignore = 1\nlevelname = Not Read\n[scripts]\nprint(\"no\");\n"), "") << output;
	EXPECT_EQ(DQuindleThinker::ActiveThinker, nullptr);
	EXPECT_STRNE(level.LevelName.GetChars(), "Not Read");
}

TEST_F(QsLoad, GlobalLumpServesMapsWithoutHeaderText)
{
	ASSERT_EQ(Setup("", { { "QSGLOBAL", "[scripts]\nint g = 2;\n" } }), "") << output;
	DQuindleThinker *th = DQuindleThinker::ActiveThinker;
	ASSERT_NE(th, nullptr);
	EXPECT_EQ(VariableText(th->levelScript, "g"), "int:2");
	// Scripts from the global lump leave drowning on.
	EXPECT_EQ(level.airsupply, 700);
}

TEST_F(QsLoad, DrownKeyKeepsTheAirSupply)
{
	ASSERT_EQ(Setup("[level info]\ndrown = 1\n[scripts]\n"), "") << output;
	ASSERT_NE(DQuindleThinker::ActiveThinker, nullptr);
	EXPECT_EQ(level.airsupply, 700);
}

TEST_F(QsLoad, BadLevelInfoValueStopsTheMap)
{
	EXPECT_NE(Setup("[level info]\npartime 45\n"), "");
}

TEST_F(QsLoad, LevelScriptErrorsDoNotStopTheMap)
{
	ASSERT_EQ(Setup("[scripts]\nint a = 1 / 0;\n"), "") << output;
	EXPECT_NE(output.find("Script -1, line 0: divide by zero\n"), std::string::npos) << output;
	EXPECT_NE(DQuindleThinker::ActiveThinker, nullptr);
}

TEST_F(QsLoad, ConsoleCommandLinesAreEmulated)
{
	// The value keeps everything after the "=" up to a comment; later keys still apply.
	ASSERT_EQ(Setup("[level info]\nconsolecmd = gr_fogcolor 0000ff; gravity 0.25 // slow\nlevelname = After\n"), "")
		<< output;
	EXPECT_FLOAT_EQ(level.gravity, 200.f);
	EXPECT_EQ(level.fadeto, 0x0000ffu);
	EXPECT_STREQ(level.LevelName.GetChars(), "After");
}

TEST_F(QsLoad, ConsoleCommandWithoutItsNumberStopsTheMap)
{
	EXPECT_NE(Setup("[level info]\nconsolecmd = gravity\n"), "");
}
