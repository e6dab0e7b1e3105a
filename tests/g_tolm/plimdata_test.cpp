// The fifth game's data in the engine's archive: its MAPINFO gives every editor number of its maps
// a class that spawns (its own renamed classes where it has them, the first game's elsewhere),
// names its five maps, its cluster text and its end; its flemoids keep the fifth game's facts; its
// player starts with the spoon and the mini zorcher; its keys open its locks.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/consolecapture.h"
#include "support/ednumthings.h"
#include "support/definitions.h"
#include "support/gamelocks.h"
#include "support/gamemapinfo.h"
#include "support/mapinfo.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/tempfile.h"

#include "a_keys.h"
#include "a_pickups.h"
#include "actor.h"
#include "c_cvars.h"
#include "d_player.h"
#include "mapdata.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "g_mapinfo.h"
#include "gi.h"
#include "info.h"
#include "intermission.h"
#include "p_enemy.h"
#include "p_lnspec.h"
#include "p_mapthings.h"
#include "p_things.h"
#include "r_main.h"
#include "sc_man.h"
#include "w_wad.h"

using namespace testsupport;

namespace
{


// Every language file of the engine's archive, one after another.
std::string AllLanguageTexts()
{
	std::string all;
	for (const auto &entry : std::filesystem::directory_iterator(ResourcesPath()))
	{
		std::string name = entry.path().filename().string();
		if (name.rfind("language.", 0) == 0) all += ReadResource(name);
	}
	return all;
}

bool HasString(const std::string &texts, const std::string &key)
{
	return std::regex_search(texts, std::regex("(^|\n)" + key + " = \""));
}

// The fifth game's editor numbers: its own classes, then numbers it keeps from the first game.
struct EdNumCase { int ednum; const char *cls; };
const EdNumCase EdNums[] = {
	{ 3004, "FlemoidusCommonus" }, { 9, "FlemoidusBipedicus" }, { 3001, "ArmoredFlemoidusBipedicus" },
	{ 3002, "FlemoidusCycloptisCommonus" }, { 3003, "Flembrane" },
	{ 2005, "SuperBootspork" }, { 2001, "LargeZorcher" }, { 82, "SuperLargeZorcher" }, { 2002, "RapidZorcher" },
	{ 2003, "ZorchPropulsor" }, { 2004, "PhasingZorcher" }, { 2006, "LAZDevice" },
	{ 2007, "MiniZorchRecharge" }, { 2048, "MiniZorchPack" }, { 2008, "LargeZorchRecharge" },
	{ 2049, "LargeZorchPack" }, { 2010, "PropulsorZorch" }, { 2046, "PropulsorZorchPack" },
	{ 2047, "PhasingZorch" }, { 17, "PhasingZorchPack" }, { 8, "Zorchpack" },
	{ 2014, "GlassOfWater" }, { 2011, "BowlOfFruit" }, { 2012, "BowlOfVegetables" },
	{ 2013, "SuperchargeBreakfast" }, { 2015, "SlimeRepellent" }, { 2018, "PlimArmor" },
	{ 2019, "SuperPlimArmor" }, { 2025, "SlimeProofSuit" }, { 2026, "ComputerAreaMap" },
	{ 5, "PlimBlueCard" }, { 6, "PlimYellowCard" }, { 13, "PlimRedCard" }, { 40, "PlimBlueFlemkey" },
	{ 39, "PlimYellowFlemkey" }, { 38, "PlimRedFlemkey" },
	{ 45, "PlimCivilian1" }, { 56, "PlimCivilian2" }, { 57, "PlimCivilian3" }, { 2028, "PlimLandingLight" },
	{ 55, "PlimLightColumn" }, { 48, "PlimSpaceship" }, { 47, "PlimAppleTree" }, { 54, "PlimBananaTree" },
	{ 43, "PlimOrangeTree" }, { 29, "PlimTallFlower" }, { 25, "PlimTallFlower2" }, { 31, "PlimSubmergedPlant" },
	{ 41, "PlimChemicalBurner" }, { 34, "PlimChemicalFlask" }, { 35, "PlimGasTank" }, { 37, "PlimFlagOnPole" },
	{ 33, "PlimMineCart" }, { 44, "PlimSlimeFountain" }, { 32, "PlimCavernColumn" }, { 30, "PlimCavernStalagmite" },
	// Kept from the first game.
	{ 3005, "Cacodemon" }, { 2022, "InvulnerabilitySphere" }, { 2023, "Berserk" }, { 83, "Megasphere" },
	{ 2035, "ExplosiveBarrel" }, { 85, "TechLamp" },
};

class PlimData : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{});
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		// The fifth game's definitions read without a complaint.
		EXPECT_EQ(loaded.printed.find("actors/plim/"), std::string::npos) << loaded.printed;
		std::string out = ReadGameMapInfo(dir, "mapinfo/plim.txt");
		EXPECT_EQ(out.find("more than once"), std::string::npos) << out;
		EXPECT_EQ(out.find("Unknown actor class"), std::string::npos) << out;
		R_InitTables();
	}
	void TearDown() override
	{
		players[0] = player_t();
		playeringame[0] = false;
		DThinker::DestroyAllThinkers();
		room.reset();
		TolmEdMap.Clear();
		SpawnableThings.Clear();
		ResetMapInfoState();
	}
	TempDir dir;
	std::unique_ptr<PlayLevel> room;
};

