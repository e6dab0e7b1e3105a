// Tests of the plane math, the sector accessors and neighbour queries, flat alignment and the
// light of walls.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "c_cvars.h"
#include "compatibility.h"
#include "g_level.h"
#include "g_save.h"
#include "gi.h"
#include "p_3dfloors.h"
#include "p_nodes.h"
#include "p_setup.h"
#include "colormaps.h"
#include "r_main.h"
#include "r_state.h"
#include "tables.h"
#include "textures.h"
#include "w_wad.h"
#include "support/texturefixture.h"
#include "support/mapbuilder.h"
#include "support/tempfile.h"
#include "support/archivefile.h"

using namespace testsupport;

// Checks sector, side and plane methods, partly on bare structures and partly on small maps that
// are built in memory and loaded. A bare sector_t or side_t is zeroed and given just the fields
// that the method under test reads. The SectorTest fixture sets up tables and textures, and its
// Load method mounts a generated wad, reads the map and links sides and lines, after which the
// tests query the global sectors and lines arrays. The settings level, i_compatflags,
// r_fakecontrast and SaveVersion are global too, so tests that change them depend on their being
// put back. The savegame tests write values to bytes with Store and read them back through the
// same serializers.
EXTERN_CVAR(Int, r_fakecontrast);

namespace
{

// A plane holds the points where a*x + b*y + c*z + d = 0. With c = 1 the height is -d, so a floor
// at 16 has d = -16.
secplane_t FlatFloor(int height)
{
	secplane_t p;
	p.set(0, 0, FRACUNIT, -height * FRACUNIT);
	return p;
}

// A ceiling's normal points down, so c is -1 and d equals the height with its own sign.
secplane_t FlatCeiling(int height)
{
	secplane_t p;
	p.set(0, 0, -FRACUNIT, height * FRACUNIT);
	return p;
}

// Rooms of 64 units in a row along x: sector i from x = 64i to 64(i + 1), y 0 to 64, with
// two-sided lines between neighbours (front side in the room to the right).
MapBuilder RowOfRooms(const std::vector<int> &floors, const std::vector<int> &ceilings, const std::vector<int> &lights)
{
	MapBuilder mb;
	int n = int(floors.size());
	for (int i = 0; i < n; i++)
	{
		MapSector s;
		s.floor = floors[i];
		s.ceiling = ceilings[i];
		s.light = lights[i];
		mb.Sector(s);
	}
	mb.Wall(0, 0, 0, 64, 0);
	for (int i = 0; i < n; i++)
	{
		mb.Wall(64 * i, 64, 64 * (i + 1), 64, i);
		mb.Wall(64 * (i + 1), 0, 64 * i, 0, i);
		if (i + 1 < n)
		{
			// The line runs north, so its right-hand side, the front, is the room with the higher
			// number.
			mb.TwoSided(64 * (i + 1), 0, 64 * (i + 1), 64, i + 1, i);
		}
	}
	// Runs south so that its front faces west, into the last room.
	mb.Wall(64 * n, 64, 64 * n, 0, n - 1);
	return mb;
}

// Gives each test a fresh level, a small set of textures and an empty compatibility setting, and
// removes them again afterwards. Tests call Load with their own map, or change level and the
// textures first.
class SectorTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		R_InitTables();
		gameinfo.gametype = GAME_Tolm;
		level = FLevelLocals();
		TexMan.Init();
		TexMan.AddTexture(testsupport::NewSolidTexture("FLOOR0", TEXUSE_Flat, 64, 64));
		TexMan.AddTexture(testsupport::NewSolidTexture("CEIL0", TEXUSE_Flat, 64, 64));
		TexMan.AddTexture(testsupport::NewSolidTexture("WALL0", TEXUSE_Wall, 64, 128));
		// Much lower than WALL0, so a search for the shortest texture has something to find.
		TexMan.AddTexture(testsupport::NewSolidTexture("SHORT", TEXUSE_Wall, 64, 24));
		i_compatflags = 0;
	}

	void TearDown() override
	{
		// The opened map is let go first, before the wads it was read from are closed.
		map.reset();
		P_FreeLevelData();
		Wads.DeleteAll();
		TexMan.DeleteAll();
		i_compatflags = 0;
		r_fakecontrast = 1;
		level = FLevelLocals();
	}

	void Load(const MapBuilder &mb)
	{
		MountWads(dir, { mb.Wad("MAP01") });
		map.reset(P_OpenMapData("MAP01", false));
		ASSERT_NE(map, nullptr);
		// The order matters: the sides and lines have to exist before they are linked, and
		// P_GroupLines then fills the line lists of the sectors, which the neighbour searches walk
		// through. No nodes are loaded here.
		P_LoadBinaryMap(map.get());
		P_LoopSidedefs(false);
		P_GroupLines(false);
	}

	TempDir dir;
	std::unique_ptr<MapData> map;
};

}

//==========================================================================
//
// Planes
//
//==========================================================================

