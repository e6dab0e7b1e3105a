// Node checks, render sectors and point location. A level keeps two BSP trees: the play tree
// (gamenodes, gamesubsectors) finds the leaf under a point during play; the render tree (nodes,
// subsectors, segs, glsegextras) serves the renderer and the automap. They are the same arrays
// unless GL nodes are needed and the map's own nodes are not GL nodes.

#include <assert.h>
#include <math.h>

#include <algorithm>
#include <functional>
#include <queue>
#include <vector>
#include <string.h>

#include "g_level.h"
#include "i_timer.h"
#include "nodebuild.h"
#include "p_blockmap.h"
#include "p_glnodes.h"
#include "p_nodecheck.h"
#include "p_setup.h"
#include "r_defs.h"
#include "r_state.h"
#include "tarray.h"
#include "c_cvars.h"
#include "printing.h"

namespace
{
	const DWORD NO_PARTNER = 0xFFFFFFFFu;

	// Whether the point lies on the line through (x1, y1) with direction (dx, dy), within the
	// node builder's distance.
	bool PointOnLine(int x, int y, int x1, int y1, int dx, int dy)
	{
		const double SIDE_EPSILON = 6.5536;
		const double FAR_ENOUGH = 17179869184.0;	// 2^34

		double d_dx = dx, d_dy = dy;
		double s_num = fabs((double(y1) - y) * d_dx - (double(x1) - x) * d_dy);
		if (s_num >= FAR_ENOUGH)
		{
			return false;
		}
		return s_num / sqrt(d_dx * d_dx + d_dy * d_dy) < SIDE_EPSILON;
	}

	bool IsSubsectorChild(const void *child)
	{
		return (size_t(child) & 1) != 0;
	}
}

int R_PointOnSide(fixed_t x, fixed_t y, const node_t *node)
{
	fixed_t a = y - node->y;
	fixed_t b = node->x - x;
	// Behind only by at least one unit of 2^32: points on the partition count as in front.
	return (int64_t(a) * node->dx + int64_t(b) * node->dy) >> 32 > 0;
}

// Where the walk down the play tree goes for the points of each blockmap cell. A partition that
// puts the whole cell on one side is skipped: the side test is a linear function of the point (when
// no difference wraps), so when it gives one side at all four corners of the cell it gives that side
// everywhere in it. What is left for a cell is a small tree of the partitions that cross it, kept in
// one dense array, so the walk for a point reads a few small records instead of a path of nodes down
// the whole tree; it ends in exactly the leaf the walk from the root would. A cell whose small tree
// would grow too large keeps a node of the level's tree to walk on from. The table is made again
// whenever the tree or the blockmap may have changed.
namespace
{
	// Cells of 32 units, or larger on maps so wide that the table would pass MAX_CELLS entries.
	const int MIN_CELL_SHIFT = FRACBITS + 5;
	const int64_t MAX_CELLS = 1 << 18;
	// Crossing partitions kept per cell, and in all (beyond four a cell).
	const int CELL_BUDGET = 16;
	const unsigned EXTRA_BUDGET = 4096;

	// A step of the walk: the kind in the low two bits, an index above them.
	enum : uint32_t
	{
		STEP_CROSSING = 0,	// into FPointLocator::crossing (in sectorCells: its place in bytes, as it is)
		STEP_LEAF = 1,		// into gamesubsectors
		STEP_NODE = 2,		// into gamenodes, walked on from there
		STEP_SECTOR = 3,	// only in the walk for a point's sector: into the table's sector array
	};

	// What the leaves a part of a cell reaches share: none reached yet, one sector (its index
	// into the sector array), or nothing (different sectors, or a node walked on from).
	const int64_t SECTOR_NONE = -2, SECTOR_MIXED = -1;

	int64_t JoinSectors(int64_t a, int64_t b)
	{
		return a == SECTOR_NONE ? b : b == SECTOR_NONE ? a : a == b ? a : SECTOR_MIXED;
	}

	// The step that ends in the sector of the given index into the sector array: its place in
	// bytes, whose low two bits are free for the kind.
	static_assert(sizeof(sector_t) % 4 == 0, "a sector's place in bytes leaves the kind's bits free");
	const uint64_t STEP_SECTORS = (uint64_t(1) << 32) / sizeof(sector_t);	// sectors a step can name
	uint32_t SectorStep(int64_t sec)
	{
		return uint32_t(uint64_t(sec) * sizeof(sector_t)) | STEP_SECTOR;
	}

	struct FCrossing
	{
		fixed_t x, y, dx, dy;	// the partition, as in its node
		uint32_t next[2];		// per side, the next step
	};

	// A crossing of the walk for a point's sector, its side test made linear: behind when
	// y * dx - x * dy >= limit. The node's test, on the differences from its origin, is that sum
	// plus x * dy - y * dx of the origin, against 2^32; the two agree wherever no difference wraps
	// and no product passes 2^62, which the table asks of every part of a cell it keeps a crossing
	// for (LinearInRectangle). Two products of the point in place of two differences and their
	// widening: most lookups walk one crossing, the sliver that a partition on a cell's edge
	// leaves in the cell beside it.
	struct FSectorCrossing
	{
		int32_t dx, dy;
		int64_t limit;
		uint32_t next[2];	// per side, the next step
	};

	// A table cell of the walk for a point's sector, one cache line: the first step and room for
	// the first two crossings of the walk, so that most lookups read this line alone.
	struct alignas(64) FSectorCell
	{
		uint32_t first;
		FSectorCrossing inlined[2];
	};

