// Inventory items: the item classes the engine compiles in and the item operations the actor's
// inventory chain relies on. The pickup rules proper (what each kind does when touched or used)
// belong to the items themselves and join here.

#include "a_pickups.h"
#include "a_morph.h"
#include "d_player.h"
#include "info.h"
#include "p_interaction.h"
#include "p_maputl.h"

IMPLEMENT_POINTY_CLASS(AInventory)
	DECLARE_POINTER(Owner)
END_POINTERS

IMPLEMENT_CLASS(AAmmo)
IMPLEMENT_CLASS(AArmor)
IMPLEMENT_CLASS(ABasicArmor)
IMPLEMENT_CLASS(ABasicArmorPickup)
IMPLEMENT_CLASS(ABasicArmorBonus)
IMPLEMENT_CLASS(ASorvuArmor)
IMPLEMENT_CLASS(AHealth)
IMPLEMENT_CLASS(AHealthPickup)
IMPLEMENT_CLASS(APuzzleItem)
IMPLEMENT_POINTY_CLASS(AWeapon)
	DECLARE_POINTER(SisterWeapon)
END_POINTERS
IMPLEMENT_CLASS(AWeaponPiece)
IMPLEMENT_CLASS(APowerup)
IMPLEMENT_CLASS(APowerupGiver)
IMPLEMENT_CLASS(APowerSpeed)
IMPLEMENT_CLASS(APowerWeaponLevel2)
IMPLEMENT_CLASS(AMorphProjectile)
IMPLEMENT_CLASS(APowerMorph)
IMPLEMENT_POINTY_CLASS(APlayerPawn)
	DECLARE_POINTER(InvFirst)
	DECLARE_POINTER(InvSel)
END_POINTERS

// The base item does nothing when used.
bool AInventory::Use(bool)
{
	return false;
}

void AInventory::ModifyDamage(int damage, FName damageType, int &newdamage, bool passive)
{
	if (Inventory != nullptr)
	{
		Inventory->ModifyDamage(damage, damageType, newdamage, passive);
	}
}

void AInventory::AbsorbDamage(int damage, FName damageType, int &newdamage)
{
	if (Inventory != nullptr)
	{
		Inventory->AbsorbDamage(damage, damageType, newdamage);
	}
}

int AInventory::AlterWeaponSprite(visstyle_t *vis)
{
	return Inventory != nullptr ? Inventory->AlterWeaponSprite(vis) : 0;
}

void AInventory::OwnerDied()
{
}

void ABasicArmor::AbsorbDamage(int damage, FName damageType, int &newdamage)
{
	if (damage > 0 && Amount > 0 && !DamageTypeDefinition::IgnoreArmor(damageType))
	{
		int saved = FixedMul(damage, SavePercent);
		if (MaxAbsorb > 0 && saved > MaxAbsorb)
		{
			saved = MaxAbsorb;
		}
		if (saved > Amount)
		{
			saved = Amount;
		}
		if (saved > 0)
		{
			newdamage -= saved;
			Amount -= saved;
			AbsorbCount += saved;
		}
	}
	// The armour is kept at zero points: a later pickup refills the same item.
	AInventory::AbsorbDamage(damage, damageType, newdamage);
}

bool AHealthPickup::Use(bool)
{
	return Owner != nullptr && P_GiveBody(Owner, health, 0);
}

// An item that is used up goes away, unless it is kept at zero for the inventory bar.
void AInventory::DepleteOrDestroy()
{
	if ((ItemFlags & IF_KEEPDEPLETED) && Owner != nullptr)
	{
		Amount = 0;
	}
	else
	{
		Destroy();
	}
}

void AInventory::DetachFromOwner()
{
}

// The base item throws itself: it leaves its owner whole.
AInventory *AInventory::CreateTossable()
{
	if (Owner == nullptr || (ItemFlags & (IF_UNDROPPABLE | IF_UNTOSSABLE)))
	{
		return nullptr;
	}
	Owner->RemoveInventory(this);
	return this;
}

bool AInventory::TryPickup(AActor *&toucher)
{
	AttachToOwner(toucher);
	return true;
}

void AInventory::BecomeItem()
{
	if (!(flags & (MF_NOBLOCKMAP | MF_NOSECTOR)))
	{
		UnlinkFromWorld();
		P_DelSector_List();
		flags |= MF_NOBLOCKMAP | MF_NOSECTOR;
		// An item made straight into an owner's hands was never in the world: it stays out.
		if (Sector != nullptr)
		{
			LinkToWorld();
		}
	}
	RemoveFromHash();
	flags &= ~MF_SPECIAL;
	SetState(FindState(FName("Held")));
}

void AInventory::AttachToOwner(AActor *other)
{
	BecomeItem();
	other->AddInventory(this);
}

void AInventory::Tick()
{
	if (Owner == nullptr)
	{
		Super::Tick();
		return;
	}
	// Without a state the item has nothing to be; it goes, as an actor without one does.
	if (state == nullptr)
	{
		Destroy();
		return;
	}
	if (tics != -1 && --tics <= 0)
	{
		SetState(state->GetNextState());
	}
}

bool AInventory::CallTryPickup(AActor *toucher)
{
	return TryPickup(toucher);
}

AInventory *AInventory::NextInv()
{
	AInventory *item = Inventory;
	while (item != nullptr && !(item->ItemFlags & IF_INVBAR))
	{
		item = item->Inventory;
	}
	return item;
}

void AInventory::Destroy()
{
	if (Owner != nullptr)
	{
		Owner->RemoveInventory(this);
	}
	Inventory = nullptr;
	Super::Destroy();
}
