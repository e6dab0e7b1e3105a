// Scrollers, pushers and friction.

#include "p_scroll.h"

#include "actor.h"
#include "c_cvars.h"
#include "compatibility.h"
#include "d_player.h"
#include "gamedef.h"
#include "farchive.h"
#include "g_level.h"
#include "m_bbox.h"
#include "m_clampint.h"
#include "p_lnspec.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_setup.h"
#include "p_sight.h"
#include "p_tags.h"
#include "r_interpolate.h"
#include "r_main.h"
#include "r_state.h"
#include "tables.h"
#include "version.h"
#include "dobjtype.h"
#include "m_fixed.h"
#include "name.h"
#include "printing.h"
#include "tarray.h"
#include "tflags.h"

//==========================================================================
//
// Scrollers
//
//==========================================================================

IMPLEMENT_POINTY_CLASS(DScroller)
	DECLARE_POINTER(m_Interpolations[0])
	DECLARE_POINTER(m_Interpolations[1])
	DECLARE_POINTER(m_Interpolations[2])
END_POINTERS

static fixed_t ControlHeight(int control)
{
	// Summing both heights lets either plane drive a scroller. A floor going up 8 while the
	// ceiling comes down 8 cancels out and gives no scrolling.
	return sectors[control].CenterFloor() + sectors[control].CenterCeiling();
}

// False only for a two-sided line with ML_3DMIDTEX, whose middle texture has to stay put.
// SetInterpolations and Tick both ask this, so that a middle part is moved and interpolated under
// the same rule.
bool DScroller::MidScrolls() const
{
	const line_t *line = sides[m_Affectee].linedef;
	return line == nullptr || line->backsector == nullptr || !(line->flags & ML_3DMIDTEX);
}

// Attaches the scroller to what it moves, which for sc_carry means registering with the level
// instead of taking an interpolation. The constructors call it last, because it reads m_Type,
// m_Parts and m_Affectee.
void DScroller::SetInterpolations()
{
	// Slots the type or parts do not use have to be null, since Destroy calls DelRef on each one
	// that is not.
	for (auto &interp : m_Interpolations)
	{
		interp = nullptr;
	}
	switch (m_Type)
	{
	case sc_side:
	{
		side_t *side = &sides[m_Affectee];
		side->Flags |= WALLF_NOAUTODECALS;
		if (m_Parts & scw_top)
		{
			m_Interpolations[0] = side->SetInterpolation(side_t::top);
		}
		if ((m_Parts & scw_mid) && MidScrolls())
		{
			m_Interpolations[1] = side->SetInterpolation(side_t::mid);
		}
		if (m_Parts & scw_bottom)
		{
			m_Interpolations[2] = side->SetInterpolation(side_t::bottom);
		}
		break;
	}
	case sc_floor:
		m_Interpolations[0] = sectors[m_Affectee].SetInterpolation(sector_t::FloorScroll, false);
		break;
	case sc_ceiling:
		m_Interpolations[0] = sectors[m_Affectee].SetInterpolation(sector_t::CeilingScroll, false);
		break;
	case sc_carry:
		level.AddScroller(this, m_Affectee);
		break;
	}
	for (auto &interp : m_Interpolations)
	{
		GC::WriteBarrier(this, interp);
	}
}

// A control of -1 means no control sector: the rates then apply on every tic. Otherwise they are
// multiplied by how far the control sector's planes move.
DScroller::DScroller(EScroll type, fixed_t dx, fixed_t dy, int control, int affectee, int accel, int scrollpos)
	: DThinker(STAT_SCROLLER)
{
	m_Type = type;
	m_dx = dx;
	m_dy = dy;
	m_Accel = accel;
	m_Parts = scrollpos;
	m_vdx = m_vdy = 0;
	m_Control = control;
	// Taking the height now makes the first tic measure only movement that comes after creation,
	// not the whole height of the control sector.
	m_LastHeight = control != -1 ? ControlHeight(control) : 0;
	m_Affectee = affectee;
	SetInterpolations();
}

// The 16.16 product of two fixed-point values kept in 64 bits, so that sums of them do not wrap.
static int64_t LongFixedMul(fixed_t a, fixed_t b)
{
	return (int64_t(a) * b) >> FRACBITS;
}

// num / d in 16.16, saturated like SafeDivScale16 for a dividend wider than 32 bits; d is not 0.
static fixed_t LongFixedDiv(int64_t num, fixed_t d)
{
	// The largest dividend that can still be multiplied by FRACUNIT without overflow. Anything
	// beyond it would exceed 32 bits even after division by the largest d, so the signs alone
	// decide which limit is returned.
	const int64_t limit = INT64_MAX >> FRACBITS;
	if (num > limit || num < -limit)
	{
		return (num < 0) != (d < 0) ? INT32_MIN : INT32_MAX;
	}
	return SaturateInt32(num * FRACUNIT / d);
}

