// Feeds arbitrary bytes to the script module loader as a map's own module and runs what loaded:
// every script of the directory (up to sixteen) is started with three arguments, then the script
// thinker runs a few tics, so the interpreter executes arbitrary p-codes, jumps, calls, waits and
// variable operations. Each tic is bounded by the interpreter's runaway limit. Bad code must end
// its script with a message, never crash, hang or touch memory outside the module and the stack.

#include <stddef.h>
#include <stdint.h>

#include "dobjgc.h"
#include "dobjtype.h"
#include "dthinker.h"
#include "engineerrors.h"
#include "files.h"
#include "fuzz_support.h"
#include "g_level.h"
#include "p_acs.h"
#include "r_translate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	static const bool started = [] { PClass::StaticInit(); return true; }();
	(void)started;
	P_ClearACSVars(true);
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
	// Each input is a level of its own: what its scripts made goes with it, as at a level's set-up.
	R_FreeScriptedTranslations();
	P_ClearACSVars(true);
	GlobalACSStrings.Clear();
	level.time = 0;
	GC::FullGC();
	return 0;
}
