// Tests of editor numbers: the tolmednums section with its classes, special map things, line
// specials and arguments, its messages and errors, how the entries become TolmEdMap once classes
// exist, and the dumpmapthings command.
#include <gtest/gtest.h>
#include <string>

#include "g_mapinfo.h"
#include "gamestat.h"
#include "engineerrors.h"
#include "dobjtype.h"
#include "info.h"
#include "w_wad.h"
#include "support/consolecapture.h"
#include "support/mapinfo.h"
#include "support/tempfile.h"

using namespace testsupport;

class EditorNumberTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { PClass::StaticInit(); }
	void SetUp() override { ResetMapInfoState(); }
	void TearDown() override
	{
		TolmEdMap.Clear();
		ResetMapInfoState();
		Wads.DeleteAll();
	}
	void Parse(const std::string &text) { ParseMapInfoText(dir, text); }

	// Parses and resolves; the class "Thinker" always exists.
	FTolmEdEntry *Entry(int ednum)
	{
		return TolmEdMap.CheckKey(ednum);
	}

	TempDir dir;
};

// Each row: one entry and what it stores.
TEST_F(EditorNumberTest, EntriesAndTheirArguments)
{
	struct Case { const char *entry; bool hasclass; int special; int argsdefined; int args[5]; };
	const Case cases[] = {
		{ "\"Thinker\"", true, -1, 0, { 0, 0, 0, 0, 0 } },
		{ "\"Thinker\", 5, 6", true, 0, 5, { 5, 6, 0, 0, 0 } },
		{ "\"Thinker\", 5, +", true, 0, 1, { 5, 0, 0, 0, 0 } },
		{ "\"Thinker\", 1, 2, 3, 4, 5", true, 0, 5, { 1, 2, 3, 4, 5 } },
		{ "\"Thinker\", +", true, 0, 0, { 0, 0, 0, 0, 0 } },
		{ "\"$Player1Start\"", false, 1, 0, { 0, 0, 0, 0, 0 } },
		{ "\"$playerdeathmatchstart\"", false, -99, 0, { 0, 0, 0, 0, 0 } },
		{ "\"$DeathmatchStart\"", false, 9, 0, { 0, 0, 0, 0, 0 } },
		{ "\"$VertexCeilingZ\"", false, 24, 0, { 0, 0, 0, 0, 0 } },
		{ "\"$SSeqOverride\", 3", false, 10, 5, { 3, 0, 0, 0, 0 } },
		// A line special leaves a special map thing what it is; the arguments still apply.
		{ "\"$Player1Start\", \"Door_Open\", 7, 16", false, 1, 5, { 7, 16, 0, 0, 0 } },
	};
	for (const Case &c : cases)
	{
		ResetMapInfoState();
		std::string err = ErrorOf([&] { Parse(std::string("tolmednums { 500 = ") + c.entry + " }"); });
		if (c.special == -99)
		{
			EXPECT_NE(err.find("Unknown keyword '$playerdeathmatchstart'"), std::string::npos) << err;
			continue;
		}
		ASSERT_EQ(err, "") << c.entry;
		InitActorNumsFromMapinfo();
		FTolmEdEntry *e = Entry(500);
		ASSERT_NE(e, nullptr) << c.entry;
		EXPECT_EQ(e->Type != nullptr, c.hasclass) << c.entry;
		EXPECT_EQ(e->Special, c.special) << c.entry;
		EXPECT_EQ(e->ArgsDefined, c.argsdefined) << c.entry;
		for (int i = 0; i < 5; i++) EXPECT_EQ(e->Args[i], c.args[i]) << c.entry << " arg " << i;
	}
}

TEST_F(EditorNumberTest, LineSpecialsWithTheirArgumentCounts)
{
	std::string out = CaptureConsole([&] {
		Parse("tolmednums {\n"
			"  600 = \"Thinker\", \"Door_Open\", 7, 16\n"
			"  601 = \"Thinker\", \"No_Such_Special\", 1\n"
			"  602 = \"Thinker\", \"Door_Open\"\n"
			"  603 = \"Thinker\", \"Door_Open\", 1, 2, 3, 4, 5\n"
			"  600 = \"Thinker\", \"Door_Open\", 8, 16\n"
			"  604 = \"$Player2Start\", \"Door_Open\", 1\n"
			"}\n");
	});
	EXPECT_NE(out.find("Invalid special Door_Open for Editor Number 604"), std::string::npos) << out;
	EXPECT_NE(out.find("Invalid special No_Such_Special for Editor Number 601"), std::string::npos) << out;
	EXPECT_NE(out.find("Incorrect number of args for special Door_Open, min = "), std::string::npos) << out;
	EXPECT_NE(out.find("found = 0"), std::string::npos) << out;
	EXPECT_NE(out.find("found = 5"), std::string::npos) << out;
	EXPECT_NE(out.find("Editor Number 600 defined more than once"), std::string::npos) << out;
	EXPECT_NE(out.find("line 6"), std::string::npos) << out;
	InitActorNumsFromMapinfo();
	FTolmEdEntry *e = Entry(600);
	ASSERT_NE(e, nullptr);
	EXPECT_GT(e->Special, 0);
	EXPECT_EQ(e->Args[0], 8);		// the later entry won
	EXPECT_EQ(e->ArgsDefined, 5);
}

