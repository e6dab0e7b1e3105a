// Map loading: finding a map's lumps, reading the binary map records into the level arrays, the
// sound zones, the script lump and the polyobject spots.
//
// Every count comes from a lump's length and every index read from a record is checked against
// the array it indexes before it is used, so a damaged map stops with a message instead of
// reading outside the level.
#include "m_clampint.h"
#include "p_buildmap.h"
#include "p_lnspec.h"
#include "p_txmf.h"
#include "p_setup.h"
#include "r_translate.h"
#include "p_terrain.h"

#include <ctype.h>
#include <limits.h>
#include <math.h>
#include <memory>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "c_console.h"
#include "c_cvars.h"
#include "cmdlib.h"
#include "compatibility.h"
#include "engineerrors.h"
#include "farchive.h"
#include "g_level.h"
#include "gi.h"
#include "i_system.h"
#include "info.h"
#include "m_swap.h"
#include "md5.h"
#include "nodebuild.h"
#include "p_3dfloors.h"
#include "p_acs.h"
#include "p_blockmap.h"
#include "p_nodes.h"
#include "p_tags.h"
#include "colormaps.h"
#include "r_main.h"
#include "r_sky.h"
#include "r_state.h"
#include "s_environment.h"
#include "v_palette.h"
#include "w_wad.h"
#include "xs_Float.h"
#include "xlat.h"
#include "d_player.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_playerstarts.h"
#include "i_timer.h"
#include "m_argv.h"
#include "p_glnodes.h"
#include "p_mapthings.h"
#include "p_nodecheck.h"
#include "p_maputl.h"
#include "p_effect.h"
#include "po_man.h"
#include "p_conversation.h"
#include "p_spec.h"
#include "p_slopes.h"
#include "s_sndseq.h"
#include "s_sound.h"
#include "announcer.h"
#include "g_hub.h"
#include "g_snapshot.h"
#include "g_levelexit.h"
#include "statistics.h"
#include "a_lightning.h"
#include "p_sight.h"
#include "sbar.h"
#include "a_keys.h"
#include "t_load.h"
#include "r_interpolate.h"
#include "r_main.h"
#include "r_renderer.h"
#include "stats.h"
#include "textures.h"
#include "sprites.h"

// Static_Init's kinds (its second argument).
enum
{
	Init_Gravity = 0,
	Init_Color = 1,
	Init_Damage = 2,
	Init_SectorLink = 3,
};


CVAR(Bool, dumpspawnedthings, false, 0);
// Makes P_SetupLevel print its load timers, with their names, once the level is ready.
CVAR(Bool, showloadtimes, false, 0);

//==========================================================================
//
// Level arrays
//
//==========================================================================

int numvertexes;
// Replaced during node building: P_SetupLevelNodes deletes this array and takes a new one from the
// node builder. A pointer into the old array taken before that step goes stale, apart from those
// in the lines, which the builder redirects.
vertex_t *vertexes;
int numvertexdatas;
vertexdata_t *vertexdatas;
int numsectors;
// Allocated together with one block of extsector_t. The e member of sector i points to element i
// of that block, so sectors[0].e is the start of the block, and P_FreeLevelData relies on that to
// free it with one delete[].
sector_t *sectors;
// Changes meaning during a binary load. P_LoadSideDefs sets it to the number of SIDEDEFS records,
// CheckLineRecords checks side numbers against that, and P_AllocateSideDefs then replaces it with
// the number of sides the lines really use.
int numsides;
// Holds one entry per line side, not per SIDEDEFS record. Lines that share a record get separate
// sides, so a side's index is not its record number; sidetemp keeps the record number while the
// level loads.
side_t *sides;
int numlines;
line_t *lines;
int numsegs;
seg_t *segs;
glsegextra_t *glsegextras;
int numsubsectors;
subsector_t *subsectors;
int numnodes;
node_t *nodes;
// The game nodes and game subsectors can be the very same arrays as nodes and subsectors, because
// P_SetupLevelNodes just copies the pointers. Code that frees them must compare the pointers
// first, as P_FreeLevelData does, or it would free an array twice.
int numgamesubsectors;
subsector_t *gamesubsectors;
int numgamenodes;
node_t *gamenodes;
int numzones;
// The array belongs to the level but the environments in it do not. P_FloodZones points the
// entries at one shared environment, and P_FreeLevelData deletes the array alone.
ReverbContainer **zones;
int validcount = 1;

// Scratch data for each side while a level loads: its record number, and the special, tag and
// alpha that decide how its texture names are read. P_AllocateSideDefs makes it and P_SetupLevel
// frees it after PO_Init.
sidei_t *sidetemp;
// Gives the place in the LINEDEFS lump of each line in lines. The two differ once a zero-length
// line has been dropped: if record 1 of four is removed, this holds 0, 2, 3.
TArray<int> linemap;
// Asks P_SetupLevelNodes to build nodes instead of using the map's. It is raised by gennodes, by a
// Build map, by a compatibility setting, by a dropped line and by unusable node lumps, and lowered
// again when P_LoadGLNodes succeeds.
bool ForceNodeBuild;
bool hasglnodes;

// Things of both binary formats converted to one form. P_GetPolySpots and the slope makers read
// them after loading, so they must stay until P_SetupLevel clears them at its end.
TArray<FMapThing> MapThingsConverted;
TMap<unsigned, unsigned> MapThingsUserDataIndex;
TArray<FMapThingUserData> MapThingsUserData;

// The next side P_SetSideNum hands out.
static int sidecount;

// The collector marks the object pointers of sectors and sides; the serializer stores pointers
// into the arrays as indices.
namespace
{
	// A missing array is reported as -1, which keeps it apart from an array that exists.
	int SectorCount() { return sectors != nullptr ? numsectors : -1; }
	int SideCount() { return sides != nullptr ? numsides : -1; }

	// Sectors live in a plain array, not in collected objects, so their object pointers have to be
	// marked by hand. An object pointer added to sector_t must be added here too, or the collector
	// could free the object while the sector still points to it.
	void MarkSector(int i)
	{
		sector_t *sec = &sectors[i];
		GC::Mark(sec->SoundTarget);
		GC::Mark(sec->floordata);
		GC::Mark(sec->ceilingdata);
		GC::Mark(sec->lightingdata);
		for (auto &interp : sec->interpolations) GC::Mark(interp);
		GC::Mark(sec->SecActTarget);
		GC::Mark(sec->SkyBoxes[0]);
		GC::Mark(sec->SkyBoxes[1]);
	}

	void MarkSide(int i)
	{
		for (auto &part : sides[i].textures) GC::Mark(part.interpolation);
	}

	const GC::FLevelArrayMarker SectorMarker = { SectorCount, MarkSector, sizeof(sector_t) };
	const GC::FLevelArrayMarker SideMarker = { SideCount, MarkSide, sizeof(side_t) };

	// The functions read the global pointers and counts at the time of the call. The arrays are
	// allocated anew for each level, so addresses stored at registration would be out of date
	// after the first load.
	const FArchiveLevelArray ArchiveSectors = {
		[]() -> void * { return sectors; }, []() -> unsigned { return sectors ? numsectors : 0; }, sizeof(sector_t) };
	const FArchiveLevelArray ArchiveLines = {
		[]() -> void * { return lines; }, []() -> unsigned { return lines ? numlines : 0; }, sizeof(line_t) };
	const FArchiveLevelArray ArchiveVertexes = {
		[]() -> void * { return vertexes; }, []() -> unsigned { return vertexes ? numvertexes : 0; }, sizeof(vertex_t) };
	const FArchiveLevelArray ArchiveSides = {
		[]() -> void * { return sides; }, []() -> unsigned { return sides ? numsides : 0; }, sizeof(side_t) };

	// The single static instance runs this constructor during program start-up, which puts the
	// collector's and the archive's hooks in place before a level is loaded.
	struct FLevelArrayRegistration
	{
		FLevelArrayRegistration()
		{
			GC::SetLevelArrayMarker(GC::LEVEL_Sectors, &SectorMarker);
			GC::SetLevelArrayMarker(GC::LEVEL_Sides, &SideMarker);
			SetArchiveLevelArray(ALA_Sectors, &ArchiveSectors);
			SetArchiveLevelArray(ALA_Lines, &ArchiveLines);
			SetArchiveLevelArray(ALA_Vertexes, &ArchiveVertexes);
			SetArchiveLevelArray(ALA_Sides, &ArchiveSides);
		}
	} LevelArrayRegistration;
}

//==========================================================================
//
// MapData
//
//==========================================================================

MapData::MapData()
{
	// Null readers are what mark a slot as unfilled: Seek, Read and Size test for them, and the
	// destructor deletes the reader of each slot whether it was filled or not.
	memset(MapLumps, 0, sizeof(MapLumps));
	HasBehavior = false;
	Encrypted = false;
	isText = false;
	InWad = false;
	lumpnum = -1;
	file = nullptr;
	resource = nullptr;
}

// The slots' readers and the resource file belong to the map. The file member is merely a second
// pointer to one of the readers, so it is not deleted. Readers made from the resource's lumps go
// before the resource itself.
MapData::~MapData()
{
	for (MapLump &lump : MapLumps)
	{
		delete lump.Reader;
	}
	delete resource;
}

// Makes the slot's reader the current file and rewinds it. For an index out of range or an
// unfilled slot nothing changes, so file may still be the reader of another slot; callers that go
// on to use file directly have to know that the slot is filled.
void MapData::Seek(unsigned int lumpindex)
{
	if (lumpindex < ML_MAX && MapLumps[lumpindex].Reader != nullptr)
	{
		file = MapLumps[lumpindex].Reader;
		file->Seek(0, SEEK_SET);
	}
}

// A negative size means the whole lump, so the buffer must then hold Size(lumpindex) bytes. For an
// unfilled slot the buffer is left as it was.
void MapData::Read(unsigned int lumpindex, void *buffer, int size)
{
	if (lumpindex >= ML_MAX || MapLumps[lumpindex].Reader == nullptr)
	{
		return;
	}
	if (size < 0)
	{
		size = (int)Size(lumpindex);
	}
	Seek(lumpindex);
	file->Read(buffer, size);
}

// An unfilled slot, an index out of range and a reader with no positive length all give 0, so
// loaders can derive record counts from this without testing the slot first.
DWORD MapData::Size(unsigned int lumpindex)
{
	if (lumpindex < ML_MAX && MapLumps[lumpindex].Reader != nullptr)
	{
		long len = MapLumps[lumpindex].Reader->GetLength();
		return len > 0 ? DWORD(len) : 0;
	}
	return 0;
}

// Hashes a fixed set of slots in a fixed order, skipping empty ones. VERTEXES and the node lumps
// are not among them, so a map that differs just there has the same sum. Changing the set or the
// order changes a map's checksum, and data keyed by the old one would no longer match.
void MapData::GetChecksum(BYTE cksum[16])
{
	MD5Context md5;
	auto hash = [&](unsigned slot) {
		DWORD len = Size(slot);
		if (len > 0)
		{
			Seek(slot);
			md5.Update(*file, len);
		}
	};
	if (isText)
	{
		hash(ML_TEXTMAP);
	}
	else
	{
		hash(ML_LABEL);
		hash(ML_THINGS);
		hash(ML_LINEDEFS);
		hash(ML_SIDEDEFS);
		hash(ML_SECTORS);
	}
	if (HasBehavior)
	{
		hash(ML_BEHAVIOR);
	}
	md5.Final(cksum);
}

// Copies the first 8 characters of a lump name into a slot name.
static void SetSlotName(MapData::MapLump &slot, const char *name)
{
	// strncpy writes no terminator for a name of eight characters or more. These eight bytes are
	// all this function sets.
	memset(slot.Name, 0, 8);
	if (name != nullptr)
	{
		strncpy(slot.Name, name, 8);
	}
}

// The 8-character name of an inner lump, as a C string.
static FString InnerLumpName(FResourceLump *lump)
{
	return FString(lump->Name);
}

