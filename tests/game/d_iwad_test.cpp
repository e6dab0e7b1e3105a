// Tests of the game data definitions (IWADINFO) and of the search that finds, identifies and
// chooses the IWAD: tiny IWADs holding just their identifying lumps, the folder and file-name
// order, companions, the choice without a display, and what a named file that holds no game data
// is told.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>
#include <vector>

#include "c_cvars.h"
#include "d_iwad.h"
#include "engineerrors.h"
#include "gameconfigfile.h"
#include "m_argv.h"
#include "w_wad.h"
#include "support/consolecapture.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"
#include "support/zipbuilder.h"
#include "gi.h"

using namespace testsupport;

EXTERN_CVAR(Bool, queryiwad);
EXTERN_CVAR(String, defaultiwad);

namespace
{

std::string EngineIWadInfo()
{
	return ReadWholeFile(TARVEL_TEST_DATA "/../../resources/iwadinfo.txt");
}

// A WAD holding an empty lump of each name.
std::string WadOf(const std::vector<std::string> &lumps)
{
	WadBuilder wad;
	for (const std::string &name : lumps) wad.Add(name, name == "PLAYPAL" ? std::string(768, '\0') : std::string());
	return wad.Build(true);
}

void SetArgs(std::vector<const char *> args)
{
	args.insert(args.begin(), "tarvel");
	Args = new DArgs(int(args.size()), const_cast<char **>(args.data()));
}

FString ParseError(const char *text)
{
	FIWadManager manager;
	try
	{
		manager.ParseIWadInfo("test", text, int(strlen(text)));
	}
	catch (const CRecoverableError &error)
	{
		return error.GetMessage();
	}
	return "";
}

}

TEST(IWadInfo, EntriesTakeTheirKeysAndDefaults)
{
	const char *text =
		"IWAD { Name = \"Full\" Autoname = \"g.full\" Config = \"Cfg\" Game = \"Sorvu\" Mapinfo = \"m.txt\"\n"
		"  MustContain = \"MAP01\", \"TITLE\" MustContain = \"MAP40\" Load = \"a.wad\", \"b.wad\"\n"
		"  BannerColors = \"ff 00 00\", \"00 00 ff\" Compatibility = \"Poly1\", \"Extended\" Required = \"Base\" }\n"
		"IWAD { Name = \"First\" Name = \"Plain\" }\n"
		"NAMES { \"one.wad\" \"two.wad\" }\n"
		"SomethingElse \"skipped\"\n";
	FIWadManager manager;
	manager.ParseIWadInfo("test", text, int(strlen(text)));

	ASSERT_EQ(manager.GetInfos().Size(), 2u);
	const FIWADInfo &full = manager.GetInfos()[0];
	EXPECT_STREQ(full.Name, "Full");
	EXPECT_STREQ(full.Autoname, "g.full");
	EXPECT_STREQ(full.Config, "Cfg");
	EXPECT_EQ(full.GameType, 4);
	EXPECT_STREQ(full.Mapinfo, "m.txt");
	ASSERT_EQ(full.MustContain.Size(), 3u);
	EXPECT_STREQ(full.MustContain[2], "MAP40");
	ASSERT_EQ(full.Load.Size(), 2u);
	EXPECT_STREQ(full.Load[1], "b.wad");
	EXPECT_EQ(full.FgColor, 0xff0000u);
	EXPECT_EQ(full.BkColor, 0x0000ffu);
	EXPECT_EQ(full.Flags, uint32_t(GI_COMPATPOLY1 | GI_MENUHACK_EXTENDED));
	EXPECT_STREQ(full.Required, "Base");

	const FIWADInfo &plain = manager.GetInfos()[1];
	EXPECT_STREQ(plain.Name, "Plain");
	EXPECT_EQ(plain.GameType, 1);
	EXPECT_EQ(plain.BkColor, 0xc0c0c0u);
	EXPECT_STREQ(plain.Mapinfo, "mapinfo/mindefaults.txt");
	EXPECT_EQ(plain.Preload, -1);

	// Slot 0 of the names stays free for a file the user names.
	ASSERT_EQ(manager.GetNames().Size(), 3u);
	EXPECT_STREQ(manager.GetNames()[0], "");
	EXPECT_STREQ(manager.GetNames()[2], "two.wad");
	EXPECT_STREQ(manager.GetAutoname(0), "g.full");
	EXPECT_EQ(manager.GetAutoname(2), nullptr);
	EXPECT_EQ(manager.GetIWadFlags(5), 0);
}

