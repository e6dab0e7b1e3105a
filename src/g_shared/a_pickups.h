// Inventory items.
#ifndef __A_PICKUPS_H__
#define __A_PICKUPS_H__

#include "qstring.h"
#include "tarray.h"

// The weapon-slot commands that KEYCONF lumps ran, replayed when the weapon slots are set up.
extern TArray<FString> KeyConfWeapons;


// The weapon slots and ordering of the loaded data.
void P_SetupWeapons_ntohton();

#endif
