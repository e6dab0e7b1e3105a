// Sloped floors and ceilings made while a map loads: each slope special and slope thing on maps
// built here and set up by the real level set-up, the heights they give at points, things that
// walk up and down them, and the planes that are refused because they would stand upright.

#include <gtest/gtest.h>
#include <math.h>
#include <string>

#include "actor.h"
#include "c_console.h"
#include "compatibility.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "info.h"
#include "p_lnspec.h"
#include "g_game.h"
#include "d_main.h"
#include "p_slopes.h"
#include "p_tick.h"
#include "r_defs.h"
#include "r_state.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/levelsetup.h"
#include "support/playlevel.h"
#include "support/wadbuilder.h"

using namespace testsupport;

namespace
{

const char *const Decorate =
	"actor SlopePlayer : PlayerPawn { Player.DisplayName \"Slope\" Height 56 Radius 16 }\n"
	"actor Walker { Radius 16 Height 56 Speed 4 +SOLID }\n";

// The heights of a plane at a point, in whole (rounded) units.
double FloorAt(int sector, double x, double y)
{
	return ToUnits(sectors[sector].floorplane.ZatPoint(Units(x), Units(y)));
}
double CeilingAt(int sector, double x, double y)
{
	return ToUnits(sectors[sector].ceilingplane.ZatPoint(Units(x), Units(y)));
}

class SlopeMaps : public ::testing::Test
{
protected:
	void SetUp() override
	{
		game = std::make_unique<GameLevel>(ResourcesPath(), Decorate, "SlopePlayer");
		ASSERT_TRUE(game->ok) << game->error;
		// The slope things' editor numbers, as the engine's map definitions give them.
		const std::pair<int, int> kinds[] = {
			{ 9500, SMT_SlopeFloorPointLine }, { 9501, SMT_SlopeCeilingPointLine }, { 9502, SMT_SetFloorSlope },
			{ 9503, SMT_SetCeilingSlope }, { 1500, SMT_PellamFloor }, { 1501, SMT_PellamCeiling },
			{ 9510, SMT_CopyFloorPlane }, { 9511, SMT_CopyCeilingPlane }, { 1504, SMT_VertexFloorZ },
			{ 1505, SMT_VertexCeilingZ },
		};
		for (const auto &k : kinds)
		{
			TolmEdMap[k.first] = FTolmEdEntry{ nullptr, short(k.second), 0, { 0, 0, 0, 0, 0 } };
		}
	}
	void TearDown() override
	{
		DThinker::DestroyAllThinkers();
		game.reset();
		ib_compatflags = 0;
	}
	void Setup(const MapBuilder &map)
	{
		ASSERT_EQ(game->Setup({ map.Wad("MAP01") }), "") << game->output;
	}
	std::unique_ptr<GameLevel> game;
};

// Two rooms in the extended format: the west room (sector 0, floor 0, ceiling 128) and the east
// room (sector 1, floor 64, ceiling 192), joined by line 3 from (256, 256) to (256, 0) whose front
// is the west room.
MapBuilder SlopeRooms()
{
	MapBuilder b = TwoRooms(64, 192);
	b.Extended = true;
	return b;
}

}

