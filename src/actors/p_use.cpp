// Using lines and actors, puzzle items, talking and the chase camera.

#include "p_use.h"
#include "actor.h"
#include "c_cvars.h"
#include "compatibility.h"
#include "d_player.h"
#include "gamedef.h"
#include <stdint.h>
#include "basictypes.h"
#include "p_map.h"
#include "p_hitscan.h"
#include "m_fixed.h"
#include "p_conversation.h"
#include "p_spec.h"
#include "s_sound.h"
#include "a_sectoraction.h"
#include "p_acs.h"
#include "p_trace.h"
#include "p_lnspec.h"
#include "p_maputl.h"
#include "r_defs.h"
#include "tables.h"
#include "tflags.h"

CVAR(Float, chase_height, -8.f, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Float, chase_dist, 90.f, CVF_ARCHIVE | CVF_GLOBAL);

// The attenuation of the use grunt: a shade above normal so that it is not heard across the map.
static const float USEFAIL_ATTENUATION = 1.001f;

// The point where the traverse's ray crosses the intercept.
static void CrossingPoint(const FPathTraverse &it, const intercept_t *in, fixed_t &x, fixed_t &y)
{
	// frac is the 16.16 share of the ray before the crossing: with dx at 64 units and frac at
	// 0x8000, x moves on by 32 units.
	const divline_t &trace = it.Trace();
	x = trace.x + FixedMul(trace.dx, in->frac);
	y = trace.y + FixedMul(trace.dy, in->frac);
}

static void UseFailSound(AActor *usething)
{
	S_Sound(usething, CHAN_VOICE, "*usefail", 1.f, USEFAIL_ATTENUATION);
}

// Crossings come nearest first, and the first one that takes or blocks the use decides. foundline
// is only ever set here, so the caller must clear it first.
bool P_UseTraverse(AActor *usething, fixed_t endx, fixed_t endy, bool &foundline)
{
	const bool useblocking = (i_compatflags & COMPATF_USEBLOCKING) != 0;
	FPathTraverse it(usething->x, usething->y, endx, endy, TRAVERSE_LINES | TRAVERSE_THINGS);
	intercept_t *in;

	while ((in = it.Next()) != nullptr)
	{
		if (!in->isLine)
		{
			AActor *thing = in->d.thing;
			if (thing == usething)
			{
				continue;
			}
			// A puzzle special counts even without the flag. When the activation fails, the walk
			// goes on to what lies behind the actor.
			if (((thing->flags5 & MF5_USESPECIAL) || thing->special == UsePuzzleItem) &&
				P_ActivateThingSpecial(thing, usething, false))
			{
				return true;
			}
			continue;
		}

		line_t *line = in->d.line;
		const DWORD usebits = line->activation & (SPAC_Use | SPAC_UseThrough | SPAC_UseBack);
		// A line whose special is started in some other way, such as by walking over it, is as
		// plain as one without a special.
		bool plain = line->special == 0 || usebits == 0;
		if (!plain)
		{
			if (P_PointOnLineSide(usething->x, usething->y, line) == 1)
			{
				if (line->activation & SPAC_UseBack)
				{
					P_ActivateLine(line, usething, 1, SPAC_UseBack);
					return true;
				}
				plain = true;
			}
			else if (usebits == SPAC_UseBack)
			{
				plain = true;
			}
			else
			{
				P_ActivateLine(line, usething, 0, SPAC_Use);
				// Normally a line with SPAC_Use ends the walk, even if SPAC_UseThrough is set too;
				// only SPAC_UseThrough without it lets the use reach the next line. Under the
				// compatibility flag SPAC_UseThrough alone decides.
				if (useblocking ? (line->activation & SPAC_UseThrough) != 0 : !(line->activation & SPAC_Use))
				{
					continue;
				}
				return true;
			}
		}

		// A plain line: the use goes on through an opening and ends at a wall.
		fixed_t range = 0;
		// A line with one of these flags keeps range 0 and so counts as a wall, however large its
		// opening is.
		if (!(line->flags & (ML_BLOCKEVERYTHING | ML_BLOCKUSE)))
		{
			FLineOpening open;
			fixed_t cx, cy;
			CrossingPoint(it, in, cx, cy);
			P_LineOpening(open, nullptr, line, cx, cy);
			range = open.range;
		}
		if (range <= 0 || (line->special != 0 && useblocking))
		{
			// The sector the user stands in comes first, then the one on the user's side of the
			// wall; the grunt is left for when neither reacts.
			if (P_TriggerSectorActions(usething->Sector, usething, SECSPAC_Use))
			{
				return true;
			}
			int side = P_PointOnLineSide(usething->x, usething->y, line);
			sector_t *sec = side == 0 ? line->frontsector : line->backsector;
			if (sec != nullptr && P_TriggerSectorActions(sec, usething, SECSPAC_UseWall))
			{
				return true;
			}
			if (usething->player != nullptr)
			{
				UseFailSound(usething);
			}
			// True although nothing may have been activated: it keeps P_UseLines from running the
			// sector actions again and grunting a second time.
			return true;
		}
		foundline = true;
	}
	return false;
}

