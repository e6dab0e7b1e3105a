// The fourth game's other monsters: the crusader's flame sweeps and missile volleys, the jumping
// inquisitor with its grenades and thrown arm, the loremaster's dragging chain, the programmer's
// melee and departing base, the hitscan bursts of the reaver, the rifle carriers and the templar,
// the hovering sentinel's laser and the ceiling-walking stalker.

#include "a_kestelmonsters.h"

#include "a_spectral.h"
#include "d_player.h"
#include "info.h"
#include "m_random.h"
#include "p_enemy.h"
#include "p_hitscan.h"
#include "p_interaction.h"
#include "p_maputl.h"
#include "p_missile.h"
#include "p_movers.h"
#include "p_sight.h"
#include "s_sound.h"
#include "tables.h"
#include "thingdef.h"
#include "basictypes.h"
#include "dobjtype.h"
#include "m_fixed.h"
#include "tflags.h"

#include <math.h>

// Monster states run the action functions here, which aim by turning the monster itself. Entering
// another state breaks an attack off, while a plain return lets the current sequence run on. The
// reactiontime field is shared: the crusader raises it after a volley, the inquisitor's jump uses
// it as a flight timer, the sentinel sets it by height, and CloseEnough needs it at zero.
// MF_NOGRAVITY likewise marks a jump under way or a stalker still on the ceiling. ALoreShot does
// its work from the damage call instead.
IMPLEMENT_CLASS(ALoreShot)

static FRandom pr_inq("Inquisitor");
static FRandom pr_prog("Programmer");
static FRandom pr_reaverattack("ReaverAttack");
static FRandom pr_shootgun("ShootGun");
static FRandom pr_sentinelrefire("SentinelRefire");
static FRandom pr_stalker("Stalker");
static FRandom pr_templar("Templar");

// Callers test the target and the melee range first, as the target is used here unchecked. Blood
// follows the damage P_DamageMobj reports, or the rolled amount when that is not above zero.
static void MeleeHit(AActor *self, int damage)
{
	AActor *target = self->target;
	int newdam = P_DamageMobj(target, self, self, damage, NAME_Melee);
	P_TraceBleed(newdam > 0 ? newdam : damage, target, self);
}

// Fires the named missile at self's target from self's z + height.
static AActor *FireAt(AActor *self, const char *name, fixed_t height)
{
	return P_SpawnMissileZAimed(self, self->z + height, self->target, KestelNeedClass(name));
}

// The target must be set. Height does not count, and P_AproxDistance adds half the shorter axis to
// the longer: offsets of 200 and 100 give 250 and pass, while 200 and 140 give 270 and fail.
static bool CloseEnough(AActor *self)
{
	return self->reactiontime == 0 && P_CheckSight(self, self->target, 0)
		&& P_AproxDistance(self->x - self->target->x, self->y - self->target->y) < 264 * FRACUNIT;
}

bool CrusaderCheckRange(AActor *self)
{
	return CloseEnough(self);
}

bool InquisitorCheckDistance(AActor *self)
{
	return CloseEnough(self);
}

//==========================================================================
//
// Crusader
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_CrusaderChoose)
{
	if (self->target == nullptr)
	{
		return;
	}
	if (CrusaderCheckRange(self))
	{
		A_FaceTarget(self);
		// Starts the flames 11.25 degrees to the right of the target; two steps of
		// A_CrusaderSweepLeft bring them back to the centre. Returning without a state change lets
		// the sequence go on to its next states.
		self->angle -= ANGLE_45 / 4;
		FireAt(self, "FastFlameMissile", 40 * FRACUNIT);
		return;
	}
	if (P_CheckMissileRange(self))
	{
		A_FaceTarget(self);
		FireAt(self, "CrusaderMissile", 56 * FRACUNIT);
		// The three missiles leave at 0, then 1.4 degrees right, then 1.4 degrees left. The last
		// turn leaves the crusader facing slightly right of its target.
		self->angle -= ANGLE_45 / 32;
		FireAt(self, "CrusaderMissile", 40 * FRACUNIT);
		self->angle += ANGLE_45 / 16;
		FireAt(self, "CrusaderMissile", 40 * FRACUNIT);
		self->angle -= ANGLE_45 / 16;
		// CloseEnough fails until these 15 are counted down again, which holds the flames back
		// after a volley.
		self->reactiontime += 15;
	}
	KestelEnterState(self, self->SeeState);
}

