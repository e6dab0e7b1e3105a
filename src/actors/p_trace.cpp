// Traces. The 2D path comes from the path traverser; heights are computed at every line crossing
// against the sector the line is in, and planes are crossed with the exact plane equations so
// sloped floors and ceilings stop the line where it meets them, not at the next wall.
//
// In a sector with 3D floors the line works on a copy of the sector whose floor and ceiling are
// replaced by the planes of the 3D floors just under and over it, so the plane tests below need
// not know about 3D floors; two copies alternate, since the one in use is copied from at the next
// line.

#include "p_trace.h"

#include <cassert>
#include <stdlib.h>

#include "compatibility.h"
#include "gamedef.h"
#include "m_fixed.h"
#include "p_3dfloors.h"
#include "basictypes.h"
#include "p_spec.h"
#include "p_maputl.h"
#include "r_state.h"
#include "r_defs.h"
#include "r_sky.h"
#include "tarray.h"
#include "tflags.h"

void FTraceResults::Clear()
{
	Sector = nullptr;
	Texture.SetInvalid();
	X = Y = Z = 0;
	Distance = Fraction = 0;
	Actor = nullptr;
	Line = nullptr;
	Side = 0;
	HitPart = WALLPART_MIDDLE;
	HitKind = TRACEHIT_NONE;
	WaterSector = nullptr;
	Water3DFloor = nullptr;
	Hit3DFloor = nullptr;
}

namespace
{

struct FTraceInfo
{
	fixed_t StartX, StartY, StartZ;
	fixed_t Vx, Vy, Vz;
	ActorFlags ActorMask;
	DWORD WallMask;
	AActor *IgnoreThis;
	FTraceResults *Results;
	sector_t *CurSector;
	fixed_t MaxDist;
	fixed_t EnterDist;		// where the line entered CurSector
	TraceCallback Callback;
	void *CallbackData;
	DWORD TraceFlags;
	bool inshootthrough;	// outside every solid 3D floor
	sector_t DummySector[2];
	int sectorsel;

	// The level's sector of the current one, which may be a working copy.
	sector_t *Real(sector_t *sec)
	{
		return (sec == &DummySector[0] || sec == &DummySector[1]) ? &sectors[sec->sectornum] : sec;
	}
	void Setup3DFloors();
	void CheckWater3DFloors();
	bool CheckFloorCeiling3D(fixed_t hitx, fixed_t hity, fixed_t hitz);
	static void SetFloor(sector_t *sec, const F3DFloor::planeref &ref, int pos)
	{
		sec->GetSecPlane(pos) = *ref.plane;
		FTextureID tex;
		tex.SetInvalid();
		if (ref.texture != nullptr) tex = *ref.texture;
		sec->SetTexture(pos, tex, false);
	}
	// A point against one layer: above it, the layer's top becomes the copy's floor when it is
	// higher than the floor so far (bf); below it, its bottom the ceiling when lower (bc). False
	// when the point is inside the layer.
	static bool ClipToLayer(sector_t *copy, F3DFloor *rover, fixed_t x, fixed_t y, fixed_t z, fixed_t &bf, fixed_t &bc)
	{
		fixed_t ff_bottom = rover->bottom.plane->ZatPoint(x, y);
		fixed_t ff_top = rover->top.plane->ZatPoint(x, y);
		if (z > ff_top)
		{
			if (bf < ff_top)
			{
				SetFloor(copy, rover->top, sector_t::floor);
				bf = ff_top;
			}
			return true;
		}
		if (z < ff_bottom)
		{
			if (ff_bottom < bc)
			{
				SetFloor(copy, rover->bottom, sector_t::ceiling);
				bc = ff_bottom;
			}
			return true;
		}
		return false;
	}

