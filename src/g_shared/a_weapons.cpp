// Weapons and weapon slots.

#include "g_shared/a_pickups.h"

TArray<FString> KeyConfWeapons;

void P_SetupWeapons_ntohton()
{
}
