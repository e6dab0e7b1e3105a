// The first game in the program: its items, player class and monsters, map header and open
// scripts, binary-table patches and old-style decorations.

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/acsassembler.h"
#include "support/mapbuilder.h"
#include "support/programrun.h"
#include "support/tempfile.h"
#include "support/texturefixture.h"
#include "support/umbranegame.h"
#include "support/wadbuilder.h"

using namespace testsupport;


// The first game's data in the program: a map holding a thing of every editor number of the first
// game's items, weapons, keys and marines spawns every one (none unknown, none without frames); the
// player is the first game's marine with his fist, pistol and fifty bullets. He fires his pistol
// at a target until it dies and leaves shells, walks over them and has them. The add-on brings a
// small picture for every frame those classes show, the target and the map; the marines wait in a
// room of their own, out of sight and hearing.
TEST(Program, TheFirstGamesItemsAndPlayerClass)
{
	static const int EdNums[] = {
		5, 6, 13, 38, 39, 40, 8, 17, 82, 83, 2001, 2002, 2003, 2004, 2005, 2006, 2007, 2008, 2010, 2011, 2012,
		2013, 2014, 2015, 2018, 2019, 2022, 2023, 2024, 2025, 2026, 2045, 2046, 2047, 2048, 2049,
	};
	static const int Marines[] = { 9100, 9101, 9102, 9103, 9104, 9105, 9106, 9107, 9108, 9109, 9110, 9111 };

	MapBuilder map;
	int hall = map.Room({ { 0, 0 }, { 0, 1536 }, { 1536, 1536 }, { 1536, 0 } }, MapSector(), "STONE1");
	map.Room({ { 2048, 0 }, { 2048, 512 }, { 3072, 512 }, { 3072, 0 } }, MapSector(), "STONE1");
	(void)hall;
	MapThing start;
	start.x = 128;
	start.y = 768;
	start.type = 1;
	map.Thing(start);
	MapThing target;
	target.x = 500;
	target.y = 768;
	target.type = 20002;
	map.Thing(target);
	for (size_t i = 0; i < sizeof(EdNums) / sizeof(EdNums[0]); ++i)
	{
		MapThing t;
		t.type = EdNums[i];
		t.x = 256 + int(i % 12) * 96;
		t.y = i < 24 ? 128 + int(i / 12) * 96 : 1300;
		map.Thing(t);
	}
	for (size_t i = 0; i < sizeof(Marines) / sizeof(Marines[0]); ++i)
	{
		MapThing t;
		t.type = Marines[i];
		t.x = 2112 + int(i % 6) * 128;
		t.y = 96 + int(i / 6) * 160;
		t.angle = 270;
		map.Thing(t);
	}

	WadBuilder wad;
	wad.Add("DECORATE", "actor ShootingTarget 20002 { Health 30 Radius 20 Height 56 Mass 100 +SOLID +SHOOTABLE\n"
		" +NOBLOOD states {\n Spawn:\n  TMON A -1\n  stop\n Death:\n  TMON E 8 A_SpawnItemEx(\"Shell\")\n"
		"  TMON F -1 A_UnsetSolid\n  stop\n }\n}\n");
	wad.Add("MAPINFO", "gameinfo\n{\n\tplayerclasses = \"TolmPlayer\"\n}\nmap E1M5 \"Armory\"\n{\n\tsky1 = \"SKY1\"\n}\n");
	for (const ArchiveEntry &lump : map.Lumps("E1M5"))
	{
		wad.Add(lump.name, lump.data);
	}
	// A 4 x 4 picture for every sprite frame the first game's definitions name.
	std::set<std::string> frames;
	std::regex stateLine("^\\s+([A-Z0-9]{4})\\s+([A-Z]+)\\s+-?[0-9]+");
	for (const char *file : { "tolmweapons.txt", "tolmammo.txt", "tolmhealth.txt", "tolmartifacts.txt", "tolmkeys.txt",
		"tolmplayer.txt", "scriptedmarine.txt" })
	{
		std::ifstream in(std::string(TARVEL_TEST_DATA) + "/../../resources/actors/tolm/" + file);
		ASSERT_TRUE(in.good()) << file;
		std::string line;
		std::smatch m;
		while (std::getline(in, line))
		{
			if (!std::regex_search(line, m, stateLine) || m[1] == "TNT1") continue;
			for (char f : std::string(m[2])) frames.insert(std::string(m[1]) + f + "0");
		}
	}
	ASSERT_GT(frames.size(), 50u);
	std::vector<std::vector<Post>> columns(4, std::vector<Post>{ { 0, std::string(4, char(96)) } });
	std::string picture = BuildPatch(4, 4, 2, 3, columns);
	wad.Marker("S_START");
	for (const std::string &f : frames) wad.Add(f, picture);
	wad.Marker("S_END");

	TempDir home;
	std::string addon = home.Join("armory.wad");
	{
		std::ofstream out(addon, std::ios::binary);
		std::string bytes = wad.Build();
		out.write(bytes.data(), std::streamsize(bytes.size()));
	}
	RunResult r = RunProgram(Args({ "-file", addon, "+map", "E1M5",
		"+wait 5; printinv; +attack; wait 150; -attack; +forward; wait 60; -forward; wait 5; printinv; quit" }), home);
	ASSERT_TRUE(RanCleanly(r));
	EXPECT_EQ(r.all().find("has no frames"), std::string::npos) << r.all();
	// The start items, then the pistol's bullets spent.
	std::regex clip("^Clip #[0-9]+ \\(([0-9]+)/200\\)$");
	std::vector<int> clips;
	std::istringstream lines(r.out);
	std::string line;
	std::smatch m;
	bool fist = false, pistol = false, shells = false;
	while (std::getline(lines, line))
	{
		if (line.rfind("Shell #", 0) == 0) shells = true;
		if (std::regex_search(line, m, clip)) clips.push_back(std::stoi(m[1]));
		if (line.rfind("Fist #", 0) == 0) fist = true;
		if (line.rfind("Pistol #", 0) == 0) pistol = true;
	}
	EXPECT_TRUE(fist) << r.out;
	EXPECT_TRUE(pistol) << r.out;
	ASSERT_EQ(clips.size(), 2u) << r.out;
	EXPECT_EQ(clips[0], 50);
	EXPECT_LT(clips[1], 50) << "the pistol fired";
	EXPECT_TRUE(shells) << "the target died and its shells were picked up\n" << r.out;
}

