// Tests of the Build map importer: maps written byte by byte, their conversion into sectors,
// sides, lines, vertices and things, and the refusal of short or inconsistent files.
#include <gtest/gtest.h>
#include <algorithm>
#include <iterator>
#include <stdint.h>
#include <string>
#include <vector>

#include "actor.h"
#include "d_player.h"
#include "dthinker.h"
#include "files.h"
#include "g_game.h"
#include "gamedef.h"
#include "g_level.h"
#include "gi.h"
#include "info.h"
#include "p_buildmap.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_setup.h"
#include "p_tick.h"
#include "r_sky.h"
#include "renderstyle.h"
#include "r_state.h"
#include "textures.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/levelsetup.h"
#include "support/renderfixture.h"
#include "support/texturefixture.h"
#include "support/wadbuilder.h"

using testsupport::CaptureConsole;
using namespace testsupport;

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

// Two squares of the given size side by side, sharing the wall from (size, 0) to (size, size).
BMap TwoRooms(int size = 1024)
{
	BMap m;
	m.Square(0, 0, size);
	m.Square(size, 0, size);
	// Wall 1 runs (size,0)->(size,size); wall 7 runs (size,size)->(size,0).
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

// Flag 0x40 aligns a plane's texture to the sector's first wall: floor and ceiling each by their
// own flag, through the same line; a first wall of length 0 aligns neither.
TEST_F(BuildMapTest, FlatAlignmentFollowsTheFirstWall)
{
	// The first wall runs along map y = -32, so the aligned offset is -32 units in 24 bits.
	const fixed_t aligned = (-32 * FRACUNIT) & 0xFFFFFF;
	static const struct { int floorstat, ceilingstat; bool zerolength; bool floor, ceiling; } cases[] =
	{
		{ 64, 0, false, true, false }, { 0, 64, false, false, true }, { 64, 64, false, true, true },
		{ 64 | 2, 64, true, false, false }, { 0, 0, false, false, false },
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.floorstat << " " << c.ceilingstat << " " << c.zerolength);
		BMap m;
		m.Square(0, 512, 1024);
		m.sectors[0].floorstat = c.floorstat;
		m.sectors[0].floorheinum = 4096;
		m.sectors[0].ceilingstat = c.ceilingstat;
		if (c.zerolength)
		{
			m.walls[1].x = m.walls[0].x;
			m.walls[1].y = m.walls[0].y;
		}
		ASSERT_TRUE(Load(m.Data())) << output;
		for (int pos : { int(sector_t::floor), int(sector_t::ceiling) })
		{
			fixed_t base = sectors[0].GetYOffset(pos, true) - sectors[0].GetYOffset(pos, false);
			EXPECT_EQ(base, (pos == sector_t::floor ? c.floor : c.ceiling) ? aligned : 0) << pos;
		}
		if (c.zerolength)
		{
			EXPECT_EQ(sectors[0].floorplane.c, FRACUNIT);
		}
	}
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

// XORs len bytes from pos with the low byte of a key that grows by one per byte, as Blood
// scrambles its maps (the same operation undoes it).
void Scramble(std::string &s, size_t pos, size_t len, uint32_t key)
{
	for (size_t i = 0; i < len; i++)
	{
		s[pos + i] = char(s[pos + i] ^ char(key + uint32_t(i)));
	}
}

// A Blood map of one square sector, a player start with an extended record and a deathmatch
// start. The header carries the marker; any marker but 0 and "Matt" (either byte order) means a
// scrambled header. Version 7 has a further 128-byte header and scrambles its records with keys
// made from the revision number, but never the extended records.
std::string BloodMap(int major, uint32_t marker)
{
	const uint32_t key = 0x7474614D, revision = 3;
	BMap m;
	m.Square(0, 0, 1024);
	Bytes b;
	b.U32(0x1A4D4C42).U8(0).U8(major);
	// Header: start x, y, z, angle, sector, sky bits 1, visibility 3, marker, a byte, revision,
	// then the counts.
	b.U32(0).U32(0).U32(0).U16(0).U16(0).U16(1).U32(3).U32(marker).U8(0).U32(revision).U16(1).U16(4).U16(2);
	if (marker != 0 && marker != key && marker != 0x4D617474)
	{
		Scramble(b.s, 6, 37, key);
	}
	if (major == 7)
	{
		b.Zero(128);
	}
	b.Zero(4);							// 2 << 1 bytes of sky offsets
	bool scrambled = major == 7;
	size_t at = b.s.size();
	PutSector(b, m.sectors[0]);
	if (scrambled) Scramble(b.s, at, 40, revision * 40);
	for (const BWall &w : m.walls)
	{
		at = b.s.size();
		PutWall(b, w);
		if (scrambled) Scramble(b.s, at, 32, (revision * 40) | key);
	}
	BSprite start = { 100, 100, 0 };
	start.lotag = 1;
	start.extra = 1;
	at = b.s.size();
	PutSprite(b, start);
	if (scrambled) Scramble(b.s, at, 44, (revision * 44) | key);
	b.Zero(16).U16(2).Zero(38);			// data 1 = 2: the third player's start
	BSprite dm = { 200, 200, 0 };
	dm.lotag = 2;
	at = b.s.size();
	PutSprite(b, dm);
	if (scrambled) Scramble(b.s, at, 44, (revision * 44) | key);
	return b.s;
}

// Blood maps of both versions, with plain and scrambled headers: the sectors, walls and sprites
// follow the sky offsets, and sprites with extended records become player starts.
TEST_F(BuildMapTest, BloodMaps)
{
	static const struct { int major; uint32_t marker; } cases[] =
	{
		{ 6, 0 }, { 6, 0x12345678 }, { 7, 0x7474614D }, { 7, 0x4D617474 }, { 7, 0x12345678 },
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(testing::Message() << "version " << c.major << ", marker " << std::hex << c.marker);
		std::string data = BloodMap(c.major, c.marker);
		ASSERT_TRUE(Load(data)) << output;
		EXPECT_NE(output.find("Visibility: 3"), std::string::npos);
		EXPECT_EQ(numsectors, 1);
		EXPECT_EQ(numlines, 4);
		ASSERT_EQ(numthings, 2);
		EXPECT_EQ(things[0].EdNum, 3);
		EXPECT_EQ(things[0].x, 100 * 4096);
		EXPECT_EQ(things[1].EdNum, 11);			// a deathmatch start
		for (size_t len = 0; len < data.size(); len += 7)
		{
			EXPECT_FALSE(Load(data.substr(0, len))) << len;
		}
	}

	std::string v5 = BloodMap(6, 0);
	v5[5] = 5;
	EXPECT_FALSE(Load(v5));
	EXPECT_NE(output.find("Blood map version 5 is not supported"), std::string::npos) << output;
}

// Every line has a front side, a back side exactly when it is two-sided and has a back sector, the
// sectors of its sides, and every side belongs to one line that holds it.
void ExpectConsistentLines()
{
	std::vector<int> uses(numsides, 0);
	for (int i = 0; i < numlines; i++)
	{
		const line_t &ld = lines[i];
		ASSERT_NE(ld.sidedef[0], nullptr) << "line " << i;
		bool twosided = (ld.flags & ML_TWOSIDED) != 0;
		EXPECT_EQ(ld.sidedef[1] != nullptr, twosided) << "line " << i;
		EXPECT_EQ(ld.backsector != nullptr, twosided) << "line " << i;
		EXPECT_EQ(ld.frontsector, ld.sidedef[0]->sector) << "line " << i;
		if (ld.sidedef[1] != nullptr)
		{
			EXPECT_EQ(ld.backsector, ld.sidedef[1]->sector) << "line " << i;
		}
		for (side_t *sd : ld.sidedef)
		{
			if (sd == nullptr) continue;
			uses[sd - sides]++;
			EXPECT_EQ(sd->linedef, &ld) << "line " << i;
		}
	}
	for (int i = 0; i < numsides; i++)
	{
		EXPECT_EQ(uses[i], 1) << "side " << i;
	}
}

// The line whose front side is the wall's.
line_t *LineOfWall(int wall)
{
	for (int i = 0; i < numlines; i++)
	{
		if (lines[i].sidedef[0] == &sides[wall]) return &lines[i];
	}
	return nullptr;
}

// Walls that do not agree with the wall they face become one-sided walls; the pairs that agree
// stay two-sided. In TwoRooms walls 0-3 lie in sector 0, walls 4-7 in sector 1, and walls 1 and 7
// face each other.
TEST_F(BuildMapTest, MismatchedOtherSidesBecomeOneSidedWalls)
{
	struct Edit { int wall, nextwall, nextsector; };
	struct Case
	{
		const char *what;
		std::vector<Edit> edits;
		int lines;
		bool shared;				// walls 1 and 7 still make one two-sided line
		std::vector<int> onesided;	// walls that end up with a one-sided line of their own
		const char *warning;		// how many walls the loader made one-sided, and the first
	} cases[] = {
		{ "well formed", {}, 7, true, {}, nullptr },
		{ "other sector, no other wall", { { 1, -1, 1 } }, 8, false, { 1, 7 }, "2, the first wall 1" },
		{ "both keep the sector, neither the wall", { { 1, -1, 1 }, { 7, -1, 0 } }, 8, false, { 1, 7 }, "2, the first wall 1" },
		{ "other wall, no other sector", { { 1, 7, -1 } }, 8, false, { 1, 7 }, "2, the first wall 1" },
		{ "the lower wall faces nothing", { { 1, -1, -1 } }, 8, false, { 1, 7 }, "1, the first wall 7" },
		{ "the higher wall faces another wall", { { 7, 5, 1 } }, 8, false, { 1, 7 }, "2, the first wall 1" },
		{ "the higher wall faces no wall", { { 7, -1, 0 } }, 8, false, { 1, 7 }, "2, the first wall 1" },
		{ "other sector is not the other wall's", { { 1, 7, 0 } }, 8, false, { 1, 7 }, "2, the first wall 1" },
		{ "the other wall names another sector", { { 7, 1, 1 } }, 8, false, { 1, 7 }, "2, the first wall 1" },
		{ "a higher wall that makes its own line", { { 1, 3, 0 } }, 8, false, { 1, 3, 7 }, "2, the first wall 1" },
		{ "a third wall claims a paired wall", { { 5, 7, 0 } }, 7, true, { 5 }, "1, the first wall 5" },
		{ "a lower wall claims a paired wall", { { 0, 7, 1 } }, 7, true, { 0 }, "1, the first wall 0" },
		// Any negative link is none: plain one-sided walls.
		{ "negative links other than -1", { { 1, -2, -7 }, { 7, -300, -2 } }, 8, false, { 1, 7 }, nullptr },
	};
	const FTextureID wall = TexMan.CheckForTexture("BTIL0003", TEXUSE_BuildTile);
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		BMap m = TwoRooms();
		for (const Edit &e : c.edits)
		{
			m.walls[e.wall].nextwall = e.nextwall;
			m.walls[e.wall].nextsector = e.nextsector;
		}
		m.walls[1].cstat = 4;
		m.walls[7].cstat = 4;
		ASSERT_TRUE(Load(m.Data())) << output;
		EXPECT_EQ(numlines, c.lines);
		ExpectConsistentLines();
		ASSERT_NE(LineOfWall(1), nullptr);
		EXPECT_EQ(LineOfWall(1)->sidedef[1] == &sides[7], c.shared);
		for (int w : c.onesided)
		{
			line_t *ld = LineOfWall(w);
			if (ld == nullptr)
			{
				ADD_FAILURE() << "wall " << w << " starts no line";
				continue;
			}
			EXPECT_EQ(ld->backsector, nullptr) << "wall " << w;
			// As the loader gives one-sided walls: the wall's tile in the middle, and the lower
			// texture unpegged by the wall's flag 4.
			EXPECT_EQ(sides[w].GetTexture(side_t::mid), wall) << "wall " << w;
			if (w == 1 || w == 7)
			{
				EXPECT_EQ(ld->flags & (ML_DONTPEGTOP | ML_DONTPEGBOTTOM), ML_DONTPEGBOTTOM) << "wall " << w;
			}
		}
		if (c.warning != nullptr)
		{
			EXPECT_NE(output.find(std::string("made one-sided: ") + c.warning + "\n"), std::string::npos) << output;
		}
		else
		{
			EXPECT_EQ(output.find("made one-sided"), std::string::npos) << output;
		}
	}
}

