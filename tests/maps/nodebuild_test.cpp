// The node builder on small maps and on generated room grids: every leaf closed and of one sector,
// every side covered by segs, partners paired both ways, point location agreeing with the leaves'
// polygons, and the same output on every build of the same input.

#include <gtest/gtest.h>

#include <math.h>
#include <memory>
#include <stdio.h>
#include <string>
#include <vector>

#include "engineerrors.h"
#include "nodebuild.h"
#include "p_nodecheck.h"
#include "po_man.h"
#include "r_defs.h"
#include "support/consolecapture.h"
#include "support/mapbuilder.h"
#include "support/mapgen.h"

using namespace testsupport;

namespace
{

// The level arrays written by Extract, freed with the test.
struct FBuilt
{
	node_t *Nodes = nullptr;
	int NumNodes = 0;
	seg_t *Segs = nullptr;
	glsegextra_t *Extras = nullptr;
	int NumSegs = 0;
	subsector_t *Subsectors = nullptr;
	int NumSubsectors = 0;
	vertex_t *Verts = nullptr;
	int NumVerts = 0;
	int *OldVertexTable = nullptr;

	FBuilt() = default;
	FBuilt(const FBuilt &) = delete;
	~FBuilt()
	{
		delete[] Nodes;
		delete[] Segs;
		delete[] Extras;
		delete[] Subsectors;
		delete[] Verts;
		delete[] OldVertexTable;
	}

	int VertexIndex(const vertex_t *v) const { return int(v - Verts); }

	// The leaf holding the point, found as the play code does.
	const subsector_t *Locate(fixed_t x, fixed_t y) const
	{
		if (NumNodes == 0)
		{
			return Subsectors;
		}
		const node_t *node = Nodes + NumNodes - 1;
		for (;;)
		{
			void *child = node->children[R_PointOnSide(x, y, node)];
			if (size_t(child) & 1)
			{
				return (const subsector_t *)((BYTE *)child - 1);
			}
			node = (const node_t *)child;
		}
	}

	// Everything the builder wrote, by index, for comparing two builds.
	std::vector<int64_t> Dump() const
	{
		std::vector<int64_t> out;
		for (int i = 0; i < NumVerts; ++i)
		{
			out.push_back(Verts[i].x);
			out.push_back(Verts[i].y);
		}
		for (int i = 0; i < NumSegs; ++i)
		{
			out.push_back(VertexIndex(Segs[i].v1));
			out.push_back(VertexIndex(Segs[i].v2));
			out.push_back(Segs[i].linedef != nullptr);
			out.push_back(Extras != nullptr ? int64_t(Extras[i].PartnerSeg) : -2);
		}
		for (int i = 0; i < NumSubsectors; ++i)
		{
			out.push_back(Subsectors[i].firstline - Segs);
			out.push_back(Subsectors[i].numlines);
		}
		for (int i = 0; i < NumNodes; ++i)
		{
			out.push_back(Nodes[i].x);
			out.push_back(Nodes[i].y);
			out.push_back(Nodes[i].dx);
			out.push_back(Nodes[i].dy);
			for (int j = 0; j < 2; ++j)
			{
				for (int k = 0; k < 4; ++k) out.push_back(Nodes[i].bbox[j][k]);
				size_t c = size_t(Nodes[i].children[j]);
				out.push_back(c & 1 ? -1 - int64_t(((const subsector_t *)(c - 1)) - Subsectors) : int64_t((const node_t *)c - Nodes));
			}
		}
		return out;
	}
};

void Build(FTestLevel &level, bool gl, FBuilt &out)
{
	level.Finish();
	FNodeBuilder::FLevel data = level.Level();
	TArray<FNodeBuilder::FPolyStart> spots, anchors;
	FNodeBuilder builder(data, spots, anchors, gl);
	builder.Extract(out.Nodes, out.NumNodes, out.Segs, out.Extras, out.NumSegs,
		out.Subsectors, out.NumSubsectors, out.Verts, out.NumVerts);
	out.OldVertexTable = builder.GetOldVertexTable();
}

// A map of the map builder as the loader would leave it in memory.
void FromMapBuilder(const MapBuilder &map, FTestLevel &level)
{
	for (const MapVertex &v : map.Vertices)
	{
		level.SeparateVertex(v.x, v.y);
	}
	for (size_t i = 0; i < map.Sectors.size(); ++i)
	{
		level.Sector();
	}
	for (const MapLine &l : map.Lines)
	{
		int front = l.front >= 0 ? map.Sides[l.front].sector : -1;
		int back = l.back >= 0 ? map.Sides[l.back].sector : -1;
		int index = level.LineByVertex(l.v1, l.v2, front, back);
		level.LineList[index].special = l.special;
		level.LineList[index].arg0 = l.args[0];
	}
}

double SegLength(const seg_t &seg)
{
	double dx = double(seg.v2->x) - seg.v1->x, dy = double(seg.v2->y) - seg.v1->y;
	return sqrt(dx * dx + dy * dy);
}

// The invariants every GL build keeps. Failures name the leaf or seg.
void CheckGLInvariants(const FBuilt &b, FTestLevel &level)
{
	ASSERT_NE(b.Extras, nullptr);
	for (int i = 0; i < b.NumSubsectors; ++i)
	{
		const subsector_t &ss = b.Subsectors[i];
		ASSERT_GT(ss.numlines, 0u) << "leaf " << i;
		sector_t *sector = nullptr;
		for (DWORD j = 0; j < ss.numlines; ++j)
		{
			const seg_t &seg = ss.firstline[j];
			const seg_t &next = ss.firstline[(j + 1) % ss.numlines];
			EXPECT_EQ(seg.v2, next.v1) << "leaf " << i << " is open after seg " << j;
			if (seg.sidedef != nullptr)
			{
				if (sector == nullptr) sector = seg.sidedef->sector;
				EXPECT_EQ(seg.sidedef->sector, sector) << "leaf " << i << " shows two sectors";
			}
		}
		EXPECT_NE(sector, nullptr) << "leaf " << i << " has no wall";
	}
	for (int i = 0; i < b.NumSegs; ++i)
	{
		DWORD p = b.Extras[i].PartnerSeg;
		if (p == 0xFFFFFFFFu) continue;
		ASSERT_LT(p, DWORD(b.NumSegs)) << "seg " << i;
		EXPECT_EQ(b.Extras[p].PartnerSeg, DWORD(i)) << "seg " << i << " and " << p;
		EXPECT_EQ(b.Segs[p].v1, b.Segs[i].v2) << "seg " << i << " and " << p;
		EXPECT_EQ(b.Segs[p].v2, b.Segs[i].v1) << "seg " << i << " and " << p;
	}
	// Every side is covered by segs over its whole length, and only once.
	std::vector<double> covered(level.NumSides, 0.0);
	for (int i = 0; i < b.NumSegs; ++i)
	{
		if (b.Segs[i].sidedef != nullptr)
		{
			covered[b.Segs[i].sidedef - level.Sides.get()] += SegLength(b.Segs[i]);
		}
	}
	for (int i = 0; i < level.NumSides; ++i)
	{
		const line_t *line = level.Sides[i].linedef;
		double dx = double(line->dx), dy = double(line->dy);
		EXPECT_NEAR(covered[i], sqrt(dx * dx + dy * dy), 65536) << "side " << i << " is missing or repeating segs";
	}
}

// Points in known sectors land in leaves of that sector, inside the leaf's polygon.
void CheckLocation(const FBuilt &b, const std::vector<std::pair<std::pair<int, int>, int>> &points,
	FTestLevel &level, bool closedLeaves)
{
	for (const auto &p : points)
	{
		fixed_t x = p.first.first << 16, y = p.first.second << 16;
		const subsector_t *ss = b.Locate(x, y);
		sector_t *sector = nullptr;
		for (DWORD j = 0; j < ss->numlines && sector == nullptr; ++j)
		{
			if (ss->firstline[j].sidedef != nullptr) sector = ss->firstline[j].sidedef->sector;
		}
		EXPECT_EQ(sector, &level.Sectors[p.second]) << "point " << p.first.first << "," << p.first.second;
		if (!closedLeaves) continue;
		for (DWORD j = 0; j < ss->numlines; ++j)
		{
			const seg_t &seg = ss->firstline[j];
			double cross = (double(y) - seg.v1->y) * (double(seg.v2->x) - seg.v1->x) -
				(double(x) - seg.v1->x) * (double(seg.v2->y) - seg.v1->y);
			EXPECT_LE(cross, 0.0) << "point " << p.first.first << "," << p.first.second << " outside its leaf";
		}
	}
}

std::vector<std::pair<std::pair<int, int>, int>> GridPoints(const FRoomGrid &grid)
{
	std::vector<std::pair<std::pair<int, int>, int>> points;
	for (int j = 0; j < grid.Rows; ++j)
		for (int i = 0; i < grid.Columns; ++i)
			grid.RoomPoints(i, j, points);
	return points;
}

}

