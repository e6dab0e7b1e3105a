// Point location in the play tree, the side test of a partition, the check that loaded nodes form
// a tree, and the render sectors of GL leaves.

#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <stdint.h>
#include <cstdlib>
#include <memory>
#include <utility>

#include <vector>

#include "nodebuild.h"
#include "p_glnodes.h"
#include "p_blockmap.h"
#include "p_nodecheck.h"
#include "p_setup.h"
#include "r_defs.h"
#include "r_state.h"
#include "support/mapgen.h"

using namespace testsupport;

namespace
{

// A GL build of a test level, installed as the level's render and play tree.
class FInstalledLevel
{
public:
	FTestLevel Map;

	void Install()
	{
		Map.Finish();
		FNodeBuilder::FLevel data = Map.Level();
		TArray<FNodeBuilder::FPolyStart> none;
		FNodeBuilder builder(data, none, none, true);
		builder.Extract(nodes, numnodes, segs, glsegextras, numsegs, subsectors, numsubsectors, vertexes, numvertexes);
		gamenodes = nodes;
		numgamenodes = numnodes;
		P_ResetPointLocator();
		gamesubsectors = subsectors;
		numgamesubsectors = numsubsectors;
		// What grouping the lines does for each leaf and GL seg.
		for (int i = 0; i < numsubsectors; ++i)
		{
			subsector_t &ss = subsectors[i];
			for (DWORD j = 0; j < ss.numlines; ++j)
			{
				glsegextras[ss.firstline + j - segs].Subsector = &ss;
				if (ss.sector == nullptr && ss.firstline[j].sidedef != nullptr) ss.sector = ss.firstline[j].sidedef->sector;
			}
		}
	}

	~FInstalledLevel()
	{
		delete[] nodes;
		delete[] segs;
		delete[] glsegextras;
		delete[] subsectors;
		delete[] vertexes;
		nodes = gamenodes = nullptr;
		P_ResetPointLocator();
		segs = nullptr;
		glsegextras = nullptr;
		subsectors = gamesubsectors = nullptr;
		vertexes = nullptr;
		numnodes = numgamenodes = numsegs = numsubsectors = numgamesubsectors = numvertexes = 0;
	}
};

sector_t *SectorAt(int x, int y)
{
	return P_PointInSubsector(x << 16, y << 16)->render_sector;
}

}

TEST(NodeCheck, PointOnSide)
{
	node_t node = {};
	node.x = 0;
	node.y = 0;
	node.dx = 1 << 16;		// along +x: front is below
	node.dy = 0;
	struct Case { fixed_t x, y; int side; };
	static const Case cases[] = {
		{ 100, -5 << 16, 0 }, { 100, 5 << 16, 1 }, { 7 << 16, 0, 0 },
		{ 0, -1, 0 },
		// Behind by less than one unit of 2^32 still counts as in front.
		{ 0, 1, 0 }, { 0, 1 << 16, 1 },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(R_PointOnSide(c.x, c.y, &node), c.side) << c.x << "," << c.y;
	}
}

TEST(NodeCheck, PointInSubsectorAndRenderSectors)
{
	FInstalledLevel level;
	FRoomGrid grid = MakeRoomGrid(level.Map, 5, 4);
	level.Install();
	P_SetRenderSector();

	std::vector<std::pair<std::pair<int, int>, int>> points;
	for (int j = 0; j < grid.Rows; ++j)
		for (int i = 0; i < grid.Columns; ++i)
			grid.RoomPoints(i, j, points);
	for (const auto &p : points)
	{
		EXPECT_EQ(SectorAt(p.first.first, p.first.second), &level.Map.Sectors[p.second])
			<< p.first.first << "," << p.first.second;
	}
	for (int i = 0; i < numsubsectors; ++i)
	{
		EXPECT_NE(subsectors[i].render_sector, nullptr) << "leaf " << i;
	}
}

// The leaf under a point, found by walking the whole tree from its root.
subsector_t *LeafFromRoot(fixed_t x, fixed_t y)
{
	const node_t *node = gamenodes + numgamenodes - 1;
	for (;;)
	{
		void *child = node->children[R_PointOnSide(x, y, node)];
		if (size_t(child) & 1)
		{
			return (subsector_t *)((BYTE *)child - 1);
		}
		node = static_cast<const node_t *>(child);
	}
}

