// The blockmap and the reject table (see p_blockmap.h).

#include <algorithm>
#include <string.h>
#include <strings.h>
#include <vector>

#include "p_blockmap.h"
#include "p_nodecheck.h"
#include "m_bbox.h"
#include "p_nodes.h"
#include "p_setup.h"
#include "r_defs.h"
#include "r_state.h"
#include "m_argv.h"
#include "c_cvars.h"
#include "mapdata.h"
#include "printing.h"
#include "tarray.h"

CVAR(Bool, genblockmap, false, CVF_SERVERINFO | CVF_GLOBAL);

int *blockmaplump;
int *blockmap;
int bmapwidth, bmapheight;
fixed_t bmaporgx, bmaporgy;
int bmapnegx, bmapnegy;
FBlockNode **blocklinks;
BYTE *rejectmatrix;

bool P_RejectHides(ptrdiff_t from, ptrdiff_t to)
{
	if (rejectmatrix == nullptr || from < 0 || to < 0 || from >= numsectors || to >= numsectors)
	{
		return false;
	}
	uint64_t bit = uint64_t(from) * uint64_t(numsectors) + uint64_t(to);
	return (rejectmatrix[bit >> 3] & (1 << (bit & 7))) != 0;
}

// a * b / c with the product in 64 bits; c is never 0 here.
static inline int64_t Scale64(int a, int b, int c)
{
	return int64_t(a) * b / c;
}

//==========================================================================
//
// Building
//
//==========================================================================

// Adds line to the list of every cell it passes through. Coordinates are whole map units relative
// to the blockmap origin, so every cell index is in range.
static void AddLineToCells(TArray<int> *BlockLists, int width, int line, int x1, int y1, int x2, int y2)
{
	int bx = x1 >> 7, by = y1 >> 7;
	const int bx2 = x2 >> 7, by2 = y2 >> 7;
	const int dx = x2 - x1, dy = y2 - y1;

	auto add = [&](int x, int y) { BlockLists[x + y * width].Push(line); };

	if (bx == bx2 && by == by2)
	{
		add(bx, by);
		return;
	}
	const int xchange = dx < 0 ? -1 : 1;
	const int ychange = dy < 0 ? -1 : 1;
	if (by == by2)
	{
		for (;; bx += xchange) { add(bx, by); if (bx == bx2) break; }
		return;
	}
	if (bx == bx2)
	{
		for (;; by += ychange) { add(bx, by); if (by == by2) break; }
		return;
	}

	int adx = dx < 0 ? -dx : dx;
	const int ady = dy < 0 ? -dy : dy;
	if (adx == ady)
	{
		// A 45-degree line through a cell corner: the side it leaves the start cell by decides
		// which axis leads.
		int xb = x1 & 127, yb = y1 & 127;
		if (dx < 0) xb = 128 - xb;
		if (dy < 0) yb = 128 - yb;
		if (xb < yb) adx--;
	}

	// The stop cell of each step is where the line crosses into the next row (or column). It lies
	// between the current cell and the end cell, which the clamps only make certain: a stop outside
	// would walk past the end.
	auto clampto = [](int v, int from, int to) {
		if (from <= to) return v < from ? from : v > to ? to : v;
		return v > from ? from : v < to ? to : v;
	};
	if (adx >= ady)
	{
		const int yadd = dy < 0 ? -1 : 128;
		do
		{
			int stop = int((Scale64((by << 7) + yadd - y1, dx, dy) + x1) >> 7);
			stop = clampto(stop, bx, bx2);
			while (bx != stop)
			{
				add(bx, by);
				bx += xchange;
			}
			add(bx, by);
			by += ychange;
		} while (by != by2);
		for (;; bx += xchange) { add(bx, by); if (bx == bx2) break; }
	}
	else
	{
		const int xadd = dx < 0 ? -1 : 128;
		do
		{
			int stop = int((Scale64((bx << 7) + xadd - x1, dy, dx) + y1) >> 7);
			stop = clampto(stop, by, by2);
			while (by != stop)
			{
				add(bx, by);
				by += ychange;
			}
			add(bx, by);
			bx += xchange;
		} while (bx != bx2);
		for (;; by += ychange) { add(bx, by); if (by == by2) break; }
	}
}

