// The fourth game's gold: every pile a player picks up is held as one purse of plain coins, and
// thrown out again as the largest pile that fits.
#ifndef __A_COINS_H__
#define __A_COINS_H__

#include "a_pickups.h"

class ACoin : public AInventory
{
	DECLARE_CLASS(ACoin, AInventory)
public:
	const char *PickupMessage() override;
	bool HandlePickup(AInventory *item) override;
	AInventory *CreateCopy(AActor *other) override;
	AInventory *CreateTossable() override;
};

// Fills buf (size bytes, size > 0) with text where the first "%d" (or "%i") becomes amount and
// "%%" becomes one percent sign; everything else is copied as it stands. The text comes from the
// string table, which add-ons replace, so it is never handed to printf as a format.
void P_FormatCoinText(char *buf, size_t size, const char *text, int amount);

#endif
