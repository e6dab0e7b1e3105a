// Tests of engine start-up: the game data file search and lists, GAMEINFO, CVARINFO, the game
// option variables, the event queue, and the start-up order itself, which runs in a child process
// (start-up takes the whole program's state) on a test IWAD and engine archive built here.
#include <gtest/gtest.h>
#include <SDL.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "b_bot.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "cmdlib.h"
#include "d_event.h"
#include "d_main.h"
#include "d_net.h"
#include "d_player.h"
#include "d_protocol.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "g_game.h"
#include "g_demo.h"
#include "g_level.h"
#include "g_save.h"
#include "gameconfigfile.h"
#include "gi.h"
#include "hardware.h"
#include "i_system.h"
#include "i_timer.h"
#include "intermission.h"
#include "m_argv.h"
#include "menu.h"
#include "s_sound.h"
#include "textures.h"
#include "v_palette.h"
#include "v_video.h"
#include "version.h"
#include "w_wad.h"
#include "support/netcommands.h"
#include "support/recordingsound.h"
#include "support/consolecapture.h"
#include "support/eventqueue.h"
#include "support/fakescreen.h"
#include "support/mapinfo.h"
#include "support/startedconsole.h"
#include "support/tempfile.h"
#include "support/texturefixture.h"
#include "support/wadbuilder.h"
#include "support/zipbuilder.h"
#include "support/fontlumps.h"
#include "support/mapbuilder.h"
#include "support/texturefixture.h"
#include "hardware.h"
#include "textures.h"
#include <SDL.h>

using namespace testsupport;

EXTERN_CVAR(Bool, fistonlycheck);
EXTERN_CVAR(Float, snd_musicvolume);

EXTERN_CVAR(Int, dmflags);
EXTERN_CVAR(Int, dmflags2);
EXTERN_CVAR(Int, compatflags);
EXTERN_CVAR(Int, compatflags2);
EXTERN_CVAR(Bool, lookstrafe);
EXTERN_CVAR(String, vid_cursor);

namespace
{

void SetArgs(std::vector<std::string> args)
{
	std::vector<const char *> argv{ "tarvel" };
	for (const std::string &a : args) argv.push_back(a.c_str());
	Args = new DArgs(int(argv.size()), const_cast<char **>(argv.data()));
}

std::vector<std::string> Strings(const TArray<FString> &list)
{
	std::vector<std::string> out;
	for (const FString &s : list) out.push_back(s.GetChars());
	return out;
}

// A settings file of the test's own, so the user's is never read or written.
struct OwnSettings
{
	OwnSettings(TempDir &dir, const std::string &contents = std::string())
	{
		saved = Args;
		std::string path = dir.Join("settings.ini");
		if (!contents.empty()) WriteWholeFile(path, contents);
		SetArgs({ "-config", path });
		GameConfig = new FGameConfigFile;
	}
	~OwnSettings()
	{
		delete GameConfig;
		GameConfig = nullptr;
		Args = saved;
	}
	DArgs *saved;
};

// Loads these WAD images as the lump directory.
void LoadWads(TempDir &dir, const std::vector<std::string> &wads)
{
	TArray<FString> files;
	for (size_t i = 0; i < wads.size(); ++i)
	{
		files.Push(dir.AddFile("w" + std::to_string(i) + ".wad", wads[i]).c_str());
	}
	CaptureConsole([&] { Wads.InitMultipleFiles(files); });
}

}

// ---------------------------------------------------------------------------------------------
// File search and lists

TEST(FileSearch, FindsFilesInTheSearchFoldersWithTheDefaultExtension)
{
	TempDir dir;
	std::string there = dir.AddFile("far/addon.wad", "PWAD");
	OwnSettings settings(dir, "[FileSearch.Directories]\nPath=" + dir.Join("near") + "\nPath=" + dir.Join("far") + "\n");
	const char *found = BaseFileSearch("addon", ".wad");
	ASSERT_NE(found, nullptr);
	EXPECT_EQ(std::string(found), there);
	EXPECT_EQ(BaseFileSearch("missing", ".wad"), nullptr);
	EXPECT_EQ(BaseFileSearch("", ".wad"), nullptr);

	TArray<FString> files;
	std::string out = CaptureConsole([&] {
		EXPECT_TRUE(D_AddFile(files, "addon"));
		EXPECT_FALSE(D_AddFile(files, "nothing.wad"));
		EXPECT_TRUE(D_AddFile(files, "first\\in\\line.wad", false, 0));
	});
	EXPECT_EQ(Strings(files), (std::vector<std::string>{ "first/in/line.wad", there }));
	EXPECT_EQ(out, "Can't find 'nothing.wad'\n");
}

TEST(FileSearch, PatternsAddMatchingFilesInOrderButNoFolders)
{
	TempDir dir;
	std::string b = dir.AddFile("maps/b.wad", "PWAD");
	std::string a = dir.AddFile("maps/a.wad", "PWAD");
	dir.AddDir("maps/x.wad");
	dir.AddFile("maps/c.pk3", "PK");
	TArray<FString> files;
	D_AddWildFile(files, dir.Join("maps/*.wad").c_str());
	EXPECT_EQ(Strings(files), (std::vector<std::string>{ a, b }));

	files.Clear();
	D_AddDirectory(files, (dir.Join("maps") + "/").c_str());
	EXPECT_EQ(Strings(files), (std::vector<std::string>{ a, b }));
	D_AddWildFile(files, dir.Join("nothing/*.wad").c_str());
	EXPECT_EQ(files.Size(), 2u);
}

TEST(FileSearch, AutoloadSectionsFollowEveryLevelOfTheName)
{
	TempDir dir;
	std::string g = dir.AddFile("g.wad", "PWAD"), t = dir.AddFile("t.wad", "PWAD"), t2 = dir.AddFile("t2.wad", "PWAD"),
		tc = dir.AddFile("tc.wad", "PWAD"), other = dir.AddFile("o.wad", "PWAD");
	setenv("STARTUP_TEST_DIR", dir.Path().c_str(), 1);
	OwnSettings settings(dir, "[Global.Autoload]\nPath=$STARTUP_TEST_DIR/g.wad\n[tolm.Autoload]\nPath=" + t +
		"\n[tolm.tolm2.Autoload]\nPath=" + t2 + "\n[tolm.tolm2.commercial.Autoload]\nPath=" + tc +
		"\n[umbrane.Autoload]\nPath=" + other + "\n");
	allwads.Clear();
	AddAutoloadFiles("tolm.tolm2.commercial");
	EXPECT_EQ(Strings(allwads), (std::vector<std::string>{ g, t, t2, tc }));
	EXPECT_STREQ(LumpFilterIWAD, "tolm.tolm2.commercial.");

	allwads.Clear();
	AddAutoloadFiles("tolm");
	EXPECT_EQ(Strings(allwads), (std::vector<std::string>{ g, t }));

	allwads.Clear();
	SetArgs({ "-noautoload" });
	AddAutoloadFiles("tolm");
	EXPECT_EQ(allwads.Size(), 0u);
	Args = settings.saved;
	allwads.Clear();
}

TEST(GameInfo, TheLastFileWithAGameInfoNamesTheIWadAndItsLoadFiles)
{
	TempDir dir;
	std::string base = dir.AddFile("mods/base.wad", "PWAD");
	std::string first = dir.AddFile("first.wad", BuildWad({ { "GAMEINFO", "IWAD = \"first.wad\"" } }));
	std::string mod = dir.AddFile("mods/mod.wad", BuildWad({
		{ "GAMEINFO", "IWAD = \"older.wad\"" },
		{ "GAMEINFO", "iwad = \"tolm2.wad\"\nLoad = \"base.wad\", \"" + first + "\"\n"
			"StartupTitle = \"My Mod\"\nStartupType = \"Umbrane\"\nFuture = 1, 2\nNoSpriteRename = \"True\"\n" } }));
	TArray<FString> pwads;
	pwads.Push(first.c_str());
	pwads.Push(mod.c_str());
	pwads.Push(dir.Join("gone.wad").c_str());
	std::string out;
	FString iwad;
	out = CaptureConsole([&] { iwad = CheckGameInfo(pwads); });
	EXPECT_STREQ(iwad, "tolm2.wad");
	// The add-on's own path to a file is refused: it names files beside it or in the data folders.
	EXPECT_EQ(Strings(pwads), (std::vector<std::string>{ base, first, mod, dir.Join("gone.wad") }));
	EXPECT_NE(out.find(mod + " names the file '" + first + "' outside the data folders; it is not loaded\n"),
		std::string::npos) << out;
	EXPECT_STREQ(TolmStartupInfo.Name, "My Mod");
	EXPECT_EQ(TolmStartupInfo.Type, 2);
	EXPECT_TRUE(nospriterename);
	EXPECT_NE(out.find("Could not stat " + dir.Join("gone.wad")), std::string::npos) << out;
	nospriterename = false;
	TolmStartupInfo = FStartupInfo();

	TArray<FString> plain;
	plain.Push(base.c_str());
	out = CaptureConsole([&] { iwad = CheckGameInfo(plain); });
	EXPECT_STREQ(iwad, "");
	EXPECT_EQ(out.rfind("Gameinfo scan took ", 0), 0u) << out;
}

