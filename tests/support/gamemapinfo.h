// A game's whole map information read from the engine's own files, as the program reads it at
// start-up, for the tests of a game's data.
#ifndef TESTS_SUPPORT_GAMEMAPINFO_H
#define TESTS_SUPPORT_GAMEMAPINFO_H

#include <string>
#include <vector>

#include "consolecapture.h"
#include "definitions.h"
#include "mapinfo.h"
#include "tempfile.h"

#include "g_level.h"
#include "p_things.h"

namespace testsupport
{

#ifdef TARVEL_TEST_DATA
// Reads the game's map information file (say "mapinfo/kestel.txt") with every file it may
// include and the extra files given, then gives the editor and spawn numbers their classes.
// Returns what reading and numbering printed (scripts errors, unknown classes).
inline std::string ReadGameMapInfo(TempDir &dir, const char *mapinfo, const std::vector<ArchiveEntry> &extra = {})
{
	ResetMapInfoState();
	std::vector<ArchiveEntry> core = MapInfoResources();
	core.insert(core.end(), extra.begin(), extra.end());
	LoadCoreAndWads(dir, core, {});
	return CaptureConsole([mapinfo] {
		G_ParseMapInfo(mapinfo);
		InitActorNumsFromMapinfo();
		InitSpawnablesFromMapinfo();
	});
}
#endif

}

#endif