TEST(SecPlane, FlatPlanes)
{
	secplane_t floor = FlatFloor(0);
	EXPECT_EQ(floor.d, 0);
	EXPECT_EQ(floor.Zat0(), 0);
	// ic is the reciprocal of c, so for flat planes it equals c: 1 here and -1 for the ceiling
	// below.
	EXPECT_EQ(floor.ic, FRACUNIT);

	secplane_t ceiling = FlatCeiling(128);
	EXPECT_EQ(ceiling.ic, -FRACUNIT);
	EXPECT_EQ(ceiling.Zat0(), 128 * FRACUNIT);
	// Includes a negative position and one far outside any room; a flat plane must give one height
	// for them all.
	for (int x : { -1000, 0, 37, 4096 })
	{
		EXPECT_EQ(ceiling.ZatPoint(x * FRACUNIT, (x / 2) * FRACUNIT), 128 * FRACUNIT) << "x " << x;
	}
	// The floating-point form answers in map units.
	EXPECT_DOUBLE_EQ(ceiling.ZatPoint(3.0, 4.0), 128.0);

	// Flipping negates the whole equation, so the normal points the other way while the height
	// stays at 40.
	secplane_t flipped = FlatFloor(40);
	flipped.FlipVert();
	EXPECT_EQ(flipped.ZatPoint(5 * FRACUNIT, 5 * FRACUNIT), 40 * FRACUNIT);
	EXPECT_EQ(flipped.c, -FRACUNIT);
}

TEST(SecPlane, MovingAndComparing)
{
	secplane_t p = FlatFloor(16);
	// Kept so that the move can be measured afterwards from the old value of d.
	fixed_t oldd = p.d;
	// Raising a floor lowers its d: from -16 by 8 to -24, which is a height of 24.
	EXPECT_EQ(p.GetChangedHeight(8 * FRACUNIT), p.d - 8 * FRACUNIT);
	p.ChangeHeight(8 * FRACUNIT);
	EXPECT_EQ(p.ZatPoint(0, 0), 24 * FRACUNIT);
	EXPECT_EQ(p.HeightDiff(oldd), 8 * FRACUNIT);
	EXPECT_EQ(p.HeightDiff(oldd, p.d), 8 * FRACUNIT);
	// The d that a plane with this normal needs to pass through the point. At height 24 that is
	// the plane's present d.
	EXPECT_EQ(p.PointToDist(0, 0, 24 * FRACUNIT), p.d);
	// The normal points up, so points above the floor give a positive result and points below a
	// negative one.
	EXPECT_GT(p.PointOnSide(0, 0, 30 * FRACUNIT), 0);
	EXPECT_LT(p.PointOnSide(0, 0, 10 * FRACUNIT), 0);

	secplane_t q = p;
	q.ic = 12345;		// ic is derived, not compared
	EXPECT_TRUE(p == q);
	q.d++;
	EXPECT_TRUE(p != q);
}

TEST(SecPlane, SlopedHeight)
{
	// z = x / 4: a = -1/4, c = 1.
	secplane_t p;
	p.set(-FRACUNIT / 4, 0, FRACUNIT, 0);
	EXPECT_EQ(p.ZatPoint(256 * FRACUNIT, 0), 64 * FRACUNIT);
	// The y of 7 has no influence because b is 0; the height is 128 / 4 = 32.
	vertex_t v = { 128 * FRACUNIT, 7 * FRACUNIT };
	EXPECT_EQ(p.ZatPoint(&v), 32 * FRACUNIT);
	// Uses the given d in place of the plane's own 0. With d = -1 the plane lies one unit higher,
	// 32 + 1 = 33.
	EXPECT_EQ(p.ZatPointDist(&v, -FRACUNIT), 33 * FRACUNIT);
}

// Each row: this plane, the destination, the opposite plane, whether it is copied.
TEST(SecPlane, CopyPlaneIfValid)
{
	struct Case { const char *what; secplane_t self, dest, opp; bool copied; };
	secplane_t sloped;
	sloped.set(-FRACUNIT / 4, 0, FRACUNIT, 0);
	// Planes with different normals are copied without a look at heights. For equal normals d
	// decides: the floor at 32 has d = -32, below the 0 of the destination, and may be copied, the
	// one at -32 may not. When the opposite plane is the exact reverse, the height must also stay
	// below it, so 200 fails against a ceiling at 128.
	const Case cases[] = {
		{ "different normals", sloped, FlatFloor(0), FlatCeiling(128), true },
		{ "lower d, opposite not flipped", FlatFloor(32), FlatFloor(0), sloped, true },
		{ "higher d, opposite not flipped", FlatFloor(-32), FlatFloor(0), sloped, false },
		{ "between the planes", FlatFloor(32), FlatFloor(0), FlatCeiling(128), true },
		{ "above the opposite", FlatFloor(200), FlatFloor(0), FlatCeiling(128), false },
		{ "below dest", FlatFloor(-10), FlatFloor(0), FlatCeiling(128), false },
	};
	for (const Case &c : cases)
	{
		// The table is constant and the call writes through the pointer, so it gets its own copy.
		secplane_t dest = c.dest;
		EXPECT_EQ(c.self.CopyPlaneIfValid(&dest, &c.opp), c.copied) << c.what;
		// In each row the destination starts out different from the plane, so equality afterwards
		// means that it was copied, and a refusal must leave it alone.
		EXPECT_EQ(dest == c.self, c.copied) << c.what;
	}
}

//==========================================================================
//
// Accessors
//
//==========================================================================

