// The fourth game's items that do their work when touched instead of being carried.
#ifndef __A_KESTELITEMS_H__
#define __A_KESTELITEMS_H__

#include "a_pickups.h"

// The base of the fourth game's touch-triggered items.
class ADummyKestelItem : public AInventory
{
	DECLARE_CLASS(ADummyKestelItem, AInventory)
};

// Fills the toucher's bullets up to 50.
class AAmmoFillup : public ADummyKestelItem
{
	DECLARE_CLASS(AAmmoFillup, ADummyKestelItem)
public:
	bool TryPickup(AActor *&toucher) override;
};

#endif
