// Elevators and plane waggles.

#include <gtest/gtest.h>
#include <math.h>

#include "g_level.h"
#include "p_movers.h"
#include "r_state.h"
#include "support/definitions.h"
#include "support/moverlevel.h"

using namespace testsupport;

namespace
{

// Room 0 (0 to 128), the elevator sector 1 (0 to 64, tag 5), room 2 (32 to 200).
MapSector ThreeRooms(int i)
{
	MapSector s;
	if (i == 1)
	{
		s.ceiling = 64;
		s.tag = 5;
	}
	if (i == 2)
	{
		s.floor = 32;
		s.ceiling = 200;
	}
	return s;
}

TEST(Elevators, MoveFloorAndCeilingTogether)
{
	// Each row: the kind, the height argument, and the floor and ceiling at the end.
	struct Case { DElevator::EElevator kind; int height; double floor, ceiling; } cases[] = {
		{ DElevator::ElevateUp, 0, 32, 96 },
		{ DElevator::ElevateRaise, 16, 16, 80 },
		{ DElevator::ElevateLower, 16, -16, 48 },
	};
	for (const Case &c : cases)
	{
		MoverLevel room(ResourcesPath(), 3, 1, 128, ThreeRooms);
		ASSERT_TRUE(room.ok) << room.error;
		ASSERT_TRUE(EV_DoElevator(nullptr, c.kind, 8 * FRACUNIT, c.height * FRACUNIT, 5)) << c.kind;
		room.RunTics(10);
		EXPECT_EQ(MoverLevel::Floor(1), c.floor) << c.kind;
		EXPECT_EQ(MoverLevel::Ceiling(1), c.ceiling) << c.kind;
		EXPECT_EQ(sectors[1].floordata, nullptr) << c.kind;
		EXPECT_EQ(sectors[1].ceilingdata, nullptr) << c.kind;
	}
}

TEST(Elevators, NeedALineToFollowAndFreePlanes)
{
	MoverLevel room(ResourcesPath(), 3, 1, 128, ThreeRooms);
	ASSERT_TRUE(room.ok) << room.error;
	EXPECT_FALSE(EV_DoElevator(nullptr, DElevator::ElevateToLine, 8 * FRACUNIT, 0, 5));
	// To the floor of the line's front sector (room 2 at 32).
	line_t *line = GridLineBetween(1, 2);
	ASSERT_TRUE(EV_DoElevator(line, DElevator::ElevateToLine, 8 * FRACUNIT, 0, 5));
	room.RunTics(5);
	EXPECT_EQ(MoverLevel::Floor(1), 32);
	EXPECT_EQ(MoverLevel::Ceiling(1), 96);
	// A ceiling mover keeps elevators out.
	ASSERT_TRUE(EV_DoCeiling(DCeiling::CeilRaiseByValue, nullptr, 5, FRACUNIT, 0, 8 * FRACUNIT, -1, 0, 0, false));
	EXPECT_FALSE(EV_DoElevator(nullptr, DElevator::ElevateDown, 8 * FRACUNIT, 0, 5));
}

TEST(Waggles, GrowHoldFadeAndRestTheExactPlane)
{
	MoverLevel room(ResourcesPath(), 3, 1, 128, ThreeRooms);
	ASSERT_TRUE(room.ok) << room.error;
	ASSERT_TRUE(EV_StartWaggle(5, nullptr, 64, 32, 0, 3, false));
	EXPECT_FALSE(EV_StartWaggle(5, nullptr, 64, 32, 0, 3, false));
	EXPECT_TRUE(EV_StartWaggle(5, nullptr, 64, 32, 0, 1, true));
	// Height 64 gives 8 units of amplitude, grown and faded in steps of 65536 / 61, held for 105; a
	// wave takes 128 tics.
	double highest = 0, lowest = 0;
	int tics = 0;
	while (sectors[1].floordata != nullptr && tics < 400)
	{
		room.RunTics(1);
		tics++;
		highest = fmax(highest, MoverLevel::Floor(1));
		lowest = fmin(lowest, MoverLevel::Floor(1));
	}
	// 62 tics of growth at 1074 a tic, 105 held, 62 of fading.
	EXPECT_EQ(tics, 62 + 105 + 62);
	EXPECT_LE(highest, 8);
	EXPECT_GT(highest, 7.5);
	EXPECT_GE(lowest, -8);
	EXPECT_EQ(sectors[1].floorplane.d, 0);
	EXPECT_EQ(sectors[1].ceilingdata, nullptr);
	EXPECT_EQ(sectors[1].ceilingplane.d, 64 * FRACUNIT);
}

TEST(Waggles, ZeroHeightMovesNothingAndNoTimerNeverEnds)
{
	MoverLevel room(ResourcesPath(), 3, 1, 128, ThreeRooms);
	ASSERT_TRUE(room.ok) << room.error;
	// Heights whose growth time would be 0 tics get a waggle that grows at once.
	ASSERT_TRUE(EV_StartWaggle(5, nullptr, -86, 32, 0, 0, true));
	ASSERT_TRUE(EV_StartWaggle(5, nullptr, 0, 32, 0, 0, false));
	room.RunTics(300);
	EXPECT_EQ(MoverLevel::Floor(1), 0);
	ASSERT_NE(sectors[1].floordata, nullptr);
	EXPECT_EQ(EffectAs<DWaggleBase>(sectors[1].floordata)->m_Stage, 2);
	EXPECT_NE(sectors[1].ceilingdata, nullptr);
}

}
