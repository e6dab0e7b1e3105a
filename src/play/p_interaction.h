// Harm between actors: damage and its flags, death and the obituary line, poison, automatic use of
// healing items and the pickup gate. P_DamageMobj is the one door through which every kind of harm
// reaches an actor; its order of steps and its result are part of the game's behaviour.
#ifndef __P_INTERACTION_H__
#define __P_INTERACTION_H__

#include <stddef.h>

#include "name.h"

class AActor;
struct player_t;

// Damage flags; callers combine them.
enum
{
	DAMAGE_SKIPARMOR = 0x1,			// armour does not absorb the hit
	DAMAGE_PUFFHIT = 0x2,			// the inflictor is a puff: thrust and kickback come from the source
	DAMAGE_NOPUSH = 0x4,			// no thrust
	DAMAGE_UNSTOPPABLE = 0x8,		// past invulnerability, scaling, protection, god and buddha modes
	DAMAGE_UNSCALED = 0x10,			// the target's damage factors are not applied
	DAMAGE_FROMWEAPON = 0x20,		// from the attacker's held weapon (for the obituary)
	DAMAGE_PIERCEINVUL = 0x40,		// hurts an invulnerable monster (with an inflictor)
	DAMAGE_PIERCEBUDDHA = 0x80,		// kills a monster with BUDDHA
	DAMAGE_SKIPPROTECTION = 0x100,	// the target's inventory may not modify the damage
};

// An amount at or above this is massive damage (telefrags, kill commands, scripted kills).
enum { TELEFRAG_DAMAGE = 1000000 };

// The damage type of the most recent hit that got past the first checks; the obituary reads it.
extern FName MeansOfDeath;

// Returns the damage dealt (0 or more), or -1 when the hit was ignored or only caused pain.
int P_DamageMobj(AActor *target, AActor *inflictor, AActor *source, int damage, FName mod, int flags = 0);

// Heals a living actor by num points up to max (0: its maximum health; a negative num is that
// percentage of the maximum). True when it healed.
bool P_GiveBody(AActor *actor, int num, int max = 0);

// Poisons an actor: every period tics (0: once a second) for duration hits it takes damage.
void P_PoisonMobj(AActor *target, AActor *inflictor, AActor *source, int damage, int duration, int period,
	FName type);
// Poisons a player; true when the player could be poisoned, even if the amount came out 0.
bool P_PoisonPlayer(player_t *player, AActor *inflictor, AActor *source, int poison);
// One step of poison damage to a player.
void P_PoisonDamage(player_t *player, AActor *source, int damage, bool playPainState);
// Uses life-saving items worth at least saveHealth points, when the player carries enough.
void P_AutoUseHealth(player_t *player, int saveHealth);
// Uses items of the always-when-low kind while the player's health is below 50.
void P_AutoUseKestelHealth(player_t *player);

// Prints the obituary line of a player's death.
void ClientObituary(AActor *self, AActor *inflictor, AActor *attacker, int dmgflags);
// Expands %o, %k, %g, %h and %p of format into buffer (size bytes, always terminated; a longer
// result is cut short). Returns buffer.
char *SexMessage(const char *format, char *buffer, size_t size, int gender, const char *victim,
	const char *killer);

// The movement code's call when an actor that picks things up touches a SPECIAL actor.
void P_TouchSpecialThing(AActor *special, AActor *toucher);

// Prints one actor's flags and values (the info and playerinfo dumps).
void PrintMiscActorInfo(AActor *query);

#endif
