// The fourth game's touch-triggered items.

#include "a_kestelitems.h"
#include "actor.h"

IMPLEMENT_CLASS(ADummyKestelItem)
IMPLEMENT_CLASS(AAmmoFillup)

// Tops the toucher's "ClipOfBullets" up to 50. Without that class (data of another game, or an
// add-on that removed it) nothing is given, and the item says so by staying where it is: reporting
// a pickup that gave nothing would take the item away for nothing.
bool AAmmoFillup::TryPickup(AActor *&toucher)
{
	const PClass *clip = PClass::FindClass("ClipOfBullets");
	if (clip == nullptr || clip->ActorInfo == nullptr)
	{
		return false;
	}
	AInventory *item = toucher->FindInventory(clip);
	if (item == nullptr)
	{
		item = toucher->GiveInventoryType(clip);
		if (item != nullptr)
		{
			item->Amount = 50;
		}
	}
	else if (item->Amount < 50)
	{
		item->Amount = 50;
	}
	else
	{
		return false;
	}
	GoAwayAndDie();
	return true;
}