// Turns a rate given in map directions into one along and across the line, by dividing the dot and
// cross products with the line's direction by its length. It works on the front side, so the
// caller must pass a line that has one.
DScroller::DScroller(fixed_t dx, fixed_t dy, const line_t *line, int control, int accel, int scrollpos)
	: DThinker(STAT_SCROLLER)
{
	fixed_t x = abs(line->dx), y = abs(line->dy);
	if (y > x)
	{
		fixed_t t = x;
		x = y;
		y = t;
	}
	// A line of no length gives no direction: such a scroller stands still instead of dividing
	// by nothing.
	fixed_t sx = 0, sy = 0;
	if (x != 0)
	{
		// The length comes from tables instead of a square root. For a line of 3 by 4, x is 4 and
		// y is 3: the slope is 49152 >> 5 = 1536, the angle about 36.9 degrees, its cosine 0.8,
		// and d = 4 / 0.8 = 5. The table is indexed from 0 to 2048, hence the clamp.
		int slope = SafeDivScale16(y, x) >> 5;
		slope = slope < 0 ? 0 : slope > 2048 ? 2048 : slope;
		fixed_t d = SafeDivScale16(x, finesine[(tantoangle[slope] + ANGLE_90) >> ANGLETOFINESHIFT]);
		if (d != 0)
		{
			// Long lines on both ends overflow 32 bits in the sums though the speed fits.
			sx = LongFixedDiv(LongFixedMul(dy, line->dy) + LongFixedMul(dx, line->dx), d);
			sy = LongFixedDiv(LongFixedMul(dx, line->dy) - LongFixedMul(dy, line->dx), d);
		}
	}
	m_Type = sc_side;
	// The offsets run against the direction of movement: a rate of 10 to the east on a line that
	// also runs east gives sx 10 and an m_dx of -10.
	m_dx = -sx;
	m_dy = -sy;
	m_vdx = m_vdy = 0;
	m_Accel = accel;
	m_Parts = scrollpos;
	m_Control = control;
	m_LastHeight = control != -1 ? ControlHeight(control) : 0;
	m_Affectee = int(line->sidedef[0] - sides);
	SetInterpolations();
}

void DScroller::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	BYTE type = BYTE(m_Type);
	arc << type << m_dx << m_dy << m_Affectee << m_Control << m_LastHeight << m_vdx << m_vdy << m_Accel << m_Parts
		<< m_Interpolations[0] << m_Interpolations[1] << m_Interpolations[2];
	if (arc.IsLoading())
	{
		// A scroller that points outside the level would write outside it: it is kept, still.
		m_Type = type <= sc_carry ? EScroll(type) : sc_floor;
		// The limit depends on what m_Affectee counts, sides or sectors, so the type has to be
		// settled before this point.
		int limit = m_Type == sc_side ? numsides : numsectors;
		if (m_Affectee < 0 || m_Affectee >= limit)
		{
			Printf("Scroller with affectee %d outside the level is stopped\n", m_Affectee);
			m_Affectee = 0;
			m_dx = m_dy = m_vdx = m_vdy = 0;
			m_Accel = 0;
		}
		if (m_Control < -1 || m_Control >= numsectors)
		{
			// Without a valid control sector the scroller falls back to its plain rate, and Tick
			// does not index sectors with a bad number.
			m_Control = -1;
		}
		m_Parts &= scw_all;
		if (m_Type == sc_carry && limit > 0)
		{
			// Loading does not pass through SetInterpolations, so a carrying scroller has to
			// register with the level again here. The interpolations come out of the archive
			// instead.
			level.AddScroller(this, m_Affectee);
		}
	}
}

// Gives back each interpolation reference the scroller holds and clears the slot, so that none is
// released twice.
void DScroller::Destroy()
{
	for (auto &interp : m_Interpolations)
	{
		if (interp != nullptr)
		{
			interp->DelRef();
			interp = nullptr;
		}
	}
	Super::Destroy();
}

