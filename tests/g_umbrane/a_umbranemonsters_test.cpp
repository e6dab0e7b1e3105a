// The second game's monsters: every editor number of its monsters, the sorcerer's spots, the
// pods, the volcano, the glitter and the ambient sounds spawns its class on a loaded map; and the
// monsters' own actions with fixed streams: the imp's dive and burst, the iron lich's three
// attacks and the whirlwind, the knight's axes, the wizard's fading and volley, the pods and
// their generator, the volcano and the glitter.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/levelsetup.h"
#include "support/mapinfo.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"
#include "support/sounddefs.h"

#include "a_umbranemonsters.h"
#include "actor.h"
#include "doomdef.h"
#include "doomstat.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "info.h"
#include "m_random.h"
#include "p_enemy.h"
#include "p_interaction.h"
#include "p_maputl.h"
#include "p_tick.h"
#include "renderstyle.h"
#include "s_sndinfo.h"
#include "tables.h"
#include "thingdef.h"

using namespace testsupport;

namespace
{

std::string ReadResource(const char *path)
{
	std::ifstream in(ResourcesPath() + "/" + path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

}

// The engine's definitions load with the second game's classes, without a complaint.
TEST(UmbraneDefinitions, Load)
{
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{});
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	EXPECT_EQ(loaded.printed.find("rror"), std::string::npos) << loaded.printed;
	EXPECT_EQ(loaded.printed.find("Unknown"), std::string::npos) << loaded.printed;
	for (const char *name : { "UmbraneImp", "UmbraneImpLeader", "UmbraneImpChunk1", "UmbraneImpChunk2", "UmbraneImpBall",
		"Mummy", "MummyLeader", "MummyGhost", "MummyLeaderGhost", "MummySoul", "MummyFX1", "Beast", "BeastBall", "Puffy",
		"Clink", "Snake", "SnakeProjA", "SnakeProjB", "Knight", "KnightGhost", "KnightAxe", "RedAxe", "Ironlich",
		"HeadFX1", "HeadFX2", "HeadFX3", "Whirlwind", "Wizard", "WizardFX1", "Sorcerer1", "SorcererFX1", "Sorcerer2",
		"Sorcerer2FX1", "Sorcerer2FX2", "Sorcerer2FXSpark", "Sorcerer2Telefade", "Chicken", "Feather", "ChickenPlayer",
		"Beak", "BeakPowered", "BeakPuff", "Pod", "PodGoo", "PodGenerator", "TeleGlitterGenerator1",
		"TeleGlitterGenerator2", "TeleGlitter1", "TeleGlitter2", "Volcano", "VolcanoBlast", "VolcanoTBlast" })
	{
		EXPECT_NE(Class(name), nullptr) << name;
	}
	// The native classes are the engine's own.
	EXPECT_EQ(Class("Whirlwind"), RUNTIME_CLASS(AWhirlwind));
}

// The published facts of the monsters: health, size, mass, speed and pain chance.
TEST(UmbraneDefinitions, MonsterFacts)
{
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{});
	ASSERT_TRUE(loaded.ok) << loaded.error;
	struct Fact { const char *name; int health, radius, height, mass, speed, painchance; };
	const Fact facts[] = {
		{ "UmbraneImp", 40, 16, 36, 50, 10, 200 },
		{ "UmbraneImpLeader", 80, 16, 36, 50, 10, 200 },
		{ "Mummy", 80, 22, 62, 75, 12, 128 },
		{ "MummyLeader", 100, 22, 62, 75, 12, 64 },
		{ "Beast", 220, 32, 74, 200, 14, 100 },
		{ "Clink", 150, 20, 64, 75, 14, 32 },
		{ "Snake", 280, 22, 70, 100, 10, 48 },
		{ "Knight", 200, 24, 78, 150, 12, 100 },
		{ "Ironlich", 700, 40, 72, 325, 6, 32 },
		{ "Wizard", 180, 16, 68, 100, 12, 64 },
		{ "Sorcerer1", 2000, 28, 100, 800, 16, 56 },
		{ "Sorcerer2", 3500, 16, 70, 300, 14, 32 },
		{ "Chicken", 10, 9, 22, 40, 4, 200 },
		{ "Pod", 45, 16, 54, 100, 0, 255 },
	};
	for (const Fact &f : facts)
	{
		AActor *d = Defaults(f.name);
		ASSERT_NE(d, nullptr) << f.name;
		EXPECT_EQ(d->health, f.health) << f.name;
		EXPECT_EQ(d->radius, f.radius * FRACUNIT) << f.name;
		EXPECT_EQ(d->height, f.height * FRACUNIT) << f.name;
		EXPECT_EQ(d->Mass, f.mass) << f.name;
		EXPECT_EQ(d->Speed, f.speed * FRACUNIT) << f.name;
		EXPECT_EQ(d->PainChance, f.painchance) << f.name;
	}
	EXPECT_TRUE(Defaults("KnightGhost")->flags & MF_SHADOW);
	EXPECT_TRUE(Defaults("MummyGhost")->flags3 & MF3_GHOST);
	EXPECT_TRUE(Defaults("Sorcerer2")->flags2 & MF2_BOSS);
}

