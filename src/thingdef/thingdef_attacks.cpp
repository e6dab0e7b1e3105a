// The generic attacks of actor definitions: the monster attacks driven by class properties, the
// parameterised monster attacks, the weapon attacks, blasts and the homing step of seeking
// missiles. The machinery (hitscans, missiles, rails, blasts, damage) lives in the play code; these
// actions decide what they pass to it, in which order, with which random draws. None of them
// touches an item chain's result.

#include <math.h>
#include <stdlib.h>

#include "thingdef.h"
#include "thingdef_codeptr.h"
#include "thingdef_exp.h"

#include "a_pickups.h"
#include "actor.h"
#include "d_player.h"
#include "p_attack.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "a_kestelweapons.h"
#include "p_blood.h"
#include "p_enemy.h"
#include "p_hitscan.h"
#include "p_interaction.h"
#include "p_maputl.h"
#include "p_missile.h"
#include "p_pspr.h"
#include "p_sight.h"
#include "p_water.h"
#include "p_xymove.h"
#include "r_main.h"
#include "r_state.h"
#include "s_sound.h"
#include "templates.h"
#include "dobject.h"
#include "dobjtype.h"
#include "info.h"
#include "m_random.h"
#include "tables.h"
#include "tflags.h"

// MissileRange bounds the monsters' aiming and bullets, and replaces a range of 0 in
// A_CustomBulletAttack. PlayerRange and PunchRange are the same kind of fallback for the player's
// bullets and the rails, and for A_CustomPunch.
static const fixed_t MissileRange = 2048 * FRACUNIT;
static const fixed_t PlayerRange = 8192 * FRACUNIT;
static const fixed_t PunchRange = 64 * FRACUNIT;

// Bullet and nail counts come from the definition (or its expressions); a wrong one in the
// millions would hold the game inside one tic. Past this many hitscans in one call the rest are
// not fired.
enum { MAX_HITSCANS_PER_CALL = 4096 };

// A hitscan with the puff class, or the class "BulletPuff" when none is given (which says so and
// fires nothing when no definition provides it).
static AActor *LineAttack(AActor *t1, angle_t angle, fixed_t distance, int pitch, int damage, FName damageType,
	const PClass *pufftype, int flags = 0, AActor **victim = nullptr, int *actualdamage = nullptr)
{
	if (pufftype == nullptr)
	{
		return P_LineAttack(t1, angle, distance, pitch, damage, damageType, FName(NAME_BulletPuff), flags, victim,
			actualdamage);
	}
	return P_LineAttack(t1, angle, distance, pitch, damage, damageType, pufftype, flags, victim, actualdamage);
}

// The class a "missiletype" property names; null when none.
static const PClass *MissileTypeOf(AActor *self)
{
	// The metadata holds the name's index as a plain int, so NAME_None can stand for "not set". A
	// null result makes DoAttack skip its missile.
	int index = self->GetClass()->Meta.GetMetaInt(ACMETA_MissileName, NAME_None);
	return index != NAME_None ? PClass::FindClass(FName(ENamedName(index))) : nullptr;
}

// A spread offset: Random2 of the stream times spread / 255 (an unsigned division of the binary
// angle), or the spread itself when the angles are explicit.
static int SpreadOffset(FRandom &rng, angle_t spread, bool explicitAngle)
{
	// Explicit angles take no random draw, so the stream does not advance.
	if (explicitAngle)
	{
		return int(spread);
	}
	// Dividing before multiplying keeps the product within an int, and the unsigned division keeps
	// a spread of 180 degrees or more from turning negative. For 11.25 degrees (134217728) the
	// quotient is 526344, and the largest draw of 255 gives 134217720, just under the full spread.
	return rng.Random2() * int(spread / 255);
}

// The missile of the property-driven and combo attacks: spawned from 32 units up after self is
// raised by the missile height (without relinking), then checked.
static void SpawnAttackMissile(AActor *self, const PClass *ti, fixed_t missileheight)
{
	// The 32 units taken off here are put back by the spawn call below, so the missile starts at
	// missileheight plus the bob offset. With a height of 40 units and no bob, self is raised by 8
	// and the missile appears 40 above its real Z.
	fixed_t add = missileheight + self->GetBobOffset() - 32 * FRACUNIT;
	self->AddZ(add);
	AActor *missile = P_SpawnMissileXYZ(self->X(), self->Y(), self->Z() + 32 * FRACUNIT, self, self->target, ti, false);
	// Undone before the null test, so a failed spawn leaves self at its old height too.
	self->AddZ(-add);
	if (missile != nullptr)
	{
		if (missile->flags2 & MF2_SEEKERMISSILE)
		{
			missile->tracer = self->target;
		}
		// The check comes last, once the tracer is set, and the missile is not touched after it.
		P_CheckMissileSpawn(missile, self->radius);
	}
}

// The melee hit of the property-driven, combo and custom melee attacks.
static void MeleeHit(AActor *self, int damage, int sound, FName damagetype, bool bleed)
{
	if (sound != 0)
	{
		WeaponSound(self, sound);
	}
	// Held in a local so that the damage and the bleeding concern the same actor, even if
	// self->target changes during the damage call.
	AActor *target = self->target;
	int newdam = P_DamageMobj(target, self, self, damage, damagetype);
	if (bleed)
	{
		// Bleeding follows the damage that P_DamageMobj returned, or the amount asked for when
		// that is not positive: 20 asked and 12 returned bleeds for 12, 20 asked and 0 returned
		// bleeds for 20.
		P_TraceBleed(newdam > 0 ? newdam : damage, target, self);
	}
}

// The shared core of the property-driven attacks and A_BasicAttack. Melee takes precedence: in
// melee range with a positive meleedamage the missile is not fired, even when both are allowed.
// With a meleedamage of 0 a combo attack fires its missile at point-blank range too. Self turns to
// its target even if neither attack follows.
static void DoAttack(AActor *self, bool domelee, bool domissile, int meleedamage, int meleesound,
	const PClass *missiletype, fixed_t missileheight)
{
	if (self->target == nullptr)
	{
		return;
	}
	A_FaceTarget(self);
	if (domelee && meleedamage > 0 && self->CheckMeleeRange())
	{
		// The damage is rolled only once the hit is certain, so an attack out of reach leaves
		// pr_camelee where it was.
		int damage = pr_camelee.HitDice(meleedamage);
		MeleeHit(self, damage, meleesound, NAME_Melee, true);
		return;
	}
	if (domissile && missiletype != nullptr)
	{
		SpawnAttackMissile(self, missiletype, missileheight);
	}
}

