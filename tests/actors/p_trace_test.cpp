// Traces through a row of rooms: where they stop on walls, floors, ceilings and actors, what the
// callback makes of each hit, the sky filter, deep water and the coordinate range.

#include <gtest/gtest.h>

#include <memory>

#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"
#include "support/xfloors.h"

#include "actor.h"
#include "compatibility.h"
#include "gamedef.h"
#include "dthinker.h"
#include "m_random.h"
#include "p_lnspec.h"
#include "p_trace.h"
#include "r_defs.h"
#include "r_sky.h"
#include "r_state.h"

using namespace testsupport;

namespace
{

class Traces : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		// Four rooms in a row: 0 from x 0 to 256, 1 to 512, 2 to 768, 3 to 1024.
		ASSERT_NO_FATAL_FAILURE(LoadRoom({
			"actor Target { Radius 16 Height 56 Health 1000 +SHOOTABLE +SOLID }\n" }, RoomGrid(4, 1, 256)));
	}
	void TearDown() override
	{
		i_compatflags = 0;
		PlayRoomTest::TearDown();
	}
	// The east wall of the last room.
	static line_t *EastWall()
	{
		for (int i = 0; i < numlines; i++)
		{
			if (lines[i].backsector == nullptr && lines[i].v1->x == 1024 * FRACUNIT && lines[i].v2->x == 1024 * FRACUNIT)
			{
				return &lines[i];
			}
		}
		return nullptr;
	}
	// A trace from (100, 128, z) along +x (off the blockmap cell edges, which the traverser nudges) with the vertical slope vz (units per unit).
	static bool Shoot(FTraceResults &res, double z, double vz, double dist, ActorFlags mask = 0, DWORD wallmask = 0,
		TraceCallback callback = nullptr, void *data = nullptr, DWORD flags = 0)
	{
		return Trace(100 * FRACUNIT, 128 * FRACUNIT, Units(z), &sectors[0], FRACUNIT, 0, Units(vz), Units(dist), mask,
			wallmask, nullptr, res, flags, callback, data);
	}
};

TEST_F(Traces, StopAtWallsFloorsAndCeilings)
{
	struct Case
	{
		const char *name;
		int floor1, ceiling1;	// room 1's heights
		double z, vz, dist;
		bool hit;
		ETraceResult kind;
		int part;
		int sector;
		double x, hitz;
	};
	const Case cases[] = {
		{ "the far wall", 0, 128, 32, 0, 2000, true, TRACEHIT_WALL, WALLPART_MIDDLE, 3, 1024, 32 },
		{ "a step up", 64, 128, 32, 0, 2000, true, TRACEHIT_WALL, WALLPART_LOWER, 0, 256, 32 },
		{ "a low ceiling", -64, 20, 32, 0, 2000, true, TRACEHIT_WALL, WALLPART_UPPER, 0, 256, 32 },
		{ "exactly the step's height passes", 32, 128, 32, 0, 2000, true, TRACEHIT_WALL, WALLPART_MIDDLE, 3, 1024, 32 },
		{ "the floor", 0, 128, 20, -0.25, 2000, true, TRACEHIT_FLOOR, 0, 0, 180, 0 },
		{ "the ceiling of the next room", 0, 128, 32, 0.5, 2000, true, TRACEHIT_CEILING, 0, 1, 292, 128 },
		{ "too short", 0, 128, 32, 0, 50, false, TRACEHIT_NONE, 0, -1, 150, 32 },
	};
	for (const Case &c : cases)
	{
		SetFlatHeights(1, c.floor1, c.ceiling1);
		FTraceResults res;
		EXPECT_EQ(Shoot(res, c.z, c.vz, c.dist), c.hit) << c.name;
		EXPECT_EQ(res.HitKind, c.kind) << c.name;
		if (c.kind == TRACEHIT_WALL)
		{
			EXPECT_EQ(res.HitPart, c.part) << c.name;
			EXPECT_NE(res.Line, nullptr) << c.name;
			EXPECT_EQ(res.Side, c.sector == 3 ? 0 : 1) << c.name;
		}
		if (c.sector >= 0)
		{
			EXPECT_EQ(res.Sector, &sectors[c.sector]) << c.name;
		}
		else
		{
			EXPECT_EQ(res.Fraction, FRACUNIT) << c.name;
			EXPECT_EQ(res.Distance, Units(c.dist)) << c.name;
		}
		EXPECT_NEAR(ToUnits(res.X), c.x, 0.05) << c.name;	// a fraction step of a 2000-unit line
		EXPECT_NEAR(ToUnits(res.Z), c.hitz, 0.01) << c.name;
	}
	SetFlatHeights(1, 0, 128);
}