// Two rooms 256 units wide (map units) side by side, sharing the wall at x = 256; the start spot is
// in the west room at (200, -128), facing east at the shared wall.
BMap WideRooms()
{
	BMap m = TwoRooms(4096);
	m.startx = 3200;
	m.starty = 2048;
	m.startang = 0;
	return m;
}

const char *const WalkActors =
	"actor WalkPlayer : PlayerPawn {\n player.displayname \"Walk\"\n radius 16\n height 56\n"
	" states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n";

// What a map gives after the whole level set-up: the opening of the wall the start faces, whether
// the player fits across it, where the player ends after walking into it for a second, and the
// frame of the view from the start.
struct Played
{
	bool loaded = false;
	fixed_t range = -1;
	bool fits = true;
	fixed_t endx = 0, endy = 0;
	int endsectornum = -1;
	std::vector<BYTE> frame;
	// What each spawned picture sprite of the map shows, in spawn order.
	struct Shown
	{
		int cstat;
		std::string texture;
		fixed_t scaleX, scaleY, alpha;
		bool translucent;
		DWORD renderflags;
	};
	std::vector<Shown> shown;
};

Played Play(const BMap &m)
{
	Played p;
	GameLevel game(ResourcesPath(), WalkActors, "WalkPlayer");
	EXPECT_TRUE(game.ok) << game.error;
	if (!game.ok) return p;
	TexMan.AddTexture(new FPatternTexture("BTIL0001", TEXUSE_BuildTile, 64, 64, 128));
	TexMan.AddTexture(new FPatternTexture("BTIL0002", TEXUSE_BuildTile, 64, 64, 96));
	TexMan.AddTexture(new FPatternTexture("BTIL0003", TEXUSE_BuildTile, 64, 128, 32));
	std::string error = game.Setup({ BuildWad({ { "MAP01", m.Data() } }) });
	EXPECT_EQ(error, "") << game.output;
	AActor *body = players[0].mo;
	EXPECT_NE(body, nullptr) << game.output;
	if (!error.empty() || body == nullptr) return p;
	p.loaded = true;
	ExpectConsistentLines();

	line_t *shared = LineOfWall(1);
	EXPECT_NE(shared, nullptr);
	if (shared == nullptr) return p;
	FLineOpening open;
	P_LineOpening(open, body, shared, 256 * FRACUNIT, -128 * FRACUNIT);
	p.range = open.range;
	p.fits = P_CheckPosition(body, 250 * FRACUNIT, -128 * FRACUNIT);

	gamestate = GS_LEVEL;
	wipegamestate = GS_LEVEL;
	paused = 0;
	netgame = demoplayback = false;
	level.gravity = 800.f;
	for (int t = 0; t < TICRATE; t++)
	{
		memset(&players[0].cmd, 0, sizeof(players[0].cmd));
		players[0].cmd.ucmd.forwardmove = 12800;
		P_Ticker();
	}
	TThinkerIterator<AActor> it;
	std::vector<Played::Shown> shown;
	for (AActor *a; (a = it.Next()) != nullptr;)
	{
		if (a->GetClass()->TypeName == FName("CustomSprite"))
		{
			FTextureID id = a->overrideTexture;
			FTexture *tex = id.isValid() ? TexMan[id] : nullptr;
			shown.push_back({ a->args[4], tex != nullptr ? tex->Name.GetChars() : "", a->scaleX, a->scaleY, a->alpha,
				a->RenderStyle == LegacyRenderStyles[STYLE_Translucent], DWORD(a->renderflags) });
		}
	}
	std::sort(shown.begin(), shown.end(), [](const Played::Shown &a, const Played::Shown &b) { return a.cstat < b.cstat; });
	p.shown = shown;
	p.endx = body->x;
	p.endy = body->y;
	p.endsectornum = int(body->Sector - sectors);

	SetRenderPalette();
	FTestCanvas canvas(160, 100);
	FTestCamera cam;
	cam.x = 128;
	cam.y = -128;
	EXPECT_TRUE(RenderTestFrame(*canvas, cam));
	for (int y = 0; y < 100; y++)
	{
		const BYTE *row = canvas->GetBuffer() + y * canvas->GetPitch();
		p.frame.insert(p.frame.end(), row, row + 160);
	}
	gamestate = GS_STARTUP;
	return p;
}