bool P_NoWayTraverse(AActor *usething, fixed_t endx, fixed_t endy)
{
	FPathTraverse it(usething->x, usething->y, endx, endy, TRAVERSE_LINES);
	intercept_t *in;

	while ((in = it.Next()) != nullptr)
	{
		line_t *line = in->d.line;
		// A line with a special never counts as the obstacle, even if it is solid.
		if (line->special != 0)
		{
			continue;
		}
		if (line->flags & (ML_BLOCKING | ML_BLOCKEVERYTHING | ML_BLOCK_PLAYERS))
		{
			return true;
		}
		FLineOpening open;
		fixed_t cx, cy;
		CrossingPoint(it, in, cx, cy);
		P_LineOpening(open, nullptr, line, cx, cy);
		// With a step height of 24 units, a ledge 24 units above the feet lets the user pass and
		// one at 25 does not.
		if (open.range <= 0 || open.bottom > usething->z + usething->MaxStepHeight || open.top < usething->Top())
		{
			return true;
		}
	}
	return false;
}

void P_UseLines(player_t *player)
{
	APlayerPawn *body = player->mo;
	if (body == nullptr)
	{
		return;
	}
	bool foundline = false;
	fixedvec2 end = body->Vec2Angle(body->UseRange, body->angle, true);

	if (P_UseTraverse(body, end.x, end.y, foundline))
	{
		return;
	}
	sector_t *sec = body->Sector;
	if (sec != nullptr && P_TriggerSectorActions(sec, body, SECSPAC_Use | (foundline ? SECSPAC_UseWall : 0)))
	{
		return;
	}
	// The first walk passes any line with an opening; this one also finds ledges too high and gaps
	// too low for the body, which earn a grunt as well.
	if (P_NoWayTraverse(body, end.x, end.y))
	{
		UseFailSound(body);
	}
}

// Starts the script of the line's or the actor's puzzle special with its arguments.
static void StartPuzzleScript(AActor *user, line_t *line, const int *args)
{
	// args[0] is the item number the callers have already matched, args[1] the script, and the
	// remaining three go to the script.
	P_StartScript(user, line, args[1], nullptr, args + 2, 3, ACS_ALWAYS);
}

bool P_UsePuzzleItem(AActor *PuzzleItemUser, int PuzzleItemType)
{
	fixed_t reach = PuzzleItemUser->player != nullptr && PuzzleItemUser->player->mo != nullptr ?
		PuzzleItemUser->player->mo->UseRange : 64 * FRACUNIT;
	unsigned fine = PuzzleItemUser->angle >> ANGLETOFINESHIFT;
	fixed_t endx = PuzzleItemUser->x + MulScale16(reach, finecosine[fine]);
	fixed_t endy = PuzzleItemUser->y + MulScale16(reach, finesine[fine]);

	FPathTraverse it(PuzzleItemUser->x, PuzzleItemUser->y, endx, endy, TRAVERSE_LINES | TRAVERSE_THINGS);
	intercept_t *in;
	while ((in = it.Next()) != nullptr)
	{
		if (in->isLine)
		{
			line_t *line = in->d.line;
			if (line->special != UsePuzzleItem)
			{
				FLineOpening open;
				fixed_t cx, cy;
				CrossingPoint(it, in, cx, cy);
				P_LineOpening(open, nullptr, line, cx, cy);
				if (open.range <= 0)
				{
					return false;	// no puzzle item is used through a wall
				}
				continue;
			}
			// A puzzle line met from behind or waiting for another item ends the use, whereas an
			// actor that does not match is passed over.
			if (P_PointOnLineSide(PuzzleItemUser->x, PuzzleItemUser->y, line) == 1 ||
				line->args[0] != PuzzleItemType)
			{
				return false;
			}
			StartPuzzleScript(PuzzleItemUser, line, line->args);
			// Clearing the special makes the puzzle work only once.
			line->special = 0;
			return true;
		}
		AActor *thing = in->d.thing;
		if (thing->special != UsePuzzleItem || thing->args[0] != PuzzleItemType)
		{
			continue;
		}
		StartPuzzleScript(PuzzleItemUser, nullptr, thing->args);
		thing->special = 0;
		return true;
	}
	return false;
}

