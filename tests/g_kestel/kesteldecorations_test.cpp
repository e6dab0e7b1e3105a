// The fourth game's decorations, its remaining pickups and its keys in the engine's archive: every
// editor number spawns its class showing the game's sprite, hung things hang, looping ones loop;
// barrels burst and hurt, things the story needs destroyed fall and move the quest on, and the
// pickups give what they give with their messages. Every sound they name is one the game defines.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/gamemapinfo.h"
#include "support/ednumthings.h"
#include "support/mapinfo.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/tempfile.h"

#include "a_pickups.h"
#include "actor.h"
#include "d_player.h"
#include "mapdata.h"
#include "gamedef.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "g_mapinfo.h"
#include "gstrings.h"
#include "info.h"
#include "m_random.h"
#include "p_interaction.h"
#include "p_mapthings.h"
#include "p_things.h"
#include "p_conversation.h"
#include "r_defs.h"
#include "r_main.h"

using namespace testsupport;

namespace
{


const char Hero[] = "actor Hero : PlayerPawn { radius 16 height 56 health 100 player.maxhealth 100 states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n";
const char Dummy[] = "actor Dummy { +SOLID +SHOOTABLE health 100 radius 16 height 56 mass 100 states {\n"
	" Spawn:\n  TNT1 A -1\n  stop\n }\n}\n";

// The published editor numbers of the fourth game's decorations, its remaining pickups and keys,
// with the sprite each shows first.
struct EdNumCase { int ednum; const char *cls; const char *sprite; };
const EdNumCase EdNums[] = {
	// Things to shoot
	{ 82, "WoodenBarrel", "BARW" }, { 94, "ExplosiveBarrel2", "BART" }, { 92, "PowerCrystal", "CRYS" },
	{ 182, "Computer", "SECR" }, { 45, "Piston", "PSTN" }, { 27, "CeilingTurret", "TURT" },
	{ 26, "EntityNest", "NEST" }, { 23, "TeleportSwirl", "TELP" },
	// Tanks and small things
	{ 209, "Tank1", "TNK1" }, { 210, "Tank2", "TNK2" }, { 211, "Tank3", "TNK3" }, { 213, "Tank4", "TNK4" },
	{ 214, "Tank5", "TNK5" }, { 229, "Tank6", "TNK6" }, { 2014, "WaterBottle", "WATR" }, { 164, "Mug", "MUGG" },
	{ 165, "Pot", "VAZE" }, { 188, "Pitcher", "VAZE" }, { 189, "Stool", "STOL" }, { 190, "MetalPot", "MPOT" },
	{ 191, "Tub", "TUB1" }, { 194, "Anvil", "ANVL" }, { 68, "Tray", "TRAY" }, { 228, "AmmoFiller", "AFED" },
	{ 216, "SigilBanner", "SBAN" }, { 217, "RebelBoots", "BOTR" }, { 218, "RebelHelmet", "HATR" },
	{ 219, "RebelShirt", "TOPR" },
	// Lights and fires
	{ 95, "LightSilverFluorescent", "LITS" }, { 96, "LightBrownFluorescent", "LITB" },
	{ 97, "LightGoldFluorescent", "LITG" }, { 2028, "LightGlobe", "LITE" }, { 28, "CageLight", "CAGE" },
	{ 43, "OutsideLamp", "LAMP" }, { 46, "PoleLantern", "LANT" }, { 196, "TechLampSilver", "TECH" },
	{ 197, "TechLampBrass", "TECH" }, { 34, "KestelCandle", "KNDL" }, { 35, "KestelCandelabra", "CLBR" },
	{ 70, "KestelBurningBarrel", "BBAR" }, { 105, "BurningBowl", "BOWL" }, { 106, "BurningBrazier", "BRAZ" },
	{ 107, "SmallTorchLit", "TRHL" }, { 108, "SmallTorchUnlit", "TRHO" }, { 111, "MediumTorch", "LTRH" },
	{ 47, "LargeTorch", "LMPC" }, { 50, "HugeTorch", "LOGS" },
	// Pillars, statues, hanging things
	{ 48, "PillarTechno", "MONI" }, { 54, "PillarAztec", "STEL" }, { 55, "PillarAztecDamaged", "STLA" },
	{ 56, "PillarAztecRuined", "STLE" }, { 57, "PillarHugeTech", "HUGE" }, { 227, "PillarAlienPower", "APOW" },
	{ 110, "Statue", "STAT" }, { 44, "StatueRuined", "DSTA" }, { 69, "BarricadeColumn", "BARC" },
	{ 63, "ChimneyStack", "STAK" }, { 109, "CeilingChain", "CHAN" }, { 117, "SurgeryCrab", "CRAB" },
	// Caves and rubble
	{ 98, "SStalactiteBig", "STLG" }, { 161, "SStalactiteSmall", "STLG" }, { 160, "SStalagmiteBig", "STLG" },
	{ 163, "SStalagmiteSmall", "STLG" }, { 159, "CavePillarTop", "STLG" }, { 162, "CavePillarBottom", "STLG" },
	{ 99, "SRock1", "ROK1" }, { 100, "SRock2", "ROK2" }, { 101, "SRock3", "ROK3" }, { 102, "SRock4", "ROK4" },
	{ 29, "Rubble1", "RUB1" }, { 30, "Rubble2", "RUB2" }, { 31, "Rubble3", "RUB3" }, { 32, "Rubble4", "RUB4" },
	{ 36, "Rubble5", "RUB5" }, { 37, "Rubble6", "RUB6" }, { 41, "Rubble7", "RUB7" }, { 42, "Rubble8", "RUB8" },
	// Trees and bushes
	{ 51, "PalmTree", "TREE" }, { 202, "BigTree2", "TREE" }, { 203, "PottedTree", "TREE" },
	{ 33, "TreeStub", "TRET" }, { 60, "ShortBush", "BUSH" }, { 62, "TallBush", "SHRB" },
	// Water and alien growths
	{ 53, "WaterDrip", "CDRP" }, { 103, "WaterDropOnFloor", "DRIP" }, { 104, "WaterfallSplash", "SPLH" },
	{ 112, "WaterFountain", "WTFT" }, { 215, "StickInWater", "LOGW" }, { 221, "AlienBubbleColumn", "BUBB" },
	{ 222, "AlienFloorBubble", "BUBF" }, { 223, "AlienCeilingBubble", "BUBC" }, { 224, "AlienAspClimber", "ASPR" },
	{ 225, "AlienSpiderLight", "SPDL" }, { 113, "HeartsInTank", "HERT" },
	// The dead
	{ 15, "DeadKestelPlayer", "PLAY" }, { 18, "DeadPeasant", "PEAS" }, { 19, "DeadRebel", "HMN1" },
	{ 20, "DeadReaver", "ROB1" }, { 21, "DeadAcolyte", "AGRD" }, { 22, "DeadCrusader", "ROB2" },
	{ 212, "SacrificedGuy", "SACR" },
	// Pickups
	{ 52, "OfficersUniform", "OFIC" }, { 90, "GuardUniform", "UNIF" }, { 205, "OfferingChalice", "RELC" },
	{ 206, "Communicator", "COMM" }, { 2024, "ShadowArmor", "SHD1" }, { 2026, "KestelMap", "SMAP" },
	// Keys
	{ 61, "OracleKey", "ORAC" }, { 86, "OrderKey", "FUBR" }, { 91, "SeveredHand", "HAND" },
	{ 166, "WarehouseKey", "WARE" }, { 185, "Passcard", "TPAS" }, { 192, "RedCrystalKey", "RCRY" },
	{ 193, "BlueCrystalKey", "BCRY" }, { 195, "ChapelKey", "CHAP" }, { 233, "MaulerKey", "BLTK" },
	{ 234, "FactoryKey", "PROC" }, { 235, "MineKey", "MINE" }, { 236, "CoreKey", "GOID" },
};

class KestelDecorations : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{ Hero, Dummy });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		for (const char *file : { "kesteldecorations", "kestelitems", "kestelquest" })
		{
			EXPECT_EQ(loaded.printed.find(std::string("actors/kestel/") + file), std::string::npos) << loaded.printed;
		}
		std::string out = ReadGameMapInfo(dir, "mapinfo/kestel.txt", { { "language.kestel_items", ReadResource("language.kestel_items") } });
		GStrings.LoadStrings(false);
		EXPECT_EQ(out.find("Unknown actor class"), std::string::npos) << out;
		R_InitTables();
		ASSERT_GT(AllSkills.Size(), 0u);
		FRandom::StaticClearRandom();
	}
	void TearDown() override
	{
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			players[i] = player_t();
			playeringame[i] = false;
		}
		DThinker::DestroyAllThinkers();
		room.reset();
		TolmEdMap.Clear();
		SpawnableThings.Clear();
		KestelTypes.Clear();
		ResetMapInfoState();
		AllSkills.Clear();
		level.flags2 &= ~LEVEL2_ALLMAP;
	}
	// A room of the given size with a ceiling 256 units up, and player 0's body in it at (x, y).
	void Room(int size, int x = 128, int y = 128)
	{
		room = std::make_unique<PlayLevel>(RoomGrid(1, 1, size, [](int) { MapSector s; s.ceiling = 256; return s; }));
		ASSERT_TRUE(room->ok);
		consoleplayer = 0;
		playeringame[0] = true;
		player = &players[0];
		body = room->Place("Hero", x, y);
		body->player = player;
		player->mo = static_cast<APlayerPawn *>(body);
		player->health = body->health = 100;
		player->nextWeapon = WP_NOCHANGE;
		player->camera = body;
	}
	// A thing spawned as the play code spawns it, on the floor or, when it hangs, at the ceiling.
	static AActor *Make(const char *cls, int x, int y)
	{
		return AActor::StaticSpawn(Class(cls), x * FRACUNIT, y * FRACUNIT, SPAWNZ_FLOOR, NO_REPLACE);
	}
	// Ticks the actor until it reaches a state lasting forever or is gone, at most the given tics;
	// returns whether it is still there.
	static bool RunOut(AActor *&mo, int tics)
	{
		for (int i = 0; i < tics && mo->tics != -1; ++i)
		{
			mo->Tick();
			if (mo->ObjectFlags & OF_EuthanizeMe)
			{
				mo = nullptr;
				return false;
			}
		}
		return true;
	}
	static const char *SpriteOf(const AActor *mo)
	{
		return mo->state != nullptr ? sprites[mo->state->Sprite].name : "";
	}
	static int Held(AActor *mo, const char *cls)
	{
		AInventory *item = mo->FindInventory(Class(cls));
		return item != nullptr ? item->Amount : 0;
	}
	TempDir dir;
	std::unique_ptr<PlayLevel> room;
	player_t *player = nullptr;
	AActor *body = nullptr;
};

