// Platforms: lifts, rising floors, perpetual platforms and the floor-to-ceiling toggle.

#include "p_movers.h"

#include "farchive.h"
#include "m_random.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "s_sndseq.h"
#include "p_tags.h"
#include "r_state.h"
#include "dobject.h"
#include "dthinker.h"
#include "p_mover.h"
#include "r_defs.h"

// Runs floors that travel between a low and a high plane distance. EV_DoPlat creates a DPlat for
// each tagged sector, sets both ends and the first direction by type, and Tick then works as a
// state machine of rising, lowering, waiting and stasis until the type is finished. EV_StopPlat
// and P_ActivateInStasis put platforms into stasis and wake them, matching the tag they were
// started with. A floor's plane distance grows as the floor goes down, so m_LowDist is normally
// the larger number and the limit checks look reversed.
static FRandom pr_doplat("DoPlat");

IMPLEMENT_CLASS(DPlat)

DPlat::DPlat()
{
}

// The defaults describe a platform that stands still: waiting with a count of 0 does not run out
// in Tick. EV_DoPlat has to set the type, speed, ends and status before the platform does
// anything.
DPlat::DPlat(sector_t *sector)
	: DMovingFloor(sector), m_Speed(0), m_LowDist(0), m_HighDist(0), m_WaitTics(0), m_WaitLeft(0),
	m_PlatStatus(PlatWaiting), m_SavedStatus(PlatWaiting), m_Crush(-1), m_StartTag(0), m_Type(PlatPerpetual)
{
}

void DPlat::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	BYTE status = BYTE(m_PlatStatus), saved = BYTE(m_SavedStatus), type = BYTE(m_Type);
	arc << m_Speed << m_LowDist << m_HighDist << m_WaitTics << m_WaitLeft << status << saved << m_Crush << m_StartTag
		<< type;
	if (arc.IsLoading())
	{
		// Enum values outside the known range are replaced: an unknown status becomes stasis, an
		// unknown saved status waiting, an unknown type PlatUpValue. The tests count on
		// PlatInStasis and PlatUpNextLock being the highest values of their enums.
		m_PlatStatus = status <= PlatInStasis ? EPlatState(status) : PlatInStasis;
		m_SavedStatus = saved <= PlatInStasis ? EPlatState(saved) : PlatWaiting;
		m_Type = type <= PlatUpNextLock ? EPlatType(type) : PlatUpValue;
		if (m_Speed < 0) m_Speed = -m_Speed;
		if (m_WaitLeft < 0) m_WaitLeft = 0;
	}
}

// The sound argument is only a fallback: a silent sector plays nothing, and a sequence number or
// name set on the sector wins over it.
void DPlat::PlayPlatSound(const char *sound)
{
	if (m_Sector->Flags & SECF_SILENTMOVE)
	{
		return;
	}
	if (m_Sector->seqType >= 0)
	{
		SN_StartSequence(m_Sector, CHAN_FLOOR, m_Sector->seqType, SEQ_PLATFORM, 0);
	}
	else if (m_Sector->SeqName != NAME_None)
	{
		SN_StartSequence(m_Sector, CHAN_FLOOR, m_Sector->SeqName, 0);
	}
	else
	{
		SN_StartSequence(m_Sector, CHAN_FLOOR, sound, 0);
	}
}

// Must not be called on a platform already in stasis: m_SavedStatus would become PlatInStasis too,
// and Reactivate would have no motion to return to. EV_StopPlat tests for this first.
void DPlat::Stop()
{
	m_SavedStatus = m_PlatStatus;
	m_PlatStatus = PlatInStasis;
}

void DPlat::Reactivate()
{
	// A toggle enters stasis at the end of a leg with the finished direction saved, so waking it
	// means going the other way. The other types simply resume what Stop interrupted.
	if (m_Type == PlatToggle)
	{
		m_PlatStatus = m_SavedStatus == PlatRising ? PlatLowering : PlatRising;
	}
	else
	{
		m_PlatStatus = m_SavedStatus;
	}
}

