// Shared pieces of the third game's actions: the checked step through a class's state block and
// the artifacts' and special actors' entry points that other code calls.
#ifndef __A_SORVUMISC_H__
#define __A_SORVUMISC_H__

#include "actor.h"

struct FState;
class PClass;

// The state offset states after base, when that state still lies in the block of the class that
// owns base (searched from owner's class up, then among every class); null otherwise. The
// definitions choose these offsets, so an add-on's short block must not send an actor into
// another class's states or past the end of the table.
FState *CheckedStateOffset(const AActor *owner, FState *base, int offset);

// The bag class an actor throws: its player class's flechette type, else the thrown bomb's bag.
const PClass *GetFlechetteType(AActor *other);

// Blasts one actor away from blaster (the repulsion artifact's push).
void BlastActor(AActor *victim, fixed_t strength, fixed_t speed, AActor *blaster, const PClass *blasteffect,
	bool dontdamage);

// Sends an actor to a random deathmatch start (to a player start when the map has none), or to
// the first player's start.
void P_TeleportToDeathmatchStarts(AActor *victim);
void P_TeleportToPlayerStarts(AActor *victim);

#endif
