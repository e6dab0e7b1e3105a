// Random spawners: the weighted pick over a thousand spawns from a fixed seed, the weight of an
// entry without an amount, no-monsters mode, unknown classes, the copy of the spawner's settings,
// chains of spawners, and a spawner that waits for its boss.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"

#include "a_randomspawner.h"
#include "c_cvars.h"
#include "gamedef.h"
#include "dthinker.h"
#include "g_level.h"
#include "info.h"
#include "m_random.h"

using namespace testsupport;

EXTERN_CVAR(Int, dmflags);

namespace
{

const char *const SpawnerDefs =
	"actor Apple { radius 8 height 8 }\n"
	"actor Pear { radius 8 height 8 }\n"
	"actor Wolf { +ISMONSTER radius 8 height 8 health 30 }\n"
	"actor Tyrant { +ISMONSTER +BOSSDEATH radius 8 height 8 health 30 }\n"
	"actor Fruit : RandomSpawner { dropitem Apple 255 3 dropitem Pear 255 1 }\n"
	"actor Plain : RandomSpawner { dropitem Apple dropitem None dropitem Pear }\n"
	"actor Pack : RandomSpawner { dropitem Wolf 255 5 dropitem Apple 255 1 }\n"
	"actor Wolves : RandomSpawner { dropitem Wolf }\n"
	"actor Rare : RandomSpawner { dropitem Apple 0 }\n"
	"actor Ghostly : RandomSpawner { dropitem NoSuchThing }\n"
	"actor Nested : RandomSpawner { dropitem Fruit }\n"
	"actor Loop : RandomSpawner { dropitem Loop }\n"
	"actor Boss : RandomSpawner { dropitem Tyrant }\n"
	"actor Heavy : RandomSpawner { dropitem Apple 255 2000000000 dropitem Pear 255 2000000000 }\n"
	"actor Overlord { +ISMONSTER +BOSSDEATH radius 8 height 8 health 30 }\n"
	"actor StandIn : RandomSpawner replaces Overlord { dropitem Apple }\n"
	"actor Dart { PROJECTILE +SEEKERMISSILE radius 2 height 2 speed 10 }\n"
	"actor Darts : RandomSpawner { dropitem Dart }\n"
	"actor Named : RandomSpawner { species Apple }\n"
	"actor NamedNoActor : RandomSpawner { species SpotState }\n"
	"actor NamedRare : RandomSpawner { species SpotState dropitem Pear 0 }\n"
	"actor Unknown { radius 8 height 8 }\n";

class RandomSpawners : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{ SpawnerDefs });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 1024));
		ASSERT_TRUE(room->ok);
		FRandom::StaticClearRandom();
		dmflags = 0;
		level.flags2 = 0;
	}
	void TearDown() override
	{
		dmflags = 0;
		DThinker::DestroyAllThinkers();
		room.reset();
	}
	// Spawns a spawner and lets it begin play; what it made.
	AActor *Run(const char *cls, int x = 512, int y = 512)
	{
		AActor *spawner = AActor::StaticSpawn(Class(cls), x * FRACUNIT, y * FRACUNIT, 0, NO_REPLACE);
		AActor *made = nullptr;
		if (spawner != nullptr && !(spawner->ObjectFlags & OF_EuthanizeMe))
		{
			spawner->PostBeginPlay();
		}
		// The newest actor that is no spawner is what it made.
		TThinkerIterator<AActor> it;
		while (AActor *a = it.Next())
		{
			if (!a->IsKindOf(RUNTIME_CLASS(ARandomSpawner)) && !(a->ObjectFlags & OF_EuthanizeMe) && !Seen.count(a))
			{
				made = a;
			}
		}
		if (made != nullptr) Seen[made] = true;
		return made;
	}
	static std::string Name(AActor *a)
	{
		return a != nullptr ? a->GetClass()->TypeName.GetChars() : "nothing";
	}
	std::map<AActor *, bool> Seen;
	std::unique_ptr<PlayLevel> room;
};

// Weights 3 and 1: the running remainder picks Apple for draws 0 to 2 and Pear for 3, spawn by
// spawn as the stream gives them.
TEST_F(RandomSpawners, WeightedPicksFollowTheStream)
{
	FRandom *rng = FRandom::StaticFindRNG("RandomSpawn");
	// The walk goes through the list as the class keeps it.
	std::vector<std::pair<std::string, int>> list;
	AActor *probe = AActor::StaticSpawn(Class("Fruit"), 0, 0, 0, NO_REPLACE);
	ASSERT_NE(probe, nullptr);
	probe->Destroy();
	for (FDropItem *di = probe->GetDropItems(); di != nullptr; di = di->Next)
	{
		list.push_back({ di->Name.GetChars(), di->amount });
	}
	ASSERT_EQ(list.size(), 2u);
	FRandom::StaticClearRandom();
	std::vector<std::string> expected;
	for (int i = 0; i < 1000; ++i)
	{
		int n = int(rng->GenRand32() % 4);
		(*rng)();	// the chance, always passed at 255
		expected.push_back(n - list[0].second < 0 ? list[0].first : list[1].first);
	}
	FRandom::StaticClearRandom();
	int apples = 0;
	for (int i = 0; i < 1000; ++i)
	{
		AActor *made = Run("Fruit", 100 + (i % 30) * 25, 100 + (i / 30) * 25);
		ASSERT_EQ(Name(made), expected[i]) << "spawn " << i;
		apples += Name(made) == "Apple";
		made->Destroy();
	}
	EXPECT_GT(apples, 700);
	EXPECT_LT(apples, 800);
}

