// The thing operations behind line specials, level scripts and actions: spawning and firing from
// spots, moving, damaging, removing, raising, pushing and warping things.

#include <math.h>

#include "p_things.h"
#include "actor.h"
#include "c_cvars.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "dobjtype.h"
#include "g_level.h"
#include "a_pickups.h"
#include "gi.h"
#include "info.h"
#include "m_random.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "m_clampint.h"
#include "m_fixed.h"
#include "p_interaction.h"
#include "p_teleport.h"
#include "p_map.h"
#include "p_missile.h"
#include "r_main.h"
#include "s_sound.h"
#include "tables.h"
#include "templates.h"
#include "vectors.h"
#include "dobject.h"
#include "tflags.h"

// Carries out operations on things picked by tid or passed in directly. Where a tid is taken, 0
// stands for the activating actor. Placement follows one pattern: put the thing at its new spot,
// test whether it fits there, and then either finish setting it up or undo the step, by destroying
// a new thing or moving an old one back. The test reads the thing's actual position, size and
// flags, so these must be set before it. Kinds to be spawned first pass through replacement and
// the no-monsters check.
EXTERN_CVAR(Int, dmflags);

static FRandom pr_leadtarget("LeadTarget");

// A monster kind while monsters are switched off for the game or the level.
static bool MonstersOff(const PClass *kind)
{
	// Needs a kind that ResolveKind has accepted. Both callers check the replacement, so it is the
	// replacement's monster flag that counts.
	const AActor *def = GetDefaultByType(kind);
	return (def->flags3 & MF3_ISMONSTER) && ((*dmflags & DF_NO_MONSTERS) || (level.flags2 & LEVEL2_NOMONSTERS));
}

// The kind after replacement; null for a class that is no actor.
static const PClass *ResolveKind(const PClass *kind)
{
	if (kind == nullptr || kind->ActorInfo == nullptr)
	{
		return nullptr;
	}
	return kind->GetReplacement();
}

// True when at least one spot got its thing; spots where it does not fit are passed over.
bool P_Thing_Spawn(int tid, AActor *source, int type, angle_t angle, bool fog, int newtid)
{
	const PClass *kind = ResolveKind(P_GetSpawnableType(type));
	if (kind == nullptr || MonstersOff(kind))
	{
		return false;
	}

	bool placed = false;
	FActorIterator iterator(tid);
	// With tid 0 the source is the only spot, and a null source simply skips the loop.
	AActor *spot = tid == 0 ? source : iterator.Next();
	while (spot != nullptr)
	{
		AActor *mobj = Spawn(kind, spot->x, spot->y, spot->z, ALLOW_REPLACE);
		if (mobj != nullptr)
		{
			// Things may stand on each other for the test, as they would when placed by the map.
			bool couldpass = !!(mobj->flags2 & MF2_CANPASS);
			mobj->flags2 |= MF2_CANPASS;
			if (P_TestMobjLocation(mobj))
			{
				placed = true;
				// An angle of 0xFFFFFFFF asks for the spot's own facing.
				mobj->angle = angle != 0xFFFFFFFFu ? angle : spot->angle;
				if (fog)
				{
					P_SpawnTeleportFog(mobj, spot->x, spot->y, spot->z + gameinfo.TelefogHeight, false, true);
				}
				if (mobj->flags & MF_SPECIAL)
				{
					mobj->flags |= MF_DROPPED;		// a placed item does not respawn
				}
				// The tid is given and hashed only after the thing has passed the test, so a
				// rejected one is never entered under newtid.
				mobj->tid = newtid;
				mobj->AddToHash();
				// The flag was lent for the test only. A kind that had it from the start keeps it.
				if (!couldpass)
				{
					mobj->flags2 &= ~MF2_CANPASS;
				}
			}
			else
			{
				// Wherever a thing is discarded here, ClearCounters comes before Destroy.
				mobj->ClearCounters();
				mobj->Destroy();
			}
		}
		spot = tid == 0 ? nullptr : iterator.Next();
	}
	return placed;
}