// The blockmap's origin and size, put back and the lookup's table dropped when it goes.
struct FKeptBlockmap
{
	int width = bmapwidth, height = bmapheight;
	fixed_t orgx = bmaporgx, orgy = bmaporgy;
	~FKeptBlockmap()
	{
		bmapwidth = width;
		bmapheight = height;
		bmaporgx = orgx;
		bmaporgy = orgy;
		P_ResetPointLocator();
	}
};

// The lookup walks only the partitions that cross a point's blockmap cell; it finds the same leaf
// as the walk from the root everywhere: inside the blockmap and outside it, on and beside the
// partitions (the grid's walls and the chamfers' diagonals, and the exact fractions where each
// side test turns), for blockmaps placed anywhere, also
// so far away that the differences would wrap, and after the tree changes under the same arrays.
// The position checks skip a line whose box misses the actor's: a generated level whose lines lack
// the boxes the loader gives them lets actors walk through its walls.
TEST(NodeCheck, GeneratedLinesHaveTheLoadersBoxes)
{
	FTestLevel map;
	MakeRoomGrid(map, 3, 2, 96, 16);
	map.Finish();
	ASSERT_GT(map.LineList.size(), 0u);
	for (size_t i = 0; i < map.LineList.size(); ++i)
	{
		line_t adjusted = map.Lines[i];
		P_AdjustLine(&adjusted);
		for (int b = 0; b < 4; ++b)
		{
			EXPECT_EQ(map.Lines[i].bbox[b], adjusted.bbox[b]) << "line " << i << " box side " << b;
		}
		EXPECT_EQ(map.Lines[i].dx, adjusted.dx);
		EXPECT_EQ(map.Lines[i].dy, adjusted.dy);
	}
}

