// The multiplayer scoreboard: a colour swatch, frags or kills, score icon, name and network delay
// for every player, sorted by score (by team first in team games), with the team totals above
// and the time left of a timed deathmatch below.

#include <stdio.h>
#include <strings.h>

#include <algorithm>

#include "hu_scores.h"
#include "m_clampint.h"
#include "sbar.h"

#include "c_cvars.h"
#include "c_dispatch.h"
#include "d_net.h"
#include "d_netinf.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "g_game.h"
#include "g_level.h"
#include "gstrings.h"
#include "teaminfo.h"
#include "textures.h"
#include "v_font.h"
#include "v_video.h"
#include "actor.h"
#include "dobject.h"
#include "palentry.h"
#include "qstring.h"
#include "stringtable.h"
#include "tarray.h"

// Sorts the player slots, measures the columns and draws a row for each slot in use.
// HU_ScoresWanted decides whether the table is called for; HU_DrawScores checks the mode's
// enabling variable, picks the row to highlight and hands the sorted pointers to HU_DoDrawScores,
// which works out the column offsets once and passes them to HU_DrawPlayer for its rows. Widths
// are gathered in unscaled pixels and multiplied by CleanXfac or CleanYfac during layout. The
// sorted pointers point into the global players array, so subtracting players gives back the slot
// number that indexes playeringame and nodeforplayer.
CVAR(Bool, sb_cooperative_enable, true, CVF_ARCHIVE);
CVAR(Int, sb_cooperative_headingcolor, CR_RED, CVF_ARCHIVE);
CVAR(Int, sb_cooperative_yourplayercolor, CR_GREEN, CVF_ARCHIVE);
CVAR(Int, sb_cooperative_otherplayercolor, CR_GRAY, CVF_ARCHIVE);
CVAR(Bool, sb_deathmatch_enable, true, CVF_ARCHIVE);
CVAR(Int, sb_deathmatch_headingcolor, CR_RED, CVF_ARCHIVE);
CVAR(Int, sb_deathmatch_yourplayercolor, CR_GREEN, CVF_ARCHIVE);
CVAR(Int, sb_deathmatch_otherplayercolor, CR_GRAY, CVF_ARCHIVE);
CVAR(Bool, sb_teamdeathmatch_enable, true, CVF_ARCHIVE);
CVAR(Int, sb_teamdeathmatch_headingcolor, CR_RED, CVF_ARCHIVE);

EXTERN_CVAR(Bool, teamplay);
EXTERN_CVAR(Float, timelimit);

bool SB_ForceActive = false;

CCMD(togglescoreboard)
{
	SB_ForceActive = !SB_ForceActive;
}

// Teams count only in deathmatch: teamplay set in a cooperative game still gives the plain order,
// headings and row colours.
static bool TeamGame()
{
	return deathmatch && teamplay;
}

static int PlayerScore(const player_t *p)
{
	return deathmatch ? p->fragCount : p->killCount;
}

// Higher scores come first, and equal scores fall back to the name without regard to case. Two
// players equal in both compare as equivalent, as std::sort requires, so their order is then
// unspecified.
static bool comparepoints(const player_t *a, const player_t *b)
{
	int sa = PlayerScore(a), sb = PlayerScore(b);
	if (sa != sb) return sa > sb;
	return strcasecmp(a->userinfo.GetName(), b->userinfo.GetName()) < 0;
}

// Groups by ascending team number before looking at frags. It can read fragCount directly because
// HU_SortPlayers selects it only when TeamGame holds, which implies deathmatch.
static bool compareteams(const player_t *a, const player_t *b)
{
	int ta = a->userinfo.GetTeam(), tb = b->userinfo.GetTeam();
	if (ta != tb) return ta < tb;
	if (a->fragCount != b->fragCount) return a->fragCount > b->fragCount;
	return strcasecmp(a->userinfo.GetName(), b->userinfo.GetName()) < 0;
}

void HU_SortPlayers(player_t *sorted[MAXPLAYERS])
{
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		// Absent slots are sorted too, so whoever walks the result must test playeringame for the
		// slot before drawing it.
		sorted[i] = &players[i];
	}
	std::sort(sorted, sorted + MAXPLAYERS, TeamGame() ? compareteams : comparepoints);
}