// Plane_Align: each bit pattern of the two arguments and the one-argument form tilts the planes
// it names so that they meet the other room along the line and keep their own height at the far
// wall.
TEST_F(SlopeMaps, PlaneAlignTiltsTheNamedPlanes)
{
	struct Case { int arg0, arg1; double westfloor, westceiling, eastfloor, eastceiling; };
	// Heights halfway across each room: west at x = 128, east at x = 384.
	static const Case cases[] = {
		{ 1, 0, 32, 128, 64, 192 },		// front floor
		{ 0, 1, 0, 160, 64, 192 },		// front ceiling
		{ 2, 2, 0, 128, 32, 160 },		// back floor and back ceiling
		{ 4, 0, 0, 160, 64, 192 },		// 0b0100: the front ceiling from the first argument
		{ 3, 0, 0, 128, 64, 192 },		// 3 means nothing
	};
	for (const Case &c : cases)
	{
		MapBuilder b = SlopeRooms();
		b.Lines[3].special = Plane_Align;
		b.Lines[3].args[0] = c.arg0;
		b.Lines[3].args[1] = c.arg1;
		Setup(b);
		SCOPED_TRACE(testing::Message() << "args " << c.arg0 << ", " << c.arg1);
		EXPECT_EQ(lines[3].special, 0);
		EXPECT_NEAR(FloorAt(0, 128, 100), c.westfloor, 0.01);
		EXPECT_NEAR(CeilingAt(0, 128, 100), c.westceiling, 0.01);
		EXPECT_NEAR(FloorAt(1, 384, 100), c.eastfloor, 0.01);
		EXPECT_NEAR(CeilingAt(1, 384, 100), c.eastceiling, 0.01);
	}
	// The aligned front floor meets the east room along the line and keeps 0 at the west wall.
	MapBuilder b = SlopeRooms();
	b.Lines[3].special = Plane_Align;
	b.Lines[3].args[0] = 1;
	Setup(b);
	EXPECT_NEAR(FloorAt(0, 256, 10), 64, 0.01);
	EXPECT_NEAR(FloorAt(0, 0, 200), 0, 0.01);
	EXPECT_GT(sectors[0].floorplane.c, 0) << "a floor's normal points up";
	EXPECT_EQ(sectors[0].floorplane.ic, fixed_t((int64_t(1) << 32) / sectors[0].floorplane.c));
}

// Each slope thing on the map, with the height it gives at a few points of its sector.
TEST_F(SlopeMaps, SlopeThingsOfEveryKind)
{
	struct Point { int sector; bool ceiling; double x, y, z; };
	struct Case
	{
		const char *what;
		int type, tid, x, y, z, angle, arg0;
		Point points[3];
	};
	static const Case cases[] = {
		// Through line 3 (id 7) at the room's own floor and 32 above the floor at x = 64.
		{ "floor from a line to a point", 9500, 0, 64, 128, 32, 0, 7,
			{ { 0, false, 256, 50, 0 }, { 0, false, 160, 50, 16 }, { 0, false, 64, 200, 32 } } },
		{ "ceiling from a line to a point", 9501, 0, 64, 128, -64, 0, 7,
			{ { 0, true, 256, 50, 128 }, { 0, true, 160, 50, 96 }, { 0, true, 0, 50, 42.667 } } },
		// Normal turned east and raised by 45 degrees: the floor falls one unit per unit east.
		{ "floor at an angle", 9502, 0, 128, 128, 8, 0, 45,
			{ { 0, false, 128, 0, 8 }, { 0, false, 160, 0, -24 }, { 0, false, 96, 250, 40 } } },
		// A ceiling's normal is turned the other way round: turned north, it falls going north.
		{ "ceiling at an angle", 9503, 0, 128, 128, 0, 90, 45,
			{ { 0, true, 0, 128, 128 }, { 0, true, 0, 160, 96 }, { 0, true, 250, 96, 160 } } },
		{ "level at 90 degrees", 9502, 0, 128, 128, 16, 0, 90,
			{ { 0, false, 0, 0, 16 }, { 0, false, 250, 250, 16 }, { 0, false, 128, 128, 16 } } },
		// Through both ends of the west wall (first argument 3) at the floor and the point at
		// absolute height 64.
		{ "floor through a line of the sector", 1500, 3, 128, 128, 64, 0, 0,
			{ { 0, false, 0, 100, 0 }, { 0, false, 64, 100, 32 }, { 0, false, 192, 10, 96 } } },
		{ "ceiling through a line of the sector", 1501, 3, 128, 128, 64, 0, 0,
			{ { 0, true, 0, 100, 128 }, { 0, true, 64, 100, 96 }, { 0, true, 192, 10, 32 } } },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		MapBuilder b = SlopeRooms();
		b.Lines[3].special = Line_SetIdentification;
		b.Lines[3].args[0] = 7;
		b.Lines[0].args[0] = 3;		// the west wall, found by the Pellam things
		MapThing t;
		t.tid = c.tid;
		t.x = c.x;
		t.y = c.y;
		t.z = c.z;
		t.angle = c.angle;
		t.type = c.type;
		t.args[0] = c.arg0;
		b.Thing(t);
		Setup(b);
		for (const Point &p : c.points)
		{
			double z = p.ceiling ? CeilingAt(p.sector, p.x, p.y) : FloorAt(p.sector, p.x, p.y);
			// The angle things go through the fine sine table, good to a few hundredths.
			EXPECT_NEAR(z, p.z, 0.05) << "at (" << p.x << ", " << p.y << ")";
		}
	}
}

