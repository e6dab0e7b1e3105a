// The second game's monster actions: the imp's dive and bursting death, the iron lich's ice ball,
// fire column and whirlwind, the knight's axes and dripping blood, the wizard's fading, and the
// pods, their generator, the volcano and the rising teleport glitter.

#include "a_umbranemonsters.h"

#include "a_tolmmonsters.h"
#include "gamedef.h"
#include "g_level.h"
#include "info.h"
#include "m_random.h"
#include "p_attack.h"
#include "p_hitscan.h"
#include "p_enemy.h"
#include "p_interaction.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_missile.h"
#include "p_xymove.h"
#include "renderstyle.h"
#include "s_sound.h"
#include "tables.h"
#include "thingdef.h"
#include "thingdef_exp.h"
#include "basictypes.h"
#include "dobjtype.h"
#include "m_fixed.h"
#include "tflags.h"

// Supplies the actions that the states of these monsters and map things call, with MeleeHit and
// SetLabel as shared helpers. Much of the control passes through general fields of the actor:
// special1 and special2 hold marks and countdowns, and health serves as a timer on the whirlwind,
// the fire column and the glitter. One action often sets up what a later one reads, as the lich's
// attack does for the growing fire and the seeking whirlwind. On spawned projectiles target names
// the one responsible for the harm, while master ties a pod to its generator.
static FRandom pr_impmsatk("ImpMsAttack");
static FRandom pr_imp("ImpExplode");
static FRandom pr_atk("LichAttack");
static FRandom pr_seek("WhirlwindSeek");
static FRandom pr_foo("WhirlwindDamage");
static FRandom pr_dripblood("DripBlood");
static FRandom pr_knightatk("KnightAttack");
static FRandom pr_wizatk3("WizAtk3");
static FRandom pr_podpain("PodPain");
static FRandom pr_makepod("MakePod");
static FRandom pr_blast("VolcanoBlast");
static FRandom pr_volcano("VolcanoSet");
static FRandom pr_impact("VolcBallImpact");
static FRandom pr_teleg("TeleGlitter");
static FRandom pr_teleg2("TeleGlitter2");

IMPLEMENT_CLASS(AWhirlwind)

static void MeleeHit(AActor *self, int damage)
{
	// The caller must have made sure there is a target.
	AActor *target = self->target;
	int newdam = P_DamageMobj(target, self, self, damage, NAME_Melee);
	P_TraceBleed(newdam > 0 ? newdam : damage, target, self);
}

static void SetLabel(AActor *self, FName label)
{
	// A label the class does not define leaves the actor in its present state; passing a null
	// state to SetState would remove it.
	FState *state = self->FindState(label);
	if (state != nullptr)
	{
		self->SetState(state);
	}
}

//==========================================================================
//
// Imp
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_ImpMsAttack)
{
	// About one try in four (65 of 256) becomes a charge; otherwise the imp goes back to its
	// chase.
	if (self->target == nullptr || pr_impmsatk() >= 65)
	{
		self->SetState(self->SeeState);
		return;
	}
	A_SkullAttack(self, 12 * FRACUNIT);
}

