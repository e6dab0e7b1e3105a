// Floor movers, stairs, donuts and immediate floor changes.

#include "p_movers.h"

#include "compatibility.h"
#include "gamedef.h"
#include "farchive.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "textures.h"
#include "m_fixed.h"
#include "s_sndseq.h"
#include "p_tags.h"
#include "r_state.h"
#include "dobject.h"
#include "p_mover.h"
#include "r_defs.h"

// The distance of plane through height at v (at the origin when there is no vertex).
static fixed_t DistAt(const secplane_t &plane, const vertex_t *v, fixed_t height)
{
	return v != nullptr ? plane.PointToDist(v, height) : plane.PointToDist(0, 0, height);
}

// Picks the sequence in order of preference: the sector's number if it is 0 or more, then its
// name, then the general floor sound. A sector marked silent gets none of them.
void StartFloorSound(sector_t *sec)
{
	if (sec->Flags & SECF_SILENTMOVE)
	{
		return;
	}
	if (sec->seqType >= 0)
	{
		SN_StartSequence(sec, CHAN_FLOOR, sec->seqType, SEQ_PLATFORM, 0);
	}
	else if (sec->SeqName != NAME_None)
	{
		SN_StartSequence(sec, CHAN_FLOOR, sec->SeqName, 0);
	}
	else
	{
		SN_StartSequence(sec, CHAN_FLOOR, "Floor", 0);
	}
}

IMPLEMENT_CLASS(DFloor)

DFloor::DFloor()
{
}

// Type, speed and destination are placeholders until the creating function fills them in. The
// change texture and special are not in this list, so whoever picks a type that applies them on
// arrival must set them too.
DFloor::DFloor(sector_t *sec)
	: DMovingFloor(sec), m_Type(LowerToLowestFloor), m_Crush(-1), m_CrushStops(false), m_Direction(0),
	m_DestDist(0), m_Speed(0), m_ResetTics(0), m_StartDist(0), m_PauseLength(0), m_PauseTics(0),
	m_StepTics(0), m_StepDuration(0)
{
}

void DFloor::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	BYTE type = BYTE(m_Type);
	arc << type;
	if (arc.IsLoading())
	{
		// A kind this engine does not know would move the floor in no defined way.
		m_Type = type < NumFloorTypes ? EFloor(type) : LowerToLowestFloor;
	}
	// One statement both writes and reads, so the order of the fields is the save format. Moving
	// or adding one makes older saves load wrongly.
	arc << m_Crush << m_Direction << m_ChangeSpecial << m_ChangeTexture << m_DestDist << m_Speed << m_ResetTics
		<< m_StartDist << m_PauseLength << m_PauseTics << m_StepTics << m_StepDuration << m_CrushStops;
	if (arc.IsLoading())
	{
		// Tick needs 1 or -1 to move the floor and to pick the change on arrival. A waiting stair
		// stands still and may hold 0; each other kind falls back to -1, down.
		if (m_Direction != 1 && m_Direction != -1)
		{
			m_Direction = m_Type == StairWait ? 0 : -1;
		}
		if (m_Speed < 0) m_Speed = -m_Speed;
		// Tick counts these timers down for as long as they are not 0, so a negative one would run
		// on instead of ending.
		if (m_PauseTics < 0) m_PauseTics = 0;
		if (m_StepTics < 0) m_StepTics = 0;
		if (m_ResetTics < 0) m_ResetTics = 0;
	}
}

void DFloor::StartFloorSound()
{
	::StartFloorSound(m_Sector);
}

// Stores the change that Tick applies on arrival. The low two bits of change choose it: 1 clears
// the special, 2 leaves it alone, 3 copies the model's, and each of them takes the model's floor
// texture. It replaces m_Type, so the kind of move is lost afterwards, and the destination must be
// worked out before the call.
void DFloor::SetFloorChangeType(sector_t *model, int change)
{
	m_ChangeTexture = model->GetTexture(sector_t::floor);
	switch (change & 3)
	{
	case 1:
		m_ChangeSpecial.Clear();
		m_Type = ChangeClearSpecial;
		break;
	case 2:
		m_Type = ChangeTextureOnly;
		break;
	case 3:
		model->GetSpecial(&m_ChangeSpecial);
		m_Type = ChangeWithSpecial;
		break;
	}
}