// Finds the slot of a lump, looking only past lastindex, so lumps must come in table order.
// Optional slots may be skipped; meeting an unmatched required slot gives -2 or an error. A result
// of -1 means no slot fits and nothing required was passed over. After slot 8 (SECTORS), BEHAVIOR
// skips two optional slots and gives 11; after slot 1 (THINGS), SIDEDEFS stops at LINEDEFS with
// -2.
int GetMapIndex(const char *mapname, int lastindex, const char *lumpname, bool needrequired)
{
	// A name's position in this table is its slot number, which callers compare with the ML_
	// constants. The order must therefore stay in step with those constants, and the loop's limit
	// of 12 with the number of entries.
	static const struct
	{
		const char *name;
		bool required;
	} check[] = {
		{ nullptr, true },
		{ "THINGS", true },
		{ "LINEDEFS", true },
		{ "SIDEDEFS", true },
		{ "VERTEXES", true },
		{ "SEGS", false },
		{ "SSECTORS", false },
		{ "NODES", false },
		{ "SECTORS", true },
		{ "REJECT", false },
		{ "BLOCKMAP", false },
		{ "BEHAVIOR", false },
	};

	if (lumpname == nullptr) lumpname = "";
	for (int i = lastindex + 1; i < 12; i++)
	{
		const char *slotname = check[i].name != nullptr ? check[i].name : "";
		if (strncasecmp(lumpname, slotname, 8) == 0)
		{
			return i;
		}
		if (check[i].required)
		{
			if (needrequired)
			{
				I_Error("'%s' not found in %s\n", slotname, mapname);
			}
			return -2;
		}
	}
	return -1;
}

// The lumps ran out with slot lastindex the last one filled: the map is whole only when no
// required slot is left after it. Under needrequired a missing one is the usual error.
static bool MapLumpsComplete(const char *mapname, int lastindex, bool needrequired)
{
	// A negative lastindex means the scan ended at a lump that fits no slot. GetMapIndex gives -1
	// only when no required slot was left, so the map is already known to be whole.
	return lastindex < 0 || GetMapIndex(mapname, lastindex, nullptr, needrequired) != -2;
}

// A text map's lumps after TEXTMAP, up to ENDMAP. name(i) gives the name of the i-th lump after
// TEXTMAP and reader(i) a new reader of it; count is how many lumps there are.
template<class NameFunc, class ReaderFunc>
static void ScanTextMapLumps(MapData *map, const char *mapname, int count, NameFunc name, ReaderFunc reader)
{
	for (int i = 0;; i++)
	{
		// ENDMAP is the only normal way out of this loop. Running out of lumps is an error even
		// when the caller merely checks the map, and P_OpenMapData then frees the half-filled map
		// on the way out.
		if (i >= count)
		{
			I_Error("Invalid map definition for %s", mapname);
		}
		FString lumpname = name(i);
		int index;
		if (lumpname.CompareNoCase("ZNODES") == 0) index = ML_GLZNODES;
		else if (lumpname.CompareNoCase("BLOCKMAP") == 0) index = ML_BLOCKMAP;
		else if (lumpname.CompareNoCase("REJECT") == 0) index = ML_REJECT;
		else if (lumpname.CompareNoCase("DIALOGUE") == 0) index = ML_CONVERSATION;
		else if (lumpname.CompareNoCase("BEHAVIOR") == 0)
		{
			index = ML_BEHAVIOR;
			map->HasBehavior = true;
		}
		else if (lumpname.CompareNoCase("ENDMAP") == 0) return;
		else continue;

		// When a lump name occurs twice the later lump wins; deleting the earlier reader first
		// keeps it from leaking.
		delete map->MapLumps[index].Reader;
		map->MapLumps[index].Reader = reader(i);
		SetSlotName(map->MapLumps[index], lumpname.GetChars());
	}
}

// Fills the slots from an inner WAD holding one map (or a text map). False when a required lump
// is missing under justcheck.
static bool OpenInnerMap(MapData *map, const char *mapname, bool justcheck)
{
	FResourceFile *res = map->resource;
	if (res->LumpCount() == 0)
	{
		return false;
	}
	// The inner WAD's own first lump gives the label, so messages name that label rather than the
	// name the map was opened by.
	FString label = InnerLumpName(res->GetLump(0));
	map->MapLumps[0].Reader = res->GetLump(0)->NewReader();
	SetSlotName(map->MapLumps[0], label.GetChars());

	int index = 0;
	for (uint32_t i = 1; i < res->LumpCount(); i++)
	{
		FString lumpname = InnerLumpName(res->GetLump(i));
		if (i == 1 && lumpname.CompareNoCase("TEXTMAP") == 0)
		{
			map->isText = true;
			map->MapLumps[ML_TEXTMAP].Reader = res->GetLump(i)->NewReader();
			SetSlotName(map->MapLumps[ML_TEXTMAP], "TEXTMAP");
			// The label and TEXTMAP are lumps 0 and 1, so the scan starts at lump 2 with two fewer
			// lumps: in a WAD of five lumps the count is 3 and name(0) is lump 2.
			ScanTextMapLumps(map, label.GetChars(), int(res->LumpCount() - 2),
				[&](int j) { return InnerLumpName(res->GetLump(j + 2)); },
				[&](int j) { return res->GetLump(j + 2)->NewReader(); });
			return true;
		}
		index = GetMapIndex(label.GetChars(), index, lumpname.GetChars(), !justcheck);
		if (index == -2)
		{
			return false;
		}
		// This lump is not part of the map, which ends the scan. The index stays negative, and
		// MapLumpsComplete takes that as a whole map.
		if (index < 0)
		{
			break;
		}
		// This lump does more than hold scripts: its presence makes the loaders read lines and
		// things in the larger record formats (P_LoadLineDefs2, P_LoadThings2) and leave specials
		// untranslated.
		if (index == ML_BEHAVIOR)
		{
			map->HasBehavior = true;
		}
		delete map->MapLumps[index].Reader;
		map->MapLumps[index].Reader = res->GetLump(i)->NewReader();
		SetSlotName(map->MapLumps[index], lumpname.GetChars());
	}
	(void)mapname;
	return MapLumpsComplete(label.GetChars(), index, !justcheck);
}

// The "file:" maps the user named, as given.
static TArray<FString> UserFileMaps;

bool P_IsFileMapName(const char *mapname)
{
	return strncasecmp(mapname, "file:", 5) == 0;
}

// The names must match exactly, including case, although the "file:" prefix itself is recognised
// in either case.
static bool IsUserFileMap(const char *mapname)
{
	for (const FString &name : UserFileMaps)
	{
		if (name.Compare(mapname) == 0)
		{
			return true;
		}
	}
	return false;
}

// Must be called with the same spelling before P_OpenMapData is asked for the file. Names without
// the prefix are ignored and a name already listed is not added again.
void P_AllowFileMap(const char *mapname)
{
	if (P_IsFileMapName(mapname) && !IsUserFileMap(mapname))
	{
		UserFileMaps.Push(mapname);
	}
}

// Chooses where the map comes from, a file on disk, a label lump with its followers, or an
// embedded maps/ file, and fills the slots from it. It returns the map it was given, or null, and
// never deletes it: on failure that is left to P_OpenMapData, whatever has been filled in by then.
static MapData *OpenMapData(MapData *map, const char *mapname, bool justcheck)
{
	if (P_IsFileMapName(mapname))
	{
		if (!IsUserFileMap(mapname))
		{
			if (!justcheck)
			{
				Printf("Refused to open %s: only the user may name a map file on disk\n", mapname);
			}
			return nullptr;
		}
		const char *path = mapname + 5;
		if (!FileExists(path))
		{
			return nullptr;
		}
		map->resource = FResourceFile::OpenResourceFile(path, nullptr, true);
		if (map->resource == nullptr)
		{
			return nullptr;
		}
		map->file = map->resource->GetReader();
		map->lumpnum = -1;
	}
	else
	{
		// Lump names hold at most eight characters, so a longer map name is looked for only by
		// full path.
		int lump_name = strlen(mapname) <= 8 ? Wads.CheckNumForName(mapname) : -1;
		FString fmt;
		fmt.Format("maps/%s.wad", mapname);
		int lump_wad = Wads.CheckNumForFullName(fmt);
		fmt.Format("maps/%s.map", mapname);
		int lump_map = Wads.CheckNumForFullName(fmt);

		// The highest lump number wins, so a map in a file loaded later replaces one loaded
		// earlier, whichever form it has. With the label at lump 40 and the embedded WAD at lump
		// 55, the embedded WAD is opened.
		if (lump_name >= 0 && lump_name > lump_wad && lump_name > lump_map)
		{
			map->lumpnum = lump_name;
			map->InWad = true;

			if (Wads.GetLumpFile(lump_name) != Wads.GetLumpFile(lump_name + 1))
			{
				// The label is the last lump of its file: only a Build map stands alone.
				map->file = map->MapLumps[0].Reader = Wads.ReopenLumpNum(lump_name);
				SetSlotName(map->MapLumps[0], Wads.GetLumpFullName(lump_name));
				return P_IsBuildMap(map) ? map : nullptr;
			}

			map->MapLumps[0].Reader = Wads.ReopenLumpNum(lump_name);
			SetSlotName(map->MapLumps[0], Wads.GetLumpFullName(lump_name));
			map->Encrypted = Wads.IsEncryptedFile(lump_name);
			// In an encrypted file the lumps after the label are not scanned, so the label lump
			// has to be a Build map by itself.
			if (map->Encrypted)
			{
				map->file = map->MapLumps[0].Reader;
				return P_IsBuildMap(map) ? map : nullptr;
			}

			const char *next = Wads.GetLumpFullName(lump_name + 1);
			if (next != nullptr && strcasecmp(next, "TEXTMAP") == 0)
			{
				map->isText = true;
				map->MapLumps[ML_TEXTMAP].Reader = Wads.ReopenLumpNum(lump_name + 1);
				SetSlotName(map->MapLumps[ML_TEXTMAP], "TEXTMAP");
				int first = lump_name + 2;
				ScanTextMapLumps(map, mapname, Wads.GetNumLumps() - first,
					[&](int j) { return FString(Wads.GetLumpFullName(first + j)); },
					[&](int j) { return (FileReader *)Wads.ReopenLumpNum(first + j); });
				return map;
			}

			int index = 0;
			for (int i = 1; lump_name + i < Wads.GetNumLumps(); i++)
			{
				const char *lumpname = Wads.GetLumpFullName(lump_name + i);
				index = GetMapIndex(mapname, index, lumpname, !justcheck);
				if (index == -2)
				{
					return nullptr;
				}
				// The first lump that fits no slot belongs to whatever follows the map in the
				// file, so it ends the map without being an error.
				if (index < 0)
				{
					break;
				}
				if (index == ML_BEHAVIOR)
				{
					map->HasBehavior = true;
				}
				delete map->MapLumps[index].Reader;
				map->MapLumps[index].Reader = Wads.ReopenLumpNum(lump_name + i);
				SetSlotName(map->MapLumps[index], lumpname);
			}
			return MapLumpsComplete(mapname, index, !justcheck) ? map : nullptr;
		}

		int lump = lump_wad > lump_map ? lump_wad : lump_map;
		if (lump < 0)
		{
			return nullptr;
		}
		map->lumpnum = lump;
		map->resource = FResourceFile::OpenResourceFile(Wads.GetLumpFullName(lump), Wads.ReopenLumpNum(lump), true);
		if (map->resource == nullptr)
		{
			return nullptr;
		}
		map->file = map->resource->GetReader();
	}

	// A WAD holding one map, or a single file that can only be a Build map.
	char id[4] = { 0, 0, 0, 0 };
	map->file->Seek(0, SEEK_SET);
	map->file->Read(id, 4);
	if (memcmp(id, "IWAD", 4) == 0 || memcmp(id, "PWAD", 4) == 0)
	{
		return OpenInnerMap(map, mapname, justcheck) ? map : nullptr;
	}
	return P_IsBuildMap(map) ? map : nullptr;
}

