// The first game's data in the engine's archive: the MAPINFO of both releases gives every editor
// number of its items, weapons, keys and marines a class that spawns, and skills whose damage
// factors reach the damage code; the player class starts with the game's items.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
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

#include "a_pickups.h"
#include "actor.h"
#include "c_cvars.h"
#include "d_player.h"
#include "mapdata.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "g_mapinfo.h"
#include "info.h"
#include "p_interaction.h"
#include "p_mapthings.h"
#include "p_things.h"
#include "r_main.h"
#include "w_wad.h"

using namespace testsupport;

namespace
{


// A marine body in player slot 0, alive, standing in the middle of the room, bringing up nothing.
APlayerPawn *Marine()
{
	players[0] = player_t();
	playeringame[0] = true;
	APlayerPawn *body = static_cast<APlayerPawn *>(
		AActor::StaticSpawn(Class("TolmPlayer"), 256 * FRACUNIT, 256 * FRACUNIT, SPAWNZ_FLOOR, NO_REPLACE));
	body->player = &players[0];
	players[0].mo = body;
	players[0].health = body->health;
	players[0].playerState = PST_LIVE;
	players[0].nextWeapon = WP_NOCHANGE;
	return body;
}

// The body leaves its slot and the world.
void Dismiss(APlayerPawn *body)
{
	players[0].mo = nullptr;
	body->player = nullptr;
	body->Destroy();
}

// The published editor numbers of the first game's items, weapons and keys, and the marines'.
struct EdNumCase { int ednum; const char *cls; };
const EdNumCase EdNums[] = {
	{ 5, "BlueCard" }, { 6, "YellowCard" }, { 13, "RedCard" }, { 38, "RedSkull" }, { 39, "YellowSkull" },
	{ 40, "BlueSkull" }, { 8, "Backpack" }, { 17, "CellPack" }, { 82, "SuperShotgun" }, { 83, "Megasphere" },
	{ 2001, "Shotgun" }, { 2002, "Chaingun" }, { 2003, "RocketLauncher" }, { 2004, "PlasmaRifle" },
	{ 2005, "Chainsaw" }, { 2006, "BFG9000" }, { 2007, "Clip" }, { 2008, "Shell" }, { 2010, "RocketAmmo" },
	{ 2011, "Stimpack" }, { 2012, "Medikit" }, { 2013, "Soulsphere" }, { 2014, "HealthBonus" },
	{ 2015, "ArmorBonus" }, { 2018, "GreenArmor" }, { 2019, "BlueArmor" }, { 2022, "InvulnerabilitySphere" },
	{ 2023, "Berserk" }, { 2024, "BlurSphere" }, { 2025, "RadSuit" }, { 2026, "Allmap" }, { 2045, "Infrared" },
	{ 2046, "RocketBox" }, { 2047, "Cell" }, { 2048, "ClipBox" }, { 2049, "ShellBox" },
	{ 9100, "ScriptedMarine" }, { 9101, "MarineFist" }, { 9102, "MarineBerserk" }, { 9103, "MarineChainsaw" },
	{ 9104, "MarinePistol" }, { 9105, "MarineShotgun" }, { 9106, "MarineSSG" }, { 9107, "MarineChaingun" },
	{ 9108, "MarineRocket" }, { 9109, "MarinePlasma" }, { 9110, "MarineRailgun" }, { 9111, "MarineBFG" },
};

class TolmData : public ::testing::TestWithParam<const char *>
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{});
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		// The first game's definitions read without a complaint.
		for (const char *file : { "tolmweapons", "tolmammo", "tolmhealth", "tolmartifacts", "tolmkeys", "tolmplayer",
			"scriptedmarine" })
		{
			EXPECT_EQ(loaded.printed.find(std::string("actors/tolm/") + file), std::string::npos) << loaded.printed;
		}
		EXPECT_EQ(loaded.printed.find("'Grenade'"), std::string::npos) << loaded.printed;
		// The release's MAPINFO as the engine's archive holds it, with every file it may include.
		std::string out = ReadGameMapInfo(dir, GetParam());
		EXPECT_EQ(out.find("Unknown actor class"), std::string::npos) << out;
		R_InitTables();
	}
	void TearDown() override
	{
		SetSkill(2);
		players[0] = player_t();
		playeringame[0] = false;
		DThinker::DestroyAllThinkers();
		room.reset();
		TolmEdMap.Clear();
		SpawnableThings.Clear();
		ResetMapInfoState();
	}
	static void SetSkill(int skill)
	{
		UCVarValue v;
		v.Int = skill;
		FindCVar("skill", nullptr)->ForceSet(v, CVT_Int);
	}
	TempDir dir;
	std::unique_ptr<PlayLevel> room;
};