	bool TraceTraverse(int ptflags);
	bool CheckPlane(const secplane_t &plane);
	bool EditTraceResult(DWORD flags, FTraceResults &res);
	void RunSpecial(line_t *line, int side, int spac);
	bool Offer();
	void SetHit(fixed_t x, fixed_t y, fixed_t z, fixed_t dist, fixed_t frac)
	{
		Results->X = x;
		Results->Y = y;
		Results->Z = z;
		Results->Distance = dist;
		Results->Fraction = frac;
	}
	void SetPoint(fixed_t dist)
	{
		Results->X = StartX + FixedMul(Vx, dist);
		Results->Y = StartY + FixedMul(Vy, dist);
		Results->Z = StartZ + FixedMul(Vz, dist);
	}
};

// Whether the line crosses the plane between the current sector's entry and the end; the crossing
// point goes into the results when it does.
bool FTraceInfo::CheckPlane(const secplane_t &plane)
{
	int64_t den = (int64_t(plane.a) * Vx + int64_t(plane.b) * Vy + int64_t(plane.c) * Vz) >> 16;
	if (den == 0)
	{
		return false;
	}
	fixed_t num = fixed_t((int64_t(plane.a) * StartX + int64_t(plane.b) * StartY + int64_t(plane.c) * StartZ) >> 16)
		+ plane.d;
	// The normal is a unit vector and the direction at most a few units long, so den fits.
	fixed_t hitdist = SafeDivScale16(-num, int32_t(den));
	if (hitdist > EnterDist && hitdist < MaxDist)
	{
		SetPoint(hitdist);
		Results->Distance = hitdist;
		Results->Fraction = SafeDivScale16(hitdist, MaxDist);
		return true;
	}
	return false;
}

// The start inside a sector with 3D floors: the copy's planes become those of the layers just under
// and over the start, or those of the solid layer it starts in.
void FTraceInfo::Setup3DFloors()
{
	sector_t *sec = CurSector;
	if (!HasXFloors(sec))
	{
		return;
	}
	DummySector[0] = *sec;
	CurSector = &DummySector[0];
	sectorsel = 1;
	fixed_t bf = sec->floorplane.ZatPoint(StartX, StartY);
	fixed_t bc = sec->ceilingplane.ZatPoint(StartX, StartY);
	for (F3DFloor *rover : sec->e->XFloor.ffloors)
	{
		if (!(rover->flags & F3D_Exists))
		{
			continue;
		}
		if ((rover->flags & F3D_Swimmable) && Results->Water3DFloor == nullptr && CheckPlane(*rover->top.plane))
		{
			Results->Water3DFloor = rover;
		}
		if (rover->flags & F3D_ShootThrough)
		{
			continue;
		}
		if (!ClipToLayer(CurSector, rover, StartX, StartY, StartZ, bf, bc))
		{
			// Inside a solid layer: its surfaces are what the line can hit.
			fixed_t ff_bottom = rover->bottom.plane->ZatPoint(StartX, StartY);
			fixed_t ff_top = rover->top.plane->ZatPoint(StartX, StartY);
			if (bf < ff_bottom)
			{
				SetFloor(CurSector, rover->bottom, sector_t::floor);
				bf = ff_bottom;
			}
			if (ff_top < bc)
			{
				SetFloor(CurSector, rover->top, sector_t::ceiling);
				bc = ff_top;
			}
			inshootthrough = false;
		}
	}
}

// The first swimmable 3D floor of the current sector whose surface the line crosses.
void FTraceInfo::CheckWater3DFloors()
{
	if (!HasXFloors(CurSector) || Results->Water3DFloor != nullptr)
	{
		return;
	}
	for (F3DFloor *rover : CurSector->e->XFloor.ffloors)
	{
		if ((rover->flags & (F3D_Exists | F3D_Swimmable)) == (F3D_Exists | F3D_Swimmable) && CheckPlane(*rover->top.plane))
		{
			Results->Water3DFloor = rover;
			return;
		}
	}
}

// An actor crossed in a sector with 3D floors may lie beyond the layer the line hits first: a hit
// on the copy's floor or ceiling is written; true when there is one to offer.
bool FTraceInfo::CheckFloorCeiling3D(fixed_t hitx, fixed_t hity, fixed_t hitz)
{
	FTraceResults &res = *Results;
	if (hitz > CurSector->ceilingplane.ZatPoint(hitx, hity))
	{
		res.HitKind = TRACEHIT_CEILING;
		res.Texture = CurSector->GetTexture(sector_t::ceiling);
	}
	else if (hitz < CurSector->floorplane.ZatPoint(hitx, hity))
	{
		res.HitKind = TRACEHIT_FLOOR;
		res.Texture = CurSector->GetTexture(sector_t::floor);
	}
	else
	{
		return false;
	}
	res.Sector = Real(CurSector);
	const secplane_t &plane = res.HitKind == TRACEHIT_FLOOR ? CurSector->floorplane : CurSector->ceilingplane;
	if (!CheckPlane(plane))
	{
		res.HitKind = TRACEHIT_NONE;
	}
	return true;
}

void FTraceInfo::RunSpecial(line_t *line, int side, int spac)
{
	if (line->special != 0)
	{
		P_ActivateLine(line, IgnoreThis, side, spac);
	}
}

// Handles one callback verdict for the hit in the results; true to go on walking.
static bool ContinueAfter(ETraceStatus status, FTraceResults &res)
{
	switch (status)
	{
	case TRACESTATUS_STOP:
		return false;
	case TRACESTATUS_ABORT:
		res.HitKind = TRACEHIT_NONE;
		return false;
	case TRACESTATUS_SKIP:
		res.HitKind = TRACEHIT_NONE;
		return true;
	default:
		return true;
	}
}

// Offers the hit in the results to the callback; false when the walk ends here. Without a
// callback every hit ends it.
bool FTraceInfo::Offer()
{
	return Callback != nullptr && ContinueAfter(Callback(*Results, CallbackData), *Results);
}

bool FTraceInfo::TraceTraverse(int ptflags)
{
	FPathTraverse it(StartX, StartY, FixedMul(Vx, MaxDist), FixedMul(Vy, MaxDist), ptflags | TRAVERSE_DELTA);
	intercept_t *in;
	FTraceResults &res = *Results;

	while ((in = it.Next()) != nullptr)
	{
		CheckWater3DFloors();
		fixed_t dist = FixedMul(MaxDist, in->frac);
		fixed_t hitx = StartX + FixedMul(Vx, dist);
		fixed_t hity = StartY + FixedMul(Vy, dist);
		fixed_t hitz = StartZ + FixedMul(Vz, dist);

		if (in->isLine)
		{
			line_t *line = in->d.line;
			int lineside;
			// Sector numbers, not pointers: the current sector is always compared as the level's.
			if (line->frontsector->sectornum == CurSector->sectornum)
			{
				lineside = 0;
			}
			else if (line->backsector != nullptr && line->backsector->sectornum == CurSector->sectornum)
			{
				lineside = 1;
			}
			else
			{
				// The sectors do not close here: trust the line over the sector we thought we were in.
				if (line->backsector == nullptr)
				{
					lineside = 0;
					CurSector = line->frontsector;
				}
				else
				{
					lineside = P_PointOnLineSide(StartX, StartY, line);
					CurSector = lineside ? line->backsector : line->frontsector;
				}
			}

			sector_t *entersector = nullptr;
			if (line->flags & ML_TWOSIDED)
			{
				entersector = lineside == 0 ? line->backsector : line->frontsector;
			}
			if (entersector != nullptr && (i_compatflags & COMPATF_TRACE) && line->frontsector == line->backsector)
			{
				if (TraceFlags & TRACEF_CROSSSPECIALS) RunSpecial(line, lineside, SPAC_PCross);
				if (TraceFlags & TRACEF_IMPACTSPECIALS) RunSpecial(line, lineside, SPAC_Impact);
				continue;
			}

			fixed_t ff = CurSector->floorplane.ZatPoint(hitx, hity);
			fixed_t fc = CurSector->ceilingplane.ZatPoint(hitx, hity);
			fixed_t bf = 0, bc = 0;
			if (entersector != nullptr)
			{
				bf = entersector->floorplane.ZatPoint(hitx, hity);
				bc = entersector->ceilingplane.ZatPoint(hitx, hity);
			}

			sector_t *hsec = CurSector->GetHeightSec();
			if (res.WaterSector == nullptr && hsec != nullptr && hsec->floorplane.ZatPoint(hitx, hity) >= hitz)
			{
				res.WaterSector = Real(CurSector);
			}

			if (hitz <= ff)
			{
				res.HitKind = TRACEHIT_FLOOR;
				res.Texture = CurSector->GetTexture(sector_t::floor);
			}
			else if (hitz >= fc)
			{
				res.HitKind = TRACEHIT_CEILING;
				res.Texture = CurSector->GetTexture(sector_t::ceiling);
			}
			else if (entersector == nullptr || hitz < bf || hitz > bc || (line->flags & WallMask))
			{
				res.HitKind = TRACEHIT_WALL;
				if (entersector == nullptr) res.HitPart = WALLPART_MIDDLE;
				else if (hitz <= bf) res.HitPart = WALLPART_LOWER;
				else if (hitz >= bc) res.HitPart = WALLPART_UPPER;
				else res.HitPart = WALLPART_MIDDLE;
				if (TraceFlags & TRACEF_IMPACTSPECIALS) RunSpecial(line, lineside, SPAC_Impact);
			}
			else
			{
				res.HitKind = TRACEHIT_NONE;
				if (HasXFloors(entersector))
				{
					// The far side's 3D floors: the layers under and over the line become the
					// copy's planes, and a layer at the line's height is hit on its side.
					sector_t *copy = &DummySector[sectorsel];
					*copy = *entersector;
					sectorsel ^= 1;
					sector_t *real = entersector;
					entersector = copy;
					const DWORD state = inshootthrough ? F3D_ShootThrough : 0;
					for (F3DFloor *rover : real->e->XFloor.ffloors)
					{
						if ((rover->flags & F3D_ShootThrough) == state || !(rover->flags & F3D_Exists))
						{
							continue;
						}
						if (!ClipToLayer(copy, rover, hitx, hity, hitz, bf, bc))
						{
							res.HitKind = TRACEHIT_WALL;
							res.HitPart = WALLPART_3DFLOOR;
							res.Hit3DFloor = rover;
							if (TraceFlags & TRACEF_IMPACTSPECIALS) RunSpecial(line, lineside, SPAC_Impact);
							break;
						}
					}
				}
				if (res.HitKind == TRACEHIT_NONE)
				{
					if (TraceFlags & TRACEF_CROSSSPECIALS) RunSpecial(line, lineside, SPAC_PCross);
					if (TraceFlags & TRACEF_IMPACTSPECIALS) RunSpecial(line, lineside, SPAC_Impact);
				}
			}

			if (res.HitKind != TRACEHIT_NONE)
			{
				res.Sector = Real(CurSector);
				if (res.HitKind == TRACEHIT_FLOOR || res.HitKind == TRACEHIT_CEILING)
				{
					// A plane the line meets only beyond this sector's stretch is not what it hit at
					// this line: then it is the wall part at that height, or nothing.
					const secplane_t &plane = res.HitKind == TRACEHIT_FLOOR ? CurSector->floorplane : CurSector->ceilingplane;
					if (!CheckPlane(plane))
					{
						if (entersector == nullptr)
						{
							res.HitKind = TRACEHIT_WALL;
							res.HitPart = WALLPART_MIDDLE;
						}
						else if (hitz <= bf)
						{
							res.HitKind = TRACEHIT_WALL;
							res.HitPart = WALLPART_LOWER;
						}
						else if (hitz >= bc)
						{
							res.HitKind = TRACEHIT_WALL;
							res.HitPart = WALLPART_UPPER;
						}
						else
						{
							res.HitKind = TRACEHIT_NONE;
						}
						if (res.HitKind == TRACEHIT_WALL && (TraceFlags & TRACEF_IMPACTSPECIALS))
						{
							RunSpecial(line, lineside, SPAC_Impact);
						}
					}
				}
				if (res.HitKind == TRACEHIT_WALL)
				{
					SetHit(hitx, hity, hitz, dist, in->frac);
					res.Line = line;
					res.Side = BYTE(lineside);
				}
			}

			if (res.HitKind == TRACEHIT_NONE)
			{
				CurSector = entersector;
				EnterDist = dist;
				continue;
			}
			if (!Offer())
			{
				return false;
			}
		}
		else
		{
			AActor *thing = in->d.thing;
			if (thing == IgnoreThis || !(thing->flags & ActorMask))
			{
				continue;
			}
			fixed_t top = thing->Top();
			if (hitz > top || hitz < thing->Z())
			{
				// The line passes over or under the box where it enters it: it may still come down
				// through the top or up through the bottom before it leaves.
				fixed_t plane;
				if (hitz > top)
				{
					if (Vz >= 0) continue;
					plane = top;
				}
				else
				{
					if (Vz <= 0) continue;
					plane = thing->Z();
				}
				dist = SafeDivScale16(plane - StartZ, Vz);
				if (dist > MaxDist) continue;
				in->frac = SafeDivScale16(dist, MaxDist);
				hitx = StartX + FixedMul(Vx, dist);
				hity = StartY + FixedMul(Vy, dist);
				hitz = StartZ + FixedMul(Vz, dist);
				if (abs(hitx - thing->X()) > thing->radius || abs(hity - thing->Y()) > thing->radius)
				{
					continue;
				}
			}

			if (HasXFloors(CurSector) && CheckFloorCeiling3D(hitx, hity, hitz))
			{
				if (Callback == nullptr)
				{
					return false;
				}
				switch (Callback(res, CallbackData))
				{
				case TRACESTATUS_CONTINUE:
					return true;
				case TRACESTATUS_STOP:
					return false;
				case TRACESTATUS_ABORT:
					res.HitKind = TRACEHIT_NONE;
					return false;
				case TRACESTATUS_SKIP:
					res.HitKind = TRACEHIT_NONE;
					return true;
				default:
					break;
				}
			}

			res.HitKind = TRACEHIT_ACTOR;
			SetHit(hitx, hity, hitz, dist, in->frac);
			res.Actor = thing;
			if (!Offer())
			{
				return false;
			}
		}
	}
	return true;
}

// With TRACEF_IGNORESKY, a hit on the sky is no hit: the shot flew out of the level.
bool FTraceInfo::EditTraceResult(DWORD flags, FTraceResults &res)
{
	if (flags & TRACEF_IGNORESKY)
	{
		if ((res.HitKind == TRACEHIT_FLOOR || res.HitKind == TRACEHIT_CEILING) && res.Texture == skyflatnum)
		{
			res.HitKind = TRACEHIT_NONE;
			return false;
		}
		if (res.HitKind == TRACEHIT_WALL && res.HitPart == WALLPART_UPPER && res.Line->backsector != nullptr &&
			res.Line->frontsector->GetTexture(sector_t::ceiling) == skyflatnum &&
			res.Line->backsector->GetTexture(sector_t::ceiling) == skyflatnum)
		{
			res.HitKind = TRACEHIT_NONE;
			return false;
		}
	}
	return true;
}

}