TEST(SectorAccessors, LightClampsAndPlaneLights)
{
	sector_t sec;
	memset((void *)&sec, 0, sizeof(sec));
	// Light is kept in 16 signed bits, from -32768 to 32767. Values outside are held at the nearer
	// end and do not wrap round.
	static const struct { int set, stored; } cases[] = {
		{ 40000, 32767 }, { -40000, -32768 }, { 200, 200 }, { -5, -5 },
	};
	for (const auto &c : cases)
	{
		sec.SetLightLevel(c.set);
		EXPECT_EQ(sec.GetLightLevel(), c.stored) << c.set;
	}
	sec.SetLightLevel(32760);
	// 32760 + 100 is 32860, above the limit, so a change is clamped like a set value.
	sec.ChangeLightLevel(100);
	EXPECT_EQ(sec.lightlevel, 32767);

	sec.SetLightLevel(100);
	sec.SetPlaneLight(sector_t::floor, 20);
	// The plane's light is added to that of the sector, 100 + 20. With the absolute flag set
	// below, the 20 stands alone.
	EXPECT_EQ(sec.GetFloorLight(), 120);
	// The first mask holds the bits to clear, the second the bits to set.
	sec.ChangeFlags(sector_t::floor, 0, PLANEF_ABSLIGHTING);
	EXPECT_EQ(sec.GetFloorLight(), 20);
	sec.SetPlaneLight(sector_t::ceiling, 40000);
	EXPECT_EQ(sec.GetCeilingLight(), 32767);
}

TEST(SectorAccessors, SpecialsCarryOnlyTheirFlags)
{
	sector_t a, b;
	memset((void *)&a, 0, sizeof(a));
	memset((void *)&b, 0, sizeof(b));
	a.special = 7;
	a.damageamount = 20;
	a.damageinterval = 32;
	a.leakydamage = 5;
	a.damagetype = NAME_None;
	// Mixes the secret flag, which belongs to the sector, with two that belong to its special.
	a.Flags = SECF_SECRET | SECF_HAZARD | SECF_DMGTERRAINFX;
	// SECF_SILENT must outlive the change of special. Bit 0x10 is one of those a special replaces,
	// so it must be gone afterwards.
	b.Flags = SECF_SILENT | 0x10;

	secspecial_t spec;
	a.GetSpecial(&spec);
	EXPECT_EQ(spec.Flags, SECF_HAZARD | SECF_DMGTERRAINFX);
	b.SetSpecial(&spec);
	EXPECT_EQ(b.special, 7);
	EXPECT_EQ(b.damageamount, 20);
	EXPECT_EQ(b.Flags, DWORD(SECF_SILENT | SECF_HAZARD | SECF_DMGTERRAINFX));

	sector_t c;
	memset((void *)&c, 0, sizeof(c));
	c.Flags = SECF_NORESPAWN | 0x20;
	// Does in one call what GetSpecial and SetSpecial do through a secspecial_t, and must treat
	// the flags in the same way: SECF_NORESPAWN stays and 0x20 goes.
	c.TransferSpecial(&a);
	EXPECT_EQ(c.Flags, DWORD(SECF_NORESPAWN | SECF_HAZARD | SECF_DMGTERRAINFX));
	EXPECT_EQ(c.leakydamage, 5);

	a.ClearSpecial();
	EXPECT_EQ(a.special, 0);
	EXPECT_EQ(a.damageamount, 0);
	// Being secret is not part of the special, so it is left until ClearSecret removes it.
	EXPECT_EQ(a.Flags, DWORD(SECF_SECRET));
	EXPECT_TRUE(a.isSecret());
	a.ClearSecret();
	EXPECT_FALSE(a.isSecret());
}

TEST(SectorAccessors, PlaneParts)
{
	sector_t sec;
	memset((void *)&sec, 0, sizeof(sec));
	sec.SetYOffset(sector_t::floor, 5);
	sec.SetBase(sector_t::floor, 100, 0x1000);
	sec.SetAngle(sector_t::floor, 0x20);
	// The base from flat alignment is added to the plane's own offset, 100 + 5. Passing false
	// leaves the base out.
	EXPECT_EQ(sec.GetYOffset(sector_t::floor), 105);
	EXPECT_EQ(sec.GetYOffset(sector_t::floor, false), 5);
	// Angles add up in the same way, 0x1000 + 0x20.
	EXPECT_EQ(sec.GetAngle(sector_t::floor), 0x1020u);
	EXPECT_EQ(sec.GetAngle(sector_t::floor, false), 0x20u);
	sec.ChangeFlags(sector_t::ceiling, 0, 7);
	sec.ChangeFlags(sector_t::ceiling, PLANEF_ABSLIGHTING, 0);
	// All three low bits were set and the absolute lighting bit cleared again: 7 - 1 = 6.
	EXPECT_EQ(sec.GetFlags(sector_t::ceiling), 6);
	// No mover is attached to this zeroed sector, so it is the flags set above that make the
	// ceiling count as moving.
	EXPECT_TRUE(sec.PlaneMoving(sector_t::ceiling));
	EXPECT_FALSE(sec.PlaneMoving(sector_t::floor));
	sec.ChangePlaneTexZ(sector_t::floor, 3);
	EXPECT_EQ(sec.GetPlaneTexZ(sector_t::floor), 3);
}

