// The sorcerer boss of the second game. The first stage speeds up after pain and its volleys
// grow as it weakens; the second stage rises from its body, teleports between boss spots more
// often the weaker it gets, summons wizards where its missiles land and, dying, kills every
// monster of the level.

#include "a_sorcerer.h"

#include "a_specialspot.h"
#include "actor.h"
#include "info.h"
#include "m_random.h"
#include "p_hitscan.h"
#include "p_enemy.h"
#include "p_interaction.h"
#include "p_map.h"
#include "p_missile.h"
#include "p_teleport.h"
#include "s_sound.h"
#include "tables.h"
#include "thingdef.h"
#include "basictypes.h"
#include "dobject.h"
#include "dobjtype.h"
#include "name.h"

// Drives both stages of the boss through action functions that its states call. Both attacks give
// up without a target, strike through MeleeHit when the target is in reach, and otherwise fire
// missiles. The field special1 changes meaning along the way: in the first stage it is both the
// count of hurried chase steps after pain and the switch for the repeated volley, and in the
// second it counts the rounds of the death loop. A_SorcererRise links the stages by spawning the
// second on the spot of the first.
static FRandom pr_scrc1atk("Srcr1Attack");
static FRandom pr_dst("D'SparilTele");
static FRandom pr_s2d("Srcr2Decide");
static FRandom pr_s2a("Srcr2Attack");
static FRandom pr_bluespark("BlueSpark");
static FRandom pr_s2fx1("S2FX1");

// The caller must have checked the target. Blood is sized by the damage really dealt, or by the
// rolled damage when P_DamageMobj reports nothing above zero.
static void MeleeHit(AActor *self, int damage)
{
	AActor *target = self->target;
	int newdam = P_DamageMobj(target, self, self, damage, NAME_Melee);
	P_TraceBleed(newdam > 0 ? newdam : damage, target, self);
}

//==========================================================================
//
// First stage
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_Sor1Pain)
{
	// The next twenty calls of A_Sor1Chase each use up one of these and cut their state short.
	self->special1 = 20;
	A_Pain(self);
}

DEFINE_ACTION_FUNCTION(AActor, A_Sor1Chase)
{
	if (self->special1 != 0)
	{
		self->special1--;
		self->tics -= 3;
		// A chase state of two tics would land on -1, which holds a state forever.
		if (self->tics < 1)
		{
			self->tics = 1;
		}
	}
	A_Chase(self);
}