// An add-on names its files and its game data by plain names, never by a path of its own: one
// from the root or a home folder, or one that climbs out of a folder, is not used.
TEST(GameInfo, NamesThatLeaveTheDataFoldersAreNotUsed)
{
	TempDir dir;
	dir.AddFile("mods/sub/kept.wad", "PWAD");
	dir.AddFile("up.wad", "PWAD");
	const std::string mod = dir.Join("mods/mod.wad");
	struct Case { const char *name; bool used; };
	const Case cases[] = {
		{ "sub/kept.wad", true }, { "/etc/passwd", false }, { "../up.wad", false }, { "sub/../../up.wad", false },
		{ "~/x.wad", false }, { "\\abs.wad", false }, { "..", false }, { "..x.wad", true },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		std::string text = std::string("IWAD = \"") + c.name + "\"\nLOAD = \"" + c.name + "\"\n";
		TArray<FString> pwads;
		FString iwad;
		std::string out = CaptureConsole([&] { iwad = ParseGameInfo(pwads, mod.c_str(), text.c_str(), int(text.size())); });
		EXPECT_EQ(iwad.IsNotEmpty(), c.used);
		EXPECT_EQ(out.find("outside the data folders") == std::string::npos, c.used) << out;
		if (!c.used)
		{
			EXPECT_EQ(pwads.Size(), 0u);
		}
	}
	TArray<FString> pwads;
	const char kept[] = "LOAD = \"sub/kept.wad\"";
	CaptureConsole([&] { ParseGameInfo(pwads, mod.c_str(), kept, int(sizeof(kept) - 1)); });
	EXPECT_EQ(Strings(pwads), std::vector<std::string>{ dir.Join("mods/sub/kept.wad") });
}

// An empty GAMEINFO lump is still the add-on's GAMEINFO: it ends the scan and names no IWAD.
TEST(GameInfo, AnEmptyLumpEndsTheScan)
{
	TempDir dir;
	TArray<FString> pwads;
	pwads.Push(dir.AddFile("first.wad", BuildWad({ { "GAMEINFO", "IWAD = \"first.wad\"" } })).c_str());
	pwads.Push(dir.AddFile("empty.wad", BuildWad({ { "GAMEINFO", "" } })).c_str());
	FString iwad = "unset";
	std::string out = CaptureConsole([&] { iwad = CheckGameInfo(pwads); });
	EXPECT_STREQ(iwad, "");
	EXPECT_EQ(out.find("Gameinfo scan took"), std::string::npos) << out;
}

// The start-up colours are colour names or colour texts; a name is looked up once a colour table
// is loaded (on a restart), a colour text is read as it stands.
TEST(GameInfo, StartupColorsTakeColourNames)
{
	TempDir dir;
	LoadWads(dir, { BuildWad({ { "X11R6RGB", "255 128   0\t\tdark orange\n" } }) });
	const char text[] = "StartupColors = \"Dark Orange\", \"00 00 ff\"";
	TArray<FString> pwads;
	ParseGameInfo(pwads, "mod.wad", text, int(sizeof(text) - 1));
	Wads.DeleteAll();
	EXPECT_EQ(TolmStartupInfo.FgColor & 0xffffff, 0xff8000u);
	EXPECT_EQ(TolmStartupInfo.BkColor & 0xffffff, 0x0000ffu);
	TolmStartupInfo = FStartupInfo();
}

// ---------------------------------------------------------------------------------------------
// Command-line game options

EXTERN_CVAR(Int, deathmatch);
EXTERN_CVAR(Float, timelimit);
EXTERN_CVAR(Float, turbo);

// Each row: a command line, whether the game numbers its maps, then the start map, whether a game
// starts at once, the skill, the rule bits added and the deathmatch setting that must result.
struct CmdLineCase
{
	std::vector<std::string> args;
	bool mapxx;
	const char *startmap;
	bool autostart;
	int skill;
	int flags;
	int dm;
};

TEST(CheckCmdLine, GameOptionsOfTheCommandLine)
{
	const CmdLineCase cases[] = {
		{ {}, false, "E1M1", false, 0, 0, 0 },
		{ {}, true, "MAP01", false, 0, 0, 0 },
		{ { "-warp", "2", "3" }, false, "E2M3", true, 0, 0, 0 },
		{ { "-warp", "5" }, false, "E1M5", true, 0, 0, 0 },
		{ { "-warp", "7" }, true, "MAP07", true, 0, 0, 0 },
		{ { "-warp" }, false, "E1M1", false, 0, 0, 0 },
		{ { "-skill", "3" }, false, "E1M1", true, 2, 0, 0 },
		{ { "-skill", "0" }, false, "E1M1", true, -1, 0, 0 },
		{ { "-nomonsters", "-fast", "-respawn" }, false, "E1M1", false, 0, 0x1000 | 0x8000 | 0x2000, 0 },
		{ { "-deathmatch" }, false, "E1M1", false, 0, 0x4004, 1 },
		{ { "-deathmatch", "-altdeath" }, false, "E1M1", false, 0, 0x4000, 1 },
	};
	DArgs *saved = Args;
	for (const CmdLineCase &c : cases)
	{
		SetArgs(c.args);
		gameinfo.flags = c.mapxx ? GI_MAPxx : 0;
		gameinfo.gametype = GAME_Tolm;
		dmflags = 0;
		deathmatch = 0;
		gameskill = 0;
		CaptureConsole([] { CheckCmdLine(); });
		std::string what = c.args.empty() ? "(none)" : c.args[0];
		EXPECT_STREQ(startmap, c.startmap) << what;
		EXPECT_EQ(autostart, c.autostart) << what;
		EXPECT_EQ(gameskill, c.skill) << what;
		EXPECT_EQ(*dmflags, c.flags) << what;
		EXPECT_EQ(*deathmatch, c.dm) << what;
	}
	// A map number out of an episode's range becomes the map of episode 1, named in full.
	for (const char *number : { "12", "40" })
	{
		SetArgs({ "-warp", number });
		gameinfo.flags = 0;
		CaptureConsole([] { CheckCmdLine(); });
		EXPECT_STREQ(startmap, (std::string("E1M") + number).c_str());
		EXPECT_TRUE(autostart);
	}

	gameinfo.gametype = GAME_Sorvu;
	SetArgs({});
	CaptureConsole([] { CheckCmdLine(); });
	EXPECT_STREQ(startmap, "&wt@01");

	gameinfo.gametype = GAME_Tolm;
	SetArgs({ "-timer", "2.5", "+map", "NOPE" });
	std::string out = CaptureConsole([] { CheckCmdLine(); });
	EXPECT_EQ(out, "Checking cmd-line parameters...\nCan't find map NOPE\nLevels will end after 2.5 minutes.\n");
	EXPECT_EQ(*timelimit, 2.5f);
	EXPECT_EQ(Args->CheckParm("+map"), 0) << "the option is taken out";
	SetArgs({ "-timer", "1" });
	out = CaptureConsole([] { CheckCmdLine(); });
	EXPECT_NE(out.find("Levels will end after 1 minute.\n"), std::string::npos) << out;

	timelimit = 0.f;
	dmflags = 0;
	deathmatch = 0;
	gameskill = 0;
	gameinfo.flags = 0;
	gameinfo.gametype = 0;
	Args = saved;
}

