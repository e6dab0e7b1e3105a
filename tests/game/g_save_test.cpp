// Savegames through the whole game: a fight saved and loaded gives the same world and the same
// world again after ten more seconds; damaged and foreign files are refused whole with the
// running game left as it was; a failed write keeps the old save; the console commands and
// settings of saving work as command text.

#include <gtest/gtest.h>
#include <filesystem>
#include <utime.h>

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/acsassembler.h"
#include "support/pngfile.h"
#include "support/consolecapture.h"
#include "support/wadbuilder.h"
#include "support/definitions.h"
#include "support/fightscene.h"
#include "support/levelsetup.h"
#include "support/mapbuilder.h"
#include "support/mapinfo.h"
#include "support/playlevel.h"
#include "support/tempfile.h"

#include "c_cvars.h"
#include "c_dispatch.h"
#include "d_player.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "g_game.h"
#include "d_event.h"
#include "name.h"
#include "c_console.h"
#include "d_main.h"
#include "menu.h"
#include "am_map.h"
#include "s_sound.h"
#include "wi_stuff.h"
#include "intermission.h"
#include "st_cheats.h"
#include "g_levelexit.h"
#include "sbar.h"
#include "m_cheat.h"
#include "d_netinf.h"
#include "g_hub.h"
#include "g_level.h"
#include "g_playerstarts.h"
#include "g_save.h"
#include "p_setup.h"
#include "g_snapshot.h"
#include "m_compress.h"
#include "m_png.h"
#include "p_tick.h"
#include "statistics.h"
#include "r_translate.h"

using namespace testsupport;

namespace
{

enum { BiterNum = 3101, SpitterNum = 3102 };

const std::string SaveActors = std::string(FightActors) +
	"actor SaveBiter : Biter 3101 {}\n"
	"actor SaveSpitter : Spitter 3102 {}\n"
	"actor SaveToken : Inventory { inventory.maxamount 10 }\n"
	"actor ChainLinkA : Inventory {}\n"
	"actor ChainLinkB : Inventory {}\n"
	"actor ChainLinkC : Inventory {}\n"
	"actor ChainSpotB {}\n";

// The two rooms with the player in the west room and two monsters in the east one.
MapBuilder FightRooms()
{
	MapBuilder map = TwoRooms(0, 128);
	map.Thing(MapThing{ 0, 420, 60, 0, 180, BiterNum, 7 });
	map.Thing(MapThing{ 0, 470, 200, 0, 180, SpitterNum, 7 });
	return map;
}

// The same rooms in the extended format with a level script: the east room's floor (tag 1, 16
// above the west one) rises and falls for ever, and an open script counts tics in map variable 0
// and world variable 1, adding the map variable into world variable 2 every tic.
std::string ScriptedFightRooms()
{
	MapBuilder map = FightRooms();
	map.Extended = true;
	map.Sectors[1].floor = 16;
	map.Sectors[1].tag = 1;
	AcsAssembler a(AcsAssembler::Chunked);
	int open = a.NewLabel(), loop = a.NewLabel();
	// Plat_PerpetualRaise (60): tag 1, speed 8, delay 20 tics.
	a.Place(open).Op(11).Imm(60).Imm(1).Imm(8).Imm(20);
	a.Place(loop).Op1(47, 0).Op1(48, 1).Op1(29, 0).Op1(33, 2).Op(56).Imm(1).Jump(52, loop);
	a.ScriptAt(1, SCRIPT_Open, 0, open);
	std::vector<uint8_t> module = a.Build();
	std::vector<ArchiveEntry> lumps = map.Lumps("MAP01");
	for (ArchiveEntry &e : lumps)
	{
		if (e.name == "BEHAVIOR") e.data.assign(module.begin(), module.end());
	}
	return BuildWad(lumps);
}

}

