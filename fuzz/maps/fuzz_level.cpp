// Loads a whole map from arbitrary bytes the way the level set-up does: the map is found and
// opened in the lump directory (as lumps of a WAD, inside a WAD inside a zip, or in an archive
// image given whole), its geometry read, its own nodes taken when they are there (classic, wide,
// extended or GL lumps, or a node cache file) and built otherwise, then the blockmap, the reject
// table, line grouping, sound zones and the GL node checks run. Bad maps must end in a
// recoverable error, never a crash, hang or read outside the level.
//
// The first byte picks options:
//   bit 0  extended format (a BEHAVIOR lump)       bit 1  the fourth game
//   bit 2  GL node lumps follow the map's lumps    bit 3  the WAD goes into a zip as maps/map01.wad
//   bit 4  a node cache file follows               bit 5  never take the map's own nodes
//   bit 6  the rest of the input is an archive image of its own; the map is looked up by name
//   bit 7  GL nodes are needed (nodes are built with minisegs and checked)
// Then, unless bit 6 is set, the THINGS, LINEDEFS, SIDEDEFS, VERTEXES, SEGS, SSECTORS, NODES,
// SECTORS, REJECT and BLOCKMAP lumps, each a 16-bit little-endian length and its bytes (cut to
// what is left); with bit 2 the GL_VERT, GL_SEGS, GL_SSECT and GL_NODES lumps the same way; with
// bit 4 the body of the cache file after its header (line count and map checksum, which the
// driver writes). Extended maps then build their polyobjects from things 9300 to 9303 and move
// each one step; every map then gets the 3D floors and attached middle textures of its specials.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>
#include <zlib.h>

#include "engineerrors.h"
#include "files.h"
#include "gi.h"
#include "g_level.h"
#include "m_swap.h"
#include "nodebuild.h"
#include "p_blockmap.h"
#include "p_glnodes.h"
#include "p_nodecheck.h"
#include "p_nodes.h"
#include "p_setup.h"
#include "p_3dfloors.h"
#include "p_3dmidtex.h"
#include "p_lnspec.h"
#include "info.h"
#include "p_mapthings.h"
#include "po_man.h"
#include "tables.h"
#include "r_state.h"
#include "textures.h"
#include "w_wad.h"
#include "fuzz_support.h"

