// The spawning actions in a room: where the new actor stands, what it takes from its spawner, whom
// it belongs to, the fail chance and its draws, the massacre rule, debris, bursts and grenades.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "m_random.h"
#include "p_effect.h"
#include "tables.h"
#include "thingdef.h"
#include "thingdef_codeptr.h"

using namespace testsupport;

namespace
{

const char Definitions[] =
	"actor Marker { Radius 4 Height 4 +NOGRAVITY states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor Minion { Radius 16 Height 56 Health 50 Speed 2 +SOLID +SHOOTABLE +ISMONSTER states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor Piece { Health 0 states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor ThreePieces { Health 3 Radius 2 Height 2 states {\n Spawn:\n  TNT1 A -1\n  stop\n  TNT1 B -1\n  stop\n }\n}\n"
	"actor Swarm { Health 2147483647 Radius 2 Height 2 states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor Breeder { Health 5 Radius 2 Height 2 states {\n Spawn:\n  TNT1 A 5 A_SpawnDebris(\"Breeder\")\n  stop\n }\n}\n"
	"actor Flat { Radius 0 Height 0 states {\n Spawn:\n  TNT1 A -1\n  stop\n"
	" Burst:\n  TNT1 A 5 A_Burst(\"Chunk\")\n  stop\n"
	" Debris:\n  TNT1 A 5 A_SpawnDebris(\"ThreePieces\", false, 0, 0)\n  TNT1 A -1\n  stop\n"
	" Faster:\n  TNT1 A 5 A_SpawnItemEx(\"Marker\", 0, 0, 0, 3, 3, 3, 0, SXF_MULTIPLYSPEED)\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor Giant { Radius 20000 Height 20000 +NOGRAVITY states {\n Spawn:\n  TNT1 A -1\n  stop\n"
	" Burst:\n  TNT1 A 5 A_Burst(\"Chunk\")\n  stop\n }\n}\n"
	"actor Chunk { Radius 2 Height 2 +NOGRAVITY states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor Grenade { Projectile Radius 4 Height 4 Speed 12 -NOGRAVITY states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor SpawnBody : PlayerPawn { states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n"
	"actor Spawner { Radius 16 Height 56 Health 100 +ISMONSTER states {\n"
	" Spawn:\n  TNT1 A -1\n  stop\n"
	" Ahead:\n  TNT1 A 5 A_SpawnItemEx(\"Marker\", 64)\n  TNT1 A -1\n  stop\n"
	" Right:\n  TNT1 A 5 A_SpawnItemEx(\"Marker\", 0, 64)\n  TNT1 A -1\n  stop\n"
	" Absolute:\n  TNT1 A 5 A_SpawnItemEx(\"Marker\", 64, 0, 0, 0, 0, 0, 0, SXF_ABSOLUTEPOSITION)\n  TNT1 A -1\n  stop\n"
	" Moving:\n  TNT1 A 5 A_SpawnItemEx(\"Marker\", 0, 0, 0, 3, 0, 2, 0, 0)\n  TNT1 A -1\n  stop\n"
	" Faster:\n  TNT1 A 5 A_SpawnItemEx(\"Minion\", 100, 0, 0, 3, 0, 0, 0, SXF_MULTIPLYSPEED)\n  TNT1 A -1\n  stop\n"
	" NeverSpawns:\n  TNT1 A 5 A_SpawnItemEx(\"Marker\", 64, 0, 0, 0, 0, 0, 0, 0, 256)\n  TNT1 A -1\n  stop\n"
	" Tagged:\n  TNT1 A 5 A_SpawnItemEx(\"Marker\", 64, 0, 0, 0, 0, 0, 0, SXF_ISMASTER | SXF_TRANSFERPOINTERS, 0, 77)\n  TNT1 A -1\n  stop\n"
	" Minion:\n  TNT1 A 5 A_SpawnItemEx(\"Minion\", 100, 0, 0, 0, 0, 0, 0, SXF_SETMASTER)\n  TNT1 A -1\n  stop\n"
	" Crowded:\n  TNT1 A 5 A_SpawnItemEx(\"Minion\")\n  TNT1 A -1\n  stop\n"
	" Item:\n  TNT1 A 5 A_SpawnItem(\"Marker\", 40, 0, true)\n  TNT1 A -1\n  stop\n"
	" NoDebris:\n  TNT1 A 5 A_SpawnDebris(\"Piece\")\n  TNT1 A -1\n  stop\n"
	" Debris:\n  TNT1 A 5 A_SpawnDebris(\"ThreePieces\")\n  TNT1 A -1\n  stop\n"
	" Swarm:\n  TNT1 A 5 A_SpawnDebris(\"Swarm\")\n  TNT1 A -1\n  stop\n"
	" Burst:\n  TNT1 A 5 A_Burst(\"Chunk\")\n  TNT1 A -1\n  stop\n"
	" Throw:\n  TNT1 A 5 A_ThrowGrenade(\"Grenade\", 0, 10, 4)\n  TNT1 A -1\n  stop\n"
	" Particle:\n  TNT1 A 5 A_SpawnParticle(\"ff 00 00\", SPF_RELATIVE | SPF_FULLBRIGHT, 20, 3, 0, 10, 0, 8, 2)\n  TNT1 A -1\n  stop\n"
	" NoParticle:\n  TNT1 A 5 A_SpawnParticle(\"ff 00 00\", 0, 0)\n  TNT1 A -1\n  stop\n"
	" }\n}\n"
	"actor Bolt : Spawner { Projectile states {\n"
	" Hatch:\n  TNT1 A 5 A_SpawnItemEx(\"Minion\", 100, 0, 0, 0, 0, 0, 0, SXF_SETMASTER)\n  TNT1 A -1\n  stop\n }\n}\n";

class Spawning : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadRoom({ Definitions }, RoomGrid(1, 1, 1024)));
		R_InitTables();
		level.maptime = 0;
	}
	void TearDown() override
	{
		players[0] = player_t();
		playeringame[0] = false;
		PlayRoomTest::TearDown();
	}
	AActor *Make(const char *cls, double x, double y, double z = 0)
	{
		AActor *a = room->Place(cls, x, y, z);
		if (a != nullptr) a->SetState(a->SpawnState);
		return a;
	}
	static std::vector<AActor *> All(const char *cls)
	{
		std::vector<AActor *> found;
		TThinkerIterator<AActor> it;
		AActor *a;
		while ((a = it.Next()) != nullptr)
		{
			if (a->GetClass() == Class(cls) && !(a->ObjectFlags & OF_EuthanizeMe)) found.push_back(a);
		}
		return found;
	}
	void Run(AActor *a, const char *label)
	{
		a->SetState(a->FindState(FName(label)));
	}
};