// A map with one thing of every number: each spawns its own class, and nothing is unknown.
TEST_P(TolmData, EveryEditorNumberSpawnsItsClass)
{
	room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 4096));
	ASSERT_TRUE(room->ok);
	SetSkill(2);
	ExpectEditorNumbersSpawnTheirClasses(EdNums);
}

// Every editor number the first game's maps use, both releases, has a class or a start in the
// release's numbers: the two halves of the game's data (monsters and decorations, items and
// weapons) together leave no map thing unknown.
TEST_P(TolmData, EveryPublishedEditorNumberIsKnown)
{
	// Starts (player 1 to 4, deathmatch) are the map loader's own; 14 is the shared teleport
	// destination.
	const int numbers[] = { 1, 2, 3, 4, 11,
		// Monsters, the boss brain and its parts, the second release's monsters.
		7, 9, 16, 58, 64, 65, 66, 67, 68, 69, 71, 72, 84, 87, 88, 89, 3001, 3002, 3003, 3004, 3005, 3006,
		// Weapons, ammunition, health, armour, power-ups and keys.
		5, 6, 8, 13, 17, 38, 39, 40, 82, 83, 2001, 2002, 2003, 2004, 2005, 2006, 2007, 2008, 2010, 2011,
		2012, 2013, 2014, 2015, 2018, 2019, 2022, 2023, 2024, 2025, 2026, 2035, 2045, 2046, 2047, 2048, 2049,
		// Decorations, lights and the dead.
		10, 12, 14, 15, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 41, 42,
		43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 59, 60, 61, 62, 63, 70, 73, 74, 75, 76,
		77, 78, 79, 80, 81, 85, 86, 2028 };
	// The teleport destination carries its number in its own definition.
	ASSERT_NE(Info("TeleportDest"), nullptr);
	EXPECT_EQ(Info("TeleportDest")->TolmEdNum, 14);
	for (int n : numbers)
	{
		if (n == 14) continue;
		FTolmEdEntry *entry = TolmEdMap.CheckKey(n);
		ASSERT_NE(entry, nullptr) << n << " is unknown";
		EXPECT_TRUE(entry->Type != nullptr || entry->Special != 0 || n <= 4 || n == 11) << n;
	}
}

// The spawn numbers that scripts use name existing classes.
TEST_P(TolmData, SpawnNumbersNameClasses)
{
	struct Case { int num; const char *cls; };
	const Case cases[] = { { 11, "Clip" }, { 27, "Shotgun" }, { 127, "Rocket" }, { 145, "BFG9000" }, { 152, "HealthBonus" } };
	for (const Case &c : cases)
	{
		const PClass **cls = SpawnableThings.CheckKey(c.num);
		ASSERT_NE(cls, nullptr) << c.num;
		ASSERT_NE(*cls, nullptr) << c.num;
		EXPECT_STREQ((*cls)->TypeName.GetChars(), c.cls) << c.num;
	}
}

// The skills' damage factors reach the damage a player takes: half on the easiest skill, the full
// amount on the others.
TEST_P(TolmData, SkillsGiveTheirDamageFactors)
{
	ASSERT_EQ(AllSkills.Size(), 5u);
	room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 512));
	ASSERT_TRUE(room->ok);
	const int expected[5] = { 10, 20, 20, 20, 20 };
	for (int skill = 0; skill < 5; ++skill)
	{
		SetSkill(skill);
		APlayerPawn *body = Marine();
		P_DamageMobj(body, nullptr, nullptr, 20, NAME_None);
		EXPECT_EQ(100 - body->health, expected[skill]) << "skill " << skill;
		Dismiss(body);
	}
}

