// The third game's second artifacts and special actors: the dark servant, the teleport-other
// artifact with its missile, the thrust spikes and the pig a morphed player becomes.
#ifndef __A_SORVUSPECIAL_H__
#define __A_SORVUSPECIAL_H__

#include "a_pickups.h"
#include "d_player.h"

// Throws the doll that summons a friendly minotaur.
class AArtiDarkServant : public AInventory
{
	DECLARE_CLASS(AArtiDarkServant, AInventory)
public:
	bool Use(bool pickup) override;
};

// Fires the missile that sends what it hits to a start spot.
class AArtiTeleportOther : public AInventory
{
	DECLARE_CLASS(AArtiTeleportOther, AInventory)
public:
	bool Use(bool pickup) override;
};

class ATelOtherFX1 : public AActor
{
	DECLARE_CLASS(ATelOtherFX1, AActor)
public:
	int DoSpecialDamage(AActor *target, int damage, FName damagetype) override;
};

// Spikes that rise from the floor on activation and sink on deactivation. args[0] is 1 while
// raised, args[1] 1 once they impaled something; special2 is the rising speed.
class AThrustFloor : public AActor
{
	DECLARE_CLASS(AThrustFloor, AActor)
	HAS_OBJECT_POINTERS
public:
	void Serialize(FArchive &arc) override;
	void Activate(AActor *activator) override;
	void Deactivate(AActor *activator) override;

	TObjPtr<AActor> DirtClump;	// covers the spike while it is lowered
};

class APigPlayer : public APlayerPawn
{
	DECLARE_CLASS(APigPlayer, APlayerPawn)
public:
	void MorphPlayerThink() override;
};

#endif
