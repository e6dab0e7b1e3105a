// The first game's monster actions: claws, bites and balls, the hitscanners and their refire
// tests, the revenant's homing missile, the fatso's spreads and the mushroom fan, the archvile's
// fire, the lost soul's charge, the pain elemental's skulls, the heavy monsters' footsteps and the
// barrel's removal. The definitions choose which states run them.

#include "a_tolmmonsters.h"

#include <algorithm>
#include <climits>

#include "a_action.h"
#include "c_cvars.h"
#include "compatibility.h"
#include "gamedef.h"
#include "dthinker.h"
#include "g_level.h"
#include "info.h"
#include "m_bbox.h"
#include "m_random.h"
#include "p_attack.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "m_fixed.h"
#include "p_blood.h"
#include "p_enemy.h"
#include "p_hitscan.h"
#include "p_interaction.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_missile.h"
#include "p_sight.h"
#include "p_water.h"
#include "r_defs.h"
#include "r_main.h"
#include "s_sound.h"
#include "tables.h"
#include "templates.h"
#include "thingdef.h"
#include "thingdef_codeptr.h"
#include "thingdef_exp.h"
#include "dobject.h"
#include "tflags.h"

EXTERN_CVAR(Int, dmflags2);

static FRandom pr_troopattack("TroopAttack");
static FRandom pr_sargattack("SargAttack");
static FRandom pr_headattack("HeadAttack");
static FRandom pr_bruisattack("BruisAttack");
static FRandom pr_posattack("PosAttack");
static FRandom pr_sposattack("SPosAttack");
static FRandom pr_cposattack("CPosAttack");
static FRandom pr_cposrefire("CPosRefire");
static FRandom pr_spidrefire("SpidRefire");
static FRandom pr_skelfist("SkelFist");
static FRandom pr_tracer("Tracer");
static FRandom pr_oldsoul("BetaLostSoul");

// The range of the monsters' hitscans: 2048 units.
static const fixed_t MISSILERANGE = 2048 * FRACUNIT;

static void PlaySound(AActor *self, int channel, const char *name, float attenuation = ATTN_NORM)
{
	S_Sound(self, channel, S_FindSound(name), 1, attenuation);
}

fixedvec2 Vec2Angle(fixed_t length, angle_t angle)
{
	fixedvec2 v = { FixedMul(length, finecosine[angle >> ANGLETOFINESHIFT]),
		FixedMul(length, finesine[angle >> ANGLETOFINESHIFT]) };
	return v;
}

// A missile's horizontal velocity recomputed along its (turned) angle at its own speed.
static void AimMissile(AActor *missile)
{
	unsigned an = missile->angle >> ANGLETOFINESHIFT;
	missile->velx = FixedMul(missile->Speed, finecosine[an]);
	missile->vely = FixedMul(missile->Speed, finesine[an]);
}

//==========================================================================
//
// Melee-or-missile attacks
//
//==========================================================================

// Damages the target in melee and sprays its blood.
static void MeleeHit(AActor *self, int damage)
{
	AActor *target = self->target;
	int newdam = P_DamageMobj(target, self, self, damage, NAME_Melee);
	P_TraceBleed(newdam > 0 ? newdam : damage, target, self);
}