// The caller owns the result and must delete it. With justcheck a missing required lump gives null
// instead of an error. Whether opening fails by null or by an exception, the partly filled map and
// its readers are freed here.
MapData *P_OpenMapData(const char *mapname, bool justcheck)
{
	if (mapname == nullptr)
	{
		return nullptr;
	}
	MapData *map = new MapData;
	MapData *result;
	try
	{
		result = OpenMapData(map, mapname, justcheck);
	}
	catch (...)
	{
		delete map;
		throw;
	}
	if (result == nullptr)
	{
		delete map;
	}
	return result;
}

bool P_CheckMapData(const char *mapname)
{
	MapData *map = P_OpenMapData(mapname, true);
	if (map == nullptr)
	{
		return false;
	}
	delete map;
	return true;
}

//==========================================================================
//
// Missing textures
//
//==========================================================================

void SummarizeMissingTextures(const FMissingTextureTracker &missing)
{
	FMissingTextureTracker::ConstIterator it(missing);
	FMissingTextureTracker::ConstPair *pair;
	while (it.NextPair(pair))
	{
		int count = pair->Value.Count;
		// P_SetSectorTexture and SetTexture report the first 20 uses as they happen and go on
		// counting silently, so just the rest is told here: a name used 27 times gives "7 more
		// times".
		if (count > 20)
		{
			Printf("\034GMissing texture '\034I%s\034G' is used %d more times\n", pair->Key.GetChars(), count - 20);
		}
	}
}

// A texture name field of a record as a string of at most 8 characters.
static FString RecordName(const char *name8)
{
	// A name that fills all eight bytes has no terminator in the record, so the length has to be
	// limited here; reading it as a C string would run into the next field.
	return FString(name8, strnlen(name8, 8));
}

//==========================================================================
//
// Vertices, sectors and things
//
//==========================================================================

// Reads a whole lump; the buffer has room for at least one byte so that &data[0] is valid.
static void ReadLump(MapData *map, int slot, TArray<BYTE> &data)
{
	DWORD len = map->Size(slot);
	data.Resize(len > 0 ? len : 1);
	if (len > 0)
	{
		map->Read(slot, &data[0], (int)len);
	}
}

void P_LoadVertexes(MapData *map)
{
	numvertexdatas = 0;
	vertexdatas = nullptr;

	// The division drops an incomplete record at the end of the lump. The other record counts here
	// are found the same way.
	numvertexes = int(map->Size(ML_VERTEXES) / sizeof(mapvertex_t));
	if (numvertexes == 0)
	{
		I_Error("Map has no vertices.\n");
	}
	TArray<BYTE> data;
	ReadLump(map, ML_VERTEXES, data);
	const mapvertex_t *mv = (const mapvertex_t *)&data[0];

	vertexes = new vertex_t[numvertexes];
	for (int i = 0; i < numvertexes; i++)
	{
		// Whole map units become fixed point with 16 fraction bits: 64 is stored as 64 * 65536 =
		// 4194304.
		vertexes[i].x = LittleShort(mv[i].x) * FRACUNIT;
		vertexes[i].y = LittleShort(mv[i].y) * FRACUNIT;
	}
}

// The value 0xff000000 in outsidefog stands for no outside fog. Only the low byte of the special
// is compared, so extra bits kept above it do not hide an outside sector.
bool P_IsOutsideSector(const sector_t *sec)
{
	return level.outsidefog != 0xff000000 &&
		(sec->GetTexture(sector_t::ceiling) == skyflatnum || (sec->special & 0xff) == Sector_Outside);
}

// The two references are the caller's cache. They start as null, and each colour map is looked up
// the first time a sector needs it and reused for the sectors after that, so the caller must keep
// the same two variables for the whole loop.
FDynamicColormap *P_LevelSectorColormap(const sector_t *sec, FDynamicColormap *&outside, FDynamicColormap *&normal)
{
	if (P_IsOutsideSector(sec))
	{
		if (outside == nullptr)
		{
			outside = GetSpecialLights(PalEntry(255, 255, 255), level.outsidefog, 0);
		}
		return outside;
	}
	if (normal == nullptr)
	{
		normal = GetSpecialLights(PalEntry(255, 255, 255), level.fadeto, NormalLight.Desaturate);
	}
	return normal;
}

void P_SetSectorTexture(sector_t *sector, int index, int position, const char *name,
	FMissingTextureTracker &track)
{
	FTextureID texture = TexMan.CheckForTexture(name, TEXUSE_Flat,
		TEXFIND_AcceptOverride | TEXFIND_AnyType);
	if (!texture.Exists())
	{
		// The count goes up even when nothing is printed, because SummarizeMissingTextures needs
		// the full number.
		if (++track[name].Count <= 20)
		{
			Printf("\034GUnknown %s texture '\034I%s\034G' in sector %d\n",
				position == sector_t::ceiling ? "ceiling" : "floor", name, index);
		}
		texture = TexMan.GetDefaultTexture();
	}
	sector->SetTexture(position, texture);
}

static void SetTexture(sector_t *sector, int index, int position, const char *name8,
	FMissingTextureTracker &track)
{
	P_SetSectorTexture(sector, index, position, RecordName(name8), track);
}

void P_LoadSectors(MapData *map, FMissingTextureTracker &missingtex)
{
	numsectors = int(map->Size(ML_SECTORS) / sizeof(mapsector_t));
	if (numsectors == 0)
	{
		// Every side must face a sector; a map without any cannot be played.
		I_Error("Map has no sectors.\n");
	}
	TArray<BYTE> data;
	ReadLump(map, ML_SECTORS, data);
	const mapsector_t *ms = (const mapsector_t *)&data[0];

	sectors = new sector_t[numsectors];
	// This wipes whatever the constructors set, so a field whose starting value is not zero has to
	// be assigned in the loop below.
	memset((void *)sectors, 0, sizeof(sector_t) * numsectors);
	// One block serves all sectors. It must stay a single allocation with sector 0 at its start,
	// since P_FreeLevelData frees it through sectors[0].e.
	extsector_t *ext = new extsector_t[numsectors];
	for (int i = 0; i < numsectors; i++)
	{
		sectors[i].e = &ext[i];
	}

	FDynamicColormap *fogMap = nullptr, *normMap = nullptr;
	for (int i = 0; i < numsectors; i++, ms++)
	{
		sector_t *ss = &sectors[i];
		if (!map->HasBehavior)
		{
			ss->Flags |= SECF_FLOORDROP;
		}
		ss->SetPlaneTexZ(sector_t::floor, LittleShort(ms->floorheight) * FRACUNIT);
		// Floor and ceiling planes get opposite signs, so that each normal points into the sector.
		// A floor at 64 gets -64 and +1 in fixed point, a ceiling at 128 gets +128 and -1. The
		// memset left the sloping parts zero, so both start flat.
		ss->floorplane.d = -ss->GetPlaneTexZ(sector_t::floor);
		ss->floorplane.c = FRACUNIT;
		ss->floorplane.ic = FRACUNIT;
		ss->SetPlaneTexZ(sector_t::ceiling, LittleShort(ms->ceilingheight) * FRACUNIT);
		ss->ceilingplane.d = ss->GetPlaneTexZ(sector_t::ceiling);
		ss->ceilingplane.c = -FRACUNIT;
		ss->ceilingplane.ic = -FRACUNIT;
		SetTexture(ss, i, sector_t::floor, ms->floorpic, missingtex);
		SetTexture(ss, i, sector_t::ceiling, ms->ceilingpic, missingtex);
		ss->lightlevel = LittleShort(ms->lightlevel);
		ss->special = map->HasBehavior ? LittleShort(ms->special) : (short)P_TranslateSectorSpecial(LittleShort(ms->special));
		tagManager.AddSectorTag(i, LittleShort(ms->tag));
		ss->thinglist = nullptr;
		ss->touching_thinglist = nullptr;
		ss->seqType = (level.flags & LEVEL_SNDSEQTOTALCTRL) ? 0 : -1;
		ss->SeqName = NAME_None;
		ss->nextsec = -1;
		ss->prevsec = -1;
		ss->SetAlpha(sector_t::floor, FRACUNIT);
		ss->SetAlpha(sector_t::ceiling, FRACUNIT);
		ss->SetXScale(sector_t::floor, FRACUNIT);
		ss->SetYScale(sector_t::floor, FRACUNIT);
		ss->SetXScale(sector_t::ceiling, FRACUNIT);
		ss->SetYScale(sector_t::ceiling, FRACUNIT);
		ss->heightsec = nullptr;
		ss->gravity = 1.f;
		// Zero is a real zone number, so the cleared memory cannot stand for "no zone yet".
		// P_FloodZones looks for 0xFFFF to find the sectors it has still to number.
		ss->ZoneNumber = 0xFFFF;
		ss->terrainnum[sector_t::floor] = ss->terrainnum[sector_t::ceiling] = -1;
		ss->friction = ORIG_FRICTION;
		ss->movefactor = ORIG_FRICTION_FACTOR;
		ss->sectornum = i;

		// Has to follow the ceiling texture and the special, because P_IsOutsideSector reads both
		// to choose between the two colour maps.
		ss->ColorMap = P_LevelSectorColormap(ss, fogMap, normMap);
	}
}

// Spreads the three skill bits of a record over five: the lowest bit stands for two skills, the
// middle bit for one and the highest for two. Flags of 5 give 1 | 2 | 8 | 16 = 27, and 7 gives 31.
WORD MakeSkill(int flags)
{
	WORD res = 0;
	if (flags & 1) res |= 1 | 2;
	if (flags & 2) res |= 4;
	if (flags & 4) res |= 8 | 16;
	return res;
}

// The defaults every loaded thing starts from.
static void InitMapThing(FMapThing &mti)
{
	memset((void *)&mti, 0, sizeof(mti));
	mti.gravity = FRACUNIT;
	mti.RenderStyle = STYLE_Count;
	mti.alpha = -1;
	mti.health = 1;
	mti.FloatbobPhase = -1;
}

void P_LoadThings(MapData *map)
{
	int numthings = int(map->Size(ML_THINGS) / sizeof(mapthing_t));
	TArray<BYTE> data;
	ReadLump(map, ML_THINGS, data);
	const mapthing_t *mt = (const mapthing_t *)&data[0];

	MapThingsConverted.Resize(numthings);
	for (int i = 0; i < numthings; i++, mt++)
	{
		FMapThing &mti = MapThingsConverted[i];
		InitMapThing(mti);
		// The cast keeps a set top bit from becoming a sign: 0x8001 would otherwise turn negative
		// and set the upper bits of the int as well.
		int options = (WORD)LittleShort(mt->options);
		mti.Conversation = 0;
		mti.SkillFilter = MakeSkill(options);
		mti.ClassFilter = 0xffff;

		// The skill bits are done; the mode bits become flags.
		int flags = options & ~7;
		// The mode flags start switched on and are taken away below, because these records say in
		// which modes a thing is absent, not in which it appears.
		mti.flags = (flags & 0xf) | 0x7e0;
		if (gameinfo.gametype == GAME_Kestel)
		{
			mti.flags &= ~MTF_AMBUSH;
			if (flags & STF_SHADOW) mti.flags |= MTF_SHADOW;
			if (flags & STF_ALTSHADOW) mti.flags |= MTF_ALTSHADOW;
			if (flags & STF_STANDSTILL) mti.flags |= MTF_STANDSTILL;
			if (flags & STF_AMBUSH) mti.flags |= MTF_AMBUSH;
			if (flags & STF_FRIENDLY) mti.flags |= MTF_FRIENDLY;
		}
		else
		{
			// Broken editors set this bit; the mode bits above it then mean nothing.
			if (flags & MTF_BADEDITORCHECK) flags &= 0x1F;
			if (flags & MTF_NOTDM) mti.flags &= ~MTF_DEATHMATCH;
			if (flags & MTF_NOTCOOP) mti.flags &= ~MTF_COOPERATIVE;
			if (flags & MTF_CLASSICFRIENDLY) mti.flags |= MTF_FRIENDLY;
		}
		if (flags & MTF_NOTSINGLE) mti.flags &= ~MTF_SINGLE;

		mti.x = LittleShort(mt->x) * FRACUNIT;
		mti.y = LittleShort(mt->y) * FRACUNIT;
		mti.angle = LittleShort(mt->angle);
		mti.EdNum = LittleShort(mt->type);
		// An editor number without an entry can give null here, which P_GetPolySpots tests for.
		mti.info = TolmEdMap.CheckKey(mti.EdNum);
	}
}