// The first game's monsters in the program. A map holding a thing of every editor number of the
// first game's monsters, missiles, boss parts, barrel and decorations (shut in a room of their own,
// out of sight and hearing) spawns every one, none unknown and none without frames. In a second
// map the first game's marine fires his pistol at the first monster until it dies: the massacre
// cheat afterwards finds nobody left to kill, where without the firing it finds the monster.
TEST(Program, TheFirstGamesMonstersSpawnAndAPistolFightKillsOne)
{
	// The numbers as the engine's own data gives them.
	std::vector<int> numbers = EditorNumbersIn("tolm_monsternums.txt");
	ASSERT_GT(numbers.size(), 70u);

	// A 4 x 4 picture for every sprite frame the first game's definitions name.
	std::set<std::string> frames = SpriteFramesIn(std::string(TARVEL_TEST_DATA) + "/../../resources/actors/tolm");
	std::vector<std::vector<Post>> columns(4, std::vector<Post>{ { 0, std::string(4, char(96)) } });
	std::string picture = BuildPatch(4, 4, 2, 3, columns);

	// E1M6: the marine at the west end of a hall facing east, the first monster facing him.
	// E1M7: the cage of every number.
	MapBuilder fight;
	fight.Room({ { 0, 0 }, { 0, 512 }, { 1024, 512 }, { 1024, 0 } }, MapSector(), "STONE1");
	MapThing start;
	start.x = 64;
	start.y = 256;
	start.type = 1;
	fight.Thing(start);
	MapThing monster;
	monster.x = 448;
	monster.y = 256;
	monster.angle = 180;
	monster.type = 3004;
	fight.Thing(monster);
	MapBuilder cage;
	cage.Room({ { 0, 0 }, { 0, 256 }, { 256, 256 }, { 256, 0 } }, MapSector(), "STONE1");
	cage.Room({ { 1024, 0 }, { 1024, 1536 }, { 2560, 1536 }, { 2560, 0 } }, MapSector(), "STONE1");
	cage.Thing(start);
	for (size_t i = 0; i < numbers.size(); ++i)
	{
		MapThing t;
		t.type = numbers[i];
		t.x = 1100 + int(i % 10) * 144;
		t.y = 80 + int(i / 10) * 144;
		cage.Thing(t);
	}

	WadBuilder wad;
	wad.Add("MAPINFO", "gameinfo\n{\n\tplayerclasses = \"TolmPlayer\"\n}\nmap E1M6 \"Fight\"\n{\n\tsky1 = \"SKY1\"\n}\n"
		"map E1M7 \"Cage\"\n{\n\tsky1 = \"SKY1\"\n}\n");
	for (const ArchiveEntry &lump : fight.Lumps("E1M6")) wad.Add(lump.name, lump.data);
	for (const ArchiveEntry &lump : cage.Lumps("E1M7")) wad.Add(lump.name, lump.data);
	wad.Marker("S_START");
	for (const std::string &f : frames) wad.Add(f, picture);
	wad.Marker("S_END");

	TempDir home;
	std::string addon = home.Join("monsters.wad");
	{
		std::ofstream out(addon, std::ios::binary);
		std::string bytes = wad.Build();
		out.write(bytes.data(), std::streamsize(bytes.size()));
	}

	RunResult caged = RunProgram(Args({ "-file", addon, "+map", "E1M7", "+wait 35; quit" }), home);
	ASSERT_FALSE(caged.timedOut) << caged.all();
	EXPECT_EQ(caged.status, 0) << caged.all();
	EXPECT_EQ(ProblemLines(caged.all()), std::vector<std::string>()) << caged.all();
	EXPECT_EQ(caged.all().find("has no frames"), std::string::npos) << caged.all();
	EXPECT_EQ(caged.all().find("Unknown type"), std::string::npos) << caged.all();

	struct Run { const char *script; const char *expect; };
	const Run runs[] = {
		{ "+wait 5; +attack; wait 140; -attack; wait 5; kill monsters; wait 2; quit", "0 Monsters Killed" },
		{ "+wait 150; kill monsters; wait 2; quit", "1 Monster Killed" },
	};
	for (const Run &run : runs)
	{
		SCOPED_TRACE(run.script);
		RunResult r = RunProgram(Args({ "-file", addon, "+map", "E1M6", run.script }), home);
		ASSERT_TRUE(RanCleanly(r));
		EXPECT_NE(LineAt(r.out, run.expect), std::string::npos) << r.all();
	}
}