// A map with one thing of every number: each spawns its own class, showing the game's sprite;
// things that hang from the ceiling hang there.
TEST_F(KestelDecorations, EveryEditorNumberSpawnsItsClassWithItsSprite)
{
	room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 4096, [](int) { MapSector s; s.ceiling = 256; return s; }));
	ASSERT_TRUE(room->ok);
	ExpectEditorNumbersSpawnTheirClasses(EdNums);
	std::set<std::string> seen;
	TThinkerIterator<AActor> it;
	AActor *mo;
	while ((mo = it.Next()) != nullptr)
	{
		for (const EdNumCase &c : EdNums)
		{
			if (mo->GetClass() != Class(c.cls)) continue;
			seen.insert(c.cls);
			ASSERT_NE(mo->state, nullptr) << c.cls;
			EXPECT_STREQ(SpriteOf(mo), c.sprite) << c.cls;
			if (mo->flags & MF_SPAWNCEILING)
			{
				EXPECT_EQ(mo->z, mo->ceilingz - mo->height) << c.cls << " hangs from the ceiling";
			}
			else if (!(mo->flags & MF_NOGRAVITY))
			{
				EXPECT_EQ(mo->z, mo->floorz) << c.cls << " stands on the floor";
			}
		}
	}
	EXPECT_EQ(seen.size(), sizeof(EdNums) / sizeof(EdNums[0]));
	// Every number of the decorations' own list is in the table above, so none goes untested.
	std::string text = ReadResource("mapinfo/kestel_decorationnums.txt");
	text = text.substr(0, text.find("conversationids"));
	std::regex entry("([0-9]+) = \"([A-Za-z0-9]+)\"");
	int listed = 0;
	for (auto m = std::sregex_iterator(text.begin(), text.end(), entry); m != std::sregex_iterator(); ++m)
	{
		++listed;
		int n = std::stoi((*m)[1]);
		bool found = false;
		for (const EdNumCase &c : EdNums) found = found || (c.ednum == n && (*m)[2] == c.cls);
		EXPECT_TRUE(found) << n;
	}
	EXPECT_GT(listed, 100);
}

