// Map things: turning the loaded things of a map into actors, player bodies and the start lists
// (player starts, deathmatch starts, polyobject spots, sound-sequence overrides), and the
// player-start records the respawn code picks from.
#ifndef __P_MAPTHINGS_H__
#define __P_MAPTHINGS_H__

#include "mapdata.h"
#include "gamestat.h"
#include "tarray.h"
#include "basictypes.h"
#include "name.h"

class AActor;
class APlayerPawn;
struct FMapThing;

// One start spot, copied by value.
struct FPlayerStart
{
	fixed_t x = 0, y = 0, z = 0;	// z: the thing's height above the floor
	short angle = 0;				// whole degrees, as in the map
	short type = 0;					// player number + 1 for a player start, 0 for a deathmatch start

	FPlayerStart() = default;
	FPlayerStart(const FMapThing *mthing, int pnum)
		: x(mthing->x), y(mthing->y), z(mthing->z), angle(mthing->angle), type(short(pnum))
	{
	}
};

// The start lists of the current level; the level set-up empties them before the things spawn.
extern FPlayerStart playerstarts[MAXPLAYERS];
extern TArray<FPlayerStart> AllPlayerStarts;
extern TArray<FPlayerStart> deathmatchstarts;

// The polyobject spots among the map things, newest first, and the number of polyobjects they
// ask for (anchors do not count).
struct FPolySpawn
{
	fixed_t x, y;
	int angle;
	int type;
	FPolySpawn *next;
};
extern FPolySpawn *polyspawns;
extern int po_NumPolyobjs;
void P_FreePolySpawns();

// P_SpawnPlayer flags.
enum
{
	PSPAWN_TEMPPLAYER = 1,		// a temporary body: no inventory hand-over, no weapon, no scripts
	PSPAWN_WEAPONRAISED = 2,	// the weapon starts fully raised
};

// Spawns one map thing; position is the start-spot number the level was entered with. Returns
// the actor (or the body a player start made), null when the thing does not exist in this game.
AActor *P_SpawnMapThing(FMapThing *mthing, int position);
// The same for the thing with this index in the map, printing it when dumpspawnedthings is on
// and giving the actor the thing's custom text-map values.
AActor *SpawnMapThing(int index, FMapThing *mt, int position);
// Spawns every thing of MapThingsConverted in map order.
void P_SpawnThings(int position);
// Creates the body of a player slot at a start. Null when the slot is not in the game.
APlayerPawn *P_SpawnPlayer(FPlayerStart *mthing, int playernum, int flags = 0);

// Classic maps mark teleport destinations with things in untagged sectors: gives those things id
// 1 and points the untargeted teleport lines at it.
void P_TranslateTeleportThings();

// The custom text-map value of a map thing's actor by name (0 when it has none); valid while
// the level loads.
int P_GetMapThingUserData(int thingindex, FName property, int fallback = 0);

#endif
