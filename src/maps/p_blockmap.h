// The blockmap (the level cut into 128-unit cells, each listing the lines that touch it) and the
// reject table (sector-to-sector visibility bits). Both come from the map's lumps when they are
// usable; a damaged or missing blockmap is built from the lines instead, a short reject lump is
// ignored. Loaded after the nodes; freed with the level.
#ifndef __P_BLOCKMAP_H__
#define __P_BLOCKMAP_H__

#include "basictypes.h"
#include "c_cvars.h"
#include <stdint.h>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct MapData;
struct FBlockNode;
struct line_t;

// Every word of the lump as an int: the 4 header words (origin x and y signed, columns and rows),
// one list offset per cell, then the lists (0xFFFF read as -1). Built blockmaps have the same
// layout with every list starting with a 0 entry.
extern int *blockmaplump;
extern int *blockmap;			// blockmaplump + 4: the cell offset table
extern int bmapwidth, bmapheight;	// in cells
extern fixed_t bmaporgx, bmaporgy;	// the origin, 16.16
// columns - 512 when there are more than 255 columns, else -257 (the same for rows): a cell
// coordinate (position >> 23) that is not above this is taken modulo 512.
extern int bmapnegx, bmapnegy;
extern FBlockNode **blocklinks;	// per cell, the head of its actor list; all null after loading

// A box around a line of a cell list, kept beside the list so that a walk can pass over the
// lines far from it without reading them: the line's own box, or every point for a line that can
// move (a polyobject's). Never smaller than the line's box, so it only ever rules lines out.
struct FBlockLineBox
{
	fixed_t left, right, bottom, top;

	// A box that line boxes are tested against, made once for many tests.
	struct Probe
	{
#if defined(__SSE2__)
		// Each of the four tests (r > left, right > l, t > bottom, top > b) as "first lane above
		// second", in one signed comparison of all lanes: x > y exactly when ~y > ~x, so the sides
		// that must lie above the walk's are compared as they are, and the others with both sides
		// inverted, the walk's once here and the line's by flip.
		__m128i sides, flip;
		Probe(fixed_t l, fixed_t r, fixed_t b, fixed_t t)
			: sides(_mm_setr_epi32(~r, l, ~t, b)), flip(_mm_setr_epi32(-1, 0, -1, 0))
		{
		}
#else
		fixed_t l, r, b, t;
		Probe(fixed_t l, fixed_t r, fixed_t b, fixed_t t) : l(l), r(r), b(b), t(t) {}
#endif
	};

	// All four sides at once: which side rules a line out cannot be foretold, and one branch
	// that mostly goes the same way costs less than four that go either way.
	bool Overlaps(const Probe &p) const
	{
#if defined(__SSE2__)
		const __m128i box = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(this)), p.flip);
		return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(box, p.sides))) == 15;
#else
		return (p.r > left) & (p.l < right) & (p.t > bottom) & (p.b < top);
#endif
	}
	bool Overlaps(fixed_t l, fixed_t r, fixed_t b, fixed_t t) const
	{
		return Overlaps(Probe(l, r, b, t));
	}
};

// A line of a cell list as the short traces' side tests read it, kept beside the list so that a
// cell's lines are tested without reading the lines and their vertices: its first vertex and its
// direction. A line that can move (a polyobject's) has a zero direction: it is read from the line.
struct FBlockLineShape
{
	fixed_t x, y, dx, dy;
};

// Which lines of one cell's list can meet a box, to 16 units: the cell is cut into 8 columns and
// 8 rows, and bit i of a mask stands for the list's i-th line. A line's bits follow its
// FBlockLineBox taken to the nearest columns and rows of the cell (a box past the cell's edge
// counts as reaching its edge part), so like the boxes the masks only ever rule lines out. For a
// box's columns x1..x2 the lines that can meet it are parts[0][x2].startsBy & parts[0][x1].endsFrom,
// and the same for its rows: four words per cell, however many parts the box covers.
struct FBlockCellMasks
{
	static constexpr int Parts = 8;
	static constexpr int PartShift = FRACBITS + 4;	// 16 units
	static constexpr uint64_t CellSpan = uint64_t(Parts) << PartShift;
	static constexpr int MaxLines = 64;