static FTexture *ScoreIcon(const player_t *p)
{
	// A player without an actor, or whose actor has no valid icon, yields null, and the callers
	// then leave the icon out.
	if (p->mo == nullptr || !p->mo->ScoreIcon.isValid()) return nullptr;
	return TexMan[p->mo->ScoreIcon];
}

void HU_GetPlayerWidths(int &maxnamewidth, int &maxscorewidth, int &maxiconheight)
{
	maxnamewidth = SmallFont->StringWidth("Name");
	// Stays 0 when nobody has an icon, which closes up the icon column and puts the names right
	// after the score column.
	maxscorewidth = 0;
	maxiconheight = 0;
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (!playeringame[i]) continue;
		maxnamewidth = std::max(maxnamewidth, SmallFont->StringWidth(players[i].userinfo.GetName()));
		FTexture *pic = ScoreIcon(&players[i]);
		if (pic != nullptr)
		{
			// Measures what reaches right of the drawing point, plus a gap of 2: an icon 16 wide
			// with a left offset of 3 needs 16 - 3 + 2 = 15.
			maxscorewidth = std::max(maxscorewidth, pic->GetScaledWidth() - pic->GetScaledLeftOffset() + 2);
			maxiconheight = std::max(maxiconheight, pic->GetScaledHeight() - pic->GetScaledTopOffset());
		}
	}
}

// The tests run in order of precedence: a team colour beats the highlight, and the highlight beats
// the gold that marks the console player's own row during demo playback, so gold shows only while
// the view follows somebody else.
int HU_GetRowColor(player_t *player, bool highlight)
{
	if (TeamGame())
	{
		int team = player->userinfo.GetTeam();
		// The team number is checked before it indexes Teams; the cast makes a negative number a
		// huge one, which the same check can turn down. Players without a valid team get gray.
		return TeamLibrary.IsValidTeam(unsigned(team)) ? Teams[team].GetTextColor() : CR_GRAY;
	}
	if (highlight)
	{
		return deathmatch ? sb_deathmatch_yourplayercolor : sb_cooperative_yourplayercolor;
	}
	if (demoplayback && player == &players[consoleplayer])
	{
		return CR_GOLD;
	}
	return deathmatch ? sb_deathmatch_otherplayercolor : sb_cooperative_otherplayercolor;
}

void HU_DrawColorBar(int x, int y, int height, int playernum)
{
	screen->Clear(x, y, x + 24 * CleanXfac, y + height, -1, D_GetPlayerRGB(playernum));
}

static void HU_DrawTimeRemaining(int y)
{
	if (!deathmatch || timelimit == 0 || gamestate != GS_LEVEL) return;
	// The limit is in minutes. With 10 minutes at 35 tics a second it is 21000 tics; at maptime
	// 3500, 17500 remain, which the divisions below split into 0 hours, 8 minutes and 20 seconds.
	// The maximum with 0 keeps an overrun level from showing negative time.
	int timeleft = std::max(0, ClampToInt(timelimit * TICRATE * 60) - level.maptime);
	int hours = timeleft / (TICRATE * 3600);
	timeleft -= hours * TICRATE * 3600;
	int minutes = timeleft / (TICRATE * 60);
	timeleft -= minutes * TICRATE * 60;
	int seconds = timeleft / TICRATE;
	char str[80];
	if (hours != 0)
		snprintf(str, sizeof(str), "Level ends in %d:%02d:%02d", hours, minutes, seconds);
	else
		snprintf(str, sizeof(str), "Level ends in %d:%02d", minutes, seconds);
	screen->DrawText(SmallFont, CR_GRAY, screen->GetWidth() / 2 - SmallFont->StringWidth(str) / 2 * CleanXfac, y, str,
		DrawTag_CleanSize, true, DrawTag_End);
}