// Runs the stair timers, moves the floor and, on arrival, applies a stored change, releases the
// sector and destroys the mover. A stair step turns from StairBuild to StairWait when it arrives;
// if a reset is pending it lives on until the timer makes it a StairReset heading back to
// m_StartDist.
void DFloor::Tick()
{
	if (m_Type == StairBuild || m_Type == StairWait)
	{
		// Counted before the pause check, so the reset time also runs while the step pauses. Once
		// the type is StairReset this whole block is skipped, and the way back has no pauses.
		if (m_ResetTics != 0 && --m_ResetTics == 0)
		{
			m_Type = StairReset;
			m_Direction = m_Direction > 0 ? -1 : 1;
			m_DestDist = m_StartDist;
		}
		if (m_PauseTics != 0)
		{
			m_PauseTics--;
			return;
		}
		// Steps move in bursts. With a step time of 8 and a delay of 35 the floor moves for 8
		// tics, stands for 35 and moves again, so a high step climbs one step height per burst, in
		// time with the lower ones.
		if (m_StepTics != 0 && --m_StepTics == 0)
		{
			m_PauseTics = m_PauseLength;
			m_StepTics = m_StepDuration;
		}
	}
	if (m_Type == StairWait)
	{
		return;
	}

	if (MoveFloor(m_Speed, m_DestDist, m_Crush, m_Direction, m_CrushStops) != Arrived)
	{
		return;
	}

	SN_StopSequence(m_Sector, CHAN_FLOOR);
	if (m_Type == StairBuild)
	{
		m_Type = StairWait;
	}
	// A step that will be reset keeps its mover and its floordata link, so the sector stays busy
	// until the floor has gone back.
	if (m_Type == StairWait && m_ResetTics != 0)
	{
		return;
	}

	if (m_Direction == 1)
	{
		if (m_Type == DonutRaise || m_Type == ChangeClearSpecial || m_Type == ChangeWithSpecial)
		{
			m_Sector->SetSpecial(&m_ChangeSpecial);
			m_Sector->SetTexture(sector_t::floor, m_ChangeTexture);
		}
		else if (m_Type == ChangeTextureOnly)
		{
			m_Sector->SetTexture(sector_t::floor, m_ChangeTexture);
		}
	}
	else if (m_Direction == -1)
	{
		if (m_Type == LowerAndChange || m_Type == ChangeClearSpecial || m_Type == ChangeWithSpecial)
		{
			m_Sector->SetSpecial(&m_ChangeSpecial);
			m_Sector->SetTexture(sector_t::floor, m_ChangeTexture);
		}
		else if (m_Type == ChangeTextureOnly)
		{
			m_Sector->SetTexture(sector_t::floor, m_ChangeTexture);
		}
	}

	m_Sector->floordata = nullptr;
	StopInterpolation();

	// A finished step frees the whole chain once no step of it builds any more. Each walk is
	// bounded by the sector count, so damaged links cannot loop for ever.
	if (m_Sector->stairlock == -2)
	{
		sector_t *sec = m_Sector;
		// The lock goes from -2, still building, to -1, done but waiting for the others, to 0,
		// free. EV_BuildStairs takes only sectors at 0, so these steps cannot be built on again
		// while part of the chain still moves.
		sec->stairlock = -1;
		int guard = numsectors;
		while (sec->prevsec != -1 && sec->prevsec < numsectors && sectors[sec->prevsec].stairlock != -2 && guard-- > 0)
		{
			sec = &sectors[sec->prevsec];
		}
		// The walk back got to the start only if it met no step at -2. If it stopped earlier, or
		// the walk forward does, nothing is freed yet: when step 2 of 4 finishes before step 3, it
		// stays at -1, and a later finisher repeats the search.
		if (sec->prevsec == -1)
		{
			sec = m_Sector;
			guard = numsectors;
			while (sec->nextsec != -1 && sec->nextsec < numsectors && sectors[sec->nextsec].stairlock != -2 && guard-- > 0)
			{
				sec = &sectors[sec->nextsec];
			}
			if (sec->nextsec == -1)
			{
				// sec is now the last step of the chain, so following prevsec from here frees each
				// step back to the first.
				guard = numsectors;
				while (guard-- > 0)
				{
					sec->stairlock = 0;
					if (sec->prevsec < 0 || sec->prevsec >= numsectors)
					{
						break;
					}
					sec = &sectors[sec->prevsec];
				}
			}
		}
	}
	Destroy();
}

