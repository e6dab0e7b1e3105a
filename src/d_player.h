// One player slot. For now the fields the console and the game ticker read; the player code adds
// the rest.
#ifndef __D_PLAYER_H__
#define __D_PLAYER_H__

#include <stdint.h>

#include "d_protocol.h"
#include "doomstat.h"
#include "qstring.h"

class APlayerPawn;

// The player states. The numbers are fixed: they are compared and stored as such.
enum playerstate_t
{
	PST_LIVE,		// playing, or camera
	PST_DEAD,		// dead on the ground, view follows the killer
	PST_REBORN,		// ready to restart or respawn
	PST_ENTER,		// entering a level
	PST_GONE,		// the player has left the game
};

// The player's user information, as far as it is kept yet: the name shown in messages.
struct userinfo_t
{
	FString Name = "Player";
	const char *GetName() const { return Name.GetChars(); }
};

struct player_t
{
	APlayerPawn *mo = nullptr;			// the body, or null; the first field
	bool settings_controller = false;	// may change server settings in a network game
	int playerstate = PST_LIVE;
	ticcmd_t cmd = {};					// the command of the tic being run
	uint32_t oldbuttons = 0;			// the buttons of the previous tic's command
	int16_t inconsistant = 0;			// the tic at which the player's consistency value differed
	bool waiting = false;				// the player's node is late with its commands
	userinfo_t userinfo;
};

extern player_t players[MAXPLAYERS];

#endif
