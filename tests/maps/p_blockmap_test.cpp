// The blockmap (built from lines, loaded, checked) and the reject table.

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "m_bbox.h"
#include "p_blockmap.h"
#include "p_setup.h"
#include "r_defs.h"
#include "r_state.h"
#include "support/consolecapture.h"
#include "support/levelloader.h"
#include "support/mapbuilder.h"

using namespace testsupport;

namespace
{

// A level of bare lines (whole map units) for the builder; freed with the level.
void MakeLines(const std::vector<std::vector<int>> &segs)
{
	FreeTestLevel();
	numvertexes = int(segs.size() * 2);
	vertexes = new vertex_t[numvertexes];
	numlines = int(segs.size());
	lines = new line_t[numlines]();
	for (int i = 0; i < numlines; i++)
	{
		vertexes[i * 2].x = segs[i][0] << 16;
		vertexes[i * 2].y = segs[i][1] << 16;
		vertexes[i * 2 + 1].x = segs[i][2] << 16;
		vertexes[i * 2 + 1].y = segs[i][3] << 16;
		lines[i].v1 = &vertexes[i * 2];
		lines[i].v2 = &vertexes[i * 2 + 1];
	}
}

void SetLineBoxes()
{
	for (int i = 0; i < numlines; i++)
	{
		line_t &ld = lines[i];
		ld.bbox[BOXLEFT] = std::min(ld.v1->x, ld.v2->x);
		ld.bbox[BOXRIGHT] = std::max(ld.v1->x, ld.v2->x);
		ld.bbox[BOXBOTTOM] = std::min(ld.v1->y, ld.v2->y);
		ld.bbox[BOXTOP] = std::max(ld.v1->y, ld.v2->y);
		ld.validcount = 0;
	}
}

// The cells (column, row) whose list holds the line, in row-major order.
std::vector<std::pair<int, int>> CellsOf(int line)
{
	std::vector<std::pair<int, int>> cells;
	const int width = blockmaplump[2], height = blockmaplump[3];
	for (int y = 0; y < height; y++)
	{
		for (int x = 0; x < width; x++)
		{
			for (int *l = blockmaplump + blockmaplump[4 + y * width + x] + 1; *l != -1; l++)
			{
				if (*l == line) cells.push_back({ x, y });
			}
		}
	}
	return cells;
}

typedef std::vector<std::pair<int, int>> Cells;

TEST(BuildBlockmap, LinesLandInTheCellsTheyCross)
{
	// Each row: the lines (the first one is measured; the others only widen the grid) and the
	// cells the first one must land in.
	struct Case { const char *name; std::vector<std::vector<int>> lines; Cells cells; };
	const Case cases[] = {
		{ "horizontal 0 to 300", { { 0, 10, 300, 10 } }, { { 0, 0 }, { 1, 0 }, { 2, 0 } } },
		{ "one cell", { { 10, 10, 20, 100 }, { 0, 0, 500, 500 } }, { { 0, 0 } } },
		{ "vertical down", { { 10, 300, 10, 0 } }, { { 0, 0 }, { 0, 1 }, { 0, 2 } } },
		{ "45 degrees from a corner, x leads", { { 0, 0, 256, 256 } },
			{ { 0, 0 }, { 1, 0 }, { 1, 1 }, { 2, 1 }, { 2, 2 } } },
		{ "45 degrees off the corner, y leads", { { 10, 20, 266, 276 }, { 0, 0, 0, 0 } },
			{ { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 2 }, { 2, 2 } } },
		{ "shallow, backwards", { { 300, 200, 0, 0 } }, { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 2, 1 } } },
	};
	for (const Case &c : cases)
	{
		MakeLines(c.lines);
		P_CreateBlockMap();
		Cells got = CellsOf(0);
		EXPECT_EQ(got, c.cells) << c.name;
	}
	FreeTestLevel();
}

TEST(BuildBlockmap, HeaderAndSharedEmptyLists)
{
	MakeLines({ { -100, 50, 200, 50 }, { -100, 400, -100, 450 } });
	P_CreateBlockMap();
	EXPECT_EQ(blockmaplump[0], -100);
	EXPECT_EQ(blockmaplump[1], 50);
	EXPECT_EQ(blockmaplump[2], 3);
	EXPECT_EQ(blockmaplump[3], 4);
	// Every cell without a line shares one list, 0 then -1.
	const int empty = blockmaplump[4 + 3];
	for (int cell : { 3, 4, 5, 7, 8, 10, 11 }) EXPECT_EQ(blockmaplump[4 + cell], empty) << cell;
	EXPECT_NE(blockmaplump[4 + 6], empty);
	EXPECT_EQ(blockmaplump[4 + 6], blockmaplump[4 + 9]) << "both hold line 1 only";
	EXPECT_EQ(blockmaplump[empty], 0);
	EXPECT_EQ(blockmaplump[empty + 1], -1);
	FreeTestLevel();
}