// Gives each idle sector that the tag and line select a DFloor. The switch sets direction and
// destination, and the code after it settles the sound and any texture change, both of which
// depend on that destination. The direction is 1, up, unless a case changes it. Returns true once
// an idle sector was found, even if its floor has nowhere to go.
bool EV_DoFloor(DFloor::EFloor floortype, line_t *line, int tag, fixed_t speed, fixed_t height, int crush,
	int change, bool crushStops, bool alwaysOffset)
{
	bool rtn = false;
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

		DFloor *floor = new DFloor(sec);
		floor->m_Type = floortype;
		floor->m_Crush = crush;
		floor->m_CrushStops = crushStops;
		floor->m_Speed = speed;
		floor->m_ResetTics = 0;
		floor->m_Direction = 1;
		floor->m_StartDist = sec->floorplane.d;
		floor->m_DestDist = sec->floorplane.d;
		secplane_t &plane = sec->floorplane;
		vertex_t *spot;
		fixed_t floorheight;

		switch (floortype)
		{
		case DFloor::LowerToHighestFloor:
			floor->m_Direction = -1;
			floorheight = sec->FindHighestFloorSurrounding(&spot);
			floor->m_DestDist = DistAt(plane, spot, floorheight);
			// A floor already level with its highest neighbour stays put unless alwaysOffset is
			// set. With that neighbour at 64 and a height of 8, a floor at 128 stops at 72, while
			// one at 64 moves only with alwaysOffset.
			if (alwaysOffset || floor->m_DestDist != sec->floorplane.d)
			{
				floor->m_DestDist = DistAt(plane, spot, floorheight + height);
			}
			break;

		case DFloor::LowerToLowestFloor:
			floor->m_Direction = -1;
			floorheight = sec->FindLowestFloorSurrounding(&spot);
			floor->m_DestDist = DistAt(plane, spot, floorheight);
			break;

		case DFloor::LowerToNextFloor:
			floor->m_Direction = -1;
			floorheight = sec->FindNextLowestFloor(&spot);
			floor->m_DestDist = DistAt(plane, spot, floorheight);
			break;

		case DFloor::LowerInstantly:
			// A speed as large as the whole distance makes the check after the switch treat the
			// move as instant.
			floor->m_Speed = height;
			// fall through
		case DFloor::LowerByValue:
			floor->m_Direction = -1;
			floorheight = sec->CenterFloor() - height;
			floor->m_DestDist = plane.PointToDist(sec->soundorg[0], sec->soundorg[1], floorheight);
			break;

		case DFloor::RaiseInstantly:
			floor->m_Speed = height;
			// fall through
		case DFloor::RaiseByValue:
			floor->m_Direction = 1;
			floorheight = sec->CenterFloor() + height;
			floor->m_DestDist = plane.PointToDist(sec->soundorg[0], sec->soundorg[1], floorheight);
			break;

		case DFloor::MoveToHeight:
			// Only the vertex is wanted here, so the returned height is dropped. A sloped floor
			// then reaches the given height at its highest point.
			sec->FindHighestFloorPoint(&spot);
			floor->m_DestDist = DistAt(plane, spot, height);
			// Distances grow as a floor sinks, so a destination greater than the present distance
			// lies below.
			floor->m_Direction = floor->m_DestDist > sec->floorplane.d ? -1 : 1;
			break;

		case DFloor::RaiseAndChange:
			floor->m_Direction = 1;
			floorheight = plane.ZatPoint(0, 0) + height;
			floor->m_DestDist = plane.PointToDist(0, 0, floorheight);
			if (line != nullptr)
			{
				// Texture and special change at once here, before the floor moves, unlike the
				// changes stored for Tick. Without a line there is nothing to copy, and just the
				// special is cleared.
				sec->SetTexture(sector_t::floor, line->frontsector->GetTexture(sector_t::floor));
				sec->TransferSpecial(line->frontsector);
			}
			else
			{
				sec->ClearSpecial();
			}
			break;

		case DFloor::RaiseToHighestFloor:
			floorheight = sec->FindHighestFloorSurrounding(&spot);
			floor->m_DestDist = DistAt(plane, spot, floorheight);
			break;

		case DFloor::RaiseToNextFloor:
			floorheight = sec->FindNextHighestFloor(&spot);
			floor->m_DestDist = DistAt(plane, spot, floorheight);
			break;

		case DFloor::RaiseToLowestFloor:
			floorheight = sec->FindLowestFloorSurrounding(&spot);
			floor->m_DestDist = DistAt(plane, spot, floorheight);
			break;

		case DFloor::RaiseToLowestCeiling:
		case DFloor::RaiseToLowestCeilingMinus8:
		{
			fixed_t margin = floortype == DFloor::RaiseToLowestCeilingMinus8 ? 8 * FRACUNIT : 0;
			floorheight = sec->FindLowestCeilingSurrounding(&spot);
			floor->m_DestDist = DistAt(plane, spot, floorheight - margin);
			vertex_t *spot2;
			fixed_t floorheight2 = sec->FindLowestCeilingPoint(&spot2);
			// The first target looked only at the neighbours' ceilings; this one keeps the floor
			// under its own. With neighbours at 160, an own ceiling at 128 and a margin of 8, the
			// first target is 152, which is above 128, so the floor stops at 120.
			if (spot2 != nullptr && plane.ZatPointDist(spot2, floor->m_DestDist) > floorheight2)
			{
				floor->m_DestDist = DistAt(plane, spot2, floorheight2 - margin);
			}
			break;
		}

		case DFloor::RaiseCrushToCeiling:
			floorheight = sec->FindLowestCeilingPoint(&spot);
			floor->m_DestDist = DistAt(plane, spot, floorheight - 8 * FRACUNIT);
			break;

		case DFloor::RaiseToOwnCeiling:
			floorheight = sec->FindLowestCeilingPoint(&spot);
			floor->m_DestDist = DistAt(plane, spot, floorheight);
			break;

		case DFloor::LowerToLowestCeiling:
			floor->m_Direction = -1;
			floorheight = sec->FindLowestCeilingSurrounding(&spot);
			floor->m_DestDist = DistAt(plane, spot, floorheight);
			break;

		case DFloor::LowerToOwnCeiling:
			floor->m_Direction = -1;
			floorheight = sec->FindLowestCeilingPoint(&spot);
			floor->m_DestDist = DistAt(plane, spot, floorheight);
			break;

		case DFloor::RaiseByTexture:
			floorheight = plane.ZatPoint(0, 0) + sec->FindShortestTextureAround();
			floor->m_DestDist = plane.PointToDist(0, 0, floorheight);
			break;

		case DFloor::LowerByTexture:
			floor->m_Direction = -1;
			floorheight = plane.ZatPoint(0, 0) - sec->FindShortestTextureAround();
			floor->m_DestDist = plane.PointToDist(0, 0, floorheight);
			break;

		case DFloor::LowerAndChange:
		{
			floor->m_Direction = -1;
			floorheight = sec->FindLowestFloorSurrounding(&spot);
			floor->m_DestDist = DistAt(plane, spot, floorheight);
			// The sector's own texture and special go in first. If no neighbour has its floor at
			// the target height, Tick then puts back what was already there.
			floor->m_ChangeTexture = sec->GetTexture(sector_t::floor);
			sec->GetSpecial(&floor->m_ChangeSpecial);
			sector_t *model = sec->FindModelFloorSector(floorheight);
			if (model != nullptr)
			{
				floor->m_ChangeTexture = model->GetTexture(sector_t::floor);
				model->GetSpecial(&floor->m_ChangeSpecial);
			}
			break;
		}

		default:
			// CrushStop and the kinds that only stairs and donuts set move nowhere: the floor
			// arrives at once.
			break;
		}

		// A destination behind the mover, or one step away, is reached in one tic: no glide and,
		// for a special used on its own sector, no sound.
		fixed_t remaining = sec->floorplane.d - floor->m_DestDist;
		if (remaining < 0) remaining = -remaining;
		// True when the target lies against the direction, as when RaiseToHighestFloor finds only
		// lower neighbours. Distances run against height, so for a rising floor a greater
		// destination is the one behind.
		bool behind = floor->m_Direction == 1 ? floor->m_DestDist > sec->floorplane.d
			: floor->m_DestDist < sec->floorplane.d;
		if (behind || floor->m_Speed >= remaining)
		{
			floor->StopInterpolation(true);
			bool ownsector = line != nullptr && (line->activation & (SPAC_Use | SPAC_Push)) && line->backsector == sec;
			// An instant move is quiet unless this compatibility flag is set, or the line was used
			// or pushed and has the moving sector on its back side.
			if ((i_compatflags & COMPATF_SILENT_INSTANT_FLOORS) || ownsector)
			{
				floor->StartFloorSound();
			}
		}
		else
		{
			floor->StartFloorSound();
		}

		// The low two bits say whether anything changes, and the bit worth 4 says where the model
		// comes from: a neighbour matching the destination height, or else the front sector of the
		// line. If no model turns up, the floor moves without a change.
		if (change & 3)
		{
			sector_t *model = nullptr;
			if (change & 4)
			{
				// On a level floor the height is the negated distance, so a destination of -64
				// looks for a model at 64. Kinds that aim at a ceiling compare it with ceilings,
				// the others with floors.
				fixed_t destheight = -floor->m_DestDist;
				if (floortype == DFloor::RaiseToLowestCeiling || floortype == DFloor::RaiseToOwnCeiling
					|| floortype == DFloor::LowerToLowestCeiling || floortype == DFloor::LowerToOwnCeiling)
				{
					model = sec->FindModelCeilingSector(destheight);
				}
				else
				{
					model = sec->FindModelFloorSector(destheight);
				}
			}
			else if (line != nullptr)
			{
				model = line->frontsector;
			}
			if (model != nullptr)
			{
				floor->SetFloorChangeType(model, change);
			}
		}
	}
	return rtn;
}