// Both values come from the class's metadata. A class without a melee damage gets 0, and then
// DoAttack only turns self to its target.
DEFINE_ACTION_FUNCTION(AActor, A_MeleeAttack)
{
	int damage = self->GetClass()->Meta.GetMetaInt(ACMETA_MeleeDamage, 0);
	int sound = self->GetClass()->Meta.GetMetaInt(ACMETA_MeleeSound, 0);
	DoAttack(self, true, false, damage, sound, nullptr, 0);
}

DEFINE_ACTION_FUNCTION(AActor, A_MissileAttack)
{
	const PClass *missile = MissileTypeOf(self);
	// The default of 32 units cancels the 32 that SpawnAttackMissile takes off, so self is then
	// raised by its bob offset alone.
	fixed_t height = self->GetClass()->Meta.GetMetaFixed(ACMETA_MissileHeight, 32 * FRACUNIT);
	DoAttack(self, false, true, 0, 0, missile, height);
}

// Unlike A_BasicAttack, this still does its melee part when the class names no missile.
DEFINE_ACTION_FUNCTION(AActor, A_ComboAttack)
{
	int damage = self->GetClass()->Meta.GetMetaInt(ACMETA_MeleeDamage, 0);
	int sound = self->GetClass()->Meta.GetMetaInt(ACMETA_MeleeSound, 0);
	const PClass *missile = MissileTypeOf(self);
	fixed_t height = self->GetClass()->Meta.GetMetaFixed(ACMETA_MissileHeight, 32 * FRACUNIT);
	DoAttack(self, true, true, damage, sound, missile, height);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_BasicAttack)
{
	// Arguments are expression slots counted from ParameterIndex, so the offsets here and in the
	// actions below must follow the order of the declared parameters.
	int meleedamage = EvalExpressionI(ParameterIndex, self);
	int meleesound = EvalExpressionSnd(ParameterIndex + 1, self);
	const PClass *missiletype = EvalExpressionClass(ParameterIndex + 2, self);
	fixed_t missileheight = EvalExpressionFix(ParameterIndex + 3, self);

	// The missile class gates the whole action: without one self neither turns nor strikes, even
	// in melee range.
	if (missiletype != nullptr)
	{
		DoAttack(self, true, true, meleedamage, meleesound, missiletype, missileheight);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_BulletAttack)
{
	if (self->target == nullptr)
	{
		return;
	}
	A_FaceTarget(self);
	// Aimed once, after the turn: the bullets share this slope and spread only sideways.
	int slope = P_AimLineAttack(self, self->angle, MissileRange);
	WeaponSound(self, self->AttackSound);
	// The class's missile damage serves as the number of bullets here, not as their damage.
	int bullets = MIN<int>(self->GetMissileDamage(0, 1), MAX_HITSCANS_PER_CALL);
	for (int i = 0; i < bullets; i++)
	{
		// Random2 lies between -255 and 255, so the shift by 20 spreads the bullets up to about
		// 22.4 degrees either way. The angle is drawn before the damage from the same stream, and
		// swapping them would change both.
		angle_t angle = self->angle + angle_t(pr_cabullet.Random2() << 20);
		// Gives 3, 6, 9, 12 or 15: a draw of 7 leaves 2 after the modulo, hence 9.
		int damage = ((pr_cabullet() % 5) + 1) * 3;
		LineAttack(self, angle, MissileRange, slope, damage, NAME_Hitscan, nullptr);
	}
}

//==========================================================================
//
// Parameterised monster attacks
//
//==========================================================================

enum
{
	// The two lowest bits are read together as the aim mode 0 to 2; the remaining values are
	// independent flags. Definitions pass these as numbers, so the values must stay as they are.
	CMF_AIMOFFSET = 1,
	CMF_AIMDIRECTION = 2,
	CMF_TRACKOWNER = 4,
	CMF_CHECKTARGETDEAD = 8,
	CMF_ABSOLUTEPITCH = 16,
	CMF_OFFSETPITCH = 32,
	CMF_SAVEPITCH = 64,
	CMF_ABSOLUTEANGLE = 128,
};

// The offset sideways (to the right of the facing) of an attack that starts spawnofs units aside.
static fixedvec2 SideOffset(AActor *self, int spawnofs)
{
	// A quarter turn clockwise from the facing. Facing east (angle 0) this points south, so a
	// spawnofs of 10 gives about 10 units of negative y. Whole units times the 16.16 table value
	// are already fixed point.
	angle_t ang = (self->angle - ANGLE_90) >> ANGLETOFINESHIFT;
	return { fixed_t(spawnofs * finecosine[ang]), fixed_t(spawnofs * finesine[ang]) };
}

// Spawns one missile in one of three aim modes, then rebuilds its velocity from the pitch and
// angle arguments, then settles its owner and tracer, and only then has it checked. The spawn
// calls get false as their last argument because that check is made at the end, on the final
// velocity.
DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_CustomMissile)
{
	const PClass *ti = EvalExpressionClass(ParameterIndex, self);
	fixed_t spawnheight = EvalExpressionFix(ParameterIndex + 1, self);
	int spawnofs_xy = EvalExpressionI(ParameterIndex + 2, self);
	angle_t angle = DegreesToAngle(EvalExpressionF(ParameterIndex + 3, self));
	int flags = EvalExpressionI(ParameterIndex + 4, self);
	angle_t pitch = DegreesToAngle(EvalExpressionF(ParameterIndex + 5, self));
	int ptr = EvalExpressionI(ParameterIndex + 6, self);

	AActor *ref = COPY_AAPTR(self, ptr);
	int aimmode = flags & 3;
	// Both aim bits together name no mode of their own and fall back to mode 0.
	if (aimmode == 3)
	{
		aimmode = 0;
	}

	// Modes 0 and 1 need an actor to aim at; mode 2 fires along self's facing and does without.
	if (ref == nullptr && aimmode != 2)
	{
		// With nothing to aim at, self may return to its see state. A monster without health is
		// left out, so it is not pulled from the state it is in.
		if ((flags & CMF_CHECKTARGETDEAD) && self->SeeState != nullptr
			&& (self->health > 0 || !(self->flags3 & MF3_ISMONSTER)))
		{
			self->SetState(self->SeeState);
		}
		return;
	}
	// Tested only after the missing-target case, so the return to the see state works without a
	// missile class as well.
	if (ti == nullptr)
	{
		return;
	}

	fixedvec2 side = SideOffset(self, spawnofs_xy);
	// Used by the default mode alone: as in SpawnAttackMissile, the 32 units are added back at the
	// spawn. A crouching player's offset moves the start along with the view.
	fixed_t z = spawnheight + self->GetBobOffset() - 32 * FRACUNIT
		+ (self->player != nullptr ? self->player->crouchOffset : 0);
	AActor *missile = nullptr;
	fixedvec3 saved = self->Pos();

	switch (aimmode)
	{
	case 1:
	{
		// Self stays where it is in this mode; only the missile's start point is shifted.
		fixedvec3 spot = self->Vec3Offset(side.x, side.y, self->GetBobOffset() + spawnheight);
		missile = P_SpawnMissileXYZ(spot.x, spot.y, spot.z, self, ref, ti, false);
		break;
	}
	case 2:
	{
		fixedvec3 spot = self->Vec3Offset(side.x, side.y, 0);
		self->SetXYZ(spot.x, spot.y, spot.z);
		// Fired level along self's facing at the class's default speed, with self moved aside for
		// the length of the call.
		missile = P_SpawnMissileAngleZSpeed(self, self->Z() + self->GetBobOffset() + spawnheight, ti, self->angle,
			0, GetDefaultByType(ti)->Speed, self, false);
		self->SetXYZ(saved.x, saved.y, saved.z);
		// No target supplied a vertical direction, so the pitch argument has to set it below.
		flags |= CMF_ABSOLUTEPITCH;
		break;
	}
	default:
	{
		fixedvec3 spot = self->Vec3Offset(side.x, side.y, z);
		self->SetXYZ(spot.x, spot.y, spot.z);
		missile = P_SpawnMissileXYZ(self->X(), self->Y(), self->Z() + 32 * FRACUNIT, self, ref, ti, false);
		// Self goes back before the null test, so a failed spawn cannot leave it displaced.
		self->SetXYZ(saved.x, saved.y, saved.z);
		break;
	}
	}

	if (missile == nullptr)
	{
		return;
	}

	fixed_t missilespeed;
	if (flags & (CMF_ABSOLUTEPITCH | CMF_OFFSETPITCH))
	{
		if (flags & CMF_OFFSETPITCH)
		{
			// Computed in double because the square of a 16.16 speed does not fit 32 bits: 20
			// units per tic is 1310720, whose square is about 1.7e12.
			fixed_t horiz = fixed_t(sqrt(double(missile->velx) * missile->velx + double(missile->vely) * missile->vely));
			// Adds the climb the missile already has from being aimed, so the argument becomes a
			// correction to it.
			pitch += R_PointToAngle2(0, 0, horiz, missile->velz);
		}
		angle_t p = pitch >> ANGLETOFINESHIFT;
		// Splits the missile's Speed into a horizontal and a vertical part: at 30 degrees and a
		// speed of 20 that is about 17.3 along the ground and 10 upward. The abs keeps a pitch
		// beyond 90 degrees from reversing the horizontal direction.
		missilespeed = abs(FixedProduct(finecosine[p], missile->Speed));
		missile->velz = FixedProduct(finesine[p], missile->Speed);
	}
	else
	{
		// Without a pitch flag the vertical velocity from the spawn stays, and only the horizontal
		// part is turned below.
		missilespeed = fixed_t(sqrt(double(missile->velx) * missile->velx + double(missile->vely) * missile->vely));
	}

	if (flags & CMF_SAVEPITCH)
	{
		missile->pitch = int(pitch);
	}
	missile->angle = (flags & CMF_ABSOLUTEANGLE) ? angle : missile->angle + angle;
	angle_t ma = missile->angle >> ANGLETOFINESHIFT;
	missile->velx = FixedProduct(missilespeed, finecosine[ma]);
	missile->vely = FixedProduct(missilespeed, finesine[ma]);

	// With CMF_TRACKOWNER the class defaults count as well, so self still passes for a missile
	// after its own MF_MISSILE flag has been cleared.
	bool selfmissile = (self->flags & MF_MISSILE)
		|| ((flags & CMF_TRACKOWNER) && (GetDefaultByType(self->GetClass())->flags & MF_MISSILE));
	if (selfmissile)
	{
		// A missile's target field holds its shooter, so one fired by another missile is credited
		// to the originator found here.
		missile->target = FindOriginator(self, (flags & CMF_TRACKOWNER) != 0);
		if ((self->flags2 & MF2_SEEKERMISSILE) && (missile->flags2 & MF2_SEEKERMISSILE))
		{
			missile->tracer = self->tracer;
		}
	}
	else if (missile->flags2 & MF2_SEEKERMISSILE)
	{
		missile->tracer = self->target;
	}
	if (missile->flags4 & MF4_SPECTRAL)
	{
		// Read after the owner has been settled above. An owner that is no player, or no owner,
		// gives a null player.
		AActor *owner = missile->target;
		missile->SetFriendPlayer(owner != nullptr ? owner->player : nullptr);
	}
	P_CheckMissileSpawn(missile, self->radius);
}