// A -skill value that is no digit is told and leaves the skill as it was.
TEST(CheckCmdLine, ASkillThatIsNoNumberIsTold)
{
	DArgs *saved = Args;
	gameskill = 2;
	SetArgs({ "-skill", "hard" });
	std::string out = CaptureConsole([] { CheckCmdLine(); });
	EXPECT_NE(out.find("-skill: hard is not a skill number"), std::string::npos) << out;
	EXPECT_EQ(*gameskill, 2);
	gameskill = 0;
	Args = saved;
}

// The data of a demo edition that begins after MAP01 still numbers its maps; names like MAP1 or
// MAPXX are no maps.
TEST(SetMapxxFlag, AnyNumberedMapOfTheIWadCounts)
{
	struct Case { std::vector<std::string> lumps; bool mapxx; };
	const Case cases[] = {
		{ { "MAP01" }, true },
		{ { "MAP33", "THINGS" }, true },
		{ { "E1M1" }, false },
		{ { "MAPINFO", "MAP1", "MAPXX" }, false },
	};
	TempDir dir;
	for (const Case &c : cases)
	{
		WadBuilder wad;
		for (const std::string &lump : c.lumps) wad.Add(lump, "x");
		std::string iwad = dir.AddFile("iwad.wad", wad.Build(true));
		TArray<FString> files;
		files.Push(dir.AddFile("first.wad", WadBuilder().Add("X", "x").Build()).c_str());
		files.Push(iwad.c_str());
		Wads.InitMultipleFiles(files);
		gameinfo.flags = 0;
		SetMapxxFlag();
		EXPECT_EQ((gameinfo.flags & GI_MAPxx) != 0, c.mapxx) << c.lumps[0];
	}
	Wads.DeleteAll();
	gameinfo.flags = 0;
}

// -fistonly turns on the fist-only game.
TEST(CheckCmdLine, FistOnlyOption)
{
	DArgs *saved = Args;
	fistonlycheck = false;
	SetArgs({ "-fistonly" });
	CaptureConsole([] { CheckCmdLine(); });
	EXPECT_TRUE(*fistonlycheck);
	fistonlycheck = false;
	dmflags = 0;
	Args = saved;
}

// -turbo and -timer take finite numbers only: a NaN turbo scale would become integer move speeds,
// and a NaN time limit would end every deathmatch level at once.
TEST(CheckCmdLine, TurboAndTimerRefuseValuesThatAreNoNumber)
{
	DArgs *saved = Args;
	struct Case { const char *option, *value; float turboWanted, limitWanted; const char *message; };
	const Case cases[] = {
		{ "-turbo", "150", 150.f, 0.f, "turbo scale: 150%\n" },
		{ "-turbo", "nan", 100.f, 0.f, "turbo is not changed: its new value is no finite number\n" },
		{ "-turbo", "inf", 100.f, 0.f, "turbo is not changed: its new value is no finite number\n" },
		{ "-timer", "nan", 100.f, 0.f, "timelimit is not changed: its new value is no finite number\n" },
		{ "-timer", "1e999", 100.f, 0.f, "timelimit is not changed: its new value is no finite number\n" },
	};
	for (const Case &c : cases)
	{
		turbo = 100.f;
		timelimit = 0.f;
		SetArgs({ c.option, c.value });
		std::string out = CaptureConsole([] { CheckCmdLine(); });
		std::string what = std::string(c.option) + " " + c.value;
		EXPECT_EQ(*turbo, c.turboWanted) << what;
		EXPECT_EQ(*timelimit, c.limitWanted) << what;
		EXPECT_NE(out.find(c.message), std::string::npos) << what << ": " << out;
	}
	turbo = 100.f;
	timelimit = 0.f;
	dmflags = 0;
	Args = saved;
}

// The bots to join are those after -bots on this pass's command line; the ones queued before a
// restart (or by a level's end) are forgotten.
TEST(CheckCmdLine, BotsAreTheOnesOfThisCommandLine)
{
	DArgs *saved = Args;
	struct Case { std::vector<std::string> args; std::vector<std::string> bots; };
	const Case cases[] = {
		{ { "-bots", "Ana", "Bo" }, { "Ana", "Bo" } },
		{ {}, {} },
		{ { "-bots" }, {} },
	};
	for (const Case &c : cases)
	{
		bglobal.queuedBots.Clear();
		bglobal.queuedBots.Push("Left");
		bglobal.queuedBots.Push("Over");
		bglobal.queuePos = 1;
		bglobal.botsWanted = 2;
		SetArgs(c.args);
		CaptureConsole([] { CheckCmdLine(); });
		std::string what = c.args.empty() ? "(none)" : c.args.back();
		EXPECT_EQ(Strings(bglobal.queuedBots), c.bots) << what;
		EXPECT_EQ(bglobal.queuePos, 0) << what;
		EXPECT_EQ(bglobal.botsWanted, int(c.bots.size())) << what;
	}
	bglobal.queuedBots.Clear();
	bglobal.botsWanted = 0;
	dmflags = 0;
	Args = saved;
}

// A -warp number that no int holds, text that is no number, or a number below 1 names no map:
// the option is refused, saying so, instead of warping to a made-up map or to none.
TEST(CheckCmdLine, WarpNumbersThatNameNoMapAreRefused)
{
	struct Case { std::vector<std::string> args; bool mapxx; const char *bad; };
	const Case cases[] = {
		{ { "-warp", "4294967297" }, true, "4294967297" },
		{ { "-warp", "2", "4294967298" }, false, "4294967298" },
		{ { "-warp", "99999999999999999999999" }, false, "99999999999999999999999" },
		{ { "-warp", "abc" }, true, "abc" },
		{ { "-warp", "-5" }, true, "-5" },
		{ { "-warp", "0" }, true, "0" },
		{ { "-warp", "2", "x3" }, false, "x3" },
	};
	DArgs *saved = Args;
	for (const Case &c : cases)
	{
		SetArgs(c.args);
		gameinfo.flags = c.mapxx ? GI_MAPxx : 0;
		gameinfo.gametype = GAME_Tolm;
		std::string out = CaptureConsole([] { CheckCmdLine(); });
		EXPECT_FALSE(autostart) << c.bad;
		EXPECT_STREQ(startmap, c.mapxx ? "MAP01" : "E1M1") << c.bad;
		EXPECT_NE(out.find(std::string("-warp: ") + c.bad + " is not a map number"), std::string::npos) << out;
	}
	gameinfo.flags = 0;
	gameinfo.gametype = 0;
	Args = saved;
}

// -file names that match nothing are told, each once, even in a folder whose name looks like a
// pattern; patterns that match nothing add nothing and say nothing; the files that exist are added.
TEST(CmdLineFiles, NamesThatMatchNothingAreToldPatternsAreNot)
{
	TempDir dir;
	std::string real = dir.AddFile("real.wad", "PWAD");
	DArgs *saved = Args;
	std::string missing = dir.Join("missing.wad"), oddfolder = dir.Join("old[1]/mod.wad");
	std::string patterns[] = { dir.Join("*.pk7"), dir.Join("mod?.wad"), dir.Join("[xy].wad") };
	SetArgs({ "-file", real, missing, oddfolder, patterns[0], patterns[1], patterns[2] });
	TArray<FString> files;
	std::string out = CaptureConsole([&] { GetCmdLineFiles(files); });
	Args = saved;
	ASSERT_EQ(files.Size(), 1u);
	EXPECT_STREQ(files[0].GetChars(), real.c_str());
	EXPECT_NE(out.find("Can't find '" + missing + "'\n"), std::string::npos) << out;
	EXPECT_NE(out.find("Can't find '" + oddfolder + "'\n"), std::string::npos) << out;
	EXPECT_EQ(out.find("Can't find '" + missing + "'"), out.rfind("Can't find '" + missing + "'")) << out;
	for (const std::string &pattern : patterns) EXPECT_EQ(out.find(pattern), std::string::npos) << out;
}

// ---------------------------------------------------------------------------------------------
// CVARINFO