	// The part of a cell whose edge (left or bottom) is at origin that holds v; points before the
	// cell go to its first part, points after it to its last. Never decreases as v grows, which
	// is what makes the masks safe for any box and any cell.
	static int PartOf(fixed_t v, int64_t origin)
	{
		const int64_t from = int64_t(v) - origin;
		// Mostly asked for a point in the cell.
		if (__builtin_expect(uint64_t(from) < CellSpan, 1))
		{
			return int(from >> PartShift);
		}
		return from < 0 ? 0 : Parts - 1;
	}
};

// One line of a cell's list as the walk reads it: its near box and its number side by side, so
// that a line the masks let through costs one read, not one in the boxes and one in the list.
// The top two bits of packed hold the signs of the line's direction (dx < 0, dy < 0): with its
// own box they give the line's vertices, so that the side tests of a line that cannot move need
// not read the line. The bit below them is set for a box with a side of zero length whose other
// side is shorter than 2^31 (a line along an axis that cannot move): whatever box overlaps it
// meets the line, which the bit tells without the box's sides being measured. The line's number
// is in the other bits.
struct FBlockLineEntry
{
	FBlockLineBox box;
	uint32_t packed;

	static constexpr int NumberBits = 29;
	static constexpr uint32_t AxisBit = uint32_t(1) << NumberBits;
	static constexpr uint32_t LeftBit = uint32_t(2) << NumberBits, DownBit = uint32_t(4) << NumberBits;
	int Line() const { return int(packed & (AxisBit - 1)); }
	bool GoesLeft() const { return (packed & LeftBit) != 0; }
	bool GoesDown() const { return (packed & DownBit) != 0; }
	bool AlongAxis() const { return (packed & AxisBit) != 0; }
};

// A cell's masks, in words of 32 bits for lists of up to 32 lines (the most), else 64, followed
// by its entries in list order, all in one block: a walk that meets the cell reads one place, not
// four apart (the masks, the list, the boxes, the lines' numbers). An axis's masks fill one cache
// line with 32-bit words, and the two axes share an aligned pair.
template<class Word>
struct alignas(64) FBlockCellLines
{
	struct Part
	{
		Word startsBy;	// the line's box starts in this part or before
		Word endsFrom;	// the line's box ends in this part or after
	};
	Part parts[2][FBlockCellMasks::Parts];	// [0] columns, [1] rows

	const FBlockLineEntry *Entries() const { return reinterpret_cast<const FBlockLineEntry *>(this + 1); }
};

// What a walk's keep(entry) may say of a line beyond false (passed over) and true (visited, to be
// tested): Meets, visited as one that meets the box.
enum class FBlockLineVerdict : unsigned
{
	Out = 0,
	Test = 1,
	Meets = 2,
};

// The boxes and cell blocks beside the lists, for walks that look for the lines near a box.
struct FBlockLineIndex
{
	const FBlockLineBox *boxes;		// per word of blockmaplump holding a line of a list
	// Per cell: 0 where the list is read in full, else the address of its FBlockCellLines, plus 1
	// for one with 64-bit masks.
	const uintptr_t *cells;
	bool stale;
	const FBlockLineShape *shapes;	// per word of blockmaplump holding a line of a list
	// Whether every copy in shapes is its line's (no listed line can move) and has its vertex
	// within 2^29 (8,192 units) of the corner of each cell whose list holds it, on both axes.
	bool shapesStillNearCells;

