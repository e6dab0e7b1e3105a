// The level-wide arrays of the loaded level and their counts. The map loaders allocate them while
// a level loads; P_FreeLevelData frees them (every pointer back to null, every count to 0). The
// node readers and builder may replace vertexes with a larger array and re-point every line.
#ifndef __R_STATE_H__
#define __R_STATE_H__

#include "r_defs.h"

struct ReverbContainer;

extern int numvertexes;
extern vertex_t *vertexes;
extern int numvertexdatas;
extern vertexdata_t *vertexdatas;	// text maps only; null for binary maps

extern int numsectors;
extern sector_t *sectors;			// sectors[0].e is the start of the one extension array

extern int numsides;
extern side_t *sides;

extern int numlines;
extern line_t *lines;

// The render tree.
extern int numsegs;
extern seg_t *segs;
extern glsegextra_t *glsegextras;	// per seg, only for GL nodes; else null
extern int numsubsectors;
extern subsector_t *subsectors;
extern int numnodes;
extern node_t *nodes;

// The play tree: the render tree's arrays unless a separate GL render tree was built.
extern int numgamesubsectors;
extern subsector_t *gamesubsectors;
extern int numgamenodes;
extern node_t *gamenodes;

// Sound zones: one reverb environment per zone.
extern int numzones;
extern ReverbContainer **zones;

// The subsector of the play tree that holds the point (p_nodecheck.cpp).
subsector_t *P_PointInSubsector(fixed_t x, fixed_t y);

// The sector that holds the point: the sector of P_PointInSubsector's leaf (p_nodecheck.cpp).
sector_t *P_PointInSector(fixed_t x, fixed_t y);
// Where P_PointInSector's table keeps the parts that a lookup reads first: one cache line per
// cell of 1 << shift units from (orgx, orgy), rows of width cells; no cells (width 0) while there
// is no table.
struct FPointCellsAt
{
	const char *cells;
	fixed_t orgx, orgy;
	int shift;
	uint64_t width, height;
};
extern FPointCellsAt PointCellsAt;
// Asks for the part of P_PointInSector's table that a lookup of the point reads first, so that a
// caller that knows the point early can have it come while it does other work. Always inlined:
// the compiler takes a function that does nothing but prefetch for one without effects, and drops
// its calls. A prefetch never faults, so the cell is not checked: a point off the table (whose
// differences may wrap) asks for some other line, which costs nothing but the line.
__attribute__((always_inline)) inline void P_PrefetchPointInSector(fixed_t x, fixed_t y)
{
	const FPointCellsAt &at = PointCellsAt;
	const uint32_t cx = (uint32_t(x) - uint32_t(at.orgx)) >> at.shift;
	const uint32_t cy = (uint32_t(y) - uint32_t(at.orgy)) >> at.shift;
	__builtin_prefetch(at.cells + ((cy * at.width + cx) << 6));
}

// Bumped by every search that stamps lines or sectors.
extern int validcount;

#endif
