// Weapon slots: the ten numbered slots the weapon keys cycle through, set up from the player
// classes, KEYCONF and the settings file.

#include "a_pickups.h"

TArray<FString> KeyConfWeapons;

void P_SetupWeapons_ntohton()
{
}