void DScroller::Tick()
{
	fixed_t dx = m_dx, dy = m_dy;

	if (m_Control != -1)
	{
		// Displacement scrolling: the texture moves as far as the control sector's planes did.
		fixed_t height = ControlHeight(m_Control);
		fixed_t delta = height - m_LastHeight;
		// Stored on each tic, so that one movement of the planes counts once. With a dx of 1.0,
		// planes that rise by 8 units scroll the texture by 8, and the next tic without movement
		// gives 0.
		m_LastHeight = height;
		dx = FixedMul(dx, delta);
		dy = FixedMul(dy, delta);
	}
	// An accelerating scroller adds this tic's rate to the speed gathered so far. It keeps running
	// after the control sector stops, and slows only when the planes move back. This must come
	// before the test for zero, which would otherwise end the tic while there is still speed left.
	if (m_Accel)
	{
		m_vdx = dx += m_vdx;
		m_vdy = dy += m_vdy;
	}
	if (dx == 0 && dy == 0)
	{
		return;
	}

	switch (m_Type)
	{
	case sc_side:
	{
		side_t *side = &sides[m_Affectee];
		if (m_Parts & scw_top)
		{
			side->AddTextureXOffset(side_t::top, dx);
			side->AddTextureYOffset(side_t::top, dy);
		}
		if ((m_Parts & scw_mid) && MidScrolls())
		{
			side->AddTextureXOffset(side_t::mid, dx);
			side->AddTextureYOffset(side_t::mid, dy);
		}
		if (m_Parts & scw_bottom)
		{
			side->AddTextureXOffset(side_t::bottom, dx);
			side->AddTextureYOffset(side_t::bottom, dy);
		}
		break;
	}

	case sc_floor:
	case sc_ceiling:
	{
		int pos = m_Type == sc_floor ? sector_t::floor : sector_t::ceiling;
		sector_t *sec = &sectors[m_Affectee];
		angle_t an = sec->GetAngle(pos);
		fixed_t tx = dx, ty = dy;
		if (an != 0)
		{
			// Into the rotated flat's texture space.
			fixed_t ca = -finecosine[an >> ANGLETOFINESHIFT];
			fixed_t sa = -finesine[an >> ANGLETOFINESHIFT];
			tx = fixed_t((int64_t(dx) * ca + int64_t(-dy) * sa) >> 16);
			ty = fixed_t((int64_t(dy) * ca + int64_t(dx) * sa) >> 16);
		}
		sec->AddXOffset(pos, tx);
		sec->AddYOffset(pos, ty);
		break;
	}

	case sc_carry:
		// Each sector has two entries, x and then y: sector 5 uses 10 and 11. The values are
		// added, so several scrollers on one sector combine. The unsigned arithmetic also rejects
		// an affectee of -1.
		if (2 * unsigned(m_Affectee) + 1 < level.Scrolls.Size())
		{
			level.Scrolls[2 * m_Affectee] += float(dx / 65536.);
			level.Scrolls[2 * m_Affectee + 1] += float(dy / 65536.);
		}
		break;
	}
}

//==========================================================================
//
// Map-load scrollers
//
//==========================================================================

// The parts a side scroller's argument names: 1 to 7, anything else all.
static int ScrollParts(int arg)
{
	return arg > 0 && arg <= DScroller::scw_all ? arg : DScroller::scw_all;
}

// A rate of steps of step from a line's arguments: a text map's huge argument saturates instead
// of wrapping round into the other direction, short of the one rate whose negation wraps.
static fixed_t ArgRate(int64_t steps, fixed_t step)
{
	return SaturateInt32(steps * step, -INT32_MAX);
}

