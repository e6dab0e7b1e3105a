// Sector effects and the plane step that every floor and ceiling mover takes.

#include "p_mover.h"

#include "compatibility.h"
#include "gamedef.h"
#include "farchive.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "p_linkedsectors.h"
#include "p_3dmidtex.h"
#include "p_map.h"
#include "r_interpolate.h"
#include "dobjtype.h"
#include "errorexits.h"

IMPLEMENT_CLASS(DSectorEffect)

DSectorEffect::DSectorEffect()
	: DThinker(STAT_SECTOREFFECT), m_Sector(nullptr)
{
}

DSectorEffect::DSectorEffect(sector_t *sector)
	: m_Sector(sector)
{
}

void DSectorEffect::Destroy()
{
	if (m_Sector != nullptr)
	{
		if (m_Sector->floordata == this)
		{
			m_Sector->floordata = nullptr;
		}
		if (m_Sector->ceilingdata == this)
		{
			m_Sector->ceilingdata = nullptr;
		}
		if (m_Sector->lightingdata == this)
		{
			m_Sector->lightingdata = nullptr;
		}
	}
	Super::Destroy();
}

void DSectorEffect::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << m_Sector;
	if (arc.IsLoading() && m_Sector == nullptr)
	{
		// Every effect acts on its sector each tic; one without a sector cannot be played on.
		I_Error("A saved sector effect (%s) has no sector\n", GetClass()->TypeName.GetChars());
	}
}

IMPLEMENT_POINTY_CLASS(DMover)
	DECLARE_POINTER(m_Interpolation)
END_POINTERS

DMover::DMover()
{
}

DMover::DMover(sector_t *sector)
	: DSectorEffect(sector)
{
	m_Interpolation = nullptr;
}

void DMover::Destroy()
{
	StopInterpolation();
	Super::Destroy();
}

void DMover::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << m_Interpolation;
}

void DMover::StopInterpolation(bool force)
{
	if (m_Interpolation != nullptr)
	{
		m_Interpolation->DelRef(force);
		m_Interpolation = nullptr;
	}
}

IMPLEMENT_CLASS(DMovingFloor)

DMovingFloor::DMovingFloor(sector_t *sector)
	: DMover(sector)
{
	sector->floordata = this;
	GC::WriteBarrier(this);
	m_Interpolation = sector->SetInterpolation(sector_t::FloorMove, true);
	GC::WriteBarrier(this, m_Interpolation);
}

IMPLEMENT_CLASS(DMovingCeiling)

DMovingCeiling::DMovingCeiling(sector_t *sector)
	: DMover(sector)
{
	sector->ceilingdata = this;
	GC::WriteBarrier(this);
	m_Interpolation = sector->SetInterpolation(sector_t::CeilingMove, true);
	GC::WriteBarrier(this, m_Interpolation);
}

bool DMover::MoveAttached(int crush, fixed_t move, int planeKind, bool undoOnFailure)
{
	if (!P_Scroll3dMidtex(m_Sector, crush, move, planeKind != 0) && undoOnFailure)
	{
		P_Scroll3dMidtex(m_Sector, crush, -move, planeKind != 0);
		return false;
	}
	if (!P_MoveLinkedSectors(m_Sector, crush, move, planeKind != 0) && undoOnFailure)
	{
		P_MoveLinkedSectors(m_Sector, crush, -move, planeKind != 0);
		P_Scroll3dMidtex(m_Sector, crush, -move, planeKind != 0);
		return false;
	}
	return true;
}

DMover::EMoveResult DMover::MovePlane(fixed_t speed, fixed_t dest, int crush, int planeKind, int direction,
	bool crushStops)
{
	if ((planeKind != 0 && planeKind != 1) || (direction != -1 && direction != 1))
	{
		return Moved;
	}
	sector_t *sec = m_Sector;
	secplane_t &plane = planeKind == 0 ? sec->floorplane : sec->ceilingplane;
	int which = planeKind;
	bool pressing = (planeKind == 0 && direction == 1) || (planeKind == 1 && direction == -1);

	// A flat floor never rises through a flat ceiling, nor a ceiling sinks through the floor.
	if (pressing && !(i_compatflags2 & COMPATF2_FLOORMOVE) && sec->floorplane.a == 0 && sec->floorplane.b == 0
		&& sec->ceilingplane.a == 0 && sec->ceilingplane.b == 0)
	{
		if (planeKind == 0 && dest < -sec->ceilingplane.d)
		{
			dest = -sec->ceilingplane.d;
		}
		else if (planeKind == 1 && dest < -sec->floorplane.d)
		{
			dest = -sec->floorplane.d;
		}
	}

	fixed_t startDist = plane.d;
	// Scripts hand over any speed: a negative one moves by its size, as a loaded mover's does, and
	// the step is taken in 64 bits, so one that would leave the fixed-point range arrives instead of
	// wrapping the plane to the far end of the map's height.
	fixed_t size = speed >= 0 ? speed : speed == FIXED_MIN ? FIXED_MAX : -speed;
	fixed_t step = direction < 0 ? -size : size;
	SQWORD wideDist = SQWORD(startDist) - ((SQWORD(step) * plane.c) >> 16);
	SQWORD wideDest = dest;

	bool arrives = wideDist < FIXED_MIN || wideDist > FIXED_MAX;
	if (planeKind == 0)
	{
		arrives |= direction < 0 ? wideDist >= wideDest : wideDist <= wideDest;
	}
	else
	{
		arrives |= direction < 0 ? wideDist <= wideDest : wideDist >= wideDest;
	}
	fixed_t stepDist = fixed_t(wideDist);

	if (arrives)
	{
		fixed_t move = plane.HeightDiff(startDist, dest);
		if (!MoveAttached(crush, move, which, true))
		{
			return Blocked;
		}
		plane.d = dest;
		if (P_ChangeSector(sec, crush, move, which, false))
		{
			plane.d = startDist;
			P_ChangeSector(sec, crush, -move, which, true);
			MoveAttached(crush, -move, which, false);
		}
		else
		{
			sec->ChangePlaneTexZ(which, move);
			if (planeKind == 0)
			{
				sec->AdjustFloorClip();
			}
		}
		return Arrived;
	}

	if (!MoveAttached(crush, step, which, true))
	{
		return Blocked;
	}
	plane.d = stepDist;
	if (!P_ChangeSector(sec, crush, step, which, false))
	{
		sec->ChangePlaneTexZ(which, plane.HeightDiff(startDist));
		if (planeKind == 0)
		{
			sec->AdjustFloorClip();
		}
		return Moved;
	}
	if (pressing && crush >= 0 && !crushStops)
	{
		// A crusher keeps its new position and goes on pressing into the actors.
		sec->ChangePlaneTexZ(which, plane.HeightDiff(startDist));
		if (planeKind == 0)
		{
			sec->AdjustFloorClip();
		}
		return Blocked;
	}
	plane.d = startDist;
	P_ChangeSector(sec, crush, -step, which, true);
	MoveAttached(crush, -step, which, false);
	return Blocked;
}

sector_t *getNextSector(line_t *line, const sector_t *sec)
{
	if (line == nullptr || !(line->flags & ML_TWOSIDED) || line->backsector == nullptr)
	{
		return nullptr;
	}
	if (line->frontsector == sec)
	{
		return line->backsector != sec ? line->backsector : nullptr;
	}
	return line->frontsector;
}