bool P_MoveThing(AActor *source, fixed_t x, fixed_t y, fixed_t z, bool fog)
{
	// Kept for putting the thing back when it does not fit, and for the fog at the place it left.
	fixed_t oldx = source->x, oldy = source->y, oldz = source->z;
	source->SetOrigin(x, y, z);
	if (!P_TestMobjLocation(source))
	{
		source->SetOrigin(oldx, oldy, oldz);
		return false;
	}
	if (fog)
	{
		P_SpawnTeleportFog(source, x, y, z, false, true);
		P_SpawnTeleportFog(source, oldx, oldy, oldz, true, true);
	}
	// A jump, not a slide.
	source->TicStartX = x;
	source->TicStartY = y;
	source->TicStartZ = z;
	// The view would otherwise be blended between the old and the new place when the camera itself
	// jumps.
	if (source == players[consoleplayer].camera)
	{
		R_ResetViewInterpolation();
	}
	return true;
}

// Only the first thing found under each tid counts: one is moved, to one spot.
bool P_Thing_Move(int tid, AActor *source, int mapspot, bool fog)
{
	AActor *caller = tid == 0 ? source : FActorIterator(tid).Next();
	AActor *target = FActorIterator(mapspot).Next();
	if (caller == nullptr || target == nullptr)
	{
		return false;
	}
	return P_MoveThing(caller, target->x, target->y, target->z, fog);
}

// Rotates v about the unit axis k by the angle whose sine and cosine are given.
static DVector3 Rotate(const DVector3 &v, const DVector3 &k, double sina, double cosa)
{
	// Rodrigues' formula, with ^ as cross and | as dot product. Turning (1,0,0) about (0,0,1) with
	// sine 1 and cosine 0 gives (0,1,0).
	return v * cosa + (k ^ v) * sina + k * ((k | v) * (1.0 - cosa));
}

// Aims the projectile at the target with the speed; leads a moving target when asked.
static void AimAt(AActor *mobj, AActor *targ, fixed_t speed, bool leadTarget)
{
	// Worked in doubles so that far-apart coordinates cannot overflow fixed point. The aim is at
	// the middle of the target's height.
	DVector3 aim(double(targ->x) - mobj->x, double(targ->y) - mobj->y,
		double(targ->z) + targ->height / 2 - mobj->z);
	double fspeed = double(speed);

	// A speed of zero or less has no lead, since the speed is a divisor below.
	if (leadTarget && speed > 0 && (targ->velx != 0 || targ->vely != 0 || targ->velz != 0))
	{
		DVector3 tvel(targ->velx, targ->vely, targ->velz);
		// A walker's vertical speed says nothing about where it will be.
		if (!(targ->flags & MF_NOGRAVITY) && targ->waterlevel < 3)
		{
			tvel.Z = 0;
		}
		if (tvel.X != 0 || tvel.Y != 0 || tvel.Z != 0)
		{
			double dist = aim.Length();
			double targspeed = tvel.Length();
			// The cosine of the angle at the target between its path and the line back to the
			// projectile. The clamp keeps rounding from pushing it outside what acos takes.
			double cosb = clamp((-aim | tvel) / targspeed / dist, -1.0, 1.0);
			double b = acos(cosb);
			// Draws between -255 and 255 give a factor of 1.0 to 1.2, so the lead varies from shot
			// to shot.
			double factor = 1.1 + pr_leadtarget.Random2() * 0.1 / 255;
			// Law of sines: the sine of the lead is the target's speed times sin(b) over the
			// projectile's. A target crossing at right angles at half that speed gives -0.55 with
			// factor 1.1. The minus turns the aim towards the target's motion, and the clamp
			// limits a much faster target to a quarter turn.
			double sina = -clamp(targspeed * factor * sin(b) / fspeed, -1.0, 1.0);
			DVector3 axis = tvel ^ aim;
			// A target moving straight along the line of fire gives a zero axis. It needs no lead
			// and takes the direct shot below, as does one at the projectile's own position.
			if (axis.Length() > 0)
			{
				axis.MakeUnit();
				DVector3 led = Rotate(aim, axis, sina, cos(asin(sina)));
				// Turning keeps the length at dist, so this scale brings the vector to the wanted
				// speed.
				double scale = fspeed / dist;
				mobj->velx = ClampToInt(led.X * scale);
				mobj->vely = ClampToInt(led.Y * scale);
				mobj->velz = ClampToInt(led.Z * scale);
				mobj->angle = R_PointToAngle2(0, 0, mobj->velx, mobj->vely);
				return;
			}
		}
	}
	mobj->angle = mobj->AngleTo(targ);
	double len = aim.Length();
	// At zero distance the velocity stays zero instead of being divided by zero.
	if (len > 0)
	{
		aim *= fspeed / len;
	}
	mobj->velx = ClampToInt(aim.X);
	mobj->vely = ClampToInt(aim.Y);
	mobj->velz = ClampToInt(aim.Z);
}

