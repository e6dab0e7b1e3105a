// The game's clock of play tics.

#include "g_game.h"

int gametic;