static void CreateBlockMap(TArray<int> &BlockMap)
{
	int minx = 0, maxx = 0, miny = 0, maxy = 0;
	for (int i = 0; i < numvertexes; i++)
	{
		const int x = vertexes[i].x >> FRACBITS;
		const int y = vertexes[i].y >> FRACBITS;
		if (i == 0 || x < minx) minx = x;
		if (i == 0 || x > maxx) maxx = x;
		if (i == 0 || y < miny) miny = y;
		if (i == 0 || y > maxy) maxy = y;
	}

	const int width = ((maxx - minx) >> 7) + 1;
	const int height = ((maxy - miny) >> 7) + 1;

	BlockMap.Clear();
	BlockMap.Push(minx);
	BlockMap.Push(miny);
	BlockMap.Push(width);
	BlockMap.Push(height);
	BlockMap.Resize(4 + width * height);
	for (int i = 4; i < 4 + width * height; i++) BlockMap[i] = 0;

	std::vector<TArray<int>> BlockLists(width * height);
	for (int line = 0; line < numlines; line++)
	{
		const line_t *ld = &lines[line];
		AddLineToCells(BlockLists.data(), width, line,
			(ld->v1->x >> FRACBITS) - minx, (ld->v1->y >> FRACBITS) - miny,
			(ld->v2->x >> FRACBITS) - minx, (ld->v2->y >> FRACBITS) - miny);
	}

	CreatePackedBlockmap(BlockMap, BlockLists.data(), width, height);
}

void P_CreateBlockMap()
{
	TArray<int> BlockMap;
	CreateBlockMap(BlockMap);

	delete[] blockmaplump;
	blockmaplump = new int[BlockMap.Size()];
	memcpy(blockmaplump, &BlockMap[0], BlockMap.Size() * sizeof(int));
}

//==========================================================================
//
// Loading
//
//==========================================================================

bool P_VerifyBlockMap(int count)
{
	const int64_t width = blockmaplump[2];
	const int64_t height = blockmaplump[3];
	// A grid without cells holds no wall: nothing on the map would block.
	if (width <= 0 || height <= 0)
	{
		Printf(PRINT_HIGH, "P_VerifyBlockMap: no cells\n");
		return false;
	}

	// Cells may share lists, or start in the middle of another's: a word found to begin a run of
	// lines closed by a -1 is not walked again, so no word is read more than once past its cell's
	// leading entry.
	std::vector<bool> closed(size_t(count > 0 ? count : 0), false);
	auto isline = [](int word) { return word >= 0 && word < numlines; };
	for (int64_t y = 0; y < height; y++)
	{
		for (int64_t x = 0; x < width; x++)
		{
			const int64_t cell = 4 + y * width + x;
			if (cell >= count)
			{
				Printf(PRINT_HIGH, "P_VerifyBlockMap: block offset overflow\n");
				return false;
			}
			const int offset = blockmaplump[cell];
			if (offset < 4 || offset >= count)
			{
				Printf(PRINT_HIGH, "P_VerifyBlockMap: list offset overflow\n");
				return false;
			}
			// The readers skip the list's leading entry, so its end is looked for after it: a
			// list that is only a -1 would send them past its end.
			bool bad = !isline(blockmaplump[offset]);
			int end = offset + 1;
			while (end < count && blockmaplump[end] != -1 && !closed[size_t(end)])
			{
				bad |= !isline(blockmaplump[end]);
				end++;
			}
			if (end >= count)
			{
				Printf(PRINT_HIGH, "P_VerifyBlockMap: open blocklist\n");
				return false;
			}
			if (bad)
			{
				Printf(PRINT_HIGH, "P_VerifyBlockMap: index >= numlines\n");
				return false;
			}
			for (int i = offset; i < end; i++)
			{
				closed[size_t(i)] = true;
			}
		}
	}
	return true;
}

