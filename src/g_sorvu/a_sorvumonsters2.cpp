// The third game's ice guy, Korax, serpent and wraith: the ice guy's wisps and shards, Korax's
// teleports, six-armed volleys, commands and spirits, the serpent's hiding and humping and its
// gibs, the wraith's rising from the ground, its life-stealing touch and its sparks.

#include "a_sorvumonsters.h"
#include "a_sorvuweaponbase.h"

#include "a_action.h"
#include "a_specialactors.h"
#include "g_level.h"
#include "info.h"
#include "m_random.h"
#include "p_acs.h"
#include "p_enemy.h"
#include "p_interaction.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_missile.h"
#include "p_terrain.h"
#include "p_teleport.h"
#include "p_xymove.h"
#include "r_main.h"
#include "s_sound.h"
#include "tables.h"
#include "thingdef.h"
#include "actor.h"
#include "basictypes.h"
#include "dobject.h"
#include "dobjtype.h"
#include "errorexits.h"
#include "m_fixed.h"
#include "name.h"
#include "qstring.h"
#include "tarray.h"
#include "tflags.h"

// Holds the steps that four monsters' animation states run; each one moves, attacks, spawns
// effects or jumps to another state and then hands control back. What has to last between calls
// lives in the actor's own fields: special1, special2, args, tracer, health and floorclip mean
// different things for different monsters. The order of calls therefore matters: KSpiritInit fills
// the fields A_KSpiritRoam uses up, and A_WraithRaiseInit buries the body A_WraithRaise digs out.
// Chance steps compare a roll of 0 to 255 with a limit, so a limit of 64 means one time in four.
static FRandom pr_iceguylook("IceGuyLook");
static FRandom pr_iceguychase("IceGuyChase");
static FRandom pr_koraxchase("KoraxChase");
static FRandom pr_kspiritinit("KSpiritInit");
static FRandom pr_koraxdecide("KoraxDecide");
static FRandom pr_koraxmissile("KoraxMissile");
static FRandom pr_koraxcommand("KoraxCommand");
static FRandom pr_kspiritweave("KSpiritWeave");
static FRandom pr_kspiritseek("KSpiritSeek");
static FRandom pr_kspiritroam("KSpiritRoam");
static FRandom pr_missile("SKoraxMissile");
static FRandom pr_serpentchase("SerpentChase");
static FRandom pr_serpenthump("SerpentHump");
static FRandom pr_serpentattack("SerpentAttack");
static FRandom pr_serpentmeattack("SerpentMeAttack");
static FRandom pr_serpentgibs("SerpentGibs");
static FRandom pr_delaygib("DelayGib");
static FRandom pr_stealhealth("StealHealth");
static FRandom pr_wraithfx2("WraithFX2");
static FRandom pr_wraithfx3("WraithFX3");
static FRandom pr_wraithfx4("WraithFX4");

static void Sound(AActor *self, int channel, const char *name, float attenuation)
{
	S_Sound(self, channel, name, 1, attenuation);
}

// The actor is the script's activator, and the script is looked up under the current map's name.
static void StartScript(AActor *self, int script)
{
	P_StartScript(self, nullptr, script, level.MapName.GetChars(), nullptr, 0, 0);
}

//==========================================================================
//
// Ice guy
//
//==========================================================================

static AActor *IceGuyWisp(AActor *self, FRandom &rng)
{
	static const char *const WispTypes[2] = { "IceGuyWisp1", "IceGuyWisp2" };
	// The offset runs sideways across the body, from one full radius on one side to just under it
	// on the other: a roll of 192 gives 64 * radius / 128, half a radius. The product stays within
	// 32 bits while the radius is below 256 units.
	fixed_t dist = ((rng() - 128) * self->radius) >> 7;
	unsigned an = (self->angle + ANGLE_90) >> ANGLETOFINESHIFT;
	const char *cls = WispTypes[rng() & 1];
	return SorvuSpawn(cls, self->x + FixedMul(dist, finecosine[an]), self->y + FixedMul(dist, finesine[an]),
		self->z + 60 * FRACUNIT, ALLOW_REPLACE);
}

