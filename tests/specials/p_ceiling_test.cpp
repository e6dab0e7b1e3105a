// Ceilings and crushers on test-built maps.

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

// Room 0 (0 to 128), the moving sector 1 (0 to 128, tag 5), room 2 (floor -32, ceiling 200).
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

int RunUntilCeilingFree(MoverLevel &room, int sector, int limit = 500)
{
	int tics = 0;
	while (sectors[sector].ceilingdata != nullptr && tics < limit)
	{
		room.RunTics(1);
		tics++;
	}
	return tics;
}

TEST(Ceilings, EveryKindReachesItsHeight)
{
	// Each row: the kind, the height argument, the ceiling it ends at, the tics at 8 a tic and
	// whether the move is drawn gliding (a move of one step or less jumps).
	struct Case { DCeiling::ECeiling kind; int height; double end; int tics; bool glides; } cases[] = {
		{ DCeiling::CeilLowerByValue, 16, 112, 2, true },
		{ DCeiling::CeilRaiseByValue, 16, 144, 2, true },
		{ DCeiling::CeilMoveToValue, 64, 64, 8, true },
		{ DCeiling::CeilMoveToValue, 128, 128, 1, false },
		{ DCeiling::CeilLowerToHighestFloor, 0, 0, 16, true },
		{ DCeiling::CeilLowerToFloor, 0, 0, 16, true },
		{ DCeiling::CeilCrushToFloorPlus8, 0, 8, 15, true },
		{ DCeiling::CeilRaiseToNextCeiling, 0, 200, 9, true },
		{ DCeiling::CeilRaiseToHighestCeiling, 0, 200, 9, true },
		{ DCeiling::CeilLowerToLowestCeiling, 0, 128, 1, false },
		{ DCeiling::CeilLowerInstantly, 40, 88, 1, false },
		{ DCeiling::CeilRaiseInstantly, 40, 168, 1, false },
	};
	for (const Case &c : cases)
	{
		MoverLevel room(ResourcesPath(), 3, 1, 128, ThreeRooms);
		ASSERT_TRUE(room.ok) << room.error;
		ASSERT_TRUE(EV_DoCeiling(c.kind, nullptr, 5, 8 * FRACUNIT, 0, c.height * FRACUNIT, -1, 0, 0, false)) << c.kind;
		// A busy ceiling is refused.
		EXPECT_FALSE(EV_DoCeiling(c.kind, nullptr, 5, 8 * FRACUNIT, 0, c.height * FRACUNIT, -1, 0, 0, false)) << c.kind;
		EXPECT_EQ(sectors[1].interpolations[sector_t::CeilingMove] != nullptr, c.glides) << "kind " << c.kind;
		EXPECT_EQ(RunUntilCeilingFree(room, 1), c.tics) << "kind " << c.kind;
		EXPECT_EQ(MoverLevel::Ceiling(1), c.end) << "kind " << c.kind;
	}
}

TEST(Ceilings, HugeHeightArgumentsDoNotWrapPastTheFloor)
{
	// Scripts pass any height. Each row: the kind, the height argument (raw fixed point) and the
	// ceiling it ends at, raw; the sector's floor is 0 and its ceiling 128.
	struct Case { DCeiling::ECeiling kind; fixed_t height; fixed_t end; } cases[] = {
		{ DCeiling::CeilRaiseByValue, 0x7fff0000, FIXED_MAX },		// as high as a ceiling goes
		{ DCeiling::CeilRaiseInstantly, 0x7fff0000, FIXED_MAX },
		{ DCeiling::CeilMoveToValue, -0x7fff0000, 0 },				// down, and no lower than the floor
	};
	for (const Case &c : cases)
	{
		MoverLevel room(ResourcesPath(), 3, 1, 128, ThreeRooms);
		ASSERT_TRUE(room.ok) << room.error;
		ASSERT_TRUE(EV_DoCeiling(c.kind, nullptr, 5, FIXED_MAX, 0, c.height, -1, 0, 0, false)) << c.kind;
		EXPECT_EQ(RunUntilCeilingFree(room, 1), 1) << "kind " << c.kind;
		EXPECT_EQ(sectors[1].CenterCeiling(), c.end) << "kind " << c.kind;
	}
}

