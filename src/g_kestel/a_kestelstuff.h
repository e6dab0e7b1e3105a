// The fourth game's things meant to be destroyed, and its gibs.
#ifndef __A_KESTELSTUFF_H__
#define __A_KESTELSTUFF_H__

#include "actor.h"

// Only degnin ore hurts it.
class AForceFieldGuard : public AActor
{
	DECLARE_CLASS(AForceFieldGuard, AActor)
public:
	int TakeSpecialDamage(AActor *inflictor, AActor *source, int damage, FName damagetype) override;
};

// Its destruction cuts the power: doors close, floors lower and the story moves on.
class APowerCoupling : public AActor
{
	DECLARE_CLASS(APowerCoupling, AActor)
public:
	void Die(AActor *source, AActor *inflictor, int dmgflags = 0) override;
};

// Shows one of its frames, chosen when it appears.
class AMeat : public AActor
{
	DECLARE_CLASS(AMeat, AActor)
public:
	void BeginPlay() override;
};

#endif