TEST(NodeBuilder, SquareRoomIsASingleLeaf)
{
	FTestLevel level;
	FromMapBuilder(SquareRoom(), level);
	FBuilt b;
	Build(level, false, b);

	EXPECT_EQ(b.NumNodes, 0);
	ASSERT_EQ(b.NumSubsectors, 1);
	EXPECT_EQ(b.Subsectors[0].numlines, 4u);
	EXPECT_EQ(b.NumSegs, 4);
	EXPECT_EQ(b.Extras, nullptr);
	EXPECT_EQ(b.NumVerts, 4);
	// Lines now point at the new vertices.
	for (size_t i = 0; i < level.LineList.size(); ++i)
	{
		EXPECT_GE(b.VertexIndex(level.Lines[i].v1), 0) << "line " << i;
		EXPECT_LT(b.VertexIndex(level.Lines[i].v1), b.NumVerts) << "line " << i;
	}
}

// A GL leaf whose walls close it is written as they are; one open to the void on a side is
// closed by a single connecting seg, which shows no sector and has no partner.
TEST(NodeBuilder, OpenGLLeafGetsOneConnectingSeg)
{
	struct Case { const char *name; int walls; };
	const Case cases[] = { { "closed square", 4 }, { "square without its south wall", 3 } };
	for (const Case &c : cases)
	{
		FTestLevel level;
		int s = level.Sector();
		const int corners[][2] = { { 0, 0 }, { 0, 128 }, { 128, 128 }, { 128, 0 } };
		for (int i = 0; i < c.walls; ++i)
		{
			level.Line(corners[i][0], corners[i][1], corners[(i + 1) % 4][0], corners[(i + 1) % 4][1], s);
		}
		FBuilt b;
		Build(level, true, b);

		ASSERT_EQ(b.NumSubsectors, 1) << c.name;
		ASSERT_EQ(b.NumSegs, 4) << c.name;
		int connecting = 0;
		for (int i = 0; i < b.NumSegs; ++i)
		{
			const seg_t &seg = b.Segs[i];
			EXPECT_EQ(seg.v2, b.Segs[(i + 1) % 4].v1) << c.name << " seg " << i;
			if (seg.linedef != nullptr) continue;
			connecting++;
			EXPECT_EQ(seg.v1->x, 128 << 16);
			EXPECT_EQ(seg.v2->x, 0);
			EXPECT_EQ(seg.v1->y | seg.v2->y, 0);
			EXPECT_EQ(seg.frontsector, nullptr);
			EXPECT_EQ(seg.backsector, nullptr);
			EXPECT_EQ(b.Extras[i].PartnerSeg, 0xFFFFFFFFu);
		}
		EXPECT_EQ(connecting, 4 - c.walls) << c.name;
	}
}

// A wall drawn over part of another in the same leaf: the walk around the leaf closes before it
// reaches the shorter one, which is written after the loop all the same, once.
TEST(NodeBuilder, GLLeafKeepsAWallDrawnOverAnother)
{
	struct Case { const char *name; int y1, y2; };
	const Case cases[] = { { "from the same corner", 0, 64 }, { "in the middle", 32, 96 } };
	for (const Case &c : cases)
	{
		FTestLevel level;
		int s = level.Room({ { 0, 0 }, { 0, 128 }, { 128, 128 }, { 128, 0 } });
		level.Line(0, c.y1, 0, c.y2, s);
		FBuilt b;
		Build(level, true, b);
		SCOPED_TRACE(c.name);
		CheckGLInvariants(b, level);
	}
}

