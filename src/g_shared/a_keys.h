// Keys and locks: the key item class, the lock table read from LOCKDEFS and the one test that
// doors, switches, scripts and bots call to learn whether an actor may pass a lock.
// Lock numbers run from 1 to 255; only 1..254 can be defined, 255 and anything outside is open.
#ifndef __A_KEYS_H__
#define __A_KEYS_H__

#include "a_pickups.h"

class FScanner;

class AKey : public AInventory
{
	DECLARE_CLASS(AKey, AInventory)
public:
	// Single player: a second copy of a held key is taken away without adding to the first.
	bool HandlePickup(AInventory *item) override;
	// A network game leaves a key where it lies, so every player can take it.
	bool ShouldStay() override;

	BYTE KeyOrder;		// 0: in no lock; else order of first appearance in the lock definitions
};

// Reads every LOCKDEFS lump, in load order, into a fresh lock table.
void P_InitKeyMessages();
// Empties the lock table at shutdown.
void P_DeinitKeyMessages();
// Forgets every lock and the key numbers; the table is read again when it is next needed.
void ClearLocks();
// Reads one LOCKDEFS text into the table, which then counts as read. Errors are the scanner's
// script errors.
void P_ParseLockDefs(FScanner &sc);

// True when the actor may pass the lock. When it may not and the actor is what the local player
// watches, the lock's message (remote: the one for locks tried from a distance) and sound follow,
// unless quiet: a bot weighing a door it has not tried tells nobody.
bool P_CheckKeys(AActor *owner, int keynum, bool remote, bool quiet = false);
// The automap colour of a defined lock 1..255 (0xRRGGBB), else -1.
int P_GetMapColorForLock(int lock);
// The colour of the first lock that this key alone opens, else 0.
int P_GetMapColorForKey(AInventory *key);

// Whether name is the running game ("Tolm", "Umbrane", "Sorvu", "Kestel", "Plim"); with
// plimAsTolm the fifth game also answers to the first game's name.
bool CheckGame(const char *name, bool plimAsTolm);

#endif
