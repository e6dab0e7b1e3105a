// Autoaim, hitscans, rails and wall blood. Every ray here is a Trace; what differs is which actors
// stop it (the callbacks below) and what the hit leaves behind. The aim search narrows its window
// by the 3D floors of the lines it crosses, so it aims neither through a solid layer nor at an
// actor it cannot see past one.

#include "p_hitscan.h"

#include <limits.h>
#include <math.h>

#include "actor.h"
#include "compatibility.h"
#include "d_player.h"
#include "gamedef.h"
#include "g_level.h"
#include "a_pickups.h"
#include "p_interaction.h"
#include "info.h"
#include "m_fixed.h"
#include "m_random.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "c_cvars.h"
#include "textures.h"
#include "a_decals.h"
#include "p_3dfloors.h"
#include "p_blood.h"
#include "p_lnspec.h"
#include "p_maputl.h"
#include "p_railtrail.h"
#include "p_sight.h"
#include "p_trace.h"
#include "p_water.h"
#include "r_defs.h"
#include "r_main.h"
#include "r_sky.h"
#include "r_state.h"
#include "s_sound.h"
#include "templates.h"
#include "palentry.h"
#include "printing.h"
#include "tables.h"
#include "tarray.h"
#include "tflags.h"
#include "vectors.h"

// P_AimLineAttack searches a level path for a target and returns a pitch, spawning and damaging
// nothing. P_LineAttack and P_RailAttack turn an angle and a pitch into a fixed-point direction,
// run Trace with a callback that sorts out the actors met, and then act on what came back: puffs,
// damage, blood, decals and splashes. A hitscan deals with one hit, while a rail gathers its hits
// during the trace and damages them afterwards. Both hand wounded actors to P_TraceBleed, which
// sends short rays of its own to mark walls. Pitches are positive downward throughout, except
// inside P_RailAttack, which negates them.
CVAR(Int, sv_smartaim, 0, CVF_ARCHIVE | CVF_SERVERINFO);
CVAR(Bool, cl_doautoaim, false, CVF_ARCHIVE);
CVAR(Bool, cl_bloodsplats, true, CVF_ARCHIVE);

static FRandom pr_lineattack("LineAttack");
// Wall blood draws from a generator of its own, so its rolls do not shift the sequence behind the
// splatter roll in P_LineAttack.
static FRandom pr_tracebleed("TraceBleed");

// Half a degree and 35 degrees: the narrowest and the widest autoaim windows.
static const angle_t AIM_MIN = 5965232;
// A full turn is 2^32, so one degree is 11930464 and 35 of them give this value. P_AimLineAttack
// applies it on both sides of the shooter's pitch, so the widest window spans 70 degrees.
static const angle_t AIM_MAX = 417566240;

// The weapon a player shooter holds, or null.
static AWeapon *HeldWeapon(AActor *t1)
{
	return t1->player != nullptr ? t1->player->heldWeapon : nullptr;
}

// Aiming and firing both start from this height, so a pitch found by P_AimLineAttack fits the ray
// of P_LineAttack. A 56-unit monster with no floorclip shoots from 28 + 8 = 36 units above its Z;
// a player's offset comes from its class and shrinks with crouching.
fixed_t P_ShootHeight(AActor *t1)
{
	fixed_t shootz = t1->Z() - t1->floorclip + (t1->height >> 1);
	if (t1->player != nullptr && t1->player->mo != nullptr)
	{
		shootz += FixedMul(t1->player->mo->AttackZOffset, t1->player->crouchFactor);
	}
	else
	{
		shootz += 8 * FRACUNIT;
	}
	return shootz;
}

// The unit direction of an angle and a downward-positive pitch.
static void AimVector(angle_t angle, int pitch, fixed_t &vx, fixed_t &vy, fixed_t &vz)
{
	angle_t a = angle >> ANGLETOFINESHIFT;
	// The cast makes a negative pitch wrap to a valid table index. Looking 45 degrees up is
	// 0xE0000000, index 7168, where the sine is about -0.707; the negation below then gives a
	// rising vz.
	angle_t p = angle_t(pitch) >> ANGLETOFINESHIFT;
	vx = FixedMul(finecosine[p], finecosine[a]);
	vy = FixedMul(finecosine[p], finesine[a]);
	vz = -finesine[p];
}

//==========================================================================
// Autoaim
//==========================================================================

namespace
{

// The state of one search: its inputs, the pitch window and the results. P_AimLineAttack must fill
// all of it before AimTraverse runs. The window can only shrink on the way: toppitch only grows
// and bottompitch only falls.
struct aim_t
{
	int aimpitch;
	fixed_t attackrange;
	fixed_t shootz;
	AActor *shootthing;
	AActor *friender;
	int toppitch, bottompitch;		// the window is open while toppitch < bottompitch
	AActor *linetarget;
	// Fallback targets, with their pitches below, used by P_AimLineAttack when linetarget is still
	// null after the walk.
	AActor *thing_friend, *thing_other;
	int pitch_friend, pitch_other;
	int flags;
	// When set, other actors are passed over, neither chosen nor treated as obstacles.
	AActor *aimtarget;
	// The sector the shot starts in while its 3D floors still bound the window, and the planes of
	// them just over and under the shot; whether any 3D floor was crossed.
	sector_t *lastsector;
	// Borrowed from the level's 3D floors; null means nothing bounds that side.
	secplane_t *lastfloorplane, *lastceilingplane;
	bool crossedffloors;