// A map of an add-on carries a simple script in its header: the level script runs when the map
// starts, reads and changes the map through its built-ins, and a numbered script it starts prints
// after its wait.
TEST(Program, AMapHeaderScriptRunsInTheProgram)
{
	MapSector room;
	room.tag = 3;
	room.light = 160;
	MapBuilder map;
	map.Room({ { 0, 0 }, { 0, 512 }, { 512, 512 }, { 512, 0 } }, room, "STONE1");
	MapThing start;
	start.x = 256;
	start.y = 256;
	start.type = 1;
	map.Thing(start);

	WadBuilder wad;
	wad.Add("MAPINFO", "map E1M5 \"Scripted\"\n{\n\tsky1 = \"SKY1\"\n}\n");
	std::vector<ArchiveEntry> lumps = map.Lumps("E1M5");
	ASSERT_EQ(lumps[0].name, "E1M5");
	lumps[0].data =
		"[level info]\n"
		"levelname = Scripted\n"
		"[scripts]\n"
		"int seen = 0;\n"
		"script 1\n"
		"{\n"
		"  wait(20);\n"
		"  print(\"script 1 after its wait, light \", lightlevel(3), \" seen \", seen);\n"
		"}\n"
		"lightlevel(3, 200);\n"
		"seen = floorheight(3) + 7;\n"
		"print(\"level script: floor \", floorheight(3), \" ceiling \", ceilingheight(3));\n"
		"startscript(1);\n";
	for (const ArchiveEntry &lump : lumps)
	{
		wad.Add(lump.name, lump.data);
	}
	TempDir home;
	std::string addon = home.Join("scripted.wad");
	{
		std::ofstream out(addon, std::ios::binary);
		std::string bytes = wad.Build();
		out.write(bytes.data(), std::streamsize(bytes.size()));
	}
	RunResult r = RunProgram(Args({ "-file", addon, "+map", "E1M5", "+wait 35; quit" }), home);
	ASSERT_TRUE(RanCleanly(r));
	size_t first = LineAt(r.out, "level script: floor 0 ceiling 128");
	size_t second = LineAt(r.out, "script 1 after its wait, light 200 seen 7");
	ASSERT_NE(first, std::string::npos) << r.out;
	ASSERT_NE(second, std::string::npos) << r.out;
	EXPECT_LT(first, second);
}