// A map with one thing of every number: each spawns its own class, and nothing is unknown.
TEST_F(PlimData, EveryEditorNumberSpawnsItsClass)
{
	room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 4096));
	ASSERT_TRUE(room->ok);
	ExpectEditorNumbersSpawnTheirClasses(EdNums);
}

// The spawn numbers scripts use give the fifth game's classes.
TEST_F(PlimData, SpawnNumbersNameItsClasses)
{
	const EdNumCase cases[] = { { 4, "FlemoidusCommonus" }, { 11, "MiniZorchRecharge" }, { 27, "LargeZorcher" },
		{ 85, "PlimBlueCard" }, { 145, "LAZDevice" }, { 152, "GlassOfWater" }, { 19, "Cacodemon" } };
	for (const EdNumCase &c : cases)
	{
		const PClass **cls = SpawnableThings.CheckKey(c.ednum);
		ASSERT_NE(cls, nullptr) << c.ednum;
		ASSERT_NE(*cls, nullptr) << c.ednum;
		EXPECT_STREQ((*cls)->TypeName.GetChars(), c.cls) << c.ednum;
	}
}

// One episode of five maps, named from the string table, in one cluster whose text ends the
// game; the game's player, zorchers and zorchpack; the skills and the end sequence exist.
TEST_F(PlimData, TheMapsClusterAndGameInformation)
{
	std::string texts = AllLanguageTexts();
	const char *const maps[] = { "E1M1", "E1M2", "E1M3", "E1M4", "E1M5" };
	for (int m = 0; m < 5; ++m)
	{
		level_info_t *info = FindLevelInfo(maps[m], false);
		ASSERT_NE(info, nullptr) << maps[m];
		EXPECT_EQ(info->cluster, 1) << maps[m];
		EXPECT_TRUE(info->flags & LEVEL_LOOKUPLEVELNAME) << maps[m];
		EXPECT_STREQ(info->LevelName.GetChars(), (std::string("PLIM_") + maps[m]).c_str());
		EXPECT_TRUE(HasString(texts, info->LevelName.GetChars())) << info->LevelName.GetChars();
		if (m < 4)
		{
			EXPECT_STREQ(info->NextMap.GetChars(), maps[m + 1]);
		}
	}
	level_info_t *last = FindLevelInfo("E1M5", false);
	EXPECT_TRUE(last->flags & LEVEL_BARONSPECIAL) << "the flembrane's death opens the way out";
	EXPECT_EQ(last->flags & LEVEL_SPECLOWERFLOORTOHIGHEST, LEVEL_SPECLOWERFLOOR);
	EXPECT_EQ(std::string(last->NextMap.GetChars()).rfind("enDSeQ", 0), 0u) << "the last map ends the game: " << last->NextMap.GetChars();
	EXPECT_EQ(FindLevelInfo("E1M6", false), nullptr);

	cluster_info_t *cluster = FindClusterInfo(1);
	ASSERT_NE(cluster, nullptr);
	EXPECT_TRUE(cluster->flags & CLUSTER_LOOKUPEXITTEXT);
	EXPECT_STREQ(cluster->ExitText.GetChars(), "PLIM_C1TEXT");
	EXPECT_TRUE(HasString(texts, "PLIM_C1TEXT"));

	ASSERT_EQ(AllEpisodes.Size(), 1u);
	EXPECT_STREQ(AllEpisodes[0].map.GetChars(), "E1M1");
	EXPECT_TRUE(AllEpisodes[0].noskillmenu);
	EXPECT_EQ(AllSkills.Size(), 5u);

	ASSERT_EQ(gameinfo.PlayerClasses.Size(), 1u);
	EXPECT_STREQ(gameinfo.PlayerClasses[0].GetChars(), "PlimPlayer");
	EXPECT_STREQ(gameinfo.BackpackType.GetChars(), "Zorchpack");
	EXPECT_STREQ(gameinfo.StatusBar.GetChars(), "sbarinfo/plim.txt");
	EXPECT_NE(IntermissionDescriptors.CheckKey(gameinfo.DefaultEndSequence), nullptr)
		<< gameinfo.DefaultEndSequence.GetChars();
	// Every weapon the slots name is a class of the game.
	std::string mapinfo = ReadResource("mapinfo/plim.txt");
	std::smatch m;
	std::string rest = mapinfo;
	int named = 0;
	while (std::regex_search(rest, m, std::regex("weaponslot = \\d, ([^\n]*)")))
	{
		std::string list = m[1];
		std::smatch w;
		while (std::regex_search(list, w, std::regex("\"([A-Za-z0-9]+)\"")))
		{
			EXPECT_NE(Class(w[1].str().c_str()), nullptr) << w[1];
			EXPECT_EQ(w[1].str().find("Shotgun"), std::string::npos) << "a first-game weapon in a slot";
			++named;
			list = w.suffix();
		}
		rest = m.suffix();
	}
	EXPECT_EQ(named, 9);
}