	// The pitch from the shoot height to height at dist along the line (up is negative).
	int PitchTo(fixed_t dist, fixed_t height) const
	{
		// The slope is measured as a flat angle, with distance as x and height as y. A point 64
		// units up at 64 units away is 45 degrees, so the result is -0x20000000.
		return -int(R_PointToAngle2(0, shootz, dist, height));
	}
	void AimTraverse(fixed_t startx, fixed_t starty, fixed_t endx, fixed_t endy);
	bool AimTraverse3DFloors(const divline_t &trace, intercept_t *in);
};

// Narrows the window by the 3D floors on both sides of a crossed line; false when it closed.
bool aim_t::AimTraverse3DFloors(const divline_t &trace, intercept_t *in)
{
	line_t *li = in->d.line;
	if (li->backsector == nullptr)
	{
		// AimTraverse turns lines away by their ML_TWOSIDED flag; this tests the missing sector
		// itself, which is dereferenced below.
		return true;
	}
	secplane_t *nextceilingplane = nullptr;
	secplane_t *nextfloorplane = nullptr;
	if (HasXFloors(li->frontsector) || HasXFloors(li->backsector))
	{
		fixed_t x = trace.x + FixedMul(trace.dx, in->frac);
		fixed_t y = trace.y + FixedMul(trace.dy, in->frac);
		fixed_t dist = FixedMul(attackrange, in->frac);
		// The side the shooter stands on, 0 for front and 1 for back, so that it can be compared
		// with the index into sides.
		int frontflag = P_PointOnLineSidePrecise(shootthing->X(), shootthing->Y(), li);
		sector_t *const sides[2] = { li->frontsector, li->backsector };
		for (int i = 0; i < 2; i++)
		{
			sector_t *s = sides[i];
			if (!HasXFloors(s))
			{
				continue;
			}
			bool farside = i != frontflag;
			for (F3DFloor *rover : s->e->XFloor.ffloors)
			{
				// Set even for floors that do not stop shots, because it is what makes AimTraverse
				// ask for a real sight check later.
				crossedffloors = true;
				if ((rover->flags & F3D_ShootThrough) || !(rover->flags & F3D_Exists))
				{
					continue;
				}
				int highpitch = PitchTo(dist, rover->top.plane->ZatPoint(x, y));
				int lowpitch = PitchTo(dist, rover->bottom.plane->ZatPoint(x, y));
				// Take a window of -35 to 35 degrees. A floor from -40 to -10 covers its top, so
				// toppitch becomes -10; one from 10 to 50 covers its bottom, so bottompitch
				// becomes 10. One from -5 to 5 lies inside and changes nothing here, since a
				// single window cannot be split in two.
				if (highpitch <= toppitch)
				{
					if (lowpitch >= bottompitch)
					{
						return false;	// it fills the window
					}
					if (lowpitch > toppitch)
					{
						toppitch = lowpitch;
						if (farside) nextceilingplane = rover->bottom.plane;
					}
				}
				else if (lowpitch >= bottompitch && highpitch < bottompitch)
				{
					bottompitch = highpitch;
					if (farside) nextfloorplane = rover->top.plane;
				}
				// The floors directly over and under the shooter bound the window even when they
				// lie wholly inside it. With a window of -35 to 35, a ceiling slab from -20 to -10
				// leaves nothing reachable above it, so toppitch becomes -10.
				if (!farside && s == lastsector)
				{
					if (rover->bottom.plane == lastceilingplane && lowpitch > toppitch) toppitch = lowpitch;
					if (rover->top.plane == lastfloorplane && highpitch < bottompitch) bottompitch = highpitch;
				}
				if (toppitch >= bottompitch)
				{
					return false;
				}
			}
		}
	}
	// Once a two-sided line is crossed the shot has left its first sector, and the null matches no
	// sector in the tests here and in AimTraverse.
	lastsector = nullptr;
	lastceilingplane = nextceilingplane;
	lastfloorplane = nextfloorplane;
	return true;
}

// Intercepts arrive nearest first, so the first fully suitable actor wins. A return ends the
// search at once, yet fallbacks noted before it stay usable; a continue merely passes over the
// current line or thing.
void aim_t::AimTraverse(fixed_t startx, fixed_t starty, fixed_t endx, fixed_t endy)
{
	FPathTraverse it(startx, starty, endx, endy, TRAVERSE_LINES | TRAVERSE_THINGS | TRAVERSE_COMPATIBLE);
	intercept_t *in;

	while ((in = it.Next()) != nullptr)
	{
		// The intercept's fraction of the path becomes a flat distance: halfway along a 1024-unit
		// range is 512.
		fixed_t dist = FixedMul(attackrange, in->frac);

		if (in->isLine)
		{
			line_t *li = in->d.line;
			if (!(li->flags & ML_TWOSIDED) || (li->flags & ML_BLOCKEVERYTHING))
			{
				return;
			}
			const divline_t &trace = it.Trace();
			FLineOpening open;
			// The opening is taken at the crossing point itself because sloped planes give a
			// different gap elsewhere on the line.
			P_LineOpening(open, nullptr, li, trace.x + FixedMul(trace.dx, in->frac),
				trace.y + FixedMul(trace.dy, in->frac));
			if (open.bottom >= open.top)
			{
				return;
			}
			// The gap's lower edge limits how far down the shot may go, its upper edge how far up.
			// If the lower edge is 64 units above the shot at 64 units away, bottompitch becomes
			// -45 degrees; with toppitch at -35 the window is closed and the search ends.
			int pitch = PitchTo(dist, open.bottom);
			if (pitch < bottompitch) bottompitch = pitch;
			pitch = PitchTo(dist, open.top);
			if (pitch > toppitch) toppitch = pitch;
			if (toppitch >= bottompitch)
			{
				return;
			}
			if (!AimTraverse3DFloors(trace, in))
			{
				return;
			}
			continue;
		}

		AActor *th = in->d.thing;
		if (th == shootthing)
		{
			continue;
		}
		if (aimtarget != nullptr && th != aimtarget)
		{
			continue;
		}
		// ALF_CHECKNONSHOOTABLE waives both the shootable and the ghost test for any actor,
		// ALF_CHECKCONVERSATION for those that have a conversation.
		if (!(flags & ALF_CHECKNONSHOOTABLE) && !((flags & ALF_CHECKCONVERSATION) && th->Conversation != nullptr))
		{
			if (!(th->flags & MF_SHOOTABLE))
			{
				continue;
			}
			AWeapon *weapon = HeldWeapon(shootthing);
			// P_LineAttack lets such a weapon's shots pass through ghosts, so aiming at one would
			// be wasted.
			if ((th->flags3 & MF3_GHOST) && weapon != nullptr && (weapon->flags2 & MF2_THRUGHOST))
			{
				continue;
			}
		}
		// The client setting overrides the actor's wish not to be aimed at.
		if ((th->flags6 & MF6_NOTAUTOAIMED) && !cl_doautoaim)
		{
			continue;
		}

		// In the shooter's own sector the 3D floors just over and under the shot bound the window.
		if (lastsector == th->Sector && HasXFloors(th->Sector))
		{
			// The plane is evaluated where the thing stands, since it may slope between there and
			// the shooter.
			if (lastceilingplane != nullptr)
			{
				int pitch = PitchTo(dist, lastceilingplane->ZatPoint(th->X(), th->Y()));
				if (pitch > toppitch) toppitch = pitch;
			}
			if (lastfloorplane != nullptr)
			{
				int pitch = PitchTo(dist, lastfloorplane->ZatPoint(th->X(), th->Y()));
				if (pitch < bottompitch) bottompitch = pitch;
			}
		}

		int thingtoppitch = PitchTo(dist, th->Top());
		if (thingtoppitch > bottompitch)
		{
			continue;	// the shot passes over it
		}
		int thingbottompitch = PitchTo(dist, th->Z());
		if (thingbottompitch < toppitch)
		{
			continue;	// the shot passes under it
		}

		// Behind a 3D floor the line openings say too little: what cannot be seen is cut out of the
		// window.
		if (crossedffloors && !P_CheckSight(shootthing, th, SIGHT_IGNOREINVISIBILITY | SIGHT_IGNOREWATER))
		{
			// Suppose the window is -10 to 35 degrees. A hidden thing from -15 to 5 sticks out at
			// the top, so toppitch becomes 5; one from 20 to 50 sticks out at the bottom, so
			// bottompitch becomes 20. A hidden thing wholly inside the window is passed over
			// without narrowing it.
			if (thingtoppitch < toppitch)
			{
				if (thingbottompitch > toppitch) toppitch = thingbottompitch;
			}
			else if (thingbottompitch > bottompitch && thingtoppitch < bottompitch)
			{
				bottompitch = thingtoppitch;
			}
			if (toppitch < bottompitch)
			{
				continue;
			}
			return;
		}

		// Clamping keeps the aim on the part of the thing that shows in the window, so a monster
		// half behind a ledge is aimed at above the ledge.
		if (thingtoppitch < toppitch) thingtoppitch = toppitch;
		if (thingbottompitch > bottompitch) thingbottompitch = bottompitch;
		// Each half is taken before adding because two pitches near straight down, about 2^30
		// each, would overflow an int. For a thing from -9 to 15 degrees the aim is 3 degrees
		// down.
		int thingpitch = thingtoppitch / 2 + thingbottompitch / 2;

		if (flags & ALF_CHECK3D)
		{
			fixed_t cosine = finecosine[angle_t(thingpitch) >> ANGLETOFINESHIFT];
			if (cosine != 0)
			{
				const divline_t &trace = it.Trace();
				// The walk measures range on the flat; this check measures it along the slope. At
				// 60 degrees the cosine is 0.5, so a thing 600 units away on the map counts as
				// 1200 and lies beyond a range of 1024.
				fixed_t d3 = FixedDiv(FixedMul(P_AproxDistance(trace.dx, trace.dy), in->frac), cosine);
				if (d3 > attackrange)
				{
					return;
				}
			}
		}

		if ((flags & ALF_NOFRIENDS) && th->IsFriend(friender))
		{
			continue;
		}
		// At 0, or with ALF_FORCENOSMART, the nearest suitable actor is taken whatever it is. At 1
		// friends and non-monsters are kept as fallbacks, at 2 friends are dropped, and at 3
		// non-monsters are dropped as well.
		if (sv_smartaim != 0 && !(flags & ALF_FORCENOSMART))
		{
			// Friends and things that are not monsters are only fallbacks.
			if (th->IsFriend(friender))
			{
				if (sv_smartaim < 2)
				{
					// A later friend overwrites an earlier one, so the farthest one reached before
					// the search ends is the fallback; thing_other works the same way.
					thing_friend = th;
					pitch_friend = thingpitch;
				}
				continue;
			}
			if (!(th->flags3 & MF3_ISMONSTER) && th->player == nullptr)
			{
				if (sv_smartaim < 3)
				{
					thing_other = th;
					pitch_other = thingpitch;
				}
				continue;
			}
		}
		linetarget = th;
		aimpitch = thingpitch;
		return;
	}
}

}