void P_LoadBlockMap(MapData *map)
{
	const int count = map->Size(ML_BLOCKMAP);

	// Fewer than the 4 header words cannot describe any grid.
	if (ForceNodeBuild || genblockmap || count < 8 || count / 2 >= 0x10000 || (Args != nullptr && Args->CheckParm("-blockmap")))
	{
		DPrintf("Generating BLOCKMAP\n");
		P_CreateBlockMap();
	}
	else
	{
		const int words = count / 2;
		std::vector<BYTE> data(count);
		map->Read(ML_BLOCKMAP, data.data(), count);

		delete[] blockmaplump;
		blockmaplump = new int[words];

		// The origin is signed, the sizes and offsets are not; 0xFFFF ends a list.
		blockmaplump[0] = SWORD(data[0] | (data[1] << 8));
		blockmaplump[1] = SWORD(data[2] | (data[3] << 8));
		blockmaplump[2] = WORD(data[4] | (data[5] << 8));
		blockmaplump[3] = WORD(data[6] | (data[7] << 8));
		for (int i = 4; i < words; i++)
		{
			const WORD w = WORD(data[i * 2] | (data[i * 2 + 1] << 8));
			blockmaplump[i] = w == 0xFFFF ? -1 : w;
		}

		if (!P_VerifyBlockMap(words))
		{
			DPrintf("Generating BLOCKMAP\n");
			P_CreateBlockMap();
		}
	}

	P_SetBlockMapGlobals();
}

//==========================================================================
//
// Line boxes beside the lists
//
//==========================================================================