// The flemoids: the two smallest only attack at close range, the flembrane never moves, and each
// keeps the health of the monster it stands in for.
TEST_F(PlimData, TheFlemoidsKeepTheGamesFacts)
{
	struct Case { const char *cls; int health; bool missile; bool melee; int speed; };
	const Case cases[] = {
		{ "FlemoidusCommonus", 20, false, true, 8 },
		{ "FlemoidusBipedicus", 30, false, true, 8 },
		{ "ArmoredFlemoidusBipedicus", 60, true, true, 8 },
		{ "FlemoidusCycloptisCommonus", 150, false, true, 10 },
		{ "Flembrane", 1000, true, true, 0 },
	};
	for (const Case &c : cases)
	{
		AActor *d = Defaults(c.cls);
		ASSERT_NE(d, nullptr) << c.cls;
		EXPECT_EQ(d->health, c.health) << c.cls;
		EXPECT_EQ(d->Speed, c.speed * FRACUNIT) << c.cls;
		const PClass *cls = Class(c.cls);
		EXPECT_EQ(cls->ActorInfo->FindState(NAME_Missile) != nullptr, c.missile) << c.cls;
		EXPECT_EQ(cls->ActorInfo->FindState(NAME_Melee) != nullptr, c.melee) << c.cls;
		const char *own = cls->Meta.GetMetaString(AMETA_Obituary);
		const char *parents = cls->ParentClass->Meta.GetMetaString(AMETA_Obituary);
		ASSERT_NE(own, nullptr) << c.cls;
		ASSERT_NE(parents, nullptr) << c.cls;
		EXPECT_STRNE(own, parents) << c.cls << " has its own obituary";
	}
	EXPECT_TRUE(Defaults("Flembrane")->flags4 & MF4_BOSSDEATH) << "its death ends the last map";
	EXPECT_EQ(Defaults("Flembrane")->height, 100 * FRACUNIT);
}

int BossActions, BossActionTag, BossActionSpeed;
int CountBossAction(line_t *, AActor *, bool, int arg1, int arg2, int, int, int)
{
	++BossActions;
	BossActionTag = arg1;
	BossActionSpeed = arg2;
	return 1;
}

// The last map's flembrane, when the last of its kind dies, lowers the floor tagged 666 as the
// first game's barons do; another class dying there does nothing.
TEST_F(PlimData, TheFlembranesDeathLowersTheLastMapsFloor)
{
	level_info_t *info = FindLevelInfo("E1M5", false);
	ASSERT_NE(info, nullptr);
	int special = P_FindLineSpecial("Floor_LowerToLowest");
	ASSERT_NE(special, 0);
	room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 1024));
	ASSERT_TRUE(room->ok);
	level_info_t *savedinfo = level.info;
	DWORD savedflags = level.flags;
	level.info = info;
	level.flags = info->flags;
	lnSpecFunc saved = LineSpecials[special];
	LineSpecials[special] = CountBossAction;
	BossActions = 0;
	players[0] = player_t();
	playeringame[0] = true;
	players[0].health = 100;

	AActor *demon = AActor::StaticSpawn(Class("FlemoidusCycloptisCommonus"), 64 * FRACUNIT, 64 * FRACUNIT, 0, NO_REPLACE);
	demon->health = 0;
	A_BossDeath(demon);
	EXPECT_EQ(BossActions, 0);
	AActor *first = AActor::StaticSpawn(Class("Flembrane"), 256 * FRACUNIT, 256 * FRACUNIT, 0, NO_REPLACE);
	AActor *second = AActor::StaticSpawn(Class("Flembrane"), 700 * FRACUNIT, 700 * FRACUNIT, 0, NO_REPLACE);
	first->health = 0;
	A_BossDeath(first);
	EXPECT_EQ(BossActions, 0) << "another flembrane lives";
	second->health = 0;
	A_BossDeath(second);
	EXPECT_EQ(BossActions, 1);
	EXPECT_EQ(BossActionTag, 666);
	EXPECT_EQ(BossActionSpeed, 8);

	LineSpecials[special] = saved;
	level.info = savedinfo;
	level.flags = savedflags;
}