enum
{
	CBAF_AIMFACING = 1,
	CBAF_NORANDOM = 2,
	CBAF_EXPLICITANGLE = 4,
	CBAF_NOPITCH = 8,
	CBAF_NORANDOMPUFFZ = 16,
};

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_CustomBulletAttack)
{
	angle_t spread_xy = DegreesToAngle(EvalExpressionF(ParameterIndex, self));
	angle_t spread_z = DegreesToAngle(EvalExpressionF(ParameterIndex + 1, self));
	int numbullets = EvalExpressionI(ParameterIndex + 2, self);
	int damageperbullet = EvalExpressionI(ParameterIndex + 3, self);
	const PClass *pufftype = EvalExpressionClass(ParameterIndex + 4, self);
	fixed_t range = EvalExpressionFix(ParameterIndex + 5, self);
	int flags = EvalExpressionI(ParameterIndex + 6, self);
	int ptr = EvalExpressionI(ParameterIndex + 7, self);

	if (range == 0)
	{
		range = MissileRange;
	}
	AActor *ref = COPY_AAPTR(self, ptr);
	// Without an actor to face, the attack goes on only if it was told to keep its present facing.
	if (ref == nullptr && !(flags & CBAF_AIMFACING))
	{
		return;
	}
	if (!(flags & CBAF_AIMFACING))
	{
		A_Face(self, ref);
	}
	angle_t bangle = self->angle;
	// The aim reaches MissileRange whatever the range argument is, so a short-ranged attack may
	// still be sloped towards a target its bullets cannot reach. CBAF_NOPITCH fires level.
	int bslope = (flags & CBAF_NOPITCH) ? 0 : P_AimLineAttack(self, bangle, MissileRange);
	WeaponSound(self, self->AttackSound);
	// A count of 0 or less passes through and fires nothing, though the turn and the sound have
	// already happened.
	numbullets = MIN<int>(numbullets, MAX_HITSCANS_PER_CALL);
	for (int i = 0; i < numbullets; i++)
	{
		// The sideways offset is drawn before the vertical one, both from pr_cwbullet, while the
		// damage factor below uses pr_cabullet. The order within the stream decides where the
		// bullets go.
		angle_t angle = bangle + angle_t(SpreadOffset(pr_cwbullet, spread_xy, (flags & CBAF_EXPLICITANGLE) != 0));
		int slope = bslope + SpreadOffset(pr_cwbullet, spread_z, (flags & CBAF_EXPLICITANGLE) != 0);
		int damage = damageperbullet;
		if (!(flags & CBAF_NORANDOM))
		{
			// A factor of 1 to 3: a damageperbullet of 5 does 5, 10 or 15.
			damage *= (pr_cabullet() % 3) + 1;
		}
		LineAttack(self, angle, range, slope, damage, NAME_Hitscan, pufftype,
			(flags & CBAF_NORANDOMPUFFZ) ? LAF_NORANDOMPUFFZ : 0);
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_CustomMeleeAttack)
{
	int damage = EvalExpressionI(ParameterIndex, self);
	int meleesound = EvalExpressionSnd(ParameterIndex + 1, self);
	int misssound = EvalExpressionSnd(ParameterIndex + 2, self);
	FName damagetype = EvalExpressionName(ParameterIndex + 3, self);
	bool bleed = EvalExpressionI(ParameterIndex + 4, self) != 0;

	if (damagetype == NAME_None)
	{
		damagetype = NAME_Melee;
	}
	if (self->target == nullptr)
	{
		return;
	}
	A_FaceTarget(self);
	if (self->CheckMeleeRange())
	{
		// The damage is used as given, without dice; an expression that wants variation must bring
		// its own.
		MeleeHit(self, damage, meleesound, damagetype, bleed);
	}
	else if (misssound != 0)
	{
		WeaponSound(self, misssound);
	}
}

// Like A_CustomMeleeAttack within reach, but fires a missile beyond it instead of playing a miss
// sound. A missing missile class does not stop the melee hit, unlike in A_BasicAttack.
DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_CustomComboAttack)
{
	const PClass *ti = EvalExpressionClass(ParameterIndex, self);
	fixed_t spawnheight = EvalExpressionFix(ParameterIndex + 1, self);
	int damage = EvalExpressionI(ParameterIndex + 2, self);
	int meleesound = EvalExpressionSnd(ParameterIndex + 3, self);
	FName damagetype = EvalExpressionName(ParameterIndex + 4, self);
	bool bleed = EvalExpressionI(ParameterIndex + 5, self) != 0;

	if (self->target == nullptr)
	{
		return;
	}
	A_FaceTarget(self);
	if (self->CheckMeleeRange())
	{
		if (damagetype == NAME_None)
		{
			damagetype = NAME_Melee;
		}
		MeleeHit(self, damage, meleesound, damagetype, bleed);
	}
	else if (ti != nullptr)
	{
		SpawnAttackMissile(self, ti, spawnheight);
	}
}