// Offsets: the first points along the facing, the second to its right; absolute offsets ignore the
// facing. The spawner faces north.
TEST_F(Spawning, OffsetsFollowTheFacing)
{
	struct Case { const char *label; double x, y; };
	const Case cases[] = { { "Ahead", 500, 564 }, { "Right", 564, 500 }, { "Absolute", 564, 500 } };
	for (const Case &c : cases)
	{
		TearDown();
		SetUp();
		AActor *s = Make("Spawner", 500, 500);
		s->angle = ANGLE_90;
		Run(s, c.label);
		std::vector<AActor *> made = All("Marker");
		ASSERT_EQ(made.size(), 1u) << c.label;
		EXPECT_NEAR(ToUnits(made[0]->X()), c.x, 0.01) << c.label;
		EXPECT_NEAR(ToUnits(made[0]->Y()), c.y, 0.01) << c.label;
		EXPECT_EQ(made[0]->angle, ANGLE_90) << c.label;
		EXPECT_EQ(made[0]->target, s) << c.label;
	}
}

// Velocities turn with the facing; with the speed flag they are multiplied by the new actor's speed.
TEST_F(Spawning, VelocitiesTurnAndScale)
{
	AActor *s = Make("Spawner", 500, 500);
	s->angle = ANGLE_90;
	Run(s, "Moving");
	std::vector<AActor *> made = All("Marker");
	ASSERT_EQ(made.size(), 1u);
	EXPECT_NEAR(made[0]->velx, 0, 2);
	EXPECT_NEAR(made[0]->vely, 3 * FRACUNIT, 2);
	EXPECT_EQ(made[0]->velz, 2 * FRACUNIT);

	s->angle = 0;
	Run(s, "Faster");
	std::vector<AActor *> minions = All("Minion");
	ASSERT_EQ(minions.size(), 1u);
	EXPECT_EQ(minions[0]->velx, 6 * FRACUNIT);
}