// Banner colours may be named when the colour table is loaded.
TEST(IWadInfo, BannerColoursMayBeNamed)
{
	TempDir dir;
	TArray<FString> files;
	WadBuilder wad;
	wad.Add("X11R6RGB", "255 250 240\t\tfloral white\n  0   0 128\t\tnavy\n");
	files.Push(FString(dir.AddFile("colours.wad", wad.Build(false)).c_str()));
	Wads.InitMultipleFiles(files);
	const char *text = "IWAD { Name = \"Named\" BannerColors = \"Floral White\", \"navy\" }\nNAMES { \"n.wad\" }\n";
	FIWadManager manager;
	manager.ParseIWadInfo("test", text, int(strlen(text)));
	Wads.DeleteAll();
	ASSERT_EQ(manager.GetInfos().Size(), 1u);
	EXPECT_EQ(manager.GetInfos()[0].FgColor, 0xfffaf0u);
	EXPECT_EQ(manager.GetInfos()[0].BkColor, 0x000080u);
}

// Each row: an IWADINFO text and the error it must raise.
struct ErrorCase { const char *text; const char *error; };
static const ErrorCase errorCases[] = {
	{ "IWAD { Game = \"Quake\" }", "Script error, \"IWADINFO\" line 1:\nBad syntax.\n" },
	{ "IWAD { Compatibility = \"Shorttex\", \"Fast\" }", "Script error, \"IWADINFO\" line 1:\nBad syntax.\n" },
	{ "IWAD {\n Name = \"x\"\n Colour = \"red\" }", "Script error, \"IWADINFO\" line 3:\nUnknown keyword 'Colour'\n" },
	{ "IWAD { Name \"x\" }", "Script error, \"IWADINFO\" line 1:\nExpected '=', got 'x'.\n" },
};

TEST(IWadInfo, BadEntriesAreScriptErrors)
{
	for (const ErrorCase &c : errorCases)
	{
		EXPECT_STREQ(ParseError(c.text), c.error) << "for " << c.text;
	}
}

TEST(IWadInfo, AnEntryRequiringMoreLumpsThanTheMaskHoldsIsRefused)
{
	std::string lumps;
	for (int i = 0; i < 32; ++i) lumps += (i ? ", \"L" : "\"L") + std::to_string(i) + "\"";
	std::string text = "IWAD { Name = \"Too many\" MustContain = " + lumps + " }\n"
		"IWAD { Name = \"Enough\" MustContain = " + lumps.substr(0, lumps.rfind(',')) + " }\n";
	FIWadManager manager;
	std::string out = CaptureConsole([&] { manager.ParseIWadInfo("test", text.c_str(), int(text.size())); });
	ASSERT_EQ(manager.GetInfos().Size(), 1u);
	EXPECT_STREQ(manager.GetInfos()[0].Name, "Enough");
	EXPECT_EQ(manager.GetInfos()[0].MustContain.Size(), 31u);
	EXPECT_NE(out.find("IWAD 'Too many' requires 32 lumps, but at most 31 can be checked; the entry is ignored"),
		std::string::npos) << out;

	// With all 31 lumps the remaining entry is identified: its mask is complete, not overflowed.
	std::vector<std::string> names;
	for (int i = 0; i < 31; ++i) names.push_back("L" + std::to_string(i));
	TempFile wad(WadOf(names));
	EXPECT_EQ(manager.ScanIWAD(wad.c_str()), 0);
	names.pop_back();
	TempFile partial(WadOf(names));
	EXPECT_EQ(manager.ScanIWAD(partial.c_str()), -1);
}

// Each row: the lumps of a file and the entry of the engine's IWADINFO it must be.
struct IdentifyCase { std::vector<std::string> lumps; const char *name; };

