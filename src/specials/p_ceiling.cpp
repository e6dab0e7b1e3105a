// Ceiling movers and crushers.

#include "p_movers.h"

#include "farchive.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "textures.h"
#include "s_sndseq.h"
#include "p_tags.h"
#include "r_state.h"
#include "dobject.h"
#include "dthinker.h"
#include "p_mover.h"
#include "r_defs.h"

IMPLEMENT_CLASS(DCeiling)

// A height plus an offset that scripts may choose freely: the sum is held to the fixed-point range,
// since a wrapped one would send a raised ceiling to the bottom of the map.
static fixed_t HeightPlus(fixed_t height, SQWORD offset)
{
	// The sum is made in 64 bits and only then held: 30000 units plus 10000 gives FIXED_MAX, where
	// 32 bits would wrap to -25536.
	SQWORD sum = SQWORD(height) + offset;
	return sum > FIXED_MAX ? FIXED_MAX : sum < FIXED_MIN ? FIXED_MIN : fixed_t(sum);
}

DCeiling::DCeiling()
{
}

// The type, direction and distances are placeholders until Create fills them in. Movement starts
// at speed1 in either direction; speed2 comes into use only when a crusher turns upward.
DCeiling::DCeiling(sector_t *sec, fixed_t speed1, fixed_t speed2, int silent)
	: DMovingCeiling(sec), m_Type(CeilLowerByValue), m_BottomDist(0), m_TopDist(0), m_Speed(speed1),
	m_DownSpeed(speed1), m_UpSpeed(speed2), m_Crush(-1), m_CrushStops(false), m_SoundMode(silent),
	m_Direction(0), m_StartTag(0), m_SavedDirection(0)
{
}

// Reading and writing share this one sequence, so its order is the savegame layout.
void DCeiling::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	BYTE type = BYTE(m_Type);
	arc << type;
	if (arc.IsLoading())
	{
		// An unknown kind becomes a plain move, which simply ends on arrival.
		m_Type = type < NumCeilingTypes ? ECeiling(type) : CeilLowerByValue;
	}
	arc << m_BottomDist << m_TopDist << m_Speed << m_DownSpeed << m_UpSpeed << m_Crush << m_SoundMode << m_Direction
		<< m_ChangeTexture << m_ChangeSpecial << m_StartTag << m_SavedDirection << m_CrushStops;
	if (arc.IsLoading())
	{
		// Tick handles only -1, 0 and 1: with any other direction the ceiling would neither move
		// nor finish. The speed is a size without a sign, because the direction is passed
		// separately.
		if (m_Direction < -1 || m_Direction > 1) m_Direction = -1;
		if (m_SavedDirection < -1 || m_SavedDirection > 1) m_SavedDirection = -1;
		if (m_Speed < 0) m_Speed = -m_Speed;
	}
}

// The first match wins: the sector's silent flag, its numbered sequence, its named sequence, and
// only then the mover's own sound mode.
void DCeiling::PlayCeilingSound()
{
	if (m_Sector->Flags & SECF_SILENTMOVE)
	{
		return;
	}
	if (m_Sector->seqType >= 0)
	{
		SN_StartSequence(m_Sector, CHAN_CEILING, m_Sector->seqType, SEQ_PLATFORM, 0, false);
	}
	else if (m_Sector->SeqName != NAME_None)
	{
		SN_StartSequence(m_Sector, CHAN_CEILING, m_Sector->SeqName, 0);
	}
	else if (m_SoundMode == 2)
	{
		SN_StartSequence(m_Sector, CHAN_CEILING, "Silence", 0);
	}
	else if (m_SoundMode == 1)
	{
		SN_StartSequence(m_Sector, CHAN_CEILING, "CeilingSemiSilent", 0);
	}
	else
	{
		SN_StartSequence(m_Sector, CHAN_CEILING, "CeilingNormal", 0);
	}
}