TEST(NodeBuilder, TwoRoomsWithDoorGL)
{
	FTestLevel level;
	FromMapBuilder(TwoRoomsWithDoor(), level);
	FBuilt b;
	Build(level, true, b);

	CheckGLInvariants(b, level);
	CheckLocation(b, { { { 128, 128 }, 0 }, { { 272, 128 }, 1 }, { { 400, 64 }, 2 } }, level, true);
	EXPECT_GT(b.NumNodes, 0);
}

TEST(NodeBuilder, RoomGridGL)
{
	FTestLevel level;
	FRoomGrid grid = MakeRoomGrid(level, 10, 9);
	FBuilt b;
	Build(level, true, b);

	CheckGLInvariants(b, level);
	CheckLocation(b, GridPoints(grid), level, true);
	// Leaves with minisegs make these GL nodes.
	bool minisegs = false;
	for (int i = 0; i < b.NumSegs; ++i) minisegs |= b.Segs[i].linedef == nullptr;
	EXPECT_TRUE(minisegs);
}

// Lines out in the void, all on one line and facing one way, end in a leaf of their own with no
// area. It is written as a walk along the line and back, each seg once, whichever of them comes
// first in the leaf.
TEST(NodeBuilder, LeafAlongOneLineWritesEachSegOnce)
{
	struct Case { const char *name; std::vector<std::vector<int>> lines; };
	const Case cases[] = {
		{ "second seg ahead of the first", { { 1000, 0, 1000, 64 }, { 1000, 128, 1000, 192 } } },
		{ "second seg behind the first", { { 1000, 128, 1000, 192 }, { 1000, 0, 1000, 64 } } },
		{ "three segs, two ahead", { { 1000, 0, 1000, 64 }, { 1000, 256, 1000, 320 }, { 1000, 128, 1000, 192 } } },
		{ "two segs from one point behind the first",
			{ { 1000, 128, 1000, 192 }, { 1000, 0, 1000, 64 }, { 1000, 0, 1000, 32 } } },
	};
	for (const Case &c : cases)
	{
		FTestLevel level;
		int s = level.Room({ { 0, 0 }, { 0, 128 }, { 128, 128 }, { 128, 0 } });
		for (const std::vector<int> &l : c.lines)
		{
			level.Line(l[0], l[1], l[2], l[3], s);
		}
		FBuilt b;
		Build(level, true, b);

		SCOPED_TRACE(c.name);
		CheckGLInvariants(b, level);
		// The void lines' leaf: its segs go out along the line and come back to where it started.
		int voidLeaves = 0;
		for (int i = 0; i < b.NumSubsectors; ++i)
		{
			const subsector_t &ss = b.Subsectors[i];
			if (ss.firstline->v1->x != (1000 << 16)) continue;
			voidLeaves++;
			unsigned walls = 0;
			for (DWORD j = 0; j < ss.numlines; ++j) walls += ss.firstline[j].sidedef != nullptr;
			EXPECT_EQ(walls, c.lines.size());
		}
		EXPECT_EQ(voidLeaves, 1);
	}
}

// A room halved by a diagonal, and a line that crosses the diagonal 5 fixed units (on each axis)
// short of its end. Cutting it there would put the new vertex on top of the line's end, so that
// partition is refused and another is found; no seg comes out of no length.
TEST(NodeBuilder, CutBesideASegsEndIsRefused)
{
	for (bool gl : { false, true })
	{
		FTestLevel level;
		int s = level.Sector(), t = level.Sector();
		level.Line(256, 256, 256, 0, s);
		level.Line(256, 0, 0, 0, s);
		level.Line(0, 0, 0, 256, t);
		level.Line(0, 256, 256, 256, t);
		level.Line(0, 0, 256, 256, s, t);
		int end = level.SeparateVertex(128, 128);
		level.LineByVertex(level.Vertex(96, 160), end, t, t);
		level.Finish();
		level.Vertices[end].x += 5;
		level.Vertices[end].y -= 5;
		FNodeBuilder::FLevel data = level.Level();
		TArray<FNodeBuilder::FPolyStart> spots, anchors;
		FBuilt b;
		std::string text = CaptureConsole([&] {
			FNodeBuilder builder(data, spots, anchors, gl);
			builder.Extract(b.Nodes, b.NumNodes, b.Segs, b.Extras, b.NumSegs,
				b.Subsectors, b.NumSubsectors, b.Verts, b.NumVerts);
		});
		EXPECT_EQ(text.find("SelectVertexClose"), std::string::npos) << text;
		for (int i = 0; i < b.NumSegs; ++i)
		{
			EXPECT_TRUE(b.Segs[i].v1->x != b.Segs[i].v2->x || b.Segs[i].v1->y != b.Segs[i].v2->y)
				<< (gl ? "GL " : "") << "seg " << i << " has no length";
		}
		EXPECT_GT(b.NumNodes, 0);
	}
}

// A square whose east wall faces another sector: no wall's line divides the square, yet the one
// leaf would show two sectors. The builder makes up a partition along the odd wall, which runs its
// way and sends it behind, alone.
TEST(NodeBuilder, LeafOfTwoSectorsIsDividedAlongTheOddWall)
{
	for (bool gl : { false, true })
	{
		FTestLevel level;
		int s = level.Sector(), t = level.Sector();
		level.Line(0, 0, 0, 128, s);
		level.Line(0, 128, 128, 128, s);
		level.Line(128, 128, 128, 0, t);
		level.Line(128, 0, 0, 0, s);
		FBuilt b;
		Build(level, gl, b);

		ASSERT_EQ(b.NumNodes, 1) << (gl ? "GL" : "plain");
		const node_t &node = b.Nodes[0];
		EXPECT_EQ(node.x, 128 << 16);
		EXPECT_EQ(node.y, 128 << 16);
		EXPECT_EQ(node.dx, 0);
		EXPECT_EQ(node.dy, -(128 << 16));
		size_t back = size_t(node.children[1]);
		ASSERT_TRUE(back & 1);
		const subsector_t *behind = (const subsector_t *)(back - 1);
		for (int i = 0; i < b.NumSubsectors; ++i)
		{
			const subsector_t &ss = b.Subsectors[i];
			for (DWORD j = 0; j < ss.numlines; ++j)
			{
				const seg_t &seg = ss.firstline[j];
				if (seg.sidedef == nullptr) continue;
				EXPECT_EQ(seg.sidedef->sector, &level.Sectors[&ss == behind ? t : s])
					<< (gl ? "GL" : "plain") << " leaf " << i << " seg " << j;
			}
		}
		if (gl)
		{
			CheckGLInvariants(b, level);
		}
	}
}