// The fail chance: 256 never spawns; 0 makes no draw.
TEST_F(Spawning, FailChanceDrawsOnlyWhenGiven)
{
	std::vector<int> draws;
	FRandom::StaticClearRandom();
	for (int i = 0; i < 2; ++i) draws.push_back(pr_spawnitemex());

	AActor *s = Make("Spawner", 500, 500);
	FRandom::StaticClearRandom();
	Run(s, "NeverSpawns");
	EXPECT_TRUE(All("Marker").empty());
	EXPECT_EQ(pr_spawnitemex(), draws[1]);

	FRandom::StaticClearRandom();
	Run(s, "Ahead");
	EXPECT_EQ(All("Marker").size(), 1u);
	EXPECT_EQ(pr_spawnitemex(), draws[0]);
}

// The tid, the new actor as the spawner's master, and the spawner's pointers passed on.
TEST_F(Spawning, TidAndPointersArePassedOn)
{
	AActor *s = Make("Spawner", 500, 500);
	AActor *t = Make("Marker", 100, 100);
	s->target = t;
	Run(s, "Tagged");
	std::vector<AActor *> made = All("Marker");
	ASSERT_EQ(made.size(), 2u);
	AActor *m = made[0] == t ? made[1] : made[0];
	EXPECT_EQ(m->tid, 77);
	EXPECT_EQ(s->master, m);
	EXPECT_EQ(m->target, t);
}

// A missile that hatches a monster passes on its shooter: the monster is friendly to the shooting
// player, and the master flag makes the player's body its master.
TEST_F(Spawning, AMissilesMonsterBelongsToItsShooter)
{
	players[0] = player_t();
	playeringame[0] = true;
	AActor *body = Make("SpawnBody", 100, 100);
	body->player = &players[0];
	players[0].mo = static_cast<APlayerPawn *>(body);
	AActor *bolt = Make("Bolt", 500, 500, 40);
	bolt->target = body;
	Run(bolt, "Hatch");
	std::vector<AActor *> made = All("Minion");
	ASSERT_EQ(made.size(), 1u);
	EXPECT_TRUE(made[0]->flags & MF_FRIENDLY);
	EXPECT_EQ(made[0]->FriendPlayer, 1);
	EXPECT_EQ(made[0]->master, body);
}

// A monster with no room is removed at once and the spawn fails; the item spawner with ammunition
// makes its spawner the item's master.
TEST_F(Spawning, BlockedMonstersAreRemovedAndItemsKnowTheirMaster)
{
	AActor *s = Make("Spawner", 500, 500);
	Make("Minion", 500, 500);
	EXPECT_FALSE(CallStateChain(s, s, s->FindState(FName("Crowded"))));
	EXPECT_EQ(All("Minion").size(), 1u);

	Run(s, "Item");
	std::vector<AActor *> made = All("Marker");
	ASSERT_EQ(made.size(), 1u);
	EXPECT_EQ(made[0]->master, s);
	EXPECT_NEAR(ToUnits(made[0]->X()), 540, 0.01);
}

// An actor whose damage type is "Massacre" spawns no monsters and leaves the chain's result.
TEST_F(Spawning, MassacreSpawnsNoMonsters)
{
	AActor *s = Make("Spawner", 500, 500);
	s->DamageType = NAME_Massacre;
	EXPECT_TRUE(CallStateChain(s, s, s->FindState(FName("Minion"))));
	EXPECT_TRUE(All("Minion").empty());
	Run(s, "Ahead");
	EXPECT_EQ(All("Marker").size(), 1u);
}

// Debris: as many pieces as the class's health, each in its class's state of its number; none and
// no draw for a health of 0.
TEST_F(Spawning, DebrisCountsTheClassHealth)
{
	std::vector<int> draws;
	FRandom::StaticClearRandom();
	draws.push_back(pr_spawndebris());

	AActor *s = Make("Spawner", 500, 500);
	FRandom::StaticClearRandom();
	Run(s, "NoDebris");
	EXPECT_TRUE(All("Piece").empty());
	EXPECT_EQ(pr_spawndebris(), draws[0]);

	Run(s, "Debris");
	std::vector<AActor *> pieces = All("ThreePieces");
	ASSERT_EQ(pieces.size(), 3u);
	FActorInfo *info = Class("ThreePieces")->ActorInfo;
	int onOwnState = 0;
	for (AActor *p : pieces)
	{
		if (p->state >= info->ClassStates && p->state < info->ClassStates + info->ClassStateCount) onOwnState++;
		EXPECT_GE(p->velz, 5 * FRACUNIT);
		EXPECT_LE(p->velz, 12 * FRACUNIT);
	}
	EXPECT_EQ(onOwnState, 3);
}

