// Vertical doors, the timed doors of the sector specials and the animated sliding doors.

#include "p_movers.h"

#include "actor.h"
#include "compatibility.h"
#include "d_player.h"
#include "gamedef.h"
#include "farchive.h"
#include "gi.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "textures.h"
#include "m_fixed.h"
#include "a_keys.h"
#include "s_sndseq.h"
#include "p_lights.h"
#include "p_tags.h"
#include "r_state.h"
#include "s_sound.h"
#include "dobject.h"
#include "gamedataoptions.h"
#include "p_mover.h"
#include "qstring.h"
#include "r_defs.h"

//==========================================================================
//
// Vertical doors
//
//==========================================================================

IMPLEMENT_CLASS(DDoor)

DDoor::DDoor()
{
}

// True only while a plat that counts as a lift is acting on the floor. Once that mover is gone,
// the same sector is treated as having an ordinary floor again.
static bool FloorIsLift(const sector_t *sec)
{
	DPlat *plat = EffectAs<DPlat>(sec->floordata);
	return plat != nullptr && plat->IsLift();
}

// Turns a height at a vertex into the plane distance that MoveCeiling takes as its target. Without
// a vertex it measures at the map origin, which gives the same result for a flat plane. For a flat
// ceiling the distance equals the height.
static fixed_t DistAt(const secplane_t &plane, const vertex_t *v, fixed_t height)
{
	return v != nullptr ? plane.PointToDist(v, height) : plane.PointToDist(0, 0, height);
}

// Sets only the targets, the first direction and the first sound; Tick does the moving.
// m_Direction is -1 while closing, 0 while waiting at either end, 1 while opening and 2 during the
// long delay before a first opening.
DDoor::DDoor(sector_t *sec, EVlDoor type, fixed_t speed, int delay, int lightTag)
	: DMovingCeiling(sec), m_Type(type), m_OpenDist(sec->ceilingplane.d), m_ClosedDist(sec->ceilingplane.d),
	m_LastFloorDist(sec->floorplane.d), m_ClosedSpot(nullptr), m_Speed(speed), m_Direction(0),
	m_OpenWait(delay), m_Countdown(0), m_LightFollowTag(lightTag)
{
	// Tag 0 is what DoorLightFollow takes as "no light", so clearing it here turns the effect off
	// for the whole life of the door.
	if (i_compatflags & COMPATF_NODOORLIGHT)
	{
		m_LightFollowTag = 0;
	}
	vertex_t *spot;
	fixed_t height;
	switch (type)
	{
	case CloseDoor:
		m_Direction = -1;
		height = sec->FindLowestCeilingSurrounding(&spot);
		// The open position lies four units below the lowest neighbouring ceiling: with neighbours
		// at 128 and 160 the door opens to 124. A door that only closes still needs it, as the
		// full height in DoorLightFollow.
		m_OpenDist = DistAt(sec->ceilingplane, spot, height - 4 * FRACUNIT);
		DoorSound(false);
		break;
	case CloseWaitOpen:
		// This door returns to where its ceiling stands now, so the neighbours' heights play no
		// part.
		m_OpenDist = sec->ceilingplane.d;
		m_Direction = -1;
		DoorSound(false);
		break;
	case OpenWaitCloseLater:
		m_Direction = 2;
		height = sec->FindLowestCeilingSurrounding(&spot);
		m_OpenDist = DistAt(sec->ceilingplane, spot, height - 4 * FRACUNIT);
		m_Countdown = 5 * 60 * TICRATE;
		break;
	case OpenDoor:
	case OpenWaitClose:
		m_Direction = 1;
		height = sec->FindLowestCeilingSurrounding(&spot);
		m_OpenDist = DistAt(sec->ceilingplane, spot, height - 4 * FRACUNIT);
		// A ceiling that already stands at its open height has no way to go, so no opening sound
		// is started.
		if (m_OpenDist != sec->ceilingplane.d)
		{
			DoorSound(true);
		}
		break;
	}

	// A door above a lift shuts at its own lowest ceiling point, not into the lift.
	if (FloorIsLift(sec))
	{
		height = sec->FindLowestCeilingPoint(&m_ClosedSpot);
	}
	else
	{
		height = sec->FindHighestFloorPoint(&m_ClosedSpot);
	}
	// The spot is kept along with the distance because Tick needs the same vertex to work out a
	// new closed distance when the floor moves.
	m_ClosedDist = DistAt(sec->ceilingplane, m_ClosedSpot, height);
	m_LastFloorDist = sec->floorplane.d;
}

