// Vertical movement and landing.

#include "p_zmove.h"
#include "actor.h"
#include "c_cvars.h"
#include "d_player.h"
#include "g_level.h"
#include "p_awaiting.h"
#include "p_maputl.h"
#include "r_defs.h"
#include "r_sky.h"
#include "templates.h"
#include "p_user.h"


// Internal flag bits the definitions cannot set.
enum
{
	// Set once Crash has run for a corpse, so that later landings leave its state alone.
	MF3_CRASHDONE = 0x200000,
};

fixed_t AActor::GetGravity() const
{
	if (flags & MF_NOGRAVITY)
	{
		return 0;
	}
	// The level's gravity of 800 (the default) gives one unit a tic squared. The product is
	// formed in single precision, as saved games and demos expect.
	float g = level.gravity * Sector->gravity * float(gravity / 65536.);
	// With level gravity 400, an actor factor of 0.5 and a sector factor of 1 this is 200 * 81.92
	// = 16384, a quarter unit.
	return fixed_t(g * 81.92);
}

void AActor::HitFloor()
{
}

// P_ZMovement calls this for actors at rest on the floor too, so living actors and corpses already
// handled must drop out early.
void AActor::Crash()
{
	if (flags6 & MF6_DONTCORPSE)
	{
		return;
	}
	if (!((flags & MF_CORPSE) || (flags6 & MF6_KILLED))
		|| (flags3 & ActorFlags3::FromInt(MF3_CRASHDONE)) || (flags & MF_ICECORPSE))
	{
		return;
	}
	FState *crashstate = nullptr;
	int gibhealth = GibHealth();
	if (DamageType != NAME_None)
	{
		// Most specific first: for an extreme Fire death Crash.Extreme.Fire, then Crash.Fire, then
		// the names without a damage type.
		if (health < gibhealth)
		{
			FName labels[] = { NAME_Crash, NAME_Extreme, FName(DamageType) };
			crashstate = FindState(3, labels, true);
		}
		if (crashstate == nullptr)
		{
			crashstate = FindState(NAME_Crash, FName(DamageType), true);
		}
	}
	if (crashstate == nullptr)
	{
		crashstate = health < gibhealth ? FindState(NAME_Crash, NAME_Extreme) : FindState(NAME_Crash);
	}
	if (crashstate != nullptr)
	{
		SetState(crashstate);
	}
	// Chosen once per death.
	flags3 |= ActorFlags3::FromInt(MF3_CRASHDONE);
}

void P_MonsterFallingDamage(AActor *mo)
{
	if (!(level.flags2 & LEVEL2_MONSTERFALLINGDAMAGE))
	{
		return;
	}
	if (mo->floorSourceSector != nullptr && (mo->floorSourceSector->Flags & SECF_NOFALLINGDAMAGE))
	{
		return;
	}
	P_DamageMobj(mo, nullptr, nullptr, 1000000, NAME_Falling, 0);
}

// The sink speed of an actor in water: items float or sink slowly, the rest by their mass.
static fixed_t SinkSpeed(const AActor *mo)
{
	if ((mo->flags & MF_SPECIAL) && !(mo->flags3 & MF3_ISMONSTER))
	{
		return (mo->flags & MF_DROPPED) ? -0x1000 : 0;
	}
	int mass = mo->Mass < 1 ? 1 : mo->Mass > 4000 ? 4000 : mo->Mass;
	// Mass 100 sinks at half a unit a tic, the cap of 4000 at 20 units.
	return fixed_t(int64_t(-0x8000) * mass / 100);
}

