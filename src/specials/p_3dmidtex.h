// 3D middle textures: a two-sided line whose flag makes its middle texture solid, so actors stand
// on it and bump their heads under it like a thin bridge.
#ifndef __P_3DMIDTEX_H__
#define __P_3DMIDTEX_H__

#include "r_defs.h"

struct FLineOpening;
class AActor;

// The world heights of the top and bottom of a line side's middle texture. False, with the outputs
// untouched, when the line is one-sided or that side's middle texture is not a real texture.
bool P_GetMidTexturePosition(const line_t *line, int sideno, fixed_t *ptextop, fixed_t *ptexbottom);

// Narrows a line opening by the line's solid middle texture (the caller checks the line's flag): an
// actor whose middle is at or above the texture's middle may get its top as the floor (with
// strictFloor only when the actor is already at or above it), else its bottom may become the
// ceiling. True when the actor is above the texture and within its step height of the top.
bool P_LineOpening_3dMidtex(AActor *thing, const line_t *linedef, FLineOpening &open, bool strictFloor = false);

#endif