// Returns the pitch to the target found, or the shooter's own pitch if there is none, so the
// result can be used without a test. A vrange of zero asks for the default window; any other value
// is used as given.
int P_AimLineAttack(AActor *t1, angle_t angle, fixed_t distance, AActor **pLineTarget, angle_t vrange,
	int flags, AActor *target, AActor *friender)
{
	angle_t fine = angle >> ANGLETOFINESHIFT;
	// Whole map units times a 16.16 cosine give a 16.16 offset without overflow from a second
	// fraction; a fractional part of the distance is dropped.
	fixed_t x2 = t1->X() + (distance >> FRACBITS) * finecosine[fine];
	fixed_t y2 = t1->Y() + (distance >> FRACBITS) * finesine[fine];

	aim_t aim;
	aim.shootz = P_ShootHeight(t1);

	if (vrange == 0)
	{
		if (t1->player != nullptr && level.IsFreelookAllowed())
		{
			AWeapon *weapon = t1->player->heldWeapon;
			if (weapon != nullptr && (weapon->WeaponFlags & WIF_NOAUTOAIM))
			{
				// Even a weapon without autoaim keeps half a degree, so an actor directly ahead is
				// still reported as the target.
				vrange = AIM_MIN;
			}
			else
			{
				vrange = clamp<angle_t>(angle_t(t1->player->userinfo.GetAimDist()), AIM_MIN, AIM_MAX);
			}
		}
		else
		{
			// Monsters, and players who may not look up and down, get the full width.
			vrange = AIM_MAX;
		}
	}
	aim.toppitch = t1->pitch - int(vrange);
	aim.bottompitch = t1->pitch + int(vrange);
	aim.aimpitch = t1->pitch;
	aim.attackrange = distance;
	aim.shootthing = t1;
	aim.friender = friender != nullptr ? friender : t1;
	aim.linetarget = nullptr;
	aim.thing_friend = aim.thing_other = nullptr;
	aim.pitch_friend = aim.pitch_other = 0;
	aim.flags = flags;
	aim.aimtarget = target;
	// The shooter's own sector counts from the start, because its floors can hide a target without
	// any line being crossed.
	aim.crossedffloors = HasXFloors(t1->Sector);
	aim.lastsector = t1->Sector;
	aim.lastfloorplane = aim.lastceilingplane = nullptr;
	if (aim.crossedffloors)
	{
		for (F3DFloor *rover : t1->Sector->e->XFloor.ffloors)
		{
			// A floor counts as overhead when its underside is at or above the shooter's head, and
			// as underfoot when its top is at or below the feet. One that overlaps the body sets
			// neither bound.
			if (rover->bottom.plane->ZatPoint(t1->X(), t1->Y()) >= t1->Top())
			{
				aim.lastceilingplane = rover->bottom.plane;
			}
			if (rover->top.plane->ZatPoint(t1->X(), t1->Y()) <= t1->Z())
			{
				aim.lastfloorplane = rover->top.plane;
			}
		}
	}

	aim.AimTraverse(t1->X(), t1->Y(), x2, y2);

	if (aim.linetarget == nullptr)
	{
		// A non-monster is preferred to a friend, so a friend is aimed at only if nothing else was
		// found.
		if (aim.thing_other != nullptr)
		{
			aim.linetarget = aim.thing_other;
			aim.aimpitch = aim.pitch_other;
		}
		else if (aim.thing_friend != nullptr)
		{
			aim.linetarget = aim.thing_friend;
			aim.aimpitch = aim.pitch_friend;
		}
	}
	if (pLineTarget != nullptr)
	{
		*pLineTarget = aim.linetarget;
	}
	return aim.linetarget != nullptr ? aim.aimpitch : t1->pitch;
}