// An add-on whose E1M5 has an imp standing in front of the player, with the MAPINFO text given
// before the map's entry.
static std::string ImpInFrontAddon(const std::string &mapinfo)
{
	MapBuilder map = RoomWithStartAndThing(1024, 128, 512, 3001, 256);
	WadBuilder wad;
	wad.Add("MAPINFO", "gameinfo\n{\n\tplayerclasses = \"TolmPlayer\"\n}\n" + mapinfo +
		"map E1M5 \"Imp\"\n{\n\tsky1 = \"SKY1\"\n}\n");
	for (const ArchiveEntry &lump : map.Lumps("E1M5"))
	{
		wad.Add(lump.name, lump.data);
	}
	// The imp needs pictures to be itself rather than the marker of a thing without frames.
	std::vector<std::vector<Post>> columns(4, std::vector<Post>{ { 0, std::string(4, char(96)) } });
	std::string picture = BuildPatch(4, 4, 2, 3, columns);
	wad.Marker("S_START");
	for (char f = 'A'; f <= 'U'; ++f) wad.Add(std::string("TROO") + f + "0", picture);
	wad.Marker("S_END");
	return wad.Build();
}

// A Tinkrite patch given on the command line changes a monster before play: the imp standing in
// front of the player has the patch's health.
TEST(Program, APatchFileChangesAMonstersHealth)
{
	TempDir home;
	std::string addon = home.AddFile("imp.wad", ImpInFrontAddon(""));
	std::string patch = home.AddFile("tougher.tkr", "Patch File for Tinkrite v3.0\nTolm version = 19\nPatch format = 6\n\n"
		"# Tougher imps.\nThing 12 (Imp)\nHit points = 321\n");
	RunResult r = RunProgram(Args({ "-file", addon, "-tkr", patch, "+map", "E1M5", "+wait 3; linetarget; quit" }), home);
	ASSERT_TRUE(RanCleanly(r));
	EXPECT_NE(LineAt(r.all(), "Patch installed"), std::string::npos) << r.all();
	EXPECT_NE(LineAt(r.all(), "Target=TolmImp, Health=321, Spawnhealth=321"), std::string::npos) << r.all();
}

// The spawn health the target line names is the one the monster started with: on a skill that
// doubles monster health, twice the class's own.
TEST(Program, TheTargetLineNamesTheSkillsSpawnHealth)
{
	TempDir home;
	std::string addon = home.AddFile("imp.wad",
		ImpInFrontAddon("clearskills\nskill doubled\n{\n\tMonsterHealth = 2\n\tSpawnFilter = Normal\n\tName = \"Doubled\"\n}\n"));
	RunResult r = RunProgram(Args({ "-file", addon, "-skill", "1", "+map", "E1M5", "+wait 3; linetarget; quit" }), home);
	ASSERT_TRUE(RanCleanly(r));
	EXPECT_NE(LineAt(r.all(), "Target=TolmImp, Health=120, Spawnhealth=120"), std::string::npos) << r.all();
}