// Minisegs close leaves inside rooms only. Two rooms apart, each with a line across the middle
// of its floor, all on one line: the partition along it gets minisegs over the open floor on
// either side of each middle line, none across the void between the rooms, none over a wall.
TEST(NodeBuilder, MinisegsLieInsideRoomsOnly)
{
	FTestLevel level;
	for (int x : { 0, 256 })
	{
		int s = level.Sector();
		level.Line(x + 32, 64, x + 96, 64, s, s);
		const int corners[][2] = { { 0, 0 }, { 0, 64 }, { 0, 128 }, { 128, 128 }, { 128, 64 }, { 128, 0 } };
		for (int i = 0; i < 6; ++i)
		{
			const int *a = corners[i], *z = corners[(i + 1) % 6];
			level.Line(x + a[0], a[1], x + z[0], z[1], s);
		}
	}
	level.Finish();
	FNodeBuilder::FLevel data = level.Level();
	TArray<FNodeBuilder::FPolyStart> spots, anchors;
	FNodeBuilder builder(data, spots, anchors, true);

	// Every miniseg the builder made, written or not.
	const TArray<FNodeBuilder::FPrivSeg> &segs = builder.Segs();
	const TArray<FNodeBuilder::FPrivVert> &verts = builder.Vertices();
	int alongMiddle = 0;
	for (unsigned i = 0; i < segs.Size(); ++i)
	{
		if (segs[i].lineIndex != -1) continue;
		const FNodeBuilder::FPrivVert &a = verts[segs[i].v1], &z = verts[segs[i].v2];
		double mx = (double(a.x) + z.x) / 2 / 65536, my = (double(a.y) + z.y) / 2 / 65536;
		EXPECT_TRUE(mx < 128 || mx > 256) << "miniseg " << i << " at " << mx << "," << my << " is out in the void";
		alongMiddle += my == 64;
	}
	// A front and a back miniseg on each side of each middle line.
	EXPECT_EQ(alongMiddle, 8);

	FBuilt b;
	builder.Extract(b.Nodes, b.NumNodes, b.Segs, b.Extras, b.NumSegs, b.Subsectors, b.NumSubsectors, b.Verts, b.NumVerts);
	CheckGLInvariants(b, level);
	for (int i = 0; i < b.NumSegs; ++i)
	{
		const seg_t &mini = b.Segs[i];
		if (mini.linedef != nullptr) continue;
		for (int j = 0; j < b.NumSegs; ++j)
		{
			const seg_t &wall = b.Segs[j];
			if (wall.linedef == nullptr) continue;
			bool same = (wall.v1 == mini.v1 && wall.v2 == mini.v2) || (wall.v1 == mini.v2 && wall.v2 == mini.v1);
			EXPECT_FALSE(same) << "seg " << i << " lies over wall seg " << j;
		}
	}
}

TEST(NodeBuilder, RoomGridPlain)
{
	FTestLevel level;
	FRoomGrid grid = MakeRoomGrid(level, 9, 7, 192, 32);
	FBuilt b;
	Build(level, false, b);

	EXPECT_EQ(b.Extras, nullptr);
	CheckLocation(b, GridPoints(grid), level, false);
	for (int i = 0; i < b.NumSegs; ++i)
	{
		ASSERT_NE(b.Segs[i].linedef, nullptr) << "seg " << i;
	}
	// Each side's segs add up to its line.
	std::vector<double> covered(level.NumSides, 0.0);
	for (int i = 0; i < b.NumSegs; ++i) covered[b.Segs[i].sidedef - level.Sides.get()] += SegLength(b.Segs[i]);
	for (int i = 0; i < level.NumSides; ++i)
	{
		const line_t *line = level.Sides[i].linedef;
		EXPECT_NEAR(covered[i], sqrt(double(line->dx) * line->dx + double(line->dy) * line->dy), 65536.0) << "side " << i;
	}
}

TEST(NodeBuilder, SameInputGivesSameTree)
{
	for (bool gl : { false, true })
	{
		FTestLevel first, second;
		MakeRoomGrid(first, 8, 8);
		MakeRoomGrid(second, 8, 8);
		FBuilt a, b;
		Build(first, gl, a);
		Build(second, gl, b);
		EXPECT_EQ(a.Dump(), b.Dump()) << (gl ? "GL" : "plain");

		// And a second builder over the very same arrays, the lines pointed back at the map's own
		// vertices as a fresh load would leave them.
		for (size_t i = 0; i < first.LineList.size(); ++i)
		{
			first.Lines[i].v1 = &first.Vertices[first.LineList[i].v1];
			first.Lines[i].v2 = &first.Vertices[first.LineList[i].v2];
		}
		FBuilt c;
		FNodeBuilder::FLevel data = first.Level();
		TArray<FNodeBuilder::FPolyStart> spots, anchors;
		FNodeBuilder builder(data, spots, anchors, gl);
		builder.Extract(c.Nodes, c.NumNodes, c.Segs, c.Extras, c.NumSegs, c.Subsectors, c.NumSubsectors, c.Verts, c.NumVerts);
		EXPECT_EQ(a.Dump(), c.Dump()) << (gl ? "GL" : "plain") << " rebuilt";
	}
}