	// Walks the lists of the cells x1..x2, y1..y2 (rows from the bottom, each from the left;
	// cells off the grid passed over) and calls visit(word) for every entry of a list whose line
	// box overlaps the open box l..r, b..t, in list order; *word is the entry's line number. A
	// cell for which skip(cx, cy) is true is left to the caller. The box's sides are measured in
	// the cells at the ends of the range only: every other cell is taken from edge to edge, which
	// only lets more lines through to the exact test.
	template<class Skip, class Visit>
	void WalkBox(int x1, int x2, int y1, int y2, fixed_t l, fixed_t r, fixed_t b, fixed_t t,
		Skip &&skip, Visit &&visit) const
	{
		WalkBox(x1, x2, y1, y2, l, r, b, t, skip, visit, [](int) {});
	}
	// The same, asking prefetch(line) first for each line of a cell block that the walk will visit,
	// so that reading them overlaps.
	template<class Skip, class Visit, class Prefetch>
	void WalkBox(int x1, int x2, int y1, int y2, fixed_t l, fixed_t r, fixed_t b, fixed_t t,
		Skip &&skip, Visit &&visit, Prefetch &&prefetch) const
	{
		WalkBox(x1, x2, y1, y2, l, r, b, t, skip, [](const FBlockLineEntry &) { return true; }, visit, prefetch);
	}
	// The same, passing over the entries of cell blocks for which keep(entry) is false (of those
	// whose box overlaps the walk's), unvisited and unasked for: a caller that can rule a line out
	// from its entry alone saves reading it. keep may also answer FBlockLineVerdict::Meets, for a
	// line that it found to meet the box from its entry alone: a visit that takes a second argument
	// is told so (true), where a line of a list read in full, or one kept with true, gets false.
	template<class Skip, class Keep, class Visit, class Prefetch>
	void WalkBox(int x1, int x2, int y1, int y2, fixed_t l, fixed_t r, fixed_t b, fixed_t t,
		Skip &&skip, Keep &&keep, Visit &&visit, Prefetch &&prefetch) const
	{
		const int cx1 = x1 < 0 ? 0 : x1, cx2 = x2 >= bmapwidth ? bmapwidth - 1 : x2;
		const int cy1 = y1 < 0 ? 0 : y1, cy2 = y2 >= bmapheight ? bmapheight - 1 : y2;
		if (cx1 > cx2 || cy1 > cy2)
		{
			return;
		}
		constexpr int last = FBlockCellMasks::Parts - 1;
		const int partl = PartAt(l, bmaporgx, x1), partr = PartAt(r, bmaporgx, x2);
		const int partb = PartAt(b, bmaporgy, y1), partt = PartAt(t, bmaporgy, y2);
		const FBlockLineBox::Probe probe(l, r, b, t);
		for (int cy = cy1; cy <= cy2; cy++)
		{
			const int rowb = cy == y1 ? partb : 0, rowt = cy == y2 ? partt : last;
			for (int cx = cx1; cx <= cx2; cx++)
			{
				if (skip(cx, cy))
				{
					continue;
				}
				const int colr = cx == x2 ? partr : last, coll = cx == x1 ? partl : 0;
				WalkCell(cy * bmapwidth + cx, colr, coll, rowt, rowb, probe, keep, visit, prefetch);
			}
		}
	}
	// The same, quicker for a range that lies in the grid and spans one or two cells each way
	// (nearly every position check's): such a range needs no clamping, and which of its cells are
	// at its ends is known from the start, not asked of each cell. The same lines, in the same
	// order; one loop walks every range, so that the cell walk is made once. A caller that has
	// already found the range to be such a one says so with inGrid, which spares asking again.
	template<class Skip, class Keep, class Visit, class Prefetch>
	void WalkNearBox(int x1, int x2, int y1, int y2, fixed_t l, fixed_t r, fixed_t b, fixed_t t,
		Skip &&skip, Keep &&keep, Visit &&visit, Prefetch &&prefetch, bool inGrid = false) const
	{
		constexpr int last = FBlockCellMasks::Parts - 1;
		// The four sides nearly always lie in their cells: one test for all of them, and the parts
		// are their offsets' top bits; else each is placed on its own.
		const int64_t fromr = int64_t(r) - CellOrigin(bmaporgx, x2), fromt = int64_t(t) - CellOrigin(bmaporgy, y2);
		const int64_t froml = int64_t(l) - CellOrigin(bmaporgx, x1), fromb = int64_t(b) - CellOrigin(bmaporgy, y1);
		int partl, partr, partb, partt;
		if (__builtin_expect(uint64_t(froml | fromr | fromb | fromt) < FBlockCellMasks::CellSpan, 1))
		{
			partl = int(froml >> FBlockCellMasks::PartShift);
			partr = int(fromr >> FBlockCellMasks::PartShift);
			partb = int(fromb >> FBlockCellMasks::PartShift);
			partt = int(fromt >> FBlockCellMasks::PartShift);
		}
		else
		{
			partl = PartAt(l, bmaporgx, x1);
			partr = PartAt(r, bmaporgx, x2);
			partb = PartAt(b, bmaporgy, y1);
			partt = PartAt(t, bmaporgy, y2);
		}
		// Per axis: the first cell walked, the steps after it, the first cell's parts and the last
		// one's upper part (every other cell is taken from edge to edge).
		int cx1 = x1, cy1 = y1, across = x2 - x1, upward = y2 - y1;
		int firstColl = partl, firstColr = across != 0 ? last : partr, lastColr = partr;
		int firstRowb = partb, firstRowt = upward != 0 ? last : partt, lastRowt = partt;
		if (__builtin_expect(!inGrid && ((unsigned(across) | unsigned(upward)) > 1 || (x1 | y1) < 0
			|| x2 >= bmapwidth || y2 >= bmapheight), 0))
		{
			cx1 = x1 < 0 ? 0 : x1;
			cy1 = y1 < 0 ? 0 : y1;
			const int cx2 = x2 >= bmapwidth ? bmapwidth - 1 : x2, cy2 = y2 >= bmapheight ? bmapheight - 1 : y2;
			if (cx1 > cx2 || cy1 > cy2)
			{
				return;
			}
			across = cx2 - cx1;
			upward = cy2 - cy1;
			firstColl = cx1 == x1 ? partl : 0;
			firstColr = cx1 == x2 ? partr : last;
			lastColr = cx2 == x2 ? partr : last;
			firstRowb = cy1 == y1 ? partb : 0;
			firstRowt = cy1 == y2 ? partt : last;
			lastRowt = cy2 == y2 ? partt : last;
		}
		const FBlockLineBox::Probe probe(l, r, b, t);
		int cell = cy1 * bmapwidth + cx1;
		int rowb = firstRowb, rowt = firstRowt;
		for (int up = 0;; up++)
		{
			int coll = firstColl, colr = firstColr;
			for (int right = 0;; right++)
			{
				if (!skip(cx1 + right, cy1 + up))
				{
					WalkCell(cell + right, colr, coll, rowt, rowb, probe, keep, visit, prefetch);
				}
				if (right == across)
				{
					break;
				}
				coll = 0;
				colr = right + 1 == across ? lastColr : last;
			}
			if (up == upward)
			{
				break;
			}
			cell += bmapwidth;
			rowb = 0;
			rowt = up + 1 == upward ? lastRowt : last;
		}
	}

private:
	// A part as WalkBox works it out: of the cell cell of the axis whose grid starts at origin.
	static int PartAt(fixed_t v, fixed_t origin, int cell)
	{
		return FBlockCellMasks::PartOf(v, CellOrigin(origin, cell));
	}
	// The edge (left or bottom) of the cell cell of the axis whose grid starts at origin.
	static int64_t CellOrigin(fixed_t origin, int cell)
	{
		return int64_t(origin) + (int64_t(cell) << (FRACBITS + 7));
	}