TEST(IWadInfo, TheEnginesDefinitionsIdentifyEachGameByItsOwnLumps)
{
	const IdentifyCase cases[] = {
		{ { "PLAYPAL", "E1M1", "TITLEPIC" }, "Tolm: Shareware" },
		{ { "E1M1", "E2M1", "E3M1", "TITLEPIC" }, "Tolm: Registered" },
		{ { "E1M1", "E2M1", "E3M1", "E4M1", "TITLEPIC" }, "Tolm: The Final Episode" },
		{ { "PLAYPAL", "MAP01", "TITLEPIC" }, "Tolm 2: The Second Release" },
		{ { "E1M1", "TITLE", "ADVISOR" }, "Umbrane: Shareware" },
		{ { "E1M1", "E2M1", "TITLE", "ADVISOR" }, "Umbrane: Registered" },
		{ { "E1M1", "E2M1", "E4M1", "E5M1", "TITLE", "ADVISOR" }, "Umbrane: The Sunken Crowns" },
		{ { "TITLE", "MAP01", "BEHAVIOR" }, "Sorvu: Demo Version" },
		{ { "TITLE", "MAP01", "MAP40", "BEHAVIOR" }, "Sorvu: Beyond the Pale" },
		{ { "MAP33", "RGELOGO", "ENDSTRF" }, "Kestel: Teaser" },
		{ { "MAP01", "MAP29", "RGELOGO", "ENDSTRF", "TITLEPIC" }, "Kestel: Quest for the Sigil" },
		{ { "E1M1", "E1M5", "TITLEPIC", "W94_1", "POSSH0M0" }, "Plim" },
		{ { "E1M1", "E1M5", "TITLEPIC", "W94_1" }, "Tolm: Shareware" },
		{ { "PLAYPAL", "COLORMAP" }, nullptr },
	};
	std::string info = EngineIWadInfo();
	ASSERT_FALSE(info.empty());
	FIWadManager manager;
	manager.ParseIWadInfo("iwadinfo.txt", info.c_str(), int(info.size()));
	for (const IdentifyCase &c : cases)
	{
		TempFile wad(WadOf(c.lumps));
		int index = manager.ScanIWAD(wad.c_str());
		if (c.name == nullptr)
		{
			EXPECT_EQ(index, -1);
		}
		else
		{
			ASSERT_GE(index, 0) << c.name;
			EXPECT_STREQ(manager.GetInfos()[index].Name, c.name);
		}
	}

	// An archive whose maps are WAD files in its maps folder counts them as map lumps.
	TempFile zipped(BuildZip({ MakeZipEntry("maps/map01.wad", "x"), MakeZipEntry("titlepic.lmp", "x") }));
	int index = manager.ScanIWAD(zipped.c_str());
	ASSERT_GE(index, 0);
	EXPECT_STREQ(manager.GetInfos()[index].Name, "Tolm 2: The Second Release");
}

// The fourth game's demo edition is marked as one, so that its dialogue pages and loose voices are
// read in its own form; the full game is not.
TEST(IWadInfo, TheFourthGamesDemoEditionCarriesTheDemoFlag)
{
	std::string info = EngineIWadInfo();
	ASSERT_FALSE(info.empty());
	FIWadManager manager;
	manager.ParseIWadInfo("iwadinfo.txt", info.c_str(), int(info.size()));
	struct Case { const char *name; bool demo; };
	const Case cases[] = { { "Kestel: Teaser", true }, { "Kestel: Quest for the Sigil", false }, { "Tolm: Registered", false } };
	for (const Case &c : cases)
	{
		const FIWADInfo *found = nullptr;
		for (const FIWADInfo &entry : manager.GetInfos())
		{
			if (entry.Name.Compare(c.name) == 0) found = &entry;
		}
		ASSERT_NE(found, nullptr) << c.name;
		EXPECT_EQ((found->Flags & GI_SHAREWARE) != 0, c.demo) << c.name;
	}
	// The word itself, in an entry of an add-on's own.
	const char *own = "IWAD\n{\n\tName = \"Demo\"\n\tGame = \"Kestel\"\n\tMustContain = \"MAP33\"\n"
		"\tCompatibility = \"Shareware\"\n}\n";
	FIWadManager mine;
	mine.ParseIWadInfo("iwadinfo.txt", own, int(strlen(own)));
	ASSERT_EQ(mine.GetInfos().Size(), 1u);
	EXPECT_TRUE((mine.GetInfos()[0].Flags & GI_SHAREWARE) != 0);
}

