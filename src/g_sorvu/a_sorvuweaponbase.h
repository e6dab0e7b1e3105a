// The third game's class weapons: the three families' bases, the two class weapons that keep a
// screen flash counter, and the helpers the fighter's, cleric's and mage's actions share with the
// game's monsters and bosses.
#ifndef __A_SORVUWEAPONBASE_H__
#define __A_SORVUWEAPONBASE_H__

#include "a_pickups.h"
#include "actor.h"
#include "name.h"

struct FState;
class FRandom;

class AFighterWeapon : public AWeapon
{
	DECLARE_CLASS(AFighterWeapon, AWeapon)
};

class AClericWeapon : public AWeapon
{
	DECLARE_CLASS(AClericWeapon, AWeapon)
};

class AMageWeapon : public AWeapon
{
	DECLARE_CLASS(AMageWeapon, AWeapon)
};

// The axe shows its glowing states while its first ammunition lasts.
class AFWeapAxe : public AFighterWeapon
{
	DECLARE_CLASS(AFWeapAxe, AFighterWeapon)
public:
	FState *GetUpState() override;
	FState *GetDownState() override;
	FState *GetReadyState() override;
	FState *GetAtkState(bool hold) override;
};

class ACWeapWraithverge : public AClericWeapon
{
	DECLARE_CLASS(ACWeapWraithverge, AClericWeapon)
public:
	void Serialize(FArchive &arc) override;
	PalEntry GetBlend() override;
	BYTE CHolyCount = 0;		// flash tics left after a shot: 3, 2, 1, 0
};

class AMWeapBloodscourge : public AMageWeapon
{
	DECLARE_CLASS(AMWeapBloodscourge, AMageWeapon)
public:
	void Serialize(FArchive &arc) override;
	PalEntry GetBlend() override;
	BYTE MStaffCount = 0;		// flash tics left after a shot: 3, 2, 1, 0
};

// Turns a player's body towards what its melee swing hit: five degrees at a time, exactly onto it
// when it is within five degrees.
void AdjustPlayerAngle(AActor *pmo, AActor *linetarget);

// The state n states after the weapon's state of that label, when the class that defines the label
// also defines the state n further on; else null. Patched or inherited weapons with fewer states
// than the game's never send a layer into another class's states.
FState *SorvuWeaponState(AWeapon *weapon, FName label, int n);

// The holy spirits' shared movement, also used by the final boss's spirits: the three-link tail
// and one step of the double sine weave (phases in special2: horizontal high, vertical low).
void SpawnSpiritTail(AActor *spirit);
void CHolyWeave(AActor *actor, FRandom &stream);

#endif