// The type travels as one byte, and a byte above CloseWaitOpen loads as OpenDoor. Reading and
// writing share the same statements, so the order of the fields is the savegame layout.
void DDoor::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	BYTE type = BYTE(m_Type);
	arc << type;
	if (arc.IsLoading())
	{
		m_Type = type <= CloseWaitOpen ? EVlDoor(type) : OpenDoor;
	}
	arc << m_OpenDist << m_ClosedSpot << m_ClosedDist << m_LastFloorDist << m_Speed << m_Direction
		<< m_OpenWait << m_Countdown << m_LightFollowTag;
	if (arc.IsLoading())
	{
		// Tick has no case for other directions, so a door loaded with one would hold its sector
		// without moving. Closing is the fallback.
		if (m_Direction < -1 || m_Direction > 2)
		{
			m_Direction = -1;
		}
		if (m_Speed < 0) m_Speed = -m_Speed;
		if (m_Countdown < 0) m_Countdown = 0;
	}
}

// Whether node plays sequence seqnum: the sequence itself, or the one its choice by mode switched
// to, since a choice sequence hands the node over to the sequence it picks. Whatever else plays on
// the channel gives way to the door, even when its modes would agree.
static bool PlaysSequence(const DSeqNode *node, int seqnum)
{
	if (node == nullptr)
	{
		return false;
	}
	FName playing = node->GetSequenceName();
	if (playing == Sequences[seqnum]->Name)
	{
		return true;
	}
	// seqnum must be a valid index with an entry behind it, as it is used above without a test.
	// The index found here is checked, since the choice may lead to no sequence.
	int chosen = FindModeDeep(seqnum, node->GetModeNum());
	return chosen >= 0 && unsigned(chosen) < Sequences.Size() && Sequences[chosen] != nullptr
		&& Sequences[chosen]->Name == playing;
}