// Each row: a CVARINFO lump, then the variable it must make: name, type, flags and default text.
struct CVarInfoCase { const char *lump; const char *name; ECVarType type; uint32_t flags; const char *def; };
static const CVarInfoCase cvarInfoCases[] = {
	{ "server int ci_a = 3;", "ci_a", CVT_Int, CVF_MOD | CVF_ARCHIVE | CVF_SERVERINFO, "3" },
	{ "user noarchive bool ci_b;", "ci_b", CVT_Bool, CVF_MOD | CVF_USERINFO, "false" },
	{ "noarchive server float ci_c = 0.5;", "ci_c", CVT_Float, CVF_MOD | CVF_SERVERINFO, "0.5" },
	{ "user string ci_d = \"hello there\";", "ci_d", CVT_String, CVF_MOD | CVF_ARCHIVE | CVF_USERINFO, "hello there" },
	{ "SERVER color ci_e = \"ff 00 80\";", "ci_e", CVT_Color, CVF_MOD | CVF_ARCHIVE | CVF_SERVERINFO, "ff 00 80" },
	{ "user bool ci_f = true;", "ci_f", CVT_Bool, CVF_MOD | CVF_ARCHIVE | CVF_USERINFO, "true" },
};

TEST(CVarInfo, DeclarationsMakeModVariables)
{
	TempDir dir;
	for (const CVarInfoCase &c : cvarInfoCases)
	{
		LoadWads(dir, { BuildWad({ { "CVARINFO", c.lump } }) });
		ParseCVarInfo();
		FBaseCVar *var = FindCVar(c.name, nullptr);
		ASSERT_NE(var, nullptr) << c.lump;
		EXPECT_EQ(var->GetRealType(), c.type) << c.lump;
		EXPECT_EQ(var->GetFlags() & (CVF_MOD | CVF_ARCHIVE | CVF_SERVERINFO | CVF_USERINFO), c.flags) << c.lump;
		EXPECT_STREQ(var->GetGenericRepDefault(CVT_String).String, c.def) << c.lump;
	}
	DestroyCVarsFlagged(CVF_MOD);
	EXPECT_EQ(FindCVar("ci_a", nullptr), nullptr);
}

// Each row: CVARINFO lumps and the error the second (or only) one must raise.
struct CVarErrorCase { std::vector<const char *> lumps; const char *error; };

TEST(CVarInfo, BadDeclarationsAreScriptErrors)
{
	const CVarErrorCase cases[] = {
		{ { "server user int ce_a;" }, "One of 'server' or 'user' must be specified" },
		{ { "int ce_a;" }, "One of 'server' or 'user' must be specified" },
		{ { "server latched int ce_a;" }, "Unknown cvar attribute 'latched'" },
		{ { "server global int ce_a;" }, "Bad cvar type 'global'" },
		{ { "server double ce_a;" }, "Bad cvar type 'double'" },
		{ { "server bool ce_a = 1;" }, "Expected true or false" },
		{ { "server int ce_a;", "user int ce_a;" }, "cvar 'ce_a' already exists" },
		{ { "server int dmflags;" }, "cvar 'dmflags' already exists" },
	};
	TempDir dir;
	for (const CVarErrorCase &c : cases)
	{
		std::vector<std::string> wads;
		for (const char *lump : c.lumps) wads.push_back(BuildWad({ { "CVARINFO", lump } }));
		LoadWads(dir, wads);
		std::string error;
		try
		{
			ParseCVarInfo();
		}
		catch (const CRecoverableError &e)
		{
			error = e.GetMessage();
		}
		EXPECT_NE(error.find("CVARINFO\" line 1:\n" + std::string(c.error) + "\n"), std::string::npos)
			<< c.lumps.back() << ": " << error;
		DestroyCVarsFlagged(CVF_MOD);
	}
}

TEST(CVarInfo, SavedModValuesAreReadOnlyWhenVariablesWereDeclared)
{
	TempDir dir;
	OwnSettings settings(dir, "[Modgame.LocalServerInfo.Mod]\nci_saved=9\n");
	gameinfo.ConfigName = "Modgame";
	LoadWads(dir, { BuildWad({ { "PLAYPAL", "" } }) });
	ParseCVarInfo();
	EXPECT_EQ(FindCVar("ci_saved", nullptr), nullptr);

	LoadWads(dir, { BuildWad({ { "CVARINFO", "server int ci_saved = 1;" } }) });
	ParseCVarInfo();
	FBaseCVar *var = FindCVar("ci_saved", nullptr);
	ASSERT_NE(var, nullptr);
	EXPECT_EQ(var->GetGenericRep(CVT_Int).Int, 9);
	DestroyCVarsFlagged(CVF_MOD);
	gameinfo.ConfigName = "";
}

// ---------------------------------------------------------------------------------------------
// Game option variables

using GameOptions = StartedConsoleTest;

// Server settings travel to every node as net commands: runs the console text, then the commands
// it sent, as the tic that carries them would.
static std::string RunSetting(const char *text)
{
	FNetCommandCapture capture;
	std::string out = RunConsole(text);
	capture.Run(consoleplayer);
	return out;
}

TEST_F(GameOptions, EachOptionReadsAndWritesItsBits)
{
	dmflags = 0;
	RunSetting("sv_nomonsters true");
	EXPECT_EQ(*dmflags, 0x1000);
	RunSetting("sv_jump 2");
	EXPECT_EQ(*dmflags & 0x30000, 0x20000);
	RunSetting("sv_fallingdamage 1");
	EXPECT_EQ(*dmflags & 0x18, 0x8);
	EXPECT_EQ(RunSetting("sv_jump"), "\"sv_jump\" is \"2\"\n");
	RunSetting("sv_killbossmonst 1");
	EXPECT_EQ(*dmflags2, 0x2000000);
	dmflags = 0;
	dmflags2 = 0;

	compatflags = 0;
	RunSetting("compat_dontcheckammo true");
	EXPECT_EQ(RunSetting("compat_qvbmonstermove"), "\"compat_qvbmonstermove\" is \"true\"\n");
	RunSetting("compat_pointonline 1");
	EXPECT_EQ(*compatflags2, 0x8);
	RunSetting("compatmode 1");
	EXPECT_EQ(*compatflags, -1155974185);
	EXPECT_EQ(*compatflags2, 0xB);
	RunSetting("compatmode 3");
	EXPECT_EQ(*compatflags, 0x0588A800);
	EXPECT_EQ(*compatflags2, 0);
	RunSetting("compatmode 0");
	EXPECT_EQ(*compatflags, 0);
}

TEST_F(GameOptions, LockingTheViewTellsEveryNode)
{
	dmflags = 0;
	{
		// The setting's change reaches the game as a net command; its callback then tells every
		// node.
		FNetCommandCapture capture;
		RunConsole("sv_nofreelook true");
		capture.Run(consoleplayer);
		std::vector<uint8_t> sent = capture.Take();
		ASSERT_EQ(sent.size(), 1u);
		EXPECT_EQ(sent[0], DEM_VIEWLEVEL);
		// Everybody gets the arbitrator's own field of view, 90 when it has none.
		const std::pair<float, int> fovs[] = { { 110.f, 110 }, { 0.f, 90 } };
		for (const auto &fov : fovs)
		{
			dmflags = 0;
			players[consoleplayer].desiredFov = fov.first;
			RunConsole("sv_nofov true");
			capture.Run(consoleplayer);
			sent = capture.Take();
			ASSERT_GE(sent.size(), 2u);
			EXPECT_EQ(sent[0], DEM_FOVALL);
			EXPECT_EQ(sent[1], fov.second);
		}
		players[consoleplayer].desiredFov = 0.f;
	}
	dmflags = 0;
}

// ---------------------------------------------------------------------------------------------
// Event queue

TEST(EventQueue, AFullQueueDropsTheNewestEventNotTheWaitingOnes)
{
	ClearEvents();
	event_t ev = {};
	ev.type = EV_KeyDown;
	for (int i = 0; i < MAXEVENTS - 1; ++i)
	{
		ev.data1 = int16_t(i);
		D_PostEvent(&ev);
	}
	ev.type = EV_KeyUp;
	ev.data1 = 500;
	D_PostEvent(&ev);
	std::vector<event_t> got = DrainEvents();
	ASSERT_EQ(got.size(), size_t(MAXEVENTS - 1));
	EXPECT_EQ(got.front().data1, 0);
	EXPECT_EQ(got.back().data1, MAXEVENTS - 2);
	EXPECT_EQ(got.back().type, EV_KeyDown);

	// Once drained, the queue takes events again.
	D_PostEvent(&ev);
	got = DrainEvents();
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].data1, 500);
}

