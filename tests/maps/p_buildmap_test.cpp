// Tests of the Build map importer: maps written byte by byte, their conversion into sectors,
// sides, lines, vertices and things, and the refusal of short or inconsistent files.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string>
#include <vector>

#include "files.h"
#include "g_level.h"
#include "gi.h"
#include "info.h"
#include "p_buildmap.h"
#include "p_setup.h"
#include "r_sky.h"
#include "r_state.h"
#include "textures.h"
#include "support/consolecapture.h"
#include "support/texturefixture.h"

using testsupport::CaptureConsole;

namespace
{

struct BSector
{
	int wallptr, wallnum;
	int ceilingz = -128 * 256, floorz = 0;
	int ceilingstat = 0, floorstat = 0;
	int ceilingpic = 1, ceilingheinum = 0, ceilingshade = 0;
	int floorpic = 2, floorheinum = 0, floorshade = 0;
	int floorxpan = 0;
};

struct BWall
{
	int x, y, point2, nextwall = -1, nextsector = -1, cstat = 0, picnum = 3, overpicnum = 4;
	int shade = 0, xrepeat = 8, yrepeat = 8;
};

struct BSprite
{
	int x, y, z, cstat = 0, picnum = 5, xrepeat = 64, yrepeat = 64, sectnum = 0, ang = 0, lotag = 0, extra = 0;
};

struct Bytes
{
	std::string s;
	Bytes &U8(int v) { s += char(v); return *this; }
	Bytes &U16(int v) { U8(v & 255); return U8((v >> 8) & 255); }
	Bytes &U32(int64_t v) { U16(int(v & 0xFFFF)); return U16(int((v >> 16) & 0xFFFF)); }
	Bytes &Zero(size_t n) { s.append(n, '\0'); return *this; }
};

void PutSector(Bytes &b, const BSector &s)
{
	b.U16(s.wallptr).U16(s.wallnum).U32(s.ceilingz).U32(s.floorz).U16(s.ceilingstat).U16(s.floorstat)
		.U16(s.ceilingpic).U16(s.ceilingheinum).U8(s.ceilingshade).U8(0).U8(0).U8(0)
		.U16(s.floorpic).U16(s.floorheinum).U8(s.floorshade).U8(0).U8(s.floorxpan).U8(0)
		.U8(0).U8(0).U16(0).U16(0).U16(0);
}

void PutWall(Bytes &b, const BWall &w)
{
	b.U32(w.x).U32(w.y).U16(w.point2).U16(w.nextwall).U16(w.nextsector).U16(w.cstat).U16(w.picnum)
		.U16(w.overpicnum).U8(w.shade).U8(0).U8(w.xrepeat).U8(w.yrepeat).U8(0).U8(0).U16(0).U16(0).U16(0);
}

void PutSprite(Bytes &b, const BSprite &s)
{
	b.U32(s.x).U32(s.y).U32(s.z).U16(s.cstat).U16(s.picnum).U8(0).U8(0).U8(0).U8(0).U8(s.xrepeat)
		.U8(s.yrepeat).U8(0).U8(0).U16(s.sectnum).U16(0).U16(s.ang).U16(0).U16(0).U16(0).U16(0)
		.U16(s.lotag).U16(0).U16(s.extra);
}

struct BMap
{
	int startx = 512, starty = -512, startang = 512;
	std::vector<BSector> sectors;
	std::vector<BWall> walls;
	std::vector<BSprite> sprites;

	std::string Data() const
	{
		Bytes b;
		b.U32(7).U32(startx).U32(starty).U32(0).U16(startang).U16(0).U16(int(sectors.size()));
		for (const BSector &s : sectors) PutSector(b, s);
		b.U16(int(walls.size()));
		for (const BWall &w : walls) PutWall(b, w);
		b.U16(int(sprites.size()));
		for (const BSprite &s : sprites) PutSprite(b, s);
		return b.s;
	}