TEST(SideAccessors, ScalesNeverZero)
{
	side_t side;
	memset((void *)&side, 0, sizeof(side));
	side.SetTextureXScale(side_t::top, 0);
	EXPECT_EQ(side.GetTextureXScale(side_t::top), FRACUNIT);
	// Without a part number the call sets top, middle and bottom alike.
	side.SetTextureYScale(0);
	for (int i = 0; i < 3; i++) EXPECT_EQ(side.GetTextureYScale(i), FRACUNIT);
	// Each row: a scale, the factor it is multiplied by, and the scale that results. A product of
	// 0 (a factor of 0, or one too small to leave a unit) is stored as 1 like a set scale of 0.
	static const struct { fixed_t scale, factor, expected; } products[] = {
		{ 2 * FRACUNIT, FRACUNIT / 2, FRACUNIT },
		{ 3 * FRACUNIT, -FRACUNIT, -3 * FRACUNIT },
		{ 2 * FRACUNIT, 0, FRACUNIT },
		{ 1, 1, FRACUNIT },
	};
	// Products are 16.16 fixed point. 1 x 1 in raw units is 1/65536 of a unit, which comes out as
	// 0 and is therefore stored as a scale of 1. A negative factor is kept and gives -3.
	for (const auto &c : products)
	{
		side.SetTextureXScale(side_t::mid, c.scale);
		side.MultiplyTextureXScale(side_t::mid, c.factor);
		EXPECT_EQ(side.GetTextureXScale(side_t::mid), c.expected) << c.scale << " x " << c.factor;
		side.SetTextureYScale(side_t::bottom, c.scale);
		side.MultiplyTextureYScale(side_t::bottom, c.factor);
		EXPECT_EQ(side.GetTextureYScale(side_t::bottom), c.expected) << c.scale << " x " << c.factor;
	}
	side.SetTextureXOffset(7);
	// Adds to the bottom part alone, 7 + 3 = 10, while the top stays at 7.
	side.AddTextureXOffset(side_t::bottom, 3);
	EXPECT_EQ(side.GetTextureXOffset(side_t::bottom), 10);
	EXPECT_EQ(side.GetTextureXOffset(side_t::top), 7);
}

TEST(SectorAccessors, HeightSecIgnoredOrReplacedBy3DFloors)
{
	std::vector<extsector_t> ext(2);
	sector_t sec[2];
	memset((void *)sec, 0, sizeof(sec));
	// The extension has to be attached first, because GetHeightSec looks through its 3D floors.
	sec[0].e = &ext[0];
	sec[1].e = &ext[1];
	EXPECT_EQ(sec[0].GetHeightSec(), nullptr);
	sec[0].heightsec = &sec[1];
	EXPECT_EQ(sec[0].GetHeightSec(), &sec[1]);
	// The flag is read from the control sector, not from the sector that refers to it.
	sec[1].MoreFlags = SECF_IGNOREHEIGHTSEC;
	EXPECT_EQ(sec[0].GetHeightSec(), nullptr);
	sec[1].MoreFlags = 0;

	F3DFloor *ff = new F3DFloor();
	ff->flags = FF_EXISTS | FF_SOLID;
	ext[0].XFloor.ffloors.Push(ff);	// owned by the extension from here
	EXPECT_EQ(sec[0].GetHeightSec(), &sec[1]);
	// A 3D floor that is merely solid leaves the height sector in use. Once one draws its planes,
	// the height sector is ignored.
	ff->flags |= FF_RENDERPLANES;
	EXPECT_EQ(sec[0].GetHeightSec(), nullptr);
}

// An extension's lists in a savegame may hold entries stored as none (a sector or line of another
// level): they load as no entry at all, so no mover or trigger meets a null sector.
TEST_F(SectorTest, ExtensionListsLoadWithoutEmptyEntries)
{
	Load(RowOfRooms({ 0, 0, 0 }, { 128, 128, 128 }, { 160, 160, 160 }));
	// These two live outside the level's arrays, so they have no index that could be saved and are
	// written as none.
	sector_t elsewhere{};
	line_t otherline{};
	extsector_t &e = *sectors[0].e;
	e.FakeFloor.Sectors.Push(&elsewhere);
	e.FakeFloor.Sectors.Push(&sectors[1]);
	e.Midtex.Floor.AttachedLines.Push(&otherline);
	e.Midtex.Floor.AttachedLines.Push(&lines[2]);
	// This list holds nothing but a foreign sector, so it must come back empty and not with one
	// null entry.
	e.Midtex.Ceiling.AttachedSectors.Push(&elsewhere);
	e.Linked.Floor.Sectors.Push(FLinkedSector{ &elsewhere, 1 });
	e.Linked.Floor.Sectors.Push(FLinkedSector{ &sectors[2], 1 });
	e.Linked.Ceiling.Sectors.Push(FLinkedSector{ &elsewhere, 2 });
	Bytes saved = Store([&](FArchive &arc) { e.Serialize(arc); });

	// The qualified name is needed because the fixture's own Load hides the archive helper. The
	// data goes into another sector's extension, whose lists were empty, so what is found there
	// came from the bytes.
	testsupport::Load(saved, [&](FArchive &arc) { sectors[1].e->Serialize(arc); });
	const extsector_t &got = *sectors[1].e;
	ASSERT_EQ(got.FakeFloor.Sectors.Size(), 1u);
	EXPECT_EQ(got.FakeFloor.Sectors[0], &sectors[1]);
	ASSERT_EQ(got.Midtex.Floor.AttachedLines.Size(), 1u);
	EXPECT_EQ(got.Midtex.Floor.AttachedLines[0], &lines[2]);
	EXPECT_EQ(got.Midtex.Ceiling.AttachedSectors.Size(), 0u);
	ASSERT_EQ(got.Linked.Floor.Sectors.Size(), 1u);
	EXPECT_EQ(got.Linked.Floor.Sectors[0].Sector, &sectors[2]);
	EXPECT_EQ(got.Linked.Ceiling.Sectors.Size(), 0u);
}

//==========================================================================
//
// Neighbour queries
//
//==========================================================================

