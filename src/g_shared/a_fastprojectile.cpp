// Fast projectiles.
#include "a_fastprojectile.h"

#include "g_level.h"
#include "info.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "textures.h"
#include "b_bot.h"
#include "p_map.h"
#include "p_xymove.h"
#include "r_defs.h"
#include "r_sky.h"
#include "dobjtype.h"
#include "tflags.h"

// Moves a missile through one tic in a power-of-two number of equal sub-steps, then advances its
// states. Tick takes the step count from FastProjectileShift, makes each sideways move before the
// vertical one, and calls Effect at even intervals for the trail. The steps share one
// FCheckPosition, which holds the actors ripped so far. An impact or removal during a move ends
// the tic before the states are reached.
IMPLEMENT_CLASS(AFastProjectile)

namespace
{

// The line special that makes a wall a horizon.
enum { Line_Horizon = 9 };
// The seventh flag word's bit of an actor whose first state's action waits for its first tic.
enum { MF7_NODELAYPENDING = 0x8 };

// A blocked move into a sky ceiling (or through a horizon line) loses the projectile silently.
bool HitSkyOrHorizon(AActor *mo, const FCheckPosition &tm)
{
	line_t *line = tm.ceilingLimitLine;
	if (line != nullptr && line->backsector != nullptr
		&& line->backsector->GetTexture(sector_t::ceiling) == skyflatnum
		&& mo->Z() >= line->backsector->ceilingplane.ZatPoint(mo->X(), mo->Y()))
	{
		return true;
	}
	return mo->BlockedByLine != nullptr && mo->BlockedByLine->special == Line_Horizon;
}

}

// With radius 8 and velx 100 units, a shift of 3 gives steps of 12.5, which is too long, so 4 is
// returned: 16 steps of 6.25.
int FastProjectileShift(fixed_t radius, fixed_t velx, fixed_t vely)
{
	int shift = 3;
	if (radius > 0)
	{
		// Unsigned, so that the most negative speed has a size too.
		const uint32_t ax = velx < 0 ? 0u - uint32_t(velx) : uint32_t(velx);
		const uint32_t ay = vely < 0 ? 0u - uint32_t(vely) : uint32_t(vely);
		const uint32_t r = uint32_t(radius);
		while (shift < MaxFastProjectileShift && (ax >> shift > r || ay >> shift > r))
		{
			shift++;
		}
	}
	return shift;
}

void AFastProjectile::Tick()
{
	if (state == nullptr)
	{
		Destroy();
		return;
	}
	// Recorded before the freeze test, so a frozen projectile's start is still its present place.
	TicStartX = X();
	TicStartY = Y();
	TicStartZ = Z();
	TicStartAngle = angle;
	fixed_t oldz = Z();

	if (!(flags5 & MF5_NOTIMEFREEZE))
	{
		if (bglobal.freezeBots || (level.flags2 & LEVEL2_FROZEN))
		{
			return;
		}
	}

	// The record is made once and reused by every step.
	FCheckPosition tm(!!(flags2 & MF2_RIPPER));

	const int shift = FastProjectileShift(radius, velx, vely);
	const int count = 1 << shift;

	if (velx != 0 || vely != 0 || velz != 0 || Z() != floorz)
	{
		const fixed_t xfrac = velx >> shift;
		const fixed_t yfrac = vely >> shift;
		const fixed_t zfrac = velz >> shift;
		const bool sideways = xfrac != 0 || yfrac != 0;
		int ripcount = count >> 3;
		for (int i = 0; i < count; i++)
		{
			if (sideways)
			{
				// With 16 steps the count starts at 2, so every second step clears the ripped
				// list, letting a ripper hit the same actor again, and ends in Effect.
				if (--ripcount <= 0)
				{
					tm.rippedActors.Clear();
				}
				if (!P_TryMove(this, X() + xfrac, Y() + yfrac, true, nullptr, tm))
				{
					if (!(flags3 & MF3_SKYEXPLODE) && HitSkyOrHorizon(this, tm))
					{
						Destroy();
						return;
					}
					P_ExplodeMissile(this, BlockedByLine, BlockedByActor);
					return;
				}
				// A line crossed on the way may have removed it.
				if (ObjectFlags & OF_EuthanizeMe)
				{
					return;
				}
			}
			// The height changes without a collision test of its own; the floor and ceiling tests
			// below catch an overshoot and pull it back to the surface.
			SetZ(Z() + zfrac);
			UpdateWaterLevel(oldz);
			oldz = Z();
			if (Z() <= floorz)
			{
				if (FTextureID(floorTex) == skyflatnum && !(flags3 & MF3_SKYEXPLODE))
				{
					Destroy();
					return;
				}
				SetZ(floorz);
				P_HitFloor(this);
				P_ExplodeMissile(this, nullptr, nullptr);
				return;
			}
			if (Z() + height > ceilingz)
			{
				if (FTextureID(ceilingTex) == skyflatnum && !(flags3 & MF3_SKYEXPLODE))
				{
					Destroy();
					return;
				}
				SetZ(ceilingz - height);
				P_ExplodeMissile(this, nullptr, nullptr);
				return;
			}
			if (sideways && ripcount <= 0)
			{
				ripcount = count >> 3;
				Effect();
			}
		}
	}

	if ((flags7 & ActorFlags7::FromInt(MF7_NODELAYPENDING)) && !(flags2 & MF2_DORMANT))
	{
		// Cleared before the call so that the action runs once; a dormant actor keeps the bit for
		// later.
		flags7 &= ~ActorFlags7::FromInt(MF7_NODELAYPENDING);
		if (state->GetNoDelay() && state->CallAction(this, this) && (ObjectFlags & OF_EuthanizeMe))
		{
			return;
		}
	}

	if (tics != -1)
	{
		if (tics > 0)
		{
			tics--;
		}
		while (tics == 0)
		{
			if (!SetState(state->GetNextState()))
			{
				return;
			}
		}
	}
}

void AFastProjectile::Effect()
{
	FName name = ENamedName(GetClass()->Meta.GetMetaInt(ACMETA_MissileName, NAME_None));
	if (name == NAME_None)
	{
		return;
	}
	// The floor clamp comes before the missile height is added: Z 5 over floor 0 gives -3, held at
	// 0, and a missile height of 4 then puts the trail at 4.
	fixed_t hitz = Z() - 8 * FRACUNIT;
	if (hitz < floorz)
	{
		hitz = floorz;
	}
	hitz += GetClass()->Meta.GetMetaFixed(ACMETA_MissileHeight);
	const PClass *trail = PClass::FindClass(name);
	if (trail != nullptr && trail->Defaults != nullptr)
	{
		AActor *act = Spawn(trail, X(), Y(), hitz, ALLOW_REPLACE);
		if (act != nullptr)
		{
			act->angle = angle;
		}
	}
}