// The position moves by the old velz first, then gravity and water set velz for the next tic, and
// floor and ceiling contacts come last. mo may be destroyed or exploded on return, so callers must
// check before using it.
void P_ZMovement(AActor *mo, fixed_t oldfloorz)
{
	fixed_t oldz = mo->z;
	fixed_t grav = mo->GetGravity();

	mo->AddZ(mo->velz);

	if (mo->z > mo->floorz && !(mo->flags & MF_NOGRAVITY))
	{
		fixed_t startvelz = mo->velz;
		bool swimming = mo->player != nullptr && (mo->player->cmd.ucmd.forwardmove | mo->player->cmd.ucmd.sidemove);
		if (mo->waterlevel == 0 || (mo->player != nullptr && !swimming))
		{
			// Walking off a ledge: the first tic falls twice as hard.
			if (mo->velz == 0 && oldfloorz > mo->floorz && mo->z == oldfloorz)
			{
				mo->velz -= grav + grav;
			}
			else
			{
				mo->velz -= grav;
			}
		}
		if (mo->player == nullptr)
		{
			if (mo->waterlevel >= 1)
			{
				fixed_t sinkspeed = SinkSpeed(mo);
				if (mo->velz < sinkspeed)
				{
					// Subtracting a negative brakes the fall: at mass 100 a velz of -3 becomes -2,
					// and -1 stops at the sink speed of -0.5.
					mo->velz -= MAX(sinkspeed * 2, -8 * FRACUNIT);
					if (mo->velz > sinkspeed)
					{
						mo->velz = sinkspeed;
					}
				}
				else if (mo->velz > sinkspeed)
				{
					// Gains a third of the sink speed a tic, 0 to about -0.17 at mass 100. A
					// pickup not dropped has a sink speed of 0 and is left alone.
					mo->velz = startvelz + MAX(sinkspeed / 3, -8 * FRACUNIT);
					if (mo->velz < sinkspeed)
					{
						mo->velz = sinkspeed;
					}
				}
			}
		}
		else if (mo->waterlevel > 1)
		{
			fixed_t sinkspeed = -0x8000;
			if (mo->velz < sinkspeed)
			{
				// Undoes this tic's gravity but never leaves less than half a unit of sinking:
				// with gravity 1, -3 stays -3 and 0 becomes -0.5.
				mo->velz = MIN(startvelz, sinkspeed);
			}
			else
			{
				mo->velz = startvelz + ((mo->velz - startvelz) >> 3);
			}
		}
	}

	// Floating monsters drift towards their target's height.
	if ((mo->flags & MF_FLOAT) && !(mo->flags2 & MF2_DORMANT) && mo->target != nullptr
		&& !(mo->flags & (MF_SKULLFLY | MF_INFLOAT)))
	{
		fixed_t dist = P_AproxDistance(mo->x - mo->target->x, mo->y - mo->target->y);
		fixed_t delta = mo->target->z + (mo->height >> 1) - mo->z;
		// Drifts only when the target is steep enough below: 40 units lower needs it within 120.
		if (delta < 0 && dist < -(delta * 3))
		{
			mo->AddZ(-mo->FloatSpeed);
		}
		else if (delta > 0 && dist < delta * 3)
		{
			mo->AddZ(mo->FloatSpeed);
		}
	}

	if (mo->waterlevel != 0 && !(mo->flags & MF_NOGRAVITY))
	{
		mo->velz = FixedMul(mo->velz, mo->Sector->friction);
	}

	if (mo->z <= mo->floorz)
	{
		if ((mo->flags & MF_MISSILE) && !(mo->flags & MF_NOCLIP))
		{
			mo->SetZ(mo->floorz);
			if (mo->flags3 & MF3_NOEXPLODEFLOOR)
			{
				P_HitFloor(mo);
				mo->velz = 0;
				return;
			}
			if (mo->flags3 & MF3_FLOORHUGGER)
			{
				return;
			}
			if (FTextureID(mo->floorTex) == skyflatnum && !(mo->flags3 & MF3_SKYEXPLODE))
			{
				// Missiles vanish into the sky.
				mo->Destroy();
				return;
			}
			P_HitFloor(mo);
			P_ExplodeMissile(mo, nullptr, nullptr);
			return;
		}
		if ((mo->flags3 & MF3_ISMONSTER) && mo->velz < -0x170000)
		{
			P_MonsterFallingDamage(mo);
		}
		mo->SetZ(mo->floorz);
		// Gravity acts only above the floor, so a resting actor keeps velz 0 and does not land
		// again.
		if (mo->velz < 0)
		{
			P_HitFloor(mo);
			if (mo->DamageType == NAME_Ice && mo->velz < -8 * FRACUNIT)
			{
				// A frozen corpse that falls hard shatters at once.
				mo->tics = 1;
				mo->velx = mo->vely = mo->velz = 0;
				return;
			}
			mo->HitFloor();
			// P_FallingDamage is handed only the actor, so this must come before velz is cleared.
			if (mo->player != nullptr && mo->velz < -8 * FRACUNIT && !(mo->flags & MF_NOGRAVITY))
			{
				PlayerLandedOnThing(mo, nullptr);
			}
			mo->velz = 0;
		}
		if (mo->flags & MF_SKULLFLY)
		{
			mo->velz = -mo->velz;
		}
		mo->Crash();
	}

	// Runs after the floor has set z, since AdjustFloorClip looks for floors exactly at that
	// height.
	if (mo->flags2 & MF2_FLOORCLIP)
	{
		mo->AdjustFloorClip();
	}

	if (mo->Top() > mo->ceilingz)
	{
		mo->SetZ(mo->ceilingz - mo->height);
		// Turned first, so the downward rebound survives the test for upward speed.
		if (mo->flags & MF_SKULLFLY)
		{
			mo->velz = -mo->velz;
		}
		if (mo->velz > 0)
		{
			mo->velz = 0;
		}
		if ((mo->flags & MF_MISSILE) && !(mo->flags & MF_NOCLIP))
		{
			if (mo->flags3 & MF3_CEILINGHUGGER)
			{
				return;
			}
			if (FTextureID(mo->ceilingTex) == skyflatnum && !(mo->flags3 & MF3_SKYEXPLODE))
			{
				mo->Destroy();
				return;
			}
			P_ExplodeMissile(mo, nullptr, nullptr);
			return;
		}
	}
	(void)oldz;
}

// The second actor is not looked at, so landing on plain floor can pass null.
void PlayerLandedOnThing(AActor *mo, AActor *)
{
	if (mo->player == nullptr)
	{
		return;
	}
	P_FallingDamage(mo);
}