//==========================================================================
//
// Weapon attacks
//
//==========================================================================

enum
{
	FBF_USEAMMO = 1,
	FBF_NORANDOM = 2,
	FBF_EXPLICITANGLE = 4,
	FBF_NOPITCH = 8,
	FBF_NOFLASH = 16,
	FBF_NORANDOMPUFFZ = 32,
};

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_FireBullets)
{
	angle_t spread_xy = DegreesToAngle(EvalExpressionF(ParameterIndex, self));
	angle_t spread_z = DegreesToAngle(EvalExpressionF(ParameterIndex + 1, self));
	int numbullets = EvalExpressionI(ParameterIndex + 2, self);
	int damageperbullet = EvalExpressionI(ParameterIndex + 3, self);
	const PClass *pufftype = EvalExpressionClass(ParameterIndex + 4, self);
	int flags = EvalExpressionI(ParameterIndex + 5, self);
	fixed_t range = EvalExpressionFix(ParameterIndex + 6, self);

	player_t *player = self->player;
	if (player == nullptr)
	{
		return;
	}
	// Paid for before the animation, the sound and the draws, so a shot that cannot be paid for
	// leaves no trace of them.
	if ((flags & FBF_USEAMMO) && !UseWeaponAmmo(self, CallingState, statecall))
	{
		return;
	}
	if (range == 0)
	{
		range = PlayerRange;
	}
	if (!(flags & FBF_NOFLASH) && self->IsKindOf(RUNTIME_CLASS(APlayerPawn)))
	{
		static_cast<APlayerPawn *>(self)->PlayAttacking2();
	}
	// Taken once for the whole volley; the spread is added to it bullet by bullet.
	int bslope = (flags & FBF_NOPITCH) ? 0 : int(P_BulletSlope(self));
	angle_t bangle = self->angle;
	AWeapon *weapon = ReadyWeapon(self);
	// Without a ready weapon only the sound is left out; the bullets are still fired.
	if (weapon != nullptr)
	{
		WeaponSound(self, weapon->AttackSound);
	}
	int laflags = (flags & FBF_NORANDOMPUFFZ) ? LAF_NORANDOMPUFFZ : 0;

	// A single bullet is exact on the first shot and spreads only while refireCount is not 0. A
	// count of 0 asks for one exact bullet however long the fire is held. This path takes no
	// spread draws.
	if (numbullets == 0 || (numbullets == 1 && player->refireCount == 0))
	{
		int damage = damageperbullet;
		if (!(flags & FBF_NORANDOM))
		{
			damage *= (pr_cwbullet() % 3) + 1;
		}
		LineAttack(self, bangle, range, bslope, damage, NAME_Hitscan, pufftype, laflags);
		return;
	}
	// A negative count means one bullet that does get the spread, even on the first shot.
	if (numbullets < 0)
	{
		numbullets = 1;
	}
	numbullets = MIN<int>(numbullets, MAX_HITSCANS_PER_CALL);
	for (int i = 0; i < numbullets; i++)
	{
		angle_t angle = bangle + angle_t(SpreadOffset(pr_cwbullet, spread_xy, (flags & FBF_EXPLICITANGLE) != 0));
		int slope = bslope + SpreadOffset(pr_cwbullet, spread_z, (flags & FBF_EXPLICITANGLE) != 0);
		int damage = damageperbullet;
		if (!(flags & FBF_NORANDOM))
		{
			// Drawn from the same stream as the spread, after both offsets; moving it would change
			// the pattern of the bullets that follow.
			damage *= (pr_cwbullet() % 3) + 1;
		}
		LineAttack(self, angle, range, slope, damage, NAME_Hitscan, pufftype, laflags);
	}
}

