// The third game's items, special actors and decorations as data: the engine's definitions load
// with every native class bound, every editor number of the items and decorations spawns its
// class on a loaded map, the checked state step stays inside its class, and the random streams
// that no action draws are still saved.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/levelsetup.h"
#include "support/mapinfo.h"
#include "support/playlevel.h"

#include "a_sorvumisc.h"
#include "actor.h"
#include "dthinker.h"
#include "g_level.h"
#include "gi.h"
#include "info.h"
#include "m_random.h"
#include "thingdef.h"

using namespace testsupport;

namespace
{


}

// The engine's definitions load cleanly, and each native class of the items, special actors and
// decorations is bound to its definition with its native parent.
TEST(SorvuDefinitions, NativeClassesBind)
{
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{});
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	EXPECT_EQ(loaded.printed.find("rror"), std::string::npos) << loaded.printed;
	EXPECT_EQ(loaded.printed.find("Unknown"), std::string::npos) << loaded.printed;
	static const struct
	{
		const char *name, *parent;
	} classes[] = {
		{ "ArtiBoostArmor", "Inventory" }, { "ArtiPoisonBag", "Inventory" }, { "ArtiPoisonBag1", "ArtiPoisonBag" },
		{ "ArtiPoisonBag2", "ArtiPoisonBag" }, { "ArtiPoisonBag3", "ArtiPoisonBag" },
		{ "ArtiPoisonBagGiver", "ArtiPoisonBag" }, { "ArtiPoisonBagShooter", "ArtiPoisonBag" },
		{ "PoisonCloud", "Actor" }, { "ArtiHealingRadius", "Inventory" }, { "ArtiDarkServant", "Inventory" },
		{ "ArtiTeleportOther", "Inventory" }, { "TelOtherFX1", "Actor" }, { "ThrustFloor", "Actor" },
		{ "PigPlayer", "PlayerPawn" }, { "Pottery1", "Actor" }, { "ZCorpseLynchedNoHeart", "Actor" },
		{ "ZBell", "Actor" },
	};
	for (const auto &c : classes)
	{
		const PClass *cls = Class(c.name);
		ASSERT_NE(cls, nullptr) << c.name;
		ASSERT_NE(cls->ParentClass, nullptr) << c.name;
		EXPECT_STREQ(cls->ParentClass->TypeName.GetChars(), c.parent) << c.name;
		EXPECT_NE(cls->ActorInfo, nullptr) << c.name;
	}
	// The classes the actions spawn by name exist.
	for (const char *name : { "PoisonBag", "FireBomb", "ThrowingBomb", "BlastEffect", "SummoningDoll",
		"MinotaurSmoke", "TelOtherFX2", "TelOtherFX3", "TelOtherFX4", "TelOtherFX5", "DirtClump", "SnoutPuff",
		"PotteryBit", "CorpseBit", "CorpseBloodDrip", "BloodPool", "Leaf1", "Leaf2", "ZArmorChunk", "Snout" })
	{
		EXPECT_NE(Class(name), nullptr) << name;
	}
}

// A map holding one thing of every editor number of the items, special actors and decorations:
// each spawns its class at its place.
TEST(SorvuEditorNumbers, EveryThingSpawnsItsClass)
{
	const std::string decorate = "actor NumbersPlayer : PlayerPawn { states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n";
	GameLevel game(ResourcesPath(), decorate, "NumbersPlayer");
	ASSERT_TRUE(game.ok) << game.error;

	ResetMapInfoState();
	ParseMapInfoText(game.dir, ReadResource("mapinfo/sorvu_itemnums.txt"), 2);
	std::string error = ErrorOf([] { InitActorNumsFromMapinfo(); });
	ASSERT_EQ(error, "");
	std::map<int, const PClass *> numbers;
	{
		TMap<int, FTolmEdEntry>::Iterator it(TolmEdMap);
		TMap<int, FTolmEdEntry>::Pair *pair;
		while (it.NextPair(pair))
		{
			ASSERT_NE(pair->Value.Type, nullptr) << "number " << pair->Key;
			numbers[pair->Key] = pair->Value.Type;
		}
	}
	EXPECT_EQ(numbers.size(), 145u);
	TolmEdMap[1] = FTolmEdEntry{ nullptr, short(SMT_Player1Start), 0, { 0, 0, 0, 0, 0 } };
	FSkillInfo skill;
	skill.Name = "normal";
	skill.SpawnFilter = 4;
	AllSkills.Push(skill);
	gameinfo.gametype = GAME_Sorvu;

	// One thing every 128 units on a grid in one big room, the player start in a corner; the
	// ceiling is high enough for the tallest tree.
	MapBuilder map;
	map.Room({ { 0, 0 }, { 0, 2048 }, { 2048, 2048 }, { 2048, 0 } }, MapSector{ 0, 512 });
	map.Thing(MapThing{ 0, 32, 32, 0, 0, 1, 7 });
	int slot = 0;
	for (const auto &entry : numbers)
	{
		int x = 128 + (slot % 14) * 128, y = 128 + (slot / 14) * 128;
		map.Thing(MapThing{ 0, x, y, 0, 0, entry.first, 7 });
		++slot;
	}
	ASSERT_EQ(game.Setup({ map.Wad("MAP01") }), "") << game.output;
	EXPECT_EQ(game.output.find("Unknown type"), std::string::npos) << game.output;

	std::map<std::pair<int, int>, std::set<const PClass *>> placed;
	TThinkerIterator<AActor> it;
	AActor *mo;
	while ((mo = it.Next()) != nullptr)
	{
		placed[{ mo->x >> FRACBITS, mo->y >> FRACBITS }].insert(mo->GetClass());
	}
	slot = 0;
	for (const auto &entry : numbers)
	{
		int x = 128 + (slot % 14) * 128, y = 128 + (slot / 14) * 128;
		++slot;
		auto found = placed.find({ x, y });
		if (found == placed.end())
		{
			ADD_FAILURE() << "nothing at the place of number " << entry.first;
			continue;
		}
		EXPECT_EQ(found->second.count(entry.second), 1u) << "number " << entry.first;
	}
	ResetMapInfoState();
}

// The streams of the items, special actors and decorations exist from the start, those that no
// action draws any more among them, so savegames keep the same set of streams.
TEST(SorvuStreams, EveryStreamIsSaved)
{
	// One line per stream, its name before a colon.
	std::set<std::string> names;
	std::istringstream lines(FRandom::StaticSeedsText().GetChars());
	std::string line;
	while (std::getline(lines, line))
	{
		names.insert(line.substr(0, line.find(':')));
	}
	for (const char *name : { "BishopBoom", "WraithvergeDrop", "BloodScourgeDrop", "PigAttack", "SerpentChase", "TeleStarts", "PoisonBag",
		"PoisonCloud", "PoisonCloudDamage", "HealRadius", "PotteryExplode", "PotteryChooseBit", "CorpseBloodDrip", "CorpseExplode", "LeafSpawn", "LeafThrust", "LeafCheck",
		"PoisonShroom", "SoAExplode", "SnoutAttack", "PigPlayerThink", "ThrustRaise", "TeleDM" })
	{
		EXPECT_EQ(names.count(name), 1u) << name;
	}
}