TEST(NodeCheck, TheLookupFindsTheLeafTheWholeWalkFinds)
{
	FInstalledLevel level;
	MakeRoomGrid(level.Map, 5, 4);
	level.Install();
	struct Blockmap { int orgx, orgy, width, height; };
	const Blockmap blockmaps[] = {
		{ -64, 100, 10, 5 },		// part of the map, offset from the grid
		{ 0, 0, 10, 8 },			// the whole map
		{ -13, -17, 10, 8 },		// the whole map, its walls inside cells both ways
		{ 30000, -32000, 20, 20 },	// far away: points of the map are 30000 units off
		{ 0, 0, 0, 0 },				// none
	};
	int savedw = bmapwidth, savedh = bmapheight;
	fixed_t savedx = bmaporgx, savedy = bmaporgy;
	int checked = 0;
	for (const Blockmap &b : blockmaps)
	{
		bmaporgx = b.orgx << 16;
		bmaporgy = b.orgy << 16;
		bmapwidth = b.width;
		bmapheight = b.height;
		for (int y = -200; y < 1300; y += 7)
		{
			for (int x = -200; x < 1500; x += 7)
			{
				// Points on whole units (on the walls every 256) and just beside them.
				for (int frac : { 0, 1, 0xFFFF })
				{
					fixed_t px = (x << 16) + frac, py = (y << 16) + frac;
					// Asking for the table's part ahead is harmless anywhere, with or without a table.
					P_PrefetchPointInSector(px, py);
					ASSERT_EQ(P_PointInSubsector(px, py), LeafFromRoot(px, py)) << x << "," << y << " +" << frac
						<< " blockmap at " << b.orgx << "," << b.orgy;
					ASSERT_EQ(P_PointInSector(px, py), LeafFromRoot(px, py)->sector) << x << "," << y << " +" << frac
						<< " blockmap at " << b.orgx << "," << b.orgy;
					checked++;
				}
			}
		}
		// Around every partition, at the fractions where its side test turns: the lookup cuts a
		// cell along an axis-parallel partition there.
		for (int n = 0; n < numgamenodes; ++n)
		{
			const node_t &node = gamenodes[n];
			for (int64_t len : { int64_t(node.dx), int64_t(node.dy) })
			{
				int64_t turn = len == 0 ? 0 : ((int64_t(1) << 32) + std::abs(len) - 1) / std::abs(len);
				for (int64_t off : { -turn - 1, -turn, -turn + 1, int64_t(-1), int64_t(0), int64_t(1), turn - 1, turn,
					turn + 1 })
				{
					for (int along = -40; along < 1300; along += 37)
					{
						fixed_t px = node.dx == 0 ? fixed_t(node.x + off) : fixed_t(int64_t(along) << 16);
						fixed_t py = node.dx == 0 ? fixed_t(int64_t(along) << 16) : fixed_t(node.y + off);
						ASSERT_EQ(P_PointInSubsector(px, py), LeafFromRoot(px, py)) << "node " << n << " +" << off
							<< " blockmap at " << b.orgx << "," << b.orgy;
						ASSERT_EQ(P_PointInSector(px, py), LeafFromRoot(px, py)->sector) << "node " << n << " +" << off
							<< " blockmap at " << b.orgx << "," << b.orgy;
						checked++;
					}
				}
			}
		}
		// Over the blockmap's own area: for the far one the differences to the map's partitions wrap
		// in some of its cells and not in others.
		for (int y = b.orgy; y < b.orgy + b.height * 128; y += 5)
		{
			for (int x = b.orgx; x < b.orgx + b.width * 128; x += 5)
			{
				fixed_t px = x << 16, py = y << 16;
				ASSERT_EQ(P_PointInSector(px, py), LeafFromRoot(px, py)->sector) << x << "," << y
					<< " blockmap at " << b.orgx << "," << b.orgy;
			}
		}
		fixed_t far[][2] = { { -30000 << 16, 0 }, { 32767 << 16, 32767 << 16 }, { INT32_MIN, INT32_MAX } };
		for (auto &p : far)
		{
			ASSERT_EQ(P_PointInSubsector(p[0], p[1]), LeafFromRoot(p[0], p[1]));
			ASSERT_EQ(P_PointInSector(p[0], p[1]), LeafFromRoot(p[0], p[1])->sector);
		}
	}
	EXPECT_GT(checked, 100000);

	// A new tree in the same arrays: the lookup follows it once told.
	node_t &root = gamenodes[numgamenodes - 1];
	std::swap(root.children[0], root.children[1]);
	P_ResetPointLocator();
	P_PrefetchPointInSector(5 << 16, 5 << 16);
	bmaporgx = bmaporgy = 0;
	bmapwidth = 10;
	bmapheight = 8;
	for (int y = 5; y < 1000; y += 50)
	{
		for (int x = 5; x < 1200; x += 50)
		{
			ASSERT_EQ(P_PointInSubsector(x << 16, y << 16), LeafFromRoot(x << 16, y << 16)) << x << "," << y;
		}
	}
	std::swap(root.children[0], root.children[1]);

	// Leaves given other sectors: the lookup gives their new sectors once told.
	P_ResetPointLocator();
	std::vector<sector_t *> given(numgamesubsectors);
	for (int i = 0; i < numgamesubsectors; ++i)
	{
		given[i] = gamesubsectors[i].sector;
	}
	ASSERT_EQ(P_PointInSector(5 << 16, 5 << 16), LeafFromRoot(5 << 16, 5 << 16)->sector);
	// Each leaf its neighbour's sector; every leaf one sector (every cell holds one); leaves of a
	// sector split between two (cells that held one sector hold two).
	const std::function<sector_t *(int)> assignments[] = {
		[&](int i) { return given[(i + 1) % numgamesubsectors]; },
		[&](int) { return given[0]; },
		[&](int i) { return i % 2 == 0 ? given[i] : given[(i + 2) % numgamesubsectors]; },
	};
	for (const auto &assign : assignments)
	{
		for (int i = 0; i < numgamesubsectors; ++i)
		{
			gamesubsectors[i].sector = assign(i);
		}
		P_ResetPointLocator();
		for (int y = 5; y < 1000; y += 25)
		{
			for (int x = 5; x < 1200; x += 25)
			{
				ASSERT_EQ(P_PointInSector(x << 16, y << 16), LeafFromRoot(x << 16, y << 16)->sector) << x << "," << y;
			}
		}
	}
	for (int i = 0; i < numgamesubsectors; ++i)
	{
		gamesubsectors[i].sector = given[i];
	}
	bmapwidth = savedw;
	bmapheight = savedh;
	bmaporgx = savedx;
	bmaporgy = savedy;
	P_ResetPointLocator();
}

