// Wall decals: each decal of a side is drawn on every wall range of that side as a short wall of
// its own, clipped to the part of the wall it belongs to.
#ifndef __R_DECALS_H__
#define __R_DECALS_H__

class DBaseDecal;
struct side_t;
struct sector_t;
struct drawseg_t;

// pass 0: from the wall range just drawn; 1 and 2: from the masked pass (middle-clipped decals
// of two-sided lines are drawn only there).
void R_RenderDecal(side_t *wall, DBaseDecal *decal, drawseg_t *clipper, int pass);
// The decals stuck to the side of the 3D floor of that model sector, over the columns [x1, x2)
// of the side just drawn between the rows top and bottom (its band), from the masked pass.
void R_RenderFakeWallDecals(side_t *wall, const sector_t *model, int x1, int x2, short *top, short *bottom);

#endif
