// Terrain types. Until TERRAIN lumps are read, no terrain is defined, so every name looks up as
// none and planes keep the terrain of their texture.
#include "p_terrain.h"

int P_FindTerrain(FName name)
{
	(void)name;
	return -1;
}