// Rooms smaller than the lookup's cells, split rooms among them: a cell is crossed by several
// walls both ways and its walk goes on past the crossings the cell keeps with it. Every point and
// the points just beside it find the sector of the whole walk.
TEST(NodeCheck, TheSectorLookupInCellsCrossedManyTimes)
{
	FInstalledLevel level;
	MakeRoomGrid(level.Map, 9, 7, 24, 6);
	level.Install();
	int savedw = bmapwidth, savedh = bmapheight;
	fixed_t savedx = bmaporgx, savedy = bmaporgy;
	bmaporgx = -5 << 16;
	bmaporgy = -3 << 16;
	bmapwidth = 2;
	bmapheight = 2;
	P_ResetPointLocator();
	for (int y = -8; y < 180; y++)
	{
		for (int x = -8; x < 230; x++)
		{
			for (int frac : { 0, 1, 0x8000, 0xFFFF })
			{
				fixed_t px = (x << 16) + frac, py = (y << 16) + frac;
				ASSERT_EQ(P_PointInSector(px, py), LeafFromRoot(px, py)->sector) << x << "," << y << " +" << frac;
			}
		}
	}
	bmapwidth = savedw;
	bmapheight = savedh;
	bmaporgx = savedx;
	bmaporgy = savedy;
	P_ResetPointLocator();
}

// A blockmap reaching past the last coordinate: the lookup's cells end before it, and points far
// off the table on the other side, whose differences from the origin pass the range, are not
// taken for points on it.
TEST(NodeCheck, TheSectorLookupOfABlockmapReachingPastTheLastCoordinate)
{
	FInstalledLevel level;
	MakeRoomGrid(level.Map, 5, 4);
	level.Install();
	FKeptBlockmap kept;
	const fixed_t edges[] = { INT32_MIN, INT32_MIN + 1, INT32_MIN + (700 << 16), -1, 0, 300 << 16,
		(32000 << 16) - 1, 32000 << 16, (32000 << 16) + 1, 32700 << 16, INT32_MAX - 0xFFFF, INT32_MAX };
	for (int orgy : { 0, 32000 })
	{
		bmaporgx = 32000 << 16;
		bmaporgy = orgy << 16;
		bmapwidth = 10;
		bmapheight = 8;
		P_ResetPointLocator();
		for (fixed_t x : edges)
		{
			for (fixed_t y : edges)
			{
				ASSERT_EQ(P_PointInSubsector(x, y), LeafFromRoot(x, y)) << x << "," << y;
				ASSERT_EQ(P_PointInSector(x, y), LeafFromRoot(x, y)->sector) << x << "," << y;
			}
		}
		for (int x = 31990; x < 32768; x += 7)
		{
			fixed_t px = (x << 16) + 0x8000, py = bmaporgy + (x - 31990) * 0x7001;
			ASSERT_EQ(P_PointInSector(px, py), LeafFromRoot(px, py)->sector) << x;
		}
		// Just past the lowest coordinate, beside the walls near 0 that cells past the last one
		// would be told apart by.
		for (int s = 0; s < 1400; s += 3)
		{
			for (int y : { 5, 100, 300, 600, 1000 })
			{
				fixed_t px = INT32_MIN + s * 0x8000, py = bmaporgy + (y << 16);
				ASSERT_EQ(P_PointInSector(px, py), LeafFromRoot(px, py)->sector) << s << "," << y;
				ASSERT_EQ(P_PointInSector(py, px), LeafFromRoot(py, px)->sector) << y << "," << s;
			}
		}
	}
}

// The lookup against the walk from the root over the room grid's area moved by (ox, oy), with the
// level's nodes moved there and then changed by change; the nodes are put back after.
template<class F> void ExpectLookupMatchesWalkOfMovedNodes(fixed_t ox, fixed_t oy, F change)
{
	FKeptBlockmap kept;
	const std::vector<node_t> given(gamenodes, gamenodes + numgamenodes);
	for (int n = 0; n < numgamenodes; ++n)
	{
		gamenodes[n].x += ox;
		gamenodes[n].y += oy;
		change(gamenodes[n]);
	}
	bmaporgx = ox - (8 << 16);
	bmaporgy = oy - (8 << 16);
	bmapwidth = 11;
	bmapheight = 9;
	P_ResetPointLocator();
	for (int y = -4; y < 1030; y += 3)
	{
		for (int x = -4; x < 1290; x += 3)
		{
			for (int frac : { 0, 1, 0xFFFF })
			{
				fixed_t px = ox + (x << 16) + frac, py = oy + (y << 16) + frac;
				ASSERT_EQ(P_PointInSector(px, py), LeafFromRoot(px, py)->sector) << x << "," << y << " +" << frac;
			}
		}
	}
	std::copy(given.begin(), given.end(), gamenodes);
}