static void CrusaderSweep(AActor *self, angle_t turn)
{
	self->angle += turn;
	AActor *misl = FireAt(self, "FastFlameMissile", 48 * FRACUNIT);
	if (misl != nullptr)
	{
		misl->velz += FRACUNIT;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_CrusaderSweepLeft)
{
	CrusaderSweep(self, ANGLE_90 / 16);
}

DEFINE_ACTION_FUNCTION(AActor, A_CrusaderSweepRight)
{
	// Angles are unsigned and wrap at a full circle, so adding 0 - 0x04000000 = 0xFC000000 turns
	// right by 5.625 degrees.
	CrusaderSweep(self, 0u - ANGLE_90 / 16);
}

DEFINE_ACTION_FUNCTION(AActor, A_CrusaderRefire)
{
	// Doing nothing keeps the sweep going; a lost, dead or hidden target ends it.
	if (self->target == nullptr || self->target->health <= 0 || !P_CheckSight(self, self->target, 0))
	{
		KestelEnterState(self, self->SeeState);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_CrusaderDeath)
{
	if (CheckBossDeath(self))
	{
		EV_DoFloor(DFloor::LowerToLowestFloor, nullptr, 667, FRACUNIT, 0, -1, 0, false, false);
	}
}

//==========================================================================
//
// Inquisitor
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_InquisitorWalk)
{
	S_Sound(self, CHAN_BODY, "inquisitor/walk", 1, ATTN_NORM);
	A_Chase(self);
}

DEFINE_ACTION_FUNCTION(AActor, A_InquisitorDecide)
{
	if (self->target == nullptr)
	{
		return;
	}
	A_FaceTarget(self);
	// Too far away, or with reactiontime still running, the grenades are chosen. The jump test
	// below still follows and can replace that choice, so the target is tested again after the
	// state change.
	if (!InquisitorCheckDistance(self))
	{
		if (!KestelEnterLabel(self, "Grenade"))
		{
			return;
		}
	}
	if (self->target != nullptr && self->target->z != self->z && self->Top() + 54 * FRACUNIT < self->ceilingz)
	{
		KestelEnterLabel(self, "Jump");
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_InquisitorAttack)
{
	if (self->target == nullptr)
	{
		return;
	}
	A_FaceTarget(self);
	// The lift lasts just for the two shots, which are fired at height 0 from the raised z, and
	// has to be undone below. Their extra upward speeds of 9 and 16 units make two different arcs.
	self->z += 32 * FRACUNIT;
	self->angle -= ANGLE_45 / 32;
	AActor *proj = FireAt(self, "InquisitorShot", 0);
	if (proj != nullptr)
	{
		proj->velz += 9 * FRACUNIT;
	}
	self->angle += ANGLE_45 / 16;
	proj = FireAt(self, "InquisitorShot", 0);
	if (proj != nullptr)
	{
		proj->velz += 16 * FRACUNIT;
	}
	self->z -= 32 * FRACUNIT;
}

DEFINE_ACTION_FUNCTION(AActor, A_InquisitorJump)
{
	if (self->target == nullptr)
	{
		return;
	}
	S_Sound(self, CHAN_ITEM | CHAN_LOOPING, "inquisitor/jump", 1, ATTN_NORM);
	self->z += 64 * FRACUNIT;
	A_FaceTarget(self);
	fixed_t speed = self->Speed * 2 / 3;
	unsigned fine = self->angle >> ANGLETOFINESHIFT;
	self->velx += FixedMul(speed, finecosine[fine]);
	self->vely += FixedMul(speed, finesine[fine]);
	// A definition's speed below 2 (or negative) gives no horizontal speed to divide by: the
	// climb then takes one tic, as a jump to a target within one step would.
	int dist = 1;
	if (speed > 0)
	{
		// Both values are fixed point, so the quotient is a plain number of tics. With a Speed of
		// 12, speed is 8, and a target 400 units away takes 50 tics.
		dist = P_AproxDistance(self->target->x - self->x, self->target->y - self->y) / speed;
		if (dist < 1)
		{
			dist = 1;
		}
	}
	// Spreads the climb evenly over the flight, measured after the 64 unit lift: 100 units still
	// to climb in 50 tics give 2 per tic. This relies on gravity being off.
	self->velz = (self->target->z - self->z) / dist;
	// Limits the flight: A_InquisitorCheckLand takes one off per call and ends the jump once the
	// count is below 0, at the latest on the 61st call.
	self->reactiontime = 60;
	self->flags |= MF_NOGRAVITY;
}

DEFINE_ACTION_FUNCTION(AActor, A_InquisitorCheckLand)
{
	self->reactiontime--;
	if (self->reactiontime < 0 || self->velx == 0 || self->vely == 0 || self->z <= self->floorz)
	{
		if (!KestelEnterState(self, self->SeeState))
		{
			return;
		}
		// A leftover count would keep CloseEnough false, so it is cleared along with the jump's
		// gravity flag and looping sound. If the state change above reports failure, none of this
		// is touched.
		self->reactiontime = 0;
		self->flags &= ~MF_NOGRAVITY;
		S_StopSound(self, CHAN_ITEM);
		return;
	}
	if (!S_IsActorPlayingSomething(self, CHAN_ITEM, -1))
	{
		S_Sound(self, CHAN_ITEM | CHAN_LOOPING, "inquisitor/jump", 1, ATTN_NORM);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_TossArm)
{
	AActor *foo = Spawn("InquisitorArm", self->x, self->y, self->z + 24 * FRACUNIT, ALLOW_REPLACE);
	if (foo == nullptr)
	{
		return;
	}
	// Random2 gives -255 to 255, so the arm flies off to the right, up to about 90 degrees either
	// way. It gets an eighth of its Speed and an upward speed below 4 units.
	foo->angle = self->angle - ANGLE_90 + angle_t(pr_inq.Random2()) * (1u << 22);
	unsigned fine = foo->angle >> ANGLETOFINESHIFT;
	foo->velx = FixedMul(foo->Speed, finecosine[fine]) >> 3;
	foo->vely = FixedMul(foo->Speed, finesine[fine]) >> 3;
	foo->velz = pr_inq() << 10;
}

//==========================================================================
//
// Loremaster
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_LoremasterChain)
{
	S_Sound(self, CHAN_BODY, "loremaster/active", 1, ATTN_NORM);
	// Leaves links at the present position and at half a step and a full step back along the
	// velocity. At 20 units per tic they lie 0, 10 and 20 units behind, which closes the gap
	// between tics.
	Spawn("LoreShot2", self->x, self->y, self->z, ALLOW_REPLACE);
	Spawn("LoreShot2", self->x - (self->velx >> 1), self->y - (self->vely >> 1), self->z - (self->velz >> 1), ALLOW_REPLACE);
	Spawn("LoreShot2", self->x - self->velx, self->y - self->vely, self->z - self->velz, ALLOW_REPLACE);
}

// The missile's target field holds its shooter, and the victim is pulled towards it. The damage
// passes through unchanged in every case.
int ALoreShot::DoSpecialDamage(AActor *victim, int damage, FName)
{
	if (victim == nullptr || target == nullptr || (victim->flags7 & MF7_DONTTHRUST))
	{
		return damage;
	}
	// Doubles are needed because squared fixed-point distances would overflow an int.
	double dx = double(target->x) - double(victim->x);
	double dy = double(target->y) - double(victim->y);
	double dz = double(target->z) - double(victim->z);
	double length = sqrt(dx * dx + dy * dy + dz * dz);
	// A victim standing exactly on its shooter has no direction to be pulled in.
	if (length == 0)
	{
		return damage;
	}
	// A mass of 0 pulls like 1; a negative one (an odd definition) pushes away instead.
	int mass = victim->Mass != 0 ? victim->Mass : 1;
	// Dividing by length below leaves a pure direction, so the pull depends on the mass and not on
	// the distance.
	double pull = double(LORESHOT_PULL / mass);
	victim->velx += fixed_t(dx / length * pull);
	victim->vely += fixed_t(dy / length * pull);
	victim->velz += fixed_t(dz / length * pull);
	return damage;
}

//==========================================================================
//
// Programmer
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_ProgrammerMelee)
{
	if (self->target == nullptr)
	{
		return;
	}
	A_FaceTarget(self);
	if (self->target == nullptr || !self->CheckMeleeRange())
	{
		return;
	}
	S_Sound(self, CHAN_WEAPON, "programmer/clank", 1, ATTN_NORM);
	// Gives 6 to 60 in steps of 6: a draw of 37 leaves 7, and (7 + 1) * 6 = 48.
	MeleeHit(self, (pr_prog() % 10 + 1) * 6);
}

DEFINE_ACTION_FUNCTION(AActor, A_SpawnProgrammerBase)
{
	AActor *foo = Spawn("ProgrammerBase", self->x, self->y, self->z + 24 * FRACUNIT, ALLOW_REPLACE);
	if (foo == nullptr)
	{
		return;
	}
	// The base leaves backwards, within about 90 degrees of straight behind, at its full Speed and
	// with less than 2 units of upward speed.
	foo->angle = self->angle + ANGLE_180 + angle_t(pr_prog.Random2()) * (1u << 22);
	unsigned fine = foo->angle >> ANGLETOFINESHIFT;
	foo->velx = FixedMul(foo->Speed, finecosine[fine]);
	foo->vely = FixedMul(foo->Speed, finesine[fine]);
	foo->velz = pr_prog() << 9;
}

DEFINE_ACTION_FUNCTION(AActor, A_ProgrammerDeath)
{
	if (!CheckBossDeath(self))
	{
		return;
	}
	player_t *player = KestelFirstLivingPlayer(1);
	const PClass *ender = PClass::FindClass("ProgLevelEnder");
	// The item is optional: without a living player or a usable class just the gift is skipped,
	// and A_BossDeath still runs.
	if (player != nullptr && ender != nullptr && ender->ActorInfo != nullptr)
	{
		player->mo->GiveInventoryType(ender);
	}
	A_BossDeath(self);
}

//==========================================================================
//
// Hitscan shooters
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_ReaverRanged)
{
	if (self->target == nullptr)
	{
		return;
	}
	A_FaceTarget(self);
	S_Sound(self, CHAN_WEAPON, "reaver/attack", 1, ATTN_NORM);
	angle_t bangle = self->angle;
	// One aimed pitch serves all three shots, which spread sideways alone, by up to about 22
	// degrees. Each does 3 to 24 damage in steps of 3.
	int pitch = P_AimLineAttack(self, bangle, 2048 * FRACUNIT);
	for (int i = 0; i < 3; ++i)
	{
		angle_t angle = bangle + angle_t(pr_reaverattack.Random2()) * (1u << 20);
		int damage = ((pr_reaverattack() & 7) + 1) * 3;
		P_LineAttack(self, angle, 2048 * FRACUNIT, pitch, damage, NAME_Hitscan, FName("KestelPuff"));
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_ShootGun)
{
	if (self->target == nullptr)
	{
		return;
	}
	S_Sound(self, CHAN_WEAPON, "monsters/rifle", 1, ATTN_NORM);
	A_FaceTarget(self);
	int pitch = P_AimLineAttack(self, self->angle, 2048 * FRACUNIT);
	// The spread is at most about 11 degrees either way. Damage runs from 3 to 15: a draw of 13
	// leaves 3, and 3 * (3 + 1) = 12.
	angle_t angle = self->angle + angle_t(pr_shootgun.Random2()) * (1u << 19);
	int damage = 3 * (pr_shootgun() % 5 + 1);
	P_LineAttack(self, angle, 2048 * FRACUNIT, pitch, damage, NAME_Hitscan, FName("KestelPuff"));
}

DEFINE_ACTION_FUNCTION(AActor, A_TemplarAttack)
{
	if (self->target == nullptr)
	{
		return;
	}
	S_Sound(self, CHAN_WEAPON, "templar/shoot", 1, ATTN_NORM);
	A_FaceTarget(self);
	int pitch = P_AimLineAttack(self, self->angle, 2048 * FRACUNIT);
	for (int i = 0; i < 10; ++i)
	{
		// A single bit of the draw decides between 8 and 0: a draw of 5 gives 8, a draw of 3 gives
		// 0. Unlike the reaver's shots, these also scatter vertically, by up to about 7 degrees.
		int damage = (pr_templar() & 4) * 2;
		angle_t angle = self->angle + angle_t(pr_templar.Random2()) * (1u << 19);
		int shotpitch = pitch + pr_templar.Random2() * 332063;
		P_LineAttack(self, angle, 2112 * FRACUNIT, shotpitch, damage, NAME_Hitscan, FName("MaulerPuff"));
	}
}

//==========================================================================
//
// Sentinel
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_SentinelBob)
{
	if (self->flags & MF_INFLOAT)
	{
		self->velz = 0;
		return;
	}
	if (self->threshold != 0)
	{
		return;
	}
	// The hover height is the lower of 16 units of headroom and 96 above the floor. With the floor
	// at 0, the ceiling at 128 and a height of 53, that is 59, not 96. The speed changes by one
	// unit per call towards it, so the sentinel swings around that height.
	fixed_t hover = self->ceilingz - self->height - 16 * FRACUNIT;
	fixed_t low = self->floorz + 96 * FRACUNIT;
	if (low < hover)
	{
		hover = low;
	}
	if (hover < self->z)
	{
		self->velz -= FRACUNIT;
	}
	else
	{
		self->velz += FRACUNIT;
	}
	self->reactiontime = self->z <= hover ? 4 : 0;
}

