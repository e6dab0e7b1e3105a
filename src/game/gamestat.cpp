// The game-wide state.

#include "gamestat.h"
#include "d_player.h"

// Holds the shared globals; gamestate needs its explicit start value because zero would mean
// GS_LEVEL.
gamestate_t gamestate = GS_STARTUP;
bool demoplayback;
int paused;
bool netgame;
int consoleplayer;
bool playeringame[MAXPLAYERS];

player_t players[MAXPLAYERS];
