// Elevators (a sector's floor and ceiling moving together) and plane waggles.

#include "p_movers.h"

#include "gamedef.h"
#include "farchive.h"
#include <stdint.h>
#include "basictypes.h"
#include "m_fixed.h"
#include "s_sndseq.h"
#include "p_map.h"
#include "p_tags.h"
#include "r_interpolate.h"
#include "r_state.h"
#include "tables.h"
#include "dobject.h"
#include "p_mover.h"
#include "r_defs.h"

//==========================================================================
//
// Elevators
//
//==========================================================================

IMPLEMENT_POINTY_CLASS(DElevator)
	DECLARE_POINTER(m_FloorInterp)
	DECLARE_POINTER(m_CeilingInterp)
END_POINTERS

DElevator::DElevator()
{
}

// Takes over both planes at once, so EV_DoElevator, which skips a sector whose ceilingdata is set,
// leaves this one alone until Tick clears the links. Speed and destinations are still 0 here and
// must be filled in before the first Tick.
DElevator::DElevator(sector_t *sec)
	: DMover(sec), m_Type(ElevateUp), m_Direction(1), m_FloorDest(0), m_CeilingDest(0), m_Speed(0)
{
	sec->floordata = this;
	sec->ceilingdata = this;
	// The sector has just gained a pointer to this mover, and the incremental collector must hear
	// of it or it could free a mover still in use.
	GC::WriteBarrier(this);
	m_FloorInterp = sec->SetInterpolation(sector_t::FloorMove, true);
	m_CeilingInterp = sec->SetInterpolation(sector_t::CeilingMove, true);
	GC::WriteBarrier(this, m_FloorInterp);
	GC::WriteBarrier(this, m_CeilingInterp);
}

void DElevator::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	BYTE type = BYTE(m_Type);
	arc << type;
	if (arc.IsLoading())
	{
		// Tick does not look at the type, so an unknown byte can fall back to ElevateUp without
		// changing the motion.
		m_Type = type <= ElevateLower ? EElevator(type) : ElevateUp;
	}
	arc << m_Direction << m_FloorDest << m_CeilingDest << m_Speed << m_FloorInterp << m_CeilingInterp;
	if (arc.IsLoading())
	{
		// The sign of the motion lives in the direction alone and the speed is a plain size. A
		// saved direction of 0 becomes 1, a saved -5 becomes -1.
		m_Direction = m_Direction < 0 ? -1 : 1;
		if (m_Speed < 0) m_Speed = -m_Speed;
	}
}

void DElevator::Destroy()
{
	if (m_CeilingInterp != nullptr)
	{
		m_CeilingInterp->DelRef();
		m_CeilingInterp = nullptr;
	}
	if (m_FloorInterp != nullptr)
	{
		m_FloorInterp->DelRef();
		m_FloorInterp = nullptr;
	}
	Super::Destroy();
}

void DElevator::StartFloorSound()
{
	::StartFloorSound(m_Sector);
}

// Moves both planes one step as a pair. The trailing plane gets its turn only if the leading one
// was not stopped, and res then holds the trailing plane's result, so the elevator ends when the
// second plane arrives, not the first.
void DElevator::Tick()
{
	fixed_t oldfloor = m_Sector->floorplane.d;
	fixed_t oldceiling = m_Sector->ceilingplane.d;
	EMoveResult res;

	// The plane ahead moves first, so the gap between them never shrinks.
	if (m_Direction < 0)
	{
		res = MoveFloor(m_Speed, m_FloorDest, m_Direction);
		if (res == Moved || res == Arrived)
		{
			res = MoveCeiling(m_Speed, m_CeilingDest, m_Direction);
			if (res == Blocked)
			{
				// The ceiling was stopped after the floor had already gone down, so the floor goes
				// back. Aiming at the distance saved at the start of the tic keeps it from
				// overshooting when its own step was shorter than m_Speed. res stays Blocked, so
				// the next tic tries again.
				MoveFloor(m_Speed, oldfloor, -m_Direction);
			}
		}
	}
	else
	{
		res = MoveCeiling(m_Speed, m_CeilingDest, m_Direction);
		if (res == Moved || res == Arrived)
		{
			res = MoveFloor(m_Speed, m_FloorDest, m_Direction);
			if (res == Blocked)
			{
				MoveCeiling(m_Speed, oldceiling, -m_Direction);
			}
		}
	}

	if (res == Arrived)
	{
		SN_StopSequence(m_Sector, CHAN_FLOOR);
		m_Sector->floordata = nullptr;
		m_Sector->ceilingdata = nullptr;
		Destroy();
	}
}

