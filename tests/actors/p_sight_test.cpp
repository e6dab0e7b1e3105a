// Line of sight across a row of rooms: open and closed openings, blocking lines, the reject table,
// heights and invisibility.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "actor.h"
#include "m_random.h"
#include "dthinker.h"
#include "p_3dfloors.h"
#include "p_blockmap.h"
#include "p_maputl.h"
#include "po_man.h"
#include "p_sight.h"
#include "r_defs.h"
#include "r_state.h"

using namespace testsupport;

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

TEST_F(LineOfSight, PolyobjectLinesBlockLikeMapLines)
{
	AActor *a = Make(128, 128);
	AActor *b = Make(640, 128);
	ASSERT_TRUE(P_CheckSight(a, b));

	// A one-sided polyobject wall across the middle room, listed in every blockmap cell so that the
	// check must also take care to judge it once.
	vertex_t v1 = { 384 * FRACUNIT, 64 * FRACUNIT }, v2 = { 384 * FRACUNIT, 192 * FRACUNIT };
	line_t wall = {};
	wall.v1 = &v1;
	wall.v2 = &v2;
	wall.dx = v2.x - v1.x;
	wall.dy = v2.y - v1.y;
	wall.frontsector = &sectors[1];
	FPolyObj po;
	po.Lines.Push(&wall);
	std::vector<polyblock_t> links(size_t(bmapwidth) * bmapheight);
	std::vector<polyblock_t *> cells(links.size());
	for (size_t i = 0; i < links.size(); i++)
	{
		links[i] = { &po, nullptr, nullptr };
		cells[i] = &links[i];
	}
	PolyBlockMap = cells.data();
	EXPECT_FALSE(P_CheckSight(a, b));
	EXPECT_FALSE(P_CheckSight(b, a));

	// Moved out of the way (above the watchers' line), it no longer blocks.
	v1.y = 150 * FRACUNIT;
	EXPECT_TRUE(P_CheckSight(a, b));

	// Two-sided, it is judged by its opening like any line.
	v1.y = 64 * FRACUNIT;
	wall.backsector = &sectors[1];
	wall.sidedef[0] = wall.sidedef[1] = &sides[0];
	wall.flags = ML_TWOSIDED;
	EXPECT_TRUE(P_CheckSight(a, b));
	wall.flags |= ML_BLOCKSIGHT;
	EXPECT_FALSE(P_CheckSight(a, b));
	PolyBlockMap = nullptr;
}

TEST_F(LineOfSight, ThreeDFloorsInTheWay)
{
	ASSERT_NE(sectors[0].e, nullptr);
	ASSERT_NE(sectors[1].e, nullptr);
	AActor *a = Make(128, 128);		// eyes at 42
	AActor *b = Make(640, 128);		// 0 to 56

	// Each row: a 3D floor in the middle room (flags, bottom, top), one around the looker's eye
	// (none when its flags are 0), the check's flags, and whether b is seen.
	struct Case { const char *name; DWORD flags; int bottom, top; DWORD eyeflags; int checkflags; bool seen; };
	const DWORD solid = FF_EXISTS | FF_SOLID;
	const Case cases[] = {
		{ "solid across the whole height", solid, 0, 128, 0, 0, false },
		{ "solid across the window", solid, 20, 50, 0, 0, false },
		{ "above the window", solid, 60, 80, 0, 0, true },
		{ "below the window", solid, -20, -10, 0, 0, true },
		{ "not existing", FF_SOLID, 0, 128, 0, 0, true },
		{ "water", FF_EXISTS, 0, 128, 0, 0, false },
		{ "water, ignored", FF_EXISTS, 0, 128, 0, SIGHT_IGNOREWATER, true },
		{ "see-through", solid | FF_SEETHROUGH, 0, 128, 0, 0, true },
		{ "eye in a 3D floor, another like it", solid, 0, 128, solid, 0, true },
		{ "eye in a 3D floor, a see-through one", solid | FF_SEETHROUGH, 0, 128, solid, 0, false },
	};
	for (const Case &c : cases)
	{
		secplane_t bottom, top, eyebottom, eyetop;
		bottom.set(0, 0, FRACUNIT, -c.bottom * FRACUNIT);
		top.set(0, 0, FRACUNIT, -c.top * FRACUNIT);
		eyebottom.set(0, 0, FRACUNIT, 0);
		eyetop.set(0, 0, FRACUNIT, -100 * FRACUNIT);
		F3DFloor ff = {}, eye = {};
		ff.flags = c.flags;
		ff.bottom.plane = &bottom;
		ff.top.plane = &top;
		eye.flags = c.eyeflags;
		eye.bottom.plane = &eyebottom;
		eye.top.plane = &eyetop;
		sectors[1].e->XFloor.ffloors.Push(&ff);
		if (c.eyeflags != 0) sectors[0].e->XFloor.ffloors.Push(&eye);
		EXPECT_EQ(P_CheckSight(a, b, c.checkflags), c.seen) << c.name;
		sectors[1].e->XFloor.ffloors.Clear();
		sectors[0].e->XFloor.ffloors.Clear();
	}
}

TEST_F(LineOfSight, AThreeDFloorInTheTargetsRoomBetweenItAndTheEye)
{
	// Both in the west room, no line between them: the target stands on a solid 3D floor (64 to 72)
	// above the looker's eye, which only the check of the target's own room can find.
	AActor *a = Make(64, 128);
	AActor *b = Make(200, 128, 72);
	EXPECT_TRUE(P_CheckSight(a, b));
	secplane_t bottom, top;
	bottom.set(0, 0, FRACUNIT, -64 * FRACUNIT);
	top.set(0, 0, FRACUNIT, -72 * FRACUNIT);
	F3DFloor ff = {};
	ff.flags = FF_EXISTS | FF_SOLID;
	ff.bottom.plane = &bottom;
	ff.top.plane = &top;
	sectors[0].e->XFloor.ffloors.Push(&ff);
	EXPECT_FALSE(P_CheckSight(a, b));
	EXPECT_FALSE(P_CheckSight(b, a)) << "from above, the eye is over the 3D floor and the target under it";
	// A looker standing on it too sees the target.
	a->SetZ(72 * FRACUNIT);
	EXPECT_TRUE(P_CheckSight(a, b));
	sectors[0].e->XFloor.ffloors.Clear();
}