	// Whether the side test's differences from the node's origin stay in 32 bits over the
	// rectangle: each is linear in one coordinate, so it is enough that they do at its sides.
	inline bool NoDifferenceWraps(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const node_t *node)
	{
		auto fits = [](int64_t v) { return v == int32_t(v); };
		return fits(y0 - node->y) && fits(y1 - node->y) && fits(node->x - x0) && fits(node->x - x1);
	}

	// Whether the node's side test is the linear one of FSectorCrossing for every point of the
	// rectangle: no difference from the origin wraps (each is linear in one coordinate, so its
	// ends are at the rectangle's sides), and both deltas below 2^30, which keeps every product
	// of a coordinate or difference below 2^61.
	bool LinearInRectangle(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const node_t *node)
	{
		auto small = [](int64_t d) { return d > -(int64_t(1) << 30) && d < (int64_t(1) << 30); };
		return NoDifferenceWraps(x0, y0, x1, y1, node) && small(node->dx) && small(node->dy);
	}

	FSectorCrossing LinearCrossing(const FCrossing &c)
	{
		const int64_t origin = int64_t(c.x) * c.dy - int64_t(c.y) * c.dx;
		return FSectorCrossing{ c.dx, c.dy, (int64_t(1) << 32) - origin, { c.next[0], c.next[1] } };
	}

	// What FPointLocator::nodes holds while there is no table: no node array lies at an odd
	// address, so no tree is taken for the one the table was made for.
	const node_t *const NO_TABLE = reinterpret_cast<const node_t *>(uintptr_t(1));

	struct FPointLocator
	{
		const node_t *nodes = NO_TABLE;	// the tree the table was made for
		int numnodes = 0;
		const subsector_t *subsectors = nullptr;
		fixed_t orgx = 0, orgy = 0;		// the blockmap's origin and size, which the table covers
		int bwidth = 0, bheight = 0;
		int shift = MIN_CELL_SHIFT;		// of the table's cells
		int width = 0, height = 0;		// in table cells
		TArray<uint32_t> start;			// per cell: the first step
		// The same walk for finding a point's sector only: a part of a cell whose points all lie in
		// one sector ends in that sector (STEP_SECTOR) without walking on. sectorStart is per cell
		// as start; its crossings are in sectorCrossing. Both are only kept while the table is made:
		// the lookup reads sectorCells, which holds the first two crossings of a cell's walk in the
		// cell's own slots and, after the cells (from inlinedBytes on), the others, extraUsed of
		// them. A crossing step there is its place in bytes from the first cell, so the
		// lookup reads either kind from one base without scaling the step.
		TArray<uint32_t> sectorStart;
		TArray<FCrossing> sectorCrossing;
		std::vector<FSectorCell> sectorCells;
		unsigned inlinedBytes = 0;
		unsigned extraUsed = 0;
		// STEP_SECTOR holds a sector's place in bytes from the lowest one of a leaf (leaves' sectors
		// lie in one array), so that the lookup adds it to the base as it is.
		uintptr_t sectorBase = 0;
		TArray<FCrossing> crossing;
		// Per leaf up to the last one a step names: its sector, side by side, so that finding a
		// point's sector does not read the leaf itself.
		TArray<sector_t *> leafSector;
		unsigned leaves = 0;			// leaves named by steps: the last index + 1
	};
	FPointLocator Locator;

	// The side of the node's partition that the whole rectangle lies on, or -1 when the partition
	// crosses it or a difference would wrap somewhere in it.
	int RectangleSide(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const node_t *node)
	{
		if (!NoDifferenceWraps(x0, y0, x1, y1, node))
		{
			return -1;
		}
		// Then, but for both deltas at -2^31 (a sum of 2^63), the test is linear in the point
		// without overflow, and the corners at its least and greatest value tell for all.
		if (node->dx != INT32_MIN && node->dy != INT32_MIN)
		{
			const bool up = node->dx > 0, left = node->dy > 0;	// where the test grows
			const int low = R_PointOnSide(fixed_t(left ? x1 : x0), fixed_t(up ? y0 : y1), node);
			const int high = R_PointOnSide(fixed_t(left ? x0 : x1), fixed_t(up ? y1 : y0), node);
			return low == high ? low : -1;
		}
		const int64_t xs[2] = { x0, x1 }, ys[2] = { y0, y1 };
		int side = -1;
		for (int64_t x : xs)
		{
			for (int64_t y : ys)
			{
				int s = R_PointOnSide(fixed_t(x), fixed_t(y), node);
				if (side >= 0 && s != side)
				{
					return -1;
				}
				side = s;
			}
		}
		return side;
	}

	// The least q with q * d >= 2^32, for d > 0.
	int64_t UnitsToBehind(int64_t d)
	{
		return ((int64_t(1) << 32) + d - 1) / d;
	}

	struct FCellBuilder
	{
		FPointLocator &l;
		int cellbudget;
		unsigned totalbudget;
		bool linearEverywhere;	// LinearInRectangle holds for every node in every cell

