// Feeds arbitrary bytes to the binary map loaders as the lumps of one map. The first byte picks
// options: bit 0 the extended format (a BEHAVIOR lump), bit 1 the fourth game (its thing flags and
// side fix-up). The rest is cut into the THINGS, LINEDEFS, SIDEDEFS, VERTEXES and SECTORS lumps,
// each preceded by a 16-bit little-endian length (cut to what is left). The loaded level is then
// grouped into sectors, flooded into sound zones and asked every neighbour query. Bad maps must
// stop with a recoverable error, never crash, hang or read outside the level.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "engineerrors.h"
#include "files.h"
#include "gi.h"
#include "g_level.h"
#include "p_nodes.h"
#include "p_setup.h"
#include "r_state.h"
#include "textures.h"
#include "fuzz_support.h"

static volatile fixed_t Sink;

static void InitOnce()
{
	static bool done = false;
	if (done) return;
	done = true;
	// Every unknown texture name is reported; printing the reports cost more than the loading.
	fuzz::QuietConsole();
	fuzz::InitMapTextures();
}

static void AskEverySector()
{
	for (int i = 0; i < numsectors; i++)
	{
		sector_t *sec = &sectors[i];
		fixed_t sum = sec->FindLowestFloorSurrounding() + sec->FindHighestFloorSurrounding() +
			sec->FindNextHighestFloor() + sec->FindNextLowestFloor() + sec->FindLowestCeilingSurrounding() +
			sec->FindHighestCeilingSurrounding() + sec->FindNextLowestCeiling() + sec->FindNextHighestCeiling() +
			sec->FindShortestTextureAround() + sec->FindShortestUpperAround() + sec->FindMinSurroundingLight(255) +
			sec->FindHighestFloorPoint() + sec->FindLowestCeilingPoint();
		fixed_t x, y;
		sec->ClosestPoint(0, 0, x, y);
		Sink = sum + x + y;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	InitOnce();
	if (size < 1) return 0;
	uint8_t options = data[0];
	data++;
	size--;

	gameinfo.gametype = (options & 2) ? GAME_Kestel : GAME_Tolm;
	level = FLevelLocals();

	MapData *map = new MapData;
	map->HasBehavior = (options & 1) != 0;
	static const int slots[] = { ML_THINGS, ML_LINEDEFS, ML_SIDEDEFS, ML_VERTEXES, ML_SECTORS };
	for (int slot : slots)
	{
		size_t len = 0;
		if (size >= 2)
		{
			len = data[0] | (data[1] << 8);
			data += 2;
			size -= 2;
		}
		if (len > size) len = size;
		map->MapLumps[slot].Reader = new MemoryReader((const char *)data, (long)len);
		data += len;
		size -= len;
	}
	if (map->HasBehavior)
	{
		static const char module[16] = { 'A', 'C', 'S', 0, 8 };
		map->MapLumps[ML_BEHAVIOR].Reader = new MemoryReader(module, 16);
	}

	try
	{
		P_LoadBinaryMap(map);
		P_LoopSidedefs(false);
		P_GroupLines(false);
		P_FloodZones();
		AskEverySector();
	}
	catch (CRecoverableError &)
	{
	}
	delete map;
	P_FreeLevelData();
	return 0;
}
