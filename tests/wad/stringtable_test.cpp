// Tests of the language string table: which section's text wins for a language, how later lumps
// replace earlier ones, texts set by patches, game conditions, text pieces and escapes, lookups and
// the errors of a LANGUAGE lump.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "stringtable.h"
#include "gstrings.h"
#include "engineerrors.h"
#include "gi.h"
#include "w_wad.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"

using namespace testsupport;

class StringTableTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		memcpy(savedIDs, LanguageIDs, sizeof(savedIDs));
		SetLanguage("enu");
	}

	void TearDown() override
	{
		Wads.DeleteAll();
		memcpy(LanguageIDs, savedIDs, sizeof(savedIDs));
		gameinfo.gametype = 0;
	}

	static void SetLanguage(const char *code)
	{
		uint32_t id = MAKE_ID_LANG(code[0], code[1], code[2]);
		for (auto &l : LanguageIDs) l = id;
	}

	// Loads one WAD per text, each holding it as a LANGUAGE lump.
	void LoadLumps(const std::vector<std::string> &texts)
	{
		TArray<FString> files;
		for (size_t i = 0; i < texts.size(); ++i)
		{
			std::string name = "lang" + std::to_string(i) + ".wad";
			files.Push(dir.AddFile(name, BuildWad({ { "LANGUAGE", texts[i] } })).c_str());
		}
		Wads.InitMultipleFiles(files);
	}

	static std::string Text(const FStringTable &table, const char *name)
	{
		const char *t = table[name];
		return t != nullptr ? t : "(null)";
	}

	TempDir dir;
	uint32_t savedIDs[4];
};

// Each row: the sections present (each defining X as its own name) and the one that must win for
// the language enu.
TEST_F(StringTableTest, BestMatchingSectionWins)
{
	struct Case { std::vector<std::string> sections; const char *expected; };
	const Case cases[] = {
		{ { "enu", "en", "eng", "default", "*" }, "*" },
		{ { "*", "default", "eng", "en", "enu" }, "*" },
		{ { "default", "eng", "en", "enu" }, "enu" },
		{ { "eng", "en", "default" }, "en" },
		{ { "default", "eng" }, "eng" },
		{ { "default" }, "default" },
		{ { "deu", "fr" }, "(null)" },
		{ { "fr enu" }, "fr enu" },
		{ { "ENU", "default" }, "ENU" },
	};
	for (const Case &c : cases)
	{
		std::string lump, row;
		for (auto &s : c.sections)
		{
			lump += "[" + s + "]\nX = \"" + s + "\";\n";
			row += s + " ";
		}
		LoadLumps({ lump });
		FStringTable table;
		table.LoadStrings(false);
		EXPECT_EQ(Text(table, "X"), c.expected) << "sections " << row;
		Wads.DeleteAll();
	}
}

TEST_F(StringTableTest, LaterLumpsReplaceEqualOrWorseMatches)
{
	LoadLumps({
		"[default]\nA = \"first\";\nB = \"first\";\n[enu]\nC = \"first\";\n",
		"[default]\nA = \"second\";\nC = \"second\";\n[en]\nB = \"second\";\n",
	});
	FStringTable table;
	table.LoadStrings(false);

	EXPECT_EQ(Text(table, "A"), "second") << "same level: the later lump";
	EXPECT_EQ(Text(table, "B"), "second") << "a better level in the later lump";
	EXPECT_EQ(Text(table, "C"), "first") << "the earlier lump's better level stays";
}

// With deu, [de ~deu] is skipped in the exact and the any-third-letter passes, and read in the
// two-letter pass: a later [de] text replaces it, a later [dex] text does not.
TEST_F(StringTableTest, ExcludedLanguageSkipsTheSection)
{
	SetLanguage("deu");
	LoadLumps({
		"[de ~deu]\nX = \"first\";\nY = \"first\";\n",
		"[de]\nX = \"second\";\n[dex]\nY = \"second\";\n",
	});
	FStringTable table;
	table.LoadStrings(false);
	EXPECT_EQ(Text(table, "X"), "second");
	EXPECT_EQ(Text(table, "Y"), "first");

	Wads.DeleteAll();
	LoadLumps({ "[~deu de]\nZ = \"z\";\n[deu]\nW = \"w\";\n" });
	table.LoadStrings(false);
	EXPECT_EQ(Text(table, "Z"), "z") << "the exclusion may come first";
	EXPECT_EQ(Text(table, "W"), "w");
}