TEST(EventQueue, MouseMotionTurnsTheViewUnlessAMenuHoldsIt)
{
	ClearEvents();
	event_t ev = {};
	ev.type = EV_Mouse;
	ev.x = 5;
	ev.y = 3;

	// Without mouse look the pitch stays in the event; the turn is used up.
	D_PostEvent(&ev);
	std::vector<event_t> got = DrainEvents();
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].x, 0);
	EXPECT_EQ(got[0].y, 3);

	// Strafing keeps the horizontal motion for the game.
	lookstrafe = true;
	D_PostEvent(&ev);
	got = DrainEvents();
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].x, 5);
	lookstrafe = false;

	// A motion used up entirely is not queued.
	ev.y = 0;
	D_PostEvent(&ev);
	EXPECT_TRUE(DrainEvents().empty());

	menuactive = MENU_On;
	D_PostEvent(&ev);
	got = DrainEvents();
	menuactive = MENU_Off;
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].x, 5);
}

// A queue already full of key presses still lets the mouse turn the view: the turn happens at the
// post, and only the part of the motion the game still needs would want a slot.
TEST(EventQueue, MouseMotionTurnsTheViewWhileTheQueueIsFull)
{
	ClearEvents();
	event_t key = {};
	key.type = EV_KeyDown;
	for (int i = 0; i < MAXEVENTS - 1; ++i)
	{
		D_PostEvent(&key);
	}
	int before = LocalViewAngle;
	event_t ev = {};
	ev.type = EV_Mouse;
	ev.x = 5;
	D_PostEvent(&ev);
	EXPECT_NE(LocalViewAngle, before);
	std::vector<event_t> got = DrainEvents();
	ASSERT_EQ(got.size(), size_t(MAXEVENTS - 1));
	EXPECT_EQ(got.back().type, EV_KeyDown);
	LocalViewAngle = before;
}

// ---------------------------------------------------------------------------------------------
// The frame

EXTERN_CVAR(Int, wipetype);
EXTERN_CVAR(String, vid_cursor);

// A fake screen in place of the real one for one test.
class DisplayTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		if (I_GetTime == nullptr) I_InitTimer();
		savedScreen = screen;
		fake = new FakeScreen(64, 48);
		// The frame runs the collector (through the tic exchange): the fake screen must stay.
		GC::AddSoftRoot(fake);
		screen = fake;
		savedState = gamestate;
	}
	void TearDown() override
	{
		GC::DelSoftRoot(fake);
		screen = savedScreen;
		fake->ObjectFlags |= OF_DeleteAllowed;
		delete fake;
		gamestate = savedState;
		wipegamestate = GS_DEMOSCREEN;
		NoWipe = 0;
		wipetype = 1;
	}
	FakeScreen *fake;
	DFrameBuffer *savedScreen;
	gamestate_t savedState;
};

TEST_F(DisplayTest, AGameStateChangeAsksForTheWipeItsForcedTypeOrTheSettingNames)
{
	// Each row: the state the screen showed (or a forced wipe) and the wipe type asked for.
	const std::pair<int, int> cases[] = { { -4, 1 }, { -3, 2 }, { -2, 3 }, { -1, 0 }, { GS_DEMOSCREEN, 0 } };
	wipetype = 0;
	for (const auto &c : cases)
	{
		fake->WipeTypes.clear();
		wipegamestate = c.first;
		gamestate = GS_INTERMISSION;
		D_Display();
		EXPECT_EQ(fake->WipeTypes, (std::vector<int>{ c.second })) << c.first;
		EXPECT_EQ(wipegamestate, GS_INTERMISSION);
	}
	// The capture said no wipe: the frame was presented the normal way.
	EXPECT_EQ(fake->WipeEnds, 0);

	// No change, or a change into the full console, asks for none; the state before it stays.
	fake->WipeTypes.clear();
	D_Display();
	gamestate = GS_FULLCONSOLE;
	D_Display();
	EXPECT_TRUE(fake->WipeTypes.empty());
	EXPECT_EQ(wipegamestate, GS_INTERMISSION);
}

// A frame that starts a wipe, or skips one for NoWipe, redraws the whole view border; a frame with
// no state change leaves it.
TEST_F(DisplayTest, NoWipeCountsFramesDownAndTheIconSetsIt)
{
	NoWipe = 2;
	gamestate = GS_INTERMISSION;
	BorderNeedRefresh = 0;
	D_Display();
	EXPECT_EQ(NoWipe, 1);
	EXPECT_EQ(wipegamestate, GS_INTERMISSION);
	EXPECT_TRUE(fake->WipeTypes.empty());
	EXPECT_EQ(BorderNeedRefresh, fake->GetPageCount()) << "skipped wipe";

	NoWipe = 0;
	BorderNeedRefresh = 0;
	D_Display();
	EXPECT_EQ(BorderNeedRefresh, 0) << "no state change";
	gamestate = GS_FINALE;
	D_Display();
	EXPECT_EQ(fake->WipeTypes.size(), 1u);
	EXPECT_EQ(BorderNeedRefresh, fake->GetPageCount()) << "wipe";
	NoWipe = 1;

	D_DrawIcon = "TELEICON";
	D_Display();
	EXPECT_EQ(D_DrawIcon, nullptr);
	EXPECT_EQ(NoWipe, 10);
}

// After a recoverable error the game returns to the full console with nothing half-done: no
// savegame coming up or being written, no timing demo pace, player 1 in the game and alive, and
// on the title pages the menus closed.
TEST_F(DisplayTest, TheErrorCleanUpLeavesNothingHalfDone)
{
	gamestate = GS_DEMOSCREEN;
	savegamerestore = insave = singletics = true;
	players[0].playerState = PST_ENTER;
	menuactive = MENU_On;
	D_ErrorCleanup();
	EXPECT_FALSE(savegamerestore);
	EXPECT_FALSE(insave);
	EXPECT_FALSE(singletics);
	EXPECT_TRUE(playeringame[0]);
	EXPECT_EQ(players[0].playerState, PST_LIVE);
	EXPECT_EQ(gameaction, ga_fullconsole);
	EXPECT_EQ(menuactive, MENU_Off);
	gameaction = ga_nothing;
}

EXTERN_CVAR(Int, snd_drawoutput);

// While the output display is asked for, every drawn frame hands its mode to the sound output.
TEST_F(DisplayTest, TheOutputDisplayIsDrawnWithItsModeEachFrame)
{
	testsupport::RecordingOutput output;
	gamestate = GS_INTERMISSION;
	wipegamestate = GS_INTERMISSION;
	D_Display();
	EXPECT_TRUE(output.Calls("DrawWaveDebug").empty());
	snd_drawoutput = 2;
	D_Display();
	D_Display();
	snd_drawoutput = 0;
	std::vector<testsupport::RecordedCall> drawn = output.Calls("DrawWaveDebug");
	ASSERT_EQ(drawn.size(), 2u);
	EXPECT_EQ(drawn[0].flags, 2);
	EXPECT_EQ(drawn[1].flags, 2);
}

// ---------------------------------------------------------------------------------------------
// The start-up order

