// GL nodes (leaves closed into convex polygons by minisegs, with partner segs) from the map's
// extended GL lump, the node cache, the four GL lumps after a "GL_" marker in the map's WAD or in
// a ".gwa" companion file beside it; and the node cache itself: nodes the builder made, saved per
// map in the user's cache folder and read back when the same map (by MD5 and line count) loads.
//
// Every source is checked before it is trusted; one that fails leaves no seg, subsector or node
// array behind, so the caller builds the nodes instead.
#ifndef __P_GLNODES_H__
#define __P_GLNODES_H__

#include "qstring.h"
#include "c_cvars.h"

struct MapData;
class FResourceFile;

EXTERN_CVAR(Bool, gl_cachenodes);
EXTERN_CVAR(Float, gl_cachetime);

// True when GL nodes were loaded from any source.
bool P_LoadGLNodes(MapData *map);
// The number of sides that the current segs do not cover (within one map unit).
int CheckForMissingSegs();

// The cache file of the map: the cache folder, a folder named after the file holding the map's
// label lump, and that lump's full name with every "/" turned into "%", plus ".nxc". With create
// the folders along the path are made.
FString CreateCacheName(MapData *map, bool create);
// Writes the cache file for the level's current nodes (written whole to a temporary file, then
// renamed over the old one).
void CreateCachedNodes(MapData *map);
// Loads the nodes from the cache when its file matches the map.
bool CheckCachedNodes(MapData *map);

// The steps of the GL lump search, for tests.
int FindGLNodesInWAD(int labellump);
int FindGLNodesInFile(FResourceFile *f_gwa, const char *label);
bool MatchHeader(const char *label, const char *hdata);

#endif
