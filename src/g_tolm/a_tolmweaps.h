// The first game's player weapons: what the weapon layers and the weapon missiles call.
#ifndef __A_TOLMWEAPS_H__
#define __A_TOLMWEAPS_H__

struct FState;
struct player_t;
class AActor;
class AWeapon;
class FRandom;

// Puts the flash state advanced by index on the flash layer, unless that would run past the
// states of the class that defines the flash (then the flash state itself shows), so a patched or
// inherited weapon never shows a state of an unrelated class.
void P_SetSafeFlash(AWeapon *weapon, player_t *player, FState *flashstate, int index);

// A punch along self's facing, spread by a Random2 of rng: 64 units of reach; a hit sounds the
// body's fist and turns self to face the victim.
void P_PunchAhead(AActor *self, int damage, FRandom &rng);

#endif