// The trees of several generated maps, plain and closed, digested whole: every vertex, seg (with
// its line, side, sectors and partner), leaf and node, and the table of old vertex numbers. The
// digests were taken from the builder as it is; a change to the builder's memory or speed must
// leave them alone, since saved games, demos and network games depend on the tree.
TEST(NodeBuilder, TreesOfGeneratedMapsAreUnchanged)
{
	struct Case { int columns, rows, cell, chamfer, warp; bool gl; uint64_t digest; };
	const Case cases[] = {
		{ 8, 8, 256, 48, 0, false, 0x6af5b68440becc36ull },
		{ 8, 8, 256, 48, 0, true, 0xaefb4f8ac9c0de86ull },
		{ 9, 5, 256, 48, 15, false, 0xd18a6e45391a772cull },
		{ 9, 5, 256, 48, 15, true, 0x9f1c3df2a81501d3ull },
		{ 12, 10, 160, 40, 11, false, 0x9d04d07e3ce61ba2ull },
		{ 12, 10, 160, 40, 11, true, 0xe6a72abb684417b2ull },
		{ 3, 3, 1024, 200, 61, true, 0x19ac7dea726098f8ull },
		{ 40, 38, 256, 48, 0, false, 0x80a9ad33665b916eull },
		{ 20, 20, 256, 48, 13, true, 0x04740313c319ab13ull },
	};
	for (const Case &c : cases)
	{
		FTestLevel level;
		MakeRoomGrid(level, c.columns, c.rows, c.cell, c.chamfer);
		WarpVertices(level, c.warp);
		FBuilt b;
		Build(level, c.gl, b);

		std::vector<int64_t> all = b.Dump();
		for (int i = 0; i < b.NumSegs; ++i)
		{
			const seg_t &seg = b.Segs[i];
			all.push_back(seg.linedef != nullptr ? seg.linedef - level.Lines.get() : -1);
			all.push_back(seg.sidedef != nullptr ? seg.sidedef - level.Sides.get() : -1);
			all.push_back(seg.frontsector != nullptr ? seg.frontsector - level.Sectors.get() : -1);
			all.push_back(seg.backsector != nullptr ? seg.backsector - level.Sectors.get() : -1);
		}
		for (size_t i = 0; i < level.VertexList.size(); ++i)
		{
			all.push_back(b.OldVertexTable[i]);
		}
		for (size_t i = 0; i < level.LineList.size(); ++i)
		{
			all.push_back(b.VertexIndex(level.Lines[i].v1));
			all.push_back(b.VertexIndex(level.Lines[i].v2));
		}
		uint64_t digest = 14695981039346656037ull;
		for (int64_t v : all)
		{
			digest = (digest ^ uint64_t(v)) * 1099511628211ull;
		}
		char hex[17];
		snprintf(hex, sizeof(hex), "%016llx", (unsigned long long)digest);
		EXPECT_EQ(digest, c.digest) << c.columns << "x" << c.rows << " of " << c.cell << " warped " << c.warp
			<< (c.gl ? " GL" : " plain") << ": 0x" << hex << " (" << b.NumSegs << " segs, " << b.NumNodes << " nodes)";
	}
}

// A seg along the partition is cut only at events between its own ends. A second vertex a few
// fixed units off the partition, level with the seg's end, holds the event at the end's distance;
// the walk must still stop there rather than cut the seg at the events beyond its end.
TEST(NodeBuilder, SegAlongThePartitionIsCutOnlyBetweenItsEnds)
{
	FTestLevel level;
	int s = level.Room({ { 0, 0 }, { 0, 256 }, { 512, 256 }, { 512, 0 } });
	int offEnd = level.SeparateVertex(256, 128);
	level.LineByVertex(offEnd, level.Vertex(300, 128), s, s);
	level.Line(64, 128, 256, 128, s, s);
	level.Finish();
	level.Vertices[offEnd].y += 3;
	FNodeBuilder::FLevel data = level.Level();
	TArray<FNodeBuilder::FPolyStart> spots, anchors;
	FBuilt b;
	FNodeBuilder builder(data, spots, anchors, true);
	builder.Extract(b.Nodes, b.NumNodes, b.Segs, b.Extras, b.NumSegs,
		b.Subsectors, b.NumSubsectors, b.Verts, b.NumVerts);
	CheckGLInvariants(b, level);
	for (int i = 0; i < b.NumSegs; ++i)
	{
		const seg_t &seg = b.Segs[i];
		if (seg.linedef == nullptr) continue;
		// A piece of a line runs the way of its side of the line.
		const line_t *line = seg.linedef;
		double along = (double(seg.v2->x) - seg.v1->x) * (double(line->v2->x) - line->v1->x) +
			(double(seg.v2->y) - seg.v1->y) * (double(line->v2->y) - line->v1->y);
		EXPECT_EQ(along > 0, seg.sidedef == line->sidedef[0]) << "seg " << i;
	}
}

TEST(NodeBuilder, SharedPositionsShareOneVertex)
{
	FTestLevel level;
	int sec = level.Sector();
	int a = level.SeparateVertex(0, 0), b = level.SeparateVertex(128, 0), c = level.SeparateVertex(64, 128);
	int a2 = level.SeparateVertex(0, 0);
	level.SeparateVertex(500, 500);		// used by no line
	level.LineByVertex(a, c, sec);
	level.LineByVertex(c, b, sec);
	level.LineByVertex(b, a2, sec);
	FBuilt built;
	Build(level, false, built);

	EXPECT_EQ(built.NumVerts, 3);
	EXPECT_EQ(built.OldVertexTable[a], built.OldVertexTable[a2]);
	EXPECT_EQ(built.OldVertexTable[4], -1);
	EXPECT_EQ(level.Lines[0].v1, level.Lines[2].v2);
}

