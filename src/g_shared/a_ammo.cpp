// The plain item kinds with a little code of their own: ammunition and the backpack, health taken
// at once and kept for later, the item whose behaviour is a state chain of its definition, the map
// revealer and the score item.

#include <limits.h>

#include "a_pickups.h"
#include "d_player.h"
#include "dobjtype.h"
#include "farchive.h"
#include "g_level.h"
#include "info.h"
#include "p_interaction.h"
#include "thingdef.h"
#include "actor.h"
#include "c_cvars.h"
#include "dobject.h"
#include "name.h"
#include "tarray.h"

IMPLEMENT_CLASS(AAmmo)
IMPLEMENT_CLASS(AHealth)
IMPLEMENT_CLASS(AHealthPickup)
IMPLEMENT_CLASS(ABackpackItem)
IMPLEMENT_CLASS(ACustomInventory)
IMPLEMENT_CLASS(AMapRevealer)
IMPLEMENT_CLASS(AScoreItem)

// The amount of an ammunition pickup after the skill's factor; IGNORESKILL items are exact.
static int SkillAmmo(int amount, const AInventory *item)
{
	if (item->ItemFlags & IF_IGNORESKILL)
	{
		return amount;
	}
	return P_ScaleBySkill(amount, SKILLP_AmmoFactor);
}

static int AddSaturated(int have, int add)
{
	if (add > 0 && have > INT_MAX - add)
	{
		return INT_MAX;
	}
	return have + add;
}

// Whether the class is a base ammunition type: its direct parent is Ammo.
static bool IsBaseAmmo(const PClass *cls)
{
	return cls->ParentClass == RUNTIME_CLASS(AAmmo);
}

//==========================================================================
//
// Ammunition
//
//==========================================================================

void AAmmo::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << BackpackAmount << BackpackMaxAmount;
}

const PClass *AAmmo::GetParentAmmo() const
{
	const PClass *type = GetClass();
	// The bare ammunition class is its own base: climbing from it would leave the actor classes.
	if (type == RUNTIME_CLASS(AAmmo))
	{
		return type;
	}
	while (type->ParentClass != RUNTIME_CLASS(AAmmo) && type->ParentClass != nullptr)
	{
		type = type->ParentClass;
	}
	return type;
}

bool AAmmo::HandlePickup(AInventory *item)
{
	if (GetClass() == item->GetClass()
		|| (item->IsKindOf(RUNTIME_CLASS(AAmmo)) && static_cast<AAmmo *>(item)->GetParentAmmo() == GetClass()))
	{
		if (Amount < MaxAmount || sv_unlimited_pickup)
		{
			int receiving = SkillAmmo(item->Amount, item);
			int oldamount = Amount;
			Amount = AddSaturated(Amount, receiving);
			if (Amount > MaxAmount && !sv_unlimited_pickup)
			{
				Amount = MaxAmount;
			}
			item->ItemFlags |= IF_PICKUPTAKEN;
			// Ammunition for an empty weapon may be a reason to switch to it.
			if (oldamount == 0 && Owner != nullptr && Owner->player != nullptr && Owner->player->mo != nullptr)
			{
				Owner->player->mo->CheckWeaponSwitch(GetClass());
			}
		}
		return true;
	}
	if (Inventory != nullptr)
	{
		return Inventory->HandlePickup(item);
	}
	return false;
}

AInventory *AAmmo::CreateCopy(AActor *other)
{
	int amount = SkillAmmo(Amount, this);
	AInventory *copy;
	if (GetClass()->ParentClass != RUNTIME_CLASS(AAmmo) && GetClass() != RUNTIME_CLASS(AAmmo))
	{
		// A subclass is a pickup of its base type's ammunition: the base type is what is held.
		const PClass *type = GetParentAmmo();
		if (!GoAway())
		{
			Destroy();
		}
		copy = static_cast<AInventory *>(Spawn(type, 0, 0, 0, NO_REPLACE));
		copy->Amount = amount;
		copy->BecomeItem();
	}
	else
	{
		copy = Super::CreateCopy(other);
		copy->Amount = amount;
	}
	if (copy->Amount > copy->MaxAmount)
	{
		copy->Amount = copy->MaxAmount;
	}
	return copy;
}

AInventory *AAmmo::CreateTossable()
{
	AInventory *copy = Super::CreateTossable();
	if (copy != nullptr)
	{
		// Thrown ammunition gives back exactly what was thrown.
		copy->ItemFlags |= IF_IGNORESKILL;
	}
	return copy;
}

//==========================================================================
//
// The backpack
//
//==========================================================================

// What a backpack gives of a base ammunition type: the type's backpack amount after the skill's
// factor, never less than nothing, so that a definition with a negative amount takes no ammunition.
static int BackpackGives(const PClass *type, const AInventory *pack)
{
	int amount = SkillAmmo(static_cast<AAmmo *>(GetDefaultByType(type))->BackpackAmount, pack);
	return amount > 0 ? amount : 0;
}

void ABackpackItem::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << Depleted;
}