// Every word of every list against the box of its line, or against every point for a line in
// moving: the line numbers that failed, "" when none did.
std::string WrongLineBoxes(const std::vector<bool> &moving)
{
	const FBlockLineBox *boxes = P_BlockmapLineBoxes();
	std::string wrong;
	for (int cell = 0; cell < bmapwidth * bmapheight; cell++)
	{
		for (int *l = blockmaplump + blockmap[cell] + 1; *l != -1; l++)
		{
			const FBlockLineBox &b = boxes[l - blockmaplump];
			const line_t &ld = lines[*l];
			bool ok = moving[size_t(*l)]
				? b.left == FIXED_MIN && b.right == FIXED_MAX && b.bottom == FIXED_MIN && b.top == FIXED_MAX
				: b.left == ld.bbox[BOXLEFT] && b.right == ld.bbox[BOXRIGHT] && b.bottom == ld.bbox[BOXBOTTOM]
					&& b.top == ld.bbox[BOXTOP];
			if (!ok) wrong += std::to_string(*l) + " ";
		}
	}
	return wrong;
}

// A line box overlaps an open box when each side lies beyond the other's opposite side, strictly,
// at every value a side can take: boxes that only touch do not overlap, and a box that takes every
// point (a line that can move) overlaps any box that has room inside.
TEST(BlockmapLineBoxes, OverlapIsStrictOnEverySideAtEveryValue)
{
	const fixed_t lo = FIXED_MIN, hi = FIXED_MAX;
	struct Case
	{
		FBlockLineBox line;
		fixed_t l, r, b, t;
		bool overlaps;
	} cases[] = {
		{ { 0, 10, 0, 10 }, 5, 15, 5, 15, true },
		{ { 0, 10, 0, 10 }, 10, 20, 0, 10, false },	// touching on the right
		{ { 0, 10, 0, 10 }, -10, 0, 0, 10, false },	// touching on the left
		{ { 0, 10, 0, 10 }, 0, 10, 10, 20, false },	// touching above
		{ { 0, 10, 0, 10 }, 0, 10, -10, 0, false },	// touching below
		{ { 5, 5, 0, 10 }, 0, 10, 0, 10, true },	// a line along an axis
		{ { 0, 0, 0, 10 }, 0, 10, 0, 10, false },	// along the box's edge
		{ { lo, hi, lo, hi }, -1, 1, -1, 1, true },
		{ { lo, hi, lo, hi }, lo, hi, lo, hi, true },
		{ { lo, hi, lo, hi }, lo, lo, 0, 1, false },	// a box with no room inside
		{ { lo, lo, lo, lo }, lo, hi, lo, hi, false },
		{ { hi, hi, hi, hi }, lo, hi, lo, hi, false },
		{ { lo, lo + 1, hi - 1, hi }, lo, hi, lo, hi, true },
		{ { -1, 0, -1, 0 }, lo, hi, lo, hi, true },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(c.line.Overlaps(c.l, c.r, c.b, c.t), c.overlaps)
			<< "line " << c.line.left << ".." << c.line.right << " x " << c.line.bottom << ".." << c.line.top
			<< ", box " << c.l << ".." << c.r << " x " << c.b << ".." << c.t;
	}
}

TEST(BlockmapLineBoxes, EveryWordHoldsItsLinesBoxUntilTheLineMayMove)
{
	MakeLines({ { 0, 10, 300, 10 }, { 10, 10, 20, 100 }, { 250, 0, 260, 400 } });
	SetLineBoxes();
	P_CreateBlockMap();
	P_SetBlockMapGlobals();
	EXPECT_EQ(WrongLineBoxes({ false, false, false }), "");

	// A line that can move takes every point from the next walk on; the others keep their boxes.
	P_LineMayMove(&lines[2]);
	EXPECT_EQ(WrongLineBoxes({ false, false, true }), "");
	line_t stray = {};
	P_LineMayMove(&stray);	// in no list: nothing changes
	EXPECT_EQ(WrongLineBoxes({ false, false, true }), "");

	// A blockmap set up anew (a new level) starts with every line still.
	P_SetBlockMapGlobals();
	EXPECT_EQ(WrongLineBoxes({ false, false, false }), "");
	FreeTestLevel();
}