namespace
{

typedef std::vector<std::pair<std::string, std::string>> LumpList;

void InitOnce()
{
	static bool done = false;
	if (done) return;
	done = true;
	fuzz::QuietConsole();
	// The node cache lives in the scratch folder; nothing is ever written to it.
	setenv("XDG_CACHE_HOME", (fuzz::ScratchDir() + "/cache").c_str(), 1);
	gl_cachenodes = false;
	fuzz::InitMapTextures();
}

// The polyobjects of an extended map: its things 9300 to 9303 become anchors and start spots (as
// the map-thing spawner makes them), the set-up runs, and every polyobject takes one rotation
// and one move step and is linked into the subsectors.
void BuildPolyobjects(MapData *map)
{
	P_LoadThings2(map);
	for (const FMapThing &mt : MapThingsConverted)
	{
		if (mt.EdNum >= 9300 && mt.EdNum <= 9303)
		{
			FPolySpawn *spawn = new FPolySpawn;
			spawn->x = mt.x;
			spawn->y = mt.y;
			spawn->angle = mt.angle;
			spawn->type = SMT_PolyAnchor + (mt.EdNum - 9300);
			spawn->next = polyspawns;
			polyspawns = spawn;
			if (mt.EdNum != 9300) po_NumPolyobjs++;
		}
	}
	P_LoopSidedefs(false);
	PO_Init();
	for (int i = 0; i < po_NumPolyobjs; i++)
	{
		polyobjs[i].RotatePolyobj(ANGLE_90 / 3);
		polyobjs[i].MovePolyobj(3 * FRACUNIT, -5 * FRACUNIT);
	}
	PO_LinkToSubsectors();
}

void Put16(std::string &s, unsigned v) { s += char(v & 255); s += char((v >> 8) & 255); }

// A zip of one stored entry.
std::string ZipOf(const std::string &name, const std::string &data)
{
	uint32_t crc = uint32_t(crc32(0, (const Bytef *)data.data(), uInt(data.size())));
	std::string local = "PK\3\4";
	Put16(local, 20); Put16(local, 0); Put16(local, 0); Put16(local, 0); Put16(local, 0);
	fuzz::Put32(local, crc); fuzz::Put32(local, uint32_t(data.size())); fuzz::Put32(local, uint32_t(data.size()));
	Put16(local, unsigned(name.size())); Put16(local, 0);
	local += name;
	local += data;
	std::string central = "PK\1\2";
	Put16(central, 20); Put16(central, 20); Put16(central, 0); Put16(central, 0); Put16(central, 0); Put16(central, 0);
	fuzz::Put32(central, crc); fuzz::Put32(central, uint32_t(data.size())); fuzz::Put32(central, uint32_t(data.size()));
	Put16(central, unsigned(name.size())); Put16(central, 0); Put16(central, 0); Put16(central, 0); Put16(central, 0);
	fuzz::Put32(central, 0); fuzz::Put32(central, 0);
	central += name;
	std::string end = "PK\5\6";
	Put16(end, 0); Put16(end, 0); Put16(end, 1); Put16(end, 1);
	fuzz::Put32(end, uint32_t(central.size())); fuzz::Put32(end, uint32_t(local.size())); Put16(end, 0);
	return local + central + end;
}

// Mounts the engine's stand-in file (so the directory is never empty) and the archive image.
void Mount(const std::string &image, const char *name)
{
	static std::string base;
	if (base.empty())
	{
		std::string wad = fuzz::BuildWad({ { "TARVEL", "base" } });
		base = fuzz::WriteScratchFile("base.wad", wad.data(), wad.size());
	}
	std::string path = fuzz::WriteScratchFile(name, image.data(), image.size());
	TArray<FString> files;
	files.Push(base.c_str());
	files.Push(path.c_str());
	Wads.InitMultipleFiles(files);
}

void FreeLevel()
{
	P_FreeLevelData();
	ForceNodeBuild = false;
}

// Writes the cache file of the opened map: its header, then the fuzzed body. Returns its path.
FString WriteCache(MapData *map, const std::string &body)
{
	FString path = CreateCacheName(map, true);
	std::string file = "CACH";
	fuzz::Put32(file, uint32_t(numlines));
	BYTE md5[16];
	map->GetChecksum(md5);
	file.append((const char *)md5, 16);
	file += body;
	FILE *f = fopen(path.GetChars(), "wb");
	if (f == nullptr) return path;
	fwrite(file.data(), 1, file.size(), f);
	fclose(f);
	return path;
}

// The cache file written for this input, removed once the map is loaded.
FString CacheFile;

void LoadWholeMap(MapData *map, uint8_t options, const std::string &cache)
{
	P_LoadBinaryMap(map);
	P_LoopSidedefs(true);
	if (options & 16) CacheFile = WriteCache(map, cache);

	const bool needgl = (options & 128) != 0;
	ForceNodeBuild = (options & 32) != 0;
	cycle_t times[20];
	int *oldvertextable = nullptr;
	P_SetupLevelNodes(map, needgl, needgl, times, &oldvertextable);
	delete[] oldvertextable;
	P_LoadBlockMap(map);
	P_LoadReject(map, false);
	P_GroupLines(false);
	P_FloodZones();
	if (hasglnodes) P_SetRenderSector();
	if (gamenodes != nullptr) P_PointInSubsector(0, 0);
	if (map->HasBehavior)
	{
		BuildPolyobjects(map);
	}
	// The 3D floors and attached middle textures the map's specials make, as the set-up does.
	for (int i = 0; i < numlines; i++)
	{
		if (lines[i].special == Sector_Attach3dMidtex && lines[i].frontsector != nullptr)
		{
			P_Attach3dMidtexLinesToSector(lines[i].frontsector, lines[i].args[0], lines[i].args[1], lines[i].args[2] != 0);
		}
	}
	P_Spawn3DFloors();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	InitOnce();
	fuzz::Input in(data, size);
	const uint8_t options = in.Byte();
	gameinfo.gametype = (options & 2) ? GAME_Kestel : GAME_Tolm;
	level = FLevelLocals();

	std::string image;
	std::string cache;
	const char *filename = "map.wad";
	if (options & 64)
	{
		image = in.Rest();
		filename = (options & 8) ? "maps.pk3" : "maps.wad";
	}
	else
	{
		static const char *const names[] = { "THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS", "SSECTORS",
			"NODES", "SECTORS", "REJECT", "BLOCKMAP" };
		LumpList lumps = { { "MAP01", "" } };
		for (const char *name : names) lumps.push_back({ name, in.Piece() });
		if (options & 1)
		{
			static const char module[16] = { 'A', 'C', 'S', 0, 8 };
			lumps.push_back({ "BEHAVIOR", std::string(module, 16) });
		}
		if (options & 4)
		{
			lumps.push_back({ "GL_MAP01", "" });
			for (const char *name : { "GL_VERT", "GL_SEGS", "GL_SSECT", "GL_NODES" }) lumps.push_back({ name, in.Piece() });
		}
		if (options & 16) cache = in.Piece();
		image = fuzz::BuildWad(lumps);
		if (options & 8)
		{
			image = ZipOf("maps/map01.wad", image);
			filename = "map.pk3";
		}
	}

	MapData *map = nullptr;
	try
	{
		Mount(image, filename);
		FreeLevel();
		const char *candidates[] = { "MAP01", "E1M1", nullptr };
		FString first;
		if (Wads.GetNumLumps() > 1)
		{
			Wads.GetLumpName(first, 1);
			candidates[2] = first.GetChars();
		}
		for (const char *name : candidates)
		{
			if (name != nullptr && P_CheckMapData(name))
			{
				map = P_OpenMapData(name, false);
				break;
			}
		}
		if (map != nullptr && !map->isText) LoadWholeMap(map, options, cache);
	}
	catch (CRecoverableError &)
	{
	}
	delete map;
	FreeLevel();
	Wads.DeleteAll();
	if (!CacheFile.IsEmpty())
	{
		remove(CacheFile.GetChars());
		CacheFile = "";
	}
	return 0;
}
