// Sector height changes: actors follow floors, are pushed by them and crushed by ceilings.

#include <gtest/gtest.h>

#include "actor.h"
#include "g_level.h"
#include "p_map.h"
#include "r_defs.h"
#include "r_state.h"
#include "dthinker.h"
#include "support/definitions.h"
#include "support/playlevel.h"

using namespace testsupport;

namespace
{

class SectorChange : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(
			"actor Body { Radius 16 Height 56 Health 100 +SOLID +SHOOTABLE }\n"
			"actor Pickup { Radius 8 Height 8 +SPECIAL }\n"
			"actor DryBody : Body { +NOBLOOD }\n"
			"actor Blood { Radius 2 Height 2 +NOBLOCKMAP +NOGRAVITY }\n"
			"actor Walker : Body { Mass 100 +CANPASS +ISMONSTER }\n"
			"actor Anvil : Body { Mass 1000 }\n"
			"actor Plank : Body { +ACTLIKEBRIDGE }\n");
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		level.maptime = 0;
	}
	// Moves a flat plane of the sector by amount units (negative lowers).
	static void MoveFloor(sector_t *sec, double amount)
	{
		sec->floorplane.d -= Units(amount);
	}
	static void MoveCeiling(sector_t *sec, double amount)
	{
		sec->ceilingplane.d += Units(amount);
	}
	static MapBuilder Room()
	{
		MapBuilder b;
		b.Room({ { 0, 0 }, { 0, 256 }, { 256, 256 }, { 256, 0 } });
		b.Thing(MapThing{ 0, 128, 128, 0, 0, 1, 7 });
		return b;
	}
};

TEST_F(SectorChange, CeilingCrushesWhatDoesNotFit)
{
	struct Case
	{
		double lowerby;
		int crush;
		bool nofit;
		int damage;
	} cases[] = {
		{ 20, 10, false, 0 },	// 108 left of 128: the body still fits
		{ 72, 0, false, 0 },	// 56 left: exactly fits
		{ 73, 0, true, 0 },		// no room, but no crush damage asked
		{ 88, 10, true, 10 },
	};
	for (const Case &c : cases)
	{
		PlayLevel lv(Room());
		ASSERT_TRUE(lv.ok);
		AActor *a = lv.Place("Body", 128, 128);
		MoveCeiling(&sectors[0], -c.lowerby);
		bool nofit = P_ChangeSector(&sectors[0], c.crush, -Units(c.lowerby), 1, false);
		EXPECT_EQ(nofit, c.nofit) << c.lowerby;
		EXPECT_EQ(100 - a->health, c.damage) << c.lowerby;
		EXPECT_EQ(a->ceilingz, Units(128 - c.lowerby));
		a->Destroy();
	}
}

TEST_F(SectorChange, CrushedActorsBleedOnCrushTics)
{
	// Each row: the crushed class, the level tic, and whether blood flies.
	struct Case { const char *cls; int maptime; bool blood; };
	const Case cases[] = {
		{ "Body", 0, true }, { "Body", 2, false }, { "DryBody", 4, false },
	};
	for (const Case &c : cases)
	{
		PlayLevel lv(Room());
		ASSERT_TRUE(lv.ok);
		level.maptime = c.maptime;
		AActor *a = lv.Place(c.cls, 128, 128);
		MoveCeiling(&sectors[0], -88);
		EXPECT_TRUE(P_ChangeSector(&sectors[0], 10, -Units(88), 1, false));
		int count = 0;
		TThinkerIterator<AActor> it;
		while (AActor *mo = it.Next())
		{
			if (mo->GetClass() == Class("Blood"))
			{
				count++;
				EXPECT_EQ(mo->Z(), a->Z() + a->height / 2);
				EXPECT_LE(abs(mo->velx), 255 << 12);
				mo->Destroy();
			}
		}
		EXPECT_EQ(count, c.blood ? 1 : 0) << c.cls << " " << c.maptime;
		a->Destroy();
	}
}

