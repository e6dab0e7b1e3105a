// Vertical movement and landing.

#include "p_zmove.h"
#include "m_clampint.h"
#include "actor.h"
#include "compatibility.h"
#include "d_player.h"
#include "a_sectoraction.h"
#include "g_level.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "textures.h"
#include "p_hitscan.h"
#include "p_xymove.h"
#include "m_fixed.h"
#include "p_interaction.h"
#include "p_3dfloors.h"
#include "s_sound.h"
#include "p_enemy.h"
#include "p_maputl.h"
#include "r_defs.h"
#include "r_sky.h"
#include "templates.h"
#include "p_user.h"
#include "m_random.h"
#include "p_terrain.h"
#include "p_water.h"
#include "tables.h"
#include "d_protocol.h"
#include "dobject.h"
#include "dobjtype.h"
#include "info.h"
#include "tarray.h"
#include "tflags.h"

// Moves an actor vertically for one tic and settles what happens when it meets the floor or the
// ceiling. P_ZMovement drives this: it adds velz, then applies gravity, water and floating, then
// handles the floor, and last the ceiling. The helpers share velz, which must keep the speed of
// the fall until splash, damage and sounds have read it. The rest covers charging actors that slam
// into something and the angle at which missiles are reflected, which draws on the random stream
// below.
static FRandom pr_reflect("Reflect");


// Internal flag bits the definitions cannot set.
enum
{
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
	// With a sector and actor gravity of 1, 800 * 81.92 = 65536, which is FRACUNIT. A sector
	// gravity of 0.5 gives 32768.
	return ClampToInt(g * 81.92);
}

// Hook that P_ZMovement calls on a landing with downward speed, before velz is cleared. The base
// class does nothing.
void AActor::HitFloor()
{
}

// Puts a dead actor that reached the floor into its crash state. P_ZMovement calls this in every
// tic the body ends on the floor, so MF3_CRASHDONE has to stop the repeats.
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
		// The search goes from the most specific label to the plainest: extreme with damage type,
		// damage type alone, then extreme or plain Crash by health.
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
	// The flag below is set even if no state was found, so the search is not run again in the next
	// tic.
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
	// The limits keep the speed between almost nothing and 20 units a tic: mass 100 gives -0x8000,
	// half a unit down, and mass 4000 gives -20 units.
	int mass = mo->Mass < 1 ? 1 : mo->Mass > 4000 ? 4000 : mo->Mass;
	return fixed_t(int64_t(-0x8000) * mass / 100);
}

// The sectors the actor's floor and ceiling heights come from.
static sector_t *FloorSector(AActor *mo)
{
	return mo->floorSourceSector != nullptr ? mo->floorSourceSector : mo->Sector;
}

static sector_t *CeilingSector(AActor *mo)
{
	return mo->ceilingSourceSector != nullptr ? mo->ceilingSourceSector : mo->Sector;
}