DEFINE_ACTION_FUNCTION(AActor, A_ImpExplode)
{
	// Gives back the gravity that A_ImpXDeath1 took away, so the body can fall.
	self->flags &= ~MF_NOGRAVITY;
	for (const char *name : { "UmbraneImpChunk1", "UmbraneImpChunk2" })
	{
		AActor *chunk = Spawn(name, self->x, self->y, self->z, ALLOW_REPLACE);
		if (chunk != nullptr)
		{
			chunk->velx = pr_imp.Random2() * (1 << 10);
			chunk->vely = pr_imp.Random2() * (1 << 10);
			chunk->velz = 9 * FRACUNIT;
		}
	}
	// The mark left by A_ImpXDeath1, which tells the extreme death from the plain one.
	if (self->special1 == 666)
	{
		// Extreme death
		SetLabel(self, "XCrash");
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_ImpDeath)
{
	self->flags &= ~MF_SOLID;
	self->flags2 |= MF2_FLOORCLIP;
}

DEFINE_ACTION_FUNCTION(AActor, A_ImpXDeath1)
{
	self->flags &= ~MF_SOLID;
	// The body hangs in the air while it bursts, until A_ImpExplode restores its gravity.
	self->flags |= MF_NOGRAVITY;
	self->flags2 |= MF2_FLOORCLIP;
	self->special1 = 666;
}

//==========================================================================
//
// Iron lich
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_LichAttack)
{
	// Ice ball below the first value, fire column below the second, whirlwind otherwise; near
	// and far targets.
	static const int atkResolve1[] = { 50, 150 };
	static const int atkResolve2[] = { 150, 200 };

	AActor *target = self->target;
	if (target == nullptr)
	{
		return;
	}
	A_FaceTarget(self);
	if (self->CheckMeleeRange())
	{
		MeleeHit(self, pr_atk.HitDice(6));
		return;
	}
	// Used as a table index: 0 up to 512 units away, 1 beyond. Out of 256, a near target draws 50
	// ice balls, 100 fire columns and 106 whirlwinds; a far one 150, 50 and 56.
	int dist = P_AproxDistance(self->x - target->x, self->y - target->y) > 8 * 64 * FRACUNIT;
	int randAttack = pr_atk();
	if (randAttack < atkResolve1[dist])
	{
		P_SpawnMissile(self, target, PClass::FindClass("HeadFX1"));
		S_Sound(self, CHAN_BODY, "ironlich/attack2", 1, ATTN_NORM);
	}
	else if (randAttack < atkResolve2[dist])
	{
		const PClass *fx3 = PClass::FindClass("HeadFX3");
		AActor *baseFire = P_SpawnMissile(self, target, fx3);
		if (baseFire == nullptr)
		{
			return;
		}
		// The base flame stays at its height and keeps its damage, while the five copies made
		// below climb away from it.
		SetLabel(baseFire, "NoGrow");
		for (int i = 0; i < 5; i++)
		{
			AActor *fire = Spawn(fx3, baseFire->x, baseFire->y, baseFire->z, ALLOW_REPLACE);
			if (fire == nullptr)
			{
				continue;
			}
			if (i == 0)
			{
				S_Sound(self, CHAN_BODY, "ironlich/attack1", 1, ATTN_NORM);
			}
			fire->target = baseFire->target;
			fire->angle = baseFire->angle;
			fire->velx = baseFire->velx;
			fire->vely = baseFire->vely;
			fire->velz = baseFire->velz;
			// Harmless while climbing. A_LichFireGrow counts the health down and restores the
			// damage at the end; the healths of 2, 4, 6, 8 and 10 make the flames stop at
			// different heights and so form the column.
			fire->Damage = 0;
			fire->health = (i + 1) * 2;
			P_CheckMissileSpawn(fire, self->radius);
		}
	}
	else
	{
		AActor *mo = P_SpawnMissile(self, target, RUNTIME_CLASS(AWhirlwind));
		if (mo != nullptr)
		{
			mo->z -= 32 * FRACUNIT;
			// The tracer is what A_WhirlwindSeek steers after; special2 is its countdown to the
			// next howl.
			mo->tracer = target;
			mo->special2 = 50;
			mo->health = 20 * TICRATE;	// lifetime in steps of three tics
			S_Sound(self, CHAN_BODY, "ironlich/attack3", 1, ATTN_NORM);
		}
	}
}

void AWhirlwind::BeginPlay()
{
	special1 = 60;
}

