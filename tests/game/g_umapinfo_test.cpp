// Tests of UMAPINFO: the entries and their values, how they are committed into the level records,
// end pictures, boss actions, texts and episodes, the errors with their texts, and where UMAPINFO
// lumps stand among the MAPINFO lumps of a pass.
#include <gtest/gtest.h>
#include <stdio.h>
#include <chrono>
#include <string>
#include <vector>

#include "g_mapinfo.h"
#include "gi.h"
#include "w_wad.h"
#include "support/consolecapture.h"
#include "support/mapinfo.h"
#include "support/tempfile.h"
#include "support/translator.h"

using namespace testsupport;

// The engine's own resource files, from the source tree.
static std::string ResourcesFolder()
{
	return TARVEL_TEST_DATA "/../../resources";
}

class UMapInfoTest : public ::testing::Test
{
protected:
	void SetUp() override { Reset(); }
	static void Reset()
	{
		ResetMapInfoState();
		gameinfo.gametype = GAME_Tolm;
		gameinfo.Translator = "xlat/tolm_base.txt";
		gameinfo.IntermissionMusic = "D_INTER";
	}
	void TearDown() override
	{
		ResetMapInfoState();
		Wads.DeleteAll();
	}

	// Mounts the engine's translators and the lumps, reads the UMAPINFO and commits it over what
	// the MAPINFO text (read first, when given) defined.
	void Read(const std::string &umapinfo, const std::string &mapinfo = std::string())
	{
		std::vector<ArchiveEntry> lumps = { { "UMAPINFO", umapinfo } };
		if (!mapinfo.empty()) lumps.push_back({ "MAPINFO", mapinfo });
		LoadCoreAndWads(dir, TranslatorResources(ResourcesFolder()), { lumps });
		level_info_t defaults;
		defaults.partime = 77;		// what new levels copy
		if (!mapinfo.empty())
		{
			level_info_t defaultinfo;
			FMapInfoParser parse;
			parse.ParseMapInfo(Wads.CheckNumForName("MAPINFO"), defaults, defaultinfo);
		}
		ParseUMapInfo(Wads.CheckNumForName("UMAPINFO"));
		CommitUMapinfo(&defaults);
	}
	std::string ReadError(const std::string &umapinfo) { return ErrorOf([&] { Read(umapinfo); }); }

	static level_info_t &Map(const char *name)
	{
		level_info_t *info = FindLevelInfo(name, false);
		EXPECT_NE(info, nullptr) << name;
		static level_info_t none;
		return info != nullptr ? *info : none;
	}
	static FString EndSeq(const char *name)
	{
		FString s;
		s.Format("enDSeQ%04x", FName(name).GetIndex());
		return s;
	}

	TempDir dir;
};

TEST_F(UMapInfoTest, EntriesOverrideTheDefinitions)
{
	Read("map MAP01\n{\n"
		"  levelname = \"The Start\" levelpic = \"cwilv00\" next = \"map02\" nextsecret = \"MAP31\"\n"
		"  music = \"d_runnin\" skytexture = \"sky3\" partime = 45 exitpic = \"EXIT\" enterpic = \"ENTER\"\n"
		"  intermusic = \"D_DM2INT\" nointermission = true author = \"someone\", 3, -1.5, true\n"
		"}\n",
		"map MAP01 \"Old\" { sky1 = \"SKY1\", 1 sky2 = \"SKY2\" music = \"OLD\", 4 needclustertext }\n"
		"map MAP05 \"Five\" { }");
	level_info_t &m = Map("MAP01");
	EXPECT_STREQ(m.LevelName.GetChars(), "The Start");
	EXPECT_STREQ(m.PName.GetChars(), "CWILV00");
	EXPECT_STREQ(m.NextMap.GetChars(), "MAP02");
	EXPECT_STREQ(m.NextSecretMap.GetChars(), "MAP31");
	EXPECT_STREQ(m.Music.GetChars(), "D_RUNNIN");
	EXPECT_EQ(m.musicorder, 0);
	EXPECT_STREQ(m.SkyPic1.GetChars(), "SKY3");
	EXPECT_EQ(m.skyspeed1, 0.f);
	EXPECT_STREQ(m.SkyPic2.GetChars(), "");
	EXPECT_EQ(m.partime, 45);
	EXPECT_STREQ(m.ExitPic.GetChars(), "EXIT");
	EXPECT_STREQ(m.EnterPic.GetChars(), "ENTER");
	EXPECT_STREQ(m.InterMusic.GetChars(), "D_DM2INT");
	EXPECT_TRUE(m.flags & LEVEL_NOINTERMISSION);
	EXPECT_FALSE(m.flags3 & LEVEL3_NOCLUSTERTEXT);		// the definition asked for cluster texts
	// A map that UMAPINFO does not name is left as MAPINFO made it.
	EXPECT_STREQ(Map("MAP05").LevelName.GetChars(), "Five");
	EXPECT_EQ(Map("MAP05").flags3, 0u);
}

