// The scripted marine: a monster that looks and fights like a player. A map or a level script
// picks which of the player's weapons it carries; its attacks imitate them without ammunition,
// paced by a refire time in special1 (a maptime; 0 means free to attack).
#ifndef __A_SCRIPTEDMARINE_H__
#define __A_SCRIPTEDMARINE_H__

#include "actor.h"

class AScriptedMarine : public AActor
{
	DECLARE_CLASS(AScriptedMarine, AActor)
public:
	enum EMarineWeapon
	{
		WEAPON_Dummy,
		WEAPON_Fist,
		WEAPON_BerserkFist,
		WEAPON_Chainsaw,
		WEAPON_Pistol,
		WEAPON_Shotgun,
		WEAPON_SuperShotgun,
		WEAPON_Chaingun,
		WEAPON_RocketLauncher,
		WEAPON_PlasmaRifle,
		WEAPON_Railgun,
		WEAPON_BFG,
		NUM_WEAPONS
	};

	void Serialize(FArchive &arc) override;
	void Tick() override;
	void BeginPlay() override;
	void Activate(AActor *activator) override;
	void Deactivate(AActor *activator) override;

	// The Melee and Missile states of the kind's sub-label (a kind out of range counts as none);
	// both outputs are always written, and true when either was found.
	bool GetWeaponStates(int kind, FState *&melee, FState *&missile);
	// Gives the marine the kind's attack states and decal; WeaponKind stays as it was, so the
	// idle and reload noises keep following the weapon the marine started with.
	void SetWeapon(int kind);
	// Draws the marine with the spawn sprite and scale of source, or with its own again for null.
	void SetSprite(const PClass *source);

	// Not initialised here: the object system constructs actors over a copy of the defaults.
	int WeaponKind;
	int OverrideSprite;
};

#endif
