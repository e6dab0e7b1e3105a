// Vertical movement: gravity, water, floating, and what happens at the floor and the ceiling.
#ifndef __P_ZMOVE_H__
#define __P_ZMOVE_H__

#include "basictypes.h"

class AActor;

// Moves mo along z for one tic; oldfloorz is the floor under it before this tic's horizontal move.
void P_ZMovement(AActor *mo, fixed_t oldfloorz);
// Kills a monster that landed too hard, when the level asks for monster falling damage.
void P_MonsterFallingDamage(AActor *mo);
// A player's body landing on the floor (onmobj null) or on another actor.
void PlayerLandedOnThing(AActor *mo, AActor *onmobj);

#endif
