// The generic actions that move or turn an actor without attacking: recoil, stops and velocity
// changes, facing, the sine weave of floating things, and placing an actor relative to another.

#include <math.h>

#include "thingdef.h"
#include "thingdef_codeptr.h"
#include "thingdef_exp.h"

#include "actor.h"
#include "d_player.h"
#include "p_map.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "a_specialspot.h"
#include "p_things.h"
#include "p_tid.h"
#include "r_main.h"
#include "dobject.h"
#include "dobjtype.h"
#include "info.h"
#include "m_random.h"
#include "tables.h"
#include "tflags.h"

// A player's own body that stopped (and is not being predicted) stands idle, and the player's own
// record of its walking speed is reset.
static void CheckStopped(AActor *self)
{
	player_t *player = self->player;
	// The mo test leaves out an actor that carries a player pointer but is not that player's
	// present body. All three velocity parts must be exactly zero; the smallest remaining fraction
	// still counts as moving.
	if (player != nullptr && player->mo == self && !(player->cheatFlags & CF_PREDICTING)
		&& self->velx == 0 && self->vely == 0 && self->velz == 0)
	{
		player->mo->PlayIdle();
		player->bobVelX = player->bobVelY = 0;
	}
}

// Pushes the caller away from where it faces by adding to its velocity, so earlier motion is kept.
// A negative amount pushes it forward.
DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_Recoil)
{
	fixed_t xyvel = EvalExpressionFix(ParameterIndex, self);

	// Half a turn is added first, and the unsigned sum simply wraps. The shift turns the 32-bit
	// angle into a sine table index: facing 0 gives 180 degrees, index 4096, where the cosine is
	// -1, so a recoil of 5 takes 5 from velx.
	angle_t angle = (self->angle + ANGLE_180) >> ANGLETOFINESHIFT;
	self->velx += FixedProduct(xyvel, finecosine[angle]);
	self->vely += FixedProduct(xyvel, finesine[angle]);
}

DEFINE_ACTION_FUNCTION(AActor, A_Stop)
{
	self->velx = self->vely = self->velz = 0;
	CheckStopped(self);
}

// Multiplies the velocity of the actor chosen by the pointer argument, which need not be the
// caller. A scale of 0 stops it, and a negative scale reverses it.
DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_ScaleVelocity)
{
	fixed_t scale = EvalExpressionFix(ParameterIndex, self);
	int ptr = EvalExpressionI(ParameterIndex + 1, self);

	AActor *ref = COPY_AAPTR(self, ptr);
	if (ref == nullptr)
	{
		SetActionResult(statecall, false);
		return;
	}
	// Must be read before the velocity changes. CheckStopped may then run only for an actor this
	// call could have brought to rest; one already standing still does not have its idle animation
	// restarted.
	bool was_moving = ref->velx != 0 || ref->vely != 0 || ref->velz != 0;
	ref->velx = FixedProduct(ref->velx, scale);
	ref->vely = FixedProduct(ref->vely, scale);
	ref->velz = FixedProduct(ref->velz, scale);
	if (was_moving)
	{
		CheckStopped(ref);
	}
}

