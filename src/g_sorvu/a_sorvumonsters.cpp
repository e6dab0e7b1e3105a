// The third game's lesser monsters and ambient spawners: the bat spawner and its bats, the bishop
// with its blurs and weaving missiles, the centaur's shield, the dragon that flies from waypoint to
// waypoint, the fire demon that strafes and sheds rocks, the flies that buzz around corpses and
// the fog spawner with its drifting patches. The definitions choose which states run them.

#include "a_sorvumonsters.h"

#include "a_action.h"
#include "info.h"
#include "m_random.h"
#include "p_enemy.h"
#include "p_hitscan.h"
#include "p_interaction.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_missile.h"
#include "p_sight.h"
#include "p_xymove.h"
#include "r_defs.h"
#include "r_main.h"
#include "r_state.h"
#include "s_sound.h"
#include "tables.h"
#include "thingdef.h"
#include "dobject.h"
#include "dobjtype.h"
#include "m_fixed.h"
#include "tflags.h"

// The number and order of draws within an action shape its later draws, so a test that skips a
// draw matters too: A_CentaurDefend draws only when its target is in melee range.
static FRandom pr_batspawn("BatSpawn");
static FRandom pr_batmove("BatMove");
// Nothing draws from it; it exists so that savegames hold the full set of streams.
static FRandom pr_bishopboom("BishopBoom");
static FRandom pr_bishopattack("BishopAttack");
static FRandom pr_bishopdecide("BishopDecide");
static FRandom pr_bishopdoblur("BishopDoBlur");
static FRandom pr_bishopspawnblur("BishopSpawnBlur");
static FRandom pr_bishoppainblur("BishopPainBlur");
static FRandom pr_centaurdefend("CentaurDefend");
static FRandom pr_dragonseek("DragonSeek");
static FRandom pr_dragonflight("DragonFlight");
static FRandom pr_dragonflap("DragonFlap");
static FRandom pr_dragonfx2("DragonFX2");
static FRandom pr_firedemonrock("FireDemonRock");
static FRandom pr_smbounce("SMBounce");
static FRandom pr_firedchase("FiredChase");
static FRandom pr_firedsplotch("FiredSplotch");
static FRandom pr_fly("GetOffMeFly");
static FRandom pr_fogspawn("FogSpawn");

//==========================================================================
//
// Helpers shared by the game's monster files
//
//==========================================================================

AActor *SorvuSpawn(const char *cls, fixed_t x, fixed_t y, fixed_t z, replace_t replace)
{
	// An unknown class name gives null instead of a spawn, so callers test the result before
	// touching the new actor.
	const PClass *type = PClass::FindClass(cls);
	if (type == nullptr)
	{
		return nullptr;
	}
	return Spawn(type, x, y, z, replace);
}

// Returns null for a missing target as well as for an unknown class, which lets A_DragonAttack
// pass self->target without a test of its own.
AActor *SorvuMissile(AActor *source, AActor *dest, const char *cls)
{
	const PClass *type = PClass::FindClass(cls);
	if (type == nullptr || dest == nullptr)
	{
		return nullptr;
	}
	return P_SpawnMissile(source, dest, type);
}

// An actor without the label stays in its present state. Control returns to the caller either way,
// so code after the call still runs.
void SorvuEnter(AActor *self, const char *label, bool nofunction)
{
	FState *state = self->FindState(FName(label));
	if (state != nullptr)
	{
		self->SetState(state, nofunction);
	}
}

// Turns self towards target and re-aims its horizontal speed; velz is left alone. A turn up to
// thresh is made whole, a larger one is halved and then capped at turnMax. With the dragon's 4 and
// 8 degrees, 3 stays 3, 10 becomes 5, and 40 becomes 20 and then 8.
void SorvuSeekerTurn(AActor *self, AActor *target, angle_t thresh, angle_t turnMax)
{
	angle_t delta;
	bool dir = P_FaceMobj(self, target, &delta);
	if (delta > thresh)
	{
		delta >>= 1;
		if (delta > turnMax)
		{
			delta = turnMax;
		}
	}
	self->angle += dir ? delta : 0 - delta;
	unsigned an = self->angle >> ANGLETOFINESHIFT;
	self->velx = FixedMul(self->Speed, finecosine[an]);
	self->vely = FixedMul(self->Speed, finesine[an]);
}