// Turns the scroll specials of the map's lines into DScroller thinkers. The copy lines are
// gathered in a pass of their own, because a scroll line may come before the copy line that refers
// to its tag.
void P_SpawnScrollers()
{
	TArray<int> copyscrollers;

	for (int i = 0; i < numlines; i++)
	{
		if (lines[i].special == Sector_CopyScroller)
		{
			// A copy line whose own sector carries the tag already scrolls with it; one without a
			// front sector has nothing to scroll.
			if (lines[i].frontsector != nullptr && !tagManager.SectorHasTag(lines[i].frontsector, lines[i].args[0]))
			{
				copyscrollers.Push(i);
			}
			lines[i].special = 0;
		}
	}

	for (int i = 0; i < numlines; i++)
	{
		line_t *l = &lines[i];
		int special = l->special;

		if (special != 0)
		{
			const FLineSpecial *info = unsigned(special) < 256 ? LineSpecialsInfo[special] : nullptr;
			// An unknown special counts as using all five arguments, so nothing is reported for
			// it. Surplus arguments are only reported; their values stay as they are.
			unsigned mapargs = info != nullptr ? info->map_args : 5;
			for (unsigned arg = mapargs; arg < 5; arg++)
			{
				if (l->args[arg] != 0)
				{
					Printf("Line %d (type %d:%s), arg %u is %d (should be 0)\n", i, special,
						info != nullptr ? info->name : "", arg + 1, l->args[arg]);
				}
			}
		}

		// Cleared up front, so a special handled below is used up at load. The cases that must
		// keep theirs put it back.
		l->special = 0;
		int control = -1, accel = 0;
		fixed_t dx = 0, dy = 0;

		if (special == Scroll_Ceiling || special == Scroll_Floor || special == Scroll_Texture_Model)
		{
			// A line without a front side has no sector to follow: it scrolls at its set rate.
			if ((l->args[1] & 3) && l->sidedef[0] != nullptr)
			{
				control = int(l->sidedef[0]->sector - sectors);
				// Bits 1 and 2 of the second argument both tie the rate to the front sector's
				// planes, and bit 2 also makes it accelerate. Bit 4 takes the rate from the line's
				// own direction and length.
				if (l->args[1] & 2)
				{
					accel = 1;
				}
			}
			if (special == Scroll_Texture_Model || (l->args[1] & 4))
			{
				dx = l->dx >> 5;
				dy = l->dy >> 5;
			}
			else
			{
				// An argument of 128 stands still. 160 gives 32 steps of 1/32, which is 1 unit per
				// tic, and 96 gives the same in the other direction.
				dx = ArgRate(int64_t(l->args[3]) - 128, FRACUNIT / 32);
				dy = ArgRate(int64_t(l->args[4]) - 128, FRACUNIT / 32);
			}
		}

		switch (special)
		{
		case Scroll_Ceiling:
		{
			FSectorTagIterator it(l->args[0]);
			int s;
			while ((s = it.Next()) >= 0)
			{
				new DScroller(DScroller::sc_ceiling, -dx, dy, control, s, accel);
			}
			// Sectors named by copy lines get the same scroller as the tagged ones. In the copy
			// line's second argument, bit 1 asks for the ceiling, bit 2 for the floor and bit 4
			// for carrying.
			for (unsigned j = 0; j < copyscrollers.Size(); j++)
			{
				line_t *line = &lines[copyscrollers[j]];
				if (line->args[0] == l->args[0] && (line->args[1] & 1))
				{
					new DScroller(DScroller::sc_ceiling, -dx, dy, control, int(line->frontsector - sectors), accel);
				}
			}
			break;
		}

		case Scroll_Floor:
			// A third argument of 1 only carries things, 0 only scrolls the texture, and a larger
			// one does both. The x rate is negated for the texture but not for carrying, and the
			// copy loops have to keep the same signs.
			if (l->args[2] != 1)
			{
				FSectorTagIterator it(l->args[0]);
				int s;
				while ((s = it.Next()) >= 0)
				{
					new DScroller(DScroller::sc_floor, -dx, dy, control, s, accel);
				}
				for (unsigned j = 0; j < copyscrollers.Size(); j++)
				{
					line_t *line = &lines[copyscrollers[j]];
					if (line->args[0] == l->args[0] && (line->args[1] & 2))
					{
						new DScroller(DScroller::sc_floor, -dx, dy, control, int(line->frontsector - sectors), accel);
					}
				}
			}
			if (l->args[2] > 0)
			{
				FSectorTagIterator it(l->args[0]);
				int s;
				while ((s = it.Next()) >= 0)
				{
					new DScroller(DScroller::sc_carry, dx, dy, control, s, accel);
				}
				for (unsigned j = 0; j < copyscrollers.Size(); j++)
				{
					line_t *line = &lines[copyscrollers[j]];
					if (line->args[0] == l->args[0] && (line->args[1] & 4))
					{
						new DScroller(DScroller::sc_carry, dx, dy, control, int(line->frontsector - sectors), accel);
					}
				}
			}
			break;

		case Scroll_Texture_Model:
		{
			FLineIdIterator it(l->args[0]);
			int s;
			while ((s = it.Next()) >= 0)
			{
				// The model line may bear the id it names and must not scroll itself. Lines
				// without a front side are left out because the constructor reads sidedef[0]
				// unchecked.
				if (s != i && lines[s].sidedef[0] != nullptr)
				{
					new DScroller(dx, dy, &lines[s], control, accel);
				}
			}
			break;
		}

		case Scroll_Texture_Offsets:
			if (l->sidedef[0] != nullptr)
			{
				side_t *side = l->sidedef[0];
				// The side's own middle texture offsets serve as the speed: an x offset of 3
				// becomes a rate of -3 per tic.
				new DScroller(DScroller::sc_side, -side->GetTextureXOffset(side_t::mid),
					side->GetTextureYOffset(side_t::mid), -1, int(side - sides), accel, ScrollParts(l->args[0]));
			}
			break;

		case Scroll_Texture_Left:
		case Scroll_Texture_Right:
		case Scroll_Texture_Up:
		case Scroll_Texture_Down:
			// These stay on their lines, where the specials can find them again.
			l->special = special;
			if (l->sidedef[0] != nullptr)
			{
				// The argument counts 1/64 units per tic, so 64 is one unit. Left and Up take the
				// positive rate, Right and Down the negated one.
				fixed_t speed = ArgRate(l->args[0], FRACUNIT / 64);
				fixed_t back = ArgRate(-int64_t(l->args[0]), FRACUNIT / 64);
				fixed_t sdx = special == Scroll_Texture_Left ? speed : special == Scroll_Texture_Right ? back : 0;
				fixed_t sdy = special == Scroll_Texture_Up ? speed : special == Scroll_Texture_Down ? back : 0;
				new DScroller(DScroller::sc_side, sdx, sdy, -1, int(l->sidedef[0] - sides), accel,
					ScrollParts(l->args[1]));
			}
			break;

		case Scroll_Texture_Both:
			if (l->args[0] == 0 && l->sidedef[0] != nullptr)
			{
				// Opposite directions are subtracted: 64 in the second argument and 16 in the
				// third leave 48/64, or 0.75 units per tic along x.
				new DScroller(DScroller::sc_side, ArgRate(int64_t(l->args[1]) - l->args[2], FRACUNIT / 64),
					ArgRate(int64_t(l->args[4]) - l->args[3], FRACUNIT / 64), -1, int(l->sidedef[0] - sides), accel);
			}
			break;

		default:
			l->special = special;
			break;
		}
	}
}