void P_LoadThings2(MapData *map)
{
	int numthings = int(map->Size(ML_THINGS) / sizeof(mapthingext_t));
	TArray<BYTE> data;
	ReadLump(map, ML_THINGS, data);
	const mapthingext_t *mth = (const mapthingext_t *)&data[0];

	MapThingsConverted.Resize(numthings);
	for (int i = 0; i < numthings; i++, mth++)
	{
		FMapThing &mti = MapThingsConverted[i];
		InitMapThing(mti);
		mti.thingid = LittleShort(mth->thingid);
		mti.x = LittleShort(mth->x) * FRACUNIT;
		mti.y = LittleShort(mth->y) * FRACUNIT;
		mti.z = LittleShort(mth->z) * FRACUNIT;
		mti.angle = LittleShort(mth->angle);
		mti.EdNum = LittleShort(mth->type);
		mti.info = TolmEdMap.CheckKey(mti.EdNum);
		// Sixteen bits of flags: a set top bit must not spill into the flags above them.
		mti.flags = (WORD)LittleShort(mth->flags);
		mti.special = mth->special;
		for (int j = 0; j < 5; j++)
		{
			mti.args[j] = mth->args[j];
		}
		// The skill and class bits must be copied to their own fields before the mask below clears
		// them from the flags.
		mti.SkillFilter = MakeSkill(mti.flags);
		mti.ClassFilter = (mti.flags & MTF_CLASS_MASK) >> 5;
		mti.flags &= ~(MTF_SKILLMASK | MTF_CLASS_MASK);
		if (level.flags2 & LEVEL2_SORVUMAPNUMBERED)
		{
			mti.flags &= 0x718;
		}
	}
}

//==========================================================================
//
// Lines and sides
//
//==========================================================================

void P_LoadSideDefs(MapData *map)
{
	// Counts the records and nothing more. They are read in P_LoadSideDefs2, after the lines have
	// settled how many sides there are, which record each uses and which special decides the
	// meaning of its texture names.
	numsides = int(map->Size(ML_SIDEDEFS) / sizeof(mapsidedef_t));
}

// Makes room for count line sides and restarts the numbering that P_SetSideNum continues. It has
// to run after CheckLineRecords, which needs the old record count in numsides, and before the
// first P_SetSideNum, whose limit is the new numsides.
void P_AllocateSideDefs(int count)
{
	delete[] sides;
	sides = new side_t[count];
	memset((void *)sides, 0, sizeof(side_t) * count);

	delete[] sidetemp;
	int tempcount = count > numvertexes ? count : numvertexes;
	sidetemp = new sidei_t[tempcount > 0 ? tempcount : 1];
	for (int i = 0; i < tempcount; i++)
	{
		sidetemp[i].a.special = sidetemp[i].a.tag = 0;
		// SHRT_MIN says that no translucency table was named, which P_FinishLoadingLineDef tests
		// for. The all-ones record number below says that no line has claimed the side, and
		// P_LoadSideDefs2 stops the load on it because it lies past the last record.
		sidetemp[i].a.alpha = SHRT_MIN;
		sidetemp[i].a.map = 0xFFFFFFFF;
	}
	if (count < numsides)
	{
		Printf("Map has %d unused sidedefs\n", numsides - count);
	}
	numsides = count;
	sidecount = 0;
}

void P_SetSideNum(side_t **sidenum_p, WORD sidenum)
{
	if (sidenum == NO_SIDE)
	{
		*sidenum_p = nullptr;
	}
	else if (sidecount < numsides)
	{
		sidetemp[sidecount].a.map = sidenum;
		*sidenum_p = &sides[sidecount++];
	}
	else
	{
		I_Error("%d sidedefs is not enough\n", sidecount);
	}
}

// Derives the line's direction and bounding box from its two vertices. Nothing keeps these fields
// up to date later, so this must be called again when a line's ends change.
void P_AdjustLine(line_t *ld)
{
	vertex_t *v1 = ld->v1;
	vertex_t *v2 = ld->v2;

	ld->dx = v2->x - v1->x;
	ld->dy = v2->y - v1->y;

	if (v1->x < v2->x)
	{
		ld->bbox[BOXLEFT] = v1->x;
		ld->bbox[BOXRIGHT] = v2->x;
	}
	else
	{
		ld->bbox[BOXLEFT] = v2->x;
		ld->bbox[BOXRIGHT] = v1->x;
	}
	if (v1->y < v2->y)
	{
		ld->bbox[BOXBOTTOM] = v1->y;
		ld->bbox[BOXTOP] = v2->y;
	}
	else
	{
		ld->bbox[BOXBOTTOM] = v2->y;
		ld->bbox[BOXTOP] = v1->y;
	}
}

// Gives a line of a map in the larger format its ID, which sits in a different argument for
// different specials. It must run before P_SaveLineSpecial, since one special is used up here and
// the side textures should then be read as plain names.
void P_SetLineID(int i, line_t *ld)
{
	if (level.maptype != MAPTYPE_SORVU)
	{
		return;
	}
	// The value -1 stands for a special that carries no ID; an ID of 0 is still registered.
	int setid = -1;
	switch (ld->special)
	{
	case Line_SetIdentification:
		if (!(level.flags2 & LEVEL2_SORVUMAPNUMBERED))
		{
			// An argument is one byte in these records, so a second argument supplies the high
			// part of the ID: 44 and 1 give 44 + 256 = 300. The argument moved into the flags
			// fills bits from 16 upward, above the 16 bits the record itself holds.
			setid = ld->args[0] + 256 * ld->args[4];
			ld->flags |= ld->args[1] << 16;
		}
		else
		{
			setid = ld->args[0];
		}
		ld->special = 0;
		break;

	case TranslucentLine:
		setid = ld->args[0];
		ld->flags |= ld->args[3] << 16;
		break;

	case Teleport_Line:
	case Scroll_Texture_Model:
		setid = ld->args[0];
		break;

	case Polyobj_StartLine:
		setid = ld->args[3];
		break;

	case Polyobj_ExplicitLine:
		setid = ld->args[4];
		break;

	case Plane_Align:
		setid = ld->args[2];
		break;

	case Static_Init:
		// The ID argument counts just for the sector link form; the other forms of this special
		// leave the line without an ID here.
		if (ld->args[1] == Init_SectorLink) setid = ld->args[0];
		break;
	}
	if (setid != -1)
	{
		tagManager.AddLineID(i, setid);
	}
}

// Keeps the special and first argument where P_ProcessSideTextures can get them, since a side has
// no link to its line until P_FinishLoadingLineDef. Just the first side receives them; the second
// keeps special 0, so its names are read as ordinary textures.
void P_SaveLineSpecial(line_t *ld)
{
	if (ld->sidedef[0] == nullptr)
	{
		return;
	}
	int sidenum = int(ld->sidedef[0] - sides);
	// Static_Init other than the colour form keeps its textures as textures.
	if (ld->special == Static_Init && ld->args[1] != Init_Color)
	{
		sidetemp[sidenum].a.special = 0;
	}
	else
	{
		sidetemp[sidenum].a.special = (SWORD)ld->special;
	}
	sidetemp[sidenum].a.tag = (SWORD)ld->args[0];
}

// The map-wide line flags of the map definition.
static void ApplyLevelLineFlags(line_t *ld)
{
	if (level.flags2 & LEVEL2_CLIPMIDTEX) ld->flags |= ML_CLIP_MIDTEX;
	if (level.flags2 & LEVEL2_WRAPMIDTEX) ld->flags |= ML_WRAP_MIDTEX;
	if (level.flags2 & LEVEL2_CHECKSWITCHRANGE) ld->flags |= ML_CHECKSWITCHRANGE;
}

// The first pass over the line records of either format: zero-length lines are removed (the
// later records move down), bad vertex and side indices stop the load. Returns the number of
// line sides, and fills linemap.
template<class LineRecord>
static int CheckLineRecords(LineRecord *records, int &count)
{
	int sidesneeded = 0;
	int skipped = 0;
	int sidedefcount = numsides;	// records in SIDEDEFS
	linemap.Resize(count);
	// The index moves on only after a record is kept. After a removal the next record has slid
	// into the same place and must be checked there.
	for (int i = 0; i < count;)
	{
		LineRecord *mld = &records[i];
		unsigned v1 = (WORD)LittleShort(mld->v1);
		unsigned v2 = (WORD)LittleShort(mld->v2);

		if (v1 >= (unsigned)numvertexes || v2 >= (unsigned)numvertexes)
		{
			I_Error("Line %d has invalid vertices: %d and/or %d.\nThe map only contains %d vertices.",
				i + skipped, v1, v2, numvertexes);
		}
		else if (v1 == v2 || (vertexes[v1].x == vertexes[v2].x && vertexes[v1].y == vertexes[v2].y))
		{
			Printf("Removing 0-length line %d\n", i + skipped);
			// Closes the gap: with 10 records and i at 3, the 6 records after it move down by one.
			// The count is the caller's variable, so the caller sees the reduced number.
			memmove(mld, mld + 1, sizeof(*mld) * (count - i - 1));
			// Nodes stored with the map refer to lines by their old numbers, which no longer hold
			// after a removal.
			ForceNodeBuild = true;
			skipped++;
			count--;
		}
		else
		{
			if ((WORD)LittleShort(mld->sidenum[0]) == NO_SIDE)
			{
				Printf("Line %d has no first side.\n", i);
				// The record itself is changed because SetLineEnds reads it again later. The
				// replacement 0 goes through the range check below like any other number, so a map
				// without side records still stops there.
				mld->sidenum[0] = 0;
			}
			unsigned s0 = (WORD)LittleShort(mld->sidenum[0]);
			unsigned s1 = (WORD)LittleShort(mld->sidenum[1]);
			// A side record that does not exist cannot be read.
			if (s0 >= (unsigned)sidedefcount || (s1 != NO_SIDE && s1 >= (unsigned)sidedefcount))
			{
				I_Error("Line %d has invalid sidedefs: %d and/or %d.\nThe map only contains %d sidedefs.",
					i + skipped, s0, s1 == NO_SIDE ? -1 : int(s1), sidedefcount);
			}
			sidesneeded++;
			if (s1 != NO_SIDE)
			{
				sidesneeded++;
			}
			linemap[i] = i + skipped;
			i++;
		}
	}
	linemap.Resize(count);
	return sidesneeded;
}

// Reads the line records of either format into data, drops the zero-length lines, makes room for
// the line sides and gives numlines zeroed lines. Returns the records that remain.
template<class LineRecord>
static LineRecord *StartLineDefs(MapData *map, TArray<BYTE> &data)
{
	int count = int(map->Size(ML_LINEDEFS) / sizeof(LineRecord));
	ReadLump(map, ML_LINEDEFS, data);
	// The records stay inside data, so the returned pointer is good only as long as the caller
	// keeps that array unchanged.
	LineRecord *records = (LineRecord *)&data[0];

	int sidesneeded = CheckLineRecords(records, count);
	numlines = count;
	P_AllocateSideDefs(sidesneeded);

	delete[] lines;
	// At least one element is allocated, so lines is not null for a loaded map even when no line
	// is left.
	lines = new line_t[numlines > 0 ? numlines : 1];
	memset((void *)lines, 0, sizeof(line_t) * (numlines > 0 ? numlines : 1));
	return records;
}