DEFINE_ACTION_FUNCTION(AActor, A_SentinelAttack)
{
	if (self->target == nullptr)
	{
		return;
	}
	AActor *missile = FireAt(self, "SentinelFX2", 32 * FRACUNIT);
	if (missile == nullptr || (missile->velx == 0 && missile->vely == 0))
	{
		return;
	}
	const PClass *trailType = KestelNeedClass("SentinelFX1");
	// Sets seven trail pieces ahead of the sentinel, from 8 down to 2 missile radii out; a radius
	// of 10 puts them 80 to 20 units away. They copy the missile's velocity so that the beam
	// travels as one.
	for (int i = 8; i > 1; --i)
	{
		AActor *trail = Spawn(trailType, self->Vec3Angle(missile->radius * i, missile->angle, i * (missile->velz / 4)),
			ALLOW_REPLACE);
		if (trail != nullptr)
		{
			trail->target = self;
			trail->velx = missile->velx;
			trail->vely = missile->vely;
			trail->velz = missile->velz;
			P_CheckMissileSpawn(trail, self->radius);
		}
	}
	// A quarter of velz is the rise the trail uses per step, so this adds one step's worth to the
	// missile.
	missile->z += missile->velz >> 2;
}

DEFINE_ACTION_FUNCTION(AActor, A_SentinelRefire)
{
	A_FaceTarget(self);
	// About 30 draws in 256 keep the beam going without looking at the target. Otherwise the tests
	// below run in order, and the second draw is made just when none of them has already ended the
	// attack.
	if (pr_sentinelrefire() < 30)
	{
		return;
	}
	AActor *target = self->target;
	if (target == nullptr || target->health <= 0 || !P_CheckSight(self, target, 6) || P_HitFriend(self)
		|| (self->MissileState == nullptr && !self->CheckMeleeRange()) || pr_sentinelrefire() < 40)
	{
		KestelEnterState(self, self->SeeState);
	}
}