//==========================================================================
// Hitscans
//==========================================================================

namespace
{

// Lives on the stack of the function that calls Trace and reaches CheckForActor as its userdata
// pointer. P_LineAttack fills it from the weapon and the puff, P_LinePickActor with fixed values.
struct HitscanFilter
{
	AActor *caller;
	bool hitGhosts;			// ghosts let the shot through
	bool hitSameSpecies;	// the caller's species lets the shot through
};

}

// Walls, floors and ceilings end a hitscan; spectral actors, ghosts and kin may let it through.
static ETraceStatus CheckForActor(FTraceResults &res, void *userdata)
{
	if (res.HitKind != TRACEHIT_ACTOR)
	{
		return TRACESTATUS_STOP;
	}
	HitscanFilter *data = static_cast<HitscanFilter *>(userdata);
	AActor *th = res.Actor;
	// A skipped actor leaves no mark on the result, so the trace goes on as if it were not there.
	if (th->flags4 & MF4_SPECTRAL)
	{
		return TRACESTATUS_SKIP;
	}
	if (data->hitSameSpecies && th->GetSpecies() == data->caller->GetSpecies())
	{
		return TRACESTATUS_SKIP;
	}
	if (data->hitGhosts && (th->flags3 & MF3_GHOST))
	{
		return TRACESTATUS_SKIP;
	}
	return TRACESTATUS_STOP;
}

// The decal of a shot on the wall it hit: the player's weapon's, else the actor's own.
static void SpawnShootDecal(AActor *t1, const FTraceResults &trace)
{
	FDecalBase *decalbase = nullptr;
	AWeapon *weapon = HeldWeapon(t1);
	if (weapon != nullptr)
	{
		// The class default is read, not the weapon in hand. A held weapon without a decal means
		// no decal at all: the actor's own is not tried. Callers must pass a wall hit, since the
		// line is dereferenced below.
		decalbase = GetDefaultByType(weapon->GetClass())->DecalSource;
	}
	else
	{
		decalbase = t1->DecalSource;
	}
	side_t *wall = trace.Line->sidedef[trace.Side];
	if (decalbase != nullptr && wall != nullptr)
	{
		DImpactDecal::StaticCreate(decalbase, trace.X, trace.Y, trace.Z, wall, trace.Hit3DFloor);
	}
}

// A splash where the shot went under deep water.
static void SpawnDeepSplash(AActor *t1, const FTraceResults &trace, AActor *puff, fixed_t vx, fixed_t vy,
	fixed_t vz, fixed_t shootz, bool ffloor)
{
	const secplane_t *plane;
	if (ffloor && trace.Water3DFloor != nullptr)
	{
		plane = trace.Water3DFloor->top.plane;
	}
	else if (trace.WaterSector != nullptr && trace.WaterSector->heightsec != nullptr)
	{
		plane = &trace.WaterSector->heightsec->floorplane;
	}
	else
	{
		return;
	}

	// Puts the ray into the plane equation: distance is -(n.start + d) / (n.direction). For a
	// level surface at height 0, a start at 36 and vz of -0.5, that is -36 / -0.5 = 72 units. The
	// products are summed in 64 bits because they exceed 32 before the shift.
	int64_t den = (int64_t(plane->a) * vx + int64_t(plane->b) * vy + int64_t(plane->c) * vz) >> 16;
	if (den == 0)
	{
		// The ray runs parallel to the surface and has no crossing point to divide for.
		return;
	}
	fixed_t num = fixed_t((int64_t(plane->a) * t1->X() + int64_t(plane->b) * t1->Y() + int64_t(plane->c) * shootz) >> 16);
	fixed_t hitdist = SafeDivScale16(-(num + plane->d), int32_t(den));
	// A negative distance lies behind the shooter and one past the hit was never reached, so
	// neither splashes.
	if (hitdist >= 0 && hitdist <= trace.Distance)
	{
		fixed_t hitx = t1->X() + FixedMul(vx, hitdist);
		fixed_t hity = t1->Y() + FixedMul(vy, hitdist);
		fixed_t hitz = shootz + FixedMul(vz, hitdist);
		P_HitWater(puff != nullptr ? puff : t1, P_PointInSector(hitx, hity), hitx, hity, hitz, false, true, false);
	}
}