bool Trace(fixed_t x, fixed_t y, fixed_t z, sector_t *sector, fixed_t vx, fixed_t vy, fixed_t vz,
	fixed_t maxDist, ActorFlags actorMask, DWORD wallMask, AActor *ignore, FTraceResults &res,
	DWORD traceFlags, TraceCallback callback, void *callbackData)
{
	int ptflags = actorMask ? TRAVERSE_LINES | TRAVERSE_THINGS | TRAVERSE_COMPATIBLE : TRAVERSE_LINES;

	FTraceInfo inf;
	inf.StartX = x;
	inf.StartY = y;
	inf.StartZ = z;
	inf.Vx = vx;
	inf.Vy = vy;
	inf.Vz = vz;
	inf.ActorMask = actorMask;
	inf.WallMask = wallMask;
	inf.IgnoreThis = ignore;
	inf.Results = &res;
	inf.CurSector = sector;
	inf.MaxDist = maxDist;
	inf.EnterDist = 0;
	inf.Callback = callback;
	inf.CallbackData = callbackData;
	inf.TraceFlags = traceFlags;
	inf.inshootthrough = true;
	inf.sectorsel = 0;
	res.Clear();
	inf.Setup3DFloors();

	// Keep the end inside the coordinate range, so the traverser's fixed-point delta cannot wrap.
	int64_t xend = int64_t(x) + ((int64_t(vx) * inf.MaxDist) >> 16);
	if (xend > 0x7FFF0000)
	{
		inf.MaxDist = SafeDivScale16(int32_t(uint32_t(0x7FFFFFFF) - uint32_t(x)), vx);
	}
	else if (xend < -0x7FFF0000)
	{
		inf.MaxDist = SafeDivScale16(int32_t(uint32_t(0x80000000) - uint32_t(x)), vx);
	}
	int64_t yend = int64_t(y) + ((int64_t(vy) * inf.MaxDist) >> 16);
	if (yend > 0x7FFF0000)
	{
		inf.MaxDist = SafeDivScale16(int32_t(uint32_t(0x7FFFFFFF) - uint32_t(y)), vy);
	}
	else if (yend < -0x7FFF0000)
	{
		inf.MaxDist = SafeDivScale16(int32_t(uint32_t(0x80000000) - uint32_t(y)), vy);
	}

	if (inf.TraceTraverse(ptflags))
	{
		// Nothing stopped the line in the level's walls: it may still end on the last sector's planes.
		sector_t *cur = inf.CurSector;
		res.Sector = inf.Real(cur);
		if (inf.CheckPlane(cur->floorplane))
		{
			res.HitKind = TRACEHIT_FLOOR;
			res.Texture = cur->GetTexture(sector_t::floor);
			if (res.WaterSector == nullptr && cur->heightsec != nullptr &&
				cur->heightsec->floorplane.ZatPoint(res.X, res.Y) >= res.Z)
			{
				res.WaterSector = inf.Real(cur);
			}
		}
		else if (inf.CheckPlane(cur->ceilingplane))
		{
			res.HitKind = TRACEHIT_CEILING;
			res.Texture = cur->GetTexture(sector_t::ceiling);
		}
	}

	if (res.HitKind != TRACEHIT_NONE)
	{
		// The copies that stand for 3D floor layers never leave the trace.
		assert(res.Sector != &inf.DummySector[0] && res.Sector != &inf.DummySector[1]);
		return traceFlags != 0 ? inf.EditTraceResult(traceFlags, res) : true;
	}
	res.HitKind = TRACEHIT_NONE;
	res.X = x + FixedMul(vx, inf.MaxDist);
	res.Y = y + FixedMul(vy, inf.MaxDist);
	res.Z = z + FixedMul(vz, inf.MaxDist);
	res.Distance = inf.MaxDist;
	res.Fraction = FRACUNIT;
	return false;
}
