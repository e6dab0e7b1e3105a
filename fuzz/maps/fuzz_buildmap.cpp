// Feeds arbitrary bytes to the Build map importer as one map lump: first the test whether it is a
// Build map, then the import itself. Bad files must be refused, never crash or read past the lump.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "mapdata.h"
#include "files.h"
#include "g_level.h"
#include "p_buildmap.h"
#include "p_setup.h"
#include "r_defs.h"
#include "r_state.h"
#include "textures.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	static bool init = false;
	if (!init)
	{
		init = true;
		TexMan.Init();
	}
	level = FLevelLocals();

	MapData map;
	map.MapLumps[0].Reader = new MemoryReader((const char *)data, (long)size);
	P_IsBuildMap(&map);

	// A copy of exactly the lump's size, so that a read past it is caught.
	BYTE *copy = new BYTE[size > 0 ? size : 1];
	if (size > 0) memcpy(copy, data, size);
	FMapThing *things = nullptr;
	int numthings = 0;
	if (P_LoadBuildMap(copy, size, &things, &numthings))
	{
		// A map that loads must hold together as the rest of the engine assumes: a line is
		// two-sided exactly when it has a back side, each side lies on its line and in its sector.
		for (int i = 0; i < numlines; i++)
		{
			const line_t &ld = lines[i];
			const bool twosided = (ld.flags & ML_TWOSIDED) != 0;
			if (ld.sidedef[0] == nullptr || twosided != (ld.sidedef[1] != nullptr)
				|| twosided != (ld.backsector != nullptr) || ld.sidedef[0]->linedef != &ld
				|| ld.sidedef[0]->sector != ld.frontsector
				|| (twosided && (ld.sidedef[1]->linedef != &ld || ld.sidedef[1]->sector != ld.backsector)))
			{
				__builtin_trap();
			}
		}
	}
	delete[] things;
	delete[] copy;
	P_FreeLevelData();
	return 0;
}