// The numbers the game's dialogues and scripts use name the decorations and pickups: what a
// reply gives or costs, what a speaker drops.
TEST_F(KestelDecorations, ConversationNumbersNameTheirClasses)
{
	struct Case { int id; const char *cls; };
	const Case cases[] = {
		{ 31, "Tank1" }, { 36, "Tank6" }, { 76, "EntityNest" }, { 131, "WaterBottle" }, { 132, "Mug" },
		{ 160, "ShadowArmor" }, { 162, "GuardUniform" }, { 163, "OfficersUniform" }, { 164, "KestelMap" },
		{ 173, "BeldinsRing" }, { 174, "OfferingChalice" }, { 175, "Ear" }, { 176, "Communicator" },
		{ 201, "PowerCrystal" }, { 203, "WoodenBarrel" }, { 204, "ExplosiveBarrel2" }, { 229, "TeleportSwirl" },
		{ 237, "PileOfGuts" }, { 255, "Rubble1" }, { 288, "PowerCoupling" }, { 289, "BrokenPowerCoupling" },
		{ 294, "AlienSpiderLight" }, { 300, "Info" }, { 308, "InterrogatorReport" },
	};
	for (const Case &c : cases)
	{
		const PClass *cls = GetKestelType(c.id);
		ASSERT_NE(cls, nullptr) << c.id;
		// Class names compare as names do, ignoring case ("Info" shares its name with a word
		// the engine knew first).
		EXPECT_STRCASEEQ(cls->TypeName.GetChars(), c.cls) << c.id;
	}
}

