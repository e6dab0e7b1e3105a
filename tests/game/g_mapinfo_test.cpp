// Tests of the MAPINFO reader: how a lump's syntax is decided, the map, cluster and episode blocks
// in both syntaxes, the map flags and options, includes, the order of the lumps of a pass, the
// errors with their exact texts, and the engine's own base definitions of every game.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <chrono>
#include <string>
#include <vector>

#include "g_mapinfo.h"
#include "gi.h"
#include "gstrings.h"
#include "w_wad.h"
#include "support/consolecapture.h"
#include "support/mapinfo.h"
#include "support/tempfile.h"

using namespace testsupport;

class MapInfoTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ResetMapInfoState();
		gameinfo.gametype = GAME_Tolm;
	}
	void TearDown() override
	{
		ResetMapInfoState();
		Wads.DeleteAll();
	}

	void Parse(const std::string &text, int format = 0) { ParseMapInfoText(dir, text, format); }
	std::string ParseError(const std::string &text) { return ErrorOf([&] { Parse(text); }); }

	static level_info_t &Map(const char *name)
	{
		level_info_t *info = FindLevelInfo(name, false);
		EXPECT_NE(info, nullptr) << name;
		static level_info_t none;
		return info != nullptr ? *info : none;
	}

	TempDir dir;
};

// The same definitions in both syntaxes give the same record.
TEST_F(MapInfoTest, BothSyntaxesGiveTheSameRecord)
{
	const char *texts[] = {
		"map MAP01 \"Hangar\" { next = \"MAP02\" secretnext = \"MAP09\" sky1 = \"SKY1\", 0.5 par = 30 "
		"music = \"D_RUNNIN\" cluster = 5 titlepatch = \"CWILV00\" }",
		"map MAP01 \"Hangar\" next MAP02 secretnext MAP09 sky1 SKY1 0.5 par 30 music D_RUNNIN "
		"cluster 5 titlepatch CWILV00",
	};
	for (const char *text : texts)
	{
		ResetMapInfoState();
		Parse(text);
		level_info_t &m = Map("MAP01");
		EXPECT_STREQ(m.LevelName.GetChars(), "Hangar") << text;
		EXPECT_STREQ(m.NextMap.GetChars(), "MAP02") << text;
		EXPECT_STREQ(m.NextSecretMap.GetChars(), "MAP09") << text;
		EXPECT_STREQ(m.SkyPic1.GetChars(), "SKY1") << text;
		EXPECT_STREQ(m.SkyPic2.GetChars(), "SKY1") << text;		// one sky is on both layers
		EXPECT_FLOAT_EQ(m.skyspeed1, 0.0175f) << text;
		EXPECT_EQ(m.partime, 30) << text;
		EXPECT_STREQ(m.Music.GetChars(), "D_RUNNIN") << text;
		EXPECT_EQ(m.cluster, 5) << text;
		EXPECT_STREQ(m.PName.GetChars(), "CWILV00") << text;
		EXPECT_EQ(m.levelnum, 1) << text;
		EXPECT_EQ(m.flags2, DWORD(LEVEL2_LAXMONSTERACTIVATION)) << text;
		// A cluster that nothing defined is made by the map that names it.
		EXPECT_NE(FindClusterInfo(5), &TheDefaultClusterInfo) << text;
	}
}

// A lump of 50,000 maps is read without searching every record for each map header, or for each
// level number a map takes from the maps before. A header names the first record of its name in
// any case; a number stays with the last map given it.
TEST_F(MapInfoTest, ManyMapsAreReadWithoutSearchingThemAll)
{
	const int count = 50000;
	std::string text;
	char header[64];
	for (int i = 0; i < count; i++)
	{
		snprintf(header, sizeof(header), "map MAP%05d \"M%d\" { par = %d levelnum = %d }\n", i, i, i + 1, i % 3 + 1);
		text += header;
	}
	text += "map map00007 \"Again\" { }\n";
	const auto start = std::chrono::steady_clock::now();
	Parse(text);
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	EXPECT_LT(seconds, 5.0);
	ASSERT_EQ(wadlevelinfos.Size(), unsigned(count));
	EXPECT_STREQ(wadlevelinfos[0].MapName.GetChars(), "MAP00000");
	EXPECT_STREQ(wadlevelinfos[count - 1].MapName.GetChars(), "MAP49999");
	EXPECT_EQ(Map("map49999").partime, count);
	EXPECT_STREQ(wadlevelinfos[7].LevelName.GetChars(), "Again");
	EXPECT_STREQ(wadlevelinfos[7].MapName.GetChars(), "MAP00007");
	EXPECT_EQ(wadlevelinfos[7].partime, 0);
	EXPECT_EQ(FindLevelByNum(1), &wadlevelinfos[count - 2]);
	EXPECT_EQ(FindLevelByNum(2), &wadlevelinfos[count - 1]);
	EXPECT_EQ(FindLevelByNum(3), &wadlevelinfos[count - 3]);
	int numbered = 0;
	for (const level_info_t &info : wadlevelinfos) numbered += info.levelnum != 0;
	EXPECT_EQ(numbered, 3);
}

// In the old syntax a map block ends at the first word that is no key of it.
TEST_F(MapInfoTest, OldSyntaxBlocksEndAtTheNextHeader)
{
	Parse("map E1M1 \"Hangar\" next E1M2\n"
		"clusterdef 1 flat FLOOR4_8\n"
		"map E1M2 lookup HUSTR_E1M2 par 75\n"
		"episode E1M1 name \"Knee-Deep\" key k\n");
	EXPECT_STREQ(Map("E1M1").NextMap.GetChars(), "E1M2");
	EXPECT_STREQ(FindClusterInfo(1)->FinaleFlat.GetChars(), "FLOOR4_8");
	EXPECT_STREQ(Map("E1M2").LevelName.GetChars(), "HUSTR_E1M2");
	EXPECT_TRUE(Map("E1M2").flags & LEVEL_LOOKUPLEVELNAME);
	EXPECT_EQ(Map("E1M2").partime, 75);
	EXPECT_EQ(Map("E1M2").levelnum, 2);
	ASSERT_EQ(AllEpisodes.Size(), 1u);
	EXPECT_STREQ(AllEpisodes[0].name.GetChars(), "Knee-Deep");
	EXPECT_EQ(AllEpisodes[0].key, 'k');
}