TEST_F(UMapInfoTest, UndefinedMapsAreMadeFromTheDefaults)
{
	Read("map E1M1 { levelname = \"New\" }");
	level_info_t &m = Map("E1M1");
	EXPECT_STREQ(m.MapName.GetChars(), "E1M1");
	EXPECT_EQ(m.partime, 77);
	EXPECT_TRUE(m.flags3 & LEVEL3_NOCLUSTERTEXT);
}

// Each row: an entry's ending keys and the next map the level ends up with (MAPINFO gave MAP09).
TEST_F(UMapInfoTest, Endings)
{
	struct Case { const char *keys; FString next; };
	const Case cases[] = {
		{ "endgame = true next = \"MAP02\"", "MAP09" },
		{ "endcast = true", EndSeq("INTER_CAST") },
		{ "endbunny = true nextsecret = \"MAP03\"", EndSeq("INTER_BUNNY") },
		{ "endcast = false", EndSeq("@EndPic_-") },
		{ "endpic = \"CREDIT\"", EndSeq("@EndPic_CREDIT") },
		{ "next = \"MAP02\"", "MAP02" },
	};
	for (const Case &c : cases)
	{
		Reset();
		Read(std::string("map MAP01 { ") + c.keys + " }", "map MAP01 \"One\" { next = \"MAP09\" secretnext = \"MAP08\" }");
		EXPECT_STREQ(Map("MAP01").NextMap.GetChars(), c.next.GetChars()) << c.keys;
		EXPECT_STREQ(Map("MAP01").NextSecretMap.GetChars(), "MAP08") << c.keys;
	}
}

TEST_F(UMapInfoTest, LaterEntriesReplaceEarlierOnesWhole)
{
	Read("map MAP01 { levelname = \"First\" music = \"ONE\" }\nmap MAP01 { partime = 20 }",
		"map MAP01 \"Orig\" { music = \"ORIG\" }");
	EXPECT_STREQ(Map("MAP01").LevelName.GetChars(), "Orig");
	EXPECT_STREQ(Map("MAP01").Music.GetChars(), "ORIG");
	EXPECT_EQ(Map("MAP01").partime, 20);
}

// 50,000 entries (800 KB) are read and committed without searching every entry or record for each:
// that took 17 seconds. A later entry still replaces the one spelled the same, and one that differs
// in case only goes into the same record after it; new records keep the entries' order.
TEST_F(UMapInfoTest, ManyEntriesAreReadWithoutSearchingThemAll)
{
	const int count = 50000;
	std::string text;
	char entry[64];
	for (int i = 0; i < count; i++)
	{
		snprintf(entry, sizeof(entry), "map MAP%05d { partime = %d }\n", i, i + 1);
		text += entry;
	}
	text += "map MAP00007 { levelname = \"Again\" }\nmap map00009 { levelname = \"Lower\" }\n";
	const auto start = std::chrono::steady_clock::now();
	Read(text, "map MAP00003 \"Old\" { }");
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	EXPECT_LT(seconds, 5.0);
	ASSERT_EQ(wadlevelinfos.Size(), unsigned(count));
	EXPECT_STREQ(wadlevelinfos[0].MapName.GetChars(), "MAP00003");	// the one MAPINFO made
	EXPECT_STREQ(wadlevelinfos[1].MapName.GetChars(), "MAP00000");
	EXPECT_STREQ(wadlevelinfos[count - 1].MapName.GetChars(), "MAP49999");
	EXPECT_EQ(Map("MAP00003").partime, 4);
	EXPECT_STREQ(Map("MAP00003").LevelName.GetChars(), "Old");
	EXPECT_EQ(Map("MAP00007").partime, 77);		// replaced whole: the default
	EXPECT_STREQ(Map("MAP00007").LevelName.GetChars(), "Again");
	EXPECT_EQ(Map("MAP00009").partime, 10);
	EXPECT_STREQ(Map("MAP00009").LevelName.GetChars(), "Lower");
	EXPECT_STREQ(Map("MAP00009").MapName.GetChars(), "map00009");
}

