// One player slot. For now only the fields the console reads; the player code adds the rest.
#ifndef __D_PLAYER_H__
#define __D_PLAYER_H__

#include "doomstat.h"

class APlayerPawn;

struct player_t
{
	APlayerPawn *mo = nullptr;			// the body, or null; the first field
	bool settings_controller = false;	// may change server settings in a network game
};

extern player_t players[MAXPLAYERS];

#endif