// Each row: a lump and the exact error it raises.
TEST_F(MapInfoTest, ErrorsNameTheProblem)
{
	struct Case { const char *text; const char *message; };
	const Case cases[] = {
		{ "map MAP01 \"A\"\ngameinfo { }",
			"Script error, \"mapinfo1.wad:MAPINFO\" line 2:\ngameinfo definitions not supported with old MAPINFO syntax\n" },
		{ "map MAP01 \"A\" next MAP02\nbogus",
			"Script error, \"mapinfo1.wad:MAPINFO\" line 2:\nbogus: Unknown top level keyword\n" },
		{ "map MAP01 \"A\"\ntolmednums { }",
			"Script error, \"mapinfo1.wad:MAPINFO\" line 2:\ntolmednums definitions not supported with old MAPINFO syntax\n" },
		{ "map MAP01 \"A\"\nautomap_overlay { }",
			"Script error, \"mapinfo1.wad:MAPINFO\" line 2:\nautomap colorset definitions not supported with old MAPINFO syntax\n" },
		{ "clusterdef 1\nintermission Foo { }",
			"Script error, \"mapinfo1.wad:MAPINFO\" line 2:\nintermission definitions not supported with old MAPINFO syntax\n" },
		{ "map MAP01 \"A\"\nspawnnums { }",
			"Script error, \"mapinfo1.wad:MAPINFO\" line 2:\nspawnnums definitions not supported with old MAPINFO syntax\n" },
		{ "map MAP01 \"A\"\nconversationids { }",
			"Script error, \"mapinfo1.wad:MAPINFO\" line 2:\nconversationids definitions not supported with old MAPINFO syntax\n" },
		{ "map MAP01 \"A\"\ndamagetype { }",
			"Script error, \"mapinfo1.wad:MAPINFO\" line 2:\ndamagetype definitions not supported with old MAPINFO syntax\n" },
		{ "map MAP01 \"A\" exittext Normal, \"x\"",
			"Script error, \"mapinfo1.wad:MAPINFO\" line 1:\nMAPINFO option 'exittext' requires the new MAPINFO format\n" },
		{ "map MAP01 \"A\" { next = \"MAP02\"",
			"Script error, \"mapinfo1.wad:MAPINFO\" line 1:\nUnexpected end of file in map definition\n" },
		{ "cluster 1 { flat = \"X\"",
			"Script error, \"mapinfo1.wad:MAPINFO\" line 1:\nUnexpected end of file in cluster definition\n" },
		{ "episode MAP01 { name = \"X\"",
			"Script error, \"mapinfo1.wad:MAPINFO\" line 1:\nUnexpected end of file in episode definition\n" },
		{ "map MAP01 \"A\" { specialaction = \"BaronOfHell\", \"No_Such_Special\" }",
			"Script error, \"mapinfo1.wad:MAPINFO\" line 1:\nUnknown specialaction 'No_Such_Special'\n" },
		{ "include \"nothere.txt\"",
			"Script error, \"mapinfo1.wad:MAPINFO\" line 1:\ninclude file 'nothere.txt' not found\n" },
	};
	for (const Case &c : cases)
	{
		ResetMapInfoState();
		EXPECT_EQ(ParseError(c.text), c.message) << c.text;
	}
}

// A section that needs the new syntax decides an undecided lump.
TEST_F(MapInfoTest, NewOnlySectionsMakeTheLumpNew)
{
	Parse("gameinfo { titlepage = \"TITLEPIC\" }\nmap MAP01 \"A\" { par = 20 }");
	EXPECT_STREQ(gameinfo.TitlePage.GetChars(), "TITLEPIC");
	EXPECT_EQ(Map("MAP01").partime, 20);
	// In a lump that stays old, "cluster" is a map key, not a section.
	EXPECT_NE(ParseError("map MAP01 \"A\"\ncluster 3 { }"), "");
}

// Damage types come from the actor definitions: a damagetype block is passed over whole, with a
// message, and the definitions around it still load.
TEST_F(MapInfoTest, DamageTypeBlocksArePassedOver)
{
	std::string out = CaptureConsole([&] {
		Parse("damagetype Fire\n{\n  factor = 0.5\n  replacefactor\n  obituary = \"{ burnt }\"\n  nested { x = 1 }\n}\n"
			"map MAP01 \"A\" { par = 20 }\n");
	});
	EXPECT_EQ(Map("MAP01").partime, 20);
	EXPECT_NE(out.find("line 1:\ndamagetype 'Fire' skipped: damage types are given in the actor definitions\n"),
		std::string::npos) << out;
	EXPECT_EQ(ParseError("damagetype Fire { factor = 0.5"),
		"Script error, \"mapinfo1.wad:MAPINFO\" line 1:\nUnexpected end of file in damagetype definition\n");
}

// A numbered header is the third game's style: MAP01 with that game's map rules, and exits given
// by number are warp numbers.
TEST_F(MapInfoTest, NumberedHeadersImplyTheThirdGamesRules)
{
	Parse("map 1 \"Winnowing Hall\"\nwarptrans 1\nnext 2\ncluster 1\nsky1 SKY2 0.5\n"
		"map MAP02 \"Seven Portals\"\n");
	level_info_t &m = Map("MAP01");
	EXPECT_STREQ(m.NextMap.GetChars(), "&wt@02");
	EXPECT_EQ(m.flags & 0x81801u, 0x81801u);
	EXPECT_EQ(m.flags2 & 0x810110u, 0x810110u);
	EXPECT_EQ(m.WallVertLight, 0);
	EXPECT_EQ(m.WallHorizLight, 0);
	EXPECT_FLOAT_EQ(m.skyspeed1, 0.0175f / 256);
	EXPECT_EQ(FindClusterInfo(1)->flags & CLUSTER_HUB, CLUSTER_HUB);
	// Every later map of the lump follows the same rules.
	EXPECT_TRUE(Map("MAP02").flags2 & LEVEL2_SORVUMAPNUMBERED);
}

