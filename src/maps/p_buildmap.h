// Maps of the Build engine (and its Blood variant), imported into the level arrays.
#ifndef __P_BUILDMAP_H__
#define __P_BUILDMAP_H__

#include <stddef.h>
#include "basictypes.h"

struct MapData;
struct FMapThing;

// Whether the map's lone lump is a Build or Blood map (a Blood signature counts whatever its
// version; loading checks it).
bool P_IsBuildMap(MapData *map);

// Converts a whole map lump into the level's sectors, sides, lines and vertices. The things are
// allocated here (new[]) and handed to the caller. False when the data is no map this importer
// reads, or is cut short or inconsistent; the level arrays made so far are then freed by the
// caller's level teardown.
bool P_LoadBuildMap(BYTE *data, size_t len, FMapThing **things, int *numthings);

#endif