// Fires one shot and returns its puff, or null when none stays in the world. The victim is filled
// in only when an actor is hit, and actualdamage only when the damage code ran; both are cleared
// first, so early exits leave them defined.
AActor *P_LineAttack(AActor *t1, angle_t angle, fixed_t distance, int pitch, int damage, FName damageType,
	const PClass *pufftype, int flags, AActor **victim, int *actualdamage)
{
	if (victim != nullptr) *victim = nullptr;
	if (actualdamage != nullptr) *actualdamage = 0;
	if (pufftype == nullptr)
	{
		// Callers that looked a puff up by name and found nothing (an add-on without the standard
		// puff) get the standard one by name, which reports its absence instead of firing blind.
		return P_LineAttack(t1, angle, distance, pitch, damage, damageType, FName(NAME_BulletPuff), flags, victim,
			actualdamage);
	}

	int puffFlags = (flags & LAF_ISMELEEATTACK) ? PUFF_MELEE : 0;
	if (flags & LAF_NORANDOMPUFFZ) puffFlags |= PUFF_NORANDOMZ;

	fixed_t vx, vy, vz;
	AimVector(angle, pitch, vx, vy, vz);
	fixed_t shootz = P_ShootHeight(t1);
	AWeapon *weapon = HeldWeapon(t1);
	int dmgflags = 0;
	// Decided before the puff's own damage type can replace damageType below, so a punch with a
	// fire puff still counts as a weapon attack.
	if (t1->player != nullptr && (damageType == NAME_Melee || damageType == NAME_Hitscan))
	{
		dmgflags = DAMAGE_FROMWEAPON;
	}

	// Properties come from the defaults of the replacing class, because the trace needs them
	// before any puff exists.
	AActor *puffDefaults = GetDefaultByType(pufftype->GetReplacement());
	HitscanFilter filter;
	filter.caller = t1;
	filter.hitGhosts = (weapon != nullptr && (weapon->flags2 & MF2_THRUGHOST)) || (puffDefaults->flags2 & MF2_THRUGHOST);
	filter.hitSameSpecies = (puffDefaults->flags6 & MF6_MTHRUSPECIES) != 0;
	// A generic type gives way to the puff's; a specific type from the caller is kept.
	if ((damageType == NAME_None || damageType == NAME_Melee || damageType == NAME_Hitscan) &&
		puffDefaults->DamageType != NAME_None)
	{
		damageType = puffDefaults->DamageType;
	}

	DWORD tflags = TRACEF_IGNORESKY;
	if (!(puffDefaults->flags6 & MF6_NOTRIGGER)) tflags |= TRACEF_IMPACTSPECIALS;

	FTraceResults trace;
	Trace(t1->X(), t1->Y(), shootz, t1->Sector, vx, vy, vz, distance, MF_SHOOTABLE,
		ML_BLOCKEVERYTHING | ML_BLOCKHITSCAN, t1, trace, tflags, CheckForActor, &filter);

	AActor *puff = nullptr;
	bool temppuff = false;

	if (trace.HitKind == TRACEHIT_NONE)
	{
		// A miss leaves early, so it makes no decal, damage or splash; the puff's active sound
		// stands for the swing or shot.
		if (int(puffDefaults->ActiveSound) != 0)
		{
			S_Sound(t1, CHAN_WEAPON, int(puffDefaults->ActiveSound), 1, ATTN_NORM);
		}
		if (puffDefaults->flags3 & MF3_ALWAYSPUFF)
		{
			puff = P_SpawnPuff(t1, pufftype, trace.X, trace.Y, trace.Z, angle + ANGLE_180, 2, puffFlags);
		}
		return puff;
	}

	if (trace.HitKind != TRACEHIT_ACTOR)
	{
		// Puffs stand a little off the surface, so they do not sink into it.
		fixed_t dist = trace.Distance - 4 * FRACUNIT;
		fixed_t hitx = t1->X() + FixedMul(vx, dist);
		fixed_t hity = t1->Y() + FixedMul(vy, dist);
		fixed_t hitz = shootz + FixedMul(vz, dist);
		bool horizon = trace.HitKind == TRACEHIT_WALL && trace.Line->special == Line_Horizon;

		if (!horizon)
		{
			puff = P_SpawnPuff(t1, pufftype, hitx, hity, hitz, angle - ANGLE_90, 0, puffFlags);
		}
		if (trace.HitKind == TRACEHIT_WALL && !horizon && !(flags & LAF_NOIMPACTDECAL) &&
			!(puffDefaults->flags7 & MF7_NODECAL))
		{
			if (t1->DecalSource != nullptr || (weapon != nullptr && weapon->DecalSource != nullptr))
			{
				// The shooter's or weapon's decal goes before the puff's, unless the puff has
				// MF7_FORCEDECAL and a decal of its own.
				if (puff != nullptr && (puffDefaults->flags7 & MF7_FORCEDECAL) && puff->DecalSource != nullptr)
				{
					SpawnShootDecal(puff, trace);
				}
				else
				{
					SpawnShootDecal(t1, trace);
				}
			}
			else if (puff != nullptr && puff->DecalSource != nullptr)
			{
				SpawnShootDecal(puff, trace);
			}
			else
			{
				SpawnShootDecal(t1, trace);
			}
		}
		// Under any height transfer, even one the renderer ignores, only water the shot crossed
		// splashes (below): the trace reckons that water by the same transfer.
		else if (puff != nullptr && trace.WaterSector == nullptr && trace.Sector->heightsec == nullptr &&
			trace.HitKind == TRACEHIT_FLOOR)
		{
			P_HitWater(puff, P_PointInSector(trace.X, trace.Y), trace.X, trace.Y, trace.Z, false, true, false);
		}
	}
	else
	{
		AActor *th = trace.Actor;
		bool axeBlood = weapon != nullptr && (weapon->WeaponFlags & WIF_AXEBLOOD);
		bool bloodsplatter = (t1->flags5 & MF5_BLOODSPLATTER) || axeBlood;

		fixed_t dist = trace.Distance;
		if (i_compatflags & COMPATF_HITSCAN)
		{
			dist -= 10 * FRACUNIT;
		}
		fixed_t hitx = t1->X() + FixedMul(vx, dist);
		fixed_t hity = t1->Y() + FixedMul(vy, dist);
		fixed_t hitz = shootz + FixedMul(vz, dist);
		bool bleeds = !(th->flags & MF_NOBLOOD) && !(th->flags2 & (MF2_INVULNERABLE | MF2_DORMANT));

		// Blood normally takes the place of a puff on an actor that bleeds, so a puff needs either
		// the flag or a victim that does not bleed.
		if ((puffDefaults->flags3 & MF3_PUFFONACTORS) || !bleeds)
		{
			int pflags = puffFlags | PUFF_HITACTOR;
			// This looks at MF_NOBLOOD alone, so a dormant or invulnerable actor still gets the
			// bleeding flag although bleeds is false.
			if (!(th->flags & MF_NOBLOOD)) pflags |= PUFF_HITACTORBLEED;
			puff = P_SpawnPuff(t1, pufftype, hitx, hity, hitz, angle + ANGLE_180, 2, pflags, th);
		}

		if (puffDefaults->PoisonDamage > 0 && puffDefaults->PoisonDuration != INT_MIN)
		{
			P_PoisonMobj(th, puff != nullptr ? puff : t1, t1, puffDefaults->PoisonDamage,
				puffDefaults->PoisonDuration, puffDefaults->PoisonPeriod, puffDefaults->PoisonDamageType);
		}

		int newdam = damage;
		// Zero damage still goes through the damage code when the puff is meant to cause pain.
		if (damage != 0 || (puffDefaults->flags6 & MF6_FORCEPAIN) || (puffDefaults->flags7 & MF7_CAUSEPAIN))
		{
			int dflags = dmgflags | DAMAGE_PUFFHIT;
			if ((dmgflags & DAMAGE_FROMWEAPON) && weapon != nullptr && (weapon->flags5 & MF5_PIERCEARMOR))
			{
				dflags |= DAMAGE_SKIPARMOR;
			}
			if (puff == nullptr)
			{
				// The damage code wants an inflictor to read the damage properties from.
				puff = P_SpawnPuff(t1, pufftype, hitx, hity, hitz, angle + ANGLE_180, 2,
					puffFlags | PUFF_HITACTOR | PUFF_TEMPORARY);
				temppuff = true;
			}
			newdam = P_DamageMobj(th, puff != nullptr ? puff : t1, t1, damage, damageType, dflags);
			if (actualdamage != nullptr) *actualdamage = newdam;
		}
		// Sizes the blood. If 10 was asked for and 6 was dealt, it is 6; if the damage code
		// returned zero or less, it falls back to 10.
		int dealt = newdam > 0 ? newdam : damage;

		if (!(puffDefaults->flags3 & MF3_BLOODLESSIMPACT))
		{
			if (!bloodsplatter && !axeBlood && bleeds)
			{
				P_SpawnBlood(hitx, hity, hitz, angle + ANGLE_180, dealt, th);
			}
			if (damage != 0)
			{
				if ((bloodsplatter || axeBlood) && bleeds)
				{
					if (axeBlood)
					{
						P_BloodSplatter2(hitx, hity, hitz, th);
					}
					// The roll runs from 0 to 255, so three splatters in four happen.
					if (pr_lineattack() < 192)
					{
						P_BloodSplatter(hitx, hity, hitz, th);
					}
				}
				// Uses the trace's own hit point, not the one pulled back for compatibility, and
				// relies on P_TraceBleed to turn away actors that do not bleed.
				P_TraceBleed(dealt, trace.X, trace.Y, trace.Z, th, angle, pitch);
			}
		}
		if (victim != nullptr) *victim = th;
	}

	if (trace.WaterSector != nullptr || trace.Water3DFloor != nullptr)
	{
		if (puff == nullptr)
		{
			puff = P_SpawnPuff(t1, pufftype, trace.X, trace.Y, trace.Z, angle + ANGLE_180, 2,
				puffFlags | PUFF_HITACTOR | PUFF_TEMPORARY);
			temppuff = true;
		}
		SpawnDeepSplash(t1, trace, puff, vx, vy, vz, shootz, trace.Water3DFloor != nullptr);
	}

	if (temppuff && puff != nullptr)
	{
		// Comes last because the damage and the splash both need the puff. Clearing the pointer
		// keeps the caller from receiving a destroyed actor.
		puff->Destroy();
		puff = nullptr;
	}
	return puff;
}