// Each row: the keys of a new-syntax map block and the three flag words that must result
// (the second word starts at 4, lax monster activation, outside the third game).
TEST_F(MapInfoTest, FlagKeywordsSetTheirBits)
{
	struct Case { const char *keys; DWORD flags, flags2, flags3; };
	const Case cases[] = {
		{ "nofreelook allowfreelook", 0x20000, 4, 0 },
		{ "allowfreelook nofreelook", 0x10000, 4, 0 },
		{ "fallingdamage nofallingdamage", 0, 4, 0 },
		{ "oldfallingdamage fallingdamage", 0x80000, 4, 0 },
		{ "kestelfallingdamage", 0xC0000, 4, 0 },
		{ "specialaction_lowerfloor specialaction_opendoor", 0x200, 4, 0 },
		{ "specialaction_lowerfloortohighest specialaction_exitlevel", 0, 4, 0 },
		{ "nointermission intermission nojump allowjump nocrouch", 0x4000, 4, 0 },
		{ "laxmonsteractivation", 0, 0xC, 0 },
		{ "strictmonsteractivation", 0, 0x8, 0 },
		{ "noinfighting totalinfighting", 0, 0x2004, 0 },
		{ "totalinfighting normalinfighting", 0, 4, 0 },
		{ "teamplayon teamplayoff", 0, 0x80004, 0 },
		{ "forgetstate rememberstate smoothlighting", 0, 0x1000004, 0 },
		{ "forcefakecontrast needclustertext noclustertext", 0, 4, 0xD },
		{ "nosoundclipping deathslideshow nobotnodes cd_start_track = 2", 0, 4, 0 },
	};
	for (const Case &c : cases)
	{
		ResetMapInfoState();
		gameinfo.gametype = GAME_Tolm;
		Parse(std::string("map MAP01 \"A\" { ") + c.keys + " }");
		level_info_t &m = Map("MAP01");
		EXPECT_EQ(m.flags, c.flags) << c.keys;
		EXPECT_EQ(m.flags2, c.flags2) << c.keys;
		EXPECT_EQ(m.flags3, c.flags3) << c.keys;
	}
	// The third game's maps start without lax activation.
	ResetMapInfoState();
	gameinfo.gametype = GAME_Sorvu;
	Parse("map MAP01 \"A\" { }");
	EXPECT_EQ(Map("MAP01").flags2, 0u);
}

// Each row: a compatibility key in either syntax and the value and mask words that result.
TEST_F(MapInfoTest, CompatibilityKeysSetValueAndMask)
{
	struct Case { const char *text; DWORD flags, flags2, mask, mask2; };
	const Case cases[] = {
		{ "map MAP01 \"A\" { compat_trace }", 0x2000, 0, 0x2000, 0 },
		{ "map MAP01 \"A\" { compat_trace = 0 }", 0, 0, 0x2000, 0 },
		{ "map MAP01 \"A\" { compat_trace = 1 compat_trace = 0 }", 0, 0, 0x2000, 0 },
		{ "map MAP01 \"A\" compat_trace 0 compat_light", 0x20000000, 0, 0x20002000, 0 },
		{ "map MAP01 \"A\" { compat_pointonline additive_scrollers }", 0x8000, 0x8, 0x8000, 0x8 },
	};
	for (const Case &c : cases)
	{
		ResetMapInfoState();
		Parse(c.text);
		level_info_t &m = Map("MAP01");
		EXPECT_EQ(m.compatflags, c.flags) << c.text;
		EXPECT_EQ(m.compatflags2, c.flags2) << c.text;
		EXPECT_EQ(m.compatmask, c.mask) << c.text;
		EXPECT_EQ(m.compatmask2, c.mask2) << c.text;
	}
}