TEST_F(StringTableTest, ExactOnlyReadsTheDefaultTexts)
{
	LoadLumps({ "[enu]\nX = \"enu\";\n[*]\nY = \"override\";\n[default]\nX = \"default\";\nY = \"default\";\n" });
	FStringTable table;
	table.LoadStrings(true);
	EXPECT_EQ(Text(table, "X"), "default");
	EXPECT_EQ(Text(table, "Y"), "default");
}

TEST_F(StringTableTest, PatchTextsOutrankLumpsAndSurviveReloads)
{
	LoadLumps({ "[*]\nX = \"override\";\n[default]\nY = \"lump\";\nGONE = \"soon\";\n" });
	FStringTable table;
	table.SetString("X", "patched");
	table.LoadStrings(false);
	EXPECT_EQ(Text(table, "X"), "patched");
	EXPECT_EQ(Text(table, "GONE"), "soon");

	table.SetString("y", "patched too");
	EXPECT_EQ(Text(table, "Y"), "patched too") << "SetString replaces an entry of any pass";

	// A reload after the language changed keeps the patches and drops what the lumps no longer say.
	Wads.DeleteAll();
	LoadLumps({ "[default]\nX = \"lump\";\nY = \"lump\";\n" });
	SetLanguage("fra");
	table.LoadStrings(false);
	EXPECT_EQ(Text(table, "X"), "patched");
	EXPECT_EQ(Text(table, "Y"), "patched too");
	EXPECT_EQ(Text(table, "GONE"), "(null)");

	table.FreeNonTinkriteStrings();
	EXPECT_EQ(Text(table, "X"), "patched");
}

TEST_F(StringTableTest, GameConditionsSkipOneDefinition)
{
	gameinfo.gametype = GAME_Tolm;
	LoadLumps({ "[default]\n$ifgame(umbrane) A = \"umbrane\";\n$ifgame(TOLM) B = \"tolm\";\nC = \"c\";\n" });
	FStringTable table;
	table.LoadStrings(false);
	EXPECT_EQ(Text(table, "A"), "(null)");
	EXPECT_EQ(Text(table, "B"), "tolm");
	EXPECT_EQ(Text(table, "C"), "c");
}

TEST_F(StringTableTest, PiecesJoinAfterTheirEscapes)
{
	LoadLumps({
		"[default]\n"
		"TWO = \"A\" \"B\";\n"
		"COLOR = \"\\cRred\";\n"
		"LINES = \"one\\ntwo\" \"\\tthree\";\n"
		"QUOTE = \"say \\\"hi\\\"\";\n"
		"JOINED = \"first \\\nsecond\";\n"
		"EMPTY = ;\n"
	});
	FStringTable table;
	table.LoadStrings(false);
	EXPECT_EQ(Text(table, "TWO"), "AB");
	EXPECT_EQ(Text(table, "COLOR"), "\034Rred");
	EXPECT_EQ(Text(table, "LINES"), "one\ntwo\tthree");
	EXPECT_EQ(Text(table, "QUOTE"), "say \"hi\"");
	EXPECT_EQ(Text(table, "JOINED"), "first \nsecond") << "a line continuation keeps its line feed";
	EXPECT_EQ(Text(table, "EMPTY"), "");
}

TEST_F(StringTableTest, ProcessEscapes)
{
	struct Case { const char *in; const char *out; };
	static const Case cases[] = {
		{ "plain", "plain" },
		{ "\\c", "\034" },
		{ "a\\nb", "a\nb" },
		{ "a\\rb", "a\rb" },
		{ "a\\tb", "a\tb" },
		{ "a\\\nb", "ab" },
		{ "a\\\r\nb", "ab" },
		{ "\\\\", "\\" },
		{ "\\q", "q" },
		{ "end\\", "end" },
		{ "", "" },
	};
	for (const Case &c : cases)
	{
		std::string buf = c.in;
		size_t len = FStringTable::ProcessEscapes(&buf[0]);
		EXPECT_EQ(std::string(buf.c_str()), c.out) << "for \"" << c.in << "\"";
		EXPECT_EQ(len, strlen(c.out)) << "for \"" << c.in << "\"";
	}
}

TEST_F(StringTableTest, Lookups)
{
	LoadLumps({ "[default]\nHELLO = \"Hello\";\nBYE = \"Bye\";\nSAME = \"Hello\";\n" });
	FStringTable table;
	table.LoadStrings(false);

	EXPECT_STREQ(table["hello"], "Hello") << "keys ignore case";
	EXPECT_EQ(table["MISSING"], nullptr);
	EXPECT_EQ(table[nullptr], nullptr);
	EXPECT_STREQ(table("BYE"), "Bye");
	EXPECT_STREQ(table("MISSING"), "MISSING");
	EXPECT_EQ(table(nullptr), nullptr);

	const char *match = table.MatchString("Hello");
	ASSERT_NE(match, nullptr);
	EXPECT_TRUE(strcmp(match, "HELLO") == 0 || strcmp(match, "SAME") == 0) << match;
	EXPECT_EQ(table.MatchString("hello"), nullptr) << "texts match exactly";
	EXPECT_EQ(table.MatchString(nullptr), nullptr);
}

