// Tests of the level records: the lookups by name, level number and warp number, the default level
// numbers and map names, display names from the string table, the end-sequence destinations, and
// the small rules of the live level record.
#include <gtest/gtest.h>
#include <string.h>
#include <string>

#include "gamedef.h"
#include "g_level.h"
#include "a_skies.h"
#include "c_dispatch.h"
#include "p_setup.h"
#include "dobjgc.h"
#include "d_net.h"
#include "g_game.h"
#include "c_cvars.h"
#include "gamestat.h"
#include "gi.h"
#include "gstrings.h"
#include "menu.h"
#include "m_compress.h"
#include "r_state.h"
#include "colormaps.h"
#include "d_player.h"
#include "v_palette.h"
#include "w_wad.h"
#include "support/consolecapture.h"
#include "support/mapbuilder.h"
#include "support/mapinfo.h"
#include "support/startedconsole.h"
#include "support/tempfile.h"
#include "support/testpalette.h"
#include "support/wadbuilder.h"

using namespace testsupport;

// The level's default sky viewpoint is a root of the collector: marking the roots grays it at
// once, where a thinker reached only through its list stays white until the list is walked.
TEST(LevelRoots, TheDefaultSkyViewpointIsARoot)
{
	GC::FullGC();
	ASkyViewpoint *eye = new ASkyViewpoint;
	level.DefaultSkybox = eye;
	GC::MarkRoot();
	EXPECT_TRUE(eye->IsGray());
	level.DefaultSkybox = nullptr;
	eye->Destroy();
	GC::FullGC();
}

class LevelRecordsTest : public ::testing::Test
{
protected:
	void SetUp() override { ResetMapInfoState(); }
	void TearDown() override
	{
		ResetMapInfoState();
		level = FLevelLocals();
		Wads.DeleteAll();
	}

	static level_info_t &Define(const char *name, int levelnum = 0, int warp = 0)
	{
		level_info_t &info = wadlevelinfos[wadlevelinfos.Reserve(1)];
		info.MapName = name;
		info.WarpTrans = warp;
		SetLevelNum(&info, levelnum);
		return info;
	}

	// The level set up from a record of MAP01 alone, which change fills in.
	template<class F> static void StartMap01(F change)
	{
		ResetMapInfoState();
		change(Define("MAP01"));
		level.MapName = "MAP01";
		CaptureConsole([] { G_InitLevelLocals(); });		// the map names no sky textures
	}

	TempDir dir;
};

TEST_F(LevelRecordsTest, UndefinedMapsGetTheDefaultRecord)
{
	Define("MAP01");
	EXPECT_EQ(FindLevelInfo("map01"), &wadlevelinfos[0]);
	EXPECT_EQ(FindLevelInfo("MAP02", false), nullptr);
	level_info_t *def = FindLevelInfo("MAP02");
	ASSERT_EQ(def, &TheDefaultLevelInfo);
	EXPECT_STREQ(def->SkyPic1.GetChars(), "SKY1");
	EXPECT_STREQ(def->SkyPic2.GetChars(), "SKY1");
	EXPECT_STREQ(def->LevelName.GetChars(), "Unnamed");
	EXPECT_TRUE(def->isValid());
	EXPECT_FALSE(level_info_t().isValid());
}

TEST_F(LevelRecordsTest, DefaultLevelNumbers)
{
	struct Case { const char *name; int num; };
	const Case cases[] = {
		{ "MAP01", 1 }, { "map01", 1 }, { "MAP99", 99 }, { "MAP100", 0 }, { "MAP0", 0 }, { "MAP00", 0 },
		{ "E1M1", 1 }, { "E4M9", 39 }, { "E2M5", 15 }, { "e1m1", 0 }, { "E1X1", 0 }, { "START", 0 }, { "", 0 },
	};
	for (const Case &c : cases) EXPECT_EQ(GetDefaultLevelNum(c.name), c.num) << c.name;
}

