// Weapon pieces: a weapon assembled from pieces found one by one. The pieces an owner holds of one
// weapon are bits in a hidden holder; taking the last one gives the weapon.

#include "a_pickups.h"
#include "c_cvars.h"
#include "d_net.h"
#include "gamedef.h"
#include "g_game.h"
#include "farchive.h"
#include "info.h"
#include "version.h"
#include "actor.h"
#include "dobject.h"
#include "dobjtype.h"
#include "tflags.h"

IMPLEMENT_POINTY_CLASS(AWeaponPiece)
	DECLARE_POINTER(FullWeapon)
END_POINTERS
IMPLEMENT_CLASS(AWeaponHolder)

EXTERN_CVAR(Int, dmflags);

void AWeaponHolder::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << PieceMask << PieceWeapon;
}

void AWeaponPiece::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << WeaponClass << FullWeapon << PieceValue;
}

// The mask of a complete set of n pieces. A piece count beyond the mask's width needs every bit;
// none at all can never be completed.
static int FullPieceMask(int pieces)
{
	if (pieces <= 0)
	{
		return -1;
	}
	if (pieces >= 32)
	{
		return int(0xFFFFFFFFu);
	}
	return int((1u << pieces) - 1);
}

bool AWeaponPiece::ShouldStay()
{
	if (flags & MF_DROPPED)
	{
		return false;
	}
	bool coop = multiplayer && !*deathmatch && !alwaysapplydmflags;
	return coop || (dmflags & DF_WEAPONS_STAY);
}

// The defaults of the weapon the pieces make, or null when the class is none (a savegame may name
// any class here, so it is checked before its defaults are read as a weapon's).
static AWeapon *AssembledWeaponDefaults(const PClass *weaponClass)
{
	if (weaponClass == nullptr || weaponClass->ActorInfo == nullptr || !weaponClass->IsDescendantOf(RUNTIME_CLASS(AWeapon)))
	{
		return nullptr;
	}
	return static_cast<AWeapon *>(GetDefaultByType(weaponClass));
}

bool AWeaponPiece::TryPickupRestricted(AActor *&toucher)
{
	AWeapon *defaults = AssembledWeaponDefaults(WeaponClass);
	if (ShouldStay() || defaults == nullptr)
	{
		return false;
	}
	bool gaveSome = toucher->GiveAmmo(defaults->AmmoType1, defaults->AmmoGive1);
	gaveSome |= toucher->GiveAmmo(defaults->AmmoType2, defaults->AmmoGive2);
	if (gaveSome)
	{
		GoAwayAndDie();
	}
	return gaveSome;
}

bool AWeaponPiece::TryPickup(AActor *&toucher)
{
	AWeapon *defaults = AssembledWeaponDefaults(WeaponClass);
	if (defaults == nullptr)
	{
		return false;
	}
	bool shouldStay = ShouldStay();
	FullWeapon = nullptr;

	AWeaponHolder *hold = nullptr;
	for (AInventory *inv = toucher->Inventory; inv != nullptr; inv = inv->Inventory)
	{
		if (inv->IsKindOf(RUNTIME_CLASS(AWeaponHolder)) && static_cast<AWeaponHolder *>(inv)->PieceWeapon == WeaponClass)
		{
			hold = static_cast<AWeaponHolder *>(inv);
			break;
		}
	}
	if (hold == nullptr)
	{
		hold = Spawn<AWeaponHolder>(0, 0, 0, NO_REPLACE);
		hold->BecomeItem();
		hold->AttachToOwner(toucher);
		hold->PieceMask = 0;
		hold->PieceWeapon = WeaponClass;
	}

	if (shouldStay)
	{
		// In a cooperative game a piece stays for the others; each player takes it once.
		if (hold->PieceMask & PieceValue)
		{
			return false;
		}
		toucher->GiveAmmo(defaults->AmmoType1, defaults->AmmoGive1);
		toucher->GiveAmmo(defaults->AmmoType2, defaults->AmmoGive2);
	}
	else
	{
		bool gaveAmmo = toucher->GiveAmmo(defaults->AmmoType1, defaults->AmmoGive1);
		gaveAmmo |= toucher->GiveAmmo(defaults->AmmoType2, defaults->AmmoGive2);
		if (hold->PieceMask & PieceValue)
		{
			// A duplicate piece is a source of ammunition only.
			if (!gaveAmmo)
			{
				return false;
			}
			GoAwayAndDie();
			return true;
		}
	}

	hold->PieceMask |= PieceValue;
	if (hold->PieceMask == FullPieceMask(defaults->health) && toucher->FindInventory(WeaponClass) == nullptr)
	{
		AWeapon *weapon = static_cast<AWeapon *>(Spawn(WeaponClass, 0, 0, 0, NO_REPLACE));
		FullWeapon = weapon;
		// Attaching gives no ammunition: the pieces gave it already.
		weapon->AmmoGive1 = weapon->AmmoGive2 = 0;
		weapon->AttachToOwner(toucher);
		weapon->AmmoGive1 = defaults->AmmoGive1;
		weapon->AmmoGive2 = defaults->AmmoGive2;
	}
	GoAwayAndDie();
	return true;
}

const char *AWeaponPiece::PickupMessage()
{
	if (FullWeapon != nullptr)
	{
		return FullWeapon->PickupMessage();
	}
	return Super::PickupMessage();
}

void AWeaponPiece::PlayPickupSound(AActor *toucher)
{
	if (FullWeapon != nullptr)
	{
		FullWeapon->PlayPickupSound(toucher);
	}
	else
	{
		Super::PlayPickupSound(toucher);
	}
}
