// Linked sectors: a control sector's floor or ceiling drags the planes of other sectors along
// (the same way, or mirrored) whenever a mover moves it. Links are made at map load and by the
// Sector_SetLink special; movers apply them step by step.
#ifndef __P_LINKEDSECTORS_H__
#define __P_LINKEDSECTORS_H__

#include "tarray.h"
#include "basictypes.h"

struct sector_t;
class DInterpolation;

// Link type bits.
enum
{
	LINK_FLOOR = 1,
	LINK_CEILING = 2,
	LINK_FLOORMIRROR = 4,		// only with LINK_FLOOR
	LINK_CEILINGMIRROR = 8,		// only with LINK_CEILING
};

// Links every sector with the tag to the control sector's ceiling (ceiling set) or floor; type 0
// removes the tagged sectors instead. False, changing nothing, when that plane is moving or the
// type is not valid (a mirror bit without its plane).
bool P_AddSectorLinks(sector_t *control, int tag, int ceiling, int movetype);
// The links that Static_Init sector-link lines of the id give the control sector.
void P_AddSectorLinksByID(sector_t *control, int id, int ceiling);
// Moves every plane linked to the control sector's floor or ceiling by move (or its negation).
// False when any of them was blocked; the caller then undoes the step with -move.
bool P_MoveLinkedSectors(sector_t *control, int crush, fixed_t move, bool ceiling);
// Appends the height interpolations of the linked planes to list.
void P_StartLinkedSectorInterpolations(TArray<DInterpolation *> &list, sector_t *control, bool ceiling);

#endif
