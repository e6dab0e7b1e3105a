// Particle effects of actors: the trails, fountains and sparkles that actors with effect bits emit
// every tic, and the one-shot spark burst and leave-the-game sparkle. Looks only: every random draw
// comes from M_Random, never from a play stream.
#ifndef __P_ACTOREFFECTS_H__
#define __P_ACTOREFFECTS_H__

#include "basictypes.h"

class AActor;

// Effect bits of AActor::effects beyond those declared with the actor.
enum
{
	FX_FOUNTAINMASK = 0x70000,		// fountain number 1 to 7
	FX_FOUNTAINSHIFT = 16,
};

// One tic of every actor with effect bits that the viewer's sector may see.
void P_RunEffects();
// One tic of one actor's effects.
void P_RunEffect(AActor *actor, int effects);
// A burst of sparks; only kind 1 draws anything.
void P_DrawSplash(int count, fixed_t x, fixed_t y, fixed_t z, angle_t angle, int kind);
// One tic of a particle fountain in the two colours.
void MakeFountain(AActor *actor, int color1, int color2);
// The sparkle left where a player's body was when the player leaves the game.
void P_DisconnectEffect(AActor *actor);

#endif
