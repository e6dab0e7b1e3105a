// Floors, stairs and donuts on test-built maps.

#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <vector>

#include "actor.h"
#include "compatibility.h"
#include "g_level.h"
#include "gamedef.h"
#include "p_movers.h"
#include "r_state.h"
#include "s_sndinfo.h"
#include "s_sndseq.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/moverlevel.h"
#include "support/wadbuilder.h"

using namespace testsupport;

namespace
{

// Rooms whose specials follow the list, the first tagged 7 (the stairs' tag).
std::function<MapSector(int)> MarkedRooms(std::vector<int> specials)
{
	return [specials](int i) {
		MapSector s;
		s.special = specials[i];
		if (i == 0) s.tag = 7;
		return s;
	};
}

// Runs until the sector's floor is free (at most limit tics) and gives the tics taken.
int RunUntilFloorFree(MoverLevel &room, int sector, int limit = 500)
{
	int tics = 0;
	while (sectors[sector].floordata != nullptr && tics < limit)
	{
		room.RunTics(1);
		tics++;
	}
	return tics;
}

// Room 0 (floor 0, ceiling 128), the moving sector 1 (floor 64, ceiling 128, tag 5), room 2
// (floor -32, ceiling 200).
MapSector ThreeRooms(int i)
{
	MapSector s;
	if (i == 1)
	{
		s.floor = 64;
		s.tag = 5;
	}
	else if (i == 2)
	{
		s.floor = -32;
		s.ceiling = 200;
	}
	return s;
}

TEST(Floors, EveryKindReachesItsHeight)
{
	// Each row: the kind, the height argument, the floor it ends at and the tics it takes at 8
	// units a tic.
	struct Case { DFloor::EFloor kind; int height; double end; int tics; } cases[] = {
		{ DFloor::LowerToLowestFloor, 0, -32, 12 },
		{ DFloor::LowerToNextFloor, 0, 0, 8 },
		{ DFloor::LowerToHighestFloor, 0, 0, 8 },
		{ DFloor::LowerByValue, 16, 48, 2 },
		{ DFloor::RaiseByValue, 16, 80, 2 },
		{ DFloor::RaiseToHighestFloor, 0, 0, 1 },		// the destination lies behind: there at once
		{ DFloor::RaiseToLowestCeilingMinus8, 0, 120, 7 },
		{ DFloor::RaiseToLowestCeiling, 0, 128, 8 },
		{ DFloor::RaiseCrushToCeiling, 0, 120, 7 },
		{ DFloor::RaiseToOwnCeiling, 0, 128, 8 },
		{ DFloor::MoveToHeight, 100, 100, 5 },
		{ DFloor::MoveToHeight, 10, 10, 7 },
		{ DFloor::MoveToHeight, 64, 64, 1 },
		{ DFloor::LowerInstantly, 40, 24, 1 },
		{ DFloor::RaiseInstantly, 40, 104, 1 },
	};
	for (const Case &c : cases)
	{
		MoverLevel room(ResourcesPath(), 3, 1, 128, ThreeRooms);
		ASSERT_TRUE(room.ok) << room.error;
		ASSERT_TRUE(EV_DoFloor(c.kind, nullptr, 5, 8 * FRACUNIT, c.height * FRACUNIT, -1, 0, false, false)) << c.kind;
		EXPECT_FALSE(EV_DoFloor(c.kind, nullptr, 5, 8 * FRACUNIT, c.height * FRACUNIT, -1, 0, false, false)) << c.kind;
		EXPECT_EQ(RunUntilFloorFree(room, 1), c.tics) << "kind " << c.kind;
		EXPECT_EQ(MoverLevel::Floor(1), c.end) << "kind " << c.kind;
	}
}

// A move that is over at once glides for no tic and is silent, unless the compatibility option
// asks for the sound or the floor was used from its own sector's side.
TEST(Floors, InstantMovesAreSilentUnlessAskedFor)
{
	// Each row: the kind, the height argument, the compatibility option, whether a use line of
	// the sector's own back side starts it, and whether the floor sound plays.
	struct Case { DFloor::EFloor kind; int height; bool compat; bool ownline; bool sound; } cases[] = {
		{ DFloor::RaiseByValue, 16, false, false, true },
		{ DFloor::RaiseToHighestFloor, 0, false, false, false },		// the destination lies below
		{ DFloor::RaiseToHighestFloor, 0, true, false, true },
		{ DFloor::RaiseToHighestFloor, 0, false, true, true },
		{ DFloor::RaiseInstantly, 40, false, false, false },
		{ DFloor::MoveToHeight, 64, false, false, false },				// already there
	};
	for (const Case &c : cases)
	{
		// The floor sound is the sequence "Floor", defined after the map.
		MoverLevel room(ResourcesPath(), RoomGrid(3, 1, 128, ThreeRooms),
			{ BuildWad({ { "DSFLOOR", std::string(16, '.') }, { "SNDINFO", "floor/move DSFLOOR\n" },
				{ "SNDSEQ", ":Floor\n playrepeat floor/move\nend\n" } }) });
		ASSERT_TRUE(room.ok) << room.error;
		CaptureConsole([] { S_ParseSndInfo(false); S_ParseSndSeq(-1); });
		line_t *line = nullptr;
		if (c.ownline)
		{
			for (int i = 0; i < sectors[1].linecount && line == nullptr; i++)
			{
				if (sectors[1].lines[i]->backsector == &sectors[1]) line = sectors[1].lines[i];
			}
			ASSERT_NE(line, nullptr);
			line->activation = SPAC_Use;
		}
		int saved = i_compatflags;
		if (c.compat) i_compatflags |= COMPATF_SILENT_INSTANT_FLOORS;
		bool started = EV_DoFloor(c.kind, line, 5, 8 * FRACUNIT, c.height * FRACUNIT, -1, 0, false, false);
		i_compatflags = saved;
		ASSERT_TRUE(started) << c.kind;
		EXPECT_EQ(SN_CheckSequence(&sectors[1], CHAN_FLOOR) != nullptr, c.sound)
			<< "kind " << c.kind << " compat " << c.compat << " own line " << c.ownline;
		SN_StopAllSequences();
		S_ClearSndSeq();
		S_ClearSoundData();
	}
}

TEST(Floors, RaisingFloorStopsOnAnActorOrCrushesIt)
{
	// Each row: crush damage, crush style; whether the body is hurt and where the floor is after
	// 16 tics at 8 units a tic (the body of 56 fits under 128 down to a floor at 72).
	struct Case { int crush; bool crushStops; bool hurt; double floor; } cases[] = {
		{ -1, false, false, 72 },
		{ 10, true, true, 72 },
		{ 10, false, true, 112 },		// pressing on, until the final step is refused
	};
	for (const Case &c : cases)
	{
		MoverLevel room(ResourcesPath(), 3, 1, 128, [](int i) { MapSector s; if (i == 1) s.tag = 5; return s; });
		ASSERT_TRUE(room.ok) << room.error;
		AActor *body = room.PlaceBody(1);
		ASSERT_TRUE(EV_DoFloor(DFloor::RaiseCrushToCeiling, nullptr, 5, 8 * FRACUNIT, 0, c.crush, 0, c.crushStops, false));
		room.RunTics(16);
		EXPECT_EQ(body->health < 100, c.hurt) << c.crush << " " << c.crushStops;
		EXPECT_EQ(MoverLevel::Floor(1), c.floor) << c.crush << " " << c.crushStops;
		// Only a crushing raise to the ceiling is stopped by the crush stop, which always succeeds.
		EXPECT_TRUE(EV_FloorCrushStop(5));
		EXPECT_EQ(sectors[1].floordata, nullptr);
	}
}

TEST(Floors, ArrivalChangesTextureAndSpecial)
{
	MoverLevel room(ResourcesPath(), 3, 1, 128, ThreeRooms);
	ASSERT_TRUE(room.ok) << room.error;
	sectors[2].special = 9;
	sectors[2].SetTexture(sector_t::floor, sectors[0].GetTexture(sector_t::floor) + 0);
	line_t *line = GridLineBetween(1, 2);
	ASSERT_NE(line, nullptr);
	// Change 3: texture and special of the line's front sector (room 2), on arrival.
	ASSERT_TRUE(EV_DoFloor(DFloor::LowerByValue, line, 5, 8 * FRACUNIT, 16 * FRACUNIT, -1, 3, false, false));
	EXPECT_EQ(sectors[1].special, 0);
	RunUntilFloorFree(room, 1);
	EXPECT_EQ(sectors[1].special, 9);

	// Without a line, a change from the line's sector finds nothing; the transfer by tag still
	// reports the tagged sector.
	sectors[1].special = 0;
	EXPECT_TRUE(EV_DoChange(nullptr, DFloor::ChangeFromLine, 5));
	EXPECT_EQ(sectors[1].special, 0);
	EXPECT_TRUE(EV_DoChange(line, DFloor::ChangeFromLine, 5));
	EXPECT_EQ(sectors[1].special, 9);
	EXPECT_FALSE(EV_DoChange(line, DFloor::ChangeFromLine, 77));
}

TEST(Stairs, BuildAlongMatchingFloorsAndGoBack)
{
	// Four rooms; the lines lead from each room to the one on its left, so the stair starts at
	// the tagged room 3 and climbs through 2, 1 and 0.
	MoverLevel room(ResourcesPath(), 4, 1, 128, [](int i) { MapSector s; if (i == 3) s.tag = 7; return s; });
	ASSERT_TRUE(room.ok) << room.error;
	EXPECT_FALSE(EV_BuildStairs(7, DFloor::StairUp, nullptr, 16 * FRACUNIT, 0, 0, 0, 0, 0));
	ASSERT_TRUE(EV_BuildStairs(7, DFloor::StairUp, nullptr, 16 * FRACUNIT, 4 * FRACUNIT, 0, 60, 0, 0));
	room.RunTics(16);
	EXPECT_EQ(MoverLevel::Floor(3), 16);
	EXPECT_EQ(MoverLevel::Floor(2), 32);
	EXPECT_EQ(MoverLevel::Floor(1), 48);
	EXPECT_EQ(MoverLevel::Floor(0), 64);
	EXPECT_EQ(sectors[3].nextsec, 2);
	EXPECT_EQ(sectors[2].prevsec, 3);
	// A chain under construction cannot be built again.
	EXPECT_FALSE(EV_BuildStairs(7, DFloor::StairUp, nullptr, 16 * FRACUNIT, 4 * FRACUNIT, 0, 0, 0, 0));
	// After the reset time every step goes back to where it started.
	room.RunTics(80);
	for (int i = 0; i < 4; i++)
	{
		EXPECT_EQ(MoverLevel::Floor(i), 0) << i;
		EXPECT_EQ(sectors[i].floordata, nullptr) << i;
		EXPECT_EQ(sectors[i].stairlock, 0) << i;
	}
}

TEST(Stairs, StepsPauseAfterTheirStepTime)
{
	MoverLevel room(ResourcesPath(), 2, 1, 128, [](int i) { MapSector s; if (i == 1) s.tag = 7; return s; });
	ASSERT_TRUE(room.ok) << room.error;
	// 32-unit steps at 4 units a tic take 8 tics, then pause 10.
	ASSERT_TRUE(EV_BuildStairs(7, DFloor::StairUp, nullptr, 32 * FRACUNIT, 4 * FRACUNIT, 10, 0, 0, 0));
	room.RunTics(7);
	EXPECT_EQ(MoverLevel::Floor(0), 28);
	room.RunTics(1);
	EXPECT_EQ(MoverLevel::Floor(0), 32);
	room.RunTics(10);
	EXPECT_EQ(MoverLevel::Floor(0), 32);
	room.RunTics(8);
	EXPECT_EQ(MoverLevel::Floor(0), 64);
}

TEST(Stairs, SpecialMarkedSectorsInARingEndTheSearch)
{
	// Four rooms around a corner form a ring 0-1-3-2-0 whose specials alternate 27 and 26, so
	// the search for the next step would go round for ever.
	MoverLevel room(ResourcesPath(), 2, 2, 128, MarkedRooms({ 27, 26, 26, 27 }));
	ASSERT_TRUE(room.ok) << room.error;
	ASSERT_TRUE(EV_BuildStairs(7, DFloor::StairUp, nullptr, 16 * FRACUNIT, 8 * FRACUNIT, 0, 0, 0, 1));
	room.RunTics(20);
	std::vector<double> floors;
	for (int i = 0; i < 4; i++) floors.push_back(MoverLevel::Floor(i));
	EXPECT_EQ(MoverLevel::Floor(0), 16);
	std::sort(floors.begin(), floors.end());
	EXPECT_EQ(floors, (std::vector<double>{ 16, 32, 48, 64 }));
}

// A stair along marked sectors climbs while the specials alternate 26 and 27 and stops at the
// first neighbour without the next one, even when a marked sector lies beyond it.
TEST(Stairs, SpecialMarkedStairStopsAtTheFirstUnmarkedNeighbour)
{
	MoverLevel room(ResourcesPath(), 4, 1, 128, MarkedRooms({ 0, 26, 0, 27 }));
	ASSERT_TRUE(room.ok) << room.error;
	ASSERT_TRUE(EV_BuildStairs(7, DFloor::StairUp, nullptr, 16 * FRACUNIT, 8 * FRACUNIT, 0, 0, 0, 1));
	room.RunTics(20);
	EXPECT_EQ(MoverLevel::Floor(0), 16);
	EXPECT_EQ(MoverLevel::Floor(1), 32);
	EXPECT_EQ(MoverLevel::Floor(2), 0);
	EXPECT_EQ(MoverLevel::Floor(3), 0);
	EXPECT_EQ(sectors[1].nextsec, -1);
}

TEST(Donuts, CentreSinksAndRingRisesToTheOuterFloor)
{
	// Three rooms in a row: the centre (0, tag 3, floor 32), the ring (1, floor 0, special 5) and
	// the outside (2, floor 16). The centre's first line is the one to the ring.
	MapBuilder map;
	MapSector centre, ring, outside;
	centre.floor = 32;
	centre.tag = 3;
	ring.special = 5;
	outside.floor = 16;
	map.Sector(centre);
	map.Sector(ring);
	map.Sector(outside);
	map.TwoSided(128, 0, 128, 128, 1, 0);
	map.TwoSided(256, 128, 256, 0, 1, 2);
	map.Wall(0, 0, 0, 128, 0);
	map.Wall(0, 128, 128, 128, 0);
	map.Wall(128, 0, 0, 0, 0);
	map.Wall(128, 128, 256, 128, 1);
	map.Wall(256, 0, 128, 0, 1);
	map.Wall(256, 128, 384, 128, 2);
	map.Wall(384, 128, 384, 0, 2);
	map.Wall(384, 0, 256, 0, 2);
	map.Thing(MapThing{ 0, 64, 64, 0, 0, 1, 7 });
	MoverLevel room(ResourcesPath(), map);
	ASSERT_TRUE(room.ok) << room.error;
	ASSERT_EQ(getNextSector(sectors[0].lines[0], &sectors[0]), &sectors[1]);
	ASSERT_TRUE(EV_DoDonut(3, nullptr, 2 * FRACUNIT, 2 * FRACUNIT));
	room.RunTics(10);
	EXPECT_EQ(MoverLevel::Floor(0), 16);
	EXPECT_EQ(MoverLevel::Floor(1), 16);
	EXPECT_EQ(sectors[1].special, 0);
	EXPECT_EQ(sectors[0].floordata, nullptr);
	EXPECT_EQ(sectors[1].floordata, nullptr);
}

TEST(Donuts, CentreWhoseFirstLineIsAWallStartsNothing)
{
	MoverLevel room(ResourcesPath(), 3, 1, 128, [](int i) { MapSector s; if (i == 0) s.tag = 3; return s; });
	ASSERT_TRUE(room.ok) << room.error;
	EXPECT_TRUE(EV_DoDonut(3, nullptr, FRACUNIT, FRACUNIT));
	EXPECT_EQ(sectors[0].floordata, nullptr);
	EXPECT_EQ(sectors[1].floordata, nullptr);
}

}

namespace
{

TEST(Stairs, SynchronisedStairOfNoStepHeightKeepsThePlainSpeed)
{
	// Room 0 tagged, then rooms 1 and 2 marked 26 and 27.
	MoverLevel room(ResourcesPath(), 3, 1, 128, MarkedRooms({ 0, 26, 27 }));
	ASSERT_TRUE(room.ok) << room.error;
	ASSERT_TRUE(EV_BuildStairs(7, DFloor::StairUp, nullptr, 0, 2 * FRACUNIT, 0, 0, 0, 2));
	DFloor *step = EffectAs<DFloor>(sectors[2].floordata);
	ASSERT_NE(step, nullptr);
	EXPECT_EQ(step->m_Speed, 2 * FRACUNIT);
	room.RunTics(2);
	for (int i = 0; i < 3; i++)
	{
		EXPECT_EQ(MoverLevel::Floor(i), 0) << i;
		EXPECT_EQ(sectors[i].floordata, nullptr) << i;
	}
}

}