// Sets a line's vertices and side numbers from a record of either format (CheckLineRecords has
// checked them), then the fields P_AdjustLine derives from them.
template<class LineRecord>
static void SetLineEnds(line_t *ld, const LineRecord *mld)
{
	// Vertex numbers are unsigned 16-bit values. Without the cast, 40000 would be read as -25536
	// and index in front of the array.
	ld->v1 = &vertexes[(WORD)LittleShort(mld->v1)];
	ld->v2 = &vertexes[(WORD)LittleShort(mld->v2)];

	P_SetSideNum(&ld->sidedef[0], LittleShort(mld->sidenum[0]));
	P_SetSideNum(&ld->sidedef[1], LittleShort(mld->sidenum[1]));

	// Needs both vertices to be set, so it stays at the end.
	P_AdjustLine(ld);
}

void P_LoadLineDefs(MapData *map)
{
	TArray<BYTE> data;
	maplinedef_t *records = StartLineDefs<maplinedef_t>(map, data);

	for (int i = 0; i < numlines; i++)
	{
		line_t *ld = &lines[i];
		maplinedef_t *mld = &records[i];

		ld->Alpha = FRACUNIT;
		P_TranslateLineDef(ld, mld, i);

		SetLineEnds(ld, mld);
		// Needs the translated special and the first side's pointer, so it comes after both
		// P_TranslateLineDef and SetLineEnds.
		P_SaveLineSpecial(ld);
		ApplyLevelLineFlags(ld);
	}
}

void P_LoadLineDefs2(MapData *map)
{
	TArray<BYTE> data;
	maplinedef2_t *records = StartLineDefs<maplinedef2_t>(map, data);

	for (int i = 0; i < numlines; i++)
	{
		line_t *ld = &lines[i];
		maplinedef2_t *mld = &records[i];

		for (int j = 0; j < 5; j++)
		{
			ld->args[j] = mld->args[j];
		}
		ld->flags = (WORD)LittleShort(mld->flags);
		ld->special = mld->special;
		ld->Alpha = FRACUNIT;

		SetLineEnds(ld, mld);
		P_SetLineID(i, ld);
		P_SaveLineSpecial(ld);
		ApplyLevelLineFlags(ld);

		// Any cross and impact both mean: a projectile hits or crosses it.
		ld->activation = 1 << GET_SPAC(ld->flags);
		if (ld->activation == SPAC_AnyCross || ld->activation == SPAC_Impact)
		{
			ld->activation = SPAC_Impact | SPAC_PCross;
		}
		// The activation number now exists as one bit in activation, as with number 3 becoming 1
		// << 3 = 8, so its field is taken out of the flags.
		ld->flags &= ~ML_SPAC_MASK;
	}
}

// Wall texture rule: a name that is not found is counted, reported for every line side that is
// this side (at most 20 times per name), and the default texture is used.
static void SetTexture(side_t *side, int position, const char *name, FMissingTextureTracker &track)
{
	static const char *positionnames[] = { "top", "middle", "bottom" };
	static const char *sidenames[] = { "first", "second" };

	FTextureID texture = TexMan.CheckForTexture(name, TEXUSE_Wall,
		TEXFIND_AcceptOverride | TEXFIND_AnyType);
	if (!texture.Exists())
	{
		if (++track[name].Count <= 20)
		{
			// The side has no link to its line at this stage, so the lines are searched for it.
			// The limit of 20 reports per name also limits how often this search runs.
			for (int i = 0; i < numlines; i++)
			{
				for (int j = 0; j < 2; j++)
				{
					if (lines[i].sidedef[j] == side)
					{
						Printf("\034GUnknown %s texture '\034I%s\034G' on %s side of linedef %d\n",
							positionnames[position], name, sidenames[j], i);
					}
				}
			}
		}
		texture = TexMan.GetDefaultTexture();
	}
	side->SetTexture(position, texture);
}

// Colour-map rule of height transfers: a colour-map name, a wall texture, or a blend colour
// written in hexadecimal.
static void SetTexture(side_t *side, int position, DWORD *blend, const char *name)
{
	FTextureID texture;
	// A colour-map name is tried first, then a wall texture, then a hexadecimal number. Unless it
	// is a texture the wall itself shows nothing. strtoul stops at the first character that is no
	// hexadecimal digit, so "80FF0000" gives 0x80FF0000 and a name starting with another letter
	// gives a blend of 0.
	if ((*blend = R_ColormapNumForName(name)) == 0)
	{
		texture = TexMan.CheckForTexture(name, TEXUSE_Wall,
			TEXFIND_AcceptOverride | TEXFIND_AnyType);
		if (!texture.Exists())
		{
			char name2[9];
			strncpy(name2, name, 8);
			name2[8] = 0;
			*blend = strtoul(name2, nullptr, 16);
			texture = FNullTextureID();
		}
		else
		{
			*blend = 0;
		}
	}
	else
	{
		texture = FNullTextureID();
	}
	side->SetTexture(position, texture);
}

// Colour rule of the colour form of Static_Init: a wall texture, or a colour written as 2 to 6
// hexadecimal digits, or as #RRGGBB with an optional intensity letter (light colours need one).
static void SetTextureNoErr(side_t *side, int position, DWORD *color, const char *name, bool *validcolor, bool isFog)
{
	*validcolor = false;
	FTextureID texture = TexMan.CheckForTexture(name, TEXUSE_Wall,
		TEXFIND_AcceptOverride | TEXFIND_AnyType);
	if (!texture.Exists())
	{
		texture = FNullTextureID();
		if (*name != '#')
		{
			// The stop pointer shows whether the entire name was read as a number and how long it
			// was. "FF" and "00FF80" are accepted; "F" is too short and "FFG" stops before its
			// end.
			char *stop;
			*color = strtoul(name, &stop, 16);
			*validcolor = (*stop == 0) && (stop >= name + 2) && (stop <= name + 6);
		}
		else
		{
			size_t l = strlen(name);
			if (l >= 7)
			{
				char name2[8];
				strncpy(name2, name + 1, 7);
				name2[7] = 0;
				for (int i = 0; i < 6; i++)
				{
					if (!isxdigit((unsigned char)name2[i])) name2[i] = '0';
				}
				// The eighth character gives the intensity from 'a' for 0 to 'z' for 25, and a
				// character outside that range is limited to the nearer end.
				int factor = l == 7 ? 0 : tolower((unsigned char)name[7]) - 'a';
				factor = factor < 0 ? 0 : factor > 25 ? 25 : factor;
				// The string is read from the back and shortened each time, so that each strtol
				// sees two digits. "#FF8000" gives blue 0x00, then green 0x80, then red 0xFF.
				name2[6] = 0;
				int blue = (int)strtol(name2 + 4, nullptr, 16);
				name2[4] = 0;
				int green = (int)strtol(name2 + 2, nullptr, 16);
				name2[2] = 0;
				int red = (int)strtol(name2, nullptr, 16);

				if (!isFog)
				{
					// A light colour without an intensity letter, or with 'a', is not a valid
					// colour: the caller's value stays and validcolor remains false.
					if (factor == 0)
					{
						side->SetTexture(position, texture);
						return;
					}
					// Brings the 0 to 25 range up to 0 to 255: 'm' is 12, and 12 * 255 / 25 gives
					// 122.
					factor = factor * 255 / 25;
				}
				else
				{
					factor = 0;
				}
				*color = DWORD(PalEntry(BYTE(factor), BYTE(red), BYTE(green), BYTE(blue)));
				*validcolor = true;
			}
		}
	}
	side->SetTexture(position, texture);
}

// Samples a table of 256 by 256 palette indices at black against white and at white against black,
// so the lump must be 65536 bytes long, which P_ProcessSideTextures checks. The red part of the
// first result is the amount: 128 is reported as 50%. Full red in the second means additive
// blending, returned as a negative amount, which P_FinishLoadingLineDef turns back into a flag.
int P_DetermineTranslucency(int lumpnum)
{
	FWadLump tranmap = Wads.OpenLumpNum(lumpnum);
	BYTE index = 0;

	tranmap.Seek(GPalette.NearestBlack * 256 + GPalette.NearestWhite, SEEK_SET);
	tranmap.Read(&index, 1);
	PalEntry newcolor = GPalette.Entries[GPalette.IndexRemap[index]];

	index = 0;
	tranmap.Seek(GPalette.NearestWhite * 256 + GPalette.NearestBlack, SEEK_SET);
	tranmap.Read(&index, 1);
	PalEntry newcolor2 = GPalette.Entries[GPalette.IndexRemap[index]];

	FString lumpname;
	Wads.GetLumpName(lumpname, lumpnum);
	int red = newcolor.GetRed();
	if (newcolor2.GetRed() == 255)
	{
		DPrintf("%s appears to be additive translucency %d (%d%%)\n", lumpname.GetChars(), red, red * 100 / 255);
		return -red;
	}
	DPrintf("%s appears to be translucency %d (%d%%)\n", lumpname.GetChars(), red, red * 100 / 255);
	return red;
}

// The line's special decides whether the three names of a side are textures, colour maps, colours,
// an alpha value or a translucency table. The sector may be null when the side record names a bad
// one; Transfer_Heights is the case that uses it, and it then leaves the side's textures unset.
void P_ProcessSideTextures(bool checktranmap, side_t *sd, sector_t *sec, intmapsidedef_t *msd,
	int special, int tag, short *alpha, FMissingTextureTracker &missingtex)
{
	switch (special)
	{
	case Transfer_Heights:
		if (sec != nullptr)
		{
			SetTexture(sd, side_t::bottom, &sec->bottommap, msd->bottomtexture);
			SetTexture(sd, side_t::mid, &sec->midmap, msd->midtexture);
			SetTexture(sd, side_t::top, &sec->topmap, msd->toptexture);
		}
		break;

	case Static_Init:
	{
		DWORD color = 0xffffff, fog = 0;
		bool colorgood, foggood;
		SetTextureNoErr(sd, side_t::bottom, &fog, msd->bottomtexture, &foggood, true);
		SetTextureNoErr(sd, side_t::top, &color, msd->toptexture, &colorgood, false);
		SetTexture(sd, side_t::mid, msd->midtexture, missingtex);

		if (colorgood || foggood)
		{
			FDynamicColormap *colormap = nullptr;
			for (int s = 0; s < numsectors; s++)
			{
				// Tag 0 here means the sectors that have no tag at all, not all sectors.
				bool tagged = tag == 0 ? !tagManager.SectorHasTags(s) : tagManager.SectorHasTag(s, tag);
				if (!tagged)
				{
					continue;
				}
				// A colour given alone keeps each sector's own fade, and a fog given alone keeps
				// its colour. This reads the sector's present colour map, so the sectors must have
				// been loaded first.
				if (!colorgood) color = sectors[s].ColorMap->Color;
				if (!foggood) fog = sectors[s].ColorMap->Fade;
				// The last colour map is used again while the wanted values stay the same, which
				// spares a lookup for most runs of equal sectors.
				if (colormap == nullptr || colormap->Color.d != (color & 0xffffff) ||
					colormap->Fade.d != (fog & 0xffffff) || colormap->Desaturate != 0)
				{
					colormap = GetSpecialLights(color, fog, 0);
				}
				sectors[s].ColorMap = colormap;
			}
		}
		break;
	}

	case Sector_Set3DFloor:
		if (msd->toptexture[0] == '#')
		{
			// The top texture slot carries the 3D floor's alpha, negated; a number past the range
			// saturates rather than wrapping into a texture number.
			int amount = ClampedDigits(msd->toptexture.GetChars() + 1);
			// The lower limit is -INT32_MAX because the most negative int has no positive
			// counterpart and negating it would overflow. An amount of 128 is stored as -128.
			sd->SetTexture(side_t::top, FSetTextureID(-(amount < -INT32_MAX ? -INT32_MAX : amount)));
		}
		else
		{
			SetTexture(sd, side_t::top, msd->toptexture, missingtex);
		}
		SetTexture(sd, side_t::mid, msd->midtexture, missingtex);
		SetTexture(sd, side_t::bottom, msd->bottomtexture, missingtex);
		break;

	case TranslucentLine:
		if (checktranmap)
		{
			int lumpnum;
			if (msd->midtexture.CompareNoCase("TRANMAP") == 0)
			{
				// The line's own arguments give the amount.
				sd->SetTexture(side_t::mid, FNullTextureID());
			}
			else if ((lumpnum = Wads.CheckNumForName(msd->midtexture)) > 0 && Wads.LumpLength(lumpnum) == 65536)
			{
				*alpha = (short)P_DetermineTranslucency(lumpnum);
				// The name meant a table and not a picture, so nothing is drawn. The amount has
				// gone into the side's sidetemp entry, where P_FinishLoadingLineDefs picks it up.
				sd->SetTexture(side_t::mid, FNullTextureID());
			}
			else
			{
				SetTexture(sd, side_t::mid, msd->midtexture, missingtex);
			}
			SetTexture(sd, side_t::top, msd->toptexture, missingtex);
			SetTexture(sd, side_t::bottom, msd->bottomtexture, missingtex);
			break;
		}
		// A map with a script lump has no translucency tables.
		[[fallthrough]];

	default:
		SetTexture(sd, side_t::mid, msd->midtexture, missingtex);
		SetTexture(sd, side_t::top, msd->toptexture, missingtex);
		SetTexture(sd, side_t::bottom, msd->bottomtexture, missingtex);
		break;
	}
}