AInventory *ABackpackItem::CreateCopy(AActor *other)
{
	for (unsigned i = 0; i < PClass::m_Types.Size(); i++)
	{
		const PClass *type = PClass::m_Types[i];
		if (type->ActorInfo == nullptr || !IsBaseAmmo(type))
		{
			continue;
		}
		int amount = BackpackGives(type, this);
		AAmmo *ammo = static_cast<AAmmo *>(other->FindInventory(type));
		if (ammo != nullptr)
		{
			if (ammo->MaxAmount < ammo->BackpackMaxAmount)
			{
				ammo->MaxAmount = ammo->BackpackMaxAmount;
			}
			if (!Depleted && ammo->Amount < ammo->MaxAmount)
			{
				ammo->Amount = AddSaturated(ammo->Amount, amount);
				if (ammo->Amount > ammo->MaxAmount)
				{
					ammo->Amount = ammo->MaxAmount;
				}
			}
		}
		else
		{
			ammo = static_cast<AAmmo *>(Spawn(type, 0, 0, 0, NO_REPLACE));
			ammo->Amount = Depleted ? 0 : amount;
			if (ammo->BackpackMaxAmount > ammo->MaxAmount)
			{
				ammo->MaxAmount = ammo->BackpackMaxAmount;
			}
			if (ammo->Amount > ammo->MaxAmount)
			{
				ammo->Amount = ammo->MaxAmount;
			}
			ammo->AttachToOwner(other);
		}
	}
	return Super::CreateCopy(other);
}

bool ABackpackItem::HandlePickup(AInventory *item)
{
	if (item->IsKindOf(RUNTIME_CLASS(ABackpackItem)))
	{
		for (AInventory *probe = Owner->Inventory; probe != nullptr; probe = probe->Inventory)
		{
			if (!IsBaseAmmo(probe->GetClass()))
			{
				continue;
			}
			if (probe->Amount < probe->MaxAmount || sv_unlimited_pickup)
			{
				probe->Amount = AddSaturated(probe->Amount, BackpackGives(probe->GetClass(), item));
				if (probe->Amount > probe->MaxAmount && !sv_unlimited_pickup)
				{
					probe->Amount = probe->MaxAmount;
				}
			}
		}
		item->ItemFlags |= IF_PICKUPTAKEN;
		return true;
	}
	if (Inventory != nullptr)
	{
		return Inventory->HandlePickup(item);
	}
	return false;
}

AInventory *ABackpackItem::CreateTossable()
{
	ABackpackItem *pack = static_cast<ABackpackItem *>(Super::CreateTossable());
	if (pack != nullptr)
	{
		pack->Depleted = true;
	}
	return pack;
}

void ABackpackItem::DetachFromOwner()
{
	for (AInventory *item = Owner->Inventory; item != nullptr; item = item->Inventory)
	{
		if (IsBaseAmmo(item->GetClass()) && item->MaxAmount == static_cast<AAmmo *>(item)->BackpackMaxAmount)
		{
			item->MaxAmount = item->GetDefault()->IsKindOf(RUNTIME_CLASS(AInventory))
				? static_cast<AInventory *>(item->GetDefault())->MaxAmount : item->MaxAmount;
			if (item->Amount > item->MaxAmount)
			{
				item->Amount = item->MaxAmount;
			}
		}
	}
}

//==========================================================================
//
// Health
//
//==========================================================================

bool AHealth::TryPickup(AActor *&other)
{
	PrevHealth = other->player != nullptr ? other->player->health : other->health;
	if (P_GiveBody(other, Amount, MaxAmount))
	{
		GoAwayAndDie();
		return true;
	}
	return false;
}

const char *AHealth::PickupMessage()
{
	int threshold = GetClass()->Meta.GetMetaInt(AIMETA_LowHealth, 0);
	if (PrevHealth < threshold)
	{
		const char *message = GetClass()->Meta.GetMetaString(AIMETA_LowHealthMessage);
		if (message != nullptr)
		{
			return message;
		}
	}
	return Super::PickupMessage();
}

void AHealthPickup::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << AutoUse;
}

AInventory *AHealthPickup::CreateCopy(AActor *other)
{
	AInventory *copy = Super::CreateCopy(other);
	copy->health = health;
	return copy;
}

AInventory *AHealthPickup::CreateTossable()
{
	AInventory *copy = Super::CreateTossable();
	if (copy != nullptr)
	{
		copy->health = health;
	}
	return copy;
}

bool AHealthPickup::HandlePickup(AInventory *item)
{
	// Kept health items stack only with those that heal by as much.
	if (item->GetClass() == GetClass() && item->health == health)
	{
		return Super::HandlePickup(item);
	}
	if (Inventory != nullptr)
	{
		return Inventory->HandlePickup(item);
	}
	return false;
}

bool AHealthPickup::Use(bool)
{
	return Owner != nullptr && P_GiveBody(Owner, health, 0);
}

//==========================================================================
//
// Items written as state chains
//
//==========================================================================

bool ACustomInventory::CallStateChain(AActor *actor, FState *state)
{
	return ::CallStateChain(actor, this, state);
}

bool ACustomInventory::SpecialDropAction(AActor *dropper)
{
	return CallStateChain(dropper, FindState(FName("Drop")));
}

bool ACustomInventory::Use(bool)
{
	return CallStateChain(Owner, FindState(NAME_Use));
}

bool ACustomInventory::TryPickup(AActor *&toucher)
{
	FState *pickupstate = FindState(NAME_Pickup);
	bool useok = CallStateChain(toucher, pickupstate);
	if ((useok || pickupstate == nullptr) && FindState(NAME_Use) != nullptr)
	{
		useok = Super::TryPickup(toucher);
	}
	else if (useok)
	{
		GoAwayAndDie();
	}
	return useok;
}

//==========================================================================
//
// Map revealer and score item
//
//==========================================================================

bool AMapRevealer::TryPickup(AActor *&)
{
	level.flags2 |= LEVEL2_ALLMAP;
	GoAwayAndDie();
	return true;
}

bool AScoreItem::TryPickup(AActor *&toucher)
{
	toucher->Score += Amount;
	GoAwayAndDie();
	return true;
}
