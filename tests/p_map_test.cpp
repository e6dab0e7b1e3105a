// Position checks and moves on small maps: steps up and down, walls and actors that block, lines
// crossed and pushed, missiles and friction.

#include <gtest/gtest.h>
#include <vector>

#include "actor.h"
#include "p_3dfloors.h"
#include "p_lnspec.h"
#include "p_map.h"
#include "p_mapawaiting.h"
#include "p_setup.h"
#include "p_maputl.h"
#include "r_defs.h"
#include "r_state.h"
#include "support/definitions.h"
#include "support/playlevel.h"

using namespace testsupport;

namespace
{

enum { MiddleLine = 3, WestWall = 0 };

class Moving : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(
			"actor Walker { Radius 20 Height 56 MaxStepHeight 24 MaxDropOffHeight 24 +SOLID +SHOOTABLE Health 100 }\n"
			"actor Gunner { Radius 20 Height 56 +SOLID }\n"
			"actor Rocket { Radius 11 Height 8 +MISSILE +NOGRAVITY +DROPOFF Damage 20 }\n");
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	}
	void TearDown() override
	{
		LineSpecials[SpecialUnderTest] = nullptr;
		Activations.clear();
	}

	// A special of our own that records who set it off, from which side, with which line.
	static const int SpecialUnderTest = 250;
	struct Activation
	{
		line_t *line;
		AActor *activator;
		bool backSide;
	};
	static std::vector<Activation> Activations;
	static int Record(line_t *line, AActor *activator, bool backSide, int, int, int, int, int)
	{
		Activations.push_back({ line, activator, backSide });
		return 1;
	}
	static void GiveSpecial(line_t *ld, int activation)
	{
		LineSpecials[SpecialUnderTest] = Record;
		ld->special = SpecialUnderTest;
		ld->activation = activation;
		ld->flags |= ML_REPEAT_SPECIAL;
	}
};
std::vector<Moving::Activation> Moving::Activations;

TEST_F(Moving, StepUpLimit)
{
	struct Case
	{
		int eastfloor;
		bool fits;
	} cases[] = {
		{ 8, true }, { 24, true }, { 25, false }, { 40, false }, { 72, false },
	};
	for (const Case &c : cases)
	{
		PlayLevel level(TwoRooms(c.eastfloor));
		ASSERT_TRUE(level.ok);
		AActor *a = level.Place("Walker", 200, 128);
		bool moved = P_TryMove(a, Units(300), Units(128), 0);
		EXPECT_EQ(moved, c.fits) << "step " << c.eastfloor;
		EXPECT_EQ(ToUnits(a->X()), c.fits ? 300 : 200) << "step " << c.eastfloor;
		if (moved)
		{
			EXPECT_EQ(a->floorz, Units(c.eastfloor));
			EXPECT_EQ(a->Sector, &sectors[1]);
		}
		EXPECT_FALSE(a->flags6 & MF6_MOVEINPROGRESS) << "step " << c.eastfloor;
		a->Destroy();
	}
}

TEST_F(Moving, DropOffLimit)
{
	struct Case
	{
		int eastfloor;
		bool dropoffflag;
		int dropoffarg;
		bool moves;
	} cases[] = {
		{ -16, false, 0, true },
		{ -24, false, 0, true },
		{ -25, false, 0, false },
		{ -100, false, 0, false },
		{ -100, true, 0, true },	// DROPOFF walks off anything
		{ -100, false, 1, true },	// so does a move that allows it
	};
	for (const Case &c : cases)
	{
		PlayLevel level(TwoRooms(c.eastfloor));
		ASSERT_TRUE(level.ok);
		AActor *a = level.Place("Walker", 200, 128);
		if (c.dropoffflag) a->flags |= MF_DROPOFF;
		// Straddling the ledge: the floor is the high side, the drop-off the low one.
		bool moved = P_TryMove(a, Units(260), Units(128), c.dropoffarg);
		EXPECT_EQ(moved, c.moves) << c.eastfloor << " " << c.dropoffflag << " " << c.dropoffarg;
		if (moved)
		{
			EXPECT_EQ(a->floorz, 0);
			EXPECT_EQ(a->dropoffFloorZ, Units(c.eastfloor));
		}
		a->Destroy();
	}
}