// A level number belongs to one definition: the later one keeps it, the earlier gets 0.
TEST_F(LevelRecordsTest, LevelNumbersStayUnique)
{
	Define("MAP01", 5);
	Define("MAP02", 5);
	EXPECT_EQ(wadlevelinfos[0].levelnum, 0);
	EXPECT_EQ(FindLevelByNum(5), &wadlevelinfos[1]);
	EXPECT_EQ(FindLevelByNum(7), nullptr);
}

TEST_F(LevelRecordsTest, WarpTranslationNames)
{
	Define("MAP01", 1, 1);
	Define("MAP13", 13, 7);
	Define("MAP14", 14, 7);		// the later definition wins
	struct Case { const char *name; bool substitute; const char *result; bool found; };
	const Case cases[] = {
		{ "&wt@01", false, "MAP01", true },
		{ "&WT@07", false, "MAP14", true },
		{ "&wt@09", false, "&wt@09", false },
		{ "&wt@09", true, "MAP09", false },
		{ "&xt@01", true, "&xt@01", false },
		{ "MAP01", true, "MAP01", false },
		{ "&wt@", true, "MAP", false },
	};
	for (const Case &c : cases)
	{
		FString name = c.name;
		EXPECT_EQ(CheckWarpTransMap(name, c.substitute), c.found) << c.name;
		EXPECT_STREQ(name.GetChars(), c.result) << c.name;
	}
}

// Numbers beyond one digit in an episodic game are written out in full, so a warp to a map
// that cannot exist names it rather than a character past '9' or nothing at all.
TEST_F(LevelRecordsTest, CalculatedMapNames)
{
	struct Case { uint32_t flags; int episode, map; const char *name; };
	const Case cases[] = {
		{ 0, 2, 5, "E2M5" }, { GI_MAPxx, 2, 5, "MAP05" }, { GI_MAPxx, 1, 32, "MAP32" },
		{ 0, 12, 1, "E12M1" }, { 0, 1, 10, "E1M10" }, { 0, 1, 40, "E1M40" }, { 0, -1, 1, "E-1M1" },
	};
	for (const Case &c : cases)
	{
		gameinfo.flags = c.flags;
		EXPECT_STREQ(CalcMapName(c.episode, c.map).GetChars(), c.name) << c.episode << " " << c.map;
	}
	gameinfo.flags = 0;
}

// A string-table text may repeat the map's own prefix, which is cut off.
TEST_F(LevelRecordsTest, DisplayNamesFromTheStringTable)
{
	LoadWads(dir, { { { "LANGUAGE",
		"[enu default]\n"
		"E1 = \"E1M1: Hangar\";\n"
		"M7 = \"level 7: Dead Simple\";\n"
		"NOPREFIX = \"Plain Name\";\n"
		"LV = \"Level 3: The Keep\";\n" } } });
	GStrings.LoadStrings(false);
	struct Case { const char *map; const char *name; bool lookup; const char *display; };
	const Case cases[] = {
		{ "E1M1", "E1", true, "Hangar" },
		{ "MAP07", "M7", true, "Dead Simple" },
		{ "MAP07", "NOPREFIX", true, "Plain Name" },
		{ "LEVEL3", "LV", true, "The Keep" },
		{ "MAP07", "MISSING", true, "MISSING" },
		{ "MAP07", "As Written", false, "As Written" },
	};
	for (const Case &c : cases)
	{
		level_info_t info;
		info.MapName = c.map;
		info.LevelName = c.name;
		if (c.lookup) info.flags |= LEVEL_LOOKUPLEVELNAME;
		EXPECT_STREQ(info.LookupLevelName().GetChars(), c.display) << c.map << " " << c.name;
	}
}

// Destinations are read back into a name only when they hold one: anything a definition could
// write in their place gives None instead of an index outside the name table.
TEST_F(LevelRecordsTest, EndSequenceDestinationsAreChecked)
{
	FString valid;
	valid.Format("enDSeQ%04x", FName("Inter_Cast").GetIndex());
	EXPECT_STREQ(G_EndSequenceName(valid.GetChars()).GetChars(), "Inter_Cast");
	const char *invalid[] = { "enDSeQffff", "enDSeQ", "enDSeQ12", "enDSeQ00zz", "MAP01", "ENDSEQ0001", "enDSeQ00010" };
	for (const char *name : invalid)
	{
		EXPECT_EQ(G_EndSequenceName(name), NAME_None) << name;
	}
}