//==========================================================================
//
// Stalker
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_StalkerLookInit)
{
	FState *state = self->FindState((self->flags & MF_NOGRAVITY) ? FName("LookCeiling") : FName("LookFloor"));
	// When the current state already leads to the chosen one, it is left to run out its time
	// instead of being cut short.
	if (state != nullptr && (self->state == nullptr || self->state->NextState != state))
	{
		self->SetState(state);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_StalkerChaseDecide)
{
	if (!(self->flags & MF_NOGRAVITY))
	{
		KestelEnterLabel(self, "SeeFloor");
	}
	else if (self->Top() < self->ceilingz)
	{
		KestelEnterLabel(self, "Drop");
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_StalkerDrop)
{
	// From here on melee needs the target at a reachable height again. Clearing MF_NOGRAVITY also
	// tells the look, chase and attack routines that the stalker is off the ceiling.
	self->flags5 &= ~MF5_NOVERTICALMELEERANGE;
	self->flags &= ~MF_NOGRAVITY;
}

DEFINE_ACTION_FUNCTION(AActor, A_StalkerAttack)
{
	if (self->flags & MF_NOGRAVITY)
	{
		// A hanging stalker spends this attack on letting go; the claws need it to be down first.
		KestelEnterLabel(self, "Drop");
		return;
	}
	if (self->target == nullptr)
	{
		return;
	}
	A_FaceTarget(self);
	if (self->target != nullptr && self->CheckMeleeRange())
	{
		// Gives 2 to 16 in steps of 2: a draw of 13 leaves 5, and 5 * 2 + 2 = 12.
		MeleeHit(self, (pr_stalker() & 7) * 2 + 2);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_StalkerWalk)
{
	S_Sound(self, CHAN_BODY, "stalker/walk", 1, ATTN_NORM);
	A_Chase(self);
}
