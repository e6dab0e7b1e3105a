// The fourth game's armoured and mechanical monsters: the loremaster's shot that drags its victim
// toward the shooter, and the range tests of the crusader and the inquisitor.
#ifndef __A_KESTELMONSTERS_H__
#define __A_KESTELMONSTERS_H__

#include "actor.h"

class ALoreShot : public AActor
{
	DECLARE_CLASS(ALoreShot, AActor)
public:
	int DoSpecialDamage(AActor *victim, int damage, FName damagetype) override;
};

// The pull of a loremaster shot on a victim of mass 1 (12750 units in 16.16); heavier victims
// are pulled by this over their mass.
enum { LORESHOT_PULL = 835584000 };

// True when the actor is ready (reaction time 0), sees its target and is less than 264 units
// from it. The caller makes sure there is a target.
bool CrusaderCheckRange(AActor *self);
bool InquisitorCheckDistance(AActor *self);

#endif
