// The fourth game's player weapons. Their spread shrinks with the wielder's accuracy (every 20
// points halve it), the dagger grows with stamina, and a stab that others see puts them on alert.

#include "a_kestelweapons.h"
#include "a_spectral.h"

#include <math.h>
#include <stdint.h>
#include <algorithm>

#include "thingdef.h"
#include "thingdef_codeptr.h"
#include "thingdef_exp.h"

#include "a_artifacts.h"
#include "a_pickups.h"
#include "actor.h"
#include "d_player.h"
#include "info.h"
#include "m_random.h"
#include "p_attack.h"
#include "basictypes.h"
#include "name.h"
#include "m_fixed.h"
#include "p_blood.h"
#include "p_enemy.h"
#include "p_hitscan.h"
#include "p_interaction.h"
#include "p_missile.h"
#include "p_pspr.h"
#include "p_sight.h"
#include "p_xymove.h"
#include "r_defs.h"
#include "r_state.h"
#include "s_sound.h"
#include "tables.h"
#include "dobjtype.h"
#include "tflags.h"

// Fires the weapons from their states and carries on with what they launch. A typical shot pays
// through UseKestelAmmo, turns the angle by a random amount, and then traces a line or spawns a
// missile; a failed payment ends the action before anything is launched. Missile spawning reads
// the shooter's own angle and position, so several actions change these for a moment and put them
// back. Missiles and flames then run their own actions and damage overrides, where target is the
// one who fired them.
static FRandom pr_jabdagger("JabDagger");
static FRandom pr_electric("FireElectric");
static FRandom pr_kestelgunshot("KestelGunShot");
static FRandom pr_minimissile("MiniMissile");
static FRandom pr_flamethrower("FlameThrower");
static FRandom pr_flamedie("FlameDie");
static FRandom pr_mauler1("Mauler1");
static FRandom pr_mauler2("Mauler2");
static FRandom pr_phburn("PhBurn");

IMPLEMENT_CLASS(APoisonBolt)
IMPLEMENT_CLASS(APhosphorousFire)

static const fixed_t DaggerRange = 80 * FRACUNIT;
static const fixed_t GunRange = 8192 * FRACUNIT;

// A signed value shifted left as the hardware would, without the undefined cases of a negative
// value or a count of 32 or more.
static int ShiftLeft(int value, int count)
{
	// A draw of -3 shifted by 18 gives -786432, which as an angle is a small turn the other way.
	// The mask makes a count of 33 act as 1.
	return int(uint32_t(value) << (count & 31));
}

static fixed_t Cos(angle_t angle)
{
	return finecosine[angle >> ANGLETOFINESHIFT];
}

static fixed_t Sin(angle_t angle)
{
	return finesine[angle >> ANGLETOFINESHIFT];
}

int KestelSpread(AActor *shooter, FRandom &rng, int s)
{
	int accuracy = shooter->accuracy;
	// The division drops the remainder, so accuracy 19 changes nothing and 20 takes one off the
	// shift. With s = 20 the widest shot is about 22.4 degrees off at accuracy 0 and 0.7 degrees
	// at 100.
	return ShiftLeft(rng.Random2(), s - accuracy * 5 / 100);
}

FState *KestelStateAfter(FState *state, int n)
{
	if (state == nullptr || n < 0)
	{
		return nullptr;
	}
	const PClass *owner = FState::StaticFindStateOwner(state);
	if (owner == nullptr || owner->ActorInfo == nullptr)
	{
		return nullptr;
	}
	const FActorInfo *info = owner->ActorInfo;
	ptrdiff_t index = state - info->ClassStates;
	// In an array of 10 states, index 7 may go 2 further to the last one, while 3 further is
	// refused.
	if (index < 0 || index + n >= ptrdiff_t(info->ClassStateCount))
	{
		return nullptr;
	}
	return state + n;
}