// Draws one row. x is the left edge of the table and col2 to col5 are offsets from it, already
// scaled; height is the full row height, and ypadding lowers the text so that it sits in the
// middle of a row made taller by icons.
static void HU_DrawPlayer(player_t *player, bool highlight, int x, int col2, int col3, int col4, int col5,
	int maxnamewidth, int y, int ypadding, int height)
{
	if (highlight)
	{
		screen->Dim(PalEntry(0xC8, 0xF5, 0xFF), 0.125f, x - 12 * CleanXfac, y - 1,
			col5 + (maxnamewidth + 24) * CleanXfac, height + 2);
	}
	int color = HU_GetRowColor(player, highlight);
	int num = int(player - players);
	HU_DrawColorBar(x, y, height, num);

	char str[80];
	// Outside deathmatch a dead player's kill count gives way to the word; in deathmatch the frags
	// stay visible.
	if (player->playerState == PST_DEAD && !deathmatch)
		snprintf(str, sizeof(str), "DEAD");
	else
		snprintf(str, sizeof(str), "%d", deathmatch ? player->fragCount : player->killCount);
	screen->DrawText(SmallFont, color, x + col2, y + ypadding, str, DrawTag_CleanSize, true, DrawTag_End);

	FTexture *icon = ScoreIcon(player);
	if (icon != nullptr)
	{
		screen->DrawTexture(icon, x + col3, y, DrawTag_CleanSize, true, DrawTag_End);
	}
	screen->DrawText(SmallFont, color, x + col4, y + ypadding, player->userinfo.GetName(), DrawTag_CleanSize, true, DrawTag_End);

	// The delay is looked up by network node, not by player slot, hence the detour through
	// nodeforplayer.
	snprintf(str, sizeof(str), "%d", NetDelayMs(nodeforplayer[num]));
	screen->DrawText(SmallFont, color, x + col5, y + ypadding, str, DrawTag_CleanSize, true, DrawTag_End);

	int team = player->userinfo.GetTeam();
	if (teamplay && TeamLibrary.IsValidTeam(unsigned(team)) && !Teams[team].GetLogo().IsEmpty())
	{
		FTexture *pic = TexMan.FindTexture(Teams[team].GetLogo().GetChars(), TEXUSE_Any);
		if (pic != nullptr)
		{
			// Placed left of the table's edge by its own width plus a gap of 2 clean pixels, so it
			// takes no column and shifts nothing.
			screen->DrawTexture(pic, x - (pic->GetScaledWidth() + 2) * CleanXfac, y, DrawTag_CleanSize, true, DrawTag_End);
		}
	}
}