// Picks the sequence from the sector's sequence number, then its sequence name, then a default for
// the game. With a currentSequence that already plays the wanted sound, nothing is restarted; a
// null one makes PlaysSequence fail first, so its mode is not read.
void DDoor::DoorSound(bool raise, DSeqNode *currentSequence) const
{
	if (m_Sector->Flags & SECF_SILENTMOVE)
	{
		return;
	}
	int choice = raise ? 0 : 1;
	// Choices 0 and 1 are normal opening and closing, 2 and 3 the fast ones. A door closing at 10
	// units a tic gets 1 + 2 = 3.
	if (m_Speed >= 8 * FRACUNIT)
	{
		choice += 2;
	}

	if (m_Sector->seqType >= 0)
	{
		int seqnum = m_Sector->seqType;
		if (!TwiddleSeqNum(seqnum, SEQ_DOOR) || !PlaysSequence(currentSequence, seqnum)
			|| !SN_AreModesSame(seqnum, SEQ_NOTRANS, currentSequence->GetModeNum(), choice))
		{
			SN_StartSequence(m_Sector, CHAN_CEILING, m_Sector->seqType, SEQ_DOOR, choice);
		}
		return;
	}

	FName snd;
	if (m_Sector->SeqName != NAME_None)
	{
		snd = m_Sector->SeqName;
	}
	else if (gameinfo.gametype & GAME_Umbrane)
	{
		snd = "UmbraneDoor";
	}
	else if (gameinfo.gametype & GAME_Kestel)
	{
		const char *name = "DoorSmallMetal";
		// The door's upper texture tells what it is made of.
		for (int i = 0; i < m_Sector->linecount; i++)
		{
			line_t *line = m_Sector->lines[i];
			if (line->backsector == nullptr || line->sidedef[0] == nullptr)
			{
				continue;
			}
			FTexture *tex = TexMan[line->sidedef[0]->GetTexture(side_t::top)];
			if (tex == nullptr)
			{
				continue;
			}
			const char *texname = tex->Name.GetChars();
			// A zero in the fourth place is refused, so the fifth character can be read below,
			// where it may be the terminator. The loop goes on after a match, so a later line can
			// replace the name: "DORWL" gives DoorLargeWood, and a following "DORS" makes it
			// DoorStone.
			if (strncmp(texname, "DOR", 3) != 0 || texname[3] == 0)
			{
				continue;
			}
			switch (texname[3])
			{
			case 'S':
				name = "DoorStone";
				break;
			case 'W':
				name = texname[4] == 'L' ? "DoorLargeWood" : "DoorSmallWood";
				break;
			case 'M':
				if (texname[4] == 'L')
				{
					name = "DoorLargeMetal";
				}
				break;
			}
		}
		snd = name;
	}
	else
	{
		snd = "DoorNormal";
	}
	int seqnum = FindSequence(snd);
	// The test for a negative index has to come first, because PlaysSequence uses the number as an
	// index into Sequences.
	if (seqnum < 0 || !PlaysSequence(currentSequence, seqnum) || !SN_AreModesSame(snd, currentSequence->GetModeNum(), choice))
	{
		SN_StartSequence(m_Sector, CHAN_CEILING, snd, choice);
	}
}

// The fraction of the way open, for the light that follows the door.
static void DoorLightFollow(DDoor *door, sector_t *sec)
{
	if (door->m_LightFollowTag == 0)
	{
		return;
	}
	// A floor's distance is its negated height, so adding it to a ceiling distance gives the gap
	// between them. With the floor at 0, the open height at 124 and the ceiling at 62, the light
	// gets one half. A gap of zero is skipped, as it would be the divisor.
	fixed_t full = door->m_OpenDist + sec->floorplane.d;
	if (full != 0)
	{
		EV_LightTurnOnPartway(door->m_LightFollowTag, SafeDivScale16(sec->ceilingplane.d + sec->floorplane.d, full));
	}
}