DEFINE_ACTION_FUNCTION(AActor, A_IceGuyLook)
{
	A_Look(self);
	if (pr_iceguylook() < 64)
	{
		IceGuyWisp(self, pr_iceguylook);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_IceGuyChase)
{
	A_Chase(self);
	if (pr_iceguychase() < 128)
	{
		AActor *mo = IceGuyWisp(self, pr_iceguychase);
		if (mo != nullptr)
		{
			// The wisp takes over the ice guy's velocity, so it drifts along with him instead of
			// hanging where it appeared.
			mo->velx = self->velx;
			mo->vely = self->vely;
			mo->velz = self->velz;
			mo->target = self;
		}
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_IceGuyAttack)
{
	if (self->target == nullptr)
	{
		return;
	}
	const PClass *fx = PClass::FindClass("IceGuyFX");
	if (fx != nullptr)
	{
		// One shot leaves from each side, half a radius out and 40 units up. Both are aimed at the
		// same target, so their paths close in on each other.
		for (angle_t side : { self->angle + ANGLE_90, self->angle - ANGLE_90 })
		{
			unsigned an = side >> ANGLETOFINESHIFT;
			P_SpawnMissileXYZ(self->x + FixedMul(self->radius >> 1, finecosine[an]),
				self->y + FixedMul(self->radius >> 1, finesine[an]), self->z + 40 * FRACUNIT, self, self->target, fx);
		}
	}
	S_Sound(self, CHAN_WEAPON, self->AttackSound, 1, ATTN_NORM);
}

DEFINE_ACTION_FUNCTION(AActor, A_IceGuyMissileExplode)
{
	const PClass *fx = PClass::FindClass("IceGuyFX2");
	if (fx == nullptr)
	{
		return;
	}
	for (unsigned i = 0; i < 8; i++)
	{
		// A step of 1 << 29 is an eighth of a full turn, so i = 1 is 45 degrees and the eight
		// shards close the circle. The last argument is a vertical speed of about -0.3 units a
		// tic, which makes them sink slowly.
		AActor *mo = P_SpawnMissileAngleZ(self, self->z + 3 * FRACUNIT, fx, angle_t(i) << 29, -19660);
		if (mo != nullptr)
		{
			// The exploding shot is the spawner here, so its own target, the one who fired it, is
			// handed on. Otherwise the shards' damage would not be credited to the shooter.
			mo->target = self->target;
		}
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_IceGuyDie)
{
	self->velx = self->vely = self->velz = 0;
	// The class's full height is put back before the body is broken up, whatever height the actor
	// has by now.
	self->height = self->GetDefault()->height;
	A_FreezeDeathChunks(self);
}

//==========================================================================
//
// Korax
//
//==========================================================================

enum
{
	KORAX_SPIRIT_LIFETIME = 35,	// calls of the roaming step
	KORAX_COMMAND_HEIGHT = 120,
	KORAX_COMMAND_OFFSET = 27,
	KORAX_FIRST_TELEPORT_TID = 248,
	KORAX_TELEPORT_TID = 249,
};

static void KoraxTeleport(AActor *self, AActor *spot)
{
	P_Teleport(self, spot->x, spot->y, TELEPORT_ONFLOOR, spot->angle, TELEPORT_SourceFog | TELEPORT_DestFog);
}

DEFINE_ACTION_FUNCTION(AActor, A_KoraxChase)
{
	// Happens once in a life: special2 is the latch. With a spawn health of 5000 it triggers at
	// 2500 or less. The latch is set even when the map has no first spot, so the script runs a
	// single time either way.
	if (self->special2 == 0 && self->health <= self->SpawnHealth() / 2)
	{
		FActorIterator iterator(KORAX_FIRST_TELEPORT_TID);
		AActor *spot = iterator.Next();
		if (spot != nullptr)
		{
			KoraxTeleport(self, spot);
		}
		StartScript(self, 249);
		self->special2 = 1;
		return;
	}
	if (self->target == nullptr)
	{
		return;
	}
	// The second roll is made only when the first fails. The new state does not end the function,
	// so a teleport can still follow in the same call.
	if (pr_koraxchase() < 30)
	{
		self->SetState(self->MissileState);
	}
	else if (pr_koraxchase() < 30)
	{
		Sound(self, CHAN_VOICE, "KoraxActive", ATTN_NONE);
	}
	if (self->health < (self->SpawnHealth() >> 1) && pr_koraxchase() < 10)
	{
		FActorIterator iterator(KORAX_TELEPORT_TID);
		AActor *spot = nullptr;
		if (self->tracer != nullptr)
		{
			// Walk past the spot it went to last; the next one is the way on. A tracer that is
			// no spot leaves none to go to: the iterator would start over if asked again.
			while ((spot = iterator.Next()) != nullptr && spot != self->tracer)
			{
			}
		}
		// With no tracer this takes the first spot; otherwise it takes the one after the tracer.
		// For spots A, B and C the calls give A, B, C, then null: that call teleports nowhere, and
		// the next one starts again at A.
		self->tracer = (self->tracer == nullptr || spot != nullptr) ? iterator.Next() : nullptr;
		if (self->tracer != nullptr)
		{
			KoraxTeleport(self, self->tracer);
		}
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_KoraxDecide)
{
	// 220 of 256 rolls, about 86 percent, choose the attack.
	if (pr_koraxdecide() < 220)
	{
		SorvuEnter(self, "Attack");
	}
	else
	{
		SorvuEnter(self, "Command");
	}
}

// Fires the class from (x, y, z) at dest; null when the missile died at once.
static AActor *P_SpawnKoraxMissile(fixed_t x, fixed_t y, fixed_t z, AActor *source, AActor *dest, const PClass *type)
{
	z -= source->floorclip;
	AActor *th = Spawn(type, x, y, z, ALLOW_REPLACE);
	if (th == nullptr)
	{
		return nullptr;
	}
	th->target = source;
	angle_t an = R_PointToAngle2(x, y, dest->x, dest->y);
	if (dest->flags & MF_SHADOW)
	{
		// Random2 gives -255 to 255, and 255 << 21 is just under 45 degrees, so a shadowy target
		// can be missed by that much to either side.
		an += pr_missile.Random2() << 21;
	}
	th->angle = an;
	unsigned fine = an >> ANGLETOFINESHIFT;
	th->velx = FixedMul(th->Speed, finecosine[fine]);
	th->vely = FixedMul(th->Speed, finesine[fine]);
	int steps = SorvuSteps(P_AproxDistance(dest->x - x, dest->y - y), th->Speed);
	// The climb is spread over the flight time, aiming 30 units above the target's feet. From z
	// 108 at a target on z 0, 640 units away, at speed 20: 32 steps, and -78 / 32 is about -2.4
	// units a tic. SorvuSteps returns at least 1, so the division is defined at point-blank range
	// too.
	th->velz = (dest->z - z + 30 * FRACUNIT) / steps;
	return P_CheckMissileSpawn(th, source->radius) ? th : nullptr;
}

static void KoraxFire(AActor *self, const PClass *type, int arm)
{
	static const int extension[6] = { 40, 55, 55, 40, 55, 55 };
	static const int heights[6] = { 108, 82, 54, 104, 86, 53 };
	// Arms 0 to 2 sit 85 degrees to the right of the facing, arms 3 to 5 the same angle to the
	// left. The two tables are indexed by arm in that order.
	angle_t ang = self->angle + (arm < 3 ? angle_t(0xC38E3920) : angle_t(0x3C71C6E0));
	unsigned fine = ang >> ANGLETOFINESHIFT;
	// The reach is in whole units and the table values are already fixed point, so a plain
	// multiplication gives a fixed-point offset; FixedMul would shift it away.
	fixed_t x = self->x + extension[arm] * finecosine[fine];
	fixed_t y = self->y + extension[arm] * finesine[fine];
	fixed_t z = self->z - self->floorclip + heights[arm] * FRACUNIT;
	P_SpawnKoraxMissile(x, y, z, self, self->target, type);
}

DEFINE_ACTION_FUNCTION(AActor, A_KoraxMissile)
{
	static const char *const choices[6][2] = {
		{ "WraithFX1", "WraithMissileFire" },
		{ "Demon1FX1", "DemonMissileFire" },
		{ "Demon2FX1", "DemonMissileFire" },
		{ "FireDemonMissile", "FireDemonAttack" },
		{ "CentaurFX", "CentaurLeaderAttack" },
		{ "SerpentFX", "CentaurLeaderAttack" },
	};
	int type = pr_koraxmissile() % 6;
	Sound(self, CHAN_VOICE, "KoraxAttack", ATTN_NORM);
	// The class is checked before the target, so a missing missile class stops the game even when
	// there is nobody to shoot at. Both sounds also come before the target check.
	const PClass *info = PClass::FindClass(choices[type][0]);
	if (info == nullptr)
	{
		I_Error("Unknown Korax missile: %s\n", choices[type][0]);
	}
	Sound(self, CHAN_WEAPON, choices[type][1], ATTN_NONE);
	if (self->target == nullptr)
	{
		return;
	}
	for (int i = 0; i < 6; i++)
	{
		KoraxFire(self, info, i);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_KoraxCommand)
{
	Sound(self, CHAN_VOICE, "KoraxCommand", ATTN_NORM);
	unsigned fine = (self->angle - ANGLE_90) >> ANGLETOFINESHIFT;
	SorvuSpawn("KoraxBolt", self->x + KORAX_COMMAND_OFFSET * finecosine[fine],
		self->y + KORAX_COMMAND_OFFSET * finesine[fine], self->z + KORAX_COMMAND_HEIGHT * FRACUNIT, ALLOW_REPLACE);
	// Scripts 250 to 253 are open from the start; 254 joins them at half health or less.
	int numcommands = self->health <= (self->SpawnHealth() >> 1) ? 5 : 4;
	StartScript(self, 250 + (pr_koraxcommand() % numcommands));
}

static void KSpiritInit(AActor *spirit, AActor *korax)
{
	// Health serves as a countdown here, not as toughness. args[0] is the turning limit in degrees
	// that A_KSpiritRoam reads, and the tracer is whom the spirit circles back to.
	spirit->health = KORAX_SPIRIT_LIFETIME;
	spirit->tracer = korax;
	spirit->special2 = 32 * 128 + (pr_kspiritinit.GenRand32() % 1024);
	spirit->args[0] = 10;
	spirit->args[1] = 0;
	SpawnSpiritTail(spirit);
}

DEFINE_ACTION_FUNCTION(AActor, A_KoraxBonePop)
{
	const PClass *spirit = PClass::FindClass("KoraxSpirit");
	if (spirit != nullptr)
	{
		for (int i = 0; i < 6; i++)
		{
			AActor *mo = P_SpawnMissileAngle(self, spirit, angle_t(0x2AAAAAAA * i), 5 * FRACUNIT);
			if (mo != nullptr)
			{
				KSpiritInit(mo, self);
			}
		}
	}
	// The script starts even when no spirit could be spawned, so the map's ending does not depend
	// on them.
	StartScript(self, 255);
}

// The spirit's seeking step: towards its tracer, climbing or diving to meet it now and then.
static void A_KSpiritSeeker(AActor *self, angle_t thresh, angle_t turnMax)
{
	AActor *target = self->tracer;
	if (target == nullptr)
	{
		return;
	}
	SorvuSeekerTurn(self, target, thresh, turnMax);

	fixed_t defheight = target->GetDefault()->height;
	// The vertical aim is renewed on every sixteenth tic of the level, and at once while the
	// spirit is wholly above or below the target. Between times the old velz carries on.
	if (!(level.time & 15) || self->z > target->z + defheight || self->z + self->height < target->z)
	{
		// Picks a random height between the target's feet and just under its default height, so
		// the spirits do not all make for one point.
		fixed_t newZ = target->z + ((pr_kspiritseek() * defheight) >> 8);
		fixed_t deltaZ = newZ - self->z;
		if (deltaZ > 15 * FRACUNIT)
		{
			deltaZ = 15 * FRACUNIT;
		}
		else if (deltaZ < -15 * FRACUNIT)
		{
			deltaZ = -15 * FRACUNIT;
		}
		int steps = SorvuSteps(P_AproxDistance(target->x - self->x, target->y - self->y), self->Speed);
		// With a height difference of 40 units cut to 15, a distance of 150 and a speed of 10, the
		// spirit climbs 15 / 15 = 1 unit a tic.
		self->velz = deltaZ / steps;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_KSpiritRoam)
{
	// The test sees the value before the decrement: a spirit that starts with 35 roams for 35
	// calls and dies on the 36th.
	if (self->health-- <= 0)
	{
		Sound(self, CHAN_VOICE, "SpiritDie", ATTN_NORM);
		SorvuEnter(self, "Death");
		return;
	}
	if (self->tracer != nullptr)
	{
		// With args[0] at 10, an error of 8 degrees is corrected whole, one of 30 is halved to 15,
		// and one of 60 would halve to 30 but is held to 20.
		A_KSpiritSeeker(self, angle_t(self->args[0]) * ANGLE_1, angle_t(self->args[0]) * ANGLE_1 * 2);
	}
	CHolyWeave(self, pr_kspiritweave);
	if (pr_kspiritroam() < 50)
	{
		Sound(self, CHAN_VOICE, "SpiritActive", ATTN_NONE);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_KBolt)
{
	// Tested before counting down, so a bolt given 3 by A_KBoltRaise survives three calls and goes
	// on the fourth.
	if (self->special1-- <= 0)
	{
		self->Destroy();
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_KBoltRaise)
{
	// Builds a column upwards, 48 units at a time, while there is room for two sections. Under a
	// ceiling of 300, a bolt at 120 puts one at 168, that one can add 216, and there it stops
	// because 216 + 96 is over 300.
	if (self->z + 96 * FRACUNIT < self->ceilingz)
	{
		AActor *mo = SorvuSpawn("KoraxBolt", self->x, self->y, self->z + 48 * FRACUNIT, ALLOW_REPLACE);
		if (mo != nullptr)
		{
			mo->special1 = 3;
		}
	}
}

//==========================================================================
//
// Serpent
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_SerpentUnHide)
{
	self->renderflags &= ~RF_INVISIBLE;
	// Surfaces with the lowest 24 units still sunk. A_SerpentRaiseHump takes 4 off a call, so six
	// calls would bring out the rest.
	self->floorclip = 24 * FRACUNIT;
}

DEFINE_ACTION_FUNCTION(AActor, A_SerpentHide)
{
	self->renderflags |= RF_INVISIBLE;
	self->floorclip = 0;
}

DEFINE_ACTION_FUNCTION(AActor, A_SerpentRaiseHump)
{
	self->floorclip -= 4 * FRACUNIT;
}

DEFINE_ACTION_FUNCTION(AActor, A_SerpentLowerHump)
{
	self->floorclip += 4 * FRACUNIT;
}

DEFINE_ACTION_FUNCTION(AActor, A_SerpentHumpDecide)
{
	// A missile state marks the serpent that can shoot. It goes on with 31 of 256 rolls, the plain
	// one with 4, so humps stay rare; the shooting one may also break off into its melee state.
	if (self->MissileState != nullptr)
	{
		if (pr_serpenthump() > 30)
		{
			return;
		}
		if (pr_serpenthump() < 40)
		{
			self->SetState(self->MeleeState);
			return;
		}
	}
	else if (pr_serpenthump() > 3)
	{
		return;
	}
	// No hump is shown with the target already within reach.
	if (self->CheckMeleeRange())
	{
		return;
	}
	if (self->MissileState != nullptr && pr_serpenthump() < 128)
	{
		self->SetState(self->MeleeState);
	}
	else
	{
		SorvuEnter(self, "Hump");
		Sound(self, CHAN_BODY, "SerpentActive", ATTN_NORM);
	}
}

static void SerpentCheckForAttack(AActor *self)
{
	if (self->target == nullptr)
	{
		return;
	}
	// A serpent that can shoot attacks from afar at once. The others walk in the outer melee band,
	// and within reach attack seven times in eight. When no case fits, the state is left alone and
	// the current sequence plays on.
	if (self->MissileState != nullptr && !self->CheckMeleeRange())
	{
		SorvuEnter(self, "Attack");
		return;
	}
	if (P_CheckMeleeRange2(self))
	{
		SorvuEnter(self, "Walk");
	}
	else if (self->CheckMeleeRange())
	{
		if (pr_serpentattack() < 32)
		{
			SorvuEnter(self, "Walk");
		}
		else
		{
			SorvuEnter(self, "Attack");
		}
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_SerpentCheckForAttack)
{
	SerpentCheckForAttack(self);
}

DEFINE_ACTION_FUNCTION(AActor, A_SerpentChooseAttack)
{
	// Returning without a state change lets the running sequence continue, which is what happens
	// within melee reach.
	if (self->target == nullptr || self->CheckMeleeRange())
	{
		return;
	}
	if (self->MissileState != nullptr)
	{
		self->SetState(self->MissileState);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_SerpentMeleeAttack)
{
	if (self->target == nullptr)
	{
		return;
	}
	if (self->CheckMeleeRange())
	{
		SorvuMelee(self, pr_serpentmeattack.HitDice(5));
		Sound(self, CHAN_BODY, "SerpentMeleeHit", ATTN_NORM);
	}
	// Rolled after a miss as well as a hit: 96 of 256 times the serpent looks straight away for
	// another attack.
	if (pr_serpentmeattack() < 96)
	{
		SerpentCheckForAttack(self);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_SerpentSpawnGibs)
{
	for (const char *cls : { "SerpentGib1", "SerpentGib2", "SerpentGib3" })
	{
		// A shift of 12 scatters the gibs up to 8 units each way; the shift of 6 below gives at
		// most an eighth of a unit a tic.
		fixed_t x = (pr_serpentgibs() - 128) << 12;
		fixed_t y = (pr_serpentgibs() - 128) << 12;
		AActor *mo = SorvuSpawn(cls, self->x + x, self->y + y, self->floorz + FRACUNIT, ALLOW_REPLACE);
		if (mo != nullptr)
		{
			mo->velx = (pr_serpentgibs() - 128) << 6;
			mo->vely = (pr_serpentgibs() - 128) << 6;
			mo->floorclip = 6 * FRACUNIT;
		}
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_FloatGib)
{
	// Less floorclip lifts the gib by a unit; A_SinkGib is the exact reverse, so equal numbers of
	// calls leave it where it was.
	self->floorclip -= FRACUNIT;
}

DEFINE_ACTION_FUNCTION(AActor, A_SinkGib)
{
	self->floorclip += FRACUNIT;
}

DEFINE_ACTION_FUNCTION(AActor, A_DelayGib)
{
	// Takes 0 to 63 tics off the current state so the gibs fall out of step. The state must last
	// longer than 63 tics for the count to stay above zero.
	self->tics -= pr_delaygib() >> 2;
}

DEFINE_ACTION_FUNCTION(AActor, A_SerpentHeadCheck)
{
	if (self->z > self->floorz)
	{
		return;
	}
	int terrain = self->floorterrain;
	// The index is checked on both sides before the table is read; an unknown terrain counts as
	// solid ground.
	if (terrain >= 0 && unsigned(terrain) < Terrains.Size() && Terrains[terrain].liquid)
	{
		P_HitFloor(self);
		// A null state removes the actor, so nothing may use the head after this line.
		self->SetState(nullptr);
	}
	else
	{
		SorvuEnter(self, "Death");
	}
}

//==========================================================================
//
// Wraith
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_WraithInit)
{
	self->z += 48 * FRACUNIT;
	if (self->z + self->height > self->ceilingz)
	{
		self->z = self->ceilingz - self->height;
	}
	// Starts the bob that A_WraithChase advances at phase 0.
	self->special1 = 0;
}

DEFINE_ACTION_FUNCTION(AActor, A_WraithRaiseInit)
{
	self->renderflags &= ~RF_INVISIBLE;
	self->flags2 &= ~MF2_NONSHOOTABLE;
	self->flags3 &= ~MF3_DONTBLAST;
	self->flags |= MF_SHOOTABLE | MF_SOLID;
	// Sinks the whole body, so it starts out of sight although it is now visible, solid and can be
	// shot. A_WraithRaise takes back 2 units a call: a body 56 high needs 28 calls.
	self->floorclip = self->height;
}

DEFINE_ACTION_FUNCTION(AActor, A_WraithRaise)
{
	if (A_RaiseMobj(self, 2 * FRACUNIT))
	{
		// Fully out of the ground: a wraith like any other.
		self->flags3 &= ~MF3_DONTMORPH;
		self->flags3 &= ~MF3_SPECIALFLOORCLIP;
		SorvuEnter(self, "Chase");
		const PClass *wraith = PClass::FindClass("Wraith");
		if (wraith != nullptr)
		{
			// The pain chance comes from the ordinary wraith's defaults, since the riser may be of
			// another class with its own value.
			self->PainChance = GetDefaultByType(wraith)->PainChance;
		}
	}
	P_SpawnDirt(self, self->radius);
}

DEFINE_ACTION_FUNCTION(AActor, A_WraithMelee)
{
	if (self->target != nullptr && self->CheckMeleeRange() && pr_stealhealth() < 220)
	{
		// The wraith gains the amount rolled, not what the target really lost, and may rise above
		// its spawn health.
		int amount = pr_stealhealth.HitDice(2);
		P_DamageMobj(self->target, self, self, amount, NAME_Melee);
		self->health += amount;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_WraithFX2)
{
	for (int i = 0; i < 2; i++)
	{
		AActor *mo = SorvuSpawn("WraithFX2", self->x, self->y, self->z, ALLOW_REPLACE);
		if (mo != nullptr)
		{
			angle_t angle;
			// A roll picks the side and a second one the angle: 255 << 22 is just under 90
			// degrees, so the sparks fan out over the front half.
			if (pr_wraithfx2() < 128)
			{
				angle = self->angle + (angle_t(pr_wraithfx2()) << 22);
			}
			else
			{
				angle = self->angle - (angle_t(pr_wraithfx2()) << 22);
			}
			mo->velz = 0;
			unsigned an = angle >> ANGLETOFINESHIFT;
			// Each axis has its own roll for a speed between 1 and about 1.5, so the true
			// direction strays a little from the angle.
			mo->velx = FixedMul((pr_wraithfx2() << 7) + FRACUNIT, finecosine[an]);
			mo->vely = FixedMul((pr_wraithfx2() << 7) + FRACUNIT, finesine[an]);
			mo->target = self;
			mo->floorclip = 10 * FRACUNIT;
		}
	}
}

// A spark near the wraith that keeps the wraith's floor and ceiling.
static void WraithSpark(AActor *self, const char *cls, fixed_t x, fixed_t y, fixed_t z)
{
	AActor *mo = SorvuSpawn(cls, self->x + x, self->y + y, self->z + z, ALLOW_REPLACE);
	if (mo != nullptr)
	{
		mo->floorz = self->floorz;
		mo->ceilingz = self->ceilingz;
		mo->target = self;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_WraithFX3)
{
	// Drops 0 to 14 sparks, each within 4 units sideways and under 4 units up.
	int numdropped = pr_wraithfx3() % 15;
	while (numdropped-- > 0)
	{
		fixed_t x = (pr_wraithfx3() - 128) << 11;
		fixed_t y = (pr_wraithfx3() - 128) << 11;
		fixed_t z = pr_wraithfx3() << 10;
		WraithSpark(self, "WraithFX3", x, y, z);
	}
}

static void A_WraithFX4(AActor *self)
{
	// One roll covers four cases: 0 to 9 gives the first spark, 10 to 19 the second, 20 to 24
	// both, and 25 or more neither, so about nine calls in ten spawn nothing.
	int chance = pr_wraithfx4();
	bool spawn4 = chance < 10 || (chance >= 20 && chance < 25);
	bool spawn5 = (chance >= 10 && chance < 20) || (chance >= 20 && chance < 25);
	if (spawn4)
	{
		fixed_t x = (pr_wraithfx4() - 128) << 12;
		fixed_t y = (pr_wraithfx4() - 128) << 12;
		fixed_t z = pr_wraithfx4() << 10;
		WraithSpark(self, "WraithFX4", x, y, z);
	}
	if (spawn5)
	{
		fixed_t x = (pr_wraithfx4() - 128) << 11;
		fixed_t y = (pr_wraithfx4() - 128) << 11;
		fixed_t z = pr_wraithfx4() << 10;
		WraithSpark(self, "WraithFX5", x, y, z);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_WraithChase)
{
	// The sine is added to z, not set as an offset, so the rising half of a cycle is undone by the
	// falling half. A phase step of 2 in 64 makes a cycle of 32 calls; the mask wraps it and keeps
	// it within SorvuBob's range.
	self->z += 8 * SorvuBob(self->special1);
	self->special1 = (self->special1 + 2) & 63;
	A_Chase(self);
	A_WraithFX4(self);
}