TEST_F(Traces, ThreeDFloorsAreHitOnTheirSidesAndSurfaces)
{
	// Room 1 holds a layer from 40 to 60; as water it lets the line through its surface.
	SolidLayer layer(&sectors[1], &sectors[3], 40, 60);
	struct Case
	{
		const char *name;
		bool water;
		double x, z, vz;
		int startsector;
		ETraceResult kind;
		int part;
		int sector;
		double hitx, hitz;
		bool hitlayer;
	} cases[] = {
		{ "its side", false, 100, 50, 0, 0, TRACEHIT_WALL, WALLPART_3DFLOOR, 0, 256, 50, true },
		{ "its top from above", false, 100, 80, -0.1, 0, TRACEHIT_FLOOR, 0, 1, 300, 60, false },
		{ "its underside from below", false, 100, 20, 0.1, 0, TRACEHIT_CEILING, 0, 1, 300, 40, false },
		{ "from inside, its underside", false, 300, 50, -0.5, 1, TRACEHIT_FLOOR, 0, 1, 320, 40, false },
		{ "from inside, its top", false, 300, 50, 0.5, 1, TRACEHIT_CEILING, 0, 1, 320, 60, false },
		{ "water is passed", true, 100, 50, 0, 0, TRACEHIT_WALL, WALLPART_MIDDLE, 3, 1024, 50, false },
		{ "and its surface noted", true, 100, 80, -0.1, 0, TRACEHIT_FLOOR, 0, 3, 900, 0, false },
	};
	for (const Case &c : cases)
	{
		layer.ff.flags = c.water ? F3D_Exists | F3D_Swimmable | F3D_ShootThrough | F3D_SeeThrough : F3D_Exists | F3D_Solid;
		FTraceResults res;
		EXPECT_TRUE(Trace(Units(c.x), 128 * FRACUNIT, Units(c.z), &sectors[c.startsector], FRACUNIT, 0, Units(c.vz),
			Units(2000), 0, 0, nullptr, res)) << c.name;
		EXPECT_EQ(res.HitKind, c.kind) << c.name;
		if (c.kind == TRACEHIT_WALL) EXPECT_EQ(res.HitPart, c.part) << c.name;
		EXPECT_EQ(res.Sector, &sectors[c.sector]) << c.name;
		EXPECT_EQ(res.Hit3DFloor, c.hitlayer ? &layer.ff : nullptr) << c.name;
		EXPECT_EQ(res.Water3DFloor, c.name == cases[6].name ? &layer.ff : nullptr) << c.name;
		EXPECT_NEAR(ToUnits(res.X), c.hitx, 0.05) << c.name;
		EXPECT_NEAR(ToUnits(res.Z), c.hitz, 0.01) << c.name;
	}
}