namespace
{

struct ChildResult
{
	int code;
	std::string output;
};

// Runs body in a child process with standard output and error captured; the child ends as the
// program would: exit functions run, then exit with 0, or with -1 after an engine error.
ChildResult RunInChild(const std::function<void()> &body)
{
	fflush(stdout);
	fflush(stderr);
	int fds[2];
	if (pipe(fds) != 0) return { -2, "" };
	pid_t pid = fork();
	if (pid == 0)
	{
		close(fds[0]);
		dup2(fds[1], 1);
		dup2(fds[1], 2);
		close(fds[1]);
		int code = 0;
		try
		{
			body();
		}
		catch (const CTolmError &error)
		{
			if (error.GetMessage() != nullptr) fprintf(stderr, "%s\n", error.GetMessage());
			code = -1;
		}
		fflush(stdout);
		call_terms();
		fflush(stdout);
		exit(code);
	}
	close(fds[1]);
	std::string out;
	char buffer[4096];
	ssize_t n;
	while ((n = read(fds[0], buffer, sizeof(buffer))) > 0) out.append(buffer, size_t(n));
	close(fds[0]);
	int status = 0;
	waitpid(pid, &status, 0);
	return { WIFEXITED(status) ? WEXITSTATUS(status) : -3, out };
}

// The lines of text that are start-up messages: "Name: text" lines and a few others.
std::vector<std::string> Lines(const std::string &text)
{
	std::vector<std::string> out;
	size_t pos = 0;
	while (pos < text.size())
	{
		size_t end = text.find('\n', pos);
		if (end == std::string::npos) end = text.size();
		out.push_back(text.substr(pos, end - pos));
		pos = end + 1;
	}
	return out;
}

// The positions of the wanted lines in the output, -1 for a line that is missing.
std::vector<long> Positions(const std::string &text, const std::vector<std::string> &wanted)
{
	std::vector<std::string> lines = Lines(text);
	std::vector<long> out;
	for (const std::string &w : wanted)
	{
		long at = -1;
		for (size_t i = 0; i < lines.size(); ++i)
		{
			if (lines[i] == w) { at = long(i); break; }
		}
		out.push_back(at);
	}
	return out;
}

const std::vector<std::string> StartupOrder = {
	"M_LoadDefaults: Load system defaults.",
	"W_Init: Init WADfiles.",
	"I_Init: Setting up machine state.",
	"V_Init: allocate screen.",
	"S_Init: Setting up sound.",
	"ST_Init: Init startup screen.",
	"Checking cmd-line parameters...",
	"S_InitData: Load sound definitions.",
	"G_ParseMapInfo: Load map definitions.",
	"Texman.Init: Init texture manager.",
	"ParseTeamInfo: Load team definitions.",
	"R_Init: Init Tolm refresh subsystem.",
	"DecalLibrary: Load decals.",
	"M_Init: Init menus.",
	"P_Init: Init Playloop state.",
	"D_CheckNetGame: Checking network game status.",
};

// A program folder with the engine archive, and a small IWAD of the first game's episodic release
// holding only what identifies it, a palette and a console variable declared in CVARINFO.
class StartupOrderTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The engine archive is what the build zips: every file under resources/.
		std::vector<ZipEntry> entries;
		const std::filesystem::path resources = TARVEL_TEST_DATA "/../../resources";
		for (const auto &entry : std::filesystem::recursive_directory_iterator(resources))
		{
			std::string name = std::filesystem::relative(entry.path(), resources).generic_string();
			if (entry.is_regular_file() && name != "CMakeLists.txt" && name[0] != '.')
			{
				entries.push_back(MakeZipEntry(name, ReadWholeFile(entry.path().string())));
			}
		}
		dir.AddFile("prog/tarvel.pk3", BuildZip(entries));
		iwad = dir.AddFile("data/test.wad", WadBuilder()
			.Add("PLAYPAL", std::string(768 * 14, '\0'))
			.Add("E1M1", "")
			.Add("TITLEPIC", "")
			.Add("CVARINFO", "server int startup_modvar = 3;\n")
			.Build(true));
		dir.AddFile("exec.cfg", "set startup_execvar 4\necho from exec\n");
	}

	// Prepares the child's process state as the process entry would.
	void Enter(const std::vector<std::string> &args)
	{
		for (const char *var : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
		{
			setenv(var, dir.Join("home").c_str(), 1);
		}
		setenv("CI", "1", 1);
		unsetenv("TOLMWADDIR");
		if (chdir(dir.Path().c_str()) != 0) _exit(98);
		progdir = (dir.Join("prog") + "/").c_str();
		SetArgs(args);
	}

	TempDir dir;
	std::string iwad;
};

}

TEST_F(StartupOrderTest, NoRunStopsAfterTheWholeOrderWithCommandsAtTheirPoint)
{
	ChildResult r = RunInChild([&] {
		Enter({ "-iwad", iwad, "-norun", "-exec", dir.Join("exec.cfg"), "+set", "startup_modvar", "7", "+echo", "from command" });
		D_TolmMain();
	});
	EXPECT_EQ(r.code, 255) << r.output;
	std::vector<long> at = Positions(r.output, StartupOrder);
	for (size_t i = 0; i < at.size(); ++i)
	{
		EXPECT_GE(at[i], 0) << "missing: " << StartupOrder[i] << "\n" << r.output;
		if (i > 0)
		{
			EXPECT_GT(at[i], at[i - 1]) << StartupOrder[i] << "\n" << r.output;
		}
	}
	// The commands run after CVARINFO declared its variable (else the declaration would fail as a
	// duplicate), and the ones that need a running engine after the last start-up step.
	EXPECT_EQ(r.output.find("already exists"), std::string::npos) << r.output;
	std::vector<long> late = Positions(r.output, { "D_CheckNetGame: Checking network game status.", "from exec", "from command" });
	EXPECT_GT(late[1], late[0]) << r.output;
	EXPECT_GT(late[2], late[1]) << r.output;
	EXPECT_NE(r.output.find("adding " + iwad + ", 4 lumps"), std::string::npos) << r.output;
}

// +logfile opens the log before anything is printed, under exactly the name given: a quote or a
// semicolon in it is part of the name, not command syntax.
TEST_F(StartupOrderTest, LogFileKeepsTheWholeStartUpUnderItsExactName)
{
	const std::string name = "start \"up\"; echo x.log";
	ChildResult r = RunInChild([&] {
		Enter({ "-iwad", iwad, "-norun", "+logfile", name });
		D_TolmMain();
	});
	EXPECT_EQ(r.code, 255) << r.output;
	const std::string log = ReadWholeFile(dir.Join(name));
	EXPECT_EQ(log.rfind("Log started: ", 0), 0u) << log << r.output;
	EXPECT_NE(log.find("\nW_Init: Init WADfiles.\n"), std::string::npos) << log;
	EXPECT_NE(log.find("\nD_CheckNetGame: Checking network game status.\n"), std::string::npos) << log;
}

TEST_F(StartupOrderTest, HashFilesListsTheCommandLineAndEveryLoadedFile)
{
	ChildResult r = RunInChild([&] {
		Enter({ "-iwad", iwad, "-norun", "-hashfiles" });
		D_TolmMain();
	});
	EXPECT_EQ(r.code, 255) << r.output;
	std::vector<long> at = Positions(r.output, { "Hashing loaded content to: fileinfo.txt",
		"Notice: File hashing is incredibly verbose. Expect loading files to take much longer than usual.",
		"W_Init: Init WADfiles." });
	EXPECT_GE(at[0], 0) << r.output;
	EXPECT_GT(at[1], at[0]) << r.output;
	EXPECT_GT(at[2], at[1]) << r.output;

	std::vector<std::string> lines = Lines(ReadWholeFile(dir.Join("fileinfo.txt")));
	ASSERT_GE(lines.size(), 4u);
	EXPECT_EQ(lines[0].rfind("Tarvel version ", 0), 0u) << lines[0];
	EXPECT_EQ(lines[1].rfind("Compiler version: ", 0), 0u) << lines[1];
	EXPECT_EQ(lines[2], "Command line: tarvel -iwad " + iwad + " -norun -hashfiles");
	bool listed = false;
	for (const std::string &line : lines)
	{
		listed |= line.rfind("file: " + iwad + ", hash: ", 0) == 0;
	}
	EXPECT_TRUE(listed);
}

TEST_F(StartupOrderTest, AMissingEngineArchiveOrIWadEndsStartUp)
{
	ChildResult r = RunInChild([&] {
		Enter({ "-iwad", iwad, "-norun" });
		progdir = (dir.Join("data") + "/").c_str();
		D_TolmMain();
	});
	EXPECT_EQ(r.code, 255);
	EXPECT_NE(r.output.find("Cannot find tarvel.pk3"), std::string::npos) << r.output;

	std::string text = dir.AddFile("data/readme.wad", "not game data\n");
	r = RunInChild([&] {
		Enter({ "-iwad", text, "-norun" });
		D_TolmMain();
	});
	EXPECT_EQ(r.code, 255);
	EXPECT_NE(r.output.find("'" + text + "' is not a WAD file or archive: it holds no game data"), std::string::npos) << r.output;
	EXPECT_EQ(r.output.find("W_Init"), std::string::npos) << r.output;
}

