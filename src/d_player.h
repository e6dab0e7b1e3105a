// One player slot. For now only the fields the console reads; the player code adds the rest.
#ifndef __D_PLAYER_H__
#define __D_PLAYER_H__

#include "actor.h"
#include "doomstat.h"

class APlayerPawn;

struct player_t
{
	APlayerPawn *mo = nullptr;			// the body, or null; the first field
	bool settings_controller = false;	// may change server settings in a network game
	TObjPtr<AActor> camera = nullptr;	// the actor whose view is drawn, or null
};

// The player flag word.
enum
{
	PPF_NOTHRUSTWHENINVUL = 1,
	PPF_CANSUPERMORPH = 2,
	PPF_CROUCHABLEMORPH = 4,
};

// The body a player moves: the player class's defaults, as its definition sets them.
class APlayerPawn : public AActor
{
	DECLARE_CLASS(APlayerPawn, AActor)
	HAS_OBJECT_POINTERS
public:
	DWORD PlayerFlags;
	fixed_t AttackZOffset;
	fixed_t JumpZ;
	fixed_t GruntSpeed;
	fixed_t FallingScreamMinSpeed, FallingScreamMaxSpeed;
	int SpawnMask;
	fixed_t ViewHeight;
	fixed_t UseRange;
	fixed_t AirCapacity;
	fixed_t ForwardMove1, ForwardMove2;
	fixed_t SideMove1, SideMove2;
	int MaxHealth;
	int MugShotMaxHealth;
	int RunHealth;
	FNameNoInit MorphWeapon;
	const PClass *FlechetteType;
	FTextureIDNoInit ScoreIcon;
	int crouchsprite;
	PalEntry DamageFade;
	TObjPtr<AInventory> InvFirst;		// the first item shown in the inventory bar
	TObjPtr<AInventory> InvSel;			// the selected item of the inventory bar
};

extern player_t players[MAXPLAYERS];

#endif
