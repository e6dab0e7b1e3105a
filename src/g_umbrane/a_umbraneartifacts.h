// The second game's two usable items with behaviour of their own: the tome of power, which also
// undoes a morph, and the time bomb, which is laid in front of its user.
#ifndef __A_UMBRANEARTIFACTS_H__
#define __A_UMBRANEARTIFACTS_H__

#include "a_pickups.h"

class AArtiTomeOfPower : public APowerupGiver
{
	DECLARE_CLASS(AArtiTomeOfPower, APowerupGiver)
public:
	bool Use(bool pickup) override;
};

class AArtiTimeBomb : public AInventory
{
	DECLARE_CLASS(AArtiTimeBomb, AInventory)
public:
	bool Use(bool pickup) override;
};

#endif