namespace
{
std::vector<FBlockLineBox> LineBoxes;
// The cells' blocks, one after another, each on a cache line of its own.
struct alignas(64) FCacheLine
{
	BYTE bytes[64];
};
std::vector<FCacheLine> CellBlocks;
std::vector<uintptr_t> CellBlockAt;	// per cell
std::vector<FBlockLineShape> LineShapes;
std::vector<bool> MovingLines;	// per line: its entries take every point

// Blocks for 32 MiB of cells at most; the cells past it keep reading their lists.
constexpr size_t MaxCellLines = (size_t(32) << 20) / sizeof(FCacheLine);

// The cache lines of the block of a cell whose list has length lines (1 to MaxLines).
size_t CellBlockLines(int length)
{
	const size_t masks = length <= 32 ? sizeof(FBlockCellLines<uint32_t>) : sizeof(FBlockCellLines<uint64_t>);
	return (masks + size_t(length) * sizeof(FBlockLineEntry) + sizeof(FCacheLine) - 1) / sizeof(FCacheLine);
}

template<class Word>
void MakeCellLines(FBlockCellLines<Word> &masks, int cx, int cy, const int *list, const FBlockLineBox *near)
{
	memset(&masks, 0, sizeof(masks));
	FBlockLineEntry *entries = const_cast<FBlockLineEntry *>(masks.Entries());
	const int64_t origin[2] = {
		int64_t(bmaporgx) + (int64_t(cx) << (FRACBITS + 7)),
		int64_t(bmaporgy) + (int64_t(cy) << (FRACBITS + 7)),
	};
	for (int i = 0; list[i] != -1; i++)
	{
		entries[i].box = near[i];
		const line_t &ld = lines[list[i]];
		// The sides of the box, exact as unsigned 32-bit differences: no side is negative.
		const uint32_t spanx = uint32_t(near[i].right) - uint32_t(near[i].left);
		const uint32_t spany = uint32_t(near[i].top) - uint32_t(near[i].bottom);
		const bool axis = (spanx | spany) <= uint32_t(INT32_MAX) && (spanx == 0 || spany == 0);
		entries[i].packed = uint32_t(list[i]) | (ld.dx < 0 ? FBlockLineEntry::LeftBit : 0)
			| (ld.dy < 0 ? FBlockLineEntry::DownBit : 0) | (axis ? FBlockLineEntry::AxisBit : 0);
		const Word bit = Word(1) << i;
		const fixed_t from[2] = { near[i].left, near[i].bottom };
		const fixed_t to[2] = { near[i].right, near[i].top };
		for (int axis = 0; axis < 2; axis++)
		{
			for (int k = FBlockCellMasks::PartOf(from[axis], origin[axis]); k < FBlockCellMasks::Parts; k++)
			{
				masks.parts[axis][k].startsBy |= bit;
			}
			for (int k = FBlockCellMasks::PartOf(to[axis], origin[axis]); k >= 0; k--)
			{
				masks.parts[axis][k].endsFrom |= bit;
			}
		}
	}
}

void MakeLineIndex()
{
	LineBoxes.clear();
	CellBlocks.clear();
	CellBlockAt.clear();
	LineShapes.clear();
	if (blockmaplump == nullptr || bmapwidth <= 0 || bmapheight <= 0)
	{
		return;
	}
	MovingLines.resize(size_t(numlines > 0 ? numlines : 0));
	// Lists may share words; every word of a list gets its line's box.
	const int cells = bmapwidth * bmapheight;
	size_t blockLines = 0;
	// Whether every copy is its line's and near the cells listing it: each axis's distance from
	// the cell's corner, shifted by the reach, below twice the reach (no bit from there up set in
	// any), and no line that can move. A list's first vertices are near a corner when their
	// smallest and largest are.
	constexpr int64_t reach = int64_t(1) << 29, cellsize = int64_t(1) << (FRACBITS + 7);
	uint64_t far = 0;
	int64_t cornerx = bmaporgx - reach, cornery = bmaporgy - reach;
	// Cells may share lists, or start in the middle of another's: each word's copies, and the
	// bounds of the first vertices from it to its list's end, are made once, so the work follows
	// the lump's size, not the sum of the lists' lengths.
	struct Bounds
	{
		fixed_t minx, maxx, miny, maxy;
		bool moving;	// a line from here on can move
	};
	std::vector<Bounds> from;	// per word of a list, once done
	std::vector<bool> done;
	std::vector<size_t> pending;
	const Bounds none = { FIXED_MAX, FIXED_MIN, FIXED_MAX, FIXED_MIN, false };
	for (int cell = 0, column = 0; cell < cells; cell++, column++)
	{
		if (column == bmapwidth)
		{
			column = 0;
			cornerx = bmaporgx - reach;
			cornery += cellsize;
		}
		const size_t first = size_t(blockmap[cell]) + 1;
		// The words of the list up to its end or to one already done, then done from the back.
		size_t at = first;
		for (; blockmaplump[at] != -1 && !(at < done.size() && done[at]); at++)
		{
			pending.push_back(at);
		}
		if (!pending.empty() && pending.back() >= LineBoxes.size())
		{
			LineBoxes.resize(pending.back() + 1);
			LineShapes.resize(pending.back() + 1);
			from.resize(pending.back() + 1);
			done.resize(pending.back() + 1);
		}
		Bounds next = blockmaplump[at] == -1 ? none : from[at];
		while (!pending.empty())
		{
			const size_t word = pending.back();
			pending.pop_back();
			const int index = blockmaplump[word];
			if (MovingLines[size_t(index)])
			{
				next.moving = true;
				LineBoxes[word] = { FIXED_MIN, FIXED_MAX, FIXED_MIN, FIXED_MAX };
				LineShapes[word] = { 0, 0, 0, 0 };
			}
			else
			{
				const line_t &ld = lines[index];
				LineBoxes[word] = { ld.bbox[BOXLEFT], ld.bbox[BOXRIGHT], ld.bbox[BOXBOTTOM], ld.bbox[BOXTOP] };
				LineShapes[word] = { ld.v1->x, ld.v1->y, ld.dx, ld.dy };
				next.minx = std::min(next.minx, ld.v1->x);
				next.maxx = std::max(next.maxx, ld.v1->x);
				next.miny = std::min(next.miny, ld.v1->y);
				next.maxy = std::max(next.maxy, ld.v1->y);
			}
			from[word] = next;
			done[word] = true;
		}
		if (blockmaplump[first] != -1)
		{
			const Bounds &list = from[first];
			if (list.moving)
			{
				far = ~uint64_t(0);
			}
			else
			{
				far |= uint64_t(list.minx - cornerx) | uint64_t(list.maxx - cornerx)
					| uint64_t(list.miny - cornery) | uint64_t(list.maxy - cornery);
			}
		}
		cornerx += cellsize;
		int length = 0;
		while (length <= FBlockCellMasks::MaxLines && blockmaplump[first + size_t(length)] != -1)
		{
			length++;
		}
		if (length > 0 && length <= FBlockCellMasks::MaxLines
			&& blockLines + CellBlockLines(length) <= MaxCellLines)
		{
			blockLines += CellBlockLines(length);
		}
	}

	// Sized once, so the addresses into it stay put.
	CellBlocks.resize(blockLines);
	CellBlockAt.assign(size_t(cells), 0);
	size_t used = 0;
	for (int cell = 0; cell < cells; cell++)
	{
		const int *list = blockmaplump + blockmap[cell] + 1;
		int length = 0;
		while (length <= FBlockCellMasks::MaxLines && list[length] != -1)
		{
			length++;
		}
		if (length == 0 || length > FBlockCellMasks::MaxLines || used + CellBlockLines(length) > blockLines
			|| numlines >= (1 << FBlockLineEntry::NumberBits))
		{
			continue;
		}
		FCacheLine *block = &CellBlocks[used];
		used += CellBlockLines(length);
		const FBlockLineBox *near = LineBoxes.data() + (list - blockmaplump);
		if (length <= 32)
		{
			auto *masks = reinterpret_cast<FBlockCellLines<uint32_t> *>(block);
			MakeCellLines(*masks, cell % bmapwidth, cell / bmapwidth, list, near);
			CellBlockAt[size_t(cell)] = reinterpret_cast<uintptr_t>(masks);
		}
		else
		{
			auto *masks = reinterpret_cast<FBlockCellLines<uint64_t> *>(block);
			MakeCellLines(*masks, cell % bmapwidth, cell / bmapwidth, list, near);
			CellBlockAt[size_t(cell)] = reinterpret_cast<uintptr_t>(masks) + 1;
		}
	}
	BlockLineIndex.boxes = LineBoxes.data();
	BlockLineIndex.cells = CellBlockAt.data();
	BlockLineIndex.shapes = LineShapes.data();
	BlockLineIndex.shapesStillNearCells = (far >> 30) == 0;
}
}