//==========================================================================
//
// Friction
//
//==========================================================================

void P_SetSectorFriction(int tag, int amount, bool setFlag)
{
	// In 64 bits: a script's huge amount makes the floor as sticky as it gets instead of wrapping.
	int64_t scaled = (int64_t(0x1EB8) * amount) / 0x80 + 0xD001;
	// An amount of 100 gives 6143 + 53249 = 59392, the engine's normal friction, and 200 gives
	// exactly FRACUNIT. The move factor is then derived from the limited value, so the two stay
	// consistent.
	int friction = int(scaled < 0 ? 0 : scaled > FRACUNIT ? FRACUNIT : scaled);
	int movefactor = FrictionToMoveFactor(friction);

	FSectorTagIterator it(tag);
	int s;
	while ((s = it.Next()) >= 0)
	{
		sectors[s].friction = friction;
		sectors[s].movefactor = movefactor;
		// With setFlag the sector's friction flag follows the value, being dropped again at normal
		// friction. Without it the flag is left alone, as P_SpawnFriction does at map load.
		if (setFlag)
		{
			if (friction == ORIG_FRICTION)
			{
				sectors[s].Flags &= ~SECF_FRICTION;
			}
			else
			{
				sectors[s].Flags |= SECF_FRICTION;
			}
		}
	}
}

void P_SpawnFriction()
{
	for (int i = 0; i < numlines; i++)
	{
		line_t *l = &lines[i];
		if (l->special != Sector_SetFriction)
		{
			continue;
		}
		int length;
		if (l->args[1] != 0)
		{
			length = l->args[1] <= 200 ? l->args[1] : 200;
		}
		else
		{
			length = P_AproxDistance(l->dx, l->dy) >> FRACBITS;
		}
		P_SetSectorFriction(l->args[0], length, false);
		l->special = 0;
	}
}

//==========================================================================
//
// Pushers
//
//==========================================================================

IMPLEMENT_POINTY_CLASS(DPusher)
	DECLARE_POINTER(m_Source)
END_POINTERS

DPusher::DPusher(EPusher type, line_t *line, int magnitude, int angle, AActor *source, int affectee)
{
	m_Source = source;
	m_Type = type;
	// With a line, the force is the line's own vector in whole map units, and the magnitude and
	// angle arguments are not used.
	if (line != nullptr)
	{
		m_Xmag = line->dx >> FRACBITS;
		m_Ymag = line->dy >> FRACBITS;
		m_Magnitude = P_AproxDistance(m_Xmag, m_Ymag);
	}
	else
	{
		ChangeValues(magnitude, angle);
	}
	if (source != nullptr)
	{
		// A long force line's magnitude would wrap the reach; a negative one pushes nothing.
		m_Radius = SaturateInt32(int64_t(m_Magnitude) * (FRACUNIT * 2), 0);
		// The position is copied once. Tick measures from this point, so the centre of the push
		// does not follow a source that moves later.
		m_X = source->X();
		m_Y = source->Y();
	}
	else
	{
		m_Radius = 0;
		m_X = m_Y = 0;
	}
	m_Affectee = affectee;
}

void DPusher::ChangeValues(int magnitude, int angle)
{
	// The angle is a byte, 256 steps to the circle, widened to the 8192 entries of the fine
	// tables: 64 becomes 64 << 5 = 2048, a quarter turn. The mask keeps angles outside 0 to 255
	// within the table.
	angle_t ang = angle_t(angle & 255) << (24 - ANGLETOFINESHIFT);
	m_Xmag = int((int64_t(magnitude) * finecosine[ang]) >> FRACBITS);
	m_Ymag = int((int64_t(magnitude) * finesine[ang]) >> FRACBITS);
	// m_Radius is not recomputed here. Only p_push uses it, and AdjustPusher changes just wind and
	// currents.
	m_Magnitude = magnitude;
}