// The second pass over the side records. It depends on the line loaders, which have chosen the
// record, special and tag of each side, and on P_LoadSectors. One record may fill several sides.
void P_LoadSideDefs2(MapData *map, FMissingTextureTracker &missingtex)
{
	// The records are counted afresh because numsides now holds the number of sides, which can be
	// larger or smaller.
	int records = int(map->Size(ML_SIDEDEFS) / sizeof(mapsidedef_t));
	TArray<BYTE> data;
	ReadLump(map, ML_SIDEDEFS, data);
	mapsidedef_t *msdbase = (mapsidedef_t *)&data[0];

	for (int i = 0; i < numsides; i++)
	{
		DWORD r = sidetemp[i].a.map;
		if (r >= (DWORD)records)
		{
			// The line loaders check every side index; a side no line made is a caller's error.
			I_Error("Side %d has no sidedef record\n", i);
		}
		mapsidedef_t *msd = &msdbase[r];
		side_t *sd = &sides[i];

		// The fourth game's laser walls are drawn too low; each side made from such a record
		// raises the record again.
		if (gameinfo.gametype == GAME_Kestel && memcmp(msd->midtexture, "LASERB01", 8) == 0)
		{
			msd->rowoffset = LittleShort(short(LittleShort(msd->rowoffset) + 102));
		}

		sd->SetTextureXOffset(LittleShort(msd->textureoffset) * FRACUNIT);
		sd->SetTextureYOffset(LittleShort(msd->rowoffset) * FRACUNIT);
		sd->SetTextureXScale(FRACUNIT);
		sd->SetTextureYScale(FRACUNIT);
		sd->linedef = nullptr;
		sd->Flags = 0;
		sd->Index = i;

		sector_t *sec;
		short secnum = LittleShort(msd->sector);
		if (secnum < 0 || secnum >= numsectors)
		{
			// The map still loads: the side keeps a null sector, and P_FinishLoadingLineDef
			// reports the line if this is its first side. Code that follows a side to its sector
			// has to allow for null.
			Printf(PRINT_HIGH, "Sidedef %d has a bad sector\n", i);
			sd->sector = sec = nullptr;
		}
		else
		{
			sd->sector = sec = &sectors[secnum];
		}

		intmapsidedef_t imsd;
		imsd.toptexture = RecordName(msd->toptexture);
		imsd.midtexture = RecordName(msd->midtexture);
		imsd.bottomtexture = RecordName(msd->bottomtexture);
		P_ProcessSideTextures(!map->HasBehavior, sd, sec, &imsd, sidetemp[i].a.special,
			sidetemp[i].a.tag, &sidetemp[i].a.alpha, missingtex);
	}
}

// Completes a line once its sides have their sectors, so it must come after the sides are loaded.
// The alpha argument is SHRT_MIN when no translucency table was given, otherwise the amount,
// negative for additive blending.
void P_FinishLoadingLineDef(line_t *ld, int alpha)
{
	bool additive = false;

	ld->frontsector = ld->sidedef[0] != nullptr ? ld->sidedef[0]->sector : nullptr;
	ld->backsector = ld->sidedef[1] != nullptr ? ld->sidedef[1]->sector : nullptr;
	// Two coordinates at opposite ends of the map can lie further apart than a 32-bit fixed-point
	// number can hold, so the difference is taken in doubles.
	double dx = double(ld->v2->x) - double(ld->v1->x);
	double dy = double(ld->v2->y) - double(ld->v1->y);
	int linenum = int(ld - lines);

	if (ld->frontsector == nullptr)
	{
		// Names the line by its place in the lump, which is what a map editor shows. If linemap
		// does not cover the line, the index itself is used.
		int lumpline = linenum >= 0 && linenum < (int)linemap.Size() ? linemap[linenum] : linenum;
		Printf("Line %d has no front sector\n", lumpline);
	}

	// The length in map units, for texture alignment.
	int len = xs_RoundToInt(sqrt(dx * dx + dy * dy) / FRACUNIT);
	for (int j = 0; j < 2; j++)
	{
		if (ld->sidedef[j] != nullptr)
		{
			ld->sidedef[j]->linedef = ld;
			// A line running 48 units across and 64 up gets a length of 80.
			ld->sidedef[j]->TexelLength = WORD(len);
		}
	}

	if (ld->special == TranslucentLine)
	{
		// Without a table the line's own arguments supply the amount and the additive switch. With
		// one, the sign of the amount carries that switch.
		if (alpha == SHRT_MIN)
		{
			alpha = ld->args[1];
			additive = !!ld->args[2];
		}
		else if (alpha < 0)
		{
			alpha = -alpha;
			additive = true;
		}

		// A text map's arguments are not bytes: beyond 0 to 255 the scaled amount would overflow.
		alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
		// Turns 0 to 255 into 0 to FRACUNIT, so 255 is fully opaque and 128 is about half.
		alpha = Scale(alpha, FRACUNIT, 255);
		// A first argument of 0 means this line alone. Otherwise the lines with that ID are
		// changed; in a map with a script lump P_SetLineID has already given this line the same
		// ID, so it is among them.
		if (ld->args[0] == 0)
		{
			ld->Alpha = alpha;
			if (additive)
			{
				ld->flags |= ML_ADDTRANS;
			}
		}
		else
		{
			for (int j = 0; j < numlines; j++)
			{
				if (tagManager.LineHasID(j, ld->args[0]))
				{
					lines[j].Alpha = alpha;
					if (additive)
					{
						lines[j].flags |= ML_ADDTRANS;
					}
				}
			}
		}
		// The special has done its work at load time and must not remain as something to trigger
		// during play.
		ld->special = 0;
	}
}

void P_FinishLoadingLineDefs()
{
	for (int i = 0; i < numlines; i++)
	{
		line_t *ld = &lines[i];
		// The first side's entry alone counts, matching P_SaveLineSpecial. A line without a first
		// side is treated as having no table.
		int alpha = ld->sidedef[0] != nullptr ? sidetemp[ld->sidedef[0] - sides].a.alpha : SHRT_MIN;
		P_FinishLoadingLineDef(ld, alpha);
	}
}

//==========================================================================
//
// Sound zones, the script lump and polyobject spots
//
//==========================================================================

void P_FloodZone(sector_t *sec, int zonenum)
{
	// An explicit stack: a large open area would otherwise recurse once per sector.
	TArray<sector_t *> pending;
	pending.Push(sec);
	while (pending.Size() > 0)
	{
		sector_t *cur;
		pending.Pop(cur);
		// A sector is marked when it is taken off the stack, not when it is put on, so it can be
		// on the stack several times. This test drops the repeats.
		if (cur->ZoneNumber == WORD(zonenum))
		{
			continue;
		}
		cur->ZoneNumber = WORD(zonenum);
		for (int i = 0; i < cur->linecount; ++i)
		{
			line_t *check = cur->lines[i];
			if (check->sidedef[1] == nullptr || (check->flags & ML_ZONEBOUNDARY))
			{
				continue;
			}
			// Takes the sector on the far side of the line. For a line with the same sector on
			// both sides this is cur itself, which already has the number and is not pushed.
			sector_t *other = check->frontsector == cur ? check->backsector : check->frontsector;
			if (other != nullptr && other->ZoneNumber != WORD(zonenum))
			{
				pending.Push(other);
			}
		}
	}
}

// Starts a new zone at each sector that has no number yet, and P_FloodZone spreads it. Three areas
// cut off from each other get 0, 1 and 2, and numzones is 3. It walks the line lists of the
// sectors, so P_SetupLevel calls it after P_GroupLines.
void P_FloodZones()
{
	int z = 0;
	for (int i = 0; i < numsectors; ++i)
	{
		if (sectors[i].ZoneNumber == 0xFFFF)
		{
			// Zone numbers are 16 bits and 0xFFFF means none: the areas past the last number
			// share it.
			P_FloodZone(&sectors[i], z < 0xFFFE ? z : 0xFFFE);
			if (z < 0xFFFF)
			{
				z++;
			}
		}
	}
	delete[] zones;
	numzones = z;
	zones = new ReverbContainer *[z > 0 ? z : 1];

	ReverbContainer *reverb = S_FindEnvironment(level.DefaultEnvironment);
	if (reverb == nullptr)
	{
		Printf("Sound environment %d, %d not found\n", level.DefaultEnvironment >> 8, level.DefaultEnvironment & 255);
		reverb = DefaultEnvironments[0];
	}
	for (int i = 0; i < z; ++i)
	{
		zones[i] = reverb;
	}
}

void P_LoadBehavior(MapData *map)
{
	// Seek makes the slot's reader the current file, and that is the file handed to the script
	// loader. If a module turns out bad all modules are unloaded, so the map goes on without
	// scripts instead of failing to load.
	map->Seek(ML_BEHAVIOR);
	FBehavior::StaticLoadModule(-1, map->file, (int)map->Size(ML_BEHAVIOR));
	if (!FBehavior::StaticCheckAllGood())
	{
		Printf("ACS scripts unloaded.\n");
		FBehavior::StaticUnloadModules();
	}
}

void P_GetPolySpots(MapData *map, TArray<FNodeBuilder::FPolyStart> &spots, TArray<FNodeBuilder::FPolyStart> &anchors)
{
	if (!map->HasBehavior)
	{
		return;
	}
	for (unsigned int i = 0; i < MapThingsConverted.Size(); ++i)
	{
		const FMapThing &mt = MapThingsConverted[i];
		const FTolmEdEntry *mentry = mt.info;
		// The range test needs the polyobject kinds to stay next to each other in the enumeration,
		// with the anchor first and the hurting spot last. Entries that spawn an actor type are
		// not polyobject markers, whatever their Special holds.
		if (mentry != nullptr && mentry->Type == nullptr &&
			mentry->Special >= SMT_PolyAnchor && mentry->Special <= SMT_PolySpawnHurt)
		{
			FNodeBuilder::FPolyStart newvert;
			newvert.x = mt.x;
			newvert.y = mt.y;
			// For these things the angle field holds the polyobject's number, not a direction.
			newvert.polynum = mt.angle;
			if (mentry->Special == SMT_PolyAnchor)
			{
				anchors.Push(newvert);
			}
			else
			{
				spots.Push(newvert);
			}
		}
	}
}

//==========================================================================
//
// The loading driver and freeing
//
//==========================================================================