// Does the whirlwind's harm itself, by tossing the victim about and hurting it now and then, and
// returns -1 so that P_DamageMobj deals no damage of its own for the touch.
int AWhirlwind::DoSpecialDamage(AActor *victim, int, FName)
{
	if (!(victim->flags7 & MF7_DONTTHRUST))
	{
		victim->angle += pr_foo.Random2() * (1 << 20);
		victim->velx += pr_foo.Random2() * (1 << 10);
		victim->vely += pr_foo.Random2() * (1 << 10);
	}
	// The lift works during 16 of every 32 tics, and not on bosses. The cap of 160 makes one push
	// at most five units a tic, and the total climb is held to twelve.
	if ((level.time & 16) && !(victim->flags2 & MF2_BOSS) && !(victim->flags7 & MF7_DONTTHRUST))
	{
		int randVal = pr_foo();
		if (randVal > 160)
		{
			randVal = 160;
		}
		victim->velz += randVal << 11;
		if (victim->velz > 12 * FRACUNIT)
		{
			victim->velz = 12 * FRACUNIT;
		}
	}
	// Touching hurts on one tic in eight. No inflictor is passed, so this call does not come back
	// into DoSpecialDamage; the shooter is still named as the source.
	if (!(level.time & 7))
	{
		P_DamageMobj(victim, nullptr, target, 3, NAME_Melee);
	}
	return -1;
}

DEFINE_ACTION_FUNCTION(AActor, A_WhirlwindSeek)
{
	// Starting from 700 (20 seconds of 35 tics), 233 calls leave 1 and the 234th falls below zero
	// and ends the whirlwind.
	self->health -= 3;
	if (self->health < 0)
	{
		self->velx = self->vely = self->velz = 0;
		self->SetState(self->FindState(NAME_Death));
		self->flags &= ~MF_MISSILE;
		return;
	}
	if ((self->special2 -= 3) < 0)
	{
		self->special2 = 58 + (pr_seek() & 31);
		S_Sound(self, CHAN_BODY, "ironlich/attack3", 1, ATTN_NORM);
	}
	// A shadowed target is not followed: the whirlwind keeps its present course.
	if (self->tracer != nullptr && (self->tracer->flags & MF_SHADOW))
	{
		return;
	}
	P_SeekerMissile(self, ANGLE_1 * 10, ANGLE_1 * 30);
}

DEFINE_ACTION_FUNCTION(AActor, A_LichIceImpact)
{
	for (int i = 0; i < 8; i++)
	{
		AActor *shard = Spawn("HeadFX2", self->x, self->y, self->z, ALLOW_REPLACE);
		if (shard == nullptr)
		{
			continue;
		}
		// Eight steps of 45 degrees make a full ring. The full angle is stored as the facing
		// before it is shifted down to an index into the sine tables.
		angle_t angle = i * ANGLE_45;
		shard->target = self->target;
		shard->angle = angle;
		angle >>= ANGLETOFINESHIFT;
		shard->velx = FixedMul(shard->Speed, finecosine[angle]);
		shard->vely = FixedMul(shard->Speed, finesine[angle]);
		shard->velz = -39321;	// -0.6 units
		P_CheckMissileSpawn(shard, self->radius);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_LichFireGrow)
{
	// Each call trades one health for nine units of height, so the flame given 2 stops 18 units up
	// and the one given 10 stops at 90. Only on reaching exactly 0 does it regain its class's
	// damage, so the health must start above 0.
	self->health--;
	self->AddZ(9 * FRACUNIT);
	if (self->health == 0)
	{
		self->Damage = self->GetDefault()->Damage;
		SetLabel(self, "NoGrow");
	}
}

//==========================================================================
//
// Knight
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_DripBlood)
{
	// Up to just under eight units to either side on each axis.
	fixed_t xo = pr_dripblood.Random2() * (1 << 11);
	fixed_t yo = pr_dripblood.Random2() * (1 << 11);
	AActor *mo = Spawn("Blood", self->x + xo, self->y + yo, self->z, ALLOW_REPLACE);
	if (mo == nullptr)
	{
		return;
	}
	mo->velx = pr_dripblood.Random2() * (1 << 10);
	mo->vely = pr_dripblood.Random2() * (1 << 10);
	// An eighth of normal gravity lets the drops sink slowly.
	mo->gravity = FRACUNIT / 8;
}

