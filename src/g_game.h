// The game's clock of play tics.
#ifndef __G_GAME_H__
#define __G_GAME_H__

// The number of game tics run since the program started; messages and timers count in it.
extern int gametic;

#endif