// Ends the crushing floors for good and leaves each where it stands; other movers in the tagged
// sectors run on. The result is true even if nothing was stopped.
bool EV_FloorCrushStop(int tag)
{
	FSectorTagIterator it(tag);
	int secnum;
	while ((secnum = it.Next()) >= 0)
	{
		sector_t *sec = &sectors[secnum];
		DFloor *floor = EffectAs<DFloor>(sec->floordata);
		if (floor != nullptr && floor->m_Type == DFloor::RaiseCrushToCeiling)
		{
			SN_StopSequence(sec, CHAN_FLOOR);
			floor->Destroy();
			sec->floordata = nullptr;
		}
	}
	return true;
}

// Works at once and without a mover, so a sector whose floor is moving is not skipped. The result
// is true as soon as the tag matches a sector, even when there was no line or model to copy from.
bool EV_DoChange(line_t *line, DFloor::EChange changetype, int tag)
{
	bool rtn = false;
	FSectorTagIterator it(tag);
	int secnum;
	while ((secnum = it.Next()) >= 0)
	{
		sector_t *sec = &sectors[secnum];
		rtn = true;
		switch (changetype)
		{
		case DFloor::ChangeFromLine:
			if (line != nullptr)
			{
				sec->SetTexture(sector_t::floor, line->frontsector->GetTexture(sector_t::floor));
				sec->TransferSpecial(line->frontsector);
			}
			break;
		case DFloor::ChangeFromNeighbour:
		{
			sector_t *model = sec->FindModelFloorSector(sec->CenterFloor());
			if (model != nullptr)
			{
				sec->SetTexture(sector_t::floor, model->GetTexture(sector_t::floor));
				sec->TransferSpecial(model);
			}
			break;
		}
		}
	}
	return rtn;
}

