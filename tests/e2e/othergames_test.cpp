// The other four games in the program: each spawns every thing of its tables and plays, and the
// fourth game's conversations run to their end.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/kestelgame.h"
#include "support/mapbuilder.h"
#include "support/pngfile.h"
#include "support/programrun.h"
#include "support/sorvugame.h"
#include "support/tempfile.h"
#include "support/testgame.h"
#include "support/texturefixture.h"
#include "support/umbranegame.h"
#include "support/wadbuilder.h"
#include "d_protocol.h"

using namespace testsupport;

namespace
{

// An extended-format thing present for every skill, class and kind of game.
MapThing EveryGameThing(int type, int x, int y, int angle = 0)
{
	MapThing t;
	t.type = type;
	t.x = x;
	t.y = y;
	t.angle = angle;
	t.flags = 0x7E7;
	return t;
}

// The fourth game's things and the tables of the program's output that list them.

// Every editor number of the fourth game's own MAPINFO files (resources/mapinfo/kestel*.txt), in
// file name order.
std::vector<int> KestelEditorNumbers()
{
	std::vector<std::string> files;
	for (const auto &entry : std::filesystem::directory_iterator(std::string(TARVEL_TEST_DATA) + "/../../resources/mapinfo"))
	{
		std::string name = entry.path().filename().string();
		if (name.rfind("kestel", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0)
		{
			files.push_back(name);
		}
	}
	std::sort(files.begin(), files.end());
	std::vector<int> numbers;
	for (const std::string &file : files)
	{
		std::vector<int> more = EditorNumbersIn(file);
		numbers.insert(numbers.end(), more.begin(), more.end());
	}
	return numbers;
}

// The sprite frames of every definition of the fourth game and of the shared ones it uses.
std::set<std::string> KestelSpriteFrames()
{
	std::string resources = std::string(TARVEL_TEST_DATA) + "/../../resources";
	std::set<std::string> frames = SpriteFramesIn(resources + "/actors/kestel");
	std::set<std::string> shared = SpriteFramesIn(resources + "/actors/shared");
	frames.insert(shared.begin(), shared.end());
	frames.insert("PLAYA0");		// the stand-in player's (KestelStandIns)
	return frames;
}

// Whether the engine's definitions (resources/actors/...) define the class.
bool EngineDefines(const std::string &name)
{
	std::regex actor("^\\s*actor\\s+" + name + "\\b", std::regex::icase);
	for (const auto &entry : std::filesystem::recursive_directory_iterator(std::string(TARVEL_TEST_DATA) + "/../../resources/actors"))
	{
		if (entry.is_directory()) continue;
		std::ifstream in(entry.path());
		std::string line;
		while (std::getline(in, line))
		{
			if (std::regex_search(line, actor)) return true;
		}
	}
	return false;
}

// The lumps a fourth test game needs besides its maps: while the engine has no player class of the
// fourth game yet, a plain one of the name the game's MAPINFO gives, so that the game starts.
std::vector<ArchiveEntry> KestelStandIns()
{
	if (EngineDefines("KestelPlayer")) return {};
	return { { "DECORATE", "actor KestelPlayer : PlayerPawn\n{\n\tPlayer.DisplayName \"Rebel\"\n\tstates\n\t{\n"
		"\tSpawn:\n\t\tPLAY A -1\n\t\tstop\n\t}\n}\n" } };
}

// The lines "number class" of the dumpmapthings listing: the class the program gives each number.
std::map<int, std::string> MapThingClasses(const std::string &out)
{
	std::map<int, std::string> classes;
	std::regex line("^ *([0-9]+) ([A-Za-z0-9_]+)$");
	std::istringstream in(out);
	std::string text;
	std::smatch m;
	while (std::getline(in, text))
	{
		if (std::regex_match(text, m, line)) classes[std::stoi(m[1])] = m[2];
	}
	return classes;
}

// The actors listed by the monster and items commands: class and map position (x, y).
std::vector<std::pair<std::string, std::pair<int, int>>> ListedActors(const std::string &out)
{
	std::vector<std::pair<std::string, std::pair<int, int>>> actors;
	std::regex line("^([A-Za-z0-9_]+) at \\((-?[0-9]+),(-?[0-9]+),(-?[0-9]+)\\)$");
	std::istringstream in(out);
	std::string text;
	std::smatch m;
	while (std::getline(in, text))
	{
		if (std::regex_match(text, m, line)) actors.push_back({ m[1], { std::stoi(m[2]), std::stoi(m[3]) } });
	}
	return actors;
}

}

// The second game in the program, on a second test game built here. A map holding a thing of every
// editor number of the second game's monsters, items, decorations and ambient sounds (shut in a
// room of their own, out of sight) spawns every one, none unknown and none without frames. In the
// first map the elf fights a mummy: a morph ovum turns it into a chicken, and the gold wand he
// starts with kills the chicken, so the massacre cheat afterwards finds nobody. The game's status
// bar then shows its health, ammunition, keys and selected artifact over the view, then the
// inventory bar in its place, and the full-screen HUD once the inventory bar has closed.
TEST(Program, TheSecondGameSpawnsEveryThingAndPlaysAFight)
{
	std::string resources = std::string(TARVEL_TEST_DATA) + "/../../resources";
	std::vector<int> numbers;
	for (const char *file : { "umbrane_monsternums.txt", "umbrane_itemnums.txt" })
	{
		std::vector<int> more = EditorNumbersIn(file);
		numbers.insert(numbers.end(), more.begin(), more.end());
	}
	ASSERT_GT(numbers.size(), 80u);

	// E1M1: the elf at the west end of a hall facing east, a mummy facing him.
	// E1M2: the cage of every number.
	MapBuilder fight;
	fight.Room({ { 0, 0 }, { 0, 512 }, { 1024, 512 }, { 1024, 0 } }, MapSector(), "STONE1");
	MapThing start;
	start.x = 64;
	start.y = 256;
	start.type = 1;
	fight.Thing(start);
	MapThing mummy;
	mummy.x = 448;
	mummy.y = 256;
	mummy.angle = 180;
	mummy.type = 68;
	fight.Thing(mummy);
	MapBuilder cage;
	cage.Room({ { 0, 0 }, { 0, 256 }, { 256, 256 }, { 256, 0 } }, MapSector(), "STONE1");
	MapSector tall;
	tall.ceiling = 256;
	cage.Room({ { 1024, 0 }, { 1024, 1536 }, { 2560, 1536 }, { 2560, 0 } }, tall, "STONE2");
	cage.Thing(start);
	for (size_t i = 0; i < numbers.size(); ++i)
	{
		MapThing t;
		t.type = numbers[i];
		t.x = 1100 + int(i % 10) * 144;
		t.y = 80 + int(i / 10) * 144;
		cage.Thing(t);
	}

	// The minotaur and the chaos device are shared with the third game and defined with it.
	std::set<std::string> frames = SpriteFramesIn(resources + "/actors/umbrane");
	for (const char *more : { "/actors/sorvu/minotaur.txt", "/actors/shared" })
	{
		std::set<std::string> f = SpriteFramesIn(resources + more);
		frames.insert(f.begin(), f.end());
	}
	TempDir home;
	std::string iwad = home.AddFile("umbrane1.wad", BuildUmbraneGame(frames, { { "E1M1", fight }, { "E1M2", cage } }));
	auto args = [&](const std::vector<std::string> &more) {
		std::vector<std::string> a = { "-iwad", iwad, "-rngseed", "1" };
		a.insert(a.end(), Small.begin(), Small.end());
		a.insert(a.end(), more.begin(), more.end());
		return a;
	};

	RunResult caged = RunProgram(args({ "+map", "E1M2", "+wait 10; quit" }), home);
	ASSERT_FALSE(caged.timedOut) << caged.all();
	EXPECT_EQ(caged.status, 0) << caged.all();
	EXPECT_NE(LineAt(caged.out, "R_Init: Init Umbrane refresh subsystem."), std::string::npos) << caged.all();
	EXPECT_EQ(ProblemLines(caged.all()), std::vector<std::string>()) << caged.all();
	EXPECT_EQ(caged.all().find("has no frames"), std::string::npos) << caged.all();
	EXPECT_EQ(caged.all().find("Unknown type"), std::string::npos) << caged.all();

	RunResult r = RunProgram(args({ "+map", "E1M1",
		"+cl_capfps 1; wait 2; monster; give ArtiEgg; wait 1; use ArtiEgg; wait 30; monster; +attack; wait 60; -attack; echo after; monster; "
		"echo done; printinv; kill monsters; give KeyYellow; give KeyGreen; give KeyBlue; give ArtiHealth; wait 10; "
		"screenshot umbrane_statusbar; give ArtiTorch; wait 1; invnext; wait 2; screenshot umbrane_inventorybar; "
		"wait 2; screenblocks 11; wait 5; screenshot umbrane_fullscreen; wait 2; quit" }), home);
	ASSERT_TRUE(RanCleanly(r));
	// The monster lists: the mummy; the chicken (and the mummy it hides); nobody.
	size_t before = r.out.find("Mummy at (448,256,0)\n");
	size_t chicken = r.out.find("Chicken at (");
	size_t after = LineAt(r.out, "after"), done = LineAt(r.out, "done");
	ASSERT_NE(before, std::string::npos) << r.all();
	ASSERT_NE(chicken, std::string::npos) << r.all();
	ASSERT_NE(after, std::string::npos) << r.all();
	ASSERT_NE(done, std::string::npos) << r.all();
	EXPECT_LT(before, chicken);
	EXPECT_LT(chicken, after);
	EXPECT_EQ(r.out.substr(after, done - after), "after\n") << "monsters left after the fight\n" << r.all();
	EXPECT_FALSE(std::regex_search(r.out, std::regex("GoldWandAmmo #[0-9]+ \\(50/"))) << "the wand fired\n" << r.all();
	EXPECT_NE(LineAt(r.out, "0 Monsters Killed"), std::string::npos) << r.all();
	for (const char *shot : { "umbrane_statusbar", "umbrane_inventorybar", "umbrane_fullscreen" })
	{
		EXPECT_NE(LineAt(r.out, std::string("Captured ") + shot + ".png"), std::string::npos) << r.all();
		ExpectGolden(home.Join(std::string(shot) + ".png"), std::string(shot) + ".png");
	}
}

// The third game in the program, on a third test game built here. A hub map holding a thing of
// every editor number of the third game's monsters, weapons, mana, artifacts, keys, puzzle items,
// decorations and ambient spawners (shut in a room of their own, out of sight) spawns every one,
// none unknown and none without frames (the things are marked for every class). In the first map
// each class, chosen by the player's setting, fights an ettin with a mana weapon of its own: the
// fighter throws his hammer, the cleric burns it with the firestorm and the mage shoots frost
// shards, until the ettin is dead and some of the weapon's mana is spent.
TEST(Program, TheThirdGameSpawnsEveryThingAndEachClassFights)
{
	std::string resources = std::string(TARVEL_TEST_DATA) + "/../../resources";
	std::vector<int> numbers;
	for (const char *file : { "sorvu_monsternums.txt", "sorvu_weaponnums.txt", "sorvu_itemnums.txt" })
	{
		std::vector<int> more = EditorNumbersIn(file);
		numbers.insert(numbers.end(), more.begin(), more.end());
	}
	ASSERT_GT(numbers.size(), 150u);

	// MAP01: the player at the west end of a hall facing east, an ettin facing him.
	// MAP02: the cage of every number.
	MapBuilder fight(true);
	fight.Room({ { 0, 0 }, { 0, 512 }, { 1024, 512 }, { 1024, 0 } }, MapSector(), "STONE1");
	fight.Thing(EveryGameThing(1, 64, 256));
	fight.Thing(EveryGameThing(10030, 448, 256, 180));
	MapBuilder cage(true);
	cage.Room({ { 0, 0 }, { 0, 256 }, { 256, 256 }, { 256, 0 } }, MapSector(), "STONE1");
	MapSector tall;
	tall.ceiling = 256;
	cage.Room({ { 1024, 0 }, { 1024, 2304 }, { 2880, 2304 }, { 2880, 0 } }, tall, "STONE2");
	cage.Thing(EveryGameThing(1, 128, 128));
	for (size_t i = 0; i < numbers.size(); ++i)
	{
		cage.Thing(EveryGameThing(numbers[i], 1100 + int(i % 13) * 136, 80 + int(i / 13) * 160));
	}

	std::set<std::string> frames = SpriteFramesIn(resources + "/actors/sorvu");
	// Some artifacts are shared with the second game and defined with it.
	for (const char *more : { "/actors/umbrane/umbranesharedartifacts.txt", "/actors/shared" })
	{
		std::set<std::string> f = SpriteFramesIn(resources + more);
		frames.insert(f.begin(), f.end());
	}
	TempDir home;
	std::string iwad = home.AddFile("sorvudemo.wad", BuildSorvuGame(frames, { { "MAP01", fight }, { "MAP02", cage } }));
	auto args = [&](const std::string &playerclass, const std::vector<std::string> &more) {
		std::vector<std::string> a = { "-iwad", iwad, "-rngseed", "1", "+playerclass", playerclass };
		a.insert(a.end(), Small.begin(), Small.end());
		a.insert(a.end(), more.begin(), more.end());
		return a;
	};

	RunResult caged = RunProgram(args("Mage", { "+map", "MAP02", "+wait 10; monster; items; quit" }), home);
	ASSERT_FALSE(caged.timedOut) << caged.all();
	EXPECT_EQ(caged.status, 0) << caged.all();
	EXPECT_NE(LineAt(caged.out, "R_Init: Init Sorvu refresh subsystem."), std::string::npos) << caged.all();
	EXPECT_EQ(ProblemLines(caged.all()), std::vector<std::string>()) << caged.all();
	EXPECT_EQ(caged.all().find("has no frames"), std::string::npos) << caged.all();
	EXPECT_EQ(caged.all().find("Unknown type"), std::string::npos) << caged.all();
	for (const char *name : { "Ettin", "Centaur", "CentaurLeader", "Bishop", "FireDemon", "IceGuy", "Serpent",
			 "SerpentLeader", "Wraith", "WraithBuried", "Dragon", "Heresiarch", "Korax", "Mana3", "FWeapAxe",
			 "CWeaponPiece3", "MWeapLightning", "ArtiTeleport", "ArtiBoostArmor", "AmuletOfWarding", "KeyCastle",
			 "PuzzGear4" })
	{
		EXPECT_NE(caged.out.find(std::string("\n") + name + " at ("), std::string::npos) << name << "\n" << caged.all();
	}

	struct Fight
	{
		const char *playerclass, *weapon, *mana, *firstWeapon;
	};
	static const Fight fights[] = {
		{ "Fighter", "FWeapHammer", "Mana2", "FWeapFist" },
		{ "Cleric", "CWeapFlame", "Mana2", "CWeapMace" },
		{ "Mage", "MWeapFrost", "Mana1", "MWeapWand" },
	};
	for (const Fight &f : fights)
	{
		SCOPED_TRACE(f.playerclass);
		std::string weapon = f.weapon;
		RunResult r = RunProgram(args(f.playerclass, { "+map", "MAP01",
			"+cl_capfps 1; wait 2; give " + weapon + "; wait 1; use " + weapon + "; wait 20; monster; echo armed; printinv; "
			"+attack; wait 140; -attack; echo after; monster; echo done; printinv; quit" }), home);
		ASSERT_TRUE(RanCleanly(r));
		size_t armed = LineAt(r.out, "armed"), after = LineAt(r.out, "after"), done = LineAt(r.out, "done");
		ASSERT_NE(armed, std::string::npos) << r.all();
		ASSERT_NE(after, std::string::npos) << r.all();
		ASSERT_NE(done, std::string::npos) << r.all();
		ASSERT_LT(armed, after);
		ASSERT_LT(after, done);
		// The ettin stands before the fight and nobody after it.
		EXPECT_NE(r.out.substr(0, armed).find("Ettin at ("), std::string::npos) << r.all();
		EXPECT_EQ(r.out.substr(after, done - after), "after\n") << "monsters left after the fight\n" << r.all();
		// The class's own first weapon, and the weapon's mana: the 25 it came with before, less after.
		std::string before = r.out.substr(armed, after - armed), spent = r.out.substr(done);
		EXPECT_NE(before.find(std::string(f.firstWeapon) + " #"), std::string::npos) << before;
		EXPECT_TRUE(std::regex_search(before, std::regex(std::string(f.mana) + " #[0-9]+ \\(25/200\\)"))) << before;
		std::smatch m;
		ASSERT_TRUE(std::regex_search(spent, m, std::regex(std::string(f.mana) + " #[0-9]+ \\(([0-9]+)/200\\)"))) << spent;
		EXPECT_LT(std::stoi(m[1]), 25) << spent;
	}
}

// The third game's new-game menus start the game with the class chosen there, not the class the
// settings held before: the player chooses the second class from the menus and starts with that
// class's own first weapon.
TEST(Program, TheThirdGamesClassMenuChoosesTheClassPlayed)
{
	std::string resources = std::string(TARVEL_TEST_DATA) + "/../../resources";
	MapBuilder room(true);
	room.Room({ { 0, 0 }, { 0, 256 }, { 256, 256 }, { 256, 0 } }, MapSector(), "STONE1");
	room.Thing(EveryGameThing(1, 128, 128));
	std::set<std::string> frames = SpriteFramesIn(resources + "/actors/sorvu");
	TempDir home;
	std::string iwad = home.AddFile("sorvudemo.wad", BuildSorvuGame(frames, { { "MAP01", room } }));
	std::vector<std::string> args = { "-iwad", iwad, "+playerclass", "Fighter", "+wait 350; printinv; quit" };
	args.insert(args.end(), Small.begin(), Small.end());
	// The main menu, its first item (a new game), the class list's second class, then its one
	// episode and the skill chosen at the preset one.
	RunResult r = RunProgram(args, home, 60, Keys("wait:1000 Escape Return Down Return Return Return"));
	ASSERT_TRUE(RanCleanly(r)) << r.all();
	EXPECT_NE(r.out.find("CWeapMace #"), std::string::npos) << r.all();
	EXPECT_EQ(r.out.find("FWeapFist #"), std::string::npos) << r.all();
}

// The fourth game in the program, on a fourth test game built here: it is identified as the fourth
// game, and a map holding a thing of every editor number of the fourth game's tables (read here
// from the engine's files, so numbers added later are covered too; the things shut in a room of
// their own, out of sight) spawns every one: the program names a class for each number, none is
// unknown, none is without frames, and every item listed stands where its number was placed.
TEST(Program, TheFourthGameSpawnsEveryThing)
{
	std::vector<int> numbers = KestelEditorNumbers();
	ASSERT_GT(numbers.size(), 75u);

	// MAP02: the player in a room of his own, every thing in a tall cage beside it.
	MapBuilder cage;
	cage.Room({ { 0, 0 }, { 0, 256 }, { 256, 256 }, { 256, 0 } }, MapSector(), "STONE1");
	MapSector tall;
	tall.ceiling = 256;
	const int perRow = 16, spacing = 160;
	int rows = int(numbers.size() + perRow - 1) / perRow;
	cage.Room({ { 1024, 0 }, { 1024, rows * spacing + 64 }, { 1024 + perRow * spacing + 64, rows * spacing + 64 },
		{ 1024 + perRow * spacing + 64, 0 } }, tall, "STONE2");
	MapThing start;
	start.x = 128;
	start.y = 128;
	cage.Thing(start);
	std::map<std::pair<int, int>, int> placed;		// position: number
	for (size_t i = 0; i < numbers.size(); ++i)
	{
		MapThing t;
		t.type = numbers[i];
		t.x = 1024 + 112 + int(i % perRow) * spacing;
		t.y = 112 + int(i / perRow) * spacing;
		cage.Thing(t);
		placed[{ t.x, t.y }] = t.type;
	}

	TempDir home;
	std::string iwad = home.AddFile("kestel1.wad", BuildKestelGame(KestelSpriteFrames(), { { "MAP02", cage } }, KestelStandIns()));
	home.AddFile("voices.wad", BuildKestelVoices({}));
	RunResult r = RunProgram({ "-iwad", iwad, "-width", "320", "-height", "240", "-warp", "2",
		"+wait 5; echo things; dumpmapthings; echo listed; monster; items; echo done; quit" }, home);
	ASSERT_TRUE(RanCleanly(r, true));
	EXPECT_NE(LineAt(r.out, "R_Init: Init Kestel refresh subsystem."), std::string::npos) << r.all();
	EXPECT_EQ(ProblemLines(r.all()), std::vector<std::string>()) << r.all();
	EXPECT_EQ(r.all().find("has no frames"), std::string::npos) << r.all();
	EXPECT_EQ(r.all().find("Unknown"), std::string::npos) << r.all();

	size_t things = LineAt(r.out, "things"), listed = LineAt(r.out, "listed"), done = LineAt(r.out, "done");
	ASSERT_NE(things, std::string::npos) << r.all();
	ASSERT_NE(listed, std::string::npos) << r.all();
	ASSERT_NE(done, std::string::npos) << r.all();
	std::map<int, std::string> classes = MapThingClasses(r.out.substr(things, listed - things));
	for (int n : numbers)
	{
		EXPECT_EQ(classes.count(n), 1u) << "no class for editor number " << n;
	}
	std::vector<std::pair<std::string, std::pair<int, int>>> actors = ListedActors(r.out.substr(listed, done - listed));
	std::set<std::string> seen;
	size_t items = 0;
	for (const auto &actor : actors)
	{
		seen.insert(actor.first);
		auto at = placed.find(actor.second);
		if (at != placed.end())
		{
			EXPECT_EQ(actor.first, classes[at->second]) << "at (" << actor.second.first << "," << actor.second.second << ")";
			++items;
		}
	}
	EXPECT_GT(items, numbers.size() / 3) << r.out.substr(listed, done - listed);
	for (const char *name : { "AcolyteTan", "Templar", "Reaver", "Crusader", "Sentinel", "Stalker", "Inquisitor",
			 "Coin", "Gold10", "MedPatch", "ClipOfBullets", "AssaultGun", "KestelCrossbow" })
	{
		EXPECT_EQ(seen.count(name), 1u) << name << "\n" << r.out.substr(listed, done - listed);
	}
}

// A conversation of the fourth game run to its end through the dialogue menu, by key presses: the
// map's binary dialogue lump (SCRIPT01, pages in the full release's layout) gives the oracle four
// pages. Using her (the space bar) opens the first; its first reply (Return) buys a med patch for
// 10 gold and goes on to the second page at once, whose second reply (Down, Return) buys bullets for
// 5 gold and makes the third page the next one. Used again she would speak the third page, but the
// patch held sends the player on to the fourth, whose reply (the digit 1) asks 1000 gold: it is
// refused with its message and nothing is taken. Used once more,
// the goodbye line (Up wraps to it, Return) ends the talk, and a key bound to the inventory listing
// and quit shows the patch and the bullets given and 15 gold spent. The replies' messages are read
// from the console's log; the arrow keys never moved the player, so each went to an open menu.
TEST(Program, AConversationOfTheFourthGameRunsToItsEnd)
{
	// The test's own conversation ids, clear of the game's: the oracle, gold, the patch and bullets.
	const int OracleId = 1001, CoinId = 1002, PatchId = 1003, BulletsId = 1004;
	int oracle = 0;
	{
		std::regex entry("^\\s*([0-9]+)\\s*=\\s*\"Oracle\"");
		for (const auto &file : std::filesystem::directory_iterator(std::string(TARVEL_TEST_DATA) + "/../../resources/mapinfo"))
		{
			std::ifstream in(file.path());
			std::string line;
			std::smatch m;
			while (std::getline(in, line))
			{
				if (std::regex_search(line, m, entry)) oracle = std::stoi(m[1]);
			}
		}
	}
	ASSERT_NE(oracle, 0) << "the oracle has no editor number";

	// MAP01: the player facing the oracle across a few steps.
	MapBuilder room;
	room.Room({ { 0, 0 }, { 0, 512 }, { 512, 512 }, { 512, 0 } }, MapSector(), "STONE1");
	MapThing start;
	start.x = 200;
	start.y = 256;
	room.Thing(start);
	MapThing her;
	her.x = 260;
	her.y = 256;
	her.angle = 180;
	her.type = oracle;
	room.Thing(her);

	KestelPage first;
	first.speaker = OracleId;
	first.name = "Oracle";
	first.voice = "ORACLE1";
	first.text = "Seeker, what would you have of me?";
	KestelReply patch;
	patch.text = "A med patch";
	patch.costs = { { CoinId, 10 } };
	patch.give = PatchId;
	patch.yes = "Here is your patch.";
	patch.no = "You have too little gold.";
	patch.next = -2;
	first.replies = { patch };
	KestelPage second;
	second.speaker = OracleId;
	second.text = "Anything else?";
	KestelReply sigil;
	sigil.text = "The Sigil";
	sigil.costs = { { CoinId, 1000 } };
	sigil.no = "You are too poor for that.";
	KestelReply bullets;
	bullets.text = "Bullets";
	bullets.costs = { { CoinId, 5 } };
	bullets.give = BulletsId;
	bullets.yes = "Take these bullets.";
	bullets.next = 3;
	second.replies = { sigil, bullets };
	// The third page passes the player who holds her patch on to the fourth.
	KestelPage third;
	third.speaker = OracleId;
	third.text = "Go in peace.";
	third.checks = { PatchId };
	third.jump = 4;
	KestelReply farewell;
	farewell.text = "Farewell";
	farewell.yes = "The patch was not seen.";
	third.replies = { farewell };
	KestelPage fourth;
	fourth.speaker = OracleId;
	fourth.text = "You carry my patch. What more?";
	fourth.replies = { sigil };
	std::string script = KestelDialoguePage(first) + KestelDialoguePage(second) + KestelDialoguePage(third) +
		KestelDialoguePage(fourth);

	std::vector<ArchiveEntry> lumps = KestelStandIns();
	lumps.push_back({ "SCRIPT01", script });
	TempDir home;
	std::string iwad = home.AddFile("kestel1.wad", BuildKestelGame(KestelSpriteFrames(), { { "MAP01", room } }, lumps));
	home.AddFile("voices.wad", BuildKestelVoices({ "ORACLE1" }));
	WadBuilder addon;
	addon.Add("MAPINFO", "conversationids\n{\n\t" + std::to_string(OracleId) + " = \"Oracle\"\n\t" + std::to_string(CoinId) +
		" = \"Coin\"\n\t" + std::to_string(PatchId) + " = \"MedPatch\"\n\t" + std::to_string(BulletsId) +
		" = \"ClipOfBullets\"\n}\n");
	std::string ids = home.AddFile("ids.wad", addon.Build());

	// The replies' messages go to the console, and so to its log.
	RunResult r = RunProgram({ "-iwad", iwad, "-file", ids, "-width", "320", "-height", "240", "+logfile", "talk.log", "-warp", "1",
		"+wait 2; give Coin 30; wait 2; echo before; printinv; echo talking; bind o \"echo after; printinv; currentpos; quit\"" }, home, 60,
		Keys("wait:600 space wait:200 Return wait:200 Down Return wait:200 space wait:200 1 wait:200 space wait:200 "
			"Up Return wait:200 o"));
	ASSERT_TRUE(RanCleanly(r));
	EXPECT_EQ(r.all().find("Unknown"), std::string::npos) << r.all();
	std::string log = ReadWholeFile(home.Join("talk.log"));
	size_t before = LineAt(log, "before"), talking = LineAt(log, "talking"), after = LineAt(log, "after");
	ASSERT_NE(before, std::string::npos) << log;
	ASSERT_NE(talking, std::string::npos) << log;
	ASSERT_NE(after, std::string::npos) << log;
	ASSERT_LT(talking, after);

	// The replies' messages, in the order the replies were chosen; the refused one only once (the
	// goodbye line did not choose it again).
	std::string talk = log.substr(talking, after - talking);
	size_t patchSaid = talk.find("Here is your patch."), bulletsSaid = talk.find("Take these bullets."),
		refused = talk.find("You are too poor for that.");
	ASSERT_NE(patchSaid, std::string::npos) << log;
	ASSERT_NE(bulletsSaid, std::string::npos) << log;
	ASSERT_NE(refused, std::string::npos) << log;
	EXPECT_LT(patchSaid, bulletsSaid);
	EXPECT_LT(bulletsSaid, refused);
	EXPECT_EQ(talk.find("You are too poor for that.", refused + 1), std::string::npos) << talk;
	EXPECT_EQ(talk.find("You have too little gold."), std::string::npos) << talk;
	EXPECT_EQ(talk.find("The patch was not seen."), std::string::npos) << talk;

	// The inventory before and after: 15 gold less, one med patch and a clip's bullets more.
	auto amount = [](const std::string &listing, const std::string &item) {
		std::smatch m;
		if (!std::regex_search(listing, m, std::regex("(^|\n)" + item + " #[0-9]+ \\(([0-9]+)/"))) return 0;
		return std::stoi(m[2]);
	};
	std::string held = log.substr(before, talking - before), now = log.substr(after);
	EXPECT_EQ(amount(now, "Coin"), amount(held, "Coin") - 15) << held << now;
	EXPECT_GE(amount(held, "Coin"), 30) << held;
	EXPECT_EQ(amount(now, "MedPatch"), amount(held, "MedPatch") + 1) << held << now;
	EXPECT_GT(amount(now, "ClipOfBullets"), amount(held, "ClipOfBullets")) << held << now;
	// Every arrow key went to an open menu: the player never walked.
	EXPECT_NE(now.find("Current player position: (200.000,256.000,"), std::string::npos) << now;
}

// A classic map of the fourth game is read through its own translator: the player walks east
// across a line of one of its ways to another map (tag 2900: the map of level number 29, start
// spot 0), coming from the line's back side. The kind that works from both sides takes him to
// MAP29; the kind that works only from the front leaves him walking on in MAP01.
TEST(Program, TheFourthGamesWayToAnotherMapWorksFromTheBackUnlessFrontOnly)
{
	struct Case { int type; bool changes; };
	const Case cases[] = { { 145, true }, { 186, false } };
	for (const Case &c : cases)
	{
		SCOPED_TRACE("line type " + std::to_string(c.type));
		// Room A west of x = 256, room B east of it; the line between them has its front side in B.
		MapBuilder map;
		int a = map.Sector(), b = map.Sector();
		map.Wall(0, 0, 0, 256, a, "STONE1");
		map.Wall(0, 256, 256, 256, a, "STONE1");
		map.Wall(256, 0, 0, 0, a, "STONE1");
		int way = map.TwoSided(256, 0, 256, 256, b, a, "STONE2");
		map.Wall(256, 256, 512, 256, b, "STONE1");
		map.Wall(512, 256, 512, 0, b, "STONE1");
		map.Wall(512, 0, 256, 0, b, "STONE1");
		map.Lines[way].special = c.type;
		map.Lines[way].tag = 2900;
		MapThing start;
		start.x = start.y = 128;
		start.angle = 0;		// facing east
		map.Thing(start);

		TempDir home;
		std::string iwad = home.AddFile("kestel1.wad", BuildKestelGame(KestelSpriteFrames(), { { "MAP01", map } }, KestelStandIns()));
		home.AddFile("voices.wad", BuildKestelVoices({}));
		RunResult r = RunProgram({ "-iwad", iwad, "-width", "320", "-height", "240", "-warp", "1",
			"+wait 5; +forward; wait 70; -forward; wait 35; echo walked; currentpos; quit" }, home);
		ASSERT_TRUE(RanCleanly(r));
		size_t walked = LineAt(r.out, "walked");
		ASSERT_NE(walked, std::string::npos) << r.all();
		EXPECT_NE(r.out.find("map01 - "), std::string::npos) << r.all();
		EXPECT_EQ(r.out.find("map29 - ") != std::string::npos, c.changes) << r.all();
		if (!c.changes)
		{
			// He crossed the line: room B, east of it.
			std::smatch m;
			std::string after = r.out.substr(walked);
			ASSERT_TRUE(std::regex_search(after, m, std::regex("Current player position: \\((-?[0-9.]+),"))) << after;
			EXPECT_GT(std::stod(m[1]), 256.0) << after;
		}
	}
}

// A talking character of an add-on: its dialogue comes from the add-on's text dialogue lump of the
// map, using it plays its greeting and opens the dialogue menu over the view (the page's box dims
// the top of the picture), and closing the menu gives the view back.
TEST(Program, ACharacterOfAnAddOnTalksWhenUsed)
{
	MapBuilder map = RoomWithStartAndThing(512, 200, 256, 20011, 50);
	WadBuilder wad;
	wad.Add("MAPINFO", "gameinfo\n{\n\tplayerclasses = \"TolmPlayer\"\n}\nmap MAP01 \"Talk\"\n{\n\tsky1 = \"SKY1\"\n}\n");
	wad.Add("DECORATE",
		"actor Talker 20011\n{\n\tRadius 16\n\tHeight 56\n\t+SOLID\n\tstates\n\t{\n\tSpawn:\n\t\tTALK A -1\n\t\tstop\n"
		"\tGreetings:\n\t\tTALK A 5 A_Log(\"The talker greets you\")\n\t\tgoto Spawn\n\t}\n}\n");
	wad.Add("DIALOG01",
		"namespace = \"mirsk\";\n"
		"conversation\n{\n\tactor = \"Talker\";\n"
		"\tpage\n\t{\n\t\tname = \"Talker\";\n\t\tdialog = \"Welcome, stranger. What brings you here?\";\n"
		"\t\tchoice { text = \"Just passing through.\"; yesmessage = \"Safe travels.\"; }\n"
		"\t\tchoice { text = \"Nothing.\"; closedialog = true; nextpage = 1; }\n\t}\n}\n");
	for (const ArchiveEntry &lump : map.Lumps("MAP01"))
	{
		wad.Add(lump.name, lump.data);
	}
	std::vector<std::vector<Post>> columns(4, std::vector<Post>{ { 0, std::string(4, char(96)) } });
	wad.Marker("S_START");
	wad.Add("TALKA0", BuildPatch(4, 4, 2, 3, columns));
	wad.Marker("S_END");
	// The test game has no small font: the add-on brings solid glyphs for the page's first word.
	for (char c : std::string("WELCOM"))
	{
		std::vector<std::vector<Post>> glyph(5, std::vector<Post>{ { 0, std::string(7, char(176)) } });
		char name[9];
		snprintf(name, sizeof(name), "STCFN%03d", int((unsigned char)c));
		wad.Add(name, BuildPatch(5, 7, 0, 0, glyph));
	}

	TempDir home;
	std::string addon = home.AddFile("talk.wad", wad.Build());
	RunResult r = RunProgram(Args({ "-file", addon, "+map", "MAP01",
		"+wait 10; screenshot before; wait 2; +use; wait 2; -use; wait 10; screenshot talking; wait 2; closemenu; "
		"wait 10; screenshot after; wait 2; quit" }), home);
	ASSERT_TRUE(RanCleanly(r));
	EXPECT_NE(LineAt(r.all(), "The talker greets you"), std::string::npos) << r.all();
	PalettedPNG before = ReadPalettedPNG(home.Join("before.png"));
	PalettedPNG talking = ReadPalettedPNG(home.Join("talking.png"));
	PalettedPNG after = ReadPalettedPNG(home.Join("after.png"));
	ASSERT_TRUE(before.ok && talking.ok && after.ok) << r.all();
	ASSERT_EQ(before.pixels.size(), talking.pixels.size());
	// The page's box dims most of the top of the view (from an eighth of the height down; black
	// stays black).
	size_t top = before.pixels.size() / 8, topEnd = before.pixels.size() / 4;
	size_t changed = 0;
	for (size_t i = top; i < topEnd; ++i)
	{
		changed += before.pixels[i] != talking.pixels[i];
	}
	EXPECT_GT(changed, (topEnd - top) / 3) << r.all();
	// The page's text is written in the box: a run of glyph pixels on the text's first row.
	size_t width = size_t(talking.width), textRow = size_t(talking.height) * 16 / 200 + 15;
	size_t glyphs = 0;
	for (size_t x = 0; x < width; ++x)
	{
		glyphs += talking.pixels[textRow * width + x] != talking.pixels[textRow * width + width - 20];
	}
	EXPECT_GE(glyphs, 30u) << r.all();
	// Closed, the view is as before (above it, the console's notify lines may show the greeting).
	EXPECT_TRUE(std::equal(before.pixels.begin() + long(top), before.pixels.end(), after.pixels.begin() + long(top)));
}

// A conversation run to its end: a game recorded while the player uses the add-on's character and
// stands before its open dialogue, with the reply the menu would send put into the recording's
// tics (the program takes no keys here). Played back, the reply is carried out: the character's
// gift is in the player's inventory, and the game goes on to the demo's end.
TEST(Program, ARecordedReplyCarriesOutTheConversation)
{
	MapBuilder map = RoomWithStartAndThing(512, 200, 256, 20011, 50);
	WadBuilder wad;
	// The map keeps running under the dialogue, so the recording goes on while it is open.
	wad.Add("MAPINFO", "gameinfo\n{\n\tplayerclasses = \"TolmPlayer\"\n}\n"
		"map MAP01 \"Talk\"\n{\n\tsky1 = \"SKY1\"\n\tunfreezesingleplayerconversations\n}\n");
	wad.Add("DECORATE",
		"actor Talker 20011\n{\n\tRadius 16\n\tHeight 56\n\t+SOLID\n\tstates\n\t{\n\tSpawn:\n\t\tTALK A -1\n\t\tstop\n\t}\n}\n"
		"actor TalkersGift : Inventory\n{\n\tInventory.MaxAmount 5\n}\n");
	wad.Add("DIALOG01",
		"namespace = \"mirsk\";\n"
		"conversation\n{\n\tactor = \"Talker\";\n"
		"\tpage\n\t{\n\t\tdialog = \"Take this.\";\n"
		"\t\tchoice { text = \"Thank you.\"; giveitem = \"TalkersGift\"; yesmessage = \"Use it well.\"; }\n\t}\n}\n");
	for (const ArchiveEntry &lump : map.Lumps("MAP01"))
	{
		wad.Add(lump.name, lump.data);
	}
	std::vector<std::vector<Post>> columns(4, std::vector<Post>{ { 0, std::string(4, char(96)) } });
	wad.Marker("S_START");
	wad.Add("TALKA0", BuildPatch(4, 4, 2, 3, columns));
	wad.Marker("S_END");

	TempDir home;
	std::string addon = home.AddFile("talk.wad", wad.Build());
	RunResult rec = RunProgram(Args({ "-file", addon, "-record", "talk", "+map", "MAP01",
		"+demo_compress 0; wait 5; +use; wait 2; -use; wait 60; printinv; stop; wait 2; quit" }), home);
	ASSERT_FALSE(rec.timedOut) << rec.all();
	EXPECT_EQ(rec.status, 0) << rec.all();
	EXPECT_NE(LineAt(rec.out, "Demo talk.lmp recorded"), std::string::npos) << rec.all();
	EXPECT_EQ(rec.out.find("TalkersGift"), std::string::npos) << "nothing was chosen while recording\n" << rec.all();

	// The body is the last chunk: tics of one byte each while the player stands before the menu,
	// then the end byte (and a pad byte when the body is odd). The reply goes 40 tics before the end.
	std::string demo = ReadWholeFile(home.Join("talk.lmp"));
	auto be32 = [&](size_t at) {
		return uint32_t((unsigned char)demo[at]) << 24 | uint32_t((unsigned char)demo[at + 1]) << 16 |
			uint32_t((unsigned char)demo[at + 2]) << 8 | uint32_t((unsigned char)demo[at + 3]);
	};
	size_t body = demo.rfind("BODY");
	ASSERT_NE(body, std::string::npos);
	uint32_t bodylen = be32(body + 4);
	size_t end = body + 8 + bodylen - 1;
	ASSERT_LT(end, demo.size());
	ASSERT_EQ(demo[end], char(DEM_DEMOEND));
	size_t at = end - 40;
	for (size_t i = at; i < end; ++i)
	{
		ASSERT_EQ(demo[i], char(DEM_CMDSAME)) << "tic byte " << i - at;
	}
	std::string reply = std::string(1, char(DEM_CONVREPLY)) + std::string(3, char(0));		// page 0, the first reply
	std::string patched = demo.substr(0, body + 8) + demo.substr(body + 8, at - body - 8) + reply +
		demo.substr(at, end + 1 - at);
	uint32_t newlen = bodylen + uint32_t(reply.size());
	if (newlen & 1)
	{
		patched += '\0';
	}
	auto put32 = [&](size_t pos, uint32_t v) {
		for (int i = 0; i < 4; ++i) patched[pos + size_t(i)] = char(v >> (24 - 8 * i));
	};
	put32(body + 4, newlen);
	put32(4, uint32_t(patched.size() - 8));
	home.AddFile("replied.lmp", patched);

	RunResult play = RunProgram(Args({ "-file", addon, "-playdemo", "replied", "+wait 60; printinv; wait 60; quit" }), home);
	ASSERT_FALSE(play.timedOut) << play.all();
	EXPECT_EQ(play.status, 0) << play.all();
	EXPECT_NE(LineAt(play.out, "Playing demo replied"), std::string::npos) << play.all();
	EXPECT_NE(play.out.find("TalkersGift #"), std::string::npos) << play.all();
	EXPECT_NE(LineAt(play.out, "Demo ended."), std::string::npos) << play.all();
	EXPECT_EQ(ProblemLines(play.all()), std::vector<std::string>()) << play.all();
}

// The fifth game in the program: the test game made into the fifth game's IWAD is identified as
// the fifth game, its first map starts under the fifth game's name for it with the fifth game's
// player (the spoon, the mini zorcher and fifty mini zorch) and its status bar (the golden
// picture, where the blue key given shows in the bar's blue key slot), and a map holding a thing of every editor number the fifth game's maps use spawns each,
// none unknown and none without frames.
TEST(Program, TheFifthGameStartsAMapWithItsStatusBar)
{
	// Every number the fifth game's own table names, with the first game's monsters it keeps.
	std::vector<int> numbers = EditorNumbersIn("plim_ednums.txt");
	ASSERT_GT(numbers.size(), 50u);

	// A 4 x 4 picture for every sprite frame the first game's definitions name, which the fifth
	// game's classes inherit.
	std::set<std::string> frames = SpriteFramesIn(std::string(TARVEL_TEST_DATA) + "/../../resources/actors/tolm");
	std::vector<std::vector<Post>> columns(4, std::vector<Post>{ { 0, std::string(4, char(96)) } });
	std::string picture = BuildPatch(4, 4, 2, 3, columns);
	std::vector<ArchiveEntry> sprites;
	for (const std::string &f : frames) sprites.push_back({ f, picture });

	// E1M5: the player in a room of his own, every thing shut in a second room out of sight.
	MapBuilder cage;
	MapSector lit;
	lit.ceilingpic = "CEIL1";
	cage.Room({ { 0, 0 }, { 0, 256 }, { 256, 256 }, { 256, 0 } }, lit, "STONE1");
	cage.Room({ { 1024, 0 }, { 1024, 1600 }, { 2624, 1600 }, { 2624, 0 } }, lit, "STONE1");
	MapThing start;
	start.x = 128;
	start.y = 128;
	start.type = 1;
	cage.Thing(start);
	for (size_t i = 0; i < numbers.size(); ++i)
	{
		MapThing t;
		t.type = numbers[i];
		t.x = 1088 + int(i % 12) * 128;
		t.y = 64 + int(i / 12) * 128;
		cage.Thing(t);
	}

	TempDir home;
	home.AddFile("plim.wad", BuildPlimTestGame(cage.Lumps("E1M5"), sprites));
	RunResult r = RunProgram({ "-iwad", home.Join("plim.wad"), "-width", "320", "-height", "240", "-warp", "1",
		"+wait 35; give PlimBlueCard; wait 2; screenshot plim_start; wait 2; printinv; map E1M5; wait 5; printinv; quit" }, home);
	ASSERT_TRUE(RanCleanly(r));
	EXPECT_EQ(r.all().find("has no frames"), std::string::npos) << r.all();
	EXPECT_EQ(r.all().find("Unknown"), std::string::npos) << r.all();
	EXPECT_NE(LineAt(r.out, "R_Init: Init Plim refresh subsystem."), std::string::npos) << r.all();
	for (const char *line : { "e1m1 - Landing Zone", "e1m5 - Caverns of Bazoik", "Captured plim_start.png" })
	{
		EXPECT_NE(LineAt(r.out, line), std::string::npos) << line << "\n" << r.all();
	}
	for (const char *item : { "Bootspoon #", "MiniZorcher #", "PlimBlueCard #" })
	{
		EXPECT_NE(r.out.find(item), std::string::npos) << item << "\n" << r.out;
	}
	EXPECT_EQ(r.out.find("Pistol #"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("(50/200)"), std::string::npos) << r.out;
	ExpectGolden(home.Join("plim_start.png"), "plim_start.png");
}
