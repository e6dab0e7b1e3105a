// Armour. The basic model holds one ABasicArmor per actor, replaced by pickups and topped up by
// bonuses; the slot model of the third game adds up four pieces and a class base value. Both take
// their share of a hit in the owner's AbsorbDamage chain before health is touched.

#include "a_pickups.h"
#include "farchive.h"
#include "name.h"
#include "g_save.h"
#include "g_level.h"
#include "gi.h"
#include "info.h"
#include "templates.h"
#include "textures.h"
#include "actor.h"
#include "basictypes.h"
#include "dobject.h"
#include "dobjtype.h"
#include "m_fixed.h"
#include "qstring.h"

// Turns part of incoming damage into lost armour points and moves protection from pickups onto
// their owner. Use on a pickup or bonus finds or makes the owner's ABasicArmor and writes its
// values there; AbsorbDamage then spends Amount and passes what is left of the hit to the next
// inventory item. When the worn armour runs out, the owner is made to use the stored pickup with
// the highest SavePercent. ASorvuArmor shares none of that state: it keeps fixed-point percentages
// in Slots and wears them down hit by hit.
IMPLEMENT_CLASS(AArmor)
IMPLEMENT_CLASS(ABasicArmor)
IMPLEMENT_CLASS(ABasicArmorPickup)
IMPLEMENT_CLASS(ABasicArmorBonus)
IMPLEMENT_CLASS(ASorvuArmor)

// An armour amount after the skill's armour factor.
static int SkillArmor(int amount)
{
	return P_ScaleBySkill(amount, SKILLP_ArmorFactor);
}

//==========================================================================
//
// The held basic armour
//
//==========================================================================

void ABasicArmor::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	// The stream operator both saves and loads, so this order is the save format.
	arc << SavePercent << BonusCount << MaxAbsorb << MaxFullAbsorb << AbsorbCount << ArmorType;
	// Older saves hold no ActualSaveAmount; reading it from them would shift everything that
	// follows in the stream.
	if (SaveVersion >= 4511)
	{
		arc << ActualSaveAmount;
	}
}

void ABasicArmor::Tick()
{
	Super::Tick();
	// The parent's Tick may have marked this object for removal, in which case the rest is
	// skipped.
	if (ObjectFlags & OF_EuthanizeMe)
	{
		return;
	}
	// AbsorbDamage adds to this count, so clearing it here makes MaxAbsorb and MaxFullAbsorb
	// limits per tic: two hits in one tic share them.
	AbsorbCount = 0;
	if (!Icon.isValid())
	{
		const char *icon = gameinfo.ArmorIcon1.GetChars();
		if (SavePercent >= gameinfo.Armor2Percent && gameinfo.ArmorIcon2.Len() != 0)
		{
			icon = gameinfo.ArmorIcon2.GetChars();
		}
		if (icon[0] != 0)
		{
			Icon = TexMan.CheckForTexture(icon, TEXUSE_Any);
		}
	}
}

AInventory *ABasicArmor::CreateCopy(AActor *)
{
	ABasicArmor *copy = Spawn<ABasicArmor>(0, 0, 0, NO_REPLACE);
	// Armour with no save percentage would absorb nothing beyond MaxFullAbsorb, so the copy gets a
	// third.
	copy->SavePercent = SavePercent != 0 ? SavePercent : FRACUNIT / 3;
	copy->Amount = Amount;
	copy->MaxAmount = MaxAmount;
	copy->Icon = Icon;
	copy->BonusCount = BonusCount;
	copy->ArmorType = ArmorType;
	copy->ActualSaveAmount = ActualSaveAmount;
	GoAwayAndDie();
	return copy;
}

bool ABasicArmor::HandlePickup(AInventory *item)
{
	if (item->GetClass() == RUNTIME_CLASS(ABasicArmor))
	{
		// A second held armour is never taken; pickups and bonuses change this one.
		return true;
	}
	if (!(item->ItemFlags & IF_IGNORESKILL))
	{
		if (item->IsKindOf(RUNTIME_CLASS(ABasicArmorBonus)))
		{
			ABasicArmorBonus *bonus = static_cast<ABasicArmorBonus *>(item);
			bonus->SaveAmount = SkillArmor(bonus->SaveAmount);
		}
		else if (item->IsKindOf(RUNTIME_CLASS(ABasicArmorPickup)))
		{
			ABasicArmorPickup *pickup = static_cast<ABasicArmorPickup *>(item);
			pickup->SaveAmount = SkillArmor(pickup->SaveAmount);
		}
	}
	if (Inventory != nullptr)
	{
		return Inventory->HandlePickup(item);
	}
	return false;
}