int DPusher::CheckForSectorMatch(EPusher type, int tag)
{
	// Returns the sector number instead of a plain yes, since AdjustPusher needs it to record
	// which sectors already have a pusher.
	return m_Type == type && tagManager.SectorHasTag(m_Affectee, tag) ? m_Affectee : -1;
}

void DPusher::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	BYTE type = BYTE(m_Type);
	arc << type << m_Source << m_Xmag << m_Ymag << m_Magnitude << m_Radius << m_X << m_Y << m_Affectee;
	if (arc.IsLoading())
	{
		m_Type = type <= p_current ? EPusher(type) : p_wind;
		if (m_Affectee < 0 || m_Affectee >= numsectors)
		{
			// Acts nowhere: the tick asks the sector first.
			m_Affectee = -1;
		}
	}
}

// Adds a force to the thing's speed; a huge force saturates instead of turning round.
static void AddPush(AActor *thing, int64_t fx, int64_t fy)
{
	thing->velx = SaturateInt32(thing->velx + fx);
	thing->vely = SaturateInt32(thing->vely + fy);
}

// Whether wind, currents and point sources move the thing.
static bool Pushable(AActor *thing)
{
	bool pushable = (thing->flags2 & MF2_WINDTHRUST) && !(thing->flags & MF_NOCLIP);
	// This option widens the set to anything sentient or shootable, except a player without
	// gravity. Only the p_push branch of Tick asks this function; wind and currents test the two
	// flags themselves.
	if (i_compatflags & COMPATF_QVBMONSTERMOVE)
	{
		pushable = (pushable || thing->IsSentient() || (thing->flags & MF_SHOOTABLE))
			&& !(thing->player != nullptr && (thing->flags & MF_NOGRAVITY));
	}
	return pushable;
}

void DPusher::Tick()
{
	if (!var_pushers || m_Affectee < 0 || m_Affectee >= numsectors)
	{
		return;
	}
	sector_t *sec = &sectors[m_Affectee];
	// Tested on each tic, so clearing or setting SECF_PUSH switches the sector's pushers off or on
	// without touching the thinkers.
	if (!(sec->Flags & SECF_PUSH))
	{
		return;
	}

	if (m_Type == p_push)
	{
		if (m_Source == nullptr)
		{
			return;
		}
		// The box takes in things from any sector within reach, not only those in the pusher's
		// own. Its corners lie beyond the radius, where the speed computed below comes out at 0 or
		// less.
		FBlockThingsIterator it(FBoundingBox(m_X, m_Y, m_Radius));
		AActor *thing;
		while ((thing = it.Next()) != nullptr)
		{
			if (!Pushable(thing))
			{
				continue;
			}
			int dist = P_AproxDistance(thing->X() - m_X, thing->Y() - m_Y);
			// The force drops by one for every two units of distance. With a magnitude of 100 it
			// is 25600 at the source, 15360 at 80 units and 0 at 200, which is why m_Radius is
			// twice the magnitude.
			int speed = SaturateInt32((int64_t(m_Magnitude) - ((dist >> FRACBITS) >> 1)) * 256);
			// The speed is tested first, so the costlier sight check runs only for things that
			// would really be moved.
			if (speed <= 0 || !P_CheckSight(thing, m_Source, 1))
			{
				continue;
			}
			// The angle points from the thing to the source, which pulls. For a PointPusher half a
			// turn is added, and the unsigned angle wraps round as it should.
			angle_t pushangle = R_PointToAngle2(thing->X(), thing->Y(), m_X, m_Y);
			if (m_Source->GetClass()->TypeName == FName("PointPusher"))
			{
				pushangle += ANGLE_180;
			}
			pushangle >>= ANGLETOFINESHIFT;
			AddPush(thing, FixedMul(speed, finecosine[pushangle]), FixedMul(speed, finesine[pushangle]));
		}
		return;
	}

	sector_t *hsec = sec->GetHeightSec();
	// This list holds the things that touch the sector, so one standing across its border is moved
	// as well.
	for (msecnode_t *node = sec->touching_thinglist; node != nullptr; node = node->m_snext)
	{
		AActor *thing = node->m_thing;
		if (!(thing->flags2 & MF2_WINDTHRUST) || (thing->flags & MF_NOCLIP))
		{
			continue;
		}
		fixed_t xspeed, yspeed;
		if (m_Type == p_wind)
		{
			// Without a height sector, things in the air get the full wind and things on the
			// ground half of it.
			if (hsec == nullptr)
			{
				if (thing->Z() > thing->floorz)
				{
					xspeed = m_Xmag;
					yspeed = m_Ymag;
				}
				else
				{
					xspeed = m_Xmag >> 1;
					yspeed = m_Ymag >> 1;
				}
			}
			else
			{
				fixed_t water = hsec->floorplane.ZatPoint(thing->X(), thing->Y());
				// The eyes of a player, the top of anything else.
				fixed_t viewz = thing->player != nullptr ? thing->Z() + thing->player->viewHeight
					: thing->Z() + thing->height;
				// The height sector's floor acts as a water surface: full wind above it, none once
				// the view height is below it, and half for anything in between.
				if (thing->Z() > water)
				{
					xspeed = m_Xmag;
					yspeed = m_Ymag;
				}
				else if (viewz < water)
				{
					xspeed = yspeed = 0;
				}
				else
				{
					xspeed = m_Xmag >> 1;
					yspeed = m_Ymag >> 1;
				}
			}
		}
		else
		{
			const secplane_t &floor = hsec != nullptr ? hsec->floorplane : sec->floorplane;
			// A current acts only on things at or below the surface, which is the height sector's
			// floor if there is one and the sector's own floor otherwise.
			if (thing->Z() > floor.ZatPoint(thing->X(), thing->Y()))
			{
				xspeed = yspeed = 0;
			}
			else
			{
				xspeed = m_Xmag;
				yspeed = m_Ymag;
			}
		}
		// A component of 64 adds 32768, half a unit per tic, and the halved wind adds a quarter.
		AddPush(thing, int64_t(xspeed) * 512, int64_t(yspeed) * 512);
	}
}