// Input that the builder must survive without reading out of bounds.
TEST(NodeBuilder, DegenerateInput)
{
	struct Case { const char *name; void (*make)(FTestLevel &); };
	static const Case cases[] = {
		{ "zero-length line", [](FTestLevel &l) {
			int s = l.Room({ { 0, 0 }, { 0, 128 }, { 128, 128 }, { 128, 0 } });
			l.Line(64, 64, 64, 64, s, s);
		} },
		{ "all lines collinear", [](FTestLevel &l) {
			int s = l.Sector();
			for (int i = 0; i < 6; ++i) l.Line(i * 64, 0, i * 64 + 64, 0, s, i % 2 ? s : -1);
		} },
		{ "one sector of separate rooms", [](FTestLevel &l) {
			int s = l.Sector();
			for (int r = 0; r < 3; ++r)
			{
				int x = r * 300;
				l.Line(x, 0, x, 100, s); l.Line(x, 100, x + 100, 100, s);
				l.Line(x + 100, 100, x + 100, 0, s); l.Line(x + 100, 0, x, 0, s);
			}
		} },
		{ "overlapping lines", [](FTestLevel &l) {
			int s = l.Room({ { 0, 0 }, { 0, 128 }, { 128, 128 }, { 128, 0 } });
			int t = l.Sector();
			l.Line(0, 0, 0, 128, t);
			l.Line(32, 32, 96, 96, s, t);
			l.Line(32, 32, 96, 96, t, s);
		} },
		{ "one line drawn over another the same way", [](FTestLevel &l) {
			int s = l.Room({ { 0, 0 }, { 0, 128 }, { 128, 128 }, { 128, 0 } });
			int t = l.Sector();
			l.Line(32, 32, 96, 96, s, t);
			l.Line(32, 32, 96, 96, s);
		} },
	};
	for (const Case &c : cases)
	{
		for (bool gl : { false, true })
		{
			FTestLevel level;
			c.make(level);
			FBuilt b;
			Build(level, gl, b);
			EXPECT_GT(b.NumSubsectors, 0) << c.name;
			for (int i = 0; i < b.NumSubsectors; ++i)
			{
				EXPECT_GE(b.Subsectors[i].firstline, b.Segs) << c.name;
				EXPECT_LE(b.Subsectors[i].firstline + b.Subsectors[i].numlines, b.Segs + b.NumSegs) << c.name;
			}
			EXPECT_TRUE(P_CheckNodeTree(b.Nodes, b.NumNodes, b.Subsectors, b.NumSubsectors)) << c.name;
			// Partners are mutual and lie over each other, reversed.
			for (int i = 0; gl && i < b.NumSegs; ++i)
			{
				DWORD p = b.Extras[i].PartnerSeg;
				if (p == 0xFFFFFFFFu) continue;
				ASSERT_LT(p, DWORD(b.NumSegs)) << c.name << " seg " << i;
				EXPECT_EQ(b.Extras[p].PartnerSeg, DWORD(i)) << c.name << " seg " << i << " and " << p;
				EXPECT_TRUE(b.Segs[p].v1 == b.Segs[i].v2 && b.Segs[p].v2 == b.Segs[i].v1) << c.name << " seg " << i << " and " << p;
			}
			// A seg of a line shows its own side's sector in front and the other side's behind,
			// even where the builder had to make up a partition along a line drawn over another.
			for (int i = 0; i < b.NumSegs; ++i)
			{
				const seg_t &seg = b.Segs[i];
				if (seg.sidedef == nullptr) continue;
				const side_t *other = seg.linedef->sidedef[seg.linedef->sidedef[0] == seg.sidedef ? 1 : 0];
				EXPECT_EQ(seg.frontsector, seg.sidedef->sector) << c.name << (gl ? " GL" : "") << " seg " << i;
				EXPECT_EQ(seg.backsector, other != nullptr ? other->sector : nullptr) << c.name << (gl ? " GL" : "") << " seg " << i;
			}
		}
	}
}

TEST(NodeBuilder, MissingFrontSideAndEmptyMap)
{
	FTestLevel level;
	int s = level.Room({ { 0, 0 }, { 0, 128 }, { 128, 128 }, { 128, 0 } });
	level.Line(32, 32, 96, 32, -1, s);
	FBuilt b;
	std::string text = CaptureConsole([&] { Build(level, false, b); });
	EXPECT_NE(text.find("Linedef 4 does not have a front side.\n"), std::string::npos) << text;

	// No lines, or lines without sides: nothing to build leaves from.
	for (bool sideless : { false, true })
	{
		FTestLevel empty;
		empty.Vertex(0, 0);
		if (sideless)
		{
			empty.Line(0, 0, 64, 0, -1, -1);
			empty.Line(64, 0, 64, 64, -1, -1);
		}
		FBuilt e;
		try
		{
			Build(empty, false, e);
			FAIL() << "an empty map was built" << (sideless ? " from lines without sides" : "");
		}
		catch (CRecoverableError &err)
		{
			EXPECT_STREQ(err.GetMessage(), "Map is empty.\n");
		}
	}
}

// Long lines crossing each other cut one another into the square of their number of segs; a small
// map of them would take the memory of the machine. The build stops with an error instead.
TEST(NodeBuilder, MapWhoseCutsMultiplyItsSegsIsRefused)
{
	for (bool gl : { false, true })
	{
		FTestLevel level;
		const int k = 200, size = k * 16 + 16;
		int s = level.Room({ { 0, 0 }, { 0, size }, { size, size }, { size, 0 } });
		for (int i = 1; i <= k; ++i)
		{
			level.Line(8, i * 16, size - 8, i * 16 + 3, s, s);
			level.Line(i * 16, 8, i * 16 + 5, size - 8, s, s);
		}
		FBuilt b;
		try
		{
			Build(level, gl, b);
			FAIL() << "built " << b.NumSegs << " segs" << (gl ? " with GL nodes" : "");
		}
		catch (CRecoverableError &err)
		{
			EXPECT_STREQ(err.GetMessage(), "Map is too complex: building its nodes made more than 78400 segs.\n");
		}
	}
}

TEST(NodeBuilder, PolyobjectContainerIsMarked)
{
	FTestLevel level;
	MapBuilder map = PolyobjectMap();
	FromMapBuilder(map, level);
	level.Finish();
	FNodeBuilder::FLevel data = level.Level();
	TArray<FNodeBuilder::FPolyStart> spots, anchors;
	spots.Push({ 1, 256 << 16, 256 << 16 });
	anchors.Push({ 1, 1056 << 16, 1056 << 16 });
	FNodeBuilder builder(data, spots, anchors, true);

	// The room's four walls (lines 0 to 3) form the loop around the start spot; the polyobject's
	// own lines do not belong to it.
	int marked = 0;
	for (unsigned i = 0; i < builder.Segs().Size(); ++i)
	{
		const FNodeBuilder::FPrivSeg &seg = builder.Segs()[i];
		if (seg.lineIndex >= 0 && seg.lineIndex < 4)
		{
			EXPECT_EQ(seg.loopNumber, 1) << "seg " << i;
			marked++;
		}
		else if (seg.lineIndex >= 4)
		{
			EXPECT_EQ(seg.loopNumber, 0) << "seg " << i;
		}
	}
	EXPECT_GE(marked, 4);

	// Without an anchor nothing is marked.
	FTestLevel level2;
	FromMapBuilder(map, level2);
	level2.Finish();
	FNodeBuilder::FLevel data2 = level2.Level();
	TArray<FNodeBuilder::FPolyStart> noanchors;
	FNodeBuilder builder2(data2, spots, noanchors, false);
	for (unsigned i = 0; i < builder2.Segs().Size(); ++i)
	{
		EXPECT_EQ(builder2.Segs()[i].loopNumber, 0) << "seg " << i;
	}
}