TEST_F(LevelRecordsTest, ClustersFallBackToTheDefault)
{
	cluster_info_t &c = wadclusterinfos[wadclusterinfos.Reserve(1)];
	c.Reset();
	c.cluster = 3;
	EXPECT_EQ(FindClusterInfo(3), &wadclusterinfos[0]);
	EXPECT_EQ(FindClusterInfo(4), &TheDefaultClusterInfo);
	EXPECT_EQ(FindClusterInfo(-1), &TheDefaultClusterInfo);
}

// The new-game menus hand over their choices at once: the class chosen goes to the class setting
// (the default class, no choice, leaves it alone), the episode's first map and the skill wait
// for the game ticker.
TEST_F(LevelRecordsTest, ANewGameFromTheMenusTakesTheChosenClass)
{
	FEpisode &episode = AllEpisodes[AllEpisodes.Reserve(1)];
	episode.map = "MAP05";
	FBaseCVar *classVar = FindCVar("playerclass", nullptr);
	ASSERT_NE(classVar, nullptr);
	UCVarValue before = classVar->GetGenericRep(CVT_String);
	FString saved = before.String;
	UCVarValue start;
	start.String = "Fighter";
	classVar->SetGenericRep(start, CVT_String);

	// Each row: the class chosen and the setting after the request.
	struct Case { const char *chosen; const char *setting; };
	const Case cases[] = { { "Cleric", "Cleric" }, { nullptr, "Cleric" }, { "Random", "Random" } };
	for (const Case &c : cases)
	{
		FGameStartup choice = { c.chosen, 0, 2 };
		G_DeferedInitNew(&choice);
		EXPECT_STREQ(classVar->GetGenericRep(CVT_String).String, c.setting) << (c.chosen ? c.chosen : "none");
		EXPECT_STREQ(d_mapname.GetChars(), "MAP05");
		EXPECT_EQ(d_skill, 2);
		EXPECT_EQ(gameaction, ga_newgame2);
	}
	gameaction = ga_nothing;
	start.String = saved.LockBuffer();
	classVar->SetGenericRep(start, CVT_String);
	saved.UnlockBuffer();
}

TEST_F(LevelRecordsTest, ClearingForgetsEverything)
{
	Define("MAP01");
	wadclusterinfos.Reserve(1);
	AllEpisodes.Reserve(1);
	AllSkills.Reserve(1);
	DefaultSkill = 0;
	level.info = &wadlevelinfos[0];
	wadlevelinfos[0].defered = new acsdefered_t;
	wadlevelinfos[0].defered->NextDeferred = new acsdefered_t;
	// A request for a map without a definition of its own waits in the default one.
	FindLevelInfo("MAP99")->defered = new acsdefered_t;
	TheDefaultLevelInfo.deferedCount = 1;
	P_RemoveDefereds();
	EXPECT_EQ(wadlevelinfos[0].defered, nullptr);
	EXPECT_EQ(TheDefaultLevelInfo.defered, nullptr);
	EXPECT_EQ(TheDefaultLevelInfo.deferedCount, 0u);
	ClearMapinfo();
	EXPECT_EQ(wadlevelinfos.Size(), 0u);
	EXPECT_EQ(wadclusterinfos.Size(), 0u);
	EXPECT_EQ(AllEpisodes.Size(), 0u);
	EXPECT_EQ(AllSkills.Size(), 0u);
	EXPECT_EQ(DefaultSkill, -1);
	EXPECT_EQ(level.info, nullptr);
}