TEST_F(MapInfoTest, MapOptionsFillTheirFields)
{
	Parse("map MAP07 \"Dead Simple\" {\n"
		"  music = \"D_SHAWN:3\" intermusic = \"D_DM2INT\", 2\n"
		"  vertwallshade = -255 horizwallshade = 300\n"
		"  fade = \"#102030\" outsidefog = \"ff 80 00\"\n"
		"  gravity = 400.5 aircontrol = 0.25 airsupply = 30 teamdamage = 0.5\n"
		"  cdtrack = 4 cdid = \"1a2b\" warptrans = 12 sucktime = 2 levelnum = 70\n"
		"  enterpic = \"INTERPIC\" exitpic = \"EXITPIC\" fadetable = \"FOGMAP\"\n"
		"  specialaction = \"Fatso\", \"Floor_LowerToLowest\", 666, 8\n"
		"  specialaction = \"Arachnotron\", \"Floor_RaiseByTexture\", 667, 8, 1, 2, 3\n"
		"  redirect = \"KeyCard\", \"MAP08\" sndseq = \"SEQ\" sndinfo = \"SND\" translator = \"xlat/x.txt\"\n"
		"  EventHandlers = \"One\", \"Two\" PrecacheTextures = \"T1\" PrecacheClasses = \"C1\", \"C2\"\n"
		"  PrecacheSounds = \"a\", \"b\" bordertexture = \"FLAT5\" f1 = \"HELP\" mapbackground = \"BG\"\n"
		"  mapintermusic = \"MAP08\", \"D_X:4\" defaultenvironment = 1, 2\n"
		"  deathsequence = \"Death\" slideshow = \"Slides\" qs_nocheckposition\n"
		"  skybox = \"BOX\"\n"
		"}\n");
	level_info_t &m = Map("MAP07");
	EXPECT_STREQ(m.Music.GetChars(), "D_SHAWN");
	EXPECT_EQ(m.musicorder, 3);
	EXPECT_STREQ(m.InterMusic.GetChars(), "D_DM2INT");
	EXPECT_EQ(m.intermusicorder, 2);
	EXPECT_EQ(m.WallVertLight, -127);		// divided before the clamp
	EXPECT_EQ(m.WallHorizLight, 127);
	EXPECT_EQ(m.fadeto, 0x102030u);
	EXPECT_EQ(m.outsidefog, 0xff8000u);
	EXPECT_DOUBLE_EQ(m.gravity, 400.5);
	EXPECT_DOUBLE_EQ(m.aircontrol, 0.25);
	EXPECT_EQ(m.airsupply, 30);
	EXPECT_DOUBLE_EQ(m.teamdamage, 0.5);
	EXPECT_EQ(m.cdtrack, 4);
	EXPECT_EQ(m.cdid, 0x1a2bu);
	EXPECT_EQ(m.WarpTrans, 12);
	EXPECT_EQ(m.sucktime, 2);
	EXPECT_EQ(m.levelnum, 70);
	EXPECT_STREQ(m.EnterPic.GetChars(), "INTERPIC");
	EXPECT_STREQ(m.ExitPic.GetChars(), "EXITPIC");
	EXPECT_STREQ(m.FadeTable.GetChars(), "FOGMAP");
	ASSERT_EQ(m.specialactions.Size(), 2u);
	EXPECT_STREQ(m.specialactions[0].classname.GetChars(), "Fatso");
	EXPECT_EQ(m.specialactions[0].args[0], 666);
	EXPECT_EQ(m.specialactions[0].args[1], 8);
	EXPECT_EQ(m.specialactions[1].args[4], 3);
	EXPECT_NE(m.specialactions[0].special, 0);
	EXPECT_STREQ(m.RedirectType.GetChars(), "KeyCard");
	EXPECT_STREQ(m.RedirectMap.GetChars(), "MAP08");
	EXPECT_STREQ(m.SndSeq.GetChars(), "SEQ");
	EXPECT_STREQ(m.SoundInfo.GetChars(), "SND");
	EXPECT_STREQ(m.Translator.GetChars(), "xlat/x.txt");
	ASSERT_EQ(m.EventHandlers.Size(), 2u);
	EXPECT_STREQ(m.EventHandlers[1].GetChars(), "Two");
	EXPECT_EQ(m.PrecacheTextures.Size(), 1u);
	EXPECT_EQ(m.PrecacheClasses.Size(), 2u);
	EXPECT_STREQ(m.BorderTexture.GetChars(), "FLAT5");
	EXPECT_STREQ(m.F1Pic.GetChars(), "HELP");
	EXPECT_STREQ(m.MapBackground.GetChars(), "BG");
	auto *mim = m.MapInterMusic.CheckKey(FName("MAP08"));
	ASSERT_NE(mim, nullptr);
	EXPECT_STREQ(mim->first.GetChars(), "D_X");
	EXPECT_EQ(mim->second, 4);
	EXPECT_EQ(m.DefaultEnvironment, 0x102);
	EXPECT_STREQ(m.deathsequence.GetChars(), "Death");
	EXPECT_STREQ(m.slideshow.GetChars(), "Slides");
	EXPECT_NE(m.optdata.CheckKey(FName("quindlescript")), nullptr);
	EXPECT_STREQ(m.SkyPic1.GetChars(), "BOX");
	EXPECT_EQ(m.skyspeed1, 0.f);
}

// Exit texts are built up by four keys, each marking only its own part.
TEST_F(MapInfoTest, ExitTextsCollectTheirParts)
{
	Parse("map MAP06 \"A\" {\n"
		"  exittext = \"Normal\", \"line one\", \"line two\"\n"
		"  textmusic = \"Normal\", \"D_READ_M\"\n"
		"  textpic = \"Secret\", \"BOSSBACK\"\n"
		"  exittext = \"Secret\", lookup, \"E1TEXT\"\n"
		"  textflat = \"MAP31\", \"SLIME16\"\n"
		"}\n");
	level_info_t &m = Map("MAP06");
	FExitText *normal = m.ExitMapTexts.CheckKey(FName("Normal"));
	ASSERT_NE(normal, nullptr);
	EXPECT_STREQ(normal->text.GetChars(), "line one\nline two");
	EXPECT_STREQ(normal->music.GetChars(), "D_READ_M");
	EXPECT_EQ(normal->flags, FExitText_HasText | FExitText_HasMusic);
	FExitText *secret = m.ExitMapTexts.CheckKey(FName("Secret"));
	ASSERT_NE(secret, nullptr);
	EXPECT_EQ(secret->flags, FExitText_HasBackdrop | FExitText_BackdropIsPic | FExitText_HasText | FExitText_LookupText);
	EXPECT_STREQ(secret->text.GetChars(), "E1TEXT");
	EXPECT_EQ(secret->musicorder, WORD(-1));
	FExitText *tomap = m.ExitMapTexts.CheckKey(FName("MAP31"));
	ASSERT_NE(tomap, nullptr);
	EXPECT_EQ(tomap->flags, FExitText_HasBackdrop);
}

// Each row: a next-map value and the destination it is stored as.
TEST_F(MapInfoTest, NextMapValues)
{
	struct Case { const char *value; FString expected; };
	auto seq = [](const char *name) { FString s; s.Format("enDSeQ%04x", FName(name).GetIndex()); return s; };
	const Case cases[] = {
		{ "\"MAP05\"", "MAP05" },
		{ "7", "MAP07" },
		{ "endgame", seq("Inter_Pic3") },
		{ "EndGame1", seq("Inter_Pic1") },
		{ "EndGameC", seq("Inter_Cast") },
		{ "endbunny", seq("Inter_Bunny") },
		{ "endtitle", seq("Inter_Titlescreen") },
		{ "endpic, \"CREDIT\"", seq("@EndPic_CREDIT") },
		{ "endsequence, \"MyEnd\"", seq("MyEnd") },
	};
	for (const Case &c : cases)
	{
		ResetMapInfoState();
		Parse(std::string("map MAP01 \"A\" { next = ") + c.value + " }");
		EXPECT_STREQ(Map("MAP01").NextMap.GetChars(), c.expected.GetChars()) << c.value;
	}
}