// Sizes and flags the maps rely on: solid obstacles block, lights on walls and rubble do not,
// the tall tanks are tall.
TEST_F(KestelDecorations, SizesAndFlags)
{
	struct Case { const char *cls; double radius; double height; bool solid; bool blockmap; };
	const Case cases[] = {
		{ "Tank1", 16, 192, true, true }, { "Tank4", 16, 56, true, true }, { "LightGlobe", 16, 16, true, true },
		{ "LightSilverFluorescent", 2.5, 16, false, false }, { "Rubble5", 20, 16, false, false },
		{ "PillarHugeTech", 24, 192, true, true }, { "SStalactiteBig", 16, 54, true, true },
		{ "ExplosiveBarrel2", 10, 32, true, true }, { "WoodenBarrel", 10, 32, true, true },
		{ "Computer", 26, 128, true, true }, { "EntityNest", 84, 47, true, true },
	};
	for (const Case &c : cases)
	{
		AActor *def = Defaults(c.cls);
		ASSERT_NE(def, nullptr) << c.cls;
		EXPECT_EQ(def->radius, fixed_t(c.radius * FRACUNIT)) << c.cls;
		EXPECT_EQ(def->height, fixed_t(c.height * FRACUNIT)) << c.cls;
		EXPECT_EQ(!!(def->flags & MF_SOLID), c.solid) << c.cls;
		EXPECT_EQ(!(def->flags & MF_NOBLOCKMAP), c.blockmap) << c.cls;
	}
	EXPECT_EQ(Defaults("TeleportSwirl")->RenderStyle, LegacyRenderStyles[STYLE_Add]);
	EXPECT_EQ(Defaults("TeleportSwirl")->alpha, FRACUNIT / 4);
	EXPECT_TRUE(Defaults("LightSilverFluorescent")->flags4 & MF4_FIXMAPTHINGPOS) << "stays in its wall";
}