void DDoor::Tick()
{
	if (m_Sector->floorplane.d != m_LastFloorDist)
	{
		// While a lift moves the floor, the closed distance and the remembered floor stay as they
		// are, so this test is repeated each tic. If the floor rests at another height after the
		// lift has ended, the door adapts then.
		if (!FloorIsLift(m_Sector))
		{
			// The door shuts on the floor wherever it has moved to.
			m_LastFloorDist = m_Sector->floorplane.d;
			fixed_t floorheight = m_ClosedSpot != nullptr ? m_Sector->floorplane.ZatPoint(m_ClosedSpot)
				: m_Sector->floorplane.ZatPoint(0, 0);
			m_ClosedDist = DistAt(m_Sector->ceilingplane, m_ClosedSpot, floorheight);
		}
	}

	EMoveResult res;
	switch (m_Direction)
	{
	case 0:
		// A count of n acts on the nth tic. One that starts at 0 goes to -1 and does not act, so a
		// door with no wait stays where it is.
		if (--m_Countdown == 0)
		{
			switch (m_Type)
			{
			case OpenWaitClose:
				m_Direction = -1;
				DoorSound(false);
				break;
			case CloseWaitOpen:
				m_Direction = 1;
				DoorSound(true);
				break;
			default:
				break;
			}
		}
		break;

	case 2:
		// From here on it is an ordinary door that opens, waits m_OpenWait tics and closes. The
		// type must change, or the wait at the top would never lead to a closing.
		if (--m_Countdown == 0 && m_Type == OpenWaitCloseLater)
		{
			m_Direction = 1;
			m_Type = OpenWaitClose;
			DoorSound(true);
		}
		break;

	case -1:
		res = MoveCeiling(m_Speed, m_ClosedDist, -1, -1, false);
		DoorLightFollow(this, m_Sector);
		if (res == Arrived)
		{
			SN_StopSequence(m_Sector, CHAN_CEILING);
			switch (m_Type)
			{
			case CloseDoor:
			case OpenWaitClose:
				// Clearing the pointer releases the ceiling, so that a later use can start a new
				// mover on this sector.
				m_Sector->ceilingdata = nullptr;
				Destroy();
				break;
			case CloseWaitOpen:
				m_Direction = 0;
				m_Countdown = m_OpenWait;
				break;
			default:
				break;
			}
		}
		else if (res == Blocked)
		{
			// A closing door bounces off actors; a plain closing door keeps pressing.
			if (m_Type != CloseDoor)
			{
				// The closing target stays set, so the door opens fully, waits again and makes
				// another attempt.
				m_Direction = 1;
				DoorSound(true);
			}
		}
		break;

	case 1:
		res = MoveCeiling(m_Speed, m_OpenDist, -1, 1, false);
		DoorLightFollow(this, m_Sector);
		if (res == Arrived)
		{
			SN_StopSequence(m_Sector, CHAN_CEILING);
			switch (m_Type)
			{
			case OpenWaitClose:
				m_Direction = 0;
				m_Countdown = m_OpenWait;
				break;
			case OpenDoor:
			case CloseWaitOpen:
				m_Sector->ceilingdata = nullptr;
				Destroy();
				break;
			default:
				break;
			}
		}
		else if (res == Blocked)
		{
			if (m_Type == OpenWaitClose || m_Type == OpenWaitCloseLater)
			{
				m_Direction = -1;
				DoorSound(false);
			}
		}
		break;
	}
}

// With tag 0 it works on the sector behind the line and can also reverse a running door; with a
// tag it starts a door in each tagged sector whose ceiling is idle. The result tells whether a
// door was started or sent down.
bool EV_DoDoor(DDoor::EVlDoor type, line_t *line, AActor *thing, int tag, fixed_t speed, int delay, int lock,
	int lightTag, bool generalised)
{
	if (lock != 0 && !P_CheckKeys(thing, lock, tag != 0))
	{
		return false;
	}

	if (tag == 0)
	{
		if (line == nullptr)
		{
			return false;
		}
		if (line->sidedef[1] == nullptr || line->backsector == nullptr)
		{
			if (thing != nullptr)
			{
				S_Sound(thing, CHAN_VOICE, "*usefail", 1.f, ATTN_NORM);
			}
			return false;
		}
		sector_t *sec = line->backsector;
		if (sec->PlaneMoving(sector_t::ceiling))
		{
			if (generalised)
			{
				return false;
			}
			DDoor *door = EffectAs<DDoor>(sec->ceilingdata);
			// Reversal needs both the running door and the new request to be OpenWaitClose;
			// another mover on the ceiling leaves the use without effect.
			if (door == nullptr || door->m_Type != DDoor::OpenWaitClose || type != DDoor::OpenWaitClose)
			{
				return false;
			}
			if (door->m_Direction == -1)
			{
				// Used while it closes: it goes back up, but the use counts as failed.
				door->m_Direction = 1;
				door->DoorSound(true);
				return false;
			}
			// Only a player (no bot) on a line that is not pushed sends it down early.
			bool pushline = (line->activation & 0x210) != 0;
			if (!pushline && thing != nullptr && thing->player != nullptr && thing->player->bot == nullptr)
			{
				door->m_Direction = -1;
				// The running sequence is handed over so that DoorSound can leave it alone when it
				// already plays the right sound.
				door->DoorSound(false, SN_CheckSequence(sec, CHAN_CEILING));
				return true;
			}
			return false;
		}
		new DDoor(sec, type, speed, delay, lightTag);
		return true;
	}

	bool rtn = false;
	FSectorTagIterator it(tag);
	int secnum;
	while ((secnum = it.Next()) >= 0)
	{
		sector_t *sec = &sectors[secnum];
		if (sec->PlaneMoving(sector_t::ceiling))
		{
			// Busy sectors are passed over without failing the call; the result is false only when
			// no sector could start.
			continue;
		}
		rtn = true;
		new DDoor(sec, type, speed, delay, lightTag);
	}
	return rtn;
}

