// Line of sight across a row of rooms: open and closed openings, blocking lines, the reject table,
// heights and invisibility.

#include <gtest/gtest.h>

#include <memory>

#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "actor.h"
#include "m_random.h"
#include "dthinker.h"
#include "p_blockmap.h"
#include "p_sight.h"
#include "r_defs.h"
#include "r_state.h"

using namespace testsupport;

// Puts an actor in each end room and asks P_CheckSight for a line through the middle one, after
// changing something that may block it: the middle room's heights, a line's flags, the reject
// table or the target's visibility. The rooms are loaded anew for each test, while the reject
// table is a global that a test may allocate and the fixture frees.
class LineOfSight : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		// Three rooms in a row: 0 from x 0 to 256, 1 (the middle one) to 512, 2 to 768.
		ASSERT_NO_FATAL_FAILURE(LoadRoom(
			{ "actor Watcher { height 56 radius 16 states {\n Spawn:\n  TROO A -1\n  stop\n }\n}\n" },
			RoomGrid(3, 1, 256)));
	}
	void TearDown() override
	{
		// Cleared before the base class tears down, so nothing there can meet a freed table.
		delete[] rejectmatrix;
		rejectmatrix = nullptr;
		PlayRoomTest::TearDown();
	}
	AActor *Make(int x, int y, int z = 0)
	{
		return AActor::StaticSpawn(Class("Watcher"), x * FRACUNIT, y * FRACUNIT, z * FRACUNIT, NO_REPLACE);
	}
};

TEST_F(LineOfSight, OpeningsBetweenTheRooms)
{
	// The looker's eye is 42 units up (three quarters of 56); the target spans z to z + 56.
	struct Case { const char *name; int floor, ceiling, targetz; bool seen; };
	// The room's two edges lie a quarter and three quarters of the way to the target. With the
	// floor at 60 and the feet at 150, the line to the feet passes the first edge at 42 + 108 / 4
	// = 69, above the floor. Under a ceiling of 10, even the line to height 0 is still at 42 - 42
	// / 4 = 31.5 there.
	const Case cases[] = {
		{ "open", 0, 128, 0, true },
		{ "raised floor hides the target", 100, 128, 0, false },
		{ "raised floor, target above it", 60, 200, 150, true },
		{ "low ceiling", -50, 10, 0, false },
		{ "a slit at eye height", 41, 43, 0, true },
		{ "closed", 64, 64, 0, false },
	};
	AActor *looker = Make(128, 128);
	for (const Case &c : cases)
	{
		SetFlatHeights(1, c.floor, c.ceiling);
		AActor *target = Make(640, 128);
		target->z = c.targetz * FRACUNIT;
		EXPECT_EQ(P_CheckSight(looker, target), c.seen) << c.name;
		target->Destroy();
	}
}

TEST_F(LineOfSight, LinesThatBlockSight)
{
	AActor *looker = Make(128, 128);
	AActor *target = Make(640, 128);
	line_t *line = GridLineBetween(1, 2);
	ASSERT_NE(line, nullptr);

	// SIGHT_SEEPASTBLOCKING alone does not get through a line that blocks everything. It also
	// takes a suitable special set off by impact, or SIGHT_SEEPASTSHOOTABLE.
	struct Case { DWORD flags; int sightflags; int special; DWORD activation; bool seen; };
	const Case cases[] = {
		{ ML_TWOSIDED, 0, 0, 0, true },
		{ ML_TWOSIDED | ML_BLOCKSIGHT, 0, 0, 0, false },
		{ 0, 0, 0, 0, false },	// not marked two-sided
		{ ML_TWOSIDED | ML_BLOCKEVERYTHING, 0, 0, 0, false },
		{ ML_TWOSIDED | ML_BLOCKEVERYTHING, SIGHT_SEEPASTBLOCKING, 0, 0, false },
		{ ML_TWOSIDED | ML_BLOCKEVERYTHING, SIGHT_SEEPASTBLOCKING, 80, SPAC_Impact, true },
		{ ML_TWOSIDED | ML_BLOCKEVERYTHING, SIGHT_SEEPASTBLOCKING | SIGHT_SEEPASTSHOOTABLE, 0, 0, true },
	};
	DWORD oldflags = line->flags;
	for (const Case &c : cases)
	{
		line->flags = c.flags;
		line->special = c.special;
		line->activation = c.activation;
		EXPECT_EQ(P_CheckSight(looker, target, c.sightflags), c.seen) << c.flags << " " << c.sightflags;
	}
	line->flags = oldflags;
	line->special = 0;
	line->activation = 0;
}

TEST_F(LineOfSight, TheRejectTableIsOneWay)
{
	AActor *looker = Make(128, 128);
	AActor *target = Make(640, 128);
	// Bit (0 * 3 + 2): room 0 never sees room 2.
	rejectmatrix = new BYTE[2]{ 0x04, 0 };
	EXPECT_FALSE(P_CheckSight(looker, target));
	EXPECT_TRUE(P_CheckSight(target, looker));
	EXPECT_EQ(sightcounts[0], 1);
	P_ResetSightCounters(false);
	EXPECT_EQ(sightcounts[0], 0);
}

TEST_F(LineOfSight, InvisibleTargetsAreSeenNowAndThen)
{
	AActor *looker = Make(128, 128);
	AActor *target = Make(640, 128);
	target->renderflags |= RF_INVISIBLE;
	int seen = 0;
	// Seeing an invisible target depends on a random draw, so the count is only held between
	// bounds: at least once, and less than half of the 256 looks.
	for (int i = 0; i < 256; i++)
	{
		seen += P_CheckSight(looker, target);
		EXPECT_TRUE(P_CheckSight(looker, target, SIGHT_IGNOREINVISIBILITY));
	}
	EXPECT_GT(seen, 0);
	EXPECT_LT(seen, 128);
}

TEST_F(LineOfSight, NullActorsSeeNothing)
{
	AActor *looker = Make(128, 128);
	EXPECT_FALSE(P_CheckSight(looker, nullptr));
	EXPECT_FALSE(P_CheckSight(nullptr, looker));
}
