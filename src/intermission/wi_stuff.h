#pragma once
// The statistics screen between two levels: the level-completion record the level code fills and
// hands over, and the screen's entry points.

#include <cstdint>
#include "qstring.h"

class FTexture;

// One player's result of the finished level.
struct wbplayerresult_t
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
	wbplayerresult_t results[8];
};

// Starts the screen for a finished level.
void WI_Start(wbstartstruct_t *wbstartstruct);
