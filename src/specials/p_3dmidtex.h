// 3D middle textures: a two-sided line whose flag makes its middle texture solid, so actors stand
// on it and bump their heads under it like a thin bridge. Such lines can be attached to a sector's
// floor or ceiling and then move with it.
#ifndef __P_3DMIDTEX_H__
#define __P_3DMIDTEX_H__

#include "r_defs.h"

struct FLineOpening;
class AActor;
class DInterpolation;

// Attaches to the sector's floor or ceiling the solid-middle two-sided lines of the sectors tagged
// tag (only those with the id lineid, when not 0), or with tag 0 every such line with the id
// lineid; lines attached before stay. The sectors on both sides of each line are attached too.
void P_Attach3dMidtexLinesToSector(sector_t *sector, int lineid, int tag, bool ceiling);
// Moves the middle textures attached to that plane by move and re-fits the sectors around them.
// True when every sector accepted the move; the caller undoes a refused one by scrolling back.
bool P_Scroll3dMidtex(sector_t *sector, int crush, fixed_t move, bool ceiling);
// Appends the middle-texture scroll interpolations of both sides of every attached line.
void P_Start3dMidtexInterpolations(TArray<DInterpolation *> &list, sector_t *sector, bool ceiling);

// The world heights of the top and bottom of a line side's middle texture. False, with the outputs
// untouched, when the line is one-sided or that side's middle texture is not a real texture.
bool P_GetMidTexturePosition(const line_t *line, int sideno, fixed_t *ptextop, fixed_t *ptexbottom);

// Narrows a line opening by the line's solid middle texture (the caller checks the line's flag): an
// actor whose middle is at or above the texture's middle may get its top as the floor (with
// strictFloor only when the actor is already at or above it), else its bottom may become the
// ceiling. True when the actor is above the texture and within its step height of the top.
bool P_LineOpening_3dMidtex(AActor *thing, const line_t *linedef, FLineOpening &open, bool strictFloor = false);

#endif