TEST_F(StartupOrderTest, RestartRunsTheOrderAgainWithTheNewFiles)
{
	std::string extra = dir.AddFile("data/extra.wad", BuildWad({ { "EXTRA", "x" } }));
	ChildResult r = RunInChild([&] {
		Enter({ "-iwad", iwad, "-skill", "3" });
		D_TolmStart();
		D_StartupPass();
		// Twice: each restart replaces what the one before it left.
		for (int i = 0; i < 2; ++i)
		{
			// A finale shown when the restart comes ends with the data it showed.
			F_StartIntermission(new FIntermissionDescriptor, true, FSTATE_EndingGame);
			gamestate = GS_FULLCONSOLE;
			try
			{
				AddCommandString(("restart -file " + extra).c_str());
			}
			catch (const CRestartException &)
			{
				printf("restarting\n");
				D_RestartCleanup();
				printf("finale %s\n", DIntermissionController::CurrentIntermission == nullptr ? "ended" : "left");
				D_StartupPass();
			}
		}
		printf("restarted %d %d\n", restart, Args->CheckParm("-skill"));
	});
	EXPECT_EQ(r.code, 0) << r.output;
	std::vector<long> at = Positions(r.output, { "restarting", "W_Init: Init WADfiles.", "restarted 2 0" });
	EXPECT_NE(at[0], -1) << r.output;
	EXPECT_NE(at[2], -1) << r.output;
	EXPECT_EQ(r.output.find("finale left"), std::string::npos) << r.output;
	EXPECT_NE(r.output.find("finale ended"), std::string::npos) << r.output;
	// The second pass loads the same IWAD (the command line no longer names it) and the new file.
	size_t second = r.output.find("restarting");
	EXPECT_NE(r.output.find("adding " + iwad, second), std::string::npos) << r.output;
	EXPECT_NE(r.output.find("adding " + extra, second), std::string::npos) << r.output;
	EXPECT_NE(r.output.find("P_Init: Init Playloop state.", second), std::string::npos) << r.output;
}

// A restart into data without add-on variables neither reads nor rewrites the settings of the
// add-on that was loaded before: they are still in the settings file when the add-on comes back.
TEST_F(StartupOrderTest, RestartWithoutTheAddonKeepsItsSavedSettings)
{
	std::string plain = dir.AddFile("data/plain.wad", WadBuilder()
		.Add("PLAYPAL", std::string(768 * 14, '\0'))
		.Add("E1M1", "")
		.Add("TITLEPIC", "")
		.Build(true));
	std::string mod = dir.AddFile("data/mod.wad", BuildWad({ { "CVARINFO",
		"server int restart_servervar = 1;\nuser int restart_uservar = 2;\n" } }));
	const std::string ini = dir.Join("settings.ini");
	ChildResult r = RunInChild([&] {
		Enter({ "-iwad", plain, "-config", ini, "-file", mod });
		D_TolmStart();
		D_StartupPass();
		gamestate = GS_FULLCONSOLE;
		AddCommandString("set restart_uservar 9");
		// A server setting set at the console waits for its net command; set as that would.
		UCVarValue value;
		value.Int = 8;
		FindCVar("restart_servervar", nullptr)->ForceSet(value, CVT_Int);
		try
		{
			AddCommandString("restart");
		}
		catch (const CRestartException &)
		{
			D_RestartCleanup();
			D_StartupPass();
		}
		printf("second pass %s\n", FindCVar("restart_servervar", nullptr) == nullptr ? "without the add-on" : "with it");
		printf("saved %d\n", int(M_SaveDefaults(nullptr)));
	});
	EXPECT_EQ(r.code, 0) << r.output;
	EXPECT_NE(r.output.find("second pass without the add-on"), std::string::npos) << r.output;
	EXPECT_NE(r.output.find("saved 1"), std::string::npos) << r.output;

	// Every entry of the settings file, as "[section] key=value".
	std::vector<std::string> entries;
	std::string section;
	for (const std::string &line : Lines(ReadWholeFile(ini)))
	{
		if (line.rfind("[", 0) == 0) section = line;
		else if (line.find('=') != std::string::npos) entries.push_back(section + " " + line);
	}
	auto has = [&](const char *entry) { return std::find(entries.begin(), entries.end(), entry) != entries.end(); };
	EXPECT_TRUE(has("[Tolm.LocalServerInfo.Mod] restart_servervar=8")) << ReadWholeFile(ini);
	EXPECT_TRUE(has("[Tolm.Player.Mod] restart_uservar=9")) << ReadWholeFile(ini);
}

// ---------------------------------------------------------------------------------------------
// The title sequence

namespace
{

// Data with two demos and the game information's page times: title 2 s, advisory 1 s, credit
// pages 3 s, two credit pages.
class TitleSequenceTest : public testing::Test
{
protected:
	void SetUp() override
	{
		LoadWads(dir, { {}, { { "DEMO1", "x" }, { "DEMO2", "x" } } });
		saved = gameinfo.gametype;
		gameinfo.gametype = GAME_Tolm;
		gameinfo.TitlePage = "TITLEPIC";
		gameinfo.TitleTime = 2;
		gameinfo.AdvisoryTime = 1;
		gameinfo.PageTime = 3;
		gameinfo.CreditPages.Clear();
		gameinfo.CreditPages.Push(FName("CREDIT"));
		gameinfo.CreditPages.Push(FName("HELP2"));
		gameaction = ga_nothing;
		M_DemoNoPlay = false;
	}
	void TearDown() override
	{
		gameinfo.gametype = saved;
		gameinfo.CreditPages.Clear();
		gameaction = ga_nothing;
		gamestate = GS_STARTUP;
		M_DemoNoPlay = false;
	}

	// One advance of the sequence, as the tic driver carries it out; a demo it starts counts as
	// played at once.
	std::string Advance()
	{
		D_AdvanceDemo();
		CaptureConsole([] { D_DoAdvanceDemo(); });
		if (gameaction == ga_playdemo)
		{
			gameaction = ga_nothing;
			return std::string("demo ") + defdemoname.GetChars();
		}
		return "page " + std::to_string(pagetic);
	}

	TempDir dir;
	uint32_t saved;
};

}

// Title (its time), advisory (its time), DEMO1, first credit page, DEMO2, second credit page, and
// back to the title when there is no DEMO3.
TEST_F(TitleSequenceTest, PagesAndDemosComeInOrder)
{
	D_StartTitle();
	EXPECT_TRUE(advancedemo);
	EXPECT_EQ(demosequence, -1);
	std::vector<std::string> steps;
	for (int i = 0; i < 8; ++i)
	{
		steps.push_back(Advance());
	}
	EXPECT_EQ(steps, (std::vector<std::string>{ "page 70", "page 35", "demo DEMO1", "page 105", "demo DEMO2",
		"page 105", "page 70", "page 35" }));
	EXPECT_EQ(gamestate, GS_DEMOSCREEN);
}

// Without an advisory time the title leads straight to the first demo; with demos switched off in
// the menus the title and advisory repeat and no credit page shows.
TEST_F(TitleSequenceTest, NoAdvisoryAndNoDemos)
{
	gameinfo.AdvisoryTime = 0;
	D_StartTitle();
	EXPECT_EQ(Advance(), "page 70");
	EXPECT_EQ(Advance(), "demo DEMO1");

	gameinfo.AdvisoryTime = 1;
	M_DemoNoPlay = true;
	D_StartTitle();
	std::vector<std::string> steps;
	for (int i = 0; i < 5; ++i)
	{
		steps.push_back(Advance());
	}
	EXPECT_EQ(steps, (std::vector<std::string>{ "page 70", "page 35", "page 70", "page 35", "page 70" }));
}

// The page ticker counts the page's time down and asks for the next step once it has run out;
// nothing advances while a game action is pending.
TEST_F(TitleSequenceTest, ThePageTickerAsksForTheNextStepWhenTimeRunsOut)
{
	D_StartTitle();
	Advance();
	advancedemo = false;
	for (int i = 0; i < 70; ++i)
	{
		D_PageTicker();
	}
	EXPECT_FALSE(advancedemo);
	D_PageTicker();
	EXPECT_TRUE(advancedemo);

	gameaction = ga_newgame;
	int before = demosequence;
	D_DoAdvanceDemo();
	EXPECT_FALSE(advancedemo);
	EXPECT_EQ(demosequence, before);
}