// The angle thing clamps its tilt to 1 to 179 degrees: at 0 or 180 the plane is nearly upright
// but never vertical, so heights stay defined.
TEST_F(SlopeMaps, SetSlopeClampsItsTilt)
{
	secplane_t plane{};
	for (int zangle : { -30, 0, 1, 180, 400 })
	{
		plane = secplane_t();
		P_SetSlope(&plane, false, 0, zangle, 0, 0, 0);
		SCOPED_TRACE(zangle);
		EXPECT_NE(plane.c, 0);
		// The sine of 1 degree as the fine table has it (index 22, 0.967 degrees).
		EXPECT_NEAR(fabs(plane.c / 65536.0), 0.01687, 0.0002);
		EXPECT_EQ(plane.ic, fixed_t((int64_t(1) << 32) / plane.c));
	}
	P_SetSlope(&plane, true, 0, 90, 0, 0, 64 << FRACBITS);
	EXPECT_EQ(plane.a, 0);
	EXPECT_EQ(plane.b, 0);
	EXPECT_EQ(plane.c, -FRACUNIT) << "a level ceiling faces down";
	EXPECT_EQ(plane.ZatPoint(1000 << FRACBITS, -500 << FRACBITS), 64 << FRACBITS);
}

// Copy things and Plane_Copy lines share planes: the east room takes the west room's sloped floor
// (made by an angle thing), and the fifth argument shares across the line itself. A one-sided
// line ignores the back arguments.
TEST_F(SlopeMaps, PlaneCopiesFromThingsAndLines)
{
	auto rooms = [] {
		MapBuilder b = SlopeRooms();
		b.Sectors[0].tag = 4;
		MapThing slope;
		slope.x = 128;
		slope.y = 128;
		slope.z = 8;
		slope.type = 9502;
		slope.args[0] = 45;
		b.Thing(slope);
		return b;
	};
	auto sloped = [](int sector) {
		return sectors[sector].floorplane.a != 0 || sectors[sector].floorplane.b != 0;
	};
	{
		SCOPED_TRACE("copy thing");
		MapBuilder b = rooms();
		MapThing copy;
		copy.x = 384;
		copy.y = 128;
		copy.type = 9510;
		copy.args[0] = 4;
		b.Thing(copy);
		Setup(b);
		EXPECT_NEAR(FloorAt(1, 160, 50), -24, 0.05);
		EXPECT_EQ(memcmp(&sectors[1].floorplane, &sectors[0].floorplane, sizeof(secplane_t)), 0);
	}
	struct Case { const char *what; int line; int args[5]; bool westsloped, eastsloped; };
	static const Case cases[] = {
		{ "back floor from tag 4", 3, { 0, 0, 4, 0, 0 }, true, true },
		{ "front floor to the back", 3, { 0, 0, 0, 0, 1 }, true, true },
		{ "back floor to the front", 3, { 0, 0, 0, 0, 2 }, false, false },
		{ "one-sided line ignores the back", 2, { 0, 0, 4, 0, 1 }, true, false },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		MapBuilder b = rooms();
		b.Lines[c.line].special = Plane_Copy;
		for (int j = 0; j < 5; j++) b.Lines[c.line].args[j] = c.args[j];
		Setup(b);
		EXPECT_EQ(lines[c.line].special, 0);
		EXPECT_EQ(sloped(0), c.westsloped);
		EXPECT_EQ(sloped(1), c.eastsloped);
		if (!c.westsloped)
		{
			EXPECT_NEAR(FloorAt(0, 10, 10), 64, 0.01) << "the east room's level floor, copied west";
		}
	}
	// The ceilings by the same rule.
	MapBuilder b = rooms();
	b.Things.back().type = 9503;
	b.Lines[3].special = Plane_Copy;
	b.Lines[3].args[4] = 4;
	Setup(b);
	EXPECT_EQ(memcmp(&sectors[1].ceilingplane, &sectors[0].ceilingplane, sizeof(secplane_t)), 0);
	EXPECT_NE(sectors[1].ceilingplane.a, 0);
}