// Lamps, tanks and water animate for ever: after one whole cycle each is back on its first frame;
// still things never change.
TEST_F(KestelDecorations, LoopingThingsComeRoundAgain)
{
	ASSERT_NO_FATAL_FAILURE(Room(1024));
	struct Case { const char *cls; int cycle; };
	const Case cases[] = {
		{ "Tank1", 66 }, { "TeleportSwirl", 12 }, { "KestelBurningBarrel", 16 }, { "WaterDropOnFloor", 34 },
		{ "AlienSpiderLight", 15 }, { "PowerCrystal", 37 }, { "Computer", 16 }, { "WaterDrip", 34 },
	};
	for (const Case &c : cases)
	{
		AActor *mo = Make(c.cls, 512, 512);
		FState *first = mo->state;
		std::set<FState *> shown{ first };
		for (int i = 0; i < 3 * c.cycle; ++i)
		{
			mo->Tick();
			ASSERT_FALSE(mo->ObjectFlags & OF_EuthanizeMe) << c.cls;
			shown.insert(mo->state);
			if (i % c.cycle == c.cycle - 1)
			{
				EXPECT_EQ(mo->state, first) << c.cls << " after " << i + 1;
			}
		}
		EXPECT_GT(shown.size(), 1u) << c.cls << " animates";
		mo->Destroy();
	}
	AActor *statue = Make("Statue", 512, 512);
	FState *still = statue->state;
	for (int i = 0; i < 100; ++i) statue->Tick();
	EXPECT_EQ(statue->state, still);
	EXPECT_EQ(still->Tics, -1);
}

// The exploding barrel bursts when shot: it hurts what stands within 64 units, its shooter too,
// nothing farther, stops blocking and leaves its last frame.
TEST_F(KestelDecorations, ExplodingBarrelBurstsAndHurts)
{
	ASSERT_NO_FATAL_FAILURE(Room(1024, 160, 128));
	AActor *barrel = Make("ExplosiveBarrel2", 128, 128);
	AActor *near = Make("Dummy", 128, 170);
	AActor *far = Make("Dummy", 128, 300);
	P_DamageMobj(barrel, body, body, 30, NAME_None);
	ASSERT_LE(barrel->health, 0);
	EXPECT_EQ(barrel->state, barrel->FindState(NAME_Death));
	ASSERT_TRUE(RunOut(barrel, 100));
	EXPECT_LT(near->health, 100);
	EXPECT_LT(body->health, 100) << "the shooter is hurt too";
	EXPECT_EQ(far->health, 100);
	EXPECT_FALSE(barrel->flags & MF_SOLID);
	EXPECT_FALSE(barrel->flags & MF_SHOOTABLE);
	EXPECT_STREQ(SpriteOf(barrel), "BART");
	EXPECT_EQ(barrel->state->GetFrame(), 'L' - 'A');
	// A shot that leaves it whole does nothing.
	AActor *whole = Make("ExplosiveBarrel2", 400, 400);
	P_DamageMobj(whole, body, body, 10, NAME_None);
	EXPECT_EQ(whole->health, 20);
	EXPECT_EQ(whole->state, whole->SpawnState);
}