// The geometry and things of an opened map, binary or text, with its missing textures summed up.
// The callers have chosen the map format and the compatibility settings.
static void LoadMapGeometry(MapData *map, cycle_t *times)
{
	// The steps below depend on each other. Lines need the vertices and the count of side records;
	// the second side pass needs the sectors and what the lines left in sidetemp; finishing the
	// lines needs the sides' sectors. Moving one of them ahead of its sources would use arrays
	// that are null or not yet filled.
	FMissingTextureTracker missingtex;
	if (map->isText)
	{
		times[0].Clock();
		P_ParseTextMap(map, missingtex);
		times[0].Unclock();
	}
	else
	{
		times[0].Clock();
		P_LoadVertexes(map);
		times[0].Unclock();
		times[1].Clock();
		P_LoadSectors(map, missingtex);
		times[1].Unclock();
		times[2].Clock();
		P_LoadSideDefs(map);
		times[2].Unclock();
		times[3].Clock();
		if (map->HasBehavior)
		{
			P_LoadLineDefs2(map);
		}
		else
		{
			P_LoadLineDefs(map);
		}
		times[3].Unclock();
		times[4].Clock();
		P_LoadSideDefs2(map, missingtex);
		times[4].Unclock();
		times[5].Clock();
		P_FinishLoadingLineDefs();
		times[5].Unclock();
		if (map->HasBehavior)
		{
			P_LoadThings2(map);
		}
		else
		{
			P_LoadThings(map);
		}
		// The edits name lines, sectors and things by their place in the binary lumps; a text
		// map gets only the flags of its entry.
		SetCompatibilityParams();
	}
	SummarizeMissingTextures(missingtex);
}

static void ClearMapThings()
{
	MapThingsConverted.Clear();
	MapThingsUserDataIndex.Clear();
	MapThingsUserData.Clear();
}

static void StartGeometryLoad(MapData *map)
{
	level.lumpnum = map->lumpnum;
	ClearMapThings();
	linemap.Clear();
	// Camera textures point at the old level's viewpoints.
	FCanvasTextureInfo::EmptyList();
	P_ClearTXMFKeys();
	CheckCompatibility(map);
}

// Loads just the geometry and things, without nodes, blockmap or spawning. The old level must have
// been freed first, since P_LoadVertexes and P_LoadSectors allocate their arrays without deleting
// earlier ones.
void P_LoadBinaryMap(MapData *map)
{
	cycle_t times[6];
	// Set before the geometry is loaded because P_SetLineID reads it to decide whether the lines
	// carry IDs in their arguments.
	level.maptype = map->HasBehavior ? MAPTYPE_SORVU : MAPTYPE_TOLM;
	StartGeometryLoad(map);
	LoadMapGeometry(map, times);
}

void P_LoadTextMap(MapData *map)
{
	cycle_t times[6];
	level.maptype = MAPTYPE_TXMF;
	StartGeometryLoad(map);
	LoadMapGeometry(map, times);
}

// Frees things before what they point to: interpolations, sequences, thinkers and polyobjects go
// while the sectors, lines and sides still exist. Pointers are set to null and counts to 0 as the
// arrays go, so a second call finds nothing left to free.
void P_FreeLevelData()
{
	interpolator.ClearInterpolations();
	if (Renderer != nullptr)
	{
		Renderer->CleanLevelData();
	}
	// A running sequence names its sector or polyobject, both freed below; no stop sound plays.
	SN_StopAllSequences();
	DThinker::DestroyAllThinkers();
	// The polyobjects' subsector links point into the subsectors freed below.
	PO_FreeLevel();
	tagManager.Clear();
	level.total_monsters = level.total_items = level.total_secrets = 0;
	level.killed_monsters = level.found_items = level.found_secrets = 0;
	FBehavior::StaticUnloadModules();

	delete[] vertexes;
	vertexes = nullptr;
	numvertexes = 0;
	delete[] vertexdatas;
	vertexdatas = nullptr;
	numvertexdatas = 0;
	delete[] glsegextras;
	glsegextras = nullptr;

	if (sectors != nullptr)
	{
		if (numsectors > 0)
		{
			// The first sector's pointer is the start of the block shared by all sectors, so this
			// one delete[] frees it. It has to happen before the sectors themselves go.
			delete[] sectors[0].e;
		}
		delete[] sectors;
		sectors = nullptr;
	}
	numsectors = 0;

	// These may be the same arrays as nodes and subsectors, which P_DiscardNodes takes care of
	// below; only separate ones are deleted here.
	if (gamenodes != nullptr && gamenodes != nodes)
	{
		delete[] gamenodes;
	}
	if (gamesubsectors != nullptr && gamesubsectors != subsectors)
	{
		delete[] gamesubsectors;
	}
	gamenodes = nullptr;
	gamesubsectors = nullptr;
	numgamenodes = numgamesubsectors = 0;
	// Called after gamenodes changes, here as in P_SetupLevelNodes, so the point lookup does not
	// go on using the old nodes.
	P_ResetPointLocator();

	// The subsectors' small trees, built while the level runs, are not the node loader's to free.
	if (subsectors != nullptr)
	{
		// Must run before P_DiscardNodes, after which the subsectors can no longer be read.
		for (int i = 0; i < numsubsectors; ++i)
		{
			delete subsectors[i].BSP;
		}
	}
	P_DiscardNodes();

	delete[] lines;
	lines = nullptr;
	numlines = 0;
	delete[] linebuffer;
	linebuffer = nullptr;
	delete[] sides;
	sides = nullptr;
	numsides = 0;
	delete[] sidetemp;
	sidetemp = nullptr;
	linemap.Clear();

	delete[] blockmaplump;
	blockmaplump = nullptr;
	// blockmap points into blockmaplump and has no memory of its own, so clearing it is enough.
	blockmap = nullptr;
	delete[] blocklinks;
	blocklinks = nullptr;
	bmapwidth = bmapheight = 0;
	delete[] rejectmatrix;
	rejectmatrix = nullptr;

	delete[] zones;
	zones = nullptr;
	numzones = 0;
	P_FreePolySpawns();
	P_FreeKestelConversations();
	level.Scrolls.Clear();
	P_ClearTXMFKeys();
}

//==========================================================================
//
// Level set-up
//
//==========================================================================

// Both end-of-level damage bits of a sector's flags: its damage ends the level.
enum { SECF_ENDLEVELDAMAGE = 0x300 };

// dmflags2: monsters in end-of-level damage sectors do not count.
enum { DF2_NOCOUNTENDMONST = 0x4000000 };

EXTERN_CVAR(Bool, am_textured);
EXTERN_CVAR(Int, dmflags2);

// Asks for built nodes even when the map brings its own, though GL nodes that come with the map
// still take their place.
CUSTOM_CVAR(Bool, gennodes, false, CVF_SERVERINFO | CVF_GLOBAL)
{
}
// Makes a node build produce GL nodes even when neither the renderer nor the textured automap asks
// for them.
CUSTOM_CVAR(Bool, genglnodes, false, CVF_SERVERINFO)
{
}

// The load timers shown by showloadtimes, by index.
static const char *const LoadTimeNames[] = {
	"load vertexes", "load sectors", "load sides", "load lines", "load sides 2", "load lines 2",
	"loop sides", "load subsectors", "load nodes", "load segs", "load blockmap", "load reject",
	"group lines", "flood zones", "load things", "translate teleports", "init polys", "precache",
};

// The translator of a classic map: the level's own, else -xlat, else the game's.
static const char *ChooseTranslator()
{
	if (level.info != nullptr && level.info->Translator.IsNotEmpty())
	{
		return level.info->Translator.GetChars();
	}
	const char *xl = Args != nullptr ? Args->CheckValue("-xlat") : nullptr;
	if (xl != nullptr)
	{
		return xl;
	}
	return gameinfo.Translator.GetChars();
}

// The node lumps in the classic or the wide records; each loader sets ForceNodeBuild when its lump
// is unusable, and the later ones are then skipped.
template<class subsectortype, class nodetype, class segtype>
static void LoadClassicNodes(MapData *map, cycle_t *times)
{
	times[7].Clock();
	P_LoadSubsectors<subsectortype, segtype>(map);
	times[7].Unclock();
	times[8].Clock();
	if (!ForceNodeBuild) P_LoadNodes<nodetype, subsectortype>(map);
	times[8].Unclock();
	times[9].Clock();
	if (!ForceNodeBuild) P_LoadSegs<segtype>(map);
	times[9].Unclock();
}

// The node stage that reads the map's own node lumps: extended or classic nodes. Sets
// ForceNodeBuild when none of them is usable.
static void LoadMapNodes(MapData *map, cycle_t *times)
{
	static const char *const plainIds[] = { "ZNOD", "XNOD" };
	static const char *const glIds[] = { "ZGLN", "ZGL2", "ZGL3", "XGLN", "XGL2", "XGL3" };
	const char *const *ids = nullptr;
	int numids = 0;
	BYTE idcheck[4] = { 0, 0, 0, 0 };

	// Only one lump is looked at for an extended header: NODES if it has data, otherwise SSECTORS.
	// The list of identifiers to compare with depends on which of them it was.
	if (map->Size(ML_NODES) != 0)
	{
		map->Seek(ML_NODES);
		ids = plainIds;
		numids = 2;
	}
	else if (map->Size(ML_SSECTORS) != 0)
	{
		map->Seek(ML_SSECTORS);
		ids = glIds;
		numids = 6;
	}
	if (numids > 0 && map->file != nullptr)
	{
		map->file->Read(idcheck, 4);
	}
	int found = -1;
	if (idcheck[0] | idcheck[1] | idcheck[2] | idcheck[3])
	{
		for (int i = 0; i < numids; ++i)
		{
			if (memcmp(idcheck, ids[i], 4) == 0)
			{
				found = i;
				break;
			}
		}
	}

	if (found >= 0)
	{
		try
		{
			// The file now stands just past the four identifier bytes, and the loader reads on
			// from there.
			P_LoadZNodes(*map->file, MAKE_ID(idcheck[0], idcheck[1], idcheck[2], idcheck[3]));
		}
		catch (CRecoverableError &error)
		{
			// A damaged extended lump does not stop the level. What was read is thrown away and
			// the raised flag makes P_SetupLevelNodes look for GL nodes or build new ones.
			Printf("Error loading nodes: %s\n", error.GetMessage());
			ForceNodeBuild = true;
			P_DiscardNodes();
		}
	}
	else if (map->isText)
	{
		ForceNodeBuild = true;
	}
	else if (map->Size(ML_SEGS) == 0 && map->Size(ML_SSECTORS) == 0 && map->Size(ML_NODES) == 0)
	{
		ForceNodeBuild = true;
	}
	else if (P_CheckV4Nodes(map))
	{
		LoadClassicNodes<mapsubsector4_t, mapnode4_t, mapseg4_t>(map, times);
	}
	else
	{
		LoadClassicNodes<mapsubsector_t, mapnode_t, mapseg_t>(map, times);
	}
}

// A seg on a line whose two sides face the same sector takes the side its direction says.
static void PatchSelfReferencingSegs()
{
	for (int i = 0; i < numsegs; ++i)
	{
		seg_t *seg = &segs[i];
		line_t *line = seg->linedef;
		if (line != nullptr && line->backsector != nullptr && line->frontsector == line->backsector)
		{
			fixed_t d1 = P_AproxDistance(seg->v1->x - line->v1->x, seg->v1->y - line->v1->y);
			fixed_t d2 = P_AproxDistance(seg->v2->x - line->v1->x, seg->v2->y - line->v1->y);
			seg->sidedef = d2 < d1 ? line->sidedef[1] : line->sidedef[0];
		}
	}
}

