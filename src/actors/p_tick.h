// The play ticker: one tic of a running level, in the order every node of a game replays.
#ifndef __P_TICK_H__
#define __P_TICK_H__

// True when single-player play stands still this tic (a menu or the console is open); it has
// then paused the sound as well.
bool P_CheckTickerPaused();
// Advances the level by one tic, or, while paused, only the interpolation bookkeeping.
void P_Ticker();

#endif
