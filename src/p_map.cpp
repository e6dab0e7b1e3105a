// Position checks and the floor and ceiling finder.

#include <math.h>

#include "p_map.h"

#include "actor.h"
#include "m_bbox.h"
#include "p_3dfloors.h"
#include "p_maputl.h"
#include "r_defs.h"
#include "r_state.h"

// Works out which floor, ceiling and drop-off an actor has where it stands. P_FindFloorCeiling
// fills an FCheckPosition on its stack: P_GetFloorCeilingZ seeds it from one sector and its 3D
// floors, then PIT_FindFloorCeiling tightens it with the opening of each two-sided line the
// actor's box crosses. The results are copied into the actor once after the seeding and, depending
// on the flags, again after the lines.
TArray<line_t *> spechit;

// Projects the point onto the line and returns the fraction num / den scaled by 1 << 24, clamped
// to the two ends. A line of no length gives num 0 and returns before any division.
fixed_t GetCoefficientClosestPointInLine24(const line_t *ld, const FCheckPosition &tm)
{
	int64_t num = int64_t(tm.x - ld->v1->x) * ld->dx + int64_t(tm.y - ld->v1->y) * ld->dy;
	if (num <= 0)
	{
		return 0;
	}
	int64_t den = int64_t(ld->dx) * ld->dx + int64_t(ld->dy) * ld->dy;
	if (num >= den)
	{
		return 1 << 24;
	}
	// Below 2^39 the shifted numerator still fits in 64 bits.
	if (num < (int64_t(1) << 39))
	{
		return fixed_t((num << 24) / den);
	}
	return fixed_t(num / (den >> 24));
}

// With FLOORCEIL_SPAWNSPOT the caller must already have filled in the heights, textures and source
// sectors, since only the 3D floors are then applied on top of them.
void P_GetFloorCeilingZ(FCheckPosition &tmf, int flags)
{
	sector_t *sec;
	if (flags & FLOORCEIL_SPAWNSPOT)
	{
		sec = tmf.thing->Sector;
	}
	else
	{
		sec = (flags & FLOORCEIL_SAMESECTOR) ? tmf.thing->Sector : P_PointInSector(tmf.x, tmf.y);
		tmf.floorSourceSector = tmf.ceilingSourceSector = sec;
		tmf.floorz = tmf.dropoffFloorZ = sec->floorplane.ZatPoint(tmf.x, tmf.y);
		tmf.ceilingz = sec->ceilingplane.ZatPoint(tmf.x, tmf.y);
		tmf.floorTex = sec->GetTexture(sector_t::floor);
		tmf.floorterrain = sec->GetTerrain(sector_t::floor);
		tmf.ceilingTex = sec->GetTexture(sector_t::ceiling);
	}
	if (sec->e == nullptr)
	{
		return;
	}
	for (F3DFloor *rover : sec->e->XFloor.ffloors)
	{
		if (!(rover->flags & FF_SOLID) || !(rover->flags & FF_EXISTS))
		{
			continue;
		}
		fixed_t ff_bottom = rover->bottom.plane->ZatPoint(tmf.x, tmf.y);
		fixed_t ff_top = rover->top.plane->ZatPoint(tmf.x, tmf.y);

		if (ff_top > tmf.floorz)
		{
			// A top at or below z is a floor. Unless restricted, so is one low enough to step
			// onto: with z 0 and a step height of 24, a slab from -8 to 16 counts, but one from -8
			// to 24 does not.
			if (ff_top <= tmf.z || (!(flags & FLOORCEIL_3DRESTRICT) && tmf.thing != nullptr
				&& ff_bottom < tmf.z && ff_top < tmf.z + tmf.thing->MaxStepHeight))
			{
				tmf.dropoffFloorZ = tmf.floorz = ff_top;
				tmf.floorTex = *rover->top.texture;
				tmf.floorterrain = rover->model->GetTerrain(rover->top.isceiling);
			}
		}
		// Only an underside above the actor's head can lower the ceiling, so a slab that cuts
		// through the body leaves it unchanged.
		if (ff_bottom <= tmf.ceilingz && ff_bottom > tmf.z + tmf.thing->height)
		{
			tmf.ceilingz = ff_bottom;
			tmf.ceilingTex = *rover->bottom.texture;
		}
	}
}