// Entries without an amount weigh 1 (and keep it), and "None" neither weighs nor is picked.
TEST_F(RandomSpawners, DefaultWeightsAndNone)
{
	int counts[2] = {};
	for (int i = 0; i < 200; ++i)
	{
		AActor *made = Run("Plain");
		ASSERT_NE(made, nullptr);
		counts[Name(made) == "Pear"]++;
		made->Destroy();
	}
	EXPECT_GT(counts[0], 60);
	EXPECT_GT(counts[1], 60);
	AActor *plain = AActor::StaticSpawn(Class("Plain"), 0, 0, 0, NO_REPLACE);
	ASSERT_NE(plain, nullptr);
	for (FDropItem *di = plain->GetDropItems(); di != nullptr; di = di->Next)
	{
		if (di->Name != NAME_None) EXPECT_EQ(di->amount, 1) << di->Name.GetChars();
	}
}

// Weights whose sum passes 32 bits still pick both entries about evenly.
TEST_F(RandomSpawners, HugeWeightsDoNotOverflow)
{
	int pears = 0;
	for (int i = 0; i < 200; ++i)
	{
		AActor *made = Run("Heavy");
		ASSERT_NE(made, nullptr) << i;
		pears += Name(made) == "Pear";
		made->Destroy();
	}
	EXPECT_GT(pears, 60);
	EXPECT_LT(pears, 140);
}

TEST_F(RandomSpawners, NoMonstersModeSkipsMonsterEntries)
{
	dmflags = DF_NO_MONSTERS;
	for (int i = 0; i < 50; ++i)
	{
		AActor *made = Run("Pack");
		ASSERT_EQ(Name(made), "Apple");
		made->Destroy();
	}
	EXPECT_EQ(Run("Wolves"), nullptr) << "a list of only monsters";
	dmflags = 0;
	level.flags2 = LEVEL2_NOMONSTERS;
	EXPECT_EQ(Run("Wolves"), nullptr);
}

// Probability 0 passes one time in 256; an unknown class says so and spawns nothing.
TEST_F(RandomSpawners, ChanceAndUnknownClasses)
{
	int made = 0;
	for (int i = 0; i < 2560; ++i)
	{
		AActor *a = Run("Rare");
		if (a != nullptr)
		{
			made++;
			a->Destroy();
		}
	}
	EXPECT_GT(made, 2);
	EXPECT_LT(made, 25);

	AActor *a = nullptr;
	std::string printed = CaptureConsole([&] { a = Run("Ghostly"); });
	EXPECT_EQ(a, nullptr);
	EXPECT_NE(printed.find("Unknown item class NoSuchThing to drop from a random spawner"), std::string::npos)
		<< printed;
}

// A species given in the definition is no choice: a spawner with nothing to pick, or whose chance
// failed, makes nothing, whatever the species names.
TEST_F(RandomSpawners, TheSpeciesOfTheDefinitionIsNoChoice)
{
	for (const char *cls : { "Named", "NamedNoActor", "NamedRare" })
	{
		AActor *made = Run(cls);
		EXPECT_EQ(Name(made), "nothing") << cls;
		if (made != nullptr) made->Destroy();
	}
	// A savegame made before the first tic brings back whatever name it holds.
	AActor *loaded = AActor::StaticSpawn(Class("Fruit"), 512 * FRACUNIT, 512 * FRACUNIT, 0, NO_REPLACE);
	loaded->Species = FName("SpotState");
	loaded->PostBeginPlay();
	EXPECT_TRUE(loaded->ObjectFlags & OF_EuthanizeMe);
}