// A map holding one thing of every editor number of the second game's monsters and scenery:
// each spawns its class, none is unknown.
TEST(UmbraneEditorNumbers, EveryThingSpawnsItsClass)
{
	const std::string decorate = "actor NumbersPlayer : PlayerPawn { states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n";
	GameLevel game(ResourcesPath(), decorate, "NumbersPlayer");
	ASSERT_TRUE(game.ok) << game.error;

	ResetMapInfoState();
	ParseMapInfoText(game.dir, ReadResource("mapinfo/umbrane_monsternums.txt"), 2);
	std::string error = ErrorOf([] { InitActorNumsFromMapinfo(); });
	ASSERT_EQ(error, "");
	std::map<int, FTolmEdEntry> numbers;
	{
		TMap<int, FTolmEdEntry>::Iterator it(TolmEdMap);
		TMap<int, FTolmEdEntry>::Pair *pair;
		while (it.NextPair(pair))
		{
			ASSERT_NE(pair->Value.Type, nullptr) << "number " << pair->Key;
			numbers[pair->Key] = pair->Value;
		}
	}
	EXPECT_EQ(numbers.size(), 32u);
	TolmEdMap[1] = FTolmEdEntry{ nullptr, short(SMT_Player1Start), 0, { 0, 0, 0, 0, 0 } };
	FSkillInfo skill;
	skill.Name = "normal";
	skill.SpawnFilter = 4;
	AllSkills.Push(skill);
	gameinfo.gametype = GAME_Umbrane;

	MapBuilder map;
	map.Room({ { 0, 0 }, { 0, 1024 }, { 1024, 1024 }, { 1024, 0 } }, MapSector{ 0, 256 });
	map.Thing(MapThing{ 0, 32, 32, 0, 0, 1, 7 });
	int slot = 0;
	for (const auto &entry : numbers)
	{
		int x = 96 + (slot % 7) * 128, y = 96 + (slot / 7) * 128;
		map.Thing(MapThing{ 0, x, y, 0, 0, entry.first, 7 });
		++slot;
	}
	// The game's sound definitions give the ambient things their numbered ambients; a thing
	// without one would remove itself.
	SoundDefsResult sounds = AddSoundDefsText(ReadResource("filter/game-Umbrane/sndinfo.monsters"));
	ASSERT_EQ(sounds.error, "");
	EXPECT_EQ(sounds.printed.find("nknown"), std::string::npos) << sounds.printed;
	for (int n : { 1200, 1201, 1202, 1203, 1204, 1205, 1206, 1207, 1208, 1209, 1241, 1242 })
	{
		EXPECT_NE(Ambients.CheckKey(n), nullptr) << n;
	}
	ASSERT_EQ(game.Setup({ map.Wad("MAP01") }), "") << game.output;
	EXPECT_EQ(game.output.find("Unknown type"), std::string::npos) << game.output;

	// Every actor by its place (a thing may leave others where it stands).
	std::multimap<std::pair<int, int>, AActor *> placed;
	TThinkerIterator<AActor> it;
	AActor *mo;
	while ((mo = it.Next()) != nullptr)
	{
		placed.insert({ { mo->x >> FRACBITS, mo->y >> FRACBITS }, mo });
	}
	slot = 0;
	for (const auto &entry : numbers)
	{
		int x = 96 + (slot % 7) * 128, y = 96 + (slot / 7) * 128;
		++slot;
		auto range = placed.equal_range({ x, y });
		AActor *thing = nullptr;
		for (auto i = range.first; i != range.second; ++i)
		{
			if (i->second->GetClass() == entry.second.Type) thing = i->second;
		}
		if (thing == nullptr)
		{
			ADD_FAILURE() << "no " << entry.second.Type->TypeName.GetChars() << " at the place of number " << entry.first;
			continue;
		}
		if (entry.second.Type == Class("AmbientSound"))
		{
			EXPECT_EQ(thing->args[0], entry.second.Args[0]) << "number " << entry.first;
		}
	}
	AllSkills.Clear();
	Ambients.Clear();
	ResetMapInfoState();
}