// Things shot down fall: they stop blocking, stay as wreckage or go, and those the story needs
// destroyed hand every player their quest token.
TEST_F(KestelDecorations, ThingsShotDownFall)
{
	ASSERT_NO_FATAL_FAILURE(Room(2048, 1800, 1800));
	struct Case { const char *cls; int health; int quest; bool stays; char frame; };
	const Case cases[] = {
		{ "WoodenBarrel", 10, 0, true, 'H' }, { "Piston", 100, 16, true, 'I' }, { "Computer", 80, 0, true, 'N' },
		{ "PowerCrystal", 50, 14, false, 0 }, { "CeilingTurret", 125, 0, true, 'C' },
	};
	for (const Case &c : cases)
	{
		AActor *mo = Make(c.cls, 400, 400);
		EXPECT_EQ(mo->health, c.health) << c.cls;
		P_DamageMobj(mo, nullptr, nullptr, c.health, NAME_None);
		EXPECT_LE(mo->health, 0) << c.cls;
		EXPECT_EQ(RunOut(mo, 200), c.stays) << c.cls;
		if (c.stays)
		{
			EXPECT_EQ(mo->tics, -1) << c.cls;
			EXPECT_FALSE(mo->flags & MF_SOLID) << c.cls;
			EXPECT_FALSE(mo->flags & MF_SHOOTABLE) << c.cls;
			EXPECT_EQ(mo->state->GetFrame(), c.frame - 'A') << c.cls;
		}
		if (c.quest != 0)
		{
			EXPECT_EQ(Held(body, ("QuestItem" + std::to_string(c.quest)).c_str()), 1) << c.cls;
		}
	}
	EXPECT_EQ(body->health, 100) << "the crystal's blast does not reach across the room";
	EXPECT_EQ(sectors[0].lightlevel, 0) << "the crystal's lights went out";
}

// The ceiling turret sleeps until it hears the player, then wakes and shoots at it.
TEST_F(KestelDecorations, CeilingTurretWakesAndShoots)
{
	// Far enough away that the player is within its aim below the ceiling.
	ASSERT_NO_FATAL_FAILURE(Room(1024, 512, 200));
	AActor *turret = AActor::StaticSpawn(Class("CeilingTurret"), 512 * FRACUNIT, 600 * FRACUNIT, SPAWNZ_CEILING, NO_REPLACE);
	ASSERT_NE(turret, nullptr);
	EXPECT_EQ(turret->z, turret->ceilingz - turret->height);
	for (int i = 0; i < 20; ++i) turret->Tick();
	EXPECT_EQ(turret->target, nullptr) << "nothing heard, nothing seen";
	EXPECT_EQ(body->health, 100);
	turret->heardActor = body;
	for (int i = 0; i < 400 && body->health == 100; ++i) turret->Tick();
	EXPECT_EQ(turret->target, body);
	EXPECT_LT(body->health, 100) << "it fired";
	EXPECT_EQ(turret->z, turret->ceilingz - turret->height) << "it stays on the ceiling";
}