// A burst makes at least 25 chunks and removes the actor.
TEST_F(Spawning, BurstReplacesTheActorWithChunks)
{
	AActor *s = Make("Spawner", 500, 500);
	Run(s, "Burst");
	EXPECT_GE(All("Chunk").size(), 25u);
	EXPECT_TRUE(s->ObjectFlags & OF_EuthanizeMe);
}

// A burst of an actor whose size asks for millions of chunks is cut to 4096 of them.
TEST_F(Spawning, HugeBurstIsCut)
{
	AActor *giant = Make("Giant", 500, 500);
	Run(giant, "Burst");
	EXPECT_EQ(All("Chunk").size(), 4096u);
	EXPECT_TRUE(giant->ObjectFlags & OF_EuthanizeMe);
}

// A grenade is owned by its thrower and flies forward and up.
TEST_F(Spawning, GrenadesFlyFromTheirThrower)
{
	AActor *s = Make("Spawner", 500, 500);
	Run(s, "Throw");
	std::vector<AActor *> made = All("Grenade");
	ASSERT_EQ(made.size(), 1u);
	EXPECT_EQ(made[0]->target, s);
	EXPECT_GT(made[0]->velx, 0);
	// At a level pitch the forward speed is the grenade's and the upward speed the one asked for.
	EXPECT_EQ(made[0]->velz, 4 * FRACUNIT);
	EXPECT_NEAR(made[0]->Speed, 10 * FRACUNIT, 0);
}

// Debris whose pieces spawn debris again: the pieces' own debris is not spawned, so the count stays
// bounded by the class's health.
TEST_F(Spawning, DebrisOfDebrisIsBounded)
{
	Make("Breeder", 500, 500);
	EXPECT_EQ(All("Breeder").size(), 6u);
}

// A debris class whose health asks for billions of pieces gets a burst of at most 255.
TEST_F(Spawning, HugeDebrisCountIsCut)
{
	AActor *s = Make("Spawner", 500, 500);
	Run(s, "Swarm");
	EXPECT_EQ(All("Swarm").size(), 255u);
}

// Zero sizes, multipliers and speeds give defined results: a burst of a flat actor, debris with
// zero multipliers (which count as 1), and speed-multiplied velocities of a class without speed.
TEST_F(Spawning, ZeroValuesHaveDefinedResults)
{
	AActor *flat = Make("Flat", 500, 500);
	Run(flat, "Debris");
	std::vector<AActor *> pieces = All("ThreePieces");
	ASSERT_EQ(pieces.size(), 3u);
	for (AActor *p : pieces)
	{
		EXPECT_GE(p->velz, 5 * FRACUNIT);
	}
	Run(flat, "Faster");
	std::vector<AActor *> made = All("Marker");
	ASSERT_EQ(made.size(), 1u);
	EXPECT_EQ(made[0]->velx, 0);
	Run(flat, "Burst");
	EXPECT_GE(All("Chunk").size(), 25u);
	EXPECT_TRUE(flat->ObjectFlags & OF_EuthanizeMe);
}

// A particle: offsets and velocity turned by the facing, its lifetime, size, brightness and full
// start alpha; a lifetime of 0 spawns none.
TEST_F(Spawning, ParticlesTakeTheirParameters)
{
	P_InitParticles();
	P_ClearParticles();
	AActor *s = Make("Spawner", 500, 500);
	s->angle = ANGLE_90;
	Run(s, "NoParticle");
	EXPECT_EQ(ActiveParticles, WORD(NO_PARTICLE));
	Run(s, "Particle");
	ASSERT_NE(ActiveParticles, WORD(NO_PARTICLE));
	const particle_t &p = Particles[ActiveParticles];
	EXPECT_NEAR(ToUnits(p.x), 500, 0.01);
	EXPECT_NEAR(ToUnits(p.y), 510, 0.01);
	EXPECT_NEAR(ToUnits(p.z), 8, 0.01);
	EXPECT_NEAR(ToUnits(p.vely), 2, 0.01);
	EXPECT_EQ(p.ttl, 20);
	EXPECT_EQ(p.size, 3);
	EXPECT_EQ(p.bright, 1);
	EXPECT_EQ(p.trans, 255);
	P_ClearParticles();
}

}
