// The second game's player weapons and the native classes of their missiles. Every weapon comes in
// a plain and a powered form; the powered form takes over while the weapon-level power runs.
#ifndef __A_UMBRANEWEAPS_H__
#define __A_UMBRANEWEAPS_H__

#include "a_fastprojectile.h"
#include "a_pickups.h"
#include "actor.h"

struct player_t;

// The powered mace's death ball: shrugs off nothing, but kills outright what it may.
class AMaceFX4 : public AActor
{
	DECLARE_CLASS(AMaceFX4, AActor)
public:
	int DoSpecialDamage(AActor *target, int damage, FName damagetype) override;
};

// The blaster's fast bolt: smoke along its way, half its hits on the iron lich do nothing.
class ABlasterFX1 : public AFastProjectile
{
	DECLARE_CLASS(ABlasterFX1, AFastProjectile)
public:
	int DoSpecialDamage(AActor *target, int damage, FName damagetype) override;
	void Effect() override;
};

// The powered blaster's shards.
class ARipper : public AActor
{
	DECLARE_CLASS(ARipper, AActor)
public:
	int DoSpecialDamage(AActor *target, int damage, FName damagetype) override;
};

// The powered skull rod's ball: sends the sorcerer away instead of hurting him, now and then.
class AHornRodFX2 : public AActor
{
	DECLARE_CLASS(AHornRodFX2, AActor)
public:
	int DoSpecialDamage(AActor *target, int damage, FName damagetype) override;
};

// One drop of a skull rod storm.
class ARainPillar : public AActor
{
	DECLARE_CLASS(ARainPillar, AActor)
public:
	int DoSpecialDamage(AActor *target, int damage, FName damagetype) override;
};

// A player's record of its two storms; a third storm cuts the older one short.
class ARainTracker : public AInventory
{
	DECLARE_CLASS(ARainTracker, AInventory)
	HAS_OBJECT_POINTERS
public:
	void Serialize(FArchive &arc) override;

	TObjPtr<AActor> FirstRain, SecondRain;
};

// The phoenix rod keeps the flame count of its powered flamethrower.
class APhoenixRod : public AWeapon
{
	DECLARE_CLASS(APhoenixRod, AWeapon)
public:
	void Serialize(FArchive &arc) override;

	int FlameCount;		// flamethrower steps left
};

class APhoenixRodPowered : public APhoenixRod
{
	DECLARE_CLASS(APhoenixRodPowered, APhoenixRod)
public:
	void EndPowerup() override;
};

class APhoenixFX1 : public AActor
{
	DECLARE_CLASS(APhoenixFX1, AActor)
public:
	int DoSpecialDamage(AActor *target, int damage, FName damagetype) override;
};

class APhoenixFX2 : public AActor
{
	DECLARE_CLASS(APhoenixFX2, AActor)
public:
	int DoSpecialDamage(AActor *target, int damage, FName damagetype) override;
};

// The vertical factor of a missile that follows a player's pitch: the tangent of the negated
// pitch in 16.16 (looking down gives a negative value). Pitches past straight up or down are
// clamped to the table.
fixed_t UmbranePitchTangent(int pitch);

#endif