// An L-shaped room around a polyobject's start: every partition along its walls would cut
// another of its walls, so none is acceptable while the loop is kept whole. The search then
// gives up keeping it, cuts a wall with a warning, and the room still ends in convex leaves.
TEST(NodeBuilder, ContainerThatMustBeCutIsCut)
{
	FTestLevel level;
	int room = level.Room({ { 0, 0 }, { 0, 256 }, { 128, 256 }, { 128, 128 }, { 256, 128 }, { 256, 0 } });
	// The polyobject, off in the void, facing outward.
	int poly = level.Sector();
	int first = level.Line(1000, 1000, 1032, 1000, poly);
	level.Line(1032, 1000, 1032, 1032, poly);
	level.Line(1032, 1032, 1000, 1032, poly);
	level.Line(1000, 1032, 1000, 1000, poly);
	level.LineList[first].special = 1;
	level.LineList[first].arg0 = 1;
	level.Finish();

	FNodeBuilder::FLevel data = level.Level();
	TArray<FNodeBuilder::FPolyStart> spots, anchors;
	spots.Push({ 1, 64 << 16, 64 << 16 });
	anchors.Push({ 1, 1016 << 16, 1016 << 16 });
	FBuilt b;
	std::unique_ptr<FNodeBuilder> builder;
	std::string text = CaptureConsole([&] { builder.reset(new FNodeBuilder(data, spots, anchors, true)); });
	for (unsigned i = 0; i < builder->Segs().Size(); ++i)
	{
		const FNodeBuilder::FPrivSeg &seg = builder->Segs()[i];
		if (seg.lineIndex == -1) continue;		// minisegs belong to no loop
		EXPECT_EQ(seg.loopNumber, seg.lineIndex < 6 ? 1 : 0) << "seg " << i;
	}
	builder->Extract(b.Nodes, b.NumNodes, b.Segs, b.Extras, b.NumSegs,
		b.Subsectors, b.NumSubsectors, b.Verts, b.NumVerts);
	EXPECT_NE(text.find("   Split seg "), std::string::npos) << text;
	EXPECT_NE(text.find(" of sector 0 in loop 1\n"), std::string::npos) << text;
	CheckGLInvariants(b, level);
	CheckLocation(b, { { { 64, 192 }, room }, { { 192, 64 }, room }, { { 64, 64 }, room } }, level, true);
}

// The sector loops around polyobject start spots, numbered in the order of the spots: two
// polyobjects in one room mark it once and the count goes on at the next room; a polyobject
// whose lines carry no polyobject special marks nothing; one whose outline from the start line
// never comes back to it is followed only as far as there are segs.
TEST(NodeBuilder, PolyobjectContainerLoops)
{
	struct Spot { int polynum, x, y; };
	struct Case { const char *name; std::vector<Spot> spots; int loopA, loopB; };
	const Case cases[] = {
		{ "two in the first room, one in the second", { { 1, 256, 256 }, { 2, 128, 128 }, { 3, 1280, 256 } }, 1, 2 },
		{ "the second room first", { { 3, 1280, 256 }, { 1, 256, 256 } }, 2, 1 },
		{ "no lines of its own", { { 4, 256, 256 } }, 0, 0 },
		{ "an outline that does not close", { { 5, 256, 256 } }, 1, 0 },
	};
	for (const Case &c : cases)
	{
		FTestLevel level;
		level.Room({ { 0, 0 }, { 0, 512 }, { 512, 512 }, { 512, 0 } });
		level.Room({ { 1024, 0 }, { 1024, 512 }, { 1536, 512 }, { 1536, 0 } });
		int poly = level.Sector();
		TArray<FNodeBuilder::FPolyStart> spots, anchors;
		// Polyobjects 1 to 3: squares facing outward, off in the void.
		for (int n = 1; n <= 3; ++n)
		{
			int x = 3000 + 100 * (n - 1);
			int first = level.Line(x, 3000, x + 64, 3000, poly);
			level.Line(x + 64, 3000, x + 64, 3064, poly);
			level.Line(x + 64, 3064, x, 3064, poly);
			level.Line(x, 3064, x, 3000, poly);
			level.LineList[first].special = 1;
			level.LineList[first].arg0 = n;
			anchors.Push({ n, (x + 32) << 16, 3032 << 16 });
		}
		anchors.Push({ 4, 3332 << 16, 3032 << 16 });
		// Polyobject 5: the start line leads into a loop that does not include it.
		int lasso = level.Line(3400, 3000, 3432, 3000, poly);
		level.Line(3432, 3000, 3464, 3000, poly);
		level.Line(3464, 3000, 3464, 3032, poly);
		level.Line(3464, 3032, 3432, 3000, poly);
		level.LineList[lasso].special = 1;
		level.LineList[lasso].arg0 = 5;
		anchors.Push({ 5, 3432 << 16, 3016 << 16 });
		for (const Spot &sp : c.spots)
		{
			spots.Push({ sp.polynum, sp.x << 16, sp.y << 16 });
		}
		level.Finish();
		FNodeBuilder::FLevel data = level.Level();
		FNodeBuilder builder(data, spots, anchors, false);

		for (unsigned i = 0; i < builder.Segs().Size(); ++i)
		{
			const FNodeBuilder::FPrivSeg &seg = builder.Segs()[i];
			int expected = seg.lineIndex < 4 ? c.loopA : seg.lineIndex < 8 ? c.loopB : 0;
			EXPECT_EQ(seg.loopNumber, expected) << c.name << ": seg " << i << " of line " << seg.lineIndex;
		}
	}
}

