// The blockmap (the level cut into 128-unit cells, each listing the lines that touch it) and the
// reject table (sector-to-sector visibility bits). Both come from the map's lumps when they are
// usable; a damaged or missing blockmap is built from the lines instead, a short reject lump is
// ignored. Loaded after the nodes; freed with the level.
#ifndef __P_BLOCKMAP_H__
#define __P_BLOCKMAP_H__

#include "basictypes.h"
#include "c_cvars.h"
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

	// All four sides at once: which side rules a line out cannot be foretold, and one branch
	// that mostly goes the same way costs less than four that go either way.
	bool Overlaps(fixed_t l, fixed_t r, fixed_t b, fixed_t t) const
	{
#if defined(__SSE2__)
		// Lanes 0 and 2 ask whether the walk's side is beyond the line's (r > left, t > bottom),
		// lanes 1 and 3 the other way round (right > l, top > b).
		const __m128i box = _mm_loadu_si128(reinterpret_cast<const __m128i *>(this));
		const int beyond = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(_mm_setr_epi32(r, 0, t, 0), box)));
		const int within = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(box, _mm_setr_epi32(0, l, 0, b))));
		return ((beyond & 5) | (within & 10)) == 15;
#else
		return (r > left) & (l < right) & (t > bottom) & (b < top);
#endif
	}
};

// The boxes for the words of blockmaplump, valid at the words that hold a line of a list; made
// from the lines when first asked for after the blockmap is set up, and again after a line was
// found to move.
const FBlockLineBox *P_BlockmapLineBoxes();
// The line can move from now on (its box is no longer the one the boxes were made from).
void P_LineMayMove(const line_t *line);

// numsectors x numsectors bits; bit s1 * numsectors + s2 set means s2 can never be seen from s1.
// Null when there is no reject information.
extern BYTE *rejectmatrix;

EXTERN_CVAR(Bool, genblockmap);

// Loads, checks or builds the blockmap and sets the globals above.
void P_LoadBlockMap(MapData *map);
// Loads the reject table; junk is true for maps that never use a reject lump (Build maps).
void P_LoadReject(MapData *map, bool junk);
// Checks a loaded blockmaplump of count words: offsets in range, every list closed by -1, every
// entry a line. Prints the first failure at PRINT_HIGH.
bool P_VerifyBlockMap(int count);
// Builds blockmaplump from vertexes and lines.
void P_CreateBlockMap();
// Sets the origin, size and cell globals from blockmaplump, with no actors in any cell.
void P_SetBlockMapGlobals();

#endif
