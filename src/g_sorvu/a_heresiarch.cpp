// The heresiarch and its three balls. The balls circle its head; every tic each ball runs one
// orbit step, and ball 1 alone advances the orbit. The orbit speeds up, slows down and stops; at
// a stop the chosen ball casts its spell: ball 1 a volley of seekers or a rapid fire, ball 2 a
// reflecting shield, ball 3 summons bishops. The heresiarch keeps the orbit's state:
//   args[0] shield timer, args[1] passes of angle 0 at top speed since the stop was ordered,
//   args[2] the speed to reach, args[3] the mode, args[4] the current speed (degrees a tic),
//   special1 the orbit's base angle.

#include "a_heresiarch.h"

#include "a_sorvumonsters.h"
#include "gamedef.h"
#include "farchive.h"
#include "g_level.h"
#include "info.h"
#include "m_random.h"
#include "p_acs.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_missile.h"
#include "p_xymove.h"
#include "s_sound.h"
#include "tables.h"
#include "thingdef.h"
#include "errorexits.h"
#include "m_fixed.h"
#include "name.h"
#include "qstring.h"
#include "tflags.h"

// Runs a boss fight as a small state machine that lives in the heresiarch's own fields and is
// driven by its balls. The boss's own actions spawn the balls and set a mode and a speed to reach;
// A_SorcBallOrbit, run by each ball, then changes the speed, picks the moment to stop and calls
// DoFireSpell on the ball that A_StopBalls chose. A ball finds the boss through its target
// pointer, so that has to be set before the first orbit step. The actions after the orbit handle
// popped balls and the spells' missiles, whose timers sit in args and special2.
static FRandom pr_heresiarch("Heresiarch");

enum
{
	// Both the speed of the opening orbit and the one A_SorcBossAttack works back up to after a
	// stop.
	SORCBALL_INITIAL_SPEED = 7,
	SORCBALL_TERMINAL_SPEED = 25,
	SORCBALL_SPEED_ROTATIONS = 5,
	SORC_DEFENSE_HEIGHT = 45,
	// With 35 tics a second this is 17, as the integer division drops the half.
	BOUNCE_TIME_UNIT = TICRATE / 2,
	SORCFX4_RAPIDFIRE_TIME = 6 * 3,
	SORCFX4_SPREAD_ANGLE = 20,
	SORC_STOP_WINDOW = 960,		// fine units, 42.1875 degrees
};

static const angle_t SORCERER_ANGLE_SPREAD = 0x31C71C40;	// 70 degrees
static const angle_t SORCFX2_ORBIT_STEP = 0x071C71C0;		// 10 degrees

IMPLEMENT_CLASS(AHeresiarch)
IMPLEMENT_CLASS(ASorcBall)
IMPLEMENT_CLASS(ASorcBall1)
IMPLEMENT_CLASS(ASorcBall2)
IMPLEMENT_CLASS(ASorcBall3)

static void SorcSound(AActor *from, int channel, const char *name, float attenuation)
{
	S_Sound(from, channel, name, 1, attenuation);
}

// The state count states on from start, only while both lie in one class's own block: a
// definition with fewer states than the code expects keeps its state instead of running off.
static FState *OffsetState(const AActor *self, FState *start, int count)
{
	if (start == nullptr)
	{
		return nullptr;
	}
	for (const PClass *cls = self->GetClass(); cls != nullptr; cls = cls->ParentClass)
	{
		FActorInfo *info = cls->ActorInfo;
		if (info != nullptr && info->OwnsState(start))
		{
			// The result must be owned as well as start: in a block of two states, the first one
			// plus 2 lies one past the end, so start comes back unchanged.
			return info->OwnsState(start + count) ? start + count : start;
		}
	}
	return start;
}

//==========================================================================
//
// The heresiarch
//
//==========================================================================

void AHeresiarch::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	// The same operator writes and reads, so the order of the fields here is the order in the
	// saved game.
	arc << CastingBallClass;
}

void AHeresiarch::Die(AActor *source, AActor *inflictor, int dmgflags)
{
	// The special is a script to start, not a line special to run on death.
	int script = special;
	special = 0;
	Super::Die(source, inflictor, dmgflags);
	if (script != 0)
	{
		P_StartScript(this, nullptr, script, level.MapName.GetChars(), nullptr, 0, 0);
	}
}

//==========================================================================
//
// The balls
//
//==========================================================================

void ASorcBall::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << OrbitOffset;
}