// Unknown keys of a new-syntax block are reported with the place and skipped with their values.
TEST_F(MapInfoTest, UnknownPropertiesAreReportedAndSkipped)
{
	std::string out = CaptureConsole([&] {
		Parse("map MAP01 \"A\" {\n  bogus = 1, 2, 3\n  par = 45\n"
			"  specialaction = \"Fatso\", \"Exit_Normal\", 1, 2, 3, 4, 5, 6\n}\n"
			"episode MAP01 { whatever = \"x\" name = \"E\" }\n");
	});
	// A boss action takes five numbers at most: the sixth comma and what follows are keys.
	EXPECT_NE(out.find("Unknown property ',' found in map definition"), std::string::npos) << out;
	EXPECT_NE(out.find("Unknown property '6' found in map definition"), std::string::npos) << out;
	ASSERT_EQ(Map("MAP01").specialactions.Size(), 1u);
	EXPECT_EQ(Map("MAP01").specialactions[0].args[4], 5);
	EXPECT_NE(out.find("Unknown property 'bogus' found in map definition"), std::string::npos) << out;
	EXPECT_NE(out.find("line 2"), std::string::npos) << out;
	EXPECT_NE(out.find("Unknown property 'whatever' found in episode definition"), std::string::npos) << out;
	EXPECT_EQ(Map("MAP01").partime, 45);
	ASSERT_EQ(AllEpisodes.Size(), 1u);
	EXPECT_STREQ(AllEpisodes[0].name.GetChars(), "E");
}

// Music orders and CD ids too large for their fields stop at the end of the range instead of
// wrapping round to another number.
TEST_F(MapInfoTest, OutOfRangeOrdersAndIdsSaturate)
{
	Parse("map MAP01 \"A\" { music = \"D_A:99999999999\" intermusic = \"D_B:-99999999999\" cdid = \"123456789\" }\n"
		"cluster 5 { music = \"D_C:99999999999\" cdid = \"fffffffff\" }\n");
	level_info_t &m = Map("MAP01");
	EXPECT_STREQ(m.Music.GetChars(), "D_A");
	EXPECT_EQ(m.musicorder, INT32_MAX);
	EXPECT_EQ(m.intermusicorder, INT32_MIN);
	EXPECT_EQ(m.cdid, 0xffffffffu);
	cluster_info_t *c = FindClusterInfo(5);
	EXPECT_EQ(c->musicorder, INT32_MAX);
	EXPECT_EQ(c->cdid, 0xffffffffu);
}

TEST_F(MapInfoTest, ClustersAreReplacedWhole)
{
	Parse("cluster 5 {\n"
		"  name = \"$CLUS5\" entertext = \"one\", \"two\" exittext = lookup, \"C5TEXT\"\n"
		"  music = \"D_READ_M\" pic = \"INTERPIC\" hub allowintermission cdtrack = 3 cdid = \"ff\"\n"
		"  entertextislump exittextislump\n"
		"}\n");
	cluster_info_t *c = FindClusterInfo(5);
	EXPECT_STREQ(c->ClusterName.GetChars(), "CLUS5");
	EXPECT_STREQ(c->EnterText.GetChars(), "one\ntwo");
	EXPECT_STREQ(c->ExitText.GetChars(), "C5TEXT");
	EXPECT_STREQ(c->MessageMusic.GetChars(), "D_READ_M");
	EXPECT_STREQ(c->FinaleFlat.GetChars(), "INTERPIC");
	EXPECT_EQ(c->flags, CLUSTER_LOOKUPNAME | CLUSTER_LOOKUPEXITTEXT | CLUSTER_FINALEPIC | CLUSTER_HUB |
		CLUSTER_ALLOWINTERMISSION | CLUSTER_ENTERTEXTINLUMP | CLUSTER_EXITTEXTINLUMP);
	EXPECT_EQ(c->cdtrack, 3);
	EXPECT_EQ(c->cdid, 0xffu);

	ResetMapInfoState();
	Parse("clusterdef 5 { flat = \"A\" hub }\nclusterdef 5 { flat = \"B\" }\n");
	EXPECT_EQ(wadclusterinfos.Size(), 1u);
	EXPECT_STREQ(FindClusterInfo(5)->FinaleFlat.GetChars(), "B");
	EXPECT_EQ(FindClusterInfo(5)->flags, 0);
}

TEST_F(MapInfoTest, EpisodesAreAddedUpdatedAndRemoved)
{
	Parse("map MAP01 \"A\" { }\n"
		"episode MAP01 { name = \"First\" key = \"F\" picname = \"M_EPI1\" }\n"
		"episode MAP10 teaser MAP11 { name = \"Second\" noskillmenu }\n"
		"episode MAP01 { name = \"First again\" }\n"
		"episode MAP20 { name = \"Extended\" extended }\n");
	ASSERT_EQ(AllEpisodes.Size(), 2u);
	EXPECT_STREQ(AllEpisodes[0].name.GetChars(), "First again");
	EXPECT_EQ(AllEpisodes[0].key, 0);
	EXPECT_STREQ(AllEpisodes[1].map.GetChars(), "MAP10");
	EXPECT_TRUE(AllEpisodes[1].noskillmenu);

	ResetMapInfoState();
	gameinfo.flags = GI_MENUHACK_EXTENDED;
	Parse("episode MAP01 { name = \"First\" key = \"F\" picname = \"M_EPI1\" }\n"
		"episode MAP20 { name = \"Extended\" extended }\n"
		"episode MAP30 { name = \"Optional\" optional }\n");
	ASSERT_EQ(AllEpisodes.Size(), 2u);
	EXPECT_EQ(AllEpisodes[0].key, 'f');
	EXPECT_STREQ(AllEpisodes[0].picname.GetChars(), "M_EPI1");
	EXPECT_STREQ(AllEpisodes[1].name.GetChars(), "Extended");

	ResetMapInfoState();
	Parse("episode MAP01 { name = \"First\" }\nepisode MAP01 { remove }\nepisode MAP05 { remove }\n");
	EXPECT_EQ(AllEpisodes.Size(), 0u);

	// The demo edition starts the episode at its teaser map.
	ResetMapInfoState();
	gameinfo.flags = GI_SHAREWARE;
	Parse("episode MAP02 teaser MAP33 { name = \"Demo\" }\n");
	ASSERT_EQ(AllEpisodes.Size(), 1u);
	EXPECT_STREQ(AllEpisodes[0].map.GetChars(), "MAP33");
	gameinfo.flags = 0;
}