TEST_F(SectorTest, NeighbourHeights)
{
	Load(RowOfRooms({ 0, 32, 64 }, { 128, 160, 200 }, { 100, 150, 90 }));
	ASSERT_EQ(numsectors, 3);
	sector_t &mid = sectors[1];
	// The room's top and bottom walls and the lines to its two neighbours.
	ASSERT_EQ(mid.linecount, 4);

	struct Case { const char *what; fixed_t got, expected; };
	// The middle room has its floor at 32 and its ceiling at 160, its neighbours 0 and 128 on the
	// left, 64 and 200 on the right. A room with no higher or lower neighbour gets its own height
	// back, as the top room's 64. The light search starts from the given value: 90 is below 150,
	// but nothing is below 50.
	const Case cases[] = {
		{ "lowest floor", mid.FindLowestFloorSurrounding(), 0 },
		{ "highest floor", mid.FindHighestFloorSurrounding(), 64 * FRACUNIT },
		{ "next highest floor", mid.FindNextHighestFloor(), 64 * FRACUNIT },
		{ "next lowest floor", mid.FindNextLowestFloor(), 0 },
		{ "lowest ceiling", mid.FindLowestCeilingSurrounding(), 128 * FRACUNIT },
		{ "highest ceiling", mid.FindHighestCeilingSurrounding(), 200 * FRACUNIT },
		{ "next lowest ceiling", mid.FindNextLowestCeiling(), 128 * FRACUNIT },
		{ "next highest ceiling", mid.FindNextHighestCeiling(), 200 * FRACUNIT },
		{ "next highest floor of the top room", sectors[2].FindNextHighestFloor(), 64 * FRACUNIT },
		{ "next lowest floor of the bottom room", sectors[0].FindNextLowestFloor(), 0 },
		{ "min light", mid.FindMinSurroundingLight(150), 90 },
		{ "min light capped by start", mid.FindMinSurroundingLight(50), 50 },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(c.got, c.expected) << c.what;
	}
	EXPECT_EQ(mid.FindModelFloorSector(64 * FRACUNIT), &sectors[2]);
	EXPECT_EQ(mid.FindModelCeilingSector(128 * FRACUNIT), &sectors[0]);
	// 32 is the middle room's own floor. The search looks at neighbours, so it finds nothing.
	EXPECT_EQ(mid.FindModelFloorSector(32 * FRACUNIT), nullptr);
}

TEST_F(SectorTest, EqualCandidatesFirstInLineOrder)
{
	Load(RowOfRooms({ 0, 32, 0 }, { 128, 128, 128 }, { 160, 160, 160 }));
	sector_t &mid = sectors[1];
	vertex_t *spot = nullptr;
	EXPECT_EQ(mid.FindLowestFloorSurrounding(&spot), 0);
	ASSERT_NE(spot, nullptr);
	// The first two-sided line of the middle room in its line list is the one at x = 64 or
	// x = 128; the spot is that line's v1.
	line_t *first = nullptr;
	// Repeats the search's own order, so the test does not depend on how the lines are arranged in
	// the sector's list.
	for (int i = 0; i < mid.linecount && first == nullptr; i++)
	{
		if (mid.lines[i]->flags & ML_TWOSIDED) first = mid.lines[i];
	}
	ASSERT_NE(first, nullptr);
	// Both neighbours have a floor at 0. The second is not lower, so it must not replace the
	// vertex found first.
	EXPECT_EQ(spot, first->v1);
}

TEST_F(SectorTest, LinkedNeighbourIsSkipped)
{
	Load(RowOfRooms({ 0, 32 }, { 128, 128 }, { 160, 160 }));
	EXPECT_EQ(sectors[0].FindNextHighestFloor(), 32 * FRACUNIT);
	// Links the left room's floor to the movement of the right one. The second argument of
	// IsLinked chooses the plane, false for the floor and true for the ceiling.
	sectors[1].e->Linked.Floor.Sectors.Push(FLinkedSector{ &sectors[0], 1 });
	EXPECT_TRUE(sectors[1].IsLinked(&sectors[0], false));
	EXPECT_FALSE(sectors[1].IsLinked(&sectors[0], true));
	// With its one neighbour skipped the room has no higher floor to go to, so its own 0 comes
	// back.
	EXPECT_EQ(sectors[0].FindNextHighestFloor(), 0);
	// The searches of the whole surrounding still count it.
	EXPECT_EQ(sectors[0].FindHighestFloorSurrounding(), 32 * FRACUNIT);
}

TEST_F(SectorTest, LineWithOneSectorOnBothSidesIsNoNeighbour)
{
	MapBuilder mb = SquareRoom();
	// The line stands inside the room with the same sector on both sides.
	mb.TwoSided(64, 64, 64, 192, 0, 0);
	Load(mb);
	// FIXED_MIN and FIXED_MAX are the values these searches begin with, and they are returned
	// unchanged when no neighbour is found. Callers must be ready for them. The next-highest
	// search gives the sector's own height instead.
	EXPECT_EQ(sectors[0].FindHighestFloorSurrounding(), FIXED_MIN);
	EXPECT_EQ(sectors[0].FindLowestCeilingSurrounding(), FIXED_MAX);
	EXPECT_EQ(sectors[0].FindNextHighestFloor(), 0);
	EXPECT_EQ(sectors[0].FindMinSurroundingLight(255), 255);
	EXPECT_EQ(sectors[0].NextSpecialSector(0, nullptr), nullptr);
}

