// Sloped floors and ceilings made while a map loads: Plane_Align lines, slope things, vertex
// heights and plane copies. Nothing here runs during play. A plane whose normal would be level
// with the map (a vertical plane) has no height anywhere, so every routine leaves such a plane
// as it was.
#ifndef __P_SLOPES_H__
#define __P_SLOPES_H__

#include "basictypes.h"

struct line_t;
struct sector_t;
struct secplane_t;
struct FMapThing;

// The special kinds of the slope things (FTolmEdEntry::Special of entries without a class).
enum
{
	SMT_SlopeFloorPointLine = 15,
	SMT_SlopeCeilingPointLine,
	SMT_SetFloorSlope,
	SMT_SetCeilingSlope,
	SMT_PellamFloor,
	SMT_PellamCeiling,
	SMT_CopyFloorPlane,
	SMT_CopyCeilingPlane,
	SMT_VertexFloorZ,
	SMT_VertexCeilingZ,
};

// which: 0 the floor, 1 the ceiling.
void P_AlignPlane(sector_t *sec, line_t *line, int which);
// A plane through (x, y, z) whose normal is turned to xyangle and raised by zangle (degrees; 90
// is level).
void P_SetSlope(secplane_t *plane, bool setCeil, int xyangle, int zangle, fixed_t x, fixed_t y, fixed_t z);
// The plane of the sector through both ends of its first line whose first argument is id (at the
// sector's plane height) and through the point at absolute height z.
void P_PellamSlope(sector_t *sec, int id, fixed_t x, fixed_t y, fixed_t z, int which);
// The plane on the point's side of each line of that id, through the line and the point.
void P_SlopeLineToPoint(int lineid, fixed_t x, fixed_t y, fixed_t z, bool slopeCeil);
// Triangular sectors sloped through the heights given to their corners, by vertex-height things
// and by the text map's vertex keys. oldvertextable maps the text map's vertex numbers to the
// loaded ones (null when they are the same).
void P_SetSlopesFromVertexHeights(FMapThing *firstmt, FMapThing *lastmt, const int *oldvertextable);
// Copies the floor or ceiling plane of the first sector with the tag into dest (or into the
// sector at (x, y)).
void P_CopyPlane(int tag, sector_t *dest, bool copyCeil);
void P_CopyPlane(int tag, fixed_t x, fixed_t y, bool copyCeil);

// The load-time passes, in the order the level set-up runs them.
void P_SpawnSlopeMakers(FMapThing *firstmt, FMapThing *lastmt, const int *oldvertextable);
void P_CopySlopes();

#endif
