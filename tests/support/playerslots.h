// Player slots for the play tests: a body put into a slot as that player's own body, and every
// slot put back as a fresh game has it.
#ifndef TESTS_SUPPORT_PLAYERSLOTS_H
#define TESTS_SUPPORT_PLAYERSLOTS_H

class AActor;

namespace testsupport
{

// Spawns the class at (x, y) on the floor of the current level and makes it the slot's body, alive,
// with the player's health equal to the body's (or health when not 0).
AActor *PutPlayerBody(int slot, const char *cls, double x, double y, int health = 0);

// Clears every slot's body, cheats, scores, poison, attacker, team and name.
void ResetPlayerSlots();

}

#endif