// The index tells whether every line it copied starts within 8,192 units of each cell listing it
// and none can move (where the short traces' side tests need no check of the distance, nor look
// for copies standing for moving lines): not once a long line starts farther away, nor once a
// line may move.
TEST(BlockmapLineIndex, KnowsWhetherCopiedLinesStartNearTheirCells)
{
	const struct
	{
		int x1, y1, x2, y2;
		bool near;
	} cases[] = {
		{ 0, 300, 8000, 300, true },		// its last cell starts 7,936 units from it
		{ 0, 300, 0, 8000, true },
		{ 9000, 300, 0, 300, false },		// listed in the cell at the origin, 9,000 units off
		{ 0, -9000, 0, 300, false },		// the same along y
	};
	for (const auto &c : cases)
	{
		MakeLines({ { 0, 10, 300, 10 }, { 10, 10, 20, 100 }, { c.x1, c.y1, c.x2, c.y2 } });
		SetLineBoxes();
		P_CreateBlockMap();
		P_SetBlockMapGlobals();
		EXPECT_EQ(P_BlockmapLineIndex().shapesStillNearCells, c.near) << c.x1 << "," << c.y1;
		P_LineMayMove(&lines[2]);
		EXPECT_FALSE(P_BlockmapLineIndex().shapesStillNearCells) << c.x1 << "," << c.y1 << " moving";
		FreeTestLevel();
	}
}

// The walk of the lines near a box against reading every list in full: the same lines, in the
// same order, with the same stamps, for boxes anywhere (in cells, across them, on the edges of
// the masks' parts, off the grid). Each visited line is stamped and reported once, as the
// position check does.
struct WalkResult
{
	std::vector<int> order;		// line numbers as reported
	std::vector<int> stamps;	// validcount of every line afterwards
};

// The cells of a box as the position check finds them.
struct BoxCells { int x1, x2, y1, y2; };
BoxCells CellsOfBox(fixed_t l, fixed_t r, fixed_t b, fixed_t t)
{
	auto cell = [](fixed_t v, int neg) { int c = v >> 23; return c <= neg ? c & 0x1FF : c; };
	return { cell(l - bmaporgx, bmapnegx), cell(r - bmaporgx, bmapnegx), cell(b - bmaporgy, bmapnegy),
		cell(t - bmaporgy, bmapnegy) };
}

// Cells with polyobjects are left to the caller; the walks here pass over every fifth one instead.
bool SkippedCell(int cx, int cy)
{
	return (cx * 3 + cy) % 5 == 0;
}

// near: through the walk made for ranges of one or two cells each way in the grid (which takes
// any other range as well); told: that walk is also told when the range is such a one, as the
// position check tells it.
WalkResult WalkWithMasks(fixed_t l, fixed_t r, fixed_t b, fixed_t t, bool near, bool told = false)
{
	WalkResult res;
	validcount++;
	const BoxCells c = CellsOfBox(l, r, b, t);
	auto visit = [&](const int *word) {
		line_t &ld = lines[*word];
		if (ld.validcount != validcount)
		{
			ld.validcount = validcount;
			res.order.push_back(*word);
		}
	};
	if (near)
	{
		// Cells taken modulo the grid's width may come in either order.
		const bool inGrid = told && unsigned(c.x2 - c.x1) <= 1 && unsigned(c.y2 - c.y1) <= 1 && c.x1 >= 0
			&& c.y1 >= 0 && c.x2 < bmapwidth && c.y2 < bmapheight;
		P_BlockmapLineIndex().WalkNearBox(c.x1, c.x2, c.y1, c.y2, l, r, b, t, SkippedCell,
			[](const FBlockLineEntry &) { return true; }, visit, [](int) {}, inGrid);
	}
	else
	{
		P_BlockmapLineIndex().WalkBox(c.x1, c.x2, c.y1, c.y2, l, r, b, t, SkippedCell, visit);
	}
	for (int i = 0; i < numlines; i++) res.stamps.push_back(lines[i].validcount);
	return res;
}

// Every list read through, every line tested with its own box (every point when it may move).
WalkResult WalkEveryList(fixed_t l, fixed_t r, fixed_t b, fixed_t t, const std::vector<bool> &moving)
{
	WalkResult res;
	validcount++;
	const BoxCells c = CellsOfBox(l, r, b, t);
	for (int cy = c.y1; cy <= c.y2; cy++)
	{
		for (int cx = c.x1; cx <= c.x2; cx++)
		{
			if (cx < 0 || cx >= bmapwidth || cy < 0 || cy >= bmapheight || SkippedCell(cx, cy)) continue;
			for (const int *word = blockmaplump + blockmap[cy * bmapwidth + cx] + 1; *word != -1; word++)
			{
				line_t &ld = lines[*word];
				const bool near = moving[size_t(*word)] || (r > ld.bbox[BOXLEFT] && l < ld.bbox[BOXRIGHT]
					&& t > ld.bbox[BOXBOTTOM] && b < ld.bbox[BOXTOP]);
				if (near && ld.validcount != validcount)
				{
					ld.validcount = validcount;
					res.order.push_back(*word);
				}
			}
		}
	}
	for (int i = 0; i < numlines; i++) res.stamps.push_back(lines[i].validcount);
	return res;
}

