// The boss brain: the eye spits cubes at the target spots in turn (every second time on an easy
// skill), each cube arrives when its flight time is up (frozen time does not count) and becomes a
// monster of its drop list or of the fixed table in a burst of fire; the brain's death bursts into
// explosions, kills the cube monsters when asked (also when some cannot die) and leaves the level
// unless deathmatch forbids it; the last commander of its class opens the doors tagged for it.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "actor.h"
#include "gamedef.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "info.h"
#include "m_random.h"
#include "p_interaction.h"
#include "r_defs.h"
#include "r_state.h"
#include "thingdef.h"

using namespace testsupport;

EXTERN_CVAR(Int, dmflags);
EXTERN_CVAR(Int, dmflags2);

namespace
{

const char BrainDefinitions[] =
	"actor ListCube : SpawnShot { DropItem \"Demon\", 255, -1 }\n"
	"actor ListEye : BossEye { states {\n Spit:\n  SSWV A 150 A_BrainSpit(\"ListCube\")\n  stop\n }\n}\n"
	"actor Unkillable : Demon { -SHOOTABLE }\n"
	"actor DoorTobble : CommanderTobble { }\n"
	"actor CrawlCube : SpawnShot { Speed 0.0000153 }\n"
	"actor CrawlEye : BossEye { states {\n Spit:\n  SSWV A 150 A_BrainSpit(\"CrawlCube\")\n  stop\n }\n}\n";

class BossBrain : public DamageRoomTest
{
protected:
	void SetUp() override
	{
		// The east room is tagged 666, for the commander's doors.
		MapBuilder map = RoomGrid(2, 1, 512, [](int sector) {
			MapSector sec;
			if (sector == 1) sec.tag = 666;
			return sec;
		});
		ASSERT_NO_FATAL_FAILURE(LoadDamageRoom({ BrainDefinitions }, map));
		level.time = level.maptime = 0;
		level.flags2 = 0;
	}
	void TearDown() override
	{
		dmflags = 0;
		dmflags2 = 0;
		deathmatch = 0;
		level.flags2 = 0;
		DamageRoomTest::TearDown();
	}
	static void Run(AActor *self, const char *action)
	{
		AFuncDesc *desc = FindFunction(action);
		ASSERT_NE(desc, nullptr) << action;
		desc->Function(self, self, self->state, 0, nullptr);
	}
	static std::vector<AActor *> All(const char *cls)
	{
		std::vector<AActor *> found;
		TThinkerIterator<AActor> it;
		AActor *mo;
		while ((mo = it.Next()) != nullptr)
		{
			if (mo->GetClass() == Class(cls)) found.push_back(mo);
		}
		return found;
	}
	// The eye at the west end, three targets in the east room.
	AActor *Arena()
	{
		AActor *eye = Make("BossEye", 64, 256, 0);
		Make("BossTarget", 700, 128);
		Make("BossTarget", 800, 384);
		Make("BossTarget", 900, 256);
		return eye;
	}
	static int SpotIndex(AActor *spot)
	{
		std::vector<AActor *> spots = All("BossTarget");
		for (size_t i = 0; i < spots.size(); i++) if (spots[i] == spot) return int(i);
		return -1;
	}
};

}

// The eye's cubes go to the target spots in turn; each knows its spot and its eye, and its
// arrival is the distance along its faster axis over that speed, from now.
TEST_F(BossBrain, CubesGoToTheTargetsInTurn)
{
	AActor *eye = Arena();
	level.maptime = 100;
	int first = -1;
	for (int i = 0; i < 6; i++)
	{
		Run(eye, "A_BrainSpit");
		std::vector<AActor *> cubes = All("SpawnShot");
		ASSERT_EQ(cubes.size(), 1u);
		AActor *cube = cubes[0];
		AActor *spot = cube->target;
		ASSERT_NE(spot, nullptr);
		int index = SpotIndex(spot);
		if (first < 0) first = index;
		EXPECT_EQ(index, (first + i) % 3) << "call " << i;
		EXPECT_EQ(cube->master, eye);
		EXPECT_TRUE(cube->flags5 & MF5_NOINTERACTION) << "a cube flies through everything";
		EXPECT_TRUE(cube->flags6 & MF6_FLYINGCUBE);
		fixed_t flight = abs(cube->vely) > abs(cube->velx) ? (spot->y - eye->y) / cube->vely : (spot->x - eye->x) / cube->velx;
		EXPECT_EQ(cube->special2, 100 + flight);
		EXPECT_GT(flight, 0);
		cube->Destroy();
	}
}