AActor *P_LineAttack(AActor *t1, angle_t angle, fixed_t distance, int pitch, int damage, FName damageType,
	FName pufftype, int flags, AActor **victim, int *actualdamage)
{
	if (victim != nullptr) *victim = nullptr;
	const PClass *type = PClass::FindClass(pufftype);
	// The name may come from a level script, which can name any class; only an actor is a puff.
	if (type == nullptr || type->ActorInfo == nullptr)
	{
		// A bad name cancels the whole attack, not just its puff: nothing is traced or damaged.
		Printf("Attempt to spawn unknown actor type '%s'\n", pufftype.GetChars());
		return nullptr;
	}
	return P_LineAttack(t1, angle, distance, pitch, damage, damageType, type, flags, victim, actualdamage);
}

// Finds the first actor on the ray without firing: no puff, no damage, and no line specials, as
// the trace flags ask for none. Spectral actors and ghosts are looked through, and the caller's
// masks decide what else counts.
AActor *P_LinePickActor(AActor *t1, angle_t angle, fixed_t distance, int pitch, ActorFlags actorMask, DWORD wallMask)
{
	fixed_t vx, vy, vz;
	AimVector(angle, pitch, vx, vy, vz);
	HitscanFilter filter;
	filter.caller = t1;
	filter.hitGhosts = true;
	filter.hitSameSpecies = false;

	FTraceResults trace;
	if (Trace(t1->X(), t1->Y(), P_ShootHeight(t1), t1->Sector, vx, vy, vz, distance, actorMask, wallMask, t1, trace,
		TRACEF_IGNORESKY, CheckForActor, &filter) && trace.HitKind == TRACEHIT_ACTOR)
	{
		return trace.Actor;
	}
	return nullptr;
}

//==========================================================================
// Wall blood
//==========================================================================

void P_TraceBleed(int damage, fixed_t x, fixed_t y, fixed_t z, AActor *actor, angle_t angle, int pitch)
{
	if (!cl_bloodsplats || actor == nullptr)
	{
		return;
	}
	if ((actor->flags & MF_NOBLOOD) || (actor->flags5 & MF5_NOBLOODDECALS) ||
		(actor->flags2 & (MF2_INVULNERABLE | MF2_DORMANT)) ||
		(actor->player != nullptr && (actor->player->cheatFlags & CF_GODMODE)))
	{
		return;
	}

	int count;
	int noise;
	const char *decal = "BloodSplat";
	// Up to 10 damage, 160 rolls in 256 leave no mark; from 11 to 14 there is always one ray, from
	// 15 to 24 two, and from 25 up three, or a single smear in 24 rolls of 256. Heavier hits also
	// scatter wider through noise.
	if (damage < 15)
	{
		// Light hits leave a mark only now and then.
		if (damage <= 10 && pr_tracebleed() < 160)
		{
			return;
		}
		count = 1;
		noise = 18;
	}
	else if (damage < 25)
	{
		count = 2;
		noise = 19;
	}
	else
	{
		if (pr_tracebleed() < 24)
		{
			count = 1;
			decal = "BloodSmear";
		}
		else
		{
			count = 3;
		}
		noise = 20;
	}

	PalEntry bloodcolor = actor->GetBloodColor();
	if (bloodcolor != 0)
	{
		// Halving each channel darkens the stain: 200, 0, 0 becomes 100, 0, 0. A color of zero is
		// passed on unchanged.
		bloodcolor = PalEntry(1, bloodcolor.GetRed() >> 1, bloodcolor.GetGreen() >> 1, bloodcolor.GetBlue() >> 1);
	}

	for (; count > 0; count--)
	{
		// The offset runs from -128 to 127, shifted up by noise: 18 gives about 2.8 degrees either
		// way and 20 about 11. Casting before the shift lets negative offsets wrap as angles.
		angle_t bleedang = angle + (angle_t(pr_tracebleed() - 128) << noise);
		int bleedpitch = pitch + int(angle_t(pr_tracebleed() - 128) << noise);
		fixed_t vx, vy, vz;
		AimVector(bleedang, bleedpitch, vx, vy, vz);

		FTraceResults bleedtrace;
		// With an actor mask of 0 and no callback, bodies do not stop the blood. It leaves a mark
		// when it meets a wall that has a sidedef within 172 units, and none on floors or
		// ceilings.
		if (Trace(x, y, z, actor->Sector, vx, vy, vz, 172 * FRACUNIT, 0, ML_BLOCKEVERYTHING, actor, bleedtrace,
			TRACEF_IGNORESKY) && bleedtrace.HitKind == TRACEHIT_WALL &&
			bleedtrace.Line->sidedef[bleedtrace.Side] != nullptr)
		{
			DImpactDecal::StaticCreate(decal, bleedtrace.X, bleedtrace.Y, bleedtrace.Z,
				bleedtrace.Line->sidedef[bleedtrace.Side], bleedtrace.Hit3DFloor, bloodcolor);
		}
	}
}