// Random boxes around the area: sides on any unit, on the masks' 16-unit parts and on cell
// edges, sizes from a point to wider than several cells. Returns the first box whose walks
// differ, "" when none does.
std::string CompareWalks(unsigned seed, int count, int minx, int maxx, int miny, int maxy,
	const std::vector<bool> &moving)
{
	unsigned state = seed;
	auto next = [&](int n) { state = state * 1103515245u + 12345u; return int((state >> 8) % unsigned(n)); };
	auto coord = [&](int lo, int hi) {
		int v = lo + next(hi - lo + 1);
		switch (next(4))
		{
		case 0: v &= ~7; break;
		case 1: v &= ~127; break;
		default: break;
		}
		return fixed_t(v) << FRACBITS | (next(3) == 0 ? next(FRACUNIT) : 0);
	};
	for (int i = 0; i < count; i++)
	{
		const fixed_t x = coord(minx - 200, maxx + 200), y = coord(miny - 200, maxy + 200);
		const int sizes[] = { 0, 1, 16, 20, 32, 64, 200, 400 };
		const fixed_t w = sizes[next(8)] * FRACUNIT + next(3) * 7, h = sizes[next(8)] * FRACUNIT;
		const fixed_t l = x, r = fixed_t(std::min<int64_t>(int64_t(x) + w, INT32_MAX));
		const fixed_t b = y, t = fixed_t(std::min<int64_t>(int64_t(y) + h, INT32_MAX));
		std::vector<int> before;
		for (int j = 0; j < numlines; j++) before.push_back(lines[j].validcount);
		// Each walk starts from the same stamps and stamps with the same number.
		const WalkResult masked = WalkWithMasks(l, r, b, t, false);
		validcount -= 1;
		for (int j = 0; j < numlines; j++) lines[j].validcount = before[size_t(j)];
		const WalkResult near = WalkWithMasks(l, r, b, t, true);
		validcount -= 1;
		for (int j = 0; j < numlines; j++) lines[j].validcount = before[size_t(j)];
		const WalkResult told = WalkWithMasks(l, r, b, t, true, true);
		validcount -= 1;
		for (int j = 0; j < numlines; j++) lines[j].validcount = before[size_t(j)];
		const WalkResult plain = WalkEveryList(l, r, b, t, moving);
		for (const WalkResult *walked : { &masked, &near, &told })
		{
			if (walked->order != plain.order || walked->stamps != plain.stamps)
			{
				return std::string(walked == &near ? "near " : walked == &told ? "told " : "") + "box "
					+ std::to_string(l) + " "
					+ std::to_string(r) + " " + std::to_string(b) + " " + std::to_string(t);
			}
		}
	}
	return "";
}

TEST(BlockmapLineIndex, WalkMatchesReadingEveryListOnABuiltBlockmap)
{
	// Walls, slopes both ways and long lines crossing many cells, some of them moving.
	std::vector<std::vector<int>> segs;
	unsigned state = 7;
	auto next = [&](int n) { state = state * 1103515245u + 12345u; return int((state >> 8) % unsigned(n)); };
	for (int i = 0; i < 400; i++)
	{
		const int x = next(1000), y = next(800);
		switch (i % 4)
		{
		case 0: segs.push_back({ x, y, x + next(300), y }); break;
		case 1: segs.push_back({ x, y, x, y - next(300) }); break;
		case 2: segs.push_back({ x, y, x + next(64) - 32, y + next(64) - 32 }); break;
		default: segs.push_back({ x, y, next(1000), next(800) }); break;
		}
	}
	MakeLines(segs);
	SetLineBoxes();
	P_CreateBlockMap();
	P_SetBlockMapGlobals();
	std::vector<bool> moving(size_t(numlines), false);
	EXPECT_EQ(CompareWalks(1, 4000, 0, 1000, 0, 800, moving), "");

	// Lines that may move take every point: found from every cell that lists them.
	for (int i : { 3, 50, 51, 399 })
	{
		P_LineMayMove(&lines[i]);
		moving[size_t(i)] = true;
	}
	EXPECT_EQ(CompareWalks(2, 4000, 0, 1000, 0, 800, moving), "");
	FreeTestLevel();
}

