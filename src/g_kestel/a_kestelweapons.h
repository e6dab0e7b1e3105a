// The fourth game's player weapons: dagger, crossbow, assault gun, mini-missile launcher, flame
// thrower, mauler and grenade launcher. The wielder's accuracy narrows the ranged weapons' spread
// and its stamina strengthens the dagger, whose stab wakes the victim's comrades that see it.
#ifndef __A_KESTELWEAPONS_H__
#define __A_KESTELWEAPONS_H__

#include "actor.h"

class FRandom;
struct FState;

// A bolt that kills whatever bleeds, at most 50 points against a boss, and barely scratches the
// nearly immortal.
class APoisonBolt : public AActor
{
	DECLARE_CLASS(APoisonBolt, AActor)
public:
	int DoSpecialDamage(AActor *target, int damage, FName damagetype) override;
};

// The burning phosphorus of a grenade: half as hard on what does not bleed.
class APhosphorousFire : public AActor
{
	DECLARE_CLASS(APhosphorousFire, AActor)
public:
	int DoSpecialDamage(AActor *target, int damage, FName damagetype) override;
};

// One bullet of the game's guns (players and monsters): 4, 8 or 12 damage, spread by the
// shooter's accuracy when a player fires held.
void P_KestelGunShot(AActor *shooter, bool accurate, int pitch);

// A stab wakes the victim and those of its sector that see daggers and see the stab.
void P_DaggerAlert(AActor *attacker, AActor *victim);

// The spread of a player's shot: Random2() of rng shifted by s less a twentieth of the accuracy
// (the shift count taken modulo 32). Shifted as an unsigned value, so every count is defined.
int KestelSpread(AActor *shooter, FRandom &rng, int s);

// State n after state, when both are states of the same class; null otherwise, so a definition
// that lays its states out shorter than an action expects gets no state instead of a stray one.
FState *KestelStateAfter(FState *state, int n);

#endif