// Partitions as long as a node's deltas can be, on a map near the far corner of the coordinates:
// the products of a point and a partition's deltas come near the range of 64 bits there, while
// the differences the side test multiplies stay small. The lookup finds the sector of the whole
// walk.
TEST(NodeCheck, TheSectorLookupWithLongPartitionsFarOut)
{
	FInstalledLevel level;
	MakeRoomGrid(level.Map, 5, 4);
	level.Install();
	// The same lines given deltas just below 2^31: the tree is the same tree.
	ExpectLookupMatchesWalkOfMovedNodes(31400 << 16, -32700 << 16, [](node_t &node) {
		const int32_t k = INT32_MAX / std::max(std::abs(node.dx), std::abs(node.dy));
		node.dx *= k;
		node.dy *= k;
	});
}

// A slanted root partition whose origin lies over half the coordinates away along it: the side
// test's differences from the origin wrap for most of the map, and the lookup follows the walk's
// wrapped test there, not the partition's true side.
TEST(NodeCheck, TheSectorLookupOfAPartitionWhoseOriginLiesFarAlongIt)
{
	FInstalledLevel level;
	MakeRoomGrid(level.Map, 5, 4);
	level.Install();
	const node_t *root = gamenodes + numgamenodes - 1;
	ExpectLookupMatchesWalkOfMovedNodes(-16000 << 16, -16000 << 16, [root](node_t &node) {
		if (&node == root)
		{
			node.x = (-15360 + 33000) << 16;
			node.y = (-15488 + 33000) << 16;
			node.dx = node.dy = 64 << 16;
		}
	});
}

// The place the prefetch asks for: nothing while there is no table, the table's cells (one cache
// line per 32-unit cell over the blockmap's area) once the first lookup made it, nothing again
// after the table is dropped.
TEST(NodeCheck, ThePrefetchFollowsTheTable)
{
	FInstalledLevel level;
	MakeRoomGrid(level.Map, 5, 4);
	level.Install();
	int savedw = bmapwidth, savedh = bmapheight;
	fixed_t savedx = bmaporgx, savedy = bmaporgy;
	bmaporgx = -13 << 16;
	bmaporgy = 7 << 16;
	bmapwidth = 10;
	bmapheight = 8;
	P_ResetPointLocator();
	EXPECT_EQ(PointCellsAt.cells, nullptr);
	EXPECT_EQ(PointCellsAt.width, 0u);

	ASSERT_EQ(P_PointInSector(100 << 16, 100 << 16), LeafFromRoot(100 << 16, 100 << 16)->sector);
	EXPECT_NE(PointCellsAt.cells, nullptr);
	EXPECT_EQ(PointCellsAt.orgx, int64_t(-13) << 16);
	EXPECT_EQ(PointCellsAt.orgy, int64_t(7) << 16);
	EXPECT_EQ(PointCellsAt.shift, 16 + 5);
	EXPECT_EQ(PointCellsAt.width, 10u * 4 + 1);
	EXPECT_EQ(PointCellsAt.height, 8u * 4 + 1);
	EXPECT_EQ(reinterpret_cast<uintptr_t>(PointCellsAt.cells) % 64, 0u);
	// Anywhere, on the table or off it, asking ahead is harmless.
	for (fixed_t p : { INT32_MIN, -(13 << 16) - 1, 0, 100 << 16, INT32_MAX })
	{
		P_PrefetchPointInSector(p, p);
	}

	P_ResetPointLocator();
	EXPECT_EQ(PointCellsAt.cells, nullptr);
	EXPECT_EQ(PointCellsAt.width, 0u);
	bmapwidth = savedw;
	bmapheight = savedh;
	bmaporgx = savedx;
	bmaporgy = savedy;
	P_ResetPointLocator();
}

