// The front-to-back walk of the level's BSP tree: culls hidden subtrees, sets up each visible
// subsector's floor and ceiling planes, and sends its segs to the wall code through the list of
// screen column ranges that solid walls already cover. Also the projection of a seg into screen
// columns (FWallCoords) and its texture mapping (FWallTmapVals), and the height-transfer sectors.
#ifndef __R_BSP_H__
#define __R_BSP_H__

#include "basictypes.h"
#include "r_defs.h"
#include "r_draw.h"

struct visplane_s;
typedef visplane_s visplane_t;
struct FDynamicColormap;

// The projection of the current seg. Depths and lateral positions are 16.16 shifted right by 4.
struct FWallCoords
{
	int viewX1, viewX2;			// lateral position of each end, right positive
	int depth1, depth2;			// depth of each end, scaled by FocalTangent
	short sx1, sx2;				// first screen column and the one after the last
	int clipDepth1, clipDepth2;	// depth at sx1 and at sx2

	// x1, y1, x2, y2 relative to the eye. True when nothing of the seg is visible or a clipped
	// end comes nearer than mindepth.
	bool Init(int x1, int y1, int x2, int y2, int mindepth);
};

// Texture mapping of the current seg: the position along the line (0 at its first vertex, 1 at
// its second, in the drawn side's direction) of the screen column at offset d from centerx is
// (numOrigin + d * numStep) / (denOrigin + d * denStep).
struct FWallTmapVals
{
	float numOrigin, numStep, denOrigin, denStep;

	void InitFromWallCoords(const FWallCoords *wallc);
	void InitFromLine(int x1, int y1, int x2, int y2);
};

extern FWallCoords WallC;
extern FWallTmapVals WallT;

// One range of screen columns [first, last) that solid walls cover.
struct cliprange_t
{
	short first, last;
};

enum { MAXCLIPRANGES = MAXWIDTH / 2 + 2 };
extern cliprange_t solidsegs[MAXCLIPRANGES];
extern cliprange_t *newend;

// The clip arrays of the open view: per column the first open row and the row after the last.
extern short floorclip[MAXWIDTH];
extern short ceilingclip[MAXWIDTH];

// Per-seg state of the walk, read by the wall code.
extern seg_t *curline;
extern side_t *sidedef;
extern line_t *linedef;
extern sector_t *frontsector, *backsector;
extern fixed_t rw_frontcz1, rw_frontcz2, rw_frontfz1, rw_frontfz2;
extern fixed_t rw_backcz1, rw_backcz2, rw_backfz1, rw_backfz2;
extern bool doorclosed;
extern subsector_t *InSubsector;
extern int FakeSide;
extern visplane_t *floorplane, *ceilingplane;
extern FDynamicColormap *basecolormap;
extern bool foggy;
extern int r_actualextralight;

// 3D-floor pass bits; no 3D floors are drawn yet, so the walk leaves them at 0.
enum
{
	F3DPASS_FLOOR = 1,
	F3DPASS_CEILING = 2,
	F3DPASS_BACK = 4,
	F3DPASS_CLIPBOTTOM = 8,
	F3DPASS_CLIPTOP = 16,
};
extern int fake3D;
// The 3D floors of the front sector: their heights, and their planes walked as passes of their
// own; and the sides of the back sector's 3D floors on a seg, which bound those planes.
void R_3DFloorPlanes(subsector_t *sub, int floorlightlevel, int ceilinglightlevel);
void R_3DFloorSides(seg_t *line);

// Line specials the renderer knows by number.
enum
{
	Line_Horizon = 9,
	Line_Mirror = 182,
};

void R_RenderBSPNode(void *node);
void R_Subsector(subsector_t *sub);
// Walks the small tree of a subsector that polyobjects overlap, building it when missing or dirty.
void R_AddPolyobjs(subsector_t *sub);
void R_AddLine(seg_t *line);
// A node child's box (top, bottom, left, right): false when it is hidden.
bool R_CheckBBox(const fixed_t *bspcoord);
// Hands the uncovered parts of [first, last) to the wall storer, left to right; a solid wall
// then covers them. True when some column was uncovered.
bool R_ClipWallSegment(int first, int last, bool solid);
// True when some column of [first, last) is uncovered.
bool R_CheckClipWallSegment(int first, int last);
// Opens exactly the columns [left, right).
void R_ClearClipSegs(short left, short right);
// The sector as the eye sees it through a height transfer: sec itself, or tempsec filled with the
// transferred planes, textures and light.
sector_t *R_FakeFlat(sector_t *sec, sector_t *tempsec, int *floorlightlevel, int *ceilinglightlevel, bool back);

#endif