// The lumps every release of the five games carries, as their published contents describe them:
// the maps of each episode or hub, the title and signature lumps, and the common graphics and
// tables. Each release must be identified as itself, whatever the other releases carry.
namespace
{

std::vector<std::string> EpisodeMaps(int episodes, int maps, int first = 1)
{
	std::vector<std::string> out;
	for (int e = first; e < first + episodes; e++)
	{
		for (int m = 1; m <= maps; m++) out.push_back("E" + std::to_string(e) + "M" + std::to_string(m));
	}
	return out;
}

// MAPxx with its binary map lumps, and BEHAVIOR after them for the scripted games.
std::vector<std::string> NumberedMaps(int first, int last, bool behavior)
{
	std::vector<std::string> out;
	for (int m = first; m <= last; m++)
	{
		char name[9];
		snprintf(name, sizeof(name), "MAP%02d", m);
		out.push_back(name);
		for (const char *lump : { "THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS", "SSECTORS", "NODES", "SECTORS", "REJECT", "BLOCKMAP" })
		{
			out.push_back(lump);
		}
		if (behavior) out.push_back("BEHAVIOR");
	}
	return out;
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
{
	std::vector<std::string> out;
	for (const std::vector<std::string> &p : parts) out.insert(out.end(), p.begin(), p.end());
	return out;
}

const std::vector<std::string> CommonLumps = { "PLAYPAL", "COLORMAP", "TEXTURE1", "PNAMES", "GENMIDI", "DMXGUS", "DEMO1", "DEMO2", "DEMO3" };
// The first game's graphics: its title, status bar and the wall patches every release shares
// (among them W94_1, which the fifth game's data carries too).
const std::vector<std::string> TolmLumps = { "ENDOOM", "TITLEPIC", "CREDIT", "HELP1", "STBAR", "STARMS", "WIMAP0", "W94_1", "WALL00_1", "DOOR2_4" };
// The fifth game reuses the first game's layout and adds sprites under names of its own.
const std::vector<std::string> PlimLumps = { "ENDOOM", "TITLEPIC", "CREDIT", "HELP1", "STBAR", "W94_1", "WALL00_1", "POSSH0M0", "POSSA1" };
const std::vector<std::string> UmbraneLumps = { "ENDTEXT", "TITLE", "ADVISOR", "CREDIT", "HELP1", "BARBACK", "LTFACE", "MAPE1" };
const std::vector<std::string> SorvuLumps = { "TITLE", "CREDIT", "HELP1", "MAPINFO", "SNDINFO", "STARTUP", "INTERPIC", "AUTOPAGE" };
const std::vector<std::string> KestelLumps = { "RGELOGO", "ENDSTRF", "TITLEPIC", "HELP1", "INVBACK", "STBAR", "SCRIPT00" };

}

TEST(IWadInfo, EveryReleaseOfTheFiveGamesIsIdentifiedAsItself)
{
	const std::pair<std::vector<std::string>, const char *> releases[] = {
		{ Join({ CommonLumps, TolmLumps, EpisodeMaps(1, 9) }), "Tolm: Shareware" },
		{ Join({ CommonLumps, TolmLumps, EpisodeMaps(3, 9), { "TEXTURE2" } }), "Tolm: Registered" },
		{ Join({ CommonLumps, TolmLumps, EpisodeMaps(4, 9), { "TEXTURE2" } }), "Tolm: The Final Episode" },
		{ Join({ CommonLumps, TolmLumps, NumberedMaps(1, 32, false) }), "Tolm 2: The Second Release" },
		{ Join({ CommonLumps, PlimLumps, EpisodeMaps(1, 5) }), "Plim" },
		{ Join({ CommonLumps, UmbraneLumps, EpisodeMaps(1, 9) }), "Umbrane: Shareware" },
		{ Join({ CommonLumps, UmbraneLumps, EpisodeMaps(3, 9), { "TEXTURE2", "E4M1" } }), "Umbrane: Registered" },
		{ Join({ CommonLumps, UmbraneLumps, EpisodeMaps(5, 9), { "TEXTURE2", "E6M1", "E6M2", "E6M3" } }), "Umbrane: The Sunken Crowns" },
		{ Join({ CommonLumps, SorvuLumps, NumberedMaps(1, 4, true) }), "Sorvu: Demo Version" },
		{ Join({ CommonLumps, SorvuLumps, NumberedMaps(1, 40, true) }), "Sorvu: Beyond the Pale" },
		{ Join({ CommonLumps, KestelLumps, NumberedMaps(32, 34, false) }), "Kestel: Teaser" },
		{ Join({ CommonLumps, KestelLumps, NumberedMaps(1, 38, false) }), "Kestel: Quest for the Sigil" },
	};
	std::string info = EngineIWadInfo();
	FIWadManager manager;
	manager.ParseIWadInfo("iwadinfo.txt", info.c_str(), int(info.size()));
	for (const auto &release : releases)
	{
		TempFile wad(WadOf(release.first));
		int index = manager.ScanIWAD(wad.c_str());
		ASSERT_GE(index, 0) << release.second;
		EXPECT_STREQ(manager.GetInfos()[index].Name, release.second);
	}
}

// An entry is only reachable when no entry before it asks for a subset of its lumps: a file that
// has everything the later one asks for would stop at the earlier one.
TEST(IWadInfo, NoEntryIsHiddenBehindAnEarlierSubset)
{
	std::string info = EngineIWadInfo();
	FIWadManager manager;
	manager.ParseIWadInfo("iwadinfo.txt", info.c_str(), int(info.size()));
	const auto &infos = manager.GetInfos();
	for (unsigned later = 0; later < infos.Size(); later++)
	{
		for (unsigned earlier = 0; earlier < later; earlier++)
		{
			bool subset = true;
			for (unsigned i = 0; i < infos[earlier].MustContain.Size() && subset; i++)
			{
				bool found = false;
				for (unsigned j = 0; j < infos[later].MustContain.Size(); j++)
				{
					found |= infos[earlier].MustContain[i].CompareNoCase(infos[later].MustContain[j]) == 0;
				}
				subset = found;
			}
			EXPECT_FALSE(subset) << infos[later].Name.GetChars() << " is hidden behind " << infos[earlier].Name.GetChars();
		}
	}
}

// A search with its own settings file, search folders and command line.
class IWadSearch : public ::testing::Test
{
protected:
	const char *Definitions =
		"IWAD { Name = \"Addon\" Required = \"Base\" MustContain = \"ADDON\", \"MAP01\" }\n"
		"IWAD { Name = \"Base\" Config = \"Tolm\" MustContain = \"MAP01\" Load = \"extra.wad\" }\n"
		"IWAD { Name = \"Episodes\" MustContain = \"E1M1\" }\n"
		"NAMES { \"addon.wad\" \"base.wad\" \"episodes.wad\" }\n";

