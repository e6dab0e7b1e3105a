// The fight scene of the play tests and benchmark: a melee monster, a missile monster, their
// missile, a hitscan weapon and a player body, with the attack actions they use (each calls the
// engine's own melee check, missile spawner, autoaim and hitscan), and a hash of the whole world.
// Header-only; it defines the actions, so include it in one source file of a program. The native
// declarations go into the engine's own definitions (the internal text), the classes into an
// add-on.
#ifndef TESTS_SUPPORT_FIGHTSCENE_H
#define TESTS_SUPPORT_FIGHTSCENE_H

#include <stdint.h>
#include <string.h>
#include <vector>

#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_game.h"
#include "info.h"
#include "m_random.h"
#include "p_hitscan.h"
#include "p_interaction.h"
#include "p_maputl.h"
#include "p_missile.h"
#include "p_pspr.h"
#include "r_main.h"
#include "r_state.h"
#include "a_pickups.h"
#include "thingdef.h"
#include "thingdef_exp.h"

namespace testsupport
{

// What the fight's own attack actions did, for the checks.
struct FightLog
{
	int melees = 0, meleeHits = 0, missiles = 0, shots = 0, shotHits = 0;
};
inline FightLog Log;

inline const char *const FightNatives =
	"actor FightBase {\n  action native A_FightMelee(int damage = 5);\n  action native A_FightMissile();\n}\n"
	"actor FightWeaponBase : Weapon {\n  action native A_FightShoot(int damage = 10);\n}\n";

inline const char *const FightActors =
	"actor FightPlayer : PlayerPawn { states {\n"
	" Spawn:\n  PLAY A -1\n  stop\n"
	" See:\n  PLAY ABCD 4\n  loop\n"
	" Missile:\n  PLAY E 12\n  goto Spawn\n"
	" Melee:\n  PLAY F 6\n  goto Missile\n"
	" Pain:\n  PLAY G 4\n  PLAY G 4 A_Pain\n  goto Spawn\n"
	" Death:\n  PLAY H 10\n  PLAY I 10 A_PlayerScream\n  PLAY J 10 A_ScreamAndUnblock\n  PLAY K -1\n  stop\n }\n}\n"
	"actor FightGun : FightWeaponBase { Weapon.SelectionOrder 100 states {\n"
	" Ready:\n  PISG A 1 A_WeaponReady\n  loop\n"
	" Deselect:\n  PISG A 1 A_Lower\n  loop\n"
	" Select:\n  PISG A 1 A_Raise\n  loop\n"
	" Fire:\n  PISG B 4 A_FightShoot(12)\n  PISG C 4 A_ReFire\n  goto Ready\n }\n}\n"
	"actor FightPuff { +NOBLOCKMAP +NOGRAVITY states {\n Spawn:\n  PUFF ABCD 4\n  stop\n }\n}\n"
	"actor FightBall : FightBase { Projectile radius 6 height 8 speed 10 damage 1 states {\n"
	" Spawn:\n  BAL1 AB 4 bright\n  loop\n"
	" Death:\n  BAL1 CDE 6 bright\n  stop\n }\n}\n"
	// Bites from close by.
	"actor Biter : FightBase { Monster health 40 radius 20 height 56 speed 8 painchance 200 states {\n"
	" Spawn:\n  TROO AB 10 A_Look\n  loop\n"
	" See:\n  TROO AABBCCDD 3 A_Chase\n  loop\n"
	" Melee:\n  TROO EF 8 A_FaceTarget\n  TROO G 6 A_FightMelee(5)\n  goto See\n"
	" Pain:\n  TROO H 2\n  TROO H 2 A_Pain\n  goto See\n"
	" Death:\n  TROO I 8\n  TROO J 8 A_Scream\n  TROO K 6\n  TROO L 6 A_ScreamAndUnblock\n  TROO M -1\n  stop\n }\n}\n"
	// Spits from afar.
	"actor Spitter : FightBase { Monster health 60 radius 20 height 56 speed 8 painchance 100 states {\n"
	" Spawn:\n  SARG AB 10 A_Look\n  loop\n"
	" See:\n  SARG AABBCCDD 3 A_Chase\n  loop\n"
	" Missile:\n  SARG EF 8 A_FaceTarget\n  SARG G 6 A_FightMissile\n  goto See\n"
	" Pain:\n  SARG H 2\n  SARG H 2 A_Pain\n  goto See\n"
	" Death:\n  SARG I 8\n  SARG J 8 A_Scream\n  SARG K 6 A_ScreamAndUnblock\n  SARG L -1\n  stop\n }\n}\n";

// Gives the player's body the fight's gun and starts raising it.
inline AWeapon *ArmFighter(player_t *p)
{
	AWeapon *gun = static_cast<AWeapon *>(p->mo->GiveInventoryType(PClass::FindClass("FightGun")));
	if (gun != nullptr)
	{
		p->heldWeapon = gun;
		p->nextWeapon = WP_NOCHANGE;
		P_BringUpWeapon(p);
	}
	return gun;
}

// The player's tic command of the scripted fight: turn towards the nearest living foe and, when
// asked, fire; nothing once the player is dead or no foe lives.
inline void SteerFighter(player_t *p, const std::vector<AActor *> &foes, bool fire)
{
	memset(&p->cmd, 0, sizeof(p->cmd));
	AActor *body = p->mo, *aim = nullptr;
	fixed_t best = 0;
	for (AActor *m : foes)
	{
		if (m->health <= 0) continue;
		fixed_t d = P_AproxDistance(m->x - body->x, m->y - body->y);
		if (aim == nullptr || d < best)
		{
			aim = m;
			best = d;
		}
	}
	if (aim != nullptr && p->health > 0)
	{
		angle_t want = R_PointToAngle2(body->x, body->y, aim->x, aim->y);
		p->cmd.ucmd.yaw = short(int(want - body->angle) >> 16);
		if (fire) p->cmd.ucmd.buttons = BT_ATTACK;
	}
}

// A hash of every actor in the world, in thinker order, with its flags, the actors it points at
// (by their place in that order), its heights and its inventory; of the sectors' planes; and of
// the random streams.
inline uint32_t WorldHash()
{
	uint32_t hash = 2166136261u;
	auto mix = [&hash](uint32_t v) { hash = (hash ^ v) * 16777619u; };
	std::vector<AActor *> actors;
	{
		TThinkerIterator<AActor> it;
		AActor *a;
		while ((a = it.Next()) != nullptr) actors.push_back(a);
	}
	// An actor named by a pointer: its place in thinker order, or all ones for none (or for one
	// that is not in the world).
	auto place = [&actors](const AActor *p) -> uint32_t {
		if (p == nullptr) return 0xFFFFFFFFu;
		for (size_t i = 0; i < actors.size(); ++i)
		{
			if (actors[i] == p) return uint32_t(i);
		}
		return 0xFFFFFFFEu;
	};
	for (AActor *a : actors)
	{
		const char *name = a->GetClass()->TypeName.GetChars();
		for (const char *c = name; *c != 0; ++c) mix(uint8_t(*c));
		mix(uint32_t(a->x)); mix(uint32_t(a->y)); mix(uint32_t(a->z));
		mix(uint32_t(a->velx)); mix(uint32_t(a->vely)); mix(uint32_t(a->velz));
		mix(a->angle); mix(uint32_t(a->pitch));
		mix(uint32_t(a->health)); mix(uint32_t(a->tics)); mix(uint32_t(a->flags.GetValue()));
		mix(uint32_t(a->flags2.GetValue())); mix(uint32_t(a->flags3.GetValue())); mix(uint32_t(a->flags4.GetValue()));
		mix(uint32_t(a->flags5.GetValue())); mix(uint32_t(a->flags6.GetValue())); mix(uint32_t(a->flags7.GetValue()));
		mix(place(a->target)); mix(place(a->tracer));
		mix(uint32_t(a->floorz)); mix(uint32_t(a->ceilingz));
		mix(uint32_t(a->movedir)); mix(uint32_t(a->moveStepsLeft)); mix(uint32_t(a->reactiontime)); mix(uint32_t(a->threshold));
		mix(a->state != nullptr ? uint32_t(a->state->Sprite) << 8 | a->state->Frame : 0xFFFFFFFFu);
		for (AInventory *item = a->Inventory; item != nullptr; item = item->Inventory)
		{
			mix(place(item)); mix(uint32_t(item->Amount)); mix(uint32_t(item->MaxAmount));
		}
	}
	for (int i = 0; i < numsectors; ++i)
	{
		const sector_t &sec = sectors[i];
		mix(uint32_t(sec.floorplane.a)); mix(uint32_t(sec.floorplane.b)); mix(uint32_t(sec.floorplane.c)); mix(uint32_t(sec.floorplane.d));
		mix(uint32_t(sec.ceilingplane.a)); mix(uint32_t(sec.ceilingplane.b)); mix(uint32_t(sec.ceilingplane.c)); mix(uint32_t(sec.ceilingplane.d));
	}
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (playeringame[i]) mix(uint32_t(players[i].health));
	}
	mix(FRandom::StaticSumSeeds());
	FString seeds = FRandom::StaticSeedsText();
	for (const char *c = seeds.GetChars(); *c != 0; ++c) mix(uint8_t(*c));
	return hash;
}

}

