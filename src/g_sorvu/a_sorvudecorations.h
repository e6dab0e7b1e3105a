// The third game's decorations with their own classes: the pot that breaks when it lands, the
// lynched corpse that leaves a pool of blood, and the bell that rings when used.
#ifndef __A_SORVUDECORATIONS_H__
#define __A_SORVUDECORATIONS_H__

#include "actor.h"

class APottery1 : public AActor
{
	DECLARE_CLASS(APottery1, AActor)
public:
	void HitFloor() override;
};

class AZCorpseLynchedNoHeart : public AActor
{
	DECLARE_CLASS(AZCorpseLynchedNoHeart, AActor)
public:
	void PostBeginPlay() override;
};

class AZBell : public AActor
{
	DECLARE_CLASS(AZBell, AActor)
public:
	void Activate(AActor *activator) override;
};

#endif
