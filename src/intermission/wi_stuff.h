#pragma once
// The statistics screen between two levels: the level-completion record the level code fills and
// hands over, and the screen's entry points.

#include <cstdint>
#include "qstring.h"
#include "tarray.h"

class FTexture;

// One player's result of the finished level.
struct wbplayerstats_t
{
	int32_t present = 0;        // the slot is in the game
	int32_t killCount = 0;
	int32_t itemCount = 0;
	int32_t secretCount = 0;
	int32_t levelTics = 0;      // the level's time in tics
	int32_t fragCounts[8] = {}; // frags scored against each slot; the own slot holds suicides
	int32_t fragTotal = 0;
};

// The level-completion record. The screen keeps a pointer to it and never writes it.
struct wbstartstruct_t
{
	int32_t lastEpisode = 0;  // cluster of the finished level minus 1
	int32_t nextEpisode = 0;  // cluster of the next level minus 1; -1 when there is no next map
	FString lastMap;
	FString nextMap;          // or the name of an end sequence
	FTexture *lastNamePic = nullptr;
	FTexture *nextNamePic = nullptr;
	int32_t totalKills = 0;
	int32_t totalItems = 0;
	int32_t totalSecrets = 0;
	int32_t totalFrags = 0;   // always 0
	int32_t parTics = 0;      // 0: no par time
	int32_t suckHours = 0;    // 0: none
	int32_t hubTics = 0;      // tics played in the whole game so far
	int32_t consoleNum = 0;
	wbplayerstats_t results[8];
};

// Starts the screen for a finished level. The record must outlive the screen.
void WI_Start(wbstartstruct_t *wbstartstruct);
// One game tic of the screen; input arrives through the players' tic commands.
void WI_Ticker();
// Draws the screen for its current phase.
void WI_Drawer();

// The screen's phases.
enum EWIState
{
	Lingering = -1,			// lingering before the next map
	Counting = 0,			// counting the table
	ShowNextLocation = 1,	// the next map's place on the episode map
	Leaving = 2,			// over; the game flow moves on
};

// The screen's running state, for the drawers and for tests. Counters at -1 are not shown yet.
namespace WIState
{
	extern int state;
	extern int bcnt;				// tics since the start or the last background load
	extern int cnt;					// countdown of the next-location and lingering phases
	extern int acceleratestage;		// a player pressed a button
	extern bool playerready[8];
	extern int cnt_pause;
	extern int sp_state;			// single-player stage, 1 to 10
	extern int ng_state;			// network table stage
	extern int cnt_kills[8], cnt_items[8], cnt_secret[8], cnt_frags[8], cnt_deaths[8];
	extern int player_deaths[8];
	extern int total_frags, total_deaths;
	extern int dofrags;
	extern int cnt_time, cnt_par, cnt_total_time;	// seconds
	extern bool snl_pointeron;
	extern bool noautostartmap;
	extern FTexture *background;
	extern FTexture *splat;
}

// One animation or picture of a background script.
struct in_anim_t
{
	int32_t flags;			// low 3 bits the kind (0 animation, 1 picture), above them a condition
	int32_t period;
	int32_t frameCount;
	int32_t x, y;
	int32_t playOnce;
	FTexture *frames[20];
	int32_t nextTic;
	int32_t frame;			// -1: nothing shown yet
	char mapName[9];
	char fromMapName[9];
};

// One map spot of a background script.
struct lnode_t
{
	int32_t x, y;
	char mapName[9];
};

// What the current background script defined, for tests.
const TArray<in_anim_t> &WI_Animations();
const TArray<lnode_t> &WI_Spots();
const TArray<FTexture *> &WI_Pointers();
// Chooses and loads the background; enter is true for the next-location view.
void WI_LoadBackground(bool enter);
// The index of the first spot of the map, or the number of spots when none names it.
int WI_MapToIndex(const char *map);
// Whether a condition entry is drawn now.
bool WI_AnimationShown(const in_anim_t &a);
