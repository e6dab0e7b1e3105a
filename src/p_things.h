// Spawn numbers and conversation ids: the small numbers by which line specials and scripts name
// kinds of things, and by which the dialogue system names speakers. MAPINFO lists them by class
// name; start-up turns the lists into class tables once the classes exist.
#ifndef __P_THINGS_H__
#define __P_THINGS_H__

#include "name.h"
#include "qstring.h"
#include "tmap.h"

class FScanner;
struct PClass;

struct MapinfoSpawnItem
{
	FName classname;		// None maps nothing
	FString filename;		// the script name of the lump it came from
	int linenum;
};

typedef TMap<int, MapinfoSpawnItem> SpawnMap;

extern SpawnMap SpawnablesFromMapinfo;
extern SpawnMap ConversationIDsFromMapinfo;
extern TMap<int, const PClass *> SpawnableThings;
extern TMap<int, const PClass *> KestelTypes;

// Reads one block, the scanner standing after its "{", up to its "}". kind names the numbers in
// messages ("Spawn number", "Conversation ID").
void ParseSpawnMap(FScanner &sc, SpawnMap &themap, const char *kind);

// Fills both class tables from the MAPINFO lists; unknown classes are each reported, then raised
// together as one error.
void InitSpawnablesFromMapinfo();

// The class of a spawn number. A negative number is a name index (scripts pass class names so).
const PClass *P_GetSpawnableType(int spawnnum);

#endif