DEFINE_ACTION_FUNCTION(AActor, A_KnightAttack)
{
	if (self->target == nullptr)
	{
		return;
	}
	if (self->CheckMeleeRange())
	{
		MeleeHit(self, pr_knightatk.HitDice(3));
		S_Sound(self, CHAN_BODY, "hknight/melee", 1, ATTN_NORM);
		return;
	}
	S_Sound(self, CHAN_BODY, self->AttackSound, 1, ATTN_NORM);
	// A shadowed knight throws only red axes and draws no random number for it; others do so 40
	// times in 256.
	const char *axe = (self->flags & MF_SHADOW) || pr_knightatk() < 40 ? "RedAxe" : "KnightAxe";
	P_SpawnMissileZ(self, self->z + 36 * FRACUNIT, self->target, PClass::FindClass(axe));
}

//==========================================================================
//
// Wizard
//
//==========================================================================

static void GhostOff(AActor *self)
{
	// The alpha set by A_WizAtk2 may stay, because the normal style draws opaque regardless.
	self->RenderStyle = LegacyRenderStyles[STYLE_Normal];
	self->flags3 &= ~MF3_GHOST;
}

DEFINE_ACTION_FUNCTION(AActor, A_GhostOff)
{
	GhostOff(self);
}

DEFINE_ACTION_FUNCTION(AActor, A_WizAtk1)
{
	A_FaceTarget(self);
	GhostOff(self);
}

DEFINE_ACTION_FUNCTION(AActor, A_WizAtk2)
{
	A_FaceTarget(self);
	// About 40 percent opaque.
	self->alpha = 0x6800;
	self->RenderStyle = LegacyRenderStyles[STYLE_Translucent];
	self->flags3 |= MF3_GHOST;
}

DEFINE_ACTION_FUNCTION(AActor, A_WizAtk3)
{
	// Comes before the target test, so a wizard that has lost its target does not stay a ghost.
	GhostOff(self);
	if (self->target == nullptr)
	{
		return;
	}
	S_Sound(self, CHAN_WEAPON, self->AttackSound, 1, ATTN_NORM);
	if (self->CheckMeleeRange())
	{
		MeleeHit(self, pr_wizatk3.HitDice(4));
		return;
	}
	const PClass *fx = PClass::FindClass("WizardFX1");
	AActor *mo = P_SpawnMissile(self, self->target, fx);
	if (mo != nullptr)
	{
		// The side shots leave a little under six degrees (45 / 8) from the aimed one and share
		// its climb.
		P_SpawnMissileAngle(self, fx, mo->angle - (ANGLE_45 / 8), mo->velz);
		P_SpawnMissileAngle(self, fx, mo->angle + (ANGLE_45 / 8), mo->velz);
	}
}