TEST(Crushers, CycleDownAndUpForEver)
{
	MoverLevel room(ResourcesPath(), 3, 1, 128, ThreeRooms);
	ASSERT_TRUE(room.ok) << room.error;
	ASSERT_TRUE(EV_DoCeiling(DCeiling::CeilCrushAndRaise, nullptr, 5, 8 * FRACUNIT, 4 * FRACUNIT, 0, 10, 0, 0, false));
	// Each row: tics so far and the ceiling then.
	struct Step { int tics; double ceiling; } steps[] = { { 16, 0 }, { 48, 128 }, { 49, 120 }, { 64, 0 }, { 96, 128 } };
	int done = 0;
	for (const Step &s : steps)
	{
		room.RunTics(s.tics - done);
		done = s.tics;
		EXPECT_EQ(MoverLevel::Ceiling(1), s.ceiling) << "after " << s.tics;
	}
	EXPECT_NE(sectors[1].ceilingdata, nullptr);
}

TEST(Crushers, HurtWhatIsUnderThemAndSlowDown)
{
	MoverLevel room(ResourcesPath(), 3, 1, 128, ThreeRooms);
	ASSERT_TRUE(room.ok) << room.error;
	AActor *body = room.PlaceBody(1);
	ASSERT_TRUE(EV_DoCeiling(DCeiling::CeilCrushAndRaise, nullptr, 5, FRACUNIT, FRACUNIT, 0, 10, 0, 0, false));
	DCeiling *crusher = static_cast<DCeiling *>((DSectorEffect *)sectors[1].ceilingdata);
	room.RunTics(72);
	EXPECT_EQ(MoverLevel::Ceiling(1), 56);
	EXPECT_EQ(crusher->m_Speed, FRACUNIT);
	room.RunTics(1);
	// Something under it: the slow crusher of 1.0 and 1.0 crawls at an eighth.
	EXPECT_EQ(crusher->m_Speed, FRACUNIT / 8);
	room.RunTics(20);
	EXPECT_LT(body->health, 100);
	EXPECT_LT(MoverLevel::Ceiling(1), 56);
}

TEST(Crushers, StopAndWakeByTag)
{
	MoverLevel room(ResourcesPath(), 3, 1, 128, ThreeRooms);
	ASSERT_TRUE(room.ok) << room.error;
	ASSERT_TRUE(EV_DoCeiling(DCeiling::CeilCrushAndRaise, nullptr, 5, 8 * FRACUNIT, 8 * FRACUNIT, 0, 10, 0, 0, false));
	room.RunTics(4);
	EXPECT_TRUE(EV_CeilingCrushStop(5));
	EXPECT_FALSE(EV_CeilingCrushStop(5));
	room.RunTics(10);
	EXPECT_EQ(MoverLevel::Ceiling(1), 96);
	// Starting the same crusher again wakes the stopped one in its old direction; nothing new is made.
	EXPECT_FALSE(EV_DoCeiling(DCeiling::CeilCrushAndRaise, nullptr, 5, 8 * FRACUNIT, 8 * FRACUNIT, 0, 10, 0, 0, false));
	room.RunTics(1);
	EXPECT_EQ(MoverLevel::Ceiling(1), 88);
}

TEST(Crushers, ManualCrushersCarryTheirSectorAsTag)
{
	MoverLevel room(ResourcesPath(), 3, 1, 128, ThreeRooms);
	ASSERT_TRUE(room.ok) << room.error;
	line_t *line = GridLineBetween(1, 2);
	ASSERT_NE(line, nullptr);
	EXPECT_FALSE(EV_DoCeiling(DCeiling::CeilCrushAndRaise, nullptr, 0, FRACUNIT, FRACUNIT, 0, 10, 0, 0, false));
	ASSERT_TRUE(EV_DoCeiling(DCeiling::CeilCrushAndRaise, line, 0, 8 * FRACUNIT, 8 * FRACUNIT, 0, 10, 0, 0, false));
	DCeiling *crusher = static_cast<DCeiling *>((DSectorEffect *)sectors[1].ceilingdata);
	EXPECT_EQ(crusher->m_StartTag, 1 | 0x1000000);
	EXPECT_FALSE(EV_CeilingCrushStop(5));
	EXPECT_TRUE(EV_CeilingCrushStop(1 | 0x1000000));
	room.RunTics(3);
	EXPECT_EQ(MoverLevel::Ceiling(1), 128);
	// Using the line again wakes it.
	EXPECT_FALSE(EV_DoCeiling(DCeiling::CeilCrushAndRaise, line, 0, 8 * FRACUNIT, 8 * FRACUNIT, 0, 10, 0, 0, false));
	room.RunTics(1);
	EXPECT_EQ(MoverLevel::Ceiling(1), 120);
}

}