// A triangular sector whose corners take heights from vertex things: one corner given slopes the
// plane through it and the two others at the sector's own height; nothing given leaves it level.
TEST_F(SlopeMaps, VertexHeightsSlopeTriangles)
{
	auto triangle = [] {
		MapBuilder b(true);
		MapSector s;
		s.ceiling = 200;
		b.Room({ { 0, 0 }, { 0, 256 }, { 256, 0 } }, s);
		b.Thing(MapThing{ 0, 64, 64, 0, 0, 1, 7 });
		return b;
	};
	MapBuilder b = triangle();
	MapThing floorz;
	floorz.x = 0;
	floorz.y = 256;
	floorz.z = 64;
	floorz.type = 1504;
	b.Thing(floorz);
	MapThing ceilz = floorz;
	ceilz.x = 256;
	ceilz.y = 0;
	ceilz.z = 100;
	ceilz.type = 1505;
	b.Thing(ceilz);
	Setup(b);
	EXPECT_NEAR(FloorAt(0, 0, 0), 0, 0.02);
	EXPECT_NEAR(FloorAt(0, 0, 128), 32, 0.02);
	EXPECT_NEAR(FloorAt(0, 128, 0), 0, 0.02);
	EXPECT_NEAR(FloorAt(0, 0, 256), 64, 0.02);
	EXPECT_NEAR(CeilingAt(0, 0, 0), 200, 0.02);
	EXPECT_NEAR(CeilingAt(0, 128, 0), 150, 0.02);
	EXPECT_GT(sectors[0].floorplane.c, 0);
	EXPECT_LT(sectors[0].ceilingplane.c, 0);

	Setup(triangle());
	EXPECT_EQ(sectors[0].floorplane.a, 0);
	EXPECT_EQ(sectors[0].floorplane.c, FRACUNIT);
}

// A plane whose normal would lie in the map plane is refused: the slope point straight above its
// line, and a Pellam point on its line, leave the floor level (with the message where one is
// due) instead of storing a plane that divides by zero at every height query. So is one so steep
// that its height factor has no 32-bit value (a point one unit from its line and 32000 above it
// gives c = 2, whose factor 2^31 would wrap round to a negative one).
TEST_F(SlopeMaps, UprightPlanesAreRefused)
{
	struct Case { const char *what; int type, tid, x, y, z, arg0; bool message; };
	static const Case cases[] = {
		{ "point above its line", 9500, 0, 0, 128, 32, 7, false },
		{ "point on its line at the floor", 9500, 0, 0, 128, 0, 7, true },
		{ "Pellam point on its line", 1500, 7, 0, 128, 0, 0, true },
		{ "point one unit from its line, far above", 9500, 0, 1, 128, 32000, 7, false },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		// The west wall (line 0) has id 7.
		MapBuilder b = SlopeRooms();
		b.Lines[0].special = Line_SetIdentification;
		b.Lines[0].args[0] = 7;
		MapThing t;
		t.tid = c.tid;
		t.x = c.x;
		t.y = c.y;
		t.z = c.z;
		t.type = c.type;
		t.args[0] = c.arg0;
		b.Thing(t);
		Setup(b);
		const secplane_t &plane = sectors[0].floorplane;
		EXPECT_EQ(plane.a, 0);
		EXPECT_EQ(plane.b, 0);
		EXPECT_EQ(plane.c, FRACUNIT);
		EXPECT_EQ(plane.ic, FRACUNIT);
		const bool printed = game->output.find("lies directly on its target line") != std::string::npos;
		EXPECT_EQ(printed, c.message) << game->output;
	}
}