// Damage up to what is left of MaxFullAbsorb is taken whole, the rest by SavePercent. With damage
// 30, MaxFullAbsorb 10, a SavePercent of one half and nothing absorbed yet this tic, saved is 10 +
// 10 = 20; a MaxAbsorb of 15 would cut that to 15.
void ABasicArmor::AbsorbDamage(int damage, FName damageType, int &newdamage)
{
	if (!DamageTypeDefinition::IgnoreArmor(damageType))
	{
		int full = MAX(0, MaxFullAbsorb - AbsorbCount);
		int saved;
		if (damage < full)
		{
			saved = damage;
		}
		else
		{
			saved = full + FixedMul(damage - full, SavePercent);
			if (MaxAbsorb > 0 && saved + AbsorbCount > MaxAbsorb)
			{
				saved = MAX(0, MaxAbsorb - AbsorbCount);
			}
		}
		// Keeps Amount from going below zero, so the test for exactly zero below catches worn-out
		// armour.
		if (Amount < saved)
		{
			saved = Amount;
		}
		newdamage -= saved;
		Amount -= saved;
		AbsorbCount += saved;
		if (Amount == 0)
		{
			// Worn out: put on the best stored armour, if any.
			SavePercent = 0;
			// With no type the damage factors below are skipped, unless spare armour put on here
			// sets a new type; its factors then apply to this same hit.
			ArmorType = NAME_None;
			fixed_t best = 0;
			AInventory *bestarmor = nullptr;
			for (AInventory *probe = Owner->Inventory; probe != nullptr; probe = probe->Inventory)
			{
				if (probe->IsKindOf(RUNTIME_CLASS(ABasicArmorPickup)))
				{
					ABasicArmorPickup *inInv = static_cast<ABasicArmorPickup *>(probe);
					// The comparison is strict, so on equal percentages the first one found wins.
					if (bestarmor == nullptr || inInv->SavePercent > best)
					{
						best = inInv->SavePercent;
						bestarmor = inInv;
					}
				}
			}
			if (bestarmor != nullptr)
			{
				// Done after the walk, as using an item can take it out of the list being walked.
				Owner->UseInventory(bestarmor);
			}
		}
		damage = newdamage;
	}

	// The armour's own class may scale what gets through by damage type.
	if (damage > 0 && ArmorType != NAME_None)
	{
		const PClass *type = PClass::FindClass(ArmorType);
		if (type != nullptr && type->ActorInfo != nullptr && type->ActorInfo->DamageFactorTable != nullptr
			&& type->ActorInfo->DamageFactorTable->CountUsed() != 0)
		{
			fixed_t *factor = type->ActorInfo->DamageFactorTable->CheckKey(damageType);
			if (factor != nullptr)
			{
				damage = newdamage = ScaleByFactor(damage, *factor);
			}
		}
	}
	if (Inventory != nullptr)
	{
		Inventory->AbsorbDamage(damage, damageType, newdamage);
	}
}

//==========================================================================
//
// Armour pickups and bonuses
//
//==========================================================================

void ABasicArmorPickup::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << SavePercent << SaveAmount << MaxAbsorb << MaxFullAbsorb << PickupDelay;
}

AInventory *ABasicArmorPickup::CreateCopy(AActor *other)
{
	ABasicArmorPickup *copy = static_cast<ABasicArmorPickup *>(Super::CreateCopy(other));
	if (!(ItemFlags & IF_IGNORESKILL))
	{
		// Scaled on this object before the fields are copied, so this call applies the factor once
		// even if copy and this are the same object.
		SaveAmount = SkillArmor(SaveAmount);
	}
	copy->SavePercent = SavePercent;
	copy->SaveAmount = SaveAmount;
	copy->MaxAbsorb = MaxAbsorb;
	copy->MaxFullAbsorb = MaxFullAbsorb;
	return copy;
}