	// The lines of one cell's list near the probe's box, through the cell's block where it has
	// one; the box's columns in the cell are coll..colr, its rows rowb..rowt.
	template<class Keep, class Visit, class Prefetch>
	void WalkCell(int cell, int colr, int coll, int rowt, int rowb, const FBlockLineBox::Probe &probe,
		Keep &keep, Visit &visit, Prefetch &prefetch) const
	{
		auto walkCell = [&](const auto *masks) {
			uint64_t bits = masks->parts[0][colr].startsBy & masks->parts[0][coll].endsFrom
				& masks->parts[1][rowt].startsBy & masks->parts[1][rowb].endsFrom;
			const FBlockLineEntry *entries = masks->Entries();
			// The boxes are tested once: the lines that pass are asked for, and kept for the visits
			// with what keep said of them.
			uint64_t near = 0, meets = 0;
			for (uint64_t ahead = bits; ahead != 0; ahead &= ahead - 1)
			{
				const int i = __builtin_ctzll(ahead);
				const FBlockLineEntry &e = entries[i];
				if (e.box.Overlaps(probe))
				{
					if (const unsigned verdict = unsigned(keep(e)))
					{
						near |= uint64_t(1) << i;
						meets |= uint64_t(verdict >> 1) << i;
						prefetch(e.Line());
					}
				}
			}
			for (; near != 0; near &= near - 1)
			{
				const int i = __builtin_ctzll(near);
				const int line = entries[i].Line();
				VisitLine(visit, &line, ((meets >> i) & 1) != 0);
			}
		};
		if (const uintptr_t at = cells[cell])
		{
			if (__builtin_expect(at & 1, 0))
			{
				walkCell(reinterpret_cast<const FBlockCellLines<uint64_t> *>(at - 1));
			}
			else
			{
				walkCell(reinterpret_cast<const FBlockCellLines<uint32_t> *>(at));
			}
			return;
		}
		const int *list = blockmaplump + blockmap[cell] + 1;
		const FBlockLineBox *near = boxes + (list - blockmaplump);
		for (; *list != -1; list++, near++)
		{
			if (near->Overlaps(probe))
			{
				VisitLine(visit, list, false);
			}
		}
	}