bool EV_DoElevator(line_t *line, DElevator::EElevator elevtype, fixed_t speed, fixed_t height, int tag)
{
	if (elevtype == DElevator::ElevateToLine && line == nullptr)
	{
		return false;
	}
	bool rtn = false;
	FSectorTagIterator it(tag, line);
	int secnum;
	while ((secnum = it.Next()) >= 0)
	{
		sector_t *sec = &sectors[secnum];
		// Both planes must be idle, because the constructor overwrites both links and would cut
		// off a mover already there.
		if (sec->PlaneMoving(sector_t::floor) || sec->ceilingdata != nullptr)
		{
			continue;
		}
		rtn = true;
		DElevator *elevator = new DElevator(sec);
		elevator->m_Type = elevtype;
		elevator->m_Speed = speed;
		elevator->StartFloorSound();

		vertex_t *spot;
		fixed_t floorheight, ceilingheight;
		auto floorDist = [&](vertex_t *v, fixed_t h) {
			return v != nullptr ? sec->floorplane.PointToDist(v, h) : sec->floorplane.PointToDist(0, 0, h);
		};
		auto ceilingDist = [&](vertex_t *v, fixed_t h) {
			return v != nullptr ? sec->ceilingplane.PointToDist(v, h) : sec->ceilingplane.PointToDist(0, 0, h);
		};
		// Room height at v before either plane moves. Adding it to the new floor height keeps the
		// room as tall as it was: floor 0, ceiling 128 and a target floor of 64 send the ceiling
		// to 64 + 128 = 192.
		auto gapAt = [&](vertex_t *v) {
			return v != nullptr ? sec->ceilingplane.ZatPoint(v) - sec->floorplane.ZatPoint(v)
				: sec->ceilingplane.ZatPoint(0, 0) - sec->floorplane.ZatPoint(0, 0);
		};

		switch (elevtype)
		{
		case DElevator::ElevateDown:
			elevator->m_Direction = -1;
			floorheight = sec->FindNextLowestFloor(&spot);
			elevator->m_FloorDest = floorDist(spot, floorheight);
			elevator->m_CeilingDest = ceilingDist(spot, floorheight + gapAt(spot));
			break;

		case DElevator::ElevateUp:
			elevator->m_Direction = 1;
			floorheight = sec->FindNextHighestFloor(&spot);
			elevator->m_FloorDest = floorDist(spot, floorheight);
			elevator->m_CeilingDest = ceilingDist(spot, floorheight + gapAt(spot));
			break;

		case DElevator::ElevateToLine:
			spot = line->v1;
			floorheight = line->frontsector->floorplane.ZatPoint(spot);
			elevator->m_FloorDest = floorDist(spot, floorheight);
			elevator->m_CeilingDest = ceilingDist(spot, floorheight + gapAt(spot));
			// Plane distances run against height. A level floor at 0 sent up to 64 gets a
			// destination of -64, which is not greater than 0, so the direction is 1.
			elevator->m_Direction = elevator->m_FloorDest > sec->floorplane.d ? -1 : 1;
			break;

		case DElevator::ElevateRaise:
			elevator->m_Direction = 1;
			floorheight = sec->CenterFloor() + height;
			ceilingheight = sec->CenterCeiling() + height;
			elevator->m_FloorDest = sec->floorplane.PointToDist(sec->soundorg[0], sec->soundorg[1], floorheight);
			elevator->m_CeilingDest = sec->ceilingplane.PointToDist(sec->soundorg[0], sec->soundorg[1], ceilingheight);
			break;

		case DElevator::ElevateLower:
			elevator->m_Direction = -1;
			floorheight = sec->CenterFloor() - height;
			ceilingheight = sec->CenterCeiling() - height;
			elevator->m_FloorDest = sec->floorplane.PointToDist(sec->soundorg[0], sec->soundorg[1], floorheight);
			elevator->m_CeilingDest = sec->ceilingplane.PointToDist(sec->soundorg[0], sec->soundorg[1], ceilingheight);
			break;
		}
	}
	return rtn;
}

//==========================================================================
//
// Waggles
//
//==========================================================================

IMPLEMENT_POINTY_CLASS(DWaggleBase)
	DECLARE_POINTER(m_WaggleInterp)
END_POINTERS

IMPLEMENT_CLASS(DFloorWaggle)
IMPLEMENT_CLASS(DCeilingWaggle)

DWaggleBase::DWaggleBase()
{
}

DWaggleBase::DWaggleBase(sector_t *sec)
	: DMover(sec), m_RestDist(0), m_Phase(0), m_PhaseStep(0), m_FullAmplitude(0), m_Amplitude(0),
	m_AmplitudeStep(0), m_HoldTics(-1), m_Stage(1)
{
}

void DWaggleBase::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << m_RestDist << m_Phase << m_PhaseStep << m_FullAmplitude << m_Amplitude << m_AmplitudeStep << m_HoldTics
		<< m_Stage << m_WaggleInterp;
	// DoWaggle adjusts the amplitude only in stages 1 to 3. Any other loaded value becomes 3, so
	// the plane shrinks back to rest instead of swinging for ever.
	if (arc.IsLoading() && (m_Stage < 1 || m_Stage > 3))
	{
		m_Stage = 3;
	}
}

void DWaggleBase::Destroy()
{
	if (m_WaggleInterp != nullptr)
	{
		m_WaggleInterp->DelRef();
		m_WaggleInterp = nullptr;
	}
	Super::Destroy();
}