// The new pickups: each is taken with the game's message and gives what it gives.
TEST_F(KestelDecorations, PickupsGiveWhatTheyGiveWithTheirMessages)
{
	ASSERT_NO_FATAL_FAILURE(Room(1024));
	struct Case { const char *cls; const char *message; const char *held; const char *quest; };
	const Case cases[] = {
		{ "Communicator", "You picked up the Communicator", "Communicator", nullptr },
		{ "ShadowArmor", "You picked up the Shadow armor.", "ShadowArmor", nullptr },
		{ "OfferingChalice", "You picked up the Offering Chalice.", "OfferingChalice", "QuestItem2" },
		{ "BeldinsRing", "You picked up the ring.", "BeldinsRing", "QuestItem1" },
		{ "Ear", "You picked up the ear.", "Ear", "QuestItem9" },
		{ "GuardUniform", "You picked up the Guard Uniform", "GuardUniform", "QuestItem15" },
		{ "OfficersUniform", "You picked up the Officer's Uniform", "OfficersUniform", nullptr },
		{ "InterrogatorReport", "You picked up the report.", "InterrogatorReport", nullptr },
		{ "Info", "You picked up the info.", "Info", nullptr },
		{ "KestelMap", "You picked up the map", nullptr, nullptr },
	};
	for (const Case &c : cases)
	{
		AInventory *item = static_cast<AInventory *>(Make(c.cls, 128, 128));
		std::string out = CaptureConsole([&] { item->Touch(body); });
		EXPECT_NE(out.find(c.message), std::string::npos) << c.cls << ": " << out;
		if (c.held != nullptr) EXPECT_EQ(Held(body, c.held), 1) << c.cls;
		if (c.quest != nullptr) EXPECT_EQ(Held(body, c.quest), 1) << c.cls;
		++gametic;
	}
	EXPECT_TRUE(level.flags2 & LEVEL2_ALLMAP) << "the map reveals the level";
	// The communicator is what the rebels' voices need.
	EXPECT_NE(body->FindInventory(PClass::FindClass("Communicator")), nullptr);
}

// Worn shadow armour hides its wearer: one is translucent, a second on top hides more.
TEST_F(KestelDecorations, ShadowArmorHidesItsWearer)
{
	ASSERT_NO_FATAL_FAILURE(Room(1024));
	for (int i = 0; i < 2; ++i)
	{
		AInventory *armor = static_cast<AInventory *>(Make("ShadowArmor", 128, 128));
		ASSERT_TRUE(armor->CallTryPickup(body));
	}
	AInventory *held = body->FindInventory(Class("ShadowArmor"));
	ASSERT_NE(held, nullptr);
	EXPECT_EQ(held->Amount, 2) << "two can be carried";
	ASSERT_TRUE(body->UseInventory(held));
	AInventory *power = body->FindInventory(Class("PowerShadow"));
	ASSERT_NE(power, nullptr);
	EXPECT_TRUE(body->flags & MF_SHADOW);
	fixed_t one = body->alpha;
	EXPECT_LT(one, FRACUNIT);
	EXPECT_GT(one, 0);
	ASSERT_TRUE(body->UseInventory(body->FindInventory(Class("ShadowArmor"))));
	power->DoEffect();
	EXPECT_LT(body->alpha, one) << "a second armour hides more";
	EXPECT_EQ(static_cast<APowerup *>(power)->EffectTics, 55 * TICRATE);
}

// Every sound the decorations and pickups name is one of the game's sound definitions.
TEST(KestelDecorationSounds, EverySoundNamedIsDefined)
{
	std::string defined;
	for (const char *file : { "sndinfo.items", "sndinfo.monsters", "sndinfo.weapons" })
	{
		defined += ReadResource(std::string("filter/game-Kestel/") + file);
	}
	std::regex defline("(^|\n)([A-Za-z0-9_/]+)[ \t]+[A-Za-z0-9_]+");
	std::set<std::string> names;
	for (auto m = std::sregex_iterator(defined.begin(), defined.end(), defline); m != std::sregex_iterator(); ++m)
	{
		names.insert((*m)[2]);
	}
	std::regex used("(ActiveSound|DeathSound|PickupSound) \"([^\"]+)\"");
	int count = 0;
	for (const char *file : { "actors/kestel/kesteldecorations.txt", "actors/kestel/kestelitems.txt" })
	{
		std::string text = ReadResource(file);
		ASSERT_FALSE(text.empty()) << file;
		for (auto m = std::sregex_iterator(text.begin(), text.end(), used); m != std::sregex_iterator(); ++m)
		{
			++count;
			EXPECT_EQ(names.count((*m)[2]), 1u) << file << ": " << (*m)[2];
		}
	}
	EXPECT_GT(count, 15);
}

}