TEST_F(SectorChange, FloorsCarryActors)
{
	PlayLevel lv(Room());
	ASSERT_TRUE(lv.ok);
	AActor *a = lv.Place("Body", 128, 128);
	MoveFloor(&sectors[0], 16);
	EXPECT_FALSE(P_ChangeSector(&sectors[0], 0, Units(16), 0, false));
	EXPECT_EQ(a->Z(), Units(16));
	EXPECT_EQ(a->floorz, Units(16));
	// A small drop is followed; the actor stays on the floor.
	MoveFloor(&sectors[0], -8);
	EXPECT_FALSE(P_ChangeSector(&sectors[0], 0, -Units(8), 0, false));
	EXPECT_EQ(a->Z(), Units(8));
	// A big one leaves the actor in the air to fall...
	sectors[0].Flags &= ~SECF_FLOORDROP;
	MoveFloor(&sectors[0], -64);
	P_ChangeSector(&sectors[0], 0, -Units(64), 0, false);
	EXPECT_EQ(a->Z(), Units(8));
	EXPECT_EQ(a->floorz, -Units(56));
	// ...unless the sector's floor carries actors down at any speed.
	a->SetZ(a->floorz);
	sectors[0].Flags |= SECF_FLOORDROP;
	MoveFloor(&sectors[0], -64);
	P_ChangeSector(&sectors[0], 0, -Units(64), 0, false);
	EXPECT_EQ(a->Z(), -Units(120));
	a->Destroy();
}

TEST_F(SectorChange, NonBlockingActorsAreNotCrushed)
{
	PlayLevel lv(Room());
	ASSERT_TRUE(lv.ok);
	AActor *item = lv.Place("Pickup", 100, 100);
	MoveCeiling(&sectors[0], -124);
	EXPECT_FALSE(P_ChangeSector(&sectors[0], 10, -Units(124), 1, false));
	item->Destroy();
}

TEST_F(SectorChange, RisingFloorsPushStacksAlong)
{
	// Each row: the class on top of a walker, how far the floor rises, what the mover is told, and
	// where both end up (the top one is put on the lower one's top plus one fracunit when pushed).
	struct Case { const char *upper; double rise; bool nofit; fixed_t lowerz, upperz; };
	const Case cases[] = {
		{ "Walker", 8, false, Units(8), Units(64) + 1 },
		// The upper one would go through the ceiling: both are crushed and put back.
		{ "Walker", 20, true, 0, Units(56) },
		// A heavier non-monster cannot be pushed: the lower one is crushed where it stood.
		{ "Anvil", 8, true, 0, Units(56) },
	};
	for (const Case &c : cases)
	{
		PlayLevel lv(Room());
		ASSERT_TRUE(lv.ok);
		AActor *lower = lv.Place("Walker", 128, 128);
		AActor *upper = lv.Place(c.upper, 128, 128, 56);
		ASSERT_EQ(upper->Z(), Units(56));
		MoveFloor(&sectors[0], c.rise);
		EXPECT_EQ(P_ChangeSector(&sectors[0], 10, Units(c.rise), 0, false), c.nofit) << c.upper << " " << c.rise;
		EXPECT_EQ(lower->Z(), c.lowerz) << c.upper << " " << c.rise;
		EXPECT_EQ(upper->Z(), c.upperz) << c.upper << " " << c.rise;
		lower->Destroy();
		upper->Destroy();
	}
}

TEST_F(SectorChange, BridgesAreNeverMovedOnlyReported)
{
	PlayLevel lv(Room());
	ASSERT_TRUE(lv.ok);
	AActor *plank = lv.Place("Plank", 128, 128);
	MoveFloor(&sectors[0], 8);
	EXPECT_TRUE(P_ChangeSector(&sectors[0], 10, Units(8), 0, false));
	EXPECT_EQ(plank->Z(), 0);
	MoveFloor(&sectors[0], -8);
	P_ChangeSector(&sectors[0], 10, -Units(8), 0, false);
	MoveCeiling(&sectors[0], -100);
	EXPECT_TRUE(P_ChangeSector(&sectors[0], 10, -Units(100), 1, false));
	EXPECT_EQ(plank->Z(), 0);
	EXPECT_EQ(plank->health, 100);
	plank->Destroy();
}

TEST_F(SectorChange, AnUnknownPlaneMovesNobody)
{
	PlayLevel lv(Room());
	ASSERT_TRUE(lv.ok);
	AActor *a = lv.Place("Body", 128, 128);
	MoveCeiling(&sectors[0], -100);
	EXPECT_FALSE(P_ChangeSector(&sectors[0], 10, -Units(100), 3, false));
	EXPECT_EQ(a->health, 100);
	EXPECT_EQ(a->ceilingz, Units(128));
	a->Destroy();
}

}