// The entries of the cell blocks carry their lines' numbers with the signs of their directions
// (the side tests rebuild the vertices from them) and whether they lie along an axis, and an
// entry the caller does not keep is neither asked for nor visited.
TEST(BlockmapLineIndex, EntriesCarryTheirLinesDirectionsAndKeepFilters)
{
	// Sloped both ways and in every direction, and along both axes both ways; last, one along an
	// axis too long for its box's side to be measured in 31 bits, which is not taken for one.
	MakeLines({ { 10, 10, 90, 60 }, { 90, 60, 10, 10 }, { 10, 60, 90, 10 }, { 90, 10, 10, 60 }, { 20, 100, 20, 200 },
		{ 30, 200, 30, 100 }, { 0, 150, 300, 150 }, { 300, 160, 0, 160 }, { -20000, 300, 20000, 300 } });
	SetLineBoxes();
	for (int i = 0; i < numlines; i++)
	{
		lines[i].dx = lines[i].v2->x - lines[i].v1->x;
		lines[i].dy = lines[i].v2->y - lines[i].v1->y;
	}
	P_CreateBlockMap();
	P_SetBlockMapGlobals();
	std::vector<int> offered, asked, visited;
	const fixed_t l = -(1 << 16), r = 400 << 16, b = -(1 << 16), t = 400 << 16;
	P_BlockmapLineIndex().WalkBox(0, bmapwidth - 1, 0, bmapheight - 1, l, r, b, t, [](int, int) { return false; },
		[&](const FBlockLineEntry &e) {
			const line_t &ld = lines[e.Line()];
			EXPECT_EQ(e.GoesLeft(), ld.dx < 0) << "line " << e.Line();
			EXPECT_EQ(e.GoesDown(), ld.dy < 0) << "line " << e.Line();
			EXPECT_EQ(e.AlongAxis(), e.Line() >= 4 && e.Line() < 8) << "line " << e.Line();
			offered.push_back(e.Line());
			return e.Line() % 2 == 0;
		},
		[&](const int *word) { visited.push_back(*word); }, [&](int line) { asked.push_back(line); });
	for (int i = 0; i < numlines; i++)
	{
		const bool kept = i % 2 == 0;
		EXPECT_NE(std::find(offered.begin(), offered.end(), i), offered.end()) << "line " << i;
		EXPECT_EQ(std::find(visited.begin(), visited.end(), i) != visited.end(), kept) << "line " << i;
		EXPECT_EQ(std::find(asked.begin(), asked.end(), i) != asked.end(), kept) << "line " << i;
	}
	FreeTestLevel();
}

// What keep says of an entry reaches a visit that takes it: Meets is told, a line kept with Test is
// not, one kept Out is not visited; a list read in full (more lines than a cell block holds) is
// never told, as keep never saw its entries.
TEST(BlockmapLineIndex, VisitsAreToldWhichLinesKeepFoundMeeting)
{
	struct Case
	{
		int lines;			// short lines side by side in the first cell
		bool fullList;		// too many for a cell block
	};
	for (const Case c : { Case{ 9, false }, Case{ FBlockCellMasks::MaxLines + 1, true } })
	{
		std::vector<std::vector<int>> segs;
		for (int i = 0; i < c.lines; i++)
		{
			segs.push_back({ 1 + i, 10, 1 + i, 20 + i % 7 });
		}
		MakeLines(segs);
		SetLineBoxes();
		P_CreateBlockMap();
		P_SetBlockMapGlobals();
		std::vector<std::pair<int, bool>> visited;
		const fixed_t l = -(1 << 16), r = 400 << 16, b = -(1 << 16), t = 400 << 16;
		P_BlockmapLineIndex().WalkBox(0, bmapwidth - 1, 0, bmapheight - 1, l, r, b, t, [](int, int) { return false; },
			[](const FBlockLineEntry &e) {
				return e.Line() % 3 == 0 ? FBlockLineVerdict::Out
					: e.Line() % 3 == 1 ? FBlockLineVerdict::Test : FBlockLineVerdict::Meets;
			},
			[&](const int *word, bool meets) { visited.emplace_back(*word, meets); }, [](int) {});
		std::vector<std::pair<int, bool>> expected;
		for (int i = 0; i < c.lines; i++)
		{
			if (c.fullList)
			{
				expected.emplace_back(i, false);
			}
			else if (i % 3 != 0)
			{
				expected.emplace_back(i, i % 3 == 2);
			}
		}
		EXPECT_EQ(visited, expected) << c.lines << " lines";
		FreeTestLevel();
	}
}