static void HU_DoDrawScores(player_t *player, player_t *sorted[MAXPLAYERS])
{
	int color;
	if (TeamGame()) color = sb_teamdeathmatch_headingcolor;
	else if (deathmatch) color = sb_deathmatch_headingcolor;
	else color = sb_cooperative_headingcolor;

	int maxnamewidth, maxscorewidth, maxiconheight;
	HU_GetPlayerWidths(maxnamewidth, maxscorewidth, maxiconheight);
	int height = SmallFont->GetHeight() * CleanYfac;
	int lineheight = std::max(height, maxiconheight * CleanYfac);
	// Half the spare height, rounded up: text 16 high in a row of 21 is lowered by (21 - 16 + 1) /
	// 2 = 3.
	int ypadding = (lineheight - height + 1) / 2;
	int bottom = ST_Y;
	// Centres a table with room for all slots above ST_Y, but never starts higher than 48 clean
	// pixels. With ST_Y 400, 8 slots, a text height of 16 and CleanYfac 2, it is (400 - 8 * 19) /
	// 2 = 124, above the minimum of 96.
	int y = std::max(48 * CleanYfac, (bottom - MAXPLAYERS * (height + CleanYfac + 1)) / 2);

	HU_DrawTimeRemaining(bottom - height);

	if (TeamGame())
	{
		// Moves up to make room for the totals; the same amount is added back after they are
		// drawn, so the headings stay where they would be without teams.
		y -= (BigFont->GetHeight() + 8) * CleanYfac;
		TArray<int> counts, scores;
		for (unsigned i = 0; i < Teams.Size(); ++i)
		{
			counts.Push(0);
			scores.Push(0);
		}
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			// Absent players are left out of both sums, and a team without players present gets no
			// total and no space.
			int team = players[i].userinfo.GetTeam();
			if (playeringame[i] && TeamLibrary.IsValidTeam(unsigned(team)))
			{
				counts[team]++;
				scores[team] += players[i].fragCount;
			}
		}
		int numTeams = 0;
		for (unsigned i = 0; i < Teams.Size(); ++i)
		{
			if (counts[i] != 0) numTeams++;
		}
		// Totals are spaced at most an eighth of the screen apart and centred as a group. On a 640
		// wide screen, two teams give a spacing of 80 and centres at 280 and 360.
		int scorexwidth = screen->GetWidth() / std::max(8, numTeams);
		int scorex = (screen->GetWidth() - scorexwidth * (numTeams - 1)) / 2;
		for (unsigned i = 0; i < Teams.Size(); ++i)
		{
			if (counts[i] == 0) continue;
			char score[16];
			snprintf(score, sizeof(score), "%d", scores[i]);
			screen->DrawText(BigFont, Teams[i].GetTextColor(), scorex - BigFont->StringWidth(score) * CleanXfac / 2, y, score,
				DrawTag_CleanSize, true, DrawTag_End);
			scorex += scorexwidth;
		}
		y += (BigFont->GetHeight() + 8) * CleanYfac;
	}

	const char *text_color = GStrings("SCORE_COLOR");
	const char *text_frags = GStrings(deathmatch ? "SCORE_FRAGS" : "SCORE_KILLS");
	const char *text_name = GStrings("SCORE_NAME");
	const char *text_delay = GStrings("SCORE_DELAY");

	int col2 = (SmallFont->StringWidth(text_color) + 8) * CleanXfac;
	int col3 = col2 + (SmallFont->StringWidth(text_frags) + 8) * CleanXfac;
	int col4 = col3 + maxscorewidth * CleanXfac;
	int col5 = col4 + (maxnamewidth + 8) * CleanXfac;
	// col5 plus the width of the delay heading is the width of the whole table, which is centred
	// on the screen.
	int x = (screen->GetWidth() >> 1) - ((SmallFont->StringWidth(text_delay) * CleanXfac + col5) >> 1);

	screen->DrawText(SmallFont, color, x, y, text_color, DrawTag_CleanSize, true, DrawTag_End);
	screen->DrawText(SmallFont, color, x + col2, y, text_frags, DrawTag_CleanSize, true, DrawTag_End);
	screen->DrawText(SmallFont, color, x + col4, y, text_name, DrawTag_CleanSize, true, DrawTag_End);
	screen->DrawText(SmallFont, color, x + col5, y, text_delay, DrawTag_CleanSize, true, DrawTag_End);

	y += height + 6 * CleanYfac;
	// Keeps a text line free above ST_Y for the time display. Rows stop once y passes this limit,
	// so on a short screen those sorted last are the ones dropped.
	bottom -= height;

	for (int i = 0; i < MAXPLAYERS && y <= bottom; ++i)
	{
		if (playeringame[sorted[i] - players])
		{
			HU_DrawPlayer(sorted[i], player == sorted[i], x, col2, col3, col4, col5, maxnamewidth, y, ypadding, lineheight);
			y += lineheight + CleanYfac;
		}
	}
}

void HU_DrawScores(player_t *player)
{
	if (player == nullptr || screen == nullptr || SmallFont == nullptr || BigFont == nullptr) return;
	if (deathmatch)
	{
		if (teamplay ? !sb_teamdeathmatch_enable : !sb_deathmatch_enable) return;
	}
	else if (!sb_cooperative_enable || !multiplayer)
	{
		return;
	}
	// When the view follows another player, that player's row is highlighted instead of the one
	// passed in.
	if (player->camera != nullptr && player->camera->player != nullptr)
	{
		player = player->camera->player;
	}
	player_t *sorted[MAXPLAYERS];
	HU_SortPlayers(sorted);
	HU_DoDrawScores(player, sorted);
	V_SetBorderNeedRefresh();
}

bool HU_ScoresWanted()
{
	if (gamestate != GS_LEVEL && gamestate != GS_TITLELEVEL) return false;
	// The camera's health is tested, so watching any dead actor counts, not just one's own body.
	// Whether the mode allows the table is left to HU_DrawScores.
	AActor *camera = players[consoleplayer].camera;
	if (camera == nullptr) return false;
	return Button_ShowScores.bDown || camera->health < 1 || SB_ForceActive;
}