	void SetUp() override
	{
		savedArgs = Args;
		setenv("CI", "1", 1);
		SetArgs({ "-config", configfile.c_str() });
		GameConfig = new FGameConfigFile;
		manager.ParseIWadInfo("test", Definitions, int(strlen(Definitions)));
		queryiwad = false;
		defaultiwad = "";
	}
	void TearDown() override
	{
		delete GameConfig;
		GameConfig = nullptr;
		Args = savedArgs;
	}
	void SearchFolders(const std::vector<std::string> &folders)
	{
		GameConfig->SetSection("IWADSearch.Directories", true);
		GameConfig->ClearCurrentSection();
		for (const std::string &folder : folders) GameConfig->SetValueForKey("Path", folder.c_str(), true);
	}
	std::vector<std::string> Find(const char *preferred = "")
	{
		TArray<FString> files;
		manager.IdentifyVersion(files, preferred, engine.c_str());
		std::vector<std::string> out;
		for (const FString &f : files) out.push_back(f.GetChars());
		return out;
	}

	TempDir dir;
	std::string configfile = dir.Join("settings.ini");
	std::string engine = dir.AddFile("engine.pk3", BuildZip({ MakeZipEntry("about.txt", "x") }));
	FIWadManager manager;
	DArgs *savedArgs;
};

TEST_F(IWadSearch, EarlierFoldersWinAndCandidatesFollowTheNameOrder)
{
	std::string first = dir.AddFile("one/episodes.wad", WadOf({ "E1M1" }));
	dir.AddFile("two/episodes.wad", WadOf({ "E1M1" }));
	std::string base = dir.AddFile("two/base.wad", WadOf({ "MAP01" }));
	SearchFolders({ dir.Join("one"), dir.Join("two") });

	// Without a window the choice is the first candidate in name order: base.wad, with its extra
	// file named beside it (reported missing, so left out).
	std::string out;
	std::vector<std::string> files;
	out = CaptureConsole([&] { files = Find(); });
	EXPECT_EQ(files, (std::vector<std::string>{ engine, base }));
	EXPECT_NE(out.find("Can't find '" + dir.Join("two/extra.wad") + "'"), std::string::npos) << out;
	EXPECT_STREQ(*defaultiwad, "base");

	// The settings' last choice is the default: the episodes file of the first folder.
	defaultiwad = "episodes";
	files = Find();
	EXPECT_EQ(files, (std::vector<std::string>{ engine, first }));
}

TEST_F(IWadSearch, AMissingCompanionDropsTheEntry)
{
	std::string addon = dir.AddFile("a/addon.wad", WadOf({ "ADDON", "MAP01" }));
	std::string episodes = dir.AddFile("a/episodes.wad", WadOf({ "E1M1" }));
	SearchFolders({ dir.Join("a") });
	EXPECT_EQ(Find(), (std::vector<std::string>{ engine, episodes }));

	// With the companion found, it is loaded first.
	std::string base = dir.AddFile("b/base.wad", WadOf({ "MAP01" }));
	SearchFolders({ dir.Join("a"), dir.Join("b") });
	SetArgs({ "-config", configfile.c_str(), "-iwad", addon.c_str() });
	std::vector<std::string> files = Find();
	ASSERT_GE(files.size(), 3u);
	EXPECT_EQ(files[1], base);
	EXPECT_EQ(files[2], addon);
	EXPECT_EQ(manager.GetInfos()[0].Preload, 1);
}

// A companion that is itself dropped for want of its own companion cannot be loaded first: the
// entry that needs it goes too, whichever order the entries are listed in.
TEST_F(IWadSearch, AnEntryWhoseCompanionIsDroppedIsDroppedToo)
{
	const char *chain =
		"IWAD { Name = \"Top\" Required = \"Mid\" MustContain = \"TOP\" }\n"
		"IWAD { Name = \"Mid\" Required = \"Low\" MustContain = \"MID\" }\n"
		"IWAD { Name = \"Low\" MustContain = \"LOW\" }\n"
		"IWAD { Name = \"Episodes\" MustContain = \"E1M1\" }\n"
		"NAMES { \"top.wad\" \"mid.wad\" \"low.wad\" \"episodes.wad\" }\n";
	FIWadManager chained;
	chained.ParseIWadInfo("test", chain, int(strlen(chain)));
	std::string top = dir.AddFile("u/top.wad", WadOf({ "TOP" }));
	dir.AddFile("c/mid.wad", WadOf({ "MID" }));
	std::string episodes = dir.AddFile("c/episodes.wad", WadOf({ "E1M1" }));
	SearchFolders({ dir.Join("c") });
	SetArgs({ "-config", configfile.c_str(), "-iwad", top.c_str() });
	TArray<FString> files;
	EXPECT_EQ(chained.IdentifyVersion(files, "", engine.c_str()), 3);
	ASSERT_EQ(files.Size(), 2u);
	EXPECT_STREQ(files[1].GetChars(), episodes.c_str());

	// The named file found again in a search folder: that later copy is the one dropped, and the
	// named one is loaded without the companion that is gone.
	dir.AddFile("c/top.wad", WadOf({ "TOP" }));
	EXPECT_EQ(chained.IdentifyVersion(files, "", engine.c_str()), 0);
	ASSERT_EQ(files.Size(), 2u);
	EXPECT_STREQ(files[1].GetChars(), top.c_str());
}

TEST_F(IWadSearch, TheNamedFileIsChosenWithoutAskingAndMayBeAFolder)
{
	std::string episodes = dir.AddFile("x/my episodes.wad", WadOf({ "E1M1" }));
	dir.AddFile("y/base.wad", WadOf({ "MAP01" }));
	SearchFolders({ dir.Join("y") });
	defaultiwad = "base";
	SetArgs({ "-config", configfile.c_str(), "-iwad", dir.Join("x/my episodes").c_str() });
	EXPECT_EQ(Find(), (std::vector<std::string>{ engine, episodes })) << "\".wad\" is added";

	// A folder given as the IWAD is searched like a search folder.
	std::string folderbase = dir.AddFile("z/base.wad", WadOf({ "MAP01" }));
	SetArgs({ "-config", configfile.c_str(), "-iwad", dir.Join("z").c_str() });
	SearchFolders({});
	EXPECT_EQ(Find(), (std::vector<std::string>{ engine, folderbase }));
}

// Each row: what the named file holds and the message that must name it.
struct RejectCase { const char *name; std::string contents; const char *message; };

TEST_F(IWadSearch, ANamedFileWithoutGameDataIsToldWhatItLacks)
{
	std::string damaged = WadOf({ "E1M1" });
	damaged[8] = '\x7f';	// the directory lies past the end
	const RejectCase cases[] = {
		{ "empty.wad", "", "is empty: it holds no game data" },
		{ "notes.wad", "just some text\n", "is not a WAD file or archive: it holds no game data" },
		{ "damaged.wad", damaged, "cannot be read as a WAD file or archive: its directory is damaged" },
		{ "add.wad", WadOf({ "ADDON" }), "is not complete game data: it lacks MAP01 of Addon" },
		{ "pal.wad", WadOf({ "PLAYPAL" }), "holds no game data: none of the lumps that identify a known game is in it" },
	};
	std::string base = dir.AddFile("found/base.wad", WadOf({ "MAP01" }));
	SearchFolders({ dir.Join("found") });
	for (const RejectCase &c : cases)
	{
		std::string path = dir.AddFile(c.name, c.contents);
		SetArgs({ "-config", configfile.c_str(), "-iwad", path.c_str() });
		std::vector<std::string> files;
		std::string out = CaptureConsole([&] { files = Find(); });
		EXPECT_NE(out.find("'" + path + "' " + c.message), std::string::npos) << c.name << ": " << out;
		ASSERT_EQ(files.size(), 2u) << c.name;
		EXPECT_EQ(files[1], base) << c.name << ": the search goes on";
	}

	// A folder without game data is described as the folder it is, once.
	dir.AddFile("nodata/readme.txt", "x");
	std::string folder = dir.Join("nodata");
	SetArgs({ "-config", configfile.c_str(), "-iwad", folder.c_str() });
	std::vector<std::string> files;
	std::string out = CaptureConsole([&] { files = Find(); });
	std::string told = "'" + folder + "' is a folder that holds no known game data file\n";
	EXPECT_NE(out.find(told), std::string::npos) << out;
	EXPECT_EQ(out.find(told), out.rfind(told)) << out;
	EXPECT_EQ(out.find(folder + "/.wad"), std::string::npos) << out;
	EXPECT_EQ(out.find(folder + ".wad"), std::string::npos) << out;
	ASSERT_EQ(files.size(), 2u);
	EXPECT_EQ(files[1], base);
}

TEST_F(IWadSearch, WithNothingElseTheRejectedFileEndsTheProgramNamingIt)
{
	std::string path = dir.AddFile("text.wad", "hello\n");
	SetArgs({ "-config", configfile.c_str(), "-iwad", path.c_str() });
	SearchFolders({});
	EXPECT_EXIT(Find(), ::testing::ExitedWithCode(255), "text.wad' is not a WAD file or archive");
	// Console text goes with the fatal text here: the message is told once.
	EXPECT_EXIT({ dup2(2, 1); Find(); }, ::testing::ExitedWithCode(255),
		"^[^\n]*text.wad' is not a WAD file or archive: it holds no game data\n$");
	SetArgs({ "-config", configfile.c_str(), "-iwad", dir.Join("nodata").c_str() });
	dir.AddFile("nodata/readme.txt", "x");
	EXPECT_EXIT({ dup2(2, 1); Find(); }, ::testing::ExitedWithCode(255),
		"^[^\n]*nodata' is a folder that holds no known game data file\n$");
	SetArgs({ "-config", configfile.c_str() });
	EXPECT_EXIT(Find(), ::testing::ExitedWithCode(255), "Cannot find a game IWAD \\(tolm.wad, tolm2.wad");
}

// The text of a search that found nothing names the folders this search looked in and the
// settings file in use, not folders of another system.
TEST_F(IWadSearch, TheNoGameDataTextNamesTheFoldersSearchedAndTheSettingsFile)
{
	SearchFolders({ dir.Join("one"), dir.Join("two"), dir.Join("one") });
	TArray<FString> searched;
	searched.Push(dir.Join("one").c_str());
	searched.Push(dir.Join("two").c_str());
	searched.Push(dir.Join("one").c_str());
	std::string text = manager.NoIWadText(searched).GetChars();
	EXPECT_EQ(text.find("Library"), std::string::npos) << text;
	EXPECT_NE(text.find("\n    " + dir.Join("one") + "\n    " + dir.Join("two") + "\n2. Edit your " + configfile + " and add"),
		std::string::npos) << text;
	EXPECT_EQ(text.find(dir.Join("one")), text.rfind(dir.Join("one"))) << text;
	EXPECT_EXIT({ dup2(2, 1); Find(); }, ::testing::ExitedWithCode(255), "folders searched:\n    [^\n]*one\n    [^\n]*two\n2. Edit");
}