// Each idle sector that the tag and line select starts a chain of its own, and the inner loop adds
// steps to it, each with its own mover and a target one step further. With usespecials 0 the chain
// follows two-sided lines and, unless igntxt is set, a matching floor texture; otherwise it
// follows sector specials, and 2 also adjusts the speeds.
bool EV_BuildStairs(int tag, DFloor::EStair type, line_t *line, fixed_t stairsize, fixed_t speed, int delay,
	int reset, int igntxt, int usespecials)
{
	// With no speed no step would ever arrive, and the step time below divides by it.
	if (speed == 0)
	{
		return false;
	}
	// Whole tics needed for one step height: 8 units at a quarter unit a tic give 32. Tick uses it
	// as the length of a burst between pauses.
	int stepTics = SafeDivScale16(stairsize, speed) >> 16;
	bool compatstairs = tag != 0 && (i_compatflags & COMPATF_STAIRINDEX);
	int direction = type == DFloor::StairUp ? 1 : -1;
	fixed_t stepHeight = direction == 1 ? stairsize : -stairsize;
	bool rtn = false;

	FSectorTagIterator it(tag, line);
	int secnum = -1;
	while ((secnum = it.NextCompat(compatstairs, secnum)) >= 0)
	{
		sector_t *sec = &sectors[secnum];
		if (sec->PlaneMoving(sector_t::floor) || sec->stairlock != 0)
		{
			continue;
		}
		rtn = true;

		DFloor *floor = new DFloor(sec);
		floor->m_Direction = direction;
		floor->m_Type = DFloor::StairBuild;
		floor->m_ResetTics = reset;
		floor->m_StartDist = sec->floorplane.d;
		floor->m_PauseLength = delay;
		floor->m_PauseTics = 0;
		floor->m_StepTics = floor->m_StepDuration = stepTics;
		floor->m_Crush = (usespecials == 0 && speed == 4 * FRACUNIT) ? 10 : -1;
		floor->m_CrushStops = true;
		floor->m_Speed = speed;
		fixed_t height = sec->floorplane.ZatPoint(0, 0) + stepHeight;
		floor->m_DestDist = sec->floorplane.PointToDist(0, 0, height);

		FTextureID texture = sec->GetTexture(sector_t::floor);
		int osecnum = secnum;
		sector_t *prev = nullptr;

		// Busy sectors are passed through, so sectors that form a ring would be walked for ever:
		// no chain visits more sectors than the level has.
		for (int walked = 0; walked < numsectors; walked++)
		{
			sector_t *tsec = nullptr;
			int newsecnum = -1;
			if (usespecials != 0)
			{
				// Specials 26 and 27 take turns along the chain, so a step is followed by one with
				// the other number.
				tsec = sec->NextSpecialSector(sec->special == 26 ? 27 : 26, prev);
				if (tsec == nullptr)
				{
					break;
				}
				newsecnum = int(tsec - sectors);
				// Raised even when the sector turns out to be busy, so later steps keep their
				// places. With steps of 8 from a floor at 0, a busy second step still leaves the
				// third at 24.
				height += stepHeight;
				if (tsec->PlaneMoving(sector_t::floor) || tsec->stairlock != 0)
				{
					prev = sec;
					sec = tsec;
					continue;
				}
			}
			else
			{
				bool found = false;
				for (int i = 0; i < sec->linecount; i++)
				{
					line_t *ln = sec->lines[i];
					// Only lines with this sector in front lead on, so the way the lines face
					// decides where the stairs go.
					if (!(ln->flags & ML_TWOSIDED) || ln->frontsector != sec || ln->backsector == nullptr)
					{
						continue;
					}
					tsec = ln->backsector;
					if (!igntxt && tsec->GetTexture(sector_t::floor) != texture)
					{
						continue;
					}
					if (compatstairs)
					{
						// In this mode each matching neighbour adds a step height, even a busy one
						// that is then passed over. With steps of 8 and the height at 8, one busy
						// neighbour before an idle one gives 24; in the other mode it gives 16.
						height += stepHeight;
					}
					if (tsec->PlaneMoving(sector_t::floor) || tsec->stairlock != 0)
					{
						continue;
					}
					if (!compatstairs)
					{
						height += stepHeight;
					}
					newsecnum = int(tsec - sectors);
					found = true;
					break;
				}
				if (!found)
				{
					break;
				}
			}

			// Links the new step both ways for the search in Tick and marks it as building. It
			// counts as the end of the chain until another step follows.
			sec->nextsec = newsecnum;
			tsec->prevsec = osecnum;
			tsec->nextsec = -1;
			tsec->stairlock = -2;
			osecnum = newsecnum;
			prev = sec;
			sec = tsec;

			floor = new DFloor(sec);
			floor->StartFloorSound();
			floor->m_Direction = direction;
			floor->m_DestDist = sec->floorplane.PointToDist(0, 0, height);
			floor->m_PauseLength = delay;
			floor->m_PauseTics = 0;
			floor->m_StepTics = floor->m_StepDuration = stepTics;
			// Synchronised steps all arrive together; a step height of 0 leaves them the plain speed.
			if (usespecials == 2 && stepHeight != 0)
			{
				// The speed grows with the way to go: if the basic speed is 1 and a step is 8, a
				// floor that must rise 16 moves at 2 and needs the same 8 tics.
				floor->m_Speed = Scale(speed, height - sec->CenterFloor(), stepHeight);
				if (floor->m_Speed < 0) floor->m_Speed = -floor->m_Speed;
			}
			else
			{
				floor->m_Speed = speed;
			}
			floor->m_Type = DFloor::StairBuild;
			floor->m_Crush = (usespecials == 0 && speed == 4 * FRACUNIT) ? 10 : -1;
			floor->m_CrushStops = false;
			floor->m_ResetTics = reset;
			floor->m_StartDist = sec->floorplane.d;
		}
		// The first step has to end the walk back in Tick. A link left from an earlier staircase
		// would lead out of this chain.
		sectors[secnum].prevsec = -1;
	}
	return rtn;
}