// The fifth skill makes the monsters fast: the demon runs and bites at twice the pace, and missiles
// fly faster; the other skills leave them as they are. A skill's health factors and slowness apply
// to the monsters spawned under it.
TEST_P(TolmData, SkillsMakeMonstersFastSlowAndTougher)
{
	ASSERT_EQ(AllSkills.Size(), 5u);
	room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 1024));
	ASSERT_TRUE(room->ok);
	for (int skill = 0; skill < 5; ++skill)
	{
		SetSkill(skill);
		AActor *demon = AActor::StaticSpawn(Class("Demon"), 512 * FRACUNIT, 512 * FRACUNIT, SPAWNZ_FLOOR, NO_REPLACE);
		bool fast = skill == 4;
		EXPECT_EQ(demon->isFast(), fast) << "skill " << skill;
		EXPECT_EQ(demon->GetTics(demon->FindState(NAME_See)), fast ? 1 : 2) << "skill " << skill;
		EXPECT_EQ(demon->GetTics(demon->FindState(NAME_Melee)), fast ? 4 : 8) << "skill " << skill;
		EXPECT_EQ(demon->GetTics(demon->SpawnState), 10) << "skill " << skill;
		demon->Destroy();
	}

	FSkillInfo tough;
	tough.Name = "tough";
	tough.MonsterHealth = 2 * FRACUNIT;
	tough.FriendlyHealth = FRACUNIT / 2;
	tough.SlowMonsters = true;
	AllSkills.Push(tough);
	SetSkill(5);
	AActor *demon = AActor::StaticSpawn(Class("Demon"), 512 * FRACUNIT, 512 * FRACUNIT, SPAWNZ_FLOOR, NO_REPLACE);
	EXPECT_EQ(demon->SpawnHealth(), 300);
	EXPECT_TRUE(demon->isSlow());
	demon->flags |= MF_FRIENDLY;
	EXPECT_EQ(demon->SpawnHealth(), 75);
	demon->Destroy();
	AllSkills.Pop(tough);
}

// A skill may name itself for the player's class, by the class's display name.
TEST_P(TolmData, ASkillNamesItselfForThePlayersClass)
{
	room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 512));
	ASSERT_TRUE(room->ok);
	FSkillInfo bloody;
	bloody.Name = "bloody";
	bloody.MenuName = "Bloody";
	bloody.MenuNamesForPlayerClass[GetPrintableDisplayName(Class("TolmPlayer"))] = "Bloody for marines";
	AllSkills.Push(bloody);
	SetSkill(int(AllSkills.Size()) - 1);
	players[0].mo = nullptr;
	EXPECT_STREQ(G_SkillName(), "Bloody") << "no body yet";
	APlayerPawn *body = Marine();
	EXPECT_STREQ(G_SkillName(), "Bloody for marines");
	Dismiss(body);
	AllSkills.Pop(bloody);
}

// The marine starts with the fist, the pistol and fifty bullets, and brings the pistol up.
TEST_P(TolmData, PlayerClassStartsWithTheGamesItems)
{
	room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 512));
	ASSERT_TRUE(room->ok);
	SetSkill(2);
	APlayerPawn *body = Marine();
	ASSERT_NE(body, nullptr);
	body->GiveDefaultInventory();
	EXPECT_EQ(body->health, 100);
	ASSERT_NE(body->FindInventory(Class("Fist")), nullptr);
	ASSERT_NE(body->FindInventory(Class("Pistol")), nullptr);
	ASSERT_NE(body->FindInventory(Class("Clip")), nullptr);
	EXPECT_EQ(body->FindInventory(Class("Clip"))->Amount, 50);
	EXPECT_EQ(players[0].nextWeapon, body->FindInventory(Class("Pistol"))) << "the pistol comes up first";
	Dismiss(body);
}

