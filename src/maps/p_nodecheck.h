// The two BSP trees of a loaded level and the questions asked of them: whether the current nodes
// are GL nodes (closed leaves), the second, GL render tree made when the map's own nodes are not,
// the sector each GL leaf is drawn with, the check that loaded nodes form a tree at all, and the
// location of a point in the play tree.
#ifndef __P_NODECHECK_H__
#define __P_NODECHECK_H__

#include "basictypes.h"

struct MapData;
struct node_t;
struct subsector_t;

// Gives the level GL render nodes when its own nodes are not GL nodes: the map's nodes stay the
// play tree and the render tree is loaded, taken from the node cache or built. True when the
// map's own nodes were moved to the play tree (their segs are then gone). rebuilt: the loader
// built the nodes with minisegs; buildtime: its build time in milliseconds, 0 when it built none.
bool P_CheckNodes(MapData *map, bool rebuilt, int buildtime);

// Whether the current render tree has closed leaves with minisegs, or closed leaves covering
// every side; prints the count of missing segs when it does not cover them.
bool P_CheckForGLNodes();

// Picks the sector each leaf of a GL tree is drawn with (subsector_t::render_sector) and marks the
// leaves whose segs all lie on one line. The GL seg extras' subsectors must be filled.
void P_SetRenderSector();

// Whether loaded nodes form a tree that point location can walk: every child lies in its array,
// and no node is the child of two nodes or of itself through the root. A node array that fails
// must not be used; the loader builds the nodes instead.
bool P_CheckNodeTree(const node_t *nodes, int numnodes, const subsector_t *subsectors, int numsubsectors);

// The leaf of the play tree that holds the point.
subsector_t *P_PointInSubsector(fixed_t x, fixed_t y);
// Forgets where the point lookup's walks start and the leaves' sectors: call it whenever the play
// tree or the blockmap is replaced or changed, or a leaf of the play tree is given another sector
// (the lookup also notices new arrays by itself; the blockmap's loader calls it).
void P_ResetPointLocator();

// 0 when the point is in front of the node's partition (on it included), 1 behind it.
int R_PointOnSide(fixed_t x, fixed_t y, const node_t *node);

#endif