// The common ammunition rule: a player with a ready weapon pays for the current fire mode, and
// false stops the action. Without a player there is nothing to pay.
static bool UseKestelAmmo(AActor *self)
{
	AWeapon *weapon = ReadyWeapon(self);
	if (weapon == nullptr)
	{
		return true;
	}
	return weapon->DepleteAmmo(weapon->AltFireActive, true, -1);
}

static void PlayAttacking2(AActor *self)
{
	// Other actors have no such method, so callers can use this without checking what self is.
	if (self->IsKindOf(RUNTIME_CLASS(APlayerPawn)))
	{
		static_cast<APlayerPawn *>(self)->PlayAttacking2();
	}
}

// The tangent of the negated pitch for a lobbed grenade; pitches past the table are held at its ends.
static fixed_t PitchTangent(int pitch)
{
	// Level aim gives index 2048, the middle of the table, where the tangent is about 0. Looking
	// up 45 degrees is a negative pitch and gives 2048 + 1024 = 3072, a tangent of about 1.
	int index = 2048 - (pitch >> 19);
	index = std::clamp(index, 0, FINEANGLES / 2 - 1);
	return finetangent[index];
}

//==========================================================================
//
// Dagger
//
//==========================================================================

void P_DaggerAlert(AActor *attacker, AActor *victim)
{
	if (attacker == nullptr || victim == nullptr)
	{
		return;
	}
	// Only a living monster that has heard nothing and is not yet fighting can be surprised. The
	// flag set below makes a second stab at the same victim end here, so its comrades are alerted
	// once.
	if (victim->heardActor != nullptr || victim->health <= 0 || !(victim->flags3 & MF3_ISMONSTER)
		|| (victim->flags4 & MF4_INCOMBAT))
	{
		return;
	}
	victim->flags4 |= MF4_INCOMBAT;
	victim->target = attacker;
	FState *pain = victim->FindState(NAME_Pain, FName("Dagger"));
	if (pain != nullptr)
	{
		victim->SetState(pain);
	}
	if (victim->Sector == nullptr)
	{
		return;
	}
	AActor *next;
	for (AActor *looker = victim->Sector->thinglist; looker != nullptr; looker = next)
	{
		// Read before the looker changes state, since that can remove it from the list or destroy
		// it.
		next = looker->sectorNext;
		if (looker == victim || looker == attacker || looker->health <= 0
			|| !(looker->flags4 & MF4_SEESDAGGERS) || (looker->flags4 & MF4_INCOMBAT))
		{
			continue;
		}
		// Seeing either one is enough; a watcher is passed over only when both are hidden from it.
		if (!P_CheckSight(looker, attacker, 0) && !P_CheckSight(looker, victim, 0))
		{
			continue;
		}
		looker->target = attacker;
		if (looker->SeeSound != 0)
		{
			S_Sound(looker, CHAN_VOICE, looker->SeeSound, 1, ATTN_NORM);
		}
		// A watcher defined without a See state keeps its state instead of vanishing.
		KestelEnterState(looker, looker->SeeState);
		looker->flags4 |= MF4_INCOMBAT;
	}
}

// Aims along a slightly random angle, strikes, and uses the victim reported by the strike to
// choose the sound, turn the attacker and raise the alert. A miss leaves the attacker's angle as
// it was.
DEFINE_ACTION_FUNCTION(AActor, A_JabDagger)
{
	// Negative stamina stabs as none does: the modulus below must stay positive.
	int power = std::clamp(self->stamina / 10, 0, 10);
	// Stamina 0 gives 0 to 7 times 2, at most 14; stamina 100 gives 0 to 17 times 12, at most 204,
	// or 2040 with the strength power. A stab that connects can thus do no damage.
	int damage = (pr_jabdagger() % (power + 8)) * (power + 2);
	if (self->FindInventory(RUNTIME_CLASS(APowerStrength)) != nullptr)
	{
		damage *= 10;
	}
	angle_t angle = self->angle + angle_t(ShiftLeft(pr_jabdagger.Random2(), 18));
	AActor *aimed = nullptr;
	int pitch = P_AimLineAttack(self, angle, DaggerRange, &aimed);
	AActor *victim = nullptr;
	P_LineAttack(self, angle, DaggerRange, pitch, damage, NAME_Melee, FName("KestelSpark"), LAF_ISMELEEATTACK,
		&victim);
	if (victim != nullptr)
	{
		S_Sound(self, CHAN_WEAPON, (victim->flags & MF_NOBLOOD) ? "misc/metalhit" : "misc/meathit", 1, ATTN_NORM);
		self->angle = self->AngleTo(victim);
		self->flags |= MF_JUSTATTACKED;
		P_DaggerAlert(self, victim);
	}
	else
	{
		S_Sound(self, CHAN_WEAPON, "misc/swish", 1, ATTN_NORM);
	}
}