class SaveGame : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ResetMapInfoState();
		game = std::make_unique<GameLevel>(ResourcesPath(), SaveActors, "FightPlayer", FightNatives);
		ASSERT_TRUE(game->ok) << game->error;
		// The players' colour tables, which their bodies name and savegames check.
		R_InitTranslationTables();
	}

	void TearDown() override
	{
		G_ClearSnapshots();
		G_ClearHubInfo();
		game.reset();
		R_DeinitTranslationTables();
		ResetMapInfoState();
		gamestate = GS_STARTUP;
		gameaction = ga_nothing;
		usergame = false;
	}

	// Mounts the maps and starts a new game on the first.
	void StartGame(const std::vector<std::string> &wads, const char *map = "MAP01")
	{
		ASSERT_EQ(game->Setup(wads, map), "") << game->output;
		gamestate = GS_LEVEL;
		std::string error;
		output = CaptureConsole([&] {
			try
			{
				G_DeferedInitNew(map);
				G_DoNewGame();
			}
			catch (CRecoverableError &e)
			{
				error = e.GetMessage() != nullptr ? e.GetMessage() : "?";
			}
		});
		ASSERT_EQ(error, "") << output;
		ASSERT_EQ(gamestate, GS_LEVEL) << output;
		ASSERT_NE(players[0].mo, nullptr) << output;
		players[0].cheatFlags |= CF_GODMODE;
		level.gravity = 800.f;
		ASSERT_NE(ArmFighter(&players[0]), nullptr);
		players[0].mo->GiveInventoryType(PClass::FindClass("SaveToken"));
	}

	static void Tics(int n)
	{
		for (int i = 0; i < n; ++i)
		{
			memset(&players[0].cmd, 0, sizeof(players[0].cmd));
			P_Ticker();
		}
	}

	// What f printed, and the message of a recoverable error it raised after "ERROR: ".
	static std::string Run(const std::function<void()> &f)
	{
		std::string error;
		std::string out = CaptureConsole([&] {
			try
			{
				f();
			}
			catch (CRecoverableError &e)
			{
				error = e.GetMessage() != nullptr ? e.GetMessage() : "?";
			}
		});
		return error.empty() ? out : out + "ERROR: " + error;
	}

	std::string Save(const std::string &path, const char *description = "test")
	{
		return Run([&] { G_DoSaveGame(true, FString(path.c_str()), description); });
	}

	std::string Load(const std::string &path)
	{
		return Run([&] {
			savename = path.c_str();
			gameaction = ga_loadgame;
			G_DoLoadGame();
		});
	}

	std::unique_ptr<GameLevel> game;
	std::string output;
	TempDir saves;
};

// The world right after loading is the world that was saved, and both go on the same way: the
// monsters, their missiles, the player's inventory, a moving floor and a running level script.
TEST_F(SaveGame, ALoadedFightGoesOnAsTheSavedOne)
{
	P_ClearACSVars(true);
	StartGame({ ScriptedFightRooms() });
	Tics(105);
	ASSERT_EQ(FBehavior::StaticModuleCount(), 1);
	const int mapvar = *FBehavior::StaticGetModule(0)->MapVarSlots[0];
	ASSERT_GT(mapvar, 90);
	const int worldvars[3] = { ACS_WorldVars[0], ACS_WorldVars[1], ACS_WorldVars[2] };
	const fixed_t floor = sectors[1].floorplane.d;
	ASSERT_NE(sectors[1].floordata, nullptr) << "the lift moves";
	// A string the scripts made, held in a world variable.
	ACS_WorldVars[5] = GlobalACSStrings.AddString("kept text");
	const std::string path = saves.Path() + "/fight.wbk";
	const uint32_t atSave = WorldHash();
	const int levelTime = level.time;
	std::string saved = Save(path);
	EXPECT_NE(saved.find(path), std::string::npos) << saved;
	ASSERT_EQ(WorldHash(), atSave) << "saving must not change the world";
	EXPECT_STREQ(BackupSaveName.GetChars(), path.c_str());

	Tics(350);
	const uint32_t later = WorldHash();
	ASSERT_NE(later, atSave);

	GlobalACSStrings.Clear();
	ACS_WorldVars[5] = 0;
	std::string loaded = Load(path);
	EXPECT_EQ(WorldHash(), atSave) << loaded;
	ASSERT_NE(GlobalACSStrings.GetString(ACS_WorldVars[5]), nullptr);
	EXPECT_STREQ(GlobalACSStrings.GetString(ACS_WorldVars[5]), "kept text");
	EXPECT_EQ(*FBehavior::StaticGetModule(0)->MapVarSlots[0], mapvar);
	EXPECT_EQ(ACS_WorldVars[1], worldvars[1]);
	EXPECT_EQ(ACS_WorldVars[2], worldvars[2]);
	EXPECT_EQ(sectors[1].floorplane.d, floor);
	EXPECT_NE(sectors[1].floordata, nullptr);
	EXPECT_EQ(level.time, levelTime);
	EXPECT_EQ(gamestate, GS_LEVEL);
	ASSERT_NE(players[0].mo, nullptr);
	EXPECT_EQ(players[0].mo->player, &players[0]);
	EXPECT_NE(players[0].heldWeapon, nullptr);
	EXPECT_NE(players[0].mo->FindInventory(PClass::FindClass("SaveToken")), nullptr);
	Tics(350);
	EXPECT_EQ(WorldHash(), later);
	P_ClearACSVars(true);
}