enum
{
	FPF_AIMATANGLE = 1,
	FPF_TRANSFERTRANSLATION = 2,
	FPF_NOAUTOAIM = 4,
};

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_FireCustomMissile)
{
	const PClass *ti = EvalExpressionClass(ParameterIndex, self);
	angle_t angle = DegreesToAngle(EvalExpressionF(ParameterIndex + 1, self));
	bool useammo = EvalExpressionI(ParameterIndex + 2, self) != 0;
	int spawnofs_xy = EvalExpressionI(ParameterIndex + 3, self);
	fixed_t spawnheight = EvalExpressionFix(ParameterIndex + 4, self);
	int flags = EvalExpressionI(ParameterIndex + 5, self);
	angle_t pitch = DegreesToAngle(EvalExpressionF(ParameterIndex + 6, self));

	if (self->player == nullptr)
	{
		return;
	}
	if (useammo && !UseWeaponAmmo(self, CallingState, statecall))
	{
		return;
	}
	if (ti == nullptr)
	{
		return;
	}
	fixedvec2 side = SideOffset(self, spawnofs_xy);
	angle_t shootangle = self->angle;
	// The angle argument works in one of two ways: with this flag it turns the shot before the
	// spawn, so aiming happens in that direction. Without it the missile is aimed straight ahead
	// and turned afterwards.
	if (flags & FPF_AIMATANGLE)
	{
		shootangle += angle;
	}
	int savedpitch = self->pitch;
	// A smaller pitch looks higher, so a positive argument raises the shot. Self's pitch is
	// changed only for the spawn call and put back before the null test.
	self->pitch -= int(pitch);
	AActor *linetarget = nullptr;
	AActor *missile = P_SpawnPlayerMissile(self, side.x, side.y, spawnheight, ti, shootangle, &linetarget, nullptr,
		false, (flags & FPF_NOAUTOAIM) != 0);
	self->pitch = savedpitch;

	if (missile == nullptr)
	{
		return;
	}
	if (flags & FPF_TRANSFERTRANSLATION)
	{
		missile->Translation = self->Translation;
	}
	// A target found while aiming becomes the one a seeking missile follows.
	if (linetarget != nullptr && (missile->flags2 & MF2_SEEKERMISSILE))
	{
		missile->tracer = linetarget;
	}
	if (!(flags & FPF_AIMATANGLE))
	{
		// The missile keeps its horizontal speed through the turn, and its vertical velocity is
		// not touched, so the climb from aiming remains.
		fixed_t speed = fixed_t(sqrt(double(missile->velx) * missile->velx + double(missile->vely) * missile->vely));
		missile->angle += angle;
		angle_t ma = missile->angle >> ANGLETOFINESHIFT;
		missile->velx = FixedProduct(speed, finecosine[ma]);
		missile->vely = FixedProduct(speed, finesine[ma]);
	}
}

// Turns part of the damage done into health for self, or into armour through a temporary bonus
// item. A positive lifestealmax replaces the bonus item's own limit.
void StealLife(AActor *self, int damage, fixed_t lifesteal, int lifestealmax, bool asArmor,
	const PClass *armorbonustype)
{
	// The 64-bit product matters: 40000 damage at a lifesteal of 1.0 (65536) already exceeds an
	// int. With 40 damage and 0.5 (32768) the result is 20.
	int amount = int((int64_t(damage) * lifesteal) >> 16);
	if (!asArmor)
	{
		P_GiveBody(self, amount, lifestealmax);
		return;
	}
	if (armorbonustype == nullptr)
	{
		armorbonustype = PClass::FindClass("ArmorBonus");
	}
	// The cast below holds only for this class and its descendants; for another class no armour is
	// given.
	if (armorbonustype == nullptr || !armorbonustype->IsDescendantOf(RUNTIME_CLASS(ABasicArmorBonus)))
	{
		return;
	}
	// The origin is a mere placeholder, as the item is handed to self at once or destroyed.
	// NO_REPLACE keeps the spawned class the one just checked.
	ABasicArmorBonus *bonus = static_cast<ABasicArmorBonus *>(AActor::StaticSpawn(armorbonustype, 0, 0, 0, NO_REPLACE));
	if (bonus == nullptr)
	{
		return;
	}
	// The class's SaveAmount acts as armour per point stolen: with a SaveAmount of 2 and an amount
	// of 20 the item gives 40.
	bonus->SaveAmount = int(int64_t(bonus->SaveAmount) * amount);
	if (lifestealmax > 0)
	{
		bonus->MaxSaveAmount = lifestealmax;
	}
	bonus->flags |= MF_DROPPED;
	bonus->ClearCounters();
	// A refused item has no owner and would otherwise remain lying at the map origin.
	if (!bonus->CallTryPickup(self))
	{
		bonus->Destroy();
	}
}

enum
{
	CPF_USEAMMO = 1,
	CPF_DAGGER = 2,
	CPF_PULLIN = 4,
	CPF_NORANDOMPUFFZ = 8,
	CPF_NOTURN = 16,
	CPF_STEALARMOR = 32,
};

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_CustomPunch)
{
	int damage = EvalExpressionI(ParameterIndex, self);
	bool norandom = EvalExpressionI(ParameterIndex + 1, self) != 0;
	int flags = EvalExpressionI(ParameterIndex + 2, self);
	const PClass *pufftype = EvalExpressionClass(ParameterIndex + 3, self);
	fixed_t range = EvalExpressionFix(ParameterIndex + 4, self);
	fixed_t lifesteal = EvalExpressionFix(ParameterIndex + 5, self);
	int lifestealmax = EvalExpressionI(ParameterIndex + 6, self);
	const PClass *armorbonustype = EvalExpressionClass(ParameterIndex + 7, self);
	int meleesound = EvalExpressionSnd(ParameterIndex + 8, self);
	int misssound = EvalExpressionSnd(ParameterIndex + 9, self);

	if (self->player == nullptr)
	{
		return;
	}
	AWeapon *weapon = ReadyWeapon(self);
	if (!norandom)
	{
		// A factor of 1 to 8, drawn before the angle from the same stream.
		damage *= (pr_cwpunch() % 8) + 1;
	}
	// Up to about 5.6 degrees either way.
	angle_t angle = self->angle + angle_t(pr_cwpunch.Random2() << 18);
	if (range == 0)
	{
		range = PunchRange;
	}
	AActor *linetarget = nullptr;
	// This first linetarget only tells whether something is in reach, which decides the ammunition
	// below. LineAttack then receives the same variable for its victim, and the code after it acts
	// on that.
	int pitch = P_AimLineAttack(self, angle, range, &linetarget);

	// A miss uses no ammunition.
	if ((flags & CPF_USEAMMO) && linetarget != nullptr && weapon != nullptr
		&& CalledFromWeaponLayer(self, CallingState, statecall))
	{
		// A punch that cannot be paid for ends here, before the hit and without the miss sound.
		if (!weapon->DepleteAmmo(weapon->AltFireActive, true, -1))
		{
			return;
		}
	}
	int actualdamage = 0;
	LineAttack(self, angle, range, pitch, damage, NAME_Melee, pufftype,
		(flags & CPF_NORANDOMPUFFZ) ? (LAF_ISMELEEATTACK | LAF_NORANDOMPUFFZ) : LAF_ISMELEEATTACK,
		&linetarget, &actualdamage);

	if (linetarget == nullptr)
	{
		if (misssound != 0)
		{
			WeaponSound(self, misssound);
		}
		return;
	}
	// The share is taken from the damage LineAttack reported, not from the roll, and victims
	// flagged MF5_DONTDRAIN give none.
	if (lifesteal > 0 && !(linetarget->flags5 & MF5_DONTDRAIN))
	{
		StealLife(self, actualdamage, lifesteal, lifestealmax, (flags & CPF_STEALARMOR) != 0, armorbonustype);
	}
	if (weapon != nullptr)
	{
		WeaponSound(self, meleesound != 0 ? meleesound : int(weapon->AttackSound));
	}
	if (!(flags & CPF_NOTURN))
	{
		self->angle = self->AngleTo(linetarget);
	}
	if (flags & CPF_PULLIN)
	{
		self->flags |= MF_JUSTATTACKED;
	}
	if (flags & CPF_DAGGER)
	{
		P_DaggerAlert(self, linetarget);
	}
}