// Tries the map's own nodes, then its GL nodes, then builds them, and at last checks for GL nodes
// if they are needed. The result says whether the side loops have to be made again. The vertex
// table is null unless nodes were built, and the caller must free it with delete[].
bool P_SetupLevelNodes(MapData *map, bool needGL, bool buildGL, cycle_t *times, int **oldvertextable)
{
	*oldvertextable = nullptr;
	bool rebuildLoops = ForceNodeBuild;
	if (!ForceNodeBuild)
	{
		LoadMapNodes(map, times);
	}
	// Whatever asks for a build (unusable node lumps, gennodes, the map's compatibility settings),
	// GL nodes that come with the map are complete nodes and spare it.
	if (ForceNodeBuild && P_LoadGLNodes(map))
	{
		ForceNodeBuild = false;
		rebuildLoops = true;
	}

	uint32_t startTime = 0, endTime = 0;
	bool builtGL = false;
	if (ForceNodeBuild)
	{
		builtGL = buildGL;
		startTime = I_FPSTime();
		TArray<FNodeBuilder::FPolyStart> polyspots, anchors;
		// The builder is told about the polyobject spots and anchors, so the things must have been
		// loaded before nodes are built.
		P_GetPolySpots(map, polyspots, anchors);
		FNodeBuilder::FLevel leveldata = { vertexes, numvertexes, sides, numsides, lines, numlines, 0, 0, 0, 0 };
		leveldata.FindMapBounds();
		FNodeBuilder builder(leveldata, polyspots, anchors, buildGL);
		// The builder made its own copy of the vertexes; the lines now point into the new array.
		delete[] vertexes;
		// Replaces the global node, seg, subsector and vertex arrays together with their counts.
		// Vertex numbers from the map may differ afterwards, which is why the builder's table of
		// old numbers is passed on to the slope makers.
		builder.Extract(nodes, numnodes, segs, glsegextras, numsegs, subsectors, numsubsectors,
			vertexes, numvertexes);
		endTime = I_FPSTime();
		DPrintf("BSP generation took %.3f sec (%d segs)\n", (endTime - startTime) * 0.001, numsegs);
		*oldvertextable = builder.GetOldVertexTable();
		rebuildLoops = true;
	}
	else
	{
		PatchSelfReferencingSegs();
	}

	if (nodes != nullptr && subsectors != nullptr)
	{
		gamenodes = nodes;
		numgamenodes = numnodes;
		P_ResetPointLocator();
		gamesubsectors = subsectors;
		numgamesubsectors = numsubsectors;
	}
	else
	{
		gamenodes = nullptr;
		numgamenodes = 0;
		P_ResetPointLocator();
	}

	if (needGL)
	{
		rebuildLoops |= P_CheckNodes(map, builtGL, int(endTime - startTime));
		hasglnodes = true;
	}
	else
	{
		hasglnodes = P_CheckForGLNodes();
	}
	return rebuildLoops;
}

// Replaces the current level with a new one: clears the old level, opens the map, loads geometry
// and nodes, derives blockmap, reject table, line groups and zones, then spawns things and
// specials. The old level is freed before the new map is opened, so an error from there on leaves
// no level to go back to.
void P_SetupLevel(const char *lumpname, int position)
{
	cycle_t times[20];
	for (cycle_t &t : times)
	{
		t.Reset();
	}
	const bool needGL = (Renderer != nullptr && Renderer->RequireGLNodes()) || am_textured;

	level.maptype = MAPTYPE_UNKNOWN;
	ClearMapThings();
	linemap.Clear();
	// Camera textures point at the old level's viewpoints.
	FCanvasTextureInfo::EmptyList();
	R_FreePastViewers();
	P_ClearTXMFKeys();

	// When a saved game is being restored the players' counters are kept.
	if (!savegamerestore)
	{
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			players[i].killCount = players[i].secretCount = players[i].itemCount = 0;
		}
	}
	// The old level's thinkers are destroyed further down, so no player may keep a pointer to one
	// of them.
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		players[i].mo = nullptr;
	}
	// The translations the last level's scripts made go with that level.
	R_FreeScriptedTranslations();

	players[consoleplayer].viewZ = 1;
	S_Start();
	AActor::ClearTIDHashes();
	C_MidPrint(nullptr, nullptr);
	P_FreeLevelData();

	// With justcheck set, a missing lump comes back as null, and the error below reports it by the
	// name the level was asked for.
	MapData *map = P_OpenMapData(lumpname, true);
	if (map == nullptr)
	{
		I_Error("Unable to open map '%s'\n", lumpname);
	}
	// An error of a loader below (bad map data, bad header settings) must not leak the map's lumps.
	std::unique_ptr<MapData> mapOwner(map);
	level.lumpnum = map->lumpnum;
	hasglnodes = false;

	FMapThing *buildthings = nullptr;
	int numbuildthings = 0;
	bool buildmap = false;
	if (map->Size(0) != 0)
	{
		TArray<BYTE> mapdata;
		// A Build map is a single lump and so lands in the label slot. If its data is not accepted
		// as one, the map is loaded as an ordinary map.
		ReadLump(map, 0, mapdata);
		times[0].Clock();
		buildmap = P_LoadBuildMap(mapdata.Size() > 0 ? &mapdata[0] : nullptr, mapdata.Size(),
			&buildthings, &numbuildthings);
		times[0].Unclock();
	}

	if (buildmap)
	{
		ForceNodeBuild = true;
		level.maptype = MAPTYPE_BUILD;
	}
	else
	{
		// Assigned before the geometry is loaded, since CheckLineRecords raises the flag when it
		// drops a line. Assigning it afterwards would lose that request.
		ForceNodeBuild = gennodes;
		FBehavior::StaticUnloadModules();
		if (map->HasBehavior)
		{
			P_LoadBehavior(map);
			level.maptype = MAPTYPE_SORVU;
		}
		else
		{
			// Needed before the geometry, because P_LoadSectors and P_LoadLineDefs translate the
			// specials of this format as they read them.
			P_LoadTranslator(ChooseTranslator());
			level.maptype = MAPTYPE_TOLM;
		}
		// The libraries every map gets (LOADACS), after the map's own module.
		FBehavior::StaticLoadDefaultModules();
		// Text maps may come with or without a script lump, so this overrides either choice made
		// above.
		if (map->isText)
		{
			level.maptype = MAPTYPE_TXMF;
		}
		CheckCompatibility(map);
		if (ib_compatflags & BCOMPATF_REBUILDNODES)
		{
			ForceNodeBuild = true;
		}
		T_LoadScripts(map);

		if (!map->HasBehavior || map->isText)
		{
			if (!(level.flags2 & LEVEL2_LAXACTIVATIONMAPINFO))
			{
				level.flags2 &= ~LEVEL2_LAXMONSTERACTIVATION;
			}
		}
		if (!map->HasBehavior && !map->isText)
		{
			if (gameinfo.gametype == GAME_Kestel)
			{
				level.flags2 |= LEVEL2_RAILINGHACK;
			}
			level.flags2 |= LEVEL2_DUMMYSWITCHES;
		}
		P_LoadKestelConversations(map, lumpname);

		LoadMapGeometry(map, times);
		times[6].Clock();
		P_LoopSidedefs(true);
		times[6].Unclock();
		linemap.Clear();
		linemap.ShrinkToFit();
	}

	int *oldvertextable = nullptr;
	// needGL depends on the local renderer and automap setting. Net games and demos ask for GL
	// nodes regardless of it, so that a node build gives the same kind of nodes on machines with
	// different settings.
	bool rebuildLoops = P_SetupLevelNodes(map, needGL,
		needGL || netgame || demoplayback || demorecording || genglnodes, times, &oldvertextable);

	times[10].Clock();
	P_LoadBlockMap(map);
	times[10].Unclock();
	times[11].Clock();
	P_LoadReject(map, buildmap);
	times[11].Unclock();
	times[12].Clock();
	P_GroupLines(buildmap);
	times[12].Unclock();
	times[13].Clock();
	// Follows P_GroupLines, which gives the sectors the line lists that the flood walks along.
	P_FloodZones();
	times[13].Unclock();
	if (hasglnodes)
	{
		P_SetRenderSector();
	}

	G_ResetBodyQueue();
	// Emptied before the things are spawned, since the starts of the new map are collected during
	// spawning and must not mix with those of the last one.
	deathmatchstarts.Clear();
	AllPlayerStarts.Clear();
	for (FPlayerStart &start : playerstarts)
	{
		start = FPlayerStart();
	}

	if (buildmap)
	{
		for (int i = 0; i < numbuildthings; ++i)
		{
			SpawnMapThing(i, &buildthings[i], 0);
		}
		delete[] buildthings;
	}
	else
	{
		FMapThing *firstmt = MapThingsConverted.Size() > 0 ? &MapThingsConverted[0] : nullptr;
		// Slopes and 3D floors come before the things, so that things are placed on the final
		// floors. Without any things the pointer is null and the range is empty.
		P_SpawnSlopeMakers(firstmt, firstmt + MapThingsConverted.Size(), oldvertextable);
		P_CopySlopes();
		P_Spawn3DFloors();
		times[14].Clock();
		P_SpawnThings(position);
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			if (playeringame[i] && players[i].mo != nullptr)
			{
				players[i].health = players[i].mo->health;
			}
		}
		times[14].Unclock();
		times[15].Clock();
		if (!map->HasBehavior && !map->isText)
		{
			P_TranslateTeleportThings();
		}
		times[15].Unclock();
	}

	mapOwner.reset();
	map = nullptr;
	delete[] oldvertextable;

	P_SpawnSpecials();
	if (level.flags & LEVEL_STARTLIGHTNING)
	{
		P_StartLightning();
	}
	if (Renderer != nullptr)
	{
		Renderer->PreprocessLevel();
	}

	times[16].Clock();
	// The side loops made after the geometry was loaded do not hold once nodes were built or GL
	// nodes taken in, so P_SetupLevelNodes asks for them to be made again.
	if (rebuildLoops)
	{
		P_LoopSidedefs(false);
	}
	PO_Init();
	times[16].Unclock();
	delete[] sidetemp;
	sidetemp = nullptr;

	// Both this and the random choice below pick from the full set of starts, so they have to wait
	// until the things have been spawned.
	if (deathmatch)
	{
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			if (playeringame[i])
			{
				players[i].mo = nullptr;
				G_DeathMatchSpawnPlayer(i);
			}
		}
	}
	else if (level.flags2 & LEVEL2_RANDOMPLAYERSTARTS)
	{
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			if (playeringame[i])
			{
				players[i].mo = nullptr;
				FPlayerStart *start = G_PickPlayerStart(i, 0);
				P_SpawnPlayer(start, i, (level.flags2 & LEVEL2_PRERAISEWEAPON) ? PSPAWN_WEAPONRAISED : 0);
			}
		}
	}

	if (dmflags2 & DF2_NOCOUNTENDMONST)
	{
		TThinkerIterator<AActor> it;
		AActor *mo;
		while ((mo = it.Next()) != nullptr)
		{
			// Both bits of the mask must be set. A sector with just one of them, such as 0x100,
			// does not end the level by its damage, and its monsters still count.
			if ((mo->flags & MF_COUNTKILL) && mo->Sector != nullptr && mo->Sector->damageamount > 0 &&
				(mo->Sector->Flags & SECF_ENDLEVELDAMAGE) == SECF_ENDLEVELDAMAGE)
			{
				mo->ClearCounters();
			}
		}
	}

	T_PreprocessScripts();
	R_OldBlend = -1;
	P_ClearParticles();

	times[17].Clock();
	if (precache)
	{
		TexMan.PrecacheLevel();
		S_PrecacheLevel();
	}
	times[17].Unclock();

	if (deathmatch)
	{
		AnnounceGameStart();
	}
	P_ResetSightCounters(true);

	if (showloadtimes)
	{
		Printf("---Total load times---\n");
		// The limit matches the number of entries in LoadTimeNames, which is smaller than the
		// times array; a new timer needs a name there and a higher limit here.
		for (int i = 0; i < 18; ++i)
		{
			Printf("Time%3d:%9.4f ms (%s)\n", i, times[i].TimeMS(), LoadTimeNames[i]);
		}
	}

	// The converted things and the seg extras served only the set-up, so their memory is given
	// back before play starts.
	ClearMapThings();
	delete[] glsegextras;
	glsegextras = nullptr;
}

// Frees the level first and the tables shared by all levels after it, so nothing in the level
// outlives the data it may use.
void P_Shutdown()
{
	P_FreeLevelData();
	P_FreeExtraLevelData();
	ST_Clear();
	P_DeinitKeyMessages();
	R_DeinitSpriteData();
}

void P_Init()
{
	P_InitEffects();
	P_InitTerrainTypes();
	P_InitKeyMessages();
	// Registered last, so P_Shutdown is run at exit only if the initialisation above was
	// completed.
	addterm(P_Shutdown, "P_Shutdown");
}

void P_FreeExtraLevelData()
{
	// The recycled blockmap links and sector-list nodes stay: the movement code makes them in
	// blocks of its own and keeps them for the next level.
}
