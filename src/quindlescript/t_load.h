// The calls of the map set-up into the simple level scripts.
#ifndef __T_LOAD_H__
#define __T_LOAD_H__

struct MapData;
class AActor;

// Reads the scripts and level settings of a map's header while the map loads.
void T_LoadScripts(MapData *map);
// Records a map thing (null when it did not spawn) so that scripts can name it by its index.
void T_AddSpawnedThing(AActor *actor);
// Prepares the level script of the map's script thinker and runs its top level.
void T_PreprocessScripts();

#endif