TEST_F(UMapInfoTest, BossActions)
{
	const char *mapinfo = "map MAP07 \"Dead Simple\" { map07special specialaction = \"Fatso\", \"Exit_Normal\" }";
	// "clear" alone commits nothing: the level keeps its own.
	Read("map MAP07 { bossaction = clear }", mapinfo);
	EXPECT_EQ(Map("MAP07").specialactions.Size(), 1u);
	EXPECT_TRUE(Map("MAP07").flags & LEVEL_MAP07SPECIAL);

	Reset();
	Read("map MAP07 {\n"
		"  bossaction = Fatso, 23, 0\n"		// needs a tag: dropped
		"  bossaction = Fatso, 23, 666\n"
		"  bossaction = Arachnotron, 11, 0\n"
		"}", mapinfo);
	level_info_t &m = Map("MAP07");
	ASSERT_EQ(m.specialactions.Size(), 2u);
	EXPECT_STREQ(m.specialactions[0].classname.GetChars(), "Fatso");
	EXPECT_NE(m.specialactions[0].special, 0);
	EXPECT_EQ(m.specialactions[0].args[0], 666);
	EXPECT_STREQ(m.specialactions[1].classname.GetChars(), "Arachnotron");
	EXPECT_NE(m.specialactions[1].special, 0);
	EXPECT_EQ(m.flags & 0x3F0u, 0u);

	// A special or tag that no map line holds is not cut to another: the action is dropped, saying so.
	Reset();
	std::string out = CaptureConsole([&] {
		Read("map MAP07 {\n"
			"  bossaction = Fatso, 65559, 666\n"		// would be special 23
			"  bossaction = Fatso, 23, 66202\n"		// would be tag 666
			"  bossaction = Fatso, 23, 1000\n"
			"}", mapinfo);
	});
	level_info_t &o = Map("MAP07");
	ASSERT_EQ(o.specialactions.Size(), 1u) << out;
	EXPECT_EQ(o.specialactions[0].args[0], 1000);
	EXPECT_NE(out.find("65559"), std::string::npos) << out;
	EXPECT_NE(out.find("66202"), std::string::npos) << out;
}

TEST_F(UMapInfoTest, InterTexts)
{
	Read("map MAP06 { intertext = \"line one\", \"line two\" intertextsecret = clear }\n"
		"map MAP11 { intertext = \"x\" interbackdrop = \"slime16\" intermusic = \"D_READ_M\" }");
	FExitText *normal = Map("MAP06").ExitMapTexts.CheckKey(FName("Normal"));
	ASSERT_NE(normal, nullptr);
	EXPECT_EQ(normal->flags, 7);
	EXPECT_EQ(normal->musicorder, 0);
	EXPECT_STREQ(normal->text.GetChars(), "line one\nline two");
	EXPECT_STREQ(normal->backdrop.GetChars(), "FLOOR4_8");
	EXPECT_STREQ(normal->music.GetChars(), "D_INTER");
	FExitText *secret = Map("MAP06").ExitMapTexts.CheckKey(FName("Secret"));
	ASSERT_NE(secret, nullptr);
	EXPECT_EQ(secret->flags, 0);
	EXPECT_STREQ(secret->text.GetChars(), "");
	FExitText *other = Map("MAP11").ExitMapTexts.CheckKey(FName("Normal"));
	ASSERT_NE(other, nullptr);
	EXPECT_STREQ(other->backdrop.GetChars(), "SLIME16");
	EXPECT_STREQ(other->music.GetChars(), "D_READ_M");
}

