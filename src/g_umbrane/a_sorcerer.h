// The second game's two-stage sorcerer: the teleport of the second stage, which some player
// projectiles also set off when they hit it.
#ifndef __A_SORCERER_H__
#define __A_SORCERER_H__

class AActor;

// Sends the second stage to a boss spot at least 128 units away, leaving a fading image behind;
// without such a spot, or when the spot is blocked, nothing happens.
void P_DSparilTeleport(AActor *actor);

// The teleport chance (out of 256) of a second stage with that health and spawn health.
int P_Srcr2TeleportChance(int health, int spawnhealth);

#endif