// The lowest distance over the slowest speed, -1, does not fit an int: the arrival is as late as
// one can be instead of a trap.
TEST_F(BossBrain, TheSlowestCubeOverTheWidestGapArrivesLast)
{
	// Half the coordinate range each way: the gap is the lowest 16.16 value, straight down y.
	AActor *eye = Make("CrawlEye", 256, 16384, 0);
	Make("BossTarget", 256, -16384);
	eye->SetState(eye->FindState(FName("Spit")));
	std::vector<AActor *> cubes = All("CrawlCube");
	ASSERT_EQ(cubes.size(), 1u);
	ASSERT_EQ(cubes[0]->velx, 0);
	ASSERT_EQ(cubes[0]->vely, -1);
	EXPECT_EQ(cubes[0]->special2, INT32_MAX);
}

// On a skill with the easy brain, only every second call spits.
TEST_F(BossBrain, EasySkillSpitsEverySecondTime)
{
	AllSkills[0].EasyBossBrain = true;
	AActor *eye = Arena();
	int spat = 0;
	for (int i = 0; i < 8; i++)
	{
		size_t before = All("SpawnShot").size();
		Run(eye, "A_BrainSpit");
		if (All("SpawnShot").size() > before) ++spat;
	}
	EXPECT_EQ(spat, 4);
}

// A cube arrives when the map time reaches its arrival: a fire and a monster at its spot, the
// monster marked as the cube's, and the cube gone.
TEST_F(BossBrain, CubeArrivesAndSpawns)
{
	AActor *eye = Arena();
	Run(eye, "A_BrainSpit");
	AActor *cube = All("SpawnShot")[0];
	AActor *spot = cube->target;
	level.maptime = cube->special2 - 1;
	Run(cube, "A_SpawnSound");
	EXPECT_FALSE(cube->ObjectFlags & OF_EuthanizeMe) << "still flying";
	EXPECT_TRUE(All("SpawnFire").empty());

	level.maptime = cube->special2;
	Run(cube, "A_SpawnSound");
	EXPECT_TRUE(cube->ObjectFlags & OF_EuthanizeMe);
	std::vector<AActor *> fires = All("SpawnFire");
	ASSERT_EQ(fires.size(), 1u);
	EXPECT_EQ(fires[0]->x, spot->x);

	// The one monster from the table, at the spot.
	static const char *const table[] = { "TolmImp", "Demon", "Spectre", "PainElemental", "Cacodemon", "Archvile",
		"Revenant", "Arachnotron", "Fatso", "HellKnight", "BaronOfHell" };
	AActor *monster = nullptr;
	for (const char *cls : table)
	{
		for (AActor *mo : All(cls)) monster = mo;
	}
	ASSERT_NE(monster, nullptr);
	EXPECT_EQ(monster->x, spot->x);
	EXPECT_EQ(monster->y, spot->y);
	EXPECT_TRUE(monster->flags4 & MF4_CUBESPAWNED);
}

// A drop list chooses the monster: one named entry of amount -1 always wins and is made 1.
TEST_F(BossBrain, DropListChoosesTheMonster)
{
	Arena()->Destroy();
	AActor *eye = Make("ListEye", 64, 256, 0);
	for (int i = 0; i < 5; i++)
	{
		eye->SetState(eye->FindState(FName("Spit")));
		std::vector<AActor *> cubes = All("ListCube");
		ASSERT_EQ(cubes.size(), 1u);
		level.maptime = cubes[0]->special2;
		Run(cubes[0], "A_SpawnSound");
	}
	EXPECT_EQ(All("Demon").size(), 5u);
	AActor *probe = Make("ListCube", 300, 300);
	FDropItem *drop = probe->GetDropItems();
	ASSERT_NE(drop, nullptr);
	EXPECT_EQ(drop->amount, 1);
}

// A cube without horizontal speed arrives by counting down its reaction time; one whose count is
// already 0 never arrives.
TEST_F(BossBrain, StillCubeCountsDown)
{
	AActor *spot = Make("BossTarget", 700, 256);
	AActor *cube = Make("SpawnShot", 700, 256);
	cube->target = spot;
	cube->special2 = 0;
	cube->reactiontime = 2;
	Run(cube, "A_SpawnSound");
	EXPECT_EQ(cube->reactiontime, 1);
	EXPECT_FALSE(cube->ObjectFlags & OF_EuthanizeMe);
	Run(cube, "A_SpawnSound");
	EXPECT_TRUE(cube->ObjectFlags & OF_EuthanizeMe);

	AActor *stuck = Make("SpawnShot", 700, 256);
	stuck->target = spot;
	stuck->special2 = 0;
	stuck->reactiontime = 0;
	for (int i = 0; i < 10; i++) Run(stuck, "A_SpawnSound");
	EXPECT_FALSE(stuck->ObjectFlags & OF_EuthanizeMe);
}

