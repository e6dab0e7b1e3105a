// Walls: every column range of a seg that the BSP walk finds uncovered becomes a draw segment
// (what masked drawing and sprite clipping need later) and is drawn by the wall scanner, which
// also marks the floor and ceiling rows into the visplanes and narrows the clip arrays. The edge
// rows of planes along a wall and the per-column texture columns and scales come from the
// routines at the end. Draw segments and their per-column arrays live in two pools that are
// reset every frame and only grow; records refer into the openings pool by index.
#ifndef __R_SEGS_H__
#define __R_SEGS_H__

#include "basictypes.h"
#include "r_bsp.h"
#include "tarray.h"

class FTexture;
struct secplane_t;

struct drawseg_t
{
	seg_t *seg;
	int light, lightstep;
	fixed_t iscale, iscalestep;
	short x1, x2;				// the range [x1, x2)
	short sx1, sx2;				// the whole wall's columns
	int depth1, depth2;
	int invdepth1, invdepth2;
	int leftX, leftDepth;
	int deltaX, deltaDepth;
	fixed_t yscale;
	BYTE silhouette;			// 1: sprites clipped by bottomclip; 2: by topclip
	BYTE fogboundary;
	BYTE maskflags;				// 1, 2: 3D-floor sides; 4: a middle texture
	int shade;
	ptrdiff_t topclip;			// indices into openings, or -1
	ptrdiff_t bottomclip;
	ptrdiff_t maskedcol;
	ptrdiff_t maskedscale;
	int fake;
	ptrdiff_t bkup;
	FWallTmapVals tmap;
};

extern drawseg_t *drawsegs;
extern drawseg_t *firstdrawseg;
extern drawseg_t *ds_p;
extern size_t MaxDrawSegs;
extern short *openings;
extern size_t maxopenings;
extern ptrdiff_t lastopening;
extern TArray<size_t> InterestingDrawsegs;
extern size_t FirstInterestingDrawseg;

// Edge rows of the current wall and its texture columns.
extern short walltop[MAXWIDTH], wallbottom[MAXWIDTH], wallupper[MAXWIDTH], walllower[MAXWIDTH];
extern fixed_t swall[MAXWIDTH], lwall[MAXWIDTH];
extern fixed_t lwallscale;

extern bool rw_prepped, rw_havehigh, rw_havelow, rw_mustmarkfloor, rw_mustmarkceiling;
extern bool markfloor, markceiling, rw_markmirror, segtextured;
extern int rw_ceilstat, rw_floorstat;
extern int rw_x, rw_stopx;
extern fixed_t rw_offset, rw_offset_top, rw_offset_mid, rw_offset_bottom;
extern fixed_t rw_toptexturemid, rw_midtexturemid, rw_bottomtexturemid;
extern fixed_t rw_toptexturescalex, rw_toptexturescaley, rw_midtexturescalex, rw_midtexturescaley;
extern fixed_t rw_bottomtexturescalex, rw_bottomtexturescaley;
extern fixed_t rw_frontlowertop;
extern FTexture *toptexture, *midtexture, *bottomtexture, *rw_pic;
extern int rw_light, rw_lightleft, rw_lightstep, wallshade;

// Draws and stores columns [start, stop) of the current seg.
void R_StoreWallRange(int start, int stop);
// The per-seg set-up: textures, their anchors and which planes are marked; with prepare set also
// the texture columns and the lighting of the whole wall.
void R_NewWall(bool prepare);
void R_RenderSegLoop();
void R_ClearDrawSegs();
void R_FreeDrawSegs();
void R_CheckDrawSegs();
// Reserves count shorts of the openings pool; the start index.
ptrdiff_t R_NewOpening(ptrdiff_t count);
// Reserves count ints (2 * count shorts) in the openings pool, aligned for int access.
ptrdiff_t R_NewIntOpening(ptrdiff_t count);
bool IsFogBoundary(sector_t *front, sector_t *back);

// The texture's column for the wall drawers; negative columns of widths that are not a power of
// two wrap from the right end.
const BYTE *R_GetColumn(FTexture *tex, int col);
// The height exponent the wall drawers wrap a texture at: exact for power-of-two heights (0 for
// one texel), else the smallest power of two above the height.
int R_WallHeightBits(const FTexture *tex);

typedef const BYTE *(*FetchColumn)(FTexture *tex, int col);
void call_wallscan(int x1, int x2, const short *uwal, const short *dwal, const fixed_t *swal,
	const fixed_t *lwal, fixed_t yrepeat, bool mask);
void wallscan(int x1, int x2, const short *uwal, const short *dwal, const fixed_t *swal,
	const fixed_t *lwal, fixed_t yrepeat, FetchColumn getcol);
void maskwallscan(int x1, int x2, const short *uwal, const short *dwal, const fixed_t *swal,
	const fixed_t *lwal, fixed_t yrepeat, FetchColumn getcol);
void transmaskwallscan(int x1, int x2, const short *uwal, const short *dwal, const fixed_t *swal,
	const fixed_t *lwal, fixed_t yrepeat, FetchColumn getcol);
// The masked scan of a draw segment's middle texture, in bands when its height is not a power of
// two, between the segment's front sector planes.
void wallscan_np2_ds(drawseg_t *ds, int x1, int x2, const short *uwal, const short *dwal,
	const fixed_t *swal, const fixed_t *lwal, fixed_t yrepeat);
// Draws the masked middle texture of a draw segment over [x1, x2) in the line's translucency,
// then lets later sprites past its top clip.
void R_RenderMaskedSegRange(drawseg_t *ds, int x1, int x2);
// The sides of 3D floors that meet at the range's line, in the current slice of the masked pass.
struct F3DFloor;
void R_RenderFakeWallRange(drawseg_t *ds, int x1, int x2);
void R_RenderFakeWall(drawseg_t *ds, int x1, int x2, F3DFloor *rover);
extern fixed_t rw_scalestep;
// Narrows wallupper and walllower over [x1, x2) to the current seg's front sector planes.
void ClipMidtex(int x1, int x2);
void wallscan_np2(int x1, int x2, const short *uwal, const short *dwal, const fixed_t *swal,
	const fixed_t *lwal, fixed_t yrepeat, fixed_t top, fixed_t bot, bool mask);

// Per-column screen rows where a plane meets the wall; the result has bits 1 and 2 for an end
// above the view's top, 4 and 8 for an end below its bottom.
int WallMost(short *mostbuf, const secplane_t &plane, const FWallCoords *wallc);
// The same for a flat height z relative to the eye.
int OWallMost(short *mostbuf, fixed_t z, const FWallCoords *wallc);
void PrepWall(fixed_t *swall, fixed_t *lwall, fixed_t walxrepeat, int x1, int x2);
void PrepLWall(fixed_t *lwall, fixed_t walxrepeat, int x1, int x2);
void clearbufshort(short *buff, unsigned count, short clear);
void qinterpolatedown16short(short *out, int count, int val, int delta);

#endif