// endgame outside a network game shows the full console at the next tic and starts the title
// sequence over from its first step.
TEST_F(TitleSequenceTest, EndGameShowsTheConsoleAndRestartsTheSequence)
{
	D_StartTitle();
	Advance();
	Advance();
	RunConsole("endgame");
	EXPECT_EQ(gameaction, ga_fullconsole);
	EXPECT_EQ(demosequence, -1);
	gameaction = ga_nothing;
	EXPECT_EQ(Advance(), "page 70");
}

// A page's time comes from the data's game information: seconds times 35 in single precision,
// truncated; a time too large for a tic count, or no number at all, must not overflow it.
TEST_F(TitleSequenceTest, PageTimesOfAnyGameInformationBecomeTicCounts)
{
	struct { float seconds; const char *page; } cases[] = {
		{ 2.f, "page 70" },
		{ 0.1f, "page 3" },
		{ -1.f, "page 0" },			// ends at its first tic, as any negative time does
		{ 1e30f, "page 2147483647" },
		{ std::numeric_limits<float>::infinity(), "page 2147483647" },
		{ std::numeric_limits<float>::quiet_NaN(), "page 0" },
	};
	for (const auto &c : cases)
	{
		gameinfo.TitleTime = c.seconds;
		D_StartTitle();
		EXPECT_EQ(Advance(), c.page) << c.seconds;
	}
}

// Each advance clears the screen's blend, so a flash a demo or a game left (a pain flash when the
// demo ended) does not tint the title pages.
TEST_F(TitleSequenceTest, AnAdvanceClearsTheScreensFlash)
{
	DFrameBuffer *saved = screen;
	FakeScreen *fake = new FakeScreen(64, 48);
	screen = fake;
	V_SetBlend(255, 0, 0, 100);
	ASSERT_EQ(fake->FlashAmount, 100);
	D_StartTitle();
	Advance();
	EXPECT_EQ(fake->FlashAmount, 0);
	EXPECT_EQ(BlendA, 0);
	screen = saved;
	fake->ObjectFlags |= OF_DeleteAllowed;
	delete fake;
}

// When the chase camera stops being allowed in deathmatch, everybody's is switched off, unless
// cheats are allowed.
TEST(ChaseCameraOption, AChaseCameraNoLongerAllowedIsSwitchedOff)
{
	ScopedStartedConsole started;
	FBaseCVar *cheats = FindCVar("sv_cheats", nullptr);
	ASSERT_NE(cheats, nullptr);
	gamestate = GS_STARTUP;
	deathmatch = 1;
	playeringame[3] = true;
	for (bool allowed : { false, true })
	{
		UCVarValue v;
		v.Bool = allowed;
		cheats->SetGenericRep(v, CVT_Bool);
		dmflags2 = 0x200000;
		players[3].cheatFlags |= CF_CHASECAM;
		dmflags2 = 0;
		EXPECT_EQ((players[3].cheatFlags & CF_CHASECAM) != 0, allowed) << "sv_cheats " << allowed;
	}
	UCVarValue off;
	off.Bool = false;
	cheats->SetGenericRep(off, CVT_Bool);
	deathmatch = 0;
	players[3].cheatFlags = 0;
	playeringame[3] = false;
}

// The fourth game's own sequence: title twice, the blank step with its sound, the logo, six
// narrated panels and the credits, then the title again.
TEST_F(TitleSequenceTest, TheFourthGameHasItsOwnSequence)
{
	gameinfo.gametype = GAME_Kestel;
	D_StartTitle();
	std::vector<std::string> steps;
	for (int i = 0; i < 14; ++i)
	{
		steps.push_back(Advance());
	}
	EXPECT_EQ(steps, (std::vector<std::string>{ "page 210", "page 210", "page 10", "page 140", "page 245", "page 315",
		"page 420", "page 385", "page 350", "page 560", "page 420", "page 210", "page 210", "page 10" }));
	EXPECT_EQ(gamestate, GS_DEMOSCREEN);
	EXPECT_TRUE(PageBlank);

	// The title's and the first panel's music play once, not over and over.
	LoadWads(dir, { {}, { { "D_LOGO", "x" }, { "D_INTRO", "x" } } });
	float volume = snd_musicvolume;
	snd_musicvolume = 0.f;
	const char *played[] = { "d_logo", "d_logo", "d_logo", "d_logo", "d_intro" };
	D_StartTitle();
	for (const char *name : played)
	{
		mus_playing.LoopSong = true;
		mus_playing.Name = "";
		Advance();
		if (mus_playing.Name.IsNotEmpty())
		{
			EXPECT_STRCASEEQ(mus_playing.Name.GetChars(), name);
			EXPECT_FALSE(mus_playing.LoopSong) << name;
		}
	}
	EXPECT_STRCASEEQ(mus_playing.Name.GetChars(), "d_intro");
	snd_musicvolume = volume;
}

// Each row: the game's cursor picture, the value of vid_cursor, and the cursor's pixels at its tip
// and at (3, 5) as 0xAARRGGBB; 0 for the system's arrow.
struct CursorCase { const char *gamepic, *value; uint32_t tip, inside; };
static const CursorCase cursorCases[] = {
	{ "tolmcurs", "None", 0xFF280000u, 0xFFC41C14u },		// the game's own
	{ "tolmcurs", "none", 0xFF280000u, 0xFFC41C14u },
	{ "tolmcurs", "umbcurs", 0xFF302000u, 0xFFFFE88Cu },	// one chosen by name
	{ "tolmcurs", "nosuchpicture", 0xFF000000u, 0xFFE8E8E8u },	// no such picture: the engine's
	{ "tolmcurs", "BIGCURS", 0xFF000000u, 0xFFE8E8E8u },	// too large: the engine's
	{ "nosuchpicture", "None", 0xFF000000u, 0xFFE8E8E8u },
	{ "", "None", 0, 0 },									// a game without one: the arrow
	{ "tolmcurs", "-", 0, 0 },
};

TEST(CursorSetting, ShowsTheNamedPictureOrFallsBack)
{
	ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
	FBaseCVar::m_UseCallback = true;
	TempDir dir;
	std::string big = BuildPNG(40, 40, 8, 6, std::string(40 * 40 * 4, '\xff'));
	WadBuilder wad;
	wad.Add("PLAYPAL", std::string(768, '\x10'));
	std::vector<ZipEntry> engine = { MakeZipEntry("textures/-noflat-.png", EngineResource("textures/-noflat-.png")),
		MakeZipEntry("graphics/bigcurs.png", big) };
	for (const char *name : { "cursor", "tolmcurs", "umbcurs" })
	{
		std::string file = std::string("graphics/") + name + ".png";
		engine.push_back(MakeZipEntry(file, EngineResource(file)));
	}
	CaptureConsole([&] {
		MountWads(dir, { BuildZip(engine), wad.Build(true) });
		TexMan.Init();
	});

	FString savedpic = gameinfo.CursorPic;
	for (const CursorCase &c : cursorCases)
	{
		gameinfo.CursorPic = c.gamepic;
		vid_cursor = "-";
		std::string out = CaptureConsole([&] { vid_cursor = c.value; });
		const uint32_t *pixels = (const uint32_t *)I_CursorPixels();
		if (c.tip == 0)
		{
			EXPECT_EQ(pixels, nullptr) << c.gamepic << " " << c.value;
			continue;
		}
		ASSERT_NE(pixels, nullptr) << c.gamepic << " " << c.value;
		EXPECT_EQ(pixels[0], c.tip) << c.gamepic << " " << c.value;
		EXPECT_EQ(pixels[5 * 32 + 3], c.inside) << c.gamepic << " " << c.value;
		// Nothing but the picture: the rest of the square is clear.
		EXPECT_EQ(pixels[31 * 32 + 31], 0u) << c.gamepic << " " << c.value;
		if (strcmp(c.value, "nosuchpicture") == 0)
		{
			EXPECT_NE(out.find("Unknown texture: \"nosuchpicture\""), std::string::npos) << out;
		}
	}
	gameinfo.CursorPic = savedpic;
	vid_cursor = "None";
	I_SetCursor(nullptr);
	TexMan.DeleteAll();
	Wads.DeleteAll();
	SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