//==========================================================================
//
// Rails
//
//==========================================================================

enum { RGF_EXPLICITANGLE = 4 };

// The rail's random offsets, or the spreads as they are with the explicit-angle flag.
static void RailOffsets(int flags, double spread_xy, double spread_z, angle_t &angleoffset, angle_t &pitchoffset)
{
	if (flags & RGF_EXPLICITANGLE)
	{
		angleoffset = DegreesToAngle(spread_xy);
		pitchoffset = DegreesToAngle(spread_z);
	}
	else
	{
		// A spread of 0 still takes both draws, so the stream advances the same for a straight
		// rail. Sideways comes first, then vertical.
		angleoffset = angle_t(SpreadOffset(pr_crailgun, DegreesToAngle(spread_xy), false));
		pitchoffset = angle_t(SpreadOffset(pr_crailgun, DegreesToAngle(spread_z), false));
	}
}

// The player's rail: it fires along the view the player already has, so unlike A_CustomRailgun it
// does not touch self's position, angle or pitch.
DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_RailAttack)
{
	int damage = EvalExpressionI(ParameterIndex, self);
	int spawnofs_xy = EvalExpressionI(ParameterIndex + 1, self);
	bool useammo = EvalExpressionI(ParameterIndex + 2, self) != 0;
	int color1 = int(EvalExpressionCol(ParameterIndex + 3, self));
	int color2 = int(EvalExpressionCol(ParameterIndex + 4, self));
	int flags = EvalExpressionI(ParameterIndex + 5, self);
	double maxdiff = EvalExpressionF(ParameterIndex + 6, self);
	const PClass *pufftype = EvalExpressionClass(ParameterIndex + 7, self);
	double spread_xy = EvalExpressionF(ParameterIndex + 8, self);
	double spread_z = EvalExpressionF(ParameterIndex + 9, self);
	fixed_t range = EvalExpressionFix(ParameterIndex + 10, self);
	int duration = EvalExpressionI(ParameterIndex + 11, self);
	double sparsity = EvalExpressionF(ParameterIndex + 12, self);
	double driftspeed = EvalExpressionF(ParameterIndex + 13, self);
	const PClass *spawnclass = EvalExpressionClass(ParameterIndex + 14, self);
	fixed_t spawnofs_z = EvalExpressionFix(ParameterIndex + 15, self);
	int spiraloffset = EvalExpressionI(ParameterIndex + 16, self);

	if (range == 0)
	{
		range = PlayerRange;
	}
	if (sparsity == 0)
	{
		sparsity = 1.0;
	}
	if (self->player == nullptr)
	{
		return;
	}
	// Checked before the offsets are drawn, so a rail that cannot be paid for leaves pr_crailgun
	// unchanged.
	if (useammo && !UseWeaponAmmo(self, CallingState, statecall))
	{
		return;
	}
	angle_t angleoffset, pitchoffset;
	RailOffsets(flags, spread_xy, spread_z, angleoffset, pitchoffset);
	P_RailAttack(self, damage, spawnofs_xy, spawnofs_z, color1, color2, maxdiff, flags, pufftype, angleoffset,
		pitchoffset, range, duration, sparsity, driftspeed, spawnclass, spiraloffset);
}

enum
{
	CRF_DONTAIM = 0,
	CRF_AIMPARALLEL = 1,
	CRF_AIMDIRECT = 2,
};