		// The first step for the points of the rectangle (a part of the cell) below the given
		// child of the level's tree.
		// sec: what the leaves the rectangle's points reach share; secstep: the first step of the
		// walk for their sector.
		uint32_t Prune(const void *at, int depth, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t &sec,
			uint32_t &secstep)
		{
			// A tree is at most as deep as it has nodes; the node check refuses loops.
			for (; depth < l.numnodes && !IsSubsectorChild(at); ++depth)
			{
				const node_t *node = static_cast<const node_t *>(at);
				int side = RectangleSide(x0, y0, x1, y1, node);
				if (side >= 0)
				{
					at = node->children[side];
					continue;
				}
				if (cellbudget <= 0 || l.crossing.Size() >= totalbudget)
				{
					break;
				}
				--cellbudget;
				// An axis-parallel partition cuts the rectangle into two rectangles, exactly where
				// the side test turns (behind from 2^32 on). With no wrap at the corners, as
				// RectangleSide found, there is none between them.
				int64_t r[2][4] = { { x0, y0, x1, y1 }, { x0, y0, x1, y1 } };
				if (node->dx == 0 && node->dy != 0)
				{
					if (node->dy > 0)
					{
						int64_t last = int64_t(node->x) - UnitsToBehind(node->dy);	// the last x behind
						r[1][2] = std::min(x1, last);
						r[0][0] = std::max(x0, last + 1);
					}
					else
					{
						int64_t first = int64_t(node->x) + UnitsToBehind(-int64_t(node->dy));
						r[1][0] = std::max(x0, first);
						r[0][2] = std::min(x1, first - 1);
					}
				}
				else if (node->dy == 0 && node->dx != 0)
				{
					if (node->dx > 0)
					{
						int64_t first = int64_t(node->y) + UnitsToBehind(node->dx);
						r[1][1] = std::max(y0, first);
						r[0][3] = std::min(y1, first - 1);
					}
					else
					{
						int64_t last = int64_t(node->y) - UnitsToBehind(-int64_t(node->dx));
						r[1][3] = std::min(y1, last);
						r[0][1] = std::max(y0, last + 1);
					}
				}
				unsigned index = l.crossing.Reserve(1);
				FCrossing c = { node->x, node->y, node->dx, node->dy, { 0, 0 } };
				FCrossing sc = c;
				sec = SECTOR_NONE;
				for (int s = 0; s < 2; ++s)
				{
					if (r[s][0] > r[s][2] || r[s][1] > r[s][3])
					{
						// No point of the cell goes this way.
						c.next[s] = sc.next[s] = Step(node->children[s]);
					}
					else
					{
						int64_t below;
						c.next[s] = Prune(node->children[s], depth + 1, r[s][0], r[s][1], r[s][2], r[s][3], below,
							sc.next[s]);
						sec = JoinSectors(sec, below);
					}
				}
				l.crossing[index] = c;
				if (sec >= 0)
				{
					secstep = SectorStep(sec);
				}
				else if (!linearEverywhere && !LinearInRectangle(x0, y0, x1, y1, node))
				{
					// Walked on from the node, whose test holds everywhere.
					secstep = Step(at);
				}
				else
				{
					secstep = (l.sectorCrossing.Push(sc) << 2) | STEP_CROSSING;
				}
				return (uint32_t(index) << 2) | STEP_CROSSING;
			}
			uint32_t step = Step(at);
			secstep = step;
			sec = SECTOR_MIXED;
			if ((step & 3) == STEP_LEAF && l.subsectors[step >> 2].sector != nullptr)
			{
				// A sector the step cannot name leaves the leaf to be read.
				uintptr_t offset = uintptr_t(l.subsectors[step >> 2].sector) - l.sectorBase;
				if (offset % sizeof(sector_t) == 0 && offset / sizeof(sector_t) < STEP_SECTORS)
				{
					sec = int64_t(offset / sizeof(sector_t));
					secstep = SectorStep(sec);
				}
			}
			return step;
		}

		// The step that goes on at the child of the level's tree.
		uint32_t Step(const void *at) const
		{
			if (IsSubsectorChild(at))
			{
				const subsector_t *ss = (const subsector_t *)((const BYTE *)at - 1);
				unsigned index = unsigned(ss - l.subsectors);
				if (index >= l.leaves)
				{
					l.leaves = index + 1;
				}
				return (uint32_t(index) << 2) | STEP_LEAF;
			}
			return (uint32_t(static_cast<const node_t *>(at) - l.nodes) << 2) | STEP_NODE;
		}
	};

	// The crossings of the walk from step.
	unsigned CountSectorWalk(const FPointLocator &l, uint32_t step)
	{
		if ((step & 3) != STEP_CROSSING)
		{
			return 0;
		}
		const FCrossing &c = l.sectorCrossing[step >> 2];
		return 1 + CountSectorWalk(l, c.next[0]) + CountSectorWalk(l, c.next[1]);
	}

	// Copies the crossing walk from step into the cell's own slots while they last (the first
	// crossings met, the root first), the rest after the cells; the step that starts the copy.
	uint32_t CopySectorWalk(FPointLocator &l, unsigned cell, int &used, uint32_t step)
	{
		if ((step & 3) != STEP_CROSSING)
		{
			return step;
		}
		FSectorCrossing c = LinearCrossing(l.sectorCrossing[step >> 2]);
		unsigned index = 0, at;
		FSectorCrossing *slot = nullptr;
		if (used < 2)
		{
			at = unsigned(cell * sizeof(FSectorCell) + offsetof(FSectorCell, inlined) + size_t(used) * sizeof(FSectorCrossing));
			slot = &l.sectorCells[cell].inlined[used++];
		}
		else
		{
			index = l.extraUsed++;
			at = l.inlinedBytes + unsigned(index * sizeof(FSectorCrossing));
		}
		for (int s = 0; s < 2; ++s)
		{
			c.next[s] = CopySectorWalk(l, cell, used, c.next[s]);
		}
		if (slot != nullptr)
		{
			*slot = c;
		}
		else
		{
			memcpy(reinterpret_cast<char *>(l.sectorCells.data()) + at, &c, sizeof(c));
		}
		// A crossing's place lies on a multiple of eight, which leaves the kind's bits as they are
		// and its limit aligned.
		static_assert(sizeof(FSectorCell) % 8 == 0 && offsetof(FSectorCell, inlined) % 8 == 0
				&& sizeof(FSectorCrossing) % 8 == 0,
			"a crossing's place in bytes leaves the kind's bits free");
		return uint32_t(at) | STEP_CROSSING;
	}