// The owner's held armour, made when it has none.
static ABasicArmor *HeldArmor(AActor *owner, int maxamount)
{
	ABasicArmor *armor = static_cast<ABasicArmor *>(owner->FindInventory(RUNTIME_CLASS(ABasicArmor)));
	if (armor == nullptr)
	{
		armor = Spawn<ABasicArmor>(0, 0, 0, NO_REPLACE);
		armor->BecomeItem();
		armor->Amount = 0;
		armor->MaxAmount = maxamount;
		owner->AddInventory(armor);
	}
	return armor;
}

bool ABasicArmorPickup::Use(bool pickup)
{
	ABasicArmor *armor = static_cast<ABasicArmor *>(Owner->FindInventory(RUNTIME_CLASS(ABasicArmor)));
	// Freshly made armour skips the refusal tests below, so a pickup is accepted even when its
	// SaveAmount is zero.
	if (armor == nullptr)
	{
		armor = HeldArmor(Owner, 0);
	}
	else
	{
		// The bonus count lifts the goal: with SaveAmount 100 and BonusCount 20, worn armour of
		// 119 is refilled to 120, while 120 refuses the pickup.
		if (armor->Amount >= SaveAmount + armor->BonusCount)
		{
			return false;
		}
		// A storable armour waits in the inventory while other armour is worn.
		if (pickup && armor->Amount > 0 && MaxAmount > 0)
		{
			return false;
		}
	}
	armor->SavePercent = SavePercent;
	armor->Amount = SaveAmount + armor->BonusCount;
	armor->MaxAmount = SaveAmount;
	armor->Icon = Icon;
	armor->MaxAbsorb = MaxAbsorb;
	armor->MaxFullAbsorb = MaxFullAbsorb;
	// AbsorbDamage finds the damage factors through this class name.
	armor->ArmorType = GetClass()->TypeName;
	armor->ActualSaveAmount = SaveAmount;
	return true;
}

void ABasicArmorBonus::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << SavePercent << SaveAmount << MaxSaveAmount << BonusCount << BonusMax << MaxAbsorb << MaxFullAbsorb;
}

AInventory *ABasicArmorBonus::CreateCopy(AActor *other)
{
	ABasicArmorBonus *copy = static_cast<ABasicArmorBonus *>(Super::CreateCopy(other));
	if (!(ItemFlags & IF_IGNORESKILL))
	{
		SaveAmount = SkillArmor(SaveAmount);
	}
	copy->SavePercent = SavePercent;
	copy->SaveAmount = SaveAmount;
	copy->MaxSaveAmount = MaxSaveAmount;
	copy->BonusCount = BonusCount;
	copy->BonusMax = BonusMax;
	copy->MaxAbsorb = MaxAbsorb;
	copy->MaxFullAbsorb = MaxFullAbsorb;
	return copy;
}

bool ABasicArmorBonus::Use(bool)
{
	ABasicArmor *armor = HeldArmor(Owner, MaxSaveAmount);
	bool result = false;
	if (BonusCount > 0 && armor->BonusCount < BonusMax)
	{
		// This raises the ceiling for points and adds none by itself.
		armor->BonusCount = MIN(armor->BonusCount + BonusCount, BonusMax);
		result = true;
	}
	int saveAmount = MIN(SaveAmount, MaxSaveAmount);
	if (saveAmount <= 0)
	{
		// A bonus that gives no points counts as used unless it was only a bonus raiser.
		return BonusCount > 0 ? result : true;
	}
	if (armor->Amount >= MaxSaveAmount + armor->BonusCount)
	{
		return result;
	}
	if (armor->Amount <= 0)
	{
		// Empty armour takes over the bonus's protection; armour that still has points keeps its
		// own SavePercent and type and just gains the points.
		armor->Amount = 0;
		armor->Icon = Icon;
		armor->SavePercent = SavePercent;
		armor->MaxAbsorb = MaxAbsorb;
		armor->MaxFullAbsorb = MaxFullAbsorb;
		armor->ArmorType = GetClass()->TypeName;
		armor->ActualSaveAmount = MaxSaveAmount;
	}
	armor->Amount = MIN(armor->Amount + saveAmount, MaxSaveAmount + armor->BonusCount);
	armor->MaxAmount = MAX(armor->MaxAmount, MaxSaveAmount);
	return true;
}

//==========================================================================
//
// Slot armour
//
//==========================================================================