//==========================================================================
//
// Pods
//
//==========================================================================

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_PodPain)
{
	const PClass *gootype = EvalExpressionClass(ParameterIndex, self);
	if (gootype == nullptr)
	{
		return;
	}
	// A single draw decides both whether and how much: below 128 nothing, 128 to 240 one piece,
	// 241 to 255 two.
	int chance = pr_podpain();
	if (chance < 128)
	{
		return;
	}
	int count = chance > 240 ? 2 : 1;
	for (int i = 0; i < count; i++)
	{
		AActor *goo = Spawn(gootype, self->x, self->y, self->z + 48 * FRACUNIT, ALLOW_REPLACE);
		if (goo == nullptr)
		{
			continue;
		}
		goo->target = self;
		goo->velx = pr_podpain.Random2() * (1 << 9);
		goo->vely = pr_podpain.Random2() * (1 << 9);
		goo->velz = FRACUNIT / 2 + (pr_podpain() << 9);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_RemovePod)
{
	AActor *generator = self->master;
	// Frees a place under the limit that A_MakePod checks; without it a generator would stop for
	// good once it had made MAXGENPODS pods. The test keeps the count from going below zero.
	if (generator != nullptr && generator->special1 > 0)
	{
		generator->special1--;
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_MakePod)
{
	const PClass *podtype = EvalExpressionClass(ParameterIndex, self);
	if (self->special1 == MAXGENPODS || podtype == nullptr)
	{
		return;
	}
	AActor *mo = Spawn(podtype, self->x, self->y, SPAWNZ_FLOOR, ALLOW_REPLACE);
	if (mo == nullptr)
	{
		return;
	}
	// Spawning does not ensure that the pod fits, so it is tested afterwards and removed if
	// blocked, before the generator has counted it.
	if (!P_CheckPosition(mo, mo->x, mo->y))
	{
		mo->Destroy();
		return;
	}
	SetLabel(mo, "Grow");
	// The random byte fills the top of the angle, giving 256 directions round the circle: 64 is 90
	// degrees. The push is 4.5 units a tic.
	P_ThrustMobj(mo, angle_t(pr_makepod()) << 24, 0x48000);
	S_Sound(mo, CHAN_BODY, self->AttackSound, 1, ATTN_IDLE);
	self->special1++;
	mo->master = self;
}

//==========================================================================
//
// Teleport glitter
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_AccTeleGlitter)
{
	// Health counts the calls here. Past 35 each call adds half the speed again, so 2 units a tic
	// become 3 and then 4.5.
	if (++self->health > 35)
	{
		self->velz += self->velz / 2;
	}
}

//==========================================================================
//
// Volcano
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_VolcanoSet)
{
	// A pause of 105 to 232 tics, roughly three to six and a half seconds.
	self->tics = 105 + (pr_volcano() & 127);
}

DEFINE_ACTION_FUNCTION(AActor, A_VolcanoBlast)
{
	const PClass *blasttype = PClass::FindClass("VolcanoBlast");
	int count = 1 + (pr_blast() % 3);
	for (int i = 0; i < count; i++)
	{
		AActor *blast = Spawn(blasttype, self->x, self->y, self->z + 44 * FRACUNIT, ALLOW_REPLACE);
		if (blast == nullptr)
		{
			continue;
		}
		blast->target = self;
		angle_t angle = angle_t(pr_blast()) << 24;
		blast->angle = angle;
		angle >>= ANGLETOFINESHIFT;
		blast->velx = FixedMul(FRACUNIT, finecosine[angle]);
		blast->vely = FixedMul(FRACUNIT, finesine[angle]);
		// Between 2.5 and just under 6.5 units a tic upwards, against a sideways speed of one, so
		// the shots rise steeply.
		blast->velz = 0x28000 + (pr_blast() << 10);
		S_Sound(blast, CHAN_BODY, "world/volcano/shoot", 1, ATTN_NORM);
		P_CheckMissileSpawn(blast, self->radius);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_VolcBallImpact)
{
	// On the floor, the ball is raised 28 units and freed from gravity first, so that both the
	// blast and the small fireballs start from the raised place.
	if (self->z <= self->floorz)
	{
		self->flags |= MF_NOGRAVITY;
		self->gravity = FRACUNIT;
		self->AddZ(28 * FRACUNIT);
	}
	P_RadiusAttack(self, self->target, 25, 25, NAME_Fire, RADF_HURTSOURCE);
	const PClass *tinytype = PClass::FindClass("VolcanoTBlast");
	for (int i = 0; i < 4; i++)
	{
		AActor *tiny = Spawn(tinytype, self->x, self->y, self->z, ALLOW_REPLACE);
		if (tiny == nullptr)
		{
			continue;
		}
		tiny->target = self;
		angle_t angle = i * ANGLE_90;
		tiny->angle = angle;
		angle >>= ANGLETOFINESHIFT;
		// 45875 is 0.7 units a tic; the four fireballs leave at right angles to each other, each
		// with its own random climb.
		tiny->velx = FixedMul(45875, finecosine[angle]);
		tiny->vely = FixedMul(45875, finesine[angle]);
		tiny->velz = FRACUNIT + (pr_impact() << 9);
		P_CheckMissileSpawn(tiny, self->radius);
	}
}