TEST_F(Moving, WallsAndActorsBlock)
{
	PlayLevel level(TwoRooms(0));
	ASSERT_TRUE(level.ok);
	AActor *a = level.Place("Walker", 40, 128);
	// Into the west wall.
	EXPECT_FALSE(P_TryMove(a, Units(10), Units(128), 0));
	EXPECT_EQ(a->BlockedByLine, &lines[WestWall]);
	EXPECT_EQ(ToUnits(a->X()), 40);
	// Against another solid actor.
	AActor *b = level.Place("Walker", 100, 128);
	EXPECT_FALSE(P_TryMove(a, Units(70), Units(128), 0));
	EXPECT_EQ(a->BlockedByActor, b);
	EXPECT_TRUE(P_TryMove(a, Units(59), Units(128), 0));	// 41 apart: the boxes just miss
	// Overlapping actors of a monster move may always move apart, never closer.
	b->SetOrigin(Units(80), Units(128), 0);
	FCheckPosition tm;
	tm.byMonsterMove = true;
	EXPECT_TRUE(P_CheckPosition(a, Units(50), Units(128), tm));
	FCheckPosition tm2;
	tm2.byMonsterMove = true;
	EXPECT_FALSE(P_CheckPosition(a, Units(65), Units(128), tm2));
	// A non-solid actor is walked through.
	b->flags &= ~MF_SOLID;
	EXPECT_TRUE(P_TryMove(a, Units(80), Units(128), 0));
	a->Destroy();
	b->Destroy();
}

TEST_F(Moving, CrossingALineRunsItsSpecial)
{
	struct Case
	{
		int activation;
		bool mcross;	// the actor has ACTIVATEMCROSS
		bool runs;
	} cases[] = {
		{ SPAC_AnyCross, false, true },
		{ SPAC_MCross, true, true },
		{ SPAC_MCross, false, false },	// an ordinary actor crosses as "any"
		{ SPAC_Cross, false, false },	// players only
	};
	for (const Case &c : cases)
	{
		PlayLevel level(TwoRooms(0));
		ASSERT_TRUE(level.ok);
		GiveSpecial(&lines[MiddleLine], c.activation);
		AActor *a = level.Place("Walker", 240, 128);
		if (c.mcross) a->flags2 |= MF2_ACTIVATEMCROSS;
		// Pushed east across the line in one move short enough for the box to touch it.
		ASSERT_TRUE(P_TryMove(a, Units(270), Units(128), 0));
		ASSERT_EQ(Activations.size(), c.runs ? 1u : 0u) << c.activation << " " << c.mcross;
		if (c.runs)
		{
			EXPECT_EQ(Activations[0].line, &lines[MiddleLine]);
			EXPECT_EQ(Activations[0].activator, a);
			EXPECT_FALSE(Activations[0].backSide);	// crossed from the front (west) side
		}
		// A move that touches the line without crossing it runs nothing.
		Activations.clear();
		ASSERT_TRUE(P_TryMove(a, Units(272), Units(128), 0));
		EXPECT_TRUE(Activations.empty());
		a->Destroy();
		TearDown();
	}
}

TEST_F(Moving, PushingAWallRunsItsPushSpecial)
{
	PlayLevel level(TwoRooms(0));
	ASSERT_TRUE(level.ok);
	GiveSpecial(&lines[WestWall], SPAC_Push);
	AActor *a = level.Place("Walker", 40, 128);
	EXPECT_FALSE(P_TryMove(a, Units(10), Units(128), 0));
	EXPECT_TRUE(Activations.empty());	// only actors that push walls
	a->flags2 |= MF2_CANPUSHWALLS;
	EXPECT_FALSE(P_TryMove(a, Units(10), Units(128), 0));
	ASSERT_EQ(Activations.size(), 1u);
	EXPECT_EQ(Activations[0].activator, a);
	a->Destroy();
}

TEST_F(Moving, MissilesDoNotClimbAndHitWhatTheyMeet)
{
	PlayLevel level(TwoRooms(8));
	ASSERT_TRUE(level.ok);
	AActor *shooter = level.Place("Gunner", 60, 60);	// another species: no infighting rule spares the victim
	AActor *rocket = level.Place("Rocket", 240, 128);
	rocket->target = shooter;
	// An 8-unit step stops a missile that a walker would climb.
	EXPECT_FALSE(P_TryMove(rocket, Units(270), Units(128), 0));
	// Its own shooter never stops it.
	EXPECT_TRUE(P_TryMove(rocket, Units(60), Units(80), 0));
	// Another shootable actor in the way does, and takes the damage.
	AActor *victim = level.Place("Walker", 60, 140);
	int health = victim->health;
	EXPECT_FALSE(P_TryMove(rocket, Units(60), Units(110), 0));
	EXPECT_EQ(rocket->BlockedByActor, victim);
	EXPECT_LT(victim->health, health);
	// Over the victim's head it passes.
	rocket->SetZ(Units(60));
	EXPECT_TRUE(P_TryMove(rocket, Units(60), Units(110), 0));
	rocket->Destroy();
	victim->Destroy();
	shooter->Destroy();
}