TEST_F(Traces, WallMaskTurnsLinesIntoWalls)
{
	line_t *line = GridLineBetween(1, 2);
	ASSERT_NE(line, nullptr);
	line->flags |= ML_BLOCKHITSCAN;
	FTraceResults res;
	EXPECT_TRUE(Shoot(res, 32, 0, 2000, 0, ML_BLOCKHITSCAN));
	EXPECT_EQ(res.HitKind, TRACEHIT_WALL);
	EXPECT_EQ(res.Line, line);
	EXPECT_EQ(res.HitPart, WALLPART_MIDDLE);
	EXPECT_NEAR(ToUnits(res.X), 512, 0.05);
	// Without the mask the line is passed.
	EXPECT_TRUE(Shoot(res, 32, 0, 2000, 0, ML_BLOCKEVERYTHING));
	EXPECT_EQ(res.Line, EastWall());
}

TEST_F(Traces, ActorsStopTheLineOnlyWhenTheMaskSaysSo)
{
	AActor *target = room->Place("Target", 400, 128);
	FTraceResults res;
	EXPECT_TRUE(Shoot(res, 32, 0, 2000, MF_SHOOTABLE));
	EXPECT_EQ(res.HitKind, TRACEHIT_ACTOR);
	EXPECT_EQ(res.Actor, target);
	EXPECT_NEAR(ToUnits(res.X), 384, 0.01);
	EXPECT_NEAR(ToUnits(res.Distance), 284, 0.01);

	// An empty mask, a mask the actor lacks and the ignored actor all pass.
	EXPECT_TRUE(Shoot(res, 32, 0, 2000, 0));
	EXPECT_EQ(res.HitKind, TRACEHIT_WALL);
	EXPECT_TRUE(Shoot(res, 32, 0, 2000, MF_NOBLOCKMAP));
	EXPECT_EQ(res.HitKind, TRACEHIT_WALL);
	EXPECT_TRUE(Trace(100 * FRACUNIT, 128 * FRACUNIT, 32 * FRACUNIT, &sectors[0], FRACUNIT, 0, 0, Units(2000),
		MF_SHOOTABLE, 0, target, res));
	EXPECT_EQ(res.HitKind, TRACEHIT_WALL);
}

TEST_F(Traces, LinesOverAnActorCanStillComeDownThroughItsTop)
{
	AActor *target = room->Place("Target", 400, 128);
	struct Case { double vz; bool hit; double x, z; };
	const Case cases[] = {
		{ -0.15, true, 393.33, 56 },	// above the box where it enters, through the top inside it
		{ -0.12, false, 0, 0 },		// comes down beyond the box
		{ 0.0, false, 0, 0 },		// level, over it all the way
	};
	for (const Case &c : cases)
	{
		FTraceResults res;
		Shoot(res, 100, c.vz, 300, MF_SHOOTABLE);
		EXPECT_EQ(res.HitKind == TRACEHIT_ACTOR, c.hit) << c.vz;
		if (c.hit)
		{
			EXPECT_EQ(res.Actor, target);
			EXPECT_NEAR(ToUnits(res.X), c.x, 0.02) << c.vz;
			EXPECT_NEAR(ToUnits(res.Z), c.z, 0.01) << c.vz;
		}
	}
}

struct Seen
{
	std::vector<AActor *> actors;
	ETraceStatus answer;
};

ETraceStatus Record(FTraceResults &res, void *data)
{
	Seen *seen = static_cast<Seen *>(data);
	if (res.HitKind != TRACEHIT_ACTOR)
	{
		return TRACESTATUS_STOP;
	}
	seen->actors.push_back(res.Actor);
	return seen->answer;
}

