// Map loading: the lump set of one map (MapData), the loaders of the binary map records, the sound
// zones, the script lump and the polyobject spots. The level set-up runs the loaders in a fixed
// order (P_LoadBinaryMap gives it); every loader reads the map only through a MapData.
//
// Maps are untrusted data: every count, index and size read from a map is checked where it enters,
// and a map that cannot be played stops the load with a recoverable error (I_Error).
#ifndef __P_SETUP_H__
#define __P_SETUP_H__

#include <stdio.h>

#include "mapdata.h"
#include "files.h"
#include "nodebuild.h"
#include "qstring.h"
#include "r_defs.h"
#include "stats.h"
#include "tarray.h"
#include "tmap.h"

class FResourceFile;

//==========================================================================
//
// The lump set of one map
//
//==========================================================================

// The opened lumps of one map: a reader per known slot (mapdata.h's ML_ numbers). Owned by the
// caller of P_OpenMapData; deleting it closes every slot reader and the inner resource file.
struct MapData
{
	struct MapLump
	{
		char Name[8];			// not terminated when 8 long
		FileReader *Reader;
	} MapLumps[ML_MAX];
	bool HasBehavior;			// a BEHAVIOR lump: the extended binary format
	bool Encrypted;				// the label comes from an enciphered archive entry
	bool isText;				// a text map (TEXTMAP)
	bool InWad;					// found as lumps of the global directory
	int lumpnum;				// the label (or "maps/" lump); -1 for a "file:" map
	FileReader *file;			// the reader of the slot last selected
	FResourceFile *resource;	// the opened inner WAD or file, or null

	MapData();
	~MapData();
	MapData(const MapData &) = delete;
	MapData &operator=(const MapData &) = delete;

	// Makes the slot's reader current and positions it at its start. Larger indices, and empty
	// slots, do nothing.
	void Seek(unsigned int lumpindex);
	// Reads length bytes of the slot (-1: the whole lump) into buffer. Reading an empty slot, or
	// more than the lump holds, reads what there is; the rest of the buffer is left alone.
	void Read(unsigned int lumpindex, void *buffer, int size = -1);
	// The slot's length in bytes; 0 for an empty slot or an index of ML_MAX or more.
	DWORD Size(unsigned int lumpindex);
	// The MD5 of the lumps that define the map (not the vertices and nodes).
	void GetChecksum(BYTE cksum[16]);
};

// Finds the newest copy of a map by name ("file:path" names a file) and opens its lumps. With
// justcheck a missing required lump answers null silently; without it is the error
// "'%s' not found in %s\n". A map that is not found answers null.
MapData *P_OpenMapData(const char *mapname, bool justcheck);
// A "file:" map name opens a file on disk. Such a map opens only once the user has named it (the
// map and open commands allow it): a name an add-on, a script or a save gives must not choose a
// file to read.
bool P_IsFileMapName(const char *mapname);
void P_AllowFileMap(const char *mapname);
// Whether P_OpenMapData with justcheck finds the map.
bool P_CheckMapData(const char *mapname);
// The slot of lump name after slot lastindex for the map mapname: -1 when the lump ends the map,
// -2 when a required lump is missing and required-is-error is false.
int GetMapIndex(const char *mapname, int lastindex, const char *lumpname, bool needrequired);

//==========================================================================
//
// Loading
//
//==========================================================================

// How often each texture name that names no texture was used while one level loads.
struct FMissingCount
{
	int Count = 0;
};
typedef TMap<FString, FMissingCount> FMissingTextureTracker;

// Prints one line per name used more than 20 times.
void SummarizeMissingTextures(const FMissingTextureTracker &missing);

// Per-side loading record (union with the side loops that P_LoopSidedefs builds).
union sidei_t
{
	struct
	{
		SWORD tag, special;
		SWORD alpha;		// -32768: none
		DWORD map;			// the SIDEDEFS record this side was made from
	} a;
	struct
	{
		int start;			// per vertex: first side starting there, -1 none
		int chain;			// per side: next side starting at the same vertex, -1 end
		BYTE isBack;		// per side: 1 when it is its line's back side
	} b;
};
extern sidei_t *sidetemp;
// Per loaded line: its index in the LINEDEFS lump (lines of zero length are removed).
extern TArray<int> linemap;

// The nodes must be built (or GL nodes loaded) instead of read from the map.
extern bool ForceNodeBuild;
extern bool hasglnodes;

// The things of the map being loaded, and the custom values of text-map things.
extern TArray<FMapThing> MapThingsConverted;
extern TMap<unsigned, unsigned> MapThingsUserDataIndex;
extern TArray<FMapThingUserData> MapThingsUserData;