// What a savegame file holds: the picture and text chunks the load menu shows, and the data
// chunks in their order.
TEST_F(SaveGame, TheFileHoldsItsChunksInOrder)
{
	StartGame({ FightRooms().Wad("MAP01") });
	Tics(40);
	const std::string path = saves.Path() + "/chunks.wbk";
	// The request keeps 23 characters of the description.
	CaptureConsole([&] { G_SaveGame(path.c_str(), "a description that is far too long"); });
	ASSERT_TRUE(sendsave);
	sendsave = false;
	Save(savegamefile.GetChars(), savedescription);
	std::vector<PNGFileChunk> chunks = SplitPNG(ReadWholeFile(path));
	std::vector<std::string> order;
	for (const PNGFileChunk &c : chunks)
	{
		order.push_back(c.type == "tEXt" ? c.data.substr(0, c.data.find('\0')) : c.type);
	}
	auto at = [&](const std::string &what) {
		for (size_t i = 0; i < order.size(); ++i) if (order[i] == what) return int(i);
		return -1;
	};
	for (const char *want : { "Software", "Engine", "Mirsk Save Version", "Title", "Current Map", "Game WAD",
		"Creation Time", "Comment", "huBs", "Important CVARs", "ptIc", "pcLs", "dsNp", "sTat", "raNd", "IEND" })
	{
		EXPECT_GE(at(want), 0) << want;
	}
	EXPECT_LT(at("Comment"), at("huBs"));
	EXPECT_LT(at("huBs"), at("pcLs"));
	EXPECT_LT(at("pcLs"), at("sTat"));
	EXPECT_EQ(order.back(), "IEND");
	EXPECT_EQ(at("snXt"), -1);
	EXPECT_EQ(at("rcLs"), -1) << "single player";
	EXPECT_EQ(at("Map WAD"), -1) << "the map is in the first file after the engine's";
	for (const PNGFileChunk &c : chunks)
	{
		if (c.type != "tEXt") continue;
		std::string key = c.data.substr(0, c.data.find('\0'));
		std::string text = c.data.substr(key.size() + 1);
		if (key == "Engine") EXPECT_EQ(text, "TARVEL");
		if (key == "Mirsk Save Version") EXPECT_EQ(text, "MIRSKSAVE4531");
		if (key == "Title") EXPECT_EQ(text, "a description that is f") << "23 characters";
		if (key == "Current Map") EXPECT_EQ(text, "MAP01");
		if (key == "Creation Time") EXPECT_EQ(text.size(), 24u);
		if (key == "Comment") EXPECT_EQ(text.substr(0, 8), "MAP01 - ");
	}
}

