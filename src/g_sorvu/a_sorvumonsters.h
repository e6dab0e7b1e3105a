// Small helpers that the third game's monster files share.
#ifndef __A_SORVUMONSTERS_H__
#define __A_SORVUMONSTERS_H__

#include "actor.h"
#include "name.h"

// Spawns the class by name; null when no such class exists (a damaged add-on may lack it).
AActor *SorvuSpawn(const char *cls, fixed_t x, fixed_t y, fixed_t z, replace_t replace);
// Fires the class by name from source at dest; null without the class or a destination.
AActor *SorvuMissile(AActor *source, AActor *dest, const char *cls);
// Enters the state of that label when the actor's class has one.
void SorvuEnter(AActor *self, const char *label, bool nofunction = false);
// A seeker's turn towards target: the whole angle within thresh, else half of it but at most
// turnMax; its horizontal velocity follows the new angle at its speed.
void SorvuSeekerTurn(AActor *self, AActor *target, angle_t thresh, angle_t turnMax);
// The tics a thing moving at speed needs to cover dist: at least 1, and 1 for no speed at all.
int SorvuSteps(fixed_t dist, fixed_t speed);
// A melee blow at the target with its blood: the rolled damage bleeds when none was dealt.
void SorvuMelee(AActor *self, int damage, FName type = NAME_Melee);
// The sine of a float-bob phase 0..63.
fixed_t SorvuBob(int phase);

#endif
