// Shared pieces of the third game's actions: the artifacts' and special actors' entry points that
// other code calls.
#ifndef __A_SORVUMISC_H__
#define __A_SORVUMISC_H__

#include "actor.h"

struct FState;
class PClass;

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