bool P_TalkFacing(AActor *player)
{
	// Aim flags: no smart aiming, and actors with a dialogue count even when not shootable.
	enum { TALK_AIMFLAGS = 1 | 8 };
	// Straight ahead, then 5.625 degrees to either side (2^26 of the 2^32 steps in a circle); the
	// last offset relies on unsigned wraparound.
	static const angle_t offsets[3] = { 0, 1u << 26, angle_t(0) - (1u << 26) };
	AActor *linetarget = nullptr;

	for (angle_t offset : offsets)
	{
		P_AimLineAttack(player, player->angle + offset, 128 * FRACUNIT, &linetarget, ANGLE_1 * 35, TALK_AIMFLAGS);
		// The first target found ends the search, even if it turns out below that it cannot talk.
		if (linetarget != nullptr)
		{
			break;
		}
	}
	if (linetarget != nullptr && linetarget->health > 0 && !(linetarget->flags4 & MF4_INCOMBAT) &&
		linetarget->Conversation != nullptr)
	{
		linetarget->ConversationAnimation(0);
		P_StartConversation(linetarget, player, true, true);
		return true;
	}
	return false;
}

// A setting as fixed point after clamping it to lo..hi units.
static fixed_t ClampedUnits(double value, double lo, double hi)
{
	// Clamping comes before the conversion so that the result fits 32 bits: 30000 units become
	// 1,966,080,000, below the limit of 2,147,483,647.
	value = value < lo ? lo : value > hi ? hi : value;
	return fixed_t(value * 65536.0);
}

void P_AimCamera(AActor *t1, fixed_t &CameraX, fixed_t &CameraY, fixed_t &CameraZ, sector_t *&CameraSector)
{
	fixed_t distance = ClampedUnits(chase_dist, 0., 30000.);
	unsigned angle = (t1->angle - ANGLE_180) >> ANGLETOFINESHIFT;
	// A negative pitch wraps to the upper end of the sine table: 45 degrees below zero becomes
	// index 7168 of 8192.
	unsigned pitch = unsigned(t1->pitch) >> ANGLETOFINESHIFT;
	fixed_t vx = FixedMul(finecosine[pitch], finecosine[angle]);
	fixed_t vy = FixedMul(finecosine[pitch], finesine[angle]);
	fixed_t vz = finesine[pitch];	// the camera rises behind an actor that looks down

	fixed_t sz = t1->z - t1->floorclip + t1->height + ClampedUnits(chase_height, -1000., 1000.);

	FTraceResults trace;
	// Trace fills in the record on a miss too, so both branches can read it. A wall 40 units away
	// puts the camera at 35; a hit within 10 units is used as it is, since backing off could bring
	// the camera almost back to its start.
	if (Trace(t1->x, t1->y, sz, t1->Sector, vx, vy, vz, distance, 0, 0, nullptr, trace) &&
		trace.Distance > 10 * FRACUNIT)
	{
		// Stay a little short of the wall so the view does not clip into it.
		CameraX = trace.X - FixedMul(vx, 5 * FRACUNIT);
		CameraY = trace.Y - FixedMul(vy, 5 * FRACUNIT);
		CameraZ = trace.Z - FixedMul(vz, 5 * FRACUNIT);
	}
	else
	{
		CameraX = trace.X;
		CameraY = trace.Y;
		CameraZ = trace.Z;
	}
	CameraSector = trace.Sector;
}