// Flags of A_AlertMonsters.
enum
{
	AMF_TARGETEMITTER = 1,		// self is the one heard
	AMF_TARGETNONPLAYER = 2,	// self's target is, even when it is no player
	AMF_EMITFROMTARGET = 4,		// the noise comes from the one heard
};

// Picks who is heard and where the noise starts, then passes both on with the distance limit.
// Flags add up: 6 makes self's target the one heard, player or not, with the noise coming from
// that target.
DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_AlertMonsters)
{
	fixed_t maxdist = EvalExpressionFix(ParameterIndex, self);
	int flags = EvalExpressionI(ParameterIndex + 1, self);
	AActor *target = nullptr;
	if (self->player != nullptr || (flags & AMF_TARGETEMITTER))
	{
		target = self;
	}
	else if (self->target != nullptr && (flags & AMF_TARGETNONPLAYER))
	{
		target = self->target;
	}
	else if (self->target != nullptr && self->target->player != nullptr)
	{
		target = self->target;
	}
	// The emitter can be null when no target was chosen, hence both tests below.
	AActor *emitter = (flags & AMF_EMITFROMTARGET) ? target : self;
	if (target != nullptr && emitter != nullptr)
	{
		P_NoiseAlert(target, emitter, false, maxdist);
	}
}

//==========================================================================
//
// Crossbow
//
//==========================================================================

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_FireArrow)
{
	const PClass *bolt = EvalExpressionClass(ParameterIndex, self);
	if (self->player == nullptr || !UseKestelAmmo(self) || bolt == nullptr)
	{
		return;
	}
	// The missile takes its direction from the shooter, so the spread is put into the shooter's
	// angle and removed afterwards. If it were left there, each shot would shift the player's aim.
	angle_t saved = self->angle;
	self->angle += angle_t(KestelSpread(self, pr_electric, 18));
	PlayAttacking2(self);
	P_SpawnPlayerMissile(self, bolt);
	self->angle = saved;
	S_Sound(self, CHAN_WEAPON, "weapons/xbowshoot", 1, ATTN_NORM);
}