FBlockLineIndex BlockLineIndex = { nullptr, nullptr, true, nullptr, false };

void P_MakeBlockmapLineIndex()
{
	BlockLineIndex = { nullptr, nullptr, false, nullptr, false };
	MakeLineIndex();
}

const FBlockLineBox *P_BlockmapLineBoxes()
{
	return P_BlockmapLineIndex().boxes;
}

void P_LineMayMove(const line_t *line)
{
	if (line < lines || line >= lines + numlines)
	{
		return;	// not one of the level's lines, so in no list
	}
	const size_t index = size_t(line - lines);
	if (MovingLines.size() != size_t(numlines))
	{
		MovingLines.resize(size_t(numlines));
	}
	if (!MovingLines[index])
	{
		MovingLines[index] = true;
		BlockLineIndex.stale = true;
	}
}

void P_SetBlockMapGlobals()
{
	BlockLineIndex.stale = true;
	MovingLines.assign(size_t(numlines > 0 ? numlines : 0), false);
	bmaporgx = blockmaplump[0] << FRACBITS;
	bmaporgy = blockmaplump[1] << FRACBITS;
	bmapwidth = blockmaplump[2];
	bmapheight = blockmaplump[3];
	// The point lookup's table covers the blockmap's area.
	P_ResetPointLocator();
	bmapnegx = bmapwidth > 255 ? bmapwidth - 512 : -257;
	bmapnegy = bmapheight > 255 ? bmapheight - 512 : -257;
	blockmap = blockmaplump + 4;

	const int cells = bmapwidth * bmapheight;
	delete[] blocklinks;
	blocklinks = new FBlockNode *[cells > 0 ? cells : 1];
	memset(blocklinks, 0, (cells > 0 ? cells : 1) * sizeof(*blocklinks));
}

void P_LoadReject(MapData *map, bool junk)
{
	// 65535 sectors square is more than 32 bits.
	const int64_t neededsize = (int64_t(numsectors) * numsectors + 7) >> 3;
	int64_t rejectsize;

	if (junk || strncasecmp(map->MapLumps[ML_REJECT].Name, "REJECT", 8) != 0)
	{
		rejectsize = 0;
	}
	else
	{
		rejectsize = map->Size(ML_REJECT);
	}

	delete[] rejectmatrix;
	rejectmatrix = nullptr;

	if (rejectsize < neededsize)
	{
		if (rejectsize > 0)
		{
			const int64_t missing = neededsize - rejectsize;
			Printf("REJECT is %lld byte%s too small.\n", (long long)missing, missing == 1 ? "" : "s");
		}
		return;
	}

	rejectmatrix = new BYTE[neededsize > 0 ? neededsize : 1];
	if (neededsize == 0)
	{
		delete[] rejectmatrix;
		rejectmatrix = nullptr;
		return;
	}
	map->Read(ML_REJECT, rejectmatrix, int(neededsize));

	// An all-zero table rejects nothing; without one the sight check skips the lookup.
	for (int64_t i = 0; i < neededsize; i++)
	{
		if (rejectmatrix[i] != 0) return;
	}
	delete[] rejectmatrix;
	rejectmatrix = nullptr;
}