bool ASorcBall::SpecialBlastHandling(AActor *source, fixed_t strength)
{
	return false;
}

// Empty on purpose for balls 2 and 3: all three balls share one base angle, and it would move
// three times as fast if each of them advanced it. Without ball 1 the base angle stands still.
void ASorcBall::SorcUpdateBallAngle()
{
}

// The part common to the three spells; the overrides call it first, so the sound and the Attack2
// state come even when the missile class is not found. It uses target unchecked, which holds
// because A_SorcBallOrbit has already turned away a ball without a living heresiarch.
void ASorcBall::CastSorcererSpell()
{
	AActor *parent = target;
	SorcSound(parent, CHAN_VOICE, "SorcererSpellCast", ATTN_NONE);
	if (parent->health > 0)
	{
		SorvuEnter(parent, "Attack2");
	}
}

void ASorcBall::DoFireSpell()
{
	CastSorcererSpell();
	// No ball moves the orbit in this mode. It lasts until A_SpeedBalls or A_SorcBossAttack sets
	// another one.
	target->args[3] = SORC_STOPPED;
}

void ASorcBall1::BeginPlay()
{
	Super::BeginPlay();
	OrbitOffset = 0;
}

void ASorcBall1::SorcUpdateBallAngle()
{
	target->special1 += ANGLE_1 * target->args[4];
}

// About 78% of the time (200 of 256) this starts the rapid fire, which needs many tics: the mode
// becomes SORC_FIRING_SPELL and A_SorcBallOrbit counts special2 down. Otherwise the base method
// casts the volley at once and stops the orbit.
void ASorcBall1::DoFireSpell()
{
	if (pr_heresiarch() < 200)
	{
		SorcSound(target, CHAN_VOICE, "SorcererSpellCast", ATTN_NONE);
		special2 = SORCFX4_RAPIDFIRE_TIME;
		// Half of the 256-step sweep, where the sine is near 0, so the first shot leaves close to
		// the ball's own heading.
		args[4] = 128;
		target->args[3] = SORC_FIRING_SPELL;
	}
	else
	{
		Super::DoFireSpell();
	}
}

void ASorcBall1::CastSorcererSpell()
{
	Super::CastSorcererSpell();
	AActor *parent = target;
	const PClass *fx = PClass::FindClass("SorcFX1");
	if (fx == nullptr)
	{
		return;
	}
	for (angle_t ang : { angle + SORCERER_ANGLE_SPREAD, angle - SORCERER_ANGLE_SPREAD })
	{
		AActor *mo = P_SpawnMissileAngle(parent, fx, ang, 0);
		if (mo != nullptr)
		{
			mo->target = parent;
			// A_SorcFX1Seek steers by the tracer, so the seekers chase whatever the heresiarch was
			// after at the cast.
			mo->tracer = parent->target;
			// The two counters give the seeker its life in A_DoBounceCheck: 16 rounds of 18 calls,
			// 288 in all, when the unit is 17.
			mo->args[4] = BOUNCE_TIME_UNIT;
			mo->args[3] = 15;
		}
	}
}

void ASorcBall2::BeginPlay()
{
	Super::BeginPlay();
	// A third of the full circle, 120 degrees; ball 3 has 240, so the balls stay evenly spaced
	// around the shared base angle.
	OrbitOffset = 0x55555555;
}

void ASorcBall2::CastSorcererSpell()
{
	Super::CastSorcererSpell();
	AActor *parent = target;
	AActor *mo = SorvuSpawn("SorcFX2", x, y, z + SORC_DEFENSE_HEIGHT * FRACUNIT - parent->floorclip, ALLOW_REPLACE);
	parent->flags2 |= MF2_REFLECTIVE | MF2_INVULNERABLE;
	// Counted down by one of the two halves in A_SorcFX2Orbit, which also takes the flags away.
	// While it is above 0, A_StopBalls does not choose this ball again.
	parent->args[0] = 255;
	if (mo != nullptr)
	{
		mo->target = parent;
	}
}

void ASorcBall3::BeginPlay()
{
	Super::BeginPlay();
	OrbitOffset = 0xAAAAAAAA;
}