// Each row: a change to a good savegame and what the refusal says. The game that runs stays as
// it was, and the file is never loaded halfway.
TEST_F(SaveGame, ForeignNewerAndDamagedSavesAreRefusedWhole)
{
	StartGame({ FightRooms().Wad("MAP01") });
	Tics(60);
	GlobalACSStrings.AddString("a script's text");
	const std::string good = saves.Path() + "/good.wbk";
	Save(good);
	const std::vector<PNGFileChunk> chunks = SplitPNG(ReadWholeFile(good));
	Tics(30);
	const uint32_t running = WorldHash();
	const int time = level.time;

	auto damagedChunk = [&](const char *type, size_t cut) {
		std::vector<PNGFileChunk> c = chunks;
		for (PNGFileChunk &ch : c)
		{
			if (ch.type == type) ch.data = ch.data.substr(0, std::min(cut, ch.data.size()));
		}
		return JoinPNG(c);
	};
	auto flipped = [&](const char *type, size_t at) {
		std::vector<PNGFileChunk> c = chunks;
		for (PNGFileChunk &ch : c)
		{
			if (ch.type == type && at < ch.data.size()) ch.data[at] = char(ch.data[at] ^ 0xFF);
		}
		return JoinPNG(c);
	};
	// The version a level's snapshot was written with, the first four bytes of its chunk.
	auto snapshotVersion = [&](uint32_t version) {
		std::vector<PNGFileChunk> c = chunks;
		for (PNGFileChunk &ch : c)
		{
			if (ch.type == "dsNp" && ch.data.size() >= 4)
			{
				for (int i = 0; i < 4; ++i) ch.data[i] = char(version >> (24 - 8 * i));
			}
		}
		return JoinPNG(c);
	};
	// Neither the game's file nor the map's, whose text follows the game's, is loaded.
	auto bothMissing = [&]() {
		std::vector<PNGFileChunk> c = WithPNGText(chunks, "Game WAD", "nosuch.wad");
		for (size_t i = 0; i < c.size(); ++i)
		{
			if (c[i].type == "tEXt" && c[i].data.rfind("Game WAD", 0) == 0)
			{
				c.insert(c.begin() + i + 1, PNGFileChunk{ "tEXt", std::string("Map WAD") + '\0' + "other.wad" });
				break;
			}
		}
		return JoinPNG(c);
	};
	// A newer version is read on: the check after it refuses this file.
	auto newer = [&](const char *signature) {
		return JoinPNG(WithPNGText(WithPNGText(chunks, "Mirsk Save Version", signature), "Current Map", nullptr));
	};
	// A map file on disk, which a savegame must not open.
	const std::string mapfile = saves.Path() + "/outside.wad";
	ASSERT_TRUE(WriteWholeFile(mapfile, FightRooms().Wad("MAP01")));
	const std::string filemap = "file:" + mapfile;
	struct Case { const char *what; std::string file; const char *message; };
	const std::string whole = ReadWholeFile(good);
	// A byte of a chunk's data changed in place, its stored checksum left as it was.
	auto bitFlip = [&](const char *type, size_t at) {
		std::string file = whole;
		size_t pos = file.find(type);
		if (pos != std::string::npos && pos + 4 + at < file.size()) file[pos + 4 + at] ^= 0x10;
		return file;
	};
	const Case cases[] = {
		{ "not a PNG", "junk that is no picture", "is not a valid (PNG) savegame" },
		{ "cut in the middle", whole.substr(0, whole.size() / 2), "is not a valid (PNG) savegame" },
		{ "no engine", JoinPNG(WithPNGText(chunks, "Engine", nullptr)), "Savegame is from an incompatible version\n" },
		{ "another engine", JoinPNG(WithPNGText(chunks, "Engine", "OTHER")), "Savegame is from another Mirsk-based engine: OTHER\n" },
		{ "too old", JoinPNG(WithPNGText(chunks, "Mirsk Save Version", "MIRSKSAVE3099")),
			"Savegame is from an incompatible version: 3099 (3100 is the oldest supported)\n" },
		{ "no signature", JoinPNG(WithPNGText(chunks, "Mirsk Save Version", "SOMETHING")), "Savegame is from an incompatible version\n" },
		{ "newer", newer("MIRSKSAVE9999"), "Savegame is missing the current map\n" },
		// A version past the int range is newer still, not one wrapped round below the oldest.
		{ "newer past the range", newer("MIRSKSAVE4294971827"), "Savegame is missing the current map\n" },
		{ "missing wad", JoinPNG(WithPNGText(chunks, "Game WAD", "nosuch.wad")), "This savegame needs these wads:\nnosuch.wad\n" },
		{ "missing wads", bothMissing(), "This savegame needs these wads:\nnosuch.wad, other.wad\n" },
		{ "a map file", JoinPNG(WithPNGText(chunks, "Current Map", filemap.c_str())),
			"Savegame names a map outside the game data: file:" },
		{ "no map", JoinPNG(WithPNGText(chunks, "Current Map", nullptr)), "Savegame is missing the current map\n" },
		{ "unknown map", JoinPNG(WithPNGText(chunks, "Current Map", "MAP77")), "not loaded: MAP77" },
		{ "level cut short", damagedChunk("dsNp", 40), "was not loaded" },
		{ "level damaged", flipped("dsNp", 30), "was not loaded" },
		{ "hub records cut", damagedChunk("huBs", 3), "was not loaded" },
		{ "statistics cut", damagedChunk("sTat", 2), "was not loaded" },
		{ "player classes cut", damagedChunk("pcLs", 1), "was not loaded" },
		{ "script strings cut", damagedChunk("asTr", 6), "was not loaded" },
		{ "random states changed", bitFlip("raNd", 9), "damaged: the checksum of its chunk 'raNd' does not match" },
		{ "level changed", bitFlip("dsNp", 20), "damaged: the checksum of its chunk 'dsNp' does not match" },
		{ "level too old", snapshotVersion(3099),
			"The snapshot of a map without a definition in the savegame has version 3099; 3100 is the oldest supported\n" },
		{ "level past the range", snapshotVersion(0xFFFFFFFFu),
			"The snapshot of a map without a definition in the savegame has version 4294967295, past any savegame's\n" },
	};
	for (const Case &c : cases)
	{
		const std::string path = saves.Path() + "/bad.wbk";
		ASSERT_TRUE(WriteWholeFile(path, c.file));
		std::string said = Load(path);
		EXPECT_NE(said.find(c.message), std::string::npos) << c.what << ": " << said;
		EXPECT_EQ(gamestate, GS_LEVEL) << c.what;
		EXPECT_EQ(WorldHash(), running) << c.what;
		EXPECT_EQ(level.time, time) << c.what;
		EXPECT_STRNE(BackupSaveName.GetChars(), path.c_str()) << c.what;
	}
	// Still the same game, which saves and loads as before.
	std::string again = Load(good);
	EXPECT_EQ(again.find("not loaded"), std::string::npos) << again;
}