// Damage first, then the sound, then the hit: the order the streams and sounds expect.
static void MeleeOrMissile(AActor *self, FRandom &rng, int sides, int multiplier, int meleesound, const char *missile,
	bool face)
{
	if (self->target == nullptr)
	{
		return;
	}
	if (face)
	{
		A_FaceTarget(self);
	}
	if (self->CheckMeleeRange())
	{
		int damage = (rng() % sides + 1) * multiplier;
		if (meleesound != 0)
		{
			S_Sound(self, CHAN_WEAPON, meleesound, 1, ATTN_NORM);
		}
		MeleeHit(self, damage);
		return;
	}
	if (missile != nullptr)
	{
		P_SpawnMissile(self, self->target, PClass::FindClass(missile));
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_TroopAttack)
{
	MeleeOrMissile(self, pr_troopattack, 8, 3, S_FindSound("imp/melee"), "TolmImpBall", true);
}

DEFINE_ACTION_FUNCTION(AActor, A_SargAttack)
{
	MeleeOrMissile(self, pr_sargattack, 10, 4, 0, nullptr, true);
}

DEFINE_ACTION_FUNCTION(AActor, A_HeadAttack)
{
	MeleeOrMissile(self, pr_headattack, 6, 10, self->AttackSound, "CacodemonBall", true);
}

DEFINE_ACTION_FUNCTION(AActor, A_BruisAttack)
{
	MeleeOrMissile(self, pr_bruisattack, 8, 10, S_FindSound("baron/melee"), "BaronBall", false);
}

static void MissileAtTarget(AActor *self, const char *missile)
{
	if (self->target == nullptr)
	{
		return;
	}
	A_FaceTarget(self);
	P_SpawnMissile(self, self->target, PClass::FindClass(missile));
}

DEFINE_ACTION_FUNCTION(AActor, A_BspiAttack)
{
	MissileAtTarget(self, "ArachnotronPlasma");
}

DEFINE_ACTION_FUNCTION(AActor, A_CyberAttack)
{
	MissileAtTarget(self, "Rocket");
}

DEFINE_ACTION_FUNCTION(AActor, A_SkelFist)
{
	if (self->target == nullptr)
	{
		return;
	}
	A_FaceTarget(self);
	if (self->CheckMeleeRange())
	{
		int damage = (pr_skelfist() % 10 + 1) * 6;
		PlaySound(self, CHAN_WEAPON, "skeleton/melee");
		MeleeHit(self, damage);
	}
}

//==========================================================================
//
// Hitscans
//
//==========================================================================

// One bullet of the hitscanners: the spread is drawn before the damage.
static void MonsterBullet(AActor *self, FRandom &rng, angle_t bangle, int slope)
{
	angle_t angle = bangle + (rng.Random2() << 20);
	int damage = (rng() % 5 + 1) * 3;
	P_LineAttack(self, angle, MISSILERANGE, slope, damage, NAME_Hitscan, NAME_BulletPuff);
}

DEFINE_ACTION_FUNCTION(AActor, A_PosAttack)
{
	if (self->target == nullptr)
	{
		return;
	}
	A_FaceTarget(self);
	angle_t angle = self->angle;
	int slope = P_AimLineAttack(self, angle, MISSILERANGE);
	PlaySound(self, CHAN_WEAPON, "grunt/attack");
	MonsterBullet(self, pr_posattack, angle, slope);
}

static void A_SPosAttack2(AActor *self)
{
	A_FaceTarget(self);
	angle_t bangle = self->angle;
	int slope = P_AimLineAttack(self, bangle, MISSILERANGE);
	for (int i = 0; i < 3; i++)
	{
		MonsterBullet(self, pr_sposattack, bangle, slope);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_SPosAttackUseAtkSound)
{
	if (self->target == nullptr)
	{
		return;
	}
	S_Sound(self, CHAN_WEAPON, self->AttackSound, 1, ATTN_NORM);
	A_SPosAttack2(self);
}

DEFINE_ACTION_FUNCTION(AActor, A_SPosAttack)
{
	if (self->target == nullptr)
	{
		return;
	}
	PlaySound(self, CHAN_WEAPON, "shotguy/attack");
	A_SPosAttack2(self);
}

DEFINE_ACTION_FUNCTION(AActor, A_CPosAttack)
{
	if (self->target == nullptr)
	{
		return;
	}
	// A fading chaingunner shows itself as it fires.
	if (self->flags & MF_STEALTH)
	{
		self->fadedir = 1;
	}
	S_Sound(self, CHAN_WEAPON, self->AttackSound, 1, ATTN_NORM);
	A_FaceTarget(self);
	angle_t bangle = self->angle;
	int slope = P_AimLineAttack(self, bangle, MISSILERANGE);
	MonsterBullet(self, pr_cposattack, bangle, slope);
}

// Keeps firing on a low draw; else only while the target lives, is seen and no friend is in the
// way; otherwise back to chasing.
static void MonsterRefire(AActor *self, FRandom &rng, int keepChance)
{
	A_FaceTarget(self);
	if (rng() < keepChance)
	{
		return;
	}
	if (self->target == nullptr || P_HitFriend(self) || self->target->health <= 0 ||
		!P_CheckSight(self, self->target, SIGHT_SEEPASTSHOOTABLE | SIGHT_SEEPASTBLOCKING))
	{
		self->SetState(self->SeeState);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_CPosRefire)
{
	MonsterRefire(self, pr_cposrefire, 40);
}

DEFINE_ACTION_FUNCTION(AActor, A_SpidRefire)
{
	MonsterRefire(self, pr_spidrefire, 10);
}

//==========================================================================
//
// Revenant
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_SkelMissile)
{
	if (self->target == nullptr)
	{
		return;
	}
	A_FaceTarget(self);
	AActor *missile = P_SpawnMissileZ(self, self->z + 48 * FRACUNIT, self->target, PClass::FindClass("RevenantTracer"));
	if (missile != nullptr)
	{
		missile->SetOrigin(missile->x + missile->velx, missile->y + missile->vely, missile->z, false);
		missile->TicStartX = missile->x;
		missile->TicStartY = missile->y;
		missile->tracer = self->target;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_Tracer)
{
	// Steers only every fourth tic of the level, so the missiles of one volley turn together.
	if (level.time & 3)
	{
		return;
	}
	P_SpawnPuff(self, PClass::FindClass(NAME_BulletPuff), self->x, self->y, self->z, 0, 3);

	AActor *smoke = Spawn("RevenantTracerSmoke", self->x - self->velx, self->y - self->vely, self->z, ALLOW_REPLACE);
	if (smoke != nullptr)
	{
		smoke->velz = FRACUNIT;
		smoke->tics -= pr_tracer() & 3;
		if (smoke->tics < 1)
		{
			smoke->tics = 1;
		}
	}

	AActor *dest = self->tracer;
	if (dest == nullptr || dest->health <= 0 || self->Speed == 0 || !self->CanSeek(dest))
	{
		return;
	}
	angle_t exact = R_PointToAngle2(self->x, self->y, dest->x, dest->y);
	if (exact != self->angle)
	{
		if (exact - self->angle > 0x80000000u)
		{
			self->angle -= TRACEANGLE;
			if (exact - self->angle < 0x80000000u)
			{
				self->angle = exact;
			}
		}
		else
		{
			self->angle += TRACEANGLE;
			if (exact - self->angle > 0x80000000u)
			{
				self->angle = exact;
			}
		}
	}
	AimMissile(self);

	if (!(self->flags3 & (MF3_FLOORHUGGER | MF3_CEILINGHUGGER)))
	{
		// A missile without speed would divide by nothing; it climbs in one step instead.
		int dist = P_AproxDistance(dest->x - self->x, dest->y - self->y);
		if (self->Speed > 0)
		{
			dist /= self->Speed;
		}
		else
		{
			dist = 1;
		}
		if (dist < 1)
		{
			dist = 1;
		}
		fixed_t goal = dest->height >= 56 * FRACUNIT ? dest->z + 40 * FRACUNIT : dest->z + self->height * 2 / 3;
		fixed_t slope = (goal - self->z) / dist;
		if (slope < self->velz)
		{
			self->velz -= FRACUNIT / 8;
		}
		else
		{
			self->velz += FRACUNIT / 8;
		}
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_SkelWhoosh)
{
	if (self->target == nullptr)
	{
		return;
	}
	A_FaceTarget(self);
	PlaySound(self, CHAN_WEAPON, "skeleton/swing");
}

//==========================================================================
//
// Fatso
//
//==========================================================================

static const angle_t FATSPREAD = ANGLE_90 / 8;

DEFINE_ACTION_FUNCTION(AActor, A_FatRaise)
{
	A_FaceTarget(self);
	PlaySound(self, CHAN_WEAPON, "fatso/raiseguns");
}

// The shot class of the three attacks: the parameter, else "FatShot".
static const PClass *FatShotClass(AActor *self, int index)
{
	const PClass *spawntype = EvalExpressionClass(index, self);
	return spawntype != nullptr ? spawntype : PClass::FindClass("FatShot");
}

// A second shot turned by turn from its aim at the target.
static void TurnedShot(AActor *self, const PClass *spawntype, angle_t turn)
{
	AActor *missile = P_SpawnMissile(self, self->target, spawntype);
	if (missile != nullptr)
	{
		missile->angle += turn;
		AimMissile(missile);
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_FatAttack1)
{
	const PClass *spawntype = FatShotClass(self, ParameterIndex);
	if (self->target == nullptr)
	{
		return;
	}
	A_FaceTarget(self);
	// The body turns for good; the first shot still flies straight at the target.
	self->angle += FATSPREAD;
	P_SpawnMissile(self, self->target, spawntype);
	TurnedShot(self, spawntype, FATSPREAD);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_FatAttack2)
{
	const PClass *spawntype = FatShotClass(self, ParameterIndex);
	if (self->target == nullptr)
	{
		return;
	}
	A_FaceTarget(self);
	self->angle -= FATSPREAD;
	P_SpawnMissile(self, self->target, spawntype);
	TurnedShot(self, spawntype, angle_t(0) - FATSPREAD * 2);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_FatAttack3)
{
	const PClass *spawntype = FatShotClass(self, ParameterIndex);
	if (self->target == nullptr)
	{
		return;
	}
	A_FaceTarget(self);
	TurnedShot(self, spawntype, angle_t(0) - FATSPREAD / 2);
	TurnedShot(self, spawntype, FATSPREAD / 2);
}

// Flags of A_Mushroom.
enum
{
	MSF_Classic = 1,
	MSF_DontHurt = 2,
};

// The largest half-width of the mushroom's fan: 129 by 129 shots.
enum { MAX_MUSHROOM_SPREAD = 512 };

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_Mushroom)
{
	const PClass *spawntype = EvalExpressionClass(ParameterIndex, self);
	int n = EvalExpressionI(ParameterIndex + 1, self);
	int flags = EvalExpressionI(ParameterIndex + 2, self);
	fixed_t vrange = EvalExpressionFix(ParameterIndex + 3, self);
	fixed_t hrange = EvalExpressionFix(ParameterIndex + 4, self);

	if (n == 0)
	{
		n = self->GetMissileDamage(0, 1);
	}
	// The fan covers a square of 2n units with a shot every 8: a definition's n is cut to a
	// square that stays finite (with a larger n the steps would also wrap past the end).
	n = std::min(n, int(MAX_MUSHROOM_SPREAD));
	if (spawntype == nullptr)
	{
		spawntype = PClass::FindClass("FatShot");
	}

	P_RadiusAttack(self, self->target, 128, 128, self->DamageType, (flags & MSF_DontHurt) ? 0 : RADF_HURTSOURCE);
	P_CheckSplash(self, 128);

	AActor *target = Spawn("MapSpot", self->x, self->y, self->z, NO_REPLACE);
	if (target == nullptr)
	{
		return;
	}
	target->height = self->height;
	AActor *owner = (flags & MSF_DontHurt) ? static_cast<AActor *>(self->target) : self;
	bool classic = (flags & MSF_Classic) ||
		(flags == 0 && self->state != nullptr && (self->state->DefineKind & DEF_PATCHED) &&
			(i_compatflags & COMPATF_MUSHROOM));
	for (int i = -n; i <= n; i += 8)
	{
		for (int j = -n; j <= n; j += 8)
		{
			target->x = self->x + (i << FRACBITS);
			target->y = self->y + (j << FRACBITS);
			target->z = self->z + FixedMul(P_AproxDistance(i << FRACBITS, j << FRACBITS), vrange);
			AActor *mo = classic ? P_OldSpawnMissile(self, owner, target, spawntype)
				: P_SpawnMissile(self, target, spawntype, owner);
			if (mo != nullptr)
			{
				mo->velx = FixedMul(mo->velx, hrange);
				mo->vely = FixedMul(mo->vely, hrange);
				mo->velz = FixedMul(mo->velz, hrange);
				mo->flags &= ~MF_NOGRAVITY;
			}
		}
	}
	target->Destroy();
}

//==========================================================================
//
// Archvile
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_VileStart)
{
	PlaySound(self, CHAN_VOICE, "vile/start");
}

void A_Fire(AActor *self, fixed_t height)
{
	AActor *dest = self->tracer;
	if (dest == nullptr || self->target == nullptr)
	{
		return;
	}
	// The fire only burns where the archvile sees its victim.
	if (!P_CheckSight(self->target, dest, 0))
	{
		return;
	}
	fixedvec2 ahead = Vec2Angle(24 * FRACUNIT, dest->angle);
	self->SetOrigin(dest->x + ahead.x, dest->y + ahead.y, dest->z + height, true);
}

DEFINE_ACTION_FUNCTION(AActor, A_StartFire)
{
	PlaySound(self, CHAN_BODY, "vile/firestrt");
	A_Fire(self, 0);
}

DEFINE_ACTION_FUNCTION(AActor, A_FireCrackle)
{
	PlaySound(self, CHAN_BODY, "vile/firecrkl");
	A_Fire(self, 0);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_Fire)
{
	fixed_t height = EvalExpressionFix(ParameterIndex, self);
	A_Fire(self, height);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_VileTarget)
{
	const PClass *fire = EvalExpressionClass(ParameterIndex, self);
	if (self->target == nullptr)
	{
		return;
	}
	A_FaceTarget(self);
	if (fire == nullptr)
	{
		return;
	}
	AActor *fog = Spawn(fire, self->target->x, self->target->y, self->target->z, ALLOW_REPLACE);
	if (fog == nullptr)
	{
		return;
	}
	self->tracer = fog;
	fog->target = self;
	fog->tracer = self->target;
	A_Fire(fog, 0);
}

// Flags of A_VileAttack.
enum
{
	VAF_DMGTYPEAPPLYTODIRECT = 1,
};

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_VileAttack)
{
	FSoundID snd = EvalExpressionSnd(ParameterIndex, self);
	int dmg = EvalExpressionI(ParameterIndex + 1, self);
	int blastdmg = EvalExpressionI(ParameterIndex + 2, self);
	int blastrad = EvalExpressionI(ParameterIndex + 3, self);
	fixed_t thrust = EvalExpressionFix(ParameterIndex + 4, self);
	FName dmgtype = EvalExpressionName(ParameterIndex + 5, self);
	int flags = EvalExpressionI(ParameterIndex + 6, self);

	AActor *target = self->target;
	if (target == nullptr)
	{
		return;
	}
	A_FaceTarget(self);
	if (!P_CheckSight(self, target, 0))
	{
		return;
	}
	S_Sound(self, CHAN_WEAPON, snd, 1, ATTN_NORM);

	int newdam = P_DamageMobj(target, self, self, dmg, (flags & VAF_DMGTYPEAPPLYTODIRECT) ? dmgtype : FName(NAME_None));
	P_TraceBleed(newdam > 0 ? newdam : dmg, target);

	AActor *fire = self->tracer;
	if (fire != nullptr)
	{
		// The blast goes off between the victim and the archvile.
		fixedvec2 back = Vec2Angle(-24 * FRACUNIT, self->angle);
		fire->SetOrigin(target->x + back.x, target->y + back.y, target->z, true);
		P_RadiusAttack(fire, self, blastdmg, blastrad, dmgtype, 0);
	}
	// A massless victim cannot be lifted by a thrust divided by its mass: it stays where it is. A
	// lift past the largest speed is held there, not wrapped into a fall.
	if (!(target->flags7 & MF7_DONTTHRUST) && target->Mass > 0)
	{
		target->velz = fixed_t(clamp<int64_t>(int64_t(thrust) * 1000 / target->Mass, INT_MIN, INT_MAX));
	}
}

//==========================================================================
//
// Lost soul
//
//==========================================================================

void A_SkullAttack(AActor *self, fixed_t speed)
{
	AActor *dest = self->target;
	if (dest == nullptr)
	{
		return;
	}
	self->flags |= MF_SKULLFLY;
	S_Sound(self, CHAN_VOICE, self->AttackSound, 1, ATTN_NORM);
	A_FaceTarget(self);
	fixedvec2 vel = Vec2Angle(speed, self->angle);
	self->velx = vel.x;
	self->vely = vel.y;
	// A charge without speed would never arrive; it takes its whole climb in one step.
	int dist = P_AproxDistance(dest->x - self->x, dest->y - self->y);
	dist = speed > 0 ? dist / speed : 1;
	if (dist < 1)
	{
		dist = 1;
	}
	self->velz = (dest->z + (dest->height >> 1) - self->z) / dist;
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SkullAttack)
{
	fixed_t speed = EvalExpressionFix(ParameterIndex, self);
	if (speed <= 0)
	{
		speed = SKULLSPEED;
	}
	A_SkullAttack(self, speed);
}

DEFINE_ACTION_FUNCTION(AActor, A_BetaSkullAttack)
{
	if (self->target == nullptr || self->target->GetSpecies() == self->GetSpecies())
	{
		return;
	}
	S_Sound(self, CHAN_WEAPON, self->AttackSound, 1, ATTN_NORM);
	A_FaceTarget(self);
	int damage = (pr_oldsoul() % 8 + 1) * self->GetMissileDamage(0, 1);
	P_DamageMobj(self->target, self, self, damage, NAME_None);
}

//==========================================================================
//
// Pain elemental
//
//==========================================================================

// Flags of the pain elemental's actions.
enum
{
	PAF_NOSKULLATTACK = 1,
	PAF_AIMFACING = 2,
	PAF_NOTARGET = 4,
};

// Whether a blocking line stands between the shooter and the point where a skull would appear.
static bool SkullPathBlocked(AActor *self, fixed_t x, fixed_t y)
{
	FBoundingBox box(std::min(self->x, x), std::min(self->y, y), std::max(self->x, x), std::max(self->y, y));
	FBlockLinesIterator it(box);
	line_t *ld;
	while ((ld = it.Next()) != nullptr)
	{
		if (!(ld->flags & (ML_BLOCKING | ML_BLOCKMONSTERS | ML_BLOCKEVERYTHING)) && ld->backsector != nullptr)
		{
			continue;
		}
		if (box.Right() <= ld->bbox[BOXLEFT] || box.Left() >= ld->bbox[BOXRIGHT] ||
			box.Top() <= ld->bbox[BOXBOTTOM] || box.Bottom() >= ld->bbox[BOXTOP])
		{
			continue;
		}
		if (P_PointOnLineSidePrecise(self->x, self->y, ld) != P_PointOnLineSidePrecise(x, y, ld))
		{
			return true;
		}
	}
	return false;
}

void A_PainShootSkull(AActor *self, angle_t angle, const PClass *spawntype, int flags, int limit)
{
	if (spawntype == nullptr)
	{
		return;
	}
	// A massacre leaves no souls behind.
	if (self->DamageType == NAME_Massacre)
	{
		return;
	}
	if (self->z + self->height + 8 * FRACUNIT > self->ceilingz)
	{
		if (self->flags & MF_FLOAT)
		{
			self->velz -= 2 * FRACUNIT;
			self->flags |= MF_INFLOAT;
			self->flags4 |= MF4_VERTICALDRAG;
		}
		return;
	}

	if (limit == -1 && (i_compatflags & COMPATF_LIMITPAIN))
	{
		limit = 21;
	}
	if (limit != 0)
	{
		int count = 0;
		TThinkerIterator<AActor> it(spawntype);
		AActor *other;
		while ((other = it.Next()) != nullptr)
		{
			if (++count >= limit && limit > 0)
			{
				return;
			}
		}
	}

	fixed_t prestep = 4 * FRACUNIT + 3 * (self->radius + GetDefaultByType(spawntype)->radius) / 2;
	fixedvec2 step = Vec2Angle(prestep, angle);
	fixed_t x = self->x + step.x, y = self->y + step.y, z = self->z + 8 * FRACUNIT;
	if (SkullPathBlocked(self, x, y))
	{
		return;
	}

	AActor *other = Spawn(spawntype, x, y, z, ALLOW_REPLACE);
	if (other == nullptr)
	{
		return;
	}
	// A skull that does not fit dies at once, so it counts as killed rather than vanishing.
	if (other->z + other->height > other->Sector->ceilingplane.ZatPoint(other) ||
		other->z < other->Sector->floorplane.ZatPoint(other) || !P_CheckPosition(other, other->x, other->y))
	{
		P_DamageMobj(other, self, self, TELEFRAG_DAMAGE, NAME_None);
		return;
	}
	other->CopyFriendliness(self, !(flags & PAF_NOTARGET), true);
	if (!(flags & PAF_NOSKULLATTACK))
	{
		A_SkullAttack(other, SKULLSPEED);
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_PainAttack)
{
	const PClass *spawntype = EvalExpressionClass(ParameterIndex, self);
	double angle = EvalExpressionF(ParameterIndex + 1, self);
	int flags = EvalExpressionI(ParameterIndex + 2, self);
	int limit = EvalExpressionI(ParameterIndex + 3, self);
	if (self->target == nullptr)
	{
		return;
	}
	if (spawntype == nullptr)
	{
		spawntype = PClass::FindClass("LostSoul");
	}
	if (!(flags & PAF_AIMFACING))
	{
		A_FaceTarget(self);
	}
	A_PainShootSkull(self, self->angle + DegreesToAngle(angle), spawntype, flags, limit);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_DualPainAttack)
{
	const PClass *spawntype = EvalExpressionClass(ParameterIndex, self);
	if (self->target == nullptr)
	{
		return;
	}
	if (spawntype == nullptr)
	{
		spawntype = PClass::FindClass("LostSoul");
	}
	A_FaceTarget(self);
	A_PainShootSkull(self, self->angle + ANGLE_45, spawntype, 0, -1);
	A_PainShootSkull(self, self->angle - ANGLE_45, spawntype, 0, -1);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_PainDie)
{
	const PClass *spawntype = EvalExpressionClass(ParameterIndex, self);
	// A friend killed by its own side's target does not pass the friendship to its souls.
	if (self->target != nullptr && self->IsFriend(self->target))
	{
		self->flags &= ~MF_FRIENDLY;
	}
	if (spawntype == nullptr)
	{
		spawntype = PClass::FindClass("LostSoul");
	}
	A_Unblock(self, true);
	A_PainShootSkull(self, self->angle + ANGLE_90, spawntype, 0, -1);
	A_PainShootSkull(self, self->angle + ANGLE_180, spawntype, 0, -1);
	A_PainShootSkull(self, self->angle + ANGLE_270, spawntype, 0, -1);
}

//==========================================================================
//
// Footsteps and the barrel
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_BabyMetal)
{
	PlaySound(self, CHAN_BODY, "baby/walk", ATTN_IDLE);
	A_Chase(self);
}

DEFINE_ACTION_FUNCTION(AActor, A_Hoof)
{
	PlaySound(self, CHAN_BODY, "cyber/hoof", ATTN_IDLE);
	A_Chase(self);
}

DEFINE_ACTION_FUNCTION(AActor, A_Metal)
{
	PlaySound(self, CHAN_BODY, "spider/walk", ATTN_IDLE);
	A_Chase(self);
}

DEFINE_ACTION_FUNCTION(AActor, A_BarrelDestroy)
{
	if (dmflags2 & DF2_BARRELS_RESPAWN)
	{
		// The barrel waits, unseen and out of the way, for its respawn.
		self->height = self->GetDefault()->height;
		self->renderflags |= RF_INVISIBLE;
		self->flags &= ~MF_SOLID;
	}
	else
	{
		self->Destroy();
	}
}