// Frozen time puts off a flying cube's arrival by the frozen tics; running time does not.
TEST_F(BossBrain, FrozenTimeDelaysArrival)
{
	for (bool noclip : { true, false })
	{
		AActor *cube = Make("SpawnShot", 400, 256, 32);
		if (!noclip) cube->flags5 &= ~MF5_NOINTERACTION;
		else cube->flags5 |= MF5_NOINTERACTION;
		cube->flags6 |= MF6_FLYINGCUBE;
		cube->special2 = 50;
		level.flags2 = 0;
		for (int i = 0; i < 5; i++) cube->Tick();
		EXPECT_EQ(cube->special2, 50) << (noclip ? "noclip" : "colliding") << " cube in running time";
		level.flags2 = LEVEL2_FROZEN;
		for (int i = 0; i < 5; i++) cube->Tick();
		EXPECT_EQ(cube->special2, 55) << (noclip ? "noclip" : "colliding") << " cube in frozen time";
		level.flags2 = 0;
		cube->Destroy();
	}
}

// The brain's death: a row of 65 harmless explosions without trails in the brain's explosion
// state, one more from each A_BrainExplode.
TEST_F(BossBrain, DeathExplosions)
{
	AActor *brain = Make("BossBrain", 512, 400);
	Run(brain, "A_BrainScream");
	std::vector<AActor *> booms = All("Rocket");
	ASSERT_EQ(booms.size(), 65u);
	FState *explode = Info("BossBrain")->FindState(NAME_Brainexplode);
	for (AActor *boom : booms)
	{
		EXPECT_EQ(boom->Damage, 0);
		EXPECT_EQ(boom->effects, 0u);
		EXPECT_GE(boom->tics, 1);
		EXPECT_LE(boom->tics, 10);
		EXPECT_EQ(boom->state, explode);
		EXPECT_EQ(boom->y, brain->y - 320 * FRACUNIT);
	}
	Run(brain, "A_BrainExplode");
	EXPECT_EQ(All("Rocket").size(), 66u);
}

// With the kill-boss-monsters setting the brain's death kills the cube monsters, and ends also
// when one of them cannot be hurt at all (here: not shootable), and spares the others;
// deathmatch without exits stops it all.
TEST_F(BossBrain, DeathKillsTheCubeMonsters)
{
	AActor *brain = Make("BossBrain", 512, 400);
	AActor *cubeA = Make("Demon", 700, 100);
	AActor *cubeB = Make("TolmImp", 800, 100);
	AActor *stubborn = Make("Unkillable", 900, 100);
	AActor *native = Make("Demon", 700, 300);
	for (AActor *mo : { cubeA, cubeB, stubborn }) mo->flags4 |= MF4_CUBESPAWNED;

	deathmatch = 1;
	dmflags = DF_NO_EXIT;
	dmflags2 = DF2_KILLBOSSMONST;
	gameaction = ga_nothing;
	Run(brain, "A_BrainDie");
	EXPECT_GT(cubeA->health, 0) << "no exit in deathmatch: nothing happens";
	EXPECT_EQ(gameaction, ga_nothing);

	deathmatch = 0;
	Run(brain, "A_BrainDie");
	EXPECT_EQ(gameaction, ga_completed) << "the brain's death ends the level";
	gameaction = ga_nothing;
	EXPECT_LE(cubeA->health, 0);
	EXPECT_LE(cubeB->health, 0);
	EXPECT_GT(stubborn->health, 0) << "it cannot die, and the death ended anyway";
	EXPECT_GT(native->health, 0);

	dmflags2 = 0;
	AActor *later = Make("Demon", 600, 100);
	later->flags4 |= MF4_CUBESPAWNED;
	Run(brain, "A_BrainDie");
	EXPECT_GT(later->health, 0) << "without the setting the cube monsters live";
}

// The commander's death: only the last one of exactly its class opens the doors; a subclass
// still alive does not hold them shut.
TEST_F(BossBrain, LastCommanderOpensTheDoors)
{
	std::vector<AActor *> tobbles;
	for (int i = 0; i < 3; i++) tobbles.push_back(Make("CommanderTobble", 100 + i * 60, 256, 0));
	Make("DoorTobble", 400, 256, 0);
	for (int i = 0; i < 3; i++)
	{
		tobbles[i]->health = 0;
		AFuncDesc *desc = FindFunction("A_TobbleDie");
		ASSERT_NE(desc, nullptr);
		tobbles[i]->SetState(tobbles[i]->FindState(NAME_Death) + 10);
		EXPECT_EQ(sectors[1].ceilingdata != nullptr, i == 2) << "after commander " << i;
		EXPECT_FALSE(tobbles[i]->flags & MF_SOLID);
	}
}
