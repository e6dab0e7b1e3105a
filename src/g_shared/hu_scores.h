// The multiplayer scoreboard: the table of players drawn over the view while the show-scores
// button is held, the viewed player is dead, or togglescoreboard forced it on. The statistics
// screen's network tables share its widths and row colours.
#ifndef __HU_SCORES_H__
#define __HU_SCORES_H__

struct player_t;

// Forced on by togglescoreboard.
extern bool SB_ForceActive;

// Draws the scoreboard for the console player (when enabled for the game's mode).
void HU_DrawScores(player_t *player);
// The widest name (at least "Name"), the widest score icon and the tallest, of the players in
// the game, in unscaled pixels.
void HU_GetPlayerWidths(int &maxnamewidth, int &maxscorewidth, int &maxiconheight);
// The text colour of a player's row.
int HU_GetRowColor(player_t *player, bool highlight);
// The player's colour over x..x+24 clean pixels, height rows.
void HU_DrawColorBar(int x, int y, int height, int playernum);
// The order the table shows the player slots in (all eight, absent ones included).
void HU_SortPlayers(player_t *sorted[8]);
// Whether the chat-line drawer draws the scoreboard this frame.
bool HU_ScoresWanted();

#endif