void DPlat::Tick()
{
	EMoveResult res;
	switch (m_PlatStatus)
	{
	case PlatRising:
		res = MoveFloor(m_Speed, m_HighDist, m_Crush, 1, false);
		// Only a platform that does not crush turns back when something is in the way. A crushing
		// one stays in PlatRising and pushes again next tic.
		if (res == Blocked && m_Crush == -1)
		{
			m_WaitLeft = m_WaitTics;
			m_PlatStatus = PlatLowering;
			PlayPlatSound("Platform");
		}
		else if (res == Arrived)
		{
			SN_StopSequence(m_Sector, CHAN_FLOOR);
			// A toggle does not wait on a timer; it stays in stasis until its tag is started
			// again.
			if (m_Type == PlatToggle)
			{
				m_SavedStatus = m_PlatStatus;
				m_PlatStatus = PlatInStasis;
			}
			else
			{
				m_WaitLeft = m_WaitTics;
				m_PlatStatus = PlatWaiting;
				switch (m_Type)
				{
				case PlatUpNextLock:
					// The floor is spent: no mover takes it again.
					m_Sector->planes[sector_t::floor].Flags |= PLANEF_BLOCKED;
					// fall through
				case PlatDownWaitUp:
				case PlatDownWaitUpStone:
				case PlatDownValueWaitUp:
				case PlatUpValue:
				case PlatUpNext:
				case PlatDownNextWaitUp:
				case PlatDownCeilingWaitUp:
					// For these types the top is the end of the job. The perpetual platform and
					// those that come down again leave the switch and go on waiting.
					Destroy();
					return;
				default:
					break;
				}
			}
		}
		break;

	case PlatLowering:
		res = MoveFloor(m_Speed, m_LowDist, -1, -1, false);
		if (res == Arrived)
		{
			SN_StopSequence(m_Sector, CHAN_FLOOR);
			if (m_Type == PlatToggle)
			{
				m_SavedStatus = m_PlatStatus;
				m_PlatStatus = PlatInStasis;
			}
			else
			{
				m_WaitLeft = m_WaitTics;
				m_PlatStatus = PlatWaiting;
				switch (m_Type)
				{
				case PlatUpWaitDown:
				case PlatUpNextWaitDown:
				case PlatUpValueWaitDown:
					Destroy();
					return;
				default:
					break;
				}
			}
		}
		else if (res == Blocked && m_Crush < 0 && m_Type != PlatToggle)
		{
			// Something under the floor stopped it, so it goes back up instead of pressing on.
			// Toggles are left out and simply try again next tic.
			m_PlatStatus = PlatRising;
			m_WaitLeft = m_WaitTics;
			PlayPlatSound("Platform");
		}
		// Platforms that only rise are finished once they are found going down.
		if (m_Type == PlatUpValue || m_Type == PlatUpNext || m_Type == PlatUpNextLock)
		{
			// Such a type gets here after its rise was blocked above, so it makes one downward
			// move and is then removed.
			Destroy();
		}
		break;

	case PlatWaiting:
		// A delay of 3 starts the floor on the third waiting tic. With a count of 0 the first test
		// fails each time, so a delay of 0 leaves the platform at the end it has reached.
		if (m_WaitLeft > 0 && --m_WaitLeft == 0)
		{
			// The end is recognised by an exact match with m_LowDist; at any other distance the
			// platform goes down.
			m_PlatStatus = m_Sector->floorplane.d == m_LowDist ? PlatRising : PlatLowering;
			if (m_Type == PlatToggle)
			{
				SN_StartSequence(m_Sector, CHAN_FLOOR, "Silence", 0);
			}
			else
			{
				PlayPlatSound("Platform");
			}
		}
		break;

	case PlatInStasis:
		break;
	}
}

