// Tests of spawn numbers and conversation ids: their MAPINFO sections with messages and errors,
// the class tables built from them, the lookup of a spawn number and the dump commands.
#include <gtest/gtest.h>
#include <limits.h>
#include <string>

#include "p_things.h"
#include "g_mapinfo.h"
#include "dobjtype.h"
#include "gamestat.h"
#include "w_wad.h"
#include "support/consolecapture.h"
#include "support/mapinfo.h"
#include "support/tempfile.h"

using namespace testsupport;

class SpawnNumberTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { PClass::StaticInit(); }
	void SetUp() override { ResetMapInfoState(); }
	void TearDown() override
	{
		SpawnableThings.Clear();
		KestelTypes.Clear();
		ResetMapInfoState();
		Wads.DeleteAll();
	}
	void Parse(const std::string &text) { ParseMapInfoText(dir, text); }

	TempDir dir;
};

TEST_F(SpawnNumberTest, SectionsFillTheTables)
{
	std::string out = CaptureConsole([&] {
		Parse("spawnnums {\n  5 = \"Thinker\"\n  6 = \"None\"\n  5 = \"Object\"\n  -2 = \"Thinker\"\n}\n"
			"conversationids { 10 = \"Thinker\" }\n");
	});
	EXPECT_NE(out.find("line 4:\nSpawn number 5 defined more than once"), std::string::npos) << out;
	EXPECT_NE(out.find("line 5:\nSpawn number must be positive, got -2"), std::string::npos) << out;
	InitSpawnablesFromMapinfo();
	ASSERT_NE(SpawnableThings.CheckKey(5), nullptr);
	EXPECT_EQ(*SpawnableThings.CheckKey(5), PClass::FindClass("Object"));
	EXPECT_EQ(SpawnableThings.CheckKey(6), nullptr);		// None maps nothing
	EXPECT_EQ(P_GetSpawnableType(5), PClass::FindClass("Object"));
	EXPECT_EQ(P_GetSpawnableType(7), nullptr);
	ASSERT_NE(KestelTypes.CheckKey(10), nullptr);
	EXPECT_EQ(*KestelTypes.CheckKey(10), PClass::FindClass("Thinker"));
}

// Blocks of later lumps replace numbers quietly; only a repeat within one block is warned about.
TEST_F(SpawnNumberTest, LaterLumpsReplaceQuietly)
{
	LoadCoreAndWads(dir, { { "mapinfo/base.txt",
		"skill a { }\nepisode MAP01 { }\nspawnnums { 3 = \"Thinker\" }" } }, {
		{ { "MAPINFO", "spawnnums { 3 = \"Object\" }" } },
	});
	std::string out = CaptureConsole([&] { G_ParseMapInfo("mapinfo/base.txt"); });
	EXPECT_EQ(out.find("more than once"), std::string::npos) << out;
	InitSpawnablesFromMapinfo();
	EXPECT_EQ(P_GetSpawnableType(3), PClass::FindClass("Object"));
}

// A negative number stands for a class by the index of its name; indices outside the name table
// find nothing.
TEST_F(SpawnNumberTest, NegativeNumbersAreNameIndices)
{
	EXPECT_EQ(P_GetSpawnableType(-int(FName("Thinker").GetIndex())), PClass::FindClass("Thinker"));
	EXPECT_EQ(P_GetSpawnableType(-int(FName("NoClassOfThisName").GetIndex())), nullptr);
	EXPECT_EQ(P_GetSpawnableType(-0x7fffff00), nullptr);
	EXPECT_EQ(P_GetSpawnableType(INT_MIN), nullptr);
}

TEST_F(SpawnNumberTest, ErrorsAndUnknownClasses)
{
	EXPECT_NE(ErrorOf([&] { Parse("spawnnums { x = \"Thinker\" }"); }).find("Number expected"), std::string::npos);
	ResetMapInfoState();
	EXPECT_NE(ErrorOf([&] { Parse("map MAP01 \"A\"\nconversationids { }"); })
		.find("conversationids definitions not supported with old MAPINFO syntax"), std::string::npos);
	ResetMapInfoState();
	Parse("conversationids { 1 = \"Missing\" 2 = \"AlsoMissing\" }");
	std::string err;
	std::string out = CaptureConsole([&] { err = ErrorOf([] { InitSpawnablesFromMapinfo(); }); });
	EXPECT_EQ(err, "2 unknown actor classes found");
	EXPECT_NE(out.find("Unknown actor class Missing"), std::string::npos) << out;
}

TEST_F(SpawnNumberTest, DumpsAreSortedByNumber)
{
	Parse("spawnnums { 30 = \"Thinker\" 4 = \"Object\" 12 = \"Thinker\" }");
	InitSpawnablesFromMapinfo();
	gamestate_t saved = gamestate;
	gamestate = GS_FULLCONSOLE;
	EXPECT_EQ(RunConsole("dumpspawnables"), "4 Object\n12 Thinker\n30 Thinker\n");
	EXPECT_EQ(RunConsole("dumpconversationids"), "");
	gamestate = saved;
}