TEST(BlockmapLineIndex, WalkMatchesReadingEveryListOnALoadedBlockmap)
{
	// A lump may list anything: a line in a cell far from it, a line twice in one list, lists
	// shared by cells, and lists longer than the masks hold. 300 columns make the far cells
	// reachable only through the wrap of large maps.
	std::vector<std::vector<int>> segs;
	for (int i = 0; i < 100; i++)
	{
		const int x = -20000 + i * 380;
		segs.push_back({ x, 40 + i, x + 50 + i, 200 - i });
	}
	segs.push_back({ -20000, 0, 18000, 250 });
	MakeLines(segs);
	SetLineBoxes();
	const int columns = 300, rows = 2;
	std::vector<int> lump = { -20000, 0, columns, rows };
	lump.resize(size_t(4 + columns * rows));
	auto addlist = [&](const std::vector<int> &list) {
		const int at = int(lump.size());
		lump.push_back(0);
		lump.insert(lump.end(), list.begin(), list.end());
		lump.push_back(-1);
		return at;
	};
	std::vector<int> every;
	for (int i = 0; i < numlines; i++) every.push_back(i);
	const int all = addlist(every);
	const int few = addlist({ 7, 100, 7, 3 });
	const int empty = addlist({});
	for (int cell = 0; cell < columns * rows; cell++)
	{
		const int x = -20000 + (cell % columns) * 128;
		std::vector<int> mine;
		for (int i = 0; i < numlines; i++)
		{
			if (lines[i].bbox[BOXLEFT] >> FRACBITS < x + 128 && lines[i].bbox[BOXRIGHT] >> FRACBITS >= x) mine.push_back(i);
		}
		lump[size_t(4 + cell)] = cell % 17 == 0 ? all : cell % 17 == 1 ? few : cell % 17 == 2 ? empty : addlist(mine);
	}
	delete[] blockmaplump;
	blockmaplump = new int[lump.size()];
	std::copy(lump.begin(), lump.end(), blockmaplump);
	P_SetBlockMapGlobals();
	std::vector<bool> moving(size_t(numlines), false);
	EXPECT_EQ(CompareWalks(3, 6000, -20000, 18400, 0, 256, moving), "");
	P_LineMayMove(&lines[7]);
	moving[7] = true;
	EXPECT_EQ(CompareWalks(4, 6000, -20000, 18400, 0, 256, moving), "");
	FreeTestLevel();
}

// A list may start in the middle of another's: the cell that does is judged by the lines from
// its start on. Line 0 starts near the first cell only, line 1 near both ends of 80 columns.
TEST(BlockmapLineIndex, ListsSharingTheirEndsAreJudgedByTheirOwnLines)
{
	const struct
	{
		int lastCellSkips;	// the words of the shared list the last cell's list starts after
		bool near;
	} cases[] = {
		{ 1, true },	// it lists line 1 only
		{ 0, false },	// it lists line 0 too, 10,112 units off
	};
	for (const auto &c : cases)
	{
		MakeLines({ { 100, 10, 200, 10 }, { 5000, 10, 5100, 10 } });
		SetLineBoxes();
		const int columns = 80;
		std::vector<int> lump = { 0, 0, columns, 1 };
		lump.resize(size_t(4 + columns), 4 + columns);	// an empty list
		lump.insert(lump.end(), { 0, -1 });
		const int shared = int(lump.size());
		lump.insert(lump.end(), { 0, 0, 1, -1 });
		lump[4] = shared;
		lump[size_t(4 + columns - 1)] = shared + c.lastCellSkips;
		delete[] blockmaplump;
		blockmaplump = new int[lump.size()];
		std::copy(lump.begin(), lump.end(), blockmaplump);
		P_SetBlockMapGlobals();
		EXPECT_EQ(P_BlockmapLineIndex().shapesStillNearCells, c.near) << c.lastCellSkips;
		EXPECT_EQ(WrongLineBoxes({ false, false }), "") << c.lastCellSkips;
		P_LineMayMove(&lines[1]);
		EXPECT_FALSE(P_BlockmapLineIndex().shapesStillNearCells) << c.lastCellSkips;
		EXPECT_EQ(WrongLineBoxes({ false, true }), "") << c.lastCellSkips;
		FreeTestLevel();
	}
}

// A blockmap lump of a 1 x 1 grid whose cell lists line 0, padded with zero words to size words.
std::string OneCellBlockmap(int words, int offset = 5)
{
	LumpBytes b;
	b.U16(0).U16(0).U16(1).U16(1).U16(offset).U16(0).U16(0xFFFF);
	while ((int)b.data.size() < words * 2) b.U16(0);
	return b;
}

std::string SquareRoomWith(const std::string &lump, const std::string &data)
{
	std::vector<ArchiveEntry> lumps = SquareRoom(true).Lumps("MAP01");
	ReplaceLump(lumps, lump, data);
	return BuildWad(lumps);
}

