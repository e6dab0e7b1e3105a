// The short keyword form of actor definitions from before full class bodies: plain and breakable
// decorations, pickups and projectiles, each written as a few keywords and frame strings. A
// definition becomes a finished class at once; its frames become states linked by fixed rules and
// given the standard death, burn and freeze actions.
#ifndef __OLDDECORATIONS_H__
#define __OLDDECORATIONS_H__

#include "a_pickups.h"
#include "info.h"
#include "tarray.h"

class FScanner;
struct Baggage;

enum EDefinitionType
{
	DEF_Decoration,
	DEF_BreakableDecoration,
	DEF_Pickup,
	DEF_Projectile,
};

// What the keywords of one definition gather beyond the class's defaults. The ranges are indexes
// into the definition's state list, the end exclusive; an empty range means the keyword was not
// given (or gave no frames).
struct FExtraInfo
{
	char DeathSprite[5];
	unsigned int SpawnFirst, SpawnLast;
	unsigned int DeathFirst, DeathLast;
	unsigned int IceDeathFirst, IceDeathLast;
	unsigned int FireDeathFirst, FireDeathLast;
	bool bSolidOnDeath, bSolidOnBurn;
	bool bBurnAway, bDiesAway, bGenericIceDeath;
	bool bExplosive;
	fixed_t DeathHeight, BurnHeight;
};

// The class of old-style pickups: touching one runs its own line special, and it is taken only
// when the special did something.
class AFakeInventory : public AInventory
{
	DECLARE_CLASS(AFakeInventory, AInventory)
public:
	bool Respawnable;

	bool ShouldRespawn() override;
	void DoPickupSpecial(AActor *toucher) override;
	bool TryPickup(AActor *&toucher) override;
};

// Reads one old-style definition of the given kind: its name (the next word), then its body in
// braces. Every error is a script error that stops the loading, except unknown flag names, which
// are counted like those of the full syntax.
void ParseOldDecoration(FScanner &sc, EDefinitionType def);
// Reads the keywords of a body up to its closing brace into the defaults, the extra record and the
// state list, and gives the states their sprites at the brace.
void ParseInsideDecoration(Baggage &bag, AActor *defaults, FExtraInfo &extra, EDefinitionType def, FScanner &sc,
	TArray<FState> &states);
// Appends the states of the frame string in the scanner's current token to the list.
void ParseSpriteFrames(FActorInfo *info, TArray<FState> &states, FScanner &sc);

#endif