// Moves two sectors to one height, the highest floor point of a third. s2, next to the selected
// s1, rises there and takes on the look of s3, while s1 sinks to the same level. The result is
// true once an idle s1 was found, even if no fitting s2 or s3 exists.
bool EV_DoDonut(int tag, line_t *line, fixed_t pillarspeed, fixed_t slimespeed)
{
	bool rtn = false;
	FSectorTagIterator it(tag, line);
	int secnum;
	while ((secnum = it.Next()) >= 0)
	{
		sector_t *s1 = &sectors[secnum];
		if (s1->PlaneMoving(sector_t::floor))
		{
			continue;
		}
		rtn = true;
		if (s1->linecount == 0)
		{
			continue;
		}
		// Only the first line of s1 is tried, which is why a sector without lines was skipped
		// above.
		sector_t *s2 = getNextSector(s1->lines[0], s1);
		if (s2 == nullptr || s2->PlaneMoving(sector_t::floor))
		{
			continue;
		}
		for (int i = 0; i < s2->linecount; i++)
		{
			line_t *check = s2->lines[i];
			if (!(check->flags & ML_TWOSIDED) || check->backsector == nullptr || check->backsector == s1)
			{
				continue;
			}
			sector_t *s3 = check->backsector;
			vertex_t *spot;
			fixed_t height = s3->FindHighestFloorPoint(&spot);

			DFloor *floor = new DFloor(s2);
			// This type makes Tick apply the texture and the cleared special when the floor
			// arrives.
			floor->m_Type = DFloor::DonutRaise;
			floor->m_Crush = -1;
			floor->m_CrushStops = false;
			floor->m_Direction = 1;
			floor->m_Speed = slimespeed;
			floor->m_ChangeTexture = s3->GetTexture(sector_t::floor);
			floor->m_ChangeSpecial.Clear();
			floor->m_DestDist = DistAt(s2->floorplane, spot, height);
			floor->StartFloorSound();

			floor = new DFloor(s1);
			floor->m_Type = DFloor::LowerToNextFloor;
			floor->m_Crush = -1;
			floor->m_CrushStops = false;
			floor->m_Direction = -1;
			floor->m_Speed = pillarspeed;
			floor->m_DestDist = DistAt(s1->floorplane, spot, height);
			floor->StartFloorSound();
			// The first fitting s3 settles it. Going on would put second movers on s1 and s2,
			// which have just been given theirs.
			break;
		}
	}
	return rtn;
}