// The direction is the whole state: 1 rises to m_TopDist, -1 sinks to m_BottomDist, and 0 waits,
// keeping the mover alive until P_ActivateInStasisCeiling restores its direction.
void DCeiling::Tick()
{
	EMoveResult res;
	switch (m_Direction)
	{
	case 0:
		break;

	case 1:
		res = MoveCeiling(m_Speed, m_TopDist, m_Direction);
		if (res == Arrived)
		{
			// Only this kind turns round at the top and so runs without end; CeilCrushRaiseAndStay
			// comes down, goes back up and finishes here.
			if (m_Type == CeilCrushAndRaise)
			{
				m_Direction = -1;
				m_Speed = m_DownSpeed;
				// A looping sound is left to run on, as starting it again at each turn would break
				// the loop.
				if (!SN_IsMakingLoopingSound(m_Sector))
				{
					PlayCeilingSound();
				}
			}
			else
			{
				if (m_Type == CeilChangeClearSpecial || m_Type == CeilChangeWithSpecial)
				{
					// The change waits for arrival. For the clearing kind Create has emptied
					// m_ChangeSpecial, so the same call removes the sector's special.
					m_Sector->SetSpecial(&m_ChangeSpecial);
					m_Sector->SetTexture(sector_t::ceiling, m_ChangeTexture);
				}
				else if (m_Type == CeilChangeTextureOnly)
				{
					m_Sector->SetTexture(sector_t::ceiling, m_ChangeTexture);
				}
				SN_StopSequence(m_Sector, CHAN_CEILING);
				// The mover ends here, so nothing after this may use its fields.
				Destroy();
			}
		}
		break;

	case -1:
		res = MoveCeiling(m_Speed, m_BottomDist, m_Crush, m_Direction, m_CrushStops);
		if (res == Arrived)
		{
			if (m_Type == CeilCrushAndRaise || m_Type == CeilCrushRaiseAndStay)
			{
				m_Direction = 1;
				// Taking the upward speed also ends any crawl set by the blocked case below.
				m_Speed = m_UpSpeed;
				if (!SN_IsMakingLoopingSound(m_Sector))
				{
					PlayCeilingSound();
				}
			}
			else
			{
				if (m_Type == CeilChangeClearSpecial || m_Type == CeilChangeWithSpecial)
				{
					m_Sector->SetSpecial(&m_ChangeSpecial);
					m_Sector->SetTexture(sector_t::ceiling, m_ChangeTexture);
				}
				else if (m_Type == CeilChangeTextureOnly)
				{
					m_Sector->SetTexture(sector_t::ceiling, m_ChangeTexture);
				}
				SN_StopSequence(m_Sector, CHAN_CEILING);
				Destroy();
			}
		}
		else if (res == Blocked)
		{
			// The slow crushers of the first game crawl while something is under them.
			if ((m_Type == CeilCrushAndRaise || m_Type == CeilCrushToFloorPlus8 || m_Type == CeilCrushToFloor)
				&& m_DownSpeed == FRACUNIT && m_UpSpeed == FRACUNIT)
			{
				// The crawl applies only when both speeds are exactly one unit, and it lasts until
				// the bottom is reached, even if the way clears sooner.
				m_Speed = FRACUNIT / 8;
			}
		}
		break;
	}
}