// Builds a normal OpenWaitClose door and then puts it into its waiting state, so that Tick closes
// it when the count runs out.
void P_SpawnDoorCloseIn30(sector_t *sec)
{
	DDoor *door = new DDoor(sec, DDoor::OpenWaitClose, 2 * FRACUNIT, 0, 0);
	// The door stands open now and shuts after thirty seconds.
	door->m_Direction = 0;
	door->m_Countdown = 30 * TICRATE;
	// Replaces the target taken from the neighbours, so a door that bounces off an actor returns
	// to its present height.
	door->m_OpenDist = sec->ceilingplane.d;
	fixed_t height = sec->FindHighestFloorPoint(&door->m_ClosedSpot);
	door->m_ClosedDist = DistAt(sec->ceilingplane, door->m_ClosedSpot, height);
	door->m_LastFloorDist = sec->floorplane.d;
	door->m_LightFollowTag = 0;
	// The typed constructor started the opening sound for a door that is already open.
	SN_StopSequence(sec, CHAN_CEILING);
}

void P_SpawnDoorRaiseIn5Mins(sector_t *sec)
{
	// The constructor sets the five minute delay for this type; the 150 is the wait in tics once
	// the door has opened.
	new DDoor(sec, DDoor::OpenWaitCloseLater, 2 * FRACUNIT, 150, 0);
}

//==========================================================================
//
// Animated doors
//
//==========================================================================

IMPLEMENT_CLASS(DAnimatedDoor)

DAnimatedDoor::DAnimatedDoor()
{
}

// The ceiling is raised at once and the opening is shown by changing middle textures, while
// blocking lines keep the doorway shut. The line must have a front side; both callers in
// EV_SlidingDoor check that.
DAnimatedDoor::DAnimatedDoor(sector_t *sec, line_t *line, int speed, int delay, FDoorAnimation *anim)
	: DMovingCeiling(sec)
{
	// The ceiling jumps open or shut; there is nothing to glide between frames.
	StopInterpolation(true);

	m_FaceLine = line;
	m_PartnerLine = line;
	FTextureID upper = line->sidedef[0]->GetTexture(side_t::top);
	// The partner is the first other line with the same upper texture on its front. Without one
	// the line is its own partner, so later code can handle both without asking.
	for (int i = 0; i < sec->linecount; i++)
	{
		line_t *other = sec->lines[i];
		if (other != line && other->sidedef[0] != nullptr && other->sidedef[0]->GetTexture(side_t::top) == upper)
		{
			m_PartnerLine = other;
			break;
		}
	}
	// Once the ceiling is up there is no upper wall left to show the door, so its picture moves to
	// the middle texture.
	m_FaceLine->sidedef[0]->SetTexture(side_t::mid, upper);
	if (m_PartnerLine->sidedef[0] != nullptr)
	{
		m_PartnerLine->sidedef[0]->SetTexture(side_t::mid, upper);
	}

	FTexture *tex = TexMan[upper];
	fixed_t texheight = (tex != nullptr ? tex->GetScaledHeight() : 64) * FRACUNIT;
	// The plane's c is negative for a ceiling, so this raises it by the texture's height: a flat
	// ceiling at 0 with a 128 unit texture goes to 128. The large speed covers that in one call.
	fixed_t topdist = sec->ceilingplane.d - FixedMul(sec->ceilingplane.c, texheight);

	m_Animation = anim;
	m_DoorState = Opening;
	m_FrameTics = speed;
	m_OpenTime = delay;
	m_TicsLeft = speed;
	m_FrameIndex = 0;
	// Both flags are read before either is set, since the two pointers may name the same line.
	m_FaceWasBlocking = !!(m_FaceLine->flags & ML_BLOCKING);
	m_PartnerWasBlocking = !!(m_PartnerLine->flags & ML_BLOCKING);
	m_FaceLine->flags |= ML_BLOCKING;
	m_PartnerLine->flags |= ML_BLOCKING;
	m_ClosedDist = sec->ceilingplane.d;
	MoveCeiling(2048 * FRACUNIT, topdist, 1);
	if (anim != nullptr && anim->OpenSound != NAME_None)
	{
		SN_StartSequence(sec, CHAN_INTERIOR, anim->OpenSound, 1);
	}
}

