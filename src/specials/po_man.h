// Polyobjects: groups of map lines that move and rotate as one body. So far this holds the pieces
// a polyobject is cut into where it overlaps BSP subsectors, which the node builder reads to build
// the small tree of one subsector.
#ifndef __PO_MAN_H__
#define __PO_MAN_H__

#include "basictypes.h"
#include "tarray.h"

struct side_t;
struct line_t;

// One point of a polyobject outline, a copy of a position.
struct FPolyVertex
{
	fixed_t x, y;
};

// One straight piece of a polyobject's outline and the side it shows.
struct FPolySeg
{
	FPolyVertex pointA;
	FPolyVertex pointB;
	side_t *wall;
};

// A polyobject as the blockmap sees it: its lines, and the stamp that keeps a search from
// returning them twice. Cells that its lines touch list it in PolyBlockMap.
struct FPolyObj
{
	TArray<line_t *> Linedefs;
	int validcount = 0;
};

#endif