DEFINE_ACTION_FUNCTION(AActor, A_Srcr1Attack)
{
	if (self->target == nullptr)
	{
		return;
	}
	S_Sound(self, CHAN_BODY, self->AttackSound, 1, ATTN_NORM);
	if (self->CheckMeleeRange())
	{
		MeleeHit(self, pr_scrc1atk.HitDice(8));
		return;
	}
	const PClass *fx = PClass::FindClass("SorcererFX1");
	int spawnhealth = self->SpawnHealth();
	// The integer thirds set the steps. With a spawn health of 2000, a third is 666: above 1332
	// one missile flies, from 1332 down three do, and below 666 the three are fired twice.
	if (self->health > (spawnhealth / 3) * 2)
	{
		P_SpawnMissileZ(self, self->z + 48 * FRACUNIT, self->target, fx);
		return;
	}
	AActor *mo = P_SpawnMissileZ(self, self->z + 48 * FRACUNIT, self->target, fx);
	if (mo != nullptr)
	{
		// The side missiles copy the climb of the aimed one, so all three fly as a flat fan with
		// three degrees between neighbours.
		angle_t angle = mo->angle;
		fixed_t velz = mo->velz;
		P_SpawnMissileAngleZ(self, self->z + 48 * FRACUNIT, fx, angle - ANGLE_1 * 3, velz);
		P_SpawnMissileAngleZ(self, self->z + 48 * FRACUNIT, fx, angle + ANGLE_1 * 3, velz);
	}
	if (self->health < spawnhealth / 3)
	{
		// Badly hurt: every volley is fired twice, the second call clearing the switch.
		if (self->special1 != 0)
		{
			self->special1 = 0;
		}
		else
		{
			// Set before the state change, so that the repeated attack finds it and does not
			// repeat again. A count left over from pain reads the same way and uses up the repeat.
			self->special1 = 1;
			FState *again = self->FindState("Missile2");
			if (again != nullptr)
			{
				self->SetState(again);
			}
		}
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_SorcererRise)
{
	// The old body must stop blocking first, because the second stage appears in exactly the same
	// place.
	self->flags &= ~MF_SOLID;
	AActor *mo = Spawn("Sorcerer2", self->x, self->y, self->z, ALLOW_REPLACE);
	if (mo == nullptr)
	{
		return;
	}
	mo->Translation = self->Translation;
	FState *rise = mo->FindState("Rise");
	if (rise != nullptr)
	{
		mo->SetState(rise);
	}
	mo->angle = self->angle;
	mo->CopyFriendliness(self, true, true);
}

//==========================================================================
//
// Second stage
//
//==========================================================================

void P_DSparilTeleport(AActor *actor)
{
	DSpotState *state = DSpotState::GetSpotState();
	if (state == nullptr)
	{
		return;
	}
	const PClass *spotclass = PClass::FindClass("BossSpot");
	if (spotclass == nullptr)
	{
		return;
	}
	ASpecialSpot *spot = state->GetSpotWithMinMaxDistance(spotclass, actor->x, actor->y, 128 * FRACUNIT, 0);
	if (spot == nullptr)
	{
		return;
	}
	// Kept before the move overwrites them: the fading image belongs where the boss stood.
	fixed_t prevx = actor->x, prevy = actor->y, prevz = actor->z;
	if (!P_TeleportMove(actor, spot->x, spot->y, spot->z, false))
	{
		return;
	}
	AActor *fade = Spawn("Sorcerer2Telefade", prevx, prevy, prevz, ALLOW_REPLACE);
	if (fade != nullptr)
	{
		fade->Translation = actor->Translation;
		S_Sound(fade, CHAN_BODY, "misc/teleport", 1, ATTN_NORM);
	}
	FState *teleport = actor->FindState("Teleport");
	if (teleport != nullptr)
	{
		actor->SetState(teleport);
	}
	S_Sound(actor, CHAN_BODY, "misc/teleport", 1, ATTN_NORM);
	// By now floorz is that of the new place. Clearing the velocity as well keeps the boss from
	// sliding on from its old movement.
	actor->z = actor->floorz;
	actor->angle = spot->angle;
	actor->velx = actor->vely = actor->velz = 0;
}

int P_Srcr2TeleportChance(int health, int spawnhealth)
{
	// Indexed by how many eighths of the spawn health are left. With a spawn health of 3500 an
	// eighth is 437, so health 1000 gives index 2 and a chance of 120, health 400 gives index 0
	// and 192, and full health gives index 8, which never teleports.
	static const int chance[] = { 192, 120, 120, 120, 64, 64, 32, 16, 0 };
	// An eighth of the spawn health, at least 1, so any definition's health divides safely; a
	// negative health reads as a huge index, which takes the last entry.
	int eighth = spawnhealth / 8;
	if (eighth < 1)
	{
		eighth = 1;
	}
	unsigned index = unsigned(health) / unsigned(eighth);
	if (index > 8)
	{
		index = 8;
	}
	return chance[index];
}

DEFINE_ACTION_FUNCTION(AActor, A_Srcr2Decide)
{
	if (pr_s2d() < P_Srcr2TeleportChance(self->health, self->SpawnHealth()))
	{
		P_DSparilTeleport(self);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_Srcr2Attack)
{
	if (self->target == nullptr)
	{
		return;
	}
	S_Sound(self, CHAN_BODY, self->AttackSound, 1, ATTN_NONE);
	if (self->CheckMeleeRange())
	{
		MeleeHit(self, pr_s2a.HitDice(20));
		return;
	}
	// Out of 256: three in sixteen normally, three in eight below half health.
	int chance = self->health < self->SpawnHealth() / 2 ? 96 : 48;
	const PClass *fx2 = PClass::FindClass("Sorcerer2FX2");
	if (pr_s2a() < chance && fx2 != nullptr)
	{
		// The pair leaves 45 degrees to either side of the boss's own facing, not aimed at the
		// target.
		P_SpawnMissileAngle(self, fx2, self->angle - ANGLE_45, FRACUNIT / 2);
		P_SpawnMissileAngle(self, fx2, self->angle + ANGLE_45, FRACUNIT / 2);
	}
	else
	{
		P_SpawnMissile(self, self->target, PClass::FindClass("Sorcerer2FX1"));
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_BlueSpark)
{
	for (int i = 0; i < 2; i++)
	{
		AActor *mo = Spawn("Sorcerer2FXSpark", self->x, self->y, self->z, ALLOW_REPLACE);
		if (mo == nullptr)
		{
			continue;
		}
		// Random2 runs from -255 to 255, so each sideways speed stays just under two units a tic;
		// the upward speed lies between one and just under two.
		mo->velx = pr_bluespark.Random2() * (1 << 9);
		mo->vely = pr_bluespark.Random2() * (1 << 9);
		mo->velz = FRACUNIT + (pr_bluespark() << 8);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_GenWizard)
{
	AActor *mo = Spawn("Wizard", self->x, self->y, self->z, ALLOW_REPLACE);
	if (mo == nullptr)
	{
		return;
	}
	// Centres the wizard on the missile's height. This must precede the location test, which has
	// to judge the final place.
	mo->z -= GetDefaultByType(mo->GetClass())->height / 2;
	if (!P_TestMobjLocation(mo))
	{
		// Stuck: taken away without counting as a kill.
		mo->ClearCounters();
		mo->Destroy();
		return;
	}
	if (self->target != nullptr)
	{
		mo->CopyFriendliness(self->target, true, true);
	}
	// Only a wizard that fits ends the missile's flight; after a stuck one the missile flies on.
	// The missile's target is its shooter, who becomes the wizard's master.
	self->velx = self->vely = self->velz = 0;
	self->SetState(self->FindState(NAME_Death));
	self->flags &= ~MF_MISSILE;
	mo->master = self->target;
	Spawn(RUNTIME_CLASS(ATeleportFog), self->x, self->y, self->z, ALLOW_REPLACE);
}

DEFINE_ACTION_FUNCTION(AActor, A_Sor2DthInit)
{
	// A_Sor2DthLoop lowers this before testing it, so 7 gives six jumps back and the seventh call
	// lets the death go on. The loop relies on this being set first: from 0 the count would turn
	// negative and keep jumping.
	self->special1 = 7;
	P_Massacre();
}

DEFINE_ACTION_FUNCTION(AActor, A_Sor2DthLoop)
{
	if (--self->special1 != 0)
	{
		FState *loop = self->FindState("DeathLoop");
		if (loop != nullptr)
		{
			self->SetState(loop);
		}
	}
}