	void LayOutSectorCells(FPointLocator &l, unsigned cells)
	{
		// The table has at most MAX_CELLS cells, four crossings a cell and EXTRA_BUDGET more: the
		// places fit a step's 32 bits.
		static_assert(size_t(MAX_CELLS) * sizeof(FSectorCell) + size_t(4 * MAX_CELLS + EXTRA_BUDGET) * sizeof(FSectorCrossing)
			< (size_t(1) << 32), "a crossing's place fits a step");
		// Room for the crossings beyond the cells' own slots, counted first, so that the table is
		// made in one block.
		size_t extra = 0;
		for (unsigned i = 0; i < cells; ++i)
		{
			extra += std::max(CountSectorWalk(l, l.sectorStart[i]), 2u) - 2;
		}
		const size_t extraCells = (extra * sizeof(FSectorCrossing) + sizeof(FSectorCell) - 1) / sizeof(FSectorCell);
		l.sectorCells.assign(cells + extraCells, FSectorCell());
		l.inlinedBytes = unsigned(cells * sizeof(FSectorCell));
		l.extraUsed = 0;
		for (unsigned i = 0; i < cells; ++i)
		{
			int used = 0;
			l.sectorCells[i].first = CopySectorWalk(l, i, used, l.sectorStart[i]);
		}
		assert(l.extraUsed == extra);
		l.sectorStart.Clear();
		l.sectorStart.ShrinkToFit();
		l.sectorCrossing.Clear();
		l.sectorCrossing.ShrinkToFit();
	}

	// Where the walk of each cell of the table starts: the node the walk from the root reaches
	// while the whole cell lies on one side of every partition, and how deep that is. Found for
	// blocks of cells first, halved until single cells: a partition that puts a block on one side
	// puts each of its cells there too (the side test is linear), so the cells of a block share
	// the walk down to where the block is first crossed.
	struct FCellStart
	{
		const void *at;
		int depth;
	};

	void FindCellStarts(const FPointLocator &l, int cx0, int cy0, int cx1, int cy1, const void *at, int depth,
		std::vector<FCellStart> &starts)
	{
		const int64_t x0 = int64_t(l.orgx) + (int64_t(cx0) << l.shift), y0 = int64_t(l.orgy) + (int64_t(cy0) << l.shift);
		const int64_t x1 = int64_t(l.orgx) + (int64_t(cx1 + 1) << l.shift) - 1;
		const int64_t y1 = int64_t(l.orgy) + (int64_t(cy1 + 1) << l.shift) - 1;
		for (; depth < l.numnodes && !IsSubsectorChild(at); ++depth)
		{
			const node_t *node = static_cast<const node_t *>(at);
			int side = RectangleSide(x0, y0, x1, y1, node);
			if (side < 0)
			{
				break;
			}
			at = node->children[side];
		}
		if ((cx0 == cx1 && cy0 == cy1) || depth >= l.numnodes || IsSubsectorChild(at))
		{
			for (int cy = cy0; cy <= cy1; ++cy)
			{
				for (int cx = cx0; cx <= cx1; ++cx)
				{
					starts[size_t(cy) * size_t(l.width) + size_t(cx)] = FCellStart{ at, depth };
				}
			}
			return;
		}
		// Halved across the longer side.
		if (cx1 - cx0 >= cy1 - cy0)
		{
			int mid = cx0 + (cx1 - cx0) / 2;
			FindCellStarts(l, cx0, cy0, mid, cy1, at, depth, starts);
			FindCellStarts(l, mid + 1, cy0, cx1, cy1, at, depth, starts);
		}
		else
		{
			int mid = cy0 + (cy1 - cy0) / 2;
			FindCellStarts(l, cx0, cy0, cx1, mid, at, depth, starts);
			FindCellStarts(l, cx0, mid + 1, cx1, cy1, at, depth, starts);
		}
	}