// A map opened from a file is the one file a savegame may name: a game on it loads its saves.
TEST_F(SaveGame, AGameOnAnOpenedMapFileLoadsItsSaves)
{
	const std::string mapfile = saves.Path() + "/opened.wad";
	ASSERT_TRUE(WriteWholeFile(mapfile, FightRooms().Wad("MAP01")));
	const std::string filemap = "file:" + mapfile;
	P_AllowFileMap(filemap.c_str());
	StartGame({ FightRooms().Wad("MAP01") }, filemap.c_str());
	Tics(20);
	const std::string path = saves.Path() + "/opened.wbk";
	Save(path);
	const uint32_t atSave = WorldHash();
	Tics(35);
	ASSERT_NE(WorldHash(), atSave);
	std::string said = Load(path);
	EXPECT_EQ(said.find("outside the game data"), std::string::npos) << said;
	EXPECT_EQ(WorldHash(), atSave) << said;
	EXPECT_STREQ(level.MapName.GetChars(), filemap.c_str());
}

// The player's items are read inside the record of their holder, one inside the other, so a file
// that fails there leaves the body and the items before the fault half read, pointing at each
// other. Each row damages the level at one place: the error is reported, the objects the read
// left are cleaned up without walking their broken links, and the running game comes back.
TEST_F(SaveGame, AReadThatFailsInAnInventoryChainGivesTheGameBack)
{
	StartGame({ FightRooms().Wad("MAP01") });
	AActor *mo = players[0].mo;
	for (const char *name : { "ChainLinkC", "ChainLinkB", "ChainLinkA" })
	{
		ASSERT_NE(mo->GiveInventoryType(PClass::FindClass(name)), nullptr) << name;
	}
	ASSERT_EQ(mo->Inventory->GetClass()->TypeName, FName("ChainLinkA"));
	ASSERT_EQ(mo->Inventory->Inventory->GetClass()->TypeName, FName("ChainLinkB"));
	// Read in the middle item's record after the rest of the chain and the item's owner.
	mo->Inventory->Inventory->RespawnSpotClass = PClass::FindClass("ChainSpotB");
	Tics(10);
	const std::string good = saves.Path() + "/chain.wbk";
	// Stored as it is, so the level's bytes can be found and changed.
	nofilecompression = true;
	Save(good);
	nofilecompression = false;
	const std::vector<PNGFileChunk> chunks = SplitPNG(ReadWholeFile(good));
	Tics(30);
	const uint32_t running = WorldHash();

	// The level chunk with text renamed, or with its stored block ending before text.
	auto level = [&](const std::function<void(std::string &)> &change) {
		std::vector<PNGFileChunk> c = chunks;
		for (PNGFileChunk &ch : c)
		{
			if (ch.type == "dsNp") change(ch.data);
		}
		return JoinPNG(c);
	};
	auto renamed = [&](const std::string &from, const std::string &to) {
		return level([&](std::string &data) {
			size_t at = data.find(from);
			ASSERT_NE(at, std::string::npos) << from;
			data.replace(at, from.size(), to);
		});
	};
	auto cutBefore = [&](const std::string &text) {
		return level([&](std::string &data) {
			size_t block = data.find("FLZL");
			size_t at = data.find(text);
			ASSERT_NE(block, std::string::npos);
			ASSERT_NE(at, std::string::npos) << text;
			// The block's header: 0 for a stored block, then its length.
			ASSERT_EQ(data.substr(block + 4, 4), std::string(4, '\0'));
			uint32_t length = uint32_t(at - (block + 12));
			for (int i = 0; i < 4; ++i) data[block + 8 + i] = char(length >> (24 - 8 * i));
			data.resize(at);
		});
	};
	struct Case { const char *what; std::string file; const char *message; };
	const Case cases[] = {
		{ "a later item's class", renamed("ChainLinkB", "ChainLinkZ"), "Unknown class 'ChainLinkZ'" },
		{ "the last item's class", renamed("ChainLinkC", "ChainLinkZ"), "Unknown class 'ChainLinkZ'" },
		{ "after the chain, in an item's record", renamed("ChainSpotB", "ChainSpotZ"), "Unknown class 'ChainSpotZ'" },
		{ "cut short inside the chain", cutBefore("ChainLinkC"), "Attempt to read past end of cfile" },
	};
	for (const Case &c : cases)
	{
		const std::string path = saves.Path() + "/bad.wbk";
		ASSERT_TRUE(WriteWholeFile(path, c.file));
		std::string said = Load(path);
		// The reason ends its line: the next message starts a line of its own.
		EXPECT_NE(said.find(std::string(c.message) + "\n"), std::string::npos) << c.what << ": " << said;
		EXPECT_NE(said.find("is damaged and was not loaded"), std::string::npos) << c.what << ": " << said;
		EXPECT_EQ(gamestate, GS_LEVEL) << c.what;
		EXPECT_EQ(WorldHash(), running) << c.what;
		ASSERT_NE(players[0].mo, nullptr) << c.what;
		EXPECT_NE(players[0].mo->FindInventory(PClass::FindClass("ChainLinkC")), nullptr) << c.what;
	}
	std::string again = Load(good);
	EXPECT_EQ(again.find("not loaded"), std::string::npos) << again;
	EXPECT_NE(players[0].mo->FindInventory(PClass::FindClass("ChainLinkB")), nullptr);
}