// The rail for actors that must aim themselves. Self is turned, pitched and in one mode moved so
// that P_RailAttack can start from it, and afterwards position and pitch are restored while the
// turn to the target stays.
DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_CustomRailgun)
{
	int damage = EvalExpressionI(ParameterIndex, self);
	int spawnofs_xy = EvalExpressionI(ParameterIndex + 1, self);
	int color1 = int(EvalExpressionCol(ParameterIndex + 2, self));
	int color2 = int(EvalExpressionCol(ParameterIndex + 3, self));
	int flags = EvalExpressionI(ParameterIndex + 4, self);
	int aim = EvalExpressionI(ParameterIndex + 5, self);
	double maxdiff = EvalExpressionF(ParameterIndex + 6, self);
	const PClass *pufftype = EvalExpressionClass(ParameterIndex + 7, self);
	double spread_xy = EvalExpressionF(ParameterIndex + 8, self);
	double spread_z = EvalExpressionF(ParameterIndex + 9, self);
	fixed_t range = EvalExpressionFix(ParameterIndex + 10, self);
	int duration = EvalExpressionI(ParameterIndex + 11, self);
	double sparsity = EvalExpressionF(ParameterIndex + 12, self);
	double driftspeed = EvalExpressionF(ParameterIndex + 13, self);
	const PClass *spawnclass = EvalExpressionClass(ParameterIndex + 14, self);
	fixed_t spawnofs_z = EvalExpressionFix(ParameterIndex + 15, self);
	int spiraloffset = EvalExpressionI(ParameterIndex + 16, self);

	if (range == 0)
	{
		range = PlayerRange;
	}
	if (sparsity == 0)
	{
		sparsity = 1.0;
	}
	// CRF_DONTAIM fires along the present facing and needs no target.
	if (aim != CRF_DONTAIM && self->target == nullptr)
	{
		return;
	}
	fixedvec3 savedpos = self->Pos();
	angle_t saved_angle = self->angle;
	int saved_pitch = self->pitch;

	// A stealth monster that fires shows itself.
	if (self->flags & MF_STEALTH)
	{
		self->fadedir = 1;
	}
	self->flags &= ~MF_AMBUSH;

	if (aim != CRF_DONTAIM)
	{
		self->angle = self->AngleTo(self->target);
	}
	AActor *linetarget = nullptr;
	self->pitch = P_AimLineAttack(self, self->angle, MissileRange, &linetarget, ANGLE_1 * 60, 0,
		aim != CRF_DONTAIM ? static_cast<AActor *>(self->target) : nullptr);
	// The aim found nothing, so the pitch is worked out from the positions alone, from the middle
	// of self (lowered by floorclip) to the middle of the target.
	if (linetarget == nullptr && aim != CRF_DONTAIM)
	{
		AActor *target = self->target;
		double dx = double(target->X() - self->X());
		double dy = double(target->Y() - self->Y());
		double dz = (double(target->Z()) + target->height / 2) - (double(self->Z()) + self->height / 2 - self->floorclip);
		double d = sqrt(dx * dx + dy * dy);
		// Half a turn is 2147483648 in binary angles, and upward is negative: a target 100 units
		// away and 100 higher gives -536870912, 45 degrees up.
		self->pitch = int(-atan2(dz, d) * 2147483648.0 / M_PI);
	}
	if (aim != CRF_DONTAIM)
	{
		AActor *target = self->target;
		// Aims where the target was about three tics ago, which gives a moving target a chance: at
		// 10 units per tic the rail points 30 units behind it.
		self->angle = R_PointToAngle2(self->X(), self->Y(), target->X() - 3 * target->velx, target->Y() - 3 * target->vely);
		if (aim == CRF_AIMDIRECT)
		{
			angle_t a = self->angle >> ANGLETOFINESHIFT;
			self->SetXY(self->X() + spawnofs_xy * finecosine[a], self->Y() + spawnofs_xy * finesine[a]);
			// The offset now sits in self's position, so it must not be applied again by
			// P_RailAttack. The angle is taken anew from the moved spot.
			spawnofs_xy = 0;
			self->angle = R_PointToAngle2(self->X(), self->Y(), target->X() - 3 * target->velx,
				target->Y() - 3 * target->vely);
		}
		// Saved before the shadow error below, so self ends up facing the aimed direction and not
		// the disturbed one.
		saved_angle = self->angle;
		if (target->flags & MF_SHADOW)
		{
			// A shadowy target throws the aim off by up to about 44.8 degrees either way.
			self->angle += angle_t(pr_crailgun.Random2() << 21);
		}
	}

	angle_t angleoffset, pitchoffset;
	RailOffsets(flags, spread_xy, spread_z, angleoffset, pitchoffset);
	P_RailAttack(self, damage, spawnofs_xy, spawnofs_z, color1, color2, maxdiff, flags, pufftype, angleoffset,
		pitchoffset, range, duration, sparsity, driftspeed, spawnclass, spiraloffset);

	self->SetXYZ(savedpos.x, savedpos.y, savedpos.z);
	self->angle = saved_angle;
	self->pitch = saved_pitch;
}

//==========================================================================
//
// Blasts and homing
//
//==========================================================================

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_Explode)
{
	// The nails fly first, then come the blast, the splash and finally the noise that alerts
	// monsters.
	int damage = EvalExpressionI(ParameterIndex, self);
	int distance = EvalExpressionI(ParameterIndex + 1, self);
	int flags = EvalExpressionI(ParameterIndex + 2, self);
	bool alert = EvalExpressionI(ParameterIndex + 3, self) != 0;
	int fulldmgdistance = EvalExpressionI(ParameterIndex + 4, self);
	int nails = EvalExpressionI(ParameterIndex + 5, self);
	int naildamage = EvalExpressionI(ParameterIndex + 6, self);
	const PClass *pufftype = EvalExpressionClass(ParameterIndex + 7, self);

	if (damage < 0)
	{
		// The class's own explosion properties.
		damage = self->GetClass()->Meta.GetMetaInt(ACMETA_ExplosionDamage, 128);
		// A class that sets only its damage gets a radius equal to it; one that sets neither gets
		// 128 for both. The distance, flags and alert arguments are dropped in this case.
		distance = self->GetClass()->Meta.GetMetaInt(ACMETA_ExplosionRadius, damage);
		flags = self->GetClass()->Meta.GetMetaInt(ACMETA_DontHurtShooter) ? 0 : RADF_HURTSOURCE;
		alert = false;
	}
	else if (distance <= 0)
	{
		distance = damage;
	}
	if (nails > 0)
	{
		// Limited before the angle step is computed, so the nails that remain still cover the full
		// circle evenly.
		nails = MIN<int>(nails, MAX_HITSCANS_PER_CALL);
		for (int i = 0; i < nails; i++)
		{
			// With 30 nails the step is 143165576, or 12 degrees, starting at angle 0 whatever way
			// self faces.
			angle_t angle = angle_t(0xFFFFFFFFu / unsigned(nails)) * unsigned(i);
			LineAttack(self, angle, MissileRange, 0, naildamage, NAME_Hitscan, pufftype);
		}
	}
	// For a missile self->target is its shooter, who is thereby passed as the source of the blast.
	P_RadiusAttack(self, self->target, damage, distance, self->DamageType, flags, fulldmgdistance);
	P_CheckSplash(self, 0);
	// Only the body its player currently controls raises the alarm; another actor that merely
	// points to the player does not.
	if (alert && self->target != nullptr && self->target->player != nullptr && self->target->player->mo == self->target)
	{
		// A new number for the walk through the sectors, so marks left by an earlier walk do not
		// count.
		validcount++;
		P_RecursiveSound(self->Sector, self->target, false, 0, self, 0);
	}
}

enum { RTF_THRUSTSELF = 4 };

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_RadiusThrust)
{
	int force = EvalExpressionI(ParameterIndex, self);
	int distance = EvalExpressionI(ParameterIndex + 1, self);
	int flags = EvalExpressionI(ParameterIndex + 2, self);
	int fullthrustdistance = EvalExpressionI(ParameterIndex + 3, self);

	if (force == 0)
	{
		force = 128;
	}
	if (distance <= 0)
	{
		// The force may be negative but a radius may not, hence the abs.
		distance = abs(force);
	}
	AActor *target = self->target;
	bool sourcenothrust = false;
	// The shooter's MF2_NODAMAGETHRUST is lifted for the length of the blast and given back only
	// if it was set before. The local target makes sure the same actor gets it back.
	if (!(flags & RTF_THRUSTSELF) && target != nullptr && (target->flags2 & MF2_NODAMAGETHRUST))
	{
		sourcenothrust = true;
		target->flags2 &= ~MF2_NODAMAGETHRUST;
	}
	// The force travels in the damage argument, and RADF_NODAMAGE keeps it from hurting.
	P_RadiusAttack(self, target, force, distance, self->DamageType, flags | RADF_NODAMAGE, fullthrustdistance);
	P_CheckSplash(self, 0);
	if (sourcenothrust && target != nullptr)
	{
		target->flags2 |= MF2_NODAMAGETHRUST;
	}
}