void DAnimatedDoor::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << m_FaceLine << m_PartnerLine << m_FrameIndex << m_TicsLeft << m_ClosedDist << m_DoorState << m_FrameTics
		<< m_OpenTime << m_Animation << m_FaceWasBlocking << m_PartnerWasBlocking;
	if (arc.IsLoading())
	{
		if (m_DoorState < Opening || m_DoorState > Dead)
		{
			m_DoorState = Dead;
		}
		// Without its lines or its animation (a definition the loaded add-ons no longer have) the
		// door cannot animate a close; it ends on its next tic, and nothing may ask it to close.
		if (m_FaceLine == nullptr || m_PartnerLine == nullptr || m_Animation == nullptr)
		{
			m_DoorState = Dead;
		}
		// An index equal to FrameCount is valid: it is what a fully open door holds, and closing
		// counts down from it.
		if (m_Animation != nullptr && (m_FrameIndex < 0 || m_FrameIndex > m_Animation->FrameCount))
		{
			m_FrameIndex = 0;
		}
	}
}

void DAnimatedDoor::SetFrame(FTextureID tex)
{
	line_t *both[2] = { m_FaceLine, m_PartnerLine };
	for (line_t *line : both)
	{
		for (int s = 0; s < 2; s++)
		{
			if (line->sidedef[s] != nullptr)
			{
				line->sidedef[s]->SetTexture(side_t::mid, tex);
			}
		}
	}
}

void DAnimatedDoor::Finish()
{
	m_Sector->ceilingdata = nullptr;
	Destroy();
}

// The count is tested before it is lowered, so a value of 4 lasts five tics. Opening steps the
// frames up, Waiting holds the door, Closing steps them down.
void DAnimatedDoor::Tick()
{
	if (m_Animation == nullptr)
	{
		Destroy();
		return;
	}
	switch (m_DoorState)
	{
	case Opening:
		if (!m_TicsLeft--)
		{
			// The constructor already shows the first picture, so with four frames this sets 1, 2
			// and 3, and the step to 4 ends the opening.
			if (++m_FrameIndex >= m_Animation->FrameCount)
			{
				m_FaceLine->flags &= ~ML_BLOCKING;
				m_PartnerLine->flags &= ~ML_BLOCKING;
				if (m_OpenTime != 0)
				{
					m_TicsLeft = m_OpenTime;
					m_DoorState = Waiting;
				}
				else
				{
					Finish();
				}
			}
			else
			{
				m_TicsLeft = m_FrameTics;
				SetFrame(m_Animation->Frames[m_FrameIndex]);
			}
		}
		break;

	case Waiting:
		if (!m_TicsLeft--)
		{
			if (!StartClosing())
			{
				// Something is in the way, so the door waits its full open time before trying
				// again.
				m_TicsLeft = m_OpenTime;
			}
		}
		break;

	case Closing:
		if (!m_TicsLeft--)
		{
			// The index starts at FrameCount, so four frames play 3, 2, 1, 0, and -1 drops the
			// ceiling for real.
			if (--m_FrameIndex < 0)
			{
				MoveCeiling(2048 * FRACUNIT, m_ClosedDist, -1);
				m_Sector->ceilingdata = nullptr;
				// Lines that blocked before the door was used keep the flag; on the others it was
				// only the door's.
				if (!m_FaceWasBlocking) m_FaceLine->flags &= ~ML_BLOCKING;
				if (!m_PartnerWasBlocking) m_PartnerLine->flags &= ~ML_BLOCKING;
				Destroy();
			}
			else
			{
				m_TicsLeft = m_FrameTics;
				SetFrame(m_Animation->Frames[m_FrameIndex]);
			}
		}
		break;

	default:
		Finish();
		break;
	}
}