// Segs on one infinite line share a plane: the two sides of a line, with opposite directions,
// and a separate line further along it. A line at another angle has a plane of its own.
TEST(NodeBuilder, CollinearSegsShareAPlane)
{
	FTestLevel level;
	int s = level.Room({ { 0, 0 }, { 0, 256 }, { 256, 256 }, { 256, 0 } });
	int t = level.Sector();
	int divider = level.Line(32, 32, 128, 128, s, t);
	int further = level.Line(224, 224, 160, 160, t);
	int other = level.Line(32, 224, 96, 160, s);
	level.Finish();
	FNodeBuilder::FLevel data = level.Level();
	TArray<FNodeBuilder::FPolyStart> none;
	FNodeBuilder builder(data, none, none, false);

	// The builder's segs before any split: one per side, in line order.
	const FNodeBuilder::FPrivSeg *front = nullptr, *back = nullptr, *along = nullptr, *apart = nullptr;
	for (unsigned i = 0; i < builder.Segs().Size(); ++i)
	{
		const FNodeBuilder::FPrivSeg &seg = builder.Segs()[i];
		if (seg.lineIndex == divider) (front == nullptr ? front : back) = &seg;
		if (seg.lineIndex == further) along = &seg;
		if (seg.lineIndex == other) apart = &seg;
	}
	ASSERT_TRUE(front && back && along && apart);
	EXPECT_EQ(front->planeNumber, back->planeNumber);
	EXPECT_EQ(front->planeNumber, along->planeNumber);
	EXPECT_NE(front->planeNumber, apart->planeNumber);
	EXPECT_NE(front->planeForward, back->planeForward);
	EXPECT_EQ(along->planeForward, back->planeForward);
}

TEST(NodeBuilder, PointToAngle)
{
	struct Case { fixed_t dx, dy; angle_t angle; };
	static const Case cases[] = {
		{ 1, 0, 0 }, { 0, 1, 0x40000000 }, { -1, 0, 0x80000000 }, { 0, -1, 0xC0000000 },
		{ 5, 5, 0x20000000 }, { 0, 0, 0 },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(FNodeBuilder::PointToAngle(c.dx, c.dy), c.angle) << c.dx << "," << c.dy;
	}
}

TEST(NodeBuilder, PointOnSide)
{
	// The line runs from (0, 0) along +x; front is to its right (negative y).
	struct Case { int x, y, side; };
	static const Case cases[] = {
		{ 100, -65536, -1 }, { 100, 65536, 1 }, { 100, 0, 0 }, { 5, 6, 0 }, { 5, -7, -1 },
		{ -1 << 20, 3 << 20, 1 },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(FNodeBuilder::PointOnSide(c.x, c.y, 0, 0, 1 << 16, 0), c.side) << c.x << "," << c.y;
	}
}

TEST(NodeBuilder, EventTreeOrdersAndRecycles)
{
	FEventTree tree;
	const double keys[] = { 5, -3, 12, 0, 7, 6.5 };
	for (double k : keys)
	{
		FEvent *e = tree.GetNewNode();
		e->distance = k;
		e->vertex = int(k * 10);
		tree.Insert(e);
	}
	std::vector<double> order;
	for (FEvent *e = tree.GetMinimum(); e != nullptr; e = tree.GetSuccessor(e)) order.push_back(e->distance);
	EXPECT_EQ(order, (std::vector<double>{ -3, 0, 5, 6.5, 7, 12 }));
	ASSERT_NE(tree.FindEvent(6.5), nullptr);
	EXPECT_EQ(tree.FindEvent(6.5)->vertex, 65);
	EXPECT_EQ(tree.FindEvent(6.4), nullptr);
	EXPECT_EQ(tree.GetPredecessor(tree.GetMinimum()), nullptr);

	tree.DeleteAll();
	EXPECT_EQ(tree.GetMinimum(), nullptr);
	FEvent *reused = tree.GetNewNode();
	reused->distance = 1;
	tree.Insert(reused);
	EXPECT_EQ(tree.GetMinimum(), reused);
}

// The small tree over one subsector's segs and a polyobject piece inside it.
TEST(NodeBuilder, MiniTree)
{
	FTestLevel level;
	int s = level.Room({ { 0, 0 }, { 0, 256 }, { 256, 256 }, { 256, 0 } });
	int p = level.Sector();
	level.Line(96, 96, 96, 160, p);
	level.Finish();
	FBuilt b;
	{
		FNodeBuilder::FLevel data = level.Level();
		TArray<FNodeBuilder::FPolyStart> none;
		FNodeBuilder builder(data, none, none, false);
		builder.Extract(b.Nodes, b.NumNodes, b.Segs, b.Extras, b.NumSegs, b.Subsectors, b.NumSubsectors, b.Verts, b.NumVerts);
	}
	(void)s;

	FNodeBuilder::FLevel minilevel = level.Level();
	FNodeBuilder mini(minilevel);
	FMiniBSP bsp;
	bsp.bDirty = true;
	for (int round = 0; round < 2; ++round)
	{
		mini.Clear();
		mini.AddSegs(b.Segs, b.NumSegs);
		FPolySeg piece = { { 128 << 16, 64 << 16 }, { 128 << 16, 192 << 16 }, level.Lines[4].sidedef[0] };
		mini.AddPolySegs(&piece, 1);
		mini.BuildMini(false);
		mini.ExtractMini(&bsp);

		EXPECT_FALSE(bsp.bDirty);
		// Partitions may cut segs, never drop one.
		EXPECT_GE(bsp.Segs.Size(), unsigned(b.NumSegs + 1)) << "round " << round;
		EXPECT_GT(bsp.Nodes.Size(), 0u) << "round " << round;
		unsigned total = 0;
		for (unsigned i = 0; i < bsp.Subsectors.Size(); ++i) total += bsp.Subsectors[i].numlines;
		EXPECT_EQ(total, bsp.Segs.Size()) << "round " << round;
		bool pieceFound = false;
		for (unsigned i = 0; i < bsp.Segs.Size(); ++i)
		{
			pieceFound |= bsp.Segs[i].sidedef == level.Lines[4].sidedef[0];
			EXPECT_GE(bsp.Segs[i].v1, &bsp.Verts[0]);
			EXPECT_LT(bsp.Segs[i].v1, &bsp.Verts[0] + bsp.Verts.Size());
		}
		EXPECT_TRUE(pieceFound);
	}
}
