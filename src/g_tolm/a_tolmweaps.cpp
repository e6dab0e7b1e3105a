// The first game's player weapons: fist, chainsaw, pistol, the two shotguns, chaingun, rocket
// launcher, plasma rifle, railgun and the big gun with its spray, plus the grenade and the older
// plasma-ball gun. Each action runs on a weapon layer with the player's body as self; ammunition is
// spent only there, so the same action run from another state fires for free.

#include "a_tolmweaps.h"

#include "thingdef.h"
#include "thingdef_codeptr.h"
#include "thingdef_exp.h"

#include "a_artifacts.h"
#include "a_pickups.h"
#include "actor.h"
#include "c_cvars.h"
#include "d_player.h"
#include "d_tkrpatch.h"
#include "gamedef.h"
#include "g_game.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "p_hitscan.h"
#include "p_interaction.h"
#include "p_missile.h"
#include "p_pspr.h"
#include "s_sound.h"
#include "dobject.h"
#include "dobjtype.h"
#include "info.h"
#include "m_random.h"
#include "tables.h"
#include "tflags.h"

// The fist-only game mode (-fistonly, or the archived start-up switch knucklecheck): every weapon
// action but the fist, chainsaw and pistol does nothing.
EXTERN_CVAR(Bool, fistonlycheck);
EXTERN_CVAR(Bool, knucklecheck);

static bool FistOnly()
{
	return *fistonlycheck || *knucklecheck;
}
EXTERN_CVAR(Int, dmflags2);

static FRandom pr_punch("Punch");
static FRandom pr_saw("Saw");
static FRandom pr_fireshotgun2("FireSG2");
static FRandom pr_fireplasma("FirePlasma");
static FRandom pr_firerail("FireRail");
static FRandom pr_bfgspray("BFGSpray");
static FRandom pr_oldbfg("OldBFG");

static const fixed_t MeleeRange = 64 * FRACUNIT;
static const fixed_t SawRange = MeleeRange + 1;
static const fixed_t PlayerRange = 8192 * FRACUNIT;

// Spends n rounds of the ready weapon (-1: its use per shot) when the action runs on a weapon
// layer; false when the weapon could not pay, and the action then stops.
static bool UseAmmo(AActor *self, FState *CallingState, StateCallData *statecall, int n)
{
	if (!CalledFromWeaponLayer(self, CallingState, statecall))
	{
		return true;
	}
	AWeapon *weapon = ReadyWeapon(self);
	if (weapon == nullptr)
	{
		return true;
	}
	return weapon->DepleteAmmo(weapon->AltFireActive, true, n);
}

// Shows the ready weapon's Flash state (a weapon without one clears the flash layer).
static void ShowFlash(AActor *self)
{
	AWeapon *weapon = ReadyWeapon(self);
	if (weapon != nullptr)
	{
		P_SetPsprite(self->player, PSPR_FLASH, weapon->FindState(NAME_Flash));
	}
}

// The opening of the guns that flash: on a weapon layer with a ready weapon, n rounds are spent
// (false when they could not be) and the flash shows.
static bool SpendAndFlash(AActor *self, FState *CallingState, StateCallData *statecall, int n)
{
	if (ReadyWeapon(self) == nullptr || !CalledFromWeaponLayer(self, CallingState, statecall))
	{
		return true;
	}
	if (!UseAmmo(self, CallingState, statecall, n))
	{
		return false;
	}
	ShowFlash(self);
	return true;
}

static void AttackAnimation(AActor *self)
{
	if (self->IsKindOf(RUNTIME_CLASS(APlayerPawn)))
	{
		static_cast<APlayerPawn *>(self)->PlayAttacking2();
	}
}

static void Sound(AActor *self, const char *name)
{
	S_Sound(self, CHAN_WEAPON, name, 1, ATTN_NORM);
}

void P_SetSafeFlash(AWeapon *weapon, player_t *player, FState *flashstate, int index)
{
	for (const PClass *cls = weapon->GetClass(); cls != nullptr && cls != RUNTIME_CLASS(AWeapon);
		cls = cls->ParentClass)
	{
		FActorInfo *info = cls->ActorInfo;
		if (info == nullptr || !info->OwnsState(flashstate))
		{
			continue;
		}
		// The index runs within the defining class's own states, or not at all.
		if (info->OwnsState(flashstate + index))
		{
			P_SetPsprite(player, PSPR_FLASH, flashstate + index);
		}
		else
		{
			P_SetPsprite(player, PSPR_FLASH, flashstate);
		}
		return;
	}
	// A state no class of the chain defines (a patch moved it elsewhere): advance only onto a
	// state that some class owns.
	if (FState::StaticFindStateOwner(flashstate + index) != nullptr)
	{
		P_SetPsprite(player, PSPR_FLASH, flashstate + index);
	}
	else
	{
		P_SetPsprite(player, PSPR_FLASH, flashstate);
	}
}