// A number too large for 32 bits is warned about once and keeps its low 32 bits, also as the
// first argument, which is looked at before it is known to be one.
TEST_F(EditorNumberTest, OversizedArgumentsAreWarnedAboutOnce)
{
	std::string out = CaptureConsole([&] { Parse("tolmednums { 610 = \"Thinker\", 99999999999, 4294967297 }"); });
	size_t warnings = 0;
	for (size_t at = out.find("does not fit in 32 bits"); at != std::string::npos;
		at = out.find("does not fit in 32 bits", at + 1))
	{
		warnings++;
	}
	EXPECT_EQ(warnings, 2u) << out;
	InitActorNumsFromMapinfo();
	ASSERT_NE(Entry(610), nullptr);
	EXPECT_EQ(Entry(610)->Args[0], 1215752191);
	EXPECT_EQ(Entry(610)->Args[1], 1);
}

// Across lumps the later entry wins without a message.
TEST_F(EditorNumberTest, LaterLumpsReplaceQuietly)
{
	LoadCoreAndWads(dir, { { "mapinfo/base.txt",
		"skill a { }\nepisode MAP01 { }\ntolmednums { 700 = \"$Player2Start\" }" } }, {
		{ { "MAPINFO", "tolmednums { 700 = \"$Player3Start\" }" } },
	});
	std::string out = CaptureConsole([&] { G_ParseMapInfo("mapinfo/base.txt"); });
	EXPECT_EQ(out.find("more than once"), std::string::npos) << out;
	InitActorNumsFromMapinfo();
	ASSERT_NE(Entry(700), nullptr);
	EXPECT_EQ(Entry(700)->Special, 3);
}

TEST_F(EditorNumberTest, Errors)
{
	struct Case { const char *text; const char *message; };
	const Case cases[] = {
		{ "tolmednums { Thing = \"X\" }", "Number expected" },
		{ "tolmednums { 5 \"X\" }", "Expected '=', got 'X'." },
		{ "tolmednums { 5 = \"$NoSuchThing\" }", "Unknown keyword '$NoSuchThing'" },
		{ "tolmednums 5 = \"X\"", "Expected '{', got '5'." },
	};
	for (const Case &c : cases)
	{
		ResetMapInfoState();
		std::string err = ErrorOf([&] { Parse(c.text); });
		EXPECT_NE(err.find(c.message), std::string::npos) << c.text << "\n" << err;
	}
}

// Missing classes are each reported with their place, then together as one error; the entries
// are still made, without a class.
TEST_F(EditorNumberTest, UnknownClassesAreCountedTogether)
{
	Parse("tolmednums {\n  800 = \"NoSuchActor\"\n  801 = \"AlsoMissing\"\n  802 = \"Thinker\"\n}\n");
	std::string err;
	std::string out = CaptureConsoleWithColors([&] { err = ErrorOf([] { InitActorNumsFromMapinfo(); }); });
	EXPECT_EQ(err, "2 unknown actor classes found");
	EXPECT_NE(out.find("\x1cGScript error, \"mapinfo1.wad:MAPINFO\" line 2:\nUnknown actor class NoSuchActor\n"),
		std::string::npos) << out;
	EXPECT_NE(out.find("line 3:\nUnknown actor class AlsoMissing\n"), std::string::npos) << out;
	ASSERT_NE(Entry(800), nullptr);
	EXPECT_EQ(Entry(800)->Type, nullptr);
	ASSERT_NE(Entry(802), nullptr);
	EXPECT_NE(Entry(802)->Type, nullptr);
}

TEST_F(EditorNumberTest, DumpMapThings)
{
	gamestate_t saved = gamestate;
	gamestate = GS_FULLCONSOLE;
	EXPECT_EQ(RunConsole("dumpmapthings"), "No map things registered\n");
	Parse("tolmednums { 30 = \"Thinker\" 4 = \"$Player4Start\" 12 = \"Thinker\", \"Door_Open\", 1 }");
	InitActorNumsFromMapinfo();
	FTolmEdEntry none = { nullptr, 0, 0, { 0, 0, 0, 0, 0 } };
	TolmEdMap.Insert(2, none);
	EXPECT_EQ(RunConsole("dumpmapthings"),
		"     2 none\n"
		"     4 $Player4Start\n"
		"    12 Thinker\n"
		"    30 Thinker\n");
	gamestate = saved;
}
