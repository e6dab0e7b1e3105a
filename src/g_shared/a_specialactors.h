// Small special actors of the map: bridges (with orbiting balls), glass shards and dirt, particle
// fountains, hate targets, map markers, secret triggers, sparks and water zones. Their look comes
// from their definitions; the map thing's args carry each one's settings.
#ifndef __A_SPECIALACTORS_H__
#define __A_SPECIALACTORS_H__

#include "actor.h"

class ACustomBridge : public AActor
{
	DECLARE_CLASS(ACustomBridge, AActor)
public:
	void BeginPlay() override;
	// Its balls go with it.
	void Destroy() override;
};

class AInvisibleBridge : public AActor
{
	DECLARE_CLASS(AInvisibleBridge, AActor)
public:
	void BeginPlay() override;
};

// A shard that disappears once its bounces die down.
class AGlassShard : public AActor
{
	DECLARE_CLASS(AGlassShard, AActor)
public:
	bool FloorBounceMissile(secplane_t &plane) override;
};

// One dirt chunk near the actor, radius away at a random angle.
void P_SpawnDirt(AActor *actor, fixed_t radius);

// Sprays particles of the colour its health names while active.
class AParticleFountain : public AActor
{
	DECLARE_CLASS(AParticleFountain, AActor)
public:
	void PostBeginPlay() override;
	void Activate(AActor *activator) override;
	void Deactivate(AActor *activator) override;
};

// A target for the monsters' hate; facing east it cannot be hurt.
class AHateTarget : public AActor
{
	DECLARE_CLASS(AHateTarget, AActor)
public:
	void BeginPlay() override;
	int TakeSpecialDamage(AActor *inflictor, AActor *source, int damage, FName damagetype) override;
};

// A mark on the automap; activating it hides it, deactivating shows it.
class AMapMarker : public AActor
{
	DECLARE_CLASS(AMapMarker, AActor)
public:
	void BeginPlay() override;
	void Activate(AActor *activator) override;
	void Deactivate(AActor *activator) override;
};

// A secret found by activating it: args[0] 0 message and sound, 1 message, 2 sound, else silent.
class ASecretTrigger : public AActor
{
	DECLARE_CLASS(ASecretTrigger, AActor)
public:
	void PostBeginPlay() override;
	void Activate(AActor *activator) override;
};

class ASpark : public AActor
{
	DECLARE_CLASS(ASpark, AActor)
public:
	void Activate(AActor *activator) override;
};

// Makes its sector's water swimmable, then goes.
class AWaterZone : public AActor
{
	DECLARE_CLASS(AWaterZone, AActor)
public:
	void PostBeginPlay() override;
};

#endif
