// Weapons and weapon slots.

#include "a_pickups.h"
#include "d_player.h"

TArray<FString> KeyConfWeapons;

void P_SetupWeapons_ntohton()
{
}

// The weapon's states by label, for the weapon sprite layers.
FState *AWeapon::GetUpState()
{
	return FindState(NAME_Select);
}

FState *AWeapon::GetDownState()
{
	return FindState(NAME_Deselect);
}

FState *AWeapon::GetReadyState()
{
	return FindState(NAME_Ready);
}

FState *AWeapon::GetAtkState(bool hold)
{
	FState *state = hold ? FindState(NAME_Hold) : nullptr;
	return state != nullptr ? state : FindState(NAME_Fire);
}

FState *AWeapon::GetAltAtkState(bool hold)
{
	FState *state = hold ? FindState(NAME_AltHold) : nullptr;
	return state != nullptr ? state : FindState(NAME_AltFire);
}

FState *AWeapon::GetStateForButtonName(FName button)
{
	return FindState(button);
}

// The owner's amount of one ammunition class; 0 without an owner or the item.
static int OwnerAmmo(AActor *owner, const PClass *type)
{
	if (owner == nullptr || type == nullptr)
	{
		return 0;
	}
	AInventory *item = owner->FindInventory(type);
	return item != nullptr ? item->Amount : 0;
}

bool AWeapon::CheckAmmo(int fireMode, bool autoSwitch, bool requireAmmo, int ammocount)
{
	bool enough;
	if (fireMode == EitherFire)
	{
		enough = CheckAmmo(PrimaryFire, false, requireAmmo, ammocount)
			|| CheckAmmo(AltFire, false, requireAmmo, ammocount);
	}
	else
	{
		bool alt = fireMode == AltFire;
		DWORD optional = alt ? WIF_ALT_AMMO_OPTIONAL : WIF_AMMO_OPTIONAL;
		const PClass *type = alt ? AmmoType2 : AmmoType1;
		int use = ammocount >= 0 ? ammocount : (alt ? AmmoUse2 : AmmoUse1);
		if ((WeaponFlags & optional) && !requireAmmo)
		{
			enough = true;
		}
		else if (type == nullptr || use <= 0)
		{
			enough = true;
		}
		else
		{
			enough = OwnerAmmo(Owner, type) >= use;
		}
		// A weapon that fires with both ammunitions needs the second one too.
		DWORD both = alt ? WIF_ALT_USES_BOTH : WIF_PRIMARY_USES_BOTH;
		const PClass *other = alt ? AmmoType1 : AmmoType2;
		int otheruse = alt ? AmmoUse1 : AmmoUse2;
		if (enough && (WeaponFlags & both) && other != nullptr && otheruse > 0 && !(WeaponFlags & optional))
		{
			enough = OwnerAmmo(Owner, other) >= otheruse;
		}
	}
	if (!enough && autoSwitch && Owner != nullptr && Owner->IsKindOf(RUNTIME_CLASS(APlayerPawn)))
	{
		static_cast<APlayerPawn *>(Owner.Get())->PickNewWeapon(nullptr);
	}
	return enough;
}