	template<class Visit>
	static void VisitLine(Visit &visit, const int *word, bool meets)
	{
		if constexpr (std::is_invocable_v<Visit &, const int *, bool>)
		{
			visit(word, meets);
		}
		else
		{
			visit(word);
		}
	}
};

// The boxes and masks, made from the lines when first asked for after the blockmap is set up,
// and again after a line was found to move. Only walks over a set-up blockmap may use them.
extern FBlockLineIndex BlockLineIndex;
void P_MakeBlockmapLineIndex();
inline const FBlockLineIndex &P_BlockmapLineIndex()
{
	if (BlockLineIndex.stale)
	{
		P_MakeBlockmapLineIndex();
	}
	return BlockLineIndex;
}

// The boxes for the words of blockmaplump, valid at the words that hold a line of a list.
const FBlockLineBox *P_BlockmapLineBoxes();
// The line can move from now on (its box is no longer the one the boxes were made from).
void P_LineMayMove(const line_t *line);

// numsectors x numsectors bits; bit s1 * numsectors + s2 set means s2 can never be seen from s1.
// Null when there is no reject information.
extern BYTE *rejectmatrix;
// Whether the reject table says that sector `to` can never be seen from sector `from` (indices
// into sectors). The bit index is 64 bits wide: the square of a large sector count overflows an
// int. False without a table or for an index out of range.
bool P_RejectHides(ptrdiff_t from, ptrdiff_t to);

EXTERN_CVAR(Bool, genblockmap);

// Loads, checks or builds the blockmap and sets the globals above.
void P_LoadBlockMap(MapData *map);
// Loads the reject table; junk is true for maps that never use a reject lump (Build maps).
void P_LoadReject(MapData *map, bool junk);
// Checks a loaded blockmaplump of count words: offsets in range, every list closed by a -1 after
// its leading entry, every entry a line. Prints the first failure at PRINT_HIGH.
bool P_VerifyBlockMap(int count);
// Builds blockmaplump from vertexes and lines.
void P_CreateBlockMap();
// Sets the origin, size and cell globals from blockmaplump, with no actors in any cell.
void P_SetBlockMapGlobals();

#endif