DEFINE_ACTION_FUNCTION(AActor, A_ClearFlash)
{
	if (self->player != nullptr)
	{
		P_SetPsprite(self->player, PSPR_FLASH, nullptr);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_ShowElectricFlash)
{
	AWeapon *weapon = ReadyWeapon(self);
	if (weapon != nullptr)
	{
		// A ready weapon is found only for a player, so self->player needs no test of its own
		// here.
		P_SetPsprite(self->player, PSPR_FLASH, weapon->FindState(NAME_Flash));
	}
}

int APoisonBolt::DoSpecialDamage(AActor *target, int, FName)
{
	if (target->flags & MF_NOBLOOD)
	{
		return -1;
	}
	if (target->health < TELEFRAG_DAMAGE)
	{
		// Ten more than the health it has: a target at 60 takes 70. From TELEFRAG_DAMAGE upwards
		// the bolt does 1 point, and on a bloodless target the -1 above refuses the hit.
		return (target->flags2 & MF2_BOSS) ? 50 : target->health + 10;
	}
	return 1;
}

//==========================================================================
//
// Assault gun
//
//==========================================================================

void P_KestelGunShot(AActor *shooter, bool accurate, int pitch)
{
	int damage = 4 * (pr_kestelgunshot() % 3 + 1);
	angle_t angle = shooter->angle;
	// A shooter without a player fires exactly along its angle, whatever accurate says, so any
	// scatter has to be in that angle already.
	if (shooter->player != nullptr && !accurate)
	{
		angle += angle_t(KestelSpread(shooter, pr_kestelgunshot, 20));
	}
	P_LineAttack(shooter, angle, GunRange, pitch, damage, NAME_Hitscan, FName("KestelPuff"));
}

DEFINE_ACTION_FUNCTION(AActor, A_FireAssaultGun)
{
	S_Sound(self, CHAN_WEAPON, "weapons/assaultgun", 1, ATTN_NORM);
	bool accurate = true;
	if (self->player != nullptr)
	{
		if (!UseKestelAmmo(self))
		{
			return;
		}
		PlayAttacking2(self);
		// The first shot of a burst goes straight; the spread starts once the trigger is held.
		accurate = self->player->refireCount == 0;
	}
	int pitch = int(P_BulletSlope(self));
	P_KestelGunShot(self, accurate, pitch);
}

//==========================================================================
//
// Mini missiles
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_FireMiniMissile)
{
	if (self->player == nullptr || !UseKestelAmmo(self))
	{
		return;
	}
	angle_t saved = self->angle;
	self->angle += angle_t(KestelSpread(self, pr_minimissile, 19));
	PlayAttacking2(self);
	P_SpawnPlayerMissile(self, PClass::FindClass("MiniMissile"));
	self->angle = saved;
}

DEFINE_ACTION_FUNCTION(AActor, A_RocketInFlight)
{
	S_Sound(self, CHAN_VOICE, "misc/missileinflight", 1, ATTN_NORM);
	const PClass *puff = PClass::FindClass("MiniMissilePuff");
	if (puff != nullptr)
	{
		P_SpawnPuff(self, puff, self->x, self->y, self->z, self->angle + ANGLE_180, 2, PUFF_HITACTOR);
	}
	// One tic of movement is subtracted, which puts the smoke where the rocket was rather than
	// inside it.
	AActor *trail = Spawn("RocketTrail", self->x - self->velx, self->y - self->vely, self->z, ALLOW_REPLACE);
	if (trail != nullptr)
	{
		trail->velz = FRACUNIT;
	}
}

