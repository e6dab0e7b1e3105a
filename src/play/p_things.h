// Spawn numbers and conversation ids: the small numbers by which line specials and scripts name
// kinds of things, and by which the dialogue system names speakers. MAPINFO lists them by class
// name; start-up turns the lists into class tables once the classes exist.
#ifndef __P_THINGS_H__
#define __P_THINGS_H__

#include "name.h"
#include "qstring.h"
#include "tmap.h"
#include "basictypes.h"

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

// The thing operations of line specials, level scripts and actions. Things are named by thing id;
// tid 0 means the activator passed in. Kinds are spawn numbers (see P_GetSpawnableType) or, for
// projectiles, a class name that overrides the number.
class AActor;

// Spawns the kind at every spot; angle all bits set copies each spot's angle. A thing that does
// not fit is removed without a trace in the level's tallies. True when one was placed.
bool P_Thing_Spawn(int tid, AActor *source, int type, angle_t angle, bool fog, int newtid);
// Moves the actor there when it fits, without an interpolated slide.
bool P_MoveThing(AActor *source, fixed_t x, fixed_t y, fixed_t z, bool fog);
bool P_Thing_Move(int tid, AActor *source, int mapspot, bool fog);
// Fires the kind from every spot, at each thing with tid dest, or at forcedest (or along the
// angle when there is none). gravity 0 no gravity, 1 an eighth for non-monsters, other the class's.
bool P_Thing_Projectile(int tid, AActor *source, int type, FName type_name, angle_t angle, fixed_t speed,
	fixed_t vspeed, int dest, AActor *forcedest, int gravity, int newtid, bool leadTarget);
// Damages (amount above 0) or heals up to the spawn health; the number of shootable things met.
int P_Thing_Damage(int tid, AActor *whofor0, int amount, FName type);
// Removes the actor unless it is a player's body or a carried item.
void P_RemoveThing(AActor *actor);
// Raises a corpse; true when raised, or when the actor cannot be raised at all.
bool P_Thing_Raise(AActor *thing, AActor *raiser);
bool P_Thing_CanRaise(AActor *thing);
void P_Thing_SetVelocity(AActor *actor, fixed_t vx, fixed_t vy, fixed_t vz, bool add, bool setbob);

// P_Thing_Warp flags.
enum
{
	WARPF_ABSOLUTEOFFSET = 0x1,
	WARPF_ABSOLUTEANGLE = 0x2,
	WARPF_USECALLERANGLE = 0x4,
	WARPF_NOCHECKPOSITION = 0x8,
	WARPF_INTERPOLATE = 0x10,
	WARPF_WARPINTERPOLATION = 0x20,
	WARPF_COPYINTERPOLATION = 0x40,
	WARPF_STOP = 0x80,
	WARPF_TOFLOOR = 0x100,
	WARPF_TESTONLY = 0x200,
	WARPF_ABSOLUTEPOSITION = 0x400,
	WARPF_BOB = 0x800,
	WARPF_MOVEPTR = 0x1000,
	WARPF_COPYVELOCITY = 0x4000,
	WARPF_COPYPITCH = 0x8000,
};
// Places caller relative to reference; a failed position test leaves it where it was.
bool P_Thing_Warp(AActor *caller, AActor *reference, fixed_t xofs, fixed_t yofs, fixed_t zofs, angle_t angle,
	int flags, fixed_t heightoffset, fixed_t radiusoffset, angle_t pitch);

#endif
