// Player slots inside a game: choosing a cooperative or deathmatch start, respawning after death,
// leaving the game, resetting the player record for a new life and the queue of dead bodies.
#ifndef __G_PLAYERSTARTS_H__
#define __G_PLAYERSTARTS_H__

#include "c_cvars.h"
#include "qstring.h"

class AActor;
struct FPlayerStart;

// The bodies of dead players, a ring of 32, and how many were queued so far.
enum { BODYQUESIZE = 32 };
extern AActor *bodyque[BODYQUESIZE];
extern int bodyqueslot;

// The last savegame written or loaded, reloaded after a single-player death.
extern FString BackupSaveName;
extern FString savename;

EXTERN_CVAR(Bool, pistolstart);

// Respawns a player whose state is reborn or entering (the flag is not used).
void G_DoReborn(int playernum, bool freshbot);
// Removes a player whose state is gone.
void G_DoPlayerPop(int playernum);
// Resets the player record for a new life, keeping what lives across lives.
void G_PlayerReborn(int playernum);
// Clean-up of a player when the level ends. mode: 0 same hub, 1 another hub, 2 not a hub.
void G_PlayerFinishLevel(int playernum, int mode, int flags);
// Whether the start can take the player now.
bool G_CheckSpot(int playernum, FPlayerStart *start);
// Spawns the player at a deathmatch start; "No deathmatch starts" when the map has none.
void G_DeathMatchSpawnPlayer(int playernum);
// A start for the player, or null when the map has none. Flag 1: a random start; flag 2: do not
// test whether the starts are blocked.
FPlayerStart *G_PickPlayerStart(int playernum, int flags = 0);
// Puts a dead body into the queue, destroying the oldest once 32 are queued.
void G_QueueBody(AActor *body);
// Empties the queue (the level set-up, before the things spawn).
void G_ResetBodyQueue();

#endif