TEST_F(Moving, SameMovesGiveTheSamePositions)
{
	auto run = [&]() {
		PlayLevel level(TwoRooms(16));
		std::vector<fixed_t> out;
		std::vector<AActor *> actors;
		for (int i = 0; i < 6; i++)
		{
			actors.push_back(level.Place("Walker", 40 + i * 30, 40 + (i % 3) * 60));
		}
		for (int tic = 0; tic < 200; tic++)
		{
			for (size_t i = 0; i < actors.size(); i++)
			{
				AActor *a = actors[i];
				fixed_t dx = ((tic * 7 + int(i) * 13) % 11 - 5) * FRACUNIT * 3 / 2;
				fixed_t dy = ((tic * 5 + int(i) * 3) % 9 - 4) * FRACUNIT * 5 / 3;
				P_TryMove(a, a->X() + dx, a->Y() + dy, int(i & 1));
			}
		}
		for (AActor *a : actors)
		{
			out.push_back(a->X());
			out.push_back(a->Y());
			out.push_back(a->floorz);
			a->Destroy();
		}
		return out;
	};
	std::vector<fixed_t> first = run();
	std::vector<fixed_t> second = run();
	EXPECT_EQ(first, second);
}

TEST(Friction, MoveFactorsOfFrictionValues)
{
	struct Case
	{
		int friction;
		int movefactor;
	} cases[] = {
		{ 0xE800, 2048 }, { 0xF000, 1566 }, { 0xE000, 95 }, { 0x7400, 32 },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(FrictionToMoveFactor(c.friction), c.movefactor) << std::hex << c.friction;
	}
}

TEST_F(Moving, ActorFrictionScalesTheFloors)
{
	PlayLevel level(TwoRooms(0));
	ASSERT_TRUE(level.ok);
	AActor *a = level.Place("Walker", 100, 100);
	int movefactor;
	EXPECT_EQ(P_GetFriction(a, &movefactor), ORIG_FRICTION);
	EXPECT_EQ(movefactor, ORIG_FRICTION_FACTOR);
	a->friction = FRACUNIT / 2;
	EXPECT_EQ(P_GetFriction(a, &movefactor), 0x7400);
	EXPECT_EQ(movefactor, 32);
	// A sector with its own friction counts for an actor standing on its floor.
	a->friction = FRACUNIT;
	sectors[0].Flags |= 0x10;
	sectors[0].friction = 0xF000;
	sectors[0].movefactor = 1566;
	EXPECT_EQ(P_GetFriction(a, &movefactor), 0xF000);
	EXPECT_EQ(movefactor, 1566);
	a->Destroy();
}

}

namespace
{

TEST_F(Moving, AThreeDFloorTopTakenFromACeilingIsNoSteepSlope)
{
	// The east room holds a solid 3D floor from -8 to 0 whose top is its control sector's ceiling,
	// a plane facing down. Stepping onto it is stepping onto a flat floor.
	PlayLevel level(TwoRooms(0));
	ASSERT_TRUE(level.ok);
	ASSERT_NE(sectors[1].e, nullptr);
	secplane_t top, bottom;
	top.set(0, 0, -FRACUNIT, 0);
	bottom.set(0, 0, FRACUNIT, 8 * FRACUNIT);
	F3DFloor ff = {};
	ff.flags = FF_EXISTS | FF_SOLID;
	ff.top.plane = &top;
	ff.bottom.plane = &bottom;
	sectors[1].e->XFloor.ffloors.Push(&ff);
	AActor *a = level.Place("Walker", 200, 128);
	EXPECT_TRUE(P_TryMove(a, Units(300), Units(128), 0));
	EXPECT_EQ(ToUnits(a->X()), 300);
	sectors[1].e->XFloor.ffloors.Clear();
	a->Destroy();
}

}