	// A square sector of walls clockwise on screen, from (x, y) with the given side (Build y grows
	// downward, so the loop runs the other way in map units).
	int Square(int x, int y, int size)
	{
		int first = int(walls.size());
		int pts[4][2] = { { x, y }, { x + size, y }, { x + size, y + size }, { x, y + size } };
		for (int i = 0; i < 4; i++)
		{
			BWall w = { pts[i][0], pts[i][1], first + (i + 1) % 4 };
			walls.push_back(w);
		}
		BSector s;
		s.wallptr = first;
		s.wallnum = 4;
		sectors.push_back(s);
		return int(sectors.size()) - 1;
	}
};

// Two squares side by side, sharing the wall from (1024, 0) to (1024, 1024).
BMap TwoRooms()
{
	BMap m;
	m.Square(0, 0, 1024);
	m.Square(1024, 0, 1024);
	// Wall 1 runs (1024,0)->(1024,1024); wall 7 runs (1024,1024)->(1024,0).
	m.walls[1].nextwall = 7;
	m.walls[1].nextsector = 1;
	m.walls[7].nextwall = 1;
	m.walls[7].nextsector = 0;
	return m;
}

class BuildMapTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		level = FLevelLocals();
		TexMan.Init();
		TexMan.AddTexture(testsupport::NewSolidTexture("BTIL0001", TEXUSE_BuildTile, 64, 64));
		TexMan.AddTexture(testsupport::NewSolidTexture("BTIL0003", TEXUSE_BuildTile, 64, 64));
		sky1texture = sky2texture = FTextureID();
	}

	void TearDown() override
	{
		Free();
		TexMan.DeleteAll();
		level = FLevelLocals();
	}

	void Free()
	{
		delete[] things;
		things = nullptr;
		numthings = 0;
		P_FreeLevelData();
	}

	bool Load(std::string data)
	{
		Free();
		bool ok = false;
		output = CaptureConsole([&] {
			ok = P_LoadBuildMap((BYTE *)&data[0], data.size(), &things, &numthings);
		});
		return ok;
	}

	FMapThing *things = nullptr;
	int numthings = 0;
	std::string output;
};

TEST_F(BuildMapTest, TwoRoomsMakeSevenLinesWithOneTwoSided)
{
	BMap m = TwoRooms();
	m.sectors[1].floorz = -32 * 256;
	m.sectors[0].floorshade = 10;
	m.sectors[0].ceilingshade = 20;
	m.walls[0].yrepeat = 16;
	m.walls[0].cstat = 1;
	m.walls[1].cstat = 4;
	m.sprites.push_back({ 512, 512, -16 * 256 });
	ASSERT_TRUE(Load(m.Data())) << output;

	EXPECT_EQ(numsectors, 2);
	EXPECT_EQ(numsides, 8);
	EXPECT_EQ(numlines, 7);
	EXPECT_EQ(numvertexes, 6);
	// Wall 1 started the shared line; wall 7, its partner with the higher number, made none.
	line_t &shared = lines[1];
	EXPECT_EQ(shared.sidedef[0], &sides[1]);
	EXPECT_EQ(shared.sidedef[1], &sides[7]);
	EXPECT_EQ(shared.frontsector, &sectors[0]);
	EXPECT_EQ(shared.backsector, &sectors[1]);
	EXPECT_TRUE(shared.flags & ML_TWOSIDED);
	EXPECT_TRUE(shared.flags & ML_DONTPEGTOP);
	EXPECT_EQ(shared.v1->x, 1024 * 4096);
	EXPECT_EQ(shared.v1->y, 0);
	EXPECT_EQ(shared.v2->y, -1024 * 4096);
	EXPECT_EQ(sides[7].linedef, &shared);
	EXPECT_EQ(sides[1].GetTexture(side_t::mid), FNullTextureID());

	EXPECT_TRUE(lines[0].flags & ML_BLOCKING);
	EXPECT_TRUE(lines[0].flags & ML_WRAP_MIDTEX);
	EXPECT_EQ(lines[0].backsector, nullptr);
	EXPECT_EQ(sides[0].GetTexture(side_t::mid), TexMan.CheckForTexture("BTIL0003", TEXUSE_BuildTile));
	EXPECT_EQ(sides[0].GetTextureYScale(side_t::mid), 16 * 8192);
	EXPECT_EQ(sides[0].TexelLength, 64);
	EXPECT_EQ(sides[0].RightSide, 1u);
	EXPECT_EQ(sides[1].LeftSide, 0u);

	EXPECT_EQ(sectors[1].GetPlaneTexZ(sector_t::floor), 32 * FRACUNIT);
	EXPECT_EQ(sectors[1].floorplane.d, -32 * FRACUNIT);
	EXPECT_EQ(sectors[0].GetPlaneTexZ(sector_t::ceiling), 128 * FRACUNIT);
	EXPECT_EQ(sectors[0].GetPlaneLight(sector_t::floor), 235);
	EXPECT_EQ(sectors[0].GetPlaneLight(sector_t::ceiling), 215);
	EXPECT_EQ(sectors[0].lightlevel, 225);
	EXPECT_EQ(sectors[0].GetXOffset(sector_t::floor), 32 * FRACUNIT);

	// The start spot comes first, then the sprite 16 units above the floor.
	ASSERT_EQ(numthings, 2);
	EXPECT_EQ(things[0].EdNum, 1);
	EXPECT_EQ(things[0].flags, 0x1E7u);
	EXPECT_EQ(things[0].x, 512 * 4096);
	EXPECT_EQ(things[0].y, 512 * 4096);
	EXPECT_EQ(things[0].angle, 270);
	EXPECT_EQ(things[1].EdNum, 9988);
	EXPECT_EQ(things[1].z, 16 * FRACUNIT);
	EXPECT_EQ(things[1].args[0], 5);
	EXPECT_EQ(things[1].args[2], 64);
}