// A platform's low and high distances at the height found at v (the origin when none).
static fixed_t DistAt(const secplane_t &plane, const vertex_t *v, fixed_t height)
{
	return v != nullptr ? plane.PointToDist(v, height) : plane.PointToDist(0, 0, height);
}

// Returns true when a platform was started, and also for a toggle with a nonzero tag even if none
// was found. The lip is in map units and scaled here, while height is added to fixed-point heights
// as it comes.
bool EV_DoPlat(int tag, line_t *line, DPlat::EPlatType type, int height, fixed_t speed, int delay, int lip,
	int change)
{
	bool rtn = false;
	if (tag != 0)
	{
		// Starting a stopped tag again wakes its platforms.
		if (type == DPlat::PlatPerpetual)
		{
			P_ActivateInStasis(tag);
		}
		else if (type == DPlat::PlatToggle)
		{
			P_ActivateInStasis(tag);
			rtn = true;
		}
	}

	FSectorTagIterator it(tag, line);
	int secnum;
	while ((secnum = it.Next()) >= 0)
	{
		sector_t *sec = &sectors[secnum];
		if (sec->PlaneMoving(sector_t::floor))
		{
			continue;
		}
		rtn = true;
		DPlat *plat = new DPlat(sec);
		plat->m_Type = type;
		plat->m_Crush = -1;
		plat->m_StartTag = tag;
		plat->m_Speed = speed;
		plat->m_WaitTics = delay;
		// Both ends begin at the present floor, so the end a type does not set below is where the
		// floor stands now. That is how a lift finds its way back.
		plat->m_LowDist = plat->m_HighDist = sec->floorplane.d;

		// Any nonzero change copies the floor texture of the line's front sector; a value of 1
		// also clears the sector's special.
		if (change != 0)
		{
			if (line != nullptr)
			{
				sec->SetTexture(sector_t::floor, line->frontsector->GetTexture(sector_t::floor));
			}
			if (change == 1)
			{
				sec->ClearSpecial();
			}
		}

		secplane_t &plane = sec->floorplane;
		vertex_t *spot;
		fixed_t newheight;
		fixed_t lipheight = lip * FRACUNIT;
		switch (type)
		{
		case DPlat::PlatUpNextLock:
		case DPlat::PlatUpNext:
			newheight = sec->FindNextHighestFloor(&spot);
			plat->m_HighDist = DistAt(plane, spot, newheight);
			// A rising platform must not end below its start. For a flat floor at 64 the distance
			// is -64; a found height of 32 gives -32, which is larger, so the present floor is
			// kept.
			if (plat->m_HighDist > sec->floorplane.d)
			{
				plat->m_HighDist = sec->floorplane.d;
			}
			plat->m_PlatStatus = DPlat::PlatRising;
			sec->ClearSpecial();
			plat->PlayPlatSound("Floor");
			break;

		case DPlat::PlatUpValue:
		case DPlat::PlatUpValueWaitDown:
			newheight = plane.ZatPoint(0, 0) + height;
			plat->m_HighDist = plane.PointToDist(0, 0, newheight);
			plat->m_PlatStatus = DPlat::PlatRising;
			plat->PlayPlatSound("Floor");
			break;

		case DPlat::PlatDownValueWaitUp:
			newheight = plane.ZatPoint(0, 0) - height;
			plat->m_LowDist = plane.PointToDist(0, 0, newheight);
			plat->m_PlatStatus = DPlat::PlatLowering;
			plat->PlayPlatSound("Floor");
			break;

		case DPlat::PlatDownWaitUp:
		case DPlat::PlatDownWaitUpStone:
			newheight = sec->FindLowestFloorSurrounding(&spot) + lipheight;
			plat->m_LowDist = DistAt(plane, spot, newheight);
			// The lip can lift the target above the floor: with the floor at 4, the lowest
			// neighbour at 0 and a lip of 8, the target is 8 and its distance -8 is less than -4.
			// The floor then stays where it is.
			if (plat->m_LowDist < sec->floorplane.d)
			{
				plat->m_LowDist = sec->floorplane.d;
			}
			plat->m_PlatStatus = DPlat::PlatLowering;
			plat->PlayPlatSound(type == DPlat::PlatDownWaitUpStone ? "Floor" : "Platform");
			break;

		case DPlat::PlatDownNextWaitUp:
			newheight = sec->FindNextLowestFloor(&spot) + lipheight;
			plat->m_LowDist = DistAt(plane, spot, newheight);
			plat->m_PlatStatus = DPlat::PlatLowering;
			plat->PlayPlatSound("Platform");
			break;

		case DPlat::PlatDownCeilingWaitUp:
			newheight = sec->FindLowestCeilingSurrounding(&spot);
			plat->m_LowDist = DistAt(plane, spot, newheight);
			if (plat->m_LowDist < sec->floorplane.d)
			{
				plat->m_LowDist = sec->floorplane.d;
			}
			plat->m_PlatStatus = DPlat::PlatLowering;
			plat->PlayPlatSound("Platform");
			break;

		case DPlat::PlatUpWaitDown:
		case DPlat::PlatUpNextWaitDown:
			newheight = type == DPlat::PlatUpWaitDown ? sec->FindHighestFloorSurrounding(&spot)
				: sec->FindNextHighestFloor(&spot);
			plat->m_HighDist = DistAt(plane, spot, newheight);
			if (plat->m_HighDist > sec->floorplane.d)
			{
				plat->m_HighDist = sec->floorplane.d;
			}
			plat->m_PlatStatus = DPlat::PlatRising;
			plat->PlayPlatSound("Platform");
			break;

		case DPlat::PlatPerpetual:
			newheight = sec->FindLowestFloorSurrounding(&spot) + lipheight;
			plat->m_LowDist = DistAt(plane, spot, newheight);
			if (plat->m_LowDist < sec->floorplane.d)
			{
				plat->m_LowDist = sec->floorplane.d;
			}
			newheight = sec->FindHighestFloorSurrounding(&spot);
			plat->m_HighDist = DistAt(plane, spot, newheight);
			if (plat->m_HighDist > sec->floorplane.d)
			{
				plat->m_HighDist = sec->floorplane.d;
			}
			// The low bit of the random number picks the first direction, so perpetual platforms
			// of one tag need not move in step.
			plat->m_PlatStatus = (pr_doplat() & 1) ? DPlat::PlatRising : DPlat::PlatLowering;
			plat->PlayPlatSound("Platform");
			break;

		case DPlat::PlatToggle:
			// The floor jumps up to the ceiling and back down, crushing on the way down.
			newheight = sec->FindLowestCeilingPoint(&spot);
			// For a toggle m_LowDist holds the ceiling point and m_HighDist the starting floor, so
			// PlatLowering is the leg to the ceiling and PlatRising the leg back. Only the latter
			// passes this crush value to MoveFloor.
			plat->m_Crush = 10;
			plat->m_LowDist = DistAt(plane, spot, newheight);
			plat->m_PlatStatus = DPlat::PlatLowering;
			SN_StartSequence(sec, CHAN_FLOOR, "Silence", 0);
			break;
		}
	}
	return rtn;
}

void EV_StopPlat(int tag)
{
	TThinkerIterator<DPlat> iterator;
	DPlat *scan;
	while ((scan = iterator.Next()) != nullptr)
	{
		if (scan->m_PlatStatus != DPlat::PlatInStasis && scan->m_StartTag == tag)
		{
			scan->Stop();
		}
	}
}

void P_ActivateInStasis(int tag)
{
	TThinkerIterator<DPlat> iterator;
	DPlat *scan;
	while ((scan = iterator.Next()) != nullptr)
	{
		if (scan->m_StartTag == tag && scan->m_PlatStatus == DPlat::PlatInStasis)
		{
			scan->Reactivate();
		}
	}
}