TEST(LoadBlockmap, ReadsACheckedLumpAndRebuildsTheRest)
{
	// Each row: the lump, whether it is read as it is, and what is printed.
	struct Case { const char *name; std::string lump; bool read; const char *printed; };
	std::string lowOffset = OneCellBlockmap(8, 3);
	std::string openList = LumpBytes().U16(0).U16(0).U16(1).U16(1).U16(5).U16(0).U16(0);
	std::string badLine = LumpBytes().U16(0).U16(0).U16(1).U16(1).U16(5).U16(4).U16(0xFFFF);
	std::string shortTable = LumpBytes().U16(0).U16(0).U16(1).U16(1);
	// The cell's list is only the -1, as the last word: the walks, which skip the leading
	// entry, would start past the lump.
	std::string noLeadingEntry = LumpBytes().U16(0).U16(0).U16(1).U16(1).U16(5).U16(0xFFFF);
	const Case cases[] = {
		{ "65535 words", OneCellBlockmap(65535), true, "" },
		{ "65536 words", OneCellBlockmap(65536), false, "" },
		{ "empty", "", false, "" },
		{ "header cut short", LumpBytes().U16(0).U16(0).U16(1), false, "" },
		{ "offset at word 3", lowOffset, false, "P_VerifyBlockMap: list offset overflow\n" },
		{ "offset table past the end", shortTable, false, "P_VerifyBlockMap: block offset overflow\n" },
		{ "list without end", openList, false, "P_VerifyBlockMap: open blocklist\n" },
		{ "line out of range", badLine, false, "P_VerifyBlockMap: index >= numlines\n" },
		{ "list without a leading entry", noLeadingEntry, false, "P_VerifyBlockMap: open blocklist\n" },
		// A grid of no cells holds no wall, so nothing on the map would block.
		{ "no columns", LumpBytes().U16(0).U16(0).U16(0).U16(1).U16(0xFFFF), false, "P_VerifyBlockMap: no cells\n" },
		{ "no rows", LumpBytes().U16(0).U16(0).U16(1).U16(0).U16(0xFFFF), false, "P_VerifyBlockMap: no cells\n" },
	};
	for (const Case &c : cases)
	{
		TestLevel level({ SquareRoomWith("BLOCKMAP", c.lump) });
		ASSERT_NE(level.map, nullptr) << c.name;
		std::string out = CaptureConsole([&] { P_LoadBlockMap(level.map); });
		EXPECT_EQ(out, c.printed) << c.name;
		ASSERT_NE(blockmaplump, nullptr) << c.name;
		EXPECT_EQ(blockmap, blockmaplump + 4) << c.name;
		if (c.read)
		{
			EXPECT_EQ(bmapwidth, 1) << c.name;
			EXPECT_EQ(blockmaplump[5], 0) << c.name;
			EXPECT_EQ(blockmaplump[6], -1) << c.name;
		}
		else
		{
			// Built from the room's walls: 256 units make 3 cells each way.
			EXPECT_EQ(bmapwidth, 3) << c.name;
			EXPECT_EQ(bmapheight, 3) << c.name;
		}
		for (int i = 0; i < bmapwidth * bmapheight; i++) EXPECT_EQ(blocklinks[i], nullptr);
	}
}

// 32,000 cells all reading one list of 33,000 lines (or each starting a word later) are checked
// and indexed in time linear in the lump, not once per cell: the index is made again whenever a
// line is found to move, which a map can make happen many times. Reading every list took
// seconds.
TEST(LoadBlockmap, CellsSharingOneLongListLoadQuickly)
{
	const int columns = 32000, length = 33000;
	for (int step : { 0, 1 })
	{
		LumpBytes b;
		b.U16(0).U16(0).U16(columns).U16(1);
		for (int i = 0; i < columns; i++) b.U16(4 + columns + i * step);
		b.U16(0);
		for (int i = 0; i < length; i++) b.U16(i % 4);
		b.U16(0xFFFF);
		TestLevel level({ SquareRoomWith("BLOCKMAP", b) });
		ASSERT_NE(level.map, nullptr);
		ASSERT_GE(numlines, 4);
		const auto start = std::chrono::steady_clock::now();
		const std::string out = CaptureConsole([&] { P_LoadBlockMap(level.map); });
		ASSERT_EQ(bmapwidth, columns) << "step " << step << ": " << out;	// read, not built
		for (int line = 0; line < 4; line++)
		{
			P_LineMayMove(&lines[line]);
			P_BlockmapLineIndex();
		}
		const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		EXPECT_LT(seconds, 1.0) << "step " << step;
		const FBlockLineBox &last = P_BlockmapLineBoxes()[4 + columns + length];
		EXPECT_EQ(last.left, FIXED_MIN);
		EXPECT_EQ(last.top, FIXED_MAX);
		EXPECT_FALSE(P_BlockmapLineIndex().shapesStillNearCells);
	}
}

TEST(LoadBlockmap, OriginAndNegativeCellLimits)
{
	struct Case { int columns; int negx; };
	const Case cases[] = { { 300, -212 }, { 200, -257 }, { 256, -256 }, { 255, -257 } };
	for (const Case &c : cases)
	{
		LumpBytes b;
		b.U16(-300 & 0xFFFF).U16(40).U16(c.columns).U16(1);
		for (int i = 0; i < c.columns; i++) b.U16(4 + c.columns);
		b.U16(0).U16(0xFFFF);
		TestLevel level({ SquareRoomWith("BLOCKMAP", b) });
		P_LoadBlockMap(level.map);
		EXPECT_EQ(bmapwidth, c.columns);
		EXPECT_EQ(bmapnegx, c.negx) << c.columns;
		EXPECT_EQ(bmapnegy, -257);
		EXPECT_EQ(bmaporgx, -300 * 65536);
		EXPECT_EQ(bmaporgy, 40 * 65536);
	}
}