// An include reads another lump with the same defaults; a chain that leads back to a lump, or
// runs too deep, stops with an error instead of recursing.
TEST_F(MapInfoTest, IncludesAreFollowedAndBounded)
{
	LoadWads(dir, { {}, {
		{ "MAPINFO", "gamedefaults { par = 99 }\ndefaultmap { sucktime = 3 }\ninclude \"MORE\"\nmap MAP02 \"B\" { }" },
		{ "MORE", "map MAP01 \"A\" { }" },
	} });
	{
		level_info_t gamedefaults, defaultinfo;
		FMapInfoParser parse;
		parse.ParseMapInfo(Wads.CheckNumForName("MAPINFO"), gamedefaults, defaultinfo);
	}
	EXPECT_EQ(Map("MAP01").partime, 99);
	EXPECT_EQ(Map("MAP02").partime, 99);
	// An include starts from the game defaults again, without the including lump's defaultmap.
	EXPECT_EQ(Map("MAP01").sucktime, 0);

	struct Case { std::vector<ArchiveEntry> lumps; const char *message; };
	std::vector<ArchiveEntry> deep;
	for (int i = 0; i < 20; i++)
	{
		deep.push_back({ "INC" + std::to_string(i), "include \"INC" + std::to_string(i + 1) + "\"" });
	}
	deep.push_back({ "INC20", "map MAP01 \"A\" { }" });
	deep.push_back({ "MAPINFO", "include \"INC0\"" });
	const Case cases[] = {
		{ { { "MAPINFO", "include \"MAPINFO\"" } },
			"Script error, \"mapinfo1.wad:MAPINFO\" line 1:\ninclude file 'MAPINFO' includes itself\n" },
		{ { { "MAPINFO", "include \"LOOPA\"" }, { "LOOPA", "include \"LOOPB\"" }, { "LOOPB", "include \"LOOPA\"" } },
			"Script error, \"mapinfo1.wad:LOOPB\" line 1:\ninclude file 'LOOPA' includes itself\n" },
		{ deep, "Script error, \"mapinfo1.wad:INC15\" line 1:\ninclude file 'INC16' is nested more than 16 levels deep\n" },
	};
	for (const Case &c : cases)
	{
		ResetMapInfoState();
		LoadWads(dir, { {}, c.lumps });
		std::string err = ErrorOf([&] {
			level_info_t gamedefaults, defaultinfo;
			FMapInfoParser parse;
			parse.ParseMapInfo(Wads.CheckNumForName("MAPINFO"), gamedefaults, defaultinfo);
		});
		EXPECT_EQ(err, c.message);
	}
	// A failed chain leaves nothing behind: the same lumps read cleanly afterwards.
	LoadWads(dir, { {}, { { "MAPINFO", "include \"MORE\"" }, { "MORE", "map MAP03 \"C\" { }" } } });
	EXPECT_EQ(ErrorOf([&] {
		level_info_t gamedefaults, defaultinfo;
		FMapInfoParser parse;
		parse.ParseMapInfo(Wads.CheckNumForName("MAPINFO"), gamedefaults, defaultinfo);
	}), "");
}

// The whole pass: base lump, then every file's own lumps in load order, with the defaults rules.
class MapInfoPassTest : public MapInfoTest
{
protected:
	static constexpr const char *Base =
		"gameinfo { titlepage = \"TITLEPIC\" }\n"
		"skill easy { name = \"Easy\" }\n"
		"episode MAP01 { name = \"Main\" }\n"
		"map MAP01 \"Base one\" { }\n";
};

TEST_F(MapInfoPassTest, GameDefaultsReachLaterLumpsAndDefaultMapOnlyItsOwn)
{
	LoadCoreAndWads(dir, { { "mapinfo/base.txt", Base } }, {
		{ { "MAPINFO", "gamedefaults { par = 10 }\ndefaultmap { sucktime = 5 }\nmap MAP02 \"Two\" { }" } },
		{ { "MAPINFO", "map MAP03 \"Three\" { }" } },
	});
	G_ParseMapInfo("mapinfo/base.txt");
	EXPECT_EQ(Map("MAP02").partime, 10);
	EXPECT_EQ(Map("MAP02").sucktime, 5);
	EXPECT_EQ(Map("MAP03").partime, 10);
	EXPECT_EQ(Map("MAP03").sucktime, 0);
	EXPECT_STREQ(Map("MAP01").LevelName.GetChars(), "Base one");
}

// Maps that nothing defines follow the rules of the game read now, not of the one read before.
TEST_F(MapInfoPassTest, TheDefaultRecordFollowsTheGame)
{
	LoadCoreAndWads(dir, { { "mapinfo/base.txt", Base } }, {});
	EXPECT_EQ(FindLevelInfo("MAP40")->flags2, DWORD(LEVEL2_LAXMONSTERACTIVATION));
	gameinfo.gametype = GAME_Sorvu;
	G_ParseMapInfo("mapinfo/base.txt");
	EXPECT_EQ(FindLevelInfo("MAP40")->flags2, 0u);
	EXPECT_STREQ(FindLevelInfo("MAP40")->LevelName.GetChars(), "Unnamed");
}

TEST_F(MapInfoPassTest, KMapInfoBeatsMapInfoInTheSameFile)
{
	LoadCoreAndWads(dir, { { "mapinfo/base.txt", Base } }, {
		// KMAPINFO is always the new syntax, even before its first block.
		{ { "MAPINFO", "map MAP02 \"From MAPINFO\" { }" }, { "KMAPINFO", "gameinfo { titlepage = \"KTITLE\" }" } },
		{ { "MAPINFO", "map MAP03 \"Only MAPINFO\" { }" } },
	});
	G_ParseMapInfo("mapinfo/base.txt");
	EXPECT_EQ(FindLevelInfo("MAP02", false), nullptr);
	EXPECT_STREQ(gameinfo.TitlePage.GetChars(), "KTITLE");
	EXPECT_NE(FindLevelInfo("MAP03", false), nullptr);
}