// A line with its one sector on both sides, alone in a leaf: the leaf is drawn with the sector
// around it.
TEST(NodeCheck, RenderSectorFromNeighbour)
{
	FInstalledLevel level;
	int room = level.Map.Room({ { 0, 0 }, { 0, 256 }, { 256, 256 }, { 256, 0 } });
	int inner = level.Map.Sector();
	level.Map.Line(64, 64, 64, 192, inner, inner);
	level.Map.Line(64, 192, 192, 192, inner, inner);
	level.Map.Line(192, 192, 192, 64, inner, inner);
	level.Map.Line(192, 64, 64, 64, inner, inner);
	level.Install();
	P_SetRenderSector();

	for (int i = 0; i < numsubsectors; ++i)
	{
		ASSERT_NE(subsectors[i].render_sector, nullptr) << "leaf " << i;
	}
	EXPECT_EQ(SectorAt(16, 16), &level.Map.Sectors[room]);
}

// GL leaves made by hand for the spreading of render sectors: every leaf has its own sector, a
// seed leaf has a one-sided seg facing the sector it is drawn with, and a link between two leaves
// is a pair of partner segs with the same sector on both sides. Installed as the render tree.
class FLinkedLeaves
{
public:
	struct Seg { int leaf, sector, partner; };

	FLinkedLeaves(int leaves) : Leaves(leaves), Sectors(new sector_t[leaves + MaxSeeds + 1]()), LeafSegs(leaves) {}
	~FLinkedLeaves()
	{
		segs = nullptr;
		glsegextras = nullptr;
		subsectors = nullptr;
		numsegs = numsubsectors = 0;
	}

	// Sector Leaves is the one every link faces; Leaves + 1 + seed are the seeds' own.
	void Seed(int leaf, int seed) { Add(leaf, Leaves + 1 + seed, -1); }
	void Link(int a, int b)
	{
		int sa = Add(a, Leaves, -1), sb = Add(b, Leaves, sa);
		Pool[sa].partner = sb;
	}

	void Install()
	{
		const int count = int(Pool.size());
		Sides.reset(new side_t[count > 0 ? count : 1]());
		SegArray.reset(new seg_t[count > 0 ? count : 1]());
		Extras.reset(new glsegextra_t[count > 0 ? count : 1]());
		Subs.reset(new subsector_t[Leaves]());
		std::vector<int> place(count);
		int next = 0;
		for (int i = 0; i < Leaves; ++i)
		{
			Subs[i].sector = &Sectors[i];
			Subs[i].firstline = &SegArray[next];
			Subs[i].numlines = DWORD(LeafSegs[i].size());
			for (int seg : LeafSegs[i]) place[seg] = next++;
		}
		for (int i = 0; i < count; ++i)
		{
			seg_t &seg = SegArray[place[i]];
			seg.v1 = &Ends[0];
			seg.v2 = &Ends[1];
			seg.sidedef = &Sides[place[i]];
			Sides[place[i]].sector = &Sectors[Pool[i].sector];
			Extras[place[i]].PartnerSeg = Pool[i].partner < 0 ? 0xFFFFFFFFu : DWORD(place[Pool[i].partner]);
			Extras[place[i]].Subsector = &Subs[Pool[i].leaf];
		}
		segs = SegArray.get();
		numsegs = count;
		glsegextras = Extras.get();
		subsectors = Subs.get();
		numsubsectors = Leaves;
	}

	// The sector a leaf is drawn with, as its number here.
	int RenderSector(int leaf) const { return int(Subs[leaf].render_sector - &Sectors[0]); }

	// The spreading as walks over the undetermined leaves, from the last to the first, until a walk
	// takes none.
	std::vector<int> WalkedRenderSectors() const
	{
		std::vector<int> render(Leaves, -1), open;
		for (int i = 0; i < Leaves; ++i)
		{
			for (int seg : LeafSegs[i])
			{
				if (Pool[seg].partner < 0)
				{
					render[i] = Pool[seg].sector;
					break;
				}
			}
			if (render[i] < 0) open.push_back(i);
		}
		for (bool taken = true; taken && !open.empty();)
		{
			taken = false;
			for (int k = int(open.size()) - 1; k >= 0; --k)
			{
				for (int seg : LeafSegs[open[k]])
				{
					int partner = Pool[seg].partner;
					if (partner >= 0 && render[Pool[partner].leaf] >= 0)
					{
						render[open[k]] = render[Pool[partner].leaf];
						open.erase(open.begin() + k);
						taken = true;
						break;
					}
				}
			}
		}
		for (int leaf : open) render[leaf] = leaf;
		return render;
	}

