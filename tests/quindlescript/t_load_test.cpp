// Loading scripts from a map's header while the map is set up: the [scripts] and [level info]
// sections, QSGLOBAL, the drowning rule, the ignore key, the things scripts name by index, and the
// level script's first run.

#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/levelsetup.h"
#include "support/mapbuilder.h"
#include "support/scripttext.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"
#include "actor.h"
#include "g_level.h"
#include "gi.h"
#include "t_load.h"
#include "w_wad.h"
#include "xlat.h"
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

// A levelname or consolecmd line with no "=" or nothing after it has an empty value.
TEST_F(QsLoad, KeysWithoutAValueTakeAnEmptyOne)
{
	struct Case { const char *lines; const char *name; };
	static const Case cases[] = {
		{ "levelname = First\nlevelname\n", "" },
		{ "levelname = First\nlevelname =\n", "" },
		{ "levelname = First\nconsolecmd\nconsolecmd =\n", "First" },
	};
	for (const Case &c : cases)
	{
		ASSERT_EQ(Setup(std::string("[level info]\n") + c.lines), "") << c.lines << output;
		EXPECT_STREQ(level.LevelName.GetChars(), c.name) << c.lines;
	}
}

TEST_F(QsLoad, ConsoleCommandWithoutItsNumberStopsTheMap)
{
	EXPECT_NE(Setup("[level info]\nconsolecmd = gravity\n"), "");
}

// T_LoadScripts for a map without header text, with the lumps of wad as the game's: its
// QSGLOBAL, if any, gives the map its scripts.
static void LoadScriptsOfNoMap(const TempFile &wad)
{
	TArray<FString> names;
	names.Push(wad.c_str());
	Wads.InitMultipleFiles(names);
	CaptureConsole([] { T_LoadScripts(nullptr); });
}

// The map option qs_nocheckposition of the map's definition reaches the script thinker.
TEST(QsLoadOptions, NoCheckPositionComesFromTheMapDefinition)
{
	InitScripts();
	TempFile wad(BuildWad({ { "QSGLOBAL", "[scripts]\n" } }));
	for (int option : { -1, 0, 1 })
	{
		level_info_t info;
		if (option >= 0)
		{
			info.GetOptData<FQsOptions>("quindlescript")->noCheckPosition = option != 0;
		}
		level.info = &info;
		LoadScriptsOfNoMap(wad);
		DQuindleThinker *th = DQuindleThinker::ActiveThinker;
		ASSERT_NE(th, nullptr) << option;
		EXPECT_EQ(th->noCheckPosition, option == 1) << option;
		th->Destroy();
	}
	level = FLevelLocals();
}

// Line types 270 and 272 of the first two games' classic maps trade their translations so that
// the one that starts scripts (special 158) is on 272 after a map with scripts and on 270 after one
// without; any other game, map format or translator of the map's own leaves them, as does a table
// too short to hold both.
TEST(QsLoadLineTypes, TheScriptLineTypeFollowsWhetherTheMapHasScripts)
{
	InitScripts();
	TempFile withScripts(BuildWad({ { "QSGLOBAL", "[scripts]\n" } }));
	TempFile without(BuildWad({ { "OTHER", "x" } }));
	const uint32_t savedGame = gameinfo.gametype;
	level_info_t info;
	level.info = &info;

	// Each row: the game, the map's translator, its format, the table's size, and for maps loaded
	// in turn (with scripts or not) the line type that then carries special 158.
	struct Step { bool scripts; int expected; };
	struct Case
	{
		const char *what;
		uint32_t game;
		const char *translator;
		int maptype;
		unsigned size;
		std::vector<Step> steps;
	};
	const Case cases[] = {
		{ "first game", GAME_Tolm, "", MAPTYPE_TOLM, 273,
			{ { false, 270 }, { true, 272 }, { true, 272 }, { false, 270 }, { false, 270 } } },
		{ "second game", GAME_Umbrane, "", MAPTYPE_TOLM, 300, { { true, 272 }, { false, 270 } } },
		{ "other game", GAME_Kestel, "", MAPTYPE_TOLM, 273, { { true, 270 } } },
		{ "own translator", GAME_Tolm, "XLAT", MAPTYPE_TOLM, 273, { { true, 270 } } },
		{ "text map", GAME_Tolm, "", MAPTYPE_TXMF, 273, { { true, 270 } } },
		{ "short table", GAME_Tolm, "", MAPTYPE_TOLM, 272, { { true, 270 } } },
	};
	for (const Case &c : cases)
	{
		gameinfo.gametype = c.game;
		info.Translator = c.translator;
		level.maptype = c.maptype;
		SimpleLineTranslations.Clear();
		SimpleLineTranslations.Resize(c.size);
		SimpleLineTranslations[270].special = 158;
		SimpleLineTranslations[270].args[0] = 7;
		for (size_t i = 0; i < c.steps.size(); i++)
		{
			const Step &step = c.steps[i];
			LoadScriptsOfNoMap(step.scripts ? withScripts : without);
			EXPECT_EQ(DQuindleThinker::ActiveThinker != nullptr, step.scripts) << c.what << ", map " << i;
			if (DQuindleThinker::ActiveThinker != nullptr)
			{
				DQuindleThinker::ActiveThinker->Destroy();
			}
			int other = step.expected == 270 ? 272 : 270;
			if (step.expected < int(SimpleLineTranslations.Size()))
			{
				// The entries trade whole.
				EXPECT_EQ(SimpleLineTranslations[step.expected].special, 158) << c.what << ", map " << i;
				EXPECT_EQ(SimpleLineTranslations[step.expected].args[0], 7) << c.what << ", map " << i;
			}
			if (other < int(SimpleLineTranslations.Size()))
			{
				EXPECT_EQ(SimpleLineTranslations[other].special, 0) << c.what << ", map " << i;
			}
		}
	}
	SimpleLineTranslations.Clear();
	gameinfo.gametype = savedGame;
	level = FLevelLocals();
}

// A restart makes the classes of the definitions anew, and the game then loaded may define others:
// the thing-type numbers of scripts name the classes of the game whose map is loading.
TEST(QsLoadThingTypes, TypeNumbersNameTheClassesOfTheLoadedGame)
{
	// No definitions of the engine's define the class of type 97.
	const std::string stalagtite = "actor Slalagtite {\n radius 16\n height 40\n states {\n Spawn:\n  COLU A -1\n"
		"  stop\n }\n}\n";
	for (bool defined : { false, true })
	{
		GameLevel game(ResourcesPath(), std::string(TestActors) + (defined ? stalagtite : ""), "ScriptPlayer");
		ASSERT_TRUE(game.ok) << game.error;
		std::vector<ArchiveEntry> lumps = SquareRoom().Lumps("MAP01");
		lumps[0].data = "[scripts]\n";
		ASSERT_EQ(game.Setup({ BuildWad(lumps) }), "") << game.output;
		svalue_t type;
		type.SetInt(1);
		EXPECT_EQ(T_GetMobjType(type), PClass::FindClass("RodoveZuz")) << defined;
		EXPECT_EQ(Eval("spawn(97, 0, 0)"), defined ? "mobj" : "error:unknown object type: 97");
	}
}