INSTANTIATE_TEST_SUITE_P(BothReleases, TolmData, ::testing::Values("mapinfo/tolm1.txt", "mapinfo/tolm2.txt"));

}

#include "s_sound.h"
#include "support/sounddefs.h"

namespace
{

// The first game's sound names read without complaint, and the names the weapon actions and items
// play reach the game's lumps.
TEST(TolmSounds, WeaponAndItemSoundsReachTheirLumps)
{
	std::string text = ReadResource("filter/game-TolmPlim/sndinfo.txt");
	ASSERT_FALSE(text.empty());
	// A lump of one byte for every lump name the text gives.
	std::vector<ArchiveEntry> lumps;
	std::istringstream lines(text);
	std::string line;
	while (std::getline(lines, line))
	{
		std::istringstream words(line);
		std::vector<std::string> w;
		std::string word;
		while (words >> word) w.push_back(word);
		std::string lump;
		if (w.size() == 2 && w[0][0] != '$' && w[0][0] != '/') lump = w[1];
		else if (w.size() == 5 && w[0] == "$playersound") lump = w[4];
		if (lump.empty() || lump[0] == '*') continue;
		for (char &ch : lump) ch = char(toupper(ch));
		bool have = false;
		for (const ArchiveEntry &e : lumps) have = have || e.name == lump;
		if (!have) lumps.push_back({ lump, "x" });
	}
	lumps.push_back({ "SNDINFO", text });
	TempDir dir;
	SoundDefsResult result = LoadSoundDefs(dir, lumps);
	EXPECT_EQ(result.error, "");
	EXPECT_EQ(result.printed.find("rror"), std::string::npos) << result.printed;
	struct Case { const char *sound; const char *lump; };
	const Case cases[] = {
		{ "weapons/pistol", "DSPISTOL" }, { "weapons/shotgf", "DSSHOTGN" }, { "weapons/sshotf", "DSDSHTGN" },
		{ "weapons/sshoto", "DSDBOPN" }, { "weapons/sshotl", "DSDBLOAD" }, { "weapons/sshotc", "DSDBCLS" },
		{ "weapons/chngun", "DSPISTOL" }, { "weapons/sawup", "DSSAWUP" }, { "weapons/sawidle", "DSSAWIDL" },
		{ "weapons/sawfull", "DSSAWFUL" }, { "weapons/sawhit", "DSSAWHIT" }, { "weapons/rocklf", "DSRLAUNC" },
		{ "weapons/rocklx", "DSBAREXP" }, { "weapons/plasmaf", "DSPLASMA" }, { "weapons/plasmax", "DSFIRXPL" },
		{ "weapons/bfgf", "DSBFG" }, { "weapons/bfgx", "DSRXPLOD" }, { "misc/w_pkup", "DSWPNUP" },
		{ "misc/p_pkup", "DSGETPOW" }, { "misc/i_pkup", "DSITEMUP" }, { "misc/k_pkup", "DSITEMUP" },
		{ "misc/ammo_pkup", "DSITEMUP" }, { "misc/health_pkup", "DSITEMUP" }, { "misc/armor_pkup", "DSITEMUP" },
	};
	for (const Case &c : cases)
	{
		int id = S_FindSound(c.sound);
		ASSERT_NE(id, 0) << c.sound;
		EXPECT_EQ(S_sfx[id].LumpNum, Wads.CheckNumForName(c.lump)) << c.sound;
	}
	UnloadSoundDefs();
}

}

#include "c_bind.h"

