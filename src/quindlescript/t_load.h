// The calls of the map set-up into the simple level scripts.
#ifndef __T_LOAD_H__
#define __T_LOAD_H__

#include "g_level.h"

struct MapData;
class AActor;

// The map options of the simple scripts, kept with a map's definition under "quindlescript".
struct FQsOptions : FOptionalMapinfoData
{
	bool noCheckPosition = false;
	FQsOptions() { identifier = "quindlescript"; }
	FOptionalMapinfoData *Clone() const override { return new FQsOptions(*this); }
};

// Reads the scripts and level settings of a map's header while the map loads.
void T_LoadScripts(MapData *map);
// Records a map thing (null when it did not spawn) so that scripts can name it by its index.
void T_AddSpawnedThing(AActor *actor);
// Prepares the level script of the map's script thinker and runs its top level.
void T_PreprocessScripts();
// Starts the music of that name (a music lump, then "O_" and "D_" before the name); stops the
// music and returns false when none exists.
bool QS_ChangeMusic(const char *name);

#endif