void ASorvuArmor::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << Slots[0] << Slots[1] << Slots[2] << Slots[3] << Slots[4]
		<< SlotsIncrement[0] << SlotsIncrement[1] << SlotsIncrement[2] << SlotsIncrement[3];
}

AInventory *ASorvuArmor::CreateCopy(AActor *other)
{
	ASorvuArmor *copy = Spawn<ASorvuArmor>(0, 0, 0, NO_REPLACE);
	// On these items health holds the slot number, and an Amount of zero or less means a whole
	// piece.
	copy->AddArmorToSlot(other, health, Amount);
	GoAwayAndDie();
	return copy;
}

AInventory *ASorvuArmor::CreateTossable()
{
	return nullptr;
}

bool ASorvuArmor::HandlePickup(AInventory *item)
{
	if (item->IsKindOf(RUNTIME_CLASS(ASorvuArmor)))
	{
		if (AddArmorToSlot(Owner, item->health, item->Amount))
		{
			item->ItemFlags |= IF_PICKUPTAKEN;
		}
		// Handled whether or not it helped, so a second slot armour does not join the inventory;
		// the taken flag tells the two cases apart.
		return true;
	}
	if (Inventory != nullptr)
	{
		return Inventory->HandlePickup(item);
	}
	return false;
}

bool ASorvuArmor::AddArmorToSlot(AActor *, int slot, int amount)
{
	if (slot < 0 || slot > 3)
	{
		return false;
	}
	if (amount <= 0)
	{
		// A whole piece sets the slot to its full worth rather than adding to it, and is refused
		// when the slot is already there.
		if (Slots[slot] < SlotsIncrement[slot])
		{
			Slots[slot] = SlotsIncrement[slot];
			return true;
		}
		return false;
	}
	// Slots[4] is on both sides, so points are accepted until the four pieces stand 20 above their
	// full worth. The test comes before the adding: with increments totalling 65, pieces at 84
	// still take an amount of 1 and reach 89.
	int64_t total = int64_t(Slots[0]) + Slots[1] + Slots[2] + Slots[3] + Slots[4];
	int64_t max = int64_t(SlotsIncrement[0]) + SlotsIncrement[1] + SlotsIncrement[2] + SlotsIncrement[3]
		+ Slots[4] + 20 * FRACUNIT;
	if (total < max)
	{
		// In 64 bits and saturated: an add-on's amount past 6553 would wrap the slot negative.
		int64_t worth = int64_t(Slots[slot]) + int64_t(amount) * 5 * FRACUNIT;
		Slots[slot] = fixed_t(worth > INT32_MAX ? INT32_MAX : worth);
		return true;
	}
	return false;
}

void ASorvuArmor::AbsorbDamage(int damage, FName damageType, int &newdamage)
{
	if (!DamageTypeDefinition::IgnoreArmor(damageType))
	{
		// Summed before the wear below, so this hit is absorbed at the strength the pieces had
		// when it landed.
		fixed_t savedPercent = Slots[0] + Slots[1] + Slots[2] + Slots[3] + Slots[4];
		if (savedPercent != 0)
		{
			if (savedPercent > 100 * FRACUNIT)
			{
				savedPercent = 100 * FRACUNIT;
			}
			for (int i = 0; i < 4; i++)
			{
				if (Slots[i] != 0)
				{
					// Each hit wears the pieces down in proportion to their full worth.
					if (damage >= 10000)
					{
						Slots[i] = 0;
					}
					else
					{
						// A piece with an increment of 25 loses 30 * 25 / 300 = 2.5 on a hit of
						// 30; a remnant below 2 is dropped.
						Slots[i] -= Scale(damage, SlotsIncrement[i], 300);
						if (Slots[i] < 2 * FRACUNIT)
						{
							Slots[i] = 0;
						}
					}
				}
			}
			int saved = Scale(damage, savedPercent, 100 * FRACUNIT);
			// The shift yields twice the percentage, the most points one hit can save. At 50
			// percent a hit of 300 would save 150 but is held to 100.
			if (saved > savedPercent >> (FRACBITS - 1))
			{
				saved = savedPercent >> (FRACBITS - 1);
			}
			newdamage -= saved;
			damage = newdamage;
		}
	}
	if (Inventory != nullptr)
	{
		Inventory->AbsorbDamage(damage, damageType, newdamage);
	}
}