namespace
{

// The first game's default keys: every key name is one the engine knows, and the movement, fire,
// use, weapon and automap keys do what the game's players expect.
TEST(TolmKeys, DefaultBindingsOfTheGame)
{
	std::string text = ReadResource("filter/game-TolmPlim/defbinds.txt");
	ASSERT_FALSE(text.empty());
	TempDir dir;
	LoadWads(dir, { { { "DEFBINDS", text } } });
	C_UnbindAll();
	C_BindDefaults();
	EXPECT_STREQ(Bindings.GetBinding(0).GetChars(), "") << "a key name the engine does not know";
	EXPECT_STREQ(AutomapBindings.GetBinding(0).GetChars(), "");
	struct Case { const char *key; const char *command; bool automap; };
	const Case cases[] = {
		{ "uparrow", "+forward", false }, { "w", "+forward", false }, { "ctrl", "+attack", false },
		{ "mouse1", "+attack", false }, { "space", "+use", false }, { "shift", "+speed", false },
		{ "alt", "+strafe", false }, { "1", "slot 1", false }, { "7", "slot 7", false },
		{ "tab", "togglemap", false }, { "`", "toggleconsole", false }, { "escape", "menu_main", false },
		{ "f2", "menu_save", false }, { "f3", "menu_load", false }, { "pause", "pause", false },
		{ "f", "am_togglefollow", true }, { "g", "am_togglegrid", true }, { "=", "+am_zoomin", true },
	};
	for (const Case &c : cases)
	{
		const FKeyBindings &b = c.automap ? AutomapBindings : Bindings;
		EXPECT_STREQ(b.GetBinding(GetConfigKeyFromName(c.key)).GetChars(), c.command) << c.key;
	}
	C_UnbindAll();
	Wads.DeleteAll();
}

}

namespace
{

// What each of the first game's pickups gives a marine with 50 health, no armour and no ammunition,
// on a skill that scales nothing: health, armour, one item and its amount, one power (or null).
struct PickupCase
{
	const char *item;
	int health;
	int armor;
	const char *gets;
	int amount;
	const char *power;
};
const PickupCase PickupCases[] = {
	{ "HealthBonus", 51, 0, nullptr, 0, nullptr },
	{ "Stimpack", 60, 0, nullptr, 0, nullptr },
	{ "Medikit", 75, 0, nullptr, 0, nullptr },
	{ "Soulsphere", 150, 0, nullptr, 0, nullptr },
	{ "Megasphere", 200, 200, nullptr, 0, nullptr },
	{ "ArmorBonus", 50, 1, nullptr, 0, nullptr },
	{ "GreenArmor", 50, 100, nullptr, 0, nullptr },
	{ "BlueArmor", 50, 200, nullptr, 0, nullptr },
	{ "Berserk", 100, 0, nullptr, 0, "PowerStrength" },
	{ "InvulnerabilitySphere", 50, 0, nullptr, 0, "PowerInvulnerable" },
	{ "BlurSphere", 50, 0, nullptr, 0, "PowerInvisibility" },
	{ "RadSuit", 50, 0, nullptr, 0, "PowerIronFeet" },
	{ "Infrared", 50, 0, nullptr, 0, "PowerLightAmp" },
	{ "Clip", 50, 0, "Clip", 10, nullptr },
	{ "ClipBox", 50, 0, "Clip", 50, nullptr },
	{ "Shell", 50, 0, "Shell", 4, nullptr },
	{ "ShellBox", 50, 0, "Shell", 20, nullptr },
	{ "RocketAmmo", 50, 0, "RocketAmmo", 1, nullptr },
	{ "RocketBox", 50, 0, "RocketAmmo", 5, nullptr },
	{ "Cell", 50, 0, "Cell", 20, nullptr },
	{ "CellPack", 50, 0, "Cell", 100, nullptr },
	{ "Backpack", 50, 0, "Clip", 10, nullptr },
	{ "Shotgun", 50, 0, "Shell", 8, nullptr },
	{ "SuperShotgun", 50, 0, "Shell", 8, nullptr },
	{ "Chaingun", 50, 0, "Clip", 20, nullptr },
	{ "RocketLauncher", 50, 0, "RocketAmmo", 2, nullptr },
	{ "PlasmaRifle", 50, 0, "Cell", 40, nullptr },
	{ "BFG9000", 50, 0, "Cell", 40, nullptr },
	{ "Chainsaw", 50, 0, "Chainsaw", 1, nullptr },
	{ "BlueCard", 50, 0, "BlueCard", 1, nullptr },
	{ "RedSkull", 50, 0, "RedSkull", 1, nullptr },
};

}

