// The second game's ordinary monsters: the iron lich's whirlwind, which holds, lifts and wears
// down what it touches instead of hitting it once.
#ifndef __A_UMBRANEMONSTERS_H__
#define __A_UMBRANEMONSTERS_H__

#include "actor.h"

class AWhirlwind : public AActor
{
	DECLARE_CLASS(AWhirlwind, AActor)
public:
	void BeginPlay() override;
	int DoSpecialDamage(AActor *target, int damage, FName damagetype) override;
};

// The most pods one generator keeps alive.
enum { MAXGENPODS = 16 };

#endif