void ASorcBall3::CastSorcererSpell()
{
	Super::CastSorcererSpell();
	AActor *parent = target;
	angle_t ang1 = angle - ANGLE_45;
	angle_t ang2 = angle + ANGLE_45;
	const PClass *fx = PClass::FindClass("SorcFX3");
	if (fx == nullptr)
	{
		return;
	}
	auto summon = [&](angle_t ang)
	{
		AActor *mo = P_SpawnMissileAngle(parent, fx, ang, 4 * FRACUNIT);
		if (mo != nullptr)
		{
			mo->target = parent;
		}
	};
	if (health < SpawnHealth() / 3)
	{
		summon(ang1);
		summon(ang2);
	}
	else if (pr_heresiarch() < 128)
	{
		summon(ang2);
	}
	else
	{
		summon(ang1);
	}
}

//==========================================================================
//
// The orbit
//
//==========================================================================

static void A_SlowBalls(AActor *self)
{
	self->args[3] = SORC_DECELERATE;
	self->args[2] = SORCBALL_INITIAL_SPEED;
}

// One roll serves both tests, which ties the choices together. Without a shield, a roll under 200
// gives ball 2, and a higher one fails the second test too and gives ball 1. So ball 3 is chosen
// only while a shield is up and the health is below half.
static void A_StopBalls(AActor *self)
{
	int chance = pr_heresiarch();
	self->args[3] = SORC_STOPPING;
	// The passes are counted afresh for each stop, or the caster could stop at once on the count
	// of the last one.
	self->args[1] = 0;
	AHeresiarch *heresiarch = self->IsKindOf(RUNTIME_CLASS(AHeresiarch)) ? static_cast<AHeresiarch *>(self) : nullptr;
	const PClass *caster;
	if (self->args[0] <= 0 && chance < 200)
	{
		caster = RUNTIME_CLASS(ASorcBall2);
	}
	else if (self->health < (self->SpawnHealth() >> 1) && chance < 200)
	{
		caster = RUNTIME_CLASS(ASorcBall3);
	}
	else
	{
		caster = RUNTIME_CLASS(ASorcBall1);
	}
	if (heresiarch != nullptr)
	{
		heresiarch->CastingBallClass = caster;
	}
}

// Each ball calls this on its own step, so with three balls the speed rises by 3 a tic: from 7 to
// 25 takes 18 calls, or six tics. The call after that finds the speed reached and ends the mode.
static void A_AccelBalls(AActor *self)
{
	AActor *sorc = self->target;
	if (sorc->args[4] < sorc->args[2])
	{
		sorc->args[4]++;
	}
	else
	{
		sorc->args[3] = SORC_NORMAL;
		// Only a run up to top speed leads to a spell; the climb back to 7 after a stop just ends
		// in SORC_NORMAL. A_StopBalls has to come after the line above, since it replaces that
		// mode.
		if (sorc->args[4] >= SORCBALL_TERMINAL_SPEED)
		{
			A_StopBalls(sorc);
		}
	}
}

static void A_DecelBalls(AActor *self)
{
	AActor *sorc = self->target;
	if (sorc->args[4] > sorc->args[2])
	{
		sorc->args[4]--;
	}
	else
	{
		sorc->args[3] = SORC_NORMAL;
	}
}

