// Water levels, splashes and floor clipping.
#ifndef __P_WATER_H__
#define __P_WATER_H__

#include "basictypes.h"

class AActor;
struct sector_t;

// Passed for x, y or z: use the actor's own coordinate.
enum : fixed_t { HITWATER_OWN = fixed_t(0x80000000) };

// The splash of thing meeting sec's liquid at (x, y, z). True when the surface is the sector's own
// liquid floor, false for fake water or no liquid.
bool P_HitWater(AActor *thing, sector_t *sec, fixed_t x = HITWATER_OWN, fixed_t y = HITWATER_OWN,
	fixed_t z = HITWATER_OWN, bool checkabove = false, bool alert = true, bool force = false);
// The splash of an explosion within distance units above the floor of the actor's own sector.
void P_CheckSplash(AActor *self, int distance);
// The terrain under the thing.
int P_GetThingFloorType(AActor *thing);
// The sector actions of the actor's fake floor and ceiling when its feet or eyes crossed one since
// it stood at oldz (oldz_has_viewheight: oldz is already the eye height).
void P_CheckFakeFloorTriggers(AActor *mo, fixed_t oldz, bool oldz_has_viewheight = false);

#endif