// Runs one tic for either plane. Stage 1 grows the amplitude, 2 holds it and 3 shrinks it until
// the waggle ends; then the phase advances and the plane is placed anew. Each placement starts
// from m_RestDist and not from the last position, so rounding errors do not add up.
void DWaggleBase::DoWaggle(bool ceiling)
{
	secplane_t *plane;
	int pos;
	if (ceiling)
	{
		plane = &m_Sector->ceilingplane;
		pos = sector_t::ceiling;
	}
	else
	{
		plane = &m_Sector->floorplane;
		pos = sector_t::floor;
	}

	switch (m_Stage)
	{
	case 1:
		if ((m_Amplitude += m_AmplitudeStep) >= m_FullAmplitude)
		{
			m_Amplitude = m_FullAmplitude;
			m_Stage = 2;
		}
		break;
	case 2:
		if (m_HoldTics != -1 && --m_HoldTics == 0)
		{
			m_Stage = 3;
		}
		break;
	case 3:
		if ((m_Amplitude -= m_AmplitudeStep) <= 0)
		{
			// Back exactly to where the plane rested.
			fixed_t dist = plane->HeightDiff(plane->d, m_RestDist);
			plane->d = m_RestDist;
			m_Sector->ChangePlaneTexZ(pos, dist);
			P_ChangeSector(m_Sector, 1, dist, ceiling, false);
			if (ceiling)
			{
				m_Sector->ceilingdata = nullptr;
			}
			else
			{
				m_Sector->floordata = nullptr;
			}
			Destroy();
			// The mover is destroyed by now, so the swing below must not touch the plane again.
			return;
		}
		break;
	}
	m_Phase += m_PhaseStep;
	// Shift and mask turn the phase into a sine table index that wraps, so the phase may run past
	// a full turn, which is 8192 * 512 = 4194304. The sine times 8 swings about 8 units each way
	// before the amplitude scales it.
	fixed_t offset = FixedMul(finesine[(m_Phase >> 9) & FINEMASK] * 8, m_Amplitude);
	fixed_t olddist = plane->d;
	plane->d = m_RestDist + plane->PointToDist(0, 0, offset);
	fixed_t dist = plane->HeightDiff(olddist);
	m_Sector->ChangePlaneTexZ(pos, dist);
	MoveAttached(1, dist, ceiling, false);
	P_ChangeSector(m_Sector, 1, dist, ceiling, false);
}

DFloorWaggle::DFloorWaggle(sector_t *sec)
	: DWaggleBase(sec)
{
	sec->floordata = this;
	GC::WriteBarrier(this);
	m_WaggleInterp = sec->SetInterpolation(sector_t::FloorMove, true);
	GC::WriteBarrier(this, m_WaggleInterp);
}

void DFloorWaggle::Tick()
{
	DoWaggle(false);
}

DCeilingWaggle::DCeilingWaggle(sector_t *sec)
	: DWaggleBase(sec)
{
	sec->ceilingdata = this;
	GC::WriteBarrier(this);
	m_WaggleInterp = sec->SetInterpolation(sector_t::CeilingMove, true);
	GC::WriteBarrier(this, m_WaggleInterp);
}

void DCeilingWaggle::Tick()
{
	DoWaggle(true);
}

bool EV_StartWaggle(int tag, line_t *line, int height, int speed, int offset, int timer, bool ceiling)
{
	// The growth time is height * 105 / 255 + 35 tics; for the few heights where that is 0 the
	// waggle grows in one tic instead of dividing by zero.
	int growtics = height * 105 / 255 + 35;
	bool rtn = false;
	FSectorTagIterator it(tag, line);
	int secnum;
	while ((secnum = it.Next()) >= 0)
	{
		sector_t *sector = &sectors[secnum];
		// Only the chosen plane has to be idle, so floor and ceiling of one sector can waggle at
		// the same time.
		if (sector->PlaneMoving(ceiling ? sector_t::ceiling : sector_t::floor))
		{
			continue;
		}
		rtn = true;
		DWaggleBase *waggle;
		if (ceiling)
		{
			waggle = new DCeilingWaggle(sector);
			waggle->m_RestDist = sector->ceilingplane.d;
		}
		else
		{
			waggle = new DFloorWaggle(sector);
			waggle->m_RestDist = sector->floorplane.d;
		}
		waggle->m_Phase = offset * 65536;
		// At speed 32 the phase gains 32768 a tic, and a full turn of 4194304 takes 128 tics. An
		// offset of 16 starts a quarter turn ahead.
		waggle->m_PhaseStep = speed * 1024;
		waggle->m_Amplitude = 0;
		waggle->m_FullAmplitude = height * 1024;
		// For height 64 the full amplitude is 65536, a factor of 1. growtics is 26 + 35 = 61 and
		// the step 65536 / 61 = 1074; 61 steps reach 65514, so a 62nd, clamped in DoWaggle,
		// completes the growth.
		waggle->m_AmplitudeStep = growtics != 0 ? waggle->m_FullAmplitude / growtics : waggle->m_FullAmplitude;
		// The timer is in seconds. 0 becomes -1, which stage 2 does not count down, so the waggle
		// holds for ever.
		waggle->m_HoldTics = timer != 0 ? timer * TICRATE : -1;
		waggle->m_Stage = 1;
	}
	return rtn;
}