// Call it only in the Waiting state, since the animation is used without a test. On false the
// state and the count are unchanged, and the caller decides when to try again.
bool DAnimatedDoor::StartClosing()
{
	if (m_Sector->touching_thinglist != nullptr)
	{
		return false;
	}
	fixed_t topdist = m_Sector->ceilingplane.d;
	// A trial drop to find out whether the ceiling can come down. The line after puts it back up,
	// because it has to stay raised while the closing frames play.
	if (MoveCeiling(2048 * FRACUNIT, m_ClosedDist, 0, -1, false) == Blocked)
	{
		return false;
	}
	MoveCeiling(2048 * FRACUNIT, topdist, 1);

	m_FaceLine->flags |= ML_BLOCKING;
	m_PartnerLine->flags |= ML_BLOCKING;
	if (m_Animation->CloseSound != NAME_None)
	{
		SN_StartSequence(m_Sector, CHAN_CEILING, m_Animation->CloseSound, 1);
	}
	m_DoorState = Closing;
	m_TicsLeft = m_FrameTics;
	return true;
}

bool EV_SlidingDoor(line_t *line, AActor *actor, int tag, int speed, int delay)
{
	if (tag == 0)
	{
		if (line == nullptr || line->backsector == nullptr || line->sidedef[0] == nullptr)
		{
			return false;
		}
		sector_t *sec = line->backsector;
		if (sec->ceilingdata != nullptr)
		{
			DSectorEffect *effect = sec->ceilingdata;
			if (effect->GetClass() == RUNTIME_CLASS(DAnimatedDoor))
			{
				DAnimatedDoor *door = static_cast<DAnimatedDoor *>(effect);
				// Only a waiting door can be told to close; one that is opening, closing or dead
				// ignores the use.
				if (door->m_DoorState == DAnimatedDoor::Waiting && actor != nullptr && actor->player != nullptr)
				{
					return door->StartClosing();
				}
			}
			return false;
		}
		FDoorAnimation *anim = TexMan.FindAnimatedDoor(line->sidedef[0]->GetTexture(side_t::top));
		if (anim != nullptr)
		{
			new DAnimatedDoor(sec, line, speed, delay, anim);
			return true;
		}
		return false;
	}

	bool rtn = false;
	FSectorTagIterator it(tag);
	int secnum;
	while ((secnum = it.Next()) >= 0)
	{
		sector_t *sec = &sectors[secnum];
		if (sec->ceilingdata != nullptr)
		{
			continue;
		}
		for (int i = 0; i < sec->linecount; i++)
		{
			line = sec->lines[i];
			if (line->backsector == nullptr || line->sidedef[0] == nullptr)
			{
				continue;
			}
			FDoorAnimation *anim = TexMan.FindAnimatedDoor(line->sidedef[0]->GetTexture(side_t::top));
			if (anim != nullptr)
			{
				rtn = true;
				new DAnimatedDoor(sec, line, speed, delay, anim);
				// One door per sector is enough, as the constructor finds the matching second line
				// itself.
				break;
			}
		}
	}
	return rtn;
}