// The warrior starts with the bootspoon, the mini zorcher and fifty mini zorch; a recharge picked
// up fills the same ammunition the mini zorcher fires.
TEST_F(PlimData, ThePlayerStartsWithTheGamesItems)
{
	room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 512));
	ASSERT_TRUE(room->ok);
	players[0] = player_t();
	playeringame[0] = true;
	APlayerPawn *body = static_cast<APlayerPawn *>(
		AActor::StaticSpawn(Class("PlimPlayer"), 256 * FRACUNIT, 256 * FRACUNIT, SPAWNZ_FLOOR, NO_REPLACE));
	body->player = &players[0];
	players[0].mo = body;
	players[0].health = body->health;
	players[0].playerState = PST_LIVE;
	players[0].nextWeapon = WP_NOCHANGE;
	body->GiveDefaultInventory();
	EXPECT_EQ(body->health, 100);
	ASSERT_NE(body->FindInventory(Class("Bootspoon")), nullptr);
	ASSERT_NE(body->FindInventory(Class("MiniZorcher")), nullptr);
	EXPECT_EQ(body->FindInventory(Class("Pistol")), nullptr) << "the first game's pistol is not given";
	ASSERT_NE(body->FindInventory(Class("Clip")), nullptr);
	EXPECT_EQ(body->FindInventory(Class("Clip"))->Amount, 50);
	EXPECT_EQ(players[0].nextWeapon, body->FindInventory(Class("MiniZorcher")));

	AInventory *recharge = static_cast<AInventory *>(Spawn("MiniZorchRecharge"));
	ASSERT_NE(recharge, nullptr);
	EXPECT_TRUE(recharge->CallTryPickup(body));
	EXPECT_GT(body->FindInventory(Class("Clip"))->Amount, 50);
	EXPECT_EQ(body->FindInventory(Class("MiniZorchRecharge")), nullptr) << "zorch is the clip it stands for";

	players[0].mo = nullptr;
	body->player = nullptr;
	body->Destroy();
}

// Each row: a lock number of the fifth game's maps, the keys held, and whether the lock opens.
const LockCase LockCases[] = {
	{ 1, { "PlimRedCard" }, true }, { 1, { "PlimRedFlemkey" }, false }, { 2, { "PlimBlueCard" }, true },
	{ 3, { "PlimYellowCard" }, true }, { 4, { "PlimRedFlemkey" }, true }, { 5, { "PlimBlueFlemkey" }, true },
	{ 6, { "PlimYellowFlemkey" }, true }, { 6, { "PlimYellowCard" }, false }, { 2, {}, false },
	{ 100, { "PlimBlueFlemkey" }, true },
};

// The engine's lock definitions, read in the fifth game: the first game's own are dropped and the
// fifth game's open with its keys.
TEST_F(PlimData, TheGamesKeysOpenItsLocks)
{
	int savedgame = gameinfo.gametype;
	gameinfo.gametype = GAME_Plim;
	room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 256));
	ASSERT_TRUE(room->ok);
	ASSERT_EQ(ReadLockResources({ "lockdefs.txt", "filter/game-Plim/lockdefs.txt" }), "");
	// The keys are numbered in the order the first game's are, so the status bar's key slots
	// (by number: 1 and 4 red, 2 and 5 blue, 3 and 6 yellow) show them.
	const char *const numbered[] = { "PlimRedCard", "PlimBlueCard", "PlimYellowCard", "PlimRedFlemkey",
		"PlimBlueFlemkey", "PlimYellowFlemkey" };
	for (int k = 0; k < 6; ++k)
	{
		EXPECT_EQ(static_cast<AKey *>(Defaults(numbered[k]))->KeyOrder, k + 1) << numbered[k];
	}
	EXPECT_EQ(static_cast<AKey *>(Defaults("BlueCard"))->KeyOrder, 0) << "the first game's locks are dropped";
	ExpectLockCases("PlimPlayer", LockCases);
	ClearLocks();
	gameinfo.gametype = savedgame;
}

// Every text the fifth game's definitions name is in the string table's files.
TEST_F(PlimData, EveryTextItNamesExists)
{
	std::string texts = AllLanguageTexts();
	std::string all;
	for (const auto &entry : std::filesystem::directory_iterator(ResourcesPath() + "/actors/plim"))
	{
		all += ReadResource("actors/plim/" + entry.path().filename().string());
	}
	all += ReadResource("filter/game-Plim/lockdefs.txt");
	all += ReadResource("mapinfo/plim.txt");
	std::smatch m;
	int found = 0;
	while (std::regex_search(all, m, std::regex("\"\\$([A-Z0-9_]+)\"")))
	{
		EXPECT_TRUE(HasString(texts, m[1])) << m[1];
		++found;
		all = m.suffix();
	}
	EXPECT_GT(found, 60);
}

}