//==========================================================================
//
// Flame thrower
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_FireFlamer)
{
	if (self->player != nullptr)
	{
		if (!UseKestelAmmo(self))
		{
			return;
		}
		PlayAttacking2(self);
	}
	// The jitter stays in the wielder's aim: a long burst wanders.
	self->angle += angle_t(ShiftLeft(pr_flamethrower.Random2(), 18));
	AActor *flame = P_SpawnPlayerMissile(self, PClass::FindClass("FlameMissile"));
	if (flame != nullptr)
	{
		// The extra upward speed throws the flame in an arc instead of along the line of aim.
		flame->velz += 5 * FRACUNIT;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_FlameDie)
{
	// Without gravity the dying flame hangs or rises, at 0 to 3 units a tic.
	self->flags |= MF_NOGRAVITY;
	self->velz = (pr_flamedie() & 3) * FRACUNIT;
}

//==========================================================================
//
// Mauler
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_FireMauler1)
{
	if (self->player != nullptr)
	{
		if (!UseKestelAmmo(self))
		{
			return;
		}
		PlayAttacking2(self);
	}
	S_Sound(self, CHAN_WEAPON, "weapons/mauler1", 1, ATTN_NORM);
	// Found once, so all twenty pellets scatter around the same line.
	int pitch = int(P_BulletSlope(self));
	for (int i = 0; i < 20; ++i)
	{
		int damage = 5 * (pr_mauler1() % 3 + 1);
		// Twenty pellets of 5, 10 or 15 make 100 to 300 damage for one payment. They stray up to
		// about 11 degrees sideways and 7 up or down, and accuracy plays no part.
		angle_t angle = self->angle + angle_t(ShiftLeft(pr_mauler1.Random2(), 19));
		int pelletPitch = pitch + pr_mauler1.Random2() * 332063;
		P_LineAttack(self, angle, GunRange, pelletPitch, damage, NAME_Hitscan, FName("MaulerPuff"));
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_FireMauler2Pre)
{
	S_Sound(self, CHAN_WEAPON, "weapons/mauler2charge", 1, ATTN_NORM);
	if (self->player != nullptr)
	{
		pspdef_t &psp = self->player->psprites[PSPR_WEAPON];
		// Each call moves the sprite by less than 4 units on either axis, and the shifts add up.
		// No ammunition is taken while charging; A_FireMauler2 does that.
		psp.offsetX += pr_mauler2.Random2() * 1024;
		psp.offsetY += pr_mauler2.Random2() * 1024;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_FireMauler2)
{
	if (self->player != nullptr)
	{
		if (!UseKestelAmmo(self))
		{
			return;
		}
		PlayAttacking2(self);
	}
	P_SpawnPlayerMissile(self, PClass::FindClass("MaulerTorpedo"));
	// The recoil costs the shooter 20 health with no source named, then pushes it backwards by
	// 512000, or 7.8125 in 16.16.
	P_DamageMobj(self, self, nullptr, 20, self->DamageType);
	P_ThrustMobj(self, self->angle + ANGLE_180, 512000);
}

DEFINE_ACTION_FUNCTION(AActor, A_MaulerTorpedoWave)
{
	self->angle += ANGLE_180;
	fixed_t savedz = self->z;
	const PClass *wave = PClass::FindClass("MaulerTorpedoWave");
	if (wave != nullptr && wave->ActorInfo != nullptr)
	{
		fixed_t height = GetDefaultByType(wave)->height;
		// Lowers the torpedo so that the wave fits under the ceiling: with the ceiling at 128, a
		// wave 40 high and z at 100, it fires from 88. The old height is put back after the loop.
		if (self->ceilingz - self->z < height)
		{
			self->z = self->ceilingz - height;
		}
	}
	for (int i = 0; i < 80; ++i)
	{
		// A step is 2^32 / 80 rounded down, or 4.5 degrees, so 80 steps make a full circle but for
		// 16 of its 2^32 parts. Passing self->target makes the torpedo's shooter the owner of each
		// piece.
		self->angle += 0x3333333;
		P_SpawnSubMissile(self, wave, self->target);
	}
	self->z = savedz;
}

//==========================================================================
//
// Grenades and phosphorous fire
//
//==========================================================================

// Degrees as a binary angle, the integer part of degrees * 2^30 / 90; a whole turn is 2^32, so
// whole turns are taken off first to keep the conversion inside 64 bits.
static angle_t GrenadeSideAngle(double degrees)
{
	// Converting an infinity or a NaN to an integer is undefined, so these count as no turn.
	if (!std::isfinite(degrees))
	{
		return 0;
	}
	degrees = fmod(degrees, 360.0);
	// Negative degrees wrap round: -90 becomes -2^30, which as an unsigned angle is 270 degrees.
	return angle_t(int64_t(degrees * 1073741824.0 / 90.0));
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_FireGrenade)
{
	const PClass *grenadeType = EvalExpressionClass(ParameterIndex, self);
	angle_t extra = GrenadeSideAngle(EvalExpressionF(ParameterIndex + 1, self));
	FState *flash = EvalExpressionState(ParameterIndex + 2, stateowner);
	player_t *player = self->player;
	// Payment is tested last, so a call turned down for any other reason costs no ammunition.
	if (player == nullptr || grenadeType == nullptr || player->heldWeapon == nullptr || !UseKestelAmmo(self))
	{
		return;
	}
	P_SetPsprite(player, PSPR_FLASH, flash);

	// The grenade is spawned at the shooter's height, so the shooter is raised 32 units for the
	// call. It must be lowered again before the null check can leave the function.
	self->z += 32 * FRACUNIT;
	AActor *grenade = P_SpawnSubMissile(self, grenadeType, self);
	self->z -= 32 * FRACUNIT;
	if (grenade == nullptr)
	{
		return;
	}
	if (grenade->SeeSound != 0)
	{
		S_Sound(grenade, CHAN_VOICE, grenade->SeeSound, 1, ATTN_NORM);
	}
	// A grenade of speed 30 leaves at about 8 units a tic upwards when aimed level, and at about
	// 38 when aimed 45 degrees up.
	grenade->velz = FixedMul(grenade->Speed, PitchTangent(self->pitch)) + 8 * FRACUNIT;

	// Both radii together put the grenade clear of the shooter's body. The further 15 units go
	// towards the side angle, so an extra of 90 or -90 degrees shifts it to one side or the other.
	fixed_t offset = self->radius + grenade->radius;
	angle_t side = self->angle + extra;
	fixed_t x = grenade->x + FixedMul(offset, Cos(self->angle)) + 15 * Cos(side);
	fixed_t y = grenade->y + FixedMul(offset, Sin(self->angle)) + 15 * Sin(side);
	grenade->SetOrigin(x, y, grenade->z);
}

int APhosphorousFire::DoSpecialDamage(AActor *target, int damage, FName damagetype)
{
	if (target->flags & MF_NOBLOOD)
	{
		// Integer division, so a single point of damage becomes 0.
		return damage / 2;
	}
	return Super::DoSpecialDamage(target, damage, damagetype);
}

DEFINE_ACTION_FUNCTION(AActor, A_BurnArea)
{
	// The thrower is the source of the fire and, through RADF_HURTSOURCE, can be burnt by it too.
	P_RadiusAttack(self, self->target, 128, 128, self->DamageType, RADF_HURTSOURCE, 0);
}

DEFINE_ACTION_FUNCTION(AActor, A_Burnination)
{
	self->velz -= 8 * FRACUNIT;
	self->velx += pr_phburn.Random2(3) * FRACUNIT;
	self->vely += pr_phburn.Random2(3) * FRACUNIT;
	S_Sound(self, CHAN_VOICE, "world/largefire", 1, ATTN_NORM);

	// Flames that were themselves dropped burn where they are and spread no further.
	if (self->flags & MF_DROPPED)
	{
		return;
	}
	// One draw holds both distance and sign: the low five bits give 0 to 31 units and bit 7 the
	// direction. A draw of 133 is 128 + 5, so it means -5.
	int a = pr_phburn();
	int b = pr_phburn();
	fixed_t dx = (a & 31) * FRACUNIT;
	fixed_t dy = (b & 31) * FRACUNIT;
	if (a & 128) dx = -dx;
	if (b & 128) dy = -dy;
	fixed_t x = self->x + dx;
	fixed_t y = self->y + dy;
	sector_t *sector = P_PointInSector(x, y);
	// A floor too high to step onto would bury the new flame. With z at 0 and a step height of 24,
	// a floor at 32 makes it start at the parent's own place instead.
	if (sector != nullptr && self->z + self->MaxStepHeight < sector->floorplane.ZatPoint(x, y))
	{
		x = self->x;
		y = self->y;
	}
	AActor *fire = AActor::StaticSpawn(RUNTIME_CLASS(APhosphorousFire), x, y, self->z + 4 * FRACUNIT, ALLOW_REPLACE);
	if (fire != nullptr)
	{
		fire->velx = self->velx + pr_phburn.Random2(7) * FRACUNIT;
		fire->vely = self->vely + pr_phburn.Random2(7) * FRACUNIT;
		fire->velz = self->velz - FRACUNIT;
		fire->reactiontime = (pr_phburn() & 3) + 2;
		// Makes the child take the early return above. Without it each flame would keep lighting
		// others and their number would grow without end.
		fire->flags |= MF_DROPPED;
	}
}
