// The third game's first artifacts: the armour booster, the flechettes with their poison cloud,
// and the healing radius. The repulsion blast is the generic action A_Blast.
#ifndef __A_SORVUARTIFACTS_H__
#define __A_SORVUARTIFACTS_H__

#include "a_pickups.h"

class AArtiBoostArmor : public AInventory
{
	DECLARE_CLASS(AArtiBoostArmor, AInventory)
public:
	bool Use(bool pickup) override;
};

// The flechette as found on the map: it becomes the bag of the class that picks it up.
class AArtiPoisonBag : public AInventory
{
	DECLARE_CLASS(AArtiPoisonBag, AInventory)
public:
	bool HandlePickup(AInventory *item) override;
	AInventory *CreateCopy(AActor *other) override;
	void BeginPlay() override;
};

// The cleric's bag: drops a poison cloud.
class AArtiPoisonBag1 : public AArtiPoisonBag
{
	DECLARE_CLASS(AArtiPoisonBag1, AArtiPoisonBag)
public:
	bool Use(bool pickup) override;
};

// The mage's bag: drops a fire bomb.
class AArtiPoisonBag2 : public AArtiPoisonBag
{
	DECLARE_CLASS(AArtiPoisonBag2, AArtiPoisonBag)
public:
	bool Use(bool pickup) override;
};

// The fighter's bag: throws a bouncing bomb.
class AArtiPoisonBag3 : public AArtiPoisonBag
{
	DECLARE_CLASS(AArtiPoisonBag3, AArtiPoisonBag)
public:
	bool Use(bool pickup) override;
};

// Gives the item its definition's missile type names.
class AArtiPoisonBagGiver : public AArtiPoisonBag
{
	DECLARE_CLASS(AArtiPoisonBagGiver, AArtiPoisonBag)
public:
	bool Use(bool pickup) override;
};

// Fires the missile its definition's missile type names.
class AArtiPoisonBagShooter : public AArtiPoisonBag
{
	DECLARE_CLASS(AArtiPoisonBagShooter, AArtiPoisonBag)
public:
	bool Use(bool pickup) override;
};

// The poison cloud: poisons players, hurts monsters, spares everything else.
class APoisonCloud : public AActor
{
	DECLARE_CLASS(APoisonCloud, AActor)
public:
	void BeginPlay() override;
	int DoSpecialDamage(AActor *victim, int damage, FName damagetype) override;
};

class AArtiHealingRadius : public AInventory
{
	DECLARE_CLASS(AArtiHealingRadius, AInventory)
public:
	bool Use(bool pickup) override;
};

#endif