TEST(LoadBlockmap, ForcedNodeBuildsAndTheSettingBuildIt)
{
	TestLevel level({ SquareRoomWith("BLOCKMAP", OneCellBlockmap(8)) });
	ForceNodeBuild = true;
	P_LoadBlockMap(level.map);
	EXPECT_EQ(bmapwidth, 3);
	ForceNodeBuild = false;
	genblockmap = true;
	P_LoadBlockMap(level.map);
	EXPECT_EQ(bmapwidth, 3);
	genblockmap = false;
	P_LoadBlockMap(level.map);
	EXPECT_EQ(bmapwidth, 1);
}

TEST(Reject, SizesAndContents)
{
	// Each row: the lump's bytes, what is printed, and whether a table is kept (with its size).
	struct Case { const char *name; std::string lump; const char *printed; bool kept; };
	std::string full(1250, '\x01');
	std::string longer(2000, '\x02');
	std::string one(1249, '\x01');
	std::string few(1000, '\x01');
	const Case cases[] = {
		{ "exact", full, "", true },
		{ "longer", longer, "", true },
		{ "one byte short", one, "REJECT is 1 byte too small.\n", false },
		{ "250 bytes short", few, "REJECT is 250 bytes too small.\n", false },
		{ "all zero", std::string(1250, '\0'), "", false },
		{ "empty", "", "", false },
	};
	for (const Case &c : cases)
	{
		TestLevel level({ SquareRoomWith("REJECT", c.lump) });
		const int realsectors = numsectors;
		numsectors = 100;
		std::string out = CaptureConsole([&] { P_LoadReject(level.map, false); });
		numsectors = realsectors;
		EXPECT_EQ(out, c.printed) << c.name;
		EXPECT_EQ(rejectmatrix != nullptr, c.kept) << c.name;
		if (c.kept)
		{
			EXPECT_EQ(rejectmatrix[1249], BYTE(c.lump[0])) << c.name;
		}
	}
}

TEST(Reject, BuildMapsAndOtherNamesHaveNone)
{
	TestLevel level({ SquareRoomWith("REJECT", std::string(1, '\x01')) });
	P_LoadReject(level.map, true);
	EXPECT_EQ(rejectmatrix, nullptr);
	P_LoadReject(level.map, false);
	ASSERT_NE(rejectmatrix, nullptr) << "one sector needs one byte";
	memcpy(level.map->MapLumps[ML_REJECT].Name, "NOTREJ\0\0", 8);
	P_LoadReject(level.map, false);
	EXPECT_EQ(rejectmatrix, nullptr);
}

}

// The reject lookup reads bit (from * numsectors + to) and answers false for indices outside the
// level or without a table. Its bit index is 64 bits wide, so the index of the last pair of a
// level of 46,341 sectors (past what an int holds) is computed without wrapping.
TEST(RejectTable, ABitHidesOneSectorFromAnother)
{
	const int realsectors = numsectors;
	BYTE *realmatrix = rejectmatrix;
	numsectors = 3;
	BYTE table[2] = { 0, 0 };
	table[(1 * 3 + 2) >> 3] |= BYTE(1 << ((1 * 3 + 2) & 7));	// 2 is hidden from 1
	rejectmatrix = table;
	EXPECT_TRUE(P_RejectHides(1, 2));
	EXPECT_FALSE(P_RejectHides(2, 1));
	EXPECT_FALSE(P_RejectHides(0, 0));
	EXPECT_FALSE(P_RejectHides(-1, 2));
	EXPECT_FALSE(P_RejectHides(1, 3));
	rejectmatrix = nullptr;
	EXPECT_FALSE(P_RejectHides(1, 2));

	// The smallest level whose last index passes what an int holds. calloc maps zero pages as they
	// are touched, so the 268 MB table costs one page here.
	numsectors = 46341;
	const uint64_t last = uint64_t(46340) * 46341 + 46340;
	ASSERT_GT(last, uint64_t(INT_MAX));
	BYTE *big = static_cast<BYTE *>(calloc(size_t(last / 8 + 1), 1));
	ASSERT_NE(big, nullptr);
	big[size_t(last >> 3)] = BYTE(1 << (last & 7));
	rejectmatrix = big;
	EXPECT_TRUE(P_RejectHides(46340, 46340));
	EXPECT_FALSE(P_RejectHides(46340, 46339));
	free(big);
	rejectmatrix = realmatrix;
	numsectors = realsectors;
}
