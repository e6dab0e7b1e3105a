// The first game's monster actions that other actions reuse: the archvile's fire step, the lost
// soul's charge and the pain elemental's skull.
#ifndef __A_TOLMMONSTERS_H__
#define __A_TOLMMONSTERS_H__

#include "actor.h"

class PClass;

// The lost soul's charge speed and the revenant missile's turn per steering step.
enum : fixed_t { SKULLSPEED = 20 * FRACUNIT };
enum : angle_t { TRACEANGLE = 0xC000000 };

// The vector of that length along the angle.
fixedvec2 Vec2Angle(fixed_t length, angle_t angle);

// Keeps an archvile's fire (self) 24 units in front of its victim (self's tracer), height above
// the victim's feet, while the archvile (self's target) sees the victim.
void A_Fire(AActor *self, fixed_t height);
// Sends self charging at its target at speed (16.16 units a tic).
void A_SkullAttack(AActor *self, fixed_t speed);
// Spawns one skull of spawntype ahead of self along angle, unless the ceiling is too low, a wall
// is in the way or limit skulls of the class already exist (flags: 1 no charge, 4 keep no target).
void A_PainShootSkull(AActor *self, angle_t angle, const PClass *spawntype, int flags, int limit);

#endif