// Whole moves needed to cover dist, at least 1 so that the result can serve as a divisor: 100
// units at speed 8 give 12, 5 units give 1.
int SorvuSteps(fixed_t dist, fixed_t speed)
{
	if (speed <= 0)
	{
		return 1;
	}
	int steps = dist / speed;
	return steps < 1 ? 1 : steps;
}

// Expects self->target to be set; A_BishopAttack tests it first. The blood follows the damage
// done, or the rolled damage when none was reported.
void SorvuMelee(AActor *self, int damage, FName type)
{
	AActor *target = self->target;
	int done = P_DamageMobj(target, self, self, damage, type);
	P_TraceBleed(done > 0 ? done : damage, target, self);
}

// Maps a phase of 0..63 onto one full turn of the 8192-entry sine table. Phase 16 reads entry
// 2048, about +1 unit, and phase 48 about -1. Callers multiply by the height of the swing in
// units.
fixed_t SorvuBob(int phase)
{
	return finesine[(phase & 63) << 7];
}

//==========================================================================
//
// Bats
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_BatSpawnInit)
{
	// A zero count makes the next A_BatSpawn call release a bat at once.
	self->special1 = 0;
}

DEFINE_ACTION_FUNCTION(AActor, A_BatSpawn)
{
	// Counts down the calls between bats: with args[0] at 3, three calls pass and the fourth
	// spawns. The count is reloaded before anything can fail, so a failed spawn waits the full
	// delay too.
	if (self->special1-- > 0)
	{
		return;
	}
	self->special1 = self->args[0];
	int spread = self->args[1];
	if (spread == 0)
	{
		// A spread of zero would divide by zero in the remainder below.
		spread = 1;
	}
	// The spread is in 256ths of a turn, centred on the spawner's facing: 32 gives -16..15, or
	// about 22 degrees to either side.
	int delta = (pr_batspawn() % spread) - spread / 2;
	angle_t angle = self->angle + (angle_t(delta) << 24);
	const PClass *bat = PClass::FindClass("Bat");
	if (bat == nullptr)
	{
		return;
	}
	AActor *mo = P_SpawnMissileAngle(self, bat, angle, 0);
	if (mo != nullptr)
	{
		// A random bob phase keeps bats from rising and falling in step. The other fields carry
		// the turn in degrees, the lifetime and, through target, the spawner whose height the bat
		// follows.
		mo->args[0] = pr_batspawn() & 63;
		mo->args[4] = self->args[4];
		mo->special2 = self->args[3] << 3;
		mo->target = self;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_BatMove)
{
	if (self->special2 < 0)
	{
		SorvuEnter(self, "Death");
	}
	// The lifetime loses 2 a call. An args[3] of 1 on the spawner gives 8, so five calls pass the
	// test above and the sixth enters Death.
	self->special2 -= 2;
	angle_t heading;
	// The turn is taken from self->angle, which is not changed here, so the deviations do not add
	// up and the bat flutters about one heading.
	if (pr_batmove() > 127)
	{
		heading = self->angle - angle_t(self->args[4]) * ANGLE_1;
	}
	else
	{
		heading = self->angle + angle_t(self->args[4]) * ANGLE_1;
	}
	unsigned an = heading >> ANGLETOFINESHIFT;
	self->velx = FixedMul(self->Speed, finecosine[an]);
	self->vely = FixedMul(self->Speed, finesine[an]);
	if (pr_batmove() < 15)
	{
		S_Sound(self, CHAN_VOICE, "BatScream", 1, ATTN_IDLE);
	}
	if (self->target != nullptr)
	{
		// Height is set outright, up to 16 units above or below the spawner, so it does not drift.
		// The phase moves 3 of 64 a call, about 21 calls to a swing.
		self->z = self->target->z + 16 * SorvuBob(self->args[0]);
	}
	self->args[0] = (self->args[0] + 3) & 63;
}

//==========================================================================
//
// Bishop
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_BishopAttack)
{
	if (self->target == nullptr)
	{
		return;
	}
	S_Sound(self, CHAN_BODY, self->AttackSound, 1, ATTN_NORM);
	if (self->CheckMeleeRange())
	{
		SorvuMelee(self, pr_bishopattack.HitDice(4));
		return;
	}
	// Loads 5 to 8 missiles, which A_BishopAttack2 fires one a call. The blur actions count in
	// special1 as well, so each sequence must set it before counting down.
	self->special1 = (pr_bishopattack() & 3) + 5;
}