// A monster's bite: hurts its target when in melee range.
DEFINE_ACTION_FUNCTION(AActor, A_FightMelee)
{
	int damage = EvalExpressionI(ParameterIndex, self);
	testsupport::Log.melees++;
	if (self->target != nullptr && self->CheckMeleeRange())
	{
		testsupport::Log.meleeHits++;
		P_DamageMobj(self->target, self, self, damage, NAME_Melee);
	}
}

// A monster's missile, sent at its target.
DEFINE_ACTION_FUNCTION(AActor, A_FightMissile)
{
	if (self->target != nullptr && P_SpawnMissile(self, self->target, PClass::FindClass("FightBall")) != nullptr)
	{
		testsupport::Log.missiles++;
	}
}

// The player's weapon: one autoaimed hitscan along the body's facing.
DEFINE_ACTION_FUNCTION(AActor, A_FightShoot)
{
	int damage = EvalExpressionI(ParameterIndex, self);
	testsupport::Log.shots++;
	const fixed_t range = 2048 * FRACUNIT;
	AActor *aimed = nullptr;
	int pitch = P_AimLineAttack(self, self->angle, range, &aimed);
	AActor *victim = nullptr;
	P_LineAttack(self, self->angle, range, pitch, damage, NAME_Hitscan, PClass::FindClass("FightPuff"), 0, &victim);
	if (victim != nullptr)
	{
		testsupport::Log.shotHits++;
	}
}

#endif
