// Feeds arbitrary bytes to the MUSINFO reader as two lumps, with one map that has a definition of
// its own. Bad text must end in a script error, never a crash or a hang; what was read must be
// numbers above 0 mapped to names.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "engineerrors.h"
#include "fuzz_support.h"
#include "g_level.h"
#include "s_sound.h"
#include "w_wad.h"

static void CheckTable(level_info_t &info)
{
	TMapIterator<int, FName> it(info.MusicMap);
	TMap<int, FName>::Pair *pair;
	while (it.NextPair(pair))
	{
		if (pair->Key < 1)
		{
			abort();
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	fuzz::Input in(data, size);
	std::string first = in.Piece();
	std::string second = in.Rest();
	level_info_t map;
	map.MapName = "MAP01";
	wadlevelinfos.Push(map);
	fuzz::MountLumps({ { "MUSINFO", first }, { "MUSINFO", second } });
	try
	{
		S_ParseMusInfo();
	}
	catch (CRecoverableError &)
	{
	}
	CheckTable(wadlevelinfos[0]);
	CheckTable(TheDefaultLevelInfo);
	wadlevelinfos.Clear();
	TheDefaultLevelInfo.MusicMap.Clear();
	Wads.DeleteAll();
	return 0;
}