// The spawned actor takes the spawner's special, args, tid, angle and velocity; a spawner that
// spawns a spawner counts the depth, and a loop of them ends in the "Unknown" marker.
TEST_F(RandomSpawners, SettingsCarryOverAndChainsEnd)
{
	AActor *spawner = AActor::StaticSpawn(Class("Fruit"), 300 * FRACUNIT, 300 * FRACUNIT, 0, NO_REPLACE);
	spawner->special = 80;
	spawner->args[0] = 7;
	spawner->args[4] = 9;
	spawner->tid = 44;
	spawner->angle = ANGLE_90;
	spawner->velx = 3 * FRACUNIT;
	spawner->PostBeginPlay();
	EXPECT_TRUE(spawner->ObjectFlags & OF_EuthanizeMe);
	TThinkerIterator<AActor> it;
	AActor *made = nullptr;
	while (AActor *a = it.Next())
	{
		if (a->tid == 44 && a != spawner) made = a;
	}
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(made->special, 80);
	EXPECT_EQ(made->args[0], 7);
	EXPECT_EQ(made->args[4], 9);
	EXPECT_EQ(made->angle, angle_t(ANGLE_90));
	EXPECT_EQ(made->velx, 3 * FRACUNIT);

	// Nested spawners pick through each other.
	AActor *inner = AActor::StaticSpawn(Class("Nested"), 600 * FRACUNIT, 600 * FRACUNIT, 0, NO_REPLACE);
	inner->PostBeginPlay();
	int depth1 = -100;
	TThinkerIterator<ARandomSpawner> sp;
	while (ARandomSpawner *s = sp.Next())
	{
		if (!(s->ObjectFlags & OF_EuthanizeMe)) depth1 = std::max(depth1, s->bouncecount);
	}
	EXPECT_EQ(depth1, Defaults("Nested")->bouncecount + 1);

	// A spawner that spawns itself stops at depth 32 with the marker.
	AActor *loop = AActor::StaticSpawn(Class("Loop"), 700 * FRACUNIT, 700 * FRACUNIT, 0, NO_REPLACE);
	int generations = 0;
	for (int i = 0; i < 100; ++i, ++generations)
	{
		AActor *next = nullptr;
		TThinkerIterator<ARandomSpawner> all;
		while (ARandomSpawner *s = all.Next())
		{
			if (!(s->ObjectFlags & OF_EuthanizeMe) && s->Species != NAME_None) next = s;
		}
		if (next == nullptr) break;
		next->PostBeginPlay();
	}
	(void)loop;
	EXPECT_LE(generations, 40);
	TThinkerIterator<AActor> markers(Class("Unknown"));
	EXPECT_NE(markers.Next(), nullptr) << "the chain ended in the marker";
}

// A spawner that makes a boss, or that stands in for a boss and makes anything, waits, then runs
// the boss-death action when what it made dies or goes.
TEST_F(RandomSpawners, BossSpawnerWaitsForItsBoss)
{
	struct Row { const char *spawner; const char *made; bool killed; };
	const Row rows[] = { { "Boss", "Tyrant", true }, { "StandIn", "Apple", false } };
	for (const Row &r : rows)
	{
		AActor *spawner = AActor::StaticSpawn(Class(r.spawner), 300 * FRACUNIT, 300 * FRACUNIT, 0, NO_REPLACE);
		spawner->PostBeginPlay();
		ASSERT_FALSE(spawner->ObjectFlags & OF_EuthanizeMe) << r.spawner;
		ASSERT_NE(spawner->tracer, nullptr) << r.spawner;
		EXPECT_EQ(Name(spawner->tracer), r.made);
		spawner->Tick();
		EXPECT_FALSE(spawner->ObjectFlags & OF_EuthanizeMe) << r.spawner;
		if (r.killed) spawner->tracer->health = 0;
		else spawner->tracer->Destroy();
		spawner->Tick();
		EXPECT_TRUE(spawner->ObjectFlags & OF_EuthanizeMe) << r.spawner;
	}
}

// A spawner fired as a missile becomes a real missile of the shooter, flying on as the spawner was
// and, as a seeker, after the shooter's target.
TEST_F(RandomSpawners, FiredSpawnerBecomesTheShootersMissile)
{
	AActor *shooter = AActor::StaticSpawn(Class("Wolf"), 200 * FRACUNIT, 200 * FRACUNIT, 0, NO_REPLACE);
	AActor *prey = AActor::StaticSpawn(Class("Pear"), 600 * FRACUNIT, 200 * FRACUNIT, 0, NO_REPLACE);
	shooter->target = prey;
	AActor *spawner = AActor::StaticSpawn(Class("Darts"), 220 * FRACUNIT, 200 * FRACUNIT, 32 * FRACUNIT, NO_REPLACE);
	EXPECT_TRUE(spawner->flags & MF_MISSILE) << "it took the missile's flag when it chose";
	EXPECT_EQ(spawner->Speed, Defaults("Dart")->Speed);
	spawner->target = shooter;
	spawner->velx = 10 * FRACUNIT;
	spawner->PostBeginPlay();
	AActor *made = nullptr;
	TThinkerIterator<AActor> it(Class("Dart"));
	made = it.Next();
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(made->target, shooter);
	EXPECT_EQ(made->tracer, prey) << "a seeker seeks the shooter's target";
	EXPECT_EQ(made->velx, 10 * FRACUNIT);
	EXPECT_TRUE(made->flags & MF_MISSILE);
	EXPECT_TRUE(spawner->ObjectFlags & OF_EuthanizeMe);
}

}