TEST_F(SectorTest, NextSpecialSector)
{
	MapBuilder mb = RowOfRooms({ 0, 0, 0 }, { 128, 128, 128 }, { 160, 160, 160 });
	mb.Sectors[0].special = 9;
	mb.Sectors[2].special = 9;
	level.flags = 0;
	Load(mb);
	sector_t *first = sectors[1].NextSpecialSector(9, nullptr);
	ASSERT_NE(first, nullptr);
	// Passing the last result goes on behind it, so repeated calls step through the neighbours
	// that have the special.
	sector_t *second = sectors[1].NextSpecialSector(9, first);
	ASSERT_NE(second, nullptr);
	EXPECT_NE(first, second);
	EXPECT_EQ(sectors[1].NextSpecialSector(4, nullptr), nullptr);
}

TEST_F(SectorTest, ShortestTextureAround)
{
	MapBuilder mb = RowOfRooms({ 0, 0 }, { 128, 128 }, { 160, 160 });
	Load(mb);
	// Both lower textures of the one two-sided line are WALL0 (128).
	EXPECT_EQ(sectors[0].FindShortestTextureAround(), 128 * FRACUNIT);
	line_t *shared = nullptr;
	// Two rooms share one two-sided line, so the last match is also the first.
	for (int i = 0; i < numlines; i++) if (lines[i].flags & ML_TWOSIDED) shared = &lines[i];
	ASSERT_NE(shared, nullptr);
	// The back side faces room 0. Both sides of a line count, so one low texture is enough to
	// bring the result down to 24, while the upper textures stay at 128.
	shared->sidedef[1]->SetTexture(side_t::bottom, TexMan.CheckForTexture("SHORT", TEXUSE_Wall));
	EXPECT_EQ(sectors[0].FindShortestTextureAround(), 24 * FRACUNIT);
	EXPECT_EQ(sectors[0].FindShortestUpperAround(), 128 * FRACUNIT);

	// No texture at all: the unscaled height of texture 0, unless texture 0 counts.
	TexMan[FNullTextureID()]->ScaleY = 2 * FRACUNIT;
	for (int j = 0; j < 2; j++) shared->sidedef[j]->SetTexture(side_t::bottom, FNullTextureID());
	// With the lower textures gone the search falls back to texture 0 and ignores its scale of 2,
	// which gives 64.
	EXPECT_EQ(sectors[0].FindShortestTextureAround(), 64 * FRACUNIT);
	i_compatflags = 1;
	// When texture 0 counts like any other, its scaled height is used: 64 / 2 = 32.
	EXPECT_EQ(sectors[0].FindShortestTextureAround(), 32 * FRACUNIT);
}

TEST_F(SectorTest, HighestFloorAndLowestCeilingPoints)
{
	Load(SquareRoom());
	sector_t &sec = sectors[0];
	vertex_t *spot = nullptr;
	EXPECT_EQ(sec.FindHighestFloorPoint(&spot), 0);
	// On a flat floor no corner is higher than another, so the first vertex looked at is kept.
	EXPECT_EQ(spot, sec.lines[0]->v1);
	EXPECT_EQ(sec.FindLowestCeilingPoint(&spot), 128 * FRACUNIT);

	sec.floorplane.set(-FRACUNIT / 4, 0, FRACUNIT, 0);		// rises toward +x
	// The slope is a quarter, so the east wall at x = 256 is highest: 256 / 4 = 64.
	EXPECT_EQ(sec.FindHighestFloorPoint(&spot), 64 * FRACUNIT);
	ASSERT_NE(spot, nullptr);
	EXPECT_EQ(spot->x, 256 * FRACUNIT);
}

// Each row: a point and the nearest point on the square room's walls.
TEST_F(SectorTest, ClosestPoint)
{
	Load(SquareRoom());
	// The room reaches from 0 to 256 on both axes. Where the perpendicular from the point meets a
	// wall, that foot is the answer, so (10,128) goes 10 units west to (0,128).
	static const struct { int x, y, ox, oy; } cases[] = {
		{ 300, 300, 256, 256 },		// beyond a corner: snaps to the vertex
		{ 128, -50, 128, 0 },
		{ 10, 128, 0, 128 },
		{ 128, 250, 128, 256 },
	};
	for (const auto &c : cases)
	{
		fixed_t ox, oy;
		sectors[0].ClosestPoint(c.x * FRACUNIT, c.y * FRACUNIT, ox, oy);
		EXPECT_EQ(ox, c.ox * FRACUNIT) << c.x << "," << c.y;
		EXPECT_EQ(oy, c.oy * FRACUNIT) << c.x << "," << c.y;
	}
}

// The base values P_AlignFlat must give for a line seen from one side.
static void ExpectAligned(const sector_t &sec, int plane, const line_t &line, int side)
{
	angle_t angle = R_PointToAngle2(line.v1->x, line.v1->y, line.v2->x, line.v2->y);
	// The direction of the line's normal, a quarter turn back from the line, as an index into the
	// fine angle tables.
	angle_t norm = (angle - ANGLE_90) >> ANGLETOFINESHIFT;
	// The negated distance from the origin to the line along that normal. For a line going north
	// at x = 64 the normal points east and the result is -64.
	fixed_t dist = -DMulScale16(finecosine[norm], line.v1->x, finesine[norm], line.v1->y);
	if (side)
	{
		// Seen from behind, the line runs the other way, which turns the angle by half a circle
		// and changes the sign of the distance.
		angle += ANGLE_180;
		dist = -dist;
	}
	EXPECT_EQ(sec.planes[plane].base_angle, 0 - angle);
	// Keeping 24 bits leaves 8 bits of whole units, so the offset repeats after 256 units: -64 is
	// stored as 192.
	EXPECT_EQ(sec.planes[plane].base_yoffs, dist & 0xFFFFFF);
}

