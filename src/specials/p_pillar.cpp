// Pillars: a sector's floor and ceiling moving toward each other until they meet, or apart.

#include "p_movers.h"

#include "farchive.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "m_fixed.h"
#include "s_sndseq.h"
#include "p_tags.h"
#include "r_interpolate.h"
#include "r_state.h"
#include "dobject.h"
#include "p_mover.h"
#include "r_defs.h"

// Moves a sector's floor and ceiling at once, so that they meet at one height or part again.
// EV_DoPillar picks the tagged sectors and creates a DPillar for each; the constructor claims both
// planes, works out a destination and a step for each, and starts the sound. Tick then moves both
// planes until both report arrival in the same tic, after which the pillar destroys itself.
// Destinations are kept as plane distances rather than heights, the form in which MoveFloor and
// MoveCeiling are given them.
IMPLEMENT_POINTY_CLASS(DPillar)
	DECLARE_POINTER(m_FloorInterp)
	DECLARE_POINTER(m_CeilingInterp)
END_POINTERS

DPillar::DPillar()
{
}

void DPillar::Destroy()
{
	// Each reference is released and its pointer cleared at once, so a repeated Destroy finds
	// nothing left to release.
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

DPillar::DPillar(sector_t *sector, EPillar type, fixed_t speed, fixed_t floordist, fixed_t ceilingdist, int crush,
	bool crushStops)
	: DMover(sector)
{
	fixed_t newheight;
	vertex_t *spot;

	sector->floordata = sector->ceilingdata = this;
	GC::WriteBarrier(this);
	m_FloorInterp = sector->SetInterpolation(sector_t::FloorMove, true);
	m_CeilingInterp = sector->SetInterpolation(sector_t::CeilingMove, true);
	GC::WriteBarrier(this, m_FloorInterp);
	GC::WriteBarrier(this, m_CeilingInterp);

	m_Type = type;
	m_Crush = crush;
	m_CrushStops = crushStops;

	if (type == PillarBuild)
	{
		// A floordist of 0 asks for the middle: a floor at 0 and a ceiling at 128 meet at 64. Any
		// other value is the floor's rise. The ceilingdist passed in is not used for a build; it
		// is replaced by the way from the ceiling to the meeting height.
		if (floordist == 0)
		{
			// Summed in 64 bits: two heights high up the map pass the fixed-point range together.
			newheight = fixed_t((SQWORD(sector->CenterFloor()) + sector->CenterCeiling()) / 2);
			floordist = newheight - sector->CenterFloor();
		}
		else
		{
			newheight = sector->CenterFloor() + floordist;
		}
		m_FloorDest = sector->floorplane.PointToDist(sector->soundorg[0], sector->soundorg[1], newheight);
		m_CeilingDest = sector->ceilingplane.PointToDist(sector->soundorg[0], sector->soundorg[1], newheight);
		ceilingdist = sector->CenterCeiling() - newheight;
	}
	else
	{
		// A distance of 0 means going to the neighbours' height: the lowest surrounding floor
		// here, the highest surrounding ceiling below. The height is converted at the vertex where
		// it was found, because on a slope the same height gives a different plane distance at
		// another point.
		if (floordist == 0)
		{
			newheight = sector->FindLowestFloorSurrounding(&spot);
			m_FloorDest = spot != nullptr ? sector->floorplane.PointToDist(spot, newheight)
				: sector->floorplane.PointToDist(0, 0, newheight);
			floordist = (spot != nullptr ? sector->floorplane.ZatPoint(spot) : sector->floorplane.ZatPoint(0, 0))
				- newheight;
		}
		else
		{
			newheight = sector->floorplane.ZatPoint(0, 0) - floordist;
			m_FloorDest = sector->floorplane.PointToDist(0, 0, newheight);
		}
		if (ceilingdist == 0)
		{
			newheight = sector->FindHighestCeilingSurrounding(&spot);
			m_CeilingDest = spot != nullptr ? sector->ceilingplane.PointToDist(spot, newheight)
				: sector->ceilingplane.PointToDist(0, 0, newheight);
			ceilingdist = newheight
				- (spot != nullptr ? sector->ceilingplane.ZatPoint(spot) : sector->ceilingplane.ZatPoint(0, 0));
		}
		else
		{
			newheight = sector->ceilingplane.ZatPoint(0, 0) + ceilingdist;
			m_CeilingDest = sector->ceilingplane.PointToDist(0, 0, newheight);
		}
	}

	// Both planes arrive together: the one with the longer way moves at speed. When neither has
	// a way to go, both take the plain speed and arrive on the first tic.
	if (floordist < 0) floordist = -floordist;
	if (ceilingdist < 0) ceilingdist = -ceilingdist;
	if (floordist == 0 && ceilingdist == 0)
	{
		m_FloorStep = m_CeilingStep = speed;
	}
	else if (floordist > ceilingdist)
	{
		m_FloorStep = speed;
		// With floordist 96, ceilingdist 32 and speed 3 the ceiling steps by 1, so both planes
		// need 32 tics. The divisor is the larger distance, which cannot be 0 here.
		m_CeilingStep = Scale(speed, ceilingdist, floordist);
	}
	else
	{
		m_CeilingStep = speed;
		m_FloorStep = Scale(speed, floordist, ceilingdist);
	}

	if (!(sector->Flags & SECF_SILENTMOVE))
	{
		// The sector's own sequence number comes first, then its sequence name, and the general
		// floor sound is the last resort.
		if (sector->seqType >= 0)
		{
			SN_StartSequence(sector, CHAN_FLOOR, sector->seqType, SEQ_PLATFORM, 0);
		}
		else if (sector->SeqName != NAME_None)
		{
			SN_StartSequence(sector, CHAN_FLOOR, sector->SeqName, 0);
		}
		else
		{
			SN_StartSequence(sector, CHAN_FLOOR, "Floor", 0);
		}
	}
}

void DPillar::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	BYTE type = BYTE(m_Type);
	arc << type;
	if (arc.IsLoading())
	{
		m_Type = type == PillarOpen ? PillarOpen : PillarBuild;
	}
	arc << m_FloorStep << m_CeilingStep << m_FloorDest << m_CeilingDest << m_Crush << m_CrushStops << m_FloorInterp
		<< m_CeilingInterp;
	if (arc.IsLoading())
	{
		// Steps are plain magnitudes, since Tick passes the direction separately; a negative one
		// from a save is turned positive.
		if (m_FloorStep < 0) m_FloorStep = -m_FloorStep;
		if (m_CeilingStep < 0) m_CeilingStep = -m_CeilingStep;
	}
}