	void BuildLocator()
	{
		FPointLocator &l = Locator;
		l.nodes = gamenodes;
		l.numnodes = numgamenodes;
		l.subsectors = gamesubsectors;
		l.orgx = bmaporgx;
		l.orgy = bmaporgy;
		l.bwidth = bmapwidth > 0 && bmapheight > 0 ? bmapwidth : 0;
		l.bheight = l.bwidth > 0 ? bmapheight : 0;
		// The blockmap's area in cells of the smallest size that keeps the table small.
		int64_t spanx = int64_t(l.bwidth) << (FRACBITS + 7), spany = int64_t(l.bheight) << (FRACBITS + 7);
		l.shift = MIN_CELL_SHIFT;
		while (((spanx >> l.shift) + 1) * ((spany >> l.shift) + 1) > MAX_CELLS)
		{
			l.shift++;
		}
		l.width = l.bwidth > 0 ? int((spanx >> l.shift) + 1) : 0;
		l.height = l.bwidth > 0 ? int((spany >> l.shift) + 1) : 0;
		// The lookup finds a point's cell in 32 bits, where a point left of or below the table
		// wraps to a difference of at least 2^31 less the origin: the table ends within that, so no
		// wrapped difference falls in it. The cells left off lie past the last coordinate but for
		// the one across it, whose points are walked from the root.
		l.width = int(std::min<int64_t>(l.width, ((int64_t(1) << 31) - l.orgx) >> l.shift));
		l.height = int(std::min<int64_t>(l.height, ((int64_t(1) << 31) - l.orgy) >> l.shift));
		l.sectorBase = UINTPTR_MAX;
		for (int i = 0; i < numgamesubsectors; ++i)
		{
			if (gamesubsectors[i].sector != nullptr)
			{
				l.sectorBase = std::min(l.sectorBase, uintptr_t(gamesubsectors[i].sector));
			}
		}
		unsigned cells = unsigned(l.width) * unsigned(l.height);
		l.start.Resize(cells);
		l.sectorStart.Resize(cells);
		l.sectorCrossing.Clear();
		l.crossing.Clear();
		l.leaves = 0;
		const void *root = gamenodes + numgamenodes - 1;
		std::vector<FCellStart> starts(cells, FCellStart{ root, 0 });
		if (cells > 0)
		{
			FindCellStarts(l, 0, 0, l.width - 1, l.height - 1, root, 0, starts);
		}
		// With every partition's origin and the table within 2^30 of 0 no difference wraps, which
		// spares the test of each crossing in most levels.
		const int64_t lowest = -(int64_t(1) << 30), highest = (int64_t(1) << 30) - 1;
		bool linearEverywhere = int64_t(l.orgx) >= lowest && int64_t(l.orgy) >= lowest
			&& int64_t(l.orgx) + (int64_t(l.width) << l.shift) <= highest
			&& int64_t(l.orgy) + (int64_t(l.height) << l.shift) <= highest;
		for (int i = 0; i < l.numnodes && linearEverywhere; ++i)
		{
			const node_t &node = l.nodes[i];
			linearEverywhere = node.x >= lowest && node.x <= highest && node.y >= lowest && node.y <= highest
				&& node.dx > lowest && node.dx <= highest && node.dy > lowest && node.dy <= highest;
		}
		// Cell by cell in order, so that the crossings keep their places.
		for (int cy = 0; cy < l.height; ++cy)
		{
			for (int cx = 0; cx < l.width; ++cx)
			{
				int64_t x0 = int64_t(l.orgx) + (int64_t(cx) << l.shift);
				int64_t y0 = int64_t(l.orgy) + (int64_t(cy) << l.shift);
				int64_t x1 = x0 + (int64_t(1) << l.shift) - 1, y1 = y0 + (int64_t(1) << l.shift) - 1;
				FCellBuilder cell = { l, CELL_BUDGET, cells * 4 + EXTRA_BUDGET, linearEverywhere };
				int64_t sec;
				unsigned i = unsigned(cy) * unsigned(l.width) + unsigned(cx);
				l.start[i] = cell.Prune(starts[i].at, starts[i].depth, x0, y0, x1, y1, sec, l.sectorStart[i]);
			}
		}
		l.crossing.ShrinkToFit();
		LayOutSectorCells(l, cells);
		static_assert(sizeof(FSectorCell) == 64, "the prefetch counts cells in cache lines");
		PointCellsAt = { reinterpret_cast<const char *>(l.sectorCells.data()), l.orgx, l.orgy, l.shift,
			l.sectorCells.size() >= cells ? uint64_t(l.width) : 0, uint64_t(l.height) };
		l.leafSector.Resize(l.leaves);
		for (unsigned i = 0; i < l.leaves; ++i)
		{
			l.leafSector[i] = gamesubsectors[i].sector;
		}
	}
}

FPointCellsAt PointCellsAt = { nullptr, 0, 0, 0, 0, 0 };

void P_ResetPointLocator()
{
	PointCellsAt = { nullptr, 0, 0, 0, 0, 0 };
	Locator.nodes = NO_TABLE;
	Locator.start.Clear();
	Locator.sectorStart.Clear();
	Locator.sectorCrossing.Clear();
	Locator.sectorCells.clear();
	Locator.inlinedBytes = 0;
	Locator.extraUsed = 0;
	Locator.crossing.Clear();
	Locator.leafSector.Clear();
	Locator.leaves = 0;
}

namespace
{
	// The walk down the level's tree from the node, for points the table leaves to it. Apart from
	// the lookup, so that the lookup's common way keeps few registers.
	__attribute__((noinline)) subsector_t *WalkFrom(const node_t *node, fixed_t x, fixed_t y)
	{
		for (;;)
		{
			const void *child = node->children[R_PointOnSide(x, y, node)];
			if (IsSubsectorChild(child))
			{
				return (subsector_t *)((BYTE *)child - 1);
			}
			node = static_cast<const node_t *>(child);
		}
	}

	// The lookup without its table: none for a tree without nodes, else it is made now.
	__attribute__((noinline)) subsector_t *LookUpWithoutTable(fixed_t x, fixed_t y)
	{
		if (numgamenodes == 0)
		{
			return gamesubsectors;
		}
		BuildLocator();
		return P_PointInSubsector(x, y);
	}