void P_TraceBleed(int damage, AActor *target, angle_t angle, int pitch)
{
	if (target == nullptr)
	{
		return;
	}
	P_TraceBleed(damage, target->X(), target->Y(), target->Z() + target->height / 2, target, angle, pitch);
}

void P_TraceBleed(int damage, AActor *target, AActor *missile)
{
	if (target == nullptr || (missile->flags3 & MF3_BLOODLESSIMPACT))
	{
		return;
	}
	int pitch = 0;
	if (missile->velz != 0)
	{
		// Straight above or below, the ratio is infinite and the pitch a quarter turn.
		double dist = double(P_AproxDistance(target->X() - missile->X(), target->Y() - missile->Y()));
		double aim = atan(double(missile->velz) / dist);
		// Half a turn is 2^31, so 45 degrees gives 536870912. The sign flips because a rising
		// missile has a positive velz while upward pitches are negative.
		pitch = -int(2147483648.0 * aim / M_PI);
	}
	// The angle from missile to target carries the blood onward, to the wall behind the target.
	P_TraceBleed(damage, target->X(), target->Y(), target->Z() + target->height / 2, target,
		missile->AngleTo(target), pitch);
}

void P_TraceBleed(int damage, AActor *target)
{
	if (target == nullptr)
	{
		return;
	}
	// Any direction in 256 steps of about 1.4 degrees, but nearly level: the pitch strays by no
	// more than about 0.7 degrees.
	angle_t angle = angle_t(pr_tracebleed()) << 24;
	int pitch = int(angle_t(pr_tracebleed() - 128) << 16);
	P_TraceBleed(damage, target, angle, pitch);
}

//==========================================================================
// Rails
//==========================================================================

namespace
{

struct SRailHit
{
	AActor *HitActor;
	fixed_t Distance;		// where its blood and puff appear
};

// Passed to ProcessRailHit as userdata. The callback only appends to RailHits, and P_RailAttack
// works through the list once the trace is over.
struct RailData
{
	AActor *Caller;
	TArray<SRailHit> RailHits;
	bool StopAtOne;
	bool StopAtInvul;
	bool ThruSpecies;
};

}

static ETraceStatus ProcessRailHit(FTraceResults &res, void *userdata)
{
	RailData *data = static_cast<RailData *>(userdata);
	if (res.HitKind != TRACEHIT_ACTOR)
	{
		return TRACESTATUS_STOP;
	}
	// Tested before the species, so an invulnerable actor stops the ray even if it is kin. It is
	// not recorded, so it takes no damage.
	if (data->StopAtInvul && (res.Actor->flags2 & MF2_INVULNERABLE))
	{
		return TRACESTATUS_STOP;
	}
	if (data->ThruSpecies && res.Actor->GetSpecies() == data->Caller->GetSpecies())
	{
		return TRACESTATUS_SKIP;
	}
	SRailHit newhit;
	newhit.HitActor = res.Actor;
	// Blood and puff appear 10 units nearer the shooter, in front of the actor and not inside it.
	newhit.Distance = res.Distance - 10 * FRACUNIT;
	data->RailHits.Push(newhit);
	return data->StopAtOne ? TRACESTATUS_STOP : TRACESTATUS_CONTINUE;
}