// A wall that does not match the wall it faces loads, plays and draws as the same wall made
// one-sided on purpose: a closed opening, a player who stops at it, the same frame. First of all a
// wall that keeps the other room's sector but names no other wall.
TEST(BuildMapPlay, MismatchedWallsPlayAsOneSidedWalls)
{
	BMap onesided = WideRooms();
	for (int w : { 1, 7 })
	{
		onesided.walls[w].nextwall = -1;
		onesided.walls[w].nextsector = -1;
	}
	Played b = Play(onesided);
	ASSERT_TRUE(b.loaded);
	EXPECT_EQ(b.range, 0);
	EXPECT_FALSE(b.fits);
	EXPECT_EQ(b.endsectornum, 0);
	EXPECT_GT(b.endx, 230 * FRACUNIT);			// it walked up to the wall
	EXPECT_LE(b.endx, 240 * FRACUNIT);			// and stopped there, its radius away

	struct Case { const char *what; int wall, nextwall, nextsector; } cases[] = {
		{ "a sector but no other wall", 1, -1, 1 },
		{ "another wall but no sector", 1, 7, -1 },
		{ "the higher wall faces no wall", 7, -1, 0 },
		{ "the sector is not the other wall's", 1, 7, 0 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		BMap broken = WideRooms();
		broken.walls[c.wall].nextwall = c.nextwall;
		broken.walls[c.wall].nextsector = c.nextsector;
		Played a = Play(broken);
		ASSERT_TRUE(a.loaded);
		EXPECT_EQ(a.range, 0);
		EXPECT_FALSE(a.fits);
		EXPECT_EQ(a.endsectornum, 0);
		EXPECT_EQ(a.endx, b.endx);
		EXPECT_EQ(a.endy, b.endy);
		EXPECT_TRUE(a.frame == b.frame);
	}

	// The well-formed map lets the player through into the east room, and its frame differs.
	Played open = Play(WideRooms());
	ASSERT_TRUE(open.loaded);
	EXPECT_GT(open.range, 0);
	EXPECT_TRUE(open.fits);
	EXPECT_EQ(open.endsectornum, 1);
	EXPECT_FALSE(open.frame == b.frame);
}

// A Build sprite that is no special thing stands in the level as its own tile, sized by its
// repeats and drawn as its flags say, and the player sees it.
TEST(BuildMapPlay, PictureSpritesShowTheirTiles)
{
	BMap m = WideRooms();
	struct Case { int cstat, xrepeat, yrepeat; fixed_t scaleX, scaleY, alpha; bool translucent; DWORD flags; } cases[] = {
		{ 0x0, 64, 64, FRACUNIT, FRACUNIT, FRACUNIT, false, 0 },
		{ 0x2, 32, 128, FRACUNIT / 2, 2 * FRACUNIT, 0x5555, true, 0 },
		{ 0x4, 64, 64, FRACUNIT, FRACUNIT, FRACUNIT, false, 0x1 },
		{ 0x8, 64, 64, FRACUNIT, FRACUNIT, FRACUNIT, false, 0x2 },
		{ 0x10, 64, 64, FRACUNIT, FRACUNIT, FRACUNIT, false, 0x1000 },
		{ 0x202, 64, 64, FRACUNIT, FRACUNIT, 0xAAAA, true, 0 },
	};
	int y = 2048 - 3 * 256;
	for (const Case &c : cases)
	{
		// In the west room, ahead of the start and on its floor.
		BSprite sp = { 3700, y, 0 };
		sp.picnum = 1;
		sp.cstat = c.cstat;
		sp.xrepeat = c.xrepeat;
		sp.yrepeat = c.yrepeat;
		m.sprites.push_back(sp);
		y += 256;
	}
	Played with = Play(m);
	ASSERT_TRUE(with.loaded);
	ASSERT_EQ(with.shown.size(), std::size(cases));
	for (size_t i = 0; i < std::size(cases); i++)
	{
		const Case &c = cases[i];
		const Played::Shown &a = with.shown[i];
		SCOPED_TRACE(c.cstat);
		EXPECT_EQ(a.cstat, c.cstat);
		EXPECT_EQ(a.texture, "BTIL0001");
		EXPECT_EQ(a.scaleX, c.scaleX);
		EXPECT_EQ(a.scaleY, c.scaleY);
		EXPECT_EQ(a.alpha, c.alpha);
		EXPECT_EQ(a.translucent, c.translucent);
		EXPECT_EQ(a.renderflags & 0x7003u, c.flags);
	}

	// Without the sprites the view ahead is another picture.
	Played without = Play(WideRooms());
	ASSERT_TRUE(without.loaded);
	EXPECT_TRUE(without.shown.empty());
	EXPECT_FALSE(with.frame == without.frame);
}

}