TEST_F(Traces, TheCallbackDecidesAboutEachHit)
{
	AActor *near = room->Place("Target", 400, 128);
	AActor *far = room->Place("Target", 600, 128);
	struct Case
	{
		ETraceStatus answer;
		bool result;
		ETraceResult kind;
		size_t seen;
	};
	const Case cases[] = {
		{ TRACESTATUS_STOP, true, TRACEHIT_ACTOR, 1 },
		{ TRACESTATUS_CONTINUE, true, TRACEHIT_WALL, 2 },	// the wall behind replaces them
		{ TRACESTATUS_SKIP, true, TRACEHIT_WALL, 2 },
		{ TRACESTATUS_ABORT, false, TRACEHIT_NONE, 1 },
	};
	for (const Case &c : cases)
	{
		Seen seen{ {}, c.answer };
		FTraceResults res;
		EXPECT_EQ(Shoot(res, 32, 0, 2000, MF_SHOOTABLE, 0, Record, &seen), c.result) << int(c.answer);
		EXPECT_EQ(res.HitKind, c.kind) << int(c.answer);
		ASSERT_EQ(seen.actors.size(), c.seen) << int(c.answer);
		EXPECT_EQ(seen.actors[0], near);
		if (c.seen > 1)
		{
			EXPECT_EQ(seen.actors[1], far);
		}
	}
}

TEST_F(Traces, TheSkyIsNoHitWhenAsked)
{
	FTextureID oldsky = skyflatnum;
	skyflatnum = FSetTextureID(77);
	sectors[0].SetTexture(sector_t::ceiling, skyflatnum, false);
	sectors[1].SetTexture(sector_t::ceiling, skyflatnum, false);
	FTraceResults res;
	// Up into the sky ceiling.
	EXPECT_TRUE(Shoot(res, 32, 1, 2000));
	EXPECT_EQ(res.HitKind, TRACEHIT_CEILING);
	EXPECT_FALSE(Shoot(res, 32, 1, 2000, 0, 0, nullptr, nullptr, TRACEF_IGNORESKY));
	EXPECT_EQ(res.HitKind, TRACEHIT_NONE);
	// The upper wall between two sky ceilings.
	SetFlatHeights(1, 0, 20);
	EXPECT_TRUE(Shoot(res, 32, 0, 2000));
	EXPECT_EQ(res.HitPart, WALLPART_UPPER);
	EXPECT_FALSE(Shoot(res, 32, 0, 2000, 0, 0, nullptr, nullptr, TRACEF_IGNORESKY));
	// With a plain ceiling on one side it is a wall again.
	sectors[1].SetTexture(sector_t::ceiling, FSetTextureID(5), false);
	EXPECT_TRUE(Shoot(res, 32, 0, 2000, 0, 0, nullptr, nullptr, TRACEF_IGNORESKY));
	EXPECT_EQ(res.HitKind, TRACEHIT_WALL);
	SetFlatHeights(1, 0, 128);
	skyflatnum = oldsky;
}

TEST_F(Traces, DeepWaterIsReportedBesideTheFloorHit)
{
	// Room 3 is the water's control sector: its floor is the water surface of room 1.
	SetFlatHeights(3, 64, 128);
	sectors[1].heightsec = &sectors[3];
	FTraceResults res;
	EXPECT_TRUE(Shoot(res, 100, -0.2, 2000));
	EXPECT_EQ(res.HitKind, TRACEHIT_FLOOR);
	EXPECT_EQ(res.Sector, &sectors[2]);
	EXPECT_EQ(res.WaterSector, &sectors[1]);
	// Staying above the surface the whole way crosses no water.
	EXPECT_TRUE(Shoot(res, 100, 0, 2000));
	EXPECT_EQ(res.WaterSector, nullptr);
	sectors[1].heightsec = nullptr;
}

TEST_F(Traces, SameSectorLinesAreIgnoredOnlyInCompatibilityMode)
{
	// Make the line between rooms 1 and 2 a line inside one sector.
	line_t *line = GridLineBetween(1, 2);
	ASSERT_NE(line, nullptr);
	line->backsector = line->frontsector;
	line->flags |= ML_BLOCKHITSCAN;
	FTraceResults res;
	Shoot(res, 32, 0, 2000, 0, ML_BLOCKHITSCAN);
	EXPECT_EQ(res.Line, line);
	i_compatflags = COMPATF_TRACE;
	Shoot(res, 32, 0, 2000, 0, ML_BLOCKHITSCAN);
	EXPECT_EQ(res.Line, EastWall());
	line->backsector = &sectors[1];
}

