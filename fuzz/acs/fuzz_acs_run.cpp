// Feeds arbitrary bytes to the script module loader as a map's own module and runs what loaded:
// every script of the directory (up to sixteen) is started with three arguments, then the script
// thinker runs a few tics, so the interpreter executes arbitrary p-codes, jumps, calls, waits and
// variable operations. The scripts run in a small level (a room with a raised step, sector tag 5)
// loaded once, so p-codes that look up sectors, lines and points get past their lookups as they
// do in the game. Each tic is bounded by the interpreter's budget of p-codes a tic. Bad code must
// end its script with a message, never crash, hang or touch memory outside the module and the
// stack.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string>

#include "dobjgc.h"
#include "dobjtype.h"
#include "dthinker.h"
#include "gamestat.h"
#include "engineerrors.h"
#include "files.h"
#include "fuzz_support.h"
#include "g_level.h"
#include "p_acs.h"
#include "r_translate.h"

namespace
{

// Reads back the level archive of the map as it was loaded, made first when asked. An archive
// holds the players' records and needs one player in the game; the scripts run with none, as
// there is no body to stand for one.
void LoadedWorld(bool make)
{
	static std::string world;
	playeringame[0] = true;
	if (make)
	{
		world = fuzz::WriteLevelArchive();
	}
	if (!fuzz::ReadLevelArchive(world)) __builtin_trap();
	playeringame[0] = false;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	static const bool started = [] {
		PClass::StaticInit();
		// The tables scripts make live in a global list the program frees at its end, as the
		// engine's shutdown does; without that the leak check counts them once the list is gone.
		atexit(R_DeinitTranslationTables);
		// The map's own module is never loaded: the input stands in for it.
		fuzz::LoadStepRoom(fuzz::StepRoomLumps("ACS"));
		LoadedWorld(true);
		return true;
	}();
	(void)started;
	MemoryReader reader((const char *)data, long(size));
	FBehavior *module = FBehavior::StaticLoadModule(-1, &reader, int(size));
	if (module != nullptr && module->IsGood())
	{
		static const int args[3] = { 1, -2, 0x10000 };
		try
		{
			for (int i = 0; i < module->GetScriptCount() && i < 16; i++)
			{
				P_StartScript(nullptr, nullptr, module->GetScriptPtr(i)->ScriptNum, nullptr, args, 3, START_Always);
			}
			for (int tic = 0; tic < 4 && DACSThinker::ActiveThinker != nullptr; tic++)
			{
				DACSThinker::ActiveThinker->Tick();
				level.time++;
			}
		}
		catch (CRecoverableError &)
		{
		}
	}
	DThinker::DestroyAllThinkers();
	FBehavior::StaticUnloadModules();
	// Each input is a level of its own: what its scripts made or changed goes with it, as at a
	// level's set-up, and requests for maps the list does not know pile up on the default map.
	R_FreeScriptedTranslations();
	P_ClearACSVars(true);
	GlobalACSStrings.Clear();
	FindLevelInfo("")->ClearDefered();
	// The map as it was loaded: scripts move planes and change textures, specials and lights.
	LoadedWorld(false);
	level.time = 0;
	GC::FullGC();
	return 0;
}
