// The player body's own behaviour: its animations and its choice of weapon.

#include <limits.h>

#include "d_player.h"
#include "dobjtype.h"
#include "g_shared/a_pickups.h"
#include "p_pspr.h"

// Switches the player body between its animations and chooses weapons from its inventory.
// BestWeapon walks the inventory chain and returns the usable weapon with the lowest
// SelectionOrder. PickNewWeapon switches to that choice at once, while CheckWeaponSwitch only
// records it as the next weapon, and only when the held weapon may give way.
void APlayerPawn::PlayIdle()
{
	if (InStateSequence(state, SeeState))
	{
		SetState(SpawnState);
	}
}

// Starts only from the idle sequence, so an attack animation is not cut short.
void APlayerPawn::PlayRunning()
{
	if (InStateSequence(state, SpawnState) && SeeState != nullptr)
	{
		SetState(SeeState);
	}
}

void APlayerPawn::PlayAttacking()
{
	if (MissileState != nullptr)
	{
		SetState(MissileState);
	}
}

void APlayerPawn::PlayAttacking2()
{
	if (MeleeState != nullptr)
	{
		SetState(MeleeState);
	}
}

// The weapon-level-2 power-up, or one derived from it, is carried.
static bool HasWeaponLevel2(AActor *body)
{
	const PClass *power = PClass::FindClass("PowerWeaponLevel2");
	return power != nullptr && body->FindInventory(power, true) != nullptr;
}

static bool HasAmmo(AActor *owner, const PClass *type, int amount)
{
	// Without an ammo type nothing is held, so a weapon that sets a minimum but names no type is
	// passed over.
	if (type == nullptr)
	{
		return amount <= 0;
	}
	AInventory *item = owner->FindInventory(type);
	return item != nullptr && item->Amount >= amount;
}

AWeapon *APlayerPawn::BestWeapon(const PClass *ammotype)
{
	AWeapon *best = nullptr;
	int bestorder = INT_MAX;
	bool tomed = HasWeaponLevel2(this);

	for (AInventory *item = Inventory; item != nullptr; item = item->Inventory)
	{
		if (!item->IsKindOf(RUNTIME_CLASS(AWeapon)))
		{
			continue;
		}
		AWeapon *weapon = static_cast<AWeapon *>(item);
		// bestorder changes only once a weapon has passed every test, so an unusable one with a
		// low order doesn't shut out the rest.
		if (weapon->SelectionOrder > bestorder)
		{
			continue;
		}
		if (ammotype != nullptr && weapon->AmmoType1 != ammotype)
		{
			continue;
		}
		// Of a pair of sister weapons only the one matching the power-up's state is considered:
		// the powered one while it is carried, the plain one otherwise.
		if (tomed && weapon->SisterWeapon != nullptr && (weapon->SisterWeapon->WeaponFlags & WIF_POWERED_UP))
		{
			continue;
		}
		if (!tomed && (weapon->WeaponFlags & WIF_POWERED_UP))
		{
			continue;
		}
		// Optional ammo skips this check only; the selection minimums below still apply.
		if (!(weapon->WeaponFlags & WIF_AMMO_OPTIONAL) && !weapon->CheckAmmo(AWeapon::PrimaryFire, false))
		{
			continue;
		}
		if (weapon->MinSelAmmo1 > 0 && !HasAmmo(this, weapon->AmmoType1, weapon->MinSelAmmo1))
		{
			continue;
		}
		if (weapon->MinSelAmmo2 > 0 && !HasAmmo(this, weapon->AmmoType2, weapon->MinSelAmmo2))
		{
			continue;
		}
		// Equal orders: the later one in the chain wins.
		bestorder = weapon->SelectionOrder;
		best = weapon;
	}
	return best;
}

AWeapon *APlayerPawn::PickNewWeapon(const PClass *ammotype)
{
	AWeapon *best = BestWeapon(ammotype);
	if (best != nullptr && player != nullptr)
	{
		player->nextWeapon = best;
		if (player->heldWeapon == nullptr)
		{
			P_BringUpWeapon(player);
		}
		else
		{
			P_DropWeapon(player);
		}
	}
	return best;
}

void APlayerPawn::CheckWeaponSwitch(const PClass *ammotype)
{
	if (player == nullptr || player->nextWeapon != WP_NOCHANGE)
	{
		return;
	}
	if (player->heldWeapon != nullptr && !(player->heldWeapon->WeaponFlags & WIF_WIMPY_WEAPON))
	{
		return;
	}
	AWeapon *best = BestWeapon(ammotype);
	// The order must be strictly lower, so a weapon that merely equals the held one causes no
	// switch.
	if (best != nullptr && (player->heldWeapon == nullptr || best->SelectionOrder < player->heldWeapon->SelectionOrder))
	{
		player->nextWeapon = best;
	}
}