	// The sector of the two above, apart too, so that the sector lookup's own way only jumps to
	// them and needs no frame.
	__attribute__((noinline)) sector_t *SectorFrom(const node_t *node, fixed_t x, fixed_t y)
	{
		return WalkFrom(node, x, y)->sector;
	}

	__attribute__((noinline)) sector_t *SectorWithoutTable(fixed_t x, fixed_t y)
	{
		return LookUpWithoutTable(x, y)->sector;
	}
}

namespace
{
	// Whether the table was made for the current tree (never while there is none: NO_TABLE is no
	// tree); a table is never made for a tree without nodes.
	// Whatever sets a new tree drops the table; the node array's place is checked besides. The leaf
	// array and the count are only ever set together with it, so they are not checked on every
	// lookup.
	inline bool LocatorReady(const FPointLocator &l)
	{
		return l.nodes == gamenodes;
	}

	// The table's cell under (x, y); false for a point outside the table.
	inline bool CellOf(const FPointLocator &l, fixed_t x, fixed_t y, size_t &cell)
	{
		// The differences in 32 bits: one below 0 wraps to at least 2^31 less the origin, which
		// the table never reaches (BuildLocator), so it reads as far beyond the width.
		const uint32_t cx = (uint32_t(x) - uint32_t(l.orgx)) >> l.shift;
		const uint32_t cy = (uint32_t(y) - uint32_t(l.orgy)) >> l.shift;
		if (cx >= uint32_t(l.width) || cy >= uint32_t(l.height))
		{
			return false;
		}
		// In full width, so that the cell's place needs no narrowing (a table has fewer than 2^32 cells).
		cell = size_t(cy) * size_t(l.width) + size_t(cx);
		return true;
	}

	// The side test of the node the crossing stands for: the product's high half above 0.
	inline int CrossingSide(const FCrossing &c, fixed_t x, fixed_t y)
	{
		return int64_t(y - c.y) * c.dx + int64_t(c.x - x) * c.dy >= (int64_t(1) << 32);
	}

	inline int CrossingSide(const FSectorCrossing &c, fixed_t x, fixed_t y)
	{
		return int64_t(y) * c.dx - int64_t(x) * c.dy >= c.limit;
	}

	// The table's walk for the point: a leaf, or a node of the level's tree to walk on from (the
	// root for a point outside the table). The table's cells are counted from its own origin, so a
	// blockmap changed since it was made only leaves points outside it to the walk from the root;
	// the blockmap's loader makes it again all the same.
	// first(cell) gives the first step of a cell, crossing(step) the crossing of a crossing step.
	template<class First, class Crossing>
	inline uint32_t LastStep(const FPointLocator &l, First first, Crossing crossing, fixed_t x, fixed_t y)
	{
		size_t cell;
		if (!CellOf(l, x, y, cell))
		{
			return (uint32_t(numgamenodes - 1) << 2) | STEP_NODE;
		}
		uint32_t step = first(cell);
		while ((step & 3) == STEP_CROSSING)
		{
			const auto &c = crossing(step);
			step = c.next[CrossingSide(c, x, y)];
		}
		return step;
	}
}

subsector_t *P_PointInSubsector(fixed_t x, fixed_t y)
{
	const FPointLocator &l = Locator;
	if (!LocatorReady(l))
	{
		return LookUpWithoutTable(x, y);
	}
	uint32_t step = LastStep(l, [&l](size_t cell) { return l.start[unsigned(cell)]; },
		[&l](uint32_t step) -> const FCrossing & { return l.crossing[step >> 2]; }, x, y);
	if ((step & 3) == STEP_LEAF)
	{
		return gamesubsectors + (step >> 2);
	}
	return WalkFrom(gamenodes + (step >> 2), x, y);
}

sector_t *P_PointInSector(fixed_t x, fixed_t y)
{
	const FPointLocator &l = Locator;
	if (!LocatorReady(l))
	{
		return SectorWithoutTable(x, y);
	}
	const FSectorCell *cells = l.sectorCells.data();
	uint32_t step = LastStep(l, [cells](size_t cell) { return cells[cell].first; },
		[cells](uint32_t step) -> const FSectorCrossing & {
			return *reinterpret_cast<const FSectorCrossing *>(reinterpret_cast<const char *>(cells) + (step - STEP_CROSSING));
		}, x, y);
	if ((step & 3) == STEP_SECTOR)
	{
		return (sector_t *)(l.sectorBase + (step - STEP_SECTOR));
	}
	if ((step & 3) == STEP_LEAF)
	{
		return l.leafSector[step >> 2];
	}
	return SectorFrom(gamenodes + (step >> 2), x, y);
}


bool P_CheckNodeTree(const node_t *nodes, int numnodes, const subsector_t *subsectors, int numsubsectors)
{
	if (numsubsectors <= 0 || subsectors == nullptr)
	{
		return false;
	}
	if (numnodes <= 0)
	{
		return true;
	}
	if (nodes == nullptr)
	{
		return false;
	}

	// The root is the last node; every node may be the child of one node only, and the root of
	// none, which leaves no way round in a circle from the root.
	TArray<BYTE> used;
	used.Resize(numnodes);
	memset(&used[0], 0, numnodes);
	used[numnodes - 1] = 1;

	for (int i = 0; i < numnodes; ++i)
	{
		for (int j = 0; j < 2; ++j)
		{
			const void *child = nodes[i].children[j];
			if (IsSubsectorChild(child))
			{
				const BYTE *p = (const BYTE *)child - 1;
				const BYTE *base = (const BYTE *)subsectors;
				if (p < base || p >= base + sizeof(subsector_t) * numsubsectors ||
					(p - base) % sizeof(subsector_t) != 0)
				{
					return false;
				}
			}
			else
			{
				const BYTE *p = (const BYTE *)child;
				const BYTE *base = (const BYTE *)nodes;
				if (p < base || p >= base + sizeof(node_t) * numnodes || (p - base) % sizeof(node_t) != 0)
				{
					return false;
				}
				size_t index = (p - base) / sizeof(node_t);
				if (used[index])
				{
					return false;
				}
				used[index] = 1;
			}
		}
	}
	return true;
}