	static const int MaxSeeds = 3;
	const int Leaves;

private:
	int Add(int leaf, int sector, int partner)
	{
		Pool.push_back({ leaf, sector, partner });
		LeafSegs[leaf].push_back(int(Pool.size()) - 1);
		return int(Pool.size()) - 1;
	}

	std::unique_ptr<sector_t[]> Sectors;
	std::vector<std::vector<int>> LeafSegs;
	std::vector<Seg> Pool;
	vertex_t Ends[2] = { { 0, 0 }, { 1 << 16, 0 } };
	std::unique_ptr<side_t[]> Sides;
	std::unique_ptr<seg_t[]> SegArray;
	std::unique_ptr<glsegextra_t[]> Extras;
	std::unique_ptr<subsector_t[]> Subs;
};

// Leaves linked at random, each graph with up to three seeds, some links within one leaf and some
// leaves cut off: every leaf gets the render sector the walks give it.
TEST(NodeCheck, RenderSectorsSpreadAsTheWalksSpreadThem)
{
	uint32_t random = 12345;
	auto next = [&random](int below) {
		random = random * 1103515245u + 12345u;
		return int((random >> 16) % unsigned(below));
	};
	for (int graph = 0; graph < 300; ++graph)
	{
		FLinkedLeaves leaves(2 + next(40));
		const int seeds = next(FLinkedLeaves::MaxSeeds + 1);
		for (int i = 0; i < seeds; ++i) leaves.Seed(next(leaves.Leaves), i);
		const int links = next(leaves.Leaves * 2);
		for (int i = 0; i < links; ++i) leaves.Link(next(leaves.Leaves), next(leaves.Leaves));
		leaves.Install();
		P_SetRenderSector();
		const std::vector<int> expected = leaves.WalkedRenderSectors();
		for (int i = 0; i < leaves.Leaves; ++i)
		{
			ASSERT_EQ(leaves.RenderSector(i), expected[i]) << "graph " << graph << ", leaf " << i;
		}
	}
}

// A chain of leaves numbered away from its one seed: a walk from the last leaf to the first
// reaches one more leaf of it each time, so walking until done takes as many walks as leaves.
TEST(NodeCheck, RenderSectorsSpreadAlongALongChainQuickly)
{
	const int count = 60000;
	FLinkedLeaves leaves(count);
	leaves.Seed(0, 0);
	for (int i = 1; i < count; ++i) leaves.Link(i - 1, i);
	leaves.Install();
	const auto start = std::chrono::steady_clock::now();
	P_SetRenderSector();
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	EXPECT_LT(seconds, 1.0);
	for (int i = 0; i < count; ++i)
	{
		ASSERT_EQ(leaves.RenderSector(i), count + 1) << "leaf " << i;
	}
}

TEST(NodeCheck, DegenerateLeaves)
{
	FInstalledLevel level;
	level.Map.Room({ { 0, 0 }, { 0, 256 }, { 256, 256 }, { 256, 0 } });
	level.Install();
	P_SetRenderSector();
	ASSERT_EQ(numsubsectors, 1);
	// A closed square is not degenerate.
	EXPECT_EQ(subsectors[0].flags & SSECF_DEGENERATE, 0);

	// A leaf of two segs always is.
	DWORD saved = subsectors[0].numlines;
	subsectors[0].numlines = 2;
	P_SetRenderSector();
	EXPECT_EQ(subsectors[0].flags & SSECF_DEGENERATE, SSECF_DEGENERATE);
	subsectors[0].numlines = saved;
}