enum
{
	// x and y are taken along the actor's facing instead of the map axes; z is unaffected.
	CVF_RELATIVE = 1,
	// The given velocity takes the place of the old one instead of being added to it.
	CVF_REPLACE = 2,
};

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_ChangeVelocity)
{
	fixed_t x = EvalExpressionFix(ParameterIndex, self);
	fixed_t y = EvalExpressionFix(ParameterIndex + 1, self);
	fixed_t z = EvalExpressionFix(ParameterIndex + 2, self);
	int flags = EvalExpressionI(ParameterIndex + 3, self);
	int ptr = EvalExpressionI(ParameterIndex + 4, self);

	AActor *ref = COPY_AAPTR(self, ptr);
	if (ref == nullptr)
	{
		SetActionResult(statecall, false);
		return;
	}
	bool was_moving = ref->velx != 0 || ref->vely != 0 || ref->velz != 0;
	fixed_t vx = x, vy = y;
	if (flags & CVF_RELATIVE)
	{
		angle_t fine = ref->angle >> ANGLETOFINESHIFT;
		fixed_t c = finecosine[fine], s = finesine[fine];
		// Rotates the pair so that x points forward and y to the left. Facing 90 degrees, where
		// the cosine is 0 and the sine 1, x = 10 and y = 2 become vx = -2 and vy = 10. The
		// products are summed in 64 bits before the shift, since two 16.16 factors overflow 32.
		vx = fixed_t((int64_t(x) * c - int64_t(y) * s) >> 16);
		vy = fixed_t((int64_t(x) * s + int64_t(y) * c) >> 16);
	}
	if (flags & CVF_REPLACE)
	{
		ref->velx = vx;
		ref->vely = vy;
		ref->velz = z;
	}
	else
	{
		ref->velx += vx;
		ref->vely += vy;
		ref->velz += z;
	}
	// Adding can cancel the old velocity exactly, so this check is needed in both modes, not just
	// when replacing.
	if (was_moving)
	{
		CheckStopped(ref);
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_Turn)
{
	// Angles are unsigned and wrap at a full circle, so a negative turn works by overflow: from 10
	// degrees, turning by -20 ends at 350.
	angle_t angle = DegreesToAngle(EvalExpressionF(ParameterIndex, self));
	self->angle += angle;
}

enum
{
	// Read by A_SetPitch alone; the angle and roll actions ignore it.
	SPF_FORCECLAMP = 1,
	SPF_INTERPOLATE = 2,
};

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SetAngle)
{
	angle_t angle = DegreesToAngle(EvalExpressionF(ParameterIndex, self));
	int flags = EvalExpressionI(ParameterIndex + 1, self);
	int ptr = EvalExpressionI(ParameterIndex + 2, self);

	AActor *ref = COPY_AAPTR(self, ptr);
	if (ref == nullptr)
	{
		SetActionResult(statecall, false);
		return;
	}
	ref->SetAngle(angle, (flags & SPF_INTERPOLATE) != 0);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SetPitch)
{
	angle_t pitch = DegreesToAngle(EvalExpressionF(ParameterIndex, self));
	int flags = EvalExpressionI(ParameterIndex + 1, self);
	int ptr = EvalExpressionI(ParameterIndex + 2, self);

	AActor *ref = COPY_AAPTR(self, ptr);
	if (ref == nullptr)
	{
		SetActionResult(statecall, false);
		return;
	}
	// The cast makes the unsigned angle signed: 350 degrees becomes -10, so pitches above and
	// below level lie on either side of zero.
	ref->SetPitch(int(pitch), (flags & SPF_INTERPOLATE) != 0, (flags & SPF_FORCECLAMP) != 0);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SetRoll)
{
	angle_t roll = DegreesToAngle(EvalExpressionF(ParameterIndex, self));
	int flags = EvalExpressionI(ParameterIndex + 1, self);
	int ptr = EvalExpressionI(ParameterIndex + 2, self);

	AActor *ref = COPY_AAPTR(self, ptr);
	if (ref == nullptr)
	{
		SetActionResult(statecall, false);
		return;
	}
	ref->SetRoll(roll, (flags & SPF_INTERPOLATE) != 0);
}

enum
{
	// Setting this together with FMDF_NOANGLE makes the action do nothing.
	FMDF_NOPITCH = 1,
	FMDF_INTERPOLATE = 2,
	FMDF_NOANGLE = 4,
};