// Finds the first point pusher or puller standing in the sector, or null if there is none or the
// number is out of range.
AActor *P_GetPushThing(int s)
{
	if (s < 0 || s >= numsectors)
	{
		return nullptr;
	}
	for (AActor *thing = sectors[s].thinglist; thing != nullptr; thing = thing->sectorNext)
	{
		FName name = thing->GetClass()->TypeName;
		if (name == FName("PointPusher") || name == FName("PointPuller"))
		{
			return thing;
		}
	}
	return nullptr;
}

void P_SpawnPushers()
{
	for (int i = 0; i < numlines; i++)
	{
		line_t *l = &lines[i];
		switch (l->special)
		{
		case Sector_SetWind:
		case Sector_SetCurrent:
		{
			DPusher::EPusher type = l->special == Sector_SetWind ? DPusher::p_wind : DPusher::p_current;
			FSectorTagIterator it(l->args[0]);
			int s;
			while ((s = it.Next()) >= 0)
			{
				// A nonzero fourth argument takes the force from the line itself. Otherwise the
				// second argument is the strength and the third the byte angle.
				new DPusher(type, l->args[3] ? l : nullptr, l->args[1], l->args[2], nullptr, s);
			}
			l->special = 0;
			break;
		}

		case PointPush_SetForce:
			// With a tag, one source is looked up in each tagged sector, and a nonzero second
			// argument must match its tid. With tag 0 the sources are found by that tid across the
			// map, each acting under its own sector's SECF_PUSH flag.
			if (l->args[0] != 0)
			{
				FSectorTagIterator it(l->args[0]);
				int s;
				while ((s = it.Next()) >= 0)
				{
					AActor *thing = P_GetPushThing(s);
					if (thing != nullptr && (l->args[1] == 0 || l->args[1] == thing->tid))
					{
						// The angle of 0 has no effect: for p_push the tic works out a direction
						// for each thing and uses only m_Magnitude.
						new DPusher(DPusher::p_push, l->args[3] ? l : nullptr, l->args[2], 0, thing, s);
					}
				}
			}
			else
			{
				FActorIterator it(l->args[1]);
				AActor *thing;
				while ((thing = it.Next()) != nullptr)
				{
					FName name = thing->GetClass()->TypeName;
					if ((name == FName("PointPusher") || name == FName("PointPuller")) && thing->Sector != nullptr)
					{
						new DPusher(DPusher::p_push, l->args[3] ? l : nullptr, l->args[2], 0, thing,
							int(thing->Sector - sectors));
					}
				}
			}
			l->special = 0;
			break;
		}
	}
}

//==========================================================================
//
// Play-time changes of scrollers and pushers
//
//==========================================================================

// The thinkers a setter changed, by the side or sector they work on, so that the ones still
// missing are made afterwards.
struct FThinkerCollection
{
	// A side number when SetWallScroller fills the list, a sector number when AdjustPusher does.
	int RefNum;
	DThinker *Obj;
};
// Shared by both setters, so each must leave it empty. Entries left over would make the next call
// think a side or sector already has its thinker.
static TArray<FThinkerCollection> Collection;