// Turns the kind into a plane distance and a direction, which is all Tick needs to move. Returns
// null, with nothing made, when the ceiling already has a mover.
DCeiling *DCeiling::Create(sector_t *sec, ECeiling type, line_t *line, int tag, fixed_t speed, fixed_t speed2,
	fixed_t height, int crush, int silent, int change, bool crushStops)
{
	if (sec->PlaneMoving(sector_t::ceiling))
	{
		return nullptr;
	}
	DCeiling *ceiling = new DCeiling(sec, speed, speed2, silent);
	// The vertex at which heights are turned into plane distances. The Find calls take its address
	// and may choose another, which matters on a slope, where one height means different distances
	// at different points. A sector without lines uses the map's origin.
	vertex_t *spot = sec->linecount > 0 ? sec->lines[0]->v1 : nullptr;
	secplane_t &plane = sec->ceilingplane;
	auto distAt = [&](vertex_t *v, fixed_t h) {
		return v != nullptr ? plane.PointToDist(v, h) : plane.PointToDist(0, 0, h);
	};
	auto heightAt = [&](vertex_t *v) {
		return v != nullptr ? plane.ZatPoint(v) : plane.ZatPoint(0, 0);
	};
	fixed_t targheight = 0;

	switch (type)
	{
	case CeilCrushAndRaise:
	case CeilCrushRaiseAndStay:
		// The starting position is kept as the top, so the crusher returns to where it began.
		ceiling->m_TopDist = sec->ceilingplane.d;
		// fall through
	case CeilCrushToFloor:
	{
		targheight = sec->FindHighestFloorPoint(&spot);
		// Only this kind stops short of the floor: with the highest floor point at 0 and a height
		// of 8 it turns at 8, while the other two go down to 0.
		if (type == CeilCrushAndRaise)
		{
			targheight = HeightPlus(targheight, height);
		}
		ceiling->m_BottomDist = distAt(spot, targheight);
		ceiling->m_Direction = -1;
		break;
	}

	case CeilCrushToFloorPlus8:
		targheight = HeightPlus(sec->FindHighestFloorPoint(&spot), 8 * FRACUNIT);
		ceiling->m_BottomDist = distAt(spot, targheight);
		ceiling->m_Direction = -1;
		break;

	case CeilLowerToFloor:
		targheight = sec->FindHighestFloorPoint(&spot);
		ceiling->m_BottomDist = distAt(spot, targheight);
		ceiling->m_Direction = -1;
		break;

	case CeilRaiseToFloor:
		targheight = sec->FindHighestFloorPoint(&spot);
		ceiling->m_TopDist = distAt(spot, targheight);
		ceiling->m_Direction = 1;
		break;

	case CeilLowerInstantly:
		// The speed equals the whole distance, so a flat ceiling gets there in one step and the
		// test further down stops interpolation.
		ceiling->m_Speed = height;
		// fall through
	case CeilLowerByValue:
		// Widened before the minus sign, because the lowest 32-bit value has no positive
		// counterpart.
		targheight = HeightPlus(heightAt(spot), -SQWORD(height));
		ceiling->m_BottomDist = distAt(spot, targheight);
		ceiling->m_Direction = -1;
		break;

	case CeilRaiseInstantly:
		ceiling->m_Speed = height;
		// fall through
	case CeilRaiseByValue:
		targheight = HeightPlus(heightAt(spot), height);
		ceiling->m_TopDist = distAt(spot, targheight);
		ceiling->m_Direction = 1;
		break;

	case CeilMoveToValue:
	{
		targheight = height;
		// The ceiling's height now picks the direction: a value of 64 lowers a ceiling at 128 and
		// raises one at 32.
		if (height < heightAt(spot))
		{
			ceiling->m_BottomDist = distAt(spot, height);
			ceiling->m_Direction = -1;
		}
		else
		{
			ceiling->m_TopDist = distAt(spot, height);
			ceiling->m_Direction = 1;
		}
		break;
	}

	case CeilLowerToHighestFloor:
		targheight = sec->FindHighestFloorSurrounding(&spot);
		ceiling->m_BottomDist = distAt(spot, targheight);
		ceiling->m_Direction = -1;
		break;

	case CeilRaiseToHighestFloor:
		targheight = sec->FindHighestFloorSurrounding(&spot);
		ceiling->m_TopDist = distAt(spot, targheight);
		ceiling->m_Direction = 1;
		break;

	case CeilLowerToLowestCeiling:
		targheight = sec->FindLowestCeilingSurrounding(&spot);
		ceiling->m_BottomDist = distAt(spot, targheight);
		ceiling->m_Direction = -1;
		break;

	case CeilRaiseToLowestCeiling:
		targheight = sec->FindLowestCeilingSurrounding(&spot);
		ceiling->m_TopDist = distAt(spot, targheight);
		ceiling->m_Direction = 1;
		break;

	case CeilLowerToHighestCeiling:
		targheight = sec->FindHighestCeilingSurrounding(&spot);
		ceiling->m_BottomDist = distAt(spot, targheight);
		ceiling->m_Direction = -1;
		break;

	case CeilRaiseToHighestCeiling:
		targheight = sec->FindHighestCeilingSurrounding(&spot);
		ceiling->m_TopDist = distAt(spot, targheight);
		ceiling->m_Direction = 1;
		break;

	case CeilLowerToNextCeiling:
		targheight = sec->FindNextLowestCeiling(&spot);
		ceiling->m_BottomDist = distAt(spot, targheight);
		ceiling->m_Direction = -1;
		break;

	case CeilRaiseToNextCeiling:
		targheight = sec->FindNextHighestCeiling(&spot);
		ceiling->m_TopDist = distAt(spot, targheight);
		ceiling->m_Direction = 1;
		break;

	case CeilRaiseByTexture:
		// The distance comes from the sector's surroundings; the height argument is not used for
		// this kind.
		targheight = HeightPlus(heightAt(spot), sec->FindShortestUpperAround());
		ceiling->m_TopDist = distAt(spot, targheight);
		ceiling->m_Direction = 1;
		break;

	case CeilLowerByTexture:
		targheight = HeightPlus(heightAt(spot), -SQWORD(sec->FindShortestUpperAround()));
		ceiling->m_BottomDist = distAt(spot, targheight);
		ceiling->m_Direction = -1;
		break;

	default:
		// The change kinds set no destination: the ceiling stays where it is.
		ceiling->m_TopDist = ceiling->m_BottomDist = sec->ceilingplane.d;
		// A direction of 0 would mean a stopped mover, and Tick would never reach the arrival code
		// that applies the change.
		ceiling->m_Direction = 1;
		break;
	}

	ceiling->m_StartTag = tag;
	// This must come before the change block below, which may replace the kind.
	ceiling->m_Type = type;
	ceiling->m_Crush = crush;
	ceiling->m_CrushStops = crushStops;

	// A move of one step or less jumps: there is nothing to glide.
	if (ceiling->m_Direction < 0 && ceiling->m_Speed >= SQWORD(sec->ceilingplane.d) - ceiling->m_BottomDist)
	{
		ceiling->StopInterpolation(true);
	}
	if (ceiling->m_Direction > 0 && ceiling->m_Speed >= SQWORD(ceiling->m_TopDist) - sec->ceilingplane.d)
	{
		ceiling->StopInterpolation(true);
	}

	// The low two bits say what changes: 1 clears the special, 2 copies the model's, 3 leaves it
	// alone; all three take the model's ceiling texture. Bit 4 looks for the model by target
	// height instead of using the line's front sector. So 6 copies the special from a sector found
	// by height.
	if (change & 3)
	{
		sector_t *model = nullptr;
		if (change & 4)
		{
			// These two kinds aim at a floor height, so the model is sought among floors.
			model = (type == CeilLowerToFloor || type == CeilRaiseToFloor) ? sec->FindModelFloorSector(targheight)
				: sec->FindModelCeilingSector(targheight);
		}
		else if (line != nullptr)
		{
			model = line->frontsector;
		}
		// Without a model the kind stays as it was, and the ceiling moves with no change at the
		// end.
		if (model != nullptr)
		{
			ceiling->m_ChangeTexture = model->GetTexture(sector_t::ceiling);
			switch (change & 3)
			{
			case 1:
				ceiling->m_ChangeSpecial.Clear();
				ceiling->m_Type = CeilChangeClearSpecial;
				break;
			case 2:
				model->GetSpecial(&ceiling->m_ChangeSpecial);
				ceiling->m_Type = CeilChangeWithSpecial;
				break;
			case 3:
				ceiling->m_Type = CeilChangeTextureOnly;
				break;
			}
		}
	}
	ceiling->PlayCeilingSound();
	return ceiling;
}

