// The decal definitions.
#include "decallib.h"

FDecalLib DecalLibrary;

void FDecalLib::ReadAllDecals()
{
}
