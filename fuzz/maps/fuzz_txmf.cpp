// Feeds arbitrary text to the text map reader as one map's TEXTMAP. The first byte picks the game
// (whose defaults an unknown namespace takes); the rest is the lump. The loaded level is then
// grouped into sectors and flooded into sound zones. Bad maps must stop with a recoverable error,
// never crash, hang or read outside the level.

#include <stddef.h>
#include <stdint.h>

#include "engineerrors.h"
#include "files.h"
#include "gi.h"
#include "g_level.h"
#include "p_nodes.h"
#include "p_setup.h"
#include "p_txmf.h"
#include "r_state.h"
#include "textures.h"
#include "fuzz_support.h"

static void InitOnce()
{
	static bool done = false;
	if (done) return;
	done = true;
	fuzz::InitMapTextures();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	InitOnce();
	if (size < 1) return 0;
	static const int games[] = { GAME_Tolm, GAME_Umbrane, GAME_Sorvu, GAME_Kestel };
	gameinfo.gametype = games[data[0] & 3];
	data++;
	size--;
	level = FLevelLocals();

	MapData *map = new MapData;
	map->isText = true;
	map->lumpnum = -1;
	map->MapLumps[ML_TEXTMAP].Reader = new MemoryReader((const char *)data, (long)size);
	try
	{
		P_LoadTextMap(map);
		P_LoopSidedefs(false);
		P_GroupLines(false);
		P_FloodZones();
	}
	catch (CRecoverableError &)
	{
	}
	delete map;
	P_FreeLevelData();
	P_ClearTXMFKeys();
	return 0;
}