// The undetermined leaves take the render sector of a neighbour across a partner seg, as far as
// it spreads. The result is that of walking the undetermined leaves again and again, from the last
// to the first, each taking from the first of its segs whose partner's leaf has a render sector by
// then, until a walk takes none; the leaves cut off entirely keep their own sector. Doing those
// walks would take one walk per leaf of a long chain, so each leaf is visited only when a
// neighbour has taken, at the walk and place in it where the walks would have taken it.
static void SpreadRenderSectors(const TArray<subsector_t *> &undetermined)
{
	const unsigned count = undetermined.Size();
	if (count == 0)
	{
		return;
	}
	// The leaves that become ready to take when a leaf takes: its neighbours across partner segs.
	std::vector<unsigned> waitingFirst(numsubsectors + 1, 0), waiting;
	auto partnerLeaf = [](const seg_t &seg) -> subsector_t * {
		DWORD partner = glsegextras[&seg - segs].PartnerSeg;
		return partner == NO_PARTNER ? nullptr : glsegextras[partner].Subsector;
	};
	auto leafIndex = [](const subsector_t *ss) -> int {
		return ss >= subsectors && ss < subsectors + numsubsectors ? int(ss - subsectors) : -1;
	};
	for (int pass = 0; pass < 2; ++pass)
	{
		for (unsigned i = 0; i < count; ++i)
		{
			const subsector_t *ss = undetermined[i];
			for (DWORD j = 0; j < ss->numlines; ++j)
			{
				int other = leafIndex(partnerLeaf(ss->firstline[j]));
				if (other < 0) continue;
				if (pass == 0) waitingFirst[other + 1]++;
				else waiting[waitingFirst[other]++] = unsigned(ss - subsectors);
			}
		}
		if (pass == 0)
		{
			for (int i = 0; i < numsubsectors; ++i) waitingFirst[i + 1] += waitingFirst[i];
			waiting.resize(waitingFirst[numsubsectors]);
		}
		else
		{
			// The fill moved every start to the next one's.
			for (int i = numsubsectors; i > 0; --i) waitingFirst[i] = waitingFirst[i - 1];
			waitingFirst[0] = 0;
		}
	}

	// A visit in walk w to the leaf of index i comes before every visit of a later walk and, in
	// the same walk, before the visits to leaves of lower index (the walk runs backwards).
	typedef std::pair<unsigned, int> visit_t;	// walk, minus the leaf's index
	std::priority_queue<visit_t, std::vector<visit_t>, std::greater<visit_t>> visits;
	for (unsigned i = 0; i < count; ++i)
	{
		const subsector_t *ss = undetermined[i];
		for (DWORD j = 0; j < ss->numlines; ++j)
		{
			const subsector_t *other = partnerLeaf(ss->firstline[j]);
			if (other != nullptr && other->render_sector != nullptr)
			{
				visits.push(visit_t(1, -int(ss - subsectors)));
				break;
			}
		}
	}
	while (!visits.empty())
	{
		visit_t visit = visits.top();
		visits.pop();
		subsector_t *ss = &subsectors[-visit.second];
		if (ss->render_sector != nullptr)
		{
			continue;
		}
		// Every leaf that has taken by now took at an earlier visit, as in the walks.
		for (DWORD j = 0; j < ss->numlines; ++j)
		{
			const subsector_t *other = partnerLeaf(ss->firstline[j]);
			if (other != nullptr && other->render_sector != nullptr)
			{
				ss->render_sector = other->render_sector;
				break;
			}
		}
		const int index = -visit.second;
		for (unsigned k = waitingFirst[index]; k < waitingFirst[index + 1]; ++k)
		{
			const int next = int(waiting[k]);
			if (subsectors[next].render_sector == nullptr)
			{
				// Later in this walk when it comes after this leaf, else in the next walk.
				visits.push(visit_t(next < index ? visit.first : visit.first + 1, -next));
			}
		}
	}
	// Cut off entirely: each keeps its own sector.
	for (unsigned i = 0; i < count; ++i)
	{
		if (undetermined[i]->render_sector == nullptr)
		{
			undetermined[i]->render_sector = undetermined[i]->sector;
		}
	}
}