bool P_Thing_Projectile(int tid, AActor *source, int type, FName type_name, angle_t angle, fixed_t speed,
	fixed_t vspeed, int dest, AActor *forcedest, int gravity, int newtid, bool leadTarget)
{
	// A given class name wins over the spawn number.
	const PClass *kind = type_name != NAME_None ? PClass::FindClass(type_name) : P_GetSpawnableType(type);
	kind = ResolveKind(kind);
	if (kind == nullptr || MonstersOff(kind))
	{
		return false;
	}
	const AActor *def = GetDefaultByType(kind);
	bool floorhugger = !!(def->flags3 & MF3_FLOORHUGGER);
	bool ceilinghugger = !!(def->flags3 & MF3_CEILINGHUGGER);

	bool placed = false;
	FActorIterator spots(tid);
	AActor *spot = tid == 0 ? source : spots.Next();
	for (; spot != nullptr; spot = tid == 0 ? nullptr : spots.Next())
	{
		FActorIterator targets(dest);
		AActor *targ = dest != 0 ? targets.Next() : forcedest;
		// A target tid that matches nothing fires nothing, rather than falling back to angle and
		// vspeed.
		if (dest != 0 && targ == nullptr)
		{
			continue;
		}
		// Fires once per target from each spot: two spots and three targets make six projectiles.
		// Without a target tid the body runs once.
		do
		{
			fixed_t z = floorhugger ? SPAWNZ_FLOOR : ceilinghugger ? SPAWNZ_CEILING : spot->z - spot->floorclip;
			AActor *mobj = Spawn(kind, spot->x, spot->y, z, ALLOW_REPLACE);
			if (mobj == nullptr)
			{
				// In a do loop this goes to the condition, so the next target is still fetched.
				continue;
			}
			mobj->tid = newtid;
			mobj->AddToHash();
			P_PlaySpawnSound(mobj, spot);
			if (gravity != 0)
			{
				mobj->flags &= ~MF_NOGRAVITY;
				// Gravity 1 means an eighth of the normal pull, except for monsters. Other
				// non-zero values leave the kind's own gravity in place.
				if (gravity == 1 && !(mobj->flags3 & MF3_ISMONSTER))
				{
					mobj->gravity = FRACUNIT / 8;
				}
			}
			else
			{
				mobj->flags |= MF_NOGRAVITY;
			}
			mobj->target = spot;

			if (targ != nullptr)
			{
				AimAt(mobj, targ, speed, leadTarget);
				if (mobj->flags2 & MF2_SEEKERMISSILE)
				{
					mobj->tracer = targ;
				}
			}
			else
			{
				mobj->angle = angle;
				mobj->velx = FixedMul(speed, finecosine[angle >> ANGLETOFINESHIFT]);
				mobj->vely = FixedMul(speed, finesine[angle >> ANGLETOFINESHIFT]);
				mobj->velz = vspeed;
			}
			if (mobj->flags & MF_MISSILE)
			{
				// A script's speeds can make the length pass the fixed-point range: it saturates.
				mobj->Speed = ClampToInt(DVector3(mobj->velx, mobj->vely, mobj->velz).Length());
			}
			// Floor and ceiling huggers move only horizontally. This follows the Speed
			// calculation, so Speed still includes the vertical part.
			if (floorhugger || ceilinghugger)
			{
				mobj->velz = 0;
			}
			if (mobj->flags & MF_SPECIAL)
			{
				mobj->flags |= MF_DROPPED;
			}

			// For missiles P_CheckMissileSpawn decides; a false result needs no clean-up here,
			// unlike the plain position test below.
			if (mobj->flags & MF_MISSILE)
			{
				if (P_CheckMissileSpawn(mobj, spot->radius))
				{
					placed = true;
				}
			}
			else if (!P_TestMobjLocation(mobj))
			{
				mobj->ClearCounters();
				mobj->Destroy();
			}
			else
			{
				placed = true;
			}
		} while (dest != 0 && (targ = targets.Next()) != nullptr);
	}
	return placed;
}

