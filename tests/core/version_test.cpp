// Tests of the version texts and shared game settings.

#include <gtest/gtest.h>

#include "g_level.h"
#include "gstrings.h"
#include "i_system.h"
#include "m_compress.h"
#include "version.h"
#include "w_wad.h"
#include "support/consolecapture.h"
#include "support/startedconsole.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"

using namespace testsupport;

// Checks the fixed version texts, then the defaults and flags of shared console variables, then
// what changing two of them does to the running game. The first two tests only read registered
// state. The SharedSettings tests write to globals (Wads, language, teamdamage, level), so the
// fixture puts these back after each one. The language tests load a WAD before switching, because
// the switch reads the strings from it.
TEST(Version, FixedTexts)
{
	EXPECT_STREQ(GetGitDescription(), "3.2.0");
	EXPECT_STREQ(GetGitHash(), "0");
	EXPECT_STREQ(GetGitTime(), "");
	EXPECT_STREQ(GetVersionString(), "3.2.0");
}

TEST(Version, SharedSettingsAreRegisteredVariables)
{
	struct Row { const char *name; const char *value; uint32_t flags; };
	const Row rows[] = {
		{ "developer", "false", 0 },
		{ "var_friction", "true", CVF_SERVERINFO },
		{ "var_pushers", "true", CVF_SERVERINFO },
		{ "alwaysapplydmflags", "false", CVF_SERVERINFO },
		{ "teamdamage", "0", CVF_SERVERINFO },
		{ "language", "auto", CVF_ARCHIVE },
		{ "nofilecompression", "false", CVF_ARCHIVE | CVF_GLOBAL },
	};
	// Other flag bits are masked out, so a row with 0 only says that none of these six is set.
	const uint32_t kinds = CVF_ARCHIVE | CVF_USERINFO | CVF_SERVERINFO | CVF_NOSET | CVF_LATCH | CVF_GLOBAL;
	for (const Row &r : rows)
	{
		FBaseCVar *var = FindCVar(r.name, nullptr);
		ASSERT_NE(var, nullptr) << r.name;
		EXPECT_EQ(var->GetFlags() & kinds, r.flags) << r.name;
		// The default is compared, not the current value, so a changed setting does not disturb
		// the row.
		EXPECT_STREQ(var->GetGenericRepDefault(CVT_String).String, r.value) << r.name;
	}
	EXPECT_TRUE(LumpFilterIWAD.IsEmpty());
}

class SharedSettings : public StartedConsoleTest
{
protected:
	void TearDown() override
	{
		Wads.DeleteAll();
		language = "auto";
		UCVarValue zero;
		zero.Float = 0.f;
		teamdamage.ForceSet(zero, CVT_Float);
		// Comes after the teamdamage reset, which itself writes into level.
		level = FLevelLocals();
		StartedConsoleTest::TearDown();
	}
	TempDir dir;
};

// A server setting typed at the console travels through the network stream first; the change
// itself, when it arrives, reaches the running level.
TEST_F(SharedSettings, TeamDamageReachesTheRunningLevel)
{
	UCVarValue value;
	value.Float = 0.5f;
	teamdamage.ForceSet(value, CVT_Float);
	// 0.5 is exact in binary floating point, so plain equality is enough.
	EXPECT_EQ(level.teamdamage, 0.5f);
}

TEST_F(SharedSettings, LanguageSetsTheIdsAndReloadsTheStrings)
{
	TArray<FString> files;
	files.Push(dir.AddFile("lang.wad", BuildWad({ { "LANGUAGE",
		"[enu default]\nGREETING = \"Hello\";\n[fr]\nGREETING = \"Bonjour\";\n" } })).c_str());
	Wads.InitMultipleFiles(files);

	RunConsole("language enu");
	EXPECT_STREQ(GStrings("GREETING"), "Hello");
	RunConsole("language fr");
	EXPECT_EQ(LanguageIDs[0], MAKE_ID_LANG('f', 'r', 0));
	EXPECT_STREQ(GStrings("GREETING"), "Bonjour");
}

// While a level runs, its displayed name follows the language.
TEST_F(SharedSettings, LanguageRenamesTheRunningLevel)
{
	TArray<FString> files;
	files.Push(dir.AddFile("lang.wad", BuildWad({ { "LANGUAGE",
		"[enu default]\nHUSTR_1 = \"MAP01: Entryway\";\n[fr]\nHUSTR_1 = \"MAP01: Entree\";\n" } })).c_str());
	Wads.InitMultipleFiles(files);
	level_info_t info;
	info.MapName = "MAP01";
	info.LevelName = "HUSTR_1";
	// With this flag LevelName is a string table key: HUSTR_1 gives "MAP01: Entree", and the
	// prefix matching MapName is dropped, leaving "Entree".
	info.flags |= LEVEL_LOOKUPLEVELNAME;
	level.info = &info;

	RunConsole("language fr");
	EXPECT_STREQ(level.LevelName.GetChars(), "") << "no level is running";

	gamestate = GS_LEVEL;
	RunConsole("language enu");
	EXPECT_STREQ(level.LevelName.GetChars(), "Entryway");
	RunConsole("language fr");
	EXPECT_STREQ(level.LevelName.GetChars(), "Entree");
	// info is a local, so the global level must let go of it before the test returns.
	level.info = nullptr;
}