// Turns the chosen actor towards its own velocity, heading and pitch separately. A limit of 0
// means no limit; otherwise one call turns by at most about that much, so repeated calls approach
// the direction in steps.
DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_FaceMovementDirection)
{
	angle_t offset = DegreesToAngle(EvalExpressionF(ParameterIndex, self));
	angle_t anglelimit = DegreesToAngle(EvalExpressionF(ParameterIndex + 1, self));
	angle_t pitchlimit = DegreesToAngle(EvalExpressionF(ParameterIndex + 2, self));
	int flags = EvalExpressionI(ParameterIndex + 3, self);
	int ptr = EvalExpressionI(ParameterIndex + 4, self);

	AActor *mobj = COPY_AAPTR(self, ptr);
	if (mobj == nullptr)
	{
		SetActionResult(statecall, false);
		return;
	}
	if ((flags & FMDF_NOPITCH) && (flags & FMDF_NOANGLE))
	{
		return;
	}
	// Without horizontal velocity there is no heading to face, so the angle is kept. The pitch
	// part below still runs.
	if (!(flags & FMDF_NOANGLE) && (mobj->velx != 0 || mobj->vely != 0))
	{
		angle_t current = mobj->angle;
		angle_t angle = R_PointToAngle2(0, 0, mobj->velx, mobj->vely);
		// The limit applies to the turn along the shorter arc, so 350 and 10 degrees are 20 apart.
		if (anglelimit > 0 && absangle(current - angle) > anglelimit)
		{
			// The unsigned difference tells which way round is shorter. From 0 towards 90, current
			// - angle wraps to 270, above 180, so the actor turns up: a limit of 30 and no offset
			// give 30. From 10 towards 350 the difference is 20, so it turns down through 0.
			if (current < angle)
			{
				if (current - angle > ANGLE_180)
					angle = current + anglelimit + offset;
				else
					angle = current - anglelimit - offset;
			}
			else if (current > angle)
			{
				// The mirror case: from 350 towards 10, angle - current wraps to 20, so the turn
				// goes up through 0.
				if (angle - current > ANGLE_180)
					angle = current - anglelimit - offset;
				else
					angle = current + anglelimit + offset;
			}
			else
			{
				angle = current + ANGLE_180 + offset;
			}
		}
		else
		{
			angle += offset;
		}
		mobj->SetAngle(angle, (flags & FMDF_INTERPOLATE) != 0);
	}
	if (!(flags & FMDF_NOPITCH))
	{
		int current = mobj->pitch;
		// Squared in double, because the squares of 16.16 velocities do not fit in 32 bits.
		fixed_t horiz = fixed_t(sqrt(double(mobj->velx) * mobj->velx + double(mobj->vely) * mobj->vely));
		// Pitch is positive downwards, hence the negated velz: a rising actor gets a negative
		// pitch.
		int pitch = int(R_PointToAngle2(0, 0, horiz, -mobj->velz));
		// Pitches are signed here, and the difference of two of them can exceed 32 bits, so it is
		// taken in 64.
		int64_t pdiff = int64_t(current) - pitch;
		if (pitchlimit > 0 && uint64_t(pdiff < 0 ? -pdiff : pdiff) > pitchlimit)
		{
			int64_t step = pdiff < 0 ? -pdiff : pdiff;
			if (step > int64_t(pitchlimit)) step = pitchlimit;
			pitch = int(current > pitch ? current - step : current + step);
		}
		mobj->SetPitch(pitch, (flags & FMDF_INTERPOLATE) != 0);
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_FaceConsolePlayer)
{
	// Kept for old definitions: it reads its parameter and does nothing.
	EvalExpressionF(ParameterIndex, self);
}

//==========================================================================
//
// The weave
//
//==========================================================================

// The bob sine of a 6-bit phase times a 16.16 distance, scaled down by 2^13.
static fixed_t WeaveOffset(int phase, fixed_t dist)
{
	// 64 phases shifted by 7 cover the 8192 steps of a full circle. Phase 16 is the quarter turn,
	// where the sine is about 65536; shifted down by 13 that leaves 8, so a distance of 1.0 swings
	// about 8 units to each side.
	return fixed_t((int64_t(finesine[(phase & 63) << 7]) * dist) >> 13);
}

// Moves the actor from its old place on the sine curve to the next, sideways to its facing and
// vertically, each with its own phase. Only the difference between the two offsets is applied, so
// ordinary forward motion carries on underneath. An axis with zero speed or zero distance is left
// alone, phase included.
void A_Weave(AActor *self, int xyspeed, int zspeed, fixed_t xydist, fixed_t zdist)
{
	int weaveXY = self->weaveindexXY & 63;
	int weaveZ = self->weaveindexZ & 63;
	angle_t angle = (self->angle + ANGLE_90) >> ANGLETOFINESHIFT;

	if (xydist != 0 && xyspeed != 0)
	{
		fixed_t dist = WeaveOffset(weaveXY, xydist);
		// Taking off the offset of the current phase gives the centre line; the offset of the next
		// phase is added to that below. From phase 0 with speed 16 and distance 1.0, the offsets
		// are 0 and about 8, a step of about 8 units.
		fixed_t newX = self->X() - FixedProduct(finecosine[angle], dist);
		fixed_t newY = self->Y() - FixedProduct(finesine[angle], dist);
		// The mask wraps the phase, for negative speeds too. A speed of 4 completes a weave in 16
		// calls.
		weaveXY = (weaveXY + xyspeed) & 63;
		dist = WeaveOffset(weaveXY, xydist);
		newX += FixedProduct(finecosine[angle], dist);
		newY += FixedProduct(finesine[angle], dist);
		if (!(self->flags5 & MF5_NOINTERACTION))
		{
			P_TryMove(self, newX, newY, true);
		}
		else
		{
			// Actors without interaction skip the collision test. The links depend on the
			// position, so the actor is unlinked before it moves and linked after; MF_NOBLOCKMAP
			// is set before relinking to keep it out of the blockmap, and stays set.
			self->UnlinkFromWorld();
			self->flags |= MF_NOBLOCKMAP;
			self->SetXY(newX, newY);
			self->LinkToWorld();
		}
		self->weaveindexXY = BYTE(weaveXY);
	}
	if (zdist != 0 && zspeed != 0)
	{
		// The vertical weave changes the height directly, with no move test.
		self->AddZ(-WeaveOffset(weaveZ, zdist));
		weaveZ = (weaveZ + zspeed) & 63;
		self->AddZ(WeaveOffset(weaveZ, zdist));
		self->weaveindexZ = BYTE(weaveZ);
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_Weave)
{
	int xspeed = EvalExpressionI(ParameterIndex, self);
	int yspeed = EvalExpressionI(ParameterIndex + 1, self);
	fixed_t xdist = EvalExpressionFix(ParameterIndex + 2, self);
	fixed_t ydist = EvalExpressionFix(ParameterIndex + 3, self);
	// The arguments called y here drive the vertical weave: the function takes a horizontal pair
	// and a z pair.
	A_Weave(self, xspeed, yspeed, xdist, ydist);
}

//==========================================================================
//
// Warp
//
//==========================================================================

enum { WARPF_USETID = 0x2000 };

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_Warp)
{
	int destination_selector = EvalExpressionI(ParameterIndex, self);
	fixed_t xofs = EvalExpressionFix(ParameterIndex + 1, self);
	fixed_t yofs = EvalExpressionFix(ParameterIndex + 2, self);
	fixed_t zofs = EvalExpressionFix(ParameterIndex + 3, self);
	angle_t angle = DegreesToAngle(EvalExpressionF(ParameterIndex + 4, self));
	int flags = EvalExpressionI(ParameterIndex + 5, self);
	// The state is resolved against stateowner, while the other arguments are evaluated for self.
	FState *success_state = EvalExpressionState(ParameterIndex + 6, stateowner);
	fixed_t heightoffset = EvalExpressionFix(ParameterIndex + 7, self);
	fixed_t radiusoffset = EvalExpressionFix(ParameterIndex + 8, self);
	angle_t pitch = DegreesToAngle(EvalExpressionF(ParameterIndex + 9, self));

	AActor *reference;
	if (flags & WARPF_USETID)
	{
		// The first actor with that tid; 0 means the caller itself.
		reference = destination_selector == 0 ? self : FActorIterator(destination_selector).Next();
	}
	else
	{
		reference = COPY_AAPTR(self, destination_selector);
	}
	if (reference == nullptr)
	{
		SetActionResult(statecall, false);
		return;
	}
	if (P_Thing_Warp(self, reference, xofs, yofs, zofs, angle, flags, heightoffset, radiusoffset, pitch))
	{
		// A successful warp is reported either by the jump or by a true result, never by both:
		// with a success state the result is false.
		if (success_state != nullptr)
		{
			SetActionResult(statecall, false);
			DoJump(self, CallingState, success_state, statecall);
		}
		else
		{
			SetActionResult(statecall, true);
		}
	}
	else
	{
		SetActionResult(statecall, false);
	}
}

//==========================================================================
//
// Teleport to special spots
//
//==========================================================================

enum
{
	// Passed to P_TeleportMove, and so tried before TF_FORCED comes into play.
	TF_TELEFRAG = 0x1,
	TF_RANDOMDECIDE = 0x2,
	// If the normal move is refused, the actor is put at the spot regardless.
	TF_FORCED = 0x4,
	TF_KEEPVELOCITY = 0x8,
	TF_KEEPANGLE = 0x10,
	TF_USESPOTZ = 0x20,
	TF_NOSRCFOG = 0x40,
	TF_NODESTFOG = 0x80,
	// Uses the actor's own fogs and takes precedence over the fog class argument, which may then
	// be null.
	TF_USEACTORFOG = 0x100,
	TF_NOJUMP = 0x200,
	TF_OVERRIDE = 0x400,
	TF_SENSITIVEZ = 0x800,
};

// Sends the chosen actor to a spot picked by class and distance. Refusals come first, then the
// move, then fog, height, angle and velocity, and last the state jump, which is made by the caller
// even when another actor was moved.
DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_Teleport)
{
	FState *teleport_state = EvalExpressionState(ParameterIndex, stateowner);
	const PClass *target_type = EvalExpressionClass(ParameterIndex + 1, self);
	const PClass *fog_type = EvalExpressionClass(ParameterIndex + 2, self);
	int flags = EvalExpressionI(ParameterIndex + 3, self);
	fixed_t mindist = EvalExpressionFix(ParameterIndex + 4, self);
	fixed_t maxdist = EvalExpressionFix(ParameterIndex + 5, self);
	int ptr = EvalExpressionI(ParameterIndex + 6, self);

	AActor *ref = COPY_AAPTR(self, ptr);
	if (ref == nullptr)
	{
		SetActionResult(statecall, false);
		return;
	}
	if ((ref->flags2 & MF2_NOTELEPORT) && !(flags & TF_OVERRIDE))
	{
		SetActionResult(statecall, false);
		return;
	}
	if (flags & TF_RANDOMDECIDE)
	{
		static const BYTE chance[] = { 192, 120, 120, 120, 64, 64, 32, 16, 0 };
		// An eighth of the spawn health is one step of the table, and at least 1 so that the
		// division holds for spawn health below 8. With spawn health 800 and health 250 the index
		// is 2, chance 120 in 256; at full health it is 8, chance 0. Negative health becomes huge
		// when unsigned and is capped to 8 as well.
		int spawnhealth = ref->SpawnHealth() / 8;
		unsigned chanceindex = unsigned(ref->health) / unsigned(spawnhealth > 1 ? spawnhealth : 1);
		if (chanceindex > 8)
		{
			chanceindex = 8;
		}
		if (pr_teleport() >= chance[chanceindex])
		{
			// Deciding against the teleport leaves the action result untouched, unlike the
			// failures around it.
			return;
		}
	}
	if (target_type == nullptr)
	{
		target_type = PClass::FindClass("BossSpot");
	}
	AActor *spot = DSpotState::GetSpotState()->GetSpotWithMinMaxDistance(target_type, ref->X(), ref->Y(), mindist,
		maxdist);
	if (spot == nullptr)
	{
		SetActionResult(statecall, false);
		return;
	}
	if (flags & TF_SENSITIVEZ)
	{
		// Refuses a spot where the actor would not fit, instead of adjusting the height as below.
		// With the floor at 0, the ceiling at 48 and a height of 56, the teleport fails.
		fixed_t posz = (flags & TF_USESPOTZ) ? spot->Z() : spot->floorz;
		if (spot->ceilingz < posz + ref->height || posz < spot->floorz)
		{
			SetActionResult(statecall, false);
			return;
		}
	}

	// Kept before the move, because the source fog appears at the old position.
	fixedvec3 prev = ref->Pos();
	fixed_t aboveFloor = spot->Z() - spot->floorz;
	fixed_t finalz = spot->floorz + aboveFloor;
	// Lowers the target height until the actor's top meets the ceiling: spot at 100, ceiling at
	// 128 and height 56 give 72.
	if (spot->Z() + ref->height > spot->ceilingz)
	{
		finalz = spot->ceilingz - ref->height;
	}
	else if (spot->Z() < spot->floorz)
	{
		finalz = spot->floorz;
	}

	bool teleported = P_TeleportMove(ref, spot->X(), spot->Y(), finalz, (flags & TF_TELEFRAG) != 0, true);
	if (!teleported && (flags & TF_FORCED))
	{
		ref->SetOrigin(spot->X(), spot->Y(), finalz);
		teleported = true;
	}
	if (teleported)
	{
		if (fog_type != nullptr || (flags & TF_USEACTORFOG))
		{
			if (!(flags & TF_NOSRCFOG))
			{
				if (flags & TF_USEACTORFOG)
				{
					P_SpawnTeleportFog(ref, prev, true, true);
				}
				else
				{
					AActor *fog = Spawn(fog_type, prev, ALLOW_REPLACE);
					if (fog != nullptr)
					{
						fog->target = ref;
					}
				}
			}
			if (!(flags & TF_NODESTFOG))
			{
				if (flags & TF_USEACTORFOG)
				{
					P_SpawnTeleportFog(ref, ref->Pos(), false, true);
				}
				else
				{
					// Spawned before SetZ below, so this fog takes the height used for the move,
					// not the final one.
					AActor *fog = Spawn(fog_type, ref->Pos(), ALLOW_REPLACE);
					if (fog != nullptr)
					{
						fog->target = ref;
					}
				}
			}
		}
		// The resting height is chosen afresh here: the spot's own with TF_USESPOTZ, otherwise the
		// floor under the actor at its new place.
		ref->SetZ((flags & TF_USESPOTZ) ? spot->Z() : ref->floorz);
		if (!(flags & TF_KEEPANGLE))
		{
			ref->angle = spot->angle;
		}
		if (!(flags & TF_KEEPVELOCITY))
		{
			ref->velx = ref->vely = ref->velz = 0;
		}
		if (!(flags & TF_NOJUMP))
		{
			// Set before the state lookup, so a completed teleport reports false whenever jumping
			// is allowed, even if no state is found. With TF_NOJUMP the line at the end reports
			// true.
			SetActionResult(statecall, false);
			if (teleport_state == nullptr)
			{
				// The actor's own "Teleport" state, when it has one.
				teleport_state = self->FindState(FName("Teleport"));
				if (teleport_state == nullptr)
				{
					return;
				}
			}
			DoJump(self, CallingState, teleport_state, statecall);
			return;
		}
	}
	SetActionResult(statecall, teleported);
}