// Always returns true, so a line that doesn't matter never ends a search. Boxes that merely touch
// at an edge count as apart.
bool PIT_FindFloorCeiling(line_t *ld, const FBoundingBox &box, FCheckPosition &tmf, int flags)
{
	if (box.Right() <= ld->bbox[BOXLEFT] || box.Left() >= ld->bbox[BOXRIGHT]
		|| box.Top() <= ld->bbox[BOXBOTTOM] || box.Bottom() >= ld->bbox[BOXTOP])
	{
		return true;
	}
	if (box.BoxOnLineSide(ld) != -1 || ld->backsector == nullptr)
	{
		return true;
	}

	fixed_t sx, sy;
	fixed_t refx = tmf.x, refy = tmf.y;
	const sector_t *front = ld->frontsector, *back = ld->backsector;
	// With level planes and no 3D floors the opening is the same all along the line, so the
	// nearest point need not be computed.
	bool flat = front->floorplane.a == 0 && front->floorplane.b == 0 && front->ceilingplane.a == 0
		&& front->ceilingplane.b == 0 && back->floorplane.a == 0 && back->floorplane.b == 0
		&& back->ceilingplane.a == 0 && back->ceilingplane.b == 0
		&& (front->e == nullptr || front->e->XFloor.ffloors.Size() == 0)
		&& (back->e == nullptr || back->e->XFloor.ffloors.Size() == 0);
	if (flat)
	{
		sx = tmf.x;
		sy = tmf.y;
	}
	else
	{
		double dx = double(ld->dx), dy = double(ld->dy);
		double r = ((double(tmf.x) - ld->v1->x) * dx + (double(tmf.y) - ld->v1->y) * dy) / (dx * dx + dy * dy)
			* 16777216.0;
		double rr = nearbyint(r);
		if (rr <= 0)
		{
			sx = ld->v1->x;
			sy = ld->v1->y;
		}
		else if (rr >= double(1 << 24))
		{
			sx = ld->v2->x;
			sy = ld->v2->y;
			refx = tmf.thing->X();
			refy = tmf.thing->Y();
		}
		else
		{
			fixed_t ri = fixed_t(rr);
			sx = ld->v1->x + MulScale24(ri, ld->dx);
			sy = ld->v1->y + MulScale24(ri, ld->dy);
		}
	}

	FLineOpening open;
	P_LineOpening(open, tmf.thing, ld, sx, sy, refx, refy, flags);

	if (open.top < tmf.ceilingz)
	{
		tmf.ceilingz = open.top;
	}
	// The midtexture flags describe the highest floor found: a higher opening replaces them, while
	// one at equal height adds its own.
	if (open.bottom > tmf.floorz)
	{
		tmf.floorz = open.bottom;
		if (open.bottomSector != nullptr)
		{
			tmf.floorSourceSector = open.bottomSector;
		}
		tmf.touchesMidTexture = open.touchesMidTexture;
		tmf.aboveMidTexture = open.aboveMidTexture;
	}
	else if (open.bottom == tmf.floorz)
	{
		tmf.touchesMidTexture |= open.touchesMidTexture;
		tmf.aboveMidTexture |= open.aboveMidTexture;
	}
	if (open.lowestFloor < tmf.dropoffFloorZ)
	{
		tmf.dropoffFloorZ = open.lowestFloor;
	}
	return true;
}

// Copies the record's floor and ceiling data into the actor.
static void StoreFloorCeiling(AActor *actor, const FCheckPosition &tmf)
{
	actor->floorz = tmf.floorz;
	actor->dropoffFloorZ = tmf.dropoffFloorZ;
	actor->ceilingz = tmf.ceilingz;
	actor->floorTex = tmf.floorTex;
	actor->floorterrain = tmf.floorterrain;
	actor->floorSourceSector = tmf.floorSourceSector;
	actor->ceilingTex = tmf.ceilingTex;
	actor->ceilingSourceSector = tmf.ceilingSourceSector;
}

void P_FindFloorCeiling(AActor *actor, int flags)
{
	FCheckPosition tmf;
	tmf.thing = actor;
	tmf.x = actor->X();
	tmf.y = actor->Y();
	tmf.z = actor->Z();
	if (flags & FLOORCEIL_SPAWNSPOT)
	{
		flags |= FLOORCEIL_3DRESTRICT;
		// P_GetFloorCeilingZ does not seed the record in this mode, so the actor's present values
		// do.
		tmf.floorz = tmf.dropoffFloorZ = actor->floorz;
		tmf.ceilingz = actor->ceilingz;
		tmf.floorTex = actor->floorTex;
		tmf.floorterrain = actor->floorterrain;
		tmf.ceilingTex = actor->ceilingTex;
		tmf.floorSourceSector = tmf.ceilingSourceSector = actor->Sector;
	}
	P_GetFloorCeilingZ(tmf, flags);
	StoreFloorCeiling(actor, tmf);

	// The constructor leaves these flags unset, and the line pass may OR into them.
	tmf.touchesMidTexture = false;
	tmf.aboveMidTexture = false;
	// A line can lie in several map blocks; a new count lets the iterator tell which lines this
	// search has already visited.
	validcount++;

	FBoundingBox box(tmf.x, tmf.y, actor->radius);
	FBlockLinesIterator it(box);
	while (line_t *ld = it.Next())
	{
		PIT_FindFloorCeiling(ld, box, tmf, flags);
	}
	if (tmf.touchesMidTexture)
	{
		// Standing on a midtexture is not treated as standing over a ledge, so the drop-off rises
		// to the floor.
		tmf.dropoffFloorZ = tmf.floorz;
	}
	if (!(flags & FLOORCEIL_SPAWNSPOT) || (tmf.aboveMidTexture && tmf.floorz <= actor->Z()))
	{
		StoreFloorCeiling(actor, tmf);
	}
	else
	{
		// The heights from the first store stay; what the lines found is dropped, and textures and
		// source sectors return to those of the actor's own sector.
		actor->floorSourceSector = actor->ceilingSourceSector = actor->Sector;
		if (actor->Sector != nullptr)
		{
			actor->floorTex = actor->Sector->GetTexture(sector_t::floor);
			actor->floorterrain = actor->Sector->GetTerrain(sector_t::floor);
			actor->ceilingTex = actor->Sector->GetTexture(sector_t::ceiling);
		}
	}
}