enum
{
	SMF_LOOK = 1,
	SMF_PRECISE = 2,
	SMF_CURSPEED = 4,
};

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SeekerMissile)
{
	int ang1 = EvalExpressionI(ParameterIndex, self);
	int ang2 = EvalExpressionI(ParameterIndex + 1, self);
	int flags = EvalExpressionI(ParameterIndex + 2, self);
	int chance = EvalExpressionI(ParameterIndex + 3, self);
	int distance = EvalExpressionI(ParameterIndex + 4, self);

	// The draw happens only when a search is wanted and there is no tracer yet. It lies between 0
	// and 255, so a chance of 50 searches in about one call out of five and 256 or more in each.
	if ((flags & SMF_LOOK) && self->tracer == nullptr && pr_seekermissile() < chance)
	{
		self->tracer = P_RoughMonsterSearch(self, distance, true);
	}
	// Clamped before the multiplication, since a negative number of degrees would wrap to a huge
	// binary angle.
	angle_t thresh = angle_t(clamp(ang1, 0, 90)) * ANGLE_1;
	angle_t turnmax = angle_t(clamp(ang2, 0, 90)) * ANGLE_1;
	if (!P_SeekerMissile(self, thresh, turnmax, (flags & SMF_PRECISE) != 0, (flags & SMF_CURSPEED) != 0)
		&& (flags & SMF_LOOK))
	{
		// Forgetting a target that could not be followed lets a later call search for a new one.
		self->tracer = nullptr;
	}
}

enum
{
	WAF_NORANDOM = 1,
	WAF_USEPUFF = 2,
};

// Decides a hit by chance alone, without tracing a bullet: sight is required, then distance, the
// target's speed and whether it can see the attack coming set the odds, and the damage is applied
// directly.
DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_BrandAttack)
{
	int flags = EvalExpressionI(ParameterIndex, self);
	int sound = EvalExpressionSnd(ParameterIndex + 1, self);
	fixed_t snipe = EvalExpressionFix(ParameterIndex + 2, self);
	int maxdamage = EvalExpressionI(ParameterIndex + 3, self);
	int blocksize = EvalExpressionI(ParameterIndex + 4, self);
	int pointblank = EvalExpressionI(ParameterIndex + 5, self);
	int longrange = EvalExpressionI(ParameterIndex + 6, self);
	fixed_t runspeed = EvalExpressionFix(ParameterIndex + 7, self);
	const PClass *pufftype = EvalExpressionClass(ParameterIndex + 8, self);

	AActor *target = self->target;
	if (target == nullptr || !P_CheckSight(self, target, 0))
	{
		return;
	}
	A_FaceTarget(self);

	bool dodge = P_CheckSight(target, self, 0);
	if (dodge)
	{
		// How far the target looks away from self, in 256ths of a circle; the unsigned subtraction
		// wraps. Values above 226 or below 30 mean self is within roughly 42 degrees of the
		// target's view, so it can dodge.
		unsigned facing = unsigned(target->AngleTo(self) - target->angle) >> 24;
		dodge = facing > 226 || facing < 30;
	}

	fixed_t dx = abs(target->X() - self->X()), dy = abs(target->Y() - self->Y());
	// The larger of the two axis distances, scaled by snipe and cut to whole units, then counted
	// in blocks: 600 units at a snipe of 0.5 and a blocksize of 128 is 2 blocks. pointblank and
	// longrange are compared in blocks too.
	int dist = FixedProduct(dx > dy ? dx : dy, snipe) >> FRACBITS;
	// A block size of 0 would divide by zero: every distance is then one block.
	if (blocksize != 0)
	{
		dist /= blocksize;
	}

	int64_t speed2 = int64_t(FixedProduct(target->velx, target->velx)) + FixedProduct(target->vely, target->vely)
		+ FixedProduct(target->velz, target->velz);
	// runspeed is compared with the square of the speed: a target moving at 10 units per tic
	// counts as 100.
	int hitchance = speed2 < runspeed ? 256 : 160;
	// A running target that sees the attack 3 blocks away leaves 160 - 48 = 112, a chance of 112
	// in 256. A slow target at 0 blocks without MF_SHADOW is hit for certain, and a result of 0 or
	// less cannot hit.
	hitchance -= dist * (dodge ? 16 : 8);
	if (target->flags & MF_SHADOW)
	{
		hitchance >>= 2;
	}

	if (pr_cabullet() < hitchance)
	{
		angle_t angle = target->AngleTo(self);
		// The point of the target's edge that faces self, at half its height, where blood or puff
		// appears.
		fixedvec3 spot = target->Vec3Angle(target->radius, angle, target->height >> 1);
		// A maxdamage of 0 or less gives 1 in the random case, which also keeps the modulo from
		// dividing by zero.
		int damage = flags & WAF_NORANDOM ? maxdamage : (maxdamage > 0 ? 1 + (pr_cabullet() % maxdamage) : 1);
		if (dist >= pointblank)
		{
			damage >>= 1;
		}
		// The two halvings add up: 40 damage beyond both distances becomes 10.
		if (dist >= longrange)
		{
			damage >>= 1;
		}
		FName mod = NAME_None;
		bool spawnblood = !((target->flags & MF_NOBLOOD) || (target->flags2 & (MF2_INVULNERABLE | MF2_DORMANT)));
		if ((flags & WAF_USEPUFF) && pufftype != nullptr)
		{
			// Read from the replacement class, so the damage type and ghost behaviour are those of
			// the puff that stands in for pufftype.
			AActor *puffdefaults = GetDefaultByType(pufftype->GetReplacement());
			mod = puffdefaults->DamageType;
			if ((puffdefaults->flags2 & MF2_THRUGHOST) && (target->flags3 & MF3_GHOST))
			{
				damage = 0;
			}
			if (!spawnblood)
			{
				P_SpawnPuff(self, pufftype, spot.x, spot.y, spot.z, angle, 0);
			}
		}
		else if (target->flags3 & MF3_GHOST)
		{
			// Without a puff class to decide the matter, a ghost takes a quarter of the damage.
			damage >>= 2;
		}
		if (damage > 0)
		{
			int newdam = P_DamageMobj(target, self, self, damage, mod, DAMAGE_NOPUSH);
			if (spawnblood)
			{
				P_SpawnBlood(spot.x, spot.y, spot.z, angle, newdam > 0 ? newdam : damage, target);
				// Blood and bleeding use the damage returned, or the amount asked for when that is
				// not positive, as in MeleeHit.
				P_TraceBleed(newdam > 0 ? newdam : damage, target, R_PointToAngle2(self->X(), self->Y(),
					target->X(), target->Y()), 0);
			}
		}
	}
	// Outside the chance test, so a miss is heard as well; only a missing or unseen target keeps
	// the attack silent.
	WeaponSound(self, sound);
}
