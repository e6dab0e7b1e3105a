// Reads arbitrary text as an actor definition lump after the engine's native classes, then finishes the
// definitions: parsing and finishing must end with classes or an error, never a crash or a hang.
// Each input starts from a fresh class registry.

#include <stddef.h>
#include <stdint.h>

#include "actor.h"
#include "dobjgc.h"
#include "engineerrors.h"
#include "info.h"
#include "sc_man.h"
#include "thingdef.h"
#include "thingdef_exp.h"
#include "fuzz_support.h"

namespace
{

void ParseText(const char *name, const char *text, size_t size)
{
	FScanner sc;
	sc.OpenMem(name, text, int(size));
	ParseDecorate(sc);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	PClass::StaticInit();
	PClass::ClearRuntimeData();
	InitSpriteList();
	StateParams.Clear();
	GlobalSymbols.ReleaseSymbols();
	DropItemList.Clear();
	VOzirirPosition::ResetErrorCounter();
	InitThingdef();
	try
	{
		static const std::string root = fuzz::NativeActorDefinitions();
		ParseText("root", root.data(), root.size());
		ParseText("fuzz", (const char *)data, size);
		if (VOzirirPosition::ErrorCounter == 0)
		{
			FinishThingdef();
		}
	}
	catch (CRecoverableError &)
	{
	}
	// Defining a native class makes and destroys one instance; the collector frees them, as it
	// does in the running engine.
	GC::FullGC();
	return 0;
}