// The map's wish decides while the server's rules say nothing.
TEST_F(LevelRecordsTest, MovementRulesFollowTheMapFlags)
{
	FBaseCVar *dmflags = FindCVar("dmflags", nullptr);
	if (dmflags != nullptr)
	{
		UCVarValue v;
		v.Int = 0;
		dmflags->SetGenericRep(v, CVT_Int);
	}
	level.flags = 0;
	EXPECT_TRUE(level.IsJumpingAllowed());
	EXPECT_TRUE(level.IsCrouchingAllowed());
	EXPECT_TRUE(level.IsFreelookAllowed());
	level.flags = LEVEL_JUMP_NO | LEVEL_CROUCH_NO | LEVEL_FREELOOK_NO;
	EXPECT_FALSE(level.IsJumpingAllowed());
	EXPECT_FALSE(level.IsCrouchingAllowed());
	EXPECT_FALSE(level.IsFreelookAllowed());
}

// The view may leave the normal light on a sector's fake colormap; the next level builds its fade
// into the real colormaps and leaves the fake one as its lump made it.
TEST_F(LevelRecordsTest, ALevelStartsOnTheRealColormaps)
{
	TArray<FString> files;
	files.Push(FString(dir.AddFile("game.wad", BuildWad({ { "PLAYPAL", DistinctPalette() },
		{ "COLORMAP", std::string(33 * 256, '\1') }, { "C_START", "" }, { "FOGMAP", std::string(33 * 256, '\7') },
		{ "C_END", "" } })).c_str()));
	Wads.InitMultipleFiles(files);
	CaptureConsole([] { InitPalette(); });
	ASSERT_EQ(numfakecmaps, 2u);
	BYTE *fogmap = realcolormaps + 256 * 32;
	const std::string fog((const char *)fogmap, 256 * 32);
	NormalLight.Maps = fogmap;

	StartMap01([](level_info_t &info) { info.fadeto = 0x204060; });
	EXPECT_EQ(NormalLight.Maps, realcolormaps);
	EXPECT_TRUE(memcmp(fogmap, fog.data(), fog.size()) == 0) << "the new level's fade was built over the fake colormap";
	EXPECT_EQ(NormalLight.Fade.d, 0x204060u);
	R_DeinitColormaps();
}

TEST_F(LevelRecordsTest, AirFrictionFollowsAirControl)
{
	struct Case { fixed_t aircontrol; fixed_t friction; };
	const Case cases[] = {
		{ 0, FRACUNIT }, { 256, FRACUNIT },
		// 65536 × (0.5 × −0.0941 + 1.0004) in single precision, truncated.
		{ FRACUNIT / 2, fixed_t(float(0.5f * -0.0941f + 1.0004f) * 65536.f) },
	};
	for (const Case &c : cases)
	{
		level.aircontrol = c.aircontrol;
		G_AirControlChanged();
		EXPECT_EQ(level.airfriction, c.friction) << c.aircontrol;
	}
}

// Each row: a map's air control and the level's fixed-point value; a value past the range stops
// at its end instead of coming out with the other sign.
TEST_F(LevelRecordsTest, AMapsAirControlIsConvertedWithinRange)
{
	struct Case { double aircontrol; fixed_t level; };
	const Case cases[] = {
		{ 0.25, FRACUNIT / 4 },
		{ -0.5, -FRACUNIT / 2 },
		{ 1e12, INT32_MAX },
		{ -1e12, INT32_MIN },
	};
	for (const Case &c : cases)
	{
		StartMap01([&c](level_info_t &info) { info.aircontrol = c.aircontrol; });
		EXPECT_EQ(level.aircontrol, c.level) << c.aircontrol;
	}
}

// Each row: a map's air supply in seconds and the level's in tics; past the range of int it stops
// at the end instead of wrapping to the other sign.
TEST_F(LevelRecordsTest, AMapsAirSupplyInTicsStaysInRange)
{
	struct Case { int seconds; int tics; };
	const Case cases[] = {
		{ 20, 20 * TICRATE },
		{ -3, -3 * TICRATE },
		{ INT32_MAX / TICRATE, INT32_MAX / TICRATE * TICRATE },
		{ INT32_MAX / TICRATE + 1, INT32_MAX },
		{ INT32_MAX, INT32_MAX },
		{ INT32_MIN, INT32_MIN },
	};
	for (const Case &c : cases)
	{
		StartMap01([&c](level_info_t &info) { info.airsupply = c.seconds; });
		EXPECT_EQ(level.airsupply, c.tics) << c.seconds;
	}
}