void P_LoadVertexes(MapData *map);
void P_LoadSectors(MapData *map, FMissingTextureTracker &missingtex);
// The sector special that marks a sector as outside, for the outside fog.
enum { Sector_Outside = 87 };

// Movement defaults of a sector.
enum
{
	ORIG_FRICTION = 0xE800,
	ORIG_FRICTION_FACTOR = 2048,
};

// Whether a sector lies outside, under the level's outside fog: a sky ceiling or the outside
// special, when the level has an outside fog.
bool P_IsOutsideSector(const sector_t *sec);
// The colormap of a sector that gives no light colour of its own: the outside fog or the level's
// fade, each made on first use and kept in its holder.
struct FDynamicColormap;
FDynamicColormap *P_LevelSectorColormap(const sector_t *sec, FDynamicColormap *&outside, FDynamicColormap *&normal);
// Sets a floor or ceiling texture by name, counting and reporting names that are not found (the
// first 20 of each name), with the default texture in their place.
void P_SetSectorTexture(sector_t *sector, int index, int position, const char *name,
	FMissingTextureTracker &track);
void P_LoadSideDefs(MapData *map);
void P_LoadLineDefs(MapData *map);
void P_LoadLineDefs2(MapData *map);
void P_LoadSideDefs2(MapData *map, FMissingTextureTracker &missingtex);
void P_FinishLoadingLineDefs();
void P_LoadThings(MapData *map);
void P_LoadThings2(MapData *map);

// Line helpers, shared with the text-map reader.
void P_AllocateSideDefs(int count);
void P_SetSideNum(side_t **sidenum_p, WORD sidenum);
void P_AdjustLine(line_t *ld);
void P_SetLineID(int i, line_t *ld);
void P_SaveLineSpecial(line_t *ld);
void P_FinishLoadingLineDef(line_t *ld, int alpha);
struct intmapsidedef_t
{
	FString toptexture;
	FString bottomtexture;
	FString midtexture;
};
void P_ProcessSideTextures(bool checktranmap, side_t *sd, sector_t *sec, intmapsidedef_t *msd,
	int special, int tag, short *alpha, FMissingTextureTracker &missingtex);
int P_DetermineTranslucency(int lumpnum);

// Skill bits of classic thing options.
WORD MakeSkill(int flags);

// Sound zones, after the lines are grouped into sectors: zone numbers 0 to 0xFFFE, the areas past
// that many sharing the last. P_FloodZone gives one area a zone number (taken as 16 bits).
void P_FloodZones();
void P_FloodZone(sector_t *sec, int zonenum);
// Hands the BEHAVIOR lump to the script modules.
void P_LoadBehavior(MapData *map);
// The polyobject start spots and anchors among the loaded things (maps with a script lump only),
// appended in thing order.
void P_GetPolySpots(MapData *map, TArray<FNodeBuilder::FPolyStart> &spots, TArray<FNodeBuilder::FPolyStart> &anchors);

// Aligns the floor (fc 0) or ceiling (1) texture of the sector on a side of a line to the line;
// false when that side has no sector.
bool P_AlignFlat(int linenum, int side, int fc);

// Runs the binary loaders in the level set-up's order on an opened map: vertices, sectors, sides,
// lines (classic or extended), sides again, finishing the lines, things, then the compatibility
// edits. The previous level must have been freed.
void P_LoadBinaryMap(MapData *map);
// The same for a text map: its one lump is read whole into the level arrays and things.
void P_LoadTextMap(MapData *map);

// Writes the running level as a WAD holding one extended-format map named mapname (the dumpmap
// command). False when a write failed.
bool P_WriteMapDump(FILE *file, const char *mapname);

// Frees the current level: its thinkers, interpolations and script modules and every level array
// (geometry, nodes, blockmap, zones, tags), setting pointers to null and counts to 0. Safe to call
// when nothing is loaded.
void P_FreeLevelData();

// Turns the map (by lump name) into the running level: frees the previous one, loads the geometry
// in any format, the nodes, blockmap and reject, spawns the things and places the players
// (position picks the player starts). A map that cannot be opened stops with I_Error.
void P_SetupLevel(const char *lumpname, int position);
// The set-up's node stage, after the geometry: the map's own nodes, or nodes built (GL nodes
// when buildGL) when none can be used or ForceNodeBuild is set; then the play tree and the GL
// check. times needs 20 entries. A build hands over its old-to-new vertex table (delete[] it).
// Returns whether the side loops must be rebuilt.
bool P_SetupLevelNodes(MapData *map, bool needGL, bool buildGL, cycle_t *times, int **oldvertextable);

// The play simulation's start-up; registers P_Shutdown to run at exit.
void P_Init();
// Frees the level and the pools of recycled links.
void P_Shutdown();
// Frees the recycled blockmap links (at shut-down only).
void P_FreeExtraLevelData();

#endif
