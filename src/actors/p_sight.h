// Line of sight between two actors: a blockmap walk gathering the two-sided lines crossed, then
// a vertical window narrowed at each opening from the looker's eye to the target.
#ifndef __P_SIGHT_H__
#define __P_SIGHT_H__

#include "stats.h"

class AActor;

enum ESightFlags
{
	SIGHT_IGNOREINVISIBILITY = 1,	// invisible targets are not harder to see
	SIGHT_SEEPASTSHOOTABLE = 2,		// with SEEPASTBLOCKING: every block-everything line is passed
	SIGHT_SEEPASTBLOCKING = 4,		// block-everything lines pass when they are shootable
	SIGHT_IGNOREWATER = 8,			// fake-water boundaries do not block
};

bool P_CheckSight(const AActor *t1, const AActor *t2, int flags = 0);
// Called once a tic; full also clears the largest time seen.
void P_ResetSightCounters(bool full);

// [0] answered by reject, [1] stopped in the blockmap pass, [2] reached the vertical pass,
// [3] lines gathered, [4] traces through a block corner, [5] walks cut short.
extern int sightcounts[6];
extern cycle_t SightCycles, MaxSightCycles;

#endif