void P_SetRenderSector()
{
	if (glsegextras == nullptr)
	{
		for (int i = 0; i < numsubsectors; ++i)
		{
			subsectors[i].render_sector = subsectors[i].sector;
		}
		return;
	}

	// Partners must be mutual and in range; a seg of a line whose partner lost its own partner
	// loses its partner too.
	for (int i = 0; i < numsegs; ++i)
	{
		DWORD &partner = glsegextras[i].PartnerSeg;
		if (int(partner) < 0 || partner >= DWORD(numsegs))
		{
			partner = NO_PARTNER;
		}
		if (segs[i].linedef != nullptr && partner != NO_PARTNER && glsegextras[partner].PartnerSeg == NO_PARTNER)
		{
			glsegextras[partner].PartnerSeg = NO_PARTNER;
			partner = NO_PARTNER;
		}
	}
	for (int i = 0; i < numsegs; ++i)
	{
		DWORD partner = glsegextras[i].PartnerSeg;
		if (partner != NO_PARTNER && glsegextras[partner].PartnerSeg != DWORD(i))
		{
			glsegextras[i].PartnerSeg = NO_PARTNER;
		}
	}

	TArray<subsector_t *> undetermined;

	for (int i = 0; i < numsubsectors; ++i)
	{
		subsector_t *ss = &subsectors[i];
		seg_t *first = ss->firstline;

		ss->flags |= SSECF_DEGENERATE;
		for (DWORD j = 2; j < ss->numlines; ++j)
		{
			if (!PointOnLine(first[j].v1->x, first[j].v1->y, first->v1->x, first->v1->y,
				first->v2->x - first->v1->x, first->v2->y - first->v1->y))
			{
				ss->flags &= ~SSECF_DEGENERATE;
				break;
			}
		}

		// A seg bounding a sector decides; segs with the same sector on both sides do not.
		ss->render_sector = nullptr;
		for (DWORD j = 0; j < ss->numlines; ++j)
		{
			seg_t *seg = &first[j];
			if (seg->sidedef == nullptr)
			{
				continue;
			}
			DWORD partner = glsegextras[seg - segs].PartnerSeg;
			if (partner == NO_PARTNER || segs[partner].sidedef == nullptr ||
				segs[partner].sidedef->sector != seg->sidedef->sector)
			{
				ss->render_sector = seg->sidedef->sector;
				break;
			}
		}
		if (ss->render_sector == nullptr)
		{
			undetermined.Push(ss);
		}
	}

	SpreadRenderSectors(undetermined);
}

bool P_CheckForGLNodes()
{
	for (int i = 0; i < numsubsectors; ++i)
	{
		const subsector_t *ss = &subsectors[i];
		if (ss->numlines == 0)
		{
			continue;
		}
		const seg_t *firstseg = ss->firstline;
		const seg_t *lastseg = ss->firstline + ss->numlines - 1;

		if (firstseg->v1 != lastseg->v2)
		{
			// An open leaf: these are ordinary nodes.
			return false;
		}
		for (DWORD j = 0; j < ss->numlines; ++j)
		{
			if (firstseg[j].linedef == nullptr)
			{
				// A miniseg: GL nodes.
				return true;
			}
		}
	}

	// Every leaf closed without a single miniseg: GL nodes only when no side lacks its segs.
	int missing = CheckForMissingSegs();
	if (missing > 0)
	{
		Printf("%d missing segs counted\nThe BSP needs to be rebuilt.\n", missing);
	}
	return missing == 0;
}

bool P_CheckNodes(MapData *map, bool rebuilt, int buildtime)
{
	bool ret = false;
	bool loaded = false;

	if (!rebuilt && !P_CheckForGLNodes())
	{
		ret = true;
		// The play tree keeps the map's own leaves; their segs are about to go, so each leaf
		// takes its sector now.
		for (int i = 0; i < numsubsectors; ++i)
		{
			subsector_t *ss = &gamesubsectors[i];
			if (ss->numlines > 0 && ss->firstline->sidedef != nullptr)
			{
				ss->sector = ss->firstline->sidedef->sector;
			}
		}
		P_ResetPointLocator();
		nodes = nullptr;
		numnodes = 0;
		subsectors = nullptr;
		numsubsectors = 0;
		delete[] segs;
		segs = nullptr;
		numsegs = 0;
		// Extras of the map's own nodes go with their segs; the GL tree brings its own.
		delete[] glsegextras;
		glsegextras = nullptr;

		loaded = P_LoadGLNodes(map);
		if (!loaded)
		{
			uint32_t startTime = I_FPSTime();
			TArray<FNodeBuilder::FPolyStart> polyspots, anchors;
			P_GetPolySpots(map, polyspots, anchors);

			FNodeBuilder::FLevel leveldata =
			{
				vertexes, numvertexes,
				sides, numsides,
				lines, numlines,
				0, 0, 0, 0
			};
			leveldata.FindMapBounds();
			FNodeBuilder builder(leveldata, polyspots, anchors, true);
			delete[] vertexes;
			builder.Extract(nodes, numnodes, segs, glsegextras, numsegs, subsectors, numsubsectors,
				vertexes, numvertexes);
			uint32_t endTime = I_FPSTime();
			DPrintf("BSP generation took %.3f sec (%d segs)\n", (endTime - startTime) * 0.001, numsegs);
			buildtime = int(endTime - startTime);
		}
	}

	if (!loaded)
	{
		// Built (here or by the loader), or the map's own GL nodes: worth caching when slow to
		// make. Imported Build maps are never cached.
		if (level.maptype != MAPTYPE_BUILD && gl_cachenodes && buildtime / 1000.f >= gl_cachetime)
		{
			DPrintf("Caching nodes\n");
			CreateCachedNodes(map);
		}
		else
		{
			DPrintf("Not caching nodes (time = %f)\n", buildtime / 1000.f);
		}
	}

	if (gamenodes == nullptr)
	{
		gamenodes = nodes;
		numgamenodes = numnodes;
		P_ResetPointLocator();
		gamesubsectors = subsectors;
		numgamesubsectors = numsubsectors;
	}
	return ret;
}
