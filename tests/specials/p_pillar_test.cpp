// Pillars: building to the middle, opening to the neighbours, refusals and waiting on actors.

#include <gtest/gtest.h>

#include "actor.h"
#include "g_level.h"
#include "p_movers.h"
#include "r_state.h"
#include "support/definitions.h"
#include "support/moverlevel.h"

using namespace testsupport;

namespace
{

// Room 0 (0 to 128), the pillar sector 1 (0 to 128, tag 5), room 2 (floor -32, ceiling 200).
MapSector ThreeRooms(int i)
{
	MapSector s;
	if (i == 1) s.tag = 5;
	if (i == 2)
	{
		s.floor = -32;
		s.ceiling = 200;
	}
	return s;
}

TEST(Pillars, BuildMeetsInTheMiddleAndOpenPartsToTheNeighbours)
{
	MoverLevel room(ResourcesPath(), 3, 1, 128, ThreeRooms);
	ASSERT_TRUE(room.ok) << room.error;
	EXPECT_FALSE(EV_DoPillar(DPillar::PillarOpen, nullptr, 5, 8 * FRACUNIT, 0, 0, -1, false));
	ASSERT_TRUE(EV_DoPillar(DPillar::PillarBuild, nullptr, 5, 8 * FRACUNIT, 0, 0, -1, false));
	room.RunTics(7);
	EXPECT_EQ(MoverLevel::Floor(1), 56);
	EXPECT_EQ(MoverLevel::Ceiling(1), 72);
	room.RunTics(1);
	EXPECT_EQ(MoverLevel::Floor(1), 64);
	EXPECT_EQ(MoverLevel::Ceiling(1), 64);
	EXPECT_EQ(sectors[1].floordata, nullptr);
	EXPECT_EQ(sectors[1].ceilingdata, nullptr);

	// Closed now: building is refused, opening goes to -32 and 200, both arriving together.
	EXPECT_FALSE(EV_DoPillar(DPillar::PillarBuild, nullptr, 5, 8 * FRACUNIT, 0, 0, -1, false));
	ASSERT_TRUE(EV_DoPillar(DPillar::PillarOpen, nullptr, 5, 8 * FRACUNIT, 0, 0, -1, false));
	room.RunTics(17);
	EXPECT_EQ(MoverLevel::Ceiling(1), 200);
	EXPECT_NE(sectors[1].floordata, nullptr);
	room.RunTics(1);
	EXPECT_EQ(MoverLevel::Floor(1), -32);
	EXPECT_EQ(MoverLevel::Ceiling(1), 200);
	EXPECT_EQ(sectors[1].floordata, nullptr);
}

TEST(Pillars, BuildWithoutAHeightMeetsHalfWayAtAnyAltitude)
{
	// Each row: the pillar sector's floor and ceiling (its neighbours alike), where they meet.
	struct Case { int floor, ceiling; double meet; } cases[] = {
		{ 0, 128, 64 },
		{ -96, 32, -32 },
		{ 20000, 20128, 20064 },	// the two heights together pass the fixed-point range
		{ -20128, -20000, -20064 },
	};
	for (const Case &c : cases)
	{
		MoverLevel room(ResourcesPath(), 3, 1, 128, [&c](int i) {
			MapSector s;
			s.floor = c.floor;
			s.ceiling = c.ceiling;
			if (i == 1) s.tag = 5;
			return s;
		});
		ASSERT_TRUE(room.ok) << room.error;
		ASSERT_TRUE(EV_DoPillar(DPillar::PillarBuild, nullptr, 5, 8 * FRACUNIT, 0, 0, -1, false)) << c.floor;
		room.RunTics(20);
		EXPECT_EQ(MoverLevel::Floor(1), c.meet) << c.floor;
		EXPECT_EQ(MoverLevel::Ceiling(1), c.meet) << c.floor;
		EXPECT_EQ(sectors[1].floordata, nullptr) << c.floor;
	}
}

TEST(Pillars, BuildToAGivenHeightAndWaitOnActors)
{
	MoverLevel room(ResourcesPath(), 3, 1, 128, ThreeRooms);
	ASSERT_TRUE(room.ok) << room.error;
	AActor *body = room.PlaceBody(1);
	// Meeting at 32: the floor goes 32, the ceiling 96 (three times as fast).
	ASSERT_TRUE(EV_DoPillar(DPillar::PillarBuild, nullptr, 5, 6 * FRACUNIT, 32 * FRACUNIT, 0, -1, false));
	room.RunTics(30);
	// The body of 56 keeps the planes apart; the pillar waits without crushing.
	EXPECT_GE(MoverLevel::Ceiling(1) - MoverLevel::Floor(1), 56);
	EXPECT_NE(sectors[1].floordata, nullptr);
	EXPECT_EQ(body->health, 100);
	body->Destroy();
	room.RunTics(30);
	EXPECT_EQ(MoverLevel::Floor(1), 32);
	EXPECT_EQ(MoverLevel::Ceiling(1), 32);
	EXPECT_EQ(sectors[1].floordata, nullptr);
}

}

namespace
{

TEST(Pillars, OpeningWithNoWayToGoEndsAtOnce)
{
	// Every room closed at 64: the lowest neighbour floor and highest neighbour ceiling are where
	// the planes already are, so neither has a way to go (and no speed can be scaled by it).
	MoverLevel room(ResourcesPath(), 3, 1, 128, [](int i) {
		MapSector s;
		s.floor = s.ceiling = 64;
		if (i == 1) s.tag = 5;
		return s;
	});
	ASSERT_TRUE(room.ok) << room.error;
	ASSERT_TRUE(EV_DoPillar(DPillar::PillarOpen, nullptr, 5, 8 * FRACUNIT, 0, 0, -1, false));
	room.RunTics(1);
	EXPECT_EQ(sectors[1].floordata, nullptr);
	EXPECT_EQ(MoverLevel::Floor(1), 64);
	EXPECT_EQ(MoverLevel::Ceiling(1), 64);
}

}