TEST_F(BuildMapTest, Sprites)
{
	BMap m;
	m.Square(0, 0, 1024);
	m.sprites.push_back({ 0, 0, 0 });
	m.sprites.back().yrepeat = 0;
	m.sprites.push_back({ 0, 0, 0 });
	m.sprites.back().cstat = 0x8000;
	m.sprites.push_back({ 10, 10, 0 });
	m.sprites.back().sectnum = 9;			// no such sector: no floor to stand on
	m.sprites.push_back({ 16, 32, 0 });
	m.sprites.back().ang = 512;
	ASSERT_TRUE(Load(m.Data()));
	ASSERT_EQ(numthings, 2);
	EXPECT_EQ(things[1].x, 16 * 4096);
	EXPECT_EQ(things[1].y, -32 * 4096);
	EXPECT_EQ(things[1].angle, 270);
	EXPECT_EQ(things[1].SkillFilter, 0xFFFF);
	EXPECT_EQ(things[1].flags, DWORD(MTF_SINGLE | MTF_COOPERATIVE | MTF_DEATHMATCH));
}

TEST_F(BuildMapTest, ParallaxCeilingSetsTheSky)
{
	BMap m;
	m.Square(0, 0, 1024);
	m.Square(2048, 0, 1024);
	m.sectors[0].ceilingstat = 1;
	m.sectors[1].ceilingstat = 1;
	m.sectors[1].ceilingpic = 3;
	ASSERT_TRUE(Load(m.Data()));
	EXPECT_EQ(sky1texture, TexMan.CheckForTexture("BTIL0003", TEXUSE_BuildTile));
	EXPECT_EQ(sky2texture, sky1texture);
	EXPECT_EQ(sectors[0].GetTexture(sector_t::ceiling), skyflatnum);
}

TEST_F(BuildMapTest, Slopes)
{
	BMap m;
	m.Square(0, 0, 1024);
	m.sectors[0].floorstat = 2;
	m.sectors[0].floorheinum = 4096;
	ASSERT_TRUE(Load(m.Data()));
	EXPECT_NE(sectors[0].floorplane.a | sectors[0].floorplane.b, 0);
	EXPECT_GT(sectors[0].floorplane.c, 0);

	// A first wall of length 0 leaves the floor flat.
	m.walls[1].x = m.walls[0].x;
	m.walls[1].y = m.walls[0].y;
	ASSERT_TRUE(Load(m.Data()));
	EXPECT_EQ(sectors[0].floorplane.a, 0);
	EXPECT_EQ(sectors[0].floorplane.b, 0);
	EXPECT_EQ(sectors[0].floorplane.c, FRACUNIT);
}