TEST_F(LevelRecordsTest, ScrollsExistOnceAScrollerAsks)
{
	int saved = numsectors;
	numsectors = 3;
	level.AddScroller(nullptr, -1);
	EXPECT_EQ(level.Scrolls.Size(), 0u);
	level.AddScroller(nullptr, 2);
	ASSERT_EQ(level.Scrolls.Size(), 6u);
	level.Scrolls[5] = 1.5f;
	level.AddScroller(nullptr, 1);
	EXPECT_EQ(level.Scrolls[5], 1.5f);
	level.Tick();
	EXPECT_EQ(level.Scrolls[5], 0.f);
	numsectors = saved;
}

// listmaps names every defined map that can be opened, with its display name and file.
TEST_F(LevelRecordsTest, ListMapsShowsTheMapsThatExist)
{
	MountWads(dir, { BuildWad({ { "FILLER", "x" } }), SquareRoom().Wad("MAP01") });
	Define("MAP01").LevelName = "Square";
	Define("MAP02").LevelName = "Missing";
	gamestate_t saved = gamestate;
	gamestate = GS_FULLCONSOLE;		// commands print once the engine has started
	std::string out = RunConsole("listmaps");
	gamestate = saved;
	EXPECT_NE(out.find("MAP01: 'Square' ("), std::string::npos) << out;
	EXPECT_EQ(out.find("MAP02"), std::string::npos) << out;
}

// listsnapshots gives each kept snapshot's compressed and expanded sizes, the default
// definition's (a map of no definition of its own) last.
TEST_F(LevelRecordsTest, ListSnapshotsShowsTheKeptSnapshots)
{
	auto keep = [](level_info_t &info, size_t size) {
		info.snapshot = new FCompressedMemFile;
		info.snapshot->Open();
		std::string text(size, 'a');
		info.snapshot->Write(text.data(), unsigned(text.size()));
		info.snapshot->Close();
		unsigned int comp, uncomp;
		info.snapshot->GetSizes(comp, uncomp);
		EXPECT_EQ(uncomp, size);
		return "(" + std::to_string(comp) + " -> " + std::to_string(size) + " bytes)\n";
	};
	Define("MAP01");
	const std::string kept = "MAP02 " + keep(Define("MAP02"), 4000);

	testsupport::ScopedStartedConsole started;
	EXPECT_EQ(RunConsole("listsnapshots"), kept);

	const FString defaultName = TheDefaultLevelInfo.MapName;
	TheDefaultLevelInfo.MapName = "E9M9";
	const std::string byDefault = "E9M9 " + keep(TheDefaultLevelInfo, 3000);
	EXPECT_EQ(RunConsole("listsnapshots"), kept + byDefault);
	delete TheDefaultLevelInfo.snapshot;
	TheDefaultLevelInfo.snapshot = nullptr;
	TheDefaultLevelInfo.MapName = defaultName;
}

// The console commands that ask for a new game check the map first and only then set the action.
class NewGameCommandsTest : public StartedConsoleTest
{
protected:
	void SetUp() override
	{
		StartedConsoleTest::SetUp();
		MountWads(dir, { SquareRoom().Wad("MAP01") });
		gameaction = ga_nothing;
		netgame = false;
	}
	void TearDown() override
	{
		gameaction = ga_nothing;
		netgame = false;
		d_mapname = "";
		Wads.DeleteAll();
		StartedConsoleTest::TearDown();
	}
	TempDir dir;
};