TEST_F(SectorTest, AlignFlat)
{
	Load(RowOfRooms({ 0, 0 }, { 128, 128 }, { 160, 160 }));
	// Line 3 runs from (64, 0) up to (64, 64), sector 1 in front, sector 0 behind.
	ASSERT_TRUE(lines[3].flags & ML_TWOSIDED);
	EXPECT_TRUE(P_AlignFlat(3, 0, sector_t::floor));
	ExpectAligned(sectors[1], sector_t::floor, lines[3], 0);
	// Facing north, at 64 units from the origin line: the angle is a quarter turn back, the
	// offset -64 units in its low 24 bits (give or take the angle's rounding).
	EXPECT_NEAR(double(sectors[1].planes[sector_t::floor].base_angle), double(ANGLE_270), 4.0);
	EXPECT_NEAR(double(sectors[1].planes[sector_t::floor].base_yoffs), double((-64 * FRACUNIT) & 0xFFFFFF), 256.0);
	EXPECT_TRUE(P_AlignFlat(3, 1, sector_t::ceiling));
	ExpectAligned(sectors[0], sector_t::ceiling, lines[3], 1);
	EXPECT_NEAR(double(sectors[0].planes[sector_t::ceiling].base_yoffs), double(64 * FRACUNIT), 256.0);
	// Line 1 runs east from (0, 64) to (64, 64).
	EXPECT_TRUE(P_AlignFlat(1, 0, sector_t::floor));
	// The line's normal points south, so the distance along it is -64 and the stored offset +64.
	ExpectAligned(sectors[0], sector_t::floor, lines[1], 0);
	// A one-sided line has no back sector.
	EXPECT_FALSE(P_AlignFlat(1, 1, sector_t::floor));
	// This map has seven lines, so a number past the end is refused.
	EXPECT_FALSE(P_AlignFlat(99, 0, sector_t::floor));
}

//==========================================================================
//
// Wall light
//
//==========================================================================

TEST(WallLight, FakeContrastAndSideLight)
{
	level = FLevelLocals();
	struct Case
	{
		// Each row gives the wall's direction, the setting and the flags; sector light is 160 and
		// side light 4 throughout.
		const char *what;
		int dx, dy;
		int contrast;		// r_fakecontrast
		BYTE flags;
		bool foggy;
		bool noabsolute;
		int expected;
	};
	// Plain contrast adds 8 to walls running north and takes 8 from walls running east. The smooth
	// form goes from -8 to +8 with the angle: 45 degrees gives 0, and a slope of 2 gives -8 +
	// 0.705 x 16 = 3.28, so 3. Fog drops contrast and side light, and the fog flag brings back the
	// side light alone. Absolute side light replaces the 160; if it is to be ignored, the 4 is
	// left out as well.
	static const Case cases[] = {
		{ "vertical wall", 0, 64, 1, 0, false, false, 160 + 8 + 4 },
		{ "horizontal wall", 64, 0, 1, 0, false, false, 160 - 8 + 4 },
		{ "diagonal wall", 64, 64, 1, 0, false, false, 160 + 4 },
		{ "diagonal, smooth", 64, 64, 2, 0, false, false, 160 + 0 + 4 },
		{ "steep, smooth", 32, 64, 2, 0, false, false, 160 + 3 + 4 },
		{ "steep, smooth side flag", 32, 64, 1, WALLF_SMOOTHLIGHTING, false, false, 160 + 3 + 4 },
		{ "contrast off", 0, 64, 0, 0, false, false, 160 + 4 },
		{ "no contrast on the side", 0, 64, 1, WALLF_NOFAKECONTRAST, false, false, 160 + 4 },
		{ "foggy", 0, 64, 1, 0, true, false, 160 },
		{ "foggy, light in fog", 0, 64, 1, WALLF_LIGHT_FOG, true, false, 160 + 4 },
		{ "absolute side light", 0, 64, 1, WALLF_ABSLIGHTING, false, false, 4 + 8 },
		{ "absolute ignored", 0, 64, 1, WALLF_ABSLIGHTING, false, true, 160 + 8 },
	};
	for (const Case &c : cases)
	{
		r_fakecontrast = c.contrast;
		line_t line;
		memset((void *)&line, 0, sizeof(line));
		line.dx = c.dx * FRACUNIT;
		line.dy = c.dy * FRACUNIT;
		side_t side;
		memset((void *)&side, 0, sizeof(side));
		// The side gets the wall's direction from its line, so the two have to be joined by hand
		// here.
		side.linedef = &line;
		side.Light = 4;
		side.Flags = c.flags;
		EXPECT_EQ(side.GetLightLevel(c.foggy, 160, c.noabsolute), c.expected) << c.what;
	}
	r_fakecontrast = 1;
}

TEST(WallLight, ContrastOutputAndMapOptions)
{
	level = FLevelLocals();
	r_fakecontrast = 1;
	line_t line;
	memset((void *)&line, 0, sizeof(line));
	line.dy = 64 * FRACUNIT;
	side_t side;
	memset((void *)&side, 0, sizeof(side));
	side.linedef = &line;
	// Starts at a value that contrast cannot give here, so the 8 below must have been written by
	// the call.
	int contrast = -1;
	// When the caller asks for the contrast it is handed back separately and not added, so the
	// light stays at 100.
	EXPECT_EQ(side.GetLightLevel(false, 100, false, &contrast), 100);
	EXPECT_EQ(contrast, 8);

	level.WallVertLight = 20;
	level.flags3 = LEVEL3_FORCEFAKECONTRAST;
	// The wall still runs north and gets the map's own value, 100 + 20. The flag makes contrast
	// apply although the wall is foggy.
	EXPECT_EQ(side.GetLightLevel(true, 100), 120);

	line.dx = 32 * FRACUNIT;
	level.flags3 = 0;
	level.flags2 = LEVEL2_SMOOTHLIGHTING;
	// -8 + |atan(2)| / 1.57079 × 28 = 11.73... rounds to 12.
	EXPECT_EQ(side.GetLightLevel(false, 100), 112);
	level = FLevelLocals();
}

