// Terrain types: what a floor texture is made of (splashes, friction, damage, footsteps), read
// from TERRAIN lumps.
#ifndef __P_TERRAIN_H__
#define __P_TERRAIN_H__

#include "name.h"

// The index of a terrain type by name, -1 when there is none.
int P_FindTerrain(FName name);

#endif