// Many names in few buckets keep each chain sorted, whatever the order they arrive in.
TEST_F(StringTableTest, ManyNamesInAnyOrder)
{
	FStringTable forward, backward;
	const int N = 600;
	for (int i = 0; i < N; ++i)
	{
		char name[16], text[16];
		snprintf(name, sizeof(name), "KEY%d", i);
		snprintf(text, sizeof(text), "t%d", i);
		forward.SetString(name, text);
		snprintf(name, sizeof(name), "KEY%d", N - 1 - i);
		snprintf(text, sizeof(text), "t%d", N - 1 - i);
		backward.SetString(name, text);
	}
	for (int i = 0; i < N; ++i)
	{
		char name[16], text[16];
		snprintf(name, sizeof(name), "key%d", i);
		snprintf(text, sizeof(text), "t%d", i);
		ASSERT_STREQ(forward[name], text) << name;
		ASSERT_STREQ(backward[name], text) << name;
	}
}

// Each row: a LANGUAGE lump and the script error it must raise.
TEST_F(StringTableTest, SyntaxErrorsNameTheLumpAndLine)
{
	struct Case { const char *text; const char *message; };
	static const Case cases[] = {
		{ "\nX = \"x\";\n",
			"Script error, \"lang0.wad:LANGUAGE\" line 2:\nFound a string without a language specified.\n" },
		{ "[en ~]\n",
			"Script error, \"lang0.wad:LANGUAGE\" line 1:\nYou must specify a language after ~\n" },
		{ "[default]\n[english]\n",
			"Script error, \"lang0.wad:LANGUAGE\" line 2:\nThe language code must be 2 or 3 characters long.\n'english' is 7 characters long.\n" },
		{ "[en x]\n",
			"Script error, \"lang0.wad:LANGUAGE\" line 1:\nThe language code must be 2 or 3 characters long.\n'x' is 1 characters long.\n" },
	};
	for (const Case &c : cases)
	{
		LoadLumps({ c.text });
		FStringTable table;
		std::string message = "(none)";
		try
		{
			table.LoadStrings(false);
		}
		catch (CRecoverableError &err)
		{
			message = err.GetMessage();
		}
		EXPECT_EQ(message, c.message) << "for " << c.text;
		Wads.DeleteAll();
	}
}

// A lump of other data under the name is skipped, with one message for the whole run.
TEST_F(StringTableTest, BinaryLumpIsSkippedWithOneMessage)
{
	std::string binary("\x01\x02\xff\"binary\x80", 11);
	LoadLumps({ binary, "[default]\nX = \"x\";\n" });
	FStringTable table;

	testing::internal::CaptureStdout();
	table.LoadStrings(false);
	table.LoadStrings(false);
	std::string out = testing::internal::GetCapturedStdout();

	EXPECT_EQ(out, "Skipping binary 'LANGUAGE' lump.\n");
	EXPECT_EQ(Text(table, "X"), "x");
}

TEST_F(StringTableTest, GlobalTableIsThere)
{
	GStrings.SetString("GGSAVED", "game saved.");
	EXPECT_STREQ(GStrings["GGSAVED"], "game saved.");
	EXPECT_STREQ(GStrings("GGSAVED"), "game saved.");
}

// The engine's own language files hold the texts that its code looks up by key: the automap's
// statistics, the music cheat's answers and the play messages would otherwise show their keys.
TEST_F(StringTableTest, TheEnginesTextsAreThere)
{
	TArray<FString> files;
	files.Push(TARVEL_TEST_DATA "/../../resources");
	Wads.InitMultipleFiles(files);
	FStringTable table;
	table.LoadStrings(false);
	for (const char *key : { "AM_MONSTERS", "AM_SECRETS", "AM_ITEMS", "STSTR_MUS", "STSTR_NOMUS", "SECRETMESSAGE",
			"TXT_TIMELIMIT" })
	{
		EXPECT_NE(table[key], nullptr) << key;
	}
	EXPECT_STREQ(table["AM_MONSTERS"], "Monsters:");
	EXPECT_STREQ(table["STSTR_MUS"], "Music Change");
}