// oldfloorz is the floor height from before the horizontal move, as P_XYMovement returns it. It is
// needed to notice that the actor has just left a ledge. Paths that may destroy or explode the
// actor return at once, so nothing after them touches it.
void P_ZMovement(AActor *mo, fixed_t oldfloorz)
{
	fixed_t oldz = mo->z;
	fixed_t grav = mo->GetGravity();
	player_t *player = mo->player;
	bool ownbody = player != nullptr && player->mo == mo;
	bool predicting = player != nullptr && P_PlayerIsPredicting(player);

	// Squat on landing: the view dips by as much as the body sank into the floor.
	if (ownbody && mo->z < mo->floorz)
	{
		player->viewHeight -= mo->floorz - mo->z;
		player->viewHeightDelta = player->GetDeltaViewHeight();
	}

	mo->AddZ(mo->velz);

	// Gravity comes after the move, so the speed it adds here first shows in the next tic's
	// position.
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
					// Sink speeds are negative, so this subtraction brakes the fall, by 8 units a
					// tic at most. With mass 100, a fall of -3 units becomes -2, before water
					// friction.
					mo->velz -= MAX(sinkspeed * 2, -8 * FRACUNIT);
					if (mo->velz > sinkspeed)
					{
						mo->velz = sinkspeed;
					}
				}
				else if (mo->velz > sinkspeed)
				{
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
				// Gravity may not push the player past the sink speed, but a faster dive keeps its
				// speed: from rest the result is -0x8000, from -2 units it stays -2.
				mo->velz = MIN(startvelz, sinkspeed);
			}
			else
			{
				// Only an eighth of the gravity counts here: rising at 2 units under a gravity of
				// 1 leaves 1.875. While the player presses a move, no gravity was added and velz
				// stays as it was.
				mo->velz = startvelz + ((mo->velz - startvelz) >> 3);
			}
		}
	}

	// Maps made for the bob of the third game keep their bobbing items at the placed height.
	if (mo->special1 > 0 && (mo->flags2 & MF2_FLOATBOB) && (ib_compatflags & BCOMPATF_FLOATBOB))
	{
		mo->SetZ(mo->floorz + mo->special1);
	}

	// Floating monsters drift towards their target's height.
	if ((mo->flags & MF_FLOAT) && !(mo->flags2 & MF2_DORMANT) && mo->target != nullptr
		&& !(mo->flags & (MF_SKULLFLY | MF_INFLOAT)))
	{
		fixed_t dist = P_AproxDistance(mo->x - mo->target->x, mo->y - mo->target->y);
		fixed_t delta = mo->target->z + (mo->height >> 1) - mo->z;
		// Height is adjusted only when the target is near compared with the height difference: 64
		// units too high or too low counts within a distance of 192.
		if (delta < 0 && dist < -(delta * 3))
		{
			mo->AddZ(-mo->FloatSpeed);
		}
		else if (delta > 0 && dist < delta * 3)
		{
			mo->AddZ(mo->FloatSpeed);
		}
	}

	// Flying players bob gently in the air and lose their climb or dive little by little.
	if (player != nullptr && (mo->flags & MF_NOGRAVITY) && mo->z > mo->floorz)
	{
		if (!mo->IsNoClip2())
		{
			mo->AddZ(finesine[(level.maptime * 102) & FINEMASK] / 8);
		}
		mo->velz = FixedMul(mo->velz, 0xEB00);
	}

	if (mo->waterlevel != 0 && !(mo->flags & MF_NOGRAVITY))
	{
		mo->velz = FixedMul(mo->velz, mo->Sector->friction);
	}

	if (mo->z <= mo->floorz)
	{
		if (!predicting && mo->Sector->SecActTarget != nullptr
			&& mo->Sector->floorplane.ZatPoint(mo->x, mo->y) == mo->floorz)
		{
			P_TriggerSectorActions(mo->Sector, mo, SECSPAC_HitFloor);
		}
		P_CheckFor3DFloorHit(mo);
	}
	// Tested again because the sector actions and the 3D floor check may have changed the actor's
	// position.
	if (mo->z <= mo->floorz)
	{
		if ((mo->flags & MF_MISSILE) && !(mo->flags & MF_NOCLIP))
		{
			// Must come before the bounce: FloorBounceMissile looks for liquid only when z is at
			// or below floorz.
			mo->SetZ(mo->floorz);
			if (mo->BounceFlags & BOUNCE_ONFLOORS)
			{
				mo->FloorBounceMissile(FloorSector(mo)->floorplane);
				return;
			}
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
		if ((mo->BounceFlags & BOUNCE_QVBBOUNCER) && mo->velz != 0)
		{
			mo->FloorBounceMissile(FloorSector(mo)->floorplane);
		}
		// 0x170000 is 23 units a tic. The test needs the speed before the landing below clears it.
		if ((mo->flags3 & MF3_ISMONSTER) && mo->velz < -0x170000)
		{
			P_MonsterFallingDamage(mo);
		}
		mo->SetZ(mo->floorz);
		if (mo->velz < 0)
		{
			// velz is cleared only at the end of this block, since P_HitFloor, the ice test and
			// PlayerLandedOnThing all read the falling speed.
			P_HitFloor(mo);
			if (mo->DamageType == NAME_Ice && mo->velz < -8 * FRACUNIT)
			{
				// A frozen corpse that falls hard shatters at once.
				mo->tics = 1;
				mo->velx = mo->vely = mo->velz = 0;
				return;
			}
			mo->HitFloor();
			if (player != nullptr)
			{
				// No jumping again at once after a jump or a hard landing.
				if (player->jumpTics < 0 || mo->velz < -8 * FRACUNIT)
				{
					player->jumpTics = 7;
				}
				if (mo->velz < -8 * FRACUNIT && !(mo->flags & MF_NOGRAVITY))
				{
					PlayerLandedOnThing(mo, nullptr);
				}
			}
			mo->velz = 0;
		}
		if (mo->flags & MF_SKULLFLY)
		{
			mo->velz = -mo->velz;
		}
		mo->Crash();
	}

	if (mo->flags2 & MF2_FLOORCLIP)
	{
		mo->AdjustFloorClip();
	}

	if (mo->Top() > mo->ceilingz)
	{
		if (!predicting && mo->Sector->SecActTarget != nullptr
			&& mo->Sector->ceilingplane.ZatPoint(mo->x, mo->y) == mo->ceilingz)
		{
			P_TriggerSectorActions(mo->Sector, mo, SECSPAC_HitCeiling);
		}
		P_CheckFor3DCeilingHit(mo);
	}
	if (mo->Top() > mo->ceilingz)
	{
		mo->SetZ(mo->ceilingz - mo->height);
		if (mo->BounceFlags & BOUNCE_ONCEILINGS)
		{
			mo->FloorBounceMissile(CeilingSector(mo)->ceilingplane);
			return;
		}
		if (mo->flags & MF_SKULLFLY)
		{
			// Reversed before the test below, so a skull rising at 5 units leaves at -5 instead of
			// being stopped.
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
	// Missiles that returned from the floor or ceiling handling above do not get here.
	P_CheckFakeFloorTriggers(mo, oldz);
}

// Expects velz to hold the landing speed still. onmobj is the actor landed on, null for the floor.
void PlayerLandedOnThing(AActor *mo, AActor *onmobj)
{
	player_t *player = mo->player;
	if (player == nullptr)
	{
		return;
	}
	if (player->mo == mo)
	{
		// The view dips by an eighth of the landing speed and then recovers.
		player->viewHeightDelta = mo->velz >> 3;
	}
	// Prediction changes only the view; damage and sounds are left to the real tic.
	if (P_PlayerIsPredicting(player))
	{
		return;
	}
	P_FallingDamage(mo);
	// Health is tested after the falling damage, which may have killed the player.
	if (player->morphTimer != 0 || mo->health <= 0)
	{
		return;
	}
	bool grunted = false;
	fixed_t gruntspeed = mo->IsKindOf(RUNTIME_CLASS(APlayerPawn)) ? static_cast<APlayerPawn *>(mo)->GruntSpeed : 0;
	if (mo->velz < -gruntspeed)
	{
		S_Sound(mo, CHAN_VOICE, "*grunt", 1, ATTN_NORM);
		grunted = true;
	}
	// Landing on an actor gives -1, so the liquid test fails and the terrain below does not
	// silence the landing sound.
	int terrain = onmobj == nullptr ? P_GetThingFloorType(mo) : -1;
	if (terrain >= 0 && unsigned(terrain) < Terrains.Size() && Terrains[terrain].liquid)
	{
		return;
	}
	if (grunted && S_AreSoundsEquivalent(mo, "*grunt", "*land"))
	{
		return;
	}
	S_Sound(mo, CHAN_AUTO, "*land", 1, ATTN_NORM);
}

bool AActor::SpecialBlastHandling(AActor *, fixed_t)
{
	return true;
}

int AActor::SpecialMissileHit(AActor *)
{
	return -1;
}

// Ends a charge against thing and deals the damage. A dead or dormant charger only stops. The
// result is false on every path.
bool AActor::Slam(AActor *thing)
{
	flags &= ~MF_SKULLFLY;
	velx = vely = velz = 0;
	if (health <= 0)
	{
		return false;
	}
	if (flags2 & MF2_DORMANT)
	{
		SetIdle();
		tics = -1;
		return false;
	}
	int damage = GetMissileDamage(7, 1);
	int newdam = P_DamageMobj(thing, this, this, damage, NAME_Melee, 0);
	P_TraceBleed(newdam > 0 ? newdam : damage, thing, this);
	// The charger may have died of what it hit.
	if (health <= 0)
	{
		return false;
	}
	if (SeeState != nullptr)
	{
		SetState(SeeState);
	}
	else
	{
		SetIdle();
	}
	return false;
}

// Changes angle to the direction of the reflected missile. True means the reflector refuses, and
// ReflectMissile then lets the missile explode.
bool AActor::AdjustReflectionAngle(AActor *thing, angle_t &angle)
{
	if (flags2 & MF2_DONTREFLECT)
	{
		return true;
	}
	if (thing->flags7 & MF7_THRUREFLECT)
	{
		return false;
	}
	if (thing->flags4 & MF4_SHIELDREFLECT)
	{
		// A shield only turns back what comes from the front.
		angle_t off = angle - thing->angle;
		// Folds the offset so that left and right count alike: 0xF0000000 becomes 0x10000000.
		if (int(off) < 0)
		{
			off = 0u - off;
		}
		// The shifted value counts 256ths of a circle, about 1.4 degrees each, so the limit lies
		// near 65 degrees: 60 degrees gives 42 and passes, 70 gives 49 and is refused.
		if ((off >> 24) > 45 || thing->GetClass()->TypeName == FName("HolySpirit"))
		{
			return true;
		}
		if (pr_reflect() < 128)
		{
			angle += ANGLE_45;
		}
		else
		{
			angle -= ANGLE_45;
		}
	}
	else if (thing->flags4 & MF4_DEFLECT)
	{
		if (pr_reflect() < 128)
		{
			angle += ANGLE_45;
		}
		else
		{
			angle -= ANGLE_45;
		}
	}
	else
	{
		// A random turn of -8 to +7 degrees.
		angle += angle_t((pr_reflect() % 16) - 8) * 0xB60B60;
	}
	// This turns the missile itself and leaves the angle parameter alone; ReflectMissile works out
	// the velocity for this case on its own.
	if (thing->flags7 & MF7_AIMREFLECT)
	{
		AActor *aim = target != nullptr ? target.Get() : thing->target.Get();
		if (aim != nullptr)
		{
			A_Face(this, aim, 0, ANGLE_270);
		}
	}
	return false;
}