// One shot of ball 1's rapid fire, swept left and right of the ball's heading.
static void A_SorcOffense2(AActor *self)
{
	AActor *parent = self->target;
	AActor *dest = parent->target;
	if (dest == nullptr)
	{
		return;
	}
	// The 256 steps of args[4] cover the 8192 fine angles, 32 to a step. The second shot, at 143,
	// has index 4576, about 201 degrees, whose sine of about -0.36 gives a delta of -8 degrees.
	int index = self->args[4] << 5;
	self->args[4] = (self->args[4] + 15) & 255;
	int delta = (finesine[index & FINEMASK] * SORCFX4_SPREAD_ANGLE) >> FRACBITS;
	angle_t ang = self->angle + angle_t(delta) * ANGLE_1;
	const PClass *fx = PClass::FindClass("SorcFX4");
	if (fx == nullptr)
	{
		return;
	}
	AActor *mo = P_SpawnMissileAngle(parent, fx, ang, 0);
	if (mo != nullptr)
	{
		mo->special2 = 35 * 5 / 2;
		int dist = SorvuSteps(P_AproxDistance(dest->x - mo->x, dest->y - mo->y), mo->Speed);
		// The height difference is spread over the steps of the flight, so the shot arrives at the
		// target's height. The divisor must not be 0.
		mo->velz = (dest->z - mo->z) / dist;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_SorcSpinBalls)
{
	// Past the spawn frames that spawn the balls, so a return to the spawn state does not again.
	self->SpawnState = OffsetState(self, self->SpawnState, 2);
	// Only the speed to reach survives from this call; the mode it sets is replaced two lines
	// down.
	A_SlowBalls(self);
	self->args[0] = 0;
	self->args[3] = SORC_NORMAL;
	self->args[4] = SORCBALL_INITIAL_SPEED;
	self->special1 = ANGLE_1;

	fixed_t z = self->z - self->floorclip + self->height;
	for (const char *cls : { "SorcBall1", "SorcBall2", "SorcBall3" })
	{
		AActor *mo = SorvuSpawn(cls, self->x, self->y, z, NO_REPLACE);
		if (mo != nullptr)
		{
			mo->target = self;
			if (mo->IsKindOf(RUNTIME_CLASS(ASorcBall1)))
			{
				mo->special2 = SORCFX4_RAPIDFIRE_TIME;
			}
		}
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_SpeedBalls)
{
	self->args[3] = SORC_ACCELERATE;
	self->args[2] = SORCBALL_TERMINAL_SPEED;
}

DEFINE_ACTION_FUNCTION(AActor, A_SorcBossAttack)
{
	self->args[3] = SORC_ACCELERATE;
	self->args[2] = SORCBALL_INITIAL_SPEED;
}

// One orbit step of one ball: place it by the shared base angle, let it act on the mode, count a
// pass of angle 0 and move it to its spot above the heresiarch.
DEFINE_ACTION_FUNCTION(AActor, A_SorcBallOrbit)
{
	if (self->target == nullptr || self->target->health <= 0)
	{
		SorvuEnter(self, "Pain");
		return;
	}
	if (!self->IsKindOf(RUNTIME_CLASS(ASorcBall)))
	{
		I_Error("Corrupted sorcerer:\nTried to use a %s", self->GetClass()->TypeName.GetChars());
	}
	ASorcBall *actor = static_cast<ASorcBall *>(self);
	AActor *parent = self->target;
	AHeresiarch *heresiarch = parent->IsKindOf(RUNTIME_CLASS(AHeresiarch)) ? static_cast<AHeresiarch *>(parent)
		: nullptr;
	const PClass *caster = heresiarch != nullptr ? heresiarch->CastingBallClass : nullptr;
	// Read once, so a mode this ball sets below is first acted on by the next ball to run, not
	// within the same step.
	int mode = parent->args[3];
	fixed_t dist = parent->radius - (actor->radius << 1);
	angle_t prevangle = angle_t(actor->special1);

	// The base is taken before ball 1 advances it in the switch, so ball 1's own advance shows at
	// its next step.
	angle_t angle = angle_t(parent->special1) + actor->OrbitOffset;
	actor->angle = angle;
	angle >>= ANGLETOFINESHIFT;

	switch (mode)
	{
	case SORC_NORMAL:
		actor->SorcUpdateBallAngle();
		break;

	case SORC_DECELERATE:
		A_DecelBalls(actor);
		actor->SorcUpdateBallAngle();
		break;

	case SORC_ACCELERATE:
		A_AccelBalls(actor);
		actor->SorcUpdateBallAngle();
		break;

	case SORC_STOPPING:
		// The class must match exactly, and a null caster matches no ball, so the orbit then goes
		// on turning. The difference of the angles is not wrapped: with the heresiarch at angle 0
		// only 0 to 42 degrees counts. That is still wider than the 25 degrees of a step, so the
		// ball cannot jump over the window.
		if (actor->GetClass() == caster && parent->args[1] > SORCBALL_SPEED_ROTATIONS &&
			abs(int(angle) - int(parent->angle >> ANGLETOFINESHIFT)) < SORC_STOP_WINDOW)
		{
			// The caster now faces where the heresiarch faces.
			parent->args[3] = SORC_FIRESPELL;
			parent->args[4] = 0;
			// The ball's offset is taken off because line by line the orbit adds it back: for ball
			// 2, base plus 120 degrees then equals the heresiarch's angle.
			parent->special1 = int(parent->angle - actor->OrbitOffset);
		}
		else
		{
			actor->SorcUpdateBallAngle();
		}
		break;

	case SORC_FIRESPELL:
		if (actor->GetClass() == caster)
		{
			if (parent->health > 0)
			{
				// Entered before the spell. A spell cast at once moves on to Attack2 within the
				// same step, while the rapid fire leaves the heresiarch in Attack1 until its
				// countdown ends.
				SorvuEnter(parent, "Attack1");
			}
			actor->DoFireSpell();
		}
		break;

	case SORC_FIRING_SPELL:
		if (actor->GetClass() == caster)
		{
			// From 18, eighteen steps fire and the nineteenth ends the spell. A step without a
			// target to shoot at still uses up its turn.
			if (actor->special2-- <= 0)
			{
				parent->args[3] = SORC_STOPPED;
				if (parent->health > 0)
				{
					SorvuEnter(parent, "Attack2");
				}
			}
			else
			{
				A_SorcOffense2(actor);
			}
		}
		break;

	case SORC_STOPPED:
	default:
		break;
	}

	// A fine angle smaller than the last one means the ball went past 8191: from 8000, 25 degrees
	// on is about 376. All three balls add to the same counter, so a full turn counts 3, and the
	// more than 5 passes the stop waits for take about two turns.
	if (angle < prevangle && parent->args[4] == SORCBALL_TERMINAL_SPEED)
	{
		parent->args[1]++;
		SorcSound(actor, CHAN_BODY, "SorcererBallWoosh", ATTN_NORM);
	}
	actor->special1 = int(angle);

	fixed_t x = parent->x + FixedMul(dist, finecosine[angle]);
	fixed_t y = parent->y + FixedMul(dist, finesine[angle]);
	actor->SetOrigin(x, y, parent->z - parent->floorclip + parent->height, true);
	actor->floorz = parent->floorz;
	actor->ceilingz = parent->ceilingz;
}

//==========================================================================
//
// Bouncing, seeking and dying balls and missiles
//
//==========================================================================

static void A_DoBounceCheck(AActor *self, const char *sound)
{
	// The inner counter lets args[4] calls through, the next one takes a round from args[3] and
	// reloads it. When the rounds are used up as well, the actor dies.
	if (self->args[4]-- > 0)
	{
		return;
	}
	if (self->args[3]-- > 0)
	{
		self->args[4] = BOUNCE_TIME_UNIT;
		return;
	}
	SorvuEnter(self, "Death");
	SorcSound(self, CHAN_BODY, sound, ATTN_NONE);
}

DEFINE_ACTION_FUNCTION(AActor, A_SorcBallPop)
{
	SorcSound(self, CHAN_BODY, "SorcererBallPop", ATTN_NONE);
	self->flags &= ~MF_NOGRAVITY;
	self->gravity = FRACUNIT / 8;
	// From -5 to 4 units a tic sideways and 2 to 4 upward, so the popped balls scatter.
	self->velx = ((pr_heresiarch() % 10) - 5) << FRACBITS;
	self->vely = ((pr_heresiarch() % 10) - 5) << FRACBITS;
	self->velz = (2 + (pr_heresiarch() % 3)) << FRACBITS;
	self->special2 = 4 * FRACUNIT;
	self->args[4] = BOUNCE_TIME_UNIT;
	self->args[3] = 5;
}

DEFINE_ACTION_FUNCTION(AActor, A_BounceCheck)
{
	A_DoBounceCheck(self, "SorcererBigBallExplode");
}

DEFINE_ACTION_FUNCTION(AActor, A_SorcFX1Seek)
{
	A_DoBounceCheck(self, "SorcererHeadScream");
	P_SeekerMissile(self, ANGLE_1 * 2, ANGLE_1 * 6);
}

// Replaces the shield missile with two of its own class, which start at the same angle and circle
// in opposite directions. args[0] tells them apart, and the half with 1 also keeps the shield's
// time.
DEFINE_ACTION_FUNCTION(AActor, A_SorcFX2Split)
{
	for (int half = 0; half < 2; half++)
	{
		AActor *mo = Spawn(self->GetClass(), self->x, self->y, self->z, NO_REPLACE);
		if (mo != nullptr)
		{
			mo->target = self->target;
			mo->args[0] = half;
			mo->special1 = int(self->angle);
			SorvuEnter(mo, "Orbit");
		}
	}
	self->Destroy();
}

DEFINE_ACTION_FUNCTION(AActor, A_SorcFX2Orbit)
{
	AActor *parent = self->target;
	if (parent == nullptr)
	{
		self->Destroy();
		return;
	}
	fixed_t dist = parent->radius;
	// Either half can end the shield here, on the heresiarch's death or when the time is up; the
	// other one sees the timer at 0 on its next call and dies too.
	if (parent->health <= 0 || parent->args[0] == 0)
	{
		SorvuEnter(self, "Death");
		parent->args[0] = 0;
		parent->flags2 &= ~(MF2_REFLECTIVE | MF2_INVULNERABLE);
	}
	fixed_t x, y, z;
	// Only the half with args[0] set lowers the timer, or the shield would last half as long.
	// Setting it back to 0 below undoes the decrement to -1.
	if (self->args[0] && (parent->args[0]-- <= 0))
	{
		SorvuEnter(self, "Death");
		parent->args[0] = 0;
		parent->flags2 &= ~MF2_REFLECTIVE;
	}
	if (self->args[0])
	{
		self->special1 += SORCFX2_ORBIT_STEP;
		unsigned angle = angle_t(self->special1) >> ANGLETOFINESHIFT;
		x = parent->x + FixedMul(dist, finecosine[angle]);
		y = parent->y + FixedMul(dist, finesine[angle]);
		z = parent->z - parent->floorclip + SORC_DEFENSE_HEIGHT * FRACUNIT;
		// This half bobs 15 units around the height of 45 by the cosine, the other one 20 units by
		// the sine, so their paths differ.
		z += FixedMul(15 * FRACUNIT, finecosine[angle]);
	}
	else
	{
		self->special1 -= SORCFX2_ORBIT_STEP;
		unsigned angle = angle_t(self->special1) >> ANGLETOFINESHIFT;
		x = parent->x + FixedMul(dist, finecosine[angle]);
		y = parent->y + FixedMul(dist, finesine[angle]);
		z = parent->z - parent->floorclip + SORC_DEFENSE_HEIGHT * FRACUNIT;
		z += FixedMul(20 * FRACUNIT, finesine[angle]);
	}
	SorvuSpawn("SorcFX2T1", x, y, z, ALLOW_REPLACE);
	self->SetOrigin(x, y, z, true);
	self->floorz = parent->floorz;
	self->ceilingz = parent->ceilingz;
}

DEFINE_ACTION_FUNCTION(AActor, A_SpawnBishop)
{
	AActor *mo = SorvuSpawn("Bishop", self->x, self->y, self->z, ALLOW_REPLACE);
	if (mo != nullptr)
	{
		if (!P_TestMobjLocation(mo))
		{
			// A bishop that does not fit is taken out of the level's counts first, or the kill
			// total would include a monster that never appeared.
			mo->ClearCounters();
			mo->Destroy();
		}
		else if (self->target != nullptr)
		{
			mo->CopyFriendliness(self->target, true);
			mo->master = self->target;
		}
	}
	self->Destroy();
}

DEFINE_ACTION_FUNCTION(AActor, A_SorcererBishopEntry)
{
	SorvuSpawn("SorcFX3Explosion", self->x, self->y, self->z, ALLOW_REPLACE);
	S_Sound(self, CHAN_VOICE, self->SeeSound, 1, ATTN_NORM);
}

DEFINE_ACTION_FUNCTION(AActor, A_SpawnFizzle)
{
	fixed_t speed = self->Speed;
	unsigned an = self->angle >> ANGLETOFINESHIFT;
	fixed_t x = self->x + FixedMul(5 * FRACUNIT, finecosine[an]);
	fixed_t y = self->y + FixedMul(5 * FRACUNIT, finesine[an]);
	fixed_t z = self->z - self->floorclip + (self->height >> 1);
	for (int ix = 0; ix < 5; ix++)
	{
		AActor *mo = SorvuSpawn("SorcSpark1", x, y, z, ALLOW_REPLACE);
		if (mo != nullptr)
		{
			// The mask is needed because the addition of up to 8 can pass the last fine angle,
			// 8191.
			unsigned rangle = (an + ((pr_heresiarch() % 5) << 1)) & FINEMASK;
			// A spark of a still missile gets no push (the remainder by 0 is 0).
			int rx = speed > 0 ? pr_heresiarch() % speed : (pr_heresiarch(), 0);
			// The unused draw keeps the number of random calls per spark the same whatever the
			// speed, so later draws do not shift.
			int ry = speed > 0 ? pr_heresiarch() % speed : (pr_heresiarch(), 0);
			mo->velx = FixedMul(rx, finecosine[rangle]);
			mo->vely = FixedMul(ry, finesine[rangle]);
			mo->velz = FRACUNIT * 2;
		}
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_SorcFX4Check)
{
	// Ball 1 sets the count to 87, so 87 calls pass and the next one ends the shot.
	if (self->special2-- <= 0)
	{
		SorvuEnter(self, "Death");
	}
}