TEST_F(UMapInfoTest, EpisodesActAtOnce)
{
	AllEpisodes.Reserve(2);
	AllEpisodes[0].map = "E1M1";
	AllEpisodes[1].map = "E2M1";
	Read("map E1M1 { episode = clear }\n"
		"map E1M1 { episode = \"M_EPI1\", \"Knee\\tDeep\", \"K\" }\n"
		"map E3M1 { episode = \"M_EPI3\" }\n"
		"map E1M1 { episode = \"M_NEW\", \"Again\" }\n");
	ASSERT_EQ(AllEpisodes.Size(), 2u);
	EXPECT_STREQ(AllEpisodes[0].map.GetChars(), "E1M1");
	EXPECT_STREQ(AllEpisodes[0].picname.GetChars(), "M_NEW");
	EXPECT_STREQ(AllEpisodes[0].name.GetChars(), "Again");
	EXPECT_EQ(AllEpisodes[0].key, 0);
	EXPECT_STREQ(AllEpisodes[1].map.GetChars(), "E3M1");
	EXPECT_STREQ(AllEpisodes[1].name.GetChars(), "");

	Reset();
	Read("map E1M1 { episode = \"M_EPI1\", \"Knee\\tDeep\", \"K\" }");
	ASSERT_EQ(AllEpisodes.Size(), 1u);
	EXPECT_STREQ(AllEpisodes[0].name.GetChars(), "Knee\tDeep");
	EXPECT_EQ(AllEpisodes[0].key, 'k');

	// An empty text names no episode: the list stays as it was.
	Reset();
	Read("map E1M1 { episode = \"M_EPI1\" }\nmap E2M1 { episode = \"\" }");
	ASSERT_EQ(AllEpisodes.Size(), 1u);
	EXPECT_STREQ(AllEpisodes[0].map.GetChars(), "E1M1");
}

TEST_F(UMapInfoTest, Errors)
{
	struct Case { const char *text; const char *message; };
	const Case cases[] = {
		{ "map MAP01 { music = \"D_TOOLONG\" }", "String too long. Maximum size is 8 characters." },
		{ "level MAP01 { }", "Expected 'map' but got identifier 'level' instead." },
		{ "map \"MAP01\" { }", "Expected identifier but got string constant \"MAP01\" instead." },
		{ "map MAP01 { intertext = nothing }", "Either 'clear' or string constant expected" },
		{ "map MAP01 { author = { }", "Identifier or value expected" },
		{ "map MAP01 { partime = \"45\" }", "Integer constant expected" },
		{ "map MAP01 { nointermission = 1 }", "Expected true or false" },
	};
	for (const Case &c : cases)
	{
		Reset();
		std::string err = ReadError(c.text);
		EXPECT_NE(err.find(c.message), std::string::npos) << c.text << "\n" << err;
	}
	Reset();
	Read("map MAP01 { music = \"D_EIGHTS\" }");
	EXPECT_STREQ(Map("MAP01").Music.GetChars(), "D_EIGHTS");
}

// In a pass, a file's UMAPINFO counts only when the file has no MAPINFO; each one overrides the
// lumps before it and is overridden by the MAPINFO lumps after it.
TEST_F(UMapInfoTest, PlaceInThePass)
{
	std::vector<ArchiveEntry> core = TranslatorResources(ResourcesFolder());
	core.push_back({ "mapinfo/base.txt",
		"skill a { }\nepisode MAP01 { }\nmap MAP01 \"Base\" { par = 1 }\nmap MAP02 \"Base two\" { par = 2 }" });
	LoadCoreAndWads(dir, core, {
		{ { "UMAPINFO", "map MAP01 { levelname = \"Ignored\" }" }, { "MAPINFO", "map MAP03 \"Three\" { }" } },
		{ { "UMAPINFO", "map MAP01 { levelname = \"From UMAPINFO\" partime = 50 }\nmap MAP02 { partime = 60 }" } },
		{ { "MAPINFO", "map MAP02 \"Redefined\" { par = 3 }" } },
	});
	G_ParseMapInfo("mapinfo/base.txt");
	EXPECT_STREQ(Map("MAP01").LevelName.GetChars(), "From UMAPINFO");
	EXPECT_EQ(Map("MAP01").partime, 50);
	EXPECT_STREQ(Map("MAP02").LevelName.GetChars(), "Redefined");
	EXPECT_EQ(Map("MAP02").partime, 3);
	EXPECT_NE(FindLevelInfo("MAP03", false), nullptr);
}