TEST(NodeCheck, NodeTreeMustBeATree)
{
	subsector_t subs[3] = {};
	node_t n[3] = {};
	auto leaf = [&](int i) -> void * { return (BYTE *)&subs[i] + 1; };
	auto reset = [&] {
		n[0].children[0] = leaf(0); n[0].children[1] = leaf(1);
		n[1].children[0] = leaf(2); n[1].children[1] = leaf(0);
		n[2].children[0] = &n[0]; n[2].children[1] = &n[1];
	};
	struct Case { const char *name; void (*damage)(node_t *, subsector_t *); bool good; };
	static const Case cases[] = {
		{ "tree", [](node_t *, subsector_t *) {}, true },
		{ "node used twice", [](node_t *n, subsector_t *) { n[1].children[0] = &n[0]; }, false },
		{ "cycle through the root", [](node_t *n, subsector_t *) { n[0].children[0] = &n[2]; }, false },
		{ "node its own child", [](node_t *n, subsector_t *) { n[1].children[1] = &n[1]; }, false },
		{ "node past the array", [](node_t *n, subsector_t *) { n[0].children[1] = &n[3]; }, false },
		{ "leaf past the array", [](node_t *n, subsector_t *s) { n[0].children[1] = (BYTE *)&s[3] + 1; }, false },
		{ "misaligned node", [](node_t *n, subsector_t *) { n[0].children[1] = (BYTE *)&n[1] + 4; }, false },
	};
	for (const Case &c : cases)
	{
		reset();
		c.damage(n, subs);
		EXPECT_EQ(P_CheckNodeTree(n, 3, subs, 3), c.good) << c.name;
	}
	EXPECT_TRUE(P_CheckNodeTree(nullptr, 0, subs, 1));
	EXPECT_FALSE(P_CheckNodeTree(nullptr, 0, nullptr, 0));
}

// The map's own nodes are ordinary: they stay the play tree, and GL nodes are built for drawing.
TEST(NodeCheck, OrdinaryNodesGetAGLRenderTree)
{
	FTestLevel map;
	FRoomGrid grid = MakeRoomGrid(map, 4, 3);
	map.Finish();
	FNodeBuilder::FLevel data = map.Level();
	TArray<FNodeBuilder::FPolyStart> none;
	{
		FNodeBuilder builder(data, none, none, false);
		builder.Extract(nodes, numnodes, segs, glsegextras, numsegs, subsectors, numsubsectors, vertexes, numvertexes);
	}
	gamenodes = nodes;
	numgamenodes = numnodes;
	P_ResetPointLocator();
	gamesubsectors = subsectors;
	numgamesubsectors = numsubsectors;
	node_t *playnodes = nodes;
	subsector_t *playsubs = subsectors;
	sides = map.Sides.get();
	numsides = map.NumSides;
	lines = map.Lines.get();
	numlines = int(map.LineList.size());

	EXPECT_FALSE(P_CheckForGLNodes());

	// Slow enough never to be cached by a test.
	gl_cachetime = 1e9f;
	MapData mapdata;
	// Extended nodes bring extras for their segs; they go with those segs, not with the level.
	glsegextras = new glsegextra_t[numsegs]();
	EXPECT_TRUE(P_CheckNodes(&mapdata, false, 0));
	EXPECT_EQ(gamenodes, playnodes);
	EXPECT_EQ(gamesubsectors, playsubs);
	EXPECT_NE(nodes, playnodes);
	ASSERT_NE(glsegextras, nullptr);
	EXPECT_TRUE(P_CheckForGLNodes());

	std::vector<std::pair<std::pair<int, int>, int>> points;
	for (int j = 0; j < grid.Rows; ++j)
		for (int i = 0; i < grid.Columns; ++i)
			grid.RoomPoints(i, j, points);
	for (const auto &p : points)
	{
		EXPECT_EQ(P_PointInSubsector(p.first.first << 16, p.first.second << 16)->sector, &map.Sectors[p.second])
			<< p.first.first << "," << p.first.second;
	}

	delete[] playnodes;
	delete[] playsubs;
	delete[] nodes;
	delete[] segs;
	delete[] glsegextras;
	delete[] subsectors;
	delete[] vertexes;
	nodes = gamenodes = nullptr;
	P_ResetPointLocator();
	subsectors = gamesubsectors = nullptr;
	segs = nullptr;
	glsegextras = nullptr;
	vertexes = nullptr;
	sides = nullptr;
	lines = nullptr;
	numnodes = numgamenodes = numsubsectors = numgamesubsectors = numsegs = numvertexes = numsides = numlines = 0;
	P_ResetPointLocator();
}
