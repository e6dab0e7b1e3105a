// Reading a map's own BSP tree: the extended node lumps ("XNOD", "ZNOD" and their GL forms, also
// the body of the node cache) and the classic SEGS/SSECTORS/NODES lumps in their short and wide
// ("xNd4") records. Then the passes that run once the geometry is in place: side loops, the
// grouping of lines into sectors and the packing of blockmap cell lists.
//
// Node data is untrusted: every count, index and child is checked where it enters. A classic lump
// that does not hold together prints its message and sets ForceNodeBuild; the extended reader
// throws CRecoverableError, which the caller reports with "Error loading nodes: %s\n" before it
// builds the nodes itself. Either way no half-loaded tree is kept: the arrays are freed and null.
#ifndef __P_NODES_H__
#define __P_NODES_H__

#include <stdint.h>
#include "basictypes.h"
#include "tarray.h"

class FileReader;
struct MapData;
struct line_t;

//==========================================================================
//
// Extended node lumps
//
//==========================================================================

// Reads extended nodes from reader, which stands just after the 4-byte signature id ("XNOD",
// "ZNOD", "XGLN", "ZGLN", "XGL2", "ZGL2", "XGL3", "ZGL3"; any other does nothing). Fills
// vertexes (extra vertices appended), subsectors, segs, glsegextras (GL forms) and nodes.
// linesFromCaller: the caller re-points every line's vertices afterwards (the node cache does),
// so lines that lose their vertex here are not an error.
void P_LoadZNodes(FileReader &reader, int id, bool linesFromCaller = false);

// Frees subsectors, segs, glsegextras and nodes of a failed node load; pointers null, counts 0.
void P_DiscardNodes();

// Grows every node's child boxes to hold all vertices of the segs below them, as the renderer's
// culling needs. The loaders call it once the tree and its segs are read; a tree the node builder
// made holds them already.
void P_GrowNodeBoxes();

//==========================================================================
//
// Classic node lumps
//
//==========================================================================

#pragma pack(push, 1)

// SEGS, classic, 12 bytes.
struct mapseg_t
{
	WORD v1;
	WORD v2;
	WORD angle;			// the upper 16 bits of an angle_t
	WORD linedef;
	SWORD side;
	SWORD offset;		// not read

	int V1() const;
	int V2() const;
};

// SEGS, wide, 16 bytes.
struct mapseg4_t
{
	SDWORD v1;
	SDWORD v2;
	WORD angle;
	WORD linedef;
	SWORD side;
	SWORD offset;

	int V1() const;
	int V2() const;
};

// SSECTORS, classic, 4 bytes.
struct mapsubsector_t
{
	WORD numsegs;
	WORD firstseg;
};

// SSECTORS, wide, 6 bytes.
struct mapsubsector4_t
{
	WORD numsegs;
	DWORD firstseg;
};

// NODES, classic, 28 bytes. Child 0 is the right (front) child, 1 the left.
struct mapnode_t
{
	enum { NF_SUBSECTOR = 0x8000, NF_LUMPOFFSET = 0 };

	SWORD x, y, dx, dy;
	SWORD bbox[2][4];		// per child: top, bottom, left, right
	WORD children[2];

	DWORD Child(int i) const;
};

// NODES, wide, 32 bytes, after the 8-byte header "xNd4" and four zero bytes.
struct mapnode4_t
{
	enum { NF_SUBSECTOR = 0x80000000, NF_LUMPOFFSET = 8 };

	SWORD x, y, dx, dy;
	SWORD bbox[2][4];
	DWORD children[2];

	DWORD Child(int i) const;
};

#pragma pack(pop)

static_assert(sizeof(mapseg_t) == 12, "classic seg record");
static_assert(sizeof(mapseg4_t) == 16, "wide seg record");
static_assert(sizeof(mapsubsector_t) == 4, "classic subsector record");
static_assert(sizeof(mapsubsector4_t) == 6, "wide subsector record");
static_assert(sizeof(mapnode_t) == 28, "classic node record");
static_assert(sizeof(mapnode4_t) == 32, "wide node record");

// Whether the NODES lump starts with the wide header "xNd4" and four zero bytes.
bool P_CheckV4Nodes(MapData *map);

// Instantiated for the classic records (mapsubsector_t, mapnode_t, mapseg_t) and the wide ones
// (mapsubsector4_t, mapnode4_t, mapseg4_t). Call them in the order subsectors, nodes, segs,
// skipping the rest once ForceNodeBuild is set; each sets it, prints why and frees what the
// three made when its lump does not hold together.
template<class subsectortype, class segtype> void P_LoadSubsectors(MapData *map);
template<class nodetype, class subsectortype> void P_LoadNodes(MapData *map);
template<class segtype> void P_LoadSegs(MapData *map);

// The three readers above in that order, in the width the NODES lump's header asks for.
void P_LoadClassicNodes(MapData *map);

//==========================================================================
//
// After the geometry
//
//==========================================================================

// Links every side to its neighbours around the sector outline through sidetemp (rebuilt here).
// Unconnected edges are reported only with reportEdges.
void P_LoopSidedefs(bool reportEdges);

// Gives every subsector its sector (and every GL seg extra its subsector), every sector its line
// list, bounding-box centre as sound origin, hashes the tags and, unless buildmap, sets up the
// slopes of Plane_Align lines. A line without a front sector stops the load with I_Error.
void P_GroupLines(bool buildmap);

// The lines of all sectors in one array; each sector's lines point into it. Freed with the level.
extern line_t **linebuffer;

// Appends the cell lists of a width x height blockmap to BlockMap, which already holds the 4
// header words and one reserved offset word per cell. Each distinct list is stored once as 0, its
// lines, -1; cells with equal lists share it.
void CreatePackedBlockmap(TArray<int> &BlockMap, TArray<int> *blocks, int bmapwidth, int bmapheight);

// Slope set-up of Plane_Align lines, run at the end of P_GroupLines.
void P_SetSlopes();

#endif