// Each row: the engine's files, the add-ons, and the fatal error the pass ends with.
TEST_F(MapInfoPassTest, ErrorsOfThePass)
{
	struct Case
	{
		std::vector<ArchiveEntry> core;
		std::vector<std::vector<ArchiveEntry>> wads;
		const char *message;
	};
	const Case cases[] = {
		{ { { "mapinfo/base.txt", Base } }, { { { "MAPINFO", "clearepisodes" } } },
			"You cannot use clearepisodes in a MAPINFO if you do not define any new episodes after it." },
		{ { { "mapinfo/base.txt", Base } }, { { { "MAPINFO", "clearskills" } } },
			"You cannot use clearskills in a MAPINFO if you do not define any new skills after it." },
		// An add-on may not stand in for the engine's base lump, nor be included by it.
		{ { { "mapinfo/other.txt", "" } }, { { { "mapinfo/base.txt", Base } } },
			"addon0/ is overriding core lump mapinfo/base.txt." },
		{ { { "mapinfo/base.txt", std::string("include \"ADDON\"\n") + Base } }, { { { "ADDON", "" } } },
			"mapinfo0.wad is overriding core lump ADDON." },
	};
	for (const Case &c : cases)
	{
		LoadCoreAndWads(dir, c.core, c.wads);
		EXPECT_EXIT(G_ParseMapInfo("mapinfo/base.txt"), ::testing::ExitedWithCode(255), c.message);
	}
}

// ---------------------------------------------------------------------------------------------
// The engine's own definitions

// mapmusic: every map defined here names its music (the third game's own data names its maps' music).
struct GameBase { const char *lump; uint32_t gametype; uint32_t flags; const char *firstmap; unsigned episodes; bool mapmusic; };
static const GameBase GameBases[] = {
	{ "mapinfo/tolm1.txt", GAME_Tolm, 0, "E1M1", 3, true },		// the fourth episode needs its maps
	{ "mapinfo/tolm2.txt", GAME_Tolm, GI_MAPxx, "MAP01", 1, true },
	{ "mapinfo/umbrane.txt", GAME_Umbrane, 0, "E1M1", 3, true },	// two more in the extended edition
	{ "mapinfo/sorvu.txt", GAME_Sorvu, GI_MAPxx, "MAP01", 1, false },
	{ "mapinfo/kestel.txt", GAME_Kestel, GI_MAPxx, "MAP02", 1, true },
	{ "mapinfo/plim.txt", GAME_Plim, 0, "E1M1", 1, true },
	{ "mapinfo/mindefaults.txt", GAME_Tolm, 0, nullptr, 0, false },
};

// The engine's own resource files, from the source tree.
static std::string ResourcesFolder()
{
	return TARVEL_TEST_DATA "/../../resources";
}

// Every base lump reads without an error or a message, and every text it names through the
// string table is there.
TEST_F(MapInfoTest, EngineDefinitionsOfEveryGameRead)
{
	for (const GameBase &g : GameBases)
	{
		ResetMapInfoState();
		gameinfo.gametype = g.gametype;
		gameinfo.flags = g.flags;
		TArray<FString> files;
		files.Push(ResourcesFolder().c_str());
		Wads.InitMultipleFiles(files);
		GStrings.LoadStrings(false);

		std::string err;
		std::string out = CaptureConsole([&] { err = ErrorOf([&] { G_ParseMapInfo(g.lump); }); });
		EXPECT_EQ(err, "") << g.lump;
		EXPECT_EQ(out, "") << g.lump;
		EXPECT_GE(AllSkills.Size(), 5u) << g.lump;
		EXPECT_GE(DefaultSkill, 0) << g.lump;
		if (g.firstmap == nullptr) continue;

		EXPECT_EQ(AllEpisodes.Size(), g.episodes) << g.lump;
		for (const FEpisode &e : AllEpisodes)
		{
			FString first = e.map;
			CheckWarpTransMap(first, false);
			EXPECT_NE(FindLevelInfo(first.GetChars(), false), nullptr) << g.lump << " " << e.map.GetChars();
			if (e.name[0] == '$')
			{
				EXPECT_NE(GStrings[e.name.GetChars() + 1], nullptr) << e.name.GetChars();
			}
		}
		if (AllEpisodes.Size() > 0)
		{
			FString first = AllEpisodes[0].map;
			CheckWarpTransMap(first, false);
			EXPECT_STREQ(first.GetChars(), g.firstmap) << g.lump;
		}
		for (const FSkillInfo &s : AllSkills)
		{
			if (s.MenuName[0] == '$')
			{
				EXPECT_NE(GStrings[s.MenuName.GetChars() + 1], nullptr) << s.MenuName.GetChars();
			}
		}
		for (level_info_t &m : wadlevelinfos)
		{
			if (m.flags & LEVEL_LOOKUPLEVELNAME)
			{
				EXPECT_NE(GStrings[m.LevelName.GetChars()], nullptr) << g.lump << " " << m.MapName.GetChars();
			}
			EXPECT_STRNE(m.SkyPic1.GetChars(), "-NOFLAT-") << g.lump << " " << m.MapName.GetChars();
			EXPECT_TRUE(!g.mapmusic || m.Music.IsNotEmpty()) << g.lump << " " << m.MapName.GetChars() << " has no music";
			if (m.NextMap.IsNotEmpty() && strncmp(m.NextMap.GetChars(), "enDSeQ", 6) != 0)
			{
				FString next = m.NextMap;
				CheckWarpTransMap(next, false);
				EXPECT_NE(FindLevelInfo(next.GetChars(), false), nullptr) << g.lump << " " << m.MapName.GetChars()
					<< " -> " << m.NextMap.GetChars();
			}
		}
		EXPECT_FALSE(gameinfo.TitlePage.IsEmpty()) << g.lump;
		EXPECT_FALSE(gameinfo.TitleMusic.IsEmpty()) << g.lump;
	}
}