void DPillar::Tick()
{
	// Read before the move, because afterwards nothing else tells where a blocked plane has to go
	// back to.
	fixed_t oldfloor = m_Sector->floorplane.d;
	fixed_t oldceiling = m_Sector->ceilingplane.d;
	EMoveResult r, s;

	if (m_Type == PillarBuild)
	{
		r = MoveFloor(m_FloorStep, m_FloorDest, m_Crush, 1, m_CrushStops);
		s = MoveCeiling(m_CeilingStep, m_CeilingDest, m_Crush, -1, m_CrushStops);
	}
	else
	{
		r = MoveFloor(m_FloorStep, m_FloorDest, m_Crush, -1, m_CrushStops);
		s = MoveCeiling(m_CeilingStep, m_CeilingDest, m_Crush, 1, m_CrushStops);
	}

	// A plane that gets there first is still moved toward its destination each tic, until both
	// report arrival in the same one.
	if (r == Arrived && s == Arrived)
	{
		SN_StopSequence(m_Sector, CHAN_FLOOR);
		Destroy();
		return;
	}
	// A blocked plane waits where it was.
	if (r == Blocked)
	{
		MoveFloor(m_FloorStep, oldfloor, -1, -1, false);
	}
	if (s == Blocked)
	{
		MoveCeiling(m_CeilingStep, oldceiling, -1, 1, false);
	}
}

bool EV_DoPillar(DPillar::EPillar type, line_t *line, int tag, fixed_t speed, fixed_t height, fixed_t height2,
	int crush, bool crushStops)
{
	bool rtn = false;
	FSectorTagIterator it(tag, line);
	int secnum;
	while ((secnum = it.Next()) >= 0)
	{
		sector_t *sec = &sectors[secnum];
		// A pillar takes over both floordata and ceilingdata, so a sector with either plane in
		// motion is left alone.
		if (sec->PlaneMoving(sector_t::floor) || sec->PlaneMoving(sector_t::ceiling))
		{
			continue;
		}
		fixed_t flor = sec->CenterFloor(), ceil = sec->CenterCeiling();
		// Building needs a gap and opening needs a closed sector, both judged by the centre
		// heights. Skipped sectors do not make the result true.
		if (type == DPillar::PillarBuild && flor == ceil)
		{
			continue;
		}
		if (type == DPillar::PillarOpen && flor != ceil)
		{
			continue;
		}
		rtn = true;
		new DPillar(sec, type, speed, height, height2, crush, crushStops);
	}
	return rtn;
}