// A save whose file cannot be made or written says why and leaves the old file as it was.
TEST_F(SaveGame, ASaveThatCannotBeWrittenKeepsTheOldOne)
{
	StartGame({ FightRooms().Wad("MAP01") });
	Tics(10);
	const std::string path = saves.Path() + "/keep.wbk";
	Save(path, "first");
	const std::string before = ReadWholeFile(path);
	ASSERT_FALSE(before.empty());
	BackupSaveName = "";
	// The temporary file cannot be made: a folder stands in its way.
	ASSERT_EQ(mkdir((path + ".tmp").c_str(), 0755), 0);
	std::string said = Save(path, "second");
	EXPECT_NE(said.find("Could not create savegame '" + path + "'\nIs a directory\n"), std::string::npos) << said;
	EXPECT_EQ(ReadWholeFile(path), before);
	EXPECT_STREQ(BackupSaveName.GetChars(), "") << "only a save read back whole is remembered";
	rmdir((path + ".tmp").c_str());
	// The disk fills up while the save is written.
	if (std::filesystem::exists("/dev/full"))
	{
		ASSERT_EQ(symlink("/dev/full", (path + ".tmp").c_str()), 0);
		said = Save(path, "third");
		EXPECT_NE(said.find("Save failed\nNo space left on device\n"), std::string::npos) << said;
		EXPECT_EQ(ReadWholeFile(path), before);
		EXPECT_STREQ(BackupSaveName.GetChars(), "");
		remove((path + ".tmp").c_str());
	}
	EXPECT_FALSE(insave);
}

// A save killed while it wrote leaves its temporary file: the next save into that folder removes
// such leftovers, but not one young enough to be another game's save under way.
TEST_F(SaveGame, ASaveRemovesTheTemporariesOfKilledSaves)
{
	StartGame({ FightRooms().Wad("MAP01") });
	const std::string stale = saves.Path() + "/killed.wbk.tmp", fresh = saves.Path() + "/busy.wbk.tmp";
	const std::string other = saves.Path() + "/notes.tmp";
	for (const std::string &file : { stale, fresh, other })
	{
		ASSERT_TRUE(WriteWholeFile(file, "cut short"));
	}
	struct utimbuf old = { time(nullptr) - 3600, time(nullptr) - 3600 };
	ASSERT_EQ(utime(stale.c_str(), &old), 0);
	ASSERT_EQ(utime(other.c_str(), &old), 0);
	std::string said = Save(saves.Path() + "/next.wbk");
	EXPECT_EQ(said.find("failed"), std::string::npos) << said;
	EXPECT_FALSE(std::filesystem::exists(stale));
	EXPECT_TRUE(std::filesystem::exists(fresh));
	EXPECT_TRUE(std::filesystem::exists(other));
	EXPECT_TRUE(std::filesystem::exists(saves.Path() + "/next.wbk"));
}