// Returns how many shootable things were found, including those whose health did not change.
int P_Thing_Damage(int tid, AActor *whofor0, int amount, FName type)
{
	FActorIterator iterator(tid);
	int count = 0;
	AActor *actor = tid == 0 ? whofor0 : iterator.Next();
	while (actor != nullptr)
	{
		// Fetched first: the damage may destroy the current one.
		AActor *next = tid == 0 ? nullptr : iterator.Next();
		if (actor->flags & MF_SHOOTABLE)
		{
			// Zero or less heals by the amount's size, never past the spawn health: 60 of 100
			// healed with -50 ends at 100, not 110.
			if (amount > 0)
			{
				P_DamageMobj(actor, nullptr, whofor0, amount, type, 0);
			}
			else if (actor->health < actor->SpawnHealth())
			{
				// Widened: a heal by the most negative amount must not wrap round to a deadly health.
				actor->health = int(MIN(int64_t(actor->health) - amount, int64_t(actor->SpawnHealth())));
				// The player keeps its own copy of the health, which has to follow the body's.
				if (actor->player != nullptr)
				{
					actor->player->health = actor->health;
				}
			}
			count++;
		}
		actor = next;
	}
	return count;
}

void P_RemoveThing(AActor *actor)
{
	// A player's current body stays. A body the player has since left is no longer its mo and may
	// go.
	if (actor->player != nullptr && actor->player->mo == actor)
	{
		return;
	}
	// A carried item is still held by its owner, so only items lying free are removed.
	if (actor->IsKindOf(RUNTIME_CLASS(AInventory)) && static_cast<AInventory *>(actor)->Owner != nullptr)
	{
		return;
	}
	actor->ClearCounters();
	actor->Destroy();
}

// Gives the corpse its living size and solidity and tests whether it fits; restores it unless it
// fits and keep is set.
static bool RaiseFits(AActor *thing, bool keep)
{
	// The class defaults supply the living size, and P_CheckPosition tests the thing with whatever
	// size and flags it has at that moment.
	AActor *info = thing->GetDefault();
	ActorFlags oldflags = thing->flags;
	fixed_t oldheight = thing->height;
	fixed_t oldradius = thing->radius;
	thing->flags |= MF_SOLID;
	thing->height = info->height;
	thing->radius = info->radius;
	bool fits = P_CheckPosition(thing, thing->x, thing->y);
	// With keep set, a corpse that fits stays at full size for the raise that follows.
	if (!fits || !keep)
	{
		thing->flags = oldflags;
		thing->radius = oldradius;
		thing->height = oldheight;
	}
	return fits;
}

// False only when the body does not fit. A thing without a raise state counts as success here,
// whereas P_Thing_CanRaise answers false for it.
bool P_Thing_Raise(AActor *thing, AActor *raiser)
{
	FState *raisestate = thing->GetRaiseState();
	if (raisestate == nullptr)
	{
		return true;	// nothing to raise
	}
	// Sideways motion is stopped before the test, so it stays stopped even when the raise fails.
	thing->velx = thing->vely = 0;
	if (!RaiseFits(thing, true))
	{
		return false;
	}
	S_Sound(thing, CHAN_BODY, "vile/raise", 1, 1.001f);
	thing->Revive();
	if (raiser != nullptr)
	{
		thing->CopyFriendliness(raiser, false);
	}
	// Comes last, so the raise state starts on a thing already revived and on the raiser's side.
	thing->SetState(raisestate);
	return true;
}

bool P_Thing_CanRaise(AActor *thing)
{
	if (thing->GetRaiseState() == nullptr)
	{
		return false;
	}
	return RaiseFits(thing, false);
}

void P_Thing_SetVelocity(AActor *actor, fixed_t vx, fixed_t vy, fixed_t vz, bool add, bool setbob)
{
	if (actor == nullptr)
	{
		return;
	}
	// Setting is done as clearing and then adding. It clears the player's bob velocity too, even
	// when setbob is off.
	if (!add)
	{
		actor->velx = actor->vely = actor->velz = 0;
		if (actor->player != nullptr)
		{
			actor->player->bobVelX = actor->player->bobVelY = 0;
		}
	}
	actor->velx += vx;
	actor->vely += vy;
	actor->velz += vz;
	if (setbob && actor->player != nullptr)
	{
		actor->player->bobVelX += vx;
		actor->player->bobVelY += vy;
	}
}