DEFINE_ACTION_FUNCTION(AActor, A_BishopAttack2)
{
	if (self->target == nullptr || self->special1 == 0)
	{
		self->special1 = 0;
		self->SetState(self->SeeState);
		return;
	}
	AActor *mo = SorvuMissile(self, self->target, "BishopFX");
	if (mo != nullptr)
	{
		mo->tracer = self->target;
	}
	self->special1--;
}

DEFINE_ACTION_FUNCTION(AActor, A_BishopMissileWeave)
{
	A_Weave(self, 2, 2, 2 * FRACUNIT, FRACUNIT);
}

DEFINE_ACTION_FUNCTION(AActor, A_BishopDecide)
{
	if (pr_bishopdecide() >= 220)
	{
		SorvuEnter(self, "Blur");
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_BishopDoBlur)
{
	self->special1 = (pr_bishopdoblur() & 3) + 3;
	// The second test draws afresh, so the chances are about 47% left, 26% forward and 27% right.
	if (pr_bishopdoblur() < 120)
	{
		P_ThrustMobj(self, self->angle + ANGLE_90, 11 * FRACUNIT);
	}
	else if (pr_bishopdoblur() < 126)
	{
		P_ThrustMobj(self, self->angle, 11 * FRACUNIT);
	}
	else
	{
		P_ThrustMobj(self, self->angle - ANGLE_90, 11 * FRACUNIT);
	}
	S_Sound(self, CHAN_BODY, "BishopBlur", 1, ATTN_NORM);
}

// Leaves one blur a call and ends the slide when the count reaches zero. A_BishopDoBlur must load
// the count first: one that starts at 0 drops to -1 and misses the test.
DEFINE_ACTION_FUNCTION(AActor, A_BishopSpawnBlur)
{
	if (--self->special1 == 0)
	{
		self->velx = self->vely = 0;
		if (pr_bishopspawnblur() > 96)
		{
			self->SetState(self->SeeState);
		}
		else
		{
			self->SetState(self->MissileState);
		}
	}
	AActor *mo = SorvuSpawn("BishopBlur", self->x, self->y, self->z, ALLOW_REPLACE);
	if (mo != nullptr)
	{
		mo->angle = self->angle;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_BishopChase)
{
	// Takes out the old bob offset before adding the new one, so the swing of 4 units leaves the
	// underlying height unchanged. Changing special2 elsewhere would shift the bishop for good.
	self->z -= 4 * SorvuBob(self->special2);
	self->special2 = (self->special2 + 4) & 63;
	self->z += 4 * SorvuBob(self->special2);
}

DEFINE_ACTION_FUNCTION(AActor, A_BishopPuff)
{
	AActor *mo = SorvuSpawn("BishopPuff", self->x, self->y, self->z + 40 * FRACUNIT, ALLOW_REPLACE);
	if (mo != nullptr)
	{
		mo->velz = FRACUNIT / 2;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_BishopPainBlur)
{
	if (pr_bishoppainblur() < 64)
	{
		SorvuEnter(self, "Blur");
		return;
	}
	// Random2 is the difference of two draws, -255..255 and mostly near zero, so the blurs cluster
	// around the bishop: under 16 units sideways and under 8 up or down.
	fixed_t dx = pr_bishoppainblur.Random2() << 12;
	fixed_t dy = pr_bishoppainblur.Random2() << 12;
	fixed_t dz = pr_bishoppainblur.Random2() << 11;
	AActor *mo = SorvuSpawn("BishopPainBlur", self->x + dx, self->y + dy, self->z + dz, ALLOW_REPLACE);
	if (mo != nullptr)
	{
		mo->angle = self->angle;
	}
}

//==========================================================================
//
// Centaur
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_CentaurDefend)
{
	A_FaceTarget(self);
	if (self->CheckMeleeRange() && pr_centaurdefend() < 32)
	{
		// Both flags must go before the melee state, or the centaur would strike while still
		// invulnerable and reflecting.
		self->flags2 &= ~(MF2_REFLECTIVE | MF2_INVULNERABLE);
		self->SetState(self->MeleeState);
	}
}

//==========================================================================
//
// Dragon
//
//==========================================================================

static void DragonBite(AActor *self, int damage)
{
	// Bites whatever self->target holds, which is why DragonSeek swaps the waypoint in before
	// calling.
	AActor *target = self->target;
	int done = P_DamageMobj(target, self, self, damage, NAME_Melee);
	P_TraceBleed(done > 0 ? done : damage, target, self);
	S_Sound(self, CHAN_WEAPON, self->AttackSound, 1, ATTN_NORM);
}

// Steers towards the waypoint in tracer, may attack it on the way, and chooses the next one on
// arrival. The tids in a waypoint's five args are its links to other waypoints; zero marks an
// unused slot.
static void DragonSeek(AActor *self, angle_t thresh, angle_t turnMax)
{
	AActor *target = self->tracer;
	if (target == nullptr)
	{
		return;
	}
	SorvuSeekerTurn(self, target, thresh, turnMax);
	// Distance in whole moves, since one fixed-point value is divided by another: 200 units at
	// speed 10 give 20. A speed of zero or less gives 0, which counts as arrived.
	int dist = self->Speed > 0 ? P_AproxDistance(target->x - self->x, target->y - self->y) / self->Speed : 0;
	// Climbs or sinks only while the two bodies do not overlap in height, spreading the gap over
	// the remaining moves: 60 units over 20 moves give 3 a move.
	if (self->z + self->height < target->z || target->z + target->height < self->z)
	{
		self->velz = (target->z - self->z) / (dist < 1 ? 1 : dist);
	}
	if ((target->flags & MF_SHOOTABLE) && pr_dragonseek() < 64)
	{
		// Attack the waypoint itself: a live waypoint is fair game.
		angle_t toward = R_PointToAngle2(self->x, self->y, target->x, target->y);
		angle_t diff = self->angle - toward;
		// Angles wrap as unsigned numbers, so a small turn the other way is a huge value. The two
		// tests together accept 22.5 degrees to either side.
		if (diff < ANGLE_45 / 2 || diff > angle_t(0) - ANGLE_45 / 2)
		{
			// The range checks and DragonBite work on self->target, so the waypoint stands in for
			// the real enemy and must be swapped out again afterwards.
			AActor *oldTarget = self->target;
			self->target = target;
			if (self->CheckMeleeRange())
			{
				DragonBite(self, pr_dragonseek.HitDice(10));
			}
			else if (pr_dragonseek() < 128 && P_CheckMissileRange(self))
			{
				SorvuMissile(self, target, "DragonFireball");
				S_Sound(self, CHAN_WEAPON, self->AttackSound, 1, ATTN_NORM);
			}
			self->target = oldTarget;
		}
	}
	if (dist > 3)
	{
		return;
	}
	// The waypoint is reached: pick the next one.
	if (self->target != nullptr && pr_dragonseek() < 200)
	{
		AActor *best = nullptr;
		angle_t bestDiff = 0xFFFFFFFF;
		angle_t targetAngle = R_PointToAngle2(self->x, self->y, self->target->x, self->target->y);
		for (int i = 0; i < 5; i++)
		{
			if (target->args[i] == 0)
			{
				continue;
			}
			FActorIterator iterator(target->args[i]);
			AActor *mo = iterator.Next();
			if (mo == nullptr)
			{
				continue;
			}
			angle_t angleToSpot = R_PointToAngle2(self->x, self->y, mo->x, mo->y);
			angle_t diff = angleToSpot - targetAngle;
			// Folds the difference into 0..180 degrees, so 350 counts as 10.
			if (int(diff) < 0)
			{
				diff = 0 - diff;
			}
			if (diff < bestDiff)
			{
				bestDiff = diff;
				best = mo;
			}
		}
		if (best != nullptr)
		{
			self->tracer = best;
		}
		return;
	}
	// Finding one used slot first proves that the draw below can succeed, and gives it a fallback.
	// A waypoint without links stays the goal.
	int first = -1;
	for (int i = 0; i < 5; i++)
	{
		if (target->args[i] != 0)
		{
			first = i;
			break;
		}
	}
	if (first < 0)
	{
		return;
	}
	// Draw a slot until a used one comes up; a bound keeps a pathological stream from spinning.
	int i = (pr_dragonseek() >> 2) % 5;
	for (int tries = 1; target->args[i] == 0; tries++)
	{
		if (tries >= 256)
		{
			i = first;
			break;
		}
		i = (pr_dragonseek() >> 2) % 5;
	}
	FActorIterator iterator(target->args[i]);
	// A tid that no actor bears leaves tracer null, and DragonSeek then returns at once.
	self->tracer = iterator.Next();
}

DEFINE_ACTION_FUNCTION(AActor, A_DragonInitFlight)
{
	// The first waypoint is another actor with the dragon's own tid, so this search must run while
	// the tid is still hashed.
	FActorIterator iterator(self->tid);
	AActor *mo;
	do
	{
		mo = iterator.Next();
	} while (mo == self);
	self->tracer = mo;
	if (mo == nullptr)
	{
		self->SetState(self->SpawnState);
		return;
	}
	// Out of the hash, the dragon can no longer turn up in its own waypoint searches. Without a
	// waypoint it stays hashed, so the search can be repeated.
	self->RemoveFromHash();
}

static void DragonFlight(AActor *self)
{
	// The course follows the waypoints, not the enemy; the code below only attacks an enemy that
	// happens to lie ahead.
	DragonSeek(self, 4 * ANGLE_1, 8 * ANGLE_1);
	if (self->target == nullptr)
	{
		P_LookForPlayers(self, true, nullptr);
		return;
	}
	if (!(self->target->flags & MF_SHOOTABLE))
	{
		self->target = nullptr;
		return;
	}
	angle_t angle = R_PointToAngle2(self->x, self->y, self->target->x, self->target->y);
	angle_t diff = self->angle - angle;
	angle_t absdiff = int(diff) < 0 ? 0 - diff : diff;
	// Biting allows 22.5 degrees off the nose, fire only 20, so an enemy between the two and out
	// of reach is left alone.
	if (absdiff < ANGLE_45 / 2 && self->CheckMeleeRange())
	{
		DragonBite(self, pr_dragonflight.HitDice(8));
	}
	else if (absdiff <= 20 * ANGLE_1)
	{
		self->SetState(self->MissileState);
		S_Sound(self, CHAN_WEAPON, self->AttackSound, 1, ATTN_NORM);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_DragonFlight)
{
	DragonFlight(self);
}

DEFINE_ACTION_FUNCTION(AActor, A_DragonFlap)
{
	DragonFlight(self);
	if (pr_dragonflap() < 240)
	{
		S_Sound(self, CHAN_BODY, "DragonWingflap", 1, ATTN_NORM);
	}
	else
	{
		self->PlayActiveSound();
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_DragonAttack)
{
	SorvuMissile(self, self->target, "DragonFireball");
}

DEFINE_ACTION_FUNCTION(AActor, A_DragonFX2)
{
	// The explosions share a base delay of 16..47 tics. Each of the 1 to 4 adds 0 to 3 times twice
	// its index, at most 24, so they go off raggedly.
	int delay = 16 + (pr_dragonfx2() >> 3);
	for (int i = 1 + (pr_dragonfx2() & 3); i; i--)
	{
		fixed_t x = self->x + ((pr_dragonfx2() - 128) << 14);
		fixed_t y = self->y + ((pr_dragonfx2() - 128) << 14);
		fixed_t z = self->z + ((pr_dragonfx2() - 128) << 12);
		AActor *mo = SorvuSpawn("DragonExplosion", x, y, z, ALLOW_REPLACE);
		if (mo != nullptr)
		{
			mo->tics = delay + (pr_dragonfx2() & 3) * i * 2;
			mo->target = self->target;
		}
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_DragonPain)
{
	A_Pain(self);
	if (self->tracer == nullptr)
	{
		self->SetState(self->SeeState);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_DragonCheckCrash)
{
	if (self->z <= self->floorz)
	{
		SorvuEnter(self, "Crash");
	}
}

//==========================================================================
//
// Fire demon
//
//==========================================================================

static void A_FiredSpawnRock(AActor *self)
{
	static const char *const rocks[5] = { "FireDemonRock1", "FireDemonRock2", "FireDemonRock3", "FireDemonRock4",
		"FireDemonRock5" };
	const char *cls = rocks[pr_firedemonrock() % 5];
	fixed_t x = self->x + ((pr_firedemonrock() - 128) << 12);
	fixed_t y = self->y + ((pr_firedemonrock() - 128) << 12);
	fixed_t z = self->z + (pr_firedemonrock() << 11);
	AActor *mo = SorvuSpawn(cls, x, y, z, ALLOW_REPLACE);
	if (mo != nullptr)
	{
		mo->target = self;
		mo->velx = (pr_firedemonrock() - 128) << 10;
		mo->vely = (pr_firedemonrock() - 128) << 10;
		mo->velz = pr_firedemonrock() << 10;
		mo->special1 = 2;
	}
	// Clears the demon's own strafe count and attack mark, so A_FiredChase starts afresh.
	self->special2 = 0;
	self->flags &= ~MF_JUSTATTACKED;
}

DEFINE_ACTION_FUNCTION(AActor, A_FiredRocks)
{
	for (int i = 0; i < 5; i++)
	{
		A_FiredSpawnRock(self);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_SmBounce)
{
	self->z = self->floorz + FRACUNIT;
	// Between 2 and just under 6 units of upward speed; the sideways speeds are 0, 1 or 2 whole
	// units.
	self->velz = 2 * FRACUNIT + (pr_smbounce() << 10);
	self->velx = (pr_smbounce() % 3) << FRACBITS;
	self->vely = (pr_smbounce() % 3) << FRACBITS;
}

DEFINE_ACTION_FUNCTION(AActor, A_FiredAttack)
{
	if (self->target == nullptr)
	{
		return;
	}
	if (SorvuMissile(self, self->target, "FireDemonMissile") != nullptr)
	{
		S_Sound(self, CHAN_BODY, "FireDemonAttack", 1, ATTN_NORM);
	}
}

// One step of the hovering chase: bob, find or keep a target, strafe or walk, then perhaps shoot.
// special1 holds the bob phase, special2 the calls left in a strafe.
DEFINE_ACTION_FUNCTION(AActor, A_FiredChase)
{
	if (self->reactiontime > 0)
	{
		self->reactiontime--;
	}
	if (self->threshold > 0)
	{
		self->threshold--;
	}
	// Unlike the bishop's bob, this adds to the height at each call; the gains and losses cancel
	// over the 32 calls of a cycle.
	self->z += 8 * SorvuBob(self->special1);
	self->special1 = (self->special1 + 2) & 63;
	if (self->z < self->floorz + 64 * FRACUNIT)
	{
		self->z += 2 * FRACUNIT;
	}

	AActor *target = self->target;
	if (target == nullptr || !(target->flags & MF_SHOOTABLE))
	{
		P_LookForPlayers(self, true, nullptr);
		return;
	}

	// Strafe now and then.
	if (self->special2 > 0)
	{
		self->special2--;
	}
	else
	{
		self->special2 = 0;
		// Ends the last strafe before a new one is considered. The speed set below lasts until the
		// fourth call after it, because special2 first counts 3, 2, 1.
		self->velx = self->vely = 0;
		fixed_t dist = P_AproxDistance(self->x - target->x, self->y - target->y);
		if (dist < 512 * FRACUNIT && pr_firedchase() < 30)
		{
			angle_t ang = R_PointToAngle2(self->x, self->y, target->x, target->y);
			if (pr_firedchase() < 128)
			{
				ang += ANGLE_90;
			}
			else
			{
				ang -= ANGLE_90;
			}
			unsigned an = ang >> ANGLETOFINESHIFT;
			// Eight units a tic, at right angles to the line to the target.
			self->velx = finecosine[an] << 3;
			self->vely = finesine[an] << 3;
			self->special2 = 3;
		}
	}

	FaceMovementDirection(self);
	// Ordinary steps wait until the strafe count is used up; a blocked step or a spent step count
	// picks a new direction.
	if (self->special2 == 0)
	{
		if (--self->moveStepsLeft < 0 || !P_Move(self))
		{
			P_NewChaseDir(self);
		}
	}

	// After an attack one call only clears the mark, so the demon cannot shoot on two calls in a
	// row.
	if (self->flags & MF_JUSTATTACKED)
	{
		self->flags &= ~MF_JUSTATTACKED;
	}
	else if (P_CheckMissileRange(self) && pr_firedchase() < 20)
	{
		self->SetState(self->MissileState);
		self->flags |= MF_JUSTATTACKED;
		return;
	}
	if (pr_firedchase() < 3)
	{
		self->PlayActiveSound();
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_FiredSplotch)
{
	for (const char *cls : { "FireDemonSplotch1", "FireDemonSplotch2" })
	{
		AActor *mo = SorvuSpawn(cls, self->x, self->y, self->z, ALLOW_REPLACE);
		if (mo != nullptr)
		{
			mo->velx = (pr_firedsplotch() - 128) << 11;
			mo->vely = (pr_firedsplotch() - 128) << 11;
			mo->velz = 3 * FRACUNIT + (pr_firedsplotch() << 10);
		}
	}
}

//==========================================================================
//
// Flies
//
//==========================================================================

// Depth-limited, each sector visited once per search: the walk ends however the sectors link.
static AActor *FindCorpse(AActor *fly, sector_t *sec, int depth)
{
	// Each visible corpse has an even chance of being taken at once; the last one passed over is
	// kept in case nothing else is chosen.
	AActor *fallback = nullptr;
	sec->validcount = validcount;
	for (AActor *check = sec->thinglist; check != nullptr; check = check->sectorNext)
	{
		if (check == fly || !(check->flags & MF_CORPSE) || !P_CheckSight(fly, check))
		{
			continue;
		}
		fallback = check;
		if (pr_fly(2) == 0)
		{
			return check;
		}
	}
	// Neighbours are searched when this sector has no visible corpse, and half the time even when
	// it has. A depth of 5 reaches four sectors beyond the first.
	if (--depth > 0 && (fallback == nullptr || pr_fly(2) == 0))
	{
		for (int i = 0; i < sec->linecount; i++)
		{
			line_t *line = sec->lines[i];
			sector_t *other = line->frontsector == sec ? line->backsector : line->frontsector;
			if (other != nullptr && other->validcount != validcount)
			{
				AActor *found = FindCorpse(fly, other, depth);
				if (found != nullptr)
				{
					return found;
				}
			}
		}
	}
	return fallback;
}

DEFINE_ACTION_FUNCTION(AActor, A_FlySearch)
{
	// A new number makes the marks of earlier searches stale; without it their sectors would be
	// skipped.
	validcount++;
	AActor *other = FindCorpse(self, self->Sector, 5);
	if (other != nullptr)
	{
		self->target = other;
		SorvuEnter(self, "Buzz");
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_FlyBuzz)
{
	AActor *targ = self->target;
	// The fly gives up when the target is gone or no longer a corpse, and otherwise on about 2% of
	// calls.
	if (targ == nullptr || !(targ->flags & MF_CORPSE) || pr_fly() < 5)
	{
		self->SetIdle();
		return;
	}
	angle_t ang = R_PointToAngle2(self->x, self->y, targ->x, targ->y);
	self->angle = ang;
	self->args[0]++;
	unsigned an = ang >> ANGLETOFINESHIFT;
	if (!P_TryMove(self, self->x + 6 * finecosine[an], self->y + 6 * finesine[an], true))
	{
		self->SetIdle(true);
		return;
	}
	// True for two calls in each four, so the sideways jitter of up to a quarter unit comes in
	// bursts.
	if (self->args[0] & 2)
	{
		self->velx += (pr_fly() - 128) << 7;
		self->vely += (pr_fly() - 128) << 7;
	}
	int zrand = pr_fly();
	// Only a fly more than 5 units above the corpse may sink, on about 41% of calls; otherwise it
	// rises, at up to half a unit a tic.
	if (targ->z + 5 * FRACUNIT < self->z && zrand > 150)
	{
		zrand = -zrand;
	}
	self->velz = zrand << 7;
	if (pr_fly() < 40)
	{
		S_Sound(self, CHAN_VOICE, self->ActiveSound, 0.5f, ATTN_STATIC);
	}
}

//==========================================================================
//
// Fog
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_FogSpawn)
{
	static const char *const fogs[3] = { "FogPatchSmall", "FogPatchMedium", "FogPatchLarge" };

	if (self->special1-- > 0)
	{
		return;
	}
	// The same countdown as in A_BatSpawn, with the delay in args[2].
	self->special1 = self->args[2];
	AActor *mo = SorvuSpawn(fogs[pr_fogspawn() % 3], self->x, self->y, self->z, ALLOW_REPLACE);
	if (mo != nullptr)
	{
		unsigned spread = unsigned(self->args[1]);
		if (spread == 0)
		{
			spread = 1;
		}
		// A negative offset wraps as unsigned, but the shift keeps only the low 8 bits, so the
		// angle is right: with a spread of 64, a draw of 10 gives -22, about 31 degrees clockwise.
		unsigned delta = unsigned(pr_fogspawn()) % spread - spread / 2;
		mo->angle = self->angle + (angle_t(delta) << 24);
		mo->target = self;
		// The remainder below needs a divisor of at least 1; the patch then gets a speed of 1 to
		// args[0] units.
		if (self->args[0] < 1)
		{
			self->args[0] = 1;
		}
		mo->args[0] = (pr_fogspawn() % self->args[0]) + 1;
		mo->args[3] = self->args[3];
		// A_FogMove leaves a patch alone while this is zero.
		mo->args[4] = 1;
		mo->special2 = pr_fogspawn() & 63;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_FogMove)
{
	if (self->args[4] == 0)
	{
		return;
	}
	// The patch moves for as many calls as args[3] held at the start, and the next call ends it.
	if (self->args[3]-- <= 0)
	{
		SorvuEnter(self, "Death", true);
		return;
	}
	// The height changes on one call in four and the phase moves 1 of 64 each time, so a full
	// swing takes 256 calls.
	if ((self->args[3] % 4) == 0)
	{
		self->z += 4 * SorvuBob(self->special2);
		self->special2 = (self->special2 + 1) & 63;
	}
	unsigned an = self->angle >> ANGLETOFINESHIFT;
	self->velx = self->args[0] * finecosine[an];
	self->vely = self->args[0] * finesine[an];
}