// The request functions' refusals, and the save command and settings as command text.
TEST_F(SaveGame, RequestsCommandsAndSettings)
{
	StartGame({ FightRooms().Wad("MAP01") });
	sendsave = false;
	std::string said = CaptureConsole([] { C_DoCommand("save"); });
	EXPECT_NE(said.find("usage: save <filename> [description]"), std::string::npos) << said;
	said = CaptureConsole([] { C_DoCommand("load"); });
	EXPECT_NE(said.find("usage: load <filename>"), std::string::npos) << said;

	const std::string path = saves.Path() + "/bycommand";
	C_DoCommand(("save " + path + " \"By command\"").c_str());
	EXPECT_TRUE(sendsave);
	EXPECT_STREQ(savegamefile.GetChars(), (path + ".wbk").c_str());
	EXPECT_STREQ(savedescription, "By command");
	said = CaptureConsole([] { G_SaveGame("other.wbk", "x"); });
	EXPECT_EQ(said, "A game save is still pending.\n");
	EXPECT_STREQ(savegamefile.GetChars(), (path + ".wbk").c_str());
	sendsave = false;

	C_DoCommand(("load " + path).c_str());
	EXPECT_EQ(gameaction, ga_loadgame);
	EXPECT_STREQ(savename.GetChars(), (path + ".wbk").c_str());
	gameaction = ga_nothing;

	// A bare name lives in the save folder, as the menus' saves do.
	C_DoCommand(("save_dir " + saves.Path()).c_str());
	C_DoCommand("save plain");
	EXPECT_STREQ(savegamefile.GetChars(), (saves.Path() + "/plain.wbk").c_str());
	sendsave = false;
	C_DoCommand("load plain");
	EXPECT_STREQ(savename.GetChars(), (saves.Path() + "/plain.wbk").c_str());
	gameaction = ga_nothing;
	// Text from a savegame names only files of the save folder, and never saves.
	{
		FUnsafeExecutionScope unsafe;
		said = CaptureConsole([] { C_DoCommand("load ../../elsewhere/other"); });
		EXPECT_STREQ(savename.GetChars(), (saves.Path() + "/other.wbk").c_str());
		gameaction = ga_nothing;
		said = CaptureConsole([] { C_DoCommand("load /etc/.."); });
		EXPECT_NE(said.find("a savegame's text names only files of the save folder"), std::string::npos) << said;
		EXPECT_EQ(gameaction, ga_nothing);
		said = CaptureConsole([] { C_DoCommand("save plain"); });
		EXPECT_NE(said.find("Refused \"save\""), std::string::npos) << said;
		EXPECT_FALSE(sendsave);
	}
	C_DoCommand("save_dir \"\"");

	gamestate = GS_INTERMISSION;
	said = CaptureConsole([] { G_SaveGame("x.wbk", "x"); });
	EXPECT_EQ(said, "not in a level\n");
	gamestate = GS_LEVEL;
	usergame = false;
	said = CaptureConsole([] { G_SaveGame("x.wbk", "x"); });
	EXPECT_EQ(said, "not in a saveable game\n");
	usergame = true;
	players[0].health = 0;
	said = CaptureConsole([] { G_SaveGame("x.wbk", "x"); });
	EXPECT_EQ(said, "player is dead in a single-player game\n");
	players[0].health = 100;

	struct Setting { const char *command; const char *name; const char *value; };
	const Setting settings[] = {
		{ "storesavepic false", "storesavepic", "false" }, { "longsavemessages false", "longsavemessages", "false" },
		{ "save_dir /tmp/x", "save_dir", "/tmp/x" }, { "cl_waitforsave false", "cl_waitforsave", "false" },
		{ "disableautosave 1", "disableautosave", "1" }, { "autosavecount 7", "autosavecount", "7" },
		{ "savestatistics 1", "savestatistics", "1" },
		{ "statfile my.txt", "statfile", "my.txt" },
	};
	for (const Setting &s : settings)
	{
		C_DoCommand(s.command);
		FBaseCVar *var = FindCVar(s.name, nullptr);
		ASSERT_NE(var, nullptr) << s.name;
		EXPECT_STREQ(var->GetGenericRep(CVT_String).String, s.value) << s.command;
	}
	for (const char *reset : { "storesavepic true", "longsavemessages true", "save_dir \"\"", "cl_waitforsave true",
		"disableautosave 0", "autosavecount 4", "savestatistics 0", "statfile mirskstat.txt" })
	{
		C_DoCommand(reset);
	}
	// autosavenum is written only by the automatic saves.
	FBaseCVar *num = FindCVar("autosavenum", nullptr);
	ASSERT_NE(num, nullptr);
}