// Traces first, then damages the recorded actors in the order they were met, then marks the end of
// the ray and draws the trail. Damage therefore cannot change what the ray passes through.
void P_RailAttack(AActor *source, int damage, int offset_xy, fixed_t offset_z, int color1, int color2, double maxdiff,
	int railflags, const PClass *puffclass, angle_t angleoffset, angle_t pitchoffset, fixed_t distance, int duration,
	double sparsity, double drift, const PClass *spawnclass, int SpiralOffset)
{
	if (puffclass == nullptr)
	{
		puffclass = PClass::FindClass(NAME_BulletPuff);
	}
	if (puffclass == nullptr)
	{
		return;
	}

	// Here upward is positive, so vz takes the sine as it is. Looking 10 degrees down with a
	// pitchoffset of 2 gives -8: the offset raises the shot.
	angle_t pitch = angle_t(int(pitchoffset) - source->pitch) >> ANGLETOFINESHIFT;
	angle_t angle = (source->angle + angleoffset) >> ANGLETOFINESHIFT;
	fixed_t vx = FixedMul(finecosine[pitch], finecosine[angle]);
	fixed_t vy = FixedMul(finecosine[pitch], finesine[angle]);
	fixed_t vz = finesine[pitch];

	fixed_t shootz = (railflags & RAF_CENTERZ) ? source->Z() - source->floorclip + (source->height >> 1)
		: P_ShootHeight(source);
	shootz += offset_z;

	// A quarter turn clockwise, so a positive offset_xy, in whole map units, moves the start to
	// the shooter's right.
	angle_t sideangle = (source->angle + angleoffset - ANGLE_90) >> ANGLETOFINESHIFT;
	fixed_t startx = source->X() + offset_xy * finecosine[sideangle];
	fixed_t starty = source->Y() + offset_xy * finesine[sideangle];
	DVector3 start(startx / 65536.0, starty / 65536.0, shootz / 65536.0);

	AActor *puffDefaults = GetDefaultByType(puffclass->GetReplacement());
	RailData rail_data;
	rail_data.Caller = source;
	rail_data.StopAtOne = !!(railflags & RAF_NOPIERCE);
	rail_data.StopAtInvul = !(puffDefaults->flags3 & MF3_FOILINVUL);
	rail_data.ThruSpecies = !!(puffDefaults->flags6 & MF6_MTHRUSPECIES);

	// TRACEF_IGNORESKY, which the hitscans set, is left out here; sky and horizon are dealt with
	// at the end of the ray instead.
	DWORD tflags = (puffDefaults->flags6 & MF6_NOTRIGGER) ? 0 : TRACEF_CROSSSPECIALS | TRACEF_IMPACTSPECIALS;
	FTraceResults trace;
	Trace(startx, starty, shootz, source->Sector, vx, vy, vz, distance, MF_SHOOTABLE, ML_BLOCKEVERYTHING, source,
		trace, tflags, ProcessRailHit, &rail_data);

	FName damagetype = puffDefaults->DamageType == NAME_None ? FName(NAME_Railgun) : FName(puffDefaults->DamageType);
	// One puff serves every hit as the damage code's inflictor; it never stays in the world.
	AActor *thepuff = Spawn(puffclass, source->X(), source->Y(), source->Z(), ALLOW_REPLACE);
	angle_t puffangle = source->angle + angleoffset - ANGLE_90;

	for (unsigned i = 0; i < rail_data.RailHits.Size(); i++)
	{
		AActor *hitactor = rail_data.RailHits[i].HitActor;
		fixed_t hitdist = rail_data.RailHits[i].Distance;
		fixed_t x = startx + FixedMul(vx, hitdist);
		fixed_t y = starty + FixedMul(vy, hitdist);
		fixed_t z = shootz + FixedMul(vz, hitdist);

		bool spawnpuff;
		bool bleed = false;
		int puffflags = PUFF_HITACTOR;
		// A puff with MF3_FOILINVUL makes an invulnerable actor count as one that bleeds; it also
		// lets the ray through it and pierces the invulnerability.
		if ((hitactor->flags & MF_NOBLOOD) || (hitactor->flags2 & MF2_DORMANT) ||
			((hitactor->flags2 & MF2_INVULNERABLE) && !(puffDefaults->flags3 & MF3_FOILINVUL)))
		{
			spawnpuff = true;
		}
		else
		{
			spawnpuff = (puffDefaults->flags3 & MF3_ALWAYSPUFF) != 0;
			puffflags |= PUFF_HITACTORBLEED;
			bleed = !(puffDefaults->flags3 & MF3_BLOODLESSIMPACT);
		}
		if (spawnpuff)
		{
			P_SpawnPuff(source, puffclass, x, y, z, puffangle, 1, puffflags, hitactor);
		}

		int dmgFlagPass = DAMAGE_PUFFHIT;
		if (puffDefaults->flags3 & MF3_FOILINVUL) dmgFlagPass |= DAMAGE_PIERCEINVUL;
		if (puffDefaults->flags7 & MF7_FOILBUDDHA) dmgFlagPass |= DAMAGE_PIERCEBUDDHA;
		if (puffDefaults->PoisonDamage > 0 && puffDefaults->PoisonDuration != INT_MIN)
		{
			P_PoisonMobj(hitactor, thepuff != nullptr ? thepuff : source, source, puffDefaults->PoisonDamage,
				puffDefaults->PoisonDuration, puffDefaults->PoisonPeriod, puffDefaults->PoisonDamageType);
		}
		int newdam = P_DamageMobj(hitactor, thepuff != nullptr ? thepuff : source, source, damage, damagetype,
			dmgFlagPass);
		if (bleed)
		{
			int dealt = newdam > 0 ? newdam : damage;
			P_SpawnBlood(x, y, z, source->angle + angleoffset - ANGLE_180, dealt, hitactor);
			// The difference turns the raised pitch back into a downward-positive one: 10 down
			// with an offset of 2 is 8 down, matching the ray.
			P_TraceBleed(dealt, x, y, z, hitactor, source->angle, source->pitch - int(pitchoffset));
		}
	}

	// The end of the ray.
	if (trace.HitKind == TRACEHIT_WALL)
	{
		AActor *puff = nullptr;
		if (puffDefaults->flags3 & MF3_ALWAYSPUFF)
		{
			puff = P_SpawnPuff(source, puffclass, trace.X, trace.Y, trace.Z, puffangle, 1, 0);
			// Without MF3_SKYEXPLODE no puff may hang at the horizon. The pointer is cleared
			// because the decal choice below still reads it.
			if (puff != nullptr && trace.Line->special == Line_Horizon && !(puffDefaults->flags3 & MF3_SKYEXPLODE))
			{
				puff->Destroy();
				puff = nullptr;
			}
		}
		SpawnShootDecal(puff != nullptr && (puffDefaults->flags7 & MF7_FORCEDECAL) && puff->DecalSource != nullptr
			? puff : source, trace);
	}
	if (trace.HitKind == TRACEHIT_FLOOR || trace.HitKind == TRACEHIT_CEILING)
	{
		if (puffDefaults->flags3 & MF3_ALWAYSPUFF)
		{
			AActor *puff = P_SpawnPuff(source, puffclass, trace.X, trace.Y, trace.Z, puffangle, 1, 0);
			if (puff != nullptr && !(puffDefaults->flags3 & MF3_SKYEXPLODE))
			{
				int plane = trace.HitKind == TRACEHIT_FLOOR ? sector_t::floor : sector_t::ceiling;
				if (puff->Sector->GetTexture(plane) == skyflatnum)
				{
					puff->Destroy();
				}
			}
		}
	}
	if (thepuff != nullptr)
	{
		if (trace.HitKind == TRACEHIT_FLOOR && trace.WaterSector == nullptr && trace.Sector->heightsec == nullptr)
		{
			// The shared puff was spawned at the shooter, and this form of P_HitWater is given no
			// coordinates, so the puff has to stand at the hit point first.
			thepuff->SetOrigin(trace.X, trace.Y, trace.Z);
			P_HitWater(thepuff, trace.Sector);
		}
		if (trace.WaterSector != nullptr || trace.Water3DFloor != nullptr)
		{
			SpawnDeepSplash(source, trace, thepuff, vx, vy, vz, shootz, trace.Water3DFloor != nullptr);
		}
		// Kept until now because the hits above needed an inflictor and the splashes an actor.
		thepuff->Destroy();
	}

	// The trail ends where the trace did, whatever it hit, and begins at the sideways and vertical
	// offset start, not at the shooter's center.
	DVector3 end(trace.X / 65536.0, trace.Y / 65536.0, trace.Z / 65536.0);
	P_DrawRailTrail(source, start, end, color1, color2, maxdiff, railflags, spawnclass, source->angle + angleoffset,
		duration, sparsity, drift, SpiralOffset);
}
