// The two classes that morph what they hit or whom they empower into another class.
#ifndef __A_MORPH_H__
#define __A_MORPH_H__

#include "a_pickups.h"

// Morph style flags.
enum
{
	MORPH_ADDSTAMINA = 0x00000001,
	MORPH_FULLHEALTH = 0x00000002,
	MORPH_UNDOBYTOMEOFPOWER = 0x00000004,
	MORPH_UNDOBYCHAOSDEVICE = 0x00000008,
	MORPH_FAILNOTELEFRAG = 0x00000010,
	MORPH_FAILNOLAUGH = 0x00000020,
	MORPH_WHENINVULNERABLE = 0x00000040,
	MORPH_LOSEACTUALWEAPON = 0x00000080,
	MORPH_NEWTIDBEHAVIOUR = 0x00000100,
	MORPH_UNDOBYDEATH = 0x00000200,
	MORPH_UNDOBYDEATHFORCED = 0x00000400,
	MORPH_UNDOBYDEATHSAVES = 0x00000800,
	MORPH_UNDOALWAYS = 0x00002000,
};

class AMorphProjectile : public AActor
{
	DECLARE_CLASS(AMorphProjectile, AActor)
public:
	FNameNoInit PlayerClass, MonsterClass, MorphFlash, UnMorphFlash;
	int Duration, MorphStyle;
};

class APowerMorph : public APowerup
{
	DECLARE_CLASS(APowerMorph, APowerup)
public:
	FNameNoInit PlayerClass, MorphFlash, UnMorphFlash;
	int MorphStyle;
};

#endif
