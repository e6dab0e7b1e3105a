// 3D floors: what the movement code asks of a sector's 3D floors.

#include "p_3dfloors.h"

secplane_t P_FindFloorPlane(sector_t *sector, fixed_t x, fixed_t y, fixed_t z)
{
	if (sector->e != nullptr)
	{
		for (F3DFloor *rover : sector->e->XFloor.ffloors)
		{
			if ((rover->flags & FF_SOLID) && (rover->flags & FF_EXISTS) && rover->top.plane->ZatPoint(x, y) == z)
			{
				secplane_t plane = *rover->top.plane;
				// A control sector's ceiling forms the top; seen from above it faces up.
				if (plane.c < 0)
				{
					plane.FlipVert();
				}
				return plane;
			}
		}
	}
	return sector->floorplane;
}