// Automatic saves rotate through their slots in the save folder.
TEST_F(SaveGame, AutomaticSavesRotateThroughTheSlots)
{
	StartGame({ FightRooms().Wad("MAP01") });
	C_DoCommand(("save_dir " + saves.Path()).c_str());
	C_DoCommand("autosavecount 3");
	nextautosave = -1;
	FBaseCVar *num = FindCVar("autosavenum", nullptr);
	UCVarValue v;
	v.Int = 2;
	num->ForceSet(v, CVT_Int);
	std::vector<int> slots;
	for (int i = 0; i < 4; ++i)
	{
		CaptureConsole([] { G_DoAutoSave(); });
		slots.push_back(num->GetGenericRep(CVT_Int).Int);
	}
	EXPECT_EQ(slots, (std::vector<int>{ 0, 1, 2, 0 }));
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_FALSE(ReadWholeFile(saves.Path() + "/auto" + std::to_string(i) + ".wbk").empty()) << i;
	}
	// A map that asks for it keeps the next save in the slot just written, once.
	level.flags2 |= LEVEL2_NOAUTOSAVEHINT;
	slots.clear();
	for (int i = 0; i < 3; ++i)
	{
		CaptureConsole([] { G_DoAutoSave(); });
		slots.push_back(num->GetGenericRep(CVT_Int).Int);
	}
	EXPECT_EQ(slots, (std::vector<int>{ 1, 1, 2 }));
	EXPECT_FALSE(level.flags2 & LEVEL2_NOAUTOSAVEHINT);
	// Without slots the one slot 0 serves.
	C_DoCommand("autosavecount 0");
	nextautosave = -1;
	remove((saves.Path() + "/auto0.wbk").c_str());
	CaptureConsole([] { G_DoAutoSave(); });
	EXPECT_EQ(num->GetGenericRep(CVT_Int).Int, 0);
	EXPECT_FALSE(ReadWholeFile(saves.Path() + "/auto0.wbk").empty());
	FString name = G_BuildSaveName("quick", 5);
	EXPECT_STREQ(name.GetChars(), (saves.Path() + "/quick5.wbk").c_str());
	C_DoCommand("save_dir \"\"");
	C_DoCommand("autosavecount 4");
	nextautosave = -1;
}

// Saving while a demo plays writes "demosave.wbk" in the save folder, whatever name was asked.
TEST_F(SaveGame, SavingWhileADemoPlaysWritesTheDemoSave)
{
	StartGame({ FightRooms().Wad("MAP01") });
	C_DoCommand(("save_dir " + saves.Path()).c_str());
	const std::string asked = saves.Path() + "/asked.wbk";
	demoplayback = true;
	std::string said = Save(asked);
	demoplayback = false;
	C_DoCommand("save_dir \"\"");
	EXPECT_FALSE(std::filesystem::exists(asked)) << said;
	EXPECT_EQ(ReadWholeFile(saves.Path() + "/demosave.wbk").substr(1, 3), "PNG") << said;
}

// Each row: the tic rate and level time a "ptIc" chunk holds, and the level time of the loaded
// game, in this game's 35 tics a second.
TEST_F(SaveGame, TheSavedLevelTimeIsScaledToTheTicRate)
{
	StartGame({ FightRooms().Wad("MAP01") });
	Tics(20);
	const std::string good = saves.Path() + "/timed.wbk";
	Save(good);
	const std::vector<PNGFileChunk> chunks = SplitPNG(ReadWholeFile(good));
	struct Case { uint32_t rate, time; int expected; };
	const Case cases[] = { { 35, 700, 700 }, { 70, 700, 350 }, { 7, 10, 50 }, { 0, 700, 0 } };
	for (const Case &c : cases)
	{
		std::vector<PNGFileChunk> changed = chunks;
		for (PNGFileChunk &ch : changed)
		{
			if (ch.type != "ptIc") continue;
			ch.data.clear();
			for (uint32_t value : { c.rate, c.time })
			{
				for (int shift = 24; shift >= 0; shift -= 8) ch.data += char(value >> shift);
			}
		}
		const std::string path = saves.Path() + "/rate.wbk";
		ASSERT_TRUE(WriteWholeFile(path, JoinPNG(changed)));
		std::string said = Load(path);
		EXPECT_EQ(said.find("not loaded"), std::string::npos) << c.rate << ": " << said;
		EXPECT_EQ(level.time, c.expected) << c.rate << "/" << c.time;
	}
}