TEST(WallLight, ContrastSettingIsKeptInRange)
{
	// The range is enforced by a callback that runs when the setting changes, so callbacks have to
	// be on.
	FBaseCVar::EnableCallbacks();
	// A negative value becomes 1, the plain contrast, and not 0, which would turn it off. Values
	// above 2 become 2.
	static const struct { int set, stored; } cases[] = { { -5, 1 }, { 7, 2 }, { 3, 2 }, { 0, 0 }, { 2, 2 } };
	for (const auto &c : cases)
	{
		r_fakecontrast = c.set;
		EXPECT_EQ(*r_fakecontrast, c.stored) << c.set;
	}
	r_fakecontrast = 1;
}

TEST(SectorColours, SetColorAndFadeShareMaps)
{
	sector_t a, b;
	memset((void *)&a, 0, sizeof(a));
	memset((void *)&b, 0, sizeof(b));
	// Both sectors start from the same map, so later differences come from the calls below.
	a.ColorMap = b.ColorMap = &NormalLight;
	a.SetColor(255, 0, 0, 10);
	b.SetColor(255, 0, 0, 10);
	// The pointers are compared, not the contents: equal settings must lead to one shared map.
	EXPECT_EQ(a.ColorMap, b.ColorMap);
	EXPECT_EQ(a.ColorMap->Color.d & 0xffffff, 0xff0000u);
	EXPECT_EQ(a.ColorMap->Desaturate, 10);
	a.SetFade(0, 0, 64);
	// Changing the fade must carry over the colour and the desaturation set before. The mask drops
	// the top byte, which is not part of the colour.
	EXPECT_EQ(a.ColorMap->Color.d & 0xffffff, 0xff0000u);
	EXPECT_EQ(a.ColorMap->Fade.d & 0xffffff, 0x000040u);
	EXPECT_EQ(a.ColorMap->Desaturate, 10);
	// The shared map was not altered in place. Sector a moved to another one and b keeps its own.
	EXPECT_NE(a.ColorMap, b.ColorMap);
	R_DeinitColormaps();
}

// Savegames before a special's state had fields of its own kept its number alone (in a mover that
// changes the special): it loads as the level start sets that special up, counting no secret again.
TEST(SectorSpecials, AnOldSavegameGivesTheStateOfTheSpecialsNumber)
{
	// SaveVersion decides which layout is read, and level is global as well, so both values are
	// kept here and put back at the end.
	int savedversion = SaveVersion;
	int savedsecrets = level.total_secrets;
	SaveVersion = 4528;
	// Each row: the number saved, then the special, damage, interval, leak chance and flags it gives.
	static const struct { int number, special, damage, interval, leak, flags; } cases[] = {
		{ 75 | 0x400, 0, 20, 32, 256, SECF_ENDGODMODE | SECF_ENDLEVEL },	// handled at the start: cleared
		{ 84, 84, 5, 32, 256, SECF_DMGTERRAINFX },							// kept for its scroller
	};
	for (const auto &c : cases)
	{
		int number = c.number;
		// Writes a bare number, the complete record of a special in the old layout.
		Bytes old = Store([&](FArchive &arc) { arc << number; });
		secspecial_t loaded;
		// Set anew for each row, so that a secret counted while loading would show as 4.
		level.total_secrets = 3;
		Load(old, [&](FArchive &arc) { arc << loaded; });
		EXPECT_EQ(loaded.special, c.special) << c.number;
		EXPECT_EQ(loaded.damageamount, c.damage) << c.number;
		EXPECT_EQ(loaded.damageinterval, c.interval) << c.number;
		EXPECT_EQ(loaded.leakydamage, c.leak) << c.number;
		EXPECT_EQ(loaded.Flags, c.flags) << c.number;
		EXPECT_EQ(level.total_secrets, 3) << c.number;
	}

	// With the current version each field is stored by itself. The values are chosen to differ
	// from zero, so a field that is not carried over is noticed.
	SaveVersion = SAVEVER;
	secspecial_t stored;
	stored.special = 83;
	stored.damageamount = 8;
	stored.damagetype = NAME_Fire;
	stored.damageinterval = 32;
	stored.leakydamage = 256;
	stored.Flags = SECF_DMGTERRAINFX;
	secspecial_t again;
	// Saves and loads in one step. Outside the fixture, Load is the archive helper.
	Load(Store([&](FArchive &arc) { arc << stored; }), [&](FArchive &arc) { arc << again; });
	EXPECT_EQ(again.special, 83);
	EXPECT_EQ(again.damageamount, 8);
	EXPECT_EQ(again.damagetype, NAME_Fire);
	EXPECT_EQ(again.damageinterval, 32);
	EXPECT_EQ(again.leakydamage, 256);
	EXPECT_EQ(again.Flags, int(SECF_DMGTERRAINFX));
	SaveVersion = savedversion;
	level.total_secrets = savedsecrets;
}