TEST_F(BuildMapTest, IsBuildMap)
{
	BMap m;
	m.Square(0, 0, 1024);
	struct Case { std::string data; bool build; } cases[] =
	{
		{ m.Data(), true },
		{ "BLM\x1a\x00\x05", true },
		{ "BLM", false },
		{ std::string(40, '\0'), false },
	};
	BMap bad = m;
	bad.startang = 2048;
	for (Case &c : cases)
	{
		MapData map;
		map.MapLumps[0].Reader = new MemoryReader(c.data.data(), long(c.data.size()));
		EXPECT_EQ(P_IsBuildMap(&map), c.build);
	}
	MapData map;
	std::string data = bad.Data();
	map.MapLumps[0].Reader = new MemoryReader(data.data(), long(data.size()));
	EXPECT_FALSE(P_IsBuildMap(&map));
}

TEST_F(BuildMapTest, ShortAndInconsistentMapsAreRefused)
{
	BMap m = TwoRooms();
	m.sprites.push_back({ 512, 512, 0 });
	std::string data = m.Data();
	// Every cut of a good map is refused, never read past.
	for (size_t len = 0; len < data.size(); len++)
	{
		EXPECT_FALSE(Load(data.substr(0, len))) << len;
	}
	ASSERT_TRUE(Load(data));

	BMap links = m;
	links.walls[2].point2 = 40;
	EXPECT_FALSE(Load(links.Data()));
	EXPECT_NE(output.find("links to a wall or sector that does not exist"), std::string::npos);

	BMap self = m;
	self.walls[3].nextwall = 3;
	EXPECT_FALSE(Load(self.Data()));

	BMap lonely = m;
	lonely.sectors[1].wallnum = 3;			// wall 7 lies in no sector
	EXPECT_FALSE(Load(lonely.Data()));
	EXPECT_NE(output.find("Wall 7 of the Build map lies in no sector"), std::string::npos) << output;

	BMap beyond = m;
	beyond.sectors[1].wallnum = 6;
	EXPECT_FALSE(Load(beyond.Data()));

	// Without sectors nothing can be played.
	EXPECT_FALSE(Load(BMap().Data()));
}

// A Blood map of version 6 with a plain header: the sectors, walls and sprites follow the sky
// offsets, and sprites with extended records become player starts.
TEST_F(BuildMapTest, BloodMaps)
{
	BMap m;
	m.Square(0, 0, 1024);
	Bytes b;
	b.U32(0x1A4D4C42).U8(0).U8(6);
	// Header: start x, y, z, angle, sector, sky bits 1, visibility 3, marker 0, a byte, revision,
	// then the counts.
	b.U32(0).U32(0).U32(0).U16(0).U16(0).U16(1).U32(3).U32(0).U8(0).U32(0).U16(1).U16(4).U16(2);
	b.Zero(4);							// 2 << 1 bytes of sky offsets
	PutSector(b, m.sectors[0]);
	for (const BWall &w : m.walls) PutWall(b, w);
	BSprite start = { 100, 100, 0 };
	start.lotag = 1;
	start.extra = 1;
	PutSprite(b, start);
	b.Zero(16).U16(2).Zero(38);			// data 1 = 2: the third player's start
	BSprite dm = { 200, 200, 0 };
	dm.lotag = 2;
	PutSprite(b, dm);
	ASSERT_TRUE(Load(b.s)) << output;
	EXPECT_NE(output.find("Visibility: 3"), std::string::npos);
	ASSERT_EQ(numthings, 2);
	EXPECT_EQ(things[0].EdNum, 3);
	EXPECT_EQ(things[1].EdNum, 11);			// a deathmatch start

	std::string v5 = b.s;
	v5[5] = 5;
	EXPECT_FALSE(Load(v5));
	for (size_t len = 0; len < b.s.size(); len += 7)
	{
		EXPECT_FALSE(Load(b.s.substr(0, len))) << len;
	}
}

}