// A map of an add-on carries a compiled script module: its open script runs in the program. The
// first open script waits a few tics and then ends the level through the exit special, so the
// next map follows; the second divides by zero, which ends that script with its message while the
// game goes on.
TEST(Program, AMapsOpenScriptRunsInTheProgram)
{
	AcsAssembler a(AcsAssembler::Chunked);
	int exits = a.NewLabel(), faults = a.NewLabel();
	a.Place(exits).Op(56).Imm(20).Op(9).Idx(243).Imm(0).End();
	a.Place(faults).Push(5).Push(0).Op(17).Op1(27, 0).End();
	a.ScriptAt(1, SCRIPT_Open, 0, exits);
	a.ScriptAt(2, SCRIPT_Open, 0, faults);
	std::vector<uint8_t> module = a.Build();

	std::vector<ArchiveEntry> lumps = SquareRoom(true).Lumps("E1M1");
	bool placed = false;
	for (ArchiveEntry &e : lumps)
	{
		if (e.name == "BEHAVIOR")
		{
			e.data.assign(module.begin(), module.end());
			placed = true;
		}
	}
	ASSERT_TRUE(placed);
	TempDir home;
	std::string addon = home.Join("scripted.wad");
	{
		std::ofstream out(addon, std::ios::binary);
		std::string bytes = BuildWad(lumps);
		out.write(bytes.data(), std::streamsize(bytes.size()));
	}
	// The statistics screen after the exit takes three presses of use: its counts, the next
	// location and its end.
	RunResult r = RunProgram(Args({ "-file", addon, "+map", "E1M1", "+wait 60; +use; wait 3; -use; wait 3; +use; wait 3; "
		"-use; wait 3; +use; wait 3; -use; wait 40; quit" }), home);
	ASSERT_TRUE(RanCleanly(r, true));
	size_t hall = LineAt(r.out, "e1m1 - The Hall"), fault = r.out.find("Divide by zero in script 2");
	size_t specials = LineAt(r.out, "e1m2 - The Specials");
	ASSERT_NE(hall, std::string::npos) << r.all();
	ASSERT_NE(fault, std::string::npos) << r.all();
	ASSERT_NE(specials, std::string::npos) << "the open script's exit leads on\n" << r.all();
	EXPECT_LT(hall, fault);
	EXPECT_LT(fault, specials);
	EXPECT_EQ(ProblemLines(r.all()), std::vector<std::string>()) << r.all();
}

// An add-on defines a breakable barrel in the old keyword form and places it by its editor number:
// the barrel stands in front of the player with the health its definition gave it, and a summoned
// old-style pickup appears beside it without a complaint.
TEST(Program, AnOldStyleDecorationSpawnsInPlay)
{
	MapBuilder map = RoomWithStartAndThing(1024, 128, 512, 20010, 256);
	WadBuilder wad;
	wad.Add("MAPINFO", "gameinfo\n{\n\tplayerclasses = \"TolmPlayer\"\n}\nmap E1M5 \"Barrel\"\n{\n\tsky1 = \"SKY1\"\n}\n");
	wad.Add("DECORATE",
		"breakable OldBarrel\n{\n\tTolmEdNum 20010\n\tSprite OBRL\n\tFrames \"AB\"\n\tDeathFrames \"6:CD\"\n"
		"\tHealth 77\n\tRadius 16\n\tHeight 40\n\tSOLID\n}\n"
		"pickup OldMedal\n{\n\tSprite OMDL\n\tFrames \"A*\"\n\tPickupMessage \"A medal\"\n}\n");
	for (const ArchiveEntry &lump : map.Lumps("E1M5"))
	{
		wad.Add(lump.name, lump.data);
	}
	std::vector<std::vector<Post>> columns(4, std::vector<Post>{ { 0, std::string(4, char(96)) } });
	std::string picture = BuildPatch(4, 4, 2, 3, columns);
	wad.Marker("S_START");
	for (char f = 'A'; f <= 'D'; ++f) wad.Add(std::string("OBRL") + f + "0", picture);
	wad.Add("OMDLA0", picture);
	wad.Marker("S_END");

	TempDir home;
	std::string addon = home.AddFile("barrel.wad", wad.Build());
	RunResult r = RunProgram(Args({ "-file", addon, "+map", "E1M5", "+wait 3; linetarget; summon OldMedal; wait 3; quit" }), home);
	ASSERT_TRUE(RanCleanly(r));
	EXPECT_NE(LineAt(r.all(), "Target=OldBarrel, Health=77, Spawnhealth=77"), std::string::npos) << r.all();
}