bool P_Thing_Warp(AActor *caller, AActor *reference, fixed_t xofs, fixed_t yofs, fixed_t zofs, angle_t angle,
	int flags, fixed_t heightoffset, fixed_t radiusoffset, angle_t pitch)
{
	// The roles swap before anything else, so all later flags, copies and the null check apply to
	// the swapped pair.
	if (flags & WARPF_MOVEPTR)
	{
		AActor *temp = reference;
		reference = caller;
		caller = temp;
	}
	if (caller == nullptr || reference == nullptr)
	{
		return false;
	}
	fixed_t oldx = caller->x, oldy = caller->y, oldz = caller->z;

	// The offsets are fractions of the reference's size: 0.5 with a height of 56 raises the target
	// point by 28.
	zofs += FixedMul(reference->height, heightoffset);
	fixed_t rad = FixedMul(radiusoffset, reference->radius);
	if (!(flags & WARPF_ABSOLUTEANGLE))
	{
		angle += (flags & WARPF_USECALLERANGLE) ? caller->angle : reference->angle;
	}
	unsigned fine = angle >> ANGLETOFINESHIFT;
	fixed_t c = finecosine[fine], s = finesine[fine];

	if (flags & WARPF_ABSOLUTEPOSITION)
	{
		caller->SetOrigin(xofs + FixedMul(rad, c), yofs + FixedMul(rad, s), zofs);
		if (flags & WARPF_TOFLOOR)
		{
			// The floor height is known only once the caller stands at the new x and y, hence a
			// second step for z.
			caller->SetZ(caller->floorz + zofs);
		}
	}
	else
	{
		if (!(flags & WARPF_ABSOLUTEOFFSET))
		{
			// Saved because xofs is overwritten before yofs needs it. The offsets are forward and
			// right: facing angle 0, a yofs of 10 becomes -10 on the y axis.
			fixed_t xo = xofs;
			xofs = FixedMul(xo, c) + FixedMul(yofs, s);
			yofs = FixedMul(xo, s) - FixedMul(yofs, c);
		}
		fixed_t nx = reference->x + xofs + FixedMul(rad, c);
		fixed_t ny = reference->y + yofs + FixedMul(rad, s);
		if (flags & WARPF_TOFLOOR)
		{
			caller->SetOrigin(nx, ny, reference->z);
			caller->SetZ(caller->floorz + zofs);
		}
		else
		{
			caller->SetOrigin(nx, ny, reference->z + zofs);
		}
	}

	if (!(flags & WARPF_NOCHECKPOSITION) && !P_TestMobjLocation(caller))
	{
		caller->SetOrigin(oldx, oldy, oldz);
		return false;
	}
	// The thing had to be moved for the test, so it goes back even on success. Nothing else has
	// been changed yet.
	if (flags & WARPF_TESTONLY)
	{
		caller->SetOrigin(oldx, oldy, oldz);
		return true;
	}

	caller->angle = angle;
	if (flags & WARPF_COPYPITCH)
	{
		caller->pitch = reference->pitch;
	}
	// Added to the current pitch, which is the reference's if it was just copied.
	if (pitch != 0)
	{
		caller->pitch += int(pitch);
	}
	if (flags & WARPF_COPYVELOCITY)
	{
		caller->velx = reference->velx;
		caller->vely = reference->vely;
		caller->velz = reference->velz;
	}
	// Comes after the velocity copy, so stopping wins when both flags are set.
	if (flags & WARPF_STOP)
	{
		caller->velx = caller->vely = caller->velz = 0;
	}
	if (flags & WARPF_WARPINTERPOLATION)
	{
		// Shifts the start of the tic by the same jump, so the drawn motion keeps the length and
		// direction it had before the warp.
		caller->TicStartX += caller->x - oldx;
		caller->TicStartY += caller->y - oldy;
		caller->TicStartZ += caller->z - oldz;
	}
	else if (flags & WARPF_COPYINTERPOLATION)
	{
		// Gives the caller the reference's motion for this tic: its start lies as far from its new
		// place as the reference's start does from its own.
		caller->TicStartX = caller->x + reference->TicStartX - reference->x;
		caller->TicStartY = caller->y + reference->TicStartY - reference->y;
		caller->TicStartZ = caller->z + reference->TicStartZ - reference->z;
	}
	else if (!(flags & WARPF_INTERPOLATE))
	{
		// The default shows a plain jump. With WARPF_INTERPOLATE the old start is left alone, and
		// the thing is drawn sliding over from there.
		caller->TicStartX = caller->x;
		caller->TicStartY = caller->y;
		caller->TicStartZ = caller->z;
	}
	// Added after the position test and the interpolation set-up, so neither takes the bob into
	// account.
	if ((flags & WARPF_BOB) && (reference->flags2 & MF2_FLOATBOB))
	{
		caller->AddZ(reference->GetBobOffset());
	}
	return true;
}