// True when at least one new mover was made; waking a stopped one does not count by itself.
bool EV_DoCeiling(DCeiling::ECeiling type, line_t *line, int tag, fixed_t speed, fixed_t speed2, fixed_t height,
	int crush, int silent, int change, bool crushStops)
{
	if (tag == 0)
	{
		if (line == nullptr || line->backsector == nullptr)
		{
			return false;
		}
		sector_t *sec = line->backsector;
		// Manual ceilings carry their sector with bit 24 as their tag, so a later use of the same
		// line can wake them and no stop by tag reaches them.
		int secnum = int(sec - sectors);
		P_ActivateInStasisCeiling(secnum | 0x1000000);
		// Sector 5 gets the tag 0x1000005, the same value the wake-up call above looks for.
		return DCeiling::Create(sec, type, line, secnum | 0x1000000, speed, speed2, height, crush, silent, change,
			crushStops) != nullptr;
	}

	bool rtn = false;
	// With a tag, only this kind wakes stopped ceilings, whereas the untagged branch above does so
	// for all kinds.
	if (type == DCeiling::CeilCrushAndRaise)
	{
		P_ActivateInStasisCeiling(tag);
	}
	FSectorTagIterator it(tag);
	int secnum;
	while ((secnum = it.Next()) >= 0)
	{
		if (DCeiling::Create(&sectors[secnum], type, line, tag, speed, speed2, height, crush, silent, change,
			crushStops) != nullptr)
		{
			rtn = true;
		}
	}
	return rtn;
}

// Only the direction is restored; speed and distances were never touched, so the ceiling goes on
// from where it stopped.
void P_ActivateInStasisCeiling(int tag)
{
	TThinkerIterator<DCeiling> iterator;
	DCeiling *scan;
	while ((scan = iterator.Next()) != nullptr)
	{
		if (scan->m_StartTag == tag && scan->m_Direction == 0)
		{
			scan->m_Direction = scan->m_SavedDirection;
			scan->PlayCeilingSound();
		}
	}
}

// Stops moving ceilings of any kind with this tag, not just crushers. They are paused, not
// destroyed, and the result is true if at least one was moving.
bool EV_CeilingCrushStop(int tag)
{
	bool rtn = false;
	TThinkerIterator<DCeiling> iterator;
	DCeiling *scan;
	while ((scan = iterator.Next()) != nullptr)
	{
		// Skipping those already stopped keeps a second stop from overwriting the saved direction
		// with 0, after which they could not be woken.
		if (scan->m_StartTag == tag && scan->m_Direction != 0)
		{
			SN_StopSequence(scan->GetSector(), CHAN_CEILING);
			// Saved before it is zeroed, for the same reason.
			scan->m_SavedDirection = scan->m_Direction;
			scan->m_Direction = 0;
			rtn = true;
		}
	}
	return rtn;
}
