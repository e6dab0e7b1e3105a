// Reads arbitrary bytes as the level archive of a savegame against a loaded map, as loading a
// savegame does after the map itself is set up: the level's own values, the script modules'
// states and running scripts, the thinkers (sector movers and light effects of the map), sectors,
// lines, sides, polyobjects, subsectors, players and sounds. Bad archives must end in a
// recoverable error, never a crash, a hang, a read or write outside the map's arrays or a huge
// allocation.
//
// The map is a square room with a step (two sectors, six lines, extended format) whose module
// runs one delayed script; a floor mover and a glowing light run on it. Its real archive is
// written once. The first input byte picks how the rest is used: even, the rest is the whole
// archive; odd, the rest is a list of edits of the real archive (a 16-bit position and a byte to
// store there, repeated), which reaches the later parts of the archive with valid earlier ones.
// After each input the real archive is read again, so every input starts from the same world.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>

#include "dobjgc.h"
#include "dobjtype.h"
#include "d_player.h"
#include "dthinker.h"
#include "p_acs.h"
#include "p_lnspec.h"
#include "r_translate.h"
#include "w_wad.h"
#include "fuzz_support.h"

namespace
{

// A module whose script 1 waits 1000 tics, then ends.
std::string DelayModule()
{
	std::string module = "ACS";
	module += '\0';
	for (uint32_t v : { 24u, 56u, 1000u, 1u, 0u, 1u, 1u, 8u, 0u, 0u })
	{
		fuzz::Put32(module, v);
	}
	return module;
}

// Sets up the map as the level set-up does, starts its script and its sector effects, and returns
// the archive of the level as a savegame writes it.
std::string LoadWorld()
{
	fuzz::LoadStepRoom(fuzz::StepRoomLumps(DelayModule()));
	if (FBehavior::StaticLoadModule(Wads.CheckNumForName("BEHAVIOR")) == nullptr) __builtin_trap();
	P_StartScript(nullptr, nullptr, 1, nullptr, nullptr, 0, START_Always);
	P_ExecuteSpecial(Floor_LowerByValue, nullptr, nullptr, false, 5, 8, 16, 0, 0);
	P_ExecuteSpecial(Light_Glow, nullptr, nullptr, false, 5, 200, 100, 35, 0);
	DThinker::RunThinkers();

	// One player in the game, without a body: the archive holds the players' records.
	playeringame[0] = true;
	return fuzz::WriteLevelArchive();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	static std::string good;
	if (good.empty())
	{
		PClass::StaticInit();
		// The tables scripts make live in a global list the program frees at its end, as the
		// engine's shutdown does; without that the leak check counts them once the list is gone.
		atexit(R_DeinitTranslationTables);
		good = LoadWorld();
		if (getenv("FUZZ_VERBOSE") != nullptr) fprintf(stderr, "the map's archive: %zu bytes\n", good.size());
		if (!fuzz::ReadLevelArchive(good)) __builtin_trap();
	}
	fuzz::Input in(data, size);
	std::string archive;
	if (in.Byte() & 1)
	{
		archive = good;
		while (in.Left() >= 3)
		{
			size_t pos = in.Byte();
			pos |= size_t(in.Byte()) << 8;
			uint8_t value = in.Byte();
			if (pos < archive.size()) archive[pos] = char(value);
		}
	}
	else
	{
		archive = in.Rest();
	}
	if (fuzz::ReadLevelArchive(archive))
	{
		DThinker::RunThinkers();
	}
	// Every input starts from the same world: the real archive must read again.
	if (!fuzz::ReadLevelArchive(good)) __builtin_trap();
	GC::FullGC();
	return 0;
}