void P_PunchAhead(AActor *self, int damage, FRandom &rng)
{
	angle_t angle = self->angle + angle_t(rng.Random2() << 18);
	int pitch = P_AimLineAttack(self, angle, MeleeRange);
	AActor *victim = nullptr;
	P_LineAttack(self, angle, MeleeRange, pitch, damage, NAME_Melee, FName(NAME_BulletPuff), LAF_ISMELEEATTACK,
		&victim);
	if (victim != nullptr)
	{
		S_Sound(self, CHAN_WEAPON, "*fist", 1, ATTN_NORM);
		self->angle = self->AngleTo(victim);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_Punch)
{
	AWeapon *weapon = ReadyWeapon(self);
	if (weapon != nullptr && !(weapon->WeaponFlags & WIF_DEHAMMO)
		&& CalledFromWeaponLayer(self, CallingState, statecall))
	{
		if (!weapon->DepleteAmmo(weapon->AltFireActive, true, -1))
		{
			return;
		}
	}
	int damage = (pr_punch() % 10 + 1) << 1;
	if (self->FindInventory(RUNTIME_CLASS(APowerStrength)) != nullptr)
	{
		damage *= 10;
	}
	P_PunchAhead(self, damage, pr_punch);
}

DEFINE_ACTION_FUNCTION(AActor, A_FirePistol)
{
	bool accurate = true;
	if (self->player != nullptr)
	{
		if (!SpendAndFlash(self, CallingState, statecall, 1))
		{
			return;
		}
		AttackAnimation(self);
		accurate = self->player->refireCount == 0;
	}
	Sound(self, "weapons/pistol");
	P_GunShot(self, accurate, PClass::FindClass(NAME_BulletPuff), P_BulletSlope(self));
}

// Flag word of A_Saw.
enum
{
	SF_NORANDOM = 1,
	SF_RANDOMLIGHTMISS = 2,
	SF_RANDOMLIGHTHIT = 4,
	SF_NOUSEAMMOMISS = 8,
	SF_NOUSEAMMO = 16,
	SF_NOPULLIN = 32,
	SF_NOTURN = 64,
	SF_STEALARMOR = 128,
};

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_Saw)
{
	int fullsound = EvalExpressionSnd(ParameterIndex, self);
	int hitsound = EvalExpressionSnd(ParameterIndex + 1, self);
	int damage = EvalExpressionI(ParameterIndex + 2, self);
	const PClass *pufftype = EvalExpressionClass(ParameterIndex + 3, self);
	int flags = EvalExpressionI(ParameterIndex + 4, self);
	fixed_t range = EvalExpressionFix(ParameterIndex + 5, self);
	angle_t spread_xy = DegreesToAngle(EvalExpressionF(ParameterIndex + 6, self));
	angle_t spread_z = DegreesToAngle(EvalExpressionF(ParameterIndex + 7, self));
	fixed_t lifesteal = EvalExpressionFix(ParameterIndex + 8, self);
	int lifestealmax = EvalExpressionI(ParameterIndex + 9, self);
	const PClass *armorbonustype = EvalExpressionClass(ParameterIndex + 10, self);

	player_t *player = self->player;
	if (player == nullptr)
	{
		return;
	}
	if (pufftype == nullptr)
	{
		pufftype = PClass::FindClass(NAME_BulletPuff);
	}
	if (damage == 0)
	{
		damage = 2;
	}
	if (!(flags & SF_NORANDOM))
	{
		damage *= (pr_saw() % 10 + 1);
	}
	if (range == 0)
	{
		range = SawRange;
	}

	AActor *victim = nullptr;
	angle_t angle = self->angle + angle_t(pr_saw.Random2() * int(spread_xy / 255));
	int slope = P_AimLineAttack(self, angle, range, &victim) + pr_saw.Random2() * int(spread_z / 255);

	AWeapon *weapon = ReadyWeapon(self);
	if (weapon != nullptr && !(flags & SF_NOUSEAMMO) && (victim != nullptr || !(flags & SF_NOUSEAMMOMISS))
		&& !(weapon->WeaponFlags & WIF_DEHAMMO) && CalledFromWeaponLayer(self, CallingState, statecall))
	{
		if (!weapon->DepleteAmmo(weapon->AltFireActive, true, -1))
		{
			return;
		}
	}

	int actualdamage = 0;
	P_LineAttack(self, angle, range, slope, damage, NAME_Melee, pufftype, 0, &victim, &actualdamage);

	if (victim == nullptr)
	{
		if ((flags & SF_RANDOMLIGHTMISS) && pr_saw() > 64)
		{
			player->extraLight = !player->extraLight;
		}
		S_Sound(self, CHAN_WEAPON, fullsound, 1, ATTN_NORM);
		return;
	}

	if (flags & SF_RANDOMLIGHTHIT)
	{
		int t = pr_saw();
		player->extraLight = t < 64 ? 0 : t < 160 ? 1 : 2;
	}

	if (lifesteal != 0 && !(victim->flags5 & MF5_DONTDRAIN))
	{
		StealLife(self, actualdamage, lifesteal, lifestealmax, (flags & SF_STEALARMOR) != 0, armorbonustype);
	}

	S_Sound(self, CHAN_WEAPON, hitsound, 1, ATTN_NORM);
	if (!(flags & SF_NOTURN))
	{
		SawTurnTowards(self, victim);
	}
	if (!(flags & SF_NOPULLIN))
	{
		self->flags |= MF_JUSTATTACKED;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_FireShotgun)
{
	if (FistOnly() || self->player == nullptr)
	{
		return;
	}
	Sound(self, "weapons/shotgf");
	if (!SpendAndFlash(self, CallingState, statecall, 1))
	{
		return;
	}
	AttackAnimation(self);
	angle_t slope = P_BulletSlope(self);
	const PClass *puff = PClass::FindClass(NAME_BulletPuff);
	for (int i = 0; i < 7; i++)
	{
		P_GunShot(self, false, puff, slope);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_FireShotgun2)
{
	if (FistOnly() || self->player == nullptr)
	{
		return;
	}
	Sound(self, "weapons/sshotf");
	if (!SpendAndFlash(self, CallingState, statecall, 2))
	{
		return;
	}
	AttackAnimation(self);
	int slope = int(P_BulletSlope(self));
	for (int i = 0; i < 20; i++)
	{
		int damage = 5 * (pr_fireshotgun2() % 3 + 1);
		angle_t angle = self->angle + angle_t(pr_fireshotgun2.Random2() << 19);
		int pelletslope = slope + pr_fireshotgun2.Random2() * 332063;
		P_LineAttack(self, angle, PlayerRange, pelletslope, damage, NAME_Hitscan, FName(NAME_BulletPuff), 0);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_OpenShotgun2)
{
	if (!FistOnly())
	{
		Sound(self, "weapons/sshoto");
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_LoadShotgun2)
{
	if (!FistOnly())
	{
		Sound(self, "weapons/sshotl");
	}
}

void AF_A_ReFire(AActor *self, AActor *stateowner, FState *CallingState, int ParameterIndex, StateCallData *statecall);

DEFINE_ACTION_FUNCTION(AActor, A_CloseShotgun2)
{
	if (FistOnly())
	{
		return;
	}
	Sound(self, "weapons/sshotc");
	// Refire with no hold state of its own: the parameter slot -1 holds nothing.
	AF_A_ReFire(self, stateowner, CallingState, -1, statecall);
}

DEFINE_ACTION_FUNCTION(AActor, A_FireCGun)
{
	player_t *player = self->player;
	if (FistOnly() || player == nullptr)
	{
		return;
	}
	AWeapon *weapon = ReadyWeapon(self);
	if (weapon != nullptr && CalledFromWeaponLayer(self, CallingState, statecall))
	{
		if (!UseAmmo(self, CallingState, statecall, 1))
		{
			return;
		}
		Sound(self, "weapons/chngun");
		FState *flash = weapon->FindState(NAME_Flash);
		if (flash != nullptr)
		{
			// The two fire frames show the two flash frames; a second frame of another sprite
			// would belong to something else, so the first one shows instead.
			FState *fire = weapon->FindState(NAME_Fire);
			FState *current = player->psprites[PSPR_WEAPON].state;
			int index = 0;
			if (fire != nullptr && current != nullptr)
			{
				ptrdiff_t d = current - fire;
				index = d < 0 ? 0 : d > 1 ? 1 : int(d);
			}
			// (A flash that is its class's last state has no second frame to look at.)
			const PClass *owner = FState::StaticFindStateOwner(flash);
			if (index > 0 && (owner == nullptr || !owner->ActorInfo->OwnsState(flash + index)
				|| flash[index].Sprite != flash->Sprite))
			{
				index = 0;
			}
			P_SetSafeFlash(weapon, player, flash, index);
		}
	}
	AttackAnimation(self);
	P_GunShot(self, player->refireCount == 0, PClass::FindClass(NAME_BulletPuff), P_BulletSlope(self));
}

DEFINE_ACTION_FUNCTION(AActor, A_FireMissile)
{
	if (FistOnly() || self->player == nullptr)
	{
		return;
	}
	if (!UseAmmo(self, CallingState, statecall, 1))
	{
		return;
	}
	P_SpawnPlayerMissile(self, PClass::FindClass("Rocket"));
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_FireSTGrenade)
{
	const PClass *grenade = EvalExpressionClass(ParameterIndex, self);
	if (FistOnly() || grenade == nullptr || self->player == nullptr)
	{
		return;
	}
	if (!UseAmmo(self, CallingState, statecall, -1))
	{
		return;
	}
	// Lobbed a little above the aim.
	int savedpitch = self->pitch;
	self->pitch -= 0x4800000;
	P_SpawnPlayerMissile(self, grenade);
	self->pitch = savedpitch;
}

DEFINE_ACTION_FUNCTION(AActor, A_FirePlasma)
{
	player_t *player = self->player;
	if (FistOnly() || player == nullptr)
	{
		return;
	}
	AWeapon *weapon = ReadyWeapon(self);
	if (weapon != nullptr && CalledFromWeaponLayer(self, CallingState, statecall))
	{
		if (!UseAmmo(self, CallingState, statecall, 1))
		{
			return;
		}
		FState *flash = weapon->FindState(NAME_Flash);
		if (flash != nullptr)
		{
			P_SetSafeFlash(weapon, player, flash, pr_fireplasma() & 1);
		}
	}
	P_SpawnPlayerMissile(self, PClass::FindClass("PlasmaBall"));
}

// The railgun: 150 damage, 100 in deathmatch, from the middle or 10 units to a side.
static void FireRailgun(AActor *self, int offset_xy, bool useammo)
{
	player_t *player = self->player;
	if (FistOnly() || player == nullptr)
	{
		return;
	}
	AWeapon *weapon = ReadyWeapon(self);
	if (weapon != nullptr && useammo)
	{
		if (!weapon->DepleteAmmo(weapon->AltFireActive, true, 1))
		{
			return;
		}
		FState *flash = weapon->FindState(NAME_Flash);
		if (flash != nullptr)
		{
			P_SetSafeFlash(weapon, player, flash, pr_firerail() & 1);
		}
	}
	int damage = deathmatch ? 100 : 150;
	P_RailAttack(self, damage, offset_xy, 0, 0, 0, 0.0, 0, nullptr, 0, 0, PlayerRange, 0, 1.0, 1.0, nullptr, 270);
}

DEFINE_ACTION_FUNCTION(AActor, A_FireRailgun)
{
	FireRailgun(self, 0, CalledFromWeaponLayer(self, CallingState, statecall));
}

DEFINE_ACTION_FUNCTION(AActor, A_FireRailgunRight)
{
	FireRailgun(self, 10, CalledFromWeaponLayer(self, CallingState, statecall));
}

DEFINE_ACTION_FUNCTION(AActor, A_FireRailgunLeft)
{
	FireRailgun(self, -10, CalledFromWeaponLayer(self, CallingState, statecall));
}

DEFINE_ACTION_FUNCTION(AActor, A_RailWait)
{
}

DEFINE_ACTION_FUNCTION(AActor, A_FireBFG)
{
	if (FistOnly() || self->player == nullptr)
	{
		return;
	}
	if (!UseAmmo(self, CallingState, statecall, tkr.BFGCells))
	{
		return;
	}
	P_SpawnPlayerMissile(self, 0, 0, 0, PClass::FindClass("BFGBall"), self->angle, nullptr, nullptr,
		(dmflags2 & DF2_NO_FREEAIMBFG) != 0, false);
}

DEFINE_ACTION_FUNCTION(AActor, A_BFGsound)
{
	if (!FistOnly())
	{
		Sound(self, "weapons/bfgf");
	}
}

enum { MAX_BFGSPRAY_RAYS = 4096, MAX_BFGSPRAY_DICE = 4096 };

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_BFGSpray)
{
	const PClass *spraytype = EvalExpressionClass(ParameterIndex, self);
	int numrays = EvalExpressionI(ParameterIndex + 1, self);
	int damagecount = EvalExpressionI(ParameterIndex + 2, self);
	angle_t angle = DegreesToAngle(EvalExpressionF(ParameterIndex + 3, self));
	fixed_t distance = EvalExpressionFix(ParameterIndex + 4, self);
	angle_t vrange = DegreesToAngle(EvalExpressionF(ParameterIndex + 5, self));
	int defdamage = EvalExpressionI(ParameterIndex + 6, self);

	if (FistOnly())
	{
		return;
	}
	if (spraytype == nullptr)
	{
		spraytype = PClass::FindClass("BFGExtra");
	}
	// Counts and sizes below one take the classic values, so the division by the ray count below
	// is always defined.
	if (numrays <= 0)
	{
		numrays = 40;
	}
	if (damagecount <= 0)
	{
		damagecount = 15;
	}
	// A ray costs an aim trace and a die a random draw: an add-on's count in the billions would
	// stall the game for hours, while past these caps the rays are closer than a trace can tell
	// apart and the dice sum past any health.
	numrays = numrays < MAX_BFGSPRAY_RAYS ? numrays : MAX_BFGSPRAY_RAYS;
	damagecount = damagecount < MAX_BFGSPRAY_DICE ? damagecount : MAX_BFGSPRAY_DICE;
	if (angle == 0)
	{
		angle = ANG90;
	}
	if (distance <= 0)
	{
		distance = 16 * 64 * FRACUNIT;
	}
	if (vrange == 0)
	{
		vrange = ANGLE_1 * 32;
	}

	AActor *shooter = self->target;
	if (shooter == nullptr)
	{
		return;
	}
	for (int i = 0; i < numrays; i++)
	{
		angle_t an = self->angle - angle / 2 + angle / unsigned(numrays) * unsigned(i);
		AActor *victim = nullptr;
		P_AimLineAttack(shooter, an, distance, &victim, vrange, 0);
		if (victim == nullptr)
		{
			continue;
		}
		AActor *spray = AActor::StaticSpawn(spraytype, victim->x, victim->y, victim->z + (victim->height >> 2),
			ALLOW_REPLACE);
		int dmgFlags = 0;
		FName dmgType = NAME_BFGSplash;
		if (spray != nullptr)
		{
			if ((spray->flags6 & MF6_MTHRUSPECIES) && shooter->GetSpecies() == victim->GetSpecies())
			{
				spray->Destroy();
				continue;
			}
			if (spray->flags5 & MF5_PUFFGETSOWNER)
			{
				spray->target = shooter;
			}
			if (spray->flags3 & MF3_FOILINVUL)
			{
				dmgFlags |= DAMAGE_PIERCEINVUL;
			}
			if (spray->flags7 & MF7_FOILBUDDHA)
			{
				dmgFlags |= DAMAGE_PIERCEBUDDHA;
			}
			dmgType = spray->DamageType;
		}
		int damage = 0;
		if (defdamage == 0)
		{
			for (int j = 0; j < damagecount; ++j)
			{
				damage += (pr_bfgspray() & 7) + 1;
			}
		}
		else
		{
			damage = defdamage;
		}
		int done = P_DamageMobj(victim, shooter, shooter, damage, dmgType, dmgFlags);
		P_TraceBleed(done > 0 ? done : damage, victim, shooter);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_FireOldBFG)
{
	const PClass *balls[2] = { PClass::FindClass("PlasmaBall1"), PClass::FindClass("PlasmaBall2") };
	player_t *player = self->player;
	if (FistOnly() || player == nullptr)
	{
		return;
	}
	AWeapon *weapon = ReadyWeapon(self);
	bool addedNoAutoaim = false;
	if (weapon != nullptr && CalledFromWeaponLayer(self, CallingState, statecall))
	{
		if (!weapon->DepleteAmmo(weapon->AltFireActive, true, 1))
		{
			return;
		}
		// The two balls fly where the player looks, never where the autoaim would put them.
		addedNoAutoaim = !(weapon->WeaponFlags & WIF_NOAUTOAIM);
		weapon->WeaponFlags |= WIF_NOAUTOAIM;
	}
	player->extraLight = 2;
	angle_t savedangle = self->angle;
	int savedpitch = self->pitch;
	for (const PClass *ball : balls)
	{
		self->angle += ((pr_oldbfg() & 127) - 64) * (ANG90 / 768);
		self->pitch += ((pr_oldbfg() & 127) - 64) * (ANG90 / 640);
		if (ball != nullptr)
		{
			P_SpawnPlayerMissile(self, ball);
		}
		self->angle = savedangle;
		self->pitch = savedpitch;
	}
	if (addedNoAutoaim)
	{
		weapon->WeaponFlags &= ~WIF_NOAUTOAIM;
	}
}