// A line-to-point slope thing that lies on one line of its ID stops there: the lines of the same
// ID after it are not sloped either.
TEST_F(SlopeMaps, ASlopePointOnItsLineSlopesNoLaterLine)
{
	// The west wall (line 0) and the east room's east wall (line 5) both carry id 7; the point
	// lies on the west wall at the floor, and would slope the east floor from 64 at its east
	// wall down to 0 at the west wall.
	MapBuilder b = SlopeRooms();
	for (int line : { 0, 5 })
	{
		b.Lines[line].special = Line_SetIdentification;
		b.Lines[line].args[0] = 7;
	}
	MapThing t;
	t.x = 0;
	t.y = 128;
	t.type = 9500;
	t.args[0] = 7;
	b.Thing(t);
	Setup(b);
	EXPECT_NE(game->output.find("Slope thing at (0,128) lies directly on its target line.\n"), std::string::npos)
		<< game->output;
	EXPECT_EQ(sectors[0].floorplane.c, FRACUNIT);
	EXPECT_EQ(sectors[1].floorplane.a, 0);
	EXPECT_EQ(sectors[1].floorplane.c, FRACUNIT);
	EXPECT_NEAR(FloorAt(1, 300, 100), 64, 0.01);
}

// Things walk up the aligned floor and back down it: the floor follows them and they stand on it
// at every tic.
TEST_F(SlopeMaps, ThingsWalkUpAndDownASlope)
{
	MapBuilder b = SlopeRooms();
	b.Lines[3].special = Plane_Align;
	b.Lines[3].args[0] = 1;
	Setup(b);
	gamestate = GS_LEVEL;
	wipegamestate = GS_LEVEL;
	paused = 0;
	netgame = demoplayback = false;
	level.gravity = 800.f;
	AActor *walker = Spawn("Walker", Units(24), Units(64), 0, NO_REPLACE);
	ASSERT_NE(walker, nullptr);
	EXPECT_NEAR(ToUnits(walker->floorz), 6, 0.01);
	walker->z = walker->floorz;
	double highest = 0;
	for (int t = 0; t < 50; t++)
	{
		walker->velx = 4 * FRACUNIT;
		walker->vely = 0;
		P_Ticker();
		EXPECT_EQ(walker->floorz, sectors[0].floorplane.ZatPoint(walker->x, walker->y)) << "tic " << t;
		EXPECT_GE(walker->z, walker->floorz) << "tic " << t;
		EXPECT_LE(walker->z - walker->floorz, 2 * FRACUNIT) << "tic " << t;
		highest = ToUnits(walker->z);
	}
	EXPECT_GT(ToUnits(walker->x), 200);
	EXPECT_LT(ToUnits(walker->x), 240);
	EXPECT_NEAR(highest, ToUnits(walker->x) / 4, 1.5) << "a quarter of a unit up per unit east";
	for (int t = 0; t < 60; t++)
	{
		walker->velx = -4 * FRACUNIT;
		walker->vely = 0;
		P_Ticker();
		EXPECT_LE(walker->z - walker->floorz, 8 * FRACUNIT) << "tic " << t;
	}
	for (int t = 0; t < 10; t++)
	{
		walker->velx = walker->vely = 0;
		P_Ticker();
	}
	EXPECT_LT(ToUnits(walker->x), 60);
	EXPECT_EQ(walker->z, walker->floorz) << "back on the floor once stopped";
}