struct SpecialCall
{
	line_t *line;
	AActor *activator;
	bool backSide;
};
std::vector<SpecialCall> specialCalls;

int RecordSpecial(line_t *line, AActor *activator, bool backSide, int, int, int, int, int)
{
	specialCalls.push_back({ line, activator, backSide });
	return 1;
}

TEST_F(Traces, LinesRunTheirCrossAndImpactSpecials)
{
	const int special = 250;
	lnSpecFunc old = LineSpecials[special];
	LineSpecials[special] = RecordSpecial;
	line_t *line = GridLineBetween(0, 1);
	ASSERT_NE(line, nullptr);
	AActor *shooter = room->Place("Target", 100, 200);
	line->special = special;
	line->flags |= ML_MONSTERSCANACTIVATE;	// the shooter is no player

	struct Case { const char *name; DWORD activation; DWORD traceflags; bool wall; size_t calls; };
	const Case cases[] = {
		{ "passing, cross specials on", SPAC_PCross, TRACEF_CROSSSPECIALS, false, 1 },
		{ "passing, specials off", SPAC_PCross, 0, false, 0 },
		{ "passing runs impact specials too", SPAC_Impact, TRACEF_IMPACTSPECIALS, false, 1 },
		{ "a wall hit runs the impact special", SPAC_Impact, TRACEF_IMPACTSPECIALS, true, 1 },
		{ "a wall hit does not cross", SPAC_PCross, TRACEF_CROSSSPECIALS, true, 0 },
	};
	for (const Case &c : cases)
	{
		specialCalls.clear();
		line->activation = c.activation;
		line->flags = (line->flags & ~ML_BLOCKHITSCAN) | ML_REPEAT_SPECIAL | (c.wall ? DWORD(ML_BLOCKHITSCAN) : 0u);
		FTraceResults res;
		Trace(100 * FRACUNIT, 128 * FRACUNIT, 32 * FRACUNIT, &sectors[0], FRACUNIT, 0, 0, Units(2000), 0, ML_BLOCKHITSCAN,
			shooter, res, c.traceflags);
		ASSERT_EQ(specialCalls.size(), c.calls) << c.name;
		if (c.calls > 0)
		{
			// The shooter activates it, from the back side it came from.
			EXPECT_EQ(specialCalls[0].line, line) << c.name;
			EXPECT_EQ(specialCalls[0].activator, shooter) << c.name;
			EXPECT_TRUE(specialCalls[0].backSide) << c.name;
		}
	}
	line->special = 0;
	line->activation = 0;
	line->flags &= ~(ML_BLOCKHITSCAN | ML_REPEAT_SPECIAL);
	LineSpecials[special] = old;
}

TEST_F(Traces, TheEndStaysInsideTheCoordinateRange)
{
	// From outside the level eastward, nothing is met: the end is clipped to the range's edge.
	FTraceResults res;
	EXPECT_FALSE(Trace(2000 * FRACUNIT, 128 * FRACUNIT, 32 * FRACUNIT, &sectors[0], FRACUNIT, 0, 0, Units(32000), 0, 0,
		nullptr, res));
	EXPECT_EQ(res.HitKind, TRACEHIT_NONE);
	EXPECT_NEAR(ToUnits(res.X), 32768, 0.01);
	EXPECT_NEAR(ToUnits(res.Distance), 32768 - 2000, 0.01);
	// Westward the same from the other edge.
	EXPECT_FALSE(Trace(-2000 * FRACUNIT, 128 * FRACUNIT, 32 * FRACUNIT, &sectors[0], -FRACUNIT, 0, 0, Units(32000), 0, 0,
		nullptr, res));
	EXPECT_NEAR(ToUnits(res.X), -32768, 0.01);
	EXPECT_EQ(res.Fraction, FRACUNIT);
}

}
