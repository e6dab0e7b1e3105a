// What the editor numbers of map things stand for: TolmEdMap turns an editor number into an actor
// class or a special map thing (player starts, polyobject spots and the like), with a line special
// and arguments the thing takes. MAPINFO's editor-number lists and the actor definitions fill it.
#ifndef __INFO_H__
#define __INFO_H__

#include "basictypes.h"
#include "tmap.h"

struct PClass;

// Special map thing numbers (FTolmEdEntry::Special of entries without a class).
enum ESpecialMapthings
{
	SMT_Player1Start = 1,
	SMT_Player8Start = 8,
	SMT_DeathmatchStart,
	SMT_SSeqOverride,
	SMT_PolyAnchor,
	SMT_PolySpawn,
	SMT_PolySpawnCrush,
	SMT_PolySpawnHurt,
};

struct FTolmEdEntry
{
	PClass *Type;			// the class to spawn, or null for a special map thing
	short Special;			// special map thing number, or the line special; -2 set by a class
	SBYTE ArgsDefined;		// how many of Args the entry defines
	int Args[5];
};

extern TMap<int, FTolmEdEntry> TolmEdMap;

#endif
