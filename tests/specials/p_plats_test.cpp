// Platforms on test-built maps: lifts, blocked lifts, perpetual platforms, stasis, the toggle and
// the locking raise.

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

// Room 0 (floor 0), the platform sector 1 (floor 64, ceiling 128, tag 5), room 2 (floor -32).
MapSector ThreeRooms(int i)
{
	MapSector s;
	if (i == 1)
	{
		s.floor = 64;
		s.tag = 5;
	}
	if (i == 2) s.floor = -32;
	return s;
}

DPlat *PlatOf(int sector)
{
	return EffectAs<DPlat>(sectors[sector].floordata);
}

TEST(Platforms, LiftGoesDownWaitsAndComesBack)
{
	MoverLevel room(ResourcesPath(), 3, 1, 128, ThreeRooms);
	ASSERT_TRUE(room.ok) << room.error;
	ASSERT_TRUE(EV_DoPlat(5, nullptr, DPlat::PlatDownWaitUp, 0, 8 * FRACUNIT, 10, 8, 0));
	EXPECT_TRUE(PlatOf(1)->IsLift());
	// Each row: tics so far, the floor and whether the lift still lives.
	struct Step { int tics; double floor; bool alive; } steps[] = {
		{ 11, -24, true }, { 21, -24, true }, { 22, -16, true }, { 31, 56, true }, { 32, 64, false },
	};
	int done = 0;
	for (const Step &s : steps)
	{
		room.RunTics(s.tics - done);
		done = s.tics;
		EXPECT_EQ(MoverLevel::Floor(1), s.floor) << "after " << s.tics;
		EXPECT_EQ(PlatOf(1) != nullptr, s.alive) << "after " << s.tics;
	}
}

TEST(Platforms, BlockedLiftGoesBackDownAndTriesAgain)
{
	MoverLevel room(ResourcesPath(), 3, 1, 128, [](int i) {
		MapSector s = ThreeRooms(i);
		if (i == 1) s.ceiling = 100;
		return s;
	});
	ASSERT_TRUE(room.ok) << room.error;
	ASSERT_TRUE(EV_DoPlat(5, nullptr, DPlat::PlatDownWaitUp, 0, 8 * FRACUNIT, 10, 8, 0));
	room.RunTics(11);
	AActor *body = room.PlaceBody(1);
	// Rising from -24, the step to 48 leaves the body (56 high) no room under 100.
	room.RunTics(10 + 9);
	EXPECT_EQ(MoverLevel::Floor(1), 40);
	EXPECT_EQ(PlatOf(1)->m_PlatStatus, DPlat::PlatLowering);
	EXPECT_EQ(body->health, 100);
	room.RunTics(200);
	ASSERT_NE(PlatOf(1), nullptr);
	EXPECT_LE(MoverLevel::Floor(1), 44);
}

TEST(Platforms, PerpetualPlatformStopsAndResumes)
{
	MoverLevel room(ResourcesPath(), 3, 1, 128, ThreeRooms);
	ASSERT_TRUE(room.ok) << room.error;
	ASSERT_TRUE(EV_DoPlat(5, nullptr, DPlat::PlatPerpetual, 0, 8 * FRACUNIT, 5, 8, 0));
	room.RunTics(200);
	ASSERT_NE(PlatOf(1), nullptr);
	EXPECT_GE(MoverLevel::Floor(1), -24);
	EXPECT_LE(MoverLevel::Floor(1), 64);
	// Stopped, it stays; started again by tag, it goes on from where it was.
	room.RunTics(3);
	EV_StopPlat(5);
	EXPECT_EQ(PlatOf(1)->m_PlatStatus, DPlat::PlatInStasis);
	double stopped = MoverLevel::Floor(1);
	room.RunTics(20);
	EXPECT_EQ(MoverLevel::Floor(1), stopped);
	EXPECT_FALSE(EV_DoPlat(5, nullptr, DPlat::PlatPerpetual, 0, 8 * FRACUNIT, 5, 8, 0));
	EXPECT_NE(PlatOf(1)->m_PlatStatus, DPlat::PlatInStasis);
}

TEST(Platforms, DelayZeroStopsForGoodAtTheFirstEnd)
{
	MoverLevel room(ResourcesPath(), 3, 1, 128, ThreeRooms);
	ASSERT_TRUE(room.ok) << room.error;
	ASSERT_TRUE(EV_DoPlat(5, nullptr, DPlat::PlatPerpetual, 0, 8 * FRACUNIT, 0, 8, 0));
	room.RunTics(100);
	ASSERT_NE(PlatOf(1), nullptr);
	EXPECT_EQ(PlatOf(1)->m_PlatStatus, DPlat::PlatWaiting);
	double end = MoverLevel::Floor(1);
	EXPECT_TRUE(end == -24 || end == 64) << end;
}

TEST(Platforms, ToggleJumpsBetweenFloorAndCeiling)
{
	MoverLevel room(ResourcesPath(), 3, 1, 128, ThreeRooms);
	ASSERT_TRUE(room.ok) << room.error;
	ASSERT_TRUE(EV_DoPlat(5, nullptr, DPlat::PlatToggle, 0, 0, 0, 0, 0));
	room.RunTics(1);
	EXPECT_EQ(MoverLevel::Floor(1), 128);
	EXPECT_EQ(PlatOf(1)->m_PlatStatus, DPlat::PlatInStasis);
	room.RunTics(5);
	EXPECT_TRUE(EV_DoPlat(5, nullptr, DPlat::PlatToggle, 0, 0, 0, 0, 0));
	room.RunTics(1);
	EXPECT_EQ(MoverLevel::Floor(1), 64);
	EXPECT_EQ(PlatOf(1)->m_PlatStatus, DPlat::PlatInStasis);
}

TEST(Platforms, RisingPlatformsEndAtTheTopAndTheLockKeepsTheFloor)
{
	// The platform sector's floor starts at -64. Each row: the kind, the height argument, the
	// floor at the end and whether the floor stays locked against other movers.
	struct Case { DPlat::EPlatType kind; int height; double end; bool locked; } cases[] = {
		{ DPlat::PlatUpValue, 16 * FRACUNIT, -48, false },
		{ DPlat::PlatUpNextLock, 0, -32, true },		// the next higher neighbour floor
	};
	for (const Case &c : cases)
	{
		MoverLevel room(ResourcesPath(), 3, 1, 128, [](int i) {
			MapSector s = ThreeRooms(i);
			if (i == 1) s.floor = -64;
			return s;
		});
		ASSERT_TRUE(room.ok) << room.error;
		ASSERT_TRUE(EV_DoPlat(5, nullptr, c.kind, c.height, 8 * FRACUNIT, 0, 0, 0));
		room.RunTics(40);
		EXPECT_EQ(PlatOf(1), nullptr) << c.kind;
		EXPECT_EQ(MoverLevel::Floor(1), c.end) << c.kind;
		EXPECT_EQ(sectors[1].PlaneMoving(sector_t::floor), c.locked) << c.kind;
		EXPECT_EQ(EV_DoFloor(DFloor::RaiseByValue, nullptr, 5, FRACUNIT, FRACUNIT, -1, 0, false, false), !c.locked);
	}
}

}