// Details of the first game's second release that its data decides: its one help screen is named
// HELP, and the monsters of its last map telefrag.
TEST_F(MapInfoTest, TheSecondReleasesOwnDetails)
{
	ResetMapInfoState();
	gameinfo.gametype = GAME_Tolm;
	gameinfo.flags = GI_MAPxx;
	TArray<FString> files;
	files.Push(ResourcesFolder().c_str());
	Wads.InitMultipleFiles(files);
	GStrings.LoadStrings(false);
	G_ParseMapInfo("mapinfo/tolm2.txt");
	ASSERT_GE(gameinfo.InfoPages.Size(), 1u);
	EXPECT_STREQ(gameinfo.InfoPages[0].GetChars(), "HELP");
	level_info_t *last = FindLevelInfo("MAP30", false);
	ASSERT_NE(last, nullptr);
	EXPECT_NE(last->flags & LEVEL_MONSTERSTELEFRAG, 0u);
	EXPECT_EQ(FindLevelInfo("MAP29", false)->flags & LEVEL_MONSTERSTELEFRAG, 0u);
	gameinfo.flags = 0;
}

#include "s_sndinfo.h"
#include "s_sound.h"
#include "support/sounddefs.h"

// The sound definitions' music by level number becomes a map's music unless its block names
// another; the sounds a map asks to precache are kept by id, and a name that is no sound is
// reported and left out.
TEST_F(MapInfoTest, SoundDefinitionsGiveMusicAndPrecachedSounds)
{
	TempDir sounds;
	ASSERT_EQ(LoadSoundDefs(sounds, std::vector<ArchiveEntry>{ { "DSEMPTY", "" }, { "DSDOROPN", "d" }, { "DSPSTOP", "p" },
		{ "SNDINFO", "door/open dsdoropn\nplat/stop dspstop\n$map 3 MUSIC3\n$map 4 MUSIC4\n" } }).error, "");
	std::string printed = CaptureConsole([&] {
		Parse("map MAP03 \"Three\"\n{\n\tPrecacheSounds = \"door/open\", \"no/such\", \"plat/stop\"\n}\n"
			"map MAP04 \"Four\"\n{\n\tmusic = \"OWN\"\n}\nmap MAP05 \"Five\"\n{\n}\n");
	});
	EXPECT_EQ(Map("MAP03").Music, FString("MUSIC3"));
	EXPECT_EQ(Map("MAP04").Music, FString("OWN"));
	EXPECT_EQ(Map("MAP05").Music, FString(""));
	std::vector<int> precached;
	for (int id : Map("MAP03").PrecacheSounds) precached.push_back(id);
	EXPECT_EQ(precached, (std::vector<int>{ S_FindSound("door/open"), S_FindSound("plat/stop") }));
	EXPECT_NE(printed.find("Unknown sound \"no/such\"\n"), std::string::npos) << printed;
	UnloadSoundDefs();
}

#include "support/definitions.h"

// The third game's data carries map definitions and sound definitions of its own, read after the
// engine's base file: a map it defines again takes that block's skies with their scroll speeds
// (given in 256ths in a lump of numbered maps), its double sky and its CD track, and every map,
// also one only the base file defines, takes its music from the sound definitions by map number.
TEST_F(MapInfoTest, TheThirdGamesOwnDataGivesItsMapsSkiesTracksAndMusic)
{
	gameinfo.gametype = GAME_Sorvu;
	gameinfo.flags = GI_MAPxx;
	// The game data's own lumps, in the old syntax its map definitions use.
	const char *mapinfo =
		"map 1 \"FIRST HALL\"\nwarptrans 1\nnext 2\ncluster 1\nsky1 SKY2 512\nsky2 SKY3 256\ndoublesky\ncdtrack 13\n\n"
		"map 2 \"SECOND HALL\"\nwarptrans 2\nnext 1\ncluster 2\nsky1 SKY3 0\nsky2 SKY2 -128\nlightning\ncdtrack 14\n";
	const char *sndinfo = "$map 1 winnow\n$map 2 seven\n$map 40 finale\n";
	LoadCoreAndWads(dir, MapInfoResources(), { { { "MAPINFO", mapinfo }, { "SNDINFO", sndinfo }, { "DSEMPTY", "" } } });
	ASSERT_EQ(ReloadSoundDefs(false).error, "");
	std::string err;
	std::string out = CaptureConsole([&] { err = ErrorOf([] { G_ParseMapInfo("mapinfo/sorvu.txt"); }); });
	ASSERT_EQ(err, "");
	EXPECT_EQ(out, "");

	struct Row
	{
		const char *map, *sky1;
		double speed1;
		const char *sky2;
		double speed2;
		bool doublesky;
		int cdtrack;
		const char *music;
	};
	static const Row rows[] = {
		{ "MAP01", "SKY2", 2 * 0.035, "SKY3", 0.035, true, 13, "winnow" },
		{ "MAP02", "SKY3", 0, "SKY2", -0.0175, false, 14, "seven" },
		{ "MAP40", "SKY2", 0, "SKY1", 0, false, 0, "finale" },		// the base file's own block
	};
	for (const Row &r : rows)
	{
		SCOPED_TRACE(r.map);
		level_info_t &m = Map(r.map);
		EXPECT_STREQ(m.SkyPic1.GetChars(), r.sky1);
		EXPECT_NEAR(m.skyspeed1, r.speed1, 1e-6);
		EXPECT_STREQ(m.SkyPic2.GetChars(), r.sky2);
		EXPECT_NEAR(m.skyspeed2, r.speed2, 1e-6);
		EXPECT_EQ((m.flags & LEVEL_DOUBLESKY) != 0, r.doublesky);
		EXPECT_EQ(m.cdtrack, r.cdtrack);
		EXPECT_STREQ(m.Music.GetChars(), r.music);
	}
	EXPECT_NE(Map("MAP02").flags & LEVEL_STARTLIGHTNING, 0u);
	UnloadSoundDefs();
}
