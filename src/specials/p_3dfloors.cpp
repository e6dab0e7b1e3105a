// 3D floors: what the movement code asks of a sector's 3D floors.

#include <stdlib.h>
#include <cstdint>

#include "p_3dfloors.h"
#include "actor.h"
#include "p_maputl.h"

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

static FTextureID PlaneTexture(const F3DFloor::planeref &ref)
{
	FTextureID tex;
	if (ref.texture != nullptr)
	{
		tex = *ref.texture;
	}
	else
	{
		tex.SetInvalid();
	}
	return tex;
}

void P_LineOpening_XFloors(FLineOpening &open, AActor *thing, const line_t *linedef, fixed_t x, fixed_t y,
	fixed_t, fixed_t, bool strictFloor)
{
	if (thing == nullptr || linedef->frontsector == nullptr || linedef->backsector == nullptr)
	{
		return;
	}
	sector_t *sides[2] = { linedef->frontsector, linedef->backsector };
	if (!HasXFloors(sides[0]) && !HasXFloors(sides[1]))
	{
		return;
	}
	fixed_t thingbot = thing->Z();
	fixed_t thingtop = thingbot + (thing->height == 0 ? 1 : thing->height);

	fixed_t lowestceiling = open.top;
	fixed_t highestfloor = open.bottom;
	fixed_t lowestfloor[2] = { sides[0]->floorplane.ZatPoint(x, y), sides[1]->floorplane.ZatPoint(x, y) };
	FTextureID highestfloorpic, lowestceilingpic;
	highestfloorpic.SetInvalid();
	lowestceilingpic.SetInvalid();
	int highestfloorterrain = -1;

	for (int j = 0; j < 2; j++)
	{
		if (!HasXFloors(sides[j]))
		{
			continue;
		}
		for (F3DFloor *rover : sides[j]->e->XFloor.ffloors)
		{
			if (!(rover->flags & FF_EXISTS) || !(rover->flags & FF_SOLID))
			{
				continue;
			}
			fixed_t ff_bottom = rover->bottom.plane->ZatPoint(x, y);
			fixed_t ff_top = rover->top.plane->ZatPoint(x, y);
			// In 64 bits: the sum of two heights near the limits would wrap.
			int64_t mid = (int64_t(ff_bottom) + ff_top) / 2;
			int64_t delta1 = std::abs(int64_t(thingbot) - mid);
			int64_t delta2 = std::abs(int64_t(thingtop) - mid);

			if (ff_bottom < lowestceiling && delta1 >= delta2)
			{
				lowestceiling = ff_bottom;
				lowestceilingpic = PlaneTexture(rover->bottom);
			}
			if (ff_top > highestfloor && delta1 < delta2 && (!strictFloor || thingbot >= ff_top))
			{
				highestfloor = ff_top;
				highestfloorpic = PlaneTexture(rover->top);
				highestfloorterrain = rover->model != nullptr ? rover->model->GetTerrain(rover->top.isceiling) : -1;
			}
			if (ff_top > lowestfloor[j] && ff_top <= thingbot + thing->MaxStepHeight)
			{
				lowestfloor[j] = ff_top;
			}
		}
	}

	if (highestfloor > open.bottom)
	{
		open.bottom = highestfloor;
		open.floorTexture = highestfloorpic;
		open.floorTerrain = highestfloorterrain;
	}
	if (lowestceiling < open.top)
	{
		open.top = lowestceiling;
		open.ceilingTexture = lowestceilingpic;
	}
	open.lowestFloor = lowestfloor[0] < lowestfloor[1] ? lowestfloor[0] : lowestfloor[1];
}