// The text map's vertex keys give heights too, through the table from the map's vertex numbers to
// the loaded ones; a number the table drops (-1) or one outside the level gives nothing. The
// records are freed whether or not they were used.
TEST_F(SlopeMaps, VertexKeysThroughTheVertexTable)
{
	MapBuilder b(true);
	b.Room({ { 0, 0 }, { 0, 256 }, { 256, 0 } });
	b.Thing(MapThing{ 0, 64, 64, 0, 0, 1, 7 });
	Setup(b);
	ASSERT_EQ(numvertexes, 3);
	int corner = -1;		// the vertex at (0, 256)
	for (int i = 0; i < numvertexes; i++)
	{
		if (vertexes[i].x == 0 && vertexes[i].y == 256 << FRACBITS) corner = i;
	}
	ASSERT_GE(corner, 0);

	// Four records: the first maps to the corner (floor 64, ceiling 100), the others go nowhere.
	numvertexdatas = 4;
	vertexdatas = new vertexdata_t[4];
	for (int i = 0; i < 4; i++)
	{
		vertexdatas[i].zFloor = 64 << FRACBITS;
		vertexdatas[i].zCeiling = 100 << FRACBITS;
		vertexdatas[i].flags = VERTEXFLAG_ZFloorEnabled | VERTEXFLAG_ZCeilingEnabled;
	}
	const int table[4] = { corner, -1, 3, 1000000 };
	P_SetSlopesFromVertexHeights(nullptr, nullptr, table);
	EXPECT_EQ(vertexdatas, nullptr);
	EXPECT_EQ(numvertexdatas, 0);
	EXPECT_NEAR(FloorAt(0, 0, 256), 64, 0.02);
	EXPECT_NEAR(FloorAt(0, 0, 0), 0, 0.02);
	EXPECT_NEAR(CeilingAt(0, 0, 256), 100, 0.02);
	EXPECT_NEAR(CeilingAt(0, 256, 0), 128, 0.02);
}

// The map option that keeps the old 32-bit products: the level normal's horizontal parts wrap
// and the plane comes out otherwise than without it, but never upright.
TEST_F(SlopeMaps, SlopeOverflowOptionKeepsTheOldProducts)
{
	secplane_t plain{}, old{};
	P_SetSlope(&plain, false, 0, 45, 0, 0, 0);
	ib_compatflags = BCOMPATF_SETSLOPEOVERFLOW;
	P_SetSlope(&old, false, 0, 45, 0, 0, 0);
	ib_compatflags = 0;
	EXPECT_NEAR(plain.a / 65536.0, 0.7071, 0.001);
	EXPECT_NEAR(plain.c / 65536.0, 0.7071, 0.001);
	EXPECT_NE(old.a, plain.a);
	EXPECT_NE(old.c, 0);
	EXPECT_EQ(old.ic, fixed_t((int64_t(1) << 32) / old.c));
}

// A text map whose vertex keys give a corner of a triangle its floor and ceiling heights, loaded
// by the real set-up: the vertices are renumbered when the map's nodes are built (the first one,
// which no line uses, is dropped), and the heights still land on the right corner.
TEST_F(SlopeMaps, TextMapVertexKeysSlopeATriangle)
{
	std::string text = "namespace = \"Mirsk\";\n"
		"vertex { x = 1000; y = 1000; zfloor = 99; }\n"
		"vertex { x = 0; y = 0; }\n"
		"vertex { x = 0; y = 256; zfloor = 64; zceiling = 100; }\n"
		"vertex { x = 256; y = 0; }\n"
		"sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0\"; textureceiling = \"CEIL0\"; lightlevel = 160; }\n";
	for (int i = 0; i < 3; i++)
	{
		text += "sidedef { sector = 0; texturemiddle = \"WALL0\"; }\n";
	}
	const int loop[4] = { 1, 2, 3, 1 };
	for (int i = 0; i < 3; i++)
	{
		text += "linedef { v1 = " + std::to_string(loop[i]) + "; v2 = " + std::to_string(loop[i + 1]) +
			"; sidefront = " + std::to_string(i) + "; blocking = true; }\n";
	}
	text += "thing { x = 64; y = 64; type = 1; skill1 = true; skill2 = true; skill3 = true; single = true; }\n";
	ASSERT_EQ(game->Setup({ BuildWad({ { "MAP01", "" }, { "TEXTMAP", text }, { "ENDMAP", "" } }) }), "") << game->output;
	ASSERT_EQ(numvertexes, 3) << "the unused vertex is gone, so the others were renumbered";
	EXPECT_NEAR(FloorAt(0, 0, 256), 64, 0.02);
	EXPECT_NEAR(FloorAt(0, 0, 128), 32, 0.02);
	EXPECT_NEAR(FloorAt(0, 256, 0), 0, 0.02);
	EXPECT_NEAR(CeilingAt(0, 0, 256), 100, 0.02);
	EXPECT_NEAR(CeilingAt(0, 0, 0), 128, 0.02);
	EXPECT_EQ(vertexdatas, nullptr);
}