// A new game starts from empty slots, with the console player in slot 0; a demo that was playing
// gives the user his own game settings back.
TEST_F(NewGameCommandsTest, ANewGameEmptiesTheSlotsAndEndsTheDemo)
{
	FIntCVar demosetting("newgametest_demosetting", 4, CVF_DEMOSAVE);
	C_BackupCVars();
	demosetting = 9;
	demoplayback = true;
	consoleplayer = 3;
	playeringame[0] = playeringame[3] = true;
	players[3].cheatFlags = CF_CHASECAM | CF_GODMODE;
	players[3].fragCount = 5;
	players[3].playerState = PST_LIVE;

	G_NewInit();
	EXPECT_EQ(*demosetting, 4);
	EXPECT_FALSE(demoplayback);
	EXPECT_EQ(consoleplayer, 0);
	EXPECT_EQ(NextSkill, -1);
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		EXPECT_FALSE(playeringame[i]) << i;
		EXPECT_EQ(players[i].playerState, PST_DEAD) << i;
	}
	EXPECT_EQ(players[3].cheatFlags, int(CF_CHASECAM));
	EXPECT_EQ(players[3].fragCount, 0);
	players[3].cheatFlags = 0;
}

TEST_F(NewGameCommandsTest, RefusalsLeaveTheActionAlone)
{
	struct Case { bool net; const char *command; const char *printed; };
	const Case cases[] = {
		{ true, "map MAP01", "Use \034+changemap\034- instead. \034+Map\034- is for single-player only.\n" },
		{ false, "map", "Usage: map <map name>\n" },
		{ false, "map MAP05", "No map MAP05\n" },
		{ true, "recordmap demo MAP01", "You cannot record a new game while in a netgame." },
		{ false, "recordmap demo", "Usage: recordmap <filename> <map name>\n" },
		{ true, "open x.wad", "You cannot use open in multiplayer games.\n" },
		{ false, "open", "Usage: open <map file>\n" },
		{ false, "open /no/such/file.wad", "No map file:/no/such/file.wad\n" },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.command);
		netgame = c.net;
		std::string printed = RunConsole(c.command);
		EXPECT_EQ(printed, StripColorEscapes(c.printed));
		EXPECT_EQ(gameaction, ga_nothing);
	}
}

// A map file on disk is the user's to name: an add-on's menu or key binding cannot open one, nor
// can a level exit that an add-on's level definitions or scripts name; the user's own command can.
TEST_F(NewGameCommandsTest, OnlyTheUserOpensAMapFileOnDisk)
{
	const std::string file = dir.AddFile("ondisk.wad", SquareRoom().Wad("MAP01"));
	const std::string filemap = "file:" + file;
	{
		FUnsafeExecutionScope addon(UnsafeFromAddon);
		EXPECT_EQ(RunConsole(("open " + file).c_str()), "Refused \"open\": it cannot run from an add-on\n");
		EXPECT_EQ(RunConsole(("map " + filemap).c_str()), "Refused \"map " + filemap + "\": it cannot run from an add-on\n");
	}
	EXPECT_EQ(gameaction, ga_nothing);
	EXPECT_FALSE(P_CheckMapData(filemap.c_str())) << "named by nobody but outside data so far";

	RunConsole(("map " + filemap).c_str());
	EXPECT_EQ(gameaction, ga_newgame2);
	EXPECT_TRUE(P_CheckMapData(filemap.c_str()));
	gameaction = ga_nothing;
	const std::string other = "file:" + dir.AddFile("other.wad", SquareRoom().Wad("MAP01"));
	RunConsole(("open " + other.substr(5)).c_str());
	EXPECT_EQ(gameaction, ga_newgame2);
	EXPECT_EQ(d_mapname.GetChars(), other);
}

TEST_F(NewGameCommandsTest, AnExistingMapIsStartedAtTheNextTic)
{
	C_DoCommand("map map01");
	EXPECT_EQ(gameaction, ga_newgame2);
	EXPECT_STREQ(d_mapname.GetChars(), "map01");
	EXPECT_EQ(d_skill, -1);

	gameaction = ga_nothing;
	C_DoCommand("recordmap first.lmp MAP01");
	EXPECT_EQ(gameaction, ga_recordgame);
	EXPECT_STREQ(newdemoname.GetChars(), "first.lmp");
	EXPECT_STREQ(newdemomap.GetChars(), "MAP01");
}