void SetScroller(int tag, int type, fixed_t dx, fixed_t dy)
{
	DScroller::EScroll kind;
	switch (type)
	{
	case SCROLLER_FloorTexture: kind = DScroller::sc_floor; break;
	case SCROLLER_CeilingTexture: kind = DScroller::sc_ceiling; break;
	case SCROLLER_Carry: kind = DScroller::sc_carry; break;
	default: return;
	}

	bool found = false;
	TThinkerIterator<DScroller> iterator;
	while (DScroller *scroller = iterator.Next())
	{
		if (scroller->IsType(kind) && tagManager.SectorHasTag(scroller->GetAffectee(), tag))
		{
			found = true;
			scroller->SetRate(dx, dy);
		}
	}
	// One match is enough to stop here: tagged sectors that have no scroller of this kind do not
	// get one while another sector of the tag does. A zero rate stops existing scrollers but
	// creates none.
	if (found || (dx == 0 && dy == 0))
	{
		return;
	}
	FSectorTagIterator it(tag);
	for (int sec; (sec = it.Next()) >= 0; )
	{
		new DScroller(kind, dx, dy, -1, sec, 0);
	}
}

void SetWallScroller(int id, int sidechoice, fixed_t dx, fixed_t dy, int parts)
{
	parts &= DScroller::scw_all;
	if (parts == 0)
	{
		return;
	}
	sidechoice = sidechoice != 0 ? 1 : 0;

	// The scrollers of exactly these parts on the chosen side of a line of the id.
	auto matches = [&](DScroller *scroller) -> int
	{
		int wallnum = scroller->GetWallNum();
		// The parts must agree exactly. A scroller of the whole side is not touched by a call for
		// its top alone, which then gets a scroller of its own beside it.
		if (wallnum < 0 || wallnum >= numsides || scroller->GetScrollParts() != parts) return -1;
		line_t *line = sides[wallnum].linedef;
		if (line == nullptr || !tagManager.LineHasID(int(line - lines), id) || line->sidedef[sidechoice] != &sides[wallnum])
		{
			return -1;
		}
		return wallnum;
	};

	TThinkerIterator<DScroller> iterator;
	// A zero rate removes matching wall scrollers outright, whereas SetScroller keeps them with a
	// rate of 0.
	if (dx == 0 && dy == 0)
	{
		while (DScroller *scroller = iterator.Next())
		{
			if (matches(scroller) >= 0)
			{
				scroller->Destroy();
			}
		}
		return;
	}
	while (DScroller *scroller = iterator.Next())
	{
		int wallnum = matches(scroller);
		if (wallnum >= 0)
		{
			scroller->SetRate(dx, dy);
			Collection.Push({ wallnum, scroller });
		}
	}

	FLineIdIterator itr(id);
	for (int linenum; (linenum = itr.Next()) >= 0; )
	{
		side_t *side = lines[linenum].sidedef[sidechoice];
		if (side == nullptr) continue;
		int wallnum = int(side - sides);
		bool have = false;
		for (const FThinkerCollection &c : Collection)
		{
			if (c.RefNum == wallnum)
			{
				have = true;
				break;
			}
		}
		// Sides of the id that had no matching scroller get a new one, so after the call each
		// existing chosen side runs at the new rate.
		if (!have)
		{
			new DScroller(DScroller::sc_side, dx, dy, -1, wallnum, 0, parts);
		}
	}
	Collection.Clear();
}

void AdjustPusher(int tag, int magnitude, int angle, int type)
{
	// Any type other than PUSHER_Current is treated as wind.
	DPusher::EPusher kind = type == PUSHER_Current ? DPusher::p_current : DPusher::p_wind;

	TThinkerIterator<DPusher> iterator;
	while (DPusher *pusher = iterator.Next())
	{
		int sector = pusher->CheckForSectorMatch(kind, tag);
		if (sector >= 0)
		{
			pusher->ChangeValues(magnitude, angle);
			Collection.Push({ sector, pusher });
		}
	}

	FSectorTagIterator it(tag);
	for (int sec; (sec = it.Next()) >= 0; )
	{
		bool have = false;
		for (const FThinkerCollection &c : Collection)
		{
			if (c.RefNum == sec)
			{
				have = true;
				break;
			}
		}
		if (!have)
		{
			// Passing no line makes the constructor use magnitude and angle, the same values the
			// existing pushers were just given. The new pusher acts only while its sector has
			// SECF_PUSH.
			new DPusher(kind, nullptr, magnitude, angle, nullptr, sec);
		}
	}
	Collection.Clear();
}