TEST(TolmPickups, EachGivesWhatTheGameGives)
{
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{});
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	AllSkills.Clear();
	AllSkills.Push(FSkillInfo());
	{
		PlayLevel room(RoomGrid(1, 1, 512));
		ASSERT_TRUE(room.ok);
		for (const PickupCase &c : PickupCases)
		{
			APlayerPawn *body = Marine();
			body->health = players[0].health = 50;
			AInventory *item = static_cast<AInventory *>(
				AActor::StaticSpawn(Class(c.item), 300 * FRACUNIT, 256 * FRACUNIT, SPAWNZ_FLOOR, NO_REPLACE));
			ASSERT_NE(item, nullptr) << c.item;
			EXPECT_TRUE(item->CallTryPickup(body)) << c.item;
			EXPECT_EQ(body->health, c.health) << c.item;
			AInventory *armor = body->FindInventory(Class("BasicArmor"));
			EXPECT_EQ(armor != nullptr ? armor->Amount : 0, c.armor) << c.item;
			if (c.gets != nullptr)
			{
				AInventory *got = body->FindInventory(Class(c.gets));
				ASSERT_NE(got, nullptr) << c.item;
				EXPECT_EQ(got->Amount, c.amount) << c.item;
			}
			if (c.power != nullptr)
			{
				EXPECT_NE(body->FindInventory(Class(c.power)), nullptr) << c.item;
			}
			if (strcmp(c.item, "Backpack") == 0)
			{
				EXPECT_EQ(body->FindInventory(Class("Clip"))->MaxAmount, 400) << "the backpack doubles the limits";
				ASSERT_NE(body->FindInventory(Class("Cell")), nullptr);
				EXPECT_EQ(body->FindInventory(Class("Cell"))->MaxAmount, 600);
			}
			Dismiss(body);
		}
		players[0] = player_t();
		playeringame[0] = false;
		DThinker::DestroyAllThinkers();
	}
	AllSkills.Clear();
}

#include "a_keys.h"
#include "engineerrors.h"
#include "gi.h"
#include "sc_man.h"

namespace
{

// Each row: a lock number the first game's maps use, the keys held, and whether the lock opens.
const LockCase LockCases[] = {
	{ 1, { "RedCard" }, true }, { 1, { "RedSkull" }, false }, { 2, { "BlueCard" }, true },
	{ 3, { "YellowCard" }, true }, { 4, { "RedSkull" }, true }, { 5, { "BlueSkull" }, true },
	{ 6, { "YellowSkull" }, true }, { 6, { "YellowCard" }, false },
	{ 100, {}, false }, { 100, { "BlueSkull" }, true },
	{ 129, { "RedSkull" }, true }, { 130, { "BlueCard" }, true }, { 131, { "YellowSkull" }, true },
	{ 131, { "RedCard" }, false },
	{ 229, { "RedSkull", "BlueCard", "YellowCard" }, true }, { 229, { "RedSkull", "BlueCard" }, false },
	{ 101, { "RedSkull", "BlueCard", "YellowCard", "RedCard", "BlueSkull" }, false },
	{ 101, { "RedSkull", "BlueCard", "YellowCard", "RedCard", "BlueSkull", "YellowSkull" }, true },
};

}

// The engine's lock definitions open the first game's locks with its keys.
TEST(TolmLocks, TheGamesKeysOpenItsLocks)
{
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{});
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	int savedgame = gameinfo.gametype;
	gameinfo.gametype = GAME_Tolm;
	{
		PlayLevel room(RoomGrid(1, 1, 256));
		ASSERT_TRUE(room.ok);
		ASSERT_EQ(ReadLockResources({ "lockdefs.txt" }), "");
		ExpectLockCases("TolmPlayer", LockCases);
		ClearLocks();
		DThinker::DestroyAllThinkers();
	}
	gameinfo.gametype = savedgame;
}
